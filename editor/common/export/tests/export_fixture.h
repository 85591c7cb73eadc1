#pragma once

#include "common/export/export_queue_host.h"
#include "common/export/export_server_export_request.h"
#include "common/export/export_server_login_provider.h"

#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/testing/hang_guard.h"

#include <boost/filesystem/path.hpp>

#include <QList>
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

class QObject;
class QTimer;

namespace Plm {
class Project;
class ProjectResourceHandler;
} // namespace Plm

namespace Ple {
class ExportQueue;
}

namespace ExportTesting {

// A bound on waiting for a program or the service, never reached when things work.
constexpr int WaitMs = utils::testing::HangGuardMs;

// The keys of the targets the tests export to: the test text target (exporter id "Test.text",
// name "TEST") and the JavaScript target (exporter id "js.v1_0.exporter", name "JS").
extern const std::string Text;
extern const std::string Js;

// The running timers of the interval that the object or any object below it holds.
QList<QTimer*> runningTimers(const QObject& owner, int interval);
// Fires the queue's pending hand-over of a program's text, once the front item's program has
// ended; false when none is pending.
bool fireResult(const Ple::ExportQueue& queue);
// Fires hand-overs until the queue is done or waits for the service.
void fireResults(const Ple::ExportQueue& queue);
// Fires hand-overs until the run has ended; false when it has not ended within WaitMs.
bool finishRun(const Ple::ExportQueue& queue);

// An export queue's host that records every call in its log, one line each, and answers the
// questions from its lists in order (no, once a list is empty):
//   "status <text>", "progress <written>/<failed> of <total>", "message <file>: <text>",
//   "command? <command>", "folder? <folder>", "replace? <file>", "result handled", "finished".
class RecordingQueueHost : public Ple::ExportQueueHost {
public:
    void showStatus(const QString& text) override;
    void showProgress(int written, int failed, int total) override;
    void showMessage(const QString& fileName, const QString& message) override;
    bool askCommand(const QString& command) override;
    bool askFolder(const QString& folder) override;
    Replace askReplace(const QString& file) override;
    void resultHandled() override;
    void runFinished() override;

    // The lines of the log that start with the prefix.
    QStringList lines(const QString& prefix) const;

    QStringList log;
    std::deque<bool> commandAnswers;
    std::deque<bool> folderAnswers;
    std::deque<Replace> replaceAnswers;
    // Runs after each status is recorded, with its text.
    std::function<void(const QString& text)> onStatus;
};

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
    boost::filesystem::path exportedPath(const std::string& targetId,
                                         const boost::filesystem::path& resourcePath) const;

    Plm::ExporterRegistryScope registry;
    PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
};

} // namespace ExportTesting
