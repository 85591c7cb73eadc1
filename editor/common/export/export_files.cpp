/*
 * Runs a queue of exports in a modal dialog, working on the front item alone. startFront() reads
 * the effect's bytes and parameters and hands them to a local exporter program or, where none can
 * be started, to the remote service. The outcome comes back through the event loop or, for a
 * request that fails at once, before the call returns. It removes the front item and calls
 * exportNext() to go on. A result is written in onExported(), during which the dialog is the
 * project's export supervisor and decides its commands. The counters, the error and note flags and
 * the close flags are shared by all these steps and decide how the dialog ends.
 */
#include "common/export/export_files.h"

#include "common/export/export_console_text.h"
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/logging/log.h"
#include "common/services/command_confirmations.h"

#include "ui_export_files.h"

#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/io/exec.h"
#include "utils/io/file_io.h"
#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional.hpp>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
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

namespace Ple::ModalProcess {

namespace {

// The folder of the resource below the resources folder joined with its file name.
QString statusText(const Plm::Project& project, const Plm::ProjectResourceHandler& handler)
{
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
    // With the file name "fire.cved", "fire.cved:\nBad emitter" and "fire.cved: Bad emitter" both
    // become "Bad emitter", and "fire.cved:" alone becomes empty. "fire.cved:12: Bad emitter"
    // stays whole, because no space follows the colon and the name belongs to the position.
    const QString named = fileName + ':';
    if (!text.startsWith(named)) {
        return text;
    }
    const QStringView rest = QStringView(text).mid(named.size());
    const qsizetype lineEnd = rest.indexOf('\n');
    // Without a line end the whole rest is the first line; indexOf() then gave -1, which is no
    // usable length.
    if (rest.left(lineEnd < 0 ? rest.size() : lineEnd).trimmed().isEmpty()) {
        return lineEnd < 0 ? QString() : rest.mid(lineEnd + 1).trimmed().toString();
    }
    if (rest.startsWith(' ')) {
        return rest.trimmed().toString();
    }
    return text;
}

} // namespace

// What the remote service needs of an item whose program could not run.
struct ExportFiles::RemoteExport {
    std::string exporterName;
    std::string exporterVersion;
    // The effect's file bytes; a local program gets the same bytes through its temporary file.
    std::vector<uint8_t> data;
    // Names and values in the exporter's order; a local program gets each pair as "--name=value".
    std::vector<std::pair<std::string, std::string>> params;
};

// An exporter program running for the front item: its process (leading a process group of its
// own, so that stopping it stops what it started), what it wrote so far and its temporary file,
// which goes with it.
struct ExportFiles::RunningProgram {
    // The timer has the dialog as its parent and is owned here as well. That deletes nothing
    // twice: a deleted child leaves its parent's list.
    RunningProgram(QObject* dialog, QString name, fs::path temp, RemoteExport remote)
        : name(std::move(name))
        , temp(std::move(temp))
        , remote(std::move(remote))
        , timeout(std::make_unique<QTimer>(dialog))
    {
    }
    ~RunningProgram()
    {
        // A running process is killed and waited for first, so that it has ended before its
        // QProcess and its temporary file go.
        if (process.state() != QProcess::NotRunning) {
            stop();
            process.waitForFinished();
        }
        // Needed also when the program has ended by itself, as what it started may still run.
        endGroup();
        utils::removeTemporaryFile(temp);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void stop()
    {
        endGroup();
        // Reaches the program also while no group number has been stored.
        process.kill();
    }
    // Ends what the program started, also once the program itself has ended: its group outlives
    // it while any member runs, so the number names no other process meanwhile.
    void endGroup() const
    {
        // With a group of 0 the call would be kill(0, SIGKILL), which ends the process group of
        // the editor itself.
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
    // Takes what the program wrote; stops it once it has written more than the bound.
    void collect(qint64 maxBytes)
    {
        // Both channels are emptied at each call and count against one common bound. With a bound
        // of 100 and 80 bytes received, a further 30 make 110: the program is stopped and those 30
        // are dropped. Later calls still read, but keep nothing.
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        received += out.size() + err.size();
        if (received > maxBytes) {
            // The flag is set before the kill, and the kill is sent once, however many chunks
            // still arrive.
            if (!overflowed) {
                overflowed = true;
                stop();
            }
            return;
        }
        output.append(out);
        // The one byte beyond the limit tells readable() that the text was cut. With a limit of
        // 1000 and 990 bytes kept, at most 11 more are taken.
        errors.append(err.left(std::max<qsizetype>(0, MaxShownMessageBytes + 1 - errors.size())));
    }

    QString name;
    fs::path temp;
    RemoteExport remote;
    QProcess process;
    // The process group the program leads, 0 until it has started.
    pid_t group = 0;
    // A timer of the dialog, gone with the program.
    std::unique_ptr<QTimer> timeout;
    // The export itself once the program has succeeded; collect() keeps it within the output
    // bound.
    QByteArray output;
    QByteArray errors; // kept up to one byte beyond what the console shows
    qint64 received = 0;
    // This flag and the next keep the reason for a stop, since a killed program is reported as
    // crashed.
    bool timedOut = false;
    bool overflowed = false;
};

void ExportFiles::run(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                      std::vector<ExportQueueItem> queue, const ExporterPrograms& programs,
                      CommandConfirmations* confirmations)
{
    // The constructor has already started the first item. exec() supplies the event loop in which
    // the queued outcomes of the programs arrive.
    ExportFiles dialog(parent, connection, project, std::move(queue), programs, confirmations);
    dialog.exec();
}

void ExportFiles::runForPaths(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                              const std::vector<std::string>& targetIds, const fs::path& resourcePath,
                              const ExporterPrograms& programs, CommandConfirmations* confirmations)
{
    std::vector<ExportQueueItem> queue;
    // The order of the targets becomes the order of the exports, and an id given twice is exported
    // twice.
    for (const std::string& id : targetIds) {
        queue.push_back({id, resourcePath});
    }
    run(parent, connection, project, std::move(queue), programs, confirmations);
}

ExportFiles::ExportFiles(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                         std::vector<ExportQueueItem> queue, const ExporterPrograms& programs,
                         CommandConfirmations* confirmations)
    : QDialog(parent)
    , connection_(connection)
    , confirmations_(confirmations)
    , project_(project)
    , programs_(programs)
    , ui_(std::make_unique<Ui::ExportFilesDialog>())
    , queue_(std::move(queue))
{
    // Without a folder of their own, the exporter programs are looked for beside the editor's
    // executable.
    if (programs_.folder.isEmpty()) {
        programs_.folder = QCoreApplication::applicationDirPath();
    }
    ui_->setupUi(this);
    setWindowTitle(tr("Exporting files..."));
    // The form's placeholder texts never show: the status starts empty, the button closes.
    ui_->labelStatus->setTextFormat(Qt::PlainText);
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));

    ui_->verticalLayout_2->setAlignment(ui_->buttonCancel, Qt::AlignHCenter | Qt::AlignVCenter);
    ui_->console->hide();
    ui_->console->setAccessibleName(tr("Export messages"));
    ui_->progress->setAccessibleName(tr("Export progress"));
    adjustSize();

    QT_CHECKED_CONNECT(ui_->buttonCancel, SIGNAL(pressed()), this, SLOT(onClose()));
    // Queued, so that the dialog closes from the event loop and not inside the timer's handler
    // that emits the signal.
    QT_CHECKED_CONNECT(this, SIGNAL(closeQueued()), this, SLOT(accept()), Qt::QueuedConnection);

    // One bit serves every hold of the run. It may be missing, which startFront() reports for each
    // item.
    changeBit_ = std::make_unique<Plm::HoldBit>(project_);
    showCounts();
    // Comes last, because it can go through the whole queue before it returns: items that fail at
    // once, or an empty queue, reach finish() inside the constructor.
    exportNext();
}

// Defined here because the owned RunningProgram is a complete type only in this file. Destroying
// it kills a program that still runs.
ExportFiles::~ExportFiles() = default;

QString ExportFiles::commandQuestion(const QString& command)
{
    return tr("This project runs a command after each export:\n\n%1\n\nA project can come from anyone, and the "
              "command can start any program. Run it for this project?")
        .arg(command);
}

bool ExportFiles::approveCommand(const std::string& command)
{
    const QString text = QString::fromStdString(command);
    const QString projectFile = QString::fromStdString(project_.path().string());
    // Answers are kept by the exact text of the command, so a changed command is asked about
    // again. A stored confirmation for the project file counts as much as a yes given in this run.
    if (allowed_.count(command) != 0 || (confirmations_ && confirmations_->isConfirmed(projectFile, text))) {
        return true;
    }
    // A no holds for the rest of the run and is not stored: without this, each further item with
    // the same command would ask again.
    if (declined_.count(command) != 0) {
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Post-export command"), commandQuestion(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Enter and Escape both refuse, so the command runs only after a deliberate yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        declined_.insert(command);
        return false;
    }
    allowed_.insert(command);
    // Without a store the yes lives in allowed_ alone and ends with the dialog.
    if (confirmations_) {
        confirmations_->confirm(projectFile, text);
    }
    return true;
}

QString ExportFiles::folderQuestion(const QString& folder)
{
    return tr("This project exports into a folder outside its own folder:\n\n%1\n\nA project can come from anyone, "
              "and files there may be replaced. Write into this folder for this project?")
        .arg(folder);
}

QString ExportFiles::replaceQuestion(const QString& file)
{
    return tr("The export would replace a file that it did not write:\n\n%1\n\nReplace it?").arg(file);
}

bool ExportFiles::approvesFolder(const fs::path& folder)
{
    // Different spellings of one folder share one answer: "/a/out/../exports" becomes
    // "/a/exports". This works on the text alone and does not follow symbolic links.
    const std::string normal = folder.lexically_normal().string();
    const QString text = QString::fromStdString(normal);
    const QString projectFile = QString::fromStdString(project_.path().string());
    if (allowedFolders_.count(normal) != 0 || (confirmations_ && confirmations_->isFolderConfirmed(projectFile, text))) {
        return true;
    }
    if (declinedFolders_.count(normal) != 0) {
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Export outside the project"), folderQuestion(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        declinedFolders_.insert(normal);
        LOG(WARNING) << "Export into " << normal << " declined";
        return false;
    }
    allowedFolders_.insert(normal);
    // Without a store the answer holds for this dialog only, and the project's gate is not told.
    if (confirmations_) {
        // Kept for the project: its gate lets the folder through from now on.
        confirmations_->confirmFolder(projectFile, text);
        project_.gate().confirmFolder(folder);
    }
    return true;
}

bool ExportFiles::approvesReplacing(const fs::path& file)
{
    // Asked from the long work's thread: the question is the dialog's.
    if (QThread::currentThread() != thread()) {
        // The worker waits in the blocking call until the dialog's thread has answered, so the
        // references to its locals stay valid. The event loop in runLongWork() delivers the call.
        // From the dialog's own thread the same call would wait for itself, hence the thread
        // check.
        bool allowed = false;
        QMetaObject::invokeMethod(
            this, [this, &file, &allowed] { allowed = approvesReplacing(file); }, Qt::BlockingQueuedConnection);
        return allowed;
    }
    // A yes to all comes before the test for a stop and holds until the dialog goes.
    if (replaceAll_) {
        return true;
    }
    // Once the work is being stopped, no further question opens; the file counts as not to be
    // replaced.
    if (stopWork_) {
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Replace file"),
                    replaceQuestion(QString::fromStdString(file.lexically_normal().string())),
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    const int answer = box.exec();
    replaceAll_ = answer == QMessageBox::YesToAll;
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
}

void ExportFiles::runLongWork(const std::function<void(const Plm::LongWork&)>& work)
{
    QEventLoop loop;
    Plm::LongWork longWork;
    // The work has to look at this flag itself; nothing here interrupts the thread.
    longWork.stop = &stopWork_;
    // Called by the worker, while widgets may be touched only from the dialog's thread. The text
    // is therefore copied into a queued call, which may run after the caller's string is gone.
    longWork.progress = [this](const std::string& text) {
        LOG(INFO) << text;
        QMetaObject::invokeMethod(
            this, [this, shown = QString::fromStdString(text)] { ui_->labelStatus->setText(shown); },
            Qt::QueuedConnection);
    };
    // Written by the worker and read only after join(), which orders the two accesses without a
    // lock.
    std::exception_ptr failure;
    // The event loop goes on meanwhile: the dialog answers, and a second close request stops the work.
    std::thread worker([&] {
        try {
            work(longWork);
        } catch (...) {
            // An exception that left the thread's function would end the whole editor.
            failure = std::current_exception();
        }
        // Posted and not called directly: if the work ends before exec() has begun, the event
        // waits for the loop, whereas a direct quit() would be lost and the loop would never end.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Setting this after the thread has started is early enough, since close requests come from
    // the event loop, which runs only from the next line on.
    workRunning_ = true;
    loop.exec();
    // The loop and the captured locals must outlive the worker, so it is joined before anything is
    // returned or thrown.
    worker.join();
    workRunning_ = false;
    if (failure) {
        // The caller gets the exception on its own thread, as if it had called the work directly.
        std::rethrow_exception(failure);
    }
}

void ExportFiles::noteCloseRequest()
{
    // The callers come here before they set closeRequested_, so a first request finds it false and
    // lets the work go on; a second one stops it. run() returns only once the work has ended, as
    // its event loop is nested in that of the dialog.
    if (closeRequested_ && workRunning_) {
        stopWork_ = true;
    }
}

void ExportFiles::exportNext()
{
    // Items that fail at once are handled by the loop and do not nest calls. With a missing file A
    // before a good B, the first pass counts A as failed, the second starts B, and the third
    // returns to wait for it.
    bool waiting = false;
    for (;;) {
        if (queue_.empty()) {
            finish();
            return;
        }
        // A result handled meanwhile (the remote client may fail a request before sending
        // returns) has gone on with the queue itself.
        if (waiting) {
            return;
        }
        waiting = startFront();
        // startFront() has shown the message; recording the error and removing the item are left
        // to this place.
        if (!waiting) {
            hadErrors_ = true;
            removeFront(false);
        }
    }
}

// Returns false when the item failed with its message shown and is still at the front. True means
// that the outcome is handled elsewhere, perhaps already before the return.
bool ExportFiles::startFront()
{
    const ExportQueueItem item = queue_.front();
    const QString fileName = frontFileName();
    if (!changeBit_->bit()) {
        appendError(fileName, tr("Too many operations on this project; try again."));
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        appendError(fileName, "Try to refresh the project.");
        return false;
    }

    std::string exporterId;
    RemoteExport remote;
    QString failure;
    try {
        // The hold covers the reading of the bytes and the parameters. It ends before the export
        // runs, and onExported() takes a new one for the writing.
        Plm::HeldPath hold(project_, item.resourcePath, *changeBit_->bit());
        const auto target = project_.exportHandlers().find(item.targetId);
        if (!handler->isLoaded()) {
            // A load error means that loading was tried and failed; without one the file is merely
            // not loaded.
            failure = handler->loadError() ? "Can't load the file." : "Try to refresh the project.";
        } else if (target == project_.exportHandlers().end() || !target->second) {
            ui_->labelStatus->setText(statusText(project_, *handler));
            failure = tr("Unknown export target.");
        } else {
            ui_->labelStatus->setText(statusText(project_, *handler));
            Plm::ExportHandler& exporter = *target->second;
            exporterId = exporter.exporterId();
            remote = {exporter.exporterName(), exporter.exporterVersion(), handler->fileBytes(),
                      exporter.exportParameters(*handler)};
        }
        // The bytes are taken: the effect may go before its export starts.
        hold.release();
    } catch (const std::exception& e) {
        // A release that throws ends here too and fails the item, although its bytes have been
        // read.
        failure = tr("Can't load the effect's files: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (!failure.isEmpty()) {
        appendError(fileName, failure);
        return false;
    }
    // A local program is preferred. startProgram() returns false only before anything runs, so an
    // item never goes both ways from here.
    if (!startProgram(exporterId, remote.params, remote)) {
        sendRemote(remote);
    }
    return true;
}

bool ExportFiles::startProgram(const std::string& exporterId,
                               const std::vector<std::pair<std::string, std::string>>& params,
                               const RemoteExport& remote)
{
    const QString path = programs_.folder + '/' + QString::fromStdString(exporterId);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        return false;
    }
    // The program reads the effect from a file; if that cannot be written, the remote service
    // takes the item.
    const boost::optional<fs::path> written = utils::writeTemporaryFile(remote.data.data(), remote.data.size());
    if (!written) {
        return false;
    }
    const fs::path temp = *written;

    QStringList arguments{QString::fromStdString("--effect=" + temp.string())};
    for (const auto& [name, value] : params) {
        // Each pair is one argument and no shell reads it, so spaces need no quoting: the name
        // "scale" with the value "1 2" arrives as the single argument "--scale=1 2".
        arguments << QString::fromStdString("--" + name + "=" + value);
    }
    // From here on the temporary file belongs to the RunningProgram and is removed with it.
    program_ = std::make_unique<RunningProgram>(this, QString::fromStdString(exporterId), temp, remote);
    QProcess& process = program_->process;
    process.setProgram(path);
    process.setArguments(arguments);
    // A program that reads its standard input finds the end at once and does not wait until the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, stopped as a whole; the program and what it started are killed with the
    // editor.
    process.setChildProcessModifier(
        [editor = static_cast<int>(::getpid())] { utils::Exec::guardChildProcess(editor); });
    // The plain pointer is valid in these handlers: the process and the timer that call them are
    // members of the same object.
    RunningProgram* running = program_.get();
    const qint64 maxBytes = programs_.maxOutputBytes;
    connect(&process, &QProcess::readyReadStandardOutput, this, [running, maxBytes] { running->collect(maxBytes); });
    connect(&process, &QProcess::readyReadStandardError, this, [running, maxBytes] { running->collect(maxBytes); });
    // Queued: the outcome is handled from the event loop, never inside the process's own calls.
    connect(
        &process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError processError) {
            // Other errors are left out here: a crash is also reported by finished(), which
            // handles it, while a program that failed to start never sends finished().
            if (processError == QProcess::FailedToStart) {
                onProgramFailedToStart();
            }
        },
        Qt::QueuedConnection);
    connect(
        &process, &QProcess::finished, this,
        [this](int exitCode, QProcess::ExitStatus status) { onProgramFinished(exitCode, status == QProcess::CrashExit); },
        Qt::QueuedConnection);
    program_->timeout->setSingleShot(true);
    program_->timeout->setInterval(programs_.timeoutMs);
    connect(program_->timeout.get(), &QTimer::timeout, this, [running] {
        // Set before the stop, so that the finish handler can tell the timeout from a crash.
        running->timedOut = true;
        running->stop();
    });
    process.start();
    // The program leads its group, so its process id is also the group's number. A failed start
    // gives 0, for which endGroup() does nothing.
    program_->group = static_cast<pid_t>(process.processId());
    program_->timeout->start();
    return true;
}

void ExportFiles::onProgramFailedToStart()
{
    // The call was queued, so the program may be gone by the time it arrives.
    if (!program_ || program_->process.state() != QProcess::NotRunning) {
        return;
    }
    // Taken out of program_ first: sendRemote() can fail at once and start the next item's program
    // there, while this object still holds the data being sent.
    const std::unique_ptr<RunningProgram> failed = std::move(program_);
    LOG(WARNING) << "Exporter " << failed->name.toStdString() << " could not start: "
                 << failed->process.errorString().toStdString();
    sendRemote(failed->remote);
}

void ExportFiles::onProgramFinished(int exitCode, bool crashed)
{
    if (!program_ || queue_.empty()) {
        return;
    }
    // Taken out of program_, because exportNext() below may fill it again; the ended program and
    // its temporary file last until this function returns.
    const std::unique_ptr<RunningProgram> ended = std::move(program_);
    ended->timeout->stop();
    // Whatever the program left running is ended before the rest of its output is read.
    ended->endGroup();
    // Takes what no signal has delivered yet. It can still pass the bound, so it has to come
    // before overflowed is tested.
    ended->collect(programs_.maxOutputBytes);
    const QString fileName = frontFileName();

    // The program's own words, where it names the temporary file naming the effect's; the
    // console names the effect above them already.
    const auto readable = [&](const QByteArray& bytes) {
        QString text = QString::fromUtf8(bytes.left(MaxShownMessageBytes)).trimmed();
        if (bytes.size() > MaxShownMessageBytes) {
            text += "...";
        }
        // With the temporary file "/tmp/x" and the effect "fire.cved", "/tmp/x: Bad emitter" turns
        // into "fire.cved: Bad emitter" and then into "Bad emitter".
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
        // Messages of a program that succeeded are notes: the export goes on, but the dialog will
        // not close by itself.
        if (!ended->errors.isEmpty()) {
            appendNote(fileName, readable(ended->errors));
        }
        handOnLater(ended->output.toStdString());
        return;
    }

    QString reason;
    // The timeout and the overflow are tested before the crash, because both end in a kill that is
    // reported as a crash.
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
    // After an overflow with nothing on standard error the reason stands alone; the partial output
    // is not shown.
    appendError(fileName, messages.isEmpty() ? reason : reason + '\n' + messages);
    hadErrors_ = true;
    removeFront(false);
    exportNext();
}

void ExportFiles::handOnLater(std::string output)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ResultDelayMs);
    // The timer belongs to the dialog, so a result still waiting when the dialog is destroyed is
    // dropped unwritten.
    connect(timer, &QTimer::timeout, this, [this, timer, output = std::move(output)] {
        timer->deleteLater();
        std::vector<uint8_t> data;
        data.reserve(output.size());
        for (const char c : output) {
            // Carriage returns are dropped wherever they stand: the four bytes "a\r\nb" become the
            // three bytes "a\nb". Remote results do not pass through here and keep theirs.
            if (c != '\r') {
                data.push_back(static_cast<uint8_t>(c));
            }
        }
        onExported(std::move(data));
    });
    timer->start();
}

void ExportFiles::sendRemote(const RemoteExport& remote)
{
    auto* request = new ExportServerExportRequest(this, remote.exporterName, remote.exporterVersion, remote.data,
                                                  remote.params, false);
    connect(request, &ExportServerExportRequest::success, this, [this](ExportServerExportRequest* done) {
        // The request is still emitting its signal, so it is deleted later; its data can still be
        // read on the next line.
        done->deleteLater();
        onExported(done->exportedData());
    });
    QT_CHECKED_CONNECT(request, SIGNAL(fail(QString)), this, SLOT(onError(QString)));
    // Fails the item before this function returns and goes on with the queue from inside the call,
    // which exportNext() allows for.
    if (!connection_) {
        onError(tr("No remote export service is available."));
        return;
    }
    connection_->sendRequest(request);
}

void ExportFiles::onExported(std::vector<uint8_t> data)
{
    if (queue_.empty()) {
        return;
    }
    // A copy, since removeFront() below erases the original.
    const ExportQueueItem item = queue_.front();
    const QString fileName = frontFileName();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        appendError(fileName, "Cannot find effect.");
        hadErrors_ = true;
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
            // Looked up again, as the project's targets may have changed since the item was
            // started.
            if (target == project_.exportHandlers().end() || !target->second) {
                log = tr("Unknown export target.").toStdString();
            } else {
                // The project's commands are decided here, for this export alone.
                project_.setCommandApproval([this](const std::string& command) { return approveCommand(command); });
                Plm::setExportSupervisor(project_, this);
                // Runs also when the export throws, so the project keeps no callback into the
                // dialog after this export.
                const auto noApproval = utils::onScopeExit([this] {
                    project_.setCommandApproval({});
                    Plm::setExportSupervisor(project_, nullptr);
                });
                log = target->second->exportSystem(*handler, std::move(data));
                // Whether the item counts as written depends on the export being current now and
                // not on the log. An item can thus count as written and still have shown an error.
                written = !target->second->isExportOutdated(*handler);
            }
        } catch (const std::exception& e) {
            log = e.what();
        }
        if (!log.empty()) {
            appendError(fileName, QString::fromStdString(log).trimmed());
            hadErrors_ = true;
        }
        removeFront(written);
        exportNext();
        // By now the next item may have started or finish() may have run; an error recorded here
        // is still seen by the closing timer, which looks at the flags again.
        if (hold) {
            try {
                hold->release();
            } catch (const std::exception& e) {
                appendError(fileName, tr("Can't unload the effect's files: %1").arg(QString::fromLocal8Bit(e.what())));
                hadErrors_ = true;
            }
        }
    }
    // Carries out a close request noted while this item was pending. closeEvent() lets it through
    // because the flag is set; a program just started for the next item ends with the dialog.
    if (closeRequested_) {
        close();
    }
}

void ExportFiles::onError(const QString& message)
{
    // Also called directly from sendRemote(), where the sender need not be a request.
    if (auto* request = qobject_cast<ExportServerExportRequest*>(sender())) {
        request->deleteLater();
    }
    if (queue_.empty()) {
        return;
    }
    appendError(frontFileName(), message);
    hadErrors_ = true;
    removeFront(false);
    exportNext();
}

void ExportFiles::finish()
{
    finished_ = true;
    showCounts();
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));
    // removeFront() counts each item it takes out, so a sum of 0 means that the queue was empty
    // from the start.
    if (written_ + failed_ == 0) {
        // A run over nothing says so and waits to be closed: closing by itself, it would look
        // like a run that wrote everything.
        const QString nothing = tr("Nothing to export: the exports of every effect are up to date, or no export "
                                   "target is enabled in the project's settings.");
        ui_->labelStatus->setText(nothing);
        setAccessibleDescription(nothing);
        ui_->buttonCancel->setDefault(true);
        ui_->buttonCancel->setFocus(Qt::OtherFocusReason);
        return;
    }
    // finish() can run twice, once from a nested exportNext() and once from the outer one;
    // closeScheduled_ keeps it to a single timer.
    if (!hadErrors_ && !hadNotes_ && !closeScheduled_) {
        closeScheduled_ = true;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(CloseDelayMs);
        // A failure listed after the last item (a hold that could not be released) keeps it open.
        connect(timer, &QTimer::timeout, this, [this] {
            if (!hadErrors_ && !hadNotes_) {
                Q_EMIT closeQueued();
            }
        });
        timer->start();
    }
}

void ExportFiles::removeFront(bool written)
{
    queue_.erase(queue_.begin());
    // Exactly one counter grows for the item taken out, so the total stays the same: 2 written, 1
    // failed and 3 queued make 6, and after one more success 3, 1 and 2 do too.
    ++(written ? written_ : failed_);
    showCounts();
}

void ExportFiles::showCounts()
{
    const int total = written_ + failed_ + static_cast<int>(queue_.size());
    // A bar of no steps would show as busy: an empty run is a full bar.
    ui_->progress->setRange(0, std::max(total, 1));
    // Only written items move the bar: with 4 of 5 written and 1 failed it ends at 4.
    ui_->progress->setValue(total == 0 ? 1 : written_);
    QString text = tr("%1 of %2 written").arg(written_).arg(total);
    if (failed_ > 0) {
        text += tr(", %1 failed").arg(failed_);
    }
    ui_->progress->setFormat(text);
    // The bar's text is painted; screen readers read the description, told when it changes.
    ui_->progress->setAccessibleDescription(text);
}

QString ExportFiles::frontFileName() const
{
    // Needs a queue that is not empty, so callers test that first or run while an item is pending.
    return QString::fromStdString(queue_.front().resourcePath.filename().string());
}

void ExportFiles::appendError(const QString& fileName, const QString& message)
{
    // Shows the message only; hadErrors_ is set by the callers, whereas appendNote() sets its own
    // flag.
    appendToConsole(fileName, message);
}

void ExportFiles::appendNote(const QString& fileName, const QString& message)
{
    hadNotes_ = true;
    appendToConsole(fileName, message);
}

void ExportFiles::appendToConsole(const QString& fileName, const QString& message)
{
    ui_->console->show();
    // The console reads markup, so the name and the message are escaped and only the tags added
    // here take effect.
    ui_->console->append("<b>" + richTextOf(fileName) + ":</b><br>" + richTextOf(message) + "<br>");
    ui_->buttonCancel->setText(tr("Close"));
    adjustSize();
}

void ExportFiles::showWaiting()
{
    // Wraps the text now shown, so it must run once only; callers reach it just when
    // closeRequested_ turns true.
    ui_->labelStatus->setText("Waiting for " + ui_->labelStatus->text() + " finished.");
    ui_->buttonCancel->setText(tr("Close anyway"));
}

void ExportFiles::onClose()
{
    noteCloseRequest();
    // This test stands in all three ways of closing: the button, Escape and the window itself.
    if (finished_ || closeRequested_) {
        accept();
        return;
    }
    closeRequested_ = true;
    showWaiting();
}

void ExportFiles::reject()
{
    // Escape counts as a close request.
    noteCloseRequest();
    if (finished_ || closeRequested_) {
        QDialog::reject();
        return;
    }
    closeRequested_ = true;
    showWaiting();
}

void ExportFiles::closeEvent(QCloseEvent* event)
{
    noteCloseRequest();
    if (finished_ || closeRequested_) {
        // QDialog's handler calls reject() in turn, which passes the same test and closes the
        // dialog.
        QDialog::closeEvent(event);
        return;
    }
    closeRequested_ = true;
    showWaiting();
    // Without this the window would close although the request was only noted.
    event->ignore();
}

} // namespace Ple::ModalProcess
