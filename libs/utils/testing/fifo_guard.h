#pragma once

// A FIFO for the tests of code that must never open one: whatever opens it for reading meets a
// writer that hands it the guard's bytes (at most 64 KiB, what a pipe holds) and an end of file,
// so a regression reads them and the test fails on what it made of them, or on the opens the
// guard counts, instead of waiting for good.
#include <boost/filesystem/path.hpp>

#include <atomic>
#include <string>
#include <thread>

namespace UtilsTesting {

class FifoGuard {
public:
    // Makes the FIFO at the path (its folder must exist); fails the test when it cannot.
    explicit FifoGuard(boost::filesystem::path path, std::string bytes = "bytes from a FIFO");
    // Lets the writer go and waits for it; the FIFO stays (unless the test replaced it).
    ~FifoGuard();

    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    // How many times a reader opened the FIFO and closed it again so far.
    int readerOpens();

private:
    boost::filesystem::path path_;
    std::string bytes_;
    int handle_ = -1;
    // inotify: the FIFO's closes by readers.
    int watch_ = -1;
    int readerOpens_ = 0;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

} // namespace UtilsTesting
