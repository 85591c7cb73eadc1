#pragma once

class QAction;
class QMenu;

namespace QtExt {

// Adds to the menu an entry for an action that a widget answers by its keys in its own context
// (Qt::WidgetWithChildrenShortcut): the entry shows the action's text, keys and state and
// triggers it, while the keys stay the widget's. An action put in a menu bar's menu as itself
// answers its keys also while the menu bar has the focus (Alt pressed), where each such action
// of the same keys (one per project, each in its project's menu) matches at once and Qt acts on
// none, warning of an ambiguous shortcut; of such entries the one whose widget can be seen acts.
// The entry goes with the action.
QAction* addEntryFor(QMenu& menu, QAction& action);

} // namespace QtExt
