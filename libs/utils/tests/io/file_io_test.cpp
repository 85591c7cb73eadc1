#include "utils/io/file_io.h"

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
        folder_ = fs::temp_directory_path()
            / ("file_io_test_" + std::to_string(::getpid()) + "_"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

} // namespace

TEST_F(FileIo, ReadWholeFileGivesEveryByteOrSaysWhyNot)
{
    // More than one read's worth, with every byte value.
    std::string content;
    for (int i = 0; i < 200000; ++i) {
        content.push_back(static_cast<char>(i * 7));
    }
    std::ofstream(folder_ / "data", std::ios::binary) << content;
    std::string error = "untouched";
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(folder_ / "data", &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    EXPECT_EQ(error, "untouched");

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
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        error.clear();
        EXPECT_FALSE(utils::readWholeFile(f.path, &error));
        EXPECT_EQ(error, f.error);
        EXPECT_FALSE(utils::readWholeFile(f.path)) << "without a place for the message";
    }
}
