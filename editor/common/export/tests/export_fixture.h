#pragma once

#include "common/export/export_server_export_request.h"
#include "common/export/export_server_login_provider.h"

#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ostream>

// Qt texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (const QString& text : texts) {
        *out << "\n  \"" << text.toStdString() << '"';
    }
    *out << " }";
}

namespace Plm {
class Project;
class ProjectResourceHandler;
} // namespace Plm

namespace ExportTesting {

// A login provider that answers from a script: each request for credentials takes the next
// answer (credentials, or none for a cancelled login) and records the message it was given.
class ScriptedLoginProvider : public Ple::ExportServerLoginProvider {
public:
    using Credentials = std::pair<std::string, std::string>;

    explicit ScriptedLoginProvider(QObject* parent = nullptr)
        : ExportServerLoginProvider(parent)
    {
    }

    void requestCredentials(boost::optional<QString> message) override;
    bool storedCredentials(std::string& login, std::string& password) override;
    void forgetCredentials() override { stored.reset(); }

    std::deque<boost::optional<Credentials>> answers;
    boost::optional<Credentials> stored;
    // Runs inside each request for credentials, before the answer.
    std::function<void()> whileAsked;
    std::vector<QString> messages; // "<none>" for a request without one
    int storedAsked = 0;
};

// The outcomes of export requests in the order they came: "ok:<exported text>" or the failure.
struct Outcomes {
    void watch(Ple::ExportServerExportRequest* request);
    QStringList list;
};

// A project in a temporary folder with the standard export targets and the test text target
// enabled, effects made on demand, and a program folder (its name has a blank) for exporter
// scripts.
class ExportProject {
public:
    ExportProject();
    ~ExportProject();

    // A new effect file in the folder below the resources folder; its resource path.
    boost::filesystem::path addEffect(const std::string& name, const boost::filesystem::path& folder = {});
    std::shared_ptr<Plm::ProjectResourceHandler> handler(const boost::filesystem::path& path) const;
    // A shell script named after the exporter id: it records its arguments (one a line) and its
    // input in <programs>/<id>.calls, copies its standard error text and prints its output, then
    // exits with the code.
    void addProgram(const std::string& exporterId, const std::string& output, int exitCode = 0,
                    const std::string& errors = {});
    // A program named after the exporter id whose shell script is the body.
    void addScript(const std::string& exporterId, const std::string& body);
    // Each call of the program: its arguments, then the bytes of the effect file it was given.
    std::vector<std::pair<QStringList, std::string>> calls(const std::string& exporterId) const;
    QString programDir() const;
    // The export file of the effect for the target, "" when none was written.
    std::string exported(const std::string& targetId, const boost::filesystem::path& resourcePath) const;
    boost::filesystem::path exportedPath(const std::string& targetId, const boost::filesystem::path& resourcePath) const;

    Plm::ExporterRegistryScope registry;
    PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
};

} // namespace ExportTesting
