#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on the loopback interface that answers GET requests with fixed replies by
// path; unknown paths get 404. A reply can stop part way, either keeping the connection open (a
// slow download) or closing it (a cut-off download); it can also go on for ever, or come a byte
// at a time.
class TestHttpServer : public QObject {
public:
    enum class Delivery {
        Complete,
        Hold,    // bytesBeforeStop of the body, then nothing more
        CutOff,  // bytesBeforeStop of the body, then the connection closes
        Endless, // the body again and again, without a length, until the client hangs up
        Drip,    // the body one byte at a time, a byte every DripInterval
        Trickle, // the body bytesBeforeStop bytes at a time, a part every DripInterval
    };
    static constexpr int DripIntervalMs = 50;
    struct Reply {
        int status = 200;
        QByteArray body;
        Delivery delivery = Delivery::Complete;
        qsizetype bytesBeforeStop = 0;
        QByteArray headers = {};     // further header lines, each ending in "\r\n"
        qint64 announcedLength = -1; // the Content-Length sent in place of the body's
    };
    struct Request {
        QByteArray target; // path and query as received
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    TestHttpServer();
    ~TestHttpServer() override;

    QString baseUrl() const;
    // Stops listening: later connections are refused.
    void close();
    void setReply(const QByteArray& path, const Reply& reply);
    void setJson(const QByteArray& path, const QByteArray& json);
    const QList<Request>& requests() const { return requests_; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer* server_;
    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<Request> requests_;
};
