/*
 * Keeps the window pointers scene layouts share, and gives them settings hooks that do nothing
 * unless overridden.
 */
#include "preview/window/layout_wnd.h"

#include "preview/window/preview_wnd.h"

namespace Ple::Preview {

// The preview window must be non-null and already know its main window, since that pointer is read
// here once.
LayoutWnd::LayoutWnd(PreviewWnd* previewWnd)
    : mainWnd_(previewWnd->mainWnd())
    , previewWnd_(previewWnd)
{
}

void LayoutWnd::saveSettings(QSettings* settings)
{
    (void)settings;
}

void LayoutWnd::loadSettings(QSettings* settings)
{
    (void)settings;
}

} // namespace Ple::Preview

#include "moc_layout_wnd.cpp"
