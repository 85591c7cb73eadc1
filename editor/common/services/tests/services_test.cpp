// The update services and the confirmations kept for projects, from the settings up: the
// confirmed commands and folders, the update check, the download, the installer that hands over
// to the updater, and the handler that leads the user through them.
//
// Sections and their suites:
//   1. Confirmed commands and folders  CommandConfirmations
//   2. The update check                UpdateCheckerTest
//   3. The update download             UpdateDownloaderTest, UpdateDownloaderSize
//   4. The update installer            UpdateInstallerTest
//   5. The update handler              UpdateHandlerTest

#include "common/services/command_confirmations.h"
#include "common/services/update_checker.h"
#include "common/services/update_downloader.h"
#include "common/services/update_handler.h"
#include "common/services/update_installer.h"

#include "recording_notifier.h"
#include "test_http_server.h"
#include "test_support.h"

#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/url_recorder.h"
#include "utils/testing/test_files.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <limits>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// ---- Confirmed commands and folders ----
// A confirmation holds for that exact text and that project only, and lasts in the settings file.

namespace CommandConfirmationsTests {

TEST(CommandConfirmations, HoldForTheExactCommandOfTheProjectAndLast)
{
    QtTestFiles::TemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    {
        // The writer lives only in this inner scope. The cases below are answered by a second
        // object on the same path, so a confirmation kept only in the first object's memory would
        // not pass.
        QtTestFiles::IniSettings settings(file);
        Ple::CommandConfirmations confirmations(settings);
        // Asked before the first confirm call, so that a store answering yes by default fails here
        // and not only in the refused cases below.
        EXPECT_FALSE(confirmations.isConfirmed("/p/a.cvproj", "sh post.sh"));
        confirmations.confirm("/p/a.cvproj", "sh post.sh");
        confirmations.confirm("/p/a.cvproj", "sh post.sh");
        confirmations.confirm("/p/b.cvproj", "deploy \"%EFFECT%\"");
    }
    QtTestFiles::IniSettings settings(file);
    const Ple::CommandConfirmations confirmations(settings);
    const struct {
        QString project;
        QString command;
        bool confirmed;
    } cases[] = {
        {"/p/a.cvproj", "sh post.sh", true},
        {"/p/b.cvproj", "deploy \"%EFFECT%\"", true},
        {"/p/b.cvproj", "sh post.sh", false},
        {"/p/a.cvproj", "sh post.sh ", false},
        {"/p/a.cvproj", "sh post.sh; rm -rf ~", false},
        {"/q/a.cvproj", "sh post.sh", false},
    };
    // Both texts must match whole. The command with one trailing blank is refused, so nothing is
    // trimmed; the longer command that begins with a confirmed one is refused, so a common
    // beginning is not enough; and /q/a.cvproj shares only its file name with the confirmed
    // project.
    for (const auto& c : cases) {
        EXPECT_EQ(confirmations.isConfirmed(c.project, c.command), c.confirmed)
            << c.project.toStdString() << " " << c.command.toStdString();
    }
    // beginReadArray returns the number of stored entries and enters the array, which endArray has
    // to leave again. Three confirm calls with one pair repeated give 2. The array's name is part
    // of the stored format: under another name the size here would be 0.
    EXPECT_EQ(settings.beginReadArray("confirmed_commands"), 2) << "each confirmation once";
    settings.endArray();
}

// A folder confirmed for a project's exports is kept apart from the commands: a folder's text
// confirms no command, and a command's text no folder.
TEST(CommandConfirmations, FoldersAreKeptApartFromCommands)
{
    QtTestFiles::TemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    {
        QtTestFiles::IniSettings settings(file);
        Ple::CommandConfirmations confirmations(settings);
        confirmations.confirmFolder("/p/a.cvproj", "/p/victim");
        confirmations.confirmFolder("/p/a.cvproj", "/p/victim");
        confirmations.confirm("/p/a.cvproj", "/p/commands");
    }
    QtTestFiles::IniSettings settings(file);
    const Ple::CommandConfirmations confirmations(settings);
    EXPECT_TRUE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/victim"));
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/b.cvproj", "/p/victim"));
    // A confirmation holds for the folder's exact text and is not passed on to its subfolders.
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/victim/sub"));
    EXPECT_FALSE(confirmations.isConfirmed("/p/a.cvproj", "/p/victim"));
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/commands"));
    // The repeated confirmFolder call adds no second entry, and the confirmed command is not
    // counted here because it is stored outside this array.
    EXPECT_EQ(settings.beginReadArray("confirmed_folders"), 1);
    settings.endArray();
}

} // namespace CommandConfirmationsTests

// ---- The update check ----
// The check against a local server: each reply case and its one outcome, the cache of a verified
// archive, bad and oversized replies, redirects within the service, stalls and slow replies.

namespace UpdateCheckerTests {

using Ple::UpdateChecker;

// The one outcome of a check, as the signal name and its text.
struct Outcome {
    QString signal;
    QString text; // error, or the version, or the cached path
    UpdateChecker::VersionInfo info;
    // Signals received so far. Each handler replaces the other fields but carries this one on, so
    // a second signal shows as 2 although the first one's texts are gone.
    int count = 0;
};

// Runs one check to its end with a checker of its own and returns what it signalled. A null
// address stands for the test server's base address; any other is passed on as given. Only the two
// time limits are replaced, so the size bound and the rule for redirects keep their ReplyLimits
// defaults. The calling test fails if no signal comes or more than one does.
Outcome check(TestHttpServer& server, const QString& address = {}, const QString& current = "1.4.11-linux",
              std::chrono::milliseconds timeout = Ple::ReplyLimits::TransferTimeout,
              std::chrono::milliseconds deadline = Ple::ReplyLimits::RequestDeadline)
{
    UpdateChecker checker(nullptr, current, address.isNull() ? server.baseUrl() : address, "LINUX");
    Ple::ReplyLimits limits;
    limits.timeout = timeout;
    limits.deadline = deadline;
    checker.setReplyLimits(limits);
    Outcome outcome;
    QObject::connect(&checker, &UpdateChecker::updateAvailable, [&](const UpdateChecker::VersionInfo& info) {
        // The braces build a complete new Outcome before the assignment, so outcome.count on the
        // right is still the old value: the first signal turns 0 into 1, a second would turn 1
        // into 2.
        outcome = {"updateAvailable", info.version, info, outcome.count + 1};
    });
    QObject::connect(&checker, &UpdateChecker::updateAlreadyDownloaded,
                     [&](const UpdateChecker::VersionInfo& info, const QString& path) {
                         outcome = {"updateAlreadyDownloaded", path, info, outcome.count + 1};
                     });
    QObject::connect(&checker, &UpdateChecker::noUpdateAvailable,
                     [&] { outcome = {"noUpdateAvailable", {}, {}, outcome.count + 1}; });
    QObject::connect(&checker, &UpdateChecker::checkFailed,
                     [&](const QString& error) { outcome = {"checkFailed", error, {}, outcome.count + 1}; });
    checker.checkForUpdates();
    EXPECT_TRUE(processEventsUntil([&] { return outcome.count > 0; }));
    // Every outcome is emitted from one call, so a second signal would have come with the first.
    EXPECT_EQ(outcome.count, 1);
    return outcome;
}

// Builds a complete reply for the version. The default digest has the 64 characters of a SHA-256
// in hex but matches no file the tests write; an empty one makes the reply incomplete. Both
// arguments are pasted in unescaped, so they must not contain quotes or backslashes.
QByteArray reply(const QByteArray& version, const QByteArray& sha = QByteArray(64, 'a'))
{
    return "{\"version\":\"" + version + "\",\"download_url\":\"http://host/files/corvane.zip\",\"sha256\":\"" + sha
        + "\",\"release_notes_url\":\"https://host/notes\",\"file_size\":\"12 MB\"}";
}

// The plain files of the update cache, sorted by name so that a test can compare the whole list at
// once. Folders are left out, and a cache folder that does not exist gives an empty list.
QStringList cacheFiles()
{
    return QDir(Ple::updatesCacheDir()).entryList(QDir::Files, QDir::Name);
}

// GoogleTest builds a new fixture for every test, so the replies set on the server and the
// requests it has recorded do not carry over from one test to the next.
class UpdateCheckerTest : public ::testing::Test {
protected:
    ScopedDataHome home;
    TestHttpServer server;
};

TEST_F(UpdateCheckerTest, ReportsEveryReplyCase)
{
    // The beginning has 7 characters and the filling 57, which makes 64, a length that is still
    // accepted. The last case below adds one character and is refused, which pins the limit at
    // exactly 64.
    const QByteArray longVersion = "1.4.12-" + QByteArray(57, 'x'); // 64 characters
    const struct {
        QByteArray body;
        QString signal;
        QString text;
    } cases[] = {
        {reply("1.4.12"), "updateAvailable", "1.4.12"},
        {reply("1.4.12-linux"), "updateAvailable", "1.4.12-linux"},
        {reply("1.4.11.0"), "updateAvailable", "1.4.11.0"},
        {reply(longVersion), "updateAvailable", QString::fromLatin1(longVersion)},
        {reply("1.4.11"), "noUpdateAvailable", {}},
        {reply("1.4.11-linux"), "noUpdateAvailable", {}},
        {"{\"version\":\"1.4.10\"}", "noUpdateAvailable", {}},
        {"{\"version\":\"1.4.12\",\"download_url\":\"http://host/a.zip\",\"sha256\":\"\"}", "checkFailed",
         "Incomplete update info from server"},
        {"{\"version\":\"1.4.12\",\"sha256\":\"ab\"}", "checkFailed", "Incomplete update info from server"},
        {"[1, 2]", "checkFailed", "Missing 'version' in response"},
        {"{\"versions\":\"1.4.12\"}", "checkFailed", "Missing 'version' in response"},
        // The version names a cache file: anything but plain characters is refused.
        {"{\"version\":1412}", "checkFailed", "Invalid version in response"},
        {reply("../../1.4.12"), "checkFailed", "Invalid version in response"},
        {reply("1.4.12/x"), "checkFailed", "Invalid version in response"},
        {reply("1.4.12*"), "checkFailed", "Invalid version in response"},
        {reply("-1.4.12"), "checkFailed", "Invalid version in response"},
        {reply(""), "checkFailed", "Invalid version in response"},
        {reply(longVersion + "x"), "checkFailed", "Invalid version in response"},
    };
    // The path stays the same and only its reply changes. Each call of check makes a new checker,
    // so no case sees anything the previous one left in the object.
    for (const auto& c : cases) {
        server.setJson(VersionPath, c.body);
        const Outcome outcome = check(server);
        EXPECT_EQ(outcome.signal, c.signal) << c.body.constData();
        EXPECT_EQ(outcome.text, c.text) << c.body.constData();
    }
}

TEST_F(UpdateCheckerTest, FillsTheVersionInfoFromTheReply)
{
    server.setJson(VersionPath,
                   "{\"version\":\"1.4.12-linux\",\"download_url\":\"http://host/u.zip\",\"sha256\":\"AB\","
                   "\"release_notes_url\":\"https://host/n\",\"file_size\":3,\"extra\":1}");
    const Outcome outcome = check(server);
    ASSERT_EQ(outcome.signal, "updateAvailable");
    EXPECT_EQ(outcome.info.version, "1.4.12-linux");
    EXPECT_EQ(outcome.info.download_url, "http://host/u.zip");
    // The digest is handed on in the case the server sent. Two characters are enough for the check
    // to offer the update: it asks only that the digest is not empty, and comparing it is left to
    // whoever has the archive.
    EXPECT_EQ(outcome.info.sha256, "AB");
    EXPECT_EQ(outcome.info.release_notes_url, "https://host/n");
    EXPECT_EQ(outcome.info.file_size, ""); // a JSON number is not text
}

TEST_F(UpdateCheckerTest, ReportsBadRepliesAndNetworkErrors)
{
    server.setJson(VersionPath, "{\"version\":");
    // What follows the prefix is the JSON parser's own wording, so only the prefix is compared.
    EXPECT_TRUE(check(server).text.startsWith("Invalid JSON: "));

    // No reply is set for this path, so the server answers with an HTTP error. "server replied" is
    // part of the text Qt builds for such a status, which shows that the reply's own error text is
    // passed on.
    const Outcome missing = check(server, server.baseUrl() + "/nowhere");
    EXPECT_EQ(missing.signal, "checkFailed");
    EXPECT_TRUE(missing.text.contains("server replied")) << missing.text.toStdString();

    TestHttpServer closed;
    // The address is taken while the server still listens and used after it has closed, so the
    // connection itself fails. The wording of that error is not fixed here; it only has to be
    // there.
    const QString address = closed.baseUrl();
    closed.close();
    const Outcome refused = check(server, address);
    EXPECT_EQ(refused.signal, "checkFailed");
    EXPECT_FALSE(refused.text.isEmpty());
}

TEST_F(UpdateCheckerTest, AsksForThePlatformAtTheServerAddress)
{
    server.setJson(VersionPath, reply("1.4.11"));
    check(server);
    check(server, server.baseUrl() + "/");
    // ASSERT ends the test when a request is missing, because the indexing below would otherwise
    // reach past the end of the list.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, "/api/editor/latest-version?platform=LINUX");
    EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");
    // The address is used as given; the HTTP client sends the doubled slash as one.
    EXPECT_EQ(server.requests()[1].target, "/api/editor/latest-version?platform=LINUX");
}

TEST_F(UpdateCheckerTest, FindsAVerifiedArchiveInTheCacheAndRemovesOtherVersions)
{
    const QString cache = Ple::updatesCacheDir();
    const QByteArray archive = "archive of 1.4.12";
    // One file for each rule of the clean-up: an older archive of this platform goes, the
    // announced version's archive stays once its digest matches, and another platform's archive
    // and a file that is no archive are left alone.
    writeFile(cache + "/update_1.4.10_linux.zip", "old");
    writeFile(cache + "/update_1.4.12_linux.zip", archive);
    writeFile(cache + "/update_1.4.10_macos.zip", "other platform");
    writeFile(cache + "/notes.txt", "not an archive");

    // Digests compare regardless of case.
    server.setJson(VersionPath, reply("1.4.12", sha256Hex(archive).toUpper()));
    const Outcome outcome = check(server);
    EXPECT_EQ(outcome.signal, "updateAlreadyDownloaded");
    // For this signal the text is the path of the cached archive, and it is expected as an
    // absolute path.
    EXPECT_EQ(outcome.text, QDir(cache).absoluteFilePath("update_1.4.12_linux.zip"));
    EXPECT_EQ(cacheFiles(), QStringList({"notes.txt", "update_1.4.10_macos.zip", "update_1.4.12_linux.zip"}));
}

TEST_F(UpdateCheckerTest, DropsACachedArchiveWhoseDigestDiffers)
{
    const QString cache = Ple::updatesCacheDir();
    // The file has the announced version's name but not its content, so the digest of "intact"
    // does not match. It is deleted and the update is offered for download as if nothing had been
    // cached. The second file shows that the clean-up of other versions also takes archives that
    // do not end in .zip.
    writeFile(cache + "/update_1.4.12_linux.zip", "damaged");
    writeFile(cache + "/update_1.4.9_linux.tar.gz", "old");
    server.setJson(VersionPath, reply("1.4.12", sha256Hex("intact")));
    EXPECT_EQ(check(server).signal, "updateAvailable");
    EXPECT_EQ(cacheFiles(), QStringList());
}

TEST_F(UpdateCheckerTest, KeepsTheCacheWhenTheReplyIsIncompleteAndEmptiesItWhenNothingIsNewer)
{
    const QString cache = Ple::updatesCacheDir();
    writeFile(cache + "/update_1.4.10_linux.zip", "old");
    writeFile(cache + "/update_1.4.12_linux.zip", "new");
    writeFile(cache + "/update_1.4.12_macos.zip", "other platform");

    // An empty digest makes the reply incomplete. The check fails before it touches the cache, so
    // a bad reply does not cost the user an archive already downloaded.
    server.setJson(VersionPath, reply("1.4.12", ""));
    EXPECT_EQ(check(server).text, "Incomplete update info from server");
    EXPECT_EQ(cacheFiles().size(), 3);

    // The server now names the running version. Both Linux archives go, even that of 1.4.12, which
    // is newer than the running one: with no update on offer none of this platform's archives is
    // kept. The macOS archive is not this platform's and stays.
    server.setJson(VersionPath, reply("1.4.11-linux"));
    EXPECT_EQ(check(server).signal, "noUpdateAvailable");
    EXPECT_EQ(cacheFiles(), QStringList({"update_1.4.12_macos.zip"}));
}

// The check runs at every start: a reply that announces more than the bound is refused with its
// headers, one without a length is cut off once it passes the bound.
TEST_F(UpdateCheckerTest, RefusesRepliesBeyondTheBound)
{
    using Delivery = TestHttpServer::Delivery;
    // The first two send 10 bytes and then hold, so only the announced length can have stopped
    // them; the second announces 16777217 bytes, just one above the bound of 16 MiB. The third
    // announces nothing and never ends, so it has to be stopped by counting what arrives.
    const TestHttpServer::Reply cases[] = {
        {200, reply("1.4.12"), Delivery::Hold, 10, {}, 1000000000},
        {200, reply("1.4.12"), Delivery::Hold, 10, {}, Ple::ReplyLimits::MaxReplyBytes + 1},
        {200, {}, Delivery::Endless},
    };
    for (const TestHttpServer::Reply& c : cases) {
        server.setReply(VersionPath, c);
        const Outcome outcome = check(server);
        EXPECT_EQ(outcome.signal, "checkFailed");
        EXPECT_EQ(outcome.text, "The server's reply is too large.");
    }
}

// Another server's answer would name the archive to install: redirects stay with the service.
TEST_F(UpdateCheckerTest, FollowsRedirectsWithinTheServiceOnly)
{
    TestHttpServer other;
    other.setJson(VersionPath, reply("1.4.12"));
    // A complete address on a second server that is listening at the same time. The origin that
    // has to match includes the port, so being on the same machine does not make it the same
    // service.
    const QByteArray elsewhere = other.baseUrl().toUtf8() + VersionPath;
    server.setReply(VersionPath, {302, {}, TestHttpServer::Delivery::Complete, 0, "Location: " + elsewhere + "\r\n"});
    const Outcome refused = check(server);
    EXPECT_EQ(refused.signal, "checkFailed");
    EXPECT_EQ(refused.text, "The server redirected the request to another host: " + QString::fromUtf8(elsewhere));
    // The redirect is refused before a request goes to the new address: the other server has seen
    // none at all, although it had a valid reply ready.
    EXPECT_TRUE(other.requests().isEmpty());

    // A relative address is resolved against the request's own, so this redirect stays on the same
    // scheme, host and port and is followed.
    server.setReply(VersionPath, {301, {}, TestHttpServer::Delivery::Complete, 0, "Location: /moved/version\r\n"});
    server.setJson("/moved/version", reply("1.4.12"));
    EXPECT_EQ(check(server).signal, "updateAvailable");
}

// A silent service and one that drips its reply both fail once too little has come for the
// time-out (made short here).
TEST_F(UpdateCheckerTest, AStalledReplyFailsAfterTheTimeOut)
{
    // The first sends nothing of its body. The second keeps sending, but less than
    // ProgressStepBytes (1024) within the time-out, which counts as a stall all the same.
    const TestHttpServer::Reply cases[] = {
        {200, reply("1.4.12"), TestHttpServer::Delivery::Hold, 0},
        {200, reply("1.4.12"), TestHttpServer::Delivery::Drip},
    };
    for (const TestHttpServer::Reply& c : cases) {
        server.setReply(VersionPath, c);
        // Only the stall time-out is shortened, to 200 ms. The deadline stays at five minutes, so
        // the text expected below can come only from the stall.
        const Outcome outcome = check(server, {}, "1.4.11-linux", std::chrono::milliseconds(200));
        EXPECT_EQ(outcome.signal, "checkFailed");
        EXPECT_EQ(outcome.text, "The server did not answer in time.");
    }
}

// A server that keeps the transfer moving, but slowly, never stalls: the request's deadline (made
// short here) ends it.
TEST_F(UpdateCheckerTest, ASteadilySlowReplyFailsAtTheDeadline)
{
    // Blanks after the JSON keep it valid; each part is more than the stall time-out's step.
    server.setReply(VersionPath, {200, reply("1.4.12") + QByteArray(40000, ' '), TestHttpServer::Delivery::Trickle,
                                  2 * Ple::ReplyLimits::ProgressStepBytes});
    // The parts are 2048 bytes, twice the 1024 that count as progress, and the reply of a little
    // over 40000 bytes needs about 20 of them. The stall time-out keeps its 60 seconds and only
    // the deadline is short, so the test relies on the parts together taking longer than 300 ms.
    const Outcome outcome = check(server, {}, "1.4.11-linux", Ple::ReplyLimits::TransferTimeout,
                                  std::chrono::milliseconds(300));
    EXPECT_EQ(outcome.signal, "checkFailed");
    EXPECT_EQ(outcome.text, "The server did not finish its reply in time.");
}

} // namespace UpdateCheckerTests

// ---- The update download ----
// The download of an archive: placed only once verified, failures that leave no part file, a full
// disk, sizes beyond the announced one or the bound, stalls and slow transfers.

namespace UpdateDownloaderTests {

using Ple::UpdateDownloader;

// Keeps the text of every signal and not just the last, so that a second failure, or a failure
// after a finished download, shows up in count().
struct Result {
    QStringList finished;
    QStringList failed;
    int count() const { return static_cast<int>(finished.size() + failed.size()); }
};

// Connects both final signals to the result. Call it before download(), so that a failure reported
// from within that call is caught as well.
void record(UpdateDownloader& downloader, Result& result)
{
    QObject::connect(&downloader, &UpdateDownloader::downloadFinished,
                     [&result](const QString& path) { result.finished.append(path); });
    QObject::connect(&downloader, &UpdateDownloader::downloadFailed,
                     [&result](const QString& error) { result.failed.append(error); });
}

// Makes content that looks irregular but is the same in every run, so its digest is too. Byte i is
// the low 8 bits of i * 7919 / 8: 0 for i = 0, 989 cut to 221 for i = 1, 1979 cut to 187 for i =
// 2. The product is unsigned because at 300000 bytes it reaches 2375692081, more than an int can
// hold.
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
        // The members below are constructed before this body runs, so the archive is already
        // filled when the server is given it.
        server.setReply("/u.zip", {200, archive});
    }

    // Runs one download to its end with a downloader of its own and returns its signals. A null
    // digest leaves the content unchecked, and -1 for maxBytes says that no size was announced.
    // The deadline is left to the downloader; the tests that need a short one build their own.
    Result run(const QString& url, const QString& name, const QString& digest, qint64 maxBytes = -1,
               std::chrono::milliseconds timeout = Ple::ReplyLimits::TransferTimeout)
    {
        UpdateDownloader downloader(nullptr);
        downloader.setTransferTimeout(timeout);
        Result result;
        record(downloader, result);
        downloader.download(url, name, digest, maxBytes);
        EXPECT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
        // One more pass of the event loop lets a second signal that is already queued arrive, so
        // that the count below would catch it.
        QCoreApplication::processEvents();
        EXPECT_EQ(result.count(), 1);
        return result;
    }

    // The archive's name, and where it lands: in the update cache of the test's data folder.
    static inline const QString TargetName = "update_1.4.12_linux.zip";
    QString target() const { return Ple::updatesCacheDir() + "/" + TargetName; }
    // Unlike a plain list of files this includes folders and hidden entries, so that anything a
    // download leaves behind is seen, whatever its name or kind.
    QStringList filesInDir() const
    {
        return QDir(Ple::updatesCacheDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    const QByteArray archive = archiveBytes(300000);
    TestHttpServer server;
    ScopedDataHome home;
};

TEST_F(UpdateDownloaderTest, PlacesTheVerifiedArchiveAtTheTarget)
{
    // The digest is accepted in lower and in upper case. The last, null one stands for a download
    // without a digest: the archive is then placed as it came.
    const QString digests[] = {sha256Hex(archive), sha256Hex(archive).toUpper(), {}};
    for (const QString& digest : digests) {
        // An archive of the same name is already there in each round, so a download that finished
        // without replacing it would be noticed by its content.
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + "/u.zip", TargetName, digest);
        EXPECT_EQ(result.finished, QStringList({target()})) << digest.toStdString();
        EXPECT_EQ(readFile(target()), archive);
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST_F(UpdateDownloaderTest, FailuresLeaveNoPartFileAndTheOldArchive)
{
    // This reply has status 200 and no body, so the transfer itself succeeds and only the digest
    // stops it. The next one breaks off after 1000 of its 300000 bytes, so there it is the
    // transfer that fails.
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
    // The old archive is written anew for each case. It has to survive every failure, which works
    // because the download goes to a separate part file that takes the archive's name only after
    // the check of the digest.
    for (const auto& c : cases) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + c.path, TargetName, c.digest);
        // ASSERT, because first() below needs an element to be there.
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
    // Only a file of the cache folder is written: a path that leads elsewhere is refused before
    // anything is.
    const QString outside = home.path() + "/elsewhere.zip";
    // A subfolder, a climb out of the cache, an absolute path, the parent folder itself and no
    // name at all. The message ends with the name as it was given, so for the last one nothing
    // follows the colon and the blank.
    for (const QString& name : {QString("no/such/folder/u.zip"), QString("../../u.zip"), outside, QString(".."),
                                QString()}) {
        EXPECT_EQ(run(server.baseUrl() + "/u.zip", name, {}).failed,
                  QStringList({"Not a file name of the update cache: " + name}));
    }
    EXPECT_TRUE(filesInDir().isEmpty());
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(outside + ".part"));

    // A folder in the way of the part file, and one in the way of the archive: verified, but it
    // cannot take the folder's place.
    const QString cache = Ple::updatesCacheDir();
    // The name the part file needs is taken by a folder, so the file cannot be opened for writing
    // and the download fails with the part file's path in its message.
    QtTestFiles::makeFolders(cache + "/blocked.zip.part/content");
    EXPECT_EQ(run(server.baseUrl() + "/u.zip", "blocked.zip", {}).failed,
              QStringList({"Cannot write to: " + cache + "/blocked.zip.part"}));
    // Here the part file can be written and the digest matches, so the failure comes only at the
    // last step, the renaming. The folder has content, so it cannot simply be replaced by a file.
    QtTestFiles::makeFolders(cache + "/taken.zip/content");
    EXPECT_EQ(run(server.baseUrl() + "/u.zip", "taken.zip", sha256Hex(archive)).failed,
              QStringList({"Cannot rename downloaded file"}));
    // The verified part file is removed after the failed renaming, and the folder in its way keeps
    // its content.
    EXPECT_FALSE(QFile::exists(cache + "/taken.zip.part"));
    EXPECT_TRUE(QFile::exists(cache + "/taken.zip/content"));
}

TEST_F(UpdateDownloaderTest, ASecondDownloadAbandonsTheFirstSilently)
{
    // Sends 5000 of the 300000 bytes and then holds, which keeps the first download under way for
    // as long as the test needs.
    server.setReply("/slow.zip", {200, archive, TestHttpServer::Delivery::Hold, 5000});
    UpdateDownloader downloader(nullptr);
    Result result;
    record(downloader, result);

    const QString first = Ple::updatesCacheDir() + "/first.zip";
    downloader.download(server.baseUrl() + "/slow.zip", "first.zip", sha256Hex(archive));
    // Waits until the 5000 bytes have reached the part file. The second download then surely
    // starts while the first has both an open transfer and a file on disk to give up.
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(first + ".part").size() == 5000; }));

    downloader.download(server.baseUrl() + "/u.zip", TargetName, sha256Hex(archive));
    // No events are processed since the call, so download() itself must have removed the first
    // part file before it returned.
    EXPECT_FALSE(QFile::exists(first + ".part"));
    ASSERT_TRUE(processEventsUntil([&] { return result.count() > 0; }));
    EXPECT_EQ(result.finished, QStringList({target()}));
    // Being replaced is not a failure: the first download reports neither signal, and the only one
    // received belongs to the second.
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
}

TEST_F(UpdateDownloaderTest, AFullDiskFailsTheDownloadOnce)
{
    // A file size limit makes writes fail the way a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error, and the downloader gets to handle it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 65536 bytes are fewer than the archive's 300000, so the download starts well and fails on
    // the way. Only the soft limit is lowered; the hard one stays, so the old value can be set
    // again afterwards.
    limited.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Result result = run(server.baseUrl() + "/u.zip", TargetName, sha256Hex(archive));

    // The limit holds for the whole process, so it is lifted before the expectations and the
    // following tests run. It goes before the signal handler is put back, so that no write can
    // meet the limit while the signal would end the process.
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
    // The bound is inclusive: the archive of 300000 bytes passes at 300000 and fails at 299999.
    // With -1, no announced size, the same archive passes too. The endless reply is stopped
    // although it never says how long it is.
    for (const auto& c : cases) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + c.path, TargetName, sha256Hex(archive), c.maxBytes);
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
    // This server sends 5000 bytes, well above the 1024 of one step, and then nothing: earlier
    // progress does not excuse a later silence. The other one never falls silent but moves too
    // little to count as progress.
    server.setReply("/stalled.zip", {200, archive, TestHttpServer::Delivery::Hold, 5000});
    server.setReply("/dripping.zip", {200, archive, TestHttpServer::Delivery::Drip});
    for (const char* path : {"/stalled.zip", "/dripping.zip"}) {
        writeFile(target(), "previous archive");
        const Result result = run(server.baseUrl() + path, TargetName, sha256Hex(archive), -1,
                                  std::chrono::milliseconds(200));
        EXPECT_EQ(result.failed, QStringList({"The server did not answer in time."})) << path;
        EXPECT_EQ(readFile(target()), "previous archive");
        EXPECT_EQ(filesInDir(), QStringList({"update_1.4.12_linux.zip"}));
    }
}

TEST(UpdateDownloaderSize, ReadsTheAnnouncedSizeGenerously)
{
    constexpr qint64 MiB = 1024 * 1024;
    // A size with a unit is taken as rounded, so one whole unit is added: 12 MB gives 13 MiB, 3.5
    // MB gives 4.5 MiB and 2 KB gives 3072 bytes. A count in bytes, with or without the word, is
    // exact and gets nothing added. Units are powers of 1024, and the case of the letters, blanks
    // and a decimal comma make no difference.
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
    // A text that cannot be read whole gives -1, the value download() takes for no announced size;
    // "0" is readable and gives 0. A size beyond what qint64 holds is cut to its largest value and
    // does not wrap round to a small or negative bound.
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloader::sizeBound(c.announced), c.bound) << c.announced.toStdString();
    }
}

// A server that keeps the transfer moving, but slowly, never stalls: the download's deadline
// (made short here) ends it.
TEST_F(UpdateDownloaderTest, ASteadilySlowDownloadFailsAtTheDeadline)
{
    // 40000 bytes in parts of 2048 make 20 parts, which together have to outlast the 300 ms
    // deadline. The digest and the size passed below are those of this shorter archive, so neither
    // of them can be the cause of the failure.
    const QByteArray small = archive.left(40000);
    // Each part is more than the stall time-out's step.
    server.setReply("/trickle.zip",
                    {200, small, TestHttpServer::Delivery::Trickle, 2 * Ple::ReplyLimits::ProgressStepBytes});
    writeFile(target(), "previous archive");
    UpdateDownloader downloader(nullptr);
    // Set before download(), it takes the place of the deadline worked out from the size, which is
    // never below the five minutes of RequestDeadline.
    downloader.setDeadline(std::chrono::milliseconds(300));
    Result result;
    record(downloader, result);
    downloader.download(server.baseUrl() + "/trickle.zip", TargetName, sha256Hex(small), small.size());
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
    // The first value says that nothing was announced, the second is the largest qint64, which
    // sizeBound gives for an absurd size. Neither may lift the limit, so both downloads have to
    // end at the largest archive's bound.
    for (const qint64 maxBytes : {qint64(-1), UpdateDownloader::sizeBound("999999999999 TB")}) {
        writeFile(target(), "previous archive");
        UpdateDownloader downloader(nullptr);
        // 1 << 20 is 1 MiB, which the endless reply passes quickly.
        downloader.setLargestArchive(1 << 20);
        Result result;
        record(downloader, result);
        downloader.download(server.baseUrl() + "/endless.zip", TargetName, sha256Hex(archive), maxBytes);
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
    // A bound of zero or less gets the plain RequestDeadline. Above that, one second is added for
    // every 65536 bytes: 64 MiB / 65536 gives 1024 seconds. At the same pace the 65536 seconds of
    // the last case stand for 4 GiB.
    const struct {
        qint64 bytes;
        milliseconds deadline;
    } cases[] = {
        {0, Ple::ReplyLimits::RequestDeadline},
        {-1, Ple::ReplyLimits::RequestDeadline},
        {64 * 1024 * 1024, Ple::ReplyLimits::RequestDeadline + seconds(1024)},
        {UpdateDownloader::MaxArchiveBytes, Ple::ReplyLimits::RequestDeadline + seconds(65536)},
    };
    // For the largest archive this comes to 300 + 65536 = 65836 seconds, or 65836000 ms, far below
    // the 2147483647 that an int of milliseconds can hold.
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDownloader::deadlineFor(c.bytes).count(), c.deadline.count()) << c.bytes;
    }
    // The largest archive's deadline is finite and a timer can count it.
    EXPECT_LT(UpdateDownloader::deadlineFor(UpdateDownloader::MaxArchiveBytes).count(),
              std::numeric_limits<int>::max());
}

} // namespace UpdateDownloaderTests

// ---- The update installer ----
// The hand-over to the updater: a writable installation, the updater of the installation, the
// backup's key on disk before the updater starts, and a clean-up that removes only the backup
// beside this installation.

namespace UpdateInstallerTests {

using Ple::UpdateInstaller;

// In the ini file this key is a line "backupPath=..." in the section "update"; the test of the
// updater's report below looks for that line.
const QString BackupKey = "update/backupPath";

class UpdateInstallerTest : public ::testing::Test {
protected:

    QSettings* settings() { return &settings_; }
    // The key as a new reader of the file sees it.
    QVariant storedKey() const { return QtTestFiles::IniSettings(settingsPath_).value(BackupKey); }

    // Collects the installer's error texts in errors_. The list lives as long as the fixture, so a
    // test that calls apply() several times has to clear it in between.
    void watchErrors(UpdateInstaller& installer)
    {
        QObject::connect(&installer, &UpdateInstaller::error, [this](const QString& e) { errors_.append(e); });
    }

    // The order of these members matters: the path of the settings file is made from the folder
    // and the settings from that path. Destroyed in reverse, the settings are gone before the
    // folder that holds their file.
    QtTestFiles::TemporaryDir dir;
    QString settingsPath_ = dir.filePath("config.ini");
    QtTestFiles::IniSettings settings_{settingsPath_};
    QStringList errors_;
};

TEST_F(UpdateInstallerTest, ChecksThatTheInstallationCanBeWritten)
{
    UpdateInstaller installer(nullptr, settings());
    watchErrors(installer);
    // A writable installation, there or not yet (probed in its parent), passes the probe, which
    // leaves nothing behind: the updater it lacks is what fails next.
    for (const QString& install : {dir.path(), dir.filePath("not-yet-there")}) {
        errors_.clear();
        EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), install));
        EXPECT_EQ(errors_, QStringList({"updater not found at: " + install + "/updater"}));
    }
    // The probe's own file must be gone, and the folder not yet there must not have been created.
    // The settings file would lie in this folder too, so the empty list also shows that no key was
    // written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    errors_.clear();
    // /proc takes no new files even from root, so this holds for whichever user runs the tests.
    // The path does not exist, so the probe goes to its parent; the call after it probes /proc
    // directly.
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), "/proc/not-there"));
    EXPECT_EQ(errors_, QStringList({"No write permission to installation directory: /proc/not-there"}));

    errors_.clear();
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), "/proc"));
    EXPECT_EQ(errors_, QStringList({"No write permission to installation directory: /proc"}));
    EXPECT_FALSE(storedKey().isValid());
}

TEST_F(UpdateInstallerTest, NeedsTheUpdaterOfTheInstallation)
{
    UpdateInstaller installer(nullptr, settings());
    watchErrors(installer);
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), dir.path()));
    EXPECT_EQ(errors_, QStringList({"updater not found at: " + dir.path() + "/updater"}));
    EXPECT_FALSE(storedKey().isValid());

    // Present but not a program: the key written for it is taken back.
    errors_.clear();
    writeFile(dir.filePath("updater"), "not a program");
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), dir.path()));
    // The text differs from the one above: the updater is now found and it is its start that
    // fails.
    EXPECT_EQ(errors_, QStringList({"Failed to start updater"}));
    EXPECT_FALSE(storedKey().isValid());
}

TEST_F(UpdateInstallerTest, StartsTheUpdaterWithTheKeyAlreadyOnDisk)
{
    // The blank and the letter outside ASCII would show an argument that was split in two or
    // encoded wrongly, on the command line as well as in the settings file.
    const QString install = dir.filePath("Corvane Ëditor");
    QtTestFiles::makeFolders(install);
    const QString fifo = dir.filePath("report");
    // The updater runs as a separate process that the test has no handle on. Reading from a FIFO
    // waits for its writer and ends when the writer closes it, so the report is read whole without
    // guessing how long the script takes.
    TestFiles::makeFifo(QFile::encodeName(fifo).toStdString());
    // The stand-in updater reports its arguments and the settings file as it found them.
    writeFile(install + "/updater", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; cat '" + settingsPath_.toUtf8() + "'; } > '"
                                        + fifo.toUtf8() + "'\n");
    // Without the owner's right to execute, the script could not be started and apply() would fail
    // as in the test before.
    QtTestFiles::setPermissions(install + "/updater", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    UpdateInstaller installer(nullptr, settings());
    watchErrors(installer);
    // This archive is never created. apply() still succeeds, so it does not look for the file
    // itself and only hands its path to the updater.
    const QString archive = dir.filePath("cache dir/update_1.4.12_linux.zip");
    ASSERT_TRUE(installer.apply(archive, install));
    EXPECT_TRUE(errors_.isEmpty());

    const QList<QByteArray> lines = readFifo(fifo).split('\n');
    ASSERT_GE(lines.size(), 6);
    // The script prints one argument on each line, so the first six lines are the arguments in
    // their order, and a path with a blank stays on one line only if it was passed as one
    // argument. The settings file follows after them.
    EXPECT_EQ(lines.mid(0, 6),
              QList<QByteArray>({"--pid", QByteArray::number(QCoreApplication::applicationPid()), "--archive",
                                 archive.toUtf8(), "--install-dir", install.toUtf8()}));
    // The script read the file itself, so the key had been written out before the updater was
    // started and was not just held in the editor's memory. The backup's path is the
    // installation's with "_backup" added.
    EXPECT_TRUE(lines.contains("backupPath=" + (install + "_backup").toUtf8())) << lines.join('|').constData();
    EXPECT_EQ(storedKey().toString(), install + "_backup");
}

TEST_F(UpdateInstallerTest, CleanupDeletesOnlyTheBackupBesideThisInstallation)
{
    // The tests' program folder stands for the installation.
    const QString backup = QCoreApplication::applicationDirPath() + "_backup";
    // The folder lies beside the test program and not in a temporary one, so an earlier run that
    // was broken off may have left it there.
    QtTestFiles::removeAll(backup);
    QtTestFiles::makeFolders(backup + "/lib");
    writeFile(backup + "/lib/old.so", "old");
    const QString elsewhere = dir.filePath("precious");
    QtTestFiles::makeFolders(elsewhere);
    writeFile(elsewhere + "/data", "keep");

    // Whatever the key holds, it is gone afterwards; only our own backup is deleted.
    const QVariant stored[] = {
        QVariant(),
        QString(""),
        dir.filePath("gone_backup"),
        elsewhere,
        dir.path() + "/../" + QFileInfo(dir.path()).fileName() + "/precious",
        backup,
    };
    // In order: no key, an empty one, a folder that does not exist, a folder elsewhere, the same
    // folder reached by a detour through "..", and the installation's own backup. The own backup
    // comes last because it is the one that gets deleted.
    for (const QVariant& value : stored) {
        // The invalid value stands for a missing key: nothing is set, so the clean-up is also run
        // with no key at all.
        if (value.isValid()) {
            settings()->setValue(BackupKey, value);
        }
        // Writes the key to the file first, so that the clean-up starts from a stored key, and its
        // removal has to reach the file that storedKey() reads anew.
        settings()->sync();
        UpdateInstaller::cleanupAfterUpdate(settings());
        EXPECT_FALSE(storedKey().isValid()) << value.toString().toStdString();
        EXPECT_TRUE(QFile::exists(elsewhere + "/data"));
    }
    EXPECT_FALSE(QFile::exists(backup));
}

} // namespace UpdateInstallerTests

// ---- The update handler ----
// What the user is told and offered: the new version, the download and its failures, the
// installation, release notes opened only as web addresses, and outcomes that only reach the log.

namespace UpdateHandlerTests {

using Ple::INotifier;
using Ple::UpdateHandler;

// Receives the addresses that the desktop would open.
QtMessageHandler g_previousHandler = nullptr;
// Qt's message handler is a plain function without a pointer to any object, so the log and the
// previous handler cannot be members of the fixture. The fixture empties the log before each test.
QStringList g_log;

// Notes the message and passes it on to the handler that was there before, so the usual output
// still appears. Only warnings get their own mark; any other level is noted as INFO.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_log.append((type == QtWarningMsg ? "WARNING " : "INFO ") + message);
    g_previousHandler(type, context, message);
}

class UpdateHandlerTest : public ::testing::Test {
protected:
    UpdateHandlerTest()
    {
        server.setReply("/files/corvane-1.4.12.zip", {200, archive});
        g_log.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }
    // Without this the next fixture would receive recordMessage as its previous handler, and the
    // function would then call itself without end.
    ~UpdateHandlerTest() override { qInstallMessageHandler(g_previousHandler); }

    // Serves version 1.4.12 with the given details. The file size is pasted in as raw JSON, so a
    // text needs its own quotes, and null or a number can be served as well. The url is a path on
    // the test server, while the notes are a complete address. The digest is always that of the
    // fixture's archive, whatever the url leads to.
    void serveVersion(const QByteArray& fileSize = "\"12 MB\"", const QByteArray& url = "/files/corvane-1.4.12.zip",
                      const QByteArray& notes = "https://host/notes/1.4.12")
    {
        server.setJson(VersionPath, "{\"version\":\"1.4.12\",\"download_url\":\"" + server.baseUrl().toUtf8() + url
                                        + "\",\"sha256\":\"" + sha256Hex(archive)
                                        + "\",\"release_notes_url\":\"" + notes + "\",\"file_size\":" + fileSize + "}");
    }

    // Checks and waits for the given number of notifications.
    void checkAndWait(UpdateHandler& handler, qsizetype count)
    {
        handler.checkForUpdates();
        waitFor(count);
    }
    // The count is the total in the notifier and not the number of new entries. More than that
    // also ends the wait, so tests that need an exact number compare the size afterwards.
    void waitFor(qsizetype count)
    {
        EXPECT_TRUE(processEventsUntil([&] { return notifier.entries.size() >= count; }));
    }

    const QByteArray archive = "the archive of 1.4.12";
    ScopedDataHome home;
    QtTestFiles::TemporaryDir dir;
    QtTestFiles::IniSettings settings{dir.filePath("config.ini")};
    TestHttpServer server;
    RecordingNotifier notifier;
};

TEST_F(UpdateHandlerTest, OffersTheNewVersionDownloadsItAndOffersTheInstallation)
{
    serveVersion();
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    ASSERT_EQ(notifier.entries.size(), 1);
    EXPECT_EQ(notifier.entries[0].type, INotifier::Info);
    EXPECT_EQ(notifier.entries[0].duration, INotifier::Long);
    // The targets of the links are plain words and not addresses; activate() passes the same words
    // back to the handler, which decides what to do by them.
    EXPECT_EQ(notifier.entries[0].text, "New version <b>1.4.12</b> available (12 MB). <a href=\"download\">Download</a>"
                                        " | <a href=\"release_notes\">Release Notes</a>");
    EXPECT_TRUE(notifier.entries[0].hasContext);
    EXPECT_TRUE(g_log.contains("INFO Update available: 1.4.12"));

    // A second activation restarts the download; one archive, one offer to install.
    notifier.activate(0, "download");
    notifier.activate(0, "download");
    // A link the handler does not know does nothing: it adds no notification, as the exact count
    // below shows.
    notifier.activate(0, "elsewhere");
    // One offer, two notes that the download has begun and one offer to install make 4. The extra
    // pass of the event loop after this gives a late signal of the abandoned first download the
    // chance to add a fifth.
    waitFor(4);
    QCoreApplication::processEvents();
    ASSERT_EQ(notifier.entries.size(), 4);
    for (int i : {1, 2}) {
        EXPECT_EQ(notifier.entries[i].type, INotifier::Info);
        EXPECT_EQ(notifier.entries[i].duration, INotifier::Short);
        EXPECT_EQ(notifier.entries[i].text, "Downloading version 1.4.12...");
    }
    EXPECT_EQ(notifier.entries[3].type, INotifier::Success);
    EXPECT_EQ(notifier.entries[3].duration, INotifier::Long);
    EXPECT_EQ(notifier.entries[3].text, "Version <b>1.4.12</b> downloaded. <a href=\"install\">Update now</a>"
                                        " | <a href=\"release_notes\">Release Notes</a>");
    const QString cached = Ple::updatesCacheDir() + "/update_1.4.12_linux.zip";
    EXPECT_EQ(readFile(cached), archive);

    // The tests' folder has no updater: the editor keeps running and says why.
    bool quit = false;
    QObject::connect(&handler, &UpdateHandler::quitRequested, [&quit] { quit = true; });
    // The handler installs into the folder of the running program, here that of the tests. The
    // number of entries is checked without waiting, so the error has to be shown within this call.
    notifier.activate(3, "install");
    ASSERT_EQ(notifier.entries.size(), 5);
    EXPECT_EQ(notifier.entries[4].type, INotifier::Error);
    EXPECT_EQ(notifier.entries[4].duration, INotifier::Long);
    EXPECT_EQ(notifier.entries[4].text,
              "Update failed: updater not found at: " + QCoreApplication::applicationDirPath() + "/updater");
    EXPECT_FALSE(quit);

    // At the next start the archive is found in the cache.
    RecordingNotifier next;
    // A second handler on the same settings and cache stands for the editor's next start. It gets
    // a notifier of its own, so that its messages are not mixed with those counted above.
    UpdateHandler restarted(nullptr, &next, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    restarted.checkForUpdates();
    EXPECT_TRUE(processEventsUntil([&] { return !next.entries.isEmpty(); }));
    // The archive found in the cache leads to the same offer to install as the one just
    // downloaded, with no new offer to download before it.
    EXPECT_EQ(next.entries[0].text, notifier.entries[3].text);
    EXPECT_TRUE(g_log.contains("INFO Update already downloaded: 1.4.12 at " + cached));
}

TEST_F(UpdateHandlerTest, AFailedDownloadIsShownOnceAndCanBeRetried)
{
    serveVersion("\"12 MB\"", "/files/missing.zip");
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    // The first offer stays usable after a failure. Each attempt adds two entries, the note that
    // the download has begun and one error, so the totals are 3 and then 5.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        notifier.activate(0, "download");
        waitFor(1 + 2 * attempt);
        QCoreApplication::processEvents();
        ASSERT_EQ(notifier.entries.size(), 1 + 2 * attempt);
        const auto& shown = notifier.entries.last();
        EXPECT_EQ(shown.type, INotifier::Error);
        EXPECT_EQ(shown.duration, INotifier::Normal);
        EXPECT_TRUE(shown.text.startsWith("Update download failed: ")) << shown.text.toStdString();
    }
    // Neither failed attempt may leave a part file in the cache.
    EXPECT_TRUE(QDir(Ple::updatesCacheDir()).isEmpty());
}

TEST_F(UpdateHandlerTest, TheDownloadKeepsToTheAnnouncedSize)
{
    // "1 KB" is read with one unit added, so up to 2048 bytes are allowed and these 5000 are too
    // many. The size stops the download first: the error shown is that of the bound and not that
    // of the digest, which would not match either.
    server.setReply("/files/large.zip", {200, QByteArray(5000, 'x')});
    serveVersion("\"1 KB\"", "/files/large.zip");
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    notifier.activate(0, "download");
    waitFor(3);
    ASSERT_EQ(notifier.entries.size(), 3);
    EXPECT_EQ(notifier.entries[2].text, "Update download failed: The server's reply is too large.");
    EXPECT_TRUE(QDir(Ple::updatesCacheDir()).isEmpty());
}

TEST_F(UpdateHandlerTest, NamesTheArchiveAfterTheVersionAndTheUrlSuffix)
{
    server.setReply("/files/archive", {200, archive});
    serveVersion("\"1 MB\"", "/files/archive");
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    notifier.activate(0, "download");
    waitFor(3);
    // The suffix is taken from the end of the download's address. "/files/archive" has none, so
    // the name ends with the bare dot.
    EXPECT_EQ(readFile(Ple::updatesCacheDir() + "/update_1.4.12_linux."), archive);
}

TEST_F(UpdateHandlerTest, ShowsTheSizeAsText)
{
    const struct {
        QByteArray fileSize;
        QString shown;
    } cases[] = {
        {"\"3.5 MB\"", "(3.5 MB)"},
        {"null", "()"},
        {"42", "()"},
        {"\"<a href=\\\"install\\\">x</a>\"", "(&lt;a href=&quot;install&quot;&gt;x&lt;/a&gt;)"},
    };
    // A file size that is not a JSON text counts as empty, which leaves the brackets with nothing
    // in them. Markup in the text is escaped: the last case would otherwise put an "install" link
    // of the server's making into the notification.
    for (const auto& c : cases) {
        serveVersion(c.fileSize);
        notifier.entries.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        checkAndWait(handler, 1);
        ASSERT_EQ(notifier.entries.size(), 1);
        // The blank before the bracket and the full stop after it are part of the comparison, so
        // nothing beside the expected text can stand in the brackets.
        EXPECT_TRUE(notifier.entries[0].text.contains(" available " + c.shown + ". "))
            << notifier.entries[0].text.toStdString();
    }
}

TEST_F(UpdateHandlerTest, OpensOnlyWebAddressesAsReleaseNotes)
{
    // The schemes to be refused are listed along with http and https, so that an address opened
    // wrongly is recorded and counted too.
    QtExtTesting::UrlRecorder recorder({"http", "https", "file", "ftp", "javascript", "mailto"});
    const struct {
        QByteArray notes;
        bool opened;
    } cases[] = {
        {"https://host/notes/1.4.12", true},
        {"HTTP://host/notes", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"ftp://host/notes", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@host", false},
        {"", false},
    };
    // The scheme is compared without regard to case, so "HTTP" is accepted. A bare path has no
    // scheme and an empty text no address, so neither is opened.
    for (const auto& c : cases) {
        serveVersion("\"1 MB\"", "/files/corvane-1.4.12.zip", c.notes);
        notifier.entries.clear();
        recorder.opened.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        checkAndWait(handler, 1);
        notifier.activate(0, "release_notes");
        // Checked right after the click with no events processed, so an address that is opened has
        // to be opened within the call.
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.notes.constData();
    }
}

TEST_F(UpdateHandlerTest, CheckOutcomesWithoutAnUpdateOnlyReachTheLog)
{
    const struct {
        QByteArray reply;
        QString logged;
    } cases[] = {
        {"{\"version\":\"1.4.11\"}", "INFO No update available"},
        {"{\"release\":\"1.4.12\"}", "WARNING Update check failed: Missing 'version' in response"},
    };
    for (const auto& c : cases) {
        server.setJson(VersionPath, c.reply);
        // The log is emptied before each round, so a message left by an earlier check cannot end
        // the wait below.
        g_log.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        handler.checkForUpdates();
        // These outcomes show nothing to the user, so the line in the log is the only sign by
        // which the test can tell that the check has ended.
        EXPECT_TRUE(processEventsUntil([&] { return g_log.contains(c.logged); })) << c.logged.toStdString();
    }
    // The notifier is not cleared between the rounds, so this covers both outcomes.
    EXPECT_TRUE(notifier.entries.isEmpty());
}

} // namespace UpdateHandlerTests

} // namespace
