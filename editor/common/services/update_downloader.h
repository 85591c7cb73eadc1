#pragma once

#include "common/services/reply_guard.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ple {

// Downloads one archive into the update cache folder (updatesCacheDir()): into its name + ".part",
// verifies its SHA-256 and only then moves it to its name. One download at a time: a new one
// abandons the running one without a signal.
class UpdateDownloader : public QObject {
    Q_OBJECT

public:
    explicit UpdateDownloader(QObject* parent);

    // An archive without a usable size (none announced, or more than this) may be this large:
    // what the updater unpacks at most.
    static constexpr qint64 MaxArchiveBytes = qint64(4) << 30;
    // The slowest line a download is waited for: its deadline grows with its bound at this pace.
    static constexpr qint64 MinBytesPerSecond = 64 * 1024;

    // The archive goes to the cache folder under fileName; a name that is no plain file name of
    // it (empty, with a '/', "." or "..") fails the download. An empty digest skips the
    // verification; otherwise it is compared regardless of case. A transfer that passes maxBytes
    // fails; a negative bound, or one beyond the largest archive, is the largest archive's. A
    // transfer that has not finished by the deadline of its bound fails too.
    void download(const QString& url, const QString& fileName, const QString& expectedSha256, qint64 maxBytes = -1);
    // The time a transfer may go without progress.
    void setTransferTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // The bound of archives without a usable size, at most MaxArchiveBytes.
    void setLargestArchive(qint64 bytes) { largestArchive_ = std::clamp<qint64>(bytes, 0, MaxArchiveBytes); }
    // Replaces the deadline the bound gives (none: the bound's again).
    void setDeadline(std::optional<std::chrono::milliseconds> deadline) { deadline_ = deadline; }

    // How long a download of at most the bytes may take: a request's deadline and the bytes at
    // the slowest pace.
    static std::chrono::milliseconds deadlineFor(qint64 bytes);

    // The bound for an archive whose size the update service announced as text: a plain number
    // is bytes; with a unit ("12 MB", "3.5 GiB", units of 1024) the text was rounded for reading,
    // so one unit more. -1 when the text names no size.
    static qint64 sizeBound(const QString& announced);

Q_SIGNALS:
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
    qint64 largestArchive_ = MaxArchiveBytes;
    std::optional<std::chrono::milliseconds> deadline_;
};

} // namespace Ple
