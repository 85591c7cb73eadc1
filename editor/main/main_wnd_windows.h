#pragma once

#include "common/project_api/project_backend.h"
#include "common/shell/tool_windows.h"

#include <memory>
#include <string>

class QSettings;

namespace Ple {

class ExportServerConnection;

// The remote export client for the service at serverAddress, with its login provider over the
// settings (a child of the connection). The program makes one and hands it to makeProjectBackend.
std::shared_ptr<ExportServerConnection> makeExportServerConnection(QSettings& settings, std::string serverAddress);

// The program's project backend: projects are Ple::Project objects that reach their main window
// through a MainWndWindows that the backend keeps (the main window owns the backend); every
// project exports through connection.
std::unique_ptr<ProjectBackend> makeProjectBackend(std::shared_ptr<ExportServerConnection> connection);

// The windows of the main window's fixed docks, each made by the area of the editor that provides it.
ToolWindows makeToolWindows();

} // namespace Ple
