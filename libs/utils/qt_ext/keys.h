#pragma once

#include <cstddef>
#include <optional>

class QAbstractButton;
class QKeyEvent;

namespace QtExt {

// The item of a row of count items that a key chooses, as the editors' keys choose their keys:
// Ctrl+Left and Ctrl+Right the previous and the next of the focused one (staying at the ends; with
// none focused, the last and the first), Home and End the first and the last. None for any other
// key, and for an empty row.
std::optional<size_t> itemChosenByKey(int key, bool ctrl, std::optional<size_t> focused, size_t count);

// Whether the key is one that chooses an item (itemChosenByKey), whatever the row holds.
bool choosesAnItem(int key, bool ctrl);

// Presses the button on Return or Enter without modifiers, as Space does; false (the event left
// alone) for other keys.
bool pressOnReturn(QAbstractButton& button, QKeyEvent& event);

} // namespace QtExt
