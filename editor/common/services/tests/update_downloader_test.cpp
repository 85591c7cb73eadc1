/*
 * Downloads archives from a local HTTP server with UpdateDownloader and checks the signal, its
 * text and the files left in the target folder. The data goes to a file named after the target
 * plus .part, and takes the target's place only when the download has succeeded; several tests
 * therefore put an old archive at the target and expect it untouched after a failure. Signals are
 * collected in a Result, which record() connects before download() is called. The static functions
 * sizeBound() and deadlineFor() are checked by value alone, without a server.
 */
#include "common/services/update_downloader.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <limits>

#include <gtest/gtest.h>

using Ple::UpdateDownloader;

namespace {

struct Result {
    QStringList finished;
    QStringList failed;
    int count() const { return static_cast<int>(finished.size() + failed.size()); }
};

void record(UpdateDownloader& downloader, Result& result)
{
    QObject::connect(&downloader, &UpdateDownloader::downloadFinished,
                     [&result](const QString& path) { result.finished.append(path); });
    QObject::connect(&downloader, &UpdateDownloader::downloadFailed,
                     [&result](const QString& error) { result.failed.append(error); });
}

// Makes data that is not uniform, so a shifted or repeated part changes the digest: byte 1 is 7919
// >> 3 = 989, cut to 221. The product has to be unsigned: for 300000 bytes it reaches 2375692081,
// more than a 32-bit int can hold.
QByteArray archiveBytes(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    }
    return data;
}

class UpdateDownloaderTest : public ::testing::Test {
protected:
    UpdateDownloaderTest()
    {
        server.setReply("/u.zip", {200, archive});
    }

    // Runs one download to its end with a downloader of its own, which is gone when this returns.
    // A maxBytes of -1 means that no size was announced.
    Result run(const QString& url, const QString& target, const QString& digest, qint64 maxBytes = -1,
               std::chrono::milliseconds timeout = Ple::ReplyLimits::TransferTimeout)
    {
        UpdateDownloader downloader(nullptr);
        downloader.setTransferTimeout(timeout);
        Result result;
        record(downloader, result);
        downloader.download(url, target, digest, maxBytes);
        EXPECT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
        // One more round of events lets a second signal that is already queued arrive before the
        // count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(result.count(), 1);
        return result;
    }

    QString target() const { return dir.filePath("update_1.4.12_linux.zip"); }
    // Hidden files and folders are listed too, so a leftover of whatever name shows up in the
    // comparison.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }

    const QByteArray archive = archiveBytes(300000);
    TestHttpServer server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(UpdateDownloaderTest, PlacesTheVerifiedArchiveAtTheTarget)
{
    const QString digests[] = {sha256Hex(archive), sha256Hex(archive).toUpper(), {}};
    for (const QString& digest : digests) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + "/u.zip", target(), digest);
        EXPECT_EQ(result.finished, QStringList({target()})) << digest.toStdString();
        EXPECT_EQ(readFile(target()), archive);
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST_F(UpdateDownloaderTest, FailuresLeaveNoPartFileAndTheOldArchive)
{
    server.setReply("/empty.zip", {200, {}});
    server.setReply("/cut.zip", {200, archive, TestHttpServer::Delivery::CutOff, 1000});
    const QString good = sha256Hex(archive);
    // The cases fail at different points: the first three arrive in full but do not fit the
    // digest, /missing.zip has no reply set, and /cut.zip breaks off after 1000 of 300000 bytes.
    // The last two report the network's own error, which is only checked for being non-empty.
    const struct {
        QString path;
        QString digest;
        QString error; // empty: the reply's own error text
    } cases[] = {
        {"/u.zip", sha256Hex("something else"), "SHA-256 verification failed"},
        {"/u.zip", "not a digest", "SHA-256 verification failed"},
        {"/empty.zip", good, "SHA-256 verification failed"},
        {"/missing.zip", good, {}},
        {"/cut.zip", good, {}},
    };
    for (const auto& c : cases) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + c.path, target(), c.digest);
        ASSERT_EQ(result.failed.size(), 1) << c.path.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_FALSE(result.failed.first().isEmpty());
        } else {
            EXPECT_EQ(result.failed.first(), c.error);
        }
        EXPECT_EQ(readFile(target()), "previous archive") << c.path.toStdString();
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"})) << c.path.toStdString();
    }
}

TEST_F(UpdateDownloaderTest, ReportsTargetsThatCannotBeWritten)
{
    const QString missingFolder = dir.filePath("no/such/folder/u.zip");
    // The missing folder is not created: opening the .part file fails, and the message names that
    // file, not the target.
    EXPECT_EQ(run(server.baseUrl() + "/u.zip", missingFolder, {}).failed,
              QStringList({"Cannot write to: " + missingFolder + ".part"}));

    // A folder in the way of the archive: verified, but it cannot take the folder's place.
    QDir(dir.path()).mkpath("taken.zip/content");
    EXPECT_EQ(run(server.baseUrl() + "/u.zip", dir.filePath("taken.zip"), sha256Hex(archive)).failed,
              QStringList({"Cannot rename downloaded file"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("taken.zip.part")));
    EXPECT_TRUE(QFile::exists(dir.filePath("taken.zip/content")));
}

TEST_F(UpdateDownloaderTest, ASecondDownloadAbandonsTheFirstSilently)
{
    server.setReply("/slow.zip", {200, archive, TestHttpServer::Delivery::Hold, 5000});
    UpdateDownloader downloader(nullptr);
    Result result;
    record(downloader, result);

    const QString first = dir.filePath("first.zip");
    downloader.download(server.baseUrl() + "/slow.zip", first, sha256Hex(archive));
    // Waits until the first 5000 bytes are in the file, so the first download is under way when
    // the second starts. A QFileInfo keeps the size it has read, so each poll makes a new one.
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(first + ".part").size() == 5000; }));

    downloader.download(server.baseUrl() + "/u.zip", target(), sha256Hex(archive));
    // Checked before events run again: download() itself has to remove the abandoned file.
    EXPECT_FALSE(QFile::exists(first + ".part"));
    ASSERT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
    EXPECT_EQ(result.finished, QStringList({target()}));
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
}

TEST_F(UpdateDownloaderTest, AFullDiskFailsTheDownloadOnce)
{
    // A file size limit makes writes fail the way a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. When it is ignored, the write fails with
    // EFBIG instead, which the downloader can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, since an unprivileged process cannot raise its hard limit
    // again. 65536 bytes is less than the 300000 of the archive, so the failure comes in
    // mid-download.
    limited.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Result result = run(server.baseUrl() + "/u.zip", target(), sha256Hex(archive));

    // Limit and handler hold for the whole process, so they are restored before the checks; other
    // tests write files larger than this limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result.failed, QStringList({"Disk write error during download"}));
    EXPECT_TRUE(result.finished.isEmpty());
    EXPECT_TRUE(filesInDir().isEmpty());
}

// The archive may be as large as the update service announced; a server that announces more, or
// sends more without saying, is stopped there.
TEST_F(UpdateDownloaderTest, ArchivesBeyondTheAnnouncedSizeFail)
{
    server.setReply("/endless.zip", {200, {}, TestHttpServer::Delivery::Endless});
    const qint64 size = archive.size();
    // The bound is inclusive: the 300000 bytes pass with a bound of 300000 and fail with 299999.
    // The endless reply announces no length, so it is stopped by the count of bytes received.
    const struct {
        QString path;
        qint64 maxBytes;
        bool finished;
    } cases[] = {
        {"/u.zip", size, true},
        {"/u.zip", -1, true},
        {"/u.zip", size - 1, false},
        {"/endless.zip", size, false},
    };
    for (const auto& c : cases) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + c.path, target(), sha256Hex(archive), c.maxBytes);
        if (c.finished) {
            EXPECT_EQ(result.finished, QStringList({target()})) << c.path.toStdString() << " " << c.maxBytes;
            EXPECT_EQ(readFile(target()), archive);
        } else {
            EXPECT_EQ(result.failed, QStringList({"The server's reply is too large."}))
                << c.path.toStdString() << " " << c.maxBytes;
            EXPECT_EQ(readFile(target()), "previous archive");
        }
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST_F(UpdateDownloaderTest, AStalledDownloadFailsAfterTheTimeOut)
{
    server.setReply("/stalled.zip", {200, archive, TestHttpServer::Delivery::Hold, 5000});
    server.setReply("/dripping.zip", {200, archive, TestHttpServer::Delivery::Drip});
    for (const char* path : {"/stalled.zip", "/dripping.zip"}) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + path, target(), sha256Hex(archive), -1,
                                  std::chrono::milliseconds(200));
        EXPECT_EQ(result.failed, QStringList({"The server did not answer in time."})) << path;
        EXPECT_EQ(readFile(target()), "previous archive");
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST(UpdateDownloaderSize, ReadsTheAnnouncedSizeGenerously)
{
    constexpr qint64 MiB = 1024 * 1024;
    // A number with a unit is bounded by one unit more, which leaves room for a rounded
    // announcement: 12 MB gives 13 * 1048576 = 13631488 bytes. Plain byte counts stay exact, as
    // with 300000 and 700. Units are powers of 1024, upper or lower case, and a comma works as the
    // decimal point. Trailing words, a minus sign, an exponent or an unknown unit give -1, and a
    // product beyond qint64 gives its maximum instead of overflowing.
    const struct {
        QString announced;
        qint64 bound;
    } cases[] = {
        {"300000", 300000},
        {"12 MB", 13 * MiB},
        {"12MB", 13 * MiB},
        {"3.5 mb", qint64(4.5 * MiB)},
        {"3,5 MiB", qint64(4.5 * MiB)},
        {"2 KB", 3 * 1024},
        {"1 G", 2 * 1024 * MiB},
        {" 700 bytes ", 700},
        {"0", 0},
        {"", -1},
        {"12 MB or so", -1},
        {"-5 MB", -1},
        {"1e9", -1},
        {"12 XB", -1},
        {"999999999999 TB", std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloader::sizeBound(c.announced), c.bound) << c.announced.toStdString();
    }
}

// A server that keeps the transfer moving, but slowly, never stalls: the download's deadline
// (made short here) ends it.
TEST_F(UpdateDownloaderTest, ASteadilySlowDownloadFailsAtTheDeadline)
{
    const QByteArray small = archive.left(40000);
    // Each part is more than the stall time-out's step.
    server.setReply("/trickle.zip",
                    {200, small, TestHttpServer::Delivery::Trickle, 2 * Ple::ReplyLimits::ProgressStepBytes});
    writeFile(target(), "previous archive");
    UpdateDownloader downloader(nullptr);
    downloader.setDeadline(std::chrono::milliseconds(300));
    Result result;
    record(downloader, result);
    // Size bound and digest both fit the data, so neither can be the reason for the failure, and
    // the stall time-out keeps its default.
    downloader.download(server.baseUrl() + "/trickle.zip", target(), sha256Hex(small), small.size());
    ASSERT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
    EXPECT_EQ(result.failed, QStringList({"The server did not finish its reply in time."}));
    EXPECT_EQ(readFile(target()), "previous archive");
    EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
}

// Without a usable size (none announced, or more than any archive) the largest archive's bound
// holds (made small here).
TEST_F(UpdateDownloaderTest, ADownloadWithoutAUsableSizeIsBounded)
{
    server.setReply("/endless.zip", {200, {}, TestHttpServer::Delivery::Endless});
    // Neither value lifts the limit: -1 and the huge size that sizeBound() caps at the largest
    // qint64 both end at the 1 << 20 = 1048576 bytes set below.
    for (const qint64 maxBytes : {qint64(-1), UpdateDownloader::sizeBound("999999999999 TB")}) {
        writeFile(target(), "previous archive");
        UpdateDownloader downloader(nullptr);
        downloader.setLargestArchive(1 << 20);
        Result result;
        record(downloader, result);
        downloader.download(server.baseUrl() + "/endless.zip", target(), sha256Hex(archive), maxBytes);
        ASSERT_TRUE(processEventsUntil([&] { return result.count() > 0; })) << maxBytes;
        EXPECT_EQ(result.failed, QStringList({"The server's reply is too large."})) << maxBytes;
        EXPECT_EQ(readFile(target()), "previous archive");
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST(UpdateDownloaderSize, TheDeadlineGrowsWithTheBound)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Each 64 KiB of the bound adds one second to RequestDeadline: 64 MiB / 64 KiB = 1024. Zero
    // and the -1 of an unknown size add nothing. The largest archive adds 65536 s, which is
    // 65536000 ms and far below the 2147483647 that a timer's int can count.
    const struct {
        qint64 bytes;
        milliseconds deadline;
    } cases[] = {
        {0, Ple::ReplyLimits::RequestDeadline},
        {-1, Ple::ReplyLimits::RequestDeadline},
        {64 * 1024 * 1024, Ple::ReplyLimits::RequestDeadline + seconds(1024)},
        {UpdateDownloader::MaxArchiveBytes, Ple::ReplyLimits::RequestDeadline + seconds(65536)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloader::deadlineFor(c.bytes).count(), c.deadline.count()) << c.bytes;
    }
    // The largest archive's deadline is finite and a timer can count it.
    EXPECT_LT(UpdateDownloader::deadlineFor(UpdateDownloader::MaxArchiveBytes).count(),
              std::numeric_limits<int>::max());
}
