#pragma once

class QAbstractButton;
class QKeyEvent;

namespace QtExt {

// Whether the key comes without modifiers, the keypad's aside (Enter and the keypad's keys carry it).
bool withoutModifiers(const QKeyEvent& event);

// Whether the key presses the control that has the focus, as a click does: Return, Enter or Space
// without modifiers.
bool isPressKey(const QKeyEvent& event);

// Presses the button on the press keys (isPressKey) it leaves, Return and Enter: a button presses
// itself on Space, when the key is released. False (the event left alone) for other keys.
bool pressOnReturn(QAbstractButton& button, QKeyEvent& event);

// Makes the button leave the arrows without modifiers unused, to go on to its parents as keys
// nobody used: Qt's check boxes and push buttons move the focus on an arrow as Tab does, which
// from a control in a row of a list takes the focus out of the list. Once per button however often
// it is called.
void leaveArrows(QAbstractButton& button);

} // namespace QtExt
