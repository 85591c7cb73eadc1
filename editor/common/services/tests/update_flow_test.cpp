// The whole update over a temporary installation: the editor (a stand-in program built with the
// tests) finds, downloads and verifies the archive, starts the real updater and quits; the updater
// replaces the installation and starts the new editor, which removes the backup.

#include "qt_ext/testing/qt_test_files.h"
#include "test_http_server.h"
#include "test_support.h"
#include "utils/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct ArchiveFile {
    QByteArray path;
    QByteArray data;
    int mode;
};

// Builds the zip in a fixed buffer of 16 << 20 = 16777216 bytes, which the finished archive must
// fit. libarchive writes through the pointer from out.data(), so out must not be resized before
// the writer is closed. Closing also writes the zip's directory, so used is final only then. Each
// entry needs its size before its header is written.
QByteArray zipOf(const QList<ArchiveFile>& files)
{
    QByteArray out(16 << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), static_cast<size_t>(out.size()), &used);
    for (const ArchiveFile& f : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, f.path.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, static_cast<mode_t>(f.mode));
        archive_entry_set_size(e, f.data.size());
        archive_write_header(a, e);
        archive_write_data(a, f.data.constData(), static_cast<size_t>(f.data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(static_cast<qsizetype>(used));
    return out;
}

void copyProgram(const QString& from, const QString& to)
{
    QtTestFiles::copyFile(from, to);
    QtTestFiles::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(UpdateFlow, AnUpdateIsFoundDownloadedAndInstalledByTheUpdater)
{
    QtTestFiles::TemporaryDir root;
    const QString install = root.filePath("Corvane Editor");
    QtTestFiles::makeFolders(install);
    copyProgram(UPDATE_FLOW_APP, install + "/corvane_editor");
    copyProgram(UPDATER_PROGRAM, install + "/updater");
    writeFile(install + "/version.txt", "1.4.11-linux\n");
    const QString report = root.filePath("report");
    // A pipe, not a plain file: the new editor is started by the updater, so this test has no
    // QProcess for it, and reading the report is how it waits.
    TestFiles::makeFifo(QFile::encodeName(report).toStdString());

    TestHttpServer server;
    // Both files lie in one folder inside the archive, which makes the updater move them up; the
    // log is checked for that step below. The archive holds no updater, so the old one must be
    // gone from the final listing: the installation is replaced, not merged.
    const QByteArray archive = zipOf({
        {"Corvane-1.4.12/corvane_editor", readFile(UPDATE_FLOW_APP), 0755},
        {"Corvane-1.4.12/version.txt", "1.4.12-linux\n", 0644},
    });
    server.setReply("/files/corvane-1.4.12-linux.zip", {200, archive});
    server.setJson("/api/editor/latest-version",
                   "{\"version\":\"1.4.12-linux\",\"download_url\":\"" + server.baseUrl().toUtf8()
                       + "/files/corvane-1.4.12-linux.zip\",\"sha256\":\"" + sha256Hex(archive)
                       + "\",\"file_size\":\"2 MB\"}");

    QProcess editor;
    // The updater and the new editor get these variables by inheritance, so the second start finds
    // the same settings and report path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("CORVANE_TEST_SETTINGS", root.filePath("config.ini"));
    env.insert("CORVANE_TEST_REPORT", report);
    editor.setProcessEnvironment(env);
    // The updater inherits the editor's output, so the log holds both programs' lines.
    const QString log = root.filePath("output.log");
    editor.setStandardOutputFile(log);
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(install + "/corvane_editor", {server.baseUrl()});
    ASSERT_TRUE(processEventsUntil([&] { return editor.state() == QProcess::NotRunning; }));
    EXPECT_EQ(editor.exitCode(), 0);

    // The report comes first: the updater goes on writing to the log after the first editor has
    // quit, so the log is read only once the new editor has run.
    const QByteArray restarted = readFifo(report);
    const QString output = QString::fromUtf8(readFile(log));
    EXPECT_EQ(restarted, "started in " + install.toUtf8() + "\nbackup left: no\nkey left: no\n") << output.toStdString();
    EXPECT_TRUE(output.contains("notification 0: New version <b>1.4.12-linux</b> available (2 MB)."));
    EXPECT_TRUE(output.contains("notification 1: Version <b>1.4.12-linux</b> downloaded."));
    // Whether the editor is gone before the updater looks depends on scheduling; both go on. The
    // editor's last lines may fall between the updater's steps.
    const QString steps = output.split('\n').filter(QRegularExpression("^\\[\\*\\] ")).join('\n');
    EXPECT_TRUE(steps.contains("[*] Waiting for editor to close...\n[*] Editor closed\n[*] Creating backup")
                || steps.contains("[*] Editor already exited\n[*] Creating backup"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("[*] Relocating files from nested directory...\n"));
    EXPECT_TRUE(output.contains("[OK] Update complete!\n"));

    EXPECT_EQ(readFile(install + "/version.txt"), "1.4.12-linux\n");
    EXPECT_EQ(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              QStringList({"corvane_editor", "version.txt"}));
    EXPECT_FALSE(QFileInfo::exists(install + "_backup"));
    // The version already ends in -linux and the platform is appended to it, so the word appears
    // twice. The archive stays in the cache after the installation.
    EXPECT_TRUE(QFileInfo::exists(root.filePath("data/corvane_editor/updates/update_1.4.12-linux_linux.zip")));
}
