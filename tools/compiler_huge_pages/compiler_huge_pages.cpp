// Preloaded into the build's compiler processes (cmake/Toolchain.cmake): puts their large mappings
// on transparent huge pages. The compiler touches hundreds of megabytes a source; on a kernel that
// gives huge pages only to the mappings that ask (the "madvise" setting), every 4 KB of it is a page
// fault of its own, and so is every 4 KB of a precompiled header, which the compiler maps from its
// file privately and then writes. So:
// - an anonymous mapping of a megabyte or more is advised to use huge pages;
// - a private, writable mapping of a megabyte or more of a file is made an advised anonymous one
//   holding the file's bytes, read in one go: the same memory to its process (its writes were never
//   the file's), without a fault per page. Should the read fail, the file is mapped as asked.
// Where huge pages are always or never given, the advice changes nothing. Built without the C++
// library: nothing here needs it, and it is loaded into every process the compiler starts.

#include <cerrno>
#include <cstddef>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Smaller mappings rarely cover a whole huge page.
constexpr std::size_t AdvisedBytes = std::size_t(1) << 20;

void* mapPages(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

// The file's bytes from offset into the whole of [at, at + length); false at an error or an end
// of file before it is filled.
bool readWhole(int fd, void* at, std::size_t length, off64_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread64(fd, static_cast<char*>(at) + done, length - done, offset + off64_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += std::size_t(got);
    }
    return true;
}

void* copyFile(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    void* copy = mapPages(address, length, protection, flags | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        return MAP_FAILED;
    }
    madvise(copy, length, MADV_HUGEPAGE);
    if (readWhole(fd, copy, length, offset)) {
        return copy;
    }
    // A fixed mapping is replaced by the file's own below; any other is given back.
    if ((flags & MAP_FIXED) == 0) {
        munmap(copy, length);
    }
    return MAP_FAILED;
}

void* mapAndAdvise(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    const int saved = errno;
    const bool anonymous = (flags & MAP_ANONYMOUS) != 0;
    if (!anonymous && fd >= 0 && (flags & MAP_TYPE) == MAP_PRIVATE && (protection & PROT_WRITE) != 0 &&
        length >= AdvisedBytes) {
        void* copy = copyFile(address, length, protection, flags, fd, offset);
        errno = saved;
        if (copy != MAP_FAILED) {
            return copy;
        }
    }
    void* mapped = mapPages(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && anonymous && length >= AdvisedBytes) {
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
