#include "preview/media/image_sequence_loader.h"

#include "media_test_support.h"

#include "utils/tasks/thread_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using Ple::Preview::ImageSequenceLoader;
using namespace MediaTesting;

namespace {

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
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(tag, 100, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The frame at the time once its decode has finished; the decodes it started after it have
    // finished too.
    static QImage decodedFrameAt(ImageSequenceLoader& loader, float time)
    {
        loader.frameAt(time);
        loader.waitForDecodes();
        const QImage image = loader.frameAt(time);
        loader.waitForDecodes();
        return image;
    }

    QStringList names(const ImageSequenceLoader& loader) const
    {
        QStringList result;
        for (const QString& path : loader.frames()) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
            result << QFileInfo(path).fileName();
        }
        return result;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageSequenceLoaderTest, FolderPlaysInNaturalOrder)
{
    for (const char* name : {"a1.png", "a10.png", "a2.png"}) {
        write(name);
    }
    QFile notImage(dir.filePath("notes.txt"));
    ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
    // Under the C locale too, where Qt's collator would compare by code point.
    const QLocale previous;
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
    for (int i = 12; i >= 1; --i) {
        write(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0')));
    }
    for (int i = 1; i <= 12; ++i) {
        expected << QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0'));
    }
    write("shot_final.png");
    write("other_0003.png");
    ImageSequenceLoader loader(dir.filePath("shot_0007.png"), 24.0f);
    ASSERT_TRUE(loader.isLoaded());
    EXPECT_EQ(names(loader), expected);
}

TEST_F(ImageSequenceLoaderTest, FileWithoutNumberIsOneFrame)
{
    write("logo.png", 0, QSize(3, 5));
    write("logo2.png");
    ImageSequenceLoader loader(dir.filePath("logo.png"), 24.0f);
    ASSERT_TRUE(loader.isLoaded());
    EXPECT_EQ(names(loader), QStringList{"logo.png"});
    EXPECT_EQ(loader.frameSize(), QSize(3, 5));
}

TEST_F(ImageSequenceLoaderTest, PathsWithoutImagesLeaveItNotLoaded)
{
    QDir(dir.path()).mkdir("empty");
    QFile text(dir.filePath("readme.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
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
    for (float t : {1e30f, -1e30f, 3e38f}) {
        const int index = loader.frameIndexAt(t);
        EXPECT_TRUE(index >= 0 && index < 10) << t << " gives " << index;
    }
    ImageSequenceLoader still(dir.path(), 0.0f);
    for (float t : {0.0f, 0.5f, -3.0f, 100.0f}) {
        EXPECT_EQ(still.frameIndexAt(t), 0);
    }
}

TEST_F(ImageSequenceLoaderTest, FramesAreDecodedInArgb32)
{
    write("s1.png", 11);
    write("s2.png", 22);
    ImageSequenceLoader loader(dir.path(), 1.0f);
    const QImage second = decodedFrameAt(loader, 1.5f);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.format(), QImage::Format_ARGB32);
    EXPECT_EQ(second.pixel(0, 0), qRgb(22, 100, 200));
    EXPECT_EQ(qRed(decodedFrameAt(loader, 0.2f).pixel(0, 0)), 11);
}

TEST_F(ImageSequenceLoaderTest, UnreadableFrameIsNotCachedAndTriedAgain)
{
    write("b1.png", 1);
    const QString broken = write("b2.png", 2);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not an image");
    file.close();
    ImageSequenceLoader loader(dir.path(), 1.0f);
    loader.setLoop(false);
    EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull());
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{});
    write("b2.png", 2);
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    EXPECT_EQ(loader.cachedFrames(), std::vector<int>{1});
}

TEST_F(ImageSequenceLoaderTest, UnreadableFirstFrameLeavesTheSizeToTheNextOne)
{
    QFile broken(dir.filePath("c1.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("broken");
    broken.close();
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
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();
    QByteArray broken = good;
    broken[1] = 'X';
    ASSERT_TRUE(file.seek(0));
    file.write(broken);
    file.close();
    const timespec then[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0), 0);

    ImageSequenceLoader loader(dir.path(), 1.0f);
    loader.setLoop(false);
    EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull());
    EXPECT_EQ(loader.failedFrames().count(1), 1u);

    // Good again, with the same size and time: the loader does not look at it again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(good);
    file.close();
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0), 0);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(decodedFrameAt(loader, 1.0f).isNull()) << tick;
    }
    // Once the file changes it is decoded again.
    const timespec later[2] = {{1700000001, 0}, {1700000001, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    EXPECT_EQ(qRed(decodedFrameAt(loader, 1.0f).pixel(0, 0)), 2);
    EXPECT_TRUE(loader.failedFrames().empty());
}

TEST_F(ImageSequenceLoaderTest, OnlyTheFirstHeadersAreReadForTheSize)
{
    // A series whose first frames are all broken: the size is not looked for further.
    const auto brokenFrames = [&](const QString& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            QFile broken(dir.filePath(QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0'))));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("broken");
        }
    };
    brokenFrames("e", ImageSequenceLoader::MaxSizeProbes);
    write("e999.png", 0, QSize(5, 7));
    const ImageSequenceLoader tooLate(dir.filePath("e000.png"), 1.0f);
    EXPECT_EQ(tooLate.frames().size(), ImageSequenceLoader::MaxSizeProbes + 1);
    EXPECT_TRUE(tooLate.isLoaded());
    EXPECT_FALSE(tooLate.frameSize().isValid());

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
    constexpr qint64 Frame64 = 64 * 64 * 4;
    constexpr qint64 Frame96 = 96 * 96 * 4;
    const Case cases[] = {
        {"a few frames fit, looping", {QSize(64, 64)}, 30, Frame64 * 9 / 2, true},
        {"only the shown frame fits", {QSize(64, 64)}, 30, Frame64 * 3 / 2, false},
        {"frames larger than the first", {QSize(16, 16), QSize(96, 96)}, 24, Frame96 * 5 / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (int i = 0; i < c.count; ++i) {
            QImage image(c.sizes.at(i % c.sizes.size()), QImage::Format_RGB32);
            image.fill(qRgb(i, 100, 200));
            ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')))));
        }
        ImageSequenceLoader loader(folder.path(), 1.0f, c.budget);
        loader.setLoop(c.loop);
        EXPECT_EQ(loader.budgetBytes(), c.budget);
        // Two rounds: the second plays through a cache that is full.
        for (int tick = 0; tick < 2 * c.count; ++tick) {
            const float time = static_cast<float>(tick) + 0.5f;
            const QImage shown = decodedFrameAt(loader, time);
            const int index = loader.frameIndexAt(time);
            ASSERT_FALSE(shown.isNull()) << tick;
            EXPECT_EQ(qRed(shown.pixel(0, 0)), index) << tick;
            EXPECT_LE(loader.cachedBytes(), c.budget) << tick;
            const std::vector<int> cached = loader.cachedFrames();
            EXPECT_EQ(std::count(cached.begin(), cached.end(), index), 1) << tick;
        }
        EXPECT_LE(loader.peakBytes(), c.budget);
        EXPECT_GT(loader.peakBytes(), 0);
        EXPECT_TRUE(loader.failedFrames().empty());
    }
}

TEST_F(ImageSequenceLoaderTest, AFrameLargerThanTheWholeBudgetIsNotKept)
{
    write("g1.png", 1, QSize(32, 32));
    write("g2.png", 2, QSize(8, 8));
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
    for (int tick = 0; tick < 2; ++tick) {
        loader.frameAt(0.0f);
        loader.waitForDecodes();
    }
    EXPECT_EQ(loader.cachedFrames().size(), static_cast<size_t>(Count));
}

namespace {

// Holds every decode of a loader once it has decoded its frame, until let go: the test sees all
// the decodes in flight holding their pictures at once.
class DecodeGate {
public:
    explicit DecodeGate(ImageSequenceLoader& loader)
        : loader_(loader)
    {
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
        loader_.setDecodedHook({});
        open();
    }

    // Waits until every decode the loader started has reached the gate; the bytes their pictures
    // hold then.
    qint64 waitForAll()
    {
        const int started = loader_.startedDecodes();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_ == started; });
        return held_;
    }

    // Lets the decodes go on, and the next ones through.
    void open()
    {
        {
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
    qint64 held_ = 0;
    int ended_ = 0;
    bool open_ = false;
};

void writeFrames(const QString& folder, const QString& prefix, const std::vector<QSize>& sizes)
{
    for (size_t i = 0; i < sizes.size(); ++i) {
        QImage image(sizes[i], QImage::Format_RGB32);
        image.fill(qRgb(static_cast<int>(i), 100, 200));
        ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0')))));
    }
}

} // namespace

// A small first frame followed by large ones: each decode reserves what its own header says, so
// that what the decodes in flight hold, all at once, stays within the budget and is what the
// loader reports.
TEST_F(ImageSequenceLoaderTest, DecodesInFlightReserveWhatTheirOwnFramesTake)
{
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
        const ImageSequenceLoader first(dir.filePath("one.png"), 1.0f);
        const ImageSequenceLoader second(dir.filePath("one.png"), 1.0f);
        EXPECT_EQ(first.budget(), Ple::Preview::SequenceBudget::preview());
        EXPECT_EQ(second.budget(), first.budget());
        EXPECT_EQ(first.budgetBytes(), ImageSequenceLoader::CacheBudgetBytes);
        EXPECT_GE(first.budget()->loaderCount(), 2);
    }
    constexpr QSize Size(64, 64);
    constexpr qint64 Frame = 64 * 64 * 4;
    constexpr qint64 Budget = Frame * 9;
    const auto budget = std::make_shared<Ple::Preview::SequenceBudget>(Budget);
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<ImageSequenceLoader>> loaders;
    for (int object = 0; object < 3; ++object) {
        folders.push_back(std::make_unique<QTemporaryDir>());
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
            const float time = static_cast<float>(tick + 7 * object) + 0.5f;
            ImageSequenceLoader& loader = *loaders[static_cast<size_t>(object)];
            loader.frameAt(time);
            loader.waitForDecodes();
            const QImage shown = loader.frameAt(time);
            loader.waitForDecodes();
            ASSERT_FALSE(shown.isNull()) << object;
            EXPECT_EQ(qRed(shown.pixel(0, 0)), loader.frameIndexAt(time)) << object;
        }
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
    loader.frameAt(0.0f);
    EXPECT_EQ(loader.reservedBytes(), 6 * Frame) << "frames 0 to 5";
    {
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
    std::sort(decoded.begin(), decoded.end());
    EXPECT_EQ(decoded, (std::vector<int>{0, 1, 30, 31, 32, 33}));
    EXPECT_EQ(loader.reservedBytes(), 0);
    EXPECT_EQ(loader.budget()->heldBytes(), loader.cachedBytes());
    EXPECT_EQ(qRed(loader.frameAt(30.0f).pixel(0, 0)), 30);
}
