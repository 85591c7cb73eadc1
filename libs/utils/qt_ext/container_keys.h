#pragma once

class QWidget;

namespace QtExt {

// A container (a section, a group, a scroll area, a view of rows, a panel of tools) acts on a key
// only when it holds the focus itself: a key that a control inside it leaves unused goes past it,
// unused, to its parents (a dialog's Return and Escape among them).

// Whether the container holds the focus itself (through its focus proxy too), or a key sent to it
// comes while nothing inside it holds the focus.
bool holdsKeysItself(const QWidget& container);

// Makes the container pass on the key presses and releases that come up to it from a control
// inside: they go on to its parents as if it had no keys of its own. For Qt's containers (a scroll
// area scrolls on the arrows, a checkable group box toggles on Space) and the editor's alike; once
// per container however often it is called.
void passOnChildKeys(QWidget& container);

// Makes every group box and scroll area of the application (a list, a tree, a view among them),
// made before or after, pass on the keys its controls leave, as passOnChildKeys makes one container;
// once per application.
void passOnChildKeysOfGroupsAndScrollAreas();

} // namespace QtExt
