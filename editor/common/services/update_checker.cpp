/*
 * Fetches the latest version for a platform and decides between a new download, an archive already
 * in the cache, no update and a failure. The reply is checked in stages, and the version's
 * characters are checked before it enters a file name or pattern. Lookup and cleanup rely on the
 * same form of name, such as update_1.4.12_linux.zip with the platform in lower case, so they have
 * to change together.
 */
#include "common/services/update_checker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

namespace Ple {
namespace {

// The version becomes part of a file name and of a file pattern: plain characters only.
bool isAcceptableVersion(const QString& version)
{
    // Allows 1 to 64 characters: 1.4.12 passes, ../x and 1.* do not. \z rejects a trailing line
    // break, which $ would let through.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9A-Za-z][0-9A-Za-z._+-]{0,63}\\z"));
    return pattern.match(version).hasMatch();
}

QStringList cachedFiles(const QDir& dir, const QString& pattern)
{
    return dir.entryList({pattern}, QDir::Files, QDir::Unsorted);
}

// Reads on from the file's current position in pieces, so the archive need not fit into memory.
// The result is lower-case hex.
QString sha256Of(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString updatesCacheDir()
{
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates");
    QDir().mkpath(path);
    return path;
}

// Only the part of currentVersion before the first '-' counts, so 1.4.11-linux is compared as
// 1.4.11.
UpdateChecker::UpdateChecker(QObject* parent, const QString& currentVersion, const QString& serverAddress,
                             const QString& platform)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
    , currentVersion_(QVersionNumber::fromString(currentVersion.split(QLatin1Char('-')).first()))
    , serverAddress_(serverAddress)
    , platform_(platform)
{
}

void UpdateChecker::checkForUpdates()
{
    QUrl url(serverAddress_ + QStringLiteral("/api/editor/latest-version"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platform_);
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = ReplyGuard::get(*network_, request, limits_);
    // The lambda holds its own reply, so checks that overlap do not mix up their results.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void UpdateChecker::onReplyFinished(QNetworkReply* reply)
{
    // Deferred, because this runs inside the reply's own signal and the reply is still read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT checkFailed(ReplyGuard::errorText(reply));
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(ReplyGuard::take(reply), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Q_EMIT checkFailed(QStringLiteral("Invalid JSON: ") + parseError.errorString());
        return;
    }
    // A JSON array gives an empty object here and so ends as a missing version.
    const QJsonObject object = document.object();
    if (!object.contains(QStringLiteral("version"))) {
        Q_EMIT checkFailed(QStringLiteral("Missing 'version' in response"));
        return;
    }

    VersionInfo info;
    // toString() gives empty text for a value that is not a string; a version like that is then
    // rejected below as invalid.
    info.version = object.value(QStringLiteral("version")).toString();
    info.download_url = object.value(QStringLiteral("download_url")).toString();
    info.sha256 = object.value(QStringLiteral("sha256")).toString();
    info.release_notes_url = object.value(QStringLiteral("release_notes_url")).toString();
    info.file_size = object.value(QStringLiteral("file_size")).toString();
    if (!isAcceptableVersion(info.version)) {
        Q_EMIT checkFailed(QStringLiteral("Invalid version in response"));
        return;
    }

    const QVersionNumber remote = QVersionNumber::fromString(info.version);
    // Compared number by number, so 1.4.12 is newer than 1.4.9; a suffix such as -rc1 does not
    // count.
    if (QVersionNumber::compare(remote, currentVersion_) <= 0) {
        cleanupOldDownloads(info.version, platform_);
        Q_EMIT noUpdateAvailable();
        return;
    }
    // UpdateDownloader skips the verification for an empty digest, so an offer without one must
    // not get past this point.
    if (info.download_url.isEmpty() || info.sha256.isEmpty()) {
        Q_EMIT checkFailed(QStringLiteral("Incomplete update info from server"));
        return;
    }

    // A match is only a candidate: the pattern also fits a leftover such as
    // update_1.4.12_linux.zip.part, so the digest decides.
    const QString cached = findCachedUpdate(info.version, platform_);
    if (cached.isEmpty()) {
        cleanupOldDownloads(info.version, platform_);
        Q_EMIT updateAvailable(info);
        return;
    }
    QFile file(cached);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read cached update, re-downloading";
        QFile::remove(cached);
        cleanupOldDownloads(info.version, platform_);
        Q_EMIT updateAvailable(info);
        return;
    }
    const QString digest = sha256Of(file);
    file.close();
    if (digest.toLatin1() == info.sha256.toLatin1().toLower()) {
        cleanupOldDownloads(info.version, platform_);
        Q_EMIT updateAlreadyDownloaded(info, cached);
        return;
    }
    qWarning().noquote() << "Cached update SHA-256 mismatch, re-downloading";
    // cleanupOldDownloads() spares files of this version, so the rejected one has to be removed by
    // its path.
    QFile::remove(cached);
    cleanupOldDownloads(info.version, platform_);
    Q_EMIT updateAvailable(info);
}

void UpdateChecker::cleanupOldDownloads(const QString& version, const QString& platform)
{
    QDir dir(updatesCacheDir());
    if (!dir.exists()) {
        return;
    }
    const QString lowered = platform.toLower();
    // With 1.4.12 and linux, update_1.4.12_linux.zip stays and update_1.4.11_linux.zip goes, while
    // update_1.4.11_windows.zip does not match the pattern below at all.
    const QString keep = QStringLiteral("update_%1_%2.").arg(version, lowered);
    for (const QString& name : cachedFiles(dir, QStringLiteral("update_*_%1.*").arg(lowered))) {
        if (name.startsWith(keep)) {
            continue;
        }
        qInfo().noquote() << "Removing old update file: " + name;
        dir.remove(name);
    }
}

// The version goes into a wildcard pattern as it is, so it has to be checked first, as
// onReplyFinished() does. Of several matches the first in unsorted order is taken.
QString UpdateChecker::findCachedUpdate(const QString& version, const QString& platform)
{
    const QDir dir(updatesCacheDir());
    const QStringList files = cachedFiles(dir, QStringLiteral("update_%1_%2.*").arg(version, platform.toLower()));
    return files.isEmpty() ? QString() : dir.absoluteFilePath(files.first());
}

} // namespace Ple

#include "moc_update_checker.cpp"
