/*
 * Turns one effect and its export settings into a JSON body, and the server's answer back into
 * bytes. The constructor takes all that is sent, so buildRequest only reads members and gives the
 * same body however often it is called. parseReply reports through fail or success and fills the
 * exported data just before success, so a failed reply leaves the data of an earlier one in place.
 */
#include "common/export/export_server_export_request.h"

#include "utils/io/json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>

namespace Ple {

namespace {

// The explicit length keeps text after a NUL, which the writer escapes.
void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text)
{
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// fromRawData wraps the caller's bytes without copying them. That holds because toBase64 makes its
// own text within the same expression, so the vector may go away after construction. Three bytes
// become four characters: "abc" is kept as "YWJj".
ExportServerExportRequest::ExportServerExportRequest(QObject* parent, std::string exportTarget,
                                                     std::string exportTargetVersion,
                                                     const std::vector<uint8_t>& effect, Params params, bool silent)
    : ExportServerRequest(parent, silent)
    , effect_(QByteArray::fromRawData(reinterpret_cast<const char*>(effect.data()), static_cast<qsizetype>(effect.size()))
                  .toBase64()
                  .toStdString())
    , exportTarget_(std::move(exportTarget))
    , exportTargetVersion_(std::move(exportTargetVersion))
    , params_(std::move(params))
{
}

bool ExportServerExportRequest::buildRequest(std::string& path, std::string& body)
{
    path = "export/export_effect";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("request_type");
    writer.String("EXPORT");
    writer.Key("export_target");
    writeString(writer, exportTarget_);
    writer.Key("export_target_version");
    writeString(writer, exportTargetVersion_);
    // An array of name and value pairs keeps the order and repeated names: (a, 1), (a, 2) is sent
    // as two objects.
    if (!params_.empty()) {
        writer.Key("params");
        writer.StartArray();
        for (const auto& [name, value] : params_) {
            writer.StartObject();
            writer.Key("name");
            writeString(writer, name);
            writer.Key("value");
            writeString(writer, value);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.Key("effect");
    writeString(writer, effect_);
    writer.EndObject();
    body.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

void ExportServerExportRequest::parseReply(std::string text)
{
    try {
        rapidjson::Document document;
        if (readJson(text, document) == JsonRead::TooDeep) {
            Q_EMIT fail(tooDeepText());
            return;
        }
        const std::string result = utils::getJsonString(document, "result");
        if (result == "OK") {
            // Characters outside the Base64 alphabet are skipped.
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(utils::getJsonString(document, "effect")));
            if (decoded.trimmed().isEmpty()) {
                // Nothing to write: an export file of blanks would pass for a finished export, as
                // it would from an exporter program.
                Q_EMIT fail(tr("The server returned an empty export."));
                return;
            }
            // Stored with any outer blanks, as trimming served the test only. It must precede the
            // signal, whose directly connected slots may read exportedData().
            exportedData_.assign(decoded.begin(), decoded.end());
            Q_EMIT success(this);
        } else if (result == "INVALID_EXPORTER") {
            Q_EMIT fail(tr("Server doesn't support requested export target."));
        } else {
            // Caught just below, so an unknown result is reported like a malformed reply.
            throw rapidjson::JsonException{"Wrong result code."};
        }
    } catch (const rapidjson::JsonException& e) {
        Q_EMIT fail(parseFailure(e.message));
    }
}

} // namespace Ple

#include "moc_export_server_export_request.cpp"
