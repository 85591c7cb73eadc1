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

// The program's connection to the X server; null on another platform.
xcb_connection_t* xConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool request(QWidget& window, bool mapped)
{
    xcb_connection_t* connection = xConnection();
    if (!connection || !window.isWindow() || !window.windowHandle()) {
        return false;
    }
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
void giveInputFocus(QWidget& window)
{
    xcb_connection_t* connection = xConnection();
    if (!connection) {
        window.activateWindow();
        return;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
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
            giveInputFocus(*top);
            QCoreApplication::processEvents();
            return active();
        },
        utils::testing::HangGuardMs);
}

WindowSystemFocus::WindowSystemFocus()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowSystemFocus::~WindowSystemFocus()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowSystemFocus::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) == XCB_FOCUS_IN) {
            focused_.insert(reinterpret_cast<const xcb_focus_in_event_t*>(event)->event);
        }
    }
    return false;
}

bool WindowSystemFocus::waitFor(QWidget& window)
{
    if (!xConnection()) {
        return true;
    }
    const auto id = static_cast<uint32_t>(window.window()->winId());
    const bool came = QTest::qWaitFor([this, id] { return focused_.count(id) > 0; }, utils::testing::HangGuardMs);
    // The events that came with it (the focus leaving the window under it) handled too.
    QCoreApplication::processEvents();
    return came;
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
