/*
 * Starts the separate updater program on a downloaded archive and, in a later run, deletes the
 * backup of the replaced installation. The two halves share one settings key: startUpdater stores
 * the backup path before the launch, and cleanupAfterUpdate reads it back and checks it before
 * deleting.
 */
#include "common/services/update_installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QtDebug>

namespace Ple {
namespace {

const QString BackupPathKey = QStringLiteral("update/backupPath");
const QString UpdaterProgram = QStringLiteral("updater");

void removeBackupKey(QSettings* settings)
{
    settings->remove(BackupPathKey);
    settings->sync();
}

} // namespace

UpdateInstaller::UpdateInstaller(QObject* parent, QSettings* settings)
    : QObject(parent)
    , settings_(settings)
{
}

bool UpdateInstaller::apply(const QString& archivePath, const QString& installDir)
{
    // The installation must be writable (its parent, when it is not there yet): a probe file made
    // there, and gone with the probe.
    const QFileInfo dir(installDir);
    // For /opt/editor the probe goes into that folder, or into /opt while the folder does not
    // exist.
    const QString probeDir = dir.exists() ? dir.absoluteFilePath() : dir.absolutePath();
    QTemporaryFile probe(probeDir + QStringLiteral("/.update_test_XXXXXX"));
    if (!probe.open()) {
        Q_EMIT error(QStringLiteral("No write permission to installation directory: ") + installDir);
        return false;
    }
    probe.close();
    // Removed by hand, as the probe's destructor would run only after startUpdater had returned.
    probe.remove();
    return startUpdater(archivePath, installDir);
}

bool UpdateInstaller::startUpdater(const QString& archivePath, const QString& installDir)
{
    const QString updater = installDir + QLatin1Char('/') + UpdaterProgram;
    if (!QFile::exists(updater)) {
        Q_EMIT error(QStringLiteral("%1 not found at: %2").arg(UpdaterProgram, updater));
        return false;
    }
    // Stored and synced before the launch, so the path is on disk before the editor quits; a
    // failed start takes it back. The suffix must stay the one cleanupAfterUpdate compares with.
    settings_->setValue(BackupPathKey, installDir + QStringLiteral("_backup"));
    settings_->sync();

    // The updater outlives the editor: a session of its own, nothing to read from the editor's input.
    QProcess process;
    process.setProgram(updater);
    process.setArguments({QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--archive"), archivePath, QStringLiteral("--install-dir"),
                          installDir});
    process.setStandardInputFile(QProcess::nullDevice());
    // True means only that the process was started, not that the update succeeded.
    if (!process.startDetached()) {
        removeBackupKey(settings_);
        Q_EMIT error(QStringLiteral("Failed to start %1").arg(UpdaterProgram));
        return false;
    }
    qInfo().noquote() << UpdaterProgram + QStringLiteral(" started, editor will exit");
    return true;
}

void UpdateInstaller::cleanupAfterUpdate(QSettings* settings)
{
    if (!settings->contains(BackupPathKey)) {
        return;
    }
    const QString path = settings->value(BackupPathKey).toString();
    const QFileInfo stored(path);
    // Only the backup beside this installation is ever deleted, whatever the settings file says.
    const QString installDir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // Canonical paths have links and .. parts resolved: with the installation in /opt/editor,
    // /opt/editor_backup passes and /opt/editor_backup/../data does not.
    const bool isOurBackup = !path.isEmpty() && stored.exists() && !installDir.isEmpty()
        && stored.canonicalFilePath() == installDir + QStringLiteral("_backup");
    if (!isOurBackup) {
        removeBackupKey(settings);
        return;
    }
    qInfo().noquote() << "Cleaning up update backup: " + path;
    // isDir follows links, so a link is told apart here and removed itself, leaving the folder it
    // points to.
    const bool removed = stored.isDir() && !stored.isSymLink() ? QDir(path).removeRecursively()
                                                                : QFile::remove(path);
    // After a failed deletion the key stays, so the next call tries again.
    if (removed) {
        removeBackupKey(settings);
    }
}

} // namespace Ple

#include "moc_update_installer.cpp"
