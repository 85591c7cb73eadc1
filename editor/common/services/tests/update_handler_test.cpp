/*
 * Runs UpdateHandler against a local HTTP server and a notifier that records what it is shown. A
 * test sets the server's version reply, starts a check, waits in the event loop for the expected
 * number of entries and follows links by entry index and link name. The entries accumulate, so an
 * index such as 3 holds only if each earlier step added exactly its own. Log messages go to a
 * file-wide list that the fixture clears.
 */
#include "common/services/update_handler.h"

#include "recording_notifier.h"
#include "test_http_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using Ple::INotifier;
using Ple::UpdateHandler;

namespace {

// Receives the addresses that the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QStringList opened;

public Q_SLOTS:
    // QDesktopServices invokes this by the name given to setUrlHandler, so it has to stay a slot
    // called open.
    void open(const QUrl& url) { opened.append(url.toString()); }
};

QtMessageHandler g_previousHandler = nullptr;
QStringList g_log;

// Keeps each message and passes it on, so the usual output still appears. Only QtWarningMsg is
// marked WARNING; every other type, critical ones included, counts as INFO.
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
    ~UpdateHandlerTest() override { qInstallMessageHandler(g_previousHandler); }

    // fileSize is inserted as raw JSON, so a string brings its own quotes, while null or 42 can be
    // sent as they are. The digest is that of archive, whatever the url really delivers.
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
    // Returns once count entries exist, which does not rule out more; tests that need the exact
    // number assert it afterwards. A failed wait does not end the test, so that assertion also
    // guards the indexing.
    void waitFor(qsizetype count)
    {
        EXPECT_TRUE(processEventsUntil([&] { return notifier.entries.size() >= count; }));
    }

    const QByteArray archive = "the archive of 1.4.12";
    ScopedDataHome home;
    QTemporaryDir dir;
    // Built from dir's path, so dir has to be declared first; the settings are then also destroyed
    // before the folder.
    QSettings settings{dir.filePath("config.ini"), QSettings::IniFormat};
    TestHttpServer server;
    RecordingNotifier notifier;
};

} // namespace

TEST_F(UpdateHandlerTest, OffersTheNewVersionDownloadsItAndOffersTheInstallation)
{
    serveVersion();
    // The checker cuts 1.4.11-linux at the first '-' and compares 1.4.11 with the served 1.4.12.
    // The platform appears in lower case in the archive's name below.
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    ASSERT_EQ(notifier.entries.size(), 1);
    EXPECT_EQ(notifier.entries[0].type, INotifier::Info);
    EXPECT_EQ(notifier.entries[0].duration, INotifier::Long);
    EXPECT_EQ(notifier.entries[0].text, "New version <b>1.4.12</b> available (12 MB). <a href=\"download\">Download</a>"
                                        " | <a href=\"release_notes\">Release Notes</a>");
    EXPECT_TRUE(notifier.entries[0].hasContext);
    EXPECT_TRUE(g_log.contains("INFO Update available: 1.4.12"));

    // A second activation restarts the download; one archive, one offer to install.
    notifier.activate(0, "download");
    notifier.activate(0, "download");
    notifier.activate(0, "elsewhere");
    // Entry 0 is the offer, 1 and 2 are the two download starts and 3 is the one result: the
    // abandoned transfer sends no signal and the unknown link adds nothing.
    waitFor(4);
    // One more round of events lets a surplus notification arrive before the count is checked.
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
    notifier.activate(3, "install");
    ASSERT_EQ(notifier.entries.size(), 5);
    EXPECT_EQ(notifier.entries[4].type, INotifier::Error);
    EXPECT_EQ(notifier.entries[4].duration, INotifier::Long);
    EXPECT_EQ(notifier.entries[4].text,
              "Update failed: updater not found at: " + QCoreApplication::applicationDirPath() + "/updater");
    EXPECT_FALSE(quit);

    // At the next start the archive is found in the cache.
    RecordingNotifier next;
    // The cached archive's digest matches, so this check leads straight to the offer to install,
    // with the same text as after the download.
    UpdateHandler restarted(nullptr, &next, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    restarted.checkForUpdates();
    EXPECT_TRUE(processEventsUntil([&] { return !next.entries.isEmpty(); }));
    EXPECT_EQ(next.entries[0].text, notifier.entries[3].text);
    EXPECT_TRUE(g_log.contains("INFO Update already downloaded: 1.4.12 at " + cached));
}

TEST_F(UpdateHandlerTest, AFailedDownloadIsShownOnceAndCanBeRetried)
{
    serveVersion("\"12 MB\"", "/files/missing.zip");
    UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
    checkAndWait(handler, 1);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        notifier.activate(0, "download");
        // Each attempt adds two entries, the start and the error: 3 in all after the first, 5
        // after the second.
        waitFor(1 + 2 * attempt);
        QCoreApplication::processEvents();
        ASSERT_EQ(notifier.entries.size(), 1 + 2 * attempt);
        const auto& shown = notifier.entries.last();
        EXPECT_EQ(shown.type, INotifier::Error);
        EXPECT_EQ(shown.duration, INotifier::Normal);
        EXPECT_TRUE(shown.text.startsWith("Update download failed: ")) << shown.text.toStdString();
    }
    EXPECT_TRUE(QDir(Ple::updatesCacheDir()).isEmpty());
}

TEST_F(UpdateHandlerTest, TheDownloadKeepsToTheAnnouncedSize)
{
    server.setReply("/files/large.zip", {200, QByteArray(5000, 'x')});
    // "1 KB" gives a bound of (1 + 1) * 1024 = 2048 bytes, because an announced size counts as
    // rounded; the 5000 bytes served pass it.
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
    // A URL without a suffix leaves the name ending in a dot. The checker's pattern
    // update_1.4.12_linux.* still finds it, as the * also matches nothing.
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
    // Values that are not JSON strings become empty text, hence the empty brackets; markup in the
    // size is escaped, so it cannot add a link of its own. No case downloads anything, so each new
    // handler makes the offer again.
    for (const auto& c : cases) {
        serveVersion(c.fileSize);
        notifier.entries.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        checkAndWait(handler, 1);
        ASSERT_EQ(notifier.entries.size(), 1);
        EXPECT_TRUE(notifier.entries[0].text.contains(" available " + c.shown + ". "))
            << notifier.entries[0].text.toStdString();
    }
}

TEST_F(UpdateHandlerTest, OpensOnlyWebAddressesAsReleaseNotes)
{
    UrlRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "ftp", "javascript", "mailto"};
    for (const char* scheme : schemes) {
        // Claims every scheme used below, so that an address opened by mistake lands in the
        // recorder instead of starting a program.
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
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
    for (const auto& c : cases) {
        serveVersion("\"1 MB\"", "/files/corvane-1.4.12.zip", c.notes);
        notifier.entries.clear();
        recorder.opened.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        checkAndWait(handler, 1);
        notifier.activate(0, "release_notes");
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.notes.constData();
    }
    for (const char* scheme : schemes) {
        // The registration is global and points at a local object, so it has to end with the test.
        QDesktopServices::unsetUrlHandler(scheme);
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
        g_log.clear();
        UpdateHandler handler(nullptr, &notifier, &settings, "1.4.11-linux", server.baseUrl(), "LINUX");
        handler.checkForUpdates();
        // No notification marks the end of these checks, so the loop waits for the log line.
        EXPECT_TRUE(processEventsUntil([&] { return g_log.contains(c.logged); })) << c.logged.toStdString();
    }
    // The entries are not cleared between the cases, so this covers both.
    EXPECT_TRUE(notifier.entries.isEmpty());
}

#include "update_handler_test.moc"
