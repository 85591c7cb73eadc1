#pragma once

#include "common/services/reply_guard.h"

#include <QObject>
#include <QString>

#include <chrono>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ple {

// Downloads one archive into target + ".part", verifies its SHA-256 and only then moves it to the
// target path. One download at a time: a new one abandons the running one without a signal.
class UpdateDownloader : public QObject {
    Q_OBJECT

public:
    explicit UpdateDownloader(QObject* parent);

    // An empty digest skips the verification; otherwise it is compared regardless of case. A
    // transfer that passes maxBytes fails (a negative bound leaves it unbounded).
    void download(const QString& url, const QString& targetPath, const QString& expectedSha256, qint64 maxBytes = -1);
    // The time a transfer may go without progress.
    void setTransferTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // The bound for an archive whose size the update service announced as text: a plain number
    // is bytes; with a unit ("12 MB", "3.5 GiB", units of 1024) the text was rounded for reading,
    // so one unit more. -1 when the text names no size.
    static qint64 sizeBound(const QString& announced);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(QString filePath);
    void downloadFailed(QString error);

private:
    void onReadyRead();
    void onFinished();
    // Aborts the current transfer; its finished notification is ignored afterwards.
    void abandonReply();
    bool writeToPartFile(const QByteArray& data);
    void cleanup();
    QString partPath() const;

    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    QFile* partFile_ = nullptr;
    QString targetPath_;
    QString expectedSha256_;
    std::chrono::milliseconds timeout_ = ReplyLimits::TransferTimeout;
};

} // namespace Ple
