/*
 * Streams an archive into a .part file, compares its digest and renames it into place. download()
 * sets up the file and the request, onReadyRead() appends each chunk, and onFinished() writes the
 * rest, verifies and reports. A set reply_ means that a transfer is current, a set partFile_ that
 * cleanup() has a .part file to close and delete. That path is derived from targetPath_, which may
 * therefore change only after cleanup().
 */
#include "common/services/update_downloader.h"

#include "common/services/update_checker.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace Ple {

UpdateDownloader::UpdateDownloader(QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

QString UpdateDownloader::partPath() const
{
    return targetPath_ + QStringLiteral(".part");
}

// For "12 MB" the bound is (12 + 1) * 1024 * 1024 = 13631488 bytes; "1.5" without a unit gives 2.
// Text such as "1,234,567 B" does not fit the pattern and gives -1.
qint64 UpdateDownloader::sizeBound(const QString& announced)
{
    static const QRegularExpression pattern(QStringLiteral("\\A\\s*(\\d{1,12})(?:[.,](\\d{1,6}))?\\s*"
                                                           "(?:(B|bytes?)|([KMGT])(?:i?B)?)?\\s*\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(announced);
    if (!match.hasMatch()) {
        return -1;
    }
    // The added 0 completes a number without a fraction, "12." to "12.0", and leaves the value of
    // 3.5 unchanged as 3.50.
    const long double number = (match.captured(1) + QLatin1Char('.') + match.captured(2) + QLatin1Char('0')).toDouble();
    const QString prefix = match.captured(4).toUpper();
    if (prefix.isEmpty()) {
        return static_cast<qint64>(std::ceil(number));
    }
    const long double unit = std::pow(1024.0L, QStringLiteral("KMGT").indexOf(prefix) + 1);
    const long double bound = std::ceil((number + 1) * unit);
    // Twelve digits with the unit T exceed the range of qint64, and converting such a value would
    // be undefined.
    return bound >= static_cast<long double>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                 : static_cast<qint64>(bound);
}

std::chrono::milliseconds UpdateDownloader::deadlineFor(qint64 bytes)
{
    // Dividing first keeps large bounds from overflowing and drops a started second: 13631488
    // bytes add 208 seconds.
    return ReplyLimits::RequestDeadline
           + std::chrono::milliseconds(std::max<qint64>(bytes, 0) / MinBytesPerSecond * 1000);
}

void UpdateDownloader::download(const QString& url, const QString& fileName, const QString& expectedSha256,
                                qint64 maxBytes)
{
    if (reply_) {
        abandonReply();
    }
    // Deletes the previous .part file through the old targetPath_, so it has to run before the new
    // path is set.
    cleanup();
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".")
        || fileName == QLatin1String("..")) {
        Q_EMIT downloadFailed(QStringLiteral("Not a file name of the update cache: ") + fileName);
        return;
    }
    targetPath_ = updatesCacheDir() + QLatin1Char('/') + fileName;
    expectedSha256_ = expectedSha256;

    const QString part = partPath();
    QFile::remove(part);
    partFile_ = new QFile(part, this);
    // Unbuffered, so that a failing write shows at once as fewer bytes written.
    if (!partFile_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        Q_EMIT downloadFailed(QStringLiteral("Cannot write to: ") + part);
        cleanup();
        return;
    }

    // The archive's digest, not its host, vouches for it: a download server may hand it on to
    // another host.
    const qint64 bound = maxBytes < 0 || maxBytes > largestArchive_ ? largestArchive_ : maxBytes;
    ReplyLimits limits;
    limits.maxBytes = bound;
    limits.timeout = timeout_;
    limits.deadline = deadline_.value_or(deadlineFor(bound));
    limits.sameOriginRedirects = false;
    reply_ = ReplyGuard::get(*network_, QNetworkRequest(QUrl(url, QUrl::TolerantMode)), limits);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDownloader::downloadProgress);
    connect(reply_, &QNetworkReply::finished, this, &UpdateDownloader::onFinished);
}

void UpdateDownloader::abandonReply()
{
    QNetworkReply* reply = reply_;
    // Cleared and disconnected before abort(), which emits finished at once; otherwise
    // onFinished() would report the abandoned transfer as failed.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

bool UpdateDownloader::writeToPartFile(const QByteArray& data)
{
    // Both an error (-1) and a short write count as failure.
    return partFile_->write(data) == data.size();
}

void UpdateDownloader::onReadyRead()
{
    if (!partFile_ || !reply_) {
        return;
    }
    if (!writeToPartFile(ReplyGuard::take(reply_))) {
        // Ends the transfer first, so that neither another chunk nor the finished signal can
        // follow the one failure reported here.
        abandonReply();
        Q_EMIT downloadFailed(QStringLiteral("Disk write error during download"));
        cleanup();
    }
}

void UpdateDownloader::onFinished()
{
    QNetworkReply* reply = reply_;
    if (!reply || reply != sender()) {
        return;
    }
    reply->deleteLater();
    // Cleared before any signal goes out, so a slot sees no transfer running; the local pointer
    // serves the rest of the method.
    reply_ = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        const QString error = ReplyGuard::errorText(reply);
        qWarning().noquote() << "Update download failed: " + error;
        Q_EMIT downloadFailed(error);
        cleanup();
        return;
    }
    if (partFile_) {
        // Bytes may still be buffered that no readyRead has handed over.
        const QByteArray rest = ReplyGuard::take(reply);
        if (!rest.isEmpty() && !writeToPartFile(rest)) {
            Q_EMIT downloadFailed(QStringLiteral("Disk write error during download"));
            cleanup();
            return;
        }
        partFile_->close();
    }

    const QString part = partPath();
    if (!expectedSha256_.isEmpty()) {
        // Hashes the file as read back from disk, so the digest covers what was stored and not
        // just what was received.
        QFile file(part);
        if (!file.open(QIODevice::ReadOnly)) {
            Q_EMIT downloadFailed(QStringLiteral("Cannot read downloaded file for verification"));
            QFile::remove(part);
            cleanup();
            return;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        file.close();
        const QByteArray computed = hash.result().toHex();
        if (computed != expectedSha256_.toLatin1().toLower()) {
            qWarning().noquote() << "SHA-256 mismatch. Expected: " + expectedSha256_
                                        + " Got: " + QString::fromLatin1(computed);
            Q_EMIT downloadFailed(QStringLiteral("SHA-256 verification failed"));
            QFile::remove(part);
            cleanup();
            return;
        }
    }

    // QFile::rename() does not replace an existing file, so an older archive of the same name has
    // to go first.
    QFile::remove(targetPath_);
    if (!QFile::rename(part, targetPath_)) {
        Q_EMIT downloadFailed(QStringLiteral("Cannot rename downloaded file"));
        QFile::remove(part);
        cleanup();
        return;
    }
    qInfo().noquote() << "Update downloaded successfully: " + targetPath_;
    // The copy keeps the path valid if a slot starts the next download and so changes targetPath_.
    // For the same reason cleanup() comes before the signal: afterwards it would delete the new
    // download's file.
    const QString finished = targetPath_;
    cleanup();
    Q_EMIT downloadFinished(finished);
}

// Does nothing without a part file, so it may be called repeatedly. After a successful rename the
// .part path no longer exists and only the QFile object is left to delete. A running transfer is
// not stopped here.
void UpdateDownloader::cleanup()
{
    if (!partFile_) {
        return;
    }
    if (partFile_->isOpen()) {
        partFile_->close();
    }
    QFile::remove(partPath());
    delete partFile_;
    partFile_ = nullptr;
}

} // namespace Ple

#include "moc_update_downloader.cpp"
