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

// Installs, once, the telling of the focused part: when a widget takes the focus and its interface
// has a part of its own that holds it (a view's current item, a tab bar's current tab, a scheme's
// selected block), that part is told as the focus right after the widget, as it is when the part
// changes within the widget. A reader then hears the part the keys act on, not the view around it.
void installFocusedPartTelling();

// Installs, once, the interface of every folding group box (CollapsibleGroupBox): one with a check
// box is heard as a check box by its title, a plain one that folds as a button by its title that
// says whether it is expanded (pressed, it folds or opens as Space does), and one that does not fold
// as a group.
void installCollapsibleGroupBoxAccessibility();

} // namespace Ple
