#include "utils/io/file_io.h"

#include "utils/scope/scope_guard.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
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

} // namespace

bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size, std::string* error)
{
    const boost::filesystem::path dir = path.parent_path();
    std::string pattern = ((dir.empty() ? boost::filesystem::path(".") : dir)
                           / ("." + path.filename().string() + "." + std::string(TemporarySuffix)))
                              .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return fail(error, errno);
    }
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    int code = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, static_cast<const char*>(data), size) || ::fsync(fd) != 0) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(name.data(), path.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(name.data());
        return fail(error, code);
    }
    return true;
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

boost::optional<std::vector<uint8_t>> readWholeFile(const boost::filesystem::path& path, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, errno);
        return boost::none;
    }
    const auto closeFile = onScopeExit([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fail(error, errno);
        return boost::none;
    }
    if (S_ISDIR(status.st_mode)) {
        fail(error, EISDIR);
        return boost::none;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) : 0);
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(error, errno);
            return boost::none;
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

} // namespace utils
