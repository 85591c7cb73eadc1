#pragma once

// The tests' writes of their fixtures: files, folders, links and FIFOs made, copied, renamed and
// removed where a test puts them, their times and permissions, and the claims other editors hold. Each throws std::runtime_error naming the path and the reason
// when it fails, so that a fixture that is not there fails its test at once. The write check
// allows these functions and finds every other write of the tests.
#include "utils/io/file_claim.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace TestFiles {

// A path as a test names it: a Boost or a standard path, or its text.
class Path {
public:
    Path(boost::filesystem::path path)
        : path_(std::move(path))
    {
    }
    Path(const std::filesystem::path& path)
        : path_(path.string())
    {
    }
    Path(const std::string& path)
        : path_(path)
    {
    }
    Path(const char* path)
        : path_(path)
    {
    }

    const boost::filesystem::path& path() const { return path_; }

private:
    boost::filesystem::path path_;
};

// The file holds the bytes, whatever it held before; its folder must exist.
void writeFile(const Path& file, std::string_view bytes);
void writeFile(const Path& file, const void* data, std::size_t size);
// The bytes go after those the file holds; a missing file is made.
void appendFile(const Path& file, std::string_view bytes);
// The file holds the bytes, put in place whole as the editor's writers put a file (a new file
// renamed over the old one), so that a watch of the folder sees one change.
void replaceFile(const Path& file, std::string_view bytes);
void replaceFile(const Path& file, const void* data, std::size_t size);
// The file grows until its file system has no room left.
void fillUp(const Path& file);
// The folder and those above it exist; one that did is fine.
void makeFolders(const Path& folder);
// A symbolic link to the target (a file or a folder, there or not).
void makeLink(const Path& target, const Path& link);
void makeHardLink(const Path& target, const Path& link);
// The copy replaces what was at to.
void copyFile(const Path& from, const Path& to);
void rename(const Path& from, const Path& to);
// A file, a link or an empty folder goes; one that is not there is fine.
void remove(const Path& path);
// A folder goes with everything in it; one that is not there is fine.
void removeAll(const Path& path);
void setPermissions(const Path& path, std::filesystem::perms permissions);
void resize(const Path& file, std::uintmax_t size);
// The file's access and modification times, to the nanosecond (a link is followed).
void setWriteTime(const Path& path, std::int64_t seconds, long nanoseconds = 0);
// A FIFO nobody writes to.
void makeFifo(const Path& path);
// A claim on the lock file, taken as the owner (another editor) takes it.
utils::FileClaim::Taking takeClaim(const Path& lock, const utils::ClaimOwner& owner);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    boost::filesystem::path operator/(const boost::filesystem::path& relative) const { return path_ / relative; }

private:
    boost::filesystem::path path_;
};

} // namespace TestFiles
