/*
 * Runs UpdateChecker against a local HTTP server and checks which signal each kind of reply leads
 * to, and what it leaves in the update cache. The helper check() builds a fresh checker, sends one
 * request, waits for the signal and returns it as an Outcome. Replies and cached files must be in
 * place before check() is called, since the request is made within it. The fixture is built anew
 * for each test, so replies, recorded requests and archives do not carry over.
 */
#include "common/services/update_checker.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <chrono>

#include <gtest/gtest.h>

using Ple::UpdateChecker;

namespace {

// The one outcome of a check, as the signal name and its text.
struct Outcome {
    QString signal;
    QString text; // error, or the version, or the cached path
    UpdateChecker::VersionInfo info;
    int count = 0;
};

// Runs one whole check. The default address is null and stands for the fixture's server; an empty
// address that is not null would be used as it is. The two durations are set apart so that a test
// can shorten one and know which limit ended the request.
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
        // The new Outcome is complete before it is assigned, so outcome.count on the right is
        // still the old value and goes on rising although the other fields are replaced.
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
    // The fatal ASSERT macros need a function that returns void, so a wait that runs out is noted
    // here and the empty Outcome, with count 0, still goes back to the caller.
    EXPECT_TRUE(processEventsUntil([&] { return outcome.count > 0; }));
    // Every outcome is emitted from one call, so a second signal would have come with the first.
    EXPECT_EQ(outcome.count, 1);
    return outcome;
}

// The values go into the JSON unescaped, so they must hold no quotes or backslashes. The default
// digest fits none of the test archives; a test that expects a cached file to be accepted passes
// the real one.
QByteArray reply(const QByteArray& version, const QByteArray& sha = QByteArray(64, 'a'))
{
    return "{\"version\":\"" + version + "\",\"download_url\":\"http://host/files/corvane.zip\",\"sha256\":\"" + sha
        + "\",\"release_notes_url\":\"https://host/notes\",\"file_size\":\"12 MB\"}";
}

QStringList cacheFiles()
{
    return QDir(Ple::updatesCacheDir()).entryList(QDir::Files, QDir::Name);
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    ScopedDataHome home;
    TestHttpServer server;
};

} // namespace

TEST_F(UpdateCheckerTest, ReportsEveryReplyCase)
{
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
    for (const auto& c : cases) {
        server.setJson(VersionPath, c.body);
        const Outcome outcome = check(server);
        EXPECT_EQ(outcome.signal, c.signal) << c.body.constData();
        EXPECT_EQ(outcome.text, c.text) << c.body.constData();
    }
}

TEST_F(UpdateCheckerTest, FillsTheVersionInfoFromTheReply)
{
    server.setJson(VersionPath, "{\"version\":\"1.4.12-linux\",\"download_url\":\"http://host/u.zip\",\"sha256\":\"AB\","
                                "\"release_notes_url\":\"https://host/n\",\"file_size\":3,\"extra\":1}");
    const Outcome outcome = check(server);
    ASSERT_EQ(outcome.signal, "updateAvailable");
    EXPECT_EQ(outcome.info.version, "1.4.12-linux");
    EXPECT_EQ(outcome.info.download_url, "http://host/u.zip");
    EXPECT_EQ(outcome.info.sha256, "AB");
    EXPECT_EQ(outcome.info.release_notes_url, "https://host/n");
    EXPECT_EQ(outcome.info.file_size, ""); // a JSON number is not text
}

TEST_F(UpdateCheckerTest, ReportsBadRepliesAndNetworkErrors)
{
    server.setJson(VersionPath, "{\"version\":");
    EXPECT_TRUE(check(server).text.startsWith("Invalid JSON: "));

    // The API path is appended to this address, so the request goes to a path with no reply set.
    // The text looked for is part of Qt's message for an HTTP error status.
    const Outcome missing = check(server, server.baseUrl() + "/nowhere");
    EXPECT_EQ(missing.signal, "checkFailed");
    EXPECT_TRUE(missing.text.contains("server replied")) << missing.text.toStdString();

    TestHttpServer closed;
    // The address must be read before close(), while the server still has its port; afterwards
    // nothing listens there.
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
    // The checker is given LINUX, and the file names carry it in lower case. Only the 1.4.10
    // archive for Linux is removed: the other platform's archive and the file that is no archive
    // stay.
    writeFile(cache + "/update_1.4.10_linux.zip", "old");
    writeFile(cache + "/update_1.4.12_linux.zip", archive);
    writeFile(cache + "/update_1.4.10_macos.zip", "other platform");
    writeFile(cache + "/notes.txt", "not an archive");

    // Digests compare regardless of case.
    server.setJson(VersionPath, reply("1.4.12", sha256Hex(archive).toUpper()));
    const Outcome outcome = check(server);
    EXPECT_EQ(outcome.signal, "updateAlreadyDownloaded");
    EXPECT_EQ(outcome.text, QDir(cache).absoluteFilePath("update_1.4.12_linux.zip"));
    EXPECT_EQ(cacheFiles(), QStringList({"notes.txt", "update_1.4.10_macos.zip", "update_1.4.12_linux.zip"}));
}

TEST_F(UpdateCheckerTest, DropsACachedArchiveWhoseDigestDiffers)
{
    const QString cache = Ple::updatesCacheDir();
    // Right name, wrong content: the digest decides, so the file is deleted and the version is
    // offered as a new download. The old .tar.gz goes too, so the clean-up is not limited to .zip.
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

    // An incomplete reply fails before the clean-up, so even the outdated 1.4.10 archive stays.
    server.setJson(VersionPath, reply("1.4.12", ""));
    EXPECT_EQ(check(server).text, "Incomplete update info from server");
    EXPECT_EQ(cacheFiles().size(), 3);

    // Once nothing is newer, both Linux archives go, also 1.4.12, although its version is above
    // the running one.
    server.setJson(VersionPath, reply("1.4.11-linux"));
    EXPECT_EQ(check(server).signal, "noUpdateAvailable");
    EXPECT_EQ(cacheFiles(), QStringList({"update_1.4.12_macos.zip"}));
}

// The check runs at every start: a reply that announces more than the bound is refused with its
// headers, one without a length is cut off once it passes the bound.
TEST_F(UpdateCheckerTest, RefusesRepliesBeyondTheBound)
{
    using Delivery = TestHttpServer::Delivery;
    // Hold stops after 10 bytes of the body, so the first two replies never finish and can only be
    // refused by their announced length, the last field. MaxReplyBytes + 1 is the smallest length
    // over the bound. The endless reply announces none, so the bytes have to be counted as they
    // arrive.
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
    const QByteArray elsewhere = other.baseUrl().toUtf8() + VersionPath;
    server.setReply(VersionPath, {302, {}, TestHttpServer::Delivery::Complete, 0, "Location: " + elsewhere + "\r\n"});
    const Outcome refused = check(server);
    EXPECT_EQ(refused.signal, "checkFailed");
    EXPECT_EQ(refused.text, "The server redirected the request to another host: " + QString::fromUtf8(elsewhere));
    // The empty request list shows that the redirect was refused before it was followed, not that
    // the other server's answer was thrown away.
    EXPECT_TRUE(other.requests().isEmpty());

    server.setReply(VersionPath, {301, {}, TestHttpServer::Delivery::Complete, 0, "Location: /moved/version\r\n"});
    server.setJson("/moved/version", reply("1.4.12"));
    EXPECT_EQ(check(server).signal, "updateAvailable");
}

// A silent service and one that drips its reply both fail once too little has come for the
// time-out (made short here).
TEST_F(UpdateCheckerTest, AStalledReplyFailsAfterTheTimeOut)
{
    const TestHttpServer::Reply cases[] = {
        {200, reply("1.4.12"), TestHttpServer::Delivery::Hold, 0},
        {200, reply("1.4.12"), TestHttpServer::Delivery::Drip},
    };
    for (const TestHttpServer::Reply& c : cases) {
        server.setReply(VersionPath, c);
        // The deadline keeps its default, so the 200 ms apply to the stall time-out alone, which
        // has a message of its own.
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
    // Here the stall time-out keeps its default and the deadline is cut to 300 ms. The body would
    // be accepted if it arrived whole, so time is the only reason to fail.
    const Outcome outcome = check(server, {}, "1.4.11-linux", Ple::ReplyLimits::TransferTimeout,
                                  std::chrono::milliseconds(300));
    EXPECT_EQ(outcome.signal, "checkFailed");
    EXPECT_EQ(outcome.text, "The server did not finish its reply in time.");
}
