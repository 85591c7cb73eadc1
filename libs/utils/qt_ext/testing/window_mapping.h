#pragma once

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

} // namespace QtExtTesting
