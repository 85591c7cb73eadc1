#pragma once

class QComboBox;

namespace Ple {

// Installs, once, the interface of every combo box, as this platform's readers hear one: its name
// is its value (the current item's text, or its field's), its label comes by the Label relation
// (its own accessible name where it has one, else the label whose buddy it is), and its list shows
// the current item selected whether it is open or closed.
void installComboBoxAccessibility();

// Makes a screen reader hear the combo box labelled by its accessible name
// (installComboBoxAccessibility), even where it was heard before: for a combo box that no label can
// name (the editor of a table's cell).
void labelComboByItsName(QComboBox* combo);

// Installs, once, the interface of every tab bar made afterwards: its tabs are named by their texts
// and pressed by the bus as Qt's are, but only the current tab of a bar that holds the focus says
// it has the focus (Qt's current tab says so in every bar, a dock's tabs among them).
void installTabBarAccessibility();

} // namespace Ple
