// The media pipeline end to end, as the preview's frame update drives it: a clip played by the
// real backend into the ring buffer's textures, a numbered image series into a texture.
#include "preview/media/image_sequence_loader.h"
#include "preview/media/video_frame_provider.h"
#include "preview/media/video_ring_buffer.h"

#include "media_test_support.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ImageSequenceLoader;
using Ple::Preview::VideoFrameProvider;
using Ple::Preview::VideoRingBuffer;
using namespace MediaTesting;

namespace {

// An upper bound only: qWaitFor returns as soon as its condition holds, so a passing run does not
// spend this time.
constexpr int PipelineWaitMs = 20000;
constexpr int FramesPerTick = 2;
constexpr int Slots = 10;

// Records the image behind each accepted upload under its timestamp, so that a test can read a
// texture back and compare it pixel for pixel with what went in.
class MediaPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(context.isValid()); }

    // One tick of the frame update's video work: poll, then upload what the provider has. A frame
    // older than the one before is the video playing again, for which the frame update resets
    // the ring buffer.
    void tick(VideoFrameProvider& provider, VideoRingBuffer& ring)
    {
        ring.pollUploads();
        for (const DecodedVideoFrame& frame : provider.popFrames(FramesPerTick)) {
            // The initial -1 keeps a first frame at timestamp 0 from counting as a replay.
            if (frame.timestampUs < lastTimestampUs) {
                ring.reset();
                ++replays;
            }
            lastTimestampUs = frame.timestampUs;
            // Only accepted frames are recorded. A replayed timestamp overwrites its earlier
            // entry, so the map holds the latest upload for it.
            if (ring.uploadFrame(frame.image.constBits(), static_cast<int>(frame.image.sizeInBytes()), frame.timestampUs)) {
                uploaded[frame.timestampUs] = frame.image;
            }
        }
        // Submits the queued uploads to GL without waiting for them to finish.
        context.gl()->glFlush();
    }

    GlContext context;
    std::map<qint64, QImage> uploaded;
    qint64 lastTimestampUs = -1;
    int replays = 0;
};

} // namespace

TEST_F(MediaPipelineTest, ClipFramesReachTheTextureChosenByThePlaybackTime)
{
    VideoFrameProvider provider(clipPath());
    // Without looping, timestamps do not start over, so the ring is not reset midway and the map's
    // first two entries are the clip's earliest uploads.
    provider.setLooping(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isReady(); }, PipelineWaitMs));
    VideoRingBuffer ring(context.gl(), provider.frameSize(), Slots);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The condition itself drives the pipeline: each evaluation runs one tick.
            tick(provider, ring);
            return ring.readyCount() >= 4;
        },
        PipelineWaitMs));

    // Ready frames a, b, c, ...: a time 50 ms after b shows b and frees a.
    auto it = uploaded.begin();
    const qint64 first = it->first;
    const qint64 second = (++it)->first;
    const int ready = ring.readyCount();
    const GLuint texture = ring.acquireTexture(second + 50000);
    const QImage shown = context.readTexture(texture, 64, 32);
    EXPECT_EQ(shown, uploaded.at(second));
    EXPECT_EQ(ring.readyCount(), ready - 1);
    // Integer division turns the timestamp into the clip's frame number. The check above compares
    // with the provider's image; these compare with the clip's intended colours, hence the
    // tolerance.
    const int n = static_cast<int>(second / ClipFrameUs);
    EXPECT_LE(colourDistance(shown.pixel(8, 8), clipColour(n, 8, 8)), 6);
    EXPECT_LE(colourDistance(shown.pixel(56, 24), clipColour(n, 56, 24)), 6);
    EXPECT_GT(second, first);
}

TEST_F(MediaPipelineTest, LoopingClipKeepsFillingTheTexturesFromTheStart)
{
    VideoFrameProvider provider(clipPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isReady(); }, PipelineWaitMs));
    VideoRingBuffer ring(context.gl(), provider.frameSize(), Slots);
    int shownFrames = 0;
    bool mismatch = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tick(provider, ring);
            const qint64 newest = ring.newestReadyTimestamp();
            if (newest < 0) {
                return false;
            }
            const QImage shown = context.readTexture(ring.acquireTexture(newest), 64, 32);
            // Once set, the flag stays set, so a single wrong frame in any tick fails the test
            // after the wait.
            mismatch = mismatch || shown != uploaded.at(newest);
            ++shownFrames;
            // Stops only after a restart and once a frame at least three frame durations into the
            // clip is ready.
            return replays >= 1 && newest >= 3 * ClipFrameUs;
        },
        PipelineWaitMs));
    EXPECT_FALSE(mismatch);
    // Counts ticks that showed a frame, so a frame shown twice counts twice.
    EXPECT_GT(shownFrames, ClipFrames);
}

TEST_F(MediaPipelineTest, NumberedSeriesPlaysIntoATexture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int Count = 12;
    for (int i = 1; i <= Count; ++i) {
        QImage image(16, 8, QImage::Format_RGB32);
        // Each file gets its own colour; at i = 12 red is 240 and green 15, both still within a
        // byte.
        image.fill(qRgb(i * 20, 255 - i * 20, 40));
        // One odd corner pixel reveals a flipped or shifted upload, which a plain fill would hide.
        image.setPixel(0, 0, qRgb(1, 2, 3));
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0')))));
    }
    ImageSequenceLoader loader(dir.filePath("shot_0007.png"), 10.0f);
    ASSERT_TRUE(loader.isLoaded());
    ASSERT_EQ(loader.frameSize(), QSize(16, 8));

    QOpenGLFunctions_3_3_Core* gl = context.gl();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    struct Case {
        bool loop;
        float time;
        int file; // 1-based number of the file shown
    };
    // At 10 fps the 12 files last 1.2 s. Looping, 0.35 s is position 3.5, index 3, file 4; 1.25 s
    // wraps to file 1; -0.15 s is -1.5, cut to -1, which wraps to index 11, file 12. Without
    // looping, times outside the series stay at its ends.
    const Case cases[] = {{true, 0.0f, 1}, {true, 0.35f, 4}, {true, 1.15f, 12}, {true, 1.25f, 1},
                          {true, -0.15f, 12}, {false, 5.0f, 12}, {false, -1.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        loader.setLoop(c.loop);
        // This call requests the frame; the one after the wait collects it.
        loader.frameAt(c.time);
        loader.waitForDecodes();
        const QImage frame = loader.frameAt(c.time);
        // The upload below reads the raw bytes as four-byte BGRA pixels, so another format would
        // give wrong colours or sizes.
        ASSERT_EQ(frame.format(), QImage::Format_ARGB32);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 8, GL_BGRA, GL_UNSIGNED_BYTE, frame.constBits());
        const QImage shown = context.readTexture(texture, 16, 8);
        EXPECT_EQ(shown, frame);
        EXPECT_EQ(shown.pixel(5, 5), qRgb(c.file * 20, 255 - c.file * 20, 40));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(1, 2, 3));
    }
    gl->glDeleteTextures(1, &texture);
    // GL keeps an error flag until it is read, so one check after the deletion also covers the
    // earlier calls.
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
