#pragma once

#include "particle_layout_model/project/project_folder.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/path.hpp>

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <set>

class QFileSystemWatcher;
class QTimer;


namespace Ple {

class Project;

// Watches the project file, the project's folder and the two folders above it, and the resources
// folder of one project and, a quiet second after the last notification of a change the editor did
// not make itself, has the project refresh from disk (at once when the project's folder is gone).
// Every notification is judged against what the project last read or wrote (Plm::Project::
// isAsLastSeen): the editor's own writes are quiet. Every disk write of the editor inside the
// project is bracketed by suspend and resumeLater: what the watch reports meanwhile is kept, never
// dropped, and judged once the write is done, when the files are as the editor left them.
class AutoRefreshHandler : public QObject {
    Q_OBJECT

public:
    explicit AutoRefreshHandler(Project* owner);
    ~AutoRefreshHandler() override;

    // Rebuilds the watch list; nothing is watched while the project's auto-refresh is off. A
    // refresh already due stays due.
    void rebuildWatchList();
    // Clears the watch list, drops what was kept and stops the debounce and resume timers: nothing
    // is watched or pending afterwards, until the next rebuild.
    void stop();
    // Suspensions nest; resumeLater lifts one after the resume delay (on the next pass of the event
    // loop unless set), and the last one lifted judges what was kept meanwhile.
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
    // Runs begun as the first suspension starts (a write begins) and done as the last one is
    // lifted (the write is done), before anything it kept is judged: for a test that acts on the
    // disk within the editor's write.
    void setWriteHooks(std::function<void()> begun, std::function<void()> done);

    bool isSuspended() const { return suspendCount_ > 0; }
    // A refresh asked for while another runs: it runs after a quiet moment, even with the
    // project's auto-refresh off.
    void deferRefresh();
    bool isIdle() const;
    bool isWatched(const boost::filesystem::path& path) const;
    bool isWatchedDirectory(const boost::filesystem::path& path) const;
    int numWatched() const;
    void triggerRefresh();
    void setDebounceInterval(int ms);
    void setResumeDelay(int ms);
    // The bounds of the walk of the resources folder: its entries and its depth, those of the
    // model's scans unless set. Never its time: a folder dropped because the machine was slow would
    // never be heard, whatever changed in it.
    void setWatchLimits(const Plm::ScanLimits& limits) { watchLimits_ = limits; }
    QTimer* debounceTimer() const { return debounce_; }

public Q_SLOTS:
    void onFileChanged(const QString& path);
    void onDirectoryChanged(const QString& path);
    void onDebounceTimeout();

private:
    bool autoRefreshOn() const;
    // The folder that holds the project's folder, or the one above it.
    bool isAboveProject(const QString& path) const;
    void clearWatchList();
    void populateWatchList();
    // A notification: kept while suspended, judged otherwise.
    void heard(const QString& path, bool directory);
    // Has the project refresh unless every path is as the project last read or wrote it; at once
    // when the project's folder is gone.
    void judge(const std::set<QString>& paths);
    // The walk's bounds, and the entries it listed.
    struct WatchBudget {
        Plm::ScanLimits limits;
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
    // The suspensions that resumeLater lifts when its timer falls due.
    int32_t endingCount_ = 0;
    // An outside change noticed before a suspension, refreshed when the last suspension ends.
    bool pendingRefresh_ = false;
    // The debounce's refresh was asked for, not heard.
    bool deferred_ = false;
    // What the watch reported while suspended, and whether a folder was among it.
    std::set<QString> kept_;
    bool keptFolder_ = false;
    std::function<void()> writeBegun_;
    std::function<void()> writeDone_;
    int32_t debounceInterval_ = 1000;
    int32_t resumeDelay_ = 0;
    Plm::ScanLimits watchLimits_;
};

} // namespace Ple
