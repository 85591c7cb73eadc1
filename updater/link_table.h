#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace Updater {

// The symbolic links extracted so far, by their path below the destination. A link is accepted
// only when its target, and the target of every link accepted before it, resolves inside the
// destination once every link on the way is followed.
class LinkTable {
public:
    // Records the link and returns true when every link still stays inside; otherwise leaves the
    // table as it was and returns false.
    bool add(const std::string& path, const std::string& target);
    // Drops the link at the path (an entry of another kind takes its place) under the same
    // condition; true when there was none.
    bool remove(const std::string& path);
    size_t size() const { return links_.size(); }

private:
    // Applies the change when every link still stays inside afterwards.
    template <typename Change>
    bool changeIfAllStayInside(Change&& change);

    // Whether the target, read from the folder of the link at `path`, stays inside.
    bool staysInside(const std::string& path, const std::string& target) const;

    // Normalised relative path ("a/b") -> target as stored.
    std::map<std::string, std::string> links_;
};

// True when the entry path, read relative to the destination, stays inside it lexically.
bool isSafeEntryPath(const std::string& path);

} // namespace Updater
