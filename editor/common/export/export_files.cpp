#include "common/export/export_files.h"

#include "common/export/export_console_text.h"
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/logging/log.h"

#include "ui_export_files.h"

#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/io/exec.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include <boost/filesystem/operations.hpp>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Ple::ModalProcess {

namespace {

// Keeps a resource file loaded, with what it references, while it lives.
class ResourcePin {
public:
    ResourcePin(Plm::Project& project, uint32_t bit, fs::path path)
        : project_(project)
        , bit_(bit)
        , path_(std::move(path))
    {
        project_.setPathFlags(path_, bit_);
        project_.syncHandlerStates();
    }
    ~ResourcePin()
    {
        project_.clearPathFlags(path_, bit_);
        project_.syncHandlerStates();
    }
    ResourcePin(const ResourcePin&) = delete;
    ResourcePin& operator=(const ResourcePin&) = delete;

private:
    Plm::Project& project_;
    uint32_t bit_;
    fs::path path_;
};

// Writes the bytes to a new file that nobody else can have opened; false, leaving no file,
// when the file exists already or cannot be written whole.
bool writeNewFile(const fs::path& path, const std::vector<uint8_t>& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done != data.size() || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// The folder of the resource below the resources folder joined with its file name.
QString statusText(const Plm::Project& project, const Plm::ProjectResourceHandler& handler)
{
    fs::path shown = handler.path().filename();
    if (handler.folder()) {
        shown = handler.folder()->relativePath(project.rootFolder()) / shown;
    }
    return QString::fromStdString(shown.generic_string());
}

} // namespace

// One bit of the project's change mask, the dialog's mark on the files it keeps loaded.
struct ExportFiles::ChangeBitHolder {
    explicit ChangeBitHolder(Plm::Project& project)
        : project(project)
        , bit(project.allocChangeBit())
    {
    }
    ~ChangeBitHolder()
    {
        if (bit) {
            project.clearChangeFlags(*bit);
        }
    }
    ChangeBitHolder(const ChangeBitHolder&) = delete;
    ChangeBitHolder& operator=(const ChangeBitHolder&) = delete;

    Plm::Project& project;
    boost::optional<uint32_t> bit;
};

void ExportFiles::run(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                      std::vector<ExportQueueItem> queue, const QString& programDir)
{
    ExportFiles dialog(parent, connection, project, std::move(queue), programDir);
    dialog.exec();
}

void ExportFiles::runForPaths(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                              const std::vector<std::string>& targetIds, const fs::path& resourcePath,
                              const QString& programDir)
{
    std::vector<ExportQueueItem> queue;
    for (const std::string& id : targetIds) {
        queue.push_back({id, resourcePath});
    }
    run(parent, connection, project, std::move(queue), programDir);
}

ExportFiles::ExportFiles(QWidget* parent, ExportServerConnection* connection, Plm::Project& project,
                         std::vector<ExportQueueItem> queue, const QString& programDir)
    : QDialog(parent)
    , connection_(connection)
    , project_(project)
    , programDir_(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
    , ui_(std::make_unique<Ui::ExportFilesDialog>())
    , queue_(std::move(queue))
{
    ui_->setupUi(this);
    setWindowTitle(tr("Exporting files..."));
    // The form's placeholder texts never show: the status starts empty, the button closes.
    ui_->labelStatus->setTextFormat(Qt::PlainText);
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));

    ui_->verticalLayout_2->setAlignment(ui_->buttonCancel, Qt::AlignHCenter | Qt::AlignVCenter);
    ui_->console->hide();
    adjustSize();

    QT_CHECKED_CONNECT(ui_->buttonCancel, SIGNAL(pressed()), this, SLOT(onClose()));
    QT_CHECKED_CONNECT(this, SIGNAL(closeQueued()), this, SLOT(accept()), Qt::QueuedConnection);

    changeBit_ = std::make_unique<ChangeBitHolder>(project_);
    exportNext();
}

ExportFiles::~ExportFiles() = default;

void ExportFiles::exportNext()
{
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
        ui_->progress->setValue(ui_->progress->maximum() - static_cast<int>(queue_.size()));
        waiting = startFront();
        if (!waiting) {
            hadErrors_ = true;
            removeFront();
        }
    }
}

bool ExportFiles::startFront()
{
    const ExportQueueItem item = queue_.front();
    const QString fileName = frontFileName();
    if (!changeBit_->bit) {
        appendError(fileName, tr("Too many operations on this project; try again."));
        return false;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        appendError(fileName, "Try to refresh the project.");
        return false;
    }

    ExportServerExportRequest* request = nullptr;
    {
        const ResourcePin pin(project_, *changeBit_->bit, item.resourcePath);
        if (!handler->isLoaded()) {
            appendError(fileName, handler->loadError() ? "Can't load the file." : "Try to refresh the project.");
            return false;
        }
        ui_->labelStatus->setText(statusText(project_, *handler));

        const auto target = project_.exportHandlers().find(item.targetId);
        if (target == project_.exportHandlers().end() || !target->second) {
            appendError(fileName, tr("Unknown export target."));
            return false;
        }
        Plm::ExportHandler& exporter = *target->second;
        std::vector<uint8_t> data = handler->fileBytes();
        if (boost::optional<std::string> output = runExporterProgram(exporter.exporterId(), data,
                                                                     exporter.exportParameters(*handler))) {
            handOnLater(std::move(*output));
            return true;
        }
        request = new ExportServerExportRequest(this, exporter.exporterName(), exporter.exporterVersion(), data,
                                                exporter.exportParameters(*handler), false);
    }
    sendRemote(request);
    return true;
}

boost::optional<std::string> ExportFiles::runExporterProgram(
    const std::string& exporterId, const std::vector<uint8_t>& data,
    const std::vector<std::pair<std::string, std::string>>& params)
{
    boost::system::error_code error;
    const fs::path temp = fs::temp_directory_path(error) / fs::unique_path("%%%%-%%%%-%%%%-%%%%", error);
    if (error || !writeNewFile(temp, data)) {
        return boost::none;
    }

    boost::optional<std::string> output;
    std::vector<std::string> arguments{(fs::path(programDir_.toStdString()) / exporterId).string(),
                                       "--effect=" + temp.string()};
    for (const auto& [name, value] : params) {
        arguments.push_back("--" + name + "=" + value);
    }
    try {
        utils::Exec::SeparateResult result = utils::Exec::execSeparate(arguments);
        if (!result.errors.empty()) {
            LOG(WARNING) << "Exporter " << exporterId << " wrote to its standard error:\n"
                         << result.errors.substr(0, MaxLoggedErrors);
        }
        if (result.exitCode == 0) {
            output = std::move(result.output);
        }
    } catch (const std::exception&) {
        // A program that cannot start leaves the export to the remote service.
    }
    fs::remove(temp, error);
    return output;
}

void ExportFiles::handOnLater(std::string output)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ResultDelayMs);
    connect(timer, &QTimer::timeout, this, [this, timer, output = std::move(output)] {
        timer->deleteLater();
        std::vector<uint8_t> data;
        data.reserve(output.size());
        for (const char c : output) {
            if (c != '\r') {
                data.push_back(static_cast<uint8_t>(c));
            }
        }
        onExported(std::move(data));
    });
    timer->start();
}

void ExportFiles::sendRemote(ExportServerExportRequest* request)
{
    connect(request, &ExportServerExportRequest::success, this, [this](ExportServerExportRequest* done) {
        done->deleteLater();
        onExported(done->exportedData());
    });
    QT_CHECKED_CONNECT(request, SIGNAL(fail(QString)), this, SLOT(onError(QString)));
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
    const ExportQueueItem item = queue_.front();
    const QString fileName = frontFileName();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_.findHandler(item.resourcePath);
    if (!handler) {
        appendError(fileName, "Cannot find effect.");
        hadErrors_ = true;
        removeFront();
        exportNext();
    } else {
        // Released only after the next item has started.
        std::unique_ptr<ResourcePin> pin;
        if (changeBit_->bit) {
            pin = std::make_unique<ResourcePin>(project_, *changeBit_->bit, item.resourcePath);
        }
        std::string log;
        const auto target = project_.exportHandlers().find(item.targetId);
        if (target == project_.exportHandlers().end() || !target->second) {
            log = tr("Unknown export target.").toStdString();
        } else {
            try {
                log = target->second->exportSystem(*handler, std::move(data));
            } catch (const std::exception& e) {
                log = e.what();
            }
        }
        if (!log.empty()) {
            appendError(fileName, QString::fromStdString(log));
            hadErrors_ = true;
        }
        removeFront();
        exportNext();
    }
    if (closeRequested_) {
        close();
    }
}

void ExportFiles::onError(const QString& message)
{
    if (auto* request = qobject_cast<ExportServerExportRequest*>(sender())) {
        request->deleteLater();
    }
    if (queue_.empty()) {
        return;
    }
    appendError(frontFileName(), message);
    hadErrors_ = true;
    removeFront();
    exportNext();
}

void ExportFiles::finish()
{
    finished_ = true;
    ui_->progress->setValue(ui_->progress->maximum());
    ui_->labelStatus->clear();
    ui_->buttonCancel->setText(tr("Close"));
    if (!hadErrors_ && !closeScheduled_) {
        closeScheduled_ = true;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(CloseDelayMs);
        connect(timer, &QTimer::timeout, this, &ExportFiles::closeQueued);
        timer->start();
    }
}

void ExportFiles::removeFront()
{
    queue_.erase(queue_.begin());
}

QString ExportFiles::frontFileName() const
{
    return QString::fromStdString(queue_.front().resourcePath.filename().string());
}

void ExportFiles::appendError(const QString& fileName, const QString& message)
{
    ui_->progress->setValue(0);
    ui_->console->show();
    ui_->console->append("<b>" + richTextOf(fileName) + ":</b><br>" + richTextOf(message) + "<br>");
    ui_->buttonCancel->setText(tr("Close"));
    adjustSize();
}

void ExportFiles::showWaiting()
{
    ui_->labelStatus->setText("Waiting for " + ui_->labelStatus->text() + " finished.");
    ui_->buttonCancel->setText(tr("Close anyway"));
}

void ExportFiles::onClose()
{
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
    if (finished_ || closeRequested_) {
        QDialog::reject();
        return;
    }
    closeRequested_ = true;
    showWaiting();
}

void ExportFiles::closeEvent(QCloseEvent* event)
{
    if (finished_ || closeRequested_) {
        QDialog::closeEvent(event);
        return;
    }
    closeRequested_ = true;
    showWaiting();
    event->ignore();
}

} // namespace Ple::ModalProcess
