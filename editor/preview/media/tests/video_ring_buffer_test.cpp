/*
 * Uploads small tagged frames into a VideoRingBuffer and checks which texture it hands back for a
 * playback time. A frame goes through uploadFrame, becomes ready in pollUploads once the GPU is
 * done with it, and can then be chosen by acquireTexture. The fixture gives each test a new GL
 * context and a ring of ten slots. Because the red channel carries the timestamp, reading one
 * pixel back tells which frame a texture holds.
 */
#include "preview/media/profile_registry.h"
#include "preview/media/video_ring_buffer.h"

#include "media_test_support.h"

#include <QOpenGLFunctions_3_3_Core>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoRingBuffer;
using namespace MediaTesting;

namespace {

constexpr QSize FrameSize(6, 4);
constexpr int FrameBytes = 6 * 4 * 4;

// A frame whose pixels tell it apart: red is the frame's tag, green and blue the position.
QImage taggedFrame(int tag)
{
    // ARGB32 takes 4 bytes per pixel, so a row is 24 bytes with no padding and sizeInBytes()
    // equals FrameBytes, 96.
    QImage image(FrameSize, QImage::Format_ARGB32);
    for (int y = 0; y < FrameSize.height(); ++y) {
        for (int x = 0; x < FrameSize.width(); ++x) {
            image.setPixel(x, y, qRgba(tag, x * 40, y * 60, 255));
        }
    }
    return image;
}

class VideoRingBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.isValid());
        ring = std::make_unique<VideoRingBuffer>(context.gl(), FrameSize, 10);
    }

    bool upload(qint64 timestampUs)
    {
        // The tag is the timestamp in milliseconds, wrapped to fit a colour channel: 40000 µs
        // gives red 40. Frames 256 ms apart would share a tag.
        const QImage frame = taggedFrame(static_cast<int>(timestampUs / 1000) % 256);
        return ring->uploadFrame(frame.constBits(), static_cast<int>(frame.sizeInBytes()), timestampUs);
    }

    // Uploads frames at the timestamps and polls until all of them are ready.
    void uploadReady(std::initializer_list<qint64> timestamps)
    {
        // Counted before the uploads, so frames that are already ready are included.
        const int expected = ring->readyCount() + static_cast<int>(timestamps.size());
        for (qint64 t : timestamps) {
            ASSERT_TRUE(upload(t));
        }
        // Waits for the GPU, so that one poll finds every upload finished and the count below does
        // not depend on timing.
        context.gl()->glFinish();
        ring->pollUploads();
        ASSERT_EQ(ring->readyCount(), expected);
    }

    // The tag of the frame the texture holds.
    int tagOf(GLuint texture) const { return qRed(context.readTexture(texture, 6, 4).pixel(0, 0)); }

    // Declared before the ring so that it is destroyed after it: the ring still has a GL context
    // when it goes.
    GlContext context;
    std::unique_ptr<VideoRingBuffer> ring;
};

} // namespace

TEST_F(VideoRingBufferTest, UploadedTextureHoldsTheFramesPixels)
{
    const QImage frame = taggedFrame(77);
    ASSERT_TRUE(ring->uploadFrame(frame.constBits(), FrameBytes, 5000));
    EXPECT_EQ(ring->newestUploadedUs(), 5000);
    context.gl()->glFinish();
    ring->pollUploads();
    const GLuint texture = ring->acquireTexture(5000);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(context.readTexture(texture, 6, 4), frame);
    EXPECT_EQ(context.gl()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoRingBufferTest, PicksTheNewestFrameNotAfterThePlaybackTime)
{
    uploadReady({0, 40000, 80000});
    const GLuint texture = ring->acquireTexture(50000);
    EXPECT_EQ(tagOf(texture), 40);
    // Frame 0 was passed and dropped; the chosen 40000 still counts as ready beside 80000.
    EXPECT_EQ(ring->readyCount(), 2);
    EXPECT_EQ(ring->newestReadyTimestamp(), 80000);
    // The chosen frame stays on screen until a newer one is chosen.
    EXPECT_EQ(ring->acquireTexture(60000), texture);
}

TEST_F(VideoRingBufferTest, PicksTheEarliestFrameWhenAllLieInTheFuture)
{
    // Uploaded in descending order, so taking the first slot instead of the smallest timestamp
    // would give 160, not 120.
    uploadReady({160000, 120000});
    EXPECT_EQ(tagOf(ring->acquireTexture(50000)), 120);
    EXPECT_EQ(ring->readyCount(), 2);
}

TEST_F(VideoRingBufferTest, WithoutReadyFramesKeepsTheLastTexture)
{
    EXPECT_EQ(ring->acquireTexture(0), 0u);
    uploadReady({0});
    const GLuint first = ring->acquireTexture(0);
    ASSERT_NE(first, 0u);
    // A pending upload is not drawn before its fence has been polled.
    ASSERT_TRUE(upload(40000));
    EXPECT_EQ(ring->acquireTexture(50000), first);
    // Dropping the frames does not blank the picture: the last texture is still returned.
    ring->reset();
    EXPECT_EQ(ring->acquireTexture(50000), first);
}

TEST_F(VideoRingBufferTest, RefusesFramesItCannotTake)
{
    const QImage frame = taggedFrame(1);
    // The size must match exactly: 95 and 100 bytes are refused just as null is, and a refused
    // frame leaves the newest timestamp at -1.
    EXPECT_FALSE(ring->uploadFrame(nullptr, FrameBytes, 0));
    EXPECT_FALSE(ring->uploadFrame(frame.constBits(), FrameBytes - 1, 0));
    EXPECT_FALSE(ring->uploadFrame(frame.constBits(), FrameBytes + 4, 0));
    EXPECT_EQ(ring->newestUploadedUs(), -1);
    // Nothing is polled here, so pending uploads alone fill the ten slots and the eleventh finds
    // none.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(upload(i * 1000)) << i;
    }
    EXPECT_FALSE(upload(10000));
    EXPECT_EQ(ring->newestUploadedUs(), 9000);
}

TEST_F(VideoRingBufferTest, AcquiringFreesThePassedFramesForNewUploads)
{
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(upload(i * 1000));
    }
    context.gl()->glFinish();
    ring->pollUploads();
    // At 3500 the choice is 3000, which frees 0, 1000 and 2000. Seven frames stay, so three
    // uploads fit and the fourth is refused.
    EXPECT_EQ(tagOf(ring->acquireTexture(3500)), 3);
    EXPECT_EQ(ring->readyCount(), 7);
    EXPECT_TRUE(upload(10000));
    EXPECT_TRUE(upload(11000));
    EXPECT_TRUE(upload(12000));
    EXPECT_FALSE(upload(13000));
}

TEST_F(VideoRingBufferTest, ResetForgetsEveryFrameAndStartsAgainAtTheFirstSlot)
{
    uploadReady({0});
    const GLuint firstSlot = ring->acquireTexture(0);
    uploadReady({40000, 80000});
    // Left pending on purpose: if it survived the reset, the poll in the later uploadReady would
    // count two ready frames instead of one.
    ASSERT_TRUE(upload(120000));
    ring->reset();
    EXPECT_EQ(ring->newestUploadedUs(), -1);
    EXPECT_EQ(ring->readyCount(), 0);
    EXPECT_EQ(ring->newestReadyTimestamp(), -1);
    uploadReady({7000});
    EXPECT_EQ(ring->acquireTexture(7000), firstSlot);
    EXPECT_EQ(tagOf(firstSlot), 7);
}

TEST_F(VideoRingBufferTest, OperationsAreProfiled)
{
    // The registry is shared by the whole process, so counts from earlier tests have to go first.
    ProfileRegistry::instance().clear();
    upload(0);
    upload(0);
    ring->pollUploads();
    ring->acquireTexture(0);
    EXPECT_EQ(ProfileRegistry::instance().stats("3.ringbuf.uploadFrame")->count, 2);
    EXPECT_EQ(ProfileRegistry::instance().stats("3.ringbuf.pollUploads")->count, 1);
    EXPECT_EQ(ProfileRegistry::instance().stats("3.ringbuf.acquireTexture")->count, 1);
}

TEST_F(VideoRingBufferTest, ReleasedBufferHoldsNoGlObjectAndRefusesEverything)
{
    uploadReady({0});
    const GLuint texture = ring->acquireTexture(0);
    ASSERT_TRUE(context.gl()->glIsTexture(texture));
    ring->release();
    EXPECT_FALSE(context.gl()->glIsTexture(texture));
    EXPECT_FALSE(upload(1000));
    ring->pollUploads();
    EXPECT_EQ(ring->acquireTexture(1000), 0u);
    EXPECT_EQ(ring->readyCount(), 0);
    ring->release();
    // Destroyed here rather than in teardown, so the error check below also covers the destructor
    // after a double release.
    ring.reset();
    EXPECT_EQ(context.gl()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(VideoRingBufferWithoutFrames, EmptyFrameSizeRefusesEveryUpload)
{
    GlContext context;
    ASSERT_TRUE(context.isValid());
    // QSize() is -1 by -1, whose plain product with 4 bytes per pixel is 4. Both 0 and 4 bytes are
    // therefore tried, and neither may pass as a matching size.
    VideoRingBuffer ring(context.gl(), QSize(), 10);
    const char pixel[4] = {};
    EXPECT_FALSE(ring.uploadFrame(pixel, 0, 0));
    EXPECT_FALSE(ring.uploadFrame(pixel, 4, 0));
    EXPECT_EQ(ring.acquireTexture(0), 0u);
    EXPECT_EQ(context.gl()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
