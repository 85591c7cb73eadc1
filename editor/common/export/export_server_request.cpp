#include "common/export/export_server_request.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <cstring>

namespace Ple {

namespace {

// Hands the reader's events on to a document and stops the reader at a container nested deeper
// than ExportServerRequest::MaxReplyDepth.
class DepthBoundHandler {
public:
    explicit DepthBoundHandler(rapidjson::Document& document)
        : document_(document)
    {
    }

    bool tooDeep() const { return tooDeep_; }

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned i) { return document_.Uint(i); }
    bool Int64(int64_t i) { return document_.Int64(i); }
    bool Uint64(uint64_t i) { return document_.Uint64(i); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy)
    {
        return document_.RawNumber(s, length, copy);
    }
    bool String(const char* s, rapidjson::SizeType length, bool copy) { return document_.String(s, length, copy); }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return document_.Key(s, length, copy); }
    bool StartObject() { return enter() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return enter() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --depth_;
        return document_.EndArray(elements);
    }

private:
    bool enter()
    {
        tooDeep_ = ++depth_ > ExportServerRequest::MaxReplyDepth;
        return !tooDeep_;
    }

    rapidjson::Document& document_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

ExportServerRequest::JsonRead ExportServerRequest::readJson(const std::string& text, rapidjson::Document& document)
{
    // The iterative reader keeps its own stack on the heap: no nesting can overflow the call stack.
    JsonRead read = JsonRead::NotJson;
    auto generator = [&](rapidjson::Document& target) {
        DepthBoundHandler handler(target);
        rapidjson::MemoryStream memory(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
        rapidjson::Reader reader;
        const bool parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        read = parsed ? JsonRead::Read : handler.tooDeep() ? JsonRead::TooDeep : JsonRead::NotJson;
        return parsed;
    };
    document.Populate(generator);
    return read;
}

QString ExportServerRequest::tooDeepText()
{
    return tr("The server's reply is nested too deeply.");
}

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
