/*
 * Checks the worker thread that turns pushed video frames into ARGB32 images. Frames go in through
 * pushFrame(), are converted on the worker and come out through popFrames() with their timestamps.
 * The tests follow the worker through the profile registry, whose sample count for the conversion
 * label tells how many frames are done. That count is compared exactly, so the registry is cleared
 * before each test and a test must push no more than the input queue holds, unless it is after the
 * dropping itself.
 */
#include "preview/media/profile_registry.h"
#include "preview/media/video_decode_thread.h"

#include "media_test_support.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <memory>

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoDecodeThread;
using namespace MediaTesting;

namespace {

constexpr int DecodeWaitMs = 10000;

// A BGRA frame filled with one colour whose blue channel tells the frame apart.
QVideoFrame solidFrame(qint64 startUs, const QSize& size = QSize(4, 2))
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < size.height(); ++y) {
        // Rows are addressed by the frame's own stride, which may be wider than the pixels need.
        auto* row = reinterpret_cast<QRgb*>(frame.bits(0) + y * frame.bytesPerLine(0));
        std::fill_n(row, size.width(), qRgb(10, 20, static_cast<int>(startUs % 256)));
    }
    frame.unmap();
    frame.setStartTime(startUs);
    return frame;
}

std::vector<qint64> timestamps(const std::vector<DecodedVideoFrame>& frames)
{
    std::vector<qint64> result;
    for (const DecodedVideoFrame& f : frames) {
        result.push_back(f.timestampUs);
    }
    return result;
}

// Both ends are included: range(2, 11) has ten values.
std::vector<qint64> range(qint64 first, qint64 last)
{
    std::vector<qint64> result;
    for (qint64 t = first; t <= last; ++t) {
        result.push_back(t);
    }
    return result;
}

// The label must match the worker's own text exactly. Before the first conversion there are no
// stats, which counts as zero.
int converted()
{
    const auto stats = ProfileRegistry::instance().stats("1.decode.toImage+convert");
    return stats ? stats->count : 0;
}

class VideoDecodeThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        ProfileRegistry::instance().clear();
    }

    // Pushes frames with the timestamps and waits until the worker has converted them all.
    void pushConverted(VideoDecodeThread& thread, qint64 first, qint64 last)
    {
        // Worked out before the first push, because the worker may convert frames while the loop
        // still runs. With 10 frames done, pushing 10 to 19 waits for 20. A call must not push
        // more than ten frames: a dropped one would keep the count from reaching the target.
        const int expected = converted() + static_cast<int>(last - first + 1);
        for (qint64 t = first; t <= last; ++t) {
            thread.pushFrame(solidFrame(t));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == expected; }, DecodeWaitMs));
    }
};

} // namespace

TEST_F(VideoDecodeThreadTest, InputQueueKeepsTheTenNewestFrames)
{
    VideoDecodeThread thread(nullptr);
    // Pushed before the thread starts, so none can be taken out meanwhile: of 0 to 11, the two
    // oldest fall out and 2 to 11 remain.
    for (qint64 t = 0; t < 12; ++t) {
        thread.pushFrame(solidFrame(t));
    }
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 10; }, DecodeWaitMs));
    const std::vector<DecodedVideoFrame> frames = thread.popFrames(0);
    EXPECT_EQ(timestamps(frames), range(2, 11));
    EXPECT_EQ(frames.front().image.format(), QImage::Format_ARGB32);
    // The blue value 2 shows that the image belongs to timestamp 2 and not just its label.
    EXPECT_EQ(frames.front().image.pixel(0, 0), qRgb(10, 20, 2));
}

TEST_F(VideoDecodeThreadTest, OutputQueueKeepsTheTwentyNewestFrames)
{
    VideoDecodeThread thread(nullptr);
    thread.start();
    // Sent in batches of at most ten, so the input queue drops nothing and only the output limit
    // shows. Of 25 converted frames, 5 to 24 stay; taking two leaves 7 to 24, and a count of -1
    // takes all of those.
    pushConverted(thread, 0, 9);
    pushConverted(thread, 10, 19);
    pushConverted(thread, 20, 24);
    EXPECT_EQ(timestamps(thread.popFrames(2)), range(5, 6));
    EXPECT_EQ(timestamps(thread.popFrames(-1)), range(7, 24));
    EXPECT_TRUE(thread.popFrames(0).empty());
}

TEST_F(VideoDecodeThreadTest, PopFramesTakesAtMostWhatIsQueued)
{
    VideoDecodeThread thread(nullptr);
    thread.start();
    pushConverted(thread, 0, 2);
    EXPECT_EQ(timestamps(thread.popFrames(5)), range(0, 2));
}

TEST_F(VideoDecodeThreadTest, FirstFrameIsReportedOnceAndFixesTheSize)
{
    VideoDecodeThread thread(nullptr);
    int reports = 0;
    // Lives on the test's thread, so reports from the worker are queued until the event loop runs
    // here. It is declared after the counter and so goes first, which cuts the connection while
    // the counter still exists.
    QObject receiver;
    QObject::connect(&thread, &VideoDecodeThread::firstFrameDecoded, &receiver, [&] { ++reports; });
    EXPECT_FALSE(thread.frameSize().isValid());
    thread.start();
    pushConverted(thread, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, DecodeWaitMs));
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));

    // Another size, so a second report or a changed frameSize() would show.
    thread.pushFrame(solidFrame(1, QSize(8, 8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 2; }, DecodeWaitMs));
    // Delivers a second report if one is waiting; without this the count could look right too
    // early.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));
}

TEST_F(VideoDecodeThreadTest, InvalidFramesAreIgnored)
{
    VideoDecodeThread thread(nullptr);
    thread.pushFrame(QVideoFrame());
    thread.pushFrame(solidFrame(5));
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 1; }, DecodeWaitMs));
    EXPECT_EQ(timestamps(thread.popFrames(0)), range(5, 5));
}

TEST_F(VideoDecodeThreadTest, ClearQueuesDropsWaitingAndConvertedFrames)
{
    VideoDecodeThread thread(nullptr);
    thread.pushFrame(solidFrame(1));
    // Frame 1 is dropped before the worker starts, which the final count of 2 confirms: only
    // frames 2 and 3 were converted.
    thread.clearQueues();
    thread.start();
    pushConverted(thread, 2, 3);
    thread.clearQueues();
    EXPECT_TRUE(thread.popFrames(0).empty());
    // Clearing the queues leaves the size learnt from the first frame in place.
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));
    EXPECT_EQ(converted(), 2);
}

// The worker waits for input with no time limit: only the stop flag set under its lock and the
// wake-up end the wait. Repeated starts and stops hit every point of the worker's loop.
TEST_F(VideoDecodeThreadTest, StopEndsAWaitingWorker)
{
    for (int i = 0; i < 200; ++i) {
        auto thread = std::make_unique<VideoDecodeThread>(nullptr);
        thread->start();
        // The two conditions repeat every six rounds and cover each mix: round 0 pushes and stops,
        // 1 does neither, 2 only pushes, 3 only stops. Without an explicit stop, the destructor
        // has to end the worker.
        if (i % 2 == 0) {
            thread->pushFrame(solidFrame(i));
        }
        if (i % 3 == 0) {
            thread->stop();
            // Holds directly after the call, so stop() must wait for the thread and not just ask
            // it to end.
            EXPECT_TRUE(thread->isFinished());
        }
        thread.reset();
    }
}

TEST_F(VideoDecodeThreadTest, DestroyingAnIdleWorkerReturns)
{
    auto thread = std::make_unique<VideoDecodeThread>(nullptr);
    thread->start();
    // Once its one frame is converted, the worker has nothing left to do, and destruction has to
    // wake it.
    pushConverted(*thread, 0, 0);
    ASSERT_TRUE(thread->isRunning());
    thread.reset();
    SUCCEED();
}

TEST_F(VideoDecodeThreadTest, StopBeforeStartEndsTheWorkerAtOnce)
{
    VideoDecodeThread thread(nullptr);
    // A frame is already waiting, so a worker that looked at its input before the stop flag would
    // convert it and raise the count.
    thread.pushFrame(solidFrame(1));
    thread.stop();
    thread.start();
    thread.wait();
    EXPECT_EQ(converted(), 0);
}
