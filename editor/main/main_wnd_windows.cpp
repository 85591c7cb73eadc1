#include "main/main_wnd_windows.h"

#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/project_api/i_project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/props_wnd.h"
#include "common/shell/main_wnd.h"
#include "preview/compile/export_handler.h"

namespace Ple {

void MainWndWindows::attach(MainWnd* wnd)
{
    wnd_ = wnd;
}

void MainWndWindows::updateAllWindows()
{
    if (wnd_) {
        wnd_->updateAllWindows();
    }
}

boost::optional<boost::filesystem::path> MainWndWindows::currentResourcePath() const
{
    if (!wnd_ || !wnd_->currentResource()) {
        return boost::none;
    }
    return wnd_->currentResource()->second;
}

std::unique_ptr<ProjectBackend> makeProjectBackend()
{
    auto windows = std::make_shared<MainWndWindows>();
    ProjectServices services;
    services.makeCompileCache = [](Project& project, ProjectServices::ResourceRebuilt rebuilt) {
        return std::make_unique<ExportHandler>(project, std::move(rebuilt), project.notifier());
    };
    services.showSettings = [](Project& project) {
        DialogProjectSettings dialog(&project, project.dialogParent());
        Project::execModal(&dialog);
    };
    return std::make_unique<DocumentsBackend>(
        [windows](QWidget* widget) -> IEditorWindows* {
            auto* wnd = qobject_cast<MainWnd*>(widget);
            if (!wnd) {
                return nullptr;
            }
            windows->attach(wnd);
            return windows.get();
        },
        std::move(services), [](QWidget* parent) { return new DialogCreateProject(parent); });
}

ToolWindows makeToolWindows()
{
    ToolWindows windows;
    windows.properties = [](MainWnd& wnd) -> IPropsWnd* { return new PropsWnd(&wnd); };
    windows.propsEditingListener = &BlockPropsEditingListener::create;
    return windows;
}

} // namespace Ple
