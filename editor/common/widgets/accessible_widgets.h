#pragma once

class QComboBox;

namespace Ple {

// Installs, once, the interface of every combo box: a screen reader hears it by its accessible
// name, else by the label whose buddy it is, and its choice as its value (Qt on Linux names a combo
// box by its choice, leaving the label to a relation that not every reader follows).
void installComboBoxAccessibility();

// Makes a screen reader hear the combo box by its accessible name (installComboBoxAccessibility),
// even where it was heard before: for a combo box that no label can name (the editor of a table's
// cell).
void nameComboByItsName(QComboBox* combo);

// Installs, once, the interface of every tab bar made afterwards: its tabs are named by their texts
// and pressed by the bus as Qt's are, but only the current tab of a bar that holds the focus says
// it has the focus (Qt's current tab says so in every bar, a dock's tabs among them).
void installTabBarAccessibility();

} // namespace Ple
