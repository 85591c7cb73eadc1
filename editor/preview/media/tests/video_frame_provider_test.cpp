#include "preview/media/video_frame_provider.h"

#include "media_test_support.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::VideoFrameProvider;
using namespace MediaTesting;

namespace {

constexpr int WaitMs = 20000;

class VideoFrameProviderTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }

    // A provider of the test clip, counting its framesReady signals.
    std::unique_ptr<VideoFrameProvider> makeProvider(bool looping = true)
    {
        auto provider = std::make_unique<VideoFrameProvider>(clipPath());
        provider->setLooping(looping);
        QObject::connect(provider.get(), &VideoFrameProvider::framesReady, [this] { ++readySignals; });
        return provider;
    }

    static QMediaPlayer* playerOf(VideoFrameProvider& provider) { return provider.findChild<QMediaPlayer*>(); }

    static bool waitReady(VideoFrameProvider& provider)
    {
        return QTest::qWaitFor([&] { return provider.isReady(); }, WaitMs);
    }

    // Pops frames until the predicate holds for the popped timestamps; false on time-out.
    template <typename Pred>
    static bool popUntil(VideoFrameProvider& provider, std::vector<qint64>& seen, Pred pred)
    {
        return QTest::qWaitFor(
            [&] {
                for (const DecodedVideoFrame& f : provider.popFrames(0)) {
                    seen.push_back(f.timestampUs);
                }
                return pred(seen);
            },
            WaitMs);
    }

    static void invoke(VideoFrameProvider& provider, QMediaPlayer::MediaStatus status)
    {
        QMetaObject::invokeMethod(&provider, "onMediaStatusChanged", Q_ARG(QMediaPlayer::MediaStatus, status));
    }

    int readySignals = 0;
};

bool replayed(const std::vector<qint64>& seen)
{
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] < seen[i - 1]) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(VideoFrameProviderTest, BecomesReadyWithTheClipsFramesAndLogs)
{
    DebugCapture capture;
    auto provider = makeProvider();
    EXPECT_FALSE(provider->isReady());
    EXPECT_FALSE(provider->frameSize().isValid());
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] Created for path: \"" + clipPath() + "\""));

    ASSERT_TRUE(waitReady(*provider));
    EXPECT_EQ(readySignals, 1);
    EXPECT_EQ(provider->frameSize(), QSize(64, 32));
    EXPECT_FLOAT_EQ(provider->durationSec(), 1.0f);
    EXPECT_FALSE(provider->hasFailed());
    EXPECT_EQ(playerOf(*provider)->loops(), QMediaPlayer::Infinite);
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] mediaStatusChanged: QMediaPlayer::LoadedMedia"));
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] loaded, duration = 1 sec, starting playback"));
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] first frame decoded, size = QSize(64, 32)"));

    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return s.size() >= 3; }));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[1], ClipFrameUs);
}

TEST_F(VideoFrameProviderTest, FramesCarryTheClipsPixelsInArgb32)
{
    auto provider = makeProvider();
    ASSERT_TRUE(waitReady(*provider));
    std::vector<DecodedVideoFrame> frames;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (DecodedVideoFrame& f : provider->popFrames(2)) {
                frames.push_back(std::move(f));
            }
            return frames.size() >= 4;
        },
        WaitMs));
    for (const DecodedVideoFrame& f : frames) {
        const int n = static_cast<int>(f.timestampUs / ClipFrameUs);
        SCOPED_TRACE(n);
        ASSERT_EQ(f.image.format(), QImage::Format_ARGB32);
        ASSERT_EQ(f.image.bytesPerLine(), 64 * 4);
        EXPECT_LE(colourDistance(f.image.pixel(8, 8), clipColour(n, 8, 8)), 6);
        EXPECT_LE(colourDistance(f.image.pixel(56, 24), clipColour(n, 56, 24)), 6);
    }
}

TEST_F(VideoFrameProviderTest, LoopingVideoPlaysAgainAndReportsReadyOnce)
{
    auto provider = makeProvider(true);
    ASSERT_TRUE(waitReady(*provider));
    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, replayed));
    provider->restart();
    provider->seek(500);
    seen.clear();
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return s.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(readySignals, 1);
}

TEST_F(VideoFrameProviderTest, NonLoopingVideoStopsAtItsEnd)
{
    auto provider = makeProvider(false);
    ASSERT_TRUE(waitReady(*provider));
    EXPECT_EQ(playerOf(*provider)->loops(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isAtEnd(); }, WaitMs));
    std::vector<qint64> seen;
    for (const DecodedVideoFrame& f : provider->popFrames(0)) {
        seen.push_back(f.timestampUs);
    }
    QTest::qWait(300);
    for (const DecodedVideoFrame& f : provider->popFrames(0)) {
        seen.push_back(f.timestampUs);
    }
    EXPECT_FALSE(replayed(seen));
    EXPECT_NE(playerOf(*provider)->playbackState(), QMediaPlayer::PlayingState);
}
