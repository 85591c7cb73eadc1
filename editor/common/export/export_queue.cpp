/*
 * Works through a list of effects to export, one at a time from the front, and reports to a host
 * that shows progress and asks the user. Starting an item reads the effect's bytes and parameters,
 * then runs a local exporter program or, failing that, sends a remote request. Either result comes
 * back through the event loop or, when the remote side fails at once, inside the starting call.
 * The item stays at the front of the queue until its outcome is known, so a result needs no item
 * of its own; whoever handles the outcome removes the front before going on. Writing may run a
 * nested event loop.
 */
#include "common/export/export_queue.h"

#include "common/export/export_queue_host.h"
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/logging/log.h"
#include "common/services/command_confirmations.h"

#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/io/exec.h"
#include "utils/io/file_io.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <exception>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

// The folder of the resource below the resources folder joined with its file name.
QString statusText(const Plm::Project& project, const Plm::ProjectResourceHandler& handler)
{
    // A handler without a folder is shown by its file name alone.
    fs::path shown = handler.path().filename();
    if (handler.folder()) {
        shown = handler.folder()->relativePath(project.rootFolder()) / shown;
    }
    return QString::fromStdString(shown.generic_string());
}

// The text without a first line that only names the file ("fire.cved:") and without the name
// before a first line's message ("fire.cved: Emitter ...").
QString withoutLeadingName(QString text, const QString& fileName)
{
    // With the name "fire.cved", "fire.cved:\nNo emitter" becomes "No emitter" and "fire.cved: No
    // emitter" becomes "No emitter" too.
    const QString named = fileName + ':';
    if (!text.startsWith(named)) {
        return text;
    }
    const QStringView rest = QStringView(text).mid(named.size());
    // Negative for a single line; the whole rest then counts as the first line.
    const qsizetype lineEnd = rest.indexOf('\n');
    if (rest.left(lineEnd < 0 ? rest.size() : lineEnd).trimmed().isEmpty()) {
        return lineEnd < 0 ? QString() : rest.mid(lineEnd + 1).trimmed().toString();
    }
    if (rest.startsWith(' ')) {
        return rest.trimmed().toString();
    }
    // Text right after the colon belongs to the name, as in "fire.cved:12: No emitter", so the
    // message stays whole.
    return text;
}

} // namespace

// What the remote service needs of an item whose program could not run.
struct ExportQueue::RemoteExport {
    std::string exporterName;
    std::string exporterVersion;
    // The local program gets these same bytes through its temporary file, so falling back to the
    // service exports the same state of the effect.
    std::vector<uint8_t> data;
    std::vector<std::pair<std::string, std::string>> params;
};

// An exporter program running for the front item: its process (leading a process group of its
// own, so that stopping it stops what it started), what it wrote so far and its temporary file,
// which goes with it.
struct ExportQueue::RunningProgram {
    // Takes over the temporary file, which the destructor removes. The timer has the queue as
    // parent and this object as owner; deleting it here also takes it off the parent, so it is
    // deleted once.
    RunningProgram(QObject* queue, QString name, fs::path temp, RemoteExport remote)
        : name(std::move(name))
        , temp(std::move(temp))
        , remote(std::move(remote))
        , timeout(std::make_unique<QTimer>(queue))
    {
    }
    // The program is stopped and waited for before its temporary file goes, since it may still be
    // reading it. The group is ended even when the program has already exited, for the sake of
    // processes it left behind.
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            stop();
            process.waitForFinished();
        }
        endGroup();
        utils::removeTemporaryFile(temp);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Killing the process itself as well covers a program whose group is still 0.
    void stop()
    {
        endGroup();
        process.kill();
    }
    // Ends what the program started, also once the program itself has ended: its group outlives
    // it while any member runs, so the number names no other process meanwhile.
    void endGroup() const
    {
        // A negative number addresses a whole group. With 0 the call would signal the caller's own
        // group, the editor included, hence the check.
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
    // Takes what the program wrote; stops it once it has written more than the bound.
    void collect(qint64 maxBytes)
    {
        // Both streams are read even after the bound is passed, so that QProcess does not go on
        // buffering what a stopping program still writes.
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        received += out.size() + err.size();
        // A total equal to the bound still passes. The chunk that crosses it is dropped, and later
        // calls only drain the streams without stopping the program again.
        if (received > maxBytes) {
            if (!overflowed) {
                overflowed = true;
                stop();
            }
            return;
        }
        output.append(out);
        // The one byte beyond the limit tells the reader of the messages that they were cut. With
        // a limit of 16384 and 16380 bytes kept, 5 more are taken and then none; the lower bound
        // of 0 matters because left() with a negative length takes everything.
        errors.append(err.left(std::max<qsizetype>(0, MaxShownMessageBytes + 1 - errors.size())));
    }

    // The exporter id, as used in messages and the log.
    QString name;
    fs::path temp;
    RemoteExport remote;
    QProcess process;
    // The process group the program leads, 0 until it has started.
    pid_t group = 0;
    // A timer of the queue, gone with the program.
    std::unique_ptr<QTimer> timeout;
    QByteArray output;
    QByteArray errors; // kept up to one byte beyond what is shown
    // Counts both streams, including bytes that were not kept.
    qint64 received = 0;
    // This flag and the next tell why the program was stopped; the exit status cannot, as a killed
    // program looks like a crashed one.
    bool timedOut = false;
    bool overflowed = false;
};

// The connection and the confirmations may be null: without the first, remote exports fail with a
// message, without the second, answers last no longer than this queue. The change bit is taken
// once for the queue's whole life and may turn out to be missing, which is checked when an item
// starts.
ExportQueue::ExportQueue(ExportQueueHost& host, ExportServerConnection* connection, Plm::Project& project,
                         std::vector<ExportQueueItem> items, const ExporterPrograms& programs,
                         CommandConfirmations* confirmations, QObject* parent)
    : QObject(parent)
    , host_(host)
    , connection_(connection)
    , confirmations_(confirmations)
    , project_(project)
    , programs_(programs)
    , changeBit_(std::make_unique<Plm::HoldBit>(project))
    , items_(std::move(items))
{
    if (programs_.folder.isEmpty()) {
        programs_.folder = QCoreApplication::applicationDirPath();
    }
}

// Defined here because RunningProgram is complete only in this file, and deleting the program
// needs its destructor, which stops it.
ExportQueue::~ExportQueue() = default;

// The run may be over before this returns, when the items fail while starting; the host must be
// ready for runFinished() by then.
void ExportQueue::start()
{
    showProgress();
    exportNext();
}

// Ignored while no long work runs, as the flag would otherwise stop work that begins later.
void ExportQueue::stopLongWork()
{
    if (workRunning_) {
        stopWork_ = true;
    }
}

// Answers are kept by the exact command text, so a changed command is asked for again. A yes goes
// into the confirmations for the project file as well, while a no is remembered for this run
// alone.
bool ExportQueue::approveCommand(const std::string& command)
{
    const QString text = QString::fromStdString(command);
    const QString projectFile = QString::fromStdString(project_.path().string());
    if (allowed_.count(command) != 0 || (confirmations_ && confirmations_->isConfirmed(projectFile, text))) {
        return true;
    }
    if (declined_.count(command) != 0) {
        return false;
    }
    if (!host_.askCommand(text)) {
        declined_.insert(command);
        return false;
    }
    allowed_.insert(command);
    if (confirmations_) {
        confirmations_->confirm(projectFile, text);
    }
    return true;
}

// Answers are kept by the normalized path, so "/work/out/../fx" and "/work/fx" share one answer.
// Normalizing is purely textual and does not look at the disk.
bool ExportQueue::approvesFolder(const fs::path& folder)
{
    const std::string normal = folder.lexically_normal().string();
    const QString text = QString::fromStdString(normal);
    const QString projectFile = QString::fromStdString(project_.path().string());
    if (allowedFolders_.count(normal) != 0
        || (confirmations_ && confirmations_->isFolderConfirmed(projectFile, text))) {
        return true;
    }
    if (declinedFolders_.count(normal) != 0) {
        return false;
    }
    if (!host_.askFolder(text)) {
        declinedFolders_.insert(normal);
        LOG(WARNING) << "Export into " << normal << " declined";
        return false;
    }
    allowedFolders_.insert(normal);
    if (confirmations_) {
        // Kept for the project: its gate lets the folder through from now on.
        confirmations_->confirmFolder(projectFile, text);
        project_.gate().confirmFolder(folder);
    }
    return true;
}

// May be called from the queue's thread or from the long work's. The question and the state behind
// it are handled in the queue's thread alone, so replaceAll_ needs no lock.
bool ExportQueue::approvesReplacing(const fs::path& file)
{
    // Asked from the long work's thread: the question is the host's.
    if (QThread::currentThread() != thread()) {
        // The blocking call keeps these locals alive while the other thread uses them. It needs
        // the queue's thread to be running its event loop, as runLongWork() does; from the queue's
        // own thread it would deadlock, hence the branch.
        bool allowed = false;
        QMetaObject::invokeMethod(
            this, [this, &file, &allowed] { allowed = approvesReplacing(file); }, Qt::BlockingQueuedConnection);
        return allowed;
    }
    if (replaceAll_) {
        return true;
    }
    // Once a stop was requested the user is not asked any more and the file stays as it is.
    if (stopWork_) {
        return false;
    }
    const ExportQueueHost::Replace answer = host_.askReplace(QString::fromStdString(file.lexically_normal().string()));
    replaceAll_ = answer == ExportQueueHost::Replace::YesToAll;
    return answer != ExportQueueHost::Replace::No;
}

// Returns when the work has ended, though events are handled meanwhile, so the queue's other
// methods can be entered during this call. An exception from the work is thrown again here, in the
// caller's thread.
void ExportQueue::runLongWork(const std::function<void(const Plm::LongWork&)>& work)
{
    QEventLoop loop;
    Plm::LongWork longWork;
    longWork.stop = &stopWork_;
    // Called in the worker's thread; the text is posted so that the host is used from the queue's
    // thread.
    longWork.progress = [this](const std::string& text) {
        LOG(INFO) << text;
        QMetaObject::invokeMethod(
            this, [this, shown = QString::fromStdString(text)] { host_.showStatus(shown); }, Qt::QueuedConnection);
    };
    // Written by the worker and read after join(), which orders the two accesses without a lock.
    std::exception_ptr failure;
    // The event loop goes on meanwhile: the host answers, and may stop the work.
    std::thread worker([&] {
        try {
            work(longWork);
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted rather than called: quick work may end before loop.exec() begins, and a direct
        // quit would then be lost, while the posted one waits and ends the loop once it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    workRunning_ = true;
    loop.exec();
    // The quit is posted before the thread has fully ended, and the thread refers to locals of
    // this method, so it must be joined before they go.
    worker.join();
    workRunning_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Loops over items that fail at once instead of calling itself for them. Two items whose resources
// are unknown take two rounds, then finish() reports 0 written and 2 failed.
void ExportQueue::exportNext()
{
    bool waiting = false;
    for (;;) {
        // Checked before the waiting flag, so a nested call that has emptied the queue leads to
        // finish() a second time, which ignores it.
        if (items_.empty()) {
            finish();
            return;
        }
        // A result handled meanwhile (the remote client may fail a request before sending
        // returns) has gone on with the queue itself.
        if (waiting) {
            return;
        }
        waiting = startFront();
        if (!waiting) {
            removeFront(false);
        }
    }
}

// True means the outcome is or was handled elsewhere, so the caller must not remove the front: a
// remote request may have failed and removed it already. On false the failure is listed and the
// item is still there.
bool ExportQueue::startFront()
{
    const ExportQueueItem item = items_.front();
    const QString fileName = frontFileName();
    // Holding the effect's files needs a bit of the project, and none may have been left for this
    // queue.
    if (!changeBit_->bit()) {
        fail(fileName, tr("Too many operations on this project; try again."));
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        fail(fileName, "Try to refresh the project.");
        return false;
    }

    std::string exporterId;
    RemoteExport remote;
    QString failure;
    try {
        // The files are held before the handler is asked whether it is loaded. An exception here
        // or while the parameters are gathered becomes a failure of this item, and the queue goes
        // on.
        Plm::HeldPath hold(project_, item.resourcePath, *changeBit_->bit());
        const auto target = project_.exportHandlers().find(item.targetId);
        if (!handler->isLoaded()) {
            failure = handler->loadError() ? "Can't load the file." : "Try to refresh the project.";
        } else if (target == project_.exportHandlers().end() || !target->second) {
            host_.showStatus(statusText(project_, *handler));
            failure = tr("Unknown export target.");
        } else {
            host_.showStatus(statusText(project_, *handler));
            Plm::ExportHandler& exporter = *target->second;
            exporterId = exporter.exporterId();
            // Everything the export needs is gathered here, so neither the program nor the service
            // needs the loaded effect afterwards.
            remote = {exporter.exporterName(), exporter.exporterVersion(), handler->fileBytes(),
                      exporter.exportParameters(*handler)};
        }
        // The bytes are taken: the effect may go before its export starts.
        hold.release();
    } catch (const std::exception& e) {
        failure = tr("Can't load the effect's files: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (!failure.isEmpty()) {
        fail(fileName, failure);
        return false;
    }
    if (!startProgram(exporterId, remote)) {
        sendRemote(remote);
    }
    return true;
}

// True means a start was attempted, not that the program runs: a failed start is reported later
// through the event loop and then leads to the remote service.
bool ExportQueue::startProgram(const std::string& exporterId, const RemoteExport& remote)
{
    const QString path = programs_.folder + '/' + QString::fromStdString(exporterId);
    // An empty exporter id leaves the folder's own path, which is not a file and is turned down
    // here.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        return false;
    }
    const boost::optional<fs::path> written = utils::writeTemporaryFile(remote.data.data(), remote.data.size());
    if (!written) {
        return false;
    }
    const fs::path temp = *written;

    QStringList arguments{QString::fromStdString("--effect=" + temp.string())};
    // A parameter "scale" with the value "2" becomes "--scale=2". The arguments reach the program
    // without a shell, so a value with spaces stays one argument.
    for (const auto& [name, value] : remote.params) {
        arguments << QString::fromStdString("--" + name + "=" + value);
    }
    // From here on the temporary file belongs to the program object and goes with it.
    program_ = std::make_unique<RunningProgram>(this, QString::fromStdString(exporterId), temp, remote);
    QProcess& process = program_->process;
    process.setProgram(path);
    process.setArguments(arguments);
    // A program that reads its input meets its end at once instead of waiting until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, stopped as a whole; the program and what it started are killed with the
    // editor.
    process.setChildProcessModifier(
        [editor = static_cast<int>(::getpid())] { utils::Exec::guardChildProcess(editor); });
    // The lambdas below may keep this plain pointer because the process and the timer that call
    // them belong to the same object.
    RunningProgram* running = program_.get();
    const qint64 maxBytes = programs_.maxOutputBytes;
    connect(&process, &QProcess::readyReadStandardOutput, this, [running, maxBytes] { running->collect(maxBytes); });
    connect(&process, &QProcess::readyReadStandardError, this, [running, maxBytes] { running->collect(maxBytes); });
    // Queued: the outcome is handled from the event loop, never inside the process's own calls.
    connect(
        &process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError processError) {
            // QProcess sends no finished signal after a failed start, so this is the only notice
            // of it; a crash is also reported by finished and is handled there.
            if (processError == QProcess::FailedToStart) {
                onProgramFailedToStart();
            }
        },
        Qt::QueuedConnection);
    connect(
        &process, &QProcess::finished, this,
        [this](int exitCode, QProcess::ExitStatus status) {
            onProgramFinished(exitCode, status == QProcess::CrashExit);
        },
        Qt::QueuedConnection);
    program_->timeout->setSingleShot(true);
    program_->timeout->setInterval(programs_.timeoutMs);
    // The flag is set before the stop so that onProgramFinished() finds the reason.
    connect(program_->timeout.get(), &QTimer::timeout, this, [running] {
        running->timedOut = true;
        running->stop();
    });
    process.start();
    // The program leads its group, so its process id is the group's number as well. Without a
    // process the id is 0, which endGroup() skips.
    program_->group = static_cast<pid_t>(process.processId());
    program_->timeout->start();
    return true;
}

void ExportQueue::onProgramFailedToStart()
{
    // Skips a notice that no longer fits, with no program left or one that is running.
    if (!program_ || program_->process.state() != QProcess::NotRunning) {
        return;
    }
    // Moved out before the remote request: that may fail at once and start the next item, which
    // puts its own program into program_. The temporary file goes when this method returns.
    const std::unique_ptr<RunningProgram> failed = std::move(program_);
    LOG(WARNING) << "Exporter " << failed->name.toStdString()
                 << " could not start: " << failed->process.errorString().toStdString();
    sendRemote(failed->remote);
}

void ExportQueue::onProgramFinished(int exitCode, bool crashed)
{
    if (!program_ || items_.empty()) {
        return;
    }
    const std::unique_ptr<RunningProgram> ended = std::move(program_);
    ended->timeout->stop();
    ended->endGroup();
    // Takes what arrived after the last read notice. This may still pass the bound, so the
    // overflow flag must not be judged earlier.
    ended->collect(programs_.maxOutputBytes);
    const QString fileName = frontFileName();

    // The program's own words, where it names the temporary file naming the effect's; the
    // message names the effect above them already.
    const auto readable = [&](const QByteArray& bytes) {
        // The limit counts bytes, before the text is decoded.
        QString text = QString::fromUtf8(bytes.left(MaxShownMessageBytes)).trimmed();
        if (bytes.size() > MaxShownMessageBytes) {
            text += "...";
        }
        // For the effect "fire.cved", "/tmp/x1: No emitter" first becomes "fire.cved: No emitter"
        // and then "No emitter".
        text.replace(QString::fromStdString(ended->temp.string()), fileName);
        return withoutLeadingName(text, fileName);
    };
    if (!ended->errors.isEmpty()) {
        LOG(WARNING) << "Exporter " << ended->name.toStdString() << " wrote to its standard error:\n"
                     << ended->errors.left(static_cast<qsizetype>(MaxLoggedErrors)).toStdString();
    }
    const bool exitedCleanly = !ended->timedOut && !ended->overflowed && !crashed && exitCode == 0;
    // An empty text would be written as a header alone, which counts as a current export.
    const bool wroteNothing = exitedCleanly && ended->output.trimmed().isEmpty();
    const bool succeeded = exitedCleanly && !wroteNothing;
    if (succeeded) {
        // Messages of a successful program are listed as notes, so the run does not count as
        // having errors.
        if (!ended->errors.isEmpty()) {
            note(fileName, readable(ended->errors));
        }
        // The item stays at the front until the delayed result arrives. The text is copied, since
        // the program object ends with this method.
        handOnLater(ended->output.toStdString());
        return;
    }

    QString reason;
    // A program stopped by the queue may also count as crashed, so the time and output limits are
    // asked about first. A limit of 1500 ms is shown as 1.5 s.
    if (ended->timedOut) {
        reason = tr("The exporter program %1 did not end within %2 s and was stopped.")
                     .arg(ended->name)
                     .arg(programs_.timeoutMs / 1000.0);
    } else if (ended->overflowed) {
        reason = tr("The exporter program %1 wrote more than %2 and was stopped.")
                     .arg(ended->name, QLocale().formattedDataSize(programs_.maxOutputBytes));
    } else if (crashed) {
        reason = tr("The exporter program %1 crashed.").arg(ended->name);
    } else if (wroteNothing) {
        reason = tr("The exporter program %1 wrote nothing.").arg(ended->name);
    } else {
        reason = tr("The exporter program %1 refused the effect (exit code %2).").arg(ended->name).arg(exitCode);
    }
    // Programs that write their reasons to standard output are heard too.
    const QString messages = readable(ended->errors.isEmpty() && !ended->overflowed ? ended->output : ended->errors);
    // Standard output serves as messages when standard error is empty, but not after an overflow,
    // where it is a cut-off part of the export.
    fail(fileName, messages.isEmpty() ? reason : reason + '\n' + messages);
    removeFront(false);
    exportNext();
}

// The timer is a child of the queue, so a result still waiting is dropped when the queue is
// destroyed.
void ExportQueue::handOnLater(std::string output)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ResultDelayMs);
    connect(timer, &QTimer::timeout, this, [this, timer, output = std::move(output)] {
        // Deleted later because the timer is still sending its signal, and the text belongs to the
        // connected lambda.
        timer->deleteLater();
        std::vector<uint8_t> data;
        data.reserve(output.size());
        for (const char c : output) {
            // Carriage returns are dropped wherever they stand: "a\r\nb" becomes "a\nb".
            if (c != '\r') {
                data.push_back(static_cast<uint8_t>(c));
            }
        }
        onExported(std::move(data));
    });
    timer->start();
}

// May handle a failure before it returns, which removes the front item and starts the next;
// callers must not touch the front afterwards.
void ExportQueue::sendRemote(const RemoteExport& remote)
{
    if (!connection_) {
        onFailed(tr("No remote export service is available."));
        return;
    }
    auto* request = new ExportServerExportRequest(this, remote.exporterName, remote.exporterVersion, remote.data,
                                                  remote.params, false);
    connect(request, &ExportServerExportRequest::success, this, [this](ExportServerExportRequest* done) {
        done->deleteLater();
        // Still readable, as deleteLater() waits for the event loop.
        onExported(done->exportedData());
    });
    connect(request, &ExportServerRequest::fail, this, [this, request](const QString& message) {
        request->deleteLater();
        onFailed(message);
    });
    // Sent after both signals are connected, since a request may fail while it is being sent.
    connection_->sendRequest(request);
}

// The data is taken to be the front item's. The handler is looked up again because the project may
// have changed while the export ran.
void ExportQueue::onExported(std::vector<uint8_t> data)
{
    if (items_.empty()) {
        return;
    }
    const ExportQueueItem item = items_.front();
    const QString fileName = frontFileName();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        fail(fileName, "Cannot find effect.");
        removeFront(false);
        exportNext();
    } else {
        std::string log;
        bool written = false;
        // Released only after the next item has started, which may need the same files.
        std::optional<Plm::HeldPath> hold;
        try {
            if (changeBit_->bit()) {
                hold.emplace(project_, item.resourcePath, *changeBit_->bit());
            }
            const auto target = project_.exportHandlers().find(item.targetId);
            if (target == project_.exportHandlers().end() || !target->second) {
                log = tr("Unknown export target.").toStdString();
            } else {
                // The project's commands are decided here, and the folders outside let through, for
                // this export alone.
                project_.setCommandApproval([this](const std::string& command) { return approveCommand(command); });
                // Runs on an exception too, so the approval does not outlast this export.
                const auto noApproval = utils::onScopeExit([this] {
                    project_.setCommandApproval({});
                    releaseApproved();
                });
                // The queue passes itself as supervisor: questions about folders and files and the
                // long work come back to it during this call.
                log = target->second->exportSystem(*handler, std::move(data), this);
                // Success is judged by whether the export is now current, not by the log. An item
                // can count as written and still have its log listed as an error.
                written = !target->second->isExportOutdated(*handler);
            }
        } catch (const std::exception& e) {
            log = e.what();
        }
        if (!log.empty()) {
            fail(fileName, QString::fromStdString(log).trimmed());
        }
        removeFront(written);
        exportNext();
        if (hold) {
            try {
                hold->release();
            } catch (const std::exception& e) {
                fail(fileName, tr("Can't unload the effect's files: %1").arg(QString::fromLocal8Bit(e.what())));
            }
        }
    }
    // Reached once the next item has started or the run has finished.
    host_.resultHandled();
}

void ExportQueue::onFailed(const QString& message)
{
    if (items_.empty()) {
        return;
    }
    fail(frontFileName(), message);
    removeFront(false);
    exportNext();
}

// The flag is set before the host is told, so a host that asks during these calls sees a finished
// run.
void ExportQueue::finish()
{
    // An item that fails while it starts (no remote service to ask) goes on with the queue
    // itself, which may have finished the run before the start returns.
    if (finished_) {
        return;
    }
    finished_ = true;
    showProgress();
    host_.runFinished();
}

// Needs a non-empty queue, and does not start the next item: that is left to the caller.
void ExportQueue::removeFront(bool written)
{
    items_.erase(items_.begin());
    ++(written ? written_ : failed_);
    showProgress();
}

void ExportQueue::showProgress()
{
    // The total stays the same during the run: 2 written, 1 failed and 2 waiting make 5, as at the
    // start.
    host_.showProgress(written_, failed_, written_ + failed_ + static_cast<int>(items_.size()));
}

QString ExportQueue::frontFileName() const
{
    return QString::fromStdString(items_.front().resourcePath.filename().string());
}

// Lists the message and marks the run, but neither counts nor removes the item, as some failures
// concern an item that was written.
void ExportQueue::fail(const QString& fileName, const QString& message)
{
    hadErrors_ = true;
    host_.showMessage(fileName, message);
}

void ExportQueue::note(const QString& fileName, const QString& message)
{
    hadNotes_ = true;
    host_.showMessage(fileName, message);
}

} // namespace Ple

#include "moc_export_queue.cpp"
