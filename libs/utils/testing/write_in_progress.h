#pragma once

// A write that is going on beside a file, as the editor's writers leave it while they write: the
// temporary file that a copy onto the file has made and holds, the copy stopped half-way on a
// thread of its own until the write is let go.
#include <boost/filesystem/path.hpp>

#include <future>
#include <string>
#include <thread>

namespace UtilsTesting {

class WriteInProgress {
public:
    // Starts the copy of the bytes onto the destination (its folder must exist) and returns once
    // it writes; fails the test when it does not get there.
    explicit WriteInProgress(boost::filesystem::path destination, std::string bytes = "bytes being written");
    // Lets the write end, when it has not yet.
    ~WriteInProgress();

    WriteInProgress(const WriteInProgress&) = delete;
    WriteInProgress& operator=(const WriteInProgress&) = delete;

    // The temporary file the write holds; empty when none was found.
    const boost::filesystem::path& temporary() const { return temporary_; }
    // Lets the copy go on and waits for it; whether it put the file in place.
    bool finish();

private:
    boost::filesystem::path destination_;
    boost::filesystem::path source_;
    boost::filesystem::path temporary_;
    std::promise<void> release_;
    std::future<bool> done_;
    std::thread writer_;
    bool released_ = false;
};

} // namespace UtilsTesting
