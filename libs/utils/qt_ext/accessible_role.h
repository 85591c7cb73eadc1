#pragma once

#include <QAccessible>

class QWidget;

namespace QtExt {

// Gives a widget of the program's own (a plain QWidget subclass, whose interface Qt makes as a
// mere client area) the role a screen reader should hear it by: a button for a field that a press
// opens, a canvas for a view it draws. The widget keeps Qt's plain interface otherwise (its name,
// description, state and actions). For a widget whose class has an interface of its own, give
// that interface the role instead. GUI thread only.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace QtExt
