#pragma once

#include "common/services/update_checker.h"

#include <QObject>
#include <QString>

class QSettings;

namespace Ple {

class INotifier;
class UpdateDownloader;
class UpdateInstaller;

// Joins the update checker, downloader and installer to the editor's notifications: a newer version
// is offered for download, a downloaded one for installation, and failures of the download and the
// installation are shown.
class UpdateHandler : public QObject {
    Q_OBJECT

public:
    UpdateHandler(QObject* parent, INotifier* notifier, QSettings* settings, const QString& currentVersion,
                  const QString& serverAddress, const QString& platform);

    void checkForUpdates();

Q_SIGNALS:
    // The updater has been started; the editor should quit.
    void quitRequested();

private:
    void onUpdateAvailable(const UpdateChecker::VersionInfo& info);
    void onUpdateAlreadyDownloaded(const UpdateChecker::VersionInfo& info, const QString& localPath);
    void showDownloadNotification(const UpdateChecker::VersionInfo& info);
    void showReadyToInstallNotification(const UpdateChecker::VersionInfo& info, const QString& localPath);
    void startDownload(const UpdateChecker::VersionInfo& info);
    void openReleaseNotes(const UpdateChecker::VersionInfo& info);
    // The file name of the version's archive in the update cache.
    QString downloadNameFor(const UpdateChecker::VersionInfo& info) const;

    INotifier* notifier_;
    UpdateChecker* checker_;
    UpdateDownloader* downloader_;
    UpdateInstaller* installer_;
    QString platform_;
};

} // namespace Ple
