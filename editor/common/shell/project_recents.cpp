/*
 * Keeps a bounded list of paths in one vector, newest at the front. Paths are normalized both when
 * stored and when looked up, so a plain comparison finds an entry whichever slashes were typed.
 * Adding does not reorder a listed path: a caller that wants it first passes the returned index to
 * moveToFront.
 */
#include "common/shell/project_recents.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace Ple {

ProjectRecents::ProjectRecents(size_t maxCount)
    : maxCount_(maxCount)
{
}

boost::filesystem::path ProjectRecents::normalized(boost::filesystem::path path)
{
    std::string text = path.string();
    // On POSIX make_preferred leaves a backslash alone, so it is replaced here first: a\b.cvproj
    // and a/b.cvproj give the same entry.
    std::replace(text.begin(), text.end(), '\\', '/');
    return boost::filesystem::path(text).make_preferred();
}

size_t ProjectRecents::indexOf(const boost::filesystem::path& path) const
{
    const auto it = std::find(paths_.begin(), paths_.end(), normalized(path));
    return static_cast<size_t>(it - paths_.begin());
}

size_t ProjectRecents::add(boost::filesystem::path path)
{
    path = normalized(std::move(path));
    const size_t found = indexOf(path);
    if (found < paths_.size()) {
        return found;
    }
    paths_.insert(paths_.begin(), std::move(path));
    if (paths_.size() > maxCount_) {
        paths_.resize(maxCount_);
    }
    return 0;
}

void ProjectRecents::moveToFront(size_t i)
{
    if (i == 0 || i >= paths_.size()) {
        return;
    }
    // Entries before i shift back by one and keep their order: with i = 2, [a, b, c, d] becomes
    // [c, a, b, d].
    std::rotate(paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(i),
                paths_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

const boost::filesystem::path& ProjectRecents::at(size_t i) const
{
    static const boost::filesystem::path empty;
    return i < paths_.size() ? paths_[i] : empty;
}

bool ProjectRecents::exists(size_t i) const
{
    if (i >= paths_.size()) {
        return false;
    }
    boost::system::error_code ec;
    const auto status = boost::filesystem::status(paths_[i], ec);
    return !ec && status.type() != boost::filesystem::status_error
        && status.type() != boost::filesystem::file_not_found;
}

size_t ProjectRecents::removeMissing()
{
    const size_t before = paths_.size();
    for (size_t i = 0; i < paths_.size();) {
        if (exists(i)) {
            ++i;
        } else {
            // The next entry slides into position i, so i stays.
            paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return before - paths_.size();
}

} // namespace Ple
