// The preloaded library's mmap, called as the compiler calls it: what each mapping holds, whether
// it became an anonymous copy of its file, and its advice, as /proc/self/smaps shows them.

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

// The library's own mmap, as a process that preloads it calls it.
MapFunction libraryMap()
{
    static void* const library = dlopen(COMPILER_HUGE_PAGES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<MapFunction>(dlsym(library, "mmap"));
}

// Bytes without a period, so that bytes from the wrong place of the file differ.
std::string patternBytes(std::size_t size)
{
    std::minstd_rand random(20261216);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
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
    std::size_t fileBytes;
    std::size_t offset;
    std::size_t length;
    int protection;
    int flags;
    bool copied; // an anonymous mapping holding the file's bytes; else the file's own mapping
};

TEST_F(CompilerHugePages, AFileMappingHoldsTheFilesBytesAndOnlyAPrivateWritableLargeOneIsCopied)
{
    const FileCase cases[] = {
        {"private writable, the whole file", 3 * MiB, 0, 3 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, true},
        {"private writable, from an offset", 3 * MiB, MiB, 2 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, true},
        {"private writable, one megabyte", MiB, 0, MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, true},
        {"private writable, past the end of the file", 3 * MiB + 100, 0, 4 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, false},
        {"private writable, under a megabyte", MiB - 4096, 0, MiB - 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, false},
        {"private read-only", 3 * MiB, 0, 3 * MiB, PROT_READ, MAP_PRIVATE, false},
        {"shared read-only", 3 * MiB, 0, 3 * MiB, PROT_READ, MAP_SHARED, false},
    };
    for (const FileCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path file = (dir_ / "mapped.bin").string();
        const std::string bytes = patternBytes(row.fileBytes);
        TestFiles::writeFile(file, bytes);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        errno = EXDEV;
        void* mapped = map_(nullptr, row.length, row.protection, row.flags, fd, off_t(row.offset));
        ::close(fd);
        ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
        EXPECT_EQ(errno, EXDEV) << "a mapping that succeeds leaves errno as it was";

        const std::size_t held = std::min(row.length, row.fileBytes - row.offset);
        EXPECT_EQ(std::string(static_cast<const char*>(mapped), held), bytes.substr(row.offset, held));

        const MappingView view = viewOf(mapped);
        ASSERT_TRUE(view.found);
        if (row.copied) {
            EXPECT_EQ(view.path, "") << "an anonymous copy";
            if (hugePagesBuiltIn()) {
                EXPECT_TRUE(view.advised);
            }
            // Its writes are its own, as a private mapping's are.
            static_cast<char*>(mapped)[0] = static_cast<char>(~bytes[row.offset]);
            static_cast<char*>(mapped)[held - 1] = static_cast<char>(~bytes[row.offset + held - 1]);
            EXPECT_EQ(readWhole(file), bytes);
        } else {
            EXPECT_EQ(view.path, file.string()) << "the file's own mapping";
        }
        ASSERT_EQ(::munmap(mapped, row.length), 0);
        TestFiles::remove(file);
    }
}

TEST_F(CompilerHugePages, AFixedPrivateWritableMappingIsCopiedToTheAddressAsked)
{
    const std::filesystem::path file = (dir_ / "fixed.bin").string();
    const std::string bytes = patternBytes(2 * MiB);
    TestFiles::writeFile(file, bytes);
    // The compiler reserves the address of a precompiled header first, then maps the file over it.
    void* reserved = ::mmap(nullptr, 2 * MiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = map_(reserved, 2 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    ::close(fd);
    ASSERT_EQ(mapped, reserved);
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), bytes.size()), bytes);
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
        EXPECT_EQ(std::string(static_cast<const char*>(mapped), length), std::string(length, '\0'));
        static_cast<char*>(mapped)[length - 1] = 1;
        if (hugePagesBuiltIn()) {
            EXPECT_EQ(viewOf(mapped).advised, length >= MiB);
        }
        ASSERT_EQ(::munmap(mapped, length), 0);
    }
}

TEST_F(CompilerHugePages, AMappingThatFailsFailsAsTheSystemsDoes)
{
    errno = 0;
    EXPECT_EQ(map_(nullptr, 2 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE, -1, 0), MAP_FAILED);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(map_(nullptr, 0, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
