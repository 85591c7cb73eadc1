#pragma once

#include <QStringList>

class QWidget;

namespace WidgetTesting {

// The keys that would run nothing because two shortcuts meet on them: with each control of the
// window that takes the focus holding it in turn (the window made active), every key of an enabled
// action or shortcut of the application that more than one of them answers in that place, by Qt's
// rules of shortcut contexts, unless the control takes the key for itself first (as a field takes
// Ctrl+Z). One line each: the key, the control's class and object name, and the actions' texts in
// alphabetical order.
struct ShortcutScan {
    QStringList faults;
    // The controls that held the focus.
    int controls = 0;
};

// Leaves the focus on the window's last control.
ShortcutScan scanShortcuts(QWidget* window);

} // namespace WidgetTesting
