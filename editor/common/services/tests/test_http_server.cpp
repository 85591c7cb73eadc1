/*
 * Serves canned HTTP replies to a client in the same process, driven entirely by Qt signals, so an
 * event loop must run for anything to be answered. Each accepted socket gathers bytes until its
 * header block is complete; the request is then recorded and its path picks the reply. How the
 * reply is delivered decides whether the body goes out at once, stops part way, repeats or arrives
 * by timer.
 */
#include "test_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

TestHttpServer::TestHttpServer()
    : server_(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which baseUrl() then reads back. Once close() has
    // run, serverPort() gives 0, so take the URL before closing.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer() = default;

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

void TestHttpServer::close()
{
    server_->close();
}

void TestHttpServer::setReply(const QByteArray& path, const Reply& reply)
{
    replies_.insert(path, reply);
}

void TestHttpServer::setJson(const QByteArray& path, const QByteArray& json)
{
    setReply(path, Reply{200, json, Delivery::Complete, 0});
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& data = pending_[socket];
    data += socket->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    // The lines are copied out first, because removing the entry leaves the reference data
    // dangling.
    const QList<QByteArray> lines = data.left(end).split('\n');
    pending_.remove(socket);

    Request request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
    requests_.append(request);

    const qsizetype query = request.target.indexOf('?');
    // The query is dropped for the lookup only: "/a?x=1" finds the reply set for "/a", while
    // requests() keeps the full target.
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    const Reply reply = replies_.value(path, Reply{404, "Not Found", Delivery::Complete, 0});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error")
                      + "\r\nContent-Type: application/octet-stream\r\n";
    if (reply.delivery != Delivery::Endless) {
        // Hold and CutOff still announce the full size: a body of 100 with bytesBeforeStop 40
        // promises 100 and sends 40, so the client can tell it is incomplete.
        const qint64 length = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += reply.headers + "Connection: close\r\n\r\n";
    switch (reply.delivery) {
    case Delivery::Complete:
        socket->write(head + reply.body);
        socket->disconnectFromHost();
        return;
    case Delivery::Endless: {
        const QByteArray chunk = reply.body.isEmpty() ? QByteArray(65536, 'x') : reply.body;
        const auto more = [socket, chunk] {
            // Refilling only below one chunk keeps the unsent data under two chunks, however
            // slowly the client reads.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < chunk.size()) {
                socket->write(chunk);
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        socket->write(head);
        more();
        return;
    }
    case Delivery::Drip:
    case Delivery::Trickle: {
        socket->write(head);
        auto* timer = new QTimer(socket);
        // At least 1, since a part of 0 would never advance sent. A body of 10 in parts of 4 goes
        // out as 4, 4 and 2, and the next tick stops the timer.
        const qsizetype part = reply.delivery == Delivery::Drip ? 1 : std::max<qsizetype>(reply.bytesBeforeStop, 1);
        connect(timer, &QTimer::timeout, socket,
                [socket, timer, part, body = reply.body, sent = qsizetype(0)]() mutable {
                    if (sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                        timer->stop();
                        return;
                    }
                    socket->write(body.mid(sent, part));
                    sent += part;
                });
        timer->start(DripIntervalMs);
        return;
    }
    case Delivery::Hold:
    case Delivery::CutOff:
        break;
    }
    socket->write(head + reply.body.left(reply.bytesBeforeStop));
    socket->flush();
    if (reply.delivery == Delivery::CutOff) {
        socket->disconnectFromHost();
    }
}
