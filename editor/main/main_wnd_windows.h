#pragma once

#include "common/documents/project_windows.h"
#include "common/project_api/project_backend.h"
#include "common/shell/tool_windows.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace Ple {

class MainWnd;

// The main window as the open projects reach it: its update pass and the resource it shows.
// The resource window's view state comes with the resource window.
class MainWndWindows : public IEditorWindows {
public:
    // Follows the main window given to attach; until then the calls do nothing.
    MainWndWindows() = default;
    void attach(MainWnd* wnd);

    void updateAllWindows() override;
    boost::optional<boost::filesystem::path> currentResourcePath() const override;
    std::vector<uint8_t> saveViewData() override { return {}; }
    void loadViewData(const uint8_t*, size_t) override {}
    void updateActions() override {}

private:
    QPointer<MainWnd> wnd_;
};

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
