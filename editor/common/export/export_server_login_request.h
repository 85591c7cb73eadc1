#pragma once

#include "common/export/export_server_request.h"

#include <string>

namespace Ple {

// Trades a login and a password for an access key ("export/auth"). Never silent.
class ExportServerLoginRequest : public ExportServerRequest {
    Q_OBJECT

public:
    ExportServerLoginRequest(QObject* parent, std::string login, std::string password, int protocolVersion);

    // "OK" gives success with the reply's "auth_key"; any other result fails with its reason.
    void parseReply(std::string text) override;
    // One line without blanks: request type, protocol version, login and password, all strings.
    bool buildRequest(std::string& path, std::string& body) override;

Q_SIGNALS:
    void success(const std::string& accessKey);

private:
    std::string login_;
    std::string password_;
    int protocolVersion_;
};

} // namespace Ple
