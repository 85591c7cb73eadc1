#pragma once

#include <QObject>
#include <QString>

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

    // An empty digest skips the verification; otherwise it is compared regardless of case.
    void download(const QString& url, const QString& targetPath, const QString& expectedSha256);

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
};

} // namespace Ple
