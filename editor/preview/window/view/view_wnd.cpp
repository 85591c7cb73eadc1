/*
 * An OpenGL widget that reads both window pointers from its layout once, at construction, so the
 * layout must not be null there.
 */
#include "preview/window/view/view_wnd.h"

#include "preview/window/layout_wnd.h"

namespace Ple::Preview {

ViewWnd::ViewWnd(QWidget* parent, LayoutWnd* layout)
    : QOpenGLWidget(parent)
    , mainWnd_(layout->mainWnd())
    , previewWnd_(layout->previewWnd())
{
    setAutoFillBackground(false);
}

ViewWnd::~ViewWnd() = default;

int ViewWnd::deviceWidth() const
{
    // 101 logical pixels at ratio 1.5 give 151.
    return static_cast<int>(static_cast<double>(width()) * devicePixelRatioF());
}

int ViewWnd::deviceHeight() const
{
    return static_cast<int>(static_cast<double>(height()) * devicePixelRatioF());
}

} // namespace Ple::Preview

#include "moc_view_wnd.cpp"
