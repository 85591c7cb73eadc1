#pragma once

#include "common/services/reply_guard.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVersionNumber>

class QNetworkAccessManager;
class QNetworkReply;

namespace Ple {

// Folder of downloaded update archives (per-user application data + "/updates"); created when
// missing. The path is returned even when it could not be created.
QString updatesCacheDir();

// Asks the update service for the latest version of one platform and reports exactly one outcome
// per check. Cached archives of other versions of the platform are removed along the way.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // The update service's reply; every field is the text of the JSON key of the same name.
    struct VersionInfo {
        QString version;
        QString download_url;
        QString sha256;
        QString release_notes_url;
        QString file_size;
    };

    UpdateChecker(QObject* parent, const QString& currentVersion, const QString& serverAddress,
                  const QString& platform);

    // Starts one request; each call is independent of the others.
    void checkForUpdates();
    // The limits the replies of later checks keep.
    void setReplyLimits(const ReplyLimits& limits) { limits_ = limits; }

    // Removes the cached archives of the platform whose names are not of this version.
    static void cleanupOldDownloads(const QString& version, const QString& platform);
    // Absolute path of a cached archive of the version, or empty text.
    static QString findCachedUpdate(const QString& version, const QString& platform);

Q_SIGNALS:
    void updateAvailable(Ple::UpdateChecker::VersionInfo info);
    void updateAlreadyDownloaded(Ple::UpdateChecker::VersionInfo info, QString localPath);
    void noUpdateAvailable();
    void checkFailed(QString error);

private:
    void onReplyFinished(QNetworkReply* reply);

    QNetworkAccessManager* network_;
    QVersionNumber currentVersion_;
    QString serverAddress_;
    QString platform_;
    ReplyLimits limits_;
};

} // namespace Ple

Q_DECLARE_METATYPE(Ple::UpdateChecker::VersionInfo)
