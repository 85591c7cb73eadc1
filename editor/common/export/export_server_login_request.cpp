/*
 * Builds the sign-in body from members set once in the constructor, and maps the reply's result
 * onto signals. The paths through parseReply end in one signal: success with the key, or fail with
 * a text for the user. The key is passed on and not kept here, so a receiver has to store it.
 */
#include "common/export/export_server_login_request.h"

#include "utils/io/json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Ple {

ExportServerLoginRequest::ExportServerLoginRequest(QObject* parent, std::string login, std::string password,
                                                   int protocolVersion)
    : ExportServerRequest(parent, false)
    , login_(std::move(login))
    , password_(std::move(password))
    , protocolVersion_(protocolVersion)
{
}

bool ExportServerLoginRequest::buildRequest(std::string& path, std::string& body)
{
    path = "export/auth";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The version travels as a JSON string, not a number: 3 is written as "3".
    const std::string version = std::to_string(protocolVersion_);
    writer.StartObject();
    writer.Key("request_type");
    writer.String("AUTH");
    writer.Key("protocol_version");
    writer.String(version.c_str(), static_cast<rapidjson::SizeType>(version.size()));
    writer.Key("login");
    writer.String(login_.c_str(), static_cast<rapidjson::SizeType>(login_.size()));
    writer.Key("password");
    writer.String(password_.c_str(), static_cast<rapidjson::SizeType>(password_.size()));
    writer.EndObject();
    body.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

void ExportServerLoginRequest::parseReply(std::string text)
{
    try {
        rapidjson::Document document;
        // Text that is not JSON passes this test with document still null and goes on to the
        // lookup of "result".
        if (readJson(text, document) == JsonRead::TooDeep) {
            Q_EMIT fail(tooDeepText());
            return;
        }
        const std::string result = utils::getJsonString(document, "result");
        if (result == "OK") {
            const std::string key = utils::getJsonString(document, "auth_key");
            Q_EMIT success(key);
        } else if (result == "PROTOCOL_FAIL") {
            Q_EMIT fail(tr("Server doesn't support this editor's version. Please, try to update it."));
        } else if (result == "AUTH_ERROR") {
            Q_EMIT fail(tr("Can't authenticate. Wrong login or password."));
        } else {
            // The server's own word is shown, cut by serverText, so that an unknown result can be
            // told from the known ones: BUSY ends the message with BUSY.
            Q_EMIT fail(tr("Server returned unexpected authentication result: ") + serverText(result));
        }
    } catch (const rapidjson::JsonException& e) {
        Q_EMIT fail(parseFailure(e.message));
    }
}

} // namespace Ple

#include "moc_export_server_login_request.cpp"
