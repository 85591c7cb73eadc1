#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <vector>

namespace Ple {

// Recently opened project files, most recent first, at most maxCount, without duplicates.
// Entries use forward slashes: a backslash path finds the same entry.
class ProjectRecents {
public:
    explicit ProjectRecents(size_t maxCount);

    // Inserts a new path first (dropping the oldest beyond maxCount) and returns 0; a listed
    // path stays where it is and its index is returned.
    size_t add(boost::filesystem::path path);
    // Entry i becomes entry 0; other indices do nothing.
    void moveToFront(size_t i);
    void clear() { paths_.clear(); }
    size_t size() const { return paths_.size(); }
    size_t maxCount() const { return maxCount_; }
    // Entry i, or an empty path for i >= size.
    const boost::filesystem::path& at(size_t i) const;
    // The index of an equal entry, or size().
    size_t indexOf(const boost::filesystem::path& path) const;
    // Whether a file-system entry of any type exists at entry i.
    bool exists(size_t i) const;
    // Removes the entries that do not exist; returns how many.
    size_t removeMissing();

    // The path with its separators as entries keep them.
    static boost::filesystem::path normalized(boost::filesystem::path path);

private:
    size_t maxCount_;
    std::vector<boost::filesystem::path> paths_;
};

} // namespace Ple
