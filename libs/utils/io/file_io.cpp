#include "utils/io/file_io.h"

#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {

namespace {

// What mkstemp replaces by letters and digits.
constexpr std::string_view TemporarySuffix = "XXXXXX";

bool fail(std::string* error, int code)
{
    if (error) {
        *error = std::strerror(code);
    }
    return false;
}

// read(2) again after an interruption: the bytes read, 0 at the end, -1 on an error (errno).
ssize_t readSome(int fd, void* data, size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, data, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A folder locked for as long as this lives: shared by a writer while it makes and locks its
// temporary file, exclusive by a cleaner while it looks at one. A writer thus never shows a
// cleaner a temporary file that it has made but not yet locked.
class FolderLock {
public:
    FolderLock(const boost::filesystem::path& folder, int operation)
    {
        fd_ = ::open((folder.empty() ? boost::filesystem::path(".") : folder).c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            code_ = errno;
        } else if (flockAgain(fd_, operation) != 0) {
            code_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool held() const { return fd_ >= 0; }
    // Why it is not held.
    int code() const { return code_; }

private:
    int fd_ = -1;
    int code_ = 0;
};

// Writes a temporary file beside the path (named as atomicWriteTarget reads back) with write, which
// returns 0 or an errno, flushes it and puts it in place: renamed over the path, or, without
// overwrite, linked to the path only while that name is free. 0, or the errno of the failure (the
// temporary file is then removed). The temporary file is locked from its creation until it is in
// place or removed (temporaryWriteState), through a descriptor that only reads; the system releases
// the lock when the writer ends. With kept, the lock stays on the file in place: kept receives that
// descriptor.
template <typename Write>
int placeAtomically(const boost::filesystem::path& path, mode_t mode, bool overwrite, const Write& write,
                    int* kept = nullptr)
{
    const boost::filesystem::path dir = path.parent_path();
    std::string pattern = ((dir.empty() ? boost::filesystem::path(".") : dir)
                           / ("." + path.filename().string() + "." + std::string(TemporarySuffix)))
                              .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    int holder = -1;
    {
        // Without locks in the folder the file is only known by its age.
        const FolderLock creating(dir, LOCK_SH);
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        // The lock is held through a descriptor that only reads: kept on the file in place, it keeps
        // no file of the file system open for writing (one may still remount it read-only).
        holder = ::open(name.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (holder < 0) {
            holder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        flockAgain(holder >= 0 ? holder : fd, LOCK_EX | LOCK_NB);
    }
    // Keeps the lock while close reports the write's last errors and the file is put in place.
    auto release = onScopeExit([&holder] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    int code = 0;
    if (::fchmod(fd, mode) != 0) {
        code = errno;
    }
    if (code == 0) {
        code = write(fd);
    }
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    const auto keep = [&] {
        if (kept) {
            *kept = holder;
            holder = -1;
        }
        return 0;
    };
    if (code == 0) {
        if (overwrite) {
            code = ::rename(name.data(), path.c_str()) == 0 ? 0 : errno;
        } else if (::link(name.data(), path.c_str()) != 0) {
            code = errno;
            // A file system without hard links: a rename that keeps an existing name.
            if ((code == EPERM || code == EOPNOTSUPP || code == ENOSYS)
                && ::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                return keep();
            }
            if (code == EPERM || code == EOPNOTSUPP || code == ENOSYS) {
                code = errno;
            }
        } else {
            ::unlink(name.data());
            return keep();
        }
    }
    if (code != 0) {
        ::unlink(name.data());
        return code;
    }
    return keep();
}

} // namespace

bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size, std::string* error)
{
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    const int code = placeAtomically(path, mode, true, [data, size](int fd) {
        return writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno;
    });
    return code == 0 || fail(error, code);
}

int placeLockedFile(const boost::filesystem::path& path, const void* data, size_t size, bool replace,
                    std::string* error)
{
    int kept = -1;
    const int code = placeAtomically(
        path, 0644, replace,
        [data, size](int fd) { return writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno; }, &kept);
    if (code != 0) {
        fail(error, code);
        errno = code;
        return -1;
    }
    return kept;
}

namespace {

// The names writeTemporaryFile gives its files: hexadecimal digits in groups of four.
constexpr const char* TemporaryName = "%%%%-%%%%-%%%%-%%%%";

bool isTemporaryName(const std::string& name)
{
    const std::string_view form = TemporaryName;
    return name.size() == form.size() && std::equal(name.begin(), name.end(), form.begin(), [](char c, char f) {
               return f == '-' ? c == '-' : std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

} // namespace

boost::optional<boost::filesystem::path> writeTemporaryFile(const void* data, size_t size, std::string* error)
{
    boost::system::error_code code;
    const boost::filesystem::path folder = boost::filesystem::temp_directory_path(code);
    if (code) {
        fail(error, code.value());
        return boost::none;
    }
    // A new file under a random name, for its owner only: one that exists is never opened.
    constexpr int Attempts = 16;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const boost::filesystem::path path = folder / boost::filesystem::unique_path(TemporaryName, code);
        if (code) {
            fail(error, code.value());
            return boost::none;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            fail(error, errno);
            return boost::none;
        }
        int failed = writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno;
        if (::close(fd) != 0 && failed == 0) {
            failed = errno;
        }
        if (failed != 0) {
            ::unlink(path.c_str());
            fail(error, failed);
            return boost::none;
        }
        return path;
    }
    fail(error, EEXIST);
    return boost::none;
}

void removeTemporaryFile(const boost::filesystem::path& path)
{
    boost::system::error_code code;
    const boost::filesystem::path folder = boost::filesystem::temp_directory_path(code);
    if (!code && path.parent_path() == folder && isTemporaryName(path.filename().string())) {
        ::unlink(path.c_str());
    }
}

boost::optional<boost::filesystem::path> atomicWriteTarget(const boost::filesystem::path& temporary)
{
    const std::string name = temporary.filename().string();
    const size_t suffix = TemporarySuffix.size();
    // "." + target name + "." + suffix
    if (name.size() < suffix + 3 || name.front() != '.' || name[name.size() - suffix - 1] != '.') {
        return boost::none;
    }
    const bool generated = std::all_of(name.end() - static_cast<std::ptrdiff_t>(suffix), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!generated) {
        return boost::none;
    }
    return temporary.parent_path() / name.substr(1, name.size() - suffix - 2);
}

int flockAgain(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

TemporaryWrite temporaryWriteState(const boost::filesystem::path& temporary)
{
    const FolderLock folder(temporary.parent_path(), LOCK_EX | LOCK_NB);
    if (!folder.held()) {
        return folder.code() == EWOULDBLOCK ? TemporaryWrite::InProgress : TemporaryWrite::Unknown;
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return TemporaryWrite::Unknown;
    }
    const auto closeFile = onScopeExit([fd] { ::close(fd); });
    if (flockAgain(fd, LOCK_EX | LOCK_NB) == 0) {
        return TemporaryWrite::Abandoned;
    }
    return errno == EWOULDBLOCK ? TemporaryWrite::InProgress : TemporaryWrite::Unknown;
}

boost::optional<FileStamp> fileStamp(const boost::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return boost::none;
    }
    FileStamp stamp;
    stamp.mtimeNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.size = static_cast<uint64_t>(status.st_size);
    return stamp;
}

boost::optional<FileIdentity> fileIdentity(const boost::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return boost::none;
    }
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                        S_ISDIR(status.st_mode)};
}

int openRegularFile(const boost::filesystem::path& path, std::string* error)
{
    // What is known not to be a regular file is not opened at all (a device's open may act).
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        if (S_ISDIR(named.st_mode)) {
            fail(error, EISDIR);
        } else if (error) {
            *error = NotRegularFileText;
        }
        return -1;
    }
    // Replaced meanwhile: without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(error, errno);
        return -1;
    }
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || flags < 0) {
        fail(error, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            fail(error, EISDIR);
        } else if (error) {
            *error = NotRegularFileText;
        }
        ::close(fd);
        return -1;
    }
    if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(error, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

boost::optional<std::vector<uint8_t>> readWholeFile(const boost::filesystem::path& path, std::string* error,
                                                    uint64_t maxBytes)
{
    const int fd = openRegularFile(path, error);
    if (fd < 0) {
        return boost::none;
    }
    const auto closeFile = onScopeExit([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail(error, errno);
        return boost::none;
    }
    const auto tooLarge = [&] {
        if (error) {
            *error = "Larger than " + std::to_string(maxBytes) + " bytes";
        }
        return boost::none;
    };
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        return tooLarge();
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(status.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t count = readSome(fd, chunk, sizeof chunk);
        if (count < 0) {
            fail(error, errno);
            return boost::none;
        }
        if (count == 0) {
            return bytes;
        }
        // A file that grows while it is read stays within the bound too.
        if (bytes.size() + static_cast<uint64_t>(count) > maxBytes) {
            return tooLarge();
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

boost::optional<std::string> readFileStart(const boost::filesystem::path& path, size_t maxBytes, std::string* error)
{
    const int fd = openRegularFile(path, error);
    if (fd < 0) {
        return boost::none;
    }
    const auto closeFile = onScopeExit([fd] { ::close(fd); });
    std::string bytes(maxBytes, '\0');
    size_t filled = 0;
    while (filled < maxBytes) {
        const ssize_t count = readSome(fd, bytes.data() + filled, maxBytes - filled);
        if (count < 0) {
            fail(error, errno);
            return boost::none;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

bool copyRegularFile(const boost::filesystem::path& source, const boost::filesystem::path& destination, bool overwrite,
                     std::string* error, uint64_t maxBytes, const CopyProgress& progress)
{
    const int in = openRegularFile(source, error);
    if (in < 0) {
        return false;
    }
    const auto closeSource = onScopeExit([in] { ::close(in); });
    struct stat status {};
    if (::fstat(in, &status) != 0) {
        return fail(error, errno);
    }
    // Sized by the file's length, not by the blocks it holds: a sparse file is refused as well.
    const uint64_t total = static_cast<uint64_t>(status.st_size);
    if (total > maxBytes) {
        if (error) {
            *error = "Larger than " + std::to_string(maxBytes) + " bytes";
        }
        return false;
    }
    constexpr int Stopped = -1;
    const int code = placeAtomically(destination, status.st_mode & 0777, overwrite, [&](int out) {
        // The bytes the file has when it is opened: one that grows meanwhile ends the copy.
        uint64_t remaining = total;
        char chunk[65536];
        if (progress && !progress(0, total)) {
            return Stopped;
        }
        while (remaining > 0) {
            const ssize_t count = readSome(in, chunk, static_cast<size_t>(std::min<uint64_t>(remaining, sizeof chunk)));
            if (count < 0) {
                return errno;
            }
            if (count == 0) {
                break;
            }
            if (!writeAll(out, chunk, static_cast<size_t>(count))) {
                return errno;
            }
            remaining -= static_cast<uint64_t>(count);
            if (progress && !progress(total - remaining, total)) {
                return Stopped;
            }
        }
        return 0;
    });
    if (code == Stopped) {
        if (error) {
            *error = CopyStoppedText;
        }
        return false;
    }
    return code == 0 || fail(error, code);
}

} // namespace utils
