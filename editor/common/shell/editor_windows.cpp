/*
 * Passes requests on to the main window or its resource window. The QPointer turns null when the
 * main window is destroyed, so calls after that behave as they do before attach: they do nothing
 * or return an empty result.
 */
#include "common/shell/editor_windows.h"

#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"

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
    // No main window and no current resource give the same answer, none.
    if (!wnd_ || !wnd_->currentResource()) {
        return boost::none;
    }
    return wnd_->currentResource()->second;
}

std::vector<uint8_t> MainWndWindows::saveViewData()
{
    std::vector<uint8_t> bytes;
    // Without a resource window the returned vector stays empty.
    if (IResourceWnd* resources = wnd_ ? wnd_->resourceWnd() : nullptr) {
        resources->saveViewData(bytes);
    }
    return bytes;
}

void MainWndWindows::loadViewData(const uint8_t* data, size_t size)
{
    if (IResourceWnd* resources = wnd_ ? wnd_->resourceWnd() : nullptr) {
        resources->loadViewData(data, size);
    }
}

void MainWndWindows::updateActions()
{
    if (IResourceWnd* resources = wnd_ ? wnd_->resourceWnd() : nullptr) {
        resources->updateActions();
    }
}

} // namespace Ple
