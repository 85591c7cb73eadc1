// Feeds arbitrary bytes, as the body of a reply of the remote export service, to the connection's
// reading of the states all requests share and to the login and export requests' own parsers.
// Every input must end normally: a reply the parsers cannot use is a failure they report.
#include "common/export/export_server_connection.h"
#include "common/export/export_server_export_request.h"
#include "common/export/export_server_login_request.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ple::ExportServerConnection::readCommonReply(text);
    Ple::ExportServerLoginRequest login(nullptr, "login", "password", 3);
    login.parseReply(text);
    Ple::ExportServerExportRequest request(nullptr, "JS", "1.0", {}, {}, true);
    request.parseReply(text);
    return 0;
}
