#include "common/services/reply_guard.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <utility>

namespace Ple {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

} // namespace

void ReplyGuard::prepare(QNetworkRequest& request, const ReplyLimits& limits)
{
    if (limits.sameOriginRedirects) {
        // Each redirect waits for onRedirected to allow it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }
}

QNetworkReply* ReplyGuard::get(QNetworkAccessManager& manager, QNetworkRequest request, const ReplyLimits& limits)
{
    prepare(request, limits);
    QNetworkReply* reply = manager.get(request);
    new ReplyGuard(reply, limits);
    return reply;
}

QNetworkReply* ReplyGuard::post(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& body,
                                const ReplyLimits& limits)
{
    prepare(request, limits);
    QNetworkReply* reply = manager.post(request, body);
    new ReplyGuard(reply, limits);
    return reply;
}

QByteArray ReplyGuard::take(QNetworkReply* reply)
{
    auto* guard = reply->findChild<ReplyGuard*>(QString(), Qt::FindDirectChildrenOnly);
    QByteArray body = guard ? std::exchange(guard->body_, {}) : QByteArray();
    body += reply->readAll();
    return body;
}

QString ReplyGuard::errorText(const QNetworkReply* reply)
{
    const auto* guard = reply->findChild<const ReplyGuard*>(QString(), Qt::FindDirectChildrenOnly);
    if (guard && !guard->reason_.isEmpty()) {
        return guard->reason_;
    }
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}

ReplyGuard::ReplyGuard(QNetworkReply* reply, const ReplyLimits& limits)
    : QObject(reply)
    , reply_(reply)
    , limits_(limits)
    , origin_(reply->url())
    , timer_(new QTimer(this))
    , deadline_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { stop(tr("The server did not answer in time.")); });
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { stop(tr("The server did not finish its reply in time.")); });
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::onMetaData);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { onProgress(sent, received_); });
    connect(reply, &QNetworkReply::readyRead, this, &ReplyGuard::onReadyRead);
    connect(reply, &QNetworkReply::redirected, this, &ReplyGuard::onRedirected);
    connect(reply, &QNetworkReply::finished, timer_, &QTimer::stop);
    connect(reply, &QNetworkReply::finished, deadline_, &QTimer::stop);
    // The request starts once the loop comes back to it, or has started already.
    limitReadBuffer();
    limitReadBufferLater();
    timer_->start(limits_.timeout);
    // A timer counts in int milliseconds: a longer deadline is as good as none, and waits that long.
    deadline_->start(std::min(limits_.deadline, std::chrono::milliseconds(std::numeric_limits<int>::max())));
}

void ReplyGuard::onMetaData()
{
    limitReadBuffer();
    // Refused as soon as the headers announce too much, before any of the body is held.
    bool known = false;
    const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && limits_.maxBytes >= 0 && announced > limits_.maxBytes) {
        stop(tr("The server's reply is too large."));
    }
}

void ReplyGuard::onReadyRead()
{
    // Counted here, as each part arrives: the reply reports its progress only now and then, and a
    // fast server can finish in between.
    const QByteArray part = reply_->readAll();
    body_ += part;
    onProgress(sent_, received_ + part.size());
    if (reason_.isEmpty()) {
        limitReadBuffer();
    }
}

void ReplyGuard::limitReadBuffer()
{
    // One byte beyond the bound tells a reply too large; a size of 0 would lift the limit.
    const qint64 left = limits_.maxBytes < 0 ? ReplyLimits::ReadBufferBytes : limits_.maxBytes - received_ + 1;
    // Set each time, changed or not: the reply hands the size on to the request under way, and a
    // request that had not started yet, or a redirect's new request, has not heard of it.
    reply_->setReadBufferSize(std::clamp<qint64>(left, 1, ReplyLimits::ReadBufferBytes));
}

void ReplyGuard::limitReadBufferLater(int passes)
{
    // Each pass runs after what the network layer has queued before it.
    QMetaObject::invokeMethod(
        this,
        [this, passes] {
            if (passes > 1) {
                limitReadBufferLater(passes - 1);
            } else {
                limitReadBuffer();
            }
        },
        Qt::QueuedConnection);
}

void ReplyGuard::onProgress(qint64 sent, qint64 received)
{
    sent_ = sent;
    received_ = received;
    if (limits_.maxBytes >= 0 && received_ > limits_.maxBytes) {
        stop(tr("The server's reply is too large."));
        return;
    }
    if (sent_ + received_ - lastStep_ >= ReplyLimits::ProgressStepBytes && timer_->isActive()) {
        lastStep_ = sent_ + received_;
        timer_->start(limits_.timeout);
    }
}

void ReplyGuard::onRedirected(const QUrl& target)
{
    if (!limits_.sameOriginRedirects) {
        // The reply has queued the new request already.
        limitReadBufferLater();
        return;
    }
    if (!sameOrigin(origin_, target)) {
        stop(tr("The server redirected the request to another host: %1")
                 .arg(target.toDisplayString(QUrl::RemoveUserInfo)));
        return;
    }
    Q_EMIT reply_->redirectAllowed();
    // The reply follows an allowed redirect once the loop comes back to it, and queues the new
    // request from there.
    limitReadBufferLater(2);
}

void ReplyGuard::stop(const QString& reason)
{
    if (reply_->isFinished() || !reason_.isEmpty()) {
        return;
    }
    timer_->stop();
    deadline_->stop();
    reason_ = reason;
    body_.clear();
    // Finishes the reply at once: its clients see an error whose text errorText gives.
    reply_->abort();
}

} // namespace Ple

#include "moc_reply_guard.cpp"
