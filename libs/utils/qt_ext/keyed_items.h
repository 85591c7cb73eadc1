#pragma once

#include <QtCore/qnamespace.h>

#include <cstddef>
#include <optional>

namespace QtExt {

// The keys of a picture's keyed items (a curve's keys, a path's keys), one rule for every editor
// that has them. The keys act on the focused item, the first selected one; without one, Insert
// adds after the last item and Return opens nothing.

// An item's place in its row; the focused item is an optional one.
using ItemIndex = size_t;
using FocusedItem = std::optional<ItemIndex>;

// What a key press does to a row of keyed items.
struct ItemKey {
    enum Kind {
        None,   // no key of the items: the editor's own, or none
        Choose, // Ctrl+Left, Ctrl+Right, Home, End: `chosen` becomes the only selected item
        Move,   // an arrow, without Ctrl and Alt: the selected items move by `right` and `up`
        Insert, // Insert: an item after the focused one, or after the last
        Open,   // Return or Enter with an item focused: the dialog of its place
        Remove, // Delete: the selected items go
    };
    Kind kind = None;
    // Choose: the item chosen; none in an empty row.
    FocusedItem chosen;
    // Move: the arrow's direction on the screen, each -1, 0 or 1 (right and up positive), and
    // whether Shift asks for a whole grid step.
    int right = 0;
    int up = 0;
    bool wholeStep = false;
};

// What the key with its modifiers does to a row of count items, focused having the keys'
// attention. Ctrl+Up and Ctrl+Down are none: an editor may choose among its rows with them.
ItemKey itemKeyOf(int key, Qt::KeyboardModifiers modifiers, FocusedItem focused, size_t count);

// An arrow moves the selected items by a tenth of the grid step, with Shift by a whole step.
constexpr float ArrowStepsPerGridStep = 10.0f;
float arrowStep(float gridStep, bool wholeStep);

// The item of a row of count items that a key chooses: Ctrl+Left and Ctrl+Right the previous and
// the next of the focused one (staying at the ends; with none focused, the last and the first),
// Home and End the first and the last. None for any other key, and for an empty row.
FocusedItem itemChosenByKey(int key, bool ctrl, FocusedItem focused, size_t count);

// Whether the key is one that chooses an item (itemChosenByKey), whatever the row holds.
bool choosesAnItem(int key, bool ctrl);

} // namespace QtExt
