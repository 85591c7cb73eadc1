#pragma once

#include <QStringList>

class QWidget;

namespace WidgetTesting {

// The keys that would run nothing because two shortcuts meet on them: with each control of the
// window that takes the focus holding it in turn (the window made active), every key of an action
// or shortcut of the application, whatever its state when the scan runs (disabled or hidden: it
// may be enabled later), that more than one of them answers in that place, by Qt's rules of
// shortcut contexts, unless the control takes the key for itself first (as a field takes Ctrl+Z;
// a disabled action is enabled while the scan asks, so that a control that takes its key while it
// is enabled is asked as it will be).
// A key of two strokes meets another of the same strokes, and a key of one stroke that is its
// first. One line each: the key, the control's class and object name, and the actions' texts in
// alphabetical order.
struct ShortcutScan {
    QStringList faults;
    // The controls that held the focus.
    int controls = 0;
};

// Leaves the focus on the window's last control.
ShortcutScan scanShortcuts(QWidget* window);

} // namespace WidgetTesting
