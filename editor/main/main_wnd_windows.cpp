#include "main/main_wnd_windows.h"

#include "common/documents/documents_backend.h"
#include "common/project_api/i_project.h"
#include "common/shell/main_wnd.h"

#include <QObject>
#include <QVariant>

namespace Ple {

MainWndWindows::MainWndWindows(MainWnd* wnd)
    : wnd_(wnd)
{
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

namespace {

// Lives as long as its main window: a child object that owns the adapter.
class WindowsHolder : public QObject {
public:
    explicit WindowsHolder(MainWnd* wnd)
        : QObject(wnd)
        , windows(wnd)
    {
        setObjectName("MainWndWindows");
    }
    MainWndWindows windows;
};

} // namespace

std::unique_ptr<ProjectBackend> makeProjectBackend()
{
    return std::make_unique<DocumentsBackend>([](QWidget* widget) -> IEditorWindows* {
        auto* wnd = qobject_cast<MainWnd*>(widget);
        if (!wnd) {
            return nullptr;
        }
        auto* holder = wnd->findChild<WindowsHolder*>("MainWndWindows", Qt::FindDirectChildrenOnly);
        if (!holder) {
            holder = new WindowsHolder(wnd);
        }
        return &holder->windows;
    });
}

} // namespace Ple
