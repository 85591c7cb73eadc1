// Exports, from the remote service's requests up to the export dialog: the requests' bodies and
// reply parsers, the connection that logs in on demand, every reply of the network held within its
// bound however slowly the editor reads, the logins kept in the settings with their dialog, the
// export queue without a window, and the dialog that shows it.
//
// Sections and their suites:
//   1. Remote export requests            ExportServerRequests
//   2. The remote service's connection   ConnectionTest
//   3. Replies into a slowed event loop  SlowedLoop
//   4. Logins kept in the settings       LoginProviderTest
//   5. The export queue                  ExportQueueTest
//   6. The export dialog                 ExportDialogTest

#include "common/export/editor_settings_login_provider.h"
#include "common/export/export_dialog.h"
#include "common/export/export_queue.h"
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/export/export_server_login_request.h"
#include "common/export/login_password.h"
#include "common/export/testing/export_testing.h"
#include "common/logging/log_worker.h"
#include "common/services/command_confirmations.h"
#include "common/services/update_checker.h"
#include "common/services/update_downloader.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"

#include "export_fixture.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkRequest>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ---- Remote export requests ----
// The bodies, HTTP requests and reply parsers of the two remote export requests.

namespace ExportRequestsTests {

using Ple::ExportServerExportRequest;
using Ple::ExportServerLoginRequest;

std::string bodyOf(Ple::ExportServerRequest& request, std::string* path = nullptr)
{
    std::string p;
    std::string body;
    EXPECT_TRUE(request.buildRequest(p, body));
    if (path) {
        *path = p;
    }
    return body;
}

// What the request emitted for a reply: "success" or the failure's text.
template <class Request>
QString outcomeOf(Request& request, const std::string& reply)
{
    QString outcome = "<none>";
    QObject::connect(&request, &Ple::ExportServerRequest::fail, [&](const QString& m) { outcome = m; });
    QObject::connect(&request, &Request::success, [&](auto) { outcome = "success"; });
    request.parseReply(reply);
    return outcome;
}

TEST(ExportServerRequests, LoginBodyIsOneLineWithEveryValueAStringAndEscaped)
{
    const struct {
        std::string login;
        std::string password;
        std::string body;
    } cases[] = {
        {"u", "p\"q", R"({"request_type":"AUTH","protocol_version":"3","login":"u","password":"p\"q"})"},
        {"a\\b", "x/y\n\tz", R"({"request_type":"AUTH","protocol_version":"3","login":"a\\b","password":"x/y\n\tz"})"},
        {"", "", R"({"request_type":"AUTH","protocol_version":"3","login":"","password":""})"},
        {"Zoë", "ключ",
         "{\"request_type\":\"AUTH\",\"protocol_version\":\"3\",\"login\":\"Zoë\",\"password\":\"ключ\"}"},
    };
    for (const auto& c : cases) {
        ExportServerLoginRequest request(nullptr, c.login, c.password, 3);
        std::string path;
        const std::string body = bodyOf(request, &path);
        EXPECT_EQ(path, "export/auth");
        EXPECT_EQ(body, c.body);
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).isNull()) << body;
    }
}

TEST(ExportServerRequests, ExportBodyKeepsItsOrderAndLeavesOutEmptyParameters)
{
    const std::vector<uint8_t> effect{0x00, 0xff, 'a', 0x10};
    ExportServerExportRequest withParams(nullptr, "JS", "1.0", effect, {{"className", "Fire\"Big"}, {"type", "ES6"}},
                                         false);
    std::string path;
    EXPECT_EQ(bodyOf(withParams, &path),
              R"({"request_type":"EXPORT","export_target":"JS","export_target_version":"1.0","params":)"
              R"([{"name":"className","value":"Fire\"Big"},{"name":"type","value":"ES6"}],"effect":"AP9hEA=="})");
    EXPECT_EQ(path, "export/export_effect");

    ExportServerExportRequest bare(nullptr, "CS", "1.1", {}, {}, true);
    EXPECT_EQ(bodyOf(bare),
              R"({"request_type":"EXPORT","export_target":"CS","export_target_version":"1.1","effect":""})");
    EXPECT_TRUE(bare.isSilent());
    EXPECT_FALSE(withParams.isSilent());
}

TEST(ExportServerRequests, PrepareAppendsTheKeyLastAndSetsUrlAndHeaders)
{
    WidgetTesting::ensureTestApp();
    ExportServerExportRequest request(nullptr, "JS", "1.0", {1, 2, 3}, {{"className", "A/é"}}, false);
    const struct {
        std::string address;
        boost::optional<std::string> key;
        QString url;
        QByteArray body;
    } cases[] = {
        {"http://127.0.0.1:8080", std::string("k\"1"), "http://127.0.0.1:8080/api/export/export_effect",
         R"({"request_type":"EXPORT","export_target":"JS","export_target_version":"1.0","params":)"
         R"([{"name":"className","value":"A/é"}],"effect":"AQID","auth_key":"k\"1"})"},
        {"https://host/", boost::none, "https://host//api/export/export_effect",
         R"({"request_type":"EXPORT","export_target":"JS","export_target_version":"1.0","params":)"
         R"([{"name":"className","value":"A/é"}],"effect":"AQID"})"},
    };
    for (const auto& c : cases) {
        QNetworkRequest network;
        network.setRawHeader("X-Old", "1");
        QByteArray body;
        ASSERT_TRUE(request.prepare(c.address, c.key, network, body));
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(network.url().toString(), c.url);
        EXPECT_EQ(network.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
        EXPECT_EQ(network.header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
        EXPECT_FALSE(network.hasRawHeader("X-Old"));
    }

    ExportServerLoginRequest login(nullptr, "u", "p", 3);
    QNetworkRequest network;
    QByteArray body;
    ASSERT_TRUE(login.prepare("http://h", boost::none, network, body));
    EXPECT_EQ(network.url().toString(), "http://h/api/export/auth");
}

TEST(ExportServerRequests, LoginRepliesGiveTheKeyOrTheReason)
{
    WidgetTesting::ensureTestApp();
    const struct {
        std::string reply;
        QString outcome;
    } cases[] = {
        {R"({"result":"OK","auth_key":"abc"})", "success"},
        {R"({"result":"PROTOCOL_FAIL"})", "Server doesn't support this editor's version. Please, try to update it."},
        {R"({"result":"AUTH_ERROR"})", "Can't authenticate. Wrong login or password."},
        {R"({"result":"BANNED"})", "Server returned unexpected authentication result: BANNED"},
        {R"({"result":"OK"})", "Can't find \"auth_key\" value\nError while parsing server response."},
        {R"({"result":"OK","auth_key":5})", "Value \"auth_key\" has wrong type\nError while parsing server response."},
        {R"({"result":["OK"]})", "Value \"result\" has wrong type\nError while parsing server response."},
    };
    for (const auto& c : cases) {
        ExportServerLoginRequest request(nullptr, "u", "p", 3);
        std::string key;
        QObject::connect(&request, &ExportServerLoginRequest::success, [&](const std::string& k) { key = k; });
        EXPECT_EQ(outcomeOf(request, c.reply), c.outcome) << c.reply;
        EXPECT_EQ(key, c.outcome == "success" ? "abc" : "");
    }
}

TEST(ExportServerRequests, ExportRepliesDecodeTheEffectOrFail)
{
    WidgetTesting::ensureTestApp();
    const struct {
        std::string reply;
        QString outcome;
        std::string data;
    } cases[] = {
        {R"({"result":"OK","effect":"dmFyIHggPSAxOw=="})", "success", "var x = 1;"},
        // Characters outside the alphabet are skipped.
        {R"({"result":"OK","effect":"dmFy\nIHgg*PSAx\tOw=="})", "success", "var x = 1;"},
        // An export of nothing is no export: nothing would be written but an empty file.
        {R"({"result":"OK","effect":""})", "The server returned an empty export.", ""},
        {R"({"result":"OK","effect":"*=*"})", "The server returned an empty export.", ""},
        // Blanks alone are nothing too, as they are from an exporter program: " \n\t\r\n".
        {R"({"result":"OK","effect":"IAoJDQo="})", "The server returned an empty export.", ""},
        {R"({"result":"OK","effect":"IA=="})", "The server returned an empty export.", ""},
        {R"({"result":"INVALID_EXPORTER"})", "Server doesn't support requested export target.", ""},
        {R"({"result":"ok","effect":"AA=="})", "Wrong result code.\nError while parsing server response.", ""},
        {R"({"result":"OK"})", "Can't find \"effect\" value\nError while parsing server response.", ""},
        {R"({"result":"OK","effect":null})", "Value \"effect\" has wrong type\nError while parsing server response.",
         ""},
    };
    for (const auto& c : cases) {
        ExportServerExportRequest request(nullptr, "JS", "1.0", {}, {}, false);
        EXPECT_EQ(outcomeOf(request, c.reply), c.outcome) << c.reply;
        EXPECT_EQ(std::string(request.exportedData().begin(), request.exportedData().end()), c.data) << c.reply;
    }
}

// Every parser of a reply reads it without recursion and refuses what nests too deeply, however
// deep: 150,000 levels once overflowed the stack.
TEST(ExportServerRequests, RepliesThatNestTooDeeplyFailEveryParser)
{
    WidgetTesting::ensureTestApp();
    const auto repeated = [](const std::string& part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += part;
        }
        return text;
    };
    const auto nested = [](int depth) {
        return R"({"result":"OK","auth_key":"k","effect":"AA==","x":)" + std::string(depth - 1, '[')
               + std::string(depth - 1, ']') + "}";
    };
    const QString tooDeep = "The server's reply is nested too deeply.";
    const struct {
        std::string reply;
        QString outcome; // of both requests' parsers; the connection leaves such replies to them
    } cases[] = {
        {R"({"result":)" + std::string(150000, '['), tooDeep},
        {repeated(R"({"a":)", 150000), tooDeep},
        {nested(Ple::ExportServerRequest::MaxReplyDepth), "success"},
        {nested(Ple::ExportServerRequest::MaxReplyDepth + 1), tooDeep},
    };
    for (const auto& c : cases) {
        const Ple::ExportServerConnection::CommonReply common = Ple::ExportServerConnection::readCommonReply(c.reply);
        if (c.outcome == "success") {
            EXPECT_EQ(common.kind, Ple::ExportServerConnection::CommonReply::Kind::Own);
        } else {
            EXPECT_EQ(common.kind, Ple::ExportServerConnection::CommonReply::Kind::Failure);
            EXPECT_EQ(common.message, c.outcome);
        }
        ExportServerLoginRequest login(nullptr, "u", "p", 3);
        EXPECT_EQ(outcomeOf(login, c.reply), c.outcome) << c.reply.substr(0, 80);
        ExportServerExportRequest request(nullptr, "JS", "1.0", {}, {}, false);
        EXPECT_EQ(outcomeOf(request, c.reply), c.outcome) << c.reply.substr(0, 80);
    }
}

// A reply reads into the tree rapidjson's own parser builds: values of every kind, escapes,
// members in their order, duplicates kept; text after the value, or none, is no reply.
TEST(ExportServerRequests, RepliesReadAsJsonDocuments)
{
    const struct {
        std::string text;
        bool json;
    } cases[] = {
        {R"({"result":"OK","effect":"AA==","n":[null,true,false,0,-7,4294967295,-9007199254740993,)"
         R"(18446744073709551615,1.5e300,-0.25],"s":"a\"b\\c\/d\n\u00e9\ud83d\ude00","e":{},"a":[],)"
         R"("o":{"k":{"k":[[1],[2,{"x":"y"}]]}},"d":1,"d":2})",
         true},
        {" [ \"\" , { } ] ", true},
        {"\"text\"", true},
        {"12", true},
        {std::string("{\"a\":\"b\\u0000c\"}"), true},
        {"", false},
        {"{\"a\":1} 2", false},
        {"{\"a\":1,}", false},
        {"{\"a\":\"\\x\"}", false},
        {"[1,2", false},
    };
    for (const auto& c : cases) {
        rapidjson::Document expected;
        expected.Parse(c.text.c_str(), c.text.size());
        ASSERT_EQ(!expected.HasParseError(), c.json) << c.text;
        rapidjson::Document document;
        document.SetString("untouched");
        const Ple::ExportServerRequest::JsonRead read = Ple::ExportServerRequest::readJson(c.text, document);
        if (c.json) {
            EXPECT_EQ(read, Ple::ExportServerRequest::JsonRead::Read) << c.text;
            // rapidjson compares objects by looking members up by name, which misses duplicates.
            if (!expected.IsObject()) {
                EXPECT_TRUE(document == expected) << c.text;
            } else {
                ASSERT_TRUE(document.IsObject()) << c.text;
                auto member = document.MemberBegin();
                for (auto e = expected.MemberBegin(); e != expected.MemberEnd(); ++e, ++member) {
                    ASSERT_NE(member, document.MemberEnd()) << c.text;
                    EXPECT_EQ(std::string(member->name.GetString()), e->name.GetString()) << c.text;
                    EXPECT_TRUE(member->value == e->value) << c.text;
                }
                EXPECT_EQ(member, document.MemberEnd()) << c.text;
            }
        } else {
            EXPECT_EQ(read, Ple::ExportServerRequest::JsonRead::NotJson) << c.text;
            EXPECT_TRUE(document == "untouched") << c.text;
        }
    }
}

TEST(ExportServerRequests, EffectBytesComeBackUnchangedThroughBase64)
{
    WidgetTesting::ensureTestApp();
    std::vector<uint8_t> effect;
    for (int i = 0; i < 1000; ++i) {
        effect.push_back(static_cast<uint8_t>(i * 37));
    }
    ExportServerExportRequest request(nullptr, "JS", "1.0", effect, {}, false);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(bodyOf(request))).object();
    const std::string reply = R"({"result":"OK","effect":")" + body["effect"].toString().toStdString() + "\"}";
    ASSERT_EQ(outcomeOf(request, reply), "success");
    EXPECT_EQ(request.exportedData(), effect);
}

TEST(ExportServerRequests, ServerTextsStopAtANulAndAreCut)
{
    using namespace std::string_literals;
    EXPECT_EQ(Ple::ExportServerRequest::serverText("ab\0cd"s), "ab");
    EXPECT_EQ(Ple::ExportServerRequest::serverText(std::string(5000, 'x')).size(),
              Ple::ExportServerRequest::MaxServerText);
    EXPECT_EQ(Ple::ExportServerRequest::serverText("é"), QString::fromUtf8("é"));
}

} // namespace ExportRequestsTests

// ---- The remote service's connection ----
// The remote export client against the scripted service on a loopback port: logging in on demand,
// the shared reply states, and requests that go away while they are held.

namespace ConnectionTests {

using ExportTesting::ExportService;
using ExportTesting::Outcomes;
using ExportTesting::ScriptedLoginProvider;
using Ple::ExportServerConnection;
using Ple::ExportServerExportRequest;

QJsonObject reply(const QJsonObject& json)
{
    return QJsonObject{{"json", json}};
}

QJsonObject account()
{
    return QJsonObject{{"accounts", QJsonObject{{"u", "p\"q"}}}};
}

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() { WidgetTesting::ensureTestApp(); }

    void start(QJsonObject config = account())
    {
        service = std::make_unique<ExportService>(config);
        connection = std::make_unique<ExportServerConnection>(nullptr, &provider, service->address().toStdString());
    }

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
        bool expired = false;
        QTimer limit; // wakes the loop when nothing else happens; it measures nothing
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
        limit.start(utils::testing::HangGuardMs);
        while (outcomes.list.size() < count && !expired) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return outcomes.list.size() >= count;
    }

    QObject owner;
    ScriptedLoginProvider provider;
    Outcomes outcomes;
    std::unique_ptr<ExportService> service;
    std::unique_ptr<ExportServerConnection> connection;
};

QString exportedFor(const QString& target)
{
    const QString params = R"("params": [{"name": "className", "value": "Fire"}])";
    return "ok:var exported = {" + params + R"(, "size": 2, "target": ")" + target + R"(", "version": "1.0"};)" + "\n";
}

TEST_F(ConnectionTest, RequestsHandedOverWhileLoggedOutShareOneLoginAndGoOutInOrderWithTheKeyLast)
{
    start();
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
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
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].path, "/api/export/auth");
    EXPECT_EQ(sent[0].body, R"({"request_type":"AUTH","protocol_version":"3","login":"u","password":"p\"q"})");
    QStringList targets;
    for (size_t i = 1; i < sent.size(); ++i) {
        targets.append(sent[i].json["export_target"].toString());
        EXPECT_EQ(sent[i].path, "/api/export/export_effect");
        EXPECT_EQ(sent[i].json.keys().size(), 6);
        EXPECT_TRUE(sent[i].body.endsWith(R"(,"auth_key":"key-1"})")) << sent[i].body.toStdString();
    }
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
    EXPECT_EQ(outcomes.list,
              QStringList({"User cancelled login.\nLogin failed.", "User cancelled login.\nLogin failed."}));
    EXPECT_FALSE(connection->isLoggedIn());
    // Two logins went out, no export.
    EXPECT_EQ(service->requests().size(), 2u);
}

TEST_F(ConnectionTest, ARequestHandedOverFromAFailureHandlerFailsInTheSamePassWithoutAskingAgain)
{
    start();
    auto* first = request("A");
    QObject::connect(first, &Ple::ExportServerRequest::fail, [&] { connection->sendRequest(request("B")); });
    connection->sendRequest(first);
    EXPECT_EQ(outcomes.list,
              QStringList({"User cancelled login.\nLogin failed.", "User cancelled login.\nLogin failed."}));
    EXPECT_EQ(provider.messages.size(), 1u);
}

TEST_F(ConnectionTest, SilentRequestsUseStoredCredentialsOrFailWithoutAsking)
{
    start();
    connection->sendRequest(request("A", true));
    EXPECT_EQ(outcomes.list, QStringList({"No credetials provided.\nLogin failed."}));

    provider.stored = ScriptedLoginProvider::Credentials{"u", "p\"q"};
    connection->sendRequest(request("B", true));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes.list[1], exportedFor("B"));
    EXPECT_TRUE(provider.messages.empty());
    EXPECT_EQ(provider.storedAsked, 2);
}

TEST_F(ConnectionTest, WithoutALoginProviderEveryRequestFails)
{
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
    config["export"] = QJsonObject{
        {"A", QJsonArray{reply({{"result", "INVALID_KEY"}})}},
        {"B", QJsonArray{reply({{"result", "INVALID_KEY"}}), reply({{"result", "INVALID_KEY"}})}}};
    start(config);
    provider.stored = ScriptedLoginProvider::Credentials{"u", "p\"q"};
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A")}));
    std::vector<ExportService::Request> sent = service->requests();
    ASSERT_EQ(sent.size(), 4u); // login, refused export, login, export with the new key
    EXPECT_TRUE(sent[3].body.endsWith(R"("auth_key":"key-2"})"));

    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes.list[1], "Server rejected the access key.");
    EXPECT_EQ(service->requests().size(), 7u); // refused, login, refused again
}

TEST_F(ConnectionTest, AnInvalidKeyAnsweringALoginIsALoginFailure)
{
    QJsonObject config = account();
    config["auth"] = QJsonArray{reply({{"result", "INVALID_KEY"}})};
    start(config);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("A")}));
    EXPECT_EQ(provider.messages, (std::vector<QString>{"<none>", "Server rejected the access key."}));
}

TEST_F(ConnectionTest, SharedReplyStatesFailWithTheirTexts)
{
    const QString longBody(3000, 'x');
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
    for (const auto& c : cases) {
        replies.append(c.reply);
    }
    QJsonObject config = account();
    config["export"] = QJsonObject{{"JS", replies}};
    start(config);
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    for (qsizetype i = 0; i < replies.size(); ++i) {
        connection->sendRequest(request("JS"));
        ASSERT_TRUE(waitForOutcomes(i + 1));
        EXPECT_EQ(outcomes.list[i], cases[i].failure);
    }
}

TEST_F(ConnectionTest, AnHttpErrorStatusFailsWithTheReplysErrorWithoutReadingTheBody)
{
    QJsonObject config = account();
    config["export"] = QJsonObject{
        {"JS", QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"result":"OK","effect":""})"}}}}};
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
    ExportServerConnection nowhere(nullptr, &provider, "http://127.0.0.1:1");
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p"}, boost::none};
    nowhere.sendRequest(request());
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({"User cancelled login.\nLogin failed."}));
    ASSERT_EQ(provider.messages.size(), 2u);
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
        delete std::exchange(doomed, nullptr);
    };
    connection->sendRequest(doomed);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes.list, QStringList({exportedFor("B")}));
    const std::vector<ExportService::Request> sent = service->requests();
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
    ASSERT_TRUE(service->waitForRequests(2));
    delete doomed;
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(1));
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
    ASSERT_TRUE(service->address().startsWith("https://"));
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    provider.answers.push_back(boost::none);
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_EQ(provider.messages.size(), 2u);
    EXPECT_TRUE(provider.messages[1].contains("self-signed")) << provider.messages[1].toStdString();
    EXPECT_TRUE(provider.messages[1].endsWith("\n"));
    EXPECT_EQ(outcomes.list[0], "User cancelled login.\nLogin failed.");

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromPath(certificate.certPath()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    ExportServerConnection trusted(nullptr, &provider, service->address().toStdString());
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    trusted.sendRequest(request("B"));
    const bool answered = waitForOutcomes(2);
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(outcomes.list[1], exportedFor("B"));
}

TEST_F(ConnectionTest, AReplyNestedTooDeeplyFailsTheRequest)
{
    QJsonObject config = account();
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
    const QJsonObject flood{{"flood", Ple::ReplyLimits::MaxReplyBytes + 1024 * 1024}};
    QJsonObject config = account();
    config["auth"] = QJsonArray{flood};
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
    ExportService other(account());
    const QString elsewhere = other.address() + "/api/export/export_effect";
    const auto redirect = [](int status, const QString& location) {
        return QJsonObject{{"status", status}, {"headers", QJsonObject{{"Location", location}}}};
    };
    QJsonObject config = account();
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
    const QJsonObject dripped{{"json", QJsonObject{{"result", "OK"}, {"effect", QString(200, 'A')}}}, {"drip", 0.1}};
    config["export"] = QJsonObject{{"A", QJsonArray{QJsonObject{{"hold", true}}}}, {"B", QJsonArray{dripped}}};
    start(config);
    // Logged in first, with the usual time-out.
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    connection->sendRequest(request("JS"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_TRUE(connection->isLoggedIn());

    Ple::ReplyLimits limits;
    limits.timeout = std::chrono::milliseconds(200);
    connection->setReplyLimits(limits);
    connection->sendRequest(request("A"));
    connection->sendRequest(request("B"));
    ASSERT_TRUE(waitForOutcomes(3));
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
    config["auth"] = QJsonArray{
        QJsonObject{{"json", QJsonObject{{"result", "OK"}, {"auth_key", "key-x"}, {"pad", QString(40000, ' ')}}},
                    {"trickle", trickle}}};
    config["export"] = QJsonObject{
        {"A", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "OK"}, {"effect", QString(40000, 'A')}}},
                                     {"trickle", trickle}}}}};
    start(config);
    Ple::ReplyLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    connection->setReplyLimits(limits);
    provider.answers = {ScriptedLoginProvider::Credentials{"u", "p\"q"},
                        ScriptedLoginProvider::Credentials{"u", "p\"q"}};
    connection->sendRequest(request("A"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(provider.messages, (std::vector<QString>{"<none>", late}));
    EXPECT_EQ(outcomes.list, QStringList({late}));
}

} // namespace ConnectionTests

// ---- Replies into a slowed event loop ----
// Every client of the network (the export service's exports and logins, the update check and the
// update download) against a flood without end, sent as fast as the loopback allows, into an event
// loop that stops for long stretches as it does on a loaded machine: however long it stops, the
// editor holds no more of a reply than its bound, and the user is told that the reply is too large.

namespace SlowedLoopTests {

using ConnectionTests::account;
using ExportTesting::ExportService;
using ExportTesting::Outcomes;
using ExportTesting::ScriptedLoginProvider;

// The bound of every reply here.
constexpr qint64 Bound = qint64(2) << 20;
// How far the flood runs ahead while the loop stops, unless the editor stops taking it.
constexpr qint64 Burst = qint64(128) << 20;
// How much more of the flood the loop runs for between two stops.
constexpr qint64 Run = Bound / 2;

Ple::ReplyLimits limits()
{
    Ple::ReplyLimits bounded;
    bounded.maxBytes = Bound;
    return bounded;
}

// The most the editor may take off its sockets while its loop stands: the bound, and what the
// network layer's one reading of a socket brings (it empties the socket's receive queue, whose
// largest size the system sets, however little of it it passes on).
qint64 takenAtMost()
{
    QFile file("/proc/sys/net/ipv4/tcp_rmem");
    const QList<QByteArray> sizes = file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ')
                                                                   : QList<QByteArray>();
    return Bound + (sizes.size() > 2 ? sizes[2].toLongLong() : 0);
}

struct Slowed {
    qint64 mostTaken = 0; // the most the editor took off its sockets while the loop stood
    int stops = 0;
    QString told; // what the client told the user
};

// Runs the event loop until told gives a text, stopping it as the flood's body begins and each time
// the flood has gone Run bytes further: the thread then stays busy until the flood has sent Burst
// bytes more, or stalls because nothing takes it.
Slowed runSlowed(ExportService& service, const std::function<QString()>& told)
{
    Slowed result;
    const auto over = [&](qint64 sent) {
        const ExportService::Flood flood = service.flood();
        return !told().isEmpty() || flood.sent >= sent || flood.ended;
    };
    bool running = QTest::qWaitFor([&] { return !told().isEmpty() || service.flood().waiting; }, 30000);
    // An editor that has taken more would go on until its memory runs out.
    while (running && told().isEmpty() && result.mostTaken <= takenAtMost()) {
        const qint64 before = service.floodTaken();
        service.holdUntilSent(service.flood().sent + Burst);
        result.mostTaken = std::max(result.mostTaken, service.floodTaken() - before);
        ++result.stops;
        // The loop handles what came while it stood, then runs on.
        QCoreApplication::processEvents();
        const qint64 from = service.flood().sent;
        running = QTest::qWaitFor([&] { return over(from + Run); }, 30000);
    }
    result.told = told();
    return result;
}

QJsonObject redirect(const QString& location)
{
    return QJsonObject{{"status", 307}, {"headers", QJsonObject{{"Location", location}}}};
}

Slowed exportInto(const QJsonArray& replies)
{
    QJsonObject config = account();
    config["export"] = QJsonObject{{"JS", replies}};
    ExportService service(config);
    ScriptedLoginProvider provider;
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    Ple::ExportServerConnection connection(nullptr, &provider, service.address().toStdString());
    connection.setReplyLimits(limits());
    QObject owner;
    Outcomes outcomes;
    auto* request = new Ple::ExportServerExportRequest(&owner, "JS", "1.0", {'f', 'x'}, {}, false);
    outcomes.watch(request);
    connection.sendRequest(request);
    return runSlowed(service, [&] { return outcomes.list.value(0); });
}

Slowed loginInto(const QJsonArray& replies)
{
    QJsonObject config = account();
    config["auth"] = replies;
    ExportService service(config);
    ScriptedLoginProvider provider;
    provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p\"q"});
    Ple::ExportServerConnection connection(nullptr, &provider, service.address().toStdString());
    connection.setReplyLimits(limits());
    QObject owner;
    connection.sendRequest(new Ple::ExportServerExportRequest(&owner, "JS", "1.0", {'f', 'x'}, {}, false));
    // The failed login asks again, with its reason.
    return runSlowed(service, [&] { return provider.messages.size() > 1 ? provider.messages[1] : QString(); });
}

Slowed updateCheckInto(const QJsonArray& replies)
{
    QJsonObject config;
    config["get"] = QJsonObject{{"/api/editor/latest-version", replies}};
    ExportService service(config);
    Ple::UpdateChecker checker(nullptr, "1.4.11-linux", service.address(), "LINUX");
    checker.setReplyLimits(limits());
    QString failed;
    QObject::connect(&checker, &Ple::UpdateChecker::checkFailed, [&failed](const QString& error) { failed = error; });
    checker.checkForUpdates();
    return runSlowed(service, [&] { return failed; });
}

Slowed updateDownloadInto(const QJsonArray& replies)
{
    QJsonObject config;
    config["get"] = QJsonObject{{"/u.zip", QJsonArray{replies.first()}}, {"/moved.zip", QJsonArray{replies.last()}}};
    ExportService service(config);
    // The download goes to the update cache of a data folder of the test's.
    QtTestFiles::TemporaryDir dir;
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    const auto restoreData = qScopeGuard([&] {
        if (hadData) {
            qputenv("XDG_DATA_HOME", previousData);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    });
    Ple::UpdateDownloader downloader(nullptr);
    downloader.setLargestArchive(Bound);
    QString failed;
    QObject::connect(&downloader, &Ple::UpdateDownloader::downloadFailed,
                     [&failed](const QString& error) { failed = error; });
    downloader.download(service.address() + "/u.zip", "u.zip", QString(64, 'a'));
    return runSlowed(service, [&] { return failed; });
}

TEST(SlowedLoop, EveryReplyStaysWithinItsBoundHoweverLongTheLoopStops)
{
    const QJsonObject flood{{"flood", -1}, {"report", true}};
    QJsonObject chunked = flood;
    chunked["chunked"] = true;
    const struct {
        const char* client;
        Slowed (*run)(const QJsonArray& replies);
        QJsonArray replies;
    } cases[] = {
        {"export, chunked", exportInto, {chunked}},
        {"export", exportInto, {flood}},
        {"export, redirected", exportInto, {redirect("/api/export/export_effect?moved"), chunked}},
        {"login, chunked", loginInto, {chunked}},
        {"update check, chunked", updateCheckInto, {chunked}},
        {"update download", updateDownloadInto, {flood}},
        {"update download, redirected", updateDownloadInto, {redirect("/moved.zip"), flood}},
    };
    WidgetTesting::ensureTestApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        const Slowed slowed = c.run(c.replies);
        EXPECT_EQ(slowed.told, "The server's reply is too large.");
        EXPECT_GE(slowed.stops, 1) << "the loop stopped while the flood ran";
        EXPECT_LE(slowed.mostTaken, takenAtMost()) << "taken in while the loop stood";
    }
}

} // namespace SlowedLoopTests

// ---- Logins kept in the settings ----
// The settings login provider and its dialog, answered as a user answers them.

namespace LoginProviderTests {

using ExportTesting::LoginAnswers;
using Answer = ExportTesting::LoginAnswers::Answer;

class LoginProviderTest : public ::testing::Test {
protected:
    LoginProviderTest()
    {
        WidgetTesting::ensureTestApp();
        settings = QtTestFiles::iniSettings(dir.filePath("config.ini"));
        provider = std::make_unique<Ple::EditorSettingsLoginProvider>(nullptr, settings.get());
        QObject::connect(provider.get(), &Ple::ExportServerLoginProvider::success,
                         [this](const std::string& l, const std::string& p) {
                             outcome = "success " + QString::fromStdString(l) + "/" + QString::fromStdString(p);
                         });
        QObject::connect(provider.get(), &Ple::ExportServerLoginProvider::fail,
                         [this](const QString& m) { outcome = "fail " + m; });
    }

    // Asks, answering the dialog (when one shows) with the answer; what the provider said.
    QString ask(boost::optional<QString> message = boost::none, boost::optional<Answer> answer = boost::none)
    {
        outcome.clear();
        if (answer) {
            answers.add(*answer);
        }
        provider->requestCredentials(message);
        return outcome;
    }

    void store(const QString& key, const QVariant& value) { settings->setValue("export_login/" + key, value); }
    QStringList storedKeys()
    {
        settings->beginGroup("export_login");
        QStringList keys = settings->childKeys();
        settings->endGroup();
        keys.sort();
        return keys;
    }

    QtTestFiles::TemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::EditorSettingsLoginProvider> provider;
    LoginAnswers answers;
    QString outcome;
};

TEST_F(LoginProviderTest, NothingStoredOpensAnEmptyDialogWhoseAnswerIsStored)
{
    Answer answer;
    answer.login = "u";
    answer.password = "p\"q";
    EXPECT_EQ(ask(boost::none, answer), "success u/p\"q");
    ASSERT_EQ(answers.shown.size(), 1u);
    const LoginAnswers::Shown& shown = answers.shown[0];
    EXPECT_EQ(shown.title, "Account login");
    EXPECT_EQ(shown.login, "");
    EXPECT_EQ(shown.password, "");
    EXPECT_TRUE(shown.savePassword);
    EXPECT_EQ(shown.focus, "login");
    EXPECT_EQ(shown.error, "");
    EXPECT_EQ(shown.minimumWidth, 300);
    EXPECT_EQ(storedKeys(), QStringList({"login", "password", "savePass"}));
    EXPECT_EQ(settings->value("export_login/password").toString(), "p\"q");

    // Stored now: no dialog, the stored values at once.
    EXPECT_EQ(ask(), "success u/p\"q");
    EXPECT_EQ(answers.shown.size(), 1u);

    // The saved password leaves the settings file readable by its owner only.
    EXPECT_EQ(QFile::permissions(settings->fileName()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(LoginProviderTest, WithoutSavingThePasswordOnlyTheLoginIsKeptAndTheNextDialogAsksForThePassword)
{
    store("password", "old");
    Answer answer;
    answer.login = "u";
    answer.password = "secret";
    answer.savePassword = false;
    EXPECT_EQ(ask(boost::none, answer), "success u/secret");
    EXPECT_EQ(storedKeys(), QStringList({"login", "savePass"}));
    EXPECT_FALSE(settings->value("export_login/savePass").toBool());

    Answer again;
    again.password = "secret2";
    EXPECT_EQ(ask(boost::none, again), "success u/secret2");
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[1].login, "u");
    EXPECT_EQ(answers.shown[1].password, "");
    EXPECT_FALSE(answers.shown[1].savePassword);
    EXPECT_EQ(answers.shown[1].focus, "password");

    std::string login = "x";
    std::string password = "y";
    EXPECT_TRUE(provider->storedCredentials(login, password));
    EXPECT_EQ(login, "u");
    EXPECT_EQ(password, "");
}

TEST_F(LoginProviderTest, AFailedLoginShowsItsReasonInRedOverTheStoredValues)
{
    store("login", "u");
    store("password", "p");
    Answer answer;
    answer.password = "p2";
    EXPECT_EQ(ask(QString("Can't <authenticate>.\nLogin failed & more"), answer), "success u/p2");
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].error,
              "<font color='red'>Can't &lt;authenticate&gt;.<br>Login failed &amp; more</font>");
    EXPECT_EQ(answers.shown[0].login, "u");
    EXPECT_EQ(answers.shown[0].password, "p");
    EXPECT_EQ(answers.shown[0].focus, "password");
    EXPECT_TRUE(answers.shown[0].passwordSelected);
}

TEST_F(LoginProviderTest, CancellingInAnyWayFailsAndChangesNothing)
{
    store("login", "u");
    for (const Answer::How how : {Answer::How::Buttons, Answer::How::Escape, Answer::How::CloseWindow}) {
        Answer answer;
        answer.accept = false;
        answer.how = how;
        answer.password = "typed";
        EXPECT_EQ(ask(boost::none, answer), "fail User cancelled login.");
        EXPECT_EQ(storedKeys(), QStringList({"login"}));
    }
    EXPECT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.unanswered, 0);
}

TEST_F(LoginProviderTest, ForgettingRemovesTheGroupAndTheNextDialogStartsEmpty)
{
    store("login", "u");
    store("password", "p");
    store("savePass", false);
    provider->forgetCredentials();
    EXPECT_TRUE(storedKeys().isEmpty());
    QtTestFiles::IniSettings reread(settings->fileName());
    EXPECT_FALSE(reread.contains("export_login/login"));

    std::string login;
    std::string password;
    EXPECT_FALSE(provider->storedCredentials(login, password));
    Answer answer;
    answer.login = "v";
    answer.password = "";
    EXPECT_EQ(ask(boost::none, answer), "success v/");
    EXPECT_EQ(answers.shown[0].login, "");
    EXPECT_TRUE(answers.shown[0].savePassword);
}

TEST_F(LoginProviderTest, WithoutItsSettingsObjectEveryRequestFails)
{
    settings.reset();
    EXPECT_EQ(ask(), "fail Settings credentials source is not provided.");
    std::string login;
    std::string password;
    EXPECT_FALSE(provider->storedCredentials(login, password));
    provider->forgetCredentials();

    Ple::EditorSettingsLoginProvider none(nullptr, nullptr);
    QString failure;
    QObject::connect(&none, &Ple::ExportServerLoginProvider::fail, [&](const QString& m) { failure = m; });
    none.requestCredentials(boost::none);
    EXPECT_EQ(failure, "Settings credentials source is not provided.");
}

TEST_F(LoginProviderTest, TheDialogsButtonsActWhenPressedDown)
{
    Ple::ModalDialog::LoginPassword dialog(nullptr, std::string("u"), boost::none, true, boost::none);
    auto* login = dialog.findChild<QPushButton*>("loginButton");
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(login && cancel);
    EXPECT_EQ(login->text(), "Login");
    EXPECT_EQ(cancel->text(), "Cancel");
    dialog.show();
    Q_EMIT login->pressed();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.show();
    Q_EMIT cancel->pressed();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.login(), "u");
    EXPECT_EQ(dialog.password(), "");
    EXPECT_TRUE(dialog.savePassword());
}

// A failed login shown in the dialog is told to a screen reader as every failure is.
TEST_F(LoginProviderTest, TheDialogTellsTheFailureItShows)
{
    WidgetTesting::BusRecorder bus;
    Ple::ModalDialog::LoginPassword dialog(nullptr, std::string("u"), boost::none, false,
                                           QStringLiteral("Can't authenticate. Wrong login or password."));
    auto* error = dialog.findChild<QLabel*>("error");
    ASSERT_TRUE(error);
    dialog.show();
    const auto told = [&] {
        return std::any_of(bus.events().begin(), bus.events().end(), [error](const WidgetTesting::BusRecorder::Event& e) {
            return e.type == QAccessible::Alert && e.object == error
                   && e.description == "Can't authenticate. Wrong login or password.";
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(told, utils::testing::HangGuardMs)) << bus.dump().toStdString();
}

} // namespace LoginProviderTests

// ---- The export queue ----
// The queue without a window: each step it shows its host, in order; the questions it asks, each
// once in a run, with the answers kept; its long work stopped by the host.

namespace ExportQueueTests {

namespace fs = boost::filesystem;
using ExportTesting::Js;
using ExportTesting::Text;
using Ple::ExportQueue;
using Ple::ExportQueueItem;

class ExportQueueTest : public ::testing::Test {
protected:
    ExportQueueTest() { WidgetTesting::ensureTestApp(); }

    // Makes the queue over the project's program folder, without a remote service, and starts it.
    ExportQueue& start(std::vector<ExportQueueItem> items, Ple::CommandConfirmations* confirmations = nullptr)
    {
        host.log.clear();
        queue = std::make_unique<ExportQueue>(host, nullptr, *fx.project, std::move(items), fx.programDir(),
                                              confirmations);
        queue->start();
        return *queue;
    }

    ExportTesting::ExportProject fx;
    ExportTesting::RecordingQueueHost host;
    std::unique_ptr<ExportQueue> queue;
};

TEST_F(ExportQueueTest, EachStepIsShownToTheHostInOrder)
{
    const fs::path fire = fx.addEffect("fire", "fx");
    const fs::path smoke = fx.addEffect("smoke");
    fx.addProgram(Text, "x", 0, "careful\n");
    start({{Text, fire}, {"Nope.v9", smoke}, {Text, fx.dir / "particles" / "gone.cved"}, {Text, smoke}});
    EXPECT_EQ(host.log, QStringList({"progress 0/0 of 4", "status fx/fire.cved"}));
    EXPECT_TRUE(queue->isProgramRunning());
    ASSERT_TRUE(ExportTesting::finishRun(*queue));
    EXPECT_EQ(host.log, QStringList({
                            "progress 0/0 of 4",
                            "status fx/fire.cved",
                            "message fire.cved: careful",
                            "progress 1/0 of 4",
                            "status smoke.cved",
                            "message smoke.cved: Unknown export target.",
                            "progress 1/1 of 4",
                            "message gone.cved: Try to refresh the project.",
                            "progress 1/2 of 4",
                            "status smoke.cved",
                            "result handled",
                            "message smoke.cved: careful",
                            "progress 2/2 of 4",
                            "progress 2/2 of 4",
                            "finished",
                            "result handled",
                        }));
    EXPECT_EQ(queue->written(), 2);
    EXPECT_EQ(queue->failed(), 2);
    EXPECT_TRUE(queue->hadErrors());
    EXPECT_TRUE(queue->hadNotes());
    EXPECT_FALSE(queue->hadNothingToExport());
    EXPECT_TRUE(queue->items().empty());
    EXPECT_TRUE(QString::fromStdString(fx.exported(Text, smoke)).endsWith("\n\nx"));
}

// An item whose program cannot run and that has no service to ask fails inside its own start; the
// run goes on from there and finishes once.
TEST_F(ExportQueueTest, WithoutAProgramOrAServiceEachItemFailsAndTheRunFinishesOnce)
{
    const fs::path fire = fx.addEffect("fire");
    start({{Text, fire}, {Js, fire}});
    const QString none = "message fire.cved: No remote export service is available.";
    EXPECT_EQ(host.log, QStringList({"progress 0/0 of 2", "status fire.cved", none, "progress 0/1 of 2",
                                     "status fire.cved", none, "progress 0/2 of 2", "progress 0/2 of 2", "finished"}));
    EXPECT_TRUE(queue->isFinished());
    EXPECT_EQ(queue->failed(), 2);
}

// A folder outside the project, a file the export did not write and the project's command are
// each asked once in a run, from the queue's thread also where the texture copy's thread needs
// the answer; "Yes to All" answers every later file; what the user confirmed is kept for the
// project, a command declined is asked again in the next run.
TEST_F(ExportQueueTest, QuestionsAreAskedOnceEachInARunAndConfirmationsKept)
{
    const fs::path outside = fx.dir.path().parent_path() / (fx.dir.path().filename().string() + "_outside");
    const auto removeOutside = qScopeGuard([&outside] { TestFiles::removeAll(outside); });
    const fs::path fire = fx.addEffect("fire");
    const fs::path smoke = fx.addEffect("smoke");
    fx.addProgram(Text, "x");
    auto* settings = dynamic_cast<Plm::CommonFileExportSettings*>(fx.project->settings().findExportSettings(Text));
    settings->setExportPath("../" + outside.filename().string());
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("export_tex");
    settings->setPostExportCmdEnabled(true);
    settings->setPostExportCmd("sh post.sh");
    PlmTest::writeFile(fx.dir / "post.sh", "echo ran >> post.log\n");
    PlmTest::writeFile(fx.project->settings().texturesDir() / "default.png", "DEFAULT");
    PlmTest::writeFile(fx.dir / "export_tex" / "default.png", "USER");
    PlmTest::writeFile(outside / "fire.txt", "the user's");
    PlmTest::writeFile(outside / "smoke.txt", "the user's too");
    QtTestFiles::IniSettings user(QString::fromStdString((fx.dir / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    const QString projectFile = QString::fromStdString(fx.project->path().string());
    const QString folder = QString::fromStdString(outside.string());

    host.folderAnswers = {true};
    host.commandAnswers = {false};
    host.replaceAnswers = {Ple::ExportQueueHost::Replace::YesToAll};
    start({{Text, fire}, {Text, smoke}}, &confirmations);
    ASSERT_TRUE(ExportTesting::finishRun(*queue));
    EXPECT_EQ(host.lines("folder?") + host.lines("replace?") + host.lines("command?"),
              QStringList({"folder? " + folder, "replace? " + folder + "/fire.txt", "command? sh post.sh"}));
    EXPECT_EQ(host.lines("status Copying texture 1 of 1: default.png").size(), 2) << host.log.join('\n').toStdString();
    const QString notRun = "The post-export command \"sh post.sh\" was not run: it is not confirmed for this project.";
    EXPECT_EQ(host.lines("message"), QStringList({"message fire.cved: " + notRun, "message smoke.cved: " + notRun}));
    EXPECT_EQ(PlmTest::readFile(fx.dir / "export_tex" / "default.png"), "DEFAULT");
    EXPECT_FALSE(fx.project->exportHandlers().at(Text)->isExportOutdated(*fx.handler(smoke)));
    EXPECT_FALSE(fs::exists(fx.dir / "post.log"));
    EXPECT_TRUE(confirmations.isFolderConfirmed(projectFile, folder));
    EXPECT_FALSE(confirmations.isConfirmed(projectFile, "sh post.sh"));

    // The next run: the folder is confirmed and the files are earlier exports; the command is asked
    // again, once, and kept once allowed.
    host.commandAnswers = {true};
    start({{Text, fire}, {Text, smoke}}, &confirmations);
    ASSERT_TRUE(ExportTesting::finishRun(*queue));
    EXPECT_EQ(host.lines("folder?") + host.lines("replace?") + host.lines("command?"),
              QStringList({"command? sh post.sh"}));
    EXPECT_FALSE(queue->hadErrors()) << host.log.join('\n').toStdString();
    EXPECT_EQ(PlmTest::readFile(fx.dir / "post.log"), "ran\nran\n");
    EXPECT_TRUE(confirmations.isConfirmed(projectFile, "sh post.sh"));
}

// The post-export command runs on a thread beside the event loop: the host is told it runs, and
// stops it (with what it started) from there.
TEST_F(ExportQueueTest, TheHostStopsTheLongWork)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    auto* js = fx.project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    const std::string command = "sh -c \"sleep 1000 & sleep 1000\"";
    js->setPostExportCmdEnabled(true);
    js->setPostExportCmd(command);
    QtTestFiles::IniSettings user(QString::fromStdString((fx.dir / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    confirmations.confirm(QString::fromStdString(fx.project->path().string()), QString::fromStdString(command));
    bool runningWhenTold = false;
    host.onStatus = [&](const QString& text) {
        if (text == "Running the post-export command") {
            runningWhenTold = queue->isLongWorkRunning();
            queue->stopLongWork();
        }
    };
    start({{Js, fire}}, &confirmations);
    ASSERT_TRUE(ExportTesting::finishRun(*queue));
    EXPECT_TRUE(runningWhenTold);
    EXPECT_FALSE(queue->isLongWorkRunning());
    const QStringList messages = host.lines("message");
    ASSERT_EQ(messages.size(), 1) << host.log.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("message fire.cved: The post-export command \"" + QString::fromStdString(command)
                                       + "\" was stopped."))
        << messages[0].toStdString();
    EXPECT_EQ(queue->written(), 1) << "the export itself is written";
}

} // namespace ExportQueueTests

// ---- The export dialog ----
// The export dialog over a real project: local exporter programs (shell scripts), the scripted
// remote service, failures in the console, closing.

namespace ExportDialogTests {

namespace fs = boost::filesystem;

using ExportTesting::ExportService;
using ExportTesting::Js;
using ExportTesting::ScriptedLoginProvider;
using ExportTesting::Text;
using ExportTesting::WaitMs;
using Ple::ExportDialog;
using Ple::ExportQueue;
using Ple::ExportQueueItem;

// True once the process has ended: no such process, or one that only waits to be reaped.
bool hasEnded(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

class ExportDialogTest : public ::testing::Test {
protected:
    ExportDialogTest() { WidgetTesting::ensureTestApp(); }

    void startService(QJsonObject config = {})
    {
        config["accounts"] = QJsonObject{{"u", "p"}};
        service = std::make_unique<ExportService>(config);
        connection = std::make_unique<Ple::ExportServerConnection>(nullptr, &provider,
                                                                   service->address().toStdString());
        provider.answers.push_back(ScriptedLoginProvider::Credentials{"u", "p"});
    }

    // Makes the dialog, which starts the first item, and records the progress bar from then on.
    ExportDialog& open(std::vector<ExportQueueItem> queue) { return open(std::move(queue), fx.programDir()); }
    ExportDialog& open(std::vector<ExportQueueItem> queue, const Ple::ExporterPrograms& programs,
                       Ple::CommandConfirmations* confirmations = nullptr)
    {
        dialog = std::make_unique<ExportDialog>(nullptr, connection.get(), *fx.project, std::move(queue), programs,
                                                confirmations);
        QObject::connect(child<QProgressBar>("progress"), &QProgressBar::valueChanged,
                         [this](int value) { progress.append(value); });
        progress.append(child<QProgressBar>("progress")->value());
        return *dialog;
    }

    template <class T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(name);
    }
    QString status() const { return child<QLabel>("labelStatus")->text(); }
    QString button() const { return child<QPushButton>("buttonCancel")->text(); }
    QString console() const { return child<QTextEdit>("console")->toPlainText(); }
    // The progress bar's text.
    QString bar() const { return child<QProgressBar>("progress")->text(); }
    bool consoleShown() const { return !child<QTextEdit>("console")->isHidden(); }

    // The dialog's running single-shot timers of the interval, its queue's among them.
    QList<QTimer*> timers(int interval) const { return ExportTesting::runningTimers(*dialog, interval); }
    // Waits for the exporter program of the front item, when one runs, to end.
    void waitForProgram() const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isProgramRunning(); }, WaitMs));
    }
    // Fires the pending local result, once its program has ended; false when there is none.
    bool fireResult() { return ExportTesting::fireResult(dialog->exportQueue()); }
    // Fires local results until the queue is done or waits for the service.
    void fireResults() { ExportTesting::fireResults(dialog->exportQueue()); }
    // Fires local results until the run has ended.
    bool finishRun() { return ExportTesting::finishRun(dialog->exportQueue()); }
    bool isOutdated(const std::string& targetId, const fs::path& effect) const
    {
        return fx.project->exportHandlers().at(targetId)->isExportOutdated(*fx.handler(effect));
    }
    // Fires the closing timer and lets the queued close arrive; whether the dialog accepted.
    bool fireClose()
    {
        dialog->show();
        const QList<QTimer*> pending = timers(ExportDialog::CloseDelayMs);
        for (QTimer* timer : pending) {
            WidgetTesting::fireTimers(timer, ExportDialog::CloseDelayMs);
        }
        QCoreApplication::processEvents();
        return !pending.isEmpty() && dialog->result() == QDialog::Accepted && !dialog->isVisible();
    }

    std::string header(const fs::path& effect, const std::string& exporter) const
    {
        return "// " + boost::uuids::to_string(fx.handler(effect)->exportRevision()) + " " + exporter + "\n\n";
    }

    ExportTesting::ExportProject fx;
    ScriptedLoginProvider provider;
    std::unique_ptr<ExportService> service;
    std::unique_ptr<Ple::ExportServerConnection> connection;
    std::unique_ptr<ExportDialog> dialog;
    QList<int> progress;
};

TEST_F(ExportDialogTest, LocalProgramsExportEveryItemAndTheDialogClosesItself)
{
    const fs::path fire = fx.addEffect("fire", "fx");
    const fs::path smoke = fx.addEffect("smoke");
    fx.addProgram("Test.text", "line 1\r\nline 2\rX\n");
    open({{Text, fire}, {Text, smoke}, {Text, fire}});
    EXPECT_EQ(dialog->windowTitle(), "Exporting files...");
    EXPECT_EQ(status(), "fx/fire.cved");
    // The form's placeholder texts never show.
    EXPECT_EQ(button(), "Close");
    EXPECT_FALSE(consoleShown());
    // Each text is handed on a second after its program ended, one item after the other.
    EXPECT_EQ(fx.exported(Text, fire), "");
    waitForProgram();
    EXPECT_EQ(timers(ExportQueue::ResultDelayMs).size(), 1);
    ASSERT_TRUE(fireResult());
    EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "line 1\nline 2X\n");
    EXPECT_EQ(status(), "smoke.cved");
    fireResults();
    EXPECT_EQ(fx.exported(Text, smoke), header(smoke, "TEST 1.1") + "line 1\nline 2X\n");
    EXPECT_EQ(progress, QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(bar(), "3 of 3 written");
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_FALSE(dialog->hadErrors());
    EXPECT_EQ(status(), "");
    EXPECT_EQ(button(), "Close");

    // Each call got a fresh temporary file with the effect's bytes, gone afterwards.
    const auto calls = fx.calls("Test.text");
    ASSERT_EQ(calls.size(), 3u);
    const QRegularExpression temp("^--effect=" + QRegularExpression::escape(QDir::tempPath())
                                  + "/[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}$");
    QStringList temps;
    for (size_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i].first.size(), 1);
        EXPECT_TRUE(temp.match(calls[i].first[0]).hasMatch()) << calls[i].first[0].toStdString();
        EXPECT_FALSE(QFile::exists(calls[i].first[0].mid(9)));
        temps.append(calls[i].first[0]);
        const fs::path& effect = i == 1 ? smoke : fire;
        // The bytes of the unchanged effect are its file's.
        EXPECT_TRUE(calls[i].second == PlmTest::readFile(effect)) << i;
        EXPECT_FALSE(calls[i].second.empty());
    }
    temps.removeDuplicates();
    EXPECT_EQ(temps.size(), 3);

    EXPECT_TRUE(fireClose());
}

TEST_F(ExportDialogTest, ProgramArgumentsAreTheTargetsParametersAsGiven)
{
    const fs::path fire = fx.addEffect("fire big", "fx");
    auto* js = fx.project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    js->setCapacityScale(50);
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    open({{Js, fire}});
    fireResults();
    const auto calls = fx.calls("js.v1_0.exporter");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].first.size(), 3);
    EXPECT_EQ(calls[0].first[1], "--className=fx_fire_big");
    EXPECT_EQ(calls[0].first[2], "--capacityScale=50");
    EXPECT_EQ(fx.exported(Js, fire), header(fire, "JS 1.0") + "var a = 1;\n");
}

// A program that is missing, or is no program, leaves the item to the service, whose answer is
// handed on at once; the JavaScript file written from it is valid.
TEST_F(ExportDialogTest, ProgramsThatCannotRunLeaveTheItemToTheService)
{
    startService();
    const fs::path fire = fx.addEffect("fire", "fx");
    // Not executable; and one whose interpreter is not there, which fails once started.
    PlmTest::writeFile(fx.dir / "my programs" / "Test.text", "#!/bin/sh\necho dropped\n");
    PlmTest::writeFile(fx.dir / "my programs" / "js.v1_0.exporter", "#!/no/such/interpreter\n");
    TestFiles::setPermissions(fx.dir / "my programs" / "js.v1_0.exporter", std::filesystem::perms::owner_all);
    open({{Text, fire}, {Js, fire}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, WaitMs));
    EXPECT_FALSE(dialog->hadErrors()) << console().toStdString();
    EXPECT_TRUE(timers(ExportQueue::ResultDelayMs).isEmpty());

    const std::vector<ExportService::Request> sent = service->requests();
    ASSERT_EQ(sent.size(), 3u);
    const QByteArray effect = QByteArray::fromStdString(PlmTest::readFile(fire)).toBase64();
    ASSERT_FALSE(effect.isEmpty());
    EXPECT_EQ(sent[1].json["export_target"].toString(), "TEST");
    EXPECT_EQ(sent[1].json["export_target_version"].toString(), "1.1");
    EXPECT_FALSE(sent[1].json.contains("params"));
    EXPECT_TRUE(sent[1].json["effect"].toString().toLatin1() == effect);
    EXPECT_EQ(sent[2].json["export_target"].toString(), "JS");
    EXPECT_EQ(sent[2].json["params"].toArray(), QJsonArray({QJsonObject{{"name", "className"}, {"value", "fx_fire"}}}));
    EXPECT_NE(fx.exported(Text, fire).find("\"target\": \"TEST\""), std::string::npos);

    QProcess node;
    node.start(NODE_PROGRAM, {"--check", QString::fromStdString(fx.exportedPath(Js, fire).string())});
    ASSERT_TRUE(node.waitForFinished(60000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    EXPECT_TRUE(fireClose());
}

TEST_F(ExportDialogTest, EveryFailureIsListedAndTheDialogStaysOpen)
{
    QJsonObject config;
    config["export"] = QJsonObject{
        {"TEST", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "UNKNOWN"}, {"message", "<b>boom</b>"}}}}}}};
    startService(config);
    const fs::path fire = fx.addEffect("fire", "fx");
    const fs::path broken = fx.addEffect("broken <1>");
    const fs::path blocked = fx.addEffect("blocked");
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    // A damaged file: loading it fails.
    fx.handler(broken)->unload();
    std::string bytes = PlmTest::readFile(broken);
    PlmTest::writeFile(broken, bytes.substr(0, bytes.size() / 2));
    // The JavaScript export path is a file: the export handler cannot make its folder.
    PlmTest::writeFile(fx.dir / "export_js", "in the way");

    open({{Text, fx.dir / "particles" / "gone.cved"}, {"Nope.v9", fire}, {Text, broken}, {Text, fire}, {Js, blocked}});
    fireResults();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, utils::testing::HangGuardMs));
    fireResults();
    EXPECT_TRUE(dialog->hadErrors());
    EXPECT_TRUE(consoleShown());
    const QStringList lines = console().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10) << console().toStdString();
    EXPECT_EQ(lines[0], "gone.cved:");
    EXPECT_EQ(lines[1], "Try to refresh the project.");
    EXPECT_EQ(lines[2], "fire.cved:");
    EXPECT_EQ(lines[3], "Unknown export target.");
    EXPECT_EQ(lines[4], "broken <1>.cved:");
    EXPECT_EQ(lines[5], "Can't load the file.");
    EXPECT_EQ(lines[6], "fire.cved:");
    EXPECT_EQ(lines[7], "Server returned an error: <b>boom</b>");
    EXPECT_EQ(lines[8], "blocked.cved:");
    EXPECT_TRUE(lines[9].startsWith("Cannot create directory")) << lines[9].toStdString();
    EXPECT_TRUE(child<QTextEdit>("console")->toHtml().contains("font-weight"));
    EXPECT_EQ(progress.last(), 0);
    EXPECT_EQ(bar(), "0 of 5 written, 5 failed");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(button(), "Close");
    EXPECT_TRUE(timers(ExportDialog::CloseDelayMs).isEmpty());
    EXPECT_FALSE(fireClose());
    // The user closes it.
    dialog->show();
    QTest::mousePress(child<QPushButton>("buttonCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ExportDialogTest, ACloseRequestWaitsForThePendingResultAndASecondOneClosesAtOnce)
{
    const fs::path fire = fx.addEffect("fire", "fx");
    fx.addProgram("Test.text", "x");
    open({{Text, fire}, {Text, fire}});
    dialog->show();
    // The window's close button, and Escape, only note the request.
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(status(), "Waiting for fx/fire.cved finished.");
    EXPECT_EQ(button(), "Close anyway");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Escape counts as the second request: the dialog closes.
    EXPECT_FALSE(dialog->isVisible());

    // Otherwise it closes once the next exported text has been handed over.
    open({{Text, fire}, {Text, fire}});
    dialog->show();
    QTest::mousePress(child<QPushButton>("buttonCancel"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(button(), "Close anyway");
    ASSERT_TRUE(fireResult());
    EXPECT_FALSE(dialog->isVisible());
    // The second item had started and stays pending in the closed dialog.
    EXPECT_EQ(dialog->queue().size(), 1u);
}

TEST_F(ExportDialogTest, ARemoteFailureAfterACloseRequestGoesOnWithTheQueue)
{
    QJsonObject config;
    config["export"] = QJsonObject{{"TEST", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "UNKNOWN"}}}}}}};
    startService(config);
    const fs::path fire = fx.addEffect("fire");
    open({{Text, fire}, {Js, fire}});
    dialog->show();
    QTest::mousePress(child<QPushButton>("buttonCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console().isEmpty(); }, utils::testing::HangGuardMs));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(console(), "fire.cved:\nUnknown error on the server.\n");
    // The next item's text closes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, utils::testing::HangGuardMs));
    EXPECT_NE(fx.exported(Js, fire), "");
}

TEST_F(ExportDialogTest, ACancelledLoginFailsEveryRemainingItemWithoutAskingAgain)
{
    startService();
    provider.answers = {boost::none};
    const fs::path a = fx.addEffect("a");
    const fs::path b = fx.addEffect("b");
    open({{Js, a}, {Text, a}, {Js, b}});
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(console(),
              "a.cved:\nUser cancelled login.\nLogin failed.\n\na.cved:\nUser cancelled login.\nLogin failed.\n\n"
              "b.cved:\nUser cancelled login.\nLogin failed.\n");
    EXPECT_EQ(provider.messages.size(), 1u);
    EXPECT_TRUE(service->requests().empty());
}

// A run over nothing says so, on screen and to a screen reader, and waits for Close: closing by
// itself it would look like a run that wrote everything.
TEST_F(ExportDialogTest, AnEmptyQueueFinishesAtOnceSaysThatNothingWasExportedAndStaysOpen)
{
    open({});
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_TRUE(dialog->hadNothingToExport());
    EXPECT_EQ(child<QProgressBar>("progress")->value(), child<QProgressBar>("progress")->maximum());
    EXPECT_EQ(bar(), "0 of 0 written");
    const QString nothing = "Nothing to export: the exports of every effect are up to date, or no export target is "
                            "enabled in the project's settings.";
    EXPECT_EQ(status(), nothing);
    EXPECT_EQ(dialog->accessibleDescription(), nothing);
    EXPECT_EQ(button(), "Close");
    EXPECT_TRUE(timers(ExportDialog::CloseDelayMs).isEmpty()) << "it does not close itself";
    EXPECT_TRUE(child<QPushButton>("buttonCancel")->isDefault());
}

TEST_F(ExportDialogTest, WithoutAFreeChangeBitEveryItemFails)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "x");
    while (fx.project->allocChangeBit()) {
    }
    open({{Text, fire}, {Js, fire}});
    EXPECT_EQ(console(), "fire.cved:\nToo many operations on this project; try again.\n\n"
                         "fire.cved:\nToo many operations on this project; try again.\n");
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(fx.calls("Test.text").empty());
}

TEST_F(ExportDialogTest, AProgramsStandardErrorGoesToTheLogAndNotIntoTheExport)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "text", 0, "careful: <slow>\n");
    const PlmTest::TempDir logs;
    auto worker = std::make_unique<Ple::LogWorker>("editor", logs.path());
    const std::string logFile = worker->fileName();
    open({{Text, fire}});
    fireResults();
    worker.reset();
    EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "text");
    const std::string log = PlmTest::readFile(logs / fs::path(logFile).filename());
    const size_t at = log.find("careful: <slow>");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.rfind("WARNING", at), std::string::npos) << log;
    EXPECT_NE(log.find("Test.text"), std::string::npos);
}

TEST_F(ExportDialogTest, WithoutATemporaryFileTheProgramIsSkippedAndTheServiceGetsTheBytes)
{
    startService();
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "x");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString((fx.dir / "no such folder").string()));
    open({{Text, fire}});
    saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, utils::testing::HangGuardMs));
    EXPECT_FALSE(dialog->hadErrors()) << console().toStdString();
    EXPECT_TRUE(fx.calls("Test.text").empty());
    ASSERT_EQ(service->requests().size(), 2u);
    EXPECT_FALSE(service->requests()[1].json["effect"].toString().isEmpty());
}

TEST_F(ExportDialogTest, RunForPathsQueuesTheTargetsInTheirOrder)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "t");
    fx.addProgram("js.v1_0.exporter", "var j;");
    // The dialog runs modally; it closes itself after the run.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<ExportDialog*>(QApplication::activeModalWidget())) {
            for (QTimer* timer : d->findChildren<QTimer*>()) {
                // The hand-over and the closing, not a program's time-out.
                const int interval = timer->interval();
                if (timer->isActive()
                    && (interval == ExportQueue::ResultDelayMs || interval == ExportDialog::CloseDelayMs)) {
                    WidgetTesting::fireTimers(timer, interval);
                }
            }
        }
    });
    driver.start(10);
    ExportDialog::runForPaths(nullptr, nullptr, *fx.project, {Js, Text}, fire, fx.programDir());
    EXPECT_EQ(fx.exported(Js, fire), header(fire, "JS 1.0") + "var j;");
    EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "t");
}

// A program that ran and refused the effect has its own reasons listed, where it names its
// temporary file naming the effect's; the service is not asked.
TEST_F(ExportDialogTest, AProgramThatRefusesHasItsReasonsListedAndTheServiceIsNotAsked)
{
    startService();
    const fs::path fire = fx.addEffect("fire");
    const fs::path smoke = fx.addEffect("smoke");
    fx.addScript("Test.text",
                 "echo \"${1#--effect=}:\" >&2\n"
                 "echo 'Emitter \"remainder\": Expression block \"a % b\": can'\"'\"'t convert \"% b\".' >&2\n"
                 "echo 'half a text'\n"
                 "exit 1\n");
    fx.addScript("js.v1_0.exporter", "echo 'reasons on standard output'\nexit 3\n");
    open({{Text, fire}, {Js, smoke}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, WaitMs));
    EXPECT_TRUE(dialog->hadErrors());
    // The effect is named once, above the program's reasons.
    EXPECT_EQ(console(), "fire.cved:\n"
                         "The exporter program Test.text refused the effect (exit code 1).\n"
                         "Emitter \"remainder\": Expression block \"a % b\": can't convert \"% b\".\n\n"
                         "smoke.cved:\n"
                         "The exporter program js.v1_0.exporter refused the effect (exit code 3).\n"
                         "reasons on standard output\n");
    EXPECT_EQ(bar(), "0 of 2 written, 2 failed");
    EXPECT_TRUE(service->requests().empty()) << "no login, no export request";
    EXPECT_EQ(fx.exported(Text, fire), "");
    EXPECT_TRUE(timers(ExportDialog::CloseDelayMs).isEmpty());
}

// A program that never ends is stopped after the time-out, with what it started, and the queue
// goes on; meanwhile the dialog answers.
TEST_F(ExportDialogTest, AHangingProgramIsStoppedAfterTheTimeOutAndTheQueueGoesOn)
{
    startService();
    const fs::path fire = fx.addEffect("fire");
    const fs::path pidFile = fx.dir / "sleeper.pid";
    fx.addScript("Test.text", "echo 'thinking' >&2\nsleep 1000 &\necho $! > '" + pidFile.string() + "'\nwait\n");
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    // Distinct from the dialog's other timers, never reached: fired by hand below.
    Ple::ExporterPrograms programs(fx.programDir());
    programs.timeoutMs = 3600 * 1000;
    open({{Text, fire}, {Js, fire}}, programs);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }, WaitMs));
    const pid_t sleeper = std::stoi(PlmTest::readFile(pidFile));
    EXPECT_TRUE(dialog->isProgramRunning());
    EXPECT_EQ(status(), "fire.cved");

    const QList<QTimer*> timeout = timers(programs.timeoutMs);
    ASSERT_EQ(timeout.size(), 1);
    WidgetTesting::fireTimers(timeout[0], programs.timeoutMs);
    fireResults();
    EXPECT_EQ(console(),
              "fire.cved:\nThe exporter program Test.text did not end within 3600 s and was stopped.\nthinking\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(sleeper); }, WaitMs))
        << "what the program started is stopped too";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, WaitMs));
    EXPECT_EQ(fx.exported(Js, fire), header(fire, "JS 1.0") + "var a = 1;\n");
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(ExportDialogTest, AHangingProgramCanBeCancelledAndGoesWithTheDialog)
{
    const fs::path fire = fx.addEffect("fire");
    const fs::path pidFile = fx.dir / "sleeper.pid";
    const fs::path argFile = fx.dir / "effect.arg";
    fx.addScript("Test.text", "echo \"${1#--effect=}\" > '" + argFile.string() + "'\nsleep 1000 &\necho $! > '"
                                  + pidFile.string() + "'\nwait\n");
    open({{Text, fire}});
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }, WaitMs));
    const pid_t sleeper = std::stoi(PlmTest::readFile(pidFile));
    const fs::path temp = QString::fromStdString(PlmTest::readFile(argFile)).trimmed().toStdString();
    QTest::mousePress(child<QPushButton>("buttonCancel"), Qt::LeftButton);
    EXPECT_EQ(status(), "Waiting for fire.cved finished.");
    EXPECT_EQ(button(), "Close anyway");
    QTest::mousePress(child<QPushButton>("buttonCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(fs::exists(temp)) << temp;
    dialog.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(sleeper); }, WaitMs));
    EXPECT_FALSE(fs::exists(temp)) << "the temporary file goes with the program";
}

TEST_F(ExportDialogTest, AProgramThatWritesWithoutEndIsStoppedAtTheBound)
{
    startService();
    const fs::path fire = fx.addEffect("fire");
    fx.addScript("Test.text", "yes 'var a = 1;'\n");
    Ple::ExporterPrograms programs(fx.programDir());
    programs.maxOutputBytes = 1 << 20;
    open({{Text, fire}}, programs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, WaitMs));
    EXPECT_EQ(console(), "fire.cved:\nThe exporter program Test.text wrote more than "
                             + QLocale().formattedDataSize(programs.maxOutputBytes) + " and was stopped.\n");
    EXPECT_EQ(fx.exported(Text, fire), "");
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(ExportDialogTest, AProgramsWarningsAreListedAndKeepTheDialogOpen)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "text", 0, "careful: <slow>\n");
    open({{Text, fire}});
    fireResults();
    EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "text");
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_FALSE(dialog->hadErrors());
    EXPECT_EQ(console(), "fire.cved:\ncareful: <slow>\n");
    EXPECT_EQ(progress.last(), 1);
    EXPECT_EQ(bar(), "1 of 1 written");
    EXPECT_FALSE(fireClose()) << "the user reads the messages and closes the dialog";
}

// An empty text would be written as a header alone and count as a current export: a program that
// ends well but writes nothing (or only blanks) fails, nothing is written and the effect stays out
// of date.
TEST_F(ExportDialogTest, AProgramThatWritesNothingFailsAndTheEffectStaysOutOfDate)
{
    const fs::path fire = fx.addEffect("fire");
    for (const std::string output : {"", " \n\r\n"}) {
        fx.addProgram("Test.text", output);
        open({{Text, fire}});
        ASSERT_TRUE(finishRun());
        EXPECT_TRUE(dialog->hadErrors());
        EXPECT_EQ(console(), "fire.cved:\nThe exporter program Test.text wrote nothing.\n");
        EXPECT_EQ(fx.exported(Text, fire), "");
        EXPECT_TRUE(isOutdated(Text, fire));
        EXPECT_EQ(bar(), "0 of 1 written, 1 failed");
        EXPECT_FALSE(fireClose()) << "the user reads the message";
    }
}

// The service's answer of blanks alone is no export either, as a program's is not: nothing is
// written and the effect stays out of date.
TEST_F(ExportDialogTest, AServiceAnswerOfBlanksFailsAndTheEffectStaysOutOfDate)
{
    QJsonObject config;
    config["export"] = QJsonObject{
        {"TEST", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "OK"}, {"effect", "IAoJDQo="}}}}}}};
    startService(config);
    const fs::path fire = fx.addEffect("fire");
    open({{Text, fire}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isFinished(); }, WaitMs));
    EXPECT_TRUE(dialog->hadErrors());
    EXPECT_EQ(console(), "fire.cved:\nThe server returned an empty export.\n");
    EXPECT_EQ(fx.exported(Text, fire), "");
    EXPECT_TRUE(isOutdated(Text, fire));
    EXPECT_EQ(bar(), "0 of 1 written, 1 failed");
}

// A program that ended well may have left something running in the background, with or without
// its output: its process group is ended once it has ended.
TEST_F(ExportDialogTest, WhatAProgramStartedEndsOnceTheProgramHasEnded)
{
    const fs::path fire = fx.addEffect("fire");
    const fs::path pidFile = fx.dir / "sleeper.pid";
    for (const char* redirect : {" >/dev/null 2>&1", ""}) {
        TestFiles::remove(pidFile);
        fx.addScript("Test.text", std::string("sleep 1000") + redirect + " &\necho $! > '" + pidFile.string()
                                      + "'\necho 'var a = 1;'\n");
        open({{Text, fire}});
        ASSERT_TRUE(finishRun()) << redirect;
        EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "var a = 1;\n") << redirect;
        const pid_t sleeper = std::stoi(PlmTest::readFile(pidFile));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(sleeper); }, WaitMs)) << redirect;
        if (!hasEnded(sleeper)) {
            ::kill(sleeper, SIGKILL); // not left behind by a failing check
        }
    }
}

// A killed editor leaves nothing of an exporter program running: neither the program nor what it
// started itself. The editor is this test run again as a process of its own, told by the
// environment to start the export and wait to be killed.
TEST_F(ExportDialogTest, AProgramAndWhatItStartedEndWhenTheEditorIsKilled)
{
    static const char* const StandIn = "CORVANE_TEST_EXPORT_EDITOR_PIDS";
    const fs::path fire = fx.addEffect("fire");
    if (qEnvironmentVariableIsSet(StandIn)) {
        const fs::path pidFile = qEnvironmentVariable(StandIn).toStdString();
        PlmTest::writeFile(pidFile.string() + ".dir", fx.dir.path().string());
        fx.addScript("Test.text", "sleep 1000 &\necho $$ $! \"${1#--effect=}\" > '" + pidFile.string() + ".tmp'\nmv '"
                                      + pidFile.string() + ".tmp' '" + pidFile.string() + "'\nwait\n");
        open({{Text, fire}});
        for (;;) {
            ::pause(); // killed by the test
        }
    }
    const fs::path pidFile = fx.dir / "program.pids";
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(StandIn, QString::fromStdString(pidFile.string()));
    editor.setProcessEnvironment(environment);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=ExportDialogTest.AProgramAndWhatItStartedEndWhenTheEditorIsKilled"});
    const auto cleanUp = qScopeGuard([&] {
        editor.kill();
        editor.waitForFinished();
        const fs::path dirFile = pidFile.string() + ".dir";
        if (fs::exists(dirFile)) {
            boost::system::error_code error;
            TestFiles::removeAll(PlmTest::readFile(dirFile));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pidFile); }, WaitMs)) << "the program never ran";
    std::istringstream pids(PlmTest::readFile(pidFile));
    pid_t program = 0;
    pid_t sleeper = 0;
    std::string effectCopy; // the export's temporary file, left by the killed editor
    pids >> program >> sleeper >> effectCopy;
    const auto removeCopy = qScopeGuard([&] {
        boost::system::error_code error;
        TestFiles::remove(effectCopy);
    });
    ASSERT_GT(program, 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(hasEnded(sleeper));

    ::kill(static_cast<pid_t>(editor.processId()), SIGKILL);
    ASSERT_TRUE(editor.waitForFinished(WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(program); }, WaitMs)) << "the program outlives the editor";
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(sleeper); }, WaitMs))
        << "what the program started outlives the editor";
    for (const pid_t left : {program, sleeper}) {
        if (!hasEnded(left)) {
            ::kill(left, SIGKILL); // not left behind by a failing check
        }
    }
}

// The bar counts what was written; the failed items are counted beside them, and each failure
// names its effect once, also where the program names it before a reason on the same line.
TEST_F(ExportDialogTest, TheBarCountsTheWrittenAndTheFailedItems)
{
    const fs::path a = fx.addEffect("a");
    const fs::path b = fx.addEffect("b");
    const fs::path c = fx.addEffect("c");
    fx.addProgram("Test.text", "x");
    fx.addScript("js.v1_0.exporter", "echo \"${1#--effect=}: Emitter \\\"Trail\\\": not supported.\" >&2\nexit 1\n");
    open({{Text, a}, {Js, a}, {Text, b}, {Js, b}, {Text, c}});
    ASSERT_TRUE(finishRun());
    auto* progressBar = child<QProgressBar>("progress");
    EXPECT_EQ(progressBar->maximum(), 5);
    EXPECT_EQ(progressBar->value(), 3);
    EXPECT_EQ(bar(), "3 of 5 written, 2 failed");
    EXPECT_EQ(console(), "a.cved:\nThe exporter program js.v1_0.exporter refused the effect (exit code 1).\n"
                         "Emitter \"Trail\": not supported.\n\n"
                         "b.cved:\nThe exporter program js.v1_0.exporter refused the effect (exit code 1).\n"
                         "Emitter \"Trail\": not supported.\n");
    EXPECT_EQ(progress, QList<int>({0, 1, 2, 3}));
}

// A project may come from anyone: the command it names runs only once the user has confirmed that
// text for the project, which is remembered; declined, the export goes on without it and says so.
TEST_F(ExportDialogTest, AStoredCommandRunsOnlyOnceTheUserHasConfirmedIt)
{
    const fs::path fire = fx.addEffect("fire");
    const fs::path smoke = fx.addEffect("smoke");
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    PlmTest::writeFile(fx.dir / "post.sh", "echo \"$1\" >> post.log\n");
    auto* js = fx.project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    js->setPostExportCmdEnabled(true);
    js->setPostExportCmd("sh post.sh once");
    QtTestFiles::IniSettings user(QString::fromStdString((fx.dir / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    const QString projectFile = QString::fromStdString(fx.project->path().string());
    ExportTesting::QuestionAnswers answers;
    const auto run = [&](std::vector<ExportQueueItem> queue) {
        open(std::move(queue), fx.programDir(), &confirmations);
        return finishRun();
    };

    // Declined: asked once for the run, every export written without it.
    answers.add(QMessageBox::No);
    ASSERT_TRUE(run({{Js, fire}, {Js, smoke}}));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Post-export command");
    EXPECT_EQ(answers.asked[0].text, ExportDialog::commandQuestion("sh post.sh once"));
    EXPECT_TRUE(answers.asked[0].text.contains("\nsh post.sh once\n"));
    EXPECT_EQ(answers.asked[0].defaultButton, QMessageBox::No);
    EXPECT_FALSE(fs::exists(fx.dir / "post.log"));
    const QString notRun = "The post-export command \"sh post.sh once\" was not run: it is not confirmed for this "
                           "project.\n";
    EXPECT_EQ(console(), "fire.cved:\n" + notRun + "\nsmoke.cved:\n" + notRun);
    EXPECT_EQ(bar(), "2 of 2 written");
    EXPECT_FALSE(isOutdated(Js, fire));
    EXPECT_FALSE(confirmations.isConfirmed(projectFile, "sh post.sh once"));

    // Confirmed: it runs, and from then on without a question.
    answers.add(QMessageBox::Yes);
    ASSERT_TRUE(run({{Js, fire}}));
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(PlmTest::readFile(fx.dir / "post.log"), "once\n");
    EXPECT_FALSE(dialog->hadErrors()) << console().toStdString();
    EXPECT_TRUE(confirmations.isConfirmed(projectFile, "sh post.sh once"));
    ASSERT_TRUE(run({{Js, smoke}}));
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(PlmTest::readFile(fx.dir / "post.log"), "once\nonce\n");

    // Another text is another command.
    js->setPostExportCmd("sh post.sh twice");
    answers.add(QMessageBox::No);
    ASSERT_TRUE(run({{Js, fire}}));
    EXPECT_EQ(answers.asked.size(), 3u);
    EXPECT_EQ(PlmTest::readFile(fx.dir / "post.log"), "once\nonce\n");
    EXPECT_EQ(answers.unanswered, 0);
}

// A received project names folders beside its own: nothing is written there until the user
// confirms each folder for the project, which is remembered; a file there that the export did not
// write is replaced only when the user allows it.
TEST_F(ExportDialogTest, FoldersOutsideTheProjectAreConfirmedOnceAndForeignFilesKept)
{
    // Two folders beside the project's: a confirmed folder lets its sub-folders through too.
    const fs::path victim = fx.dir.path().parent_path() / (fx.dir.path().filename().string() + "_victim");
    const fs::path victimTex = fx.dir.path().parent_path() / (fx.dir.path().filename().string() + "_victim_tex");
    const auto removeVictim = qScopeGuard([&victim, &victimTex] {
        TestFiles::removeAll(victim);
        TestFiles::removeAll(victimTex);
    });
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("Test.text", "x");
    auto* settings = dynamic_cast<Plm::CommonFileExportSettings*>(fx.project->settings().findExportSettings(Text));
    settings->setExportPath("../" + victim.filename().string());
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("../" + victimTex.filename().string() + "/tex");
    PlmTest::writeFile(fx.project->settings().texturesDir() / "default.png", "DEFAULT");
    PlmTest::writeFile(victimTex / "tex" / "default.png", "USER");
    QtTestFiles::IniSettings user(QString::fromStdString((fx.dir / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    ExportTesting::QuestionAnswers answers;
    const auto run = [&] {
        open({{Text, fire}}, fx.programDir(), &confirmations);
        return finishRun();
    };
    const QString exportFolder = QString::fromStdString(victim.string());
    const QString textureFolder = QString::fromStdString((victimTex / "tex").string());
    const QString textureFile = QString::fromStdString((victimTex / "tex" / "default.png").string());

    // Declined: nothing written outside, the effect stays out of date.
    answers.add(QMessageBox::No);
    answers.add(QMessageBox::No);
    ASSERT_TRUE(run());
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[0].title, "Export outside the project");
    EXPECT_EQ(answers.asked[0].text, ExportDialog::folderQuestion(exportFolder));
    EXPECT_EQ(answers.asked[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(answers.asked[1].text, ExportDialog::folderQuestion(textureFolder));
    EXPECT_FALSE(fs::exists(victim / "fire.txt"));
    EXPECT_EQ(PlmTest::readFile(victimTex / "tex" / "default.png"), "USER");
    EXPECT_TRUE(console().contains("is outside the project's folder and not confirmed for this project"))
        << console().toStdString();
    EXPECT_TRUE(isOutdated(Text, fire));

    // Confirmed: written; the user's file of the texture's name is kept when the user says no.
    answers.add(QMessageBox::Yes);
    answers.add(QMessageBox::Yes);
    answers.add(QMessageBox::No);
    ASSERT_TRUE(run());
    ASSERT_EQ(answers.asked.size(), 5u);
    EXPECT_EQ(answers.asked[4].title, "Replace file");
    EXPECT_EQ(answers.asked[4].text, ExportDialog::replaceQuestion(textureFile));
    EXPECT_EQ(answers.asked[4].defaultButton, QMessageBox::No);
    EXPECT_EQ(fx.exported(Text, fire), header(fire, "TEST 1.1") + "x");
    EXPECT_FALSE(isOutdated(Text, fire));
    EXPECT_EQ(PlmTest::readFile(victimTex / "tex" / "default.png"), "USER");
    EXPECT_TRUE(console().contains("Kept \"" + textureFile + "\"")) << console().toStdString();
    const QString projectFile = QString::fromStdString(fx.project->path().string());
    EXPECT_TRUE(confirmations.isFolderConfirmed(projectFile, exportFolder));
    EXPECT_TRUE(confirmations.isFolderConfirmed(projectFile, textureFolder));

    // From then on the folders are not asked for; the file is replaced once the user allows it.
    answers.add(QMessageBox::Yes);
    ASSERT_TRUE(run());
    EXPECT_EQ(answers.asked.size(), 6u);
    EXPECT_EQ(answers.asked[5].title, "Replace file");
    EXPECT_EQ(PlmTest::readFile(victimTex / "tex" / "default.png"), "DEFAULT");
    EXPECT_FALSE(dialog->hadErrors()) << console().toStdString();
    EXPECT_EQ(answers.unanswered, 0);
}

// The post-export command runs beside the dialog's event loop: the status line says it runs, and
// a second close request stops it (with what it started) and says so.
TEST_F(ExportDialogTest, ARunningPostExportCommandIsToldAndStoppedByASecondCloseRequest)
{
    const fs::path fire = fx.addEffect("fire");
    fx.addProgram("js.v1_0.exporter", "var a = 1;\n");
    auto* js = fx.project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    js->setPostExportCmdEnabled(true);
    js->setPostExportCmd("sh -c \"sleep 1000 & sleep 1000\"");
    QtTestFiles::IniSettings user(QString::fromStdString((fx.dir / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    confirmations.confirm(QString::fromStdString(fx.project->path().string()), "sh -c \"sleep 1000 & sleep 1000\"");

    QString statusWhileRunning;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (dialog && dialog->isLongWorkRunning() && status() == "Running the post-export command") {
            statusWhileRunning = status();
            watcher.stop();
            dialog->onClose();
            dialog->onClose();
        }
    });
    watcher.start();
    open({{Js, fire}}, fx.programDir(), &confirmations);
    ASSERT_TRUE(finishRun());
    EXPECT_EQ(statusWhileRunning, "Running the post-export command");
    EXPECT_TRUE(console().contains("The post-export command \"sh -c \"sleep 1000 & sleep 1000\"\" was stopped."))
        << console().toStdString();
    EXPECT_FALSE(isOutdated(Js, fire)) << "the export itself is written";
}

// Each failure is told as it comes: an alert describes the console by it, and while the console
// does not hold the focus, the failure takes the focus there with the caret at its first line, so
// that the arrows read on; a reader already in the console keeps its place.
TEST_F(ExportDialogTest, EachFailureIsToldAndTakesTheFocusToItsText)
{
    const struct {
        const char* what;
        bool focusLeftTheConsole;
        const char* caretAt; // the start of the console's block the caret is in
    } cases[] = {
        {"a reader in the console keeps its place", false, "gone.cved:"},
        {"the focus elsewhere goes to the new failure", true, "fire.cved:"},
    };
    const fs::path fire = fx.addEffect("fire", "fx");
    fx.addProgram("Test.text", "text\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTesting::BusRecorder bus;
        // The first item fails at once; the third after the second's program has ended.
        open({{Text, fx.dir / "particles" / "gone.cved"}, {Text, fire}, {"Nope.v9", fire}});
        auto* console = child<QTextEdit>("console");
        EXPECT_EQ(dialog->focusWidget(), console);
        EXPECT_EQ(console->textCursor().position(), 0);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get(), utils::testing::HangGuardMs));
        ASSERT_TRUE(console->hasFocus());
        if (c.focusLeftTheConsole) {
            child<QPushButton>("buttonCancel")->setFocus();
        }
        waitForProgram();
        ASSERT_TRUE(finishRun());

        QStringList told;
        for (const WidgetTesting::BusRecorder::Event& event : bus.events()) {
            if (event.type == QAccessible::Alert && event.object == console) {
                told << event.name + " - " + event.description;
            }
        }
        EXPECT_EQ(told, QStringList({"Export messages - gone.cved: Try to refresh the project.",
                                     "Export messages - fire.cved: Unknown export target."}));
        EXPECT_TRUE(console->hasFocus());
        const QTextCursor caret = console->textCursor();
        EXPECT_EQ(caret.positionInBlock(), 0);
        EXPECT_TRUE(caret.block().text().startsWith(c.caretAt)) << caret.block().text().toStdString();
        // The arrows move the caret on through the read-only text.
        QTest::keyClick(console, Qt::Key_Down);
        EXPECT_GT(console->textCursor().position(), caret.position());
        dialog.reset();
    }
}

} // namespace ExportDialogTests

} // namespace
