#pragma once

class QAction;
class QMenu;
class QToolBar;

namespace QtExt {

// Makes the tool bar reachable by keys. The buttons of its actions, those it holds now and those
// added later, are Tab stops that Space presses, and so is its button for the actions it has no
// room for ("More actions", which shows them). Every action is also in the tool bar's menu, which
// the Menu key (Shift+F10) or a right click on the bar or a control of it opens: each action as
// itself, a combo box as a submenu of its items, a button as an entry that presses it.
void reachToolBarByKeys(QToolBar& bar);

// The tool bar's menu, titled as the bar; null for a bar not reached by keys.
QMenu* toolBarMenu(const QToolBar& bar);
// The entry of the tool bar's menu that stands for one of its actions (the action itself, the
// submenu or the entry of its widget); null when none does: a separator, a widget that takes no
// input (a spacer, a label), a bar not reached by keys.
QAction* toolBarMenuEntry(const QToolBar& bar, const QAction* action);

} // namespace QtExt
