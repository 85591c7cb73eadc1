/*
 * Gives export tests a world they control: a temporary project whose exporter programs are shell
 * scripts, a queue host that logs calls and answers questions from lists, and a login provider
 * that follows a script. A test sets up the project, its programs and the answers, lets the queue
 * run, then reads the host's log, the recorded program calls and the exported files. Delayed
 * hand-overs of program text are fired by hand: fireResult does one step, fireResults repeats it,
 * and finishRun repeats that while the event loop runs. Answers are used up from the front, so
 * they must be added in the order the questions will come.
 */
#include "export_fixture.h"

#include "common/export/export_queue.h"
#include "common/widgets/testing/widget_testing.h"
#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_text_export_handler.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace fs = boost::filesystem;

namespace ExportTesting {

namespace {

// The front is copied before pop_front destroys it. With {true, false} queued, three questions get
// true, false and then the fallback.
template <class T>
T answer(std::deque<T>& answers, T otherwise)
{
    if (answers.empty()) {
        return otherwise;
    }
    const T front = answers.front();
    answers.pop_front();
    return front;
}

} // namespace

const std::string Text = PlmTest::TestTextExportHandler::Id;
const std::string Js = "Js.v1_0";

// findChildren searches the whole tree below the owner but leaves out the owner itself. Timers are
// told apart by interval alone, so each active one with the same interval is returned.
QList<QTimer*> runningTimers(const QObject& owner, int interval)
{
    QList<QTimer*> found;
    for (QTimer* timer : owner.findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() == interval) {
            found.append(timer);
        }
    }
    return found;
}

// A timeout adds a test failure and returns false, the same as when nothing is pending, so the
// loop in fireResults ends instead of spinning on a stuck program.
bool fireResult(const Ple::ExportQueue& queue)
{
    if (!QTest::qWaitFor([&] { return !queue.isProgramRunning(); }, WaitMs)) {
        ADD_FAILURE() << "the exporter program did not end";
        return false;
    }
    // The list is taken before any timer fires, so a hand-over that firing sets up is left for the
    // next call.
    const QList<QTimer*> pending = runningTimers(queue, Ple::ExportQueue::ResultDelayMs);
    for (QTimer* timer : pending) {
        WidgetTesting::fireTimers(timer, Ple::ExportQueue::ResultDelayMs);
    }
    return !pending.isEmpty();
}

// Firing one result can let the next item's program start; the next round then waits for that
// program before looking for its timer.
void fireResults(const Ple::ExportQueue& queue)
{
    while (fireResult(queue)) {
    }
}

bool finishRun(const Ple::ExportQueue& queue)
{
    // The condition is tried again and again between rounds of the event loop, so hand-overs that
    // become pending after a service reply are fired too. Waiting for a program inside it has its
    // own WaitMs, so the whole call can last longer than one WaitMs.
    return QTest::qWaitFor(
        [&] {
            fireResults(queue);
            return queue.isFinished();
        },
        WaitMs);
}

void RecordingQueueHost::showStatus(const QString& text)
{
    log.append("status " + text);
    // The line is already in the log when the callback runs, so whatever the callback logs comes
    // after it.
    if (onStatus) {
        onStatus(text);
    }
}

void RecordingQueueHost::showProgress(int written, int failed, int total)
{
    log.append(QString("progress %1/%2 of %3").arg(written).arg(failed).arg(total));
}

void RecordingQueueHost::showMessage(const QString& fileName, const QString& message)
{
    log.append("message " + fileName + ": " + message);
}

bool RecordingQueueHost::askCommand(const QString& command)
{
    // The question is logged even when no answer is left, so the log also shows questions that got
    // the default no.
    log.append("command? " + command);
    return answer(commandAnswers, false);
}

bool RecordingQueueHost::askFolder(const QString& folder)
{
    log.append("folder? " + folder);
    return answer(folderAnswers, false);
}

Ple::ExportQueueHost::Replace RecordingQueueHost::askReplace(const QString& file)
{
    log.append("replace? " + file);
    return answer(replaceAnswers, Replace::No);
}

void RecordingQueueHost::resultHandled()
{
    log.append("result handled");
}

void RecordingQueueHost::runFinished()
{
    log.append("finished");
}

QStringList RecordingQueueHost::lines(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : log) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

// The signal is emitted before this returns, so directly connected slots run inside the call. The
// answer is taken off the list first, so a request made from such a slot gets the next one. An
// empty list acts like a queued none: both cancel the login.
void ScriptedLoginProvider::requestCredentials(boost::optional<QString> message)
{
    messages.push_back(message ? *message : QString("<none>"));
    if (whileAsked) {
        whileAsked();
    }
    boost::optional<Credentials> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (answer) {
        Q_EMIT success(answer->first, answer->second);
    } else {
        Q_EMIT fail("User cancelled login.");
    }
}

bool ScriptedLoginProvider::storedCredentials(std::string& login, std::string& password)
{
    // Counted even when nothing is stored. In that case the caller's strings are left as they
    // were.
    ++storedAsked;
    if (!stored) {
        return false;
    }
    login = stored->first;
    password = stored->second;
    return true;
}

// The connected lambdas hold this object's address, so it must stay in place for as long as the
// request can emit.
void Outcomes::watch(Ple::ExportServerExportRequest* request)
{
    QObject::connect(request, &Ple::ExportServerRequest::fail, [this](const QString& m) { list.append(m); });
    QObject::connect(request, &Ple::ExportServerExportRequest::success, [this](Ple::ExportServerExportRequest* r) {
        list.append("ok:" + QString::fromUtf8(reinterpret_cast<const char*>(r->exportedData().data()),
                                               static_cast<qsizetype>(r->exportedData().size())));
    });
}

// The exporters are registered before the project is created, so that the settings lookups below
// find both targets to enable.
ExportProject::ExportProject()
{
    Plm::registerStandardExportFactories();
    PlmTest::registerTestTextExporter();
    project = Plm::Project::create(dir / "Fx.cvproj");
    project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>()->setEnabled(true);
    dynamic_cast<Plm::CommonFileExportSettings*>(
        project->settings().findExportSettings(PlmTest::TestTextExportHandler::Id))
        ->setEnabled(true);
    TestFiles::makeFolders(dir / "my programs");
}

// Defined here because unique_ptr needs the complete Plm::Project to delete it. Members go in
// reverse order: the project first, then its folder, then the registry scope.
ExportProject::~ExportProject() = default;

fs::path ExportProject::addEffect(const std::string& name, const fs::path& folder)
{
    // The folder must be on disk before the rescan, so that the project knows it when the resource
    // is created in it. An empty folder argument means "particles" itself.
    TestFiles::makeFolders(dir / "particles" / folder);
    project->rescan();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        project->createSystemResource(name, dir / "particles" / folder);
    return handler ? handler->path() : fs::path();
}

std::shared_ptr<Plm::ProjectResourceHandler> ExportProject::handler(const fs::path& path) const
{
    return project->findHandler(path);
}

QString ExportProject::programDir() const
{
    return QString::fromStdString((dir / "my programs").string());
}

void ExportProject::addProgram(const std::string& exporterId, const std::string& output, int exitCode,
                               const std::string& errors)
{
    const fs::path program = dir / "my programs" / exporterId;
    const fs::path calls = dir / "my programs" / (exporterId + ".calls");
    const fs::path outputFile = dir / "my programs" / (exporterId + ".out");
    const fs::path errorFile = dir / "my programs" / (exporterId + ".err");
    PlmTest::writeFile(outputFile, output);
    PlmTest::writeFile(errorFile, errors);
    // Each call: "call", the arguments one a line, "input", the effect file in hex, "end".
    const std::string record =
        "{ echo call; for a in \"$@\"; do echo \"$a\"; done; echo input;\n"
        "  effect=\"${1#--effect=}\"; od -An -v -tx1 \"$effect\" | tr -d ' \\n'; echo; echo end; }";
    // Paths are in single quotes because the folder name has a blank. The effect file must be the
    // first argument, as "--effect=<path>"; its bytes 00 ff are recorded as "00ff". The -v option
    // stops od from shortening repeated lines to "*". Output and error texts are read from files,
    // so quotes or dollar signs in them need no escaping. Calls are appended, so they add up over
    // runs.
    const std::string script = "#!/bin/sh\n" + record + " >> '" + calls.string() + "'\n"
                               + "cat '" + errorFile.string() + "' >&2\n"
                               + "cat '" + outputFile.string() + "'\n"
                               + "exit " + std::to_string(exitCode) + "\n";
    PlmTest::writeFile(program, script);
    // Without the execute permission the script could not be started as a program.
    TestFiles::setPermissions(program, std::filesystem::perms::owner_all);
}

void ExportProject::addScript(const std::string& exporterId, const std::string& body)
{
    const fs::path program = dir / "my programs" / exporterId;
    PlmTest::writeFile(program, "#!/bin/sh\n" + body);
    TestFiles::setPermissions(program, std::filesystem::perms::owner_all);
}

std::vector<std::pair<QStringList, std::string>> ExportProject::calls(const std::string& exporterId) const
{
    std::vector<std::pair<QStringList, std::string>> result;
    QFile file(QString::fromStdString((dir / "my programs" / (exporterId + ".calls")).string()));
    // The file appears with the first call, so a program that never ran reads as no calls.
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != "call") {
            continue;
        }
        QStringList arguments;
        // The lines "call", "--effect=/a", "-x", "input", "00ff", "end" give two arguments and the
        // bytes 00 ff. An argument that is itself "call" is kept, since this inner loop has
        // already passed it.
        for (++i; i < lines.size() && lines[i] != "input"; ++i) {
            arguments.append(lines[i]);
        }
        // A record cut off after "input" gives empty bytes instead of reading past the list.
        const QByteArray hex = i + 1 < lines.size() ? lines[i + 1].toLatin1() : QByteArray();
        result.emplace_back(arguments, QByteArray::fromHex(hex).toStdString());
    }
    return result;
}

fs::path ExportProject::exportedPath(const std::string& targetId, const fs::path& resourcePath) const
{
    // An unknown target id makes at() throw. A target that does not export to files, or a resource
    // the project does not find, gives an empty path.
    auto* target = dynamic_cast<Plm::CommonFileExportHandler*>(project->exportHandlers().at(targetId).get());
    const std::shared_ptr<Plm::ProjectResourceHandler> resource = handler(resourcePath);
    return target && resource ? target->exportFilePathForResource(*resource) : fs::path();
}

std::string ExportProject::exported(const std::string& targetId, const fs::path& resourcePath) const
{
    const fs::path path = exportedPath(targetId, resourcePath);
    // An empty path does not exist either, so a failed lookup also ends as an empty string.
    return fs::exists(path) ? PlmTest::readFile(path) : std::string();
}

} // namespace ExportTesting
