/*
 * Tests reading, opening and copying of regular files against a real folder that each test gets
 * for itself. The cases are mostly tables: a row names a path and the expected error text, and one
 * loop runs them. FIFOs stand in for files that could block their reader, and their guards count
 * whether anyone opened them. The copy tests also look at what is left in the folder afterwards,
 * since a failed copy must leave neither a destination nor a temporary file.
 */
#include "utils/io/file_io.h"

#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// A folder of its own under the temporary directory, removed with the fixture.
class FileIo : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs apart, which matters because some
        // tests count the entries of this folder.
        folder_ = fs::temp_directory_path()
            / ("file_io_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Set before each test and deleted with its whole content afterwards, so tests need not remove
    // what they create.
    fs::path folder_;
};

} // namespace

TEST_F(FileIo, ReadWholeFileGivesEveryByteOrSaysWhyNot)
{
    // More than one read's worth, with every byte value.
    std::string content;
    // 7 shares no factor with 256, so the low byte of i * 7 takes all 256 values before it
    // repeats. That includes zero bytes and line ends, which a text-mode read could change.
    for (int i = 0; i < 200000; ++i) {
        content.push_back(static_cast<char>(i * 7));
    }
    std::ofstream(folder_ / "data", std::ios::binary) << content;
    // A successful read must not write to the message, so the text set here has to survive the
    // call.
    std::string error = "untouched";
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(folder_ / "data", &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    EXPECT_EQ(error, "untouched");

    // An empty file gives a present but empty vector; an absent result is kept for failures.
    std::ofstream(folder_ / "empty", std::ios::binary).flush();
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
        // Clears the previous row's message, so that a call which sets none cannot pass with an
        // old one.
        error.clear();
        EXPECT_FALSE(utils::readWholeFile(f.path, &error));
        EXPECT_EQ(error, f.error);
        // The message pointer may be left out, and the failure must still be reported by the empty
        // result.
        EXPECT_FALSE(utils::readWholeFile(f.path)) << "without a place for the message";
    }
}

namespace {

// Reads with a plain stream rather than readWholeFile, so a copy is not judged by the code under
// test.
std::string contentOf(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// What is not a regular file is refused without waiting on it, and nothing larger than the bound
// is read.
TEST_F(FileIo, OnlyRegularFilesWithinTheBoundAreRead)
{
    UtilsTesting::FifoGuard fifo(folder_ / "pipe");
    std::ofstream(folder_ / "data", std::ios::binary) << "0123456789";
    // Links are judged by what they lead to: the one to the file opens, the one to the FIFO is
    // refused.
    fs::create_symlink(folder_ / "pipe", folder_ / "pipe-link");
    fs::create_symlink(folder_ / "data", folder_ / "data-link");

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
        // Yields a descriptor that the caller owns and closes, or a negative number with the
        // reason in the message.
        const int fd = utils::openRegularFile(c.path, &error);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            char first = 0;
            // The file holds ten bytes, so a read of one must return 1 at once.
            EXPECT_EQ(::read(fd, &first, 1), 1) << "reads block as usual";
            ::close(fd);
        } else {
            EXPECT_EQ(error, utils::NotRegularFileText);
        }
        error.clear();
        EXPECT_EQ(bool(utils::readWholeFile(c.path, &error)), c.opens);
        // The message is filled in exactly when the read is refused.
        EXPECT_EQ(error.empty(), c.opens) << error;
    }

    EXPECT_EQ(fifo.readerOpens(), 0) << "what is not a regular file is never opened";

    std::string error;
    // The bound is inclusive: ten bytes pass a bound of 10 and fail one of 9.
    ASSERT_TRUE(utils::readWholeFile(folder_ / "data", &error, 10));
    EXPECT_FALSE(utils::readWholeFile(folder_ / "data", &error, 9));
    EXPECT_EQ(error, "Larger than 9 bytes");
}

// A copy takes only a regular file, and its destination receives the whole copy or nothing: the
// destination's name is replaced or, without overwrite, kept.
TEST_F(FileIo, CopyRegularFileCopiesOnlyRegularFiles)
{
    UtilsTesting::FifoGuard fifo(folder_ / "pipe");
    // This FIFO is a destination: the copy must take over its name without opening it, as opening
    // a FIFO could wait for the other end.
    UtilsTesting::FifoGuard destinationFifo(folder_ / "pipe-out");
    std::ofstream(folder_ / "data", std::ios::binary) << "new bytes";
    std::ofstream(folder_ / "old", std::ios::binary) << "old";
    // Sets mode 0640, which the copies must show later. Setting it explicitly keeps the check
    // independent of the umask of the test run.
    fs::permissions(folder_ / "data", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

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
        // The expected error text doubles as the expected result: an empty one means that the copy
        // must succeed.
        EXPECT_EQ(utils::copyRegularFile(c.source, c.destination, c.overwrite, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            // Looks at the name itself without following a link. In the FIFO row this shows that
            // the FIFO was replaced by a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.destination)));
            EXPECT_EQ(contentOf(c.destination), c.content);
            // The source's permissions come along even over the existing file, which was created
            // with the default ones. The mask leaves only the read, write and execute bits to
            // compare.
            EXPECT_EQ(fs::status(c.destination).permissions() & fs::perms::all_all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else {
            // None of the failing rows' destinations existed before, so an entry here could only
            // come from the failed copy.
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.destination)));
        }
    }

    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    EXPECT_EQ(destinationFifo.readerOpens(), 0);

    // Without overwrite an existing name keeps its file.
    std::ofstream(folder_ / "kept", std::ios::binary) << "kept";
    std::string error;
    // The source is a valid regular file, so the refusal can only come from the existing
    // destination.
    EXPECT_FALSE(utils::copyRegularFile(folder_ / "data", folder_ / "kept", false, &error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(contentOf(folder_ / "kept"), "kept");

    // Nothing but the copies is left in the folder: no temporary file.
    int entries = 0;
    // Counts each entry, hidden ones too, so a leftover temporary file would raise the total
    // whatever its name.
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
    std::ofstream(sparse, std::ios::binary).close();
    // Extends the empty file to 20 * 2^30 = 21474836480 bytes without writing data. The cast comes
    // before the shift because the result does not fit in a 32-bit int.
    ASSERT_EQ(::truncate(sparse.c_str(), off_t(20) << 30), 0);
    std::ofstream(folder_ / "small", std::ios::binary) << std::string(200000, 's');

    int heard = 0;
    // Counts its calls and returns true, which lets the copy go on.
    const utils::CopyProgress count = [&heard](uint64_t, uint64_t) { return ++heard > 0; };
    // Returns false once half is copied: with 200000 bytes it goes on at 0 and stops at the first
    // report of 100000 or more.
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
        // The copy goes to a folder of its own, apart from the sources, so that an empty folder
        // afterwards proves nothing was left.
        const fs::path destination = folder_ / "out" / c.source.filename();
        fs::create_directories(destination.parent_path());
        std::string error;
        EXPECT_FALSE(utils::copyRegularFile(c.source, destination, true, &error, c.maxBytes, *c.progress));
        EXPECT_EQ(error, c.error);
        // For the rows over their bound, not even a first report with 0 bytes may be made. The
        // stopping callback does not touch this counter.
        EXPECT_EQ(heard, 0) << "refused before the first byte";
        EXPECT_TRUE(fs::is_empty(destination.parent_path())) << "no copy and no temporary file left";
    }

    // Within the bound every chunk is heard, the last one at the whole size.
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    // A bound equal to the size is enough, whereas 199999 was refused above. The error pointer is
    // null here, as no message is wanted.
    EXPECT_TRUE(utils::copyRegularFile(folder_ / "small", folder_ / "copy", false, nullptr, 200000,
                                       [&steps](uint64_t copied, uint64_t total) {
                                           steps.emplace_back(copied, total);
                                           return true;
                                       }));
    // Must hold before front() and back() are used, since both are undefined on an empty vector.
    // The first report comes with nothing copied and the last with the full size, so there are at
    // least two.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), std::make_pair(uint64_t(0), uint64_t(200000)));
    EXPECT_EQ(steps.back(), std::make_pair(uint64_t(200000), uint64_t(200000)));
    EXPECT_EQ(fs::file_size(folder_ / "copy"), 200000u);
}
