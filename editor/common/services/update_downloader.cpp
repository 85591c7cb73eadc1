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
    , m_network(new QNetworkAccessManager(this))
{
}

QString UpdateDownloader::partPath() const
{
    return m_targetPath + QStringLiteral(".part");
}

void UpdateDownloader::download(const QString& url, const QString& targetPath, const QString& expectedSha256)
{
    if (m_reply)
        abandonReply();
    cleanup();
    m_targetPath = targetPath;
    m_expectedSha256 = expectedSha256;

    const QString part = partPath();
    QFile::remove(part);
    m_partFile = new QFile(part, this);
    // Unbuffered, so that a failing write shows at once as fewer bytes written.
    if (!m_partFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        emit downloadFailed(QStringLiteral("Cannot write to: ") + part);
        cleanup();
        return;
    }

    m_reply = m_network->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownloader::onFinished);
}

void UpdateDownloader::abandonReply()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

bool UpdateDownloader::writeToPartFile(const QByteArray& data)
{
    return m_partFile->write(data) == data.size();
}

void UpdateDownloader::onReadyRead()
{
    if (!m_partFile || !m_reply)
        return;
    if (!writeToPartFile(m_reply->readAll())) {
        abandonReply();
        emit downloadFailed(QStringLiteral("Disk write error during download"));
        cleanup();
    }
}

void UpdateDownloader::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || reply != sender())
        return;
    reply->deleteLater();
    m_reply = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "Update download failed: " + reply->errorString();
        emit downloadFailed(reply->errorString());
        cleanup();
        return;
    }
    if (m_partFile) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && !writeToPartFile(rest)) {
            emit downloadFailed(QStringLiteral("Disk write error during download"));
            cleanup();
            return;
        }
        m_partFile->close();
    }

    const QString part = partPath();
    if (!m_expectedSha256.isEmpty()) {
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
        if (computed != m_expectedSha256.toLatin1().toLower()) {
            qWarning().noquote() << "SHA-256 mismatch. Expected: " + m_expectedSha256
                                        + " Got: " + QString::fromLatin1(computed);
            emit downloadFailed(QStringLiteral("SHA-256 verification failed"));
            QFile::remove(part);
            cleanup();
            return;
        }
    }

    QFile::remove(m_targetPath);
    if (!QFile::rename(part, m_targetPath)) {
        emit downloadFailed(QStringLiteral("Cannot rename downloaded file"));
        QFile::remove(part);
        cleanup();
        return;
    }
    qInfo().noquote() << "Update downloaded successfully: " + m_targetPath;
    const QString finished = m_targetPath;
    cleanup();
    emit downloadFinished(finished);
}

void UpdateDownloader::cleanup()
{
    if (!m_partFile)
        return;
    if (m_partFile->isOpen())
        m_partFile->close();
    QFile::remove(partPath());
    delete m_partFile;
    m_partFile = nullptr;
}

} // namespace Ple
