/*
 * Takes export requests from hand-over to their outcome, logging in when no access key is held.
 * sendRequest posts at once with a key; otherwise enqueue parks the request and the first one
 * waiting starts requestLogin, whose outcome either posts the queue or fails it. Logins travel
 * through the same post and reply path as other requests, but never wait in the queue.
 * replyFinished and replySslErrors both claim a reply through prepareRequestOnFinishedReply, and
 * an invalid key sends its request back through enqueue. The queue and maps hold bare pointers, so
 * a watched request's destroyed signal must clear it from them.
 */
#include "common/export/export_server_connection.h"

#include "common/export/export_server_login_provider.h"
#include "common/export/export_server_login_request.h"
#include "common/export/export_server_request.h"

#include "utils/io/json.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QSslSocket>

namespace Ple {

// loginProvider may be null: requests that need a login then fail in requestLogin. Without a
// parent the network manager becomes a child of the connection, so it still has an owner.
ExportServerConnection::ExportServerConnection(QObject* parent, ExportServerLoginProvider* loginProvider,
                                               std::string serverAddress)
    : QObject(parent)
    , loginProvider_(loginProvider)
    , serverAddress_(std::move(serverAddress))
    , networkManager_(new QNetworkAccessManager(parent ? parent : this))
{
    qDebug() << "SSL config: \n"
             << "\tQt SSL supported: " << QSslSocket::supportsSsl() << "\n"
             << "\tOpenSSL library version: " << QSslSocket::sslLibraryBuildVersionString() << "\n";

    connect(networkManager_, &QNetworkAccessManager::finished, this, &ExportServerConnection::replyFinished);
    connect(networkManager_, &QNetworkAccessManager::sslErrors, this, &ExportServerConnection::replySslErrors);
    if (loginProvider_) {
        // The provider is not owned here and may go first; its destroyed signal clears the
        // pointer, so a later login fails instead of calling a dead object.
        connect(loginProvider_, &QObject::destroyed, this, &ExportServerConnection::loginProviderDestroyed);
        connect(loginProvider_, &ExportServerLoginProvider::success, this,
                &ExportServerConnection::loginProvisionSuccess);
        connect(loginProvider_, &ExportServerLoginProvider::fail, this, &ExportServerConnection::loginProvisionFail);
    }
}

ExportServerConnection::~ExportServerConnection() = default;

void ExportServerConnection::watch(ExportServerRequest* request)
{
    // A request is watched when queued and again when posted; only the first call connects, so
    // destruction is reported once and one disconnect in unwatch is enough.
    if (watched_.emplace(request, request).second) {
        connect(request, &QObject::destroyed, this, &ExportServerConnection::exportServerRequestDestroyed);
    }
}

void ExportServerConnection::unwatch(ExportServerRequest* request)
{
    if (watched_.erase(request) > 0) {
        disconnect(request, &QObject::destroyed, this, &ExportServerConnection::exportServerRequestDestroyed);
    }
}

void ExportServerConnection::sendRequest(ExportServerRequest* request)
{
    if (accessKey_) {
        post(request);
    } else {
        enqueue(request);
    }
}

void ExportServerConnection::enqueue(ExportServerRequest* request)
{
    // Read before the push: a request joining a non-empty queue relies on the login already under
    // way, or on the failing pass that is emptying the queue.
    const bool wasEmpty = queue_.empty();
    queue_.push_back(request);
    // Queued and watched before the login starts, because requestLogin looks through the queue and
    // may fail everything in it before returning.
    watch(request);
    if (wasEmpty) {
        requestLogin(boost::none);
    }
}

// Chooses how to get credentials. The message is the reason the previous login failed, or none on
// a first attempt.
void ExportServerConnection::requestLogin(const boost::optional<QString>& message)
{
    if (!loginProvider_) {
        loginProvisionFail(tr("Login provider is null."));
        return;
    }
    // One request that is not silent is enough to ask the user, even when a silent one started the
    // login.
    for (ExportServerRequest* request : queue_) {
        if (!request->isSilent()) {
            loginProvider_->requestCredentials(message);
            return;
        }
    }
    // Only silent requests wait and a login has just failed: the queue fails here, since trying
    // the stored credentials again could repeat without end.
    if (message) {
        loginProvisionFail(*message);
        return;
    }
    std::string login;
    std::string password;
    if (loginProvider_->storedCredentials(login, password)) {
        sendLoginRequest(login, password);
    } else {
        loginProvisionFail(tr("No credetials provided."));
    }
}

void ExportServerConnection::sendLoginRequest(const std::string& login, const std::string& password)
{
    // With a key already held another login is pointless, so credentials that arrive late are
    // dropped.
    if (accessKey_) {
        return;
    }
    auto* request = new ExportServerLoginRequest(this, login, password, 3);
    connect(request, &ExportServerLoginRequest::success, this, &ExportServerConnection::loginSucceeded);
    connect(request, &ExportServerRequest::fail, this, &ExportServerConnection::loginFailed);
    // Posted directly: enqueue would leave the login waiting behind the very requests that wait
    // for it.
    post(request);
}

void ExportServerConnection::loginProvisionSuccess(const std::string& login, const std::string& password)
{
    sendLoginRequest(login, password);
}

// Fails every waiting request. With A and B queued, if A's handler sends C, the queue becomes A,
// B, C without a new login, and B and C fail in the same loop.
void ExportServerConnection::loginProvisionFail(const QString& message)
{
    const QString text = message + "\n" + "Login failed.";
    while (!queue_.empty()) {
        // The request stays at the front while its handlers run; one they hand over joins the
        // queue behind it and fails in the same pass.
        failing_ = queue_.front();
        resent_.erase(failing_);
        Q_EMIT failing_->fail(text);
        // Null here means a handler destroyed the request; exportServerRequestDestroyed has then
        // already taken it off the queue, and another pop would drop the next request without a
        // signal.
        if (failing_) {
            queue_.pop_front();
            unwatch(failing_);
        }
    }
    failing_ = nullptr;
}

void ExportServerConnection::loginSucceeded(const std::string& accessToken)
{
    if (QObject* login = sender()) {
        // Deletion is deferred because this slot runs inside the login request's own signal.
        login->deleteLater();
    }
    // Set before the queue is emptied, as post hands the key to each request's prepare, and a
    // request sent by a handler meanwhile is posted instead of queued.
    accessKey_ = accessToken;
    while (!queue_.empty()) {
        ExportServerRequest* request = queue_.front();
        // Removed before posting: post can fail at once, and a handler may then destroy the
        // request or send others.
        queue_.pop_front();
        post(request);
    }
}

void ExportServerConnection::loginFailed(const QString& message)
{
    if (QObject* login = sender()) {
        login->deleteLater();
    }
    // Asks again with the reason while a non-silent request waits, so logins repeat until one
    // succeeds or the provider reports failure.
    requestLogin(message);
}

void ExportServerConnection::loginProviderDestroyed()
{
    loginProvider_ = nullptr;
}

void ExportServerConnection::post(ExportServerRequest* request)
{
    auto body = std::make_unique<QByteArray>();
    QNetworkRequest networkRequest;
    if (!request->prepare(serverAddress_, accessKey_, networkRequest, *body)) {
        // All traces are cleared before the signal, since its handler may delete the request.
        unwatch(request);
        resent_.erase(request);
        Q_EMIT request->fail(tr("The request to the server cannot be built."));
        return;
    }
    // The default TLS configuration, peer verification included, holds.
    QNetworkReply* reply = ReplyGuard::post(*networkManager_, networkRequest, *body, limits_);
    // The two maps mirror each other: replies find their request here, and a destroyed request
    // finds its reply in requestReplies_. Entries are added and removed in pairs.
    inFlight_[reply] = InFlight{request, std::move(body)};
    requestReplies_[request] = reply;
    watch(request);
}

void ExportServerConnection::exportServerRequestDestroyed(QObject* object)
{
    // The request is being destroyed: only its address is used, never the object.
    const auto found = watched_.find(object);
    if (found == watched_.end()) {
        return;
    }
    ExportServerRequest* request = found->second;
    watched_.erase(found);
    resent_.erase(request);
    // Tells the loop in loginProvisionFail that its current request is gone; the queue search
    // below then removes the entry.
    if (request == failing_) {
        failing_ = nullptr;
    }
    const auto it = requestReplies_.find(request);
    if (it != requestReplies_.end()) {
        QNetworkReply* reply = it->second;
        // Both entries go before abort, which emits finished at once; replyFinished then finds no
        // request for the reply and returns.
        requestReplies_.erase(it);
        inFlight_.erase(reply);
        reply->abort();
        reply->deleteLater();
        return;
    }
    const auto queued = std::find(queue_.begin(), queue_.end(), request);
    if (queued != queue_.end()) {
        queue_.erase(queued);
    }
}

// Claims a reply for one handler: the first call returns its request, any later call for the same
// reply returns null. The reply stays readable by the caller because its deletion waits for the
// event loop.
ExportServerRequest* ExportServerConnection::prepareRequestOnFinishedReply(QNetworkReply* reply)
{
    const auto it = reply ? inFlight_.find(reply) : inFlight_.end();
    if (it == inFlight_.end()) {
        return nullptr;
    }
    ExportServerRequest* request = it->second.request;
    reply->deleteLater();
    inFlight_.erase(it);
    requestReplies_.erase(request);
    unwatch(request);
    return request;
}

void ExportServerConnection::replyFinished(QNetworkReply* reply)
{
    ExportServerRequest* request = prepareRequestOnFinishedReply(reply);
    if (!request) {
        return;
    }
    // Taken out for every outcome, so the mark covers a single resend; the value is kept for
    // parseCommonReply.
    const bool resent = resent_.erase(request) > 0;
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT request->fail(ReplyGuard::errorText(reply));
        return;
    }
    const QByteArray bytes = ReplyGuard::take(reply);
    const std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!parseCommonReply(request, text, resent)) {
        request->parseReply(text);
    }
}

// Sorts a reply by its "result" string: INVALID_KEY and UNKNOWN are handled for all requests, and
// other values are left to the request's parser. Text that is not a JSON object is a failure.
ExportServerConnection::CommonReply ExportServerConnection::readCommonReply(const std::string& text)
{
    rapidjson::Document document;
    const ExportServerRequest::JsonRead read = ExportServerRequest::readJson(text, document);
    if (read == ExportServerRequest::JsonRead::TooDeep) {
        return {CommonReply::Kind::Failure, ExportServerRequest::tooDeepText()};
    }
    if (read != ExportServerRequest::JsonRead::Read || !document.IsObject()) {
        return {CommonReply::Kind::Failure,
                tr("Server returned unknown response:") + "\n" + ExportServerRequest::serverText(text)};
    }
    try {
        const std::string result = utils::getJsonString(document, "result");
        if (result == "INVALID_KEY") {
            return {CommonReply::Kind::InvalidKey, {}};
        }
        if (result == "UNKNOWN") {
            const rapidjson::Value* message = utils::findJsonValue(document, "message");
            if (message && message->IsString()) {
                return {CommonReply::Kind::Failure, tr("Server returned an error: ")
                                                        + ExportServerRequest::serverText(std::string(
                                                            message->GetString(), message->GetStringLength()))};
            }
            return {CommonReply::Kind::Failure, tr("Unknown error on the server.")};
        }
        return {CommonReply::Kind::Own, {}};
    } catch (const rapidjson::JsonException& e) {
        return {CommonReply::Kind::Failure, ExportServerRequest::parseFailure(e.message)};
    }
}

bool ExportServerConnection::parseCommonReply(ExportServerRequest* request, const std::string& text, bool resent)
{
    const CommonReply reply = readCommonReply(text);
    switch (reply.kind) {
    case CommonReply::Kind::Own:
        return false;
    case CommonReply::Kind::Failure:
        Q_EMIT request->fail(reply.message);
        return true;
    case CommonReply::Kind::InvalidKey:
        // A login is never answered with a key to forget, and a fresh key is refused only once.
        if (resent || qobject_cast<ExportServerLoginRequest*>(request)) {
            Q_EMIT request->fail(tr("Server rejected the access key."));
            return true;
        }
        // The key must go before enqueue, because sendLoginRequest does nothing while one is held
        // and the queue would wait forever.
        accessKey_.reset();
        // Marked before enqueue, which may fail the request, or see it destroyed, before
        // returning; a mark added afterwards could outlive the request.
        resent_.insert(request);
        enqueue(request);
        return true;
    }
    return true;
}

void ExportServerConnection::replySslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Claiming the reply here makes the finished signal that follows the failed handshake find
    // nothing, so the request fails once, with the TLS reasons.
    ExportServerRequest* request = prepareRequestOnFinishedReply(reply);
    if (!request) {
        return;
    }
    resent_.erase(request);
    QString text;
    for (const QSslError& error : errors) {
        text += error.errorString() + "\n";
    }
    Q_EMIT request->fail(text);
}

} // namespace Ple

#include "moc_export_server_connection.cpp"
