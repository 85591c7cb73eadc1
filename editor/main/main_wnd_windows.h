#pragma once

#include "common/project_api/project_backend.h"
#include "common/shell/tool_windows.h"

#include <memory>

namespace Ple {

class MainWnd;
class ExportServerConnection;

// The main window's remote export client, made on first use with its login provider over the
// window's settings; both are children of the window.
ExportServerConnection* exportServerConnection(MainWnd& wnd);

// The program's project backend: projects are Ple::Project objects that reach their main window
// through a MainWndWindows that the backend keeps (the main window owns the backend).
std::unique_ptr<ProjectBackend> makeProjectBackend();

// The windows of the main window's fixed docks, each made by the area of the editor that provides it.
ToolWindows makeToolWindows();

} // namespace Ple
