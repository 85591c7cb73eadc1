#include "common/services/update_downloader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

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

void UpdateDownloader::download(const QString& url, const QString& targetPath, const QString& expectedSha256)
{
    if (reply_) {
        abandonReply();
    }
    cleanup();
    targetPath_ = targetPath;
    expectedSha256_ = expectedSha256;

    const QString part = partPath();
    QFile::remove(part);
    partFile_ = new QFile(part, this);
    // Unbuffered, so that a failing write shows at once as fewer bytes written.
    if (!partFile_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        emit downloadFailed(QStringLiteral("Cannot write to: ") + part);
        cleanup();
        return;
    }

    reply_ = network_->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDownloader::downloadProgress);
    connect(reply_, &QNetworkReply::finished, this, &UpdateDownloader::onFinished);
}

void UpdateDownloader::abandonReply()
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

bool UpdateDownloader::writeToPartFile(const QByteArray& data)
{
    return partFile_->write(data) == data.size();
}

void UpdateDownloader::onReadyRead()
{
    if (!partFile_ || !reply_) {
        return;
    }
    if (!writeToPartFile(reply_->readAll())) {
        abandonReply();
        emit downloadFailed(QStringLiteral("Disk write error during download"));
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
    reply_ = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "Update download failed: " + reply->errorString();
        emit downloadFailed(reply->errorString());
        cleanup();
        return;
    }
    if (partFile_) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && !writeToPartFile(rest)) {
            emit downloadFailed(QStringLiteral("Disk write error during download"));
            cleanup();
            return;
        }
        partFile_->close();
    }

    const QString part = partPath();
    if (!expectedSha256_.isEmpty()) {
        QFile file(part);
        if (!file.open(QIODevice::ReadOnly)) {
            emit downloadFailed(QStringLiteral("Cannot read downloaded file for verification"));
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
            emit downloadFailed(QStringLiteral("SHA-256 verification failed"));
            QFile::remove(part);
            cleanup();
            return;
        }
    }

    QFile::remove(targetPath_);
    if (!QFile::rename(part, targetPath_)) {
        emit downloadFailed(QStringLiteral("Cannot rename downloaded file"));
        QFile::remove(part);
        cleanup();
        return;
    }
    qInfo().noquote() << "Update downloaded successfully: " + targetPath_;
    const QString finished = targetPath_;
    cleanup();
    emit downloadFinished(finished);
}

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
