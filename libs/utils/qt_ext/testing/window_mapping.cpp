#include "qt_ext/testing/window_mapping.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

namespace QtExtTesting {

namespace {

bool request(QWidget& window, bool mapped)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.isWindow() || !window.windowHandle()) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (mapped) {
        xcb_map_window(connection, id);
    } else {
        xcb_unmap_window(connection, id);
    }
    xcb_flush(connection);
    return true;
}

} // namespace

bool unmapWindow(QWidget& window)
{
    return request(window, false);
}

bool mapWindow(QWidget& window)
{
    return request(window, true);
}

} // namespace QtExtTesting
