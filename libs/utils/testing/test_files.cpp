/*
 * Makes and changes a test's files through std::filesystem, with streams for bytes and POSIX calls
 * for FIFOs and times. The usual shape is that standard() converts the path, the call reports into
 * an error_code, and check() turns a failure into an exception naming the path. TempDir builds on
 * the same helpers but drops the errors of its removal.
 */
#include "utils/testing/test_files.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace TestFiles {

namespace {

namespace fs = std::filesystem;

fs::path standard(const Path& path)
{
    return fs::path(path.path().string());
}

void check(const std::error_code& error, const std::string& what, const Path& path)
{
    if (error) {
        throw std::runtime_error("cannot " + what + " " + path.path().string() + ": " + error.message());
    }
}

void writeBytes(const Path& file, std::string_view bytes, std::ios::openmode mode)
{
    std::ofstream out(standard(file), std::ios::binary | mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then (a full disk) still shows in the
    // stream's state below; a failed open shows there too.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file.path().string());
    }
}

} // namespace

void writeFile(const Path& file, std::string_view bytes)
{
    writeBytes(file, bytes, std::ios::trunc);
}

void writeFile(const Path& file, const void* data, std::size_t size)
{
    writeBytes(file, std::string_view(static_cast<const char*>(data), size), std::ios::trunc);
}

void appendFile(const Path& file, std::string_view bytes)
{
    writeBytes(file, bytes, std::ios::app);
}

void replaceFile(const Path& file, std::string_view bytes)
{
    replaceFile(file, bytes.data(), bytes.size());
}

void replaceFile(const Path& file, const void* data, std::size_t size)
{
    std::string error;
    if (!utils::writeFileAtomically(file.path(), data, size, &error)) {
        throw std::runtime_error("cannot write " + file.path().string() + ": " + error);
    }
}

void fillUp(const Path& file)
{
    std::ofstream out(standard(file), std::ios::binary | std::ios::app);
    const std::string block(512, 'x');
    // Each block is flushed, so the loop sees a full file system at the block that meets it;
    // running out of room is the expected end, not an error.
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
}

void makeFolders(const Path& folder)
{
    std::error_code error;
    fs::create_directories(standard(folder), error);
    check(error, "make the folder", folder);
}

void makeLink(const Path& target, const Path& link)
{
    std::error_code error;
    // A relative target is kept as written and read from the link's own folder, not from the
    // test's working folder.
    fs::create_symlink(standard(target), standard(link), error);
    check(error, "make the link", link);
}

void makeHardLink(const Path& target, const Path& link)
{
    std::error_code error;
    fs::create_hard_link(standard(target), standard(link), error);
    check(error, "make the hard link", link);
}

void copyFile(const Path& from, const Path& to)
{
    std::error_code error;
    fs::copy_file(standard(from), standard(to), fs::copy_options::overwrite_existing, error);
    check(error, "copy to", to);
}

void rename(const Path& from, const Path& to)
{
    std::error_code error;
    // A file already at the new path is replaced; a move to another file system fails, since
    // rename does not copy.
    fs::rename(standard(from), standard(to), error);
    check(error, "rename", from);
}

void remove(const Path& path)
{
    std::error_code error;
    fs::remove(standard(path), error);
    check(error, "remove", path);
}

void removeAll(const Path& path)
{
    std::error_code error;
    fs::remove_all(standard(path), error);
    check(error, "remove", path);
}

void setPermissions(const Path& path, fs::perms permissions)
{
    std::error_code error;
    fs::permissions(standard(path), permissions, fs::perm_options::replace, error);
    check(error, "set the permissions of", path);
}

void resize(const Path& file, std::uintmax_t size)
{
    std::error_code error;
    fs::resize_file(standard(file), size, error);
    check(error, "resize", file);
}

void setWriteTime(const Path& path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
    // The call takes the access time first, then the modification time; nanoseconds must stay
    // below 1,000,000,000.
    if (::utimensat(AT_FDCWD, path.path().c_str(), times, 0) != 0) {
        check(std::error_code(errno, std::generic_category()), "set the times of", path);
    }
}

void makeFifo(const Path& path)
{
    // mkfifo fails when anything is at the path already, so a second call throws.
    if (::mkfifo(path.path().c_str(), 0600) != 0) {
        check(std::error_code(errno, std::generic_category()), "make the FIFO", path);
    }
}

utils::FileClaim::Taking takeClaim(const Path& lock, const utils::ClaimOwner& owner)
{
    return utils::FileClaim::take(lock.path(), owner);
}

// Each % becomes a random hexadecimal digit, so test programs running at once get folders of their
// own.
TempDir::TempDir()
    : path_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-%%%%-%%%%-%%%%"))
{
    makeFolders(path_);
}

TempDir::~TempDir()
{
    // A destructor must not throw, so the error is taken here and left unread.
    std::error_code error;
    fs::remove_all(standard(path_), error);
}

} // namespace TestFiles
