#include "common/services/update_downloader.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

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

    Result run(const QString& url, const QString& target, const QString& digest)
    {
        UpdateDownloader downloader(nullptr);
        Result result;
        record(downloader, result);
        downloader.download(url, target, digest);
        EXPECT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(result.count(), 1);
        return result;
    }

    QString target() const { return dir.filePath("update_1.4.12_linux.zip"); }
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
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(first + ".part").size() == 5000; }));

    downloader.download(server.baseUrl() + "/u.zip", target(), sha256Hex(archive));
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
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Result result = run(server.baseUrl() + "/u.zip", target(), sha256Hex(archive));

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result.failed, QStringList({"Disk write error during download"}));
    EXPECT_TRUE(result.finished.isEmpty());
    EXPECT_TRUE(filesInDir().isEmpty());
}
