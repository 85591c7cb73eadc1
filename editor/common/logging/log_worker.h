#pragma once

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

namespace spdlog {
class async_logger;
}

namespace Ple {

// The logging worker: an asynchronous logger with one file sink. While it lives, LOG messages
// go to the file, flushed every FlushEvery messages; destroying it writes what is pending,
// closes the file and stops logging. When the file cannot be opened, messages go to standard
// error instead, the first of them saying why.
class LogWorker {
public:
    static constexpr int FlushEvery = 100;

    // The file "<prefix>.g3log.<local time %Y%m%d-%H%M%S>.log" in directory.
    LogWorker(const std::string& prefix, const boost::filesystem::path& directory);
    ~LogWorker();
    LogWorker(const LogWorker&) = delete;
    LogWorker& operator=(const LogWorker&) = delete;

    // Empty when the messages go to standard error.
    const std::string& fileName() const { return fileName_; }

    // The name for a log started at time t.
    static std::string logFileName(const std::string& prefix, std::time_t t);
    // Writes what is pending now (crash time).
    static void flushNow();

private:
    std::string fileName_;
    std::shared_ptr<spdlog::async_logger> logger_;
};

} // namespace Ple
