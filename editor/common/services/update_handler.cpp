/*
 * Takes an update from the check to the start of the updater, with the user's clicks on
 * notification links as the steps between. A newer version gets a notice whose link starts the
 * download, and a finished download leads to the same install notice that an already downloaded
 * version gets at once. Lambdas that need the version record hold their own copy, so a late click
 * still acts on the version its notice named.
 */
#include "common/services/update_handler.h"

#include "common/notifications/i_notifier.h"
#include "common/services/update_downloader.h"
#include "common/services/update_installer.h"

#include "qt_ext/web_page.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QtDebug>

namespace Ple {

UpdateHandler::UpdateHandler(QObject* parent, INotifier* notifier, QSettings* settings,
                             const QString& currentVersion, const QString& serverAddress, const QString& platform)
    : QObject(parent)
    , notifier_(notifier)
    , checker_(new UpdateChecker(this, currentVersion, serverAddress, platform))
    , downloader_(new UpdateDownloader(this))
    , installer_(new UpdateInstaller(this, settings))
    , platform_(platform)
{
    connect(checker_, &UpdateChecker::updateAvailable, this, &UpdateHandler::onUpdateAvailable);
    connect(checker_, &UpdateChecker::updateAlreadyDownloaded, this, &UpdateHandler::onUpdateAlreadyDownloaded);
    // This outcome and a failed check only reach the log; the user gets no notice of either.
    connect(checker_, &UpdateChecker::noUpdateAvailable, this, [] { qInfo() << "No update available"; });
    connect(checker_, &UpdateChecker::checkFailed, this,
            [](const QString& error) { qWarning().noquote() << "Update check failed: " + error; });
    // Failures in any step of apply arrive here, so the install link's handler needs no branch for
    // a false result.
    connect(installer_, &UpdateInstaller::error, this, [this](const QString& message) {
        notifier_->notify(INotifier::Error, INotifier::Long, QStringLiteral("Update failed: %1").arg(message));
    });
}

void UpdateHandler::checkForUpdates()
{
    checker_->checkForUpdates();
}

void UpdateHandler::onUpdateAvailable(const UpdateChecker::VersionInfo& info)
{
    qInfo().noquote() << "Update available: " + info.version;
    showDownloadNotification(info);
}

void UpdateHandler::onUpdateAlreadyDownloaded(const UpdateChecker::VersionInfo& info, const QString& localPath)
{
    qInfo().noquote() << "Update already downloaded: " + info.version + " at " + localPath;
    showReadyToInstallNotification(info, localPath);
}

void UpdateHandler::showDownloadNotification(const UpdateChecker::VersionInfo& info)
{
    // The texts come from the server and land in rich text: shown as text, never as markup.
    const QString text = QStringLiteral("New version <b>%1</b> available (%2). <a href=\"download\">Download</a>"
                                        " | <a href=\"release_notes\">Release Notes</a>")
                             .arg(info.version.toHtmlEscaped(), info.file_size.toHtmlEscaped());
    notifier_->notify(INotifier::Info, INotifier::Long, text, this, [this, info](const QString& link) {
        // These values must match the href texts in the message above; any other link does
        // nothing.
        if (link == QLatin1String("download")) {
            startDownload(info);
        } else if (link == QLatin1String("release_notes")) {
            openReleaseNotes(info);
        }
    });
}

void UpdateHandler::showReadyToInstallNotification(const UpdateChecker::VersionInfo& info, const QString& localPath)
{
    const QString text = QStringLiteral("Version <b>%1</b> downloaded. <a href=\"install\">Update now</a>"
                                        " | <a href=\"release_notes\">Release Notes</a>")
                             .arg(info.version.toHtmlEscaped());
    notifier_->notify(INotifier::Success, INotifier::Long, text, this, [this, info, localPath](const QString& link) {
        if (link == QLatin1String("install")) {
            // The running program's own folder is the installation to replace. Quitting is asked
            // for only once the updater has started, or the editor would close with no update
            // under way.
            if (installer_->apply(localPath, QCoreApplication::applicationDirPath())) {
                Q_EMIT quitRequested();
            }
        } else if (link == QLatin1String("release_notes")) {
            openReleaseNotes(info);
        }
    });
}

void UpdateHandler::openReleaseNotes(const UpdateChecker::VersionInfo& info)
{
    // Only web pages: the server must not make the desktop open local files or programs.
    QtExt::openWebPage(info.release_notes_url);
}

void UpdateHandler::startDownload(const UpdateChecker::VersionInfo& info)
{
    const QString name = downloadNameFor(info);
    // A single-shot connection ends only when its own signal fires. After a first download
    // finishes, its failure connection is still there, so without these two calls a failed second
    // download would be reported twice.
    disconnect(downloader_, &UpdateDownloader::downloadFinished, this, nullptr);
    disconnect(downloader_, &UpdateDownloader::downloadFailed, this, nullptr);
    connect(
        downloader_, &UpdateDownloader::downloadFinished, this,
        [this, info](const QString& filePath) { showReadyToInstallNotification(info, filePath); },
        Qt::SingleShotConnection);
    connect(
        downloader_, &UpdateDownloader::downloadFailed, this,
        [this](const QString& error) {
            notifier_->notify(INotifier::Error, INotifier::Normal, QStringLiteral("Update download failed: %1").arg(error));
        },
        Qt::SingleShotConnection);
    notifier_->notify(INotifier::Info, INotifier::Short, QStringLiteral("Downloading version %1...").arg(info.version));
    // Called last, so that both outcomes are connected before the download can end.
    downloader_->download(info.download_url, name, info.sha256, UpdateDownloader::sizeBound(info.file_size));
}

QString UpdateHandler::downloadNameFor(const UpdateChecker::VersionInfo& info) const
{
    // Only the URL's path is used, which keeps a query out of the suffix: /files/app.zip?id=1
    // gives zip.
    const QString path = QUrl(info.download_url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString suffix = QFileInfo(path).suffix();
    // Version 1.2.0, platform Linux and suffix zip give update_1.2.0_linux.zip. One arg call fills
    // the places in a single pass, so a %2 inside the version is not replaced.
    return QStringLiteral("update_%1_%2.%3").arg(info.version, platform_.toLower(), suffix);
}

} // namespace Ple

#include "moc_update_handler.cpp"
