#pragma once

#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Ple::Preview {

// Statistics of one profiling label, in microseconds.
struct ProfileStats {
    double minUs = 1e18;
    double maxUs = 0.0;
    double sumUs = 0.0;
    int count = 0;
};

// The process-wide table of timing samples per label, filled from the GUI thread and the video
// decode thread. Every access holds the registry's mutex for one update or one whole pass, and
// no other lock is taken while it is held.
class ProfileRegistry {
public:
    static ProfileRegistry& instance();

    ProfileRegistry(const ProfileRegistry&) = delete;
    ProfileRegistry& operator=(const ProfileRegistry&) = delete;

    void record(const std::string& label, double microseconds);
    // Forgets every sample, so the next summary covers only what is recorded from now on.
    void clear();

    // The statistics of one label, if it has any.
    std::optional<ProfileStats> stats(const std::string& label) const;
    // The summary's lines, framed by its header and closing line; empty for an empty table.
    QStringList summaryLines() const;
    // Writes the summary to the debug log, one message per line.
    void printSummary() const;

private:
    ProfileRegistry() = default;

    mutable std::mutex mutex_;
    std::map<std::string, ProfileStats> stats_;
};

} // namespace Ple::Preview
