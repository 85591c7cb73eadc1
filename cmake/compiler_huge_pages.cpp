// Preloaded into the build's compiler processes (cmake/Toolchain.cmake): asks the kernel to back
// their large anonymous mappings (the compiler's collected heap) with transparent huge pages. The
// compiler touches hundreds of megabytes a source; on a kernel whose huge pages are given only to
// the mappings that ask (the "madvise" setting), every 4 KB of it is a page fault of its own. Where
// huge pages are always or never given, the advice changes nothing. Built without the C++ library:
// nothing here needs it, and it is loaded into every process the compiler starts.

#include <cerrno>
#include <cstddef>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Smaller mappings rarely cover a whole huge page.
constexpr std::size_t AdvisedBytes = std::size_t(1) << 20;

void* mapAndAdvise(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    void* mapped = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0 && length >= AdvisedBytes) {
        const int saved = errno;
        madvise(mapped, length, MADV_HUGEPAGE);
        errno = saved;
    }
    return mapped;
}

} // namespace

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    return mapAndAdvise(address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset) noexcept
{
    return mapAndAdvise(address, length, protection, flags, fd, offset);
}
