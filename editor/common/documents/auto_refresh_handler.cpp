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
#include <vector>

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

bool AutoRefreshHandler::isAboveProject(const QString& path) const
{
    const Plm::Project* model = owner_->projectModel();
    return model
           && (path == pathText(model->dir().parent_path()) || path == pathText(model->dir().parent_path().parent_path()));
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
    debounce_->stop();
    for (QTimer* timer : findChildren<QTimer*>(ResumeTimerName, Qt::FindDirectChildrenOnly)) {
        delete timer;
    }
    suspendCount_ = 0;
    endingCount_ = 0;
    pendingRefresh_ = false;
    deferred_ = false;
    kept_.clear();
    keptFolder_ = false;
}

void AutoRefreshHandler::setWriteHooks(std::function<void()> begun, std::function<void()> done)
{
    writeBegun_ = std::move(begun);
    writeDone_ = std::move(done);
}

void AutoRefreshHandler::suspend()
{
    if (++suspendCount_ == 1 && writeBegun_) {
        writeBegun_();
    }
    // A notification from before the editor's own write still gets its refresh after it.
    pendingRefresh_ = pendingRefresh_ || debounce_->isActive();
    debounce_->stop();
}

void AutoRefreshHandler::resumeLater()
{
    if (++endingCount_ == suspendCount_ && writeDone_) {
        writeDone_();
    }
    // A timer of the handler's own, so that it dies with the handler.
    auto* timer = new QTimer(this);
    timer->setObjectName(ResumeTimerName);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        endingCount_ = std::max(endingCount_ - 1, 0);
        if (suspendCount_ == 0 || --suspendCount_ > 0) {
            return;
        }
        // The write is done: what the watch reported meanwhile is judged against what it left.
        const std::set<QString> kept = std::exchange(kept_, {});
        if (std::exchange(keptFolder_, false)) {
            rebuildWatchList();
        }
        if (std::exchange(pendingRefresh_, false)) {
            triggerRefresh();
        }
        judge(kept);
    });
    timer->start(resumeDelay_);
}

void AutoRefreshHandler::deferRefresh()
{
    deferred_ = true;
    triggerRefresh();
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
    resumeDelay_ = std::max(ms, 0);
}

void AutoRefreshHandler::onFileChanged(const QString& path)
{
    const boost::filesystem::path file(path.toStdString());
    // A file replaced by a save drops out of the watch.
    if (utils::isRegularFile(file) && !watcher_->files().contains(path)) {
        watcher_->addPath(path);
    }
    heard(path, false);
}

void AutoRefreshHandler::onDirectoryChanged(const QString& path)
{
    heard(path, true);
}

void AutoRefreshHandler::heard(const QString& path, bool directory)
{
    if (isSuspended()) {
        kept_.insert(path);
        keptFolder_ = keptFolder_ || directory;
        return;
    }
    // A change in a folder above the project's leaves the watch as it is while the project's folder
    // is watched.
    const Plm::Project* model = owner_->projectModel();
    const bool aside = model && isWatchedDirectory(model->dir()) && isAboveProject(path);
    if (directory && !aside) {
        rebuildWatchList();
    }
    judge({path});
}

void AutoRefreshHandler::judge(const std::set<QString>& paths)
{
    Plm::Project* model = owner_->projectModel();
    if (paths.empty() || !model) {
        return;
    }
    // The project's folder gone is told before anything else notices it, once.
    if (owner_->isFolderGoneAsked()) {
        return;
    }
    if (owner_->isFolderGone(false)) {
        debounce_->start(0);
        return;
    }
    // A refresh due waits for a quiet moment in the project after the last notification; another
    // program's files coming and going beside the project's folder (a busy temporary folder) leave
    // the project as it was and never put it off.
    if (debounce_->isActive()) {
        if (std::any_of(paths.begin(), paths.end(),
                        [&](const QString& path) { return !isAboveProject(path) || !model->isAsLastSeen(path.toStdString()); })) {
            triggerRefresh();
        }
        return;
    }
    for (const QString& path : paths) {
        if (!model->isAsLastSeen(path.toStdString())) {
            triggerRefresh();
            return;
        }
    }
}

void AutoRefreshHandler::onDebounceTimeout()
{
    if (isSuspended()) {
        pendingRefresh_ = true;
    } else if (std::exchange(deferred_, false) || autoRefreshOn()) {
        owner_->refreshProject();
    }
}

void AutoRefreshHandler::clearWatchList()
{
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
    // The project's folder, and the two folders above it: the system tells a folder's rename or move
    // to the folder that held it, so a move of the project's folder, or of the folder that holds
    // it, is told at once.
    const boost::filesystem::path& dir = model->dir();
    for (const boost::filesystem::path& folder : {dir, dir.parent_path(), dir.parent_path().parent_path()}) {
        if (!folder.empty() && utils::isDirectory(folder) && !watcher_->directories().contains(pathText(folder))) {
            watcher_->addPath(pathText(folder));
        }
    }
    // A held resources folder is not walked; one outside the project's folder (any folder, the
    // root of the file system among them) is not walked here either: its tree, listed in the
    // background within the scans' bounds, is watched. Any other is walked within those bounds.
    const boost::filesystem::path& resources = model->settings().resourcesDir();
    if (model->isResourcesFolderHeld()) {
        return;
    }
    if (model->isResourcesFolderOutside()) {
        watchTree(model->rootFolder());
        return;
    }
    if (utils::isDirectory(resources)) {
        std::set<boost::filesystem::path> seen;
        WatchBudget budget{watchLimits_};
        watchDirectory(resources, seen, budget, 0);
    }
}

void AutoRefreshHandler::watchTree(const Plm::ProjectFolder& root)
{
    const auto hidden = [](const boost::filesystem::path& path) {
        const std::string name = path.filename().string();
        return name.empty() || name.front() == '.';
    };
    QStringList paths{pathText(root.path())};
    std::vector<const Plm::ProjectFolder*> folders{&root};
    while (!folders.empty()) {
        const Plm::ProjectFolder* folder = folders.back();
        folders.pop_back();
        for (size_t k = 0; k < folder->numHandlers(); ++k) {
            if (!hidden(folder->handler(k)->path())) {
                paths.push_back(pathText(folder->handler(k)->path()));
            }
        }
        for (size_t k = 0; k < folder->numFolders(); ++k) {
            const Plm::ProjectFolder& child = folder->folder(k);
            if (!hidden(child.path())) {
                paths.push_back(pathText(child.path()));
                folders.push_back(&child);
            }
        }
    }
    if (utils::isDirectory(root.path())) {
        watcher_->addPaths(paths);
    }
}

void AutoRefreshHandler::watchDirectory(const boost::filesystem::path& dir, std::set<boost::filesystem::path>& seen,
                                        WatchBudget& budget, unsigned depth)
{
    boost::system::error_code error;
    // Links are followed, but a link back up is walked only once.
    const boost::filesystem::path canonical = boost::filesystem::canonical(dir, error);
    if (error || !seen.insert(canonical).second) {
        return;
    }
    watcher_->addPath(pathText(dir));
    std::vector<boost::filesystem::path> subdirs;
    for (boost::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (++budget.entries > budget.limits.maxEntries) {
            return;
        }
        const boost::filesystem::path& entry = it->path();
        const std::string name = entry.filename().string();
        if (name.empty() || name.front() == '.') {
            continue; // hidden entries are not listed
        }
        boost::system::error_code statusError;
        const boost::filesystem::file_status status = boost::filesystem::status(entry, statusError);
        if (statusError) {
            continue;
        }
        if (boost::filesystem::is_directory(status)) {
            subdirs.push_back(entry);
        } else if (boost::filesystem::is_regular_file(status)
                   && entry.extension() == Plm::ProjectResourceHandler::fileExtension()) {
            watcher_->addPath(pathText(entry));
        }
    }
    if (depth >= budget.limits.maxDepth) {
        return;
    }
    for (const boost::filesystem::path& sub : subdirs) {
        watchDirectory(sub, seen, budget, depth + 1);
    }
}

} // namespace Ple

#include "moc_auto_refresh_handler.cpp"
