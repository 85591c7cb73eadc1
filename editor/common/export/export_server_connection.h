#pragma once

#include "common/services/reply_guard.h"

#include <boost/optional/optional.hpp>

#include <QList>
#include <QSslError>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ple {

class ExportServerLoginProvider;
class ExportServerRequest;

// The editor's client of the remote export service. It logs in on demand: while it holds no access
// key, requests wait in a queue behind one login, and are posted in the order they were handed
// over once the service gives a key. It pairs every reply with its request, handles the results
// all requests share and hands the rest to the request's parser. It owns no request: one that
// is destroyed while queued or in flight is forgotten and never touched again.
class ExportServerConnection : public QObject {
    Q_OBJECT

public:
    // The connection and its network manager are children of parent. serverAddress is used as
    // it is: "/api/" and the request's path follow it.
    ExportServerConnection(QObject* parent, ExportServerLoginProvider* loginProvider, std::string serverAddress);
    ~ExportServerConnection() override;

    // Hands a request over once; its outcome comes as its fail or success signal. A failure of
    // the credentials step (the login dialog runs inside this call) arrives before it returns.
    void sendRequest(ExportServerRequest* request);

    const std::string& serverAddress() const { return serverAddress_; }
    bool isLoggedIn() const { return accessKey_.has_value(); }
    // The limits every later request's reply keeps.
    void setReplyLimits(const ReplyLimits& limits) { limits_ = limits; }

    // What a reply says that every request shares.
    struct CommonReply {
        enum class Kind {
            Failure,    // the request fails with message
            InvalidKey, // the access key is no longer valid
            Own,        // the request's own parser reads it
        } kind;
        QString message;
    };
    static CommonReply readCommonReply(const std::string& text);

private Q_SLOTS:
    ExportServerRequest* prepareRequestOnFinishedReply(QNetworkReply* reply);
    void replyFinished(QNetworkReply* reply);
    void replySslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void exportServerRequestDestroyed(QObject* object);
    void loginSucceeded(const std::string& accessToken);
    void loginFailed(const QString& message);
    void loginProviderDestroyed();
    void loginProvisionSuccess(const std::string& login, const std::string& password);
    void loginProvisionFail(const QString& message);

private:
    void post(ExportServerRequest* request);
    void requestLogin(const boost::optional<QString>& message);
    void sendLoginRequest(const std::string& login, const std::string& password);
    // True when the reply was dealt with here; resent tells whether the request was sent again
    // after an invalid key already.
    bool parseCommonReply(ExportServerRequest* request, const std::string& text, bool resent);
    // Appends to the queue; a request entering an empty queue starts a login.
    void enqueue(ExportServerRequest* request);
    void watch(ExportServerRequest* request);
    void unwatch(ExportServerRequest* request);

    struct InFlight {
        ExportServerRequest* request = nullptr;
        std::unique_ptr<QByteArray> body;
    };

    ExportServerLoginProvider* loginProvider_;
    std::string serverAddress_;
    QNetworkAccessManager* networkManager_;
    ReplyLimits limits_;
    boost::optional<std::string> accessKey_;
    std::unordered_map<QNetworkReply*, InFlight> inFlight_;
    std::unordered_map<ExportServerRequest*, QNetworkReply*> requestReplies_;
    std::deque<ExportServerRequest*> queue_;
    // Requests sent again after an invalid key; a second invalid key fails them.
    std::unordered_set<ExportServerRequest*> resent_;
    // The queued request whose failure is being delivered; null once it is destroyed.
    ExportServerRequest* failing_ = nullptr;
    // Watched requests by their address as a QObject: a request being destroyed is no longer an
    // ExportServerRequest, and is found here without a cast.
    std::unordered_map<const QObject*, ExportServerRequest*> watched_;
};

} // namespace Ple
