// The preview's media, from the profile up: the profile registry, numbered image series, video
// frame conversion, the ring buffer of frame textures, the decode thread, the frame provider, and
// the whole pipeline playing a clip on the real backend.
//
// Sections and their suites:
//   1. The profile registry and timers    ProfileRegistryTest
//   2. Numbered image series              ImageSequenceLoaderTest
//   3. Video frame conversion             VideoFrameConversion
//   4. The ring buffer of frame textures  VideoRingBufferTest, VideoRingBufferWithoutFrames
//   5. The video decode thread            VideoDecodeThreadTest
//   6. The video frame provider           VideoFrameProviderTest
//   7. The media pipeline end to end      MediaPipelineTest

#include "preview/media/image_sequence_loader.h"
#include "preview/media/profile_registry.h"
#include "preview/media/scoped_profile_timer.h"
#include "preview/media/video_decode_thread.h"
#include "preview/media/video_frame_conversion.h"
#include "preview/media/video_frame_provider.h"
#include "preview/media/video_ring_buffer.h"

#include "media_test_support.h"

#include "qt_ext/testing/qt_test_files.h"
#include "utils/tasks/thread_pool.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMediaPlayer>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using utils::testing::HangGuardMs;

// ---- The profile registry and timers ----

namespace ProfileRegistryTests {

using Ple::Preview::ProfileRegistry;
using Ple::Preview::ScopedProfileTimer;

// The registry is one object for the whole process, and the ring buffer and decode thread write
// samples to it too. It is therefore cleared on both sides of each test: before, so that counts
// start at zero, and after, so that no samples are left for a later suite.
class ProfileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registry.clear(); }
    void TearDown() override { registry.clear(); }

    ProfileRegistry& registry = ProfileRegistry::instance();
};

TEST_F(ProfileRegistryTest, FirstSampleSetsMinimumAndMaximum)
{
    // 12.5 has an exact binary value, so the doubles can be compared with EXPECT_EQ. The first
    // sample must set the minimum as well as the maximum: a minimum that started at zero would
    // stay at zero here.
    registry.record("a", 12.5);
    const auto stats = registry.stats("a");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->minUs, 12.5);
    EXPECT_EQ(stats->maxUs, 12.5);
    EXPECT_EQ(stats->sumUs, 12.5);
    EXPECT_EQ(stats->count, 1);
    EXPECT_FALSE(registry.stats("b"));
}

TEST_F(ProfileRegistryTest, SummaryListsLabelsInByteOrderWithPaddedLabels)
{
    // Recorded before the label starting with "0", so the expected order cannot come from the
    // order of insertion. The three samples sum to 90, which gives the average of 30.0 over n=3.
    for (double us : {10.0, 20.0, 60.0}) {
        registry.record("3.ringbuf.uploadFrame", us);
    }
    // One decimal is printed, so 1.04 shows as 1.0 in all three columns.
    registry.record("0.update.total", 1.04);
    // This label has 34 characters, more than the 30 of the label column. It must be printed
    // whole, with the colon straight after it, and not be cut to fit.
    const std::string longLabel = "a.label.that.is.longer.than.thirty";
    registry.record(longLabel, 7.0);

    const QStringList expected{
        "=== Video Pipeline Profiling Summary ===",
        "  0.update.total                : min=1.0 avg=1.0 max=1.0 us (n=1)",
        "  3.ringbuf.uploadFrame         : min=10.0 avg=30.0 max=60.0 us (n=3)",
        "  a.label.that.is.longer.than.thirty: min=7.0 avg=7.0 max=7.0 us (n=1)",
        "========================================",
    };
    EXPECT_EQ(registry.summaryLines(), expected);
}

TEST_F(ProfileRegistryTest, SummaryKeepsPercentSignsOfLabels)
{
    // The label looks like two QString::arg place markers. If the line were built by putting the
    // label in first and the numbers in with later arg calls, the numbers would land inside the
    // label.
    registry.record("%1%2", 1.0);
    // One label gives three lines: the heading, the label's own line and the closing rule. The
    // label's line is therefore at index 1. The width of 32 is the two-space indent plus the
    // 30-character label column.
    ASSERT_EQ(registry.summaryLines().size(), 3);
    EXPECT_EQ(registry.summaryLines().at(1), QStringLiteral("  %1%2").leftJustified(32) + ": min=1.0 avg=1.0 max=1.0 us (n=1)");
}

TEST_F(ProfileRegistryTest, EmptyRegistryPrintsNothing)
{
    // Nothing at all may be printed for an empty registry, so the heading and the closing rule
    // must be missing as well as the label lines.
    MediaTesting::DebugCapture capture;
    registry.printSummary();
    EXPECT_TRUE(registry.summaryLines().isEmpty());
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST_F(ProfileRegistryTest, PrintedSummaryIsUnquotedOneMessagePerLine)
{
    // The capture starts after the sample is recorded, so it holds only what printSummary writes.
    // Comparing it with summaryLines shows both rules at once: a QString streamed to qDebug in the
    // usual way would gain quotes, and a summary sent as one message would give a list of one
    // entry.
    registry.record("2.video.popFrames", 3.0);
    MediaTesting::DebugCapture capture;
    registry.printSummary();
    EXPECT_EQ(capture.messages(), registry.summaryLines());
}

TEST_F(ProfileRegistryTest, ClearForgetsEarlierSamples)
{
    // With "before" forgotten the summary has its heading, one label and its closing rule. The
    // space after "after" in the expected prefix makes sure that the label ends there.
    registry.record("before", 1.0);
    registry.clear();
    registry.record("after", 2.0);
    const QStringList lines = registry.summaryLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith("  after "));
    EXPECT_FALSE(registry.stats("before"));
}

TEST_F(ProfileRegistryTest, TimerRecordsItsScopeUnderItsLabel)
{
    {
        // The timer has to be a named variable, since it measures up to its destruction and a
        // temporary would end within the same statement. The inner braces end it before the
        // statistics are read.
        const ScopedProfileTimer timer("scope");
    }
    const auto stats = registry.stats("scope");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 1);
    EXPECT_GE(stats->minUs, 0.0);
    EXPECT_EQ(stats->minUs, stats->maxUs);
}

TEST_F(ProfileRegistryTest, SamplesFromTwoThreadsAreAllCounted)
{
    // Both threads record under one label, so a lost update would leave the count below 2 * 2000 =
    // 4000. The join comes before the count is read, so that the other thread has finished
    // recording.
    constexpr int PerThread = 2000;
    auto work = [] {
        for (int i = 0; i < PerThread; ++i) {
            const ScopedProfileTimer timer("shared");
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(registry.stats("shared")->count, 2 * PerThread);
}

} // namespace ProfileRegistryTests

// ---- Numbered image series ----

namespace ImageSequenceLoaderTests {

using Ple::Preview::ImageSequenceLoader;
using namespace MediaTesting;

class ImageSequenceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        ASSERT_TRUE(dir.isValid());
    }

    // Writes a small PNG whose red channel is the tag.
    QString write(const QString& name, int tag = 0, QSize size = QSize(8, 4))
    {
        // PNG keeps colours exactly, so a test can read the tag back from the red channel and tell
        // which file a decoded frame came from. The tag must lie between 0 and 255 to survive as
        // one channel.
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(tag, 100, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QtTestFiles::savePicture(image, path, "PNG"));
        return path;
    }

    // The frame at the time once its decode has finished; the decodes it started after it have
    // finished too.
    static QImage decodedFrameAt(ImageSequenceLoader& loader, float time)
    {
        // The first call only starts the decode, the wait lets it finish, and the second call
        // returns the picture. The second call may start decodes of later frames, so the last wait
        // drains those too; a caller can then read the cache, the byte counts and the failed
        // frames without racing a decode.
        loader.frameAt(time);
        loader.waitForDecodes();
        const QImage image = loader.frameAt(time);
        loader.waitForDecodes();
        return image;
    }

    QStringList names(const ImageSequenceLoader& loader) const
    {
        // Returns the file names in the loader's own order, so that comparing the list checks the
        // sorting as well as the selection. Each path is also checked to lie in the test's folder,
        // which the bare names would not show.
        QStringList result;
        for (const QString& path : loader.frames()) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
            result << QFileInfo(path).fileName();
        }
        return result;
    }

    QtTestFiles::TemporaryDir dir;
};

TEST_F(ImageSequenceLoaderTest, FolderPlaysInNaturalOrder)
{
    // In plain character order a10 comes before a2, because '1' sorts before '2'. Natural order
    // compares the digits as numbers: 1, 2, 10.
    for (const char* name : {"a1.png", "a10.png", "a2.png"}) {
        write(name);
    }
    // A file that is no picture must be passed over; it would otherwise be a fourth frame in the
    // list.
    QtTestFiles::writeFile(dir.filePath("notes.txt"), {});
    // Under the C locale too, where Qt's collator would compare by code point.
    const QLocale previous;
    // The default locale is global to the process, so it is set before the loader is made, which
    // sorts its files under it, and the earlier one is put back after the loop for the tests that
    // follow.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English), QLocale(QLocale::German)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ImageSequenceLoader loader(dir.path(), 25.0f);
        ASSERT_TRUE(loader.isLoaded());
        EXPECT_EQ(names(loader), (QStringList{"a1.png", "a2.png", "a10.png"}));
        EXPECT_EQ(loader.frameSize(), QSize(8, 4));
    }
    QLocale::setDefault(previous);
}

TEST_F(ImageSequenceLoaderTest, ChosenFileGivesItsNumberedSeries)
{
    QStringList expected;
    // Written from 12 down to 1, so the order in which the files were created is the reverse of
    // the expected one and cannot pass for it.
    for (int i = 12; i >= 1; --i) {
        write(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0')));
    }
    for (int i = 1; i <= 12; ++i) {
        expected << QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0'));
    }
    // Two files that must stay out of the series: one with the same prefix but no number, and one
    // with a number but another prefix. The series also starts at 1 although file 7 was chosen:
    // the choice names the series, not its first frame.
    write("shot_final.png");
    write("other_0003.png");
    ImageSequenceLoader loader(dir.filePath("shot_0007.png"), 24.0f);
    ASSERT_TRUE(loader.isLoaded());
    EXPECT_EQ(names(loader), expected);
}

TEST_F(ImageSequenceLoaderTest, FileWithoutNumberIsOneFrame)
{
    // The chosen name has no digits, so it must not be joined with logo2.png. The two pictures
    // differ in size, 3 x 5 against 8 x 4, so the frame size shows which file was read.
    write("logo.png", 0, QSize(3, 5));
    write("logo2.png");
    ImageSequenceLoader loader(dir.filePath("logo.png"), 24.0f);
    ASSERT_TRUE(loader.isLoaded());
    EXPECT_EQ(names(loader), QStringList{"logo.png"});
    EXPECT_EQ(loader.frameSize(), QSize(3, 5));
}

TEST_F(ImageSequenceLoaderTest, PathsWithoutImagesLeaveItNotLoaded)
{
    QtTestFiles::makeFolders(dir.filePath("empty"));
    QtTestFiles::writeFile(dir.filePath("readme.txt"), {});
    // A folder without pictures, a missing folder, a missing picture, a file of another type and
    // no path at all must behave alike: not loaded, no size, and a null image for a frame instead
    // of an access into an empty list.
    for (const QString& path : {dir.filePath("empty"), dir.filePath("missing"), dir.filePath("missing.png"),
                                dir.filePath("readme.txt"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        ImageSequenceLoader loader(path, 25.0f);
        EXPECT_FALSE(loader.isLoaded());
        EXPECT_FALSE(loader.frameSize().isValid());
        EXPECT_TRUE(loader.frameAt(0.0f).isNull());
    }
}

TEST_F(ImageSequenceLoaderTest, FrameIndexFollowsTheClockWithAndWithoutLoop)
{
    for (int i = 0; i < 10; ++i) {
        write(QStringLiteral("f%1.png").arg(i));
    }
    ImageSequenceLoader loader(dir.path(), 25.0f);
    struct Case {
        bool loop;
        float time;
        int index;
    };
    // At 25 frames a second, ten frames last 0.4 s. A time is multiplied by the rate and cut
    // towards zero, then wrapped or clamped. Looping, 0.5 s gives 12.5, so 12, which wraps to 2;
    // -0.1 s gives -2.5, so -2, which wraps to 8 and not to 7 as rounding down would. Without
    // looping, 12 is clamped to 9 and -2 to 0.
    const Case cases[] = {
        {true, 0.0f, 0},   {true, 0.5f, 2},   {true, -0.1f, 8},  {true, -0.4f, 0}, {true, 0.039f, 0},
        {true, 0.04f, 1},  {true, 3.61f, 0},  {false, 0.5f, 9},  {false, -0.1f, 0}, {false, 0.2f, 5},
        {false, 1e30f, 9}, {false, -1e30f, 0},
    };
    for (const Case& c : cases) {
        loader.setLoop(c.loop);
        EXPECT_EQ(loader.frameIndexAt(c.time), c.index) << "loop " << c.loop << " time " << c.time;
    }
    loader.setLoop(true);
    // These times go far beyond what an int can hold, and 3e38 times 25 does not even fit a float.
    // Which frame they fall on has no meaning, so only the range of the index is checked: it must
    // still be usable for indexing the list.
    for (float t : {1e30f, -1e30f, 3e38f}) {
        const int index = loader.frameIndexAt(t);
        EXPECT_TRUE(index >= 0 && index < 10) << t << " gives " << index;
    }
    // A rate of zero makes a still picture: frame 0 at every time, including negative ones.
    ImageSequenceLoader still(dir.path(), 0.0f);
    for (float t : {0.0f, 0.5f, -3.0f, 100.0f}) {
        EXPECT_EQ(still.frameIndexAt(t), 0);
    }
}

TEST_F(ImageSequenceLoaderTest, FramesAreDecodedInArgb32)
{
    write("s1.png", 11);
    write("s2.png", 22);
    // At one frame a second the time reads as the frame index: 1.5 falls on index 1, which is
    // s2.png with the tag 22, and 0.2 on index 0 with the tag 11.
    ImageSequenceLoader loader(dir.path(), 1.0f);
    const QImage second = decodedFrameAt(loader, 1.5f);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.format(), QImage::Format_ARGB32);
    // qRgb sets the alpha to 255, so this equality also requires the decoded pixel to be opaque.
    EXPECT_EQ(second.pixel(0, 0), qRgb(22, 100, 200));
    EXPECT_EQ(qRed(decodedFrameAt(loader, 0.2f).pixel(0, 0)), 11);
}

TEST_F(ImageSequenceLoaderTest, UnreadableFrameIsNotCachedAndTriedAgain)
{
    write("b1.png", 1);
    // Written as a good picture first to get its path, then overwritten with text. The loader
    // lists the file by its name all the same, so the failure comes at the decode.
    const QString broken = write("b2.png", 2);
    QtTestFiles::writeFile(broken, "not an image");
    ImageSequenceLoader loader(dir.path(), 1.0f);
    // Without looping, frame 1 is the last one and nothing after it is decoded ahead. The cache
    // can therefore hold frame 1 alone, which the comparisons below rely on.
    loader.setLoop(false);
    EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull());
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{});
    // Writing the picture again changes the file, which allows a new attempt.
    write("b2.png", 2);
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{1});
}

TEST_F(ImageSequenceLoaderTest, UnreadableFirstFrameLeavesTheSizeToTheNextOne)
{
    // A broken first frame stays in the series, so the loader counts as loaded, and the size comes
    // from the first header that can be read, here that of c2.png.
    QtTestFiles::writeFile(dir.filePath("c1.png"), "broken");
    write("c2.png", 0, QSize(5, 7));
    ImageSequenceLoader loader(dir.path(), 1.0f);
    EXPECT_TRUE(loader.isLoaded());
    EXPECT_EQ(loader.frameSize(), QSize(5, 7));
}

TEST_F(ImageSequenceLoaderTest, AFrameThatFailedIsNotDecodedAgainUntilItsFileChanges)
{
    write("d1.png", 1);
    // A picture with its signature broken: as large as the good one, so that only the content
    // tells them apart.
    const QString path = write("d2.png", 2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    QByteArray broken = good;
    // Byte 1 of a PNG file is the 'P' of its signature. Changing it makes the file unreadable and
    // leaves its length as it was.
    broken[1] = 'X';
    QtTestFiles::writeFile(path, broken);
    // The write time is set by hand because the good file gets the same one below. With equal size
    // and equal time the loader has no sign that the file was replaced.
    TestFiles::setWriteTime(QFile::encodeName(path).toStdString(), 1700000000);

    ImageSequenceLoader loader(dir.path(), 1.0f);
    loader.setLoop(false);
    // Frame 0 must not be asked for before this point: the loader shows the nearest decoded
    // earlier frame while the wanted one is not there, so d1.png would appear in place of the null
    // image.
    EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull());
    EXPECT_EQ(loader.failedFrames().count(1), 1u);

    // Good again, with the same size and time: the loader does not look at it again.
    QtTestFiles::writeFile(path, good);
    TestFiles::setWriteTime(QFile::encodeName(path).toStdString(), 1700000000);
    // The file on disk is good by now, so a null image on each tick shows that the remembered
    // failure was used and no new decode was made.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull()) << tick;
    }
    // Once the file changes it is decoded again.
    TestFiles::setWriteTime(QFile::encodeName(path).toStdString(), 1700000001);
    // One second more in the write time is enough to count as a change. The success must also
    // remove the frame from the failed ones, or the record would outlive its reason.
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    EXPECT_TRUE(loader.failedFrames().empty());
}

TEST_F(ImageSequenceLoaderTest, OnlyTheFirstHeadersAreReadForTheSize)
{
    // A series whose first frames are all broken: the size is not looked for further.
    const auto brokenFrames = [&](const QString& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            QtTestFiles::writeFile(dir.filePath(QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0'))),
                                   "broken");
        }
    };
    // With MaxSizeProbes broken files in front, the good picture is one header beyond the limit.
    // It still belongs to the series, so the list has one entry more than the limit while the size
    // stays invalid.
    brokenFrames("e", ImageSequenceLoader::MaxSizeProbes);
    write("e999.png", 0, QSize(5, 7));
    const ImageSequenceLoader tooLate(dir.filePath("e000.png"), 1.0f);
    EXPECT_EQ(tooLate.frames().size(), ImageSequenceLoader::MaxSizeProbes + 1);
    EXPECT_TRUE(tooLate.isLoaded());
    EXPECT_FALSE(tooLate.frameSize().isValid());

    // With one broken file fewer, the good picture is the last header within the limit and gives
    // the size. The two halves of the test pin the limit from both sides.
    brokenFrames("f", ImageSequenceLoader::MaxSizeProbes - 1);
    write("f999.png", 0, QSize(5, 7));
    EXPECT_EQ(ImageSequenceLoader(dir.filePath("f000.png"), 1.0f).frameSize(), QSize(5, 7));
}

TEST_F(ImageSequenceLoaderTest, AnotherRateKeepsTheFramesAndTheirCache)
{
    write("h1.png", 1);
    write("h2.png", 2);
    ImageSequenceLoader loader(dir.path(), 1.0f);
    loader.setLoop(false);
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    // Only the mapping from time to frame may change. At 4 frames a second 0.25 s is exactly frame
    // 1, and the picture decoded at the old rate is still in the cache, so a change of speed costs
    // no new decodes.
    loader.setFps(4.0f);
    EXPECT_EQ(loader.fps(), 4.0f);
    EXPECT_EQ(loader.frameIndexAt(0.25f), 1);
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{1});
}

TEST_F(ImageSequenceLoaderTest, CachedBytesStayWithinTheBudgetAndEveryFrameArrives)
{
    // Frame sizes cycle through the list; the first frame's header gives the size the loader
    // expects, so larger frames after it show a budget kept by what was decoded.
    struct Case {
        const char* name;
        std::vector<QSize> sizes;
        int count;
        qint64 budget;
        bool loop;
    };
    // Four bytes a pixel: 16384 bytes for a 64 x 64 frame and 36864 for a 96 x 96 one. The budgets
    // below end in half a frame, so none can be filled exactly: 73728 bytes hold four small
    // frames, 24576 hold one, and 92160 hold two large ones.
    constexpr qint64 Frame64 = 64 * 64 * 4;
    constexpr qint64 Frame96 = 96 * 96 * 4;
    const Case cases[] = {
        {"a few frames fit, looping", {QSize(64, 64)}, 30, Frame64 * 9 / 2, true},
        {"only the shown frame fits", {QSize(64, 64)}, 30, Frame64 * 3 / 2, false},
        {"frames larger than the first", {QSize(16, 16), QSize(96, 96)}, 24, Frame96 * 5 / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtTestFiles::TemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // The red channel carries the frame's index; with at most 30 frames it stays far below
        // 256. Sizes repeat by index, so in the third case even frames are 16 x 16 and odd ones 96
        // x 96.
        for (int i = 0; i < c.count; ++i) {
            QImage image(c.sizes.at(i % c.sizes.size()), QImage::Format_RGB32);
            image.fill(qRgb(i, 100, 200));
            ASSERT_TRUE(QtTestFiles::savePicture(image, folder.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')))));
        }
        ImageSequenceLoader loader(folder.path(), 1.0f, c.budget);
        loader.setLoop(c.loop);
        EXPECT_EQ(loader.budgetBytes(), c.budget);
        // Two rounds: the second plays through a cache that is full.
        for (int tick = 0; tick < 2 * c.count; ++tick) {
            // Half a second into each frame, so that a rounding error in the time cannot move it
            // to a neighbouring index. In the case without looping the second round stays on the
            // last frame.
            const float time = static_cast<float>(tick) + 0.5f;
            const QImage shown = decodedFrameAt(loader, time);
            const int index = loader.frameIndexAt(time);
            ASSERT_FALSE(shown.isNull()) << tick;
            EXPECT_EQ(qRed(shown.pixel(0, 0)), index) << tick;
            EXPECT_LE(loader.cachedBytes(), c.budget) << tick;
            const std::vector<int> cached = loader.cachedFrames();
            // The frame on screen must be in the cache, and once only. Making room may therefore
            // drop other frames but never the one being shown.
            EXPECT_EQ(std::count(cached.begin(), cached.end(), index), 1) << tick;
        }
        // The checks in the loop see the cache only between ticks. The peak also covers the
        // moments within a tick, and being above zero shows that it was really tracked.
        EXPECT_LE(loader.peakBytes(), c.budget);
        EXPECT_GT(loader.peakBytes(), 0);
        EXPECT_TRUE(loader.failedFrames().empty());
    }
}

TEST_F(ImageSequenceLoaderTest, AFrameLargerThanTheWholeBudgetIsNotKept)
{
    write("g1.png", 1, QSize(32, 32));
    write("g2.png", 2, QSize(8, 8));
    // A 32 x 32 frame takes 4096 bytes and the budget is 4095, so the first frame misses by one
    // byte. It counts as failed, while the second, with 256 bytes, is decoded and shown as usual.
    ImageSequenceLoader loader(dir.path(), 1.0f, 32 * 32 * 4 - 1);
    loader.setLoop(false);
    EXPECT_TRUE(decodedFrameAt(loader, 0.0f).isNull());
    EXPECT_EQ(loader.failedFrames().count(0), 1u);
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{1});
    EXPECT_LE(loader.peakBytes(), loader.budgetBytes());
}

TEST_F(ImageSequenceLoaderTest, FramesAreDecodedOnThePoolWhileAnEarlierOneIsShown)
{
    for (int i = 0; i < 20; ++i) {
        write(QStringLiteral("k%1.png").arg(i, 2, 10, QLatin1Char('0')), i);
    }
    // The pool is declared before the loader and so is destroyed after it, which the loader needs
    // as it holds a pointer to the pool.
    ast::ThreadPool pool(1);
    // Room for two frames: the frame jumped to is never decoded ahead.
    ImageSequenceLoader loader(dir.path(), 1.0f, 2 * 8 * 4 * 4, &pool);
    loader.setLoop(false);
    // The call returns before the decode: nothing decoded yet, nothing to show.
    EXPECT_TRUE(loader.frameAt(0.0f).isNull());
    pool.waitIdle();
    EXPECT_EQ(qRed(loader.frameAt(0.0f).pixel(0, 0)), 0);
    // Until the wanted frame is decoded, the nearest decoded frame before it shows.
    EXPECT_EQ(qRed(loader.frameAt(15.0f).pixel(0, 0)), 1);
    pool.waitIdle();
    EXPECT_EQ(qRed(loader.frameAt(15.0f).pixel(0, 0)), 15);
}

TEST_F(ImageSequenceLoaderTest, FramesAfterTheShownOneAreDecodedAhead)
{
    constexpr int Count = 6;
    for (int i = 0; i < Count; ++i) {
        write(QStringLiteral("n%1.png").arg(i), i);
    }
    // Three decodes at once.
    constexpr int InFlight = 3;
    struct Case {
        bool loop;
        float time;
        std::vector<int> cached;
    };
    // A single call starts up to three decodes: the wanted frame and the two after it. From frame
    // 4 of 6 the looping series goes on with 5 and 0, which the sorted cache lists as 0, 4, 5.
    // Without looping there is nothing after 5, so fewer decodes are started.
    const Case cases[] = {
        {true, 0.0f, {0, 1, 2}},
        {true, 4.0f, {0, 4, 5}},
        {false, 4.0f, {4, 5}},
        {false, 5.0f, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ImageSequenceLoader loader(dir.path(), 1.0f, ImageSequenceLoader::CacheBudgetBytes, nullptr, InFlight);
        loader.setLoop(c.loop);
        loader.frameAt(c.time);
        loader.waitForDecodes();
        EXPECT_EQ(loader.cachedFrames(), c.cached);
    }
    // Each tick starts the next decodes, up to the end of the series.
    ImageSequenceLoader loader(dir.path(), 1.0f, ImageSequenceLoader::CacheBudgetBytes, nullptr, InFlight);
    // The first tick decodes frames 0 to 2. The second, at the same time, finds those in the cache
    // and goes on with 3 to 5, so two ticks complete the six frames.
    for (int tick = 0; tick < 2; ++tick) {
        loader.frameAt(0.0f);
        loader.waitForDecodes();
    }
    EXPECT_EQ(loader.cachedFrames().size(), static_cast<size_t>(Count));
}

// Holds every decode of a loader once it has decoded its frame, until let go: the test sees all
// the decodes in flight holding their pictures at once.
class DecodeGate {
public:
    explicit DecodeGate(ImageSequenceLoader& loader)
        : loader_(loader)
    {
        // The hook runs in the decode itself, with the picture still held. Waiting on the
        // condition variable lets the mutex go, so further decodes can arrive and be counted while
        // the earlier ones stand still. The bytes are taken off again only once the gate is open.
        loader.setDecodedHook([this](int, const QImage& image) {
            std::unique_lock<std::mutex> lock(mutex_);
            held_ += image.sizeInBytes();
            ++ended_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
            held_ -= image.sizeInBytes();
        });
    }

    ~DecodeGate()
    {
        // The hook is taken out first, so that decodes started later no longer stop here. open()
        // then frees those standing at the gate and waits for them, because they use this object's
        // mutex and counters, which are about to go.
        loader_.setDecodedHook({});
        open();
    }

    // Waits until every decode the loader started has reached the gate; the bytes their pictures
    // hold then.
    qint64 waitForAll()
    {
        // Both numbers count from the start and are never reset, so they match only if the gate
        // was set up before the loader's first decode. Once they are equal, every decode started
        // so far is standing at the gate or has passed it.
        const int started = loader_.startedDecodes();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_ == started; });
        return held_;
    }

    // Lets the decodes go on, and the next ones through.
    void open()
    {
        {
            // The flag is set under the mutex, so a decode that is just checking it cannot miss
            // the change. The wait for the decodes must run without the mutex, since each of them
            // takes it again to leave the hook. The gate is closed last, when nobody stands at it,
            // ready for the next batch.
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
        loader_.waitForDecodes();
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

private:
    ImageSequenceLoader& loader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Bytes of the pictures whose decodes stand at the gate at this moment, not a running total.
    qint64 held_ = 0;
    // Decodes that have ever reached the gate; it only grows, to be compared with the loader's own
    // count of started decodes.
    int ended_ = 0;
    bool open_ = false;
};

void writeFrames(const QString& folder, const QString& prefix, const std::vector<QSize>& sizes)
{
    // The red channel is the index of the frame, and three digits in the name keep the files in
    // that order. A failed ASSERT leaves this function only, so the calling test goes on with the
    // files written so far.
    for (size_t i = 0; i < sizes.size(); ++i) {
        QImage image(sizes[i], QImage::Format_RGB32);
        image.fill(qRgb(static_cast<int>(i), 100, 200));
        ASSERT_TRUE(QtTestFiles::savePicture(image, QDir(folder).filePath(QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0')))));
    }
}

// A small first frame followed by large ones: each decode reserves what its own header says, so
// that what the decodes in flight hold, all at once, stays within the budget and is what the
// loader reports.
TEST_F(ImageSequenceLoaderTest, DecodesInFlightReserveWhatTheirOwnFramesTake)
{
    // The first frame takes 1024 bytes, the others 36864 each, and the budget is 92160. Reserving
    // by the size of the first frame would let six decodes start at once, which could hold 1024 +
    // 5 * 36864 = 185344 bytes, twice the budget.
    std::vector<QSize> sizes(16, QSize(96, 96));
    sizes[0] = QSize(16, 16);
    writeFrames(dir.path(), "m", sizes);
    constexpr qint64 Large = 96 * 96 * 4;
    constexpr qint64 Budget = Large * 5 / 2;
    // Threads for every decode at once.
    ast::ThreadPool pool(8);
    ImageSequenceLoader loader(dir.path(), 1.0f, Budget, &pool, 6);
    loader.setLoop(false);
    ASSERT_EQ(loader.frameSize(), QSize(16, 16));
    // Made before the first call to frameAt, so that the gate sees every decode the loader starts
    // and its count can match the loader's.
    DecodeGate gate(loader);
    // One call on the clock, with every decode it starts holding its picture at once.
    const auto step = [&](float time) {
        const QImage shown = loader.frameAt(time);
        const qint64 inFlight = gate.waitForAll();
        EXPECT_LE(loader.cachedBytes() + inFlight, Budget);
        // The report holds what the decodes hold, and what is reserved by decodes put off for
        // want of room.
        EXPECT_GE(loader.reservedBytes(), inFlight);
        EXPECT_EQ(loader.budget()->heldBytes(), loader.cachedBytes() + loader.reservedBytes());
        EXPECT_LE(loader.budget()->heldBytes(), Budget);
        gate.open();
        return shown;
    };
    for (int tick = 0; tick < 16; ++tick) {
        SCOPED_TRACE(tick);
        // The first step starts the decode of the tick's frame and lets it finish. Only the second
        // one can return that frame, so the result of the first is not looked at.
        step(static_cast<float>(tick));
        const QImage shown = step(static_cast<float>(tick));
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(qRed(shown.pixel(0, 0)), tick);
    }
    EXPECT_LE(loader.peakBytes(), Budget);
    EXPECT_LE(loader.budget()->peakBytes(), Budget);
    EXPECT_TRUE(loader.failedFrames().empty());
}

// The preview's sequences share one budget: three of them together hold no more than it, and
// each still shows its frames.
TEST_F(ImageSequenceLoaderTest, SequencesShareOneBudget)
{
    {
        write("one.png");
        // Loaders made without a budget of their own must get the preview's common one. The count
        // is only checked to be at least two, since that budget belongs to the whole process and
        // other loaders may be registered with it.
        const ImageSequenceLoader first(dir.filePath("one.png"), 1.0f);
        const ImageSequenceLoader second(dir.filePath("one.png"), 1.0f);
        EXPECT_EQ(first.budget(), Ple::Preview::SequenceBudget::preview());
        EXPECT_EQ(second.budget(), first.budget());
        EXPECT_EQ(first.budgetBytes(), ImageSequenceLoader::CacheBudgetBytes);
        EXPECT_GE(first.budget()->loaderCount(), 2);
    }
    constexpr QSize Size(64, 64);
    constexpr qint64 Frame = 64 * 64 * 4;
    // Room for nine frames in all, so three sequences can have about three each. The first one,
    // while it is alone, may take much more than its share.
    constexpr qint64 Budget = Frame * 9;
    const auto budget = std::make_shared<Ple::Preview::SequenceBudget>(Budget);
    std::vector<std::unique_ptr<QtTestFiles::TemporaryDir>> folders;
    std::vector<std::unique_ptr<ImageSequenceLoader>> loaders;
    for (int object = 0; object < 3; ++object) {
        folders.push_back(std::make_unique<QtTestFiles::TemporaryDir>());
        ASSERT_TRUE(folders.back()->isValid());
        writeFrames(folders.back()->path(), "s", std::vector<QSize>(20, Size));
        loaders.push_back(std::make_unique<ImageSequenceLoader>(folders.back()->path(), 1.0f, budget));
        EXPECT_EQ(loaders.back()->budgetBytes(), Budget);
    }
    EXPECT_EQ(budget->loaderCount(), 3);
    // The first plays alone and fills the budget with frames ahead.
    for (int tick = 0; tick < 3; ++tick) {
        loaders[0]->frameAt(0.0f);
        loaders[0]->waitForDecodes();
    }
    EXPECT_GT(loaders[0]->cachedBytes(), Budget / 2);
    // Then all three, each at a time of its own.
    for (int tick = 0; tick < 40; ++tick) {
        SCOPED_TRACE(tick);
        for (int object = 0; object < 3; ++object) {
            // Offsets of 0, 7 and 14 frames keep the three sequences at different places, so that
            // they never want the same index in the same tick.
            const float time = static_cast<float>(tick + 7 * object) + 0.5f;
            ImageSequenceLoader& loader = *loaders[static_cast<size_t>(object)];
            loader.frameAt(time);
            loader.waitForDecodes();
            const QImage shown = loader.frameAt(time);
            loader.waitForDecodes();
            ASSERT_FALSE(shown.isNull()) << object;
            EXPECT_EQ(qRed(shown.pixel(0, 0)), loader.frameIndexAt(time)) << object;
        }
        // All decodes have been waited for, so nothing is reserved and the budget's own figure
        // must equal the sum of the three caches. A difference would mean bytes counted twice or
        // not given back.
        qint64 sum = 0;
        for (int object = 0; object < 3; ++object) {
            const ImageSequenceLoader& loader = *loaders[static_cast<size_t>(object)];
            sum += loader.cachedBytes();
            // No other sequence took the frame each shows.
            const std::vector<int> cached = loader.cachedFrames();
            const int shown = loader.frameIndexAt(static_cast<float>(tick + 7 * object) + 0.5f);
            EXPECT_EQ(std::count(cached.begin(), cached.end(), shown), 1) << object;
        }
        EXPECT_EQ(budget->heldBytes(), sum);
        EXPECT_LE(sum, Budget);
    }
    EXPECT_LE(budget->peakBytes(), Budget);
    // Destroying the loaders must return their bytes and take them off the budget's list.
    // Otherwise a closed effect would go on using up room that others need.
    loaders.clear();
    EXPECT_EQ(budget->heldBytes(), 0);
    EXPECT_EQ(budget->loaderCount(), 0);
}

// Playing behind the decodes, or after a jump, the decodes of frames playback has left that have
// not started are cancelled and give their reservations back at once; those running finish.
TEST_F(ImageSequenceLoaderTest, DecodesOfFramesPlaybackLeftAreCancelledUnlessRunning)
{
    for (int i = 0; i < 40; ++i) {
        write(QStringLiteral("q%1.png").arg(i, 2, 10, QLatin1Char('0')), i);
    }
    constexpr qint64 Frame = 8 * 4 * 4;
    // The hook below refers to these four variables from the decode threads. They are declared
    // before the pool and the loader, so they are destroyed after both.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> decoded;
    bool open = false;
    // One hardware thread: one decode of the wanted frame and one of a frame ahead run at once.
    ast::ThreadPool pool(1);
    ImageSequenceLoader loader(dir.path(), 1.0f, ImageSequenceLoader::CacheBudgetBytes, &pool, 6);
    loader.setLoop(false);
    loader.setDecodedHook([&](int index, const QImage&) {
        std::unique_lock<std::mutex> lock(mutex);
        decoded.push_back(index);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    });
    // Six decodes of 128 bytes each are reserved at once, although only two of them can run.
    loader.frameAt(0.0f);
    EXPECT_EQ(loader.reservedBytes(), 6 * Frame) << "frames 0 to 5";
    {
        // Waits until both running decodes are inside the hook. Before that point frames 0 and 1
        // might not have started yet, and the jump would cancel them as well.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return decoded.size() == 2; });
    }
    loader.frameAt(30.0f);
    // Frames 0 and 1 run on; 2 to 5 are let go; 30 to 33 start.
    EXPECT_EQ(loader.reservedBytes(), 6 * Frame);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    changed.notify_all();
    loader.waitForDecodes();
    pool.waitIdle();
    // No decode runs any more, so the list can be read without the mutex. It is sorted because the
    // order in which two threads reach the hook is not fixed.
    std::sort(decoded.begin(), decoded.end());
    EXPECT_EQ(decoded, (std::vector<int>{0, 1, 30, 31, 32, 33}));
    EXPECT_EQ(loader.reservedBytes(), 0);
    EXPECT_EQ(loader.budget()->heldBytes(), loader.cachedBytes());
    EXPECT_EQ(qRed(loader.frameAt(30.0f).pixel(0, 0)), 30);
}

} // namespace ImageSequenceLoaderTests

// ---- Video frame conversion ----

namespace VideoFrameConversionTests {

using Ple::Preview::videoFrameToArgb32;
using namespace MediaTesting;

struct Yuv {
    int y;
    int u;
    int v;
};

// A test pattern whose luma changes per pixel and whose chroma differs per chroma sample, so a
// wrong plane, order or subsampling shows.
Yuv pattern(int x, int y)
{
    // The four pixels of a 2 x 2 block share one chroma sample. Pixel (3, 2) lies in block (1, 1)
    // and gives y = 16 + 27 = 43, u = 40 + 48 = 88, v = 60 + 42 = 102. Luma stays within 16 to 235
    // and chroma within 40 to 229, so the values are valid in video range as well as in full
    // range.
    const int cx = x / 2;
    const int cy = y / 2;
    return {16 + (x * 7 + y * 3) % 220, 40 + (cx * 37 + cy * 11) % 180, 60 + (cx * 13 + cy * 29) % 170};
}

QRgb reference(const Yuv& p, double kr, double kb, bool full)
{
    // Computes the expected colour in floating point from the two luma weights, apart from the
    // code under test. In video range luma 16 maps to 0 and 235 to 255, and chroma is stretched by
    // 255 / 224 around 128. In full range the values are taken as they are.
    const double luma = full ? p.y : (p.y - 16) * 255.0 / 219.0;
    const double scale = full ? 1.0 : 255.0 / 224.0;
    const double cb = (p.u - 128) * scale;
    const double cr = (p.v - 128) * scale;
    const double kg = 1.0 - kr - kb;
    // Rounds once, at the very end, and then clamps, because strong chroma can push a channel
    // below 0 or above 255. std::lround returns a long, so the bounds have to be long too.
    auto clamp = [](double c) { return static_cast<int>(std::clamp(std::lround(c), 0L, 255L)); };
    // The standard equations written with the weights kr and kb. For the BT.601 weights 0.299 and
    // 0.114 the factors are 1.402 for red and 1.772 for blue, and green loses 0.344 of cb and
    // 0.714 of cr.
    return qRgb(clamp(luma + 2 * (1 - kr) * cr), clamp(luma - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr),
                clamp(luma + 2 * (1 - kb) * cb));
}

struct YuvCase {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
    QSize size;
    QVideoFrameFormat::ColorSpace space;
    QVideoFrameFormat::ColorRange range;
    // The weights the conversion is expected to use. They are given apart from the colour space,
    // because a frame whose space is undefined has to have one chosen for it.
    double kr;
    double kb;
};

QVideoFrame yuvFrame(const YuvCase& c)
{
    QVideoFrameFormat format(c.size, c.format);
    format.setColorSpace(c.space);
    format.setColorRange(c.range);
    QVideoFrame frame(format);
    // EXPECT is used because ASSERT needs a function that returns nothing. Rows are addressed
    // through bytesPerLine throughout, as a frame may pad its rows beyond the width.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < c.size.height(); ++y) {
        for (int x = 0; x < c.size.width(); ++x) {
            const Yuv p = pattern(x, y);
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = static_cast<uchar>(p.y);
            // Each chroma sample is written once for every pixel of its 2 x 2 block, with the same
            // value each time. With an odd width or height the last block is smaller but still
            // gets its sample.
            const int cx = x / 2;
            const int cy = y / 2;
            switch (c.format) {
            case QVideoFrameFormat::Format_NV12:
            case QVideoFrameFormat::Format_NV21: {
                // Both chroma values lie next to each other in one plane, two bytes for each
                // block: pixel x = 5 is in block 2 and starts at byte 4. NV12 stores u first, NV21
                // stores v first.
                uchar* row = frame.bits(1) + cy * frame.bytesPerLine(1) + cx * 2;
                const bool nv12 = c.format == QVideoFrameFormat::Format_NV12;
                row[0] = static_cast<uchar>(nv12 ? p.u : p.v);
                row[1] = static_cast<uchar>(nv12 ? p.v : p.u);
                break;
            }
            default: {
                // YUV420P has u in plane 1 and v in plane 2; YV12 has them the other way round. If
                // the conversion mixed the two up, red and blue would trade their chroma and the
                // comparison would fail.
                const bool yv12 = c.format == QVideoFrameFormat::Format_YV12;
                frame.bits(yv12 ? 2 : 1)[cy * frame.bytesPerLine(yv12 ? 2 : 1) + cx] = static_cast<uchar>(p.u);
                frame.bits(yv12 ? 1 : 2)[cy * frame.bytesPerLine(yv12 ? 1 : 2) + cx] = static_cast<uchar>(p.v);
            }
            }
        }
    }
    frame.unmap();
    return frame;
}

TEST(VideoFrameConversion, YuvLayoutsConvertWithTheFramesMatrixAndRange)
{
    constexpr double Kr601 = 0.299, Kb601 = 0.114, Kr709 = 0.2126, Kb709 = 0.0722;
    // The odd size, 17 x 9, has a last chroma column and row that serve a single line of pixels.
    // The last two cases name no colour space: 16 lines are expected to use the BT.601 weights and
    // 720 lines those of BT.709. That frame is only 8 pixels wide, so the choice must go by the
    // height.
    const YuvCase cases[] = {
        {"YUV420P", QVideoFrameFormat::Format_YUV420P, {18, 10}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Video, Kr601, Kb601},
        {"YV12", QVideoFrameFormat::Format_YV12, {18, 10}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Video, Kr601, Kb601},
        {"NV12 odd size", QVideoFrameFormat::Format_NV12, {17, 9}, QVideoFrameFormat::ColorSpace_BT709,
         QVideoFrameFormat::ColorRange_Full, Kr709, Kb709},
        {"NV21", QVideoFrameFormat::Format_NV21, {16, 8}, QVideoFrameFormat::ColorSpace_BT709,
         QVideoFrameFormat::ColorRange_Video, Kr709, Kb709},
        {"YUV420P full range", QVideoFrameFormat::Format_YUV420P, {16, 6}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Full, Kr601, Kb601},
        {"undefined space, SD", QVideoFrameFormat::Format_YUV420P, {32, 16}, QVideoFrameFormat::ColorSpace_Undefined,
         QVideoFrameFormat::ColorRange_Unknown, Kr601, Kb601},
        {"undefined space, HD", QVideoFrameFormat::Format_NV12, {8, 720}, QVideoFrameFormat::ColorSpace_Undefined,
         QVideoFrameFormat::ColorRange_Unknown, Kr709, Kb709},
    };
    ensureTestApp();
    for (const YuvCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Ple::Preview::convertsOnCpu(c.format));
        const QImage image = videoFrameToArgb32(yuvFrame(c));
        ASSERT_EQ(image.format(), QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), c.size);
        // An unknown range is expected to be treated like video range, so only an explicit full
        // range changes the reference.
        const bool full = c.range == QVideoFrameFormat::ColorRange_Full;
        int worst = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                // The reference takes the chroma sample of the pixel's own block, without blending
                // neighbours, so a conversion that smoothed the chroma would fail. A distance of 1
                // leaves room for rounding alone.
                worst = std::max(worst, colourDistance(image.pixel(x, y), reference(pattern(x, y), c.kr, c.kb, full)));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(VideoFrameConversion, PackedRgbFramesKeepTheirPixels)
{
    ensureTestApp();
    QImage source(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.setPixel(x, y, qRgba(x * 50, y * 100, 7, 255));
        }
    }
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 3; ++y) {
        // Only the 20 bytes of pixels are copied for each row, to wherever the frame's own row
        // begins, since the two may be padded differently.
        std::copy_n(source.constScanLine(y), 5 * 4, frame.bits(0) + y * frame.bytesPerLine(0));
    }
    frame.unmap();

    const QImage image = videoFrameToArgb32(frame);
    EXPECT_EQ(image, source);
    // The result owns its pixels: the frame may go.
    frame = QVideoFrame();
    EXPECT_EQ(image.pixel(4, 2), qRgba(200, 200, 7, 255));
}

TEST(VideoFrameConversion, InvalidFramesGiveNullImages)
{
    EXPECT_TRUE(videoFrameToArgb32(QVideoFrame()).isNull());
}

// The conversion runs on the decode thread; it must agree with Qt's own conversion done on the
// GUI thread and with the colours the clip was made of, and leave no OpenGL context behind on
// its thread (QVideoFrame::toImage makes one there, on an off-screen surface of that thread).
TEST(VideoFrameConversion, ClipFramesOffTheGuiThreadMatchQtsConversion)
{
    // Each frame is checked against the clip frame its start time names.
    const QList<QVideoFrame> frames = clipFrames();
    ASSERT_EQ(frames.size(), ClipFrames);
    for (const QVideoFrame& frame : frames) {
        ASSERT_EQ(frame.startTime() % ClipFrameUs, 0) << frame.startTime();
        // The index comes from the start time and not from the place in the list, so a frame in
        // the wrong order is still compared with its own colours. The check before it makes sure
        // that the division leaves no remainder.
        const int n = static_cast<int>(frame.startTime() / ClipFrameUs);
        SCOPED_TRACE(n);
        ASSERT_LT(n, ClipFrames);
        QImage converted;
        QOpenGLContext* contextLeft = nullptr;
        // The current OpenGL context is a matter of each thread, so it has to be asked for inside
        // the worker, after the conversion. The join makes both results readable here.
        std::thread worker([&] {
            converted = videoFrameToArgb32(frame);
            contextLeft = QOpenGLContext::currentContext();
        });
        worker.join();
        EXPECT_EQ(contextLeft, nullptr);
        ASSERT_EQ(converted.size(), QSize(64, 32));
        const QImage qt = frame.toImage().convertToFormat(QImage::Format_ARGB32);
        // One point in each quarter of the 64 x 32 picture, 8 pixels from the edges, so a flipped
        // or mirrored picture shows if the quarters differ in colour.
        for (const QPoint p : {QPoint(8, 8), QPoint(56, 8), QPoint(8, 24), QPoint(56, 24)}) {
            EXPECT_LE(colourDistance(converted.pixel(p), qt.pixel(p)), 6) << p.x() << "," << p.y();
            EXPECT_LE(colourDistance(converted.pixel(p), clipColour(n, p.x(), p.y())), 6) << p.x() << "," << p.y();
        }
    }
}

} // namespace VideoFrameConversionTests

// ---- The ring buffer of frame textures ----

namespace VideoRingBufferTests {

using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoRingBuffer;
using namespace MediaTesting;

constexpr QSize FrameSize(6, 4);
// 96 bytes: rows of 6 pixels with 4 bytes each and no padding. The ring buffer takes exactly this
// number and nothing else.
constexpr int FrameBytes = 6 * 4 * 4;

// A frame whose pixels tell it apart: red is the frame's tag, green and blue the position.
QImage taggedFrame(int tag)
{
    // The largest position values are 5 * 40 = 200 and 3 * 60 = 180, so no channel overflows and
    // no two pixels of a frame are alike. A flipped, shifted or wrongly strided upload therefore
    // shows up.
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
        // The context is checked first, since the ring is given its functions at once. A failed
        // ASSERT here keeps the test body from running with a null ring.
        ASSERT_TRUE(context.isValid());
        ring = std::make_unique<VideoRingBuffer>(context.gl(), FrameSize, 10);
    }

    bool upload(qint64 timestampUs)
    {
        // The tag is the timestamp in milliseconds, so tests can read from the texture which frame
        // it holds: 40000 us gives 40. Above 255 ms the tags repeat.
        const QImage frame = taggedFrame(static_cast<int>(timestampUs / 1000) % 256);
        return ring->uploadFrame(frame.constBits(), static_cast<int>(frame.sizeInBytes()), timestampUs);
    }

    // Uploads frames at the timestamps and polls until all of them are ready.
    void uploadReady(std::initializer_list<qint64> timestamps)
    {
        // Counts on from the frames already ready, so the helper can be called more than once in a
        // test. glFinish has the GPU complete the uploads, after which a single poll finds all
        // their fences signalled; without it the number ready would depend on timing.
        const int expected = ring->readyCount() + static_cast<int>(timestamps.size());
        for (qint64 t : timestamps) {
            ASSERT_TRUE(upload(t));
        }
        context.gl()->glFinish();
        ring->pollUploads();
        ASSERT_EQ(ring->readyCount(), expected);
    }

    // The tag of the frame the texture holds.
    int tagOf(GLuint texture) const { return qRed(context.readTexture(texture, 6, 4).pixel(0, 0)); }

    // The context is declared before the ring and therefore destroyed after it, so the ring can
    // still delete its textures and buffers.
    GlContext context;
    std::unique_ptr<VideoRingBuffer> ring;
};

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
    // At 50000 the frame of 40000 is chosen and the older one at 0 is let go. The chosen frame
    // still counts as ready beside that of 80000, which makes two.
    const GLuint texture = ring->acquireTexture(50000);
    EXPECT_EQ(tagOf(texture), 40);
    EXPECT_EQ(ring->readyCount(), 2);
    EXPECT_EQ(ring->newestReadyTimestamp(), 80000);
    // The chosen frame stays on screen until a newer one is chosen.
    EXPECT_EQ(ring->acquireTexture(60000), texture);
}

TEST_F(VideoRingBufferTest, PicksTheEarliestFrameWhenAllLieInTheFuture)
{
    // Uploaded with the later frame first, so the earliest has to be found by its timestamp and
    // not by its slot. Choosing a frame of the future frees nothing, and both stay ready.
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
    // Even a reset leaves the last texture to be drawn. The picture then stays on screen while a
    // seek or a new pass brings in its first frame, instead of going blank.
    ring->reset();
    EXPECT_EQ(ring->acquireTexture(50000), first);
}

TEST_F(VideoRingBufferTest, RefusesFramesItCannotTake)
{
    const QImage frame = taggedFrame(1);
    // A null pointer, one byte too few and one pixel too many are all refused, as the size must
    // match exactly. A refused frame must also leave the newest timestamp alone, which stays at -1
    // here and at 9000 once the ten slots are full.
    EXPECT_FALSE(ring->uploadFrame(nullptr, FrameBytes, 0));
    EXPECT_FALSE(ring->uploadFrame(frame.constBits(), FrameBytes - 1, 0));
    EXPECT_FALSE(ring->uploadFrame(frame.constBits(), FrameBytes + 4, 0));
    EXPECT_EQ(ring->newestUploadedUs(), -1);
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
    // Time 3500 chooses frame 3 and frees frames 0, 1 and 2, which leaves seven ready. Exactly
    // three uploads fit after that. The fourth is refused because the slot of frame 3 is still on
    // screen.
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
    // Left pending on purpose: the reset has to forget uploads whose fence was never polled as
    // well as frames that are ready or on screen.
    ASSERT_TRUE(upload(120000));
    ring->reset();
    EXPECT_EQ(ring->newestUploadedUs(), -1);
    EXPECT_EQ(ring->readyCount(), 0);
    EXPECT_EQ(ring->newestReadyTimestamp(), -1);
    uploadReady({7000});
    // The same texture name as at the beginning shows that filling starts again at the first slot,
    // and the tag 7 that the slot holds the new frame and not the old one.
    EXPECT_EQ(ring->acquireTexture(7000), firstSlot);
    EXPECT_EQ(tagOf(firstSlot), 7);
}

TEST_F(VideoRingBufferTest, OperationsAreProfiled)
{
    ProfileRegistry::instance().clear();
    // Only the number of calls matters here, so results are ignored and the same timestamp is used
    // twice. The registry is cleared just before, as other tests use the same labels.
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
    // A second release must do nothing. The next line is the smart pointer's reset, which destroys
    // the ring, and not the ring's own reset used elsewhere; the destructor in turn finds nothing
    // left to delete.
    ring->release();
    ring.reset();
    EXPECT_EQ(context.gl()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(VideoRingBufferWithoutFrames, EmptyFrameSizeRefusesEveryUpload)
{
    GlContext context;
    ASSERT_TRUE(context.isValid());
    VideoRingBuffer ring(context.gl(), QSize(), 10);
    const char pixel[4] = {};
    // Zero bytes would match an empty picture, and must still be refused.
    EXPECT_FALSE(ring.uploadFrame(pixel, 0, 0));
    // An empty QSize has sides of -1, and -1 * -1 * 4 is 4. A check that only compared the byte
    // count with width * height * 4 would let this upload through.
    EXPECT_FALSE(ring.uploadFrame(pixel, 4, 0));
    EXPECT_EQ(ring.acquireTexture(0), 0u);
    EXPECT_EQ(context.gl()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace VideoRingBufferTests

// ---- The video decode thread ----

namespace VideoDecodeThreadTests {

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoDecodeThread;
using namespace MediaTesting;

// A BGRA frame filled with one colour whose blue channel tells the frame apart.
QVideoFrame solidFrame(qint64 startUs, const QSize& size = QSize(4, 2))
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.bits(0) + y * frame.bytesPerLine(0));
        // Writing a QRgb into a BGRA row puts blue in the first byte on a little-endian machine.
        // The blue channel is the start time modulo 256, so the frame of time 2 reads back as (10,
        // 20, 2).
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

std::vector<qint64> range(qint64 first, qint64 last)
{
    std::vector<qint64> result;
    for (qint64 t = first; t <= last; ++t) {
        result.push_back(t);
    }
    return result;
}

int converted()
{
    // The count of conversions is taken from the profile samples of the worker, and there are no
    // statistics before the first one. It works only because SetUp clears the registry, and it
    // does not include frames dropped before they were converted.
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
        // At most ten frames may be pushed in one call. The input queue drops its oldest frame
        // beyond ten, and the expected count would then never be reached if the worker fell
        // behind.
        const int expected = converted() + static_cast<int>(last - first + 1);
        for (qint64 t = first; t <= last; ++t) {
            thread.pushFrame(solidFrame(t));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == expected; }, HangGuardMs));
    }
};

TEST_F(VideoDecodeThreadTest, InputQueueKeepsTheTenNewestFrames)
{
    VideoDecodeThread thread(nullptr);
    // The thread is not running yet, so nothing is taken from the queue while the twelve frames go
    // in. Frames 0 and 1 are pushed out and 2 to 11 remain.
    for (qint64 t = 0; t < 12; ++t) {
        thread.pushFrame(solidFrame(t));
    }
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 10; }, HangGuardMs));
    // A limit of 0 takes everything that is queued, and so does a negative one.
    const std::vector<DecodedVideoFrame> frames = thread.popFrames(0);
    EXPECT_EQ(timestamps(frames), range(2, 11));
    EXPECT_EQ(frames.front().image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(frames.front().image.pixel(0, 0), qRgb(10, 20, 2));
}

TEST_F(VideoDecodeThreadTest, OutputQueueKeepsTheTwentyNewestFrames)
{
    VideoDecodeThread thread(nullptr);
    thread.start();
    // Twenty-five frames go in by batches of at most ten, so none is lost at the input. The output
    // keeps the newest twenty, 5 to 24. Taking two gives 5 and 6, and taking the rest gives the
    // eighteen from 7 on, so frames leave oldest first.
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
    QObject receiver;
    // The receiver lives on the test's thread, so the worker's signal is queued and delivered by
    // this thread's event loop. The counter is therefore touched by one thread only, and it
    // changes only while events are processed.
    QObject::connect(&thread, &VideoDecodeThread::firstFrameDecoded, &receiver, [&] { ++reports; });
    EXPECT_FALSE(thread.frameSize().isValid());
    thread.start();
    pushConverted(thread, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, HangGuardMs));
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));

    // A later frame of another size is converted like any other but must neither change the size
    // nor be reported. The events are processed before the check, since a second report would
    // still be waiting in the queue.
    thread.pushFrame(solidFrame(1, QSize(8, 8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 2; }, HangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));
}

TEST_F(VideoDecodeThreadTest, InvalidFramesAreIgnored)
{
    VideoDecodeThread thread(nullptr);
    // The invalid frame goes in first, so it would be the first to be converted if it were queued.
    // One conversion in total and the single timestamp 5 show that it was not.
    thread.pushFrame(QVideoFrame());
    thread.pushFrame(solidFrame(5));
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converted() == 1; }, HangGuardMs));
    EXPECT_EQ(timestamps(thread.popFrames(0)), range(5, 5));
}

TEST_F(VideoDecodeThreadTest, ClearQueuesDropsWaitingAndConvertedFrames)
{
    VideoDecodeThread thread(nullptr);
    thread.pushFrame(solidFrame(1));
    // Cleared before the worker runs, so frame 1 is never converted and the final count is 2. The
    // second clear finds converted frames and empties the output. The frame size, once known,
    // stays.
    thread.clearQueues();
    thread.start();
    pushConverted(thread, 2, 3);
    thread.clearQueues();
    EXPECT_TRUE(thread.popFrames(0).empty());
    EXPECT_EQ(thread.frameSize(), QSize(4, 2));
    EXPECT_EQ(converted(), 2);
}

// The worker waits for input with no time limit: only the stop flag set under its lock and the
// wake-up end the wait. Repeated starts and stops hit every point of the worker's loop.
TEST_F(VideoDecodeThreadTest, StopEndsAWaitingWorker)
{
    // Whether a frame was pushed depends on i modulo 2 and whether stop is called on i modulo 3,
    // so all four combinations come up. Where stop is not called, the destructor alone has to end
    // the worker.
    for (int i = 0; i < 200; ++i) {
        auto thread = std::make_unique<VideoDecodeThread>(nullptr);
        thread->start();
        if (i % 2 == 0) {
            thread->pushFrame(solidFrame(i));
        }
        if (i % 3 == 0) {
            thread->stop();
            EXPECT_TRUE(thread->isFinished());
        }
        thread.reset();
    }
}

TEST_F(VideoDecodeThreadTest, DestroyingAnIdleWorkerReturns)
{
    auto thread = std::make_unique<VideoDecodeThread>(nullptr);
    thread->start();
    // With its one frame converted the worker has nothing left to do. Qt aborts the program when a
    // running QThread is destroyed, so the destructor must wake the worker and wait for it to end.
    pushConverted(*thread, 0, 0);
    ASSERT_TRUE(thread->isRunning());
    thread.reset();
    SUCCEED();
}

TEST_F(VideoDecodeThreadTest, StopBeforeStartEndsTheWorkerAtOnce)
{
    VideoDecodeThread thread(nullptr);
    thread.pushFrame(solidFrame(1));
    // The stop must hold although the thread starts only afterwards. If starting cleared the flag,
    // the queued frame would be converted and wait() would not return.
    thread.stop();
    thread.start();
    thread.wait();
    EXPECT_EQ(converted(), 0);
}

} // namespace VideoDecodeThreadTests

// ---- The video frame provider ----

namespace VideoFrameProviderTests {

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ProfileRegistry;
using Ple::Preview::VideoFrameProvider;
using namespace MediaTesting;

class VideoFrameProviderTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }

    // A provider of the test clip, counting its framesReady signals.
    std::unique_ptr<VideoFrameProvider> makeProvider(bool looping = true)
    {
        auto provider = std::make_unique<VideoFrameProvider>(clipPath());
        provider->setLooping(looping);
        // The lambda changes the fixture's counter, so a provider must not outlive its test. The
        // tests keep it in a local variable.
        QObject::connect(provider.get(), &VideoFrameProvider::framesReady, [this] { ++readySignals; });
        return provider;
    }

    // The player is a child object of the provider, so it can be found through Qt's object tree.
    // This lets the tests look at the real playback state and steer it.
    static QMediaPlayer* playerOf(VideoFrameProvider& provider) { return provider.findChild<QMediaPlayer*>(); }

    static bool waitReady(VideoFrameProvider& provider)
    {
        return QTest::qWaitFor([&] { return provider.isReady(); }, HangGuardMs);
    }

    // Pops frames until the predicate holds for the popped timestamps; false on time-out.
    template <typename Pred>
    static bool popUntil(VideoFrameProvider& provider, std::vector<qint64>& seen, Pred pred)
    {
        // The predicate also runs when no frame has arrived, so one that uses back() has to make
        // sure that the list is not empty. The list is not cleared here: a caller can go on
        // collecting over several calls, and clears it to start afresh.
        return QTest::qWaitFor(
            [&] {
                for (const DecodedVideoFrame& f : provider.popFrames(0)) {
                    seen.push_back(f.timestampUs);
                }
                return pred(seen);
            },
            HangGuardMs);
    }

    static void invoke(VideoFrameProvider& provider, QMediaPlayer::MediaStatus status)
    {
        // Calls the slot by its name through the meta-object. The provider lives on this thread,
        // so the call is direct and the slot has finished when it returns. The player's own status
        // does not change by it.
        QMetaObject::invokeMethod(&provider, "onMediaStatusChanged", Q_ARG(QMediaPlayer::MediaStatus, status));
    }

    static int convertedFrames()
    {
        const auto stats = ProfileRegistry::instance().stats("1.decode.toImage+convert");
        return stats ? stats->count : 0;
    }

    int readySignals = 0;
};

bool replayed(const std::vector<qint64>& seen)
{
    // A step back in time means a new pass: 0, 40000, 0 counts as a replay. Two equal timestamps
    // in a row do not.
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] < seen[i - 1]) {
            return true;
        }
    }
    return false;
}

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
    // The first frames of the clip must still be there after the wait for readiness, so becoming
    // ready must not use up any frame.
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
        HangGuardMs));
    for (const DecodedVideoFrame& f : frames) {
        const int n = static_cast<int>(f.timestampUs / ClipFrameUs);
        SCOPED_TRACE(n);
        ASSERT_EQ(f.image.format(), QImage::Format_ARGB32);
        // Rows of 256 bytes without padding are required, because the ring buffer is handed the
        // plain bytes and their number and knows nothing of a row length.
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
    // A restart and a seek drop the queued frames and bring new first ones. The ready signal must
    // not come again for them, which is checked after pending events have been processed.
    provider->restart();
    provider->seek(500);
    seen.clear();
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return s.size() >= 2; }));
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
    const qint64 last = (ClipFrames - 1) * ClipFrameUs;
    // Three things have to come together: the player has reported the end, frames have been
    // popped, and the newest of them is the clip's last. The test for an empty list comes before
    // back(), which would be undefined on it.
    ASSERT_TRUE(popUntil(*provider, seen, [&](const auto& s) { return ended && !s.empty() && s.back() == last; }));
    EXPECT_FALSE(replayed(seen));
    EXPECT_NE(playerOf(*provider)->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(provider->isAtEnd());

    // Looping turned on at the end plays the video again from its start.
    provider->setLooping(true);
    EXPECT_EQ(playerOf(*provider)->loops(), QMediaPlayer::Infinite);
    EXPECT_EQ(playerOf(*provider)->playbackState(), QMediaPlayer::PlayingState);
    seen.clear();
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) {
        // A frame among the first five is enough, as the player may drop some on its way. The list
        // was cleared before, so such a frame can only come from the new pass.
        return std::any_of(s.begin(), s.end(), [](qint64 t) { return t < 5 * ClipFrameUs; });
    }));
}

// A player running late may drop the frames at the end of a video played once: whatever it handed
// over when it reports the end, the last frame comes, at its own time, and the video stays there.
TEST_F(VideoFrameProviderTest, AVideoWhoseLastFramesNeverCameStillEndsOnItsLastFrame)
{
    auto provider = makeProvider(false);
    QMediaPlayer* player = playerOf(*provider);
    // The player hands over its first frame and stops there, then says the media ended.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, [player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia) {
            // Pausing as soon as the media is loaded keeps most of the clip from being handed
            // over. ASSERT_LT below makes sure that the last frame really was still missing.
            player->pause();
        }
    });
    ASSERT_TRUE(waitReady(*provider));
    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) { return !s.empty(); }));
    const qint64 last = (ClipFrames - 1) * ClipFrameUs;
    ASSERT_LT(seen.back(), last) << "frames were left to come";
    invoke(*provider, QMediaPlayer::EndOfMedia);
    EXPECT_TRUE(provider->isAtEnd());
    // Nothing but the reported end can have brought this frame. The list is not empty here, as the
    // first wait has filled it, so back() may be used.
    ASSERT_TRUE(popUntil(*provider, seen, [&](const auto& s) { return s.back() == last; }));
    EXPECT_FALSE(replayed(seen));
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(provider->isAtEnd());
}

TEST_F(VideoFrameProviderTest, PauseAtEndPausesOnlyAFinishedNonLoopingVideo)
{
    auto provider = makeProvider(false);
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    ASSERT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    // The clip lasts one second. At 0.5 s it is not over, so playback goes on. At 5 s it would be,
    // but the video loops. Only the last call, at exactly the duration and without looping, pauses
    // the player.
    provider->pauseAtEnd(0.5f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    provider->setLooping(true);
    provider->pauseAtEnd(5.0f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    provider->setLooping(false);
    provider->pauseAtEnd(1.0f);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
}

TEST_F(VideoFrameProviderTest, AtEndFiftyMillisecondsBeforeTheDuration)
{
    auto provider = makeProvider(false);
    EXPECT_FALSE(provider->isAtEnd());
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    // Paused so that the position stays where each seek puts it. With a duration of 1000 ms the
    // limit lies at 950: 800 is not at the end and 960 is. Going back to 300 shows that the state
    // follows the position and is not remembered.
    player->pause();
    const qint64 duration = player->duration();
    ASSERT_EQ(duration, 1000);
    struct Case {
        qint64 position;
        bool atEnd;
    };
    for (const Case c : {Case{duration - 200, false}, Case{duration - 40, true}, Case{300, false}}) {
        provider->seek(c.position);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == c.position; }, HangGuardMs)) << c.position;
        EXPECT_EQ(provider->isAtEnd(), c.atEnd) << c.position;
    }
}

// A stop or an end of media near the start is the player settling, not a finished pass.
TEST_F(VideoFrameProviderTest, EndNearTheStartDoesNotRestartPlayback)
{
    auto provider = makeProvider(true);
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);
    player->pause();
    provider->seek(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == 50; }, HangGuardMs));
    // Both reports come at 50 ms, too early for a pass of the clip to have ended, so the paused
    // player must be left alone.
    invoke(*provider, QMediaPlayer::EndOfMedia);
    QMetaObject::invokeMethod(provider.get(), "onPlaybackStateChanged", Q_ARG(QMediaPlayer::PlaybackState, QMediaPlayer::StoppedState));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    provider->seek(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() == 600; }, HangGuardMs));
    // At 600 ms the same report does count as the end of a pass. The looping provider starts the
    // player again, and a position below 600 shows that it did so from an earlier point.
    invoke(*provider, QMediaPlayer::EndOfMedia);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_LT(player->position(), 600);
}

TEST_F(VideoFrameProviderTest, RestartAndSeekDropQueuedFrames)
{
    // Cleared before the provider exists, so that the conversions counted and the frames counted
    // at the sink both start at zero and can be compared.
    ProfileRegistry::instance().clear();
    auto provider = makeProvider(true);
    int pushed = 0;
    QObject::connect(provider->findChild<QVideoSink*>(), &QVideoSink::videoFrameChanged,
                     [&](const QVideoFrame& frame) { pushed += frame.isValid() ? 1 : 0; });
    // Paused, with every frame handed over converted: the worker is idle and frames are queued.
    auto pauseWithFramesQueued = [&] {
        playerOf(*provider)->pause();
        // Equal numbers mean that every frame handed over has been converted. The worker then has
        // nothing in hand that could reach the output queue after it was cleared and spoil the
        // checks for an empty queue.
        return QTest::qWaitFor([&] { return pushed > 0 && convertedFrames() == pushed; }, HangGuardMs);
    };
    ASSERT_TRUE(waitReady(*provider));
    QMediaPlayer* player = playerOf(*provider);

    ASSERT_TRUE(pauseWithFramesQueued());
    provider->restart();
    EXPECT_TRUE(provider->popFrames(0).empty());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_LT(player->position(), 100);

    ASSERT_TRUE(pauseWithFramesQueued());
    provider->seek(700);
    EXPECT_TRUE(provider->popFrames(0).empty());
    player->play();
    std::vector<qint64> seen;
    ASSERT_TRUE(popUntil(*provider, seen, [](const auto& s) {
        // The seek is given in milliseconds and the frames carry microseconds, hence 700 against
        // 700000.
        return std::any_of(s.begin(), s.end(), [](qint64 t) { return t >= 700000; });
    }));
}

TEST_F(VideoFrameProviderTest, InvalidFileReportsItsErrorAndNeverBecomesReady)
{
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtTestFiles::writeFile(dir.filePath("broken.webm"), QByteArray(4096, 'x'));
    for (const QString& path : {dir.filePath("broken.webm"), dir.filePath("missing.webm")}) {
        SCOPED_TRACE(path.toStdString());
        DebugCapture capture;
        VideoFrameProvider provider(path);
        QStringList errors;
        QObject::connect(&provider, &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
        // A missing file fails at once and tells it from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return provider.hasFailed() && !errors.isEmpty(); }, HangGuardMs));
        EXPECT_FALSE(provider.isReady());
        EXPECT_FALSE(provider.errorString().isEmpty());
        EXPECT_EQ(provider.errorString(), errors.value(0));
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
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const boost::filesystem::path folder(dir.path().toStdString());
    UtilsTesting::FifoGuard fifo(folder / "pipe.webm");
    // The link leads to the FIFO, so the check has to look at what the path points to and not at
    // the link itself.
    TestFiles::makeLink(folder / "pipe.webm", folder / "pipe-link.webm");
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
        // The failure is known as soon as the constructor returns. The signal is delivered later,
        // from the event loop, so that a receiver connected after construction, like the one
        // above, still hears of it.
        EXPECT_TRUE(provider.hasFailed());
        EXPECT_EQ(provider.errorString(), c.error);
        EXPECT_TRUE(playerOf(provider)->source().isEmpty()) << "the player never opens it";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, HangGuardMs));
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_FALSE(provider.isReady());
    }
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

// The player plays the file the provider opened, not the name: a FIFO put in its place once the
// provider is made is never opened, and the clip still plays.
TEST_F(VideoFrameProviderTest, ThePlayerIsHandedTheOpenedFileNotItsName)
{
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.webm");
    QtTestFiles::copyFile(clipPath(), path);
    VideoFrameProvider provider(path);
    const QMediaPlayer* player = playerOf(provider);
    // The player reads the descriptor the provider opened, by that descriptor's own name.
    const QString source = player->source().toLocalFile();
    // The prefix is 14 characters long, so mid(14) below leaves the descriptor's number.
    ASSERT_TRUE(source.startsWith(QStringLiteral("/proc/self/fd/"))) << source.toStdString();
    struct stat opened = {};
    struct stat named = {};
    ASSERT_EQ(::fstat(source.mid(14).toInt(), &opened), 0) << "the player's descriptor is open";
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &named), 0);
    // Device and inode together identify a file, whatever name it was opened by. Equal pairs show
    // that the descriptor belongs to the clip and not to some other file.
    EXPECT_EQ(opened.st_dev, named.st_dev);
    EXPECT_EQ(opened.st_ino, named.st_ino) << "the descriptor is the clip's file";
    EXPECT_EQ(player->sourceDevice(), nullptr) << "no device the backend reads on the GUI thread";

    // Removing the name does not remove the file while a descriptor to it is open, so the clip can
    // still be read. The FIFO made under the same name would be opened only by code that goes back
    // to the path.
    QtTestFiles::removeAll(path);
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
    invoke(*provider, QMediaPlayer::InvalidMedia);
    // The slot was called directly, so the error has arrived by now and no event loop is needed.
    EXPECT_EQ(errors, QStringList{"Invalid media file"});
    EXPECT_TRUE(provider->hasFailed());
    EXPECT_EQ(provider->errorString(), "Invalid media file");
    EXPECT_TRUE(capture.contains("[VideoFrameProvider] InvalidMedia"));
}

// The image readers' limit of the preview's pictures, lowered for a test to 1 MB: a frame of
// 1024 x 1024 pixels takes 4 MB.
class LoweredImageLimit {
public:
    // The limit belongs to QImageReader as a whole and is given in megabytes. The old value is
    // kept and put back on destruction, so later tests see the limit they expect even when this
    // one ends early. Copying is ruled out because a copy would restore the limit a second time.
    LoweredImageLimit()
        : limit_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(1);
    }
    ~LoweredImageLimit() { QImageReader::setAllocationLimit(limit_); }
    LoweredImageLimit(const LoweredImageLimit&) = delete;
    LoweredImageLimit& operator=(const LoweredImageLimit&) = delete;

private:
    int limit_;
};

// 1024 * 1024 pixels of 4 bytes are 4194304 bytes, which is 4.0 MiB. The text is the same for a
// picture refused on opening and for a frame refused during playback.
const QString TooLarge = "Frames of 1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB";

TEST_F(VideoFrameProviderTest, APictureTooLargeChosenAsAVideoIsRefusedBeforeItIsDecoded)
{
    const LoweredImageLimit limit;
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(1024, 1024, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(QtTestFiles::savePicture(picture, dir.filePath("big.png"), "PNG"));

    VideoFrameProvider provider(dir.filePath("big.png"));
    QStringList errors;
    QObject::connect(&provider, &VideoFrameProvider::loadError, [&](const QString& e) { errors << e; });
    EXPECT_TRUE(provider.hasFailed());
    EXPECT_EQ(provider.errorString(), TooLarge);
    EXPECT_TRUE(playerOf(provider)->source().isEmpty()) << "the player never opens it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, HangGuardMs));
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
    // The frame is made by hand with the size that breaks the limit, as the clip's own frames are
    // only 64 x 32. It has to be valid, or it could be ignored for another reason than its size.
    const QVideoFrame huge(QVideoFrameFormat(QSize(1024, 1024), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(huge.isValid());
    QMetaObject::invokeMethod(provider.get(), "onVideoFrameChanged", Q_ARG(QVideoFrame, huge));
    // Here the error comes within the call, unlike a failure in the constructor, which is reported
    // from the event loop.
    EXPECT_EQ(errors, QStringList{TooLarge});
    EXPECT_TRUE(provider->hasFailed());
    EXPECT_TRUE(playerOf(*provider)->source().isEmpty()) << "the player lets the media go";
    EXPECT_FALSE(provider->isReady());
}

TEST_F(VideoFrameProviderTest, DestructionReturnsInEveryState)
{
    // Before the media has loaded, while playing, and after the end; a few times over, as a user
    // closes and opens again an effect whose scene plays a video.
    for (int round = 0; round < 3; ++round) {
        // Destroyed straight after construction, with no event processed in between, so a load
        // that has just begun has to be broken off cleanly.
        makeProvider().reset();
        auto playing = makeProvider();
        ASSERT_TRUE(waitReady(*playing));
        playing.reset();
        auto popped = makeProvider();
        std::vector<qint64> seen;
        ASSERT_TRUE(popUntil(*popped, seen, [](const auto& s) { return s.size() >= 3; }));
        popped.reset();
        auto ended = makeProvider(false);
        ASSERT_TRUE(waitReady(*ended));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended->isAtEnd(); }, HangGuardMs));
        ended.reset();
    }
    SUCCEED();
}

// The player lets its media go while it is whole, loaded or not: Qt 6.4's GStreamer backend
// otherwise drops its decoder only as the player's last parts go, and the decoder then reports the
// removal of its pads to a player already half destroyed.
TEST_F(VideoFrameProviderTest, DestructionLetsThePlayerDropItsMediaFirst)
{
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready" : "loading");
        auto provider = makeProvider();
        if (ready) {
            ASSERT_TRUE(waitReady(*provider));
        }
        bool dropped = false;
        // An empty source is reported only if the player is told to let its media go while it can
        // still send signals. Destroying the player alone would not set the flag.
        QObject::connect(playerOf(*provider), &QMediaPlayer::sourceChanged, [&dropped](const QUrl& source) {
            dropped = dropped || source.isEmpty();
        });
        provider.reset();
        EXPECT_TRUE(dropped);
    }
}

} // namespace VideoFrameProviderTests

// ---- The media pipeline end to end ----
// The media pipeline end to end, as the preview's frame update drives it: a clip played by the
// real backend into the ring buffer's textures, a numbered image series into a texture.

namespace MediaPipelineTests {

using Ple::Preview::DecodedVideoFrame;
using Ple::Preview::ImageSequenceLoader;
using Ple::Preview::VideoFrameProvider;
using Ple::Preview::VideoRingBuffer;
using namespace MediaTesting;

constexpr int FramesPerTick = 2;
constexpr int Slots = 10;

class MediaPipelineTest : public ::testing::Test {
protected:
    // The tests hand the context's functions to a ring buffer or call them directly, so no test
    // body may run without a valid context.
    void SetUp() override { ASSERT_TRUE(context.isValid()); }

    // One tick of the frame update's video work: poll, then upload what the provider has. A frame
    // older than the one before is the video playing again, for which the frame update resets
    // the ring buffer.
    void tick(VideoFrameProvider& provider, VideoRingBuffer& ring)
    {
        ring.pollUploads();
        for (const DecodedVideoFrame& frame : provider.popFrames(FramesPerTick)) {
            // Without the reset, frames of the old pass with their later times would stay in the
            // ring, and the new ones, starting near 0, would look older than they are.
            if (frame.timestampUs < lastTimestampUs) {
                ring.reset();
                ++replays;
            }
            lastTimestampUs = frame.timestampUs;
            // Only frames the ring took are remembered, since a full ring refuses some. The key is
            // the timestamp, so on a new pass a frame replaces the one kept from the pass before.
            if (ring.uploadFrame(frame.image.constBits(), static_cast<int>(frame.image.sizeInBytes()), frame.timestampUs)) {
                uploaded[frame.timestampUs] = frame.image;
            }
        }
        // The flush sends the uploads and their fences to the GPU. A later poll can then find them
        // completed, which it might not if the commands were still waiting in the driver.
        context.gl()->glFlush();
    }

    GlContext context;
    std::map<qint64, QImage> uploaded;
    // Below any timestamp of the clip, so the first frame at time 0 does not pass for a replay.
    qint64 lastTimestampUs = -1;
    int replays = 0;
};

TEST_F(MediaPipelineTest, ClipFramesReachTheTextureChosenByThePlaybackTime)
{
    VideoFrameProvider provider(clipPath());
    provider.setLooping(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isReady(); }, HangGuardMs));
    // The provider must be ready by now, because its frame size is invalid before that and the
    // ring would be made for empty frames.
    VideoRingBuffer ring(context.gl(), provider.frameSize(), Slots);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tick(provider, ring);
            return ring.readyCount() >= 4;
        },
        HangGuardMs));

    // Ready frames a, b, c, ...: a time 50 ms after b shows b and frees a.
    auto it = uploaded.begin();
    const qint64 first = it->first;
    const qint64 second = (++it)->first;
    const int ready = ring.readyCount();
    // The clip's frames must lie more than 50 ms apart for this to hold: a third frame at or
    // before this time would be chosen in place of the second.
    const GLuint texture = ring.acquireTexture(second + 50000);
    const QImage shown = context.readTexture(texture, 64, 32);
    EXPECT_EQ(shown, uploaded.at(second));
    EXPECT_EQ(ring.readyCount(), ready - 1);
    const int n = static_cast<int>(second / ClipFrameUs);
    EXPECT_LE(colourDistance(shown.pixel(8, 8), clipColour(n, 8, 8)), 6);
    EXPECT_LE(colourDistance(shown.pixel(56, 24), clipColour(n, 56, 24)), 6);
    EXPECT_GT(second, first);
}

TEST_F(MediaPipelineTest, LoopingClipKeepsFillingTheTexturesFromTheStart)
{
    VideoFrameProvider provider(clipPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isReady(); }, HangGuardMs));
    VideoRingBuffer ring(context.gl(), provider.frameSize(), Slots);
    int shownFrames = 0;
    bool mismatch = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tick(provider, ring);
            const qint64 newest = ring.newestReadyTimestamp();
            // Nothing is ready yet, at the start or just after a reset, so there is no frame to
            // compare with in this round.
            if (newest < 0) {
                return false;
            }
            // Asking for the newest ready time must give exactly that frame, so each round can
            // compare the texture with the picture uploaded under the same timestamp.
            const QImage shown = context.readTexture(ring.acquireTexture(newest), 64, 32);
            mismatch = mismatch || shown != uploaded.at(newest);
            ++shownFrames;
            // A replay alone is not enough: the ring has just been reset then. The newest ready
            // frame must also have got to the fourth frame of the clip or beyond, which shows that
            // uploads go on after the reset.
            return replays >= 1 && newest >= 3 * ClipFrameUs;
        },
        HangGuardMs));
    EXPECT_FALSE(mismatch);
    EXPECT_GT(shownFrames, ClipFrames);
}

TEST_F(MediaPipelineTest, NumberedSeriesPlaysIntoATexture)
{
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int Count = 12;
    for (int i = 1; i <= Count; ++i) {
        QImage image(16, 8, QImage::Format_RGB32);
        // With twelve files red goes up to 240 and green down to 15, so both stay within a byte
        // and each file has a colour of its own. The one odd pixel in the corner shows whether the
        // picture arrives the right way round.
        image.fill(qRgb(i * 20, 255 - i * 20, 40));
        image.setPixel(0, 0, qRgb(1, 2, 3));
        ASSERT_TRUE(QtTestFiles::savePicture(image, dir.filePath(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0')))));
    }
    ImageSequenceLoader loader(dir.filePath("shot_0007.png"), 10.0f);
    ASSERT_TRUE(loader.isLoaded());
    ASSERT_EQ(loader.frameSize(), QSize(16, 8));

    QOpenGLFunctions_3_3_Core* gl = context.gl();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // Only the storage is made here, and each round fills it. GL_BGRA with unsigned bytes matches
    // how ARGB32 pixels lie in memory on a little-endian machine, so the frames need no conversion
    // before the upload.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    struct Case {
        bool loop;
        float time;
        int file; // 1-based number of the file shown
    };
    // Twelve frames at 10 a second last 1.2 s. Looping, 0.35 s is index 3 and so file 4, 1.25 s is
    // index 12, which wraps to file 1, and -0.15 s is cut to -1, which wraps to file 12. Without
    // looping 5 s stops at file 12 and -1 s at file 1.
    const Case cases[] = {{true, 0.0f, 1}, {true, 0.35f, 4}, {true, 1.15f, 12}, {true, 1.25f, 1},
                          {true, -0.15f, 12}, {false, 5.0f, 12}, {false, -1.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        loader.setLoop(c.loop);
        loader.frameAt(c.time);
        loader.waitForDecodes();
        const QImage frame = loader.frameAt(c.time);
        ASSERT_EQ(frame.format(), QImage::Format_ARGB32);
        // Bound again in each round, so the upload does not depend on which texture readTexture
        // leaves bound.
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 8, GL_BGRA, GL_UNSIGNED_BYTE, frame.constBits());
        const QImage shown = context.readTexture(texture, 16, 8);
        EXPECT_EQ(shown, frame);
        EXPECT_EQ(shown.pixel(5, 5), qRgb(c.file * 20, 255 - c.file * 20, 40));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(1, 2, 3));
    }
    gl->glDeleteTextures(1, &texture);
    // Asked last, after the texture has been deleted, so an error from any of the calls above, the
    // deletion included, would show here.
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace MediaPipelineTests

} // namespace
