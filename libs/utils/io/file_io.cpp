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
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace utils {

namespace {

// What mkstemp replaces by letters and digits.
constexpr std::string_view TemporarySuffix = "XXXXXX";

// What placeAtomically returns, besides 0 and an errno, when it refuses to put the file in place:
// the entry the write began over is gone from the path, another entry bears the name, or a name
// free as the write began is taken.
constexpr int GoneMeanwhile = -2;
constexpr int ReplacedMeanwhile = -3;
constexpr int TakenMeanwhile = -4;

bool fail(std::string* error, int code)
{
    if (error) {
        switch (code) {
        case GoneMeanwhile: *error = MovedWhileWritingText; break;
        case ReplacedMeanwhile: *error = ReplacedWhileWritingText; break;
        case TakenMeanwhile: *error = TakenWhileWritingText; break;
        default: *error = std::strerror(code); break;
        }
    }
    return false;
}

// The entry a name bears, links not followed: what a rename or an exchange moves.
struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Entry&) const = default;
};

boost::optional<Entry> entryOf(const struct stat& status)
{
    return Entry{status.st_dev, status.st_ino};
}

// The entry the name bears in the folder (a descriptor, or AT_FDCWD for a name relative to the
// working folder); none when it bears none or cannot be examined.
boost::optional<Entry> entryAt(int folder, const char* name)
{
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? entryOf(status) : boost::none;
}

// The tests' hook of writeFileAtomically, and whether it runs on this thread now.
std::mutex& placingHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

PlacingHook& placingHook()
{
    static PlacingHook hook;
    return hook;
}

// Aligned as the sections after it: the linker (mold 1.10) puts a program's thread-local data
// aligned to less than 8 just before its writable segment, outside it, when that segment begins on
// a page, and the loader then fails to protect it ("cannot apply additional memory protection
// after relocation"); this is the one such variable.
alignas(8) thread_local bool placingHookRuns = false;

void runPlacingHook(const boost::filesystem::path& path)
{
    if (placingHookRuns) {
        return;
    }
    PlacingHook hook;
    {
        const std::lock_guard<std::mutex> lock(placingHookMutex());
        hook = placingHook();
    }
    if (hook) {
        const ScopedValue<bool> running(placingHookRuns, true);
        hook(path);
    }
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

// How placeAtomically puts the written file at the path.
enum class Placing {
    // Renamed over whatever bears the name.
    Replace,
    // Linked to the name only while it is free.
    Create,
    // Exchanged with the entry that bore the name as the write began (over), which must still bear
    // it and is then removed; with none, put at the name only while it is free.
    Exchange,
};

// Writes a temporary file beside the path (named as atomicWriteTarget reads back) with write, which
// returns 0 or an errno, flushes it and puts it in place as placing says. 0, the errno of the
// failure, or GoneMeanwhile, ReplacedMeanwhile or TakenMeanwhile for an exchange refused; the
// temporary file is then removed, from its folder wherever that went meanwhile. The temporary file
// is locked from its creation until it is in place or removed (temporaryWriteState), through a
// descriptor that only reads; the system releases the lock when the writer ends. With kept, the
// lock stays on the file in place: kept receives that descriptor.
template <typename Write>
int placeAtomically(const boost::filesystem::path& path, mode_t mode, Placing placing, const Write& write,
                    int* kept = nullptr, const boost::optional<Entry>& over = boost::none)
{
    const boost::filesystem::path dir = path.parent_path();
    const boost::filesystem::path folder = dir.empty() ? boost::filesystem::path(".") : dir;
    std::string pattern = (folder / ("." + path.filename().string() + "." + std::string(TemporarySuffix))).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The folder wherever it goes: a temporary file is removed from it even when it was moved.
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto closeFolder = onScopeExit([folderFd] {
        if (folderFd >= 0) {
            ::close(folderFd);
        }
    });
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
    // The temporary file's name in the folder wherever it went (mkostemp filled in its last letters),
    // or, without the folder's descriptor, its path.
    const std::string temporaryName = boost::filesystem::path(name.data()).filename().string();
    const int temporaryFolder = folderFd >= 0 ? folderFd : AT_FDCWD;
    const char* temporary = folderFd >= 0 ? temporaryName.c_str() : name.data();
    // The temporary file goes, but only while its name bears this writer's file: after an exchange
    // that was taken back it may bear another's.
    const auto removeTemporary = [&] {
        struct stat own {};
        if (holder < 0 || ::fstat(holder, &own) != 0) {
            ::unlink(name.data());
        } else if (entryAt(temporaryFolder, temporary) == entryOf(own)) {
            ::unlinkat(temporaryFolder, temporary, 0);
        }
    };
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
    // Puts the file at the name only while it is free, never over a file another process made
    // meanwhile; EEXIST when it is taken. Linked to it, or renamed without replacing where the file
    // system has no hard links. A new file that takes the place of none (renameFirst) is renamed
    // without replacing, and where the file system cannot, linked, or, without hard links either,
    // renamed once the name is seen free.
    const auto placeAtFreeName = [&](bool renameFirst) {
        if (renameFirst) {
            if (::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                return 0;
            }
            if (errno != EINVAL) {
                return errno;
            }
        }
        if (::link(name.data(), path.c_str()) == 0) {
            ::unlink(name.data());
            return 0;
        }
        const int failed = errno;
        if (failed != EPERM && failed != EOPNOTSUPP && failed != ENOSYS) {
            return failed;
        }
        if (renameFirst) {
            if (entryAt(AT_FDCWD, path.c_str())) {
                return EEXIST;
            }
            return ::rename(name.data(), path.c_str()) == 0 ? 0 : errno;
        }
        return ::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    // Exchanges the file with the entry the write began over, which is removed once it is seen to
    // be that entry; another one is put back. Where the file system has no exchange, a rename over
    // it once it is seen in place.
    const auto exchangeWith = [&](const Entry& expected) {
        // Cleaners leave the folder's temporary files alone meanwhile: the replaced file lies
        // under the temporary file's name, unlocked.
        const FolderLock placingHere(dir, LOCK_SH);
        if (::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
            const int failed = errno;
            if (failed == ENOENT) {
                return GoneMeanwhile;
            }
            if (failed != EINVAL) {
                return failed;
            }
            const boost::optional<Entry> there = entryAt(AT_FDCWD, path.c_str());
            if (there != expected) {
                return there ? ReplacedMeanwhile : GoneMeanwhile;
            }
            return ::rename(name.data(), path.c_str()) == 0 ? 0 : errno;
        }
        if (entryAt(temporaryFolder, temporary) == expected) {
            ::unlinkat(temporaryFolder, temporary, 0);
            return 0;
        }
        // Another file took the name meanwhile: it gets it back. Where the name went again with this
        // write's file, it is put back while the name is free; failing that it stays under the
        // temporary file's name, which this write leaves alone.
        if (::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
            ::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        }
        return ReplacedMeanwhile;
    };
    if (code == 0) {
        switch (placing) {
        case Placing::Replace: code = ::rename(name.data(), path.c_str()) == 0 ? 0 : errno; break;
        case Placing::Create: code = placeAtFreeName(false); break;
        case Placing::Exchange:
            runPlacingHook(path);
            if (over) {
                code = exchangeWith(*over);
            } else {
                code = placeAtFreeName(true);
                if (code == EEXIST) {
                    code = TakenMeanwhile;
                }
            }
            break;
        }
    }
    if (code != 0) {
        removeTemporary();
        return code;
    }
    return keep();
}

} // namespace

bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size, std::string* error,
                         const ExpectedFile& expected)
{
    // What bears the name as the write begins, and what the caller saw there.
    struct stat named {};
    const boost::optional<Entry> over = ::lstat(path.c_str(), &named) == 0 ? entryOf(named) : boost::none;
    if (over && S_ISDIR(named.st_mode)) {
        return fail(error, EISDIR);
    }
    if (expected.seen && expected.file && !over) {
        return fail(error, GoneMeanwhile);
    }
    if (expected.seen && (expected.file ? fileIdentity(path) != expected.file : over.has_value())) {
        return fail(error, expected.file ? ReplacedMeanwhile : TakenMeanwhile);
    }
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    const int code = placeAtomically(
        path, mode, Placing::Exchange,
        [data, size](int fd) { return writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno; }, nullptr,
        over);
    return code == 0 || fail(error, code);
}

ScopeExit<std::function<void()>> hookPlacing(PlacingHook hook)
{
    const std::lock_guard<std::mutex> lock(placingHookMutex());
    PlacingHook previous = std::exchange(placingHook(), std::move(hook));
    return ScopeExit<std::function<void()>>([previous = std::move(previous)]() mutable {
        const std::lock_guard<std::mutex> restoring(placingHookMutex());
        placingHook() = std::move(previous);
    });
}

int placeLockedFile(const boost::filesystem::path& path, const void* data, size_t size, bool replace,
                    std::string* error)
{
    int kept = -1;
    const int code = placeAtomically(
        path, 0644, replace ? Placing::Replace : Placing::Create,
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
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0) {
        return boost::none;
    }
    FileIdentity identity{static_cast<uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                          static_cast<uint64_t>(status.stx_ino), S_ISDIR(status.stx_mode)};
    if ((status.stx_mask & STATX_BTIME) != 0) {
        identity.birthNs = static_cast<int64_t>(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    }
    return identity;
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
    const int code = placeAtomically(destination, status.st_mode & 0777,
                                     overwrite ? Placing::Replace : Placing::Create, [&](int out) {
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
