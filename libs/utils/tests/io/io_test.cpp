// Files and processes: path helpers and file patterns, file reading and writing, CRC-framed files,
// JSON documents, and running programs.
//
// Sections and their suites:
//   1. Path helpers and file patterns  PathHelpers, PathQueries, FilePattern
//   2. Reading and writing files       FileIo
//   3. Claims on files                 FileClaim
//   4. CRC-framed files                CrcFile
//   5. JSON documents                  Json
//   6. Running programs                Exec

#include "utils/hash/crc32.h"
#include "utils/io/crc_file.h"
#include "utils/io/exec.h"
#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"
#include "utils/io/file_pattern.h"
#include "utils/io/json.h"
#include "utils/io/path_helpers.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/test_files.h"
#include "utils/testing/write_in_progress.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- Path helpers and file patterns ----

namespace PathHelpersTests {

namespace fs = boost::filesystem;

// A fresh folder under the system's temporary folder, removed with the fixture.
class PathQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / fs::unique_path("utils-paths-%%%%-%%%%-%%%%");
        TestFiles::makeFolders(root);
        root = fs::canonical(root);
    }
    void TearDown() override { TestFiles::removeAll(root); }

    fs::path touch(const fs::path& relative)
    {
        const fs::path p = root / relative;
        TestFiles::makeFolders(p.parent_path());
        TestFiles::writeFile(p, "x");
        return p;
    }

    fs::path root;
};

TEST(PathHelpers, NormalizesLexically)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/./b/../c", "a/c"},
        {"a/../../x", "../x"},
        {"../../a", "../../a"},
        {"/proj/effects/../textures/./t.png", "/proj/textures/t.png"},
        {"/../a", "/a"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"a\\b\\..\\c", "a/c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::normalizePath(c.in).generic_string(), c.out) << c.in;
    }
}

TEST(PathHelpers, MakesRelativePaths)
{
    const struct {
        const char* base;
        const char* path;
        const char* relative; // nullptr: none
    } cases[] = {
        {"/proj/effects", "/proj/textures/t.png", "../textures/t.png"},
        {"/proj", "/proj/export/web", "export/web"},
        {"/proj", "/proj", ""},
        {"/proj/a/b", "/other", "../../../other"},
        {"/proj/./x/..", "/proj/y", "y"},
        {"/Proj", "/proj/x", "../proj/x"},
        {"\\proj\\effects", "\\proj\\t.png", "../t.png"},
        {"proj", "/proj/x", nullptr},
        {"/proj", "x", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = utils::makeRelativePath(c.base, c.path);
        if (c.relative) {
            ASSERT_TRUE(result) << c.base << " " << c.path;
            EXPECT_EQ(result->generic_string(), c.relative) << c.base << " " << c.path;
        } else {
            EXPECT_FALSE(result) << c.base << " " << c.path;
        }
    }
}

TEST(PathHelpers, MakesAbsolutePaths)
{
    EXPECT_EQ(utils::makeAbsolutePath("t.png", "/proj").generic_string(), "/proj/t.png");
    EXPECT_EQ(utils::makeAbsolutePath("/x.png", "/proj").generic_string(), "/x.png");
    EXPECT_EQ(utils::makeAbsolutePath("textures\\t.png", "/proj").generic_string(), "/proj/textures/t.png");
    EXPECT_EQ(utils::makeAbsolutePath("../t.png", "/proj/fx").generic_string(), "/proj/fx/../t.png");
}

TEST_F(PathQueries, ReadTheDisk)
{
    const fs::path file = touch("tex/Frame.png");
    const fs::path dir = root / "tex";

    EXPECT_TRUE(utils::isDirectory(dir));
    EXPECT_FALSE(utils::isDirectory(file));
    EXPECT_FALSE(utils::isDirectory(root / "missing"));
    EXPECT_FALSE(utils::isDirectory(file / "below-a-file")); // status fails: not a directory
    EXPECT_TRUE(utils::isRegularFile(file));
    EXPECT_FALSE(utils::isRegularFile(dir));
    EXPECT_FALSE(utils::isRegularFile(root / "missing"));

    EXPECT_EQ(utils::canonicalPath("tex/../tex/Frame.png", root), file);
    EXPECT_EQ(utils::canonicalPath(file, "/elsewhere"), file);
    EXPECT_FALSE(utils::canonicalPath("tex/none.png", root));
    EXPECT_FALSE(utils::canonicalPath("tex/Frame.png/x", root));
    TestFiles::makeLink(dir, root / "link");
    EXPECT_EQ(utils::canonicalPath("link/Frame.png", root), file);

    EXPECT_TRUE(utils::existsWithExactCase(file));
    EXPECT_TRUE(utils::existsWithExactCase(dir));
    EXPECT_FALSE(utils::existsWithExactCase(root / "tex/frame.png"));
    EXPECT_FALSE(utils::existsWithExactCase(root / "tex/missing.png"));
    // Listed through a link, the spelling differs from the canonical path.
    EXPECT_FALSE(utils::existsWithExactCase(root / "link/Frame.png"));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_FALSE(utils::existsWithExactCase("Frame.png"));
    fs::current_path(cwd);
}

TEST(FilePattern, ParsesNames)
{
    const struct {
        const char* name;
        const char* prefix;
        const char* extension;
        bool numbered;
    } cases[] = {
        {"frame0012.png", "frame", ".png", true},
        {"0001.tga", "", ".tga", true},
        {"logo.png", "logo", ".png", false},
        {"shot12", "shot", "", true},
        {"a.b12.png", "a.b", ".png", true},
        {".png", "", "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        const utils::FilePattern p = utils::parseFilePattern(c.name);
        EXPECT_EQ(p.prefix, c.prefix) << c.name;
        EXPECT_EQ(p.extension, c.extension) << c.name;
        EXPECT_EQ(p.numbered, c.numbered) << c.name;
    }
}

TEST(FilePattern, FitsOnlyDigitsBetweenPrefixAndExtension)
{
    EXPECT_TRUE(utils::fitsFilePattern("img_07.png", "img_", ".png"));
    EXPECT_TRUE(utils::fitsFilePattern("12", "", ""));
    EXPECT_FALSE(utils::fitsFilePattern("img_.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_08.PNG", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_0a.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("IMG_01.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_01.png.bak", "img_", ".png"));
}

TEST(FilePattern, MatchesSequences)
{
    const std::vector<std::string> names = {"img_10.png", "img_07.png", "img_7.png",  "img_.png",
                                            "img_08.PNG", "other_01.png", "img_9.png"};
    const auto frames = utils::matchFilePattern("img_07.png", names);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(std::set<std::string>(frames.begin(), frames.begin() + 2), (std::set<std::string>{"img_07.png", "img_7.png"}));
    EXPECT_EQ(frames[2], "img_9.png");
    EXPECT_EQ(frames[3], "img_10.png");

    EXPECT_EQ(utils::matchFilePattern("logo.png", {"a.png", "logo.png"}), std::vector<std::string>{"logo.png"});
    EXPECT_TRUE(utils::matchFilePattern("logo.png", {"a.png", "Logo.png"}).empty());
    EXPECT_TRUE(utils::matchFilePattern("f1.png", {}).empty());
}

} // namespace PathHelpersTests

// ---- Reading and writing files ----

namespace FileIoTests {

namespace fs = boost::filesystem;

// A folder of its own under the temporary directory, removed with the fixture.
class FileIo : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path()
            / ("file_io_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::makeFolders(folder_);
    }
    void TearDown() override { TestFiles::removeAll(folder_); }

    fs::path folder_;
};

TEST_F(FileIo, ReadWholeFileGivesEveryByteOrSaysWhyNot)
{
    // More than one read's worth, with every byte value.
    std::string content;
    for (int i = 0; i < 200000; ++i) {
        content.push_back(static_cast<char>(i * 7));
    }
    TestFiles::writeFile(folder_ / "data", content);
    std::string error = "untouched";
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(folder_ / "data", &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    EXPECT_EQ(error, "untouched");

    TestFiles::writeFile(folder_ / "empty", "");
    ASSERT_TRUE(utils::readWholeFile(folder_ / "empty"));
    EXPECT_TRUE(utils::readWholeFile(folder_ / "empty")->empty());

    const struct {
        const char* name;
        fs::path path;
        std::string error;
    } failures[] = {
        {"missing", folder_ / "missing", "No such file or directory"},
        // A folder opens for reading; it must still fail, and without an exception.
        {"folder", folder_, "Is a directory"},
        {"below a file", folder_ / "data" / "x", "Not a directory"},
        {"device", "/dev/null", utils::NotRegularFileText},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        error.clear();
        EXPECT_FALSE(utils::readWholeFile(f.path, &error));
        EXPECT_EQ(error, f.error);
        EXPECT_FALSE(utils::readWholeFile(f.path)) << "without a place for the message";
    }
}

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What is not a regular file is refused without waiting on it, and nothing larger than the bound
// is read.
TEST_F(FileIo, OnlyRegularFilesWithinTheBoundAreRead)
{
    UtilsTesting::FifoGuard fifo(folder_ / "pipe");
    TestFiles::writeFile(folder_ / "data", "0123456789");
    TestFiles::makeLink(folder_ / "pipe", folder_ / "pipe-link");
    TestFiles::makeLink(folder_ / "data", folder_ / "data-link");

    const struct {
        const char* name;
        fs::path path;
        bool opens;
    } cases[] = {
        {"file", folder_ / "data", true},  {"link to a file", folder_ / "data-link", true},
        {"FIFO", folder_ / "pipe", false}, {"link to a FIFO", folder_ / "pipe-link", false},
        {"device", "/dev/null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const int fd = utils::openRegularFile(c.path, &error);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            char first = 0;
            EXPECT_EQ(::read(fd, &first, 1), 1) << "reads block as usual";
            ::close(fd);
        } else {
            EXPECT_EQ(error, utils::NotRegularFileText);
        }
        error.clear();
        EXPECT_EQ(bool(utils::readWholeFile(c.path, &error)), c.opens);
        EXPECT_EQ(error.empty(), c.opens) << error;
    }

    EXPECT_EQ(fifo.readerOpens(), 0) << "what is not a regular file is never opened";

    std::string error;
    ASSERT_TRUE(utils::readWholeFile(folder_ / "data", &error, 10));
    EXPECT_FALSE(utils::readWholeFile(folder_ / "data", &error, 9));
    EXPECT_EQ(error, "Larger than 9 bytes");
}

// The names in the folder, sorted (hidden ones too: a temporary file left behind shows).
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the calling thread meet a file system that knows no exchange and no rename that keeps a
// name (some network ones): renameat2 with either refuses with EINVAL; without hard links, link
// refuses with EPERM too. For that thread alone, until it ends; false where no system call filter
// can be set.
bool refuseRenameFlagsOnThisThread(bool noHardLinks)
{
#if defined(__x86_64__)
    constexpr uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#ifdef __NR_link
    constexpr uint32_t LinkCall = __NR_link;
#else
    constexpr uint32_t LinkCall = __NR_linkat;
#endif
    const uint32_t atLink = noHardLinks ? (SECCOMP_RET_ERRNO | EPERM) : SECCOMP_RET_ALLOW;
    // The flags are renameat2's fifth argument; its low word comes first on these machines.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 4 * sizeof(uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE | RENAME_NOREPLACE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LinkCall, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, atLink),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A write puts its file in place only over the file it began over, or the one its caller saw, and
// where there was none only while the name is free: another process's rename, removal or
// replacement of the file, or a new file at its name, found as the write begins or between the
// temporary file's write and its placing, refuses the write and is left as it stands. No temporary
// file stays behind. The same holds where the file system has no exchange: the file is renamed over
// the one the write began over once that is seen in place.
TEST_F(FileIo, AWriteReplacesOnlyTheFileItBeganOverOrItsCallerSaw)
{
    // What the caller says it saw at the path: nothing said, the file there, another file, or none.
    enum class Saw { Unsaid, TheFile, Another, Nothing };
    struct Row {
        const char* what;
        // The folder before the write ("fx" the path written).
        std::function<void(const fs::path& folder)> before;
        Saw saw;
        // As the file is put in place, as another process would.
        std::function<void(const fs::path& folder)> meanwhile;
        const char* error;   // nullptr: written
        const char* fxHolds; // nullptr: nothing at the path afterwards
        std::vector<std::string> names;
    };
    const auto old = [](const fs::path& d) { TestFiles::writeFile(d / "fx", "old"); };
    const auto none = [](const fs::path&) {};
    const auto theirs = [](const fs::path& d) {
        TestFiles::writeFile(d / "theirs", "theirs");
        TestFiles::rename(d / "theirs", d / "fx");
    };
    const std::vector<std::string> fx{"fx"};
    const Row rows[] = {
        {"replaces the file", old, Saw::Unsaid, none, nullptr, "new", fx},
        {"makes a new file", none, Saw::Unsaid, none, nullptr, "new", fx},
        {"the file renamed meanwhile", old, Saw::Unsaid,
         [](const fs::path& d) { TestFiles::rename(d / "fx", d / "Renamed"); }, utils::MovedWhileWritingText, nullptr,
         {"Renamed"}},
        {"the file removed meanwhile", old, Saw::Unsaid, [](const fs::path& d) { TestFiles::remove(d / "fx"); },
         utils::MovedWhileWritingText, nullptr, {}},
        {"the file replaced by another meanwhile", old, Saw::Unsaid, theirs, utils::ReplacedWhileWritingText, "theirs",
         fx},
        {"a new file, another made at its name meanwhile", none, Saw::Unsaid,
         [](const fs::path& d) { TestFiles::writeFile(d / "fx", "theirs"); }, utils::TakenWhileWritingText, "theirs",
         fx},
        {"the file the caller saw", old, Saw::TheFile, none, nullptr, "new", fx},
        {"the file the caller saw, replaced meanwhile", old, Saw::TheFile, theirs, utils::ReplacedWhileWritingText,
         "theirs", fx},
        {"another file than the caller saw", old, Saw::Another, none, utils::ReplacedWhileWritingText, "old", fx},
        {"the file the caller saw, gone before the write", none, Saw::Another, none, utils::MovedWhileWritingText,
         nullptr, {}},
        {"a file where the caller saw none", old, Saw::Nothing, none, utils::TakenWhileWritingText, "old", fx},
        {"no file, as the caller saw", none, Saw::Nothing, none, nullptr, "new", fx},
        // The link is replaced, never followed (a writer that keeps links writes to what it leads to).
        {"a link at the path",
         [](const fs::path& d) {
             TestFiles::writeFile(d / "real", "old");
             TestFiles::makeLink("real", d / "fx");
         },
         Saw::Unsaid, none, nullptr, "new", {"fx", "real"}},
    };
    const auto writeEachRow = [&](const fs::path& base) {
        TestFiles::makeFolders(base);
        int index = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const fs::path folder = base / std::to_string(index++);
            TestFiles::makeFolders(folder);
            row.before(folder);
            const fs::path fx = folder / "fx";
            utils::ExpectedFile expected;
            switch (row.saw) {
            case Saw::Unsaid: break;
            case Saw::TheFile: expected = utils::ExpectedFile::seenAs(utils::fileIdentity(fx)); break;
            case Saw::Another: expected = utils::ExpectedFile::seenAs(utils::fileIdentity(folder_ / "other")); break;
            case Saw::Nothing: expected = utils::ExpectedFile::seenAs(boost::none); break;
            }
            const boost::optional<utils::FileIdentity> began = utils::fileIdentity(fx);
            // What stands at the path once the other process has acted.
            boost::optional<utils::FileIdentity> standing = began;
            int placings = 0;
            const auto hook = utils::hookPlacing([&](const fs::path& path) {
                ++placings;
                if (path == fx) {
                    row.meanwhile(folder);
                    standing = utils::fileIdentity(fx);
                }
            });
            const std::string bytes = "new";
            std::string error;
            EXPECT_EQ(utils::writeFileAtomically(fx, bytes.data(), bytes.size(), &error, expected),
                      row.error == nullptr);
            EXPECT_EQ(error, row.error ? row.error : "");
            EXPECT_EQ(namesIn(folder), row.names) << "no temporary file left";
            if (row.fxHolds) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fx)));
                EXPECT_EQ(contentOf(fx), row.fxHolds);
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(fx)));
            }
            if (row.error) {
                EXPECT_TRUE(utils::fileIdentity(fx) == standing) << "what stands at the path is left as it stands";
            } else {
                EXPECT_EQ(placings, 1);
                EXPECT_FALSE(utils::fileIdentity(fx) == began) << "a new file";
            }
        }
        EXPECT_EQ(contentOf(base / "12" / "real"), "old") << "what the link led to is untouched";
    };
    TestFiles::writeFile(folder_ / "other", "other");
    writeEachRow(folder_ / "here");

    // The same on file systems that refuse an exchange and a rename that keeps a name (EINVAL), and
    // their hard links too (EPERM), as the writing thread finds them.
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "a file system without exchanges" : "a file system without exchanges or hard links");
        bool filtered = false;
        std::thread writer([&] {
            filtered = refuseRenameFlagsOnThisThread(!hardLinks);
            if (filtered) {
                writeEachRow(folder_ / (hardLinks ? "no exchange" : "no links"));
            }
        });
        writer.join();
        if (!filtered) {
            GTEST_SKIP() << "no system call filter can be set here";
        }
    }
}

// A copy takes only a regular file, and its destination receives the whole copy or nothing: the
// destination's name is replaced or, without overwrite, kept.
// A rename keeps a folder's identity; a folder that took a removed one's inode is another folder.
TEST_F(FileIo, AnIdentityFollowsARenameAndNeverPassesToTheNextFolderOfTheSameInode)
{
    const fs::path first = folder_ / "first";
    TestFiles::makeFolders(first);
    const boost::optional<utils::FileIdentity> held = utils::fileIdentity(first);
    ASSERT_TRUE(held && held->directory);
    TestFiles::rename(first, folder_ / "renamed");
    EXPECT_TRUE(utils::fileIdentity(folder_ / "renamed") == held);
    if (held->birthNs == 0) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    TestFiles::remove(folder_ / "renamed");
    // The system hands the freed inode to a folder made soon after, mostly the next one. Birth
    // times follow the kernel's coarse clock: a folder made within the same tick cannot be told
    // apart, so one is removed again (freeing the inode once more) until the clock has moved on.
    int reused = 0;
    int sameTick = 0;
    for (int i = 0; i < 100000 && reused == 0; ++i) {
        const fs::path next = folder_ / ("next" + std::to_string(i));
        TestFiles::makeFolders(next);
        const boost::optional<utils::FileIdentity> made = utils::fileIdentity(next);
        ASSERT_TRUE(made);
        if (made->device != held->device || made->inode != held->inode) {
            continue;
        }
        if (made->birthNs == held->birthNs) {
            ++sameTick;
            TestFiles::remove(next);
            continue;
        }
        ++reused;
        EXPECT_FALSE(made == held) << "a new folder of a removed one's inode";
    }
    if (reused == 0) {
        GTEST_SKIP() << "no inode was handed on at a later birth time (" << sameTick << " within the same tick)";
    }
}

TEST_F(FileIo, CopyRegularFileCopiesOnlyRegularFiles)
{
    UtilsTesting::FifoGuard fifo(folder_ / "pipe");
    UtilsTesting::FifoGuard destinationFifo(folder_ / "pipe-out");
    TestFiles::writeFile(folder_ / "data", "new bytes");
    TestFiles::writeFile(folder_ / "old", "old");
    TestFiles::setPermissions(folder_ / "data", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                                    | std::filesystem::perms::group_read);

    const struct {
        const char* name;
        fs::path source;
        fs::path destination;
        bool overwrite;
        std::string error;
        std::string content;
    } cases[] = {
        {"to a new name", folder_ / "data", folder_ / "copy", false, "", "new bytes"},
        {"over a file", folder_ / "data", folder_ / "old", true, "", "new bytes"},
        {"over a FIFO", folder_ / "data", folder_ / "pipe-out", true, "", "new bytes"},
        {"from a FIFO", folder_ / "pipe", folder_ / "from-pipe", true, utils::NotRegularFileText, ""},
        {"from a device", "/dev/null", folder_ / "from-device", true, utils::NotRegularFileText, ""},
        {"from a folder", folder_, folder_ / "from-folder", true, "Is a directory", ""},
        {"missing", folder_ / "missing", folder_ / "from-missing", true, "No such file or directory", ""},
        {"into a missing folder", folder_ / "data", folder_ / "no" / "copy", true, "No such file or directory", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(utils::copyRegularFile(c.source, c.destination, c.overwrite, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.destination)));
            EXPECT_EQ(contentOf(c.destination), c.content);
            EXPECT_EQ(fs::status(c.destination).permissions() & fs::perms::all_all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.destination)));
        }
    }

    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    EXPECT_EQ(destinationFifo.readerOpens(), 0);

    // Without overwrite an existing name keeps its file.
    TestFiles::writeFile(folder_ / "kept", "kept");
    std::string error;
    EXPECT_FALSE(utils::copyRegularFile(folder_ / "data", folder_ / "kept", false, &error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(contentOf(folder_ / "kept"), "kept");

    // Nothing but the copies is left in the folder: no temporary file.
    int entries = 0;
    for (fs::directory_iterator it(folder_); it != fs::directory_iterator(); ++it) {
        ++entries;
    }
    EXPECT_EQ(entries, 6) << "data, old, copy, kept and the two FIFOs, one of them now a file";
}

// A copy is bounded as a read is: a sparse file of 20 GB, which holds no block, is refused before
// anything is written; a copy that its progress stops or that fails leaves nothing behind.
TEST_F(FileIo, CopyRegularFileIsBoundedAndLeavesNothingWhenItFails)
{
    const fs::path sparse = folder_ / "x.png";
    TestFiles::writeFile(sparse, "");
    TestFiles::resize(sparse, std::uintmax_t(20) << 30);
    TestFiles::writeFile(folder_ / "small", std::string(200000, 's'));

    int heard = 0;
    const utils::CopyProgress count = [&heard](uint64_t, uint64_t) { return ++heard > 0; };
    const utils::CopyProgress stopAtHalf = [](uint64_t copied, uint64_t total) { return copied * 2 < total; };
    const struct {
        const char* name;
        fs::path source;
        uint64_t maxBytes;
        const utils::CopyProgress* progress;
        std::string error;
    } cases[] = {
        {"sparse, over the default bound", sparse, utils::MaxReadFileBytes, &count,
         "Larger than " + std::to_string(utils::MaxReadFileBytes) + " bytes"},
        {"over a bound of its own", folder_ / "small", 199999, &count, "Larger than 199999 bytes"},
        {"stopped half-way", folder_ / "small", utils::MaxReadFileBytes, &stopAtHalf, utils::CopyStoppedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard = 0;
        const fs::path destination = folder_ / "out" / c.source.filename();
        TestFiles::makeFolders(destination.parent_path());
        std::string error;
        EXPECT_FALSE(utils::copyRegularFile(c.source, destination, true, &error, c.maxBytes, *c.progress));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(heard, 0) << "refused before the first byte";
        EXPECT_TRUE(fs::is_empty(destination.parent_path())) << "no copy and no temporary file left";
    }

    // Within the bound every chunk is heard, the last one at the whole size.
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    EXPECT_TRUE(utils::copyRegularFile(folder_ / "small", folder_ / "copy", false, nullptr, 200000,
                                       [&steps](uint64_t copied, uint64_t total) {
                                           steps.emplace_back(copied, total);
                                           return true;
                                       }));
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), std::make_pair(uint64_t(0), uint64_t(200000)));
    EXPECT_EQ(steps.back(), std::make_pair(uint64_t(200000), uint64_t(200000)));
    EXPECT_EQ(fs::file_size(folder_ / "copy"), 200000u);
}

// Another program's input goes into a new file of the temporary folder that only the editor's
// user may read, and goes with it; nothing else is removed in its name.
TEST_F(FileIo, TemporaryFilesAreNewOwnedByTheUserAndRemovedAlone)
{
    const std::string bytes = "the effect's bytes";
    const boost::optional<fs::path> made = utils::writeTemporaryFile(bytes.data(), bytes.size());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent_path(), fs::temp_directory_path());
    EXPECT_EQ(fs::status(*made).permissions(), fs::owner_read | fs::owner_write);
    const boost::optional<std::vector<uint8_t>> read = utils::readWholeFile(*made);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
    const boost::optional<fs::path> other = utils::writeTemporaryFile(bytes.data(), bytes.size());
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *made) << "each call a file of its own";

    // Only such a file is removed: not one elsewhere, nor one of another name in the folder.
    const fs::path mine = folder_ / "0000-0000-0000-0000";
    TestFiles::writeFile(mine.string(), "kept");
    utils::removeTemporaryFile(mine);
    EXPECT_TRUE(fs::exists(mine));
    utils::removeTemporaryFile(*made);
    utils::removeTemporaryFile(*other);
    EXPECT_FALSE(fs::exists(*made));
    EXPECT_FALSE(fs::exists(*other));
}

// A temporary file of a write tells whether its writer still writes: held while the write goes on,
// abandoned once a writer was killed half-way (the system dropped its hold), whatever its age.
TEST_F(FileIo, ATemporaryFileTellsWhetherItsWriterStillWrites)
{
    const fs::path target = folder_ / "fx.cved";
    {
        UtilsTesting::WriteInProgress writing(target);
        ASSERT_FALSE(writing.temporary().empty());
        EXPECT_EQ(utils::temporaryWriteState(writing.temporary()), utils::TemporaryWrite::InProgress);
        EXPECT_TRUE(writing.finish());
        EXPECT_FALSE(fs::exists(writing.temporary())) << "in place";
        EXPECT_EQ(contentOf(target), "bytes being written");
    }

    // A writer killed half-way: its temporary file stays, and nobody holds it.
    TestFiles::writeFile(folder_ / "source", std::string(200000, 's'));
    const pid_t writer = ::fork();
    if (writer == 0) {
        utils::copyRegularFile(folder_ / "source", target, true, nullptr, utils::MaxReadFileBytes,
                               [](uint64_t copied, uint64_t) {
                                   if (copied > 0) {
                                       ::raise(SIGKILL);
                                   }
                                   return true;
                               });
        ::_exit(0);
    }
    ASSERT_GT(writer, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder_), end; it != end; ++it) {
        if (utils::atomicWriteTarget(it->path()) == target) {
            left.push_back(it->path());
        }
    }
    ASSERT_EQ(left.size(), 1u) << "the killed write left its temporary file";
    EXPECT_EQ(utils::temporaryWriteState(left[0]), utils::TemporaryWrite::Abandoned);
    EXPECT_EQ(contentOf(target), "bytes being written") << "the file it was to replace is whole";

    EXPECT_EQ(utils::temporaryWriteState(folder_ / ".gone.cved.AbC123"), utils::TemporaryWrite::Unknown);
}

} // namespace FileIoTests

// ---- Claims on files ----

namespace FileClaimTests {

namespace fs = boost::filesystem;

class FileClaim : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path()
            / ("file_claim_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::makeFolders(folder_);
        lock_ = folder_ / "fx.autosave.lock";
    }
    void TearDown() override { TestFiles::removeAll(folder_); }

    fs::path folder_;
    fs::path lock_;
};

// A claim holds while it lives, against every other claim (of this process too), and names its
// owner; once released it is stale and anyone takes it.
TEST_F(FileClaim, HoldsWhileItLivesAndNamesItsOwner)
{
    EXPECT_FALSE(utils::FileClaim::holder(lock_)) << "nobody's";
    const utils::ClaimOwner other{"elsewhere", 4242, "boot:17"};
    {
        utils::FileClaim::Taking taken = utils::FileClaim::take(lock_, other);
        ASSERT_EQ(taken.outcome, utils::FileClaim::Outcome::Taken) << taken.error;
        EXPECT_EQ(utils::FileClaim::holder(lock_).value_or(utils::ClaimOwner()), other);
        const utils::FileClaim::Taking second = utils::FileClaim::take(lock_);
        EXPECT_EQ(second.outcome, utils::FileClaim::Outcome::HeldByOther);
        EXPECT_EQ(second.holder, other);
        EXPECT_EQ(other.describe(), "process 4242 on elsewhere");
    }
    EXPECT_TRUE(fs::exists(lock_)) << "a released claim leaves its lock file";
    EXPECT_FALSE(utils::FileClaim::holder(lock_)) << "stale";
    utils::FileClaim::Taking mine = utils::FileClaim::take(lock_);
    ASSERT_EQ(mine.outcome, utils::FileClaim::Outcome::Taken);
    EXPECT_EQ(utils::FileClaim::holder(lock_).value_or(utils::ClaimOwner()), utils::ClaimOwner::self());
    EXPECT_EQ(utils::ClaimOwner::self().pid, ::getpid());
    EXPECT_FALSE(utils::ClaimOwner::self().started.empty());
}

// The claim of a program that was killed is stale at once: the system dropped its lock.
TEST_F(FileClaim, AKilledOwnersClaimIsStale)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t owner = ::fork();
    if (owner == 0) {
        ::close(ready[0]);
        const utils::FileClaim::Taking taken = utils::FileClaim::take(lock_);
        const char held = taken.outcome == utils::FileClaim::Outcome::Taken ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(owner, 0);
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
    const boost::optional<utils::ClaimOwner> running = utils::FileClaim::holder(lock_);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->pid, owner);
    EXPECT_EQ(utils::FileClaim::take(lock_).outcome, utils::FileClaim::Outcome::HeldByOther);

    ::kill(owner, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    EXPECT_FALSE(utils::FileClaim::holder(lock_));
    EXPECT_EQ(utils::FileClaim::take(lock_).outcome, utils::FileClaim::Outcome::Taken);
}

// A lock file that is a link or no regular file is never claimed through.
TEST_F(FileClaim, OnlyARegularFileIsALockFile)
{
    TestFiles::makeLink(folder_ / "elsewhere", lock_);
    EXPECT_EQ(utils::FileClaim::take(lock_).outcome, utils::FileClaim::Outcome::Failed);
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere")) << "nothing made through the link";
    TestFiles::remove(lock_);
    TestFiles::makeFolders(lock_);
    const utils::FileClaim::Taking folder = utils::FileClaim::take(lock_);
    EXPECT_EQ(folder.outcome, utils::FileClaim::Outcome::Failed);
    EXPECT_FALSE(folder.error.empty());
    EXPECT_FALSE(utils::FileClaim::holder(lock_));
}

// A claim is a new file put in place beside what bore the name: a lock file that is a second
// name of a file elsewhere (a hard link) is replaced, and that file keeps what it held; a stale
// lock file is replaced alike; nothing is left beside.
TEST_F(FileClaim, IsANewFilePutInPlaceNeverWrittenThroughWhatBoreTheName)
{
    const fs::path victim = folder_ / "victim.txt";
    {
        TestFiles::writeFile(victim, "the user's own");
    }
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"a hard link to a file elsewhere", [&] { TestFiles::makeHardLink(victim, lock_); }},
        {"a stale claim", [&] { utils::FileClaim::take(lock_, utils::ClaimOwner{"elsewhere", 4242, "boot:17"}); }},
        {"no lock file", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFiles::remove(lock_);
        c.prepare();
        utils::FileClaim::Taking taken = utils::FileClaim::take(lock_);
        ASSERT_EQ(taken.outcome, utils::FileClaim::Outcome::Taken) << taken.error;
        EXPECT_EQ(utils::FileClaim::holder(lock_).value_or(utils::ClaimOwner()), utils::ClaimOwner::self());
        std::ifstream in(victim.string());
        const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(held, "the user's own");
        EXPECT_FALSE(fs::equivalent(victim, lock_));
        std::vector<std::string> names;
        for (fs::directory_iterator it(folder_), end; it != end; ++it) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fx.autosave.lock", "victim.txt"})) << "nothing left beside";
    }
}

} // namespace FileClaimTests

// ---- CRC-framed files ----

namespace CrcFileTests {

// A folder of its own under the temporary directory, removed with the fixture.
class CrcFile : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path()
            / ("crc_file_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::makeFolders(folder_);
    }
    void TearDown() override { TestFiles::removeAll(folder_); }

    boost::filesystem::path file(const std::string& name) const { return (folder_ / name).string(); }

    static std::string contents(const boost::filesystem::path& path)
    {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

std::string framed(const std::string& payload)
{
    const uint32_t crc = utils::crc32(payload.data(), static_cast<uint32_t>(payload.size()));
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    }
    return bytes + payload;
}

std::string rest(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CrcFile, WriteReadAndVerify)
{
    std::mt19937 rng(11);
    std::string big(100000, '\0');
    for (char& c : big) {
        c = static_cast<char>(rng());
    }
    for (const std::string& payload : {std::string(), std::string("project"), std::string("a\0b", 3), big}) {
        const auto path = file("framed.bin");
        ASSERT_TRUE(utils::writeFileWithCrc(path, payload.data(), static_cast<uint32_t>(payload.size())));
        EXPECT_EQ(contents(path), framed(payload));
        EXPECT_EQ(utils::readStoredCrc(path), utils::crc32(payload.data(), static_cast<uint32_t>(payload.size())));

        std::ifstream in(path.string(), std::ios::binary);
        EXPECT_TRUE(utils::verifyCrc(in));
        EXPECT_EQ(rest(in), payload);
    }
}

TEST_F(CrcFile, DamagedAndShortStreams)
{
    std::string damaged = framed("some payload");
    damaged[7] ^= 0x10;
    std::istringstream in(damaged);
    EXPECT_FALSE(utils::verifyCrc(in));
    EXPECT_EQ(rest(in), damaged.substr(4));

    struct Case {
        std::string bytes;
        bool verifies;
    };
    const Case cases[] = {
        {std::string("\x01\x02\x03", 3), false},
        {std::string(), false},
        {std::string(4, '\0'), true}, // the CRC-32 of nothing is 0
        {std::string("\x00\x00\x00\x01", 4), false},
    };
    for (const Case& c : cases) {
        std::istringstream s(c.bytes);
        EXPECT_EQ(utils::verifyCrc(s), c.verifies) << c.bytes.size();
        EXPECT_EQ(utils::readStoredCrc(s).has_value(), c.bytes.size() >= 4);
    }

    // Reading the stored value starts from the beginning, wherever the stream stands.
    std::istringstream moved(framed("xyz"));
    moved.seekg(5);
    EXPECT_EQ(utils::readStoredCrc(moved), utils::crc32("xyz", 3));

    TestFiles::writeFile(file("short.bin").string(), "ab");
    EXPECT_FALSE(utils::readStoredCrc(file("short.bin")));
    EXPECT_FALSE(utils::readStoredCrc(file("missing.bin")));

    // Only a regular file is read: a FIFO holding a framed value is never opened.
    {
        UtilsTesting::FifoGuard fifo(file("pipe.bin"), framed("xyz"));
        EXPECT_FALSE(utils::readStoredCrc(file("pipe.bin")));
        EXPECT_EQ(fifo.readerOpens(), 0);
    }
}

TEST_F(CrcFile, FailedWritesAreReported)
{
    EXPECT_FALSE(utils::writeFileWithCrc(file("no/such/folder/x.bin"), "abc", 3));
    // A full device accepts the open and fails the writes: that is not a saved file.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_FALSE(utils::writeFileWithCrc("/dev/full", "abc", 3));
    std::ofstream stream("/dev/full", std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    utils::writeWithCrc(stream, "abc", 3);
    EXPECT_TRUE(stream.fail());
    EXPECT_FALSE(stream.is_open());
}

} // namespace CrcFileTests

// ---- JSON documents ----

namespace JsonTests {

rapidjson::Document parse(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The message of the JsonException that `call` throws, or "<no throw>".
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const rapidjson::JsonException& e) {
        return e.message;
    }
    return "<no throw>";
}

TEST(Json, ReturnsTypedValues)
{
    const auto doc = parse(R"({"result":"OK","n":2,"big":3000000000,"d":2.0,"f":0.5,"neg":-7,"t":true,"no":false})");
    EXPECT_STREQ(utils::getJsonString(doc, "result"), "OK");
    EXPECT_EQ(utils::getJsonFloat(doc, "n"), 2.0f);
    EXPECT_EQ(utils::getJsonInt(doc, "n"), 2);
    EXPECT_EQ(utils::getJsonInt(doc, "d"), 2);
    EXPECT_EQ(utils::getJsonInt(doc, "neg"), -7);
    EXPECT_EQ(utils::getJsonFloat(doc, "big"), 3e9f);
    EXPECT_EQ(utils::getJsonFloat(doc, "f"), 0.5f);
    EXPECT_TRUE(utils::getJsonBool(doc, "t"));
    EXPECT_FALSE(utils::getJsonBool(doc, "no"));
    ASSERT_NE(utils::findJsonValue(doc, "result"), nullptr);
    EXPECT_TRUE(utils::findJsonValue(doc, "result")->IsString());
}

TEST(Json, ReportsMissingAndMistypedMembers)
{
    const auto doc = parse(R"({"result":"OK","nul":null,"f":2.5,"big":3000000000,"n":1})");
    const auto empty = parse("{}");
    const auto array = parse(R"(["auth_key"])");

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"bool of a string", [&] { utils::getJsonBool(doc, "result"); }, R"(Value "result" has wrong type)"},
        {"string of empty", [&] { utils::getJsonString(empty, "auth_key"); }, R"(Can't find "auth_key" value)"},
        {"names are case-sensitive", [&] { utils::getJsonString(doc, "Result"); }, R"(Can't find "Result" value)"},
        {"null bool", [&] { utils::getJsonBool(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null float", [&] { utils::getJsonFloat(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null int", [&] { utils::getJsonInt(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"null string", [&] { utils::getJsonString(doc, "nul"); }, R"(Value "nul" has wrong type)"},
        {"string of a number", [&] { utils::getJsonString(doc, "n"); }, R"(Value "n" has wrong type)"},
        {"int of a fraction", [&] { utils::getJsonInt(doc, "f"); }, R"(Value "f" has wrong type)"},
        {"int beyond int", [&] { utils::getJsonInt(doc, "big"); }, R"(Value "big" has wrong type)"},
        {"name kept unescaped", [&] { utils::getJsonInt(empty, "a\"b"); }, R"(Can't find "a"b" value)"},
        {"array has no members", [&] { utils::getJsonString(array, "auth_key"); }, R"(Can't find "auth_key" value)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.call), c.message) << c.what;
    }

    EXPECT_EQ(utils::findJsonValue(empty, "auth_key"), nullptr);
    EXPECT_EQ(utils::findJsonValue(array, "auth_key"), nullptr);
    ASSERT_NE(utils::findJsonValue(doc, "nul"), nullptr);
    EXPECT_TRUE(utils::findJsonValue(doc, "nul")->IsNull());
}

} // namespace JsonTests

// ---- Running programs ----

namespace ExecTests {

using utils::Exec;

std::string failureOf(const char* command, const char* workingDirectory = nullptr)
{
    try {
        Exec::exec(command, workingDirectory);
    } catch (const Exec::Exception& e) {
        return e.what();
    }
    return "<no throw>";
}

TEST(Exec, CapturesOutputAndExitCode)
{
    using namespace std::string_literals;
    const struct {
        const char* command;
        std::string output;
        int exitCode;
    } cases[] = {
        {R"(sh -c "exit 0")", "", 0},
        {R"(sh -c "printf x; exit 3")", "x", 3},
        {R"(sh -c "printf err >&2")", "err", 0},
        {R"(sh -c "printf a; printf b >&2; printf c")", "abc", 0},
        {R"(sh -c "printf 'a\r\nb\0c\377'")", "a\r\nb\0c\377"s, 0},
        {"readlink /proc/self/fd/0", "/dev/null\n", 0},
        {R"(sh -c "kill -9 $$")", "", 128 + 9},
        {R"(sh -c "kill -TERM $$")", "", 128 + 15},
        {R"(sh -c "kill -SEGV $$")", "", 128 + 11},
        {R"(/bin/sh -c "printf '%s|' \"$@\"" sh --effect="/tmp/a b.cved" --name="v")", "--effect=/tmp/a b.cved|--name=v|", 0},
    };
    for (const auto& c : cases) {
        const Exec::Result r = Exec::exec(c.command);
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command;
    }
}

TEST(Exec, ReadsBeyondThePipeBuffer)
{
    const Exec::Result r = Exec::exec("head -c 1048576 /dev/urandom");
    EXPECT_EQ(r.output.size(), 1048576u);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Exec, RunsInTheWorkingDirectory)
{
    const std::string dir = boost::filesystem::canonical(boost::filesystem::temp_directory_path()).string();
    EXPECT_EQ(Exec::exec("pwd", dir.c_str()).output, dir + "\n");
    EXPECT_EQ(Exec::exec("pwd").output, boost::filesystem::current_path().string() + "\n");
}

TEST(Exec, ReportsProcessesThatCannotStart)
{
    EXPECT_EQ(failureOf("/nonexistent/program --x"), "CreateProcess failed!");
    EXPECT_EQ(failureOf("no-such-program-on-the-path"), "CreateProcess failed!");
    EXPECT_EQ(failureOf("pwd", "/nonexistent/folder"), "CreateProcess failed!");
    EXPECT_EQ(failureOf(""), "CreateProcess failed!");
    EXPECT_EQ(failureOf("  \"\"  "), "CreateProcess failed!");
    static_assert(std::is_base_of_v<std::exception, Exec::Exception>);
}

TEST(Exec, ConcurrentCallsKeepTheirOutput)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mismatches] {
            const std::string command = "sh -c \"printf " + std::to_string(t) + "; exit " + std::to_string(t) + "\"";
            for (int i = 0; i < 10; ++i) {
                const Exec::Result r = Exec::exec(command.c_str());
                mismatches[t] += r.output != std::to_string(t) || r.exitCode != t;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(Exec, SplitsCommandLines)
{
    using Args = std::vector<std::string>;
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {R"("/opt/my tools/js.v1_0.exporter" --effect="/tmp/a b.cved" --scale="1.5")",
         {"/opt/my tools/js.v1_0.exporter", "--effect=/tmp/a b.cved", "--scale=1.5"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"(prog "a ""b"" c")", {"prog", "a \"b\" c"}},
        {R"(prog a\\\"b a\\"b c" a\b "")", {"prog", "a\\\"b", "a\\b c", "a\\b", ""}},
        {R"(prog \"x\")", {"prog", "\"x\""}},
        {R"("C:\dir\"x y)", {"C:\\dir\\x", "y"}},
        {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exec::splitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(Exec, SeparateStreamsKeepOutputAndErrorsApartWithArgumentsAsGiven)
{
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
        int exitCode;
    } cases[] = {
        {{"sh", "-c", "printf a; printf b >&2; printf c; exit 2"}, "ac", "b", 2},
        {{"sh", "-c", "printf '%s|' \"$@\"", "sh", "--effect=/tmp/a b.cved", "--name=\"v\"", ""},
         "--effect=/tmp/a b.cved|--name=\"v\"||", "", 0},
        {{"sh", "-c", "printf 'a\\r\\nb'"}, "a\r\nb", "", 0},
        {{"readlink", "/proc/self/fd/0"}, "/dev/null\n", "", 0},
        {{"sh", "-c", "kill -9 $$"}, "", "", 128 + 9},
    };
    for (const auto& c : cases) {
        const Exec::SeparateResult r = Exec::execSeparate(c.arguments);
        EXPECT_EQ(r.output, c.output) << c.arguments.back();
        EXPECT_EQ(r.errors, c.errors) << c.arguments.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.back();
    }
}

TEST(Exec, SeparateStreamsDrainBothPipesBeyondTheirBuffers)
{
    // Each stream gets more than a pipe holds, the errors first: reading one alone would block.
    const Exec::SeparateResult r = Exec::execSeparate(
        {"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2"});
    EXPECT_EQ(r.output.size(), 200000u);
    EXPECT_EQ(r.errors.size(), 400000u);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Exec, SeparateStreamsRunProgramsWhosePathHasBlanks)
{
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path()
        / boost::filesystem::unique_path("exec dir %%%%-%%%%");
    TestFiles::makeFolders(dir);
    const boost::filesystem::path program = dir / "my tool";
    {
        TestFiles::writeFile(program.string(), "#!/bin/sh\nprintf '%s' \"$1\"\n");
    }
    TestFiles::setPermissions(program, std::filesystem::perms::owner_all);
    const Exec::SeparateResult r = Exec::execSeparate({program.string(), "x y"}, dir.string().c_str());
    EXPECT_EQ(r.output, "x y");
    EXPECT_EQ(r.exitCode, 0);
    auto failure = [](const std::vector<std::string>& arguments) -> std::string {
        try {
            Exec::execSeparate(arguments);
        } catch (const Exec::Exception& e) {
            return e.what();
        }
        return "<no throw>";
    };
    EXPECT_EQ(failure({(dir / "missing").string()}), "CreateProcess failed!");
    EXPECT_EQ(failure({}), "CreateProcess failed!");
    TestFiles::removeAll(dir);
}

// What a program starts in the background goes once the program has exited, whether or not it
// holds the program's output: a post-export command must not leave a process behind, nor keep
// the caller waiting for one.
TEST(Exec, WhatTheProgramStartedEndsWithIt)
{
    const struct {
        const char* command;
        bool separate;
    } cases[] = {
        {R"(sh -c "sleep 1000 >/dev/null 2>&1 & echo $!")", false},
        {R"(sh -c "sleep 1000 & echo $!")", false},
        {R"(sh -c "sleep 1000 2>/dev/null & echo $!")", true},
    };
    for (const auto& c : cases) {
        const std::string output = c.separate ? Exec::execSeparate(Exec::splitCommandLine(c.command)).output
                                              : Exec::exec(c.command).output;
        const pid_t started = static_cast<pid_t>(std::stol(output));
        ASSERT_GT(started, 0) << c.command;
        // Waits for the end of the process without reaping it (it is not ours); a process
        // already gone has ended too.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, started, 0));
        if (fd < 0) {
            EXPECT_EQ(errno, ESRCH) << c.command;
            continue;
        }
        pollfd ended{fd, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 60000) == 1;
        EXPECT_TRUE(gone) << c.command << ": the background process still runs";
        if (!gone) {
            ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0); // not left behind by a failing check
        }
        ::close(fd);
    }
}

// run stops what would hold its caller for good: a program past its deadline, one that writes
// without end, one its caller stops; the result says which, and the output keeps the bound.
TEST(Exec, RunStopsTheProgramAtItsLimits)
{
    std::atomic<bool> stopped{true};
    std::atomic<bool> running{false};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Exec::Limits limits;
        bool timedOut;
        bool outputCut;
        bool stopped;
        std::string output;
    } cases[] = {
        {"within the limits", {"sh", "-c", "printf done"}, {60000, 100, &running}, false, false, false, "done"},
        {"past the deadline", {"sleep", "1000"}, {100, 0, nullptr}, true, false, false, ""},
        {"past the deadline, its child too", {"sh", "-c", "sleep 1000 & wait"}, {100, 0, nullptr}, true, false, false,
         ""},
        {"beyond the output bound", {"yes"}, {0, 100000, nullptr}, false, true, false, ""},
        {"stopped", {"sleep", "1000"}, {0, 0, &stopped}, false, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Exec::Result r = Exec::run(c.arguments, nullptr, c.limits);
        EXPECT_EQ(r.timedOut, c.timedOut);
        EXPECT_EQ(r.outputCut, c.outputCut);
        EXPECT_EQ(r.stopped, c.stopped);
        if (c.outputCut) {
            EXPECT_EQ(r.output.size(), 100000u);
            EXPECT_EQ(r.output.substr(0, 4), "y\ny\n");
        } else {
            EXPECT_EQ(r.output, c.output);
        }
        EXPECT_EQ(r.exitCode, c.timedOut || c.outputCut || c.stopped ? 128 + SIGKILL : 0);
    }
}

// The first process named so among the descendants of the root, breadth first; 0 if none.
pid_t descendantNamed(pid_t root, const std::string& name)
{
    std::vector<pid_t> queue{root};
    for (size_t next = 0; next < queue.size(); ++next) {
        const std::string pid = std::to_string(queue[next]);
        std::ifstream list("/proc/" + pid + "/task/" + pid + "/children");
        for (long child = 0; list >> child;) {
            const pid_t found = static_cast<pid_t>(child);
            std::ifstream comm("/proc/" + std::to_string(found) + "/comm");
            std::string own;
            if (std::getline(comm, own) && own == name) {
                return found;
            }
            queue.push_back(found);
        }
    }
    return 0;
}

// Finds the "sleep" that the caller's program started, kills the caller and waits (60 s at most)
// for the sleeper to end; one gone before it was looked at has ended too.
::testing::AssertionResult sleeperEndsWithKilledCaller(pid_t caller)
{
    pid_t sleeper = 0;
    for (int tries = 0; tries < 3000 && sleeper == 0; ++tries) {
        sleeper = descendantNamed(caller, "sleep");
        if (sleeper == 0) {
            ::poll(nullptr, 0, 10);
        }
    }
    const int fd = sleeper > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0)) : -1;
    const int openError = errno;
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    if (sleeper <= 0) {
        return ::testing::AssertionFailure() << "the program never ran";
    }
    if (fd < 0) {
        return openError == ESRCH ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure() << "pidfd_open failed: " << openError;
    }
    pollfd ended{fd, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 60000) == 1;
    if (!gone) {
        ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    }
    ::close(fd);
    return gone ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "what the program started outlives its caller";
}

// Nothing of a program outlives a caller that is killed while it waits for it: neither the
// program nor what the program started itself.
TEST(Exec, TheProgramAndWhatItStartedEndWhenItsCallerIsKilled)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the program", {"sleep", "1000"}},
        {"what it started", {"sh", "-c", "sleep 1000 & wait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller is the test's stand-in for the editor: a process of its own.
        const pid_t caller = ::fork();
        ASSERT_GE(caller, 0);
        if (caller == 0) {
            Exec::run(c.arguments, nullptr, {});
            // The program's end is not the caller's: it waits to be killed.
            for (;;) {
                ::pause();
            }
        }
        EXPECT_TRUE(sleeperEndsWithKilledCaller(caller));
    }
}

// A program started by another starter with the guard set up between its fork and its exec: its
// output pipe ends with the program (the watcher holds none of it), and nothing it started
// outlives a caller that is killed.
TEST(Exec, AGuardedChildOfAnotherStarterEndsWithItsCaller)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        const int callerPid = static_cast<int>(::getpid());
        const pid_t program = ::fork();
        if (program == 0) {
            Exec::guardChildProcess(callerPid);
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            ::execlp("sh", "sh", "-c", "sleep 1000 >/dev/null & echo started; exec 1>&-; wait",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        ::close(ends[1]);
        for (;;) {
            ::pause(); // killed by the test
        }
    }
    ::close(ends[1]);
    std::string output;
    char buffer[64];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    // The shell has closed its output and the sleeper never had it: the watcher holds none.
    EXPECT_EQ(output, "started\n");
    EXPECT_TRUE(sleeperEndsWithKilledCaller(caller));
}

// The watcher is no child of the program's: a program that waits for all its children is told
// at once that it has none.
TEST(Exec, AGuardedChildHasNoChildOfTheGuards)
{
    const int testPid = static_cast<int>(::getpid());
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        Exec::guardChildProcess(testPid);
        ::execlp("python3", "python3", "-c", "import os\ntry:\n    os.wait()\nexcept ChildProcessError:\n    exit(3)\n",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    ASSERT_GE(fd, 0);
    pollfd ended{fd, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 60000) == 1;
    ::close(fd);
    if (!gone) {
        ::kill(-program, SIGKILL);
    }
    int status = 0;
    ::waitpid(program, &status, 0);
    ::kill(-program, SIGKILL);
    EXPECT_TRUE(gone) << "the program waits for a child it did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

} // namespace ExecTests

} // namespace
