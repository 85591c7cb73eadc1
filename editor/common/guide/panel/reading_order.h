#pragma once

#include <QString>

class QWidget;

namespace Ple::Eg {

// The property that names the components of the number fields under a widget, in order, for
// screen readers (a QStringList); without it they are "x", "y" and "z".
inline constexpr const char* ComponentNamesProperty = "componentNames";

// Gives the controls under root that show no words of their own (number fields, "...", "∑",
// " - ") and have no label the name a screen reader needs: the title of the group that shows them,
// with the component a field edits when its group holds several, or with the purpose its tool tip
// gives a button. A name set by hand is kept; names given here follow the titles on each call.
void nameUnlabelledControls(QWidget& root);

// Sets the Tab order of the controls under root to the order they are read in: each widget's
// children row by row, top to bottom and left to right within a row, a group's contents after the
// group itself.
void setReadingTabOrder(QWidget& root);

} // namespace Ple::Eg
