// Preloaded into the build's compiler processes (cmake/Toolchain.cmake): puts their large mappings
// on transparent huge pages. The compiler touches hundreds of megabytes a source; on a kernel that
// gives huge pages only to the mappings that ask (the "madvise" setting), every 4 KB of it is a page
// fault of its own, and so is every 4 KB of a precompiled header, which the compiler maps from its
// file privately and then writes. So:
// - an anonymous mapping of a megabyte or more is advised to use huge pages;
// - a private, writable mapping of a megabyte or more of a precompiled header (a regular file that
//   starts as GCC's do, "gpch") is made an advised anonymous one holding the file's bytes, read in
//   one go, without a fault per page. Its writes were never the file's; unlike the file's own
//   mapping, it does not show a later change of the file in the pages it has not written (which
//   POSIX leaves open): the build writes a header before the compiles that read it, never while
//   they run. Every other mapping, and one whose read fails, is the kernel's, as asked, with its
//   answer (an offset that is not a multiple of the page size: EINVAL).
// Where huge pages are always or never given, the advice changes nothing. Built without the C++
// library: nothing here needs it, and it is loaded into every process the compiler starts.

// The calls below pass a 64-bit offset to the mmap system call; a 32-bit process's mmap takes a
// 32-bit offset (mmap2 counts it in pages) and would be handed garbage.
#if !defined(__linux__) || !defined(__LP64__)
#error "compiler_huge_pages is for 64-bit Linux processes"
#endif

#include <cerrno>
#include <cstddef>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "a 64-bit file offset");

namespace {

// Smaller mappings rarely cover a whole huge page.
constexpr std::size_t AdvisedBytes = std::size_t(1) << 20;

void* mapPages(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

// The file's bytes from offset into the whole of [at, at + length); false at an error or an end
// of file before it is filled.
bool readWhole(int fd, void* at, std::size_t length, off_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, static_cast<char*>(at) + done, length - done, offset + off_t(done));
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

// How many of the file's bytes a copy of [offset, offset + length) holds: up to the end of its
// last page, as the kernel's mapping shows them, or of the file. Zero where the kernel's mapping
// is the only right one: an offset it refuses, a range past the end of the file (the kernel's
// faults there), anything but a regular file, or a file that is no precompiled header.
std::size_t bytesToCopy(std::size_t length, int fd, off_t offset)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (offset < 0 || std::size_t(offset) % page != 0) {
        return 0;
    }
    struct stat file;
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < offset ||
        std::size_t(file.st_size - offset) < length) {
        return 0;
    }
    char magic[4];
    if (pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic) || magic[0] != 'g' || magic[1] != 'p' ||
        magic[2] != 'c' || magic[3] != 'h') {
        return 0;
    }
    const std::size_t wholePages = (length + page - 1) / page * page;
    const std::size_t inFile = std::size_t(file.st_size - offset);
    return wholePages < inFile ? wholePages : inFile;
}

void* copyFile(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    const std::size_t bytes = bytesToCopy(length, fd, offset);
    if (bytes == 0) {
        return MAP_FAILED;
    }
    void* copy = mapPages(address, length, protection, flags | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        return MAP_FAILED;
    }
    madvise(copy, length, MADV_HUGEPAGE);
    if (readWhole(fd, copy, bytes, offset)) {
        return copy;
    }
    // A fixed mapping is replaced by the file's own below; any other is given back.
    if ((flags & MAP_FIXED) == 0) {
        munmap(copy, length);
    }
    return MAP_FAILED;
}

void* mapAndAdvise(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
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
