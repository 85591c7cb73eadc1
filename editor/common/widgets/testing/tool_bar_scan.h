#pragma once

#include <QStringList>

class QWidget;

namespace WidgetTesting {

// The tool-bar actions a keyboard user reaches neither by a key nor through a menu, and the tool
// bars whose "More actions" takes no focus: of every tool bar under the root, each action that
// shows (a separator and a widget that takes no input, such as a spacer or a label, aside) must
// have a shortcut, or be in a menu (its bar's menu, for a widget of the bar its entry there). One
// line each: the bar's title and the action's text (a widget's name).
struct ToolBarScan {
    QStringList faults;
    int bars = 0;
    // The actions that must be reached.
    int actions = 0;
};

ToolBarScan scanToolBars(QWidget* root);

} // namespace WidgetTesting
