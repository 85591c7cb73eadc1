#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <set>

class QWidget;

namespace QtExtTesting {

// What a window manager does to a window on another workspace (and some do on iconifying it): the
// X server unmaps it, and maps it again when it comes back. The widget stays shown and not
// minimized; Qt reports its window unexposed meanwhile. False without a window of the X server
// (another platform than xcb, a widget that is no window or has none yet).
bool unmapWindow(QWidget& window);
bool mapWindow(QWidget& window);

// What a window manager does to a window it shows or one clicked on: the X server's input focus
// given to the widget's window, as of now; true once Qt took the window as the active one. On
// another platform than xcb, Qt's own activation. The window is shown and exposed first.
bool activateWindow(QWidget& window);

// The windows the X server gave its input focus (a window activated, a pop-up's hold of the
// keyboard), as the program reads them, from the watch's making on: what a person has seen happen
// before the next act (a choice in a menu once the menu holds the keys).
class WindowSystemFocus : public QAbstractNativeEventFilter {
public:
    WindowSystemFocus();
    ~WindowSystemFocus() override;
    WindowSystemFocus(const WindowSystemFocus&) = delete;
    WindowSystemFocus& operator=(const WindowSystemFocus&) = delete;

    // Runs the event loop until the program has read the focus coming to the widget's window;
    // whether it came within the hang guard (at once on another platform than xcb).
    bool waitFor(QWidget& window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::set<uint32_t> focused_;
};

} // namespace QtExtTesting
