#pragma once

#include "particle_layout_model/project/project_folder.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/path.hpp>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <set>

class QFileSystemWatcher;
class QTimer;


namespace Ple {

class Project;

// Watches the project file and the resources folder of one project and, a quiet second after the
// last notification the editor did not cause itself, has the project refresh from disk. Every
// disk write of the editor inside the project is bracketed by suspend and resumeLater.
class AutoRefreshHandler : public QObject {
    Q_OBJECT

public:
    explicit AutoRefreshHandler(Project* owner);
    ~AutoRefreshHandler() override;

    // Rebuilds the watch list; nothing is watched while the project's auto-refresh is off.
    void rebuildWatchList();
    // Clears the watch list and stops the debounce and resume timers: nothing is watched or
    // pending afterwards, until the next rebuild.
    void stop();
    // Suspensions nest; resumeLater lifts one after the resume delay.
    void suspend();
    void resumeLater();
    // Suspends now and resumes later when the returned guard goes, however its scope ends.
    using Suspension = utils::ScopeExit<std::function<void()>>;
    [[nodiscard]] Suspension scopedSuspension()
    {
        return utils::scoped([this] { suspend(); }, std::function<void()>([self = QPointer<AutoRefreshHandler>(this)] {
                                 if (self) {
                                     self->resumeLater();
                                 }
                             }));
    }

    bool isSuspended() const { return suspendCount_ > 0; }
    bool isIdle() const;
    bool isWatched(const boost::filesystem::path& path) const;
    bool isWatchedDirectory(const boost::filesystem::path& path) const;
    int numWatched() const;
    void triggerRefresh();
    void setDebounceInterval(int ms);
    void setResumeDelay(int ms);
    QTimer* debounceTimer() const { return debounce_; }

public Q_SLOTS:
    void onFileChanged(const QString& path);
    void onDirectoryChanged(const QString& path);
    void onDebounceTimeout();

private:
    bool autoRefreshOn() const;
    void clearWatchList();
    void populateWatchList();
    // The walk's bounds: those of the model's scans.
    struct WatchBudget {
        Plm::ScanLimits limits;
        std::chrono::steady_clock::time_point deadline;
        size_t entries = 0;
    };
    // The folders and resource files of the tree, hidden ones and what they hold left out.
    void watchTree(const Plm::ProjectFolder& root);
    void watchDirectory(const boost::filesystem::path& dir, std::set<boost::filesystem::path>& seen,
                        WatchBudget& budget, unsigned depth);

    Project* owner_;
    QFileSystemWatcher* watcher_;
    QTimer* debounce_;
    int32_t suspendCount_ = 0;
    // An outside change noticed before a suspension, refreshed when the last suspension ends.
    bool pendingRefresh_ = false;
    int32_t debounceInterval_ = 1000;
    int32_t resumeDelay_ = 500;
};

} // namespace Ple
