// The preloaded library's mmap, called as the compiler calls it: what each mapping holds, whether
// it became an anonymous copy of its file, and its advice, as /proc/self/smaps shows them; its
// failures against the system's own; and the launcher that preloads it only where it is.

#include "utils/testing/test_files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace {

using MapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);

constexpr std::size_t MiB = std::size_t(1) << 20;

std::size_t pageSize()
{
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

// The library's own mmap, as a process that preloads it calls it.
MapFunction libraryMap()
{
    static void* const library = dlopen(COMPILER_HUGE_PAGES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<MapFunction>(dlsym(library, "mmap"));
}

// Bytes without a period, so that bytes from the wrong place of the file differ; a precompiled
// header's start as GCC writes it.
std::string patternBytes(std::size_t size, bool header, unsigned seed = 20261216)
{
    std::minstd_rand random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    if (header) {
        bytes.replace(0, 8, "gpch+014");
    } else if (bytes.compare(0, 4, "gpch") == 0) {
        bytes[0] = 'x';
    }
    return bytes;
}

int openToRead(const std::filesystem::path& file)
{
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string readWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What /proc/self/smaps says of the mapping that starts at address.
struct MappingView {
    bool found = false;
    std::string path;
    bool advised = false; // VmFlags "hg"
};

MappingView viewOf(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    MappingView view;
    bool inside = false;
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(smaps, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        const std::size_t dash = first.find('-');
        if (dash != std::string::npos && first.find(':') == std::string::npos) {
            if (inside) {
                break;
            }
            inside = std::stoull(first.substr(0, dash), nullptr, 16) == start;
            if (inside) {
                view.found = true;
                std::string permissions, offset, device, inode;
                words >> permissions >> offset >> device >> inode;
                std::getline(words >> std::ws, view.path);
            }
        } else if (inside && first == "VmFlags:") {
            std::string flag;
            while (words >> flag) {
                view.advised = view.advised || flag == "hg";
            }
        }
    }
    return view;
}

bool hugePagesBuiltIn()
{
    return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
}

class CompilerHugePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        map_ = libraryMap();
        ASSERT_NE(map_, nullptr) << dlerror();
    }

    MapFunction map_ = nullptr;
    TestFiles::TempDir dir_;
};

struct FileCase {
    const char* name;
    bool header; // the file starts as a precompiled header
    std::size_t fileBytes;
    std::size_t offset;
    std::size_t length;
    int protection;
    int flags;
    bool copied; // an anonymous mapping holding the file's bytes; else the file's own mapping
};

TEST_F(CompilerHugePages, AFileMappingHoldsTheFilesBytesAndOnlyAPrivateWritableLargeHeaderIsCopied)
{
    const int Rw = PROT_READ | PROT_WRITE;
    const FileCase cases[] = {
        {"private writable, the whole file", true, 3 * MiB, 0, 3 * MiB, Rw, MAP_PRIVATE, true},
        {"private writable, from an offset", true, 3 * MiB, MiB, 2 * MiB, Rw, MAP_PRIVATE, true},
        {"private writable, one megabyte", true, MiB, 0, MiB, Rw, MAP_PRIVATE, true},
        {"private writable, a length that ends within a page", true, 3 * MiB, 0, MiB + 100, Rw, MAP_PRIVATE, true},
        {"private writable, a last page that the file ends within", true, 2 * MiB + 100, 0, 2 * MiB + 100, Rw,
            MAP_PRIVATE, true},
        {"private writable, past the end of the file", true, 3 * MiB + 100, 0, 4 * MiB, Rw, MAP_PRIVATE, false},
        {"private writable, under a megabyte", true, MiB - 4096, 0, MiB - 4096, Rw, MAP_PRIVATE, false},
        {"private read-only", true, 3 * MiB, 0, 3 * MiB, PROT_READ, MAP_PRIVATE, false},
        {"shared read-only", true, 3 * MiB, 0, 3 * MiB, PROT_READ, MAP_SHARED, false},
        {"private writable, a file that is no precompiled header", false, 3 * MiB, 0, 3 * MiB, Rw, MAP_PRIVATE, false},
    };
    for (const FileCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path file = (dir_ / "mapped.bin").string();
        const std::string bytes = patternBytes(row.fileBytes, row.header);
        TestFiles::writeFile(file, bytes);
        const int fd = openToRead(file);
        ASSERT_GE(fd, 0);
        errno = EXDEV;
        void* mapped = map_(nullptr, row.length, row.protection, row.flags, fd, off_t(row.offset));
        ::close(fd);
        ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
        EXPECT_EQ(errno, EXDEV) << "a mapping that succeeds leaves errno as it was";

        // Up to the end of its last page, as the kernel maps a file, or of the file.
        const std::size_t wholePages = (row.length + pageSize() - 1) / pageSize() * pageSize();
        const std::size_t held = std::min(wholePages, row.fileBytes - row.offset);
        EXPECT_TRUE(std::string(static_cast<const char*>(mapped), held) == bytes.substr(row.offset, held))
            << "the mapping holds other bytes than the file's";
        // Bytes of the file's last page past its end read as zeros.
        const std::size_t lastPageEnd = std::min(wholePages, (held + pageSize() - 1) / pageSize() * pageSize());
        EXPECT_EQ(std::string(static_cast<const char*>(mapped) + held, lastPageEnd - held),
            std::string(lastPageEnd - held, '\0'));

        const MappingView view = viewOf(mapped);
        ASSERT_TRUE(view.found);
        if (row.copied) {
            EXPECT_EQ(view.path, "") << "an anonymous copy";
            if (hugePagesBuiltIn()) {
                EXPECT_TRUE(view.advised);
            }
            // Its writes are its own, as a private mapping's are.
            static_cast<char*>(mapped)[0] = static_cast<char>(~bytes[row.offset]);
            static_cast<char*>(mapped)[row.length - 1] = static_cast<char>(~bytes[row.offset + row.length - 1]);
            EXPECT_TRUE(readWhole(file) == bytes) << "the mapping's writes reached the file";
        } else {
            EXPECT_EQ(view.path, file.string()) << "the file's own mapping";
        }
        ASSERT_EQ(::munmap(mapped, row.length), 0);
        TestFiles::remove(file);
    }
}

// A private mapping of a file shows a later change of the file in the pages it has not written
// (as Linux maps them; POSIX leaves it open): so does every mapping but a precompiled header's
// copy, which holds the bytes the file held when it was mapped.
TEST_F(CompilerHugePages, OnlyAPrecompiledHeadersCopyKeepsTheBytesItWasMappedWith)
{
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "a precompiled header" : "another file");
        const std::filesystem::path file = (dir_ / "changing.bin").string();
        const std::string before = patternBytes(2 * MiB, header, 1);
        TestFiles::writeFile(file, before);
        const int fd = openToRead(file);
        ASSERT_GE(fd, 0);
        void* mapped = map_(nullptr, 2 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        ::close(fd);
        ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);

        const std::string after = patternBytes(2 * MiB, header, 2);
        TestFiles::writeFile(file, after);
        EXPECT_TRUE(std::string(static_cast<const char*>(mapped), 2 * MiB) == (header ? before : after))
            << (header ? "the copy shows the file's change" : "the mapping does not show the file's change");
        ASSERT_EQ(::munmap(mapped, 2 * MiB), 0);
        TestFiles::remove(file);
    }
}

TEST_F(CompilerHugePages, AFixedPrivateWritableMappingIsCopiedToTheAddressAsked)
{
    const std::filesystem::path file = (dir_ / "fixed.bin").string();
    const std::string bytes = patternBytes(2 * MiB, true);
    TestFiles::writeFile(file, bytes);
    // The compiler reserves the address of a precompiled header first, then maps the file over it.
    void* reserved = ::mmap(nullptr, 2 * MiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const int fd = openToRead(file);
    ASSERT_GE(fd, 0);
    void* mapped = map_(reserved, 2 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    ::close(fd);
    ASSERT_EQ(mapped, reserved);
    EXPECT_TRUE(std::string(static_cast<const char*>(mapped), bytes.size()) == bytes);
    EXPECT_EQ(viewOf(mapped).path, "");
    ASSERT_EQ(::munmap(mapped, 2 * MiB), 0);
}

TEST_F(CompilerHugePages, AnAnonymousMappingIsZeroedAndALargeOneAdvised)
{
    for (const std::size_t length : {4 * MiB, std::size_t(64 * 1024)}) {
        SCOPED_TRACE(length);
        errno = EXDEV;
        void* mapped = map_(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        EXPECT_EQ(errno, EXDEV);
        EXPECT_TRUE(std::string(static_cast<const char*>(mapped), length) == std::string(length, '\0'));
        static_cast<char*>(mapped)[length - 1] = 1;
        if (hugePagesBuiltIn()) {
            EXPECT_EQ(viewOf(mapped).advised, length >= MiB);
        }
        ASSERT_EQ(::munmap(mapped, length), 0);
    }
}

// The calls the kernel refuses, refused alike: the library's answer against the system's own.
TEST_F(CompilerHugePages, AMappingThatFailsFailsAsTheSystemsDoes)
{
    const std::filesystem::path header = (dir_ / "header.bin").string();
    TestFiles::writeFile(header, patternBytes(4 * MiB, true));
    const std::filesystem::path other = (dir_ / "other.bin").string();
    TestFiles::writeFile(other, patternBytes(4 * MiB, false));
    const std::filesystem::path folder = (dir_ / "folder").string();
    TestFiles::makeFolders(folder);
    const int headerFd = openToRead(header);
    const int otherFd = openToRead(other);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(headerFd, 0);
    ASSERT_GE(otherFd, 0);
    ASSERT_GE(folderFd, 0);

    const int Rw = PROT_READ | PROT_WRITE;
    const struct {
        const char* name;
        std::size_t length;
        int flags;
        int fd;
        off_t offset;
    } cases[] = {
        {"no file", 2 * MiB, MAP_PRIVATE, -1, 0},
        {"no length", 0, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0},
        {"a header from an offset within a page", 2 * MiB, MAP_PRIVATE, headerFd, 100},
        {"a header from half a page", 2 * MiB, MAP_PRIVATE, headerFd, off_t(pageSize() / 2)},
        {"another file from an offset within a page", 2 * MiB, MAP_PRIVATE, otherFd, 4095},
        {"a header from a negative offset", 2 * MiB, MAP_PRIVATE, headerFd, -off_t(pageSize())},
        {"a folder", 2 * MiB, MAP_PRIVATE, folderFd, 0},
        {"neither private nor shared", 2 * MiB, 0, headerFd, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        errno = 0;
        void* expected = ::mmap(nullptr, row.length, Rw, row.flags, row.fd, row.offset);
        const int expectedError = errno;
        ASSERT_EQ(expected, MAP_FAILED) << "the system maps it: the row shows nothing";
        errno = 0;
        EXPECT_EQ(map_(nullptr, row.length, Rw, row.flags, row.fd, row.offset), MAP_FAILED);
        EXPECT_EQ(errno, expectedError) << std::strerror(errno) << ", where the system says "
                                        << std::strerror(expectedError);
    }
    ::close(headerFd);
    ::close(otherFd);
    ::close(folderFd);
}

// What a command that the launcher starts sees of the preload, and what it prints.
std::string launched(const std::string& library, const std::string& command)
{
    const std::string line = "sh '" + std::string(HUGE_PAGES_LAUNCHER) + "' '" + library + "' " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        return "cannot start " + line;
    }
    std::string output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return status == 0 ? output : output + " (exit status " + std::to_string(status) + ")";
}

// A compile preloads the library that is there, and runs without it where it has gone: the loader
// says nothing either way.
TEST_F(CompilerHugePages, TheLauncherPreloadsTheLibraryOnlyWhereItIs)
{
    // A copy at a path that LD_PRELOAD can name, whatever the build folder's path.
    const std::string library = (dir_ / "compiler_huge_pages.so").string();
    TestFiles::copyFile(COMPILER_HUGE_PAGES_LIBRARY, library);
    const std::string show = R"(sh -c 'printf "%s|%s" "$LD_PRELOAD" "$GLIBC_TUNABLES"')";
    EXPECT_EQ(launched(library, show), library + "|glibc.malloc.hugetlb=1");
    const std::string gone = (dir_ / "gone.so").string();
    EXPECT_EQ(launched(gone, show), "|");
    EXPECT_EQ(launched(library, "true"), "");
    EXPECT_EQ(launched(gone, "true"), "");
}

} // namespace
