#pragma once

class QAbstractButton;
class QKeyEvent;

namespace QtExt {

// Presses the button on Return or Enter without modifiers, as Space does; false (the event left
// alone) for other keys.
bool pressOnReturn(QAbstractButton& button, QKeyEvent& event);

} // namespace QtExt
