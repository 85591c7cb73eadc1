// The remote export client against the scripted service on a loopback port: logging in on demand,
// the shared reply states, and requests that go away while they are held.
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/export/testing/export_testing.h"
#include "export_fixture.h"

#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using ExportTesting::ExportService;
using ExportTesting::Outcomes;
using ExportTesting::ScriptedLoginProvider;
using Ple::ExportServerConnection;
using Ple::ExportServerExportRequest;

// Wraps a JSON object as one scripted answer of the service. Answers that must not be well-formed
// JSON objects are given as raw text under "body" instead.
QJsonObject reply(const QJsonObject& json)
{
    return QJsonObject{{"json", json}};
}

// The account the scripted service knows. Its password holds a quote, so every login with it also
// passes through the escaping of the login body; credentials that differ, such as "u" with "bad",
// are refused.
QJsonObject account()
{
    return QJsonObject{{"accounts", QJsonObject{{"u", "p\"q"}}}};
}

// Joins a scripted service, a scripted login provider and the connection under test. The tests
// hand requests to the connection, run the event loop until enough outcomes are recorded, then
// compare the outcomes, the reasons the provider was given and what the service received.
class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() { WidgetTesting::ensureTestApp(); }

    // Must run before a test uses service or connection, which are null until then. The service is
    // made first because the connection is built from its address.
    void start(QJsonObject config = account())
    {
        service = std::make_unique<ExportService>(config);
        connection = std::make_unique<ExportServerConnection>(nullptr, &provider, service->address().toStdString());
    }

    // Makes a request that belongs to owner, so one that a test does not delete goes with the
    // fixture. The outcome is watched before the request is returned, because a request can fail
    // inside sendRequest itself. The two effect bytes and the className parameter come back in the
    // text that exportedFor builds, so both must change together.
    ExportServerExportRequest* request(const std::string& target = "JS", bool silent = false)
    {
        auto* r = new ExportServerExportRequest(&owner, target, "1.0", {'f', 'x'}, {{"className", "Fire"}}, silent);
        outcomes.watch(r);
        return r;
    }

    // Runs the event loop until count outcomes have come, handling each event as it arrives: the
    // network layer hands a long reply over in many small steps, one per turn of the loop.
    bool waitForOutcomes(qsizetype count)
    {
        // Set by the timer's handler and read by the loop condition, so a missing outcome ends in
        // false and the caller's assertion instead of a test that hangs.
        bool expired = false;
        QTimer limit; // wakes the loop when nothing else happens; it measures nothing
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
        limit.start(30000);
        // A count that is already reached returns without running the loop. Otherwise each turn
        // sleeps until an event comes, and the timer guarantees that at least one does.
        while (outcomes.list.size() < count && !expired) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // processEvents does not deliver deferred deletions, so objects passed to deleteLater
            // would stay alive for the whole wait without this call.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return outcomes.list.size() >= count;
    }

    // Members are destroyed in reverse order: the connection goes first, while the service it
    // talks to, the provider it points to and the requests held by owner still exist. Keep owner
    // and provider declared above connection.
    QObject owner;
    ScriptedLoginProvider provider;
    Outcomes outcomes;
    std::unique_ptr<ExportService> service;
    std::unique_ptr<ExportServerConnection> connection;
};

// The recorded outcome of a successful export: "ok:" and the text the service makes from the
// request it received. The size 2 counts the effect bytes 'f' and 'x', so a match shows that
// parameters, effect, target and version all arrived.
QString exportedFor(const QString& target)
{
    return "ok:var exported = {\"params\": [{\"name\": \"className\", \"value\": \"Fire\"}], \"size\": 2, \"target\": \""
        + target + "\", \"version\": \"1.0\"};\n";
}

} // namespace

TEST_F(ConnectionTest, RequestsHandedOverWhileLoggedOutShareOneLoginAndGoOutInOrderWithTheKeyLast)
{
    start();
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    // Nobody is logged in yet, so both requests have to wait for the key that the single scripted
    // answer obtains.
    connection->sendRequest(request("A"));
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(2));
    // Both go out at once on connections of their own: their replies may come in either order.
    outcomes.list.sort();
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A"), exportedFor("B")}));
    EXPECT_EQ(provider.messages, std::vector<QString>{"<none>"});
    EXPECT_TRUE(connection->isLoggedIn());

    // Logged in: posted at once, no login.
    connection->sendRequest(request("C"));
    ASSERT_TRUE(waitForOutcomes(3));
    const std::vector<ExportService::Request> sent = service->requests();
    // One login and three exports.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].path, "/api/export/auth");
    EXPECT_EQ(sent[0].body, R"({"request_type":"AUTH","protocol_version":"3","login":"u","password":"p\"q"})");
    QStringList targets;
    // Starts at 1 to skip the login, which has another path and carries no key.
    for (size_t i = 1; i < sent.size(); ++i) {
        targets.append(sent[i].json["export_target"].toString());
        EXPECT_EQ(sent[i].path, "/api/export/export_effect");
        // The six members are request_type, export_target, export_target_version, params, effect
        // and auth_key.
        EXPECT_EQ(sent[i].json.keys().size(), 6);
        // Checked on the raw text, because a QJsonObject does not keep the order in which members
        // were sent.
        EXPECT_TRUE(sent[i].body.endsWith(R"(,"auth_key":"key-1"})")) << sent[i].body.toStdString();
    }
    // C was handed over only after A and B had been answered, so its place is fixed. The other two
    // may reach the service in either order, hence the sort before the full comparison.
    EXPECT_EQ(targets.last(), "C");
    targets.sort();
    EXPECT_EQ(targets, QStringList({"A", "B", "C"}));
    for (const ExportService::Request& r : sent) {
        EXPECT_EQ(r.headers["content-type"].toString(), "application/json");
        EXPECT_EQ(r.headers["content-length"].toString().toInt(), r.body.size());
    }
}

TEST_F(ConnectionTest, ARequestHandedOverDuringTheLoginWaitsForIt)
{
    start();
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    // The second request arrives while the provider is being asked.
    provider.whileAsked = [&] { connection->sendRequest(request("B")); };
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(2));
    outcomes.list.sort();
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A"), exportedFor("B")}));
    EXPECT_EQ(provider.messages.size(), 1u);
    EXPECT_EQ(service->requests().size(), 3u);
}

TEST_F(ConnectionTest, AFailedLoginAsksAgainWithTheReasonAndCancellingFailsEveryQueuedRequest)
{
    QJsonObject config = account();
    // Only the first login is scripted to fail, although its credentials are right. The second
    // reaches the service's own account check with a wrong password, and the third answer,
    // boost::none, cancels. Each failure therefore gives a different reason for the next asking.
    config["auth"] = QJsonArray{reply({{"result", "PROTOCOL_FAIL"}})};
    start(config);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"}, ScriptedLoginProvider::Credentials{"u", "bad"},
                        boost::none};
    connection->sendRequest(request("A"));
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(provider.messages,
              (std::vector<QString>{"<none>", "Server doesn't support this editor's version. Please, try to update it.",
                                    "Can't authenticate. Wrong login or password."}));
    // The requests get the text of the cancellation, not the earlier reasons, which went to the
    // provider.
    EXPECT_EQ(outcomes.list, QStringList({"User cancelled login.\nLogin failed.", "User cancelled login.\nLogin failed."}));
    EXPECT_FALSE(connection->isLoggedIn());
    // Two logins went out, no export.
    EXPECT_EQ(service->requests().size(), 2u);
}

TEST_F(ConnectionTest, ARequestHandedOverFromAFailureHandlerFailsInTheSamePassWithoutAskingAgain)
{
    start();
    auto* first = request("A");
    // B is created and sent while A's failure is being delivered, so the queue grows during the
    // pass that empties it. B has no such handler, which ends the chain.
    QObject::connect(first, &Ple::ExportServerRequest::fail, [&] { connection->sendRequest(request("B")); });
    connection->sendRequest(first);
    // Compared without running the event loop: with no answer scripted, both failures must have
    // happened before sendRequest returned.
    EXPECT_EQ(outcomes.list, QStringList({"User cancelled login.\nLogin failed.", "User cancelled login.\nLogin failed."}));
    EXPECT_EQ(provider.messages.size(), 1u);
}

TEST_F(ConnectionTest, SilentRequestsUseStoredCredentialsOrFailWithoutAsking)
{
    start();
    connection->sendRequest(request("A", true));
    // Nothing is stored yet, and the failure is already there when sendRequest returns.
    EXPECT_EQ(outcomes.list, QStringList({"No credetials provided.\nLogin failed."}));

    provider.stored = ScriptedLoginProvider::Credentials{"u", "p\"q"};
    connection->sendRequest(request("B", true));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes.list[1], exportedFor("B"));
    // Messages are recorded only when the user would be asked. Both silent requests looked up the
    // stored credentials instead, which makes the two lookups counted below.
    EXPECT_TRUE(provider.messages.empty());
    EXPECT_EQ(provider.storedAsked, 2);
}

TEST_F(ConnectionTest, WithoutALoginProviderEveryRequestFails)
{
    // Built by hand rather than by start, because this connection must have no provider at all.
    service = std::make_unique<ExportService>(account());
    ExportServerConnection bare(nullptr, nullptr, service->address().toStdString());
    bare.sendRequest(request());
    EXPECT_EQ(outcomes.list, QStringList({"Login provider is null.\nLogin failed."}));

    // A provider destroyed first is forgotten.
    auto provider = std::make_unique<ScriptedLoginProvider>();
    ExportServerConnection late(nullptr, provider.get(), service->address().toStdString());
    provider.reset();
    late.sendRequest(request());
    EXPECT_EQ(outcomes.list.size(), 2);
    EXPECT_EQ(outcomes.list[1], "Login provider is null.\nLogin failed.");
}

TEST_F(ConnectionTest, AnInvalidKeyLogsInAgainOnceThenTheKeyIsRejected)
{
    QJsonObject config = account();
    // The scripted replies of a target are used up in turn, after which the service answers
    // normally. A is refused once and then succeeds with a new key; B is refused twice, so the
    // repeated attempt fails too.
    config["export"] = QJsonObject{{"A", QJsonArray{reply({{"result", "INVALID_KEY"}})}},
                                   {"B", QJsonArray{reply({{"result", "INVALID_KEY"}}), reply({{"result", "INVALID_KEY"}})}}};
    start(config);
    provider.stored = ScriptedLoginProvider::Credentials{"u", "p\"q"};
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"}, ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A")}));
    std::vector<ExportService::Request> sent = service->requests();
    ASSERT_EQ(sent.size(), 4u); // login, refused export, login, export with the new key
    EXPECT_TRUE(sent[3].body.endsWith(R"("auth_key":"key-2"})"));

    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(2));
    // The second refusal must end the request. Logging in again after every refusal could go on
    // without end against a service that never accepts a key.
    EXPECT_EQ(outcomes.list[1], "Server rejected the access key.");
    EXPECT_EQ(service->requests().size(), 7u); // refused, login, refused again
}

TEST_F(ConnectionTest, AnInvalidKeyAnsweringALoginIsALoginFailure)
{
    QJsonObject config = account();
    // The same result that makes an export log in again arrives here as the answer to a login. It
    // has to count as a failed login, so the provider is asked again with the reason, and the
    // second, unscripted login succeeds.
    config["auth"] = QJsonArray{reply({{"result", "INVALID_KEY"}})};
    start(config);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"}, ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A")}));
    EXPECT_EQ(provider.messages, (std::vector<QString>{"<none>", "Server rejected the access key."}));
}

TEST_F(ConnectionTest, SharedReplyStatesFailWithTheirTexts)
{
    // Longer than the part of an unknown reply that is quoted: of 3000 characters the failure
    // shows the first 2000.
    const QString longBody(3000, 'x');
    // Pairs each reply with its failure text. An UNKNOWN result shows its message only when that
    // is a string, a missing or mistyped "result" is a parsing error, and a body that is not
    // exactly one JSON object is quoted. "{} {}" belongs to the last group because text follows
    // the object.
    const struct {
        QJsonObject reply;
        QString failure;
    } cases[] = {
        {reply({{"result", "UNKNOWN"}, {"message", "Disk <full>"}}), "Server returned an error: Disk <full>"},
        {reply({{"result", "UNKNOWN"}, {"message", 3}}), "Unknown error on the server."},
        {reply({{"result", "UNKNOWN"}}), "Unknown error on the server."},
        {reply({{"status", "OK"}}), "Can't find \"result\" value\nError while parsing server response."},
        {reply({{"result", 1}}), "Value \"result\" has wrong type\nError while parsing server response."},
        {QJsonObject{{"body", ""}}, "Server returned unknown response:\n"},
        {QJsonObject{{"body", "<html>busy</html>"}}, "Server returned unknown response:\n<html>busy</html>"},
        {QJsonObject{{"body", "[1,2]"}}, "Server returned unknown response:\n[1,2]"},
        {QJsonObject{{"body", "{} {}"}}, "Server returned unknown response:\n{} {}"},
        {QJsonObject{{"body", longBody}}, "Server returned unknown response:\n" + longBody.left(2000)},
    };
    QJsonArray replies;
    // Keeps the order of the cases, since the service hands the replies out in turn and the loop
    // below matches them by index.
    for (const auto& c : cases) {
        replies.append(c.reply);
    }
    QJsonObject config = account();
    config["export"] = QJsonObject{{"JS", replies}};
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    for (qsizetype i = 0; i < replies.size(); ++i) {
        connection->sendRequest(request("JS"));
        // Waits for each outcome before the next request is sent; requests in flight together
        // could finish in another order and break the match between outcome i and case i.
        ASSERT_TRUE(waitForOutcomes(i + 1));
        EXPECT_EQ(outcomes.list[i], cases[i].failure);
    }
}

TEST_F(ConnectionTest, AnHttpErrorStatusFailsWithTheReplysErrorWithoutReadingTheBody)
{
    QJsonObject config = account();
    // The body is a valid reply with an empty effect. Had it been read, the outcome would be the
    // text about an empty export instead of the HTTP error.
    config["export"] = QJsonObject{{"JS", QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"result":"OK","effect":""})"}}}}};
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    connection->sendRequest(request("JS"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_TRUE(outcomes.list[0].contains("Internal Server Error")) << outcomes.list[0].toStdString();
    EXPECT_FALSE(outcomes.list[0].startsWith("ok:"));
}

TEST_F(ConnectionTest, AServiceThatCannotBeReachedFailsTheLogin)
{
    start();
    // Port 1 on the loopback is expected to have no listener, so the connection is refused at once
    // instead of timing out.
    ExportServerConnection nowhere(nullptr, &provider, "http://127.0.0.1:1");
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p"}, boost::none};
    nowhere.sendRequest(request());
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({"User cancelled login.\nLogin failed."}));
    ASSERT_EQ(provider.messages.size(), 2u);
    // The network error is seen only here, as the reason for the second asking; the request itself
    // ends with the cancellation. Only a part is compared, as the full wording comes from the
    // network layer.
    EXPECT_TRUE(provider.messages[1].contains("refused")) << provider.messages[1].toStdString();
}

TEST_F(ConnectionTest, ARequestDestroyedWhileQueuedIsNeverPostedNorFailed)
{
    start();
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    ExportServerExportRequest* doomed = request("A");
    // While the user is asked, another request joins the queue and the first one goes away.
    provider.whileAsked = [&] {
        connection->sendRequest(request("B"));
        // Deletes the request whose own sendRequest call is still running. The pointer is cleared
        // first, so a second asking would delete null and not the same object twice.
        delete std::exchange(doomed, nullptr);
    };
    connection->sendRequest(doomed);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("B")}));
    const std::vector<ExportService::Request> sent = service->requests();
    // One login and B's export: A left the queue without being posted.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].json["export_target"].toString(), "B");
}

TEST_F(ConnectionTest, ARequestDestroyedInFlightHasItsReplyAbandoned)
{
    QJsonObject config = account();
    config["export"] = QJsonObject{{"A", QJsonArray{QJsonObject{{"hold", true}}}}};
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    ExportServerExportRequest* doomed = request("A");
    connection->sendRequest(doomed);
    // The login and A's export have both reached the service, so A is in flight, and held
    // unanswered, when it is deleted. Deleting it earlier would test the queue instead.
    ASSERT_TRUE(service->waitForRequests(2));
    delete doomed;
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(1));
    // Gives events that are still pending a chance to run, so that a late outcome for A would show
    // in the list.
    QTest::qWait(0);
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("B")}));
}

// The service's certificate is verified: one that does not verify fails the request with the
// errors' texts; trusted through the default configuration, the same service answers.
TEST_F(ConnectionTest, TlsPeersAreVerified)
{
    const ExportTesting::Certificate certificate;
    QJsonObject config = account();
    config["tls"] = QJsonObject{{"cert", certificate.certPath()}, {"key", certificate.keyPath()}};
    start(config);
    // Without this check a service that fell back to plain HTTP would make the certificate checks
    // below meaningless.
    ASSERT_TRUE(service->address().startsWith("https://"));
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    provider.answers.push_back(boost::none);
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_EQ(provider.messages.size(), 2u);
    EXPECT_TRUE(provider.messages[1].contains("self-signed")) << provider.messages[1].toStdString();
    EXPECT_TRUE(provider.messages[1].endsWith("\n"));
    EXPECT_EQ(outcomes.list[0], "User cancelled login.\nLogin failed.");

    // The default TLS configuration is shared by the whole process, so it is kept here and put
    // back after the second request.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromPath(certificate.certPath()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Created after the default has changed, unlike the fixture's connection, which was made while
    // the certificate was still unknown.
    ExportServerConnection trusted(nullptr, &provider, service->address().toStdString());
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    trusted.sendRequest(request("B"));
    const bool answered = waitForOutcomes(2);
    // Restored before the assertion below, which returns from the test when it fails and would
    // leave the changed default to later tests.
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(outcomes.list[1], exportedFor("B"));
}

TEST_F(ConnectionTest, AReplyNestedTooDeeplyFailsTheRequest)
{
    QJsonObject config = account();
    // The 150,000 brackets are never closed, so the text is not valid JSON either. The expected
    // failure is the one about depth, which must be noticed before the missing end is.
    config["export"] = QJsonObject{{"JS", QJsonArray{QJsonObject{{"body", "{\"result\":" + QString(150000, '[')}}}}};
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    connection->sendRequest(request("JS"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({"The server's reply is nested too deeply."}));
}

// A reply that announces more than the bound is refused with its headers, before any of its body
// is held; one without a length is cut off once it passes the bound. The login keeps the bound too.
TEST_F(ConnectionTest, RepliesBeyondTheBoundFail)
{
    const QString tooLarge = "The server's reply is too large.";
    // Passes the bound by 1 MiB, so the reply has to be cut off while it is still arriving.
    const QJsonObject flood{{"flood", Ple::ReplyLimits::MaxReplyBytes + 1024 * 1024}};
    QJsonObject config = account();
    config["auth"] = QJsonArray{flood};
    // A announces far more than the bound but sends one character, so only the announced length
    // can refuse it. B announces a single byte too many and checks the edge of the limit. C relies
    // on counting what arrives.
    config["export"] = QJsonObject{
        {"A", QJsonArray{QJsonObject{{"body", "{"}, {"length", 1000000000}}}},
        {"B", QJsonArray{QJsonObject{{"body", "{\"result\":\"OK\",\"effect\":\""},
                                     {"length", Ple::ReplyLimits::MaxReplyBytes + 1}}}},
        {"C", QJsonArray{flood}},
    };
    start(config);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    // The flooded login becomes the reason for the second asking. That login is unscripted and
    // succeeds, which lets A's own reply be tested.
    EXPECT_EQ(provider.messages, (std::vector<QString>{"<none>", tooLarge}));
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(2));
    connection->sendRequest(request("C"));
    ASSERT_TRUE(waitForOutcomes(3));
    EXPECT_EQ(outcomes.list, QStringList({tooLarge, tooLarge, tooLarge}));
}

// A redirect to another scheme, host or port would hand the effect and the key to that server,
// or take its answer for the export: only redirects within the service are followed.
TEST_F(ConnectionTest, RedirectsAreFollowedWithinTheServiceOnly)
{
    // Knows the same account and would answer an export normally, so a request that strayed there
    // would show up in its list of requests.
    ExportService other(account());
    const QString elsewhere = other.address() + "/api/export/export_effect";
    const auto redirect = [](int status, const QString& location) {
        return QJsonObject{{"status", status}, {"headers", QJsonObject{{"Location", location}}}};
    };
    QJsonObject config = account();
    // 307 and 308 ask for the same method and body at the new address, while 303 turns the request
    // into a GET. Both kinds are refused when they lead elsewhere; C's relative address stays
    // within the service, and "?moved" tells its second request from the first.
    config["export"] = QJsonObject{
        {"A", QJsonArray{redirect(307, elsewhere)}},
        {"B", QJsonArray{redirect(303, elsewhere)}},
        {"C", QJsonArray{redirect(308, "/api/export/export_effect?moved")}},
    };
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    for (const char* target : {"A", "B", "C"}) {
        connection->sendRequest(request(target));
        ASSERT_TRUE(waitForOutcomes(outcomes.list.size() + 1)) << target;
    }
    const QString refused = "The server redirected the request to another host: " + elsewhere;
    EXPECT_EQ(outcomes.list, QStringList({refused, refused, exportedFor("C")}));
    EXPECT_TRUE(other.requests().empty());
    const std::vector<ExportService::Request> sent = service->requests();
    ASSERT_EQ(sent.size(), 5u); // login, A, B, C and C again where it was moved
    EXPECT_EQ(sent[4].path, "/api/export/export_effect?moved");
    EXPECT_TRUE(sent[4].body.endsWith(R"(,"auth_key":"key-1"})")) << sent[4].body.toStdString();
}

// A silent service and one that drips its reply a byte at a time both fail once the transfer has
// moved too little for the time-out (made short here).
TEST_F(ConnectionTest, AStalledTransferFailsAfterTheTimeOut)
{
    QJsonObject config = account();
    // Every byte that arrives is activity, so a time-out restarted by any byte would never fire
    // here. The expected failure shows that the amount moved counts.
    const QJsonObject dripped{{"json", QJsonObject{{"result", "OK"}, {"effect", QString(200, 'A')}}}, {"drip", 0.1}};
    config["export"] = QJsonObject{{"A", QJsonArray{QJsonObject{{"hold", true}}}}, {"B", QJsonArray{dripped}}};
    start(config);
    // Logged in first, with the usual time-out.
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    connection->sendRequest(request("JS"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_TRUE(connection->isLoggedIn());

    // Set only after the login, so that the short limit applies to A and B and cannot fail the
    // login they depend on.
    Ple::ReplyLimits limits;
    limits.timeout = std::chrono::milliseconds(200);
    connection->setReplyLimits(limits);
    connection->sendRequest(request("A"));
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(3));
    // A and B may fail in either order, which does not matter as both texts are the same. Index 0
    // holds the first export's outcome.
    EXPECT_EQ(outcomes.list[1], "The server did not answer in time.");
    EXPECT_EQ(outcomes.list[2], "The server did not answer in time.");
}

// A service that keeps the transfer moving, but slowly, never stalls: each request's deadline
// (made short here) ends it, the login's as the export's.
TEST_F(ConnectionTest, ASteadilySlowReplyFailsAtTheDeadline)
{
    const QString late = "The server did not finish its reply in time.";
    // Each part is more than the stall time-out's step.
    const QJsonArray trickle{0.05, 2 * Ple::ReplyLimits::ProgressStepBytes};
    QJsonObject config = account();
    // Both replies would be valid if they arrived in full, and the 40,000 characters of filling
    // make them long enough to need several parts. Only the deadline can make them fail.
    config["auth"] = QJsonArray{
        QJsonObject{{"json", QJsonObject{{"result", "OK"}, {"auth_key", "key-x"}, {"pad", QString(40000, ' ')}}},
                    {"trickle", trickle}}};
    config["export"] = QJsonObject{
        {"A", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "OK"}, {"effect", QString(40000, 'A')}}},
                                     {"trickle", trickle}}}}};
    start(config);
    // The stall time-out keeps its default; only the deadline is shortened, so the two limits
    // cannot be confused.
    Ple::ReplyLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    connection->setReplyLimits(limits);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    // The first login runs into the deadline and its text becomes the reason for the second
    // asking. The second login is unscripted and succeeds, after which the export meets the
    // deadline itself and reports the same text as its outcome.
    EXPECT_EQ(provider.messages, (std::vector<QString>{"<none>", late}));
    EXPECT_EQ(outcomes.list, QStringList({late}));
}
