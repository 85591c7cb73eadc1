#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class Project;
}

namespace Ui {
class ExportFilesDialog;
}

namespace Ple {

class ExportServerConnection;
class ExportServerExportRequest;

// One export to do: the export target (the key of the project's export handlers, "Js.v1_0") and
// the effect's resource file, as the project keys it.
struct ExportQueueItem {
    std::string targetId;
    boost::filesystem::path resourcePath;
};

namespace ModalProcess {

// The modal dialog through which effects are exported. It works through its queue from the front,
// one item at a time: the effect's file bytes go to the target's exporter program (named by the
// handler's exporter id in the program folder) through a temporary file, or, when the program is
// missing or fails, to the remote export service; the exported text goes to the target's export
// handler. Every failure is listed in its console; after a run without failures it closes by
// itself.
class ExportFiles : public QDialog {
    Q_OBJECT

public:
    // A program's text is handed on this long after the program has ended.
    static constexpr int ResultDelayMs = 1000;
    // A run without failures closes this long after its last item.
    static constexpr int CloseDelayMs = 2000;
    // Cut from a program's standard error before it goes to the log.
    static constexpr size_t MaxLoggedErrors = 2000;

    // Runs the dialog modally over the queue and returns when it has closed. An empty program
    // folder is the application's folder.
    static void run(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                    std::vector<ExportQueueItem> queue, const QString& programDir = {});
    // The same for one resource file and the targets, in their order.
    static void runForPaths(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                            const std::vector<std::string>& targetIds, const boost::filesystem::path& resourcePath,
                            const QString& programDir = {});

    // Starts the first item before it returns.
    ExportFiles(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                std::vector<ExportQueueItem> queue, const QString& programDir = {});
    ~ExportFiles() override;

    bool isFinished() const { return finished_; }
    bool hadErrors() const { return hadErrors_; }
    // The items not ended yet, the one being exported first.
    const std::vector<ExportQueueItem>& queue() const { return queue_; }

signals:
    void closeQueued();

public slots:
    // A first close request while items are pending is only noted; a second one, or one after
    // the run, closes the dialog.
    void onClose();
    void onExported(std::vector<uint8_t> data);
    void onError(const QString& message);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ChangeBitHolder;

    void exportNext();
    // Starts the front item; true when its result is pending, false when it has failed.
    bool startFront();
    // The program's output on success; none when it is missing, cannot start or fails.
    boost::optional<std::string> runExporterProgram(const std::string& exporterId, const std::vector<uint8_t>& data,
                                                    const std::vector<std::pair<std::string, std::string>>& params);
    void handOnLater(std::string output);
    void sendRemote(ExportServerExportRequest* request);
    void finish();
    void removeFront();
    // The last component of the front item's resource path.
    QString frontFileName() const;
    void appendError(const QString& fileName, const QString& message);
    void showWaiting();

    ExportServerConnection* connection_;
    Plm::Project& project_;
    QString programDir_;
    std::unique_ptr<ChangeBitHolder> changeBit_;
    std::unique_ptr<Ui::ExportFilesDialog> ui_;
    bool finished_ = false;
    bool hadErrors_ = false;
    bool closeRequested_ = false;
    bool closeScheduled_ = false;
    std::vector<ExportQueueItem> queue_;
};

} // namespace ModalProcess
} // namespace Ple
