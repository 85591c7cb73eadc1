#pragma once

#include <boost/filesystem/path.hpp>

#include <QObject>

#include <utility>
#include <vector>

namespace Ple {

class Project;

// The per-resource auto-save timers of one project: each report of a rebuilt resource pushes its
// auto-save copy 2000 ms further; when the timer fires the project writes the copy.
class AutoSaveHandler : public QObject {
    Q_OBJECT

public:
    static constexpr int DelayMs = 2000;

    explicit AutoSaveHandler(Project* owner);
    ~AutoSaveHandler() override;

    // Starts, or restarts, the path's timer.
    void scheduleAutoSave(const boost::filesystem::path& path);
    // Stops every pending timer without writing.
    void stopAll();
    bool isPending(const boost::filesystem::path& path) const;
    size_t numPending() const { return entries_.size(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    using Entry = std::pair<int, boost::filesystem::path>;

    std::vector<Entry>::iterator findByPath(const boost::filesystem::path& path);

    Project* owner_;
    // Timer id and resource path, in the order of first scheduling; one entry per path.
    std::vector<Entry> entries_;
};

} // namespace Ple
