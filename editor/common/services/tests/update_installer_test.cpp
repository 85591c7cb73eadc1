/*
 * Runs UpdateInstaller on temporary folders: the write permission check, the start of the updater
 * and the cleanup after an update. The expectations rest mainly on two traces, the texts of the
 * error signal and the backup key in the settings file. A refused apply() must leave no key; a
 * successful one leaves it for cleanupAfterUpdate().
 */
#include "common/services/update_installer.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Ple::UpdateInstaller;

namespace {

// In the INI file this is the entry backupPath of the group update, which is why a test below
// looks for a line with backupPath= and no group name.
const QString BackupKey = "update/backupPath";

class UpdateInstallerTest : public ::testing::Test {
protected:

    QSettings* settings() { return &settings_; }
    // The key as a new reader of the file sees it.
    QVariant storedKey() const { return QSettings(settingsPath_, QSettings::IniFormat).value(BackupKey); }

    void watchErrors(UpdateInstaller& installer)
    {
        QObject::connect(&installer, &UpdateInstaller::error, [this](const QString& e) { errors_.append(e); });
    }

    QTemporaryDir dir;
    // Depends on dir above and is needed by settings_ below, so the order of the three
    // declarations matters.
    QString settingsPath_ = dir.filePath("config.ini");
    QSettings settings_{settingsPath_, QSettings::IniFormat};
    QStringList errors_;
};

} // namespace

TEST_F(UpdateInstallerTest, ChecksThatTheInstallationCanBeWritten)
{
    UpdateInstaller installer(nullptr, settings());
    watchErrors(installer);
    EXPECT_TRUE(installer.hasWritePermission(dir.path()));
    EXPECT_TRUE(installer.hasWritePermission(dir.filePath("not-yet-there"))); // tested in the parent
    // The probe leaves nothing behind, hidden files included, and the settings file does not exist
    // yet because nothing has been set.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // Not even root can create files in /proc, so the refusal does not depend on who runs the
    // tests.
    EXPECT_FALSE(installer.hasWritePermission("/proc/not-there"));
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
    // The folder passes the permission check, so apply() gets as far as the missing updater. The
    // archive does not exist either, but that is not what gets reported.
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), dir.path()));
    EXPECT_EQ(errors_, QStringList({"updater not found at: " + dir.path() + "/updater"}));
    EXPECT_FALSE(storedKey().isValid());

    // Present but not a program: the key written for it is taken back.
    errors_.clear();
    writeFile(dir.filePath("updater"), "not a program");
    EXPECT_FALSE(installer.apply(dir.filePath("u.zip"), dir.path()));
    EXPECT_EQ(errors_, QStringList({"Failed to start updater"}));
    EXPECT_FALSE(storedKey().isValid());
}

TEST_F(UpdateInstallerTest, StartsTheUpdaterWithTheKeyAlreadyOnDisk)
{
    // The space and the non-ASCII letter show whether the path reaches the updater as one
    // unchanged argument.
    const QString install = dir.filePath("Corvane Ëditor");
    QDir().mkpath(install);
    const QString fifo = dir.filePath("report");
    // The updater is a separate process; a FIFO lets the test wait for its report, where a plain
    // file could be read too early.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The stand-in updater reports its arguments and the settings file as it found them.
    writeFile(install + "/updater", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; cat '" + settingsPath_.toUtf8() + "'; } > '"
                                        + fifo.toUtf8() + "'\n");
    QFile::setPermissions(install + "/updater", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    UpdateInstaller installer(nullptr, settings());
    watchErrors(installer);
    const QString archive = dir.filePath("cache dir/update_1.4.12_linux.zip");
    ASSERT_TRUE(installer.apply(archive, install));
    EXPECT_TRUE(errors_.isEmpty());

    const QList<QByteArray> lines = readFifo(fifo).split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6),
              QList<QByteArray>({"--pid", QByteArray::number(QCoreApplication::applicationPid()), "--archive",
                                 archive.toUtf8(), "--install-dir", install.toUtf8()}));
    // The script copied the settings file when it ran, so finding the key here proves that it was
    // on disk by then.
    EXPECT_TRUE(lines.contains("backupPath=" + (install + "_backup").toUtf8())) << lines.join('|').constData();
    EXPECT_EQ(storedKey().toString(), install + "_backup");
}

TEST_F(UpdateInstallerTest, CleanupDeletesOnlyTheBackupBesideThisInstallation)
{
    // The tests' program folder stands for the installation.
    const QString backup = QCoreApplication::applicationDirPath() + "_backup";
    // Removes what an earlier, interrupted run may have left beside the test program.
    QDir(backup).removeRecursively();
    QDir().mkpath(backup + "/lib");
    writeFile(backup + "/lib/old.so", "old");
    const QString elsewhere = dir.filePath("precious");
    QDir().mkpath(elsewhere);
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
    // The first value is invalid and stands for a missing key. The fourth and fifth both lead to
    // the precious folder, directly and through "..", and its file has to survive every round.
    for (const QVariant& value : stored) {
        if (value.isValid()) {
            settings()->setValue(BackupKey, value);
        }
        settings()->sync();
        UpdateInstaller::cleanupAfterUpdate(settings());
        EXPECT_FALSE(storedKey().isValid()) << value.toString().toStdString();
        EXPECT_TRUE(QFile::exists(elsewhere + "/data"));
    }
    EXPECT_FALSE(QFile::exists(backup));
}
