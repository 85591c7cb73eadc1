#pragma once

class QToolBar;

namespace QtExt {

// Makes the buttons of the tool bar Tab stops, those of the actions it holds now and of those added
// later, so that every button a click presses, Tab reaches and Space presses. A tool bar's buttons
// take no focus otherwise.
void reachToolBarByKeys(QToolBar& bar);

} // namespace QtExt
