#include "qt_ext/testing/window_mapping.h"

#include "utils/testing/hang_guard.h"

#include <QGuiApplication>
#include <QTest>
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

// The X server's input focus given to the window at the server's time: a request stamped with the
// time of the program's last event is ignored when the focus changed since (a closed window's
// focus going back to the root), and a window manager asks as of now too.
bool focusWindow(QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
        window.activateWindow();
        return true;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
}

} // namespace

bool activateWindow(QWidget& window)
{
    QWidget* top = window.window();
    if (!top->isVisible() || !QTest::qWaitForWindowExposed(top, utils::testing::HangGuardMs)) {
        return false;
    }
    const auto active = [top] { return top->windowHandle() && QGuiApplication::focusWindow() == top->windowHandle(); };
    return QTest::qWaitFor(
        [&] {
            if (active()) {
                return true;
            }
            focusWindow(*top);
            QCoreApplication::processEvents();
            return active();
        },
        utils::testing::HangGuardMs);
}

bool unmapWindow(QWidget& window)
{
    return request(window, false);
}

bool mapWindow(QWidget& window)
{
    return request(window, true);
}

} // namespace QtExtTesting
