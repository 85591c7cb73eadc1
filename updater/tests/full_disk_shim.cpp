// Preloaded into the updater by the tests: writes to regular files fail with ENOSPC once
// CORVANE_TEST_DISK_BYTES bytes have been written, as on a disk that fills up while the updater
// extracts. Everything else (growing a file by truncation included) still works, as it does on
// a full disk.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

long long& remainingBytes()
{
    static long long remaining = [] {
        const char* text = std::getenv("CORVANE_TEST_DISK_BYTES");
        return text ? std::atoll(text) : -1;
    }();
    return remaining;
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    struct stat status {};
    long long& remaining = remainingBytes();
    if (remaining < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return realWrite(fd, data, size);
    }
    if (remaining == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t allowed = size < static_cast<size_t>(remaining) ? size : static_cast<size_t>(remaining);
    const ssize_t written = realWrite(fd, data, allowed);
    if (written > 0) {
        remaining -= written;
    }
    return written;
}
