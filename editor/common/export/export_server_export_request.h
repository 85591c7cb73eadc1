#pragma once

#include "common/export/export_server_request.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ple {

// Sends an effect's bytes and receives the exported text of one export target
// ("export/export_effect").
class ExportServerExportRequest : public ExportServerRequest {
    Q_OBJECT

public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    // The effect is kept as its Base64 text only.
    ExportServerExportRequest(QObject* parent, std::string exportTarget, std::string exportTargetVersion,
                              const std::vector<uint8_t>& effect, Params params, bool silent);

    // The bytes decoded from the last successful reply.
    const std::vector<uint8_t>& exportedData() const { return exportedData_; }

    // "OK" decodes the reply's "effect" and gives success, unless it decodes to nothing; any
    // other result fails.
    void parseReply(std::string text) override;
    // Request type, target, target version, the parameters (left out when there are none) and
    // the Base64 effect, in that order.
    bool buildRequest(std::string& path, std::string& body) override;

Q_SIGNALS:
    void success(Ple::ExportServerExportRequest* request);

private:
    std::string effect_;
    std::string exportTarget_;
    std::string exportTargetVersion_;
    Params params_;
    std::vector<uint8_t> exportedData_;
};

} // namespace Ple
