/*
 * Exercises files and streams that hold a CRC-32 in their first four bytes and the payload it
 * covers after them. The expected bytes are built independently of the writer, so the layout on
 * disk is checked as well as the round trip. Damaged, short, missing and special files follow,
 * then writes that cannot succeed. Each test works in a folder of its own, made before it and
 * removed after it.
 */
#include "utils/hash/crc32.h"
#include "utils/io/crc_file.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace {

// A folder of its own under the temporary directory, removed with the fixture.
class CrcFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folder.
        folder_ = std::filesystem::temp_directory_path()
            / ("crc_file_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Goes through a string because the folder is a std::filesystem path while the functions under
    // test are given Boost paths.
    boost::filesystem::path file(const std::string& name) const { return (folder_ / name).string(); }

    static std::string contents(const boost::filesystem::path& path)
    {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

// Builds the expected file image without the writer under test.
std::string framed(const std::string& payload)
{
    const uint32_t crc = utils::crc32(payload.data(), static_cast<uint32_t>(payload.size()));
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the byte order of the host: 0xCBF43926 becomes 26 39 F4 CB.
        bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    }
    return bytes + payload;
}

std::string rest(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(CrcFile, WriteReadAndVerify)
{
    std::mt19937 rng(11);
    std::string big(100000, '\0');
    for (char& c : big) {
        c = static_cast<char>(rng());
    }
    // The explicit length 3 keeps the zero byte inside the payload; without it the string would
    // end after "a".
    for (const std::string& payload : {std::string(), std::string("project"), std::string("a\0b", 3), big}) {
        // The name is the same in each round, so the 3-byte payload must fully replace the longer
        // "project" before it.
        const auto path = file("framed.bin");
        ASSERT_TRUE(utils::writeFileWithCrc(path, payload.data(), static_cast<uint32_t>(payload.size())));
        EXPECT_EQ(contents(path), framed(payload));
        EXPECT_EQ(utils::readStoredCrc(path), utils::crc32(payload.data(), static_cast<uint32_t>(payload.size())));

        std::ifstream in(path.string(), std::ios::binary);
        EXPECT_TRUE(utils::verifyCrc(in));
        // Verification has to read the payload, yet it must leave the stream just behind the four
        // CRC bytes so that the caller can read it next.
        EXPECT_EQ(rest(in), payload);
    }
}

TEST_F(CrcFile, DamagedAndShortStreams)
{
    std::string damaged = framed("some payload");
    // Index 7 is the fourth payload byte, 7 - 4 = 3 counted from zero, so the stored CRC itself
    // stays intact.
    damaged[7] ^= 0x10;
    std::istringstream in(damaged);
    EXPECT_FALSE(utils::verifyCrc(in));
    // The stream stands at the payload after a mismatch too.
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
        // Reads from the stream that verification has just used, so a stream already read to its
        // end must still give its value. Four bytes are enough; the payload may be empty.
        EXPECT_EQ(utils::readStoredCrc(s).has_value(), c.bytes.size() >= 4);
    }

    // Reading the stored value starts from the beginning, wherever the stream stands.
    std::istringstream moved(framed("xyz"));
    // Position 5 lies inside the payload, one byte past its start at 4.
    moved.seekg(5);
    EXPECT_EQ(utils::readStoredCrc(moved), utils::crc32("xyz", 3));

    std::ofstream(file("short.bin").string(), std::ios::binary) << "ab";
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
    // Missing parent folders are not created; the write reports failure.
    EXPECT_FALSE(utils::writeFileWithCrc(file("no/such/folder/x.bin"), "abc", 3));
    // A full device accepts the open and fails the writes: that is not a saved file.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_FALSE(utils::writeFileWithCrc("/dev/full", "abc", 3));
    std::ofstream stream("/dev/full", std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    utils::writeWithCrc(stream, "abc", 3);
    // The 7 bytes, 4 of CRC and 3 of payload, can sit in the stream's buffer, so the device's
    // error may appear only when they are flushed. The function closes the stream itself, and the
    // caller learns of the failure from the stream's state.
    EXPECT_TRUE(stream.fail());
    EXPECT_FALSE(stream.is_open());
}
