#pragma once

#include <boost/filesystem/path.hpp>

#include "particle_layout_model/export/export_output.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Plm {
class HoldBit;
class Project;
} // namespace Plm

namespace Ple {

class CommandConfirmations;
class ExportQueueHost;
class ExportServerConnection;

// One export to do: the export target (the key of the project's export handlers, "Js.v1_0") and
// the effect's resource file, as the project keys it.
struct ExportQueueItem {
    std::string targetId;
    boost::filesystem::path resourcePath;
};

// Where the exporter programs are and how far one may go before the queue stops it.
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

// The exports of "Export all" and of one effect, run one item at a time from the front. The
// effect's file bytes go to the target's exporter program (named by the handler's exporter id in
// the program folder) through a temporary file, or, when no program can run, to the remote export
// service; the exported text goes to the target's export handler. The program runs beside the
// event loop, within the time and output limits; a program that refuses the effect has its own
// messages shown. A post-export command the project names runs only once the user has confirmed
// it for the project: confirmed before (in the confirmations), or now, when the host asks; a
// command the user declines is not run and the export says so. A folder outside the project's
// folder (where a file lands, named as it resolves) is written into only once confirmed alike,
// and a file that is no earlier export is replaced only when the user allows it. The command and
// the texture copy run on a thread beside the event loop. Everything it does and asks goes
// through its host; it needs no window.
class ExportQueue : public QObject, private Plm::ExportSupervisor {
    Q_OBJECT

public:
    // A program's text is handed on this long after the program has ended.
    static constexpr int ResultDelayMs = 1000;
    // Cut from a program's standard error before it goes to the log.
    static constexpr size_t MaxLoggedErrors = 2000;
    // Cut from a program's messages before they are shown: a screen of reasons is read, more
    // buries them.
    static constexpr int MaxShownMessageBytes = 16 * 1024;

    // Without confirmations every command and folder is asked for, and a yes holds for this run
    // only. Nothing starts before start().
    ExportQueue(ExportQueueHost& host, ExportServerConnection* connection, Plm::Project& project,
                std::vector<ExportQueueItem> items, const ExporterPrograms& programs = {},
                CommandConfirmations* confirmations = nullptr, QObject* parent = nullptr);
    // Stops a program still running, with what it started.
    ~ExportQueue() override;

    // Shows the counts and starts the first item; the items that fail at once end before it
    // returns, and so does a run over nothing.
    void start();
    // Asks the front item's long work (a post-export command, a texture copy) to stop; nothing
    // when none runs.
    void stopLongWork();

    bool isFinished() const { return finished_; }
    bool hadErrors() const { return hadErrors_; }
    // Whether a program's warnings were shown: no failure, but a message to read.
    bool hadNotes() const { return hadNotes_; }
    // Whether the run has finished over an empty queue.
    bool hadNothingToExport() const { return finished_ && written_ + failed_ == 0; }
    int written() const { return written_; }
    int failed() const { return failed_; }
    // True while an exporter program runs for the front item.
    bool isProgramRunning() const { return program_ != nullptr; }
    // True while a post-export command or a texture copy runs for the front item.
    bool isLongWorkRunning() const { return workRunning_; }
    // The items not ended yet, the one being exported first.
    const std::vector<ExportQueueItem>& items() const { return items_; }

private:
    struct RemoteExport;
    struct RunningProgram;

    void exportNext();
    // Starts the front item; true when its result is pending, false when it has failed.
    bool startFront();
    // Starts the target's exporter program on the effect; false, with nothing running, when no
    // program can run (none there, or no temporary file).
    bool startProgram(const std::string& exporterId, const RemoteExport& remote);
    // The running program could not start after all: the remote service gets the item.
    void onProgramFailedToStart();
    // The running program has ended (or was stopped): its text is handed on, or its reasons shown.
    void onProgramFinished(int exitCode, bool crashed);
    void sendRemote(const RemoteExport& remote);
    void handOnLater(std::string output);
    // The front item's exported text goes to its target.
    void onExported(std::vector<uint8_t> data);
    // The front item failed with the message.
    void onFailed(const QString& message);
    void finish();
    // Counts the front item as written or failed and removes it.
    void removeFront(bool written);
    void showProgress();
    // The last component of the front item's resource path.
    QString frontFileName() const;
    // Shows a failure of the item.
    void fail(const QString& fileName, const QString& message);
    // Shows a message that is no failure.
    void note(const QString& fileName, const QString& message);
    // Whether the project's command may run: confirmed, or confirmed now by the user.
    bool approveCommand(const std::string& command);

    // Plm::ExportSupervisor
    bool approvesFolder(const boost::filesystem::path& folder) override;
    bool approvesReplacing(const boost::filesystem::path& file) override;
    void runLongWork(const std::function<void(const Plm::LongWork&)>& work) override;

    ExportQueueHost& host_;
    ExportServerConnection* connection_;
    CommandConfirmations* confirmations_;
    Plm::Project& project_;
    ExporterPrograms programs_;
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
    std::unique_ptr<Plm::HoldBit> changeBit_;
    bool finished_ = false;
    bool hadErrors_ = false;
    bool hadNotes_ = false;
    int written_ = 0;
    int failed_ = 0;
    std::vector<ExportQueueItem> items_;
    // Destroyed first: stopping a program needs nothing else of the queue.
    std::unique_ptr<RunningProgram> program_;
};

} // namespace Ple
