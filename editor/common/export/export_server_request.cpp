/*
 * Holds what the requests share: wrapping a subclass's body into an HTTP request, and reading
 * replies with bounded nesting. prepare calls buildRequest first, adds the access key to the
 * finished JSON when there is one, and then fills in the headers, URL and bytes. For replies,
 * readJson runs the rapidjson reader over a private copy of the text, while a handler collects the
 * values on a vector and folds them into containers as these close. The finished tree changes
 * hands by swapping, together with the allocator that owns its memory.
 */
#include "common/export/export_server_request.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace Ple {

namespace {

// Builds a document from the reader's events, on a stack of its own: rapidjson's own stacks offset
// a null pointer before their first allocation. It stops the reader at a container nested deeper
// than ExportServerRequest::MaxReplyDepth; the reader recurses once per level, so that bounds its
// recursion too.
class BoundedTreeBuilder {
public:
    explicit BoundedTreeBuilder(rapidjson::Document::AllocatorType& allocator)
        : allocator_(allocator)
    {
    }

    bool tooDeep() const { return tooDeep_; }
    // The value read; valid once the reader has read the whole text.
    rapidjson::Value& root() { return values_.front(); }

    bool Null() { return add(rapidjson::Value()); }
    bool Bool(bool b) { return add(rapidjson::Value(b)); }
    bool Int(int i) { return add(rapidjson::Value(i)); }
    bool Uint(unsigned i) { return add(rapidjson::Value(i)); }
    bool Int64(int64_t i) { return add(rapidjson::Value(i)); }
    bool Uint64(uint64_t i) { return add(rapidjson::Value(i)); }
    bool Double(double d) { return add(rapidjson::Value(d)); }
    // The reader calls this only when told to parse numbers as strings, which readJson does not
    // do.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return String(s, length, copy); }
    // The text is parsed in place and goes away: strings are copied.
    bool String(const char* s, rapidjson::SizeType length, bool)
    {
        return add(rapidjson::Value(s, length, allocator_));
    }
    // A key goes onto the same vector as the values, which puts it directly before its value once
    // that is complete.
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return String(s, length, copy); }
    bool StartObject() { return enter(); }
    bool EndObject(rapidjson::SizeType members)
    {
        rapidjson::Value object(rapidjson::kObjectType);
        // Two entries per member: for {"a":1,"b":2} members is 2 and the last four entries are a,
        // 1, b, 2. Entries before them belong to containers still open.
        const auto first = values_.end() - 2 * static_cast<std::ptrdiff_t>(members);
        for (auto member = first; member != values_.end(); member += 2) {
            object.AddMember(member[0], member[1], allocator_);
        }
        values_.erase(first, values_.end());
        // Leaving a level gives it back, so siblings do not add up: [[],[]] reaches depth 2.
        --depth_;
        return add(std::move(object));
    }
    bool StartArray() { return enter(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        rapidjson::Value array(rapidjson::kArrayType);
        array.Reserve(elements, allocator_);
        const auto first = values_.end() - static_cast<std::ptrdiff_t>(elements);
        for (auto element = first; element != values_.end(); ++element) {
            array.PushBack(*element, allocator_);
        }
        values_.erase(first, values_.end());
        --depth_;
        return add(std::move(array));
    }

private:
    bool add(rapidjson::Value&& value)
    {
        values_.push_back(std::move(value));
        return true;
    }

    bool enter()
    {
        // Level 64 still passes and level 65 returns false, which makes the reader stop with an
        // error; the flag lets readJson tell that from bad syntax.
        tooDeep_ = ++depth_ > ExportServerRequest::MaxReplyDepth;
        return !tooDeep_;
    }

    rapidjson::Document::AllocatorType& allocator_;
    // Values read and not yet in their container; an object's members as key, value.
    std::vector<rapidjson::Value> values_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

ExportServerRequest::JsonRead ExportServerRequest::readJson(const std::string& text, rapidjson::Document& document)
{
    // Parsed in place, the reader keeps no stack of its own; the builder bounds its recursion.
    std::string buffer = text;
    rapidjson::InsituStringStream stream(buffer.data());
    rapidjson::Document read;
    // The tree is allocated from read's own allocator, so it stays valid when both are swapped
    // into document.
    BoundedTreeBuilder builder(read.GetAllocator());
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, builder).IsError()) {
        return builder.tooDeep() ? JsonRead::TooDeep : JsonRead::NotJson;
    }
    // The cast picks Value's Swap, which takes a plain value; Document's own Swap hides it.
    static_cast<rapidjson::Value&>(read).Swap(builder.root());
    document.Swap(read);
    return JsonRead::Read;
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
        // The key is copied into the document's allocator, while the literal name is only referred
        // to.
        key.SetString(accessKey->c_str(), static_cast<rapidjson::SizeType>(accessKey->size()), document.GetAllocator());
        document.AddMember("auth_key", key, document.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        text.assign(buffer.GetString(), buffer.GetSize());
    }

    // The outputs are first written here, after the last return of false; a new check belongs
    // above.
    request = QNetworkRequest();
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(text.size()));
    request.setUrl(QUrl(QString::fromUtf8(serverAddress + "/api/" + path), QUrl::TolerantMode));
    body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    return true;
}

QString ExportServerRequest::serverText(const std::string& text)
{
    // Cut after decoding, so that no multi-byte sequence is split; the limit counts UTF-16 units.
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(std::strlen(text.c_str()))).left(MaxServerText);
}

QString ExportServerRequest::parseFailure(const std::string& what)
{
    return QString::fromStdString(what) + "\n" + tr("Error while parsing server response.");
}

} // namespace Ple

#include "moc_export_server_request.cpp"
