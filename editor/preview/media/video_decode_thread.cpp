/*
 * Converts video frames on a worker thread between two bounded queues. pushFrame fills the input
 * queue and wakes run, which takes one frame at a time through takeInput, converts it with no lock
 * held and hands the image to storeOutput, from where popFrames collects it. When either side
 * falls behind, the oldest entries are dropped, so neither queue blocks its producer. stop ends
 * the loop for good, since nothing clears its flag again.
 */
#include "preview/media/video_decode_thread.h"

#include "preview/media/scoped_profile_timer.h"
#include "preview/media/video_frame_conversion.h"

namespace Ple::Preview {

VideoDecodeThread::VideoDecodeThread(QObject* parent)
    : QThread(parent)
{
}

VideoDecodeThread::~VideoDecodeThread()
{
    // The worker must have ended before the members and the QThread base are destroyed.
    stop();
    // Taking both locks once more orders the worker's last queue access before the queues go.
    clearQueues();
}

void VideoDecodeThread::pushFrame(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        return;
    }
    const std::lock_guard lock(inputMutex_);
    while (input_.size() >= MaxInputFrames) {
        input_.pop_front();
    }
    input_.push_back(frame);
    inputReady_.notify_one();
}

std::vector<DecodedVideoFrame> VideoDecodeThread::popFrames(int maxCount)
{
    const std::lock_guard lock(outputMutex_);
    const size_t available = output_.size();
    // The sign is tested before the cast, as a negative count would turn into a huge size_t.
    const size_t count = maxCount <= 0 ? available : std::min(available, static_cast<size_t>(maxCount));
    std::vector<DecodedVideoFrame> frames;
    frames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        frames.push_back(std::move(output_.front()));
        output_.pop_front();
    }
    return frames;
}

QSize VideoDecodeThread::frameSize() const
{
    const std::lock_guard lock(outputMutex_);
    return frameSize_;
}

// The locks are taken one after the other, never nested. A frame being converted at that moment is
// in neither queue and still reaches the output afterwards.
void VideoDecodeThread::clearQueues()
{
    {
        const std::lock_guard lock(inputMutex_);
        input_.clear();
    }
    const std::lock_guard lock(outputMutex_);
    output_.clear();
}

void VideoDecodeThread::stop()
{
    {
        // Set under the lock, so a worker between its test of the flag and its wait cannot miss it.
        const std::lock_guard lock(inputMutex_);
        stopRequested_ = true;
    }
    inputReady_.notify_all();
    wait();
}

bool VideoDecodeThread::takeInput(QVideoFrame* frame)
{
    std::unique_lock lock(inputMutex_);
    // The predicate covers spurious wake-ups as well as frames pushed before the wait began.
    inputReady_.wait(lock, [this] { return stopRequested_ || !input_.empty(); });
    // Stopping wins over waiting input: frames still queued are not converted.
    if (stopRequested_) {
        return false;
    }
    *frame = std::move(input_.front());
    input_.pop_front();
    return true;
}

void VideoDecodeThread::storeOutput(DecodedVideoFrame frame)
{
    bool first = false;
    {
        const std::lock_guard lock(outputMutex_);
        if (!firstFrameSeen_) {
            // Read before the frame is moved into the queue below.
            frameSize_ = frame.image.size();
            firstFrameSeen_ = true;
            first = true;
        }
        while (output_.size() >= MaxOutputFrames) {
            output_.pop_front();
        }
        output_.push_back(std::move(frame));
    }
    // Emitted after the lock is released, so a directly connected slot can call frameSize or
    // popFrames without deadlocking on outputMutex_.
    if (first) {
        Q_EMIT firstFrameDecoded();
    }
}

void VideoDecodeThread::run()
{
    QVideoFrame frame;
    while (!stopRequested_ && takeInput(&frame)) {
        if (!frame.isValid()) {
            continue;
        }
        QImage image;
        {
            const ScopedProfileTimer timer("1.decode.toImage+convert");
            image = videoFrameToArgb32(frame);
        }
        // Has to be read before the frame is replaced by an empty one.
        const qint64 startUs = frame.startTime();
        // The worker keeps no reference to the player's buffer while it waits.
        frame = QVideoFrame();
        // A failed conversion is skipped, so the reported size comes from the first frame that
        // converted.
        if (!image.isNull()) {
            storeOutput({std::move(image), startUs});
        }
    }
}

} // namespace Ple::Preview

#include "moc_video_decode_thread.cpp"
