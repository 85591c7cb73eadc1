// The write fence, from where a path leads to a test program that fails on a write outside.
// Each fenced run is a child of the test (the fence holds for a process and all it starts), whose
// temporary folder, the one folder it allows, is "inside"; "outside" is its sibling.
//
// Sections and their suites:
//   1. Where a path leads               FencePaths
//   2. Each spelling of a change        FenceSpellings
//   3. What changes nothing             FenceLetsThrough
//   4. Threads, programs and io_uring   FenceReach
//   5. A test program behind the fence  FencedProgram

#include "utils/testing/test_files.h"
#include "utils/testing/test_home.h"
#include "utils/testing/write_fence/fence_filter.h"
#include "utils/testing/write_fence/fence_paths.h"
#include "utils/testing/write_fence/fenced_tests.h"
#include "utils/testing/write_fence/write_fence.h"

#include <archive.h>
#include <archive_entry.h>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set for the test program started again behind the fence (section 5): the folder its probes
// write outside of.
constexpr const char* ProbeVariable = "WRITE_FENCE_TESTS_OUTSIDE";

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        text.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    return text;
}

// What a fenced run did.
struct Outcome {
    int status = -1;    // the fenced program's wait status, as its supervisor ended
    int result = -1;    // what the run's body gave: 0, or the errno its change failed with
    std::string failed; // why the fence did not go up
    std::vector<WriteFence::Breach> breaches;
    std::vector<std::string> descriptions; // each breach as a failing test tells it
};

constexpr char FieldEnd = '\x1f';
constexpr char RecordEnd = '\x1e';

std::string field(std::string_view text)
{
    return std::string(text) + FieldEnd;
}

// The body runs behind a fence whose temporary folder is inside, with the folders given allowed
// too; the breaches it made come back.
Outcome runFenced(const fs::path& inside, const std::function<int()>& body, const std::vector<fs::path>& allowed = {})
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::setenv("TMPDIR", inside.c_str(), 1);
        ::unsetenv("CORVANE_WRITE_FENCE_ALLOW");
        try {
            WriteFence::install(allowed);
        } catch (const std::exception& error) {
            writeAll(channel[1], field("failed") + field(error.what()) + RecordEnd);
            ::_exit(0);
        }
        const int result = body();
        std::string text = field("result") + field(std::to_string(result)) + RecordEnd;
        for (const WriteFence::Breach& b : WriteFence::takeBreaches()) {
            text += field("breach") + field(b.call) + field(b.paths.empty() ? "" : b.paths[0])
                    + field(b.paths.size() > 1 ? b.paths[1] : "") + field(b.program) + field(b.thread) + field(b.stack)
                    + field(b.startedAt) + field(WriteFence::describe(b)) + RecordEnd;
        }
        writeAll(channel[1], text);
        ::_exit(0);
    }
    ::close(channel[1]);
    const std::string text = readAll(channel[0]);
    ::close(channel[0]);
    Outcome outcome;
    while (::waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(RecordEnd, start);
        std::vector<std::string> fields;
        for (size_t at = start; at < end;) {
            const size_t stop = text.find(FieldEnd, at);
            fields.push_back(text.substr(at, stop - at));
            at = stop + 1;
        }
        start = end + 1;
        if (fields[0] == "failed") {
            outcome.failed = fields[1];
        } else if (fields[0] == "result") {
            outcome.result = std::stoi(fields[1]);
        } else {
            WriteFence::Breach b;
            b.call = fields[1];
            b.paths = {fields[2]};
            if (!fields[3].empty()) {
                b.paths.push_back(fields[3]);
            }
            b.program = fields[4];
            b.thread = fields[5];
            b.stack = fields[6];
            b.startedAt = fields[7];
            outcome.breaches.push_back(b);
            outcome.descriptions.push_back(fields[8]);
        }
    }
    return outcome;
}

// 0, or the errno of a call that failed.
int errorOf(bool failed)
{
    return failed ? errno : 0;
}

// A test's two folders: "inside" (the fenced run's temporary folder) and "outside", each with a
// file "a" and an empty folder "d".
struct Folders {
    TestFiles::TempDir root;
    fs::path inside = fs::path((root / "inside").string());
    fs::path outside = fs::path((root / "outside").string());

    Folders()
    {
        for (const fs::path& folder : {inside, outside}) {
            TestFiles::makeFolders(folder / "d");
            TestFiles::writeFile(folder / "a", "the bytes of a");
        }
    }
};

std::string describeAll(const Outcome& outcome)
{
    std::string text = outcome.failed;
    for (const std::string& description : outcome.descriptions) {
        text += description + "\n";
    }
    return text;
}

// ---- Where a path leads ----
// A path as the kernel walks it for the process that names it: from its working folder or an
// open folder, through links, /proc/self and /dev/fd its own; nothing for what is no file of a
// folder.

namespace PathTests {

TEST(FencePaths, APathLeadsWhereTheKernelWouldWalkIt)
{
    Folders folders;
    const fs::path root = fs::canonical(folders.root.path().string());
    TestFiles::makeLink(root / "outside", root / "inside" / "out");
    TestFiles::makeLink("d/../a", root / "inside" / "relative");
    const int folderFd = ::open((root / "inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fileFd = ::open((root / "outside" / "a").c_str(), O_RDONLY | O_CLOEXEC);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string self = std::to_string(::getpid());
    const WriteFence::Paths::Caller caller{::getpid(), static_cast<int>(::syscall(SYS_gettid))};
    const fs::path previous = fs::current_path();
    fs::current_path(root / "inside");
    const struct {
        const char* name;
        int dirfd;
        std::string path;
        bool followLast;
        std::string leads; // empty: no file of a folder
    } cases[] = {
        {"from the working folder", AT_FDCWD, "x", true, root / "inside" / "x"},
        {"from an open folder", folderFd, "d/x", true, root / "inside" / "d" / "x"},
        {"an absolute path, its dirfd aside", folderFd, (root / "outside" / "x").string(), true, root / "outside" / "x"},
        {"dots and doubled slashes", AT_FDCWD, "./d/..//../outside/./x", true, root / "outside" / "x"},
        {"through a link to a folder", AT_FDCWD, "out/x", true, root / "outside" / "x"},
        {"a link followed at the end", AT_FDCWD, "out", true, root / "outside"},
        {"a link kept at the end", AT_FDCWD, "out", false, root / "inside" / "out"},
        {"a relative link with dots", AT_FDCWD, "relative", true, root / "inside" / "a"},
        {"\"..\" taken after the link", AT_FDCWD, "out/../inside/x", true, root / "inside" / "x"},
        {"the caller's /proc/self", AT_FDCWD, "/proc/self/fd/" + std::to_string(fileFd), true, root / "outside" / "a"},
        {"the caller's /dev/fd", AT_FDCWD, "/dev/fd/" + std::to_string(fileFd), true, root / "outside" / "a"},
        {"a folder's file itself", folderFd, "", true, root / "inside"},
        {"a pipe", AT_FDCWD, "/proc/self/fd/" + std::to_string(pipeFds[1]), true, ""},
        {"the caller's own /proc entry", AT_FDCWD, "/proc/self/comm", true, "/proc/" + self + "/comm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> leads = WriteFence::Paths::resolve(caller, c.dirfd, c.path, c.followLast);
        EXPECT_EQ(leads.value_or(""), c.leads);
    }
    fs::current_path(previous);
    for (int fd : {folderFd, fileFd, pipeFds[0], pipeFds[1]}) {
        ::close(fd);
    }
}

TEST(FencePaths, AFolderHoldsItselfAndWhatLiesBelowIt)
{
    EXPECT_TRUE(WriteFence::Paths::inside("/a/b", "/a/b"));
    EXPECT_TRUE(WriteFence::Paths::inside("/a/b/c", "/a/b"));
    EXPECT_FALSE(WriteFence::Paths::inside("/a/bc", "/a/b"));
    EXPECT_FALSE(WriteFence::Paths::inside("/a", "/a/b"));
    EXPECT_TRUE(WriteFence::Paths::inside("/anything", "/"));
}

} // namespace PathTests

// ---- Each spelling of a change ----
// One change made by each of the ways a source may spell it, from the C library's entry points to
// Boost, spdlog and libarchive and a raw system call: refused outside, naming the call, the path
// and a stack that holds the function that made it; let through inside. (Qt's spellings are
// tried where Qt may be included: by the program tests, behind their fence.)

namespace SpellingTests {

#define WRITER [[gnu::noinline]] int

WRITER writeWithOfstream(const fs::path& folder)
{
    std::ofstream out(folder / "new");
    out << "text";
    return errorOf(!out.is_open());
}

WRITER writeWithWofstream(const fs::path& folder)
{
    std::wofstream out(folder / "new");
    return errorOf(!out.is_open());
}

WRITER writeWithFopen(const fs::path& folder)
{
    FILE* file = std::fopen((folder / "new").c_str(), "w");
    const int error = errorOf(!file);
    if (file) {
        std::fclose(file);
    }
    return error;
}

WRITER appendWithFopen(const fs::path& folder)
{
    FILE* file = std::fopen((folder / "a").c_str(), "a");
    const int error = errorOf(!file);
    if (file) {
        std::fclose(file);
    }
    return error;
}

// The flags come from a variable the compiler cannot see through.
WRITER openWithFlagsOfAVariable(const fs::path& folder)
{
    volatile int flags = O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open((folder / "new").c_str(), flags, 0644);
    const int error = errorOf(fd < 0);
    ::close(fd);
    return error;
}

WRITER openThroughSyscall(const fs::path& folder)
{
    const long fd = ::syscall(SYS_openat, AT_FDCWD, (folder / "new").c_str(), O_RDWR | O_CREAT, 0644);
    const int error = errorOf(fd < 0);
    ::close(static_cast<int>(fd));
    return error;
}

WRITER openThroughOpenat2(const fs::path& folder)
{
    open_how how{};
    how.flags = O_WRONLY | O_CREAT;
    how.mode = 0644;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, (folder / "new").c_str(), &how, sizeof how);
    const int error = errorOf(fd < 0);
    ::close(static_cast<int>(fd));
    return error;
}

WRITER createWithCreat(const fs::path& folder)
{
    const int fd = ::creat((folder / "new").c_str(), 0644);
    const int error = errorOf(fd < 0);
    ::close(fd);
    return error;
}

WRITER createAnUnnamedFile(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    const int error = errorOf(fd < 0);
    ::close(fd);
    return error;
}

// A file opened to read, opened again for writing through its /proc/self/fd link.
WRITER reopenForWriting(const fs::path& folder)
{
    const int reading = ::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/proc/self/fd/" + std::to_string(reading)).c_str(), O_WRONLY | O_CLOEXEC);
    const int error = errorOf(fd < 0);
    ::close(fd);
    ::close(reading);
    return error;
}

WRITER renameWithTheCLibrary(const fs::path& folder)
{
    return errorOf(std::rename((folder / "a").c_str(), (folder / "b").c_str()) != 0);
}

WRITER renameWithRenameat2(const fs::path& folder)
{
    return errorOf(::renameat2(AT_FDCWD, (folder / "a").c_str(), AT_FDCWD, (folder / "b").c_str(), RENAME_NOREPLACE) != 0);
}

WRITER hardLink(const fs::path& folder)
{
    return errorOf(::link((folder / "a").c_str(), (folder / "b").c_str()) != 0);
}

WRITER symbolicLink(const fs::path& folder)
{
    return errorOf(::symlink("a", (folder / "b").c_str()) != 0);
}

WRITER removeWithUnlink(const fs::path& folder)
{
    return errorOf(::unlink((folder / "a").c_str()) != 0);
}

WRITER removeAFolder(const fs::path& folder)
{
    return errorOf(::rmdir((folder / "d").c_str()) != 0);
}

WRITER makeAFolder(const fs::path& folder)
{
    return errorOf(::mkdir((folder / "new").c_str(), 0755) != 0);
}

WRITER makeAFifo(const fs::path& folder)
{
    return errorOf(::mkfifo((folder / "new").c_str(), 0600) != 0);
}

WRITER cutWithTruncate(const fs::path& folder)
{
    return errorOf(::truncate((folder / "a").c_str(), 1) != 0);
}

WRITER cutWithTruncate64(const fs::path& folder)
{
    return errorOf(::truncate64((folder / "a").c_str(), 1) != 0);
}

WRITER changeTheMode(const fs::path& folder)
{
    return errorOf(::chmod((folder / "a").c_str(), 0600) != 0);
}

// A mode changes on a file opened only to read.
WRITER changeTheModeOfAReadingDescriptor(const fs::path& folder)
{
    const int fd = ::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    const int error = errorOf(::fchmod(fd, 0600) != 0);
    ::close(fd);
    return error;
}

WRITER setAnExtendedAttribute(const fs::path& folder)
{
    return errorOf(::setxattr((folder / "a").c_str(), "user.fence", "1", 1, 0) != 0);
}

// The flags chattr sets, on a descriptor opened only to read.
WRITER setTheFlagsOfAReadingDescriptor(const fs::path& folder)
{
    const int fd = ::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags ^= FS_NODUMP_FL;
    const int error = errorOf(::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0);
    ::close(fd);
    return error;
}

// The extended flags xfs_io sets, on a descriptor opened only to read.
WRITER setTheExtendedFlagsOfAReadingDescriptor(const fs::path& folder)
{
    const int fd = ::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    fsxattr attributes{};
    ::ioctl(fd, FS_IOC_FSGETXATTR, &attributes);
    attributes.fsx_xflags ^= FS_XFLAG_NODUMP;
    const int error = errorOf(::ioctl(fd, FS_IOC_FSSETXATTR, &attributes) != 0);
    ::close(fd);
    return error;
}

// The same flags by the system call of Linux 6.17, by its number (struct file_attr's first
// version: the extended flags, then four counts).
WRITER setTheFlagsWithFileSetattr(const fs::path& folder)
{
    constexpr long FileGetattr = 468;
    constexpr long FileSetattr = 469;
    struct {
        uint64_t xflags;
        uint32_t counts[4];
    } attributes{};
    ::syscall(FileGetattr, AT_FDCWD, (folder / "a").c_str(), &attributes, sizeof attributes, 0);
    attributes.xflags ^= FS_XFLAG_NODUMP;
    return errorOf(::syscall(FileSetattr, AT_FDCWD, (folder / "a").c_str(), &attributes, sizeof attributes, 0) != 0);
}

WRITER setTheTimes(const fs::path& folder)
{
    std::error_code error;
    fs::last_write_time(folder / "a", fs::file_time_type::clock::now(), error);
    return error.value();
}

WRITER bindASocketToAPath(const fs::path& folder)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "socket").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int error = errorOf(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0);
    ::close(fd);
    return error;
}

WRITER makeATemporaryFile(const fs::path& folder)
{
    std::string name = (folder / "new.XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    const int error = errorOf(fd < 0);
    ::close(fd);
    return error;
}

WRITER copyWithBoost(const fs::path& folder)
{
    boost::system::error_code error;
    boost::filesystem::copy_file((folder / "a").string(), (folder / "b").string(), error);
    return error.value();
}

WRITER makeFoldersWithBoost(const fs::path& folder)
{
    boost::system::error_code error;
    boost::filesystem::create_directories((folder / "new" / "deeper").string(), error);
    return error.value();
}

WRITER removeWithStdFilesystem(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder / "d", error);
    return error.value();
}

WRITER logToAFile(const fs::path& folder)
{
    try {
        auto logger = spdlog::basic_logger_mt("fence", (folder / "new.log").string());
        logger->info("a line");
        spdlog::drop("fence");
        return 0;
    } catch (const spdlog::spdlog_ex&) {
        spdlog::drop("fence");
        return EACCES;
    }
}

WRITER extractWithLibarchive(const fs::path& folder)
{
    archive* disk = archive_write_disk_new();
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, (folder / "new").c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, 4);
    const int status = archive_write_header(disk, entry);
    if (status == ARCHIVE_OK) {
        archive_write_data(disk, "text", 4);
    }
    archive_write_finish_entry(disk);
    archive_entry_free(entry);
    archive_write_free(disk);
    return status == ARCHIVE_OK ? 0 : EACCES;
}

WRITER writeFromTheWorkingFolder(const fs::path& folder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const int fd = ::open("new", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int error = errorOf(fd < 0);
    ::close(fd);
    fs::current_path(previous);
    return error;
}

#undef WRITER

struct Spelling {
    const char* name;
    int (*write)(const fs::path& folder);
    const char* writer; // the function's name, as the stack names it
    const char* call;   // how the breach names the call, at its start
    const char* path;   // what it names, relative to the folder: the path itself, or a prefix of it
};

#define SPELLING(name, writer, call, path) {name, writer, #writer, call, path}

const Spelling Spellings[] = {
    SPELLING("std::ofstream", writeWithOfstream, "openat (O_WRONLY|O_CREAT|O_TRUNC)", "new"),
    SPELLING("std::wofstream", writeWithWofstream, "openat (O_WRONLY|O_CREAT|O_TRUNC)", "new"),
    SPELLING("fopen", writeWithFopen, "openat (O_WRONLY|O_CREAT|O_TRUNC)", "new"),
    SPELLING("fopen to append", appendWithFopen, "openat (O_WRONLY|O_CREAT|O_APPEND)", "a"),
    SPELLING("open with the flags of a variable", openWithFlagsOfAVariable, "openat (O_WRONLY|O_CREAT|O_TRUNC)", "new"),
    SPELLING("open through syscall()", openThroughSyscall, "openat (O_RDWR|O_CREAT)", "new"),
    SPELLING("openat2", openThroughOpenat2, "openat2 (O_WRONLY|O_CREAT)", "new"),
    SPELLING("creat", createWithCreat, "creat", "new"),
    SPELLING("an unnamed temporary file", createAnUnnamedFile, "openat (O_WRONLY|O_TMPFILE)", ""),
    SPELLING("a file reopened for writing through /proc/self/fd", reopenForWriting, "openat (O_WRONLY)", "a"),
    SPELLING("rename", renameWithTheCLibrary, "rename", "a"),
    SPELLING("renameat2", renameWithRenameat2, "renameat2", "a"),
    SPELLING("link", hardLink, "link", "a"),
    SPELLING("symlink", symbolicLink, "symlink", "b"),
    SPELLING("unlink", removeWithUnlink, "unlink", "a"),
    SPELLING("rmdir", removeAFolder, "rmdir", "d"),
    SPELLING("mkdir", makeAFolder, "mkdir", "new"),
    SPELLING("mkfifo", makeAFifo, "mknodat", "new"),
    SPELLING("truncate", cutWithTruncate, "truncate", "a"),
    SPELLING("truncate64", cutWithTruncate64, "truncate", "a"),
    SPELLING("chmod", changeTheMode, "chmod", "a"),
    SPELLING("fchmod of a descriptor opened to read", changeTheModeOfAReadingDescriptor, "fchmod", "a"),
    SPELLING("setxattr", setAnExtendedAttribute, "setxattr", "a"),
    SPELLING("FS_IOC_SETFLAGS on a descriptor opened to read", setTheFlagsOfAReadingDescriptor, "ioctl (FS_IOC_SETFLAGS)", "a"),
    SPELLING("FS_IOC_FSSETXATTR on a descriptor opened to read", setTheExtendedFlagsOfAReadingDescriptor,
             "ioctl (FS_IOC_FSSETXATTR)", "a"),
    SPELLING("file_setattr", setTheFlagsWithFileSetattr, "file_setattr", "a"),
    SPELLING("the times set", setTheTimes, "utimensat", "a"),
    SPELLING("a socket bound to a path", bindASocketToAPath, "bind", "socket"),
    SPELLING("mkostemp", makeATemporaryFile, "openat (O_RDWR|O_CREAT|O_EXCL)", "new."),
    SPELLING("boost::filesystem::copy_file", copyWithBoost, "openat", "b"),
    SPELLING("boost::filesystem::create_directories", makeFoldersWithBoost, "mkdir", "new"),
    SPELLING("std::filesystem::remove_all", removeWithStdFilesystem, "unlink", "d"),
    SPELLING("spdlog's basic file sink", logToAFile, "openat", "new.log"),
    SPELLING("libarchive's disk writer", extractWithLibarchive, "", "new"),
    SPELLING("a path from the working folder", writeFromTheWorkingFolder, "openat (O_WRONLY|O_CREAT)", "new"),
};

#undef SPELLING

TEST(FenceSpellings, EachChangeOutsideIsRefusedAndNamedWithItsStack)
{
    for (const Spelling& s : Spellings) {
        SCOPED_TRACE(s.name);
        Folders folders;
        const fs::path outside = fs::canonical(folders.outside);
        const Outcome outcome = runFenced(folders.inside, [&] { return s.write(outside); });
        ASSERT_EQ(outcome.failed, "");
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
        EXPECT_NE(outcome.result, 0) << "the change was refused";
        ASSERT_FALSE(outcome.breaches.empty());
        const WriteFence::Breach& breach = outcome.breaches.front();
        EXPECT_TRUE(breach.call.starts_with(s.call)) << breach.call;
        const std::string changed = *s.path ? (outside / s.path).string() : outside.string();
        EXPECT_TRUE(breach.paths[0].starts_with(changed)) << breach.paths[0];
        EXPECT_NE(breach.stack.find(s.writer), std::string::npos) << breach.stack;
        // The description a failing test prints holds them all.
        const std::string& description = outcome.descriptions.front();
        EXPECT_TRUE(description.starts_with("write outside the fence: " + breach.call + " of " + breach.paths[0])) << description;
        EXPECT_NE(description.find(s.writer), std::string::npos) << description;
    }
}

TEST(FenceSpellings, EachChangeInsideGoesThrough)
{
    for (const Spelling& s : Spellings) {
        SCOPED_TRACE(s.name);
        Folders folders;
        const fs::path inside = fs::canonical(folders.inside);
        const Outcome outcome = runFenced(folders.inside, [&] { return s.write(inside); });
        ASSERT_EQ(outcome.failed, "");
        EXPECT_TRUE(outcome.breaches.empty()) << describeAll(outcome);
        // An extended attribute or a flag may not be supported where the temporary folder lies,
        // file_setattr not by an older kernel.
        const bool unsupported = (s.write == setAnExtendedAttribute && outcome.result == ENOTSUP)
                                 || ((s.write == setTheFlagsOfAReadingDescriptor || s.write == setTheExtendedFlagsOfAReadingDescriptor)
                                     && (outcome.result == ENOTTY || outcome.result == EOPNOTSUPP))
                                 || (s.write == setTheFlagsWithFileSetattr && (outcome.result == ENOSYS || outcome.result == EOPNOTSUPP));
        EXPECT_TRUE(outcome.result == 0 || unsupported) << std::strerror(outcome.result);
    }
}

// A folder a test names is allowed while its allowance lives, and only then.
TEST(FenceSpellings, AFolderATestNamesIsAllowedWhileItsAllowanceLives)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const Outcome outcome = runFenced(folders.inside, [&] {
        int results = 0;
        {
            WriteFence::Allowance allowance(outside);
            results += writeWithFopen(outside) == 0 ? 1 : 0;
        }
        results += makeAFolder(outside) == EACCES ? 10 : 0;
        return results;
    });
    EXPECT_EQ(outcome.result, 11);
    ASSERT_EQ(outcome.breaches.size(), 1u) << describeAll(outcome);
    EXPECT_EQ(outcome.breaches[0].paths[0], (outside / "new").string());
    EXPECT_TRUE(outcome.breaches[0].call.starts_with("mkdir"));
}

} // namespace SpellingTests

// ---- What changes nothing ----
// Reads, looks, a truncation the kernel refuses on a descriptor opened to read, the devices, and
// sockets of no path go through outside the allowed folders without a breach.

namespace LetThroughTests {

TEST(FenceLetsThrough, WhatChangesNoFileGoesThrough)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const struct {
        const char* name;
        std::function<int()> body; // 0 when the call did what it does without the fence
    } cases[] = {
        {"a file read",
         [&] {
             std::ifstream in(outside / "a");
             std::string text;
             std::getline(in, text);
             return text == "the bytes of a" ? 0 : 1;
         }},
        {"a folder listed and a file looked at",
         [&] {
             struct stat info {};
             return ::stat((outside / "a").c_str(), &info) == 0 && ::access(outside.c_str(), W_OK) == 0
                            && fs::is_directory(outside / "d")
                        ? 0
                        : 1;
         }},
        {"ftruncate of a descriptor opened to read",
         [&] {
             const int fd = ::open((outside / "a").c_str(), O_RDONLY | O_CLOEXEC);
             const int result = ::ftruncate(fd, 0);
             const int error = errno;
             ::close(fd);
             return result != 0 && error == EINVAL && fs::file_size(outside / "a") == 14 ? 0 : 1;
         }},
        {"/dev/null written",
         [&] {
             FILE* null = std::fopen("/dev/null", "w");
             const int result = null && std::fputs("x", null) >= 0 ? 0 : 1;
             if (null) {
                 std::fclose(null);
             }
             return result;
         }},
        {"an abstract socket bound",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path + 1, "write-fence-test");
             const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 17));
             ::close(fd);
             return result;
         }},
        {"the process's own name", [&] { return ::pthread_setname_np(::pthread_self(), "renamed"); }},
        {"a file's flags read",
         [&] {
             const int fd = ::open((outside / "a").c_str(), O_RDONLY | O_CLOEXEC);
             int flags = 0;
             const int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
             const int error = errno;
             ::close(fd);
             return result == 0 || error == ENOTTY ? 0 : 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runFenced(folders.inside, c.body);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.breaches.empty()) << describeAll(outcome);
    }
}

} // namespace LetThroughTests

// ---- Threads, programs and io_uring ----
// The fence reaches every thread, whatever it blocks, and every program the fenced one starts;
// io_uring, whose requests no filter sees, is not there; and it goes up only before any thread.

namespace ReachTests {

[[gnu::noinline]] int writeFromABlockingThread(const fs::path& folder)
{
    int result = -1;
    std::thread blocking([&] {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        result = SpellingTests::writeWithFopen(folder);
    });
    blocking.join();
    return result;
}

[[gnu::noinline]] int writeFromAThread(const fs::path& folder)
{
    int result = -1;
    std::thread writer([&] { result = SpellingTests::makeAFolder(folder); });
    writer.join();
    return result;
}

int runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(FenceReach, AThreadThatBlocksEverySignalIsRefusedWithoutItsStack)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const Outcome outcome = runFenced(folders.inside, [&] { return writeFromABlockingThread(outside); });
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << "the program goes on";
    EXPECT_EQ(outcome.result, EACCES);
    ASSERT_EQ(outcome.breaches.size(), 1u) << describeAll(outcome);
    EXPECT_EQ(outcome.breaches[0].paths[0], (outside / "new").string());
    EXPECT_EQ(outcome.breaches[0].stack, "none: the thread blocks the signal that asks for its stack");
}

TEST(FenceReach, AnotherThreadIsRefusedWithItsStack)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const Outcome outcome = runFenced(folders.inside, [&] { return writeFromAThread(outside); });
    EXPECT_EQ(outcome.result, EACCES);
    ASSERT_EQ(outcome.breaches.size(), 1u) << describeAll(outcome);
    EXPECT_NE(outcome.breaches[0].stack.find("makeAFolder"), std::string::npos) << outcome.breaches[0].stack;
}

// posix_spawn: a child that shares the program's memory until it starts its program.
[[gnu::noinline]] int spawnTouch(const fs::path& file)
{
    return runProgram({"touch", file.string()});
}

// A shell whose own child, a grandchild of the program's, makes the change.
[[gnu::noinline]] int spawnAShellThatTouches(const fs::path& file)
{
    return runProgram({"sh", "-c", "touch '" + file.string() + "'; exit $?"});
}

// fork, then exec in the child, as utils::Exec does: the child, a copy of the program, holds the
// frames of the spawn.
[[gnu::noinline]] int forkAndTouch(const fs::path& file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("touch", "touch", file.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A copy of the program that fork made, which changes a file itself.
[[gnu::noinline]] int forkAndMakeAFolder(const fs::path& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(SpellingTests::makeAFolder(folder));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(FenceReach, AProgramTheFencedOneStartsIsFencedToo)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const fs::path inside = fs::canonical(folders.inside);
    const Outcome outcome = runFenced(folders.inside, [&] {
        return runProgram({"touch", (inside / "new").string()}) * 10 + runProgram({"touch", (outside / "new").string()});
    });
    EXPECT_EQ(outcome.result / 10, 0) << "the change inside goes through";
    EXPECT_NE(outcome.result % 10, 0) << "the change outside is refused";
    EXPECT_TRUE(fs::exists(inside / "new"));
    EXPECT_FALSE(fs::exists(outside / "new"));
    // touch sets the times when it cannot open the file.
    ASSERT_FALSE(outcome.breaches.empty());
    for (const WriteFence::Breach& breach : outcome.breaches) {
        EXPECT_EQ(breach.paths[0], (outside / "new").string());
        EXPECT_EQ(fs::path(breach.program).filename(), "touch");
        EXPECT_EQ(breach.stack, "none: made by another process than the test program's");
    }
}

// A breach of a process the program started, or of one that process started, names the place in
// the program that started it: the stack of the spawn, whichever way it spawned.
TEST(FenceReach, AChildsBreachNamesThePlaceThatStartedIt)
{
    const struct {
        const char* name;
        int (*start)(const fs::path& file);
        const char* place;
    } cases[] = {
        {"posix_spawn", spawnTouch, "spawnTouch"},
        {"a grandchild", spawnAShellThatTouches, "spawnAShellThatTouches"},
        {"fork and exec", forkAndTouch, "forkAndTouch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        const fs::path outside = fs::canonical(folders.outside);
        const Outcome outcome = runFenced(folders.inside, [&] { return c.start(outside / "new"); });
        EXPECT_NE(outcome.result, 0) << "the change outside is refused";
        ASSERT_FALSE(outcome.breaches.empty());
        for (size_t k = 0; k < outcome.breaches.size(); ++k) {
            const WriteFence::Breach& breach = outcome.breaches[k];
            EXPECT_EQ(fs::path(breach.program).filename(), "touch");
            EXPECT_EQ(breach.stack, "none: made by another process than the test program's");
            EXPECT_NE(breach.startedAt.find(c.place), std::string::npos) << breach.startedAt;
            EXPECT_NE(outcome.descriptions[k].find("its process started by the test program at:\n"), std::string::npos)
                << outcome.descriptions[k];
            EXPECT_NE(outcome.descriptions[k].find(c.place), std::string::npos) << outcome.descriptions[k];
        }
    }
}

// A copy of the program that fork made and that starts no program is asked for its own stack,
// which holds the place that made it.
TEST(FenceReach, ACopyOfTheProgramIsRefusedWithItsStack)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const Outcome outcome = runFenced(folders.inside, [&] { return forkAndMakeAFolder(outside); });
    EXPECT_EQ(outcome.result, EACCES);
    ASSERT_EQ(outcome.breaches.size(), 1u) << describeAll(outcome);
    EXPECT_EQ(outcome.breaches[0].paths[0], (outside / "new").string());
    EXPECT_NE(outcome.breaches[0].stack.find("makeAFolder"), std::string::npos) << outcome.breaches[0].stack;
    EXPECT_NE(outcome.breaches[0].stack.find("forkAndMakeAFolder"), std::string::npos) << outcome.breaches[0].stack;
    EXPECT_EQ(outcome.breaches[0].startedAt, "");
}

// A system call newer than the fence knows may change a file in a way it cannot read: it is not
// there, as on an older kernel.
TEST(FenceReach, ACallNewerThanTheFenceKnowsIsNotThere)
{
    Folders folders;
    const Outcome outcome = runFenced(folders.inside, [] {
        return ::syscall(WriteFence::Filter::newestKnownCall() + 1, 0, 0, 0, 0, 0, 0) < 0 ? errno : 0;
    });
    EXPECT_EQ(outcome.result, ENOSYS);
    EXPECT_TRUE(outcome.breaches.empty()) << describeAll(outcome);
}

TEST(FenceReach, ALinkInsideThatLeadsOutsideIsFollowed)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    TestFiles::makeLink(outside, folders.inside / "out");
    const Outcome outcome = runFenced(folders.inside, [&] { return SpellingTests::writeWithFopen(folders.inside / "out"); });
    ASSERT_EQ(outcome.breaches.size(), 1u) << describeAll(outcome);
    EXPECT_EQ(outcome.breaches[0].paths[0], (outside / "new").string());
}

TEST(FenceReach, IoUringIsNotThere)
{
    Folders folders;
    const Outcome outcome = runFenced(folders.inside, [] {
        std::array<unsigned char, 120> parameters{}; // struct io_uring_params
        return ::syscall(SYS_io_uring_setup, 4, parameters.data()) < 0 ? errno : 0;
    });
    EXPECT_EQ(outcome.result, ENOSYS);
}

TEST(FenceReach, TheFenceGoesUpOnlyBeforeAnyThread)
{
    Folders folders;
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::mutex holding;
        holding.lock();
        std::thread waiting([&] { const std::lock_guard<std::mutex> lock(holding); });
        std::string said = "installed";
        try {
            WriteFence::install({});
        } catch (const std::runtime_error& error) {
            said = error.what();
        }
        writeAll(channel[1], said);
        holding.unlock();
        waiting.join();
        ::_exit(0);
    }
    ::close(channel[1]);
    const std::string said = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said, "the write fence goes up while the process runs one thread; it runs 2: put it up first in main");
}

} // namespace ReachTests

// ---- A test program behind the fence ----
// This program started again behind the fence, as a program's tests run (runFencedTests): the test
// that writes outside fails with the path and the stack, the one that writes inside passes, and a
// write between tests fails the program.

namespace ProgramTests {

// The probes do something only in the program started again; elsewhere they are skipped.
const char* probeOutside()
{
    return std::getenv(ProbeVariable);
}

[[gnu::noinline]] void probeWritesOutside()
{
    std::ofstream out(fs::path(probeOutside()) / "probe");
}

TEST(FencedProbe, WritesInsideItsTemporaryFolder)
{
    if (!probeOutside()) {
        GTEST_SKIP() << "run by FencedProgram only";
    }
    TestFiles::TempDir folder;
    TestFiles::writeFile(folder / "inside", "text");
}

TEST(FencedProbe, WritesOutside)
{
    if (!probeOutside()) {
        GTEST_SKIP() << "run by FencedProgram only";
    }
    probeWritesOutside();
}

// The program started again with the probes; its exit status and what it printed.
std::pair<int, std::string> runProbes(const fs::path& inside, const fs::path& outside, const std::string& filter,
                                      bool betweenTests)
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return {-1, {}};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    std::vector<std::string> environment = {std::string(ProbeVariable) + "=" + outside.string(), "TMPDIR=" + inside.string()};
    if (betweenTests) {
        environment.push_back("WRITE_FENCE_TESTS_BETWEEN=1");
    }
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (!text.starts_with("TMPDIR=") && !text.starts_with("CORVANE_WRITE_FENCE")) {
            environment.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    const std::string text = readAll(output[0]);
    ::close(output[0]);
    int status = 0;
    if (spawned == 0) {
        ::waitpid(pid, &status, 0);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(FencedProgram, TheTestThatWritesOutsideFailsWithThePathAndTheStack)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const auto [status, text] = runProbes(folders.inside, outside, "FencedProbe.*", false);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("[       OK ] FencedProbe.WritesInsideItsTemporaryFolder"), std::string::npos) << text;
    EXPECT_NE(text.find("[  FAILED  ] FencedProbe.WritesOutside"), std::string::npos) << text;
    EXPECT_NE(text.find("write outside the fence: openat (O_WRONLY|O_CREAT|O_TRUNC) of " + (outside / "probe").string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("probeWritesOutside"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(outside / "probe"));
}

TEST(FencedProgram, AWriteBetweenTestsFailsTheProgram)
{
    Folders folders;
    const fs::path outside = fs::canonical(folders.outside);
    const auto [status, text] = runProbes(folders.inside, outside, "FencedProbe.WritesInsideItsTemporaryFolder", true);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    EXPECT_NE(text.find("of " + (outside / "between").string()), std::string::npos) << text;
    EXPECT_NE(text.find("after the last test, outside any test"), std::string::npos) << text;
}

// Writes outside once the tests are over, in the program started again.
class WriteBetweenTests : public ::testing::Environment {
public:
    void TearDown() override { std::ofstream out(fs::path(probeOutside()) / "between"); }
};

} // namespace ProgramTests

} // namespace

int main(int argc, char** argv)
{
    const utils::testing::TestHome home;
    if (std::getenv(ProbeVariable)) {
        if (std::getenv("WRITE_FENCE_TESTS_BETWEEN")) {
            ::testing::AddGlobalTestEnvironment(new ProgramTests::WriteBetweenTests);
        }
        return WriteFence::runFencedTests(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
