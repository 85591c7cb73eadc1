#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace Ple {

// What a server may make the editor wait for and hold. Every request of the editor's network
// clients goes out through ReplyGuard::get or ReplyGuard::post, which stop a reply that breaks
// these limits; the client takes the body with ReplyGuard::take and reads the reason of a failure
// from ReplyGuard::errorText.
struct ReplyLimits {
    // The services answer with small JSON texts; the largest, an exported effect in Base64, stays
    // far below this. A bound keeps a hostile or broken server from filling the editor's memory.
    static constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;
    // The most of a reply the network layer passes on to the editor between two of its readings:
    // however slowly the editor reads (a busy machine, a long step on its thread), the network
    // layer stops taking in a fast server's reply until the editor has read it.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;
    // A transfer that moves less than ProgressStepBytes (sent and received together) in this time
    // has stalled: a silent server and one that drips a byte at a time fail alike. It leaves the
    // export service time to export a large effect before its reply begins.
    static constexpr std::chrono::milliseconds TransferTimeout{60000};
    static constexpr qint64 ProgressStepBytes = 1024;
    // A reply that has not finished this long after its request went out fails, however steadily
    // it moves: a server that sends a little now and then must not hold a request for days. It
    // leaves the largest reply time at a slow line's pace.
    static constexpr std::chrono::milliseconds RequestDeadline{5 * 60 * 1000};

    // Bytes the reply's body may have; a negative value leaves it unbounded.
    qint64 maxBytes = MaxReplyBytes;
    std::chrono::milliseconds timeout = TransferTimeout;
    std::chrono::milliseconds deadline = RequestDeadline;
    // Redirects only to the request's own scheme, host and port; otherwise the network layer's
    // default (any host, never from HTTPS to HTTP).
    bool sameOriginRedirects = true;
};

// Watches one reply for the limits and aborts it when it breaks one. It reads the reply's body as
// it comes, through a read buffer that stops the network layer at the bound: beside the body read,
// which passes the bound by one byte at most, the layer holds no more than what the bound leaves
// (at most ReplyLimits::ReadBufferBytes) and one reading of its socket. It is a child of the reply
// and goes with it.
class ReplyGuard : public QObject {
    Q_OBJECT

public:
    static QNetworkReply* get(QNetworkAccessManager& manager, QNetworkRequest request, const ReplyLimits& limits);
    static QNetworkReply* post(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& body,
                               const ReplyLimits& limits);

    // The body received since the last call (all of it once the reply has finished).
    static QByteArray take(QNetworkReply* reply);
    // Why a finished reply failed: the limit it broke, else its own error text; empty when it
    // did not fail.
    static QString errorText(const QNetworkReply* reply);

private:
    ReplyGuard(QNetworkReply* reply, const ReplyLimits& limits);
    static void prepare(QNetworkRequest& request, const ReplyLimits& limits);

    void onMetaData();
    void onReadyRead();
    void onProgress(qint64 sent, qint64 received);
    void onRedirected(const QUrl& target);
    void stop(const QString& reason);
    // Lets the network layer take in at most what the bound leaves, and never more than
    // ReplyLimits::ReadBufferBytes.
    void limitReadBuffer();
    // The same once the network layer has started what it has queued (a request, a redirect's),
    // after this many passes of the event loop. The layer hears of a read buffer only while a
    // request is under way: one set before the request, or before a redirect's, is lost.
    void limitReadBufferLater(int passes = 1);

    QNetworkReply* reply_;
    ReplyLimits limits_;
    QUrl origin_;
    QTimer* timer_;
    QTimer* deadline_;
    qint64 sent_ = 0;
    qint64 received_ = 0;
    qint64 lastStep_ = 0;
    QByteArray body_;
    QString reason_;
};

} // namespace Ple
