#pragma once

#include "common/export/export_queue.h"
#include "common/export/export_queue_host.h"

#include <boost/filesystem/path.hpp>

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Plm {
class Project;
}

namespace Ui {
class ExportDialog;
}

namespace Ple {

class CommandConfirmations;
class ExportServerConnection;

// The modal dialog that shows an export queue run: the counts on its bar, the front item or the
// step of its long work in its status line, every message in its console, and the queue's
// questions as message boxes. Each message is told as it comes: its alert is raised, and while
// the console does not have the focus it takes it with the caret at the message's start, so that
// the keys read it. After a run that showed no message it closes by itself; after a
// run over nothing it says so and stays open. A first close request while items are pending is
// only noted; a second one closes it and stops the long work of the front item.
class ExportDialog : public QDialog, private ExportQueueHost {
    Q_OBJECT

public:
    // A run without messages closes this long after its last item.
    static constexpr int CloseDelayMs = 2000;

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
    ExportDialog(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                 std::vector<ExportQueueItem> queue, const ExporterPrograms& programs = {},
                 CommandConfirmations* confirmations = nullptr);
    // Stops a program still running.
    ~ExportDialog() override;

    // The question before a command the user has not confirmed for the project.
    static QString commandQuestion(const QString& command);
    // The question before writing into a folder outside the project's folder.
    static QString folderQuestion(const QString& folder);
    // The question before replacing a file that is no earlier export.
    static QString replaceQuestion(const QString& file);

    // The run it shows.
    const ExportQueue& exportQueue() const { return *queue_; }
    bool isFinished() const { return queue_->isFinished(); }
    bool hadErrors() const { return queue_->hadErrors(); }
    // Whether the run has finished over an empty queue; the dialog then says so and stays open.
    bool hadNothingToExport() const { return queue_->hadNothingToExport(); }
    // True while an exporter program runs for the front item.
    bool isProgramRunning() const { return queue_->isProgramRunning(); }
    // True while a post-export command or a texture copy runs for the front item.
    bool isLongWorkRunning() const { return queue_->isLongWorkRunning(); }
    // The items not ended yet, the one being exported first.
    const std::vector<ExportQueueItem>& queue() const { return queue_->items(); }

Q_SIGNALS:
    void closeQueued();

public Q_SLOTS:
    // A first close request while items are pending is only noted; a second one, or one after
    // the run, closes the dialog.
    void onClose();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // ExportQueueHost
    void showStatus(const QString& text) override;
    void showProgress(int written, int failed, int total) override;
    void showMessage(const QString& fileName, const QString& message) override;
    bool askCommand(const QString& command) override;
    bool askFolder(const QString& folder) override;
    Replace askReplace(const QString& file) override;
    void resultHandled() override;
    void runFinished() override;

    void showWaiting();
    // A second close request stops the long work.
    void noteCloseRequest();

    std::unique_ptr<Ui::ExportDialog> ui_;
    bool closeRequested_ = false;
    bool closeScheduled_ = false;
    // Destroyed first: stopping a program needs nothing of the dialog.
    std::unique_ptr<ExportQueue> queue_;
};

} // namespace Ple
