#pragma once

#include <boost/optional/optional.hpp>
#include <rapidjson/fwd.h>

#include <QObject>
#include <QString>

#include <string>

class QByteArray;
class QNetworkRequest;

namespace Ple {

// One call of the remote export service: it builds its URL path and JSON body and reads the part
// of the reply that the connection does not handle itself. Its outcome is one fail or one
// success of the subclass per hand-over to the connection. Whoever makes it owns it.
class ExportServerRequest : public QObject {
    Q_OBJECT

public:
    // Texts taken from a server reply are cut to this many characters.
    static constexpr int MaxServerText = 2000;
    // The service's replies nest two levels at most; anything far deeper is not one of them.
    static constexpr int MaxReplyDepth = 64;

    // A silent request never makes the connection ask the user for credentials.
    ExportServerRequest(QObject* parent, bool silent);

    bool isSilent() const { return silent_; }

    // Reads a reply whose result the connection left to the request; emits success or fail.
    virtual void parseReply(std::string text) = 0;
    // The URL path below "/api/" and the JSON body; false when the request cannot be built.
    virtual bool buildRequest(std::string& path, std::string& body) = 0;

    // The HTTP request: URL, JSON content headers and body, with "auth_key" as the last member of
    // the body when a key is given. False, leaving both arguments alone, when the request cannot
    // be built.
    bool prepare(const std::string& serverAddress, boost::optional<std::string> accessKey,
                 QNetworkRequest& request, QByteArray& body);

    enum class JsonRead { Read, NotJson, TooDeep };
    // Reads a reply as one JSON value into document; however deep it nests, the reading recurses
    // no deeper than MaxReplyDepth.
    // The document is left alone unless the whole text is read.
    static JsonRead readJson(const std::string& text, rapidjson::Document& document);
    // The failure of a reply that nests deeper than MaxReplyDepth.
    static QString tooDeepText();

    // Text of a reply as messages show it: UTF-8 up to the first NUL, at most MaxServerText
    // characters.
    static QString serverText(const std::string& text);
    // A reply member that is missing or of another type, as the message of fail.
    static QString parseFailure(const std::string& what);

Q_SIGNALS:
    void fail(const QString& message);

private:
    bool silent_;
};

} // namespace Ple
