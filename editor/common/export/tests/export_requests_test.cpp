// The bodies, HTTP requests and reply parsers of the two remote export requests.
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/export/export_server_login_request.h"

#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSignalSpy>

#include <rapidjson/document.h>

#include <string>

namespace {

using Ple::ExportServerExportRequest;
using Ple::ExportServerLoginRequest;

// Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value;
// after a failed build the body is still returned for the caller to compare.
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
    // The two success signals carry different arguments, a key or the request itself; the generic
    // lambda accepts either.
    QObject::connect(&request, &Request::success, [&](auto) { outcome = "success"; });
    request.parseReply(reply);
    return outcome;
}

} // namespace

// The version is passed as the number 3 and must come out as the string "3". A quote, a backslash,
// a line break and a tab are escaped, while a slash and non-ASCII letters go out as they are.
// Empty values keep their members.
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
        {"Zoë", "ключ", "{\"request_type\":\"AUTH\",\"protocol_version\":\"3\",\"login\":\"Zoë\",\"password\":\"ключ\"}"},
    };
    for (const auto& c : cases) {
        ExportServerLoginRequest request(nullptr, c.login, c.password, 3);
        std::string path;
        const std::string body = bodyOf(request, &path);
        EXPECT_EQ(path, "export/auth");
        EXPECT_EQ(body, c.body);
        // Parsing the body with Qt checks that it is valid JSON independently of the expected text
        // in the table.
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).isNull()) << body;
    }
}

TEST(ExportServerRequests, ExportBodyKeepsItsOrderAndLeavesOutEmptyParameters)
{
    // The first three bytes, 00 ff 61, encode to "AP9h"; the byte left over, 10, gives "EA==". So
    // the sample covers a zero byte, a high byte and padding.
    const std::vector<uint8_t> effect{0x00, 0xff, 'a', 0x10};
    ExportServerExportRequest withParams(nullptr, "JS", "1.0", effect, {{"className", "Fire\"Big"}, {"type", "ES6"}},
                                         false);
    std::string path;
    EXPECT_EQ(bodyOf(withParams, &path),
              R"({"request_type":"EXPORT","export_target":"JS","export_target_version":"1.0","params":)"
              R"([{"name":"className","value":"Fire\"Big"},{"name":"type","value":"ES6"}],"effect":"AP9hEA=="})");
    EXPECT_EQ(path, "export/export_effect");

    // With no parameters the "params" member disappears, but an empty effect still sends "effect"
    // as an empty string.
    ExportServerExportRequest bare(nullptr, "CS", "1.1", {}, {}, true);
    EXPECT_EQ(bodyOf(bare), R"({"request_type":"EXPORT","export_target":"CS","export_target_version":"1.1","effect":""})");
    // The silent flag shows only here: neither expected body mentions it.
    EXPECT_TRUE(bare.isSilent());
    EXPECT_FALSE(withParams.isSilent());
}

TEST(ExportServerRequests, PrepareAppendsTheKeyLastAndSetsUrlAndHeaders)
{
    WidgetTesting::ensureTestApp();
    // One request is prepared for both cases, so the second also shows that the key of the first
    // does not linger in the body.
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
        // Stands for a header left from earlier use: prepare must replace the whole request, not
        // add to it.
        network.setRawHeader("X-Old", "1");
        QByteArray body;
        ASSERT_TRUE(request.prepare(c.address, c.key, network, body));
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(network.url().toString(), c.url);
        EXPECT_EQ(network.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
        // The length counts bytes, not characters: the "é" in the class name takes two.
        EXPECT_EQ(network.header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
        EXPECT_FALSE(network.hasRawHeader("X-Old"));
    }

    // The login request goes through the same prepare, with its own path "export/auth" placed
    // after "/api/".
    ExportServerLoginRequest login(nullptr, "u", "p", 3);
    QNetworkRequest network;
    QByteArray body;
    ASSERT_TRUE(login.prepare("http://h", boost::none, network, body));
    EXPECT_EQ(network.url().toString(), "http://h/api/export/auth");
}

TEST(ExportServerRequests, LoginRepliesGiveTheKeyOrTheReason)
{
    WidgetTesting::ensureTestApp();
    // The outcomes keep apart a code with its own text, an unknown code, which is quoted back, a
    // missing member and a member of the wrong type. The number 5 as a key is refused, not turned
    // into text.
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
        // The key starts empty and is set by the success signal alone, so this also shows that
        // failed replies hand out no key.
        EXPECT_EQ(key, c.outcome == "success" ? "abc" : "");
    }
}

TEST(ExportServerRequests, ExportRepliesDecodeTheEffectOrFail)
{
    WidgetTesting::ensureTestApp();
    // A success needs at least one byte that is not blank after decoding. In "*=*" nothing is left
    // once the unknown characters are skipped, and "IA==" is a single blank. The code is compared
    // with regard to case: "ok" is refused although its effect would decode.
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
        // After a failure the exported data must be empty, so a caller cannot pick up part of a
        // refused reply.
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
    // The outer object is the first level, so depth - 1 arrays are added: nested(3) ends in
    // "x":[[]]}. The other members satisfy both parsers, which leaves depth as the only reason to
    // fail.
    const auto nested = [](int depth) {
        return R"({"result":"OK","auth_key":"k","effect":"AA==","x":)" + std::string(depth - 1, '[')
               + std::string(depth - 1, ']') + "}";
    };
    const QString tooDeep = "The server's reply is nested too deeply.";
    // The first two replies are never closed, yet the outcome must be the depth message and not a
    // syntax error, so reading has to stop at the limit. The last two sit on either side of it:
    // MaxReplyDepth levels still pass, one more fails.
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
        // The connection's common reading must reach the same verdict as the requests: a reply
        // within the limit is left to the request as its own, a deeper one already fails with the
        // same message.
        const Ple::ExportServerConnection::CommonReply common = Ple::ExportServerConnection::readCommonReply(c.reply);
        if (c.outcome == "success") {
            EXPECT_EQ(common.kind, Ple::ExportServerConnection::CommonReply::Kind::Own);
        } else {
            EXPECT_EQ(common.kind, Ple::ExportServerConnection::CommonReply::Kind::Failure);
            EXPECT_EQ(common.message, c.outcome);
        }
        ExportServerLoginRequest login(nullptr, "u", "p", 3);
        // The second reply has 750,000 characters, so a failure prints just the first 80.
        EXPECT_EQ(outcomeOf(login, c.reply), c.outcome) << c.reply.substr(0, 80);
        ExportServerExportRequest request(nullptr, "JS", "1.0", {}, {}, false);
        EXPECT_EQ(outcomeOf(request, c.reply), c.outcome) << c.reply.substr(0, 80);
    }
}

// A reply reads into the tree rapidjson's own parser builds: values of every kind, escapes,
// members in their order, duplicates kept; text after the value, or none, is no reply.
TEST(ExportServerRequests, RepliesReadAsJsonDocuments)
{
    // The first text gathers the difficult values: the largest unsigned 32-bit and 64-bit
    // integers, a surrogate pair that becomes one character, empty containers and the member "d"
    // given twice. The refused ones are an empty text, text after the value, a trailing comma, an
    // unknown escape and an array left open.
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
        // Checks the table against rapidjson itself first, so a wrong entry stops the test here
        // instead of blaming readJson.
        ASSERT_EQ(!expected.HasParseError(), c.json) << c.text;
        rapidjson::Document document;
        // A marker value: the reader must leave the caller's document alone when the text is not
        // JSON, which the last branch checks.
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
                // Both objects are walked in step, so the order counts and the two "d" members are
                // compared one by one, 1 with 1 and 2 with 2. The check for the end inside the
                // loop comes before the member is read.
                for (auto e = expected.MemberBegin(); e != expected.MemberEnd(); ++e, ++member) {
                    ASSERT_NE(member, document.MemberEnd()) << c.text;
                    EXPECT_EQ(std::string(member->name.GetString()), e->name.GetString()) << c.text;
                    EXPECT_TRUE(member->value == e->value) << c.text;
                }
                // Catches members the reader added beyond the expected ones, which the loop alone
                // would not notice.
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
        // The cast keeps the low eight bits, so i = 7 gives 259 - 256 = 3. As 37 is odd, the first
        // 256 steps reach every byte value once. A length of 1000 leaves one byte after 333 groups
        // of three, so padding is covered as well.
        effect.push_back(static_cast<uint8_t>(i * 37));
    }
    ExportServerExportRequest request(nullptr, "JS", "1.0", effect, {}, false);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(bodyOf(request))).object();
    // The encoded effect is taken from the request's own body and sent back as the reply, so
    // encoder and decoder are tested against each other.
    const std::string reply = R"({"result":"OK","effect":")" + body["effect"].toString().toStdString() + "\"}";
    ASSERT_EQ(outcomeOf(request, reply), "success");
    EXPECT_EQ(request.exportedData(), effect);
}

TEST(ExportServerRequests, ServerTextsStopAtANulAndAreCut)
{
    using namespace std::string_literals;
    // The s suffix makes a string of five characters with the NUL inside; a plain literal would
    // already end at "ab" when converted, and the check would prove nothing.
    EXPECT_EQ(Ple::ExportServerRequest::serverText("ab\0cd"s), "ab");
    EXPECT_EQ(Ple::ExportServerRequest::serverText(std::string(5000, 'x')).size(), Ple::ExportServerRequest::MaxServerText);
    EXPECT_EQ(Ple::ExportServerRequest::serverText("é"), QString::fromUtf8("é"));
}
