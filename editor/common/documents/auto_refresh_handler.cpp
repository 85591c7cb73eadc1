#include "common/documents/auto_refresh_handler.h"

#include "common/documents/project.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>

#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <set>

namespace Ple {

namespace {

QString pathText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Marks the resume timers apart from other children.
constexpr const char* ResumeTimerName = "resume";

} // namespace

AutoRefreshHandler::AutoRefreshHandler(Project* owner)
    : QObject(owner)
    , owner_(owner)
    , watcher_(new QFileSystemWatcher(this))
    , debounce_(new QTimer(this))
{
    debounce_->setSingleShot(true);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &AutoRefreshHandler::onFileChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &AutoRefreshHandler::onDirectoryChanged);
    connect(debounce_, &QTimer::timeout, this, &AutoRefreshHandler::onDebounceTimeout);
}

AutoRefreshHandler::~AutoRefreshHandler()
{
    clearWatchList();
    delete watcher_;
}

bool AutoRefreshHandler::autoRefreshOn() const
{
    const Plm::Project* model = owner_->projectModel();
    return model && model->settings().autoRefresh();
}

void AutoRefreshHandler::rebuildWatchList()
{
    clearWatchList();
    if (autoRefreshOn()) {
        populateWatchList();
    }
}

void AutoRefreshHandler::stop()
{
    clearWatchList();
    for (QTimer* timer : findChildren<QTimer*>(ResumeTimerName, Qt::FindDirectChildrenOnly)) {
        delete timer;
    }
    suspendCount_ = 0;
    pendingRefresh_ = false;
}

void AutoRefreshHandler::suspend()
{
    ++suspendCount_;
    // A notification from before the editor's own write still gets its refresh after it.
    pendingRefresh_ = pendingRefresh_ || debounce_->isActive();
    debounce_->stop();
}

void AutoRefreshHandler::resumeLater()
{
    // A timer of the handler's own, so that it dies with the handler.
    auto* timer = new QTimer(this);
    timer->setObjectName(ResumeTimerName);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (suspendCount_ > 0) {
            --suspendCount_;
        }
        if (suspendCount_ == 0 && std::exchange(pendingRefresh_, false)) {
            triggerRefresh();
        }
        timer->deleteLater();
    });
    timer->start(resumeDelay_);
}

bool AutoRefreshHandler::isIdle() const
{
    return !isSuspended() && !debounce_->isActive() && !pendingRefresh_;
}

bool AutoRefreshHandler::isWatched(const boost::filesystem::path& path) const
{
    return watcher_->files().contains(pathText(path));
}

bool AutoRefreshHandler::isWatchedDirectory(const boost::filesystem::path& path) const
{
    return watcher_->directories().contains(pathText(path));
}

int AutoRefreshHandler::numWatched() const
{
    return static_cast<int>(watcher_->files().size() + watcher_->directories().size());
}

void AutoRefreshHandler::triggerRefresh()
{
    debounce_->start(debounceInterval_);
}

void AutoRefreshHandler::setDebounceInterval(int ms)
{
    debounceInterval_ = std::max(ms, 1);
}

void AutoRefreshHandler::setResumeDelay(int ms)
{
    resumeDelay_ = std::max(ms, 1);
}

void AutoRefreshHandler::onFileChanged(const QString& path)
{
    const boost::filesystem::path file(path.toStdString());
    // A file replaced by a save drops out of the watch.
    if (utils::isRegularFile(file) && !watcher_->files().contains(path)) {
        watcher_->addPath(path);
    }
    if (!isSuspended()) {
        triggerRefresh();
    }
}

void AutoRefreshHandler::onDirectoryChanged(const QString&)
{
    clearWatchList();
    if (autoRefreshOn()) {
        populateWatchList();
    }
    if (!isSuspended()) {
        triggerRefresh();
    }
}

void AutoRefreshHandler::onDebounceTimeout()
{
    if (isSuspended()) {
        pendingRefresh_ = true;
    } else if (autoRefreshOn()) {
        owner_->refreshProject();
    }
}

void AutoRefreshHandler::clearWatchList()
{
    debounce_->stop();
    const QStringList files = watcher_->files();
    if (!files.isEmpty()) {
        watcher_->removePaths(files);
    }
    const QStringList dirs = watcher_->directories();
    if (!dirs.isEmpty()) {
        watcher_->removePaths(dirs);
    }
}

void AutoRefreshHandler::populateWatchList()
{
    Plm::Project* model = owner_->projectModel();
    if (!model) {
        return;
    }
    // The project file's state is the one the editor last read or wrote, never the one found at a
    // notification: a change made outside must still be found by the project-file check.
    if (utils::isRegularFile(model->path())) {
        watcher_->addPath(pathText(model->path()));
    }
    // The folders and effect files of the model's tree, which its scan bounded: the disk is not
    // walked again here. A held resources folder is not watched.
    if (!model->isResourcesFolderHeld() && utils::isDirectory(model->rootFolder().path())) {
        watchFolder(model->rootFolder());
    }
}

void AutoRefreshHandler::watchFolder(const Plm::ProjectFolder& folder)
{
    watcher_->addPath(pathText(folder.path()));
    for (size_t i = 0; i < folder.numHandlers(); ++i) {
        const boost::filesystem::path& file = folder.handler(i)->path();
        const std::string name = file.filename().string();
        if (!name.empty() && name.front() != '.') {
            watcher_->addPath(pathText(file));
        }
    }
    for (size_t i = 0; i < folder.numFolders(); ++i) {
        const std::string name = folder.folder(i).name();
        if (!name.empty() && name.front() != '.') {
            watchFolder(folder.folder(i));
        }
    }
}

} // namespace Ple
