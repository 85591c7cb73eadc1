#pragma once

#include <boost/filesystem/path.hpp>

#include "particle_layout_model/export/export_output.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Plm {
class HoldBit;
class Project;
}

namespace Ui {
class ExportFilesDialog;
}

namespace Ple {

class CommandConfirmations;
class ExportServerConnection;
class ExportServerExportRequest;

// One export to do: the export target (the key of the project's export handlers, "Js.v1_0") and
// the effect's resource file, as the project keys it.
struct ExportQueueItem {
    std::string targetId;
    boost::filesystem::path resourcePath;
};

namespace ModalProcess {

// Where the exporter programs are and how far one may go before the dialog stops it.
struct ExporterPrograms {
    // A program that has not ended by then is stopped: the largest effects export in seconds, a
    // program that takes minutes hangs.
    static constexpr int DefaultTimeoutMs = 60000;
    // A program that writes more (both streams together) is stopped: an exported effect is text
    // of a few megabytes at most.
    static constexpr qint64 DefaultMaxOutputBytes = qint64(64) << 20;

    // Not explicit: a folder alone takes the default limits.
    ExporterPrograms(QString folder = {})
        : folder(std::move(folder))
    {
    }

    QString folder; // empty: the application's folder
    int timeoutMs = DefaultTimeoutMs;
    qint64 maxOutputBytes = DefaultMaxOutputBytes;
};

// The modal dialog through which effects are exported. It works through its queue from the front,
// one item at a time: the effect's file bytes go to the target's exporter program (named by the
// handler's exporter id in the program folder) through a temporary file, or, when no program can
// run, to the remote export service; the exported text goes to the target's export handler. The
// program runs beside the dialog's event loop, within the time and output limits; a program that
// refuses the effect has its own messages listed. Every failure is listed in its console; after a
// run that listed nothing it closes by itself. A post-export command the project names runs only
// once the user has confirmed it for the project: confirmed before (in the confirmations), or
// now, when the dialog asks; a command the user declines is not run and the export says so. A
// folder outside the project's folder (where a file lands, named as it resolves) is written into
// only once confirmed alike, and a file that is no earlier export is replaced only when the user
// allows it. The command and the texture copy
// run beside the dialog's event loop; the status line tells what they do, and a second close
// request stops them.
class ExportFiles : public QDialog, private Plm::ExportSupervisor {
    Q_OBJECT

public:
    // A program's text is handed on this long after the program has ended.
    static constexpr int ResultDelayMs = 1000;
    // A run without failures closes this long after its last item.
    static constexpr int CloseDelayMs = 2000;
    // Cut from a program's standard error before it goes to the log.
    static constexpr size_t MaxLoggedErrors = 2000;
    // Cut from a program's messages before they go to the console: a screen of reasons is read,
    // more buries them.
    static constexpr int MaxShownMessageBytes = 16 * 1024;

    // Runs the dialog modally over the queue and returns when it has closed. Without
    // confirmations every command is asked for, and a yes holds for this run only.
    static void run(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                    std::vector<ExportQueueItem> queue, const ExporterPrograms& programs = {},
                    CommandConfirmations* confirmations = nullptr);
    // The same for one resource file and the targets, in their order.
    static void runForPaths(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                            const std::vector<std::string>& targetIds, const boost::filesystem::path& resourcePath,
                            const ExporterPrograms& programs = {}, CommandConfirmations* confirmations = nullptr);

    // Starts the first item before it returns.
    ExportFiles(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                std::vector<ExportQueueItem> queue, const ExporterPrograms& programs = {},
                CommandConfirmations* confirmations = nullptr);
    // Stops a program still running.
    ~ExportFiles() override;

    // The question before a command the user has not confirmed for the project.
    static QString commandQuestion(const QString& command);
    // The question before writing into a folder outside the project's folder.
    static QString folderQuestion(const QString& folder);
    // The question before replacing a file that is no earlier export.
    static QString replaceQuestion(const QString& file);

    bool isFinished() const { return finished_; }
    bool hadErrors() const { return hadErrors_; }
    // Whether the run has finished over an empty queue; the dialog then says so and stays open.
    bool hadNothingToExport() const { return finished_ && written_ + failed_ == 0; }
    // True while an exporter program runs for the front item.
    bool isProgramRunning() const { return program_ != nullptr; }
    // True while a post-export command or a texture copy runs for the front item.
    bool isLongWorkRunning() const { return workRunning_; }
    // The items not ended yet, the one being exported first.
    const std::vector<ExportQueueItem>& queue() const { return queue_; }

Q_SIGNALS:
    void closeQueued();

public Q_SLOTS:
    // A first close request while items are pending is only noted; a second one, or one after
    // the run, closes the dialog.
    void onClose();
    void onExported(std::vector<uint8_t> data);
    void onError(const QString& message);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct RemoteExport;
    struct RunningProgram;

    void exportNext();
    // Starts the front item; true when its result is pending, false when it has failed.
    bool startFront();
    // Starts the target's exporter program on the effect; false, with nothing running, when no
    // program can run (none there, or no temporary file).
    bool startProgram(const std::string& exporterId, const std::vector<std::pair<std::string, std::string>>& params,
                      const RemoteExport& remote);
    // The running program could not start after all: the remote service gets the item.
    void onProgramFailedToStart();
    // The running program has ended (or was stopped): its text is handed on, or its reasons listed.
    void onProgramFinished(int exitCode, bool crashed);
    void sendRemote(const RemoteExport& remote);
    void handOnLater(std::string output);
    void finish();
    // Counts the front item as written or failed and removes it.
    void removeFront(bool written);
    // The progress bar: the items written of all, and the failed ones.
    void showCounts();
    // The last component of the front item's resource path.
    QString frontFileName() const;
    void appendError(const QString& fileName, const QString& message);
    // Lists a message that is no failure; the dialog then stays open after the run.
    void appendNote(const QString& fileName, const QString& message);
    void appendToConsole(const QString& fileName, const QString& message);
    void showWaiting();
    // Whether the project's command may run: confirmed, or confirmed now by the user.
    bool approveCommand(const std::string& command);

    // Plm::ExportSupervisor
    bool approvesFolder(const boost::filesystem::path& folder) override;
    bool approvesReplacing(const boost::filesystem::path& file) override;
    void runLongWork(const std::function<void(const Plm::LongWork&)>& work) override;
    // A second close request stops the long work.
    void noteCloseRequest();

    ExportServerConnection* connection_;
    CommandConfirmations* confirmations_;
    // Commands the user allowed or declined in this run.
    std::set<std::string> allowed_;
    std::set<std::string> declined_;
    // Folders outside the project the user allowed or declined in this run.
    std::set<std::string> allowedFolders_;
    std::set<std::string> declinedFolders_;
    // Every file that is no earlier export may be replaced in this run ("Yes to All").
    bool replaceAll_ = false;
    // Set to stop the long work; read by its thread.
    std::atomic<bool> stopWork_{false};
    bool workRunning_ = false;
    Plm::Project& project_;
    ExporterPrograms programs_;
    std::unique_ptr<Plm::HoldBit> changeBit_;
    std::unique_ptr<Ui::ExportFilesDialog> ui_;
    bool finished_ = false;
    bool hadErrors_ = false;
    bool hadNotes_ = false;
    bool closeRequested_ = false;
    bool closeScheduled_ = false;
    int written_ = 0;
    int failed_ = 0;
    std::vector<ExportQueueItem> queue_;
    // Destroyed first: stopping a program needs nothing else of the dialog.
    std::unique_ptr<RunningProgram> program_;
};

} // namespace ModalProcess
} // namespace Ple
