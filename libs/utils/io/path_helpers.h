#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

namespace utils {

// Project-relative paths. Backslashes in the input (paths written on Windows) count as
// separators; results use forward slashes. None of these functions touches the disk.

// The path itself when it is absolute, else base / path.
boost::filesystem::path makeAbsolutePath(const boost::filesystem::path& path, const boost::filesystem::path& base);
// Drops "." and resolves ".." against the element before it, lexically; leading ".." stay, and
// ".." directly after the root stays at the root.
boost::filesystem::path normalizePath(const boost::filesystem::path& path);
// The path relative to base (".." for every base element left over), empty when they are equal;
// none when either is relative or their root names differ (compared without regard to case).
boost::optional<boost::filesystem::path> makeRelativePath(const boost::filesystem::path& base,
                                                          const boost::filesystem::path& path);

// Filesystem queries.

// The canonical form of the path made absolute against base; none when nothing is there or on
// any filesystem error.
boost::optional<boost::filesystem::path> canonicalPath(const boost::filesystem::path& path,
                                                       const boost::filesystem::path& base);
// False on any error.
bool isDirectory(const boost::filesystem::path& path);
bool isRegularFile(const boost::filesystem::path& path);
// True when the path exists and its parent lists it with exactly this spelling; expects an
// absolute path without "." or "..". Throws boost::filesystem::filesystem_error when the
// existing path's folder cannot be read.
bool existsWithExactCase(const boost::filesystem::path& path);

} // namespace utils
