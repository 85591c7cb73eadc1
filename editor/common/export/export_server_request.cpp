#include "common/export/export_server_request.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <cstring>

namespace Ple {

ExportServerRequest::ExportServerRequest(QObject* parent, bool silent)
    : QObject(parent)
    , silent_(silent)
{
}

bool ExportServerRequest::prepare(const std::string& serverAddress, boost::optional<std::string> accessKey,
                                  QNetworkRequest& request, QByteArray& body)
{
    std::string path;
    std::string text;
    if (!buildRequest(path, text)) {
        return false;
    }
    if (accessKey) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !document.IsObject()) {
            return false;
        }
        rapidjson::Value key;
        key.SetString(accessKey->c_str(), static_cast<rapidjson::SizeType>(accessKey->size()), document.GetAllocator());
        document.AddMember("auth_key", key, document.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        text.assign(buffer.GetString(), buffer.GetSize());
    }

    request = QNetworkRequest();
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(text.size()));
    request.setUrl(QUrl(QString::fromUtf8(serverAddress + "/api/" + path), QUrl::TolerantMode));
    body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    return true;
}

QString ExportServerRequest::serverText(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(std::strlen(text.c_str()))).left(MaxServerText);
}

QString ExportServerRequest::parseFailure(const std::string& what)
{
    return QString::fromStdString(what) + "\n" + tr("Error while parsing server response.");
}

} // namespace Ple
