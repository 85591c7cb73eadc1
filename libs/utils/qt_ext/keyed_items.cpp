/*
 * Turns a key press on a row of items into a description of what it does, from the arguments alone
 * and without keeping state. itemKeyOf first settles the keys that choose an item, handing them to
 * itemChosenByKey, and then sorts the remaining keys by their modifiers. Carrying out the result
 * is left to the caller, with arrowStep giving the distance of a move.
 */
#include "qt_ext/keyed_items.h"

#include <algorithm>

namespace QtExt {

bool choosesAnItem(int key, bool ctrl)
{
    return key == Qt::Key_Home || key == Qt::Key_End || (ctrl && (key == Qt::Key_Left || key == Qt::Key_Right));
}

FocusedItem itemChosenByKey(int key, bool ctrl, FocusedItem focused, size_t count)
{
    // The empty row is ruled out here because count - 1 would wrap round below.
    if (!choosesAnItem(key, ctrl) || count == 0) {
        return std::nullopt;
    }
    const size_t last = count - 1;
    // A focused index past the end of the row counts as no focus.
    if (focused && *focused > last) {
        focused.reset();
    }
    switch (key) {
    case Qt::Key_Right:
        return focused ? std::min(*focused + 1, last) : 0;
    case Qt::Key_Left:
        // In a row of 5, Ctrl+Left goes from 3 to 2, stays at 0, and picks 4 with nothing focused.
        return focused ? (*focused > 0 ? *focused - 1 : 0) : last;
    case Qt::Key_End:
        return last;
    default:
        return 0;
    }
}

ItemKey itemKeyOf(int key, Qt::KeyboardModifiers modifiers, FocusedItem focused, size_t count)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (focused && *focused >= count) {
        focused.reset();
    }
    ItemKey result;
    // Tested before the arrows below, so Ctrl+Left and Ctrl+Right do not reach them. An empty row
    // still gives Choose, with nothing chosen.
    if (choosesAnItem(key, ctrl)) {
        result.kind = ItemKey::Choose;
        result.chosen = itemChosenByKey(key, ctrl, focused, count);
        return result;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl || alt) {
            return result;
        }
        result.kind = ItemKey::Move;
        result.right = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        result.up = key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0;
        result.wholeStep = shift;
        return result;
    case Qt::Key_Insert:
        // Ctrl+Insert and Shift+Insert are the clipboard's.
        if (!ctrl && !alt && !shift) {
            result.kind = ItemKey::Insert;
        }
        return result;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift makes no difference here, unlike for Insert and Delete.
        if (!ctrl && !alt && focused) {
            result.kind = ItemKey::Open;
        }
        return result;
    case Qt::Key_Delete:
        if (!ctrl && !alt && !shift) {
            result.kind = ItemKey::Remove;
        }
        return result;
    default:
        return result;
    }
}

float arrowStep(float gridStep, bool wholeStep)
{
    // With a grid step of 0.5 a plain arrow moves by 0.05.
    return wholeStep ? gridStep : gridStep / ArrowStepsPerGridStep;
}

} // namespace QtExt
