/*
 * Tests the log worker with real files under uniquely named temporary paths. They cover the file
 * name, the layout of a written line, a flush while the worker lives and the fallback to standard
 * error. Inner blocks end the worker's life, and its destructor writes what is pending, so results
 * read after a block need no waiting.
 */
#include "common/logging/log.h"
#include "common/logging/log_worker.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace bfs = boost::filesystem;

// A file that cannot be opened reads as an empty string, so a polling caller can simply try again.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogWorker, FileNameJoinsPrefixLoggerIdAndLocalTime)
{
    // Only the digits' layout is matched, because time 0 depends on the local zone:
    // 19700101-000000 in UTC, but still 1969 further west.
    const std::string name = Ple::LogWorker::logFileName("editor", 0);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(editor\.g3log\.\d{8}-\d{6}\.log)"))) << name;
}

TEST(LogWorker, MessagesCarryLevelTimeAndSourceAndReachTheFileWhenTheWorkerStops)
{
    const bfs::path dir = bfs::temp_directory_path() / bfs::unique_path("corvane-log-%%%%%%");
    TestFiles::makeFolders(dir);
    std::string file;
    {
        Ple::LogWorker worker("editor", dir);
        // Copied now, because the file is read after the worker is gone.
        file = worker.fileName();
        EXPECT_EQ(bfs::path(file).parent_path(), dir);
        LOG(DEBUG) << "debug " << 1;
        LOG(INFO) << "info";
        LOG(WARNING) << "Can't create config directory: \"x\"\n\twith error: denied";
    }
    const std::string text = readAll(file);
    // The six digits after the time are microseconds. The function is TestBody because GoogleTest
    // puts a test's code in a method of that name.
    const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \d{6}\tINFO\t\[log_test\.cpp->TestBody:\d+\]\tinfo)");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
    EXPECT_NE(text.find("\tDEBUG\t"), std::string::npos);
    EXPECT_NE(text.find("\tWARNING\t"), std::string::npos);
    EXPECT_NE(text.find("\twith error: denied"), std::string::npos);
    TestFiles::removeAll(dir);
}

// A message flushed by flushLog reaches the file while the worker lives, long before the worker's
// own flush every FlushEvery messages: the log of a run killed while it hangs shows it.
TEST(LogWorker, AFlushedMessageReachesTheFileWhileTheWorkerLives)
{
    const bfs::path dir = bfs::temp_directory_path() / bfs::unique_path("corvane-log-%%%%%%");
    TestFiles::makeFolders(dir);
    {
        Ple::LogWorker worker("editor", dir);
        LOG(INFO) << "before the close";
        LOG(INFO) << "the close waits";
        // Returns without waiting for the writing thread, so the file is polled below, with a
        // deadline that turns a missing flush into a failure instead of a hang.
        Ple::flushLog();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(utils::testing::HangGuardMs);
        bool written = false;
        while (!written && std::chrono::steady_clock::now() < deadline) {
            written = readAll(worker.fileName()).find("the close waits") != std::string::npos;
            if (!written) {
                std::this_thread::yield();
            }
        }
        EXPECT_TRUE(written) << readAll(worker.fileName());
        // Messages are written in order, so once the later one is seen the earlier one needs no
        // wait of its own.
        EXPECT_NE(readAll(worker.fileName()).find("before the close"), std::string::npos);
    }
    TestFiles::removeAll(dir);
}

} // namespace

namespace {

TEST(LogWorker, AFolderThatCannotBeWrittenLogsToStandardErrorAndSaysSoOnce)
{
    // A file stands where the folder should be: no file can be made in it, not even by root.
    const bfs::path blocker = bfs::temp_directory_path() / bfs::unique_path("corvane-log-%%%%%%");
    TestFiles::writeFile(blocker.string(), "in the way");
    // Capturing starts before the worker exists, as its constructor already logs the failure, and
    // ends after its destructor has written the rest.
    testing::internal::CaptureStderr();
    {
        Ple::LogWorker worker("editor", blocker / "config");
        EXPECT_EQ(worker.fileName(), "");
        LOG(INFO) << "still logged";
        LOG(INFO) << "and again";
    }
    const std::string text = testing::internal::GetCapturedStderr();
    TestFiles::remove(blocker);
    const size_t said = text.find("No log file: ");
    EXPECT_NE(said, std::string::npos) << text;
    // Searching on from one character past the first hit finds a second notice, if there is one.
    EXPECT_EQ(text.find("No log file: ", said + 1), std::string::npos) << text;
    EXPECT_NE(text.find("Logging to standard error."), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\tINFO\t\[log_test\.cpp->TestBody:\d+\]\tstill logged)"))) << text;
    EXPECT_NE(text.find("\tand again"), std::string::npos) << text;
}

} // namespace
