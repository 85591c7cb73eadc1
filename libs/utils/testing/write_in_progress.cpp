/*
 * Stops a file copy half-way and holds it there. The constructor writes the bytes to a temporary
 * source and starts a thread that copies it onto the destination; the copy's first progress report
 * wakes the constructor and then blocks until finish fulfils release_. Meanwhile the constructor
 * looks in the destination's folder for the file being written. The destructor ends the copy
 * before it removes the source that the copy reads.
 */
#include "utils/testing/write_in_progress.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <utility>

namespace UtilsTesting {

WriteInProgress::WriteInProgress(boost::filesystem::path destination, std::string bytes)
    : destination_(std::move(destination))
{
    const boost::optional<boost::filesystem::path> source = utils::writeTemporaryFile(bytes.data(), bytes.size());
    if (!source) {
        ADD_FAILURE() << "no source for the write";
        return;
    }
    source_ = *source;
    std::promise<void> writing;
    std::future<void> started = writing.get_future();
    std::shared_future<void> released = release_.get_future().share();
    std::promise<bool> result;
    done_ = result.get_future();
    writer_ = std::thread([this, writing = std::move(writing), released, result = std::move(result)]() mutable {
        bool first = true;
        const bool copied = utils::copyRegularFile(source_, destination_, true, nullptr, utils::MaxReadFileBytes,
                                                   [&](uint64_t, uint64_t) {
                                                       // The temporary file exists from the first report on.
                                                       if (std::exchange(first, false)) {
                                                           writing.set_value();
                                                           released.wait();
                                                       }
                                                       return true;
                                                   });
        // A copy that ends before its first report must still wake the constructor, which would
        // otherwise wait for ever.
        if (first) {
            writing.set_value();
        }
        result.set_value(copied);
    });
    started.wait();
    // With error codes the listing does not throw; an exception leaving the constructor here would
    // destroy the joinable writer_ and end the program.
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator entry(destination_.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (utils::atomicWriteTarget(entry->path()) == destination_) {
            temporary_ = entry->path();
        }
    }
    EXPECT_FALSE(temporary_.empty()) << "the write holds no temporary file beside " << destination_;
}

WriteInProgress::~WriteInProgress()
{
    finish();
    utils::removeTemporaryFile(source_);
}

bool WriteInProgress::finish()
{
    // Nothing is left to do after a missing source or an earlier finish, so the destructor can
    // follow a test's own call.
    if (!writer_.joinable()) {
        return false;
    }
    if (!std::exchange(released_, true)) {
        release_.set_value();
    }
    const bool copied = done_.get();
    writer_.join();
    return copied;
}

} // namespace UtilsTesting
