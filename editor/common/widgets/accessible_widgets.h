#pragma once

class QComboBox;

namespace Ple {

// Makes a screen reader hear the combo box by its accessible name, its choice as its value. Linux
// hears a combo box by its choice and takes its name from a label linked to it (a buddy); a combo
// box that no label can name (the editor of a table's cell) is named this way instead.
void nameComboByItsName(QComboBox* combo);

// Installs, once, the interface of every tab bar made afterwards: its tabs are named by their texts
// and pressed by the bus as Qt's are, but only the current tab of a bar that holds the focus says
// it has the focus (Qt's current tab says so in every bar, a dock's tabs among them).
void installTabBarAccessibility();

} // namespace Ple
