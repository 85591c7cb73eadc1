#include "utils/testing/fifo_guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UtilsTesting {

namespace {

// A pipe's capacity: a write of no more never waits for the reader.
constexpr size_t FifoGuardMaxBytes = 65536;

} // namespace

FifoGuard::FifoGuard(boost::filesystem::path path, std::string bytes)
    : path_(std::move(path))
    , bytes_(std::move(bytes))
{
    if (bytes_.size() > FifoGuardMaxBytes) {
        ADD_FAILURE() << "a FIFO guard hands out at most " << FifoGuardMaxBytes << " bytes";
        bytes_.resize(FifoGuardMaxBytes);
    }
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
        return;
    }
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || ::inotify_add_watch(watch_, path_.c_str(), IN_CLOSE_NOWRITE) < 0) {
        ADD_FAILURE() << "inotify " << path_ << ": " << std::strerror(errno);
    }
    // Reaches the FIFO even once its name is gone (replaced by what the test runs).
    handle_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
    if (handle_ < 0) {
        ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
        return;
    }
    writer_ = std::thread([this] {
        // A reader that left before the bytes came makes the write fail, not the process end.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const std::string fifo = "/proc/self/fd/" + std::to_string(handle_);
        // Opening for writing waits for a reader: each one gets the bytes and an end of file.
        for (;;) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (!stop_.load() && !bytes_.empty()) {
                [[maybe_unused]] const ssize_t written = ::write(fd, bytes_.data(), bytes_.size());
            }
            ::close(fd);
            if (stop_.load()) {
                return;
            }
        }
    });
}

int FifoGuard::readerOpens()
{
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t count = watch_ < 0 ? -1 : ::read(watch_, events, sizeof events);
        if (count <= 0) {
            return readerOpens_;
        }
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            readerOpens_ += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

FifoGuard::~FifoGuard()
{
    if (writer_.joinable()) {
        stop_.store(true);
        // A reader of our own lets the waiting writer through; it sees the stop and leaves.
        const std::string fifo = "/proc/self/fd/" + std::to_string(handle_);
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (handle_ >= 0) {
        ::close(handle_);
    }
    if (watch_ >= 0) {
        ::close(watch_);
    }
}

} // namespace UtilsTesting
