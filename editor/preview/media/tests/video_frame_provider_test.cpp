/*
 * Checks the provider that plays a video file and hands out its frames as images, from loading to
 * the end, looping, seeking and failure. Frames travel from the player through its video sink to a
 * decode worker, and tests collect them with popFrames(). Most waits run the event loop, since
 * loading and signals depend on it. Where a state is hard to bring about, a test reaches the
 * provider's child player or calls one of its slots by name. Files that must be refused are
 * checked straight after construction, before any event has run.
 */
#include "preview/media/profile_registry.h"
#include "preview/media/video_frame_provider.h"

#include "media_test_support.h"

#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <memory>

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoFrameProvider;
using namespace MediaTesting;

namespace {

// Upper limit of a wait, not a delay: each wait ends as soon as its condition holds.
constexpr int FrameWaitMs = 20000;

class VideoFrameProviderTest : public ::testing::Test {
protected:
    // The provider's player needs an application object, so one is made before a test builds its
    // provider.
    void SetUp() override { ensureTestApp(); }

    // A provider of the test clip, counting its framesReady signals.
    std::unique_ptr<VideoFrameProvider> makeProvider(bool looping = true)
    {
        auto provider = std::make_unique<VideoFrameProvider>(clipPath());
        provider->setLooping(looping);
        // Connected before the event loop runs again, so the first signal is counted. The counter
        // belongs to the fixture and outlives the providers that tests hold.
        QObject::connect(provider.get(), &VideoFrameProvider::framesReady, [this] { ++readySignals; });
        return provider;
    }

    // Finds the player through Qt's parent-child tree, which works as long as the provider keeps
    // it as a child object.
    static QMediaPlayer* playerOf(VideoFrameProvider& provider) { return provider.findChild<QMediaPlayer*>(); }

    static bool waitReady(VideoFrameProvider& provider)
    {
        return QTest::qWaitFor([&] { return provider.isReady(); }, FrameWaitMs);
    }

    // Pops frames until the predicate holds for the popped timestamps; false on time-out.
    template <typename Pred>
    static bool popUntil(VideoFrameProvider& provider, std::vector<qint64>& seen, Pred pred)
    {
        // Each round empties the queue into seen before asking the predicate. The predicate also
        // runs when nothing has arrived yet, so it must cope with an empty list. Timestamps add up
        // over several calls unless the test clears seen.
        return QTest::qWaitFor(
            [&] {
                for (const DecodedVideoFrame& f : provider.popFrames(0)) {
                    seen.push_back(f.timestampUs);
                }
                return pred(seen);
            },
            FrameWaitMs);
    }

    static void invoke(VideoFrameProvider& provider, QMediaPlayer::MediaStatus status)
    {
        // The slot is found by its name at run time: after a rename this would still compile but
        // no longer reach it. On the same thread the call is direct, so its effects can be checked
        // on the next line.
        QMetaObject::invokeMethod(&provider, "onMediaStatusChanged", Q_ARG(QMediaPlayer::MediaStatus, status));
    }

    // Counts conversions since the registry was last cleared, by whichever worker in the process;
    // zero before the first.
    static int convertedFrames()
    {
        const auto stats = ProfileRegistry::instance().stats("1.decode.toImage+convert");
        return stats ? stats->count : 0;
    }

    int readySignals = 0;
};

// True once a timestamp is lower than the one before it, as in 800000, 900000, 0. Equal neighbours
// don't count, and a list of fewer than two gives false.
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
    // Started before the provider is made, because the first expected message is written during
    // construction.
    DebugCapture capture;
    auto provider = makeProvider();
    // Nothing has run the event loop yet, so the clip can't have finished loading.
    EXPECT_FALSE(provider->isReady());
    EXPECT_FALSE(provider->frameSize().isValid());
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] Created for path: \"" + clipPath() + "\""));

    ASSERT_TRUE(waitReady(*provider));
    EXPECT_EQ(readySignals, 1);
    EXPECT_EQ(provider->frameSize(), QSize(64, 32));
    // Ten frames of 100 ms make 1 second.
    EXPECT_FLOAT_EQ(provider->durationSec(), 1.0f);
    EXPECT_FALSE(provider->hasFailed());
    EXPECT_EQ(playerOf(*provider)->loops(), QMediaPlayer::Infinite);
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] mediaStatusChanged: QMediaPlayer::LoadedMedia"));
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] loaded, duration = 1 sec, starting playback"));
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] first frame decoded, size = QSize(64, 32)"));

    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return s.size() >= 3; }));
    // The list starts at timestamp 0 and goes on with 100000, so no frame was lost between the
    // start of playback and the first pop.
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
            // Takes at most two frames a round, so the four needed are put together from several
            // calls.
            for (DecodedVideoFrame& f : provider->popFrames(2)) {
                frames.push_back(std::move(f));
            }
            return frames.size() >= 4;
        },
        FrameWaitMs));
    for (const DecodedVideoFrame& f : frames) {
        const int n = static_cast<int>(f.timestampUs / ClipFrameUs);
        SCOPED_TRACE(n);
        ASSERT_EQ(f.image.format(), QImage::Format_ARGB32);
        // Rows of 256 bytes without padding.
        ASSERT_EQ(f.image.bytesPerLine(), 64 * 4);
        // The two points lie in opposite quarters: the first carries the red that rises with the
        // frame number, the second the blue that falls. Both move 20 levels per frame, so a
        // picture paired with the wrong timestamp exceeds the margin of 6.
        EXPECT_LE(colourDistance(f.image.pixel(8, 8), clipColour(n, 8, 8)), 6);
        EXPECT_LE(colourDistance(f.image.pixel(56, 24), clipColour(n, 56, 24)), 6);
    }
}

TEST_F(VideoFrameProviderTest, LoopingVideoPlaysAgainAndReportsReadyOnce)
{
    auto provider = makeProvider(true);
    ASSERT_TRUE(waitReady(*provider));
    std::vector<qint64> seen;
    // Timestamps that fall back show that the clip has begun a second pass.
    ASSERT_TRUE(popUntil(*provider, seen, replayed));
    // Neither a restart nor a seek may report ready a second time. The list is cleared so that the
    // next wait needs frames that came after both calls.
    provider->restart();
    provider->seek(500);
    seen.clear();
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return s.size() >= 2; }));
    // Delivers a signal that may still be queued before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(readySignals, 1);
}

TEST_F(VideoFrameProviderTest, NonLoopingVideoEndsOnItsLastFrame)
{
    auto provider = makeProvider(false);
    bool ended = false;
    QObject::connect(playerOf(*provider), &QMediaPlayer::mediaStatusChanged,
                     [&](QMediaPlayer::MediaStatus status) { ended = ended || status == QMediaPlayer::EndOfMedia; });
    ASSERT_TRUE(waitReady(*provider));
    EXPECT_EQ(playerOf(*provider)->loops(), 1);
    std::vector<qint64> seen;
    // The last frame starts at 9 x 100000 = 900000 µs.
    const qint64 last = (ClipFrames - 1) * ClipFrameUs;
    // Waits for both the end status and the last frame, because frames pass through the worker and
    // may be popped before or after the player reports its end.
    ASSERT_TRUE(popUntil(*provider, seen, [&](const auto& s) { return ended && !s.empty() && s.back() == last; }));
    EXPECT_FALSE(replayed(seen));
    EXPECT_NE(playerOf(*provider)->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(provider->isAtEnd());

    // Looping turned on at the end plays the video again from its start.
    provider->setLooping(true);
    EXPECT_EQ(playerOf(*provider)->loops(), QMediaPlayer::Infinite);
    EXPECT_EQ(playerOf(*provider)->playbackState(), QMediaPlayer::PlayingState);
    seen.clear();
    // A timestamp below 500000 can only come from a new pass, as the old one had reached 900000.
    // Any early frame will do, so the test doesn't depend on catching the very first.
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) {
        return std::any_of(s.begin(), s.end(), [](qint64 t) { return t < 5 * ClipFrameUs; });
    }));
}

TEST_F(VideoFrameProviderTest, PauseAtEndPausesOnlyAFinishedNonLoopingVideo)
{
    auto provider = makeProvider(false);
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    ASSERT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    // Half a second is before the end of the 1 s clip, so nothing may happen.
    provider->pauseAtEnd(0.5f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    provider->setLooping(true);
    // Past the end, but a looping video has to go on.
    provider->pauseAtEnd(5.0f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    provider->setLooping(false);
    // Exactly the duration already counts as the end.
    provider->pauseAtEnd(1.0f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
}

TEST_F(VideoFrameProviderTest, AtEndFiftyMillisecondsBeforeTheDuration)
{
    auto provider = makeProvider(false);
    EXPECT_FALSE(provider->isAtEnd());
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    // Paused, so the position stays where each seek puts it.
    player->pause();
    const qint64 duration = player->duration();
    ASSERT_EQ(duration, 1000);
    struct Case {
        qint64 position;
        bool atEnd;
    };
    // With a duration of 1000 ms, 800 is too early and 960 lies within the last 50 ms. Going back
    // to 300 afterwards shows that the answer follows the position and isn't kept once it was
    // true.
    for (const Case c : {Case{duration - 200, false}, Case{duration - 40, true}, Case{300, false}}) {
        provider->seek(c.position);
        // A seek may take effect later, so the position is awaited before the question is asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == c.position; }, FrameWaitMs)) << c.position;
        EXPECT_EQ(provider->isAtEnd(), c.atEnd) << c.position;
    }
}

// A stop or an end of media near the start is the player settling, not a finished pass.
TEST_F(VideoFrameProviderTest, EndNearTheStartDoesNotRestartPlayback)
{
    auto provider = makeProvider(true);
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    // From a paused player, an unwanted restart shows as a change to the playing state.
    player->pause();
    provider->seek(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == 50; }, FrameWaitMs));
    invoke(*provider, QMediaPlayer::EndOfMedia);
    QMetaObject::invokeMethod(provider.get(), "onPlaybackStateChanged", Q_ARG(QMediaPlayer::PlaybackState, QMediaPlayer::StoppedState));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    // The same status at 600 ms counts as the end of a pass: the looping video plays again, and a
    // position below 600 shows that it went back.
    provider->seek(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == 600; }, FrameWaitMs));
    invoke(*provider, QMediaPlayer::EndOfMedia);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_LT(player->position(), 600);
}

TEST_F(VideoFrameProviderTest, RestartAndSeekDropQueuedFrames)
{
    // Sets the conversion count to zero, so it can be compared with the frames pushed from here
    // on.
    ProfileRegistry::instance().clear();
    auto provider = makeProvider(true);
    int pushed = 0;
    // Counts the valid frames the sink reports, as invalid ones are not converted and would keep
    // the two counts apart.
    QObject::connect(provider->findChild<QVideoSink*>(), &QVideoSink::videoFrameChanged,
                     [&](const QVideoFrame& frame) { pushed += frame.isValid() ? 1 : 0; });
    // Paused, with every frame handed over converted: the worker is idle and frames are queued.
    auto pauseWithFramesQueued = [&] {
        playerOf(*provider)->pause();
        return QTest::qWaitFor([&] { return pushed > 0 && convertedFrames() == pushed; }, FrameWaitMs);
    };
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);

    ASSERT_TRUE(pauseWithFramesQueued());
    provider->restart();
    // Asked directly after the restart, so frames queued before it would still be found here.
    EXPECT_TRUE(provider->popFrames(0).empty());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_LT(player->position(), 100);

    ASSERT_TRUE(pauseWithFramesQueued());
    provider->seek(700);
    EXPECT_TRUE(provider->popFrames(0).empty());
    // The helper had paused the player, so playback is resumed to get frames from the new
    // position.
    player->play();
    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) {
        // Seeking takes milliseconds while timestamps are microseconds: 700 becomes 700000.
        return std::any_of(s.begin(), s.end(), [](qint64 t) { return t >= 700000; });
    }));
}

TEST_F(VideoFrameProviderTest, InvalidFileReportsItsErrorAndNeverBecomesReady)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("broken.webm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain filler that no media format recognises, so the file exists but can't be loaded.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // Two ways to fail: a file with unreadable content and one that doesn't exist.
    for (const QString& path : {file.fileName(), dir.filePath("missing.webm")}) {
        SCOPED_TRACE(path.toStdString());
        DebugCapture capture;
        VideoFrameProvider provider(path);
        QStringList errors;
        QObject::connect(&provider, &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
        // A missing file fails at once and tells it from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return provider.hasFailed() && !errors.isEmpty(); }, FrameWaitMs));
        EXPECT_FALSE(provider.isReady());
        EXPECT_FALSE(provider.errorString().isEmpty());
        EXPECT_EQ(provider.errorString(), errors.value(0));
        // Either message will do, as a failure may reach the provider as a player error or as a
        // media status.
        EXPECT_TRUE(capture.contains("[VideoFrameProvider] error:") || capture.contains("[VideoFrameProvider] InvalidMedia"));
        // Nothing it is asked afterwards touches the player.
        provider.restart();
        provider.setLooping(false);
        EXPECT_FALSE(provider.isAtEnd());
        EXPECT_TRUE(provider.popFrames(0).empty());
    }
}

// What is not a regular file never reaches the player, which would wait on a FIFO for good.
TEST_F(VideoFrameProviderTest, WhatIsNotARegularFileIsRefusedBeforeThePlayerOpensIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const boost::filesystem::path folder(dir.path().toStdString());
    UtilsTesting::FifoGuard fifo(folder / "pipe.webm");
    // The link shows that the check looks at what a path leads to and not at the link itself.
    boost::filesystem::create_symlink(folder / "pipe.webm", folder / "pipe-link.webm");
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {dir.filePath("pipe.webm"), "Not a regular file"},
        {dir.filePath("pipe-link.webm"), "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {dir.path(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        VideoFrameProvider provider(c.path);
        QStringList errors;
        QObject::connect(&provider, &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
        // Already true before the event loop has run, so the file is refused during construction.
        // The signal comes later, which lets a caller connect first and still hear of it.
        EXPECT_TRUE(provider.hasFailed());
        EXPECT_EQ(provider.errorString(), c.error);
        EXPECT_TRUE(playerOf(provider)->source().isEmpty()) << "the player never opens it";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, FrameWaitMs));
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_FALSE(provider.isReady());
    }
    // Checked after all cases, so it covers the direct path and the link alike.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

// The player plays the file the provider opened, not the name: a FIFO put in its place once the
// provider is made is never opened, and the clip still plays.
TEST_F(VideoFrameProviderTest, ThePlayerIsHandedTheOpenedFileNotItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.webm");
    // Works on a copy, since the file is removed further down.
    ASSERT_TRUE(QFile::copy(clipPath(), path));
    VideoFrameProvider provider(path);
    const QMediaPlayer* player = playerOf(provider);
    // The cast gives null if the player was handed something other than a QFile, or no device at
    // all.
    const auto* device = qobject_cast<const QFile*>(player->sourceDevice());
    ASSERT_NE(device, nullptr) << "the player has the opened file";
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->openMode(), QIODevice::ReadOnly);
    EXPECT_EQ(device->size(), QFileInfo(clipPath()).size()) << "the clip's bytes";

    // Removing the file takes away only its name; the open handle keeps the data. This has to
    // happen before the event loop runs, so that loading takes place with the FIFO already under
    // the old name.
    ASSERT_TRUE(QFile::remove(path));
    UtilsTesting::FifoGuard fifo(boost::filesystem::path(path.toStdString()));
    ASSERT_TRUE(waitReady(provider)) << provider.errorString().toStdString();
    EXPECT_EQ(provider.frameSize(), QSize(64, 32));
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

TEST_F(VideoFrameProviderTest, InvalidMediaStatusIsReportedAsInvalidMediaFile)
{
    DebugCapture capture;
    auto provider = makeProvider();
    QStringList errors;
    QObject::connect(provider.get(), &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
    // Sent before the event loop has run, so the clip's real status can't interfere and the list
    // must hold exactly this one error.
    invoke(*provider, QMediaPlayer::InvalidMedia);
    EXPECT_EQ(errors, QStringList{"Invalid media file"});
    EXPECT_TRUE(provider->hasFailed());
    EXPECT_EQ(provider->errorString(), "Invalid media file");
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] InvalidMedia"));
}

namespace {

// The image readers' limit of the preview's pictures, lowered for a test to 1 MB: a frame of
// 1024 x 1024 pixels takes 4 MB.
class LoweredImageLimit {
public:
    // The limit is a static setting of QImageReader for the whole process, given in megabytes. The
    // old value is kept here and put back by the destructor, also when an ASSERT leaves the test
    // early.
    LoweredImageLimit()
        : limit_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(1);
    }
    ~LoweredImageLimit() { QImageReader::setAllocationLimit(limit_); }
    // A copy would put the limit back a second time, perhaps while another test has set its own.
    LoweredImageLimit(const LoweredImageLimit&) = delete;
    LoweredImageLimit& operator=(const LoweredImageLimit&) = delete;

private:
    int limit_;
};

// 1024 x 1024 pixels of 4 bytes are 4194304 bytes, or 4.0 MiB. The text has to match the
// provider's message exactly.
const QString TooLarge = "Frames of 1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB";

} // namespace

TEST_F(VideoFrameProviderTest, APictureTooLargeChosenAsAVideoIsRefusedBeforeItIsDecoded)
{
    // Declared first, so the lowered limit is in force when the provider is made and lasts until
    // it is gone.
    const LoweredImageLimit limit;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(1024, 1024, QImage::Format_RGB32);
    // One flat colour compresses to a small file, so the refusal must come from the decoded size
    // and not from the file's.
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir.filePath("big.png"), "PNG"));

    VideoFrameProvider provider(dir.filePath("big.png"));
    QStringList errors;
    QObject::connect(&provider, &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
    // The refusal is known directly after construction; the matching signal is awaited below.
    EXPECT_TRUE(provider.hasFailed());
    EXPECT_EQ(provider.errorString(), TooLarge);
    EXPECT_TRUE(playerOf(provider)->source().isEmpty()) << "the player never opens it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, FrameWaitMs));
    EXPECT_EQ(errors, QStringList{TooLarge});
    EXPECT_FALSE(provider.isReady());
    EXPECT_TRUE(provider.popFrames(0).empty());
}

TEST_F(VideoFrameProviderTest, AFrameTooLargeStopsThePlayerWithALoadError)
{
    const LoweredImageLimit limit;
    auto provider = makeProvider();
    QStringList errors;
    QObject::connect(provider.get(), &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
    // Built from a format alone and left unfilled, since its size is what matters here.
    const QVideoFrame huge(QVideoFrameFormat(QSize(1024, 1024), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(huge.isValid());
    // Hands the frame to the provider's slot as the sink would. The clip itself is only 64 x 32
    // pixels and would stay within the limit.
    QMetaObject::invokeMethod(provider.get(), "onVideoFrameChanged", Q_ARG(QVideoFrame, huge));
    EXPECT_EQ(errors, QStringList{TooLarge});
    EXPECT_TRUE(provider->hasFailed());
    // An emptied source shows that the player was made to drop the clip, not just paused.
    EXPECT_TRUE(playerOf(*provider)->source().isEmpty()) << "the player lets the media go";
    EXPECT_FALSE(provider->isReady());
}

// What is tested is that each destructor comes back: a worker that could not be ended would hang
// the test instead of failing a check.
TEST_F(VideoFrameProviderTest, DestructionReturnsInEveryState)
{
    // Before the media has loaded, while playing, and after the end.
    makeProvider().reset();
    auto playing = makeProvider();
    ASSERT_TRUE(waitReady(*playing));
    playing.reset();
    auto ended = makeProvider(false);
    ASSERT_TRUE(waitReady(*ended));
    // True from 50 ms before the duration, so destruction may meet the player just before or after
    // its actual end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended->isAtEnd(); }, FrameWaitMs));
    ended.reset();
    SUCCEED();
}
