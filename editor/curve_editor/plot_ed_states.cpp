/*
 * Turns mouse, wheel and key input on the curve canvas and its colour strip into selection,
 * editing and view changes, with one state object per gesture. PlotEdStateMachine hands an event
 * to the current state; Idle decides from what lies under the pointer which gesture begins, and
 * the gesture states return to Idle when they end. A press on a key or segment waits in
 * BeforeKeyMove until it proves to be a click or a drag. Key and handle drags change the active
 * plot directly and notify once at release. Mouse positions arrive in curve units, so distances in
 * pixels are converted through the widget first.
 */
#include "curve_editor/plot_ed_states.h"

#include "curve_editor/plot_ed_widget.h"

#include "utils/qt_ext/keyed_items.h"
#include "utils/scope/scope_guard.h"

#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <glm/geometric.hpp>

#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

namespace {

// Length of the pointer's path from the press, both axes together: 6 by 5 pixels is about 7.8 and
// still a click, 6 by 6 is about 8.5 and starts a drag.
constexpr float DragStartPixels = 8.0f;
// Whole-pixel drags measured back through float curve units may miss a pixel by a rounding
// error; the start threshold allows for it.
constexpr float DragRoundingSlack = 1.0e-3f;
// Factors multiply the view size, so a value above 1 shows more. The two are reciprocal up to
// rounding: a view 10 wide goes to 12 with one step out and back to about 10 with one step in.
constexpr float WheelZoomOut = 1.2f;
constexpr float WheelZoomIn = 0.8333333f;
// The view keeps a finite, positive size however far it is zoomed.
constexpr float MinViewSize = 1.0e-6f;
constexpr float MaxViewSize = 1.0e12f;
// Converted to curve time with the current zoom in pickColor: a view 10 units wide on a 500 pixel
// canvas gives a tolerance of 0.1.
constexpr float ColorPickTolerancePixels = 5.0f;
// Quiet time after the last colour change before the curves follow the dialog; a further change
// restarts the wait.
constexpr int ColorPreviewDelayMs = 500;

// Asks the application for the modifier state, for callers such as updateHover that are given a
// point and no event.
bool shiftHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool ctrlHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

glm::vec2 pointOf(const PlotEdEvents::Mouse& e)
{
    return glm::vec2(static_cast<float>(e.x), static_cast<float>(e.y));
}

// Gesture start points stay in double precision, so that a drag subtracts two doubles and narrows
// only the difference to float.
glm::dvec2 dpointOf(const PlotEdEvents::Mouse& e)
{
    return glm::dvec2(e.x, e.y);
}

// The factor that takes size to size * f, limited to the allowed view sizes.
float limitedFactor(float size, float f)
{
    // Written as a negated comparison so that NaN fails it too. A factor of 1 leaves such a size
    // as it is and avoids dividing by zero below.
    if (!(size > 0.0f) || !std::isfinite(size)) {
        return 1.0f;
    }
    // At a limit the factor shrinks to fit: size 1e12 with f 1.2 is clamped back to 1e12 and gives
    // 1. A product that overflows to infinity is clamped the same way.
    const float target = std::clamp(size * f, MinViewSize, MaxViewSize);
    return target / size;
}

bool isBrokenKey(const Plot& plot, size_t k)
{
    return plot.key(k).type() == PlotKeyBroken::TypeCode;
}

// Keys: the view pans by a tenth of its size and zooms by the wheel's factors.
constexpr float ArrowPanFraction = 0.1f;

// Moves the selected keys of the active plot from their places in saved by d, each coordinate
// through transform; keys never pass a neighbour, and smooth tangents follow.
void placeSelectedKeys(PlotEdWidget& w, Plot& plot, const Plot& saved, const glm::vec2& d,
                       const std::function<glm::vec2(const glm::vec2&)>& transform)
{
    const auto& refs = w.selection()->keys;
    // Selected indices beyond either plot are skipped, since both the moved key and its saved
    // original are read by the same index.
    const size_t n = std::min(plot.numKeys(), saved.numKeys());
    for (const PlotKeyRef& r : refs) {
        if (r.key >= n) {
            continue;
        }
        PlotKey& k = plot.key(r.key);
        const PlotKey& o = saved.key(r.key);
        // Placed from the saved key, not the current one, so repeated calls during a drag do not
        // add up. Time and value go through transform separately, each with 0 in the other
        // coordinate, and only the wanted component is kept.
        k.setTime(transform(glm::vec2(o.time() + d.x, 0.0f)).x);
        if (k.type() == PlotKeyBroken::TypeCode) {
            auto& broken = static_cast<PlotKeyBroken&>(k);
            // A Whole reference passes both side tests and moves both values; In or Out moves just
            // its own value, though the time is shared by the two.
            if (r.side != PlotKeySide::Out) {
                broken.setInValue(transform(glm::vec2(0.0f, o.inValue() + d.y)).y);
            }
            if (r.side != PlotKeySide::In) {
                broken.setOutValue(transform(glm::vec2(0.0f, o.outValue() + d.y)).y);
            }
        } else {
            static_cast<PlotKeyNonBroken&>(k).setValue(transform(glm::vec2(0.0f, o.inValue() + d.y)).y);
        }
    }
    // Keys never pass a neighbour.
    for (const PlotKeyRef& r : refs) {
        // With references in ascending order a stop carries on to the next selected key. Keys at
        // 0, 1, 2 with the last two moved by -3 land on -2 and -1; the first of them is set to 0,
        // and the second, now behind it, is set to 0 as well.
        if (r.key > 0 && r.key < n && plot.key(r.key - 1).time() > plot.key(r.key).time()) {
            plot.key(r.key).setTime(plot.key(r.key - 1).time());
        }
    }
    // The same towards later times, so it runs backwards: keys at 0, 1, 2 with the first two moved
    // by 3 land on 3 and 4, then key 1 stops at 2 and key 0 stops at key 1's new time.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        if (it->key + 1 < n && plot.key(it->key + 1).time() < plot.key(it->key).time()) {
            plot.key(it->key).setTime(plot.key(it->key + 1).time());
        }
    }
    // Comes last because the tangents have to be worked out from the final, limited times.
    for (const PlotKeyRef& r : refs) {
        if (r.key < n) {
            plot.updateSmoothTangents(r.key, w.pixelScale());
        }
    }
}

// Puts the control point at side of Bezier segment s at point, as far as the segment's time span
// lets it; a smooth key's other handle turns with it.
void placeBezierHandle(Plot& plot, size_t s, int side, const glm::vec2& point, const glm::vec2& scale)
{
    plot.setControlPoint(s, side, point);
    // Side 1 of segment s and side 0 of segment s + 1 meet at key s + 1, so that is the handle to
    // turn. The last segment has no such partner, and for side 0 the first has none.
    if (side == 1 && s + 1 < plot.numSegments()) {
        plot.alignSmoothHandle(s + 1, 0, scale);
    }
    if (side == 0 && s > 0) {
        plot.alignSmoothHandle(s - 1, 1, scale);
    }
    plot.alignSmoothHandle(s, side, scale);
}

} // namespace

namespace PlotEdStates {

// Scales the view around c: the offset from c to the view position grows with the size, so c keeps
// its place on screen. With position 0, c 10 and factor 1.2 the position becomes -2. Repainting
// and notifying are left to the caller.
void zoomView(PlotEdWidget& widget, float f, const glm::vec2& c)
{
    const glm::vec2 size = widget.viewSize();
    // Each axis has its own factor, and the position uses the same pair, so c still holds when one
    // axis has reached its limit and the other has not.
    const glm::vec2 factor(limitedFactor(size.x, f), limitedFactor(size.y, f));
    widget.setViewSize(size * factor);
    widget.setViewPos((widget.viewPos() - c) * factor + c);
}

// ---- BaseState

void BaseState::resetToIdle()
{
    // Passes no point, so the new Idle leaves cursor and tooltip alone until the next mouse move.
    transitTo<Idle>();
}

glm::vec2 BaseState::scale() const
{
    return widget()->pixelScale();
}

// ---- Idle

Idle::Idle(boost::optional<glm::vec2> point)
{
    // A gesture that ends at a known point refreshes the cursor and tooltip at once; otherwise the
    // gesture's cursor would stay until the mouse moves again.
    if (point) {
        updateHover(*point);
    }
}

// Clears the insertion marker on the way out, so it does not linger on the canvas during a
// gesture.
Idle::~Idle()
{
    widget()->setHoverPoint(boost::none);
}

QString Idle::keyToolTip(const PlotKey& key, PlotKeySide side)
{
    const float value = side == PlotKeySide::Out ? key.outValue() : key.inValue();
    return QString::number(key.time(), 'g', 6) + QStringLiteral("; ") + QString::number(value, 'g', 6);
}

// Shows the hand where a left press would act on something. The tests mirror those of the press in
// eventMouse, so a change in what can be picked there belongs here too.
void Idle::updateHover(const glm::vec2& p)
{
    PlotEdWidget* w = widget();
    const boost::optional<size_t> active = w->activePlotIndex();
    const boost::optional<size_t> picked = w->pickPlot(p);
    bool hand = false;
    // Without an active plot a press can do no more than activate one, so any plot under the
    // pointer counts.
    if (!active) {
        hand = picked.has_value();
    } else {
        const size_t a = *active;
        if (w->pickKey(a, p) || w->pickSegment(a, p) || w->pickBezierHandle(a, p) || (picked && *picked != a)) {
            // The lines beyond the first and last key respond to a Shift press by adding a key, so
            // they show the hand only while Shift is down.
            hand = true;
        } else if (shiftHeld()) {
            hand = w->pickLineBeforeFirstKey(a, p) || w->pickLineAfterLastKey(a, p);
        }
    }
    w->setCanvasCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QString tip;
    // The tooltip follows the plot under the pointer, active or not. It is set even when no key is
    // hit, so the text of a key just left does not stay.
    if (picked) {
        if (const boost::optional<PlotKeyRef> key = w->pickKey(*picked, p)) {
            tip = keyToolTip(w->plot(*picked)->key(key->key), key->side);
        }
    }
    w->setCanvasToolTip(tip);
}

// Acts only on action 1, the value KeyPaste also reads as Shift going down. A paste that cannot
// start returns false and leaves the key event unhandled.
bool Idle::eventKey(const PlotEdEvents::Key& event)
{
    if (event.action != 1) {
        return false;
    }
    if (event.key == Qt::Key_C && ctrlHeld()) {
        copyKeys();
        return true;
    }
    if (event.key == Qt::Key_V && ctrlHeld()) {
        return pasteKeys(pasteStart());
    }
    return keyboardEdit(event.key);
}

// Picks the start of a keyboard paste: the focused key if there is one, else the mouse pointer
// when it is over the canvas, else the view position.
glm::vec2 Idle::pasteStart() const
{
    const PlotEdWidget* w = widget();
    if (const QtExt::FocusedItem key = w->focusedKey()) {
        // Relies on a focused key existing only while a plot is active.
        const PlotKey& k = w->activePlot()->key(*key);
        return {k.time(), k.inValue()};
    }
    const QPoint local = w->canvas()->mapFromGlobal(QCursor::pos());
    if (w->canvas()->rect().contains(local)) {
        return w->pixelsToUnits(glm::vec2(static_cast<float>(local.x()), static_cast<float>(local.y())));
    }
    return w->viewPos();
}

// Handles the keys that need no active plot first, then activates one if the command calls for it,
// and then runs the command on that plot. Returns false for keys it has no use for.
bool Idle::keyboardEdit(int key)
{
    PlotEdWidget* w = widget();
    if (w->plotCount() == 0) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const size_t count = w->plotCount();
        // The starting index is chosen so that with three plots and none active, Down gives (2 +
        // 1) % 3 = 0, the first, and Up gives (0 + 2) % 3 = 2, the last. Adding count - 1 instead
        // of subtracting 1 keeps the unsigned index from wrapping below zero.
        const size_t at = w->activePlotIndex().value_or(key == Qt::Key_Down ? count - 1 : 0);
        w->setActivePlot(key == Qt::Key_Down ? (at + 1) % count : (at + count - 1) % count);
        w->repaintViews();
        w->updateToolbar();
        return true;
    }
    if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) {
        // Zooming around the view position itself leaves that position unchanged and alters only
        // the size.
        zoomView(*w, key == Qt::Key_Minus ? WheelZoomOut : WheelZoomIn, w->viewPos());
        w->repaintViews();
        w->notifyViewChanged();
        return true;
    }
    if (!w->activePlot()) {
        // The keys act on a curve: the first one becomes active for a choice, a move or an insert.
        const QtExt::ItemKey::Kind kind = QtExt::itemKeyOf(key, modifiers, std::nullopt, 0).kind;
        if (kind != QtExt::ItemKey::Choose && kind != QtExt::ItemKey::Move && kind != QtExt::ItemKey::Insert) {
            return false;
        }
        w->setActivePlot(size_t(0));
        // Everything below dereferences the active plot, so the activation is checked, not
        // assumed.
        if (!w->activePlot()) {
            return false;
        }
    }
    Plot& plot = *w->activePlot();
    const QtExt::FocusedItem focused = w->focusedKey();
    // Asked again with the real focus and key count, since the first query for an inactive editor
    // used no focus and a count of 0 just to learn the kind.
    const QtExt::ItemKey command = QtExt::itemKeyOf(key, modifiers, focused, plot.numKeys());
    switch (command.kind) {
    case QtExt::ItemKey::Choose: {
        // Among what a click picks: a broken key's two sides are two stops.
        const std::vector<PlotKeyRef> parts = w->keyParts(*w->activePlotIndex());
        // The command above was worked out over whole keys. Choosing steps through parts, so it is
        // asked once more with the focused part and the number of parts, and the result indexes
        // parts.
        const QtExt::ItemKey choice = QtExt::itemKeyOf(key, modifiers, w->focusedKeyPart(), parts.size());
        if (choice.chosen) {
            selectOnly(parts[*choice.chosen]);
        }
        return true;
    }
    case QtExt::ItemKey::Move: {
        const glm::vec2 direction(static_cast<float>(command.right), static_cast<float>(command.up));
        const glm::vec2 grid = w->gridStep();
        const glm::vec2 step(QtExt::arrowStep(grid.x, command.wholeStep), QtExt::arrowStep(grid.y, command.wholeStep));
        // Arrows act on a chosen handle only while no key is selected; with keys selected they
        // move the keys.
        if (const boost::optional<PlotKeyRef> handle = w->chosenHandle(); handle && w->selectedKeyCount() == 0) {
            // As a drag of the handle by the step, one edit.
            const size_t s = handle->handleSegment();
            const int side = handle->handleSegmentSide();
            placeBezierHandle(plot, s, side, plot.controlPoint(s, side) + step * direction, w->pixelScale());
            // Reads the handle back, since the segment may have limited where it could go.
            revealPoint(plot.controlPoint(s, side));
            w->repaintViews();
            w->notifyActivePlotEdited();
            w->updateToolbar();
            return true;
        }
        // With neither a handle nor a key to move, the arrows pan: in a view 20 wide, Right adds 2
        // to the horizontal position.
        if (w->selectedKeyCount() == 0) {
            w->setViewPos(w->viewPos() + w->viewSize() * ArrowPanFraction * direction);
            w->repaintViews();
            w->notifyViewChanged();
            return true;
        }
        // Gives placeSelectedKeys the original places to measure from. The transform returns its
        // input, so a key off the grid stays off it: at 1.3 a step of 0.5 leads to 1.8.
        const Plot saved = plot;
        placeSelectedKeys(*w, plot, saved, step * direction, [](const glm::vec2& v) { return v; });
        if (focused) {
            revealKey(*focused);
        }
        w->repaintViews();
        w->notifyActivePlotEdited();
        w->updateToolbar();
        return true;
    }
    case QtExt::ItemKey::Insert:
        insertKeyAfter(focused);
        return true;
    case QtExt::ItemKey::Open:
        // With several keys selected the dialog opens for the first in the selection.
        if (w->selectedKeyCount() > 0) {
            w->execKeyEditDialog(*w->activePlotIndex(), w->selectedKey(0));
        } else if (const boost::optional<PlotKeyRef> handle = w->chosenHandle()) {
            // A handle's key, on the handle's side when the key is broken.
            const PlotKeySide side = !isBrokenKey(plot, handle->key)             ? PlotKeySide::Whole
                                     : handle->side == PlotKeySide::InHandle ? PlotKeySide::In
                                                                             : PlotKeySide::Out;
            w->execKeyEditDialog(*w->activePlotIndex(), {handle->key, side});
        }
        return true;
    case QtExt::ItemKey::Remove:
        // The removal works from the selection, so the selection is cleared after it; its indices
        // would no longer match the shortened plot.
        w->deleteSelectedKeys();
        w->clearKeySelection();
        w->notifyActivePlotEdited();
        w->updateToolbar();
        return true;
    case QtExt::ItemKey::None:
        break;
    }
    return false;
}

// Makes part the one thing the keys act on, scrolls to it if it is out of view, and repaints.
// Needs an active plot that already contains the part, so callers that add a key do so first.
void Idle::selectOnly(PlotKeyRef part)
{
    PlotEdWidget* w = widget();
    if (part.isHandle()) {
        w->chooseHandle(part);
        revealPoint(w->activePlot()->controlPoint(part.handleSegment(), part.handleSegmentSide()));
    } else {
        // selectKey adds to the selection, so the old one has to go first.
        w->clearKeySelection();
        w->selectKey(part);
        revealKey(part.key);
    }
    w->repaintViews();
    w->updateToolbar();
}

// A broken key is judged by its in value, whichever side was chosen.
void Idle::revealKey(size_t key)
{
    const Plot& plot = *widget()->activePlot();
    revealPoint(glm::vec2(plot.key(key).time(), plot.key(key).inValue()));
}

// Moves the view only when the point is outside it, so stepping between visible keys does not
// scroll. The point is passed as both corners of an empty box.
void Idle::revealPoint(const glm::vec2& at)
{
    PlotEdWidget* w = widget();
    if (!w->isInView(at, at)) {
        w->setViewPos(at);
        w->notifyViewChanged();
    }
}

// Adds a key after the given one, or after the last when none is given, and leaves it as the sole
// selection. An empty plot gets its first key at the view position, with index 0.
void Idle::insertKeyAfter(QtExt::FocusedItem key)
{
    PlotEdWidget* w = widget();
    Plot& plot = *w->activePlot();
    const glm::vec2 scale = w->pixelScale();
    size_t added = 0;
    if (plot.numKeys() == 0) {
        plot.addKey(PlotKeySmooth(w->viewPos().x, w->viewPos().y));
    } else {
        const size_t k = key.value_or(plot.numKeys() - 1);
        if (k + 1 < plot.numKeys()) {
            // Halfway in time to the next key, on the curve.
            const float time = (plot.key(k).time() + plot.key(k + 1).time()) / 2;
            // The new key sits on the curve at the midpoint in time: between keys at 2 and 4 it
            // goes to 3 and takes the curve's value there. It follows key k, hence index k + 1.
            plot.insertKeyInSegment(k, PlotKeySmooth(time, plot.value(time)), scale);
            added = k + 1;
        } else {
            // After the last key there is no segment to split, so the key goes one horizontal grid
            // step later.
            plot.appendKeyAtTime(plot.key(k).time() + w->gridStep().x, scale);
            added = plot.numKeys() - 1;
        }
    }
    selectOnly({added, PlotKeySide::Whole});
    w->notifyActivePlotEdited();
}

// Makes plot i active and treats the same press as one on its key or segment, so a single press
// can activate and drag. The press is never additive: selection in the newly active plot starts
// afresh.
bool Idle::activateAndPress(size_t i, const glm::vec2& p)
{
    PlotEdWidget* w = widget();
    w->setActivePlot(i);
    // Keys are tried before segments because a key lies at the end of a segment and both may be
    // within reach.
    if (const boost::optional<PlotKeyRef> key = w->pickKey(i, p)) {
        return transitTo<BeforeKeyMove>(*key, false, glm::dvec2(p), false, false);
    }
    if (const boost::optional<size_t> segment = w->pickSegment(i, p)) {
        return transitTo<BeforeKeyMove>(PlotKeyRef{*segment, PlotKeySide::Whole}, true, glm::dvec2(p), false, false);
    }
    w->repaintViews();
    w->updateToolbar();
    updateHover(p);
    return true;
}

// Adds a key on the active plot where p meets the curve or the lines beyond its ends. Returns
// false with the plot unchanged when p meets none of them, which lets the caller try other
// meanings of the press.
bool Idle::insertKeyAt(const glm::vec2& p, bool thenMove)
{
    PlotEdWidget* w = widget();
    const size_t a = *w->activePlotIndex();
    Plot& plot = *w->plot(a);
    PlotKeyRef ref;
    if (const boost::optional<size_t> s = w->pickSegment(a, p)) {
        // Uses the nearest point on the curve, not the pointer's own position, so the key starts
        // on the line. Segment s runs from key s to key s + 1, so the new key takes index s + 1.
        const glm::vec2 q = w->closestPointOnSegment(a, *s, p);
        plot.insertKeyInSegment(*s, PlotKeySmooth(q.x, q.y), scale());
        ref = {*s + 1, PlotKeySide::Whole};
    } else if (const boost::optional<glm::vec2> q = w->pickLineBeforeFirstKey(a, p)) {
        plot.prependKeyAtTime(q->x, scale());
        // For a broken end key the outward side is selected: In for the first key, Out for the
        // last.
        ref = {0, isBrokenKey(plot, 0) ? PlotKeySide::In : PlotKeySide::Whole};
    } else if (const boost::optional<glm::vec2> q = w->pickLineAfterLastKey(a, p)) {
        plot.appendKeyAtTime(q->x, scale());
        const size_t last = plot.numKeys() - 1;
        ref = {last, isBrokenKey(plot, last) ? PlotKeySide::Out : PlotKeySide::Whole};
    } else {
        return false;
    }
    w->clearKeySelection();
    w->selectKey(ref);
    w->repaintViews();
    w->updateToolbar();
    // A Shift press goes straight to KeyMove, which notifies at release and so reports the new key
    // together with its move.
    if (thenMove) {
        return transitTo<KeyMove>(glm::dvec2(p));
    }
    // A double click may end without a drag, so BeforeKeyMove is asked to notify on release;
    // otherwise the added key would go unreported.
    return transitTo<BeforeKeyMove>(ref, false, glm::dvec2(p), false, true);
}

// Chooses the gesture for a press. The order of the tests sets priority: insertion, handle, key,
// segment, another plot, then empty canvas.
bool Idle::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    const glm::vec2 p = pointOf(event);
    const boost::optional<size_t> active = w->activePlotIndex();
    switch (event.type) {
    case PlotEdEvents::Move:
        w->setColorKeyCursor(boost::none);
        updateHover(p);
        // Shows where a Shift press would put a key, testing the same three places in the same
        // order as insertKeyAt.
        if (active && shiftHeld()) {
            if (const boost::optional<size_t> s = w->pickSegment(*active, p)) {
                w->setHoverPoint(w->closestPointOnSegment(*active, *s, p));
            } else if (const boost::optional<glm::vec2> q = w->pickLineBeforeFirstKey(*active, p)) {
                w->setHoverPoint(*q);
            } else {
                // An empty result is passed on as it is and removes the marker.
                w->setHoverPoint(w->pickLineAfterLastKey(*active, p));
            }
        } else {
            w->setHoverPoint(boost::none);
        }
        // Moves are reported as unhandled even though the hover display was updated.
        return false;
    case PlotEdEvents::LeftPress:
    case PlotEdEvents::LeftDoubleClick: {
        const bool dbl = event.type == PlotEdEvents::LeftDoubleClick;
        if (!active) {
            if (const boost::optional<size_t> i = w->pickPlot(p)) {
                return activateAndPress(*i, p);
            }
            return false;
        }
        const size_t a = *active;
        // If there is nothing to insert on, the Shift press falls through and is treated like an
        // ordinary one.
        if (event.shift && !dbl && insertKeyAt(p, true)) {
            return true;
        }
        // A double click on an existing key is kept out of here so that it reaches the key dialog
        // below.
        if (dbl && !event.shift && !w->pickKey(a, p) && insertKeyAt(p, false)) {
            return true;
        }
        // Handles come before keys, so a handle that lies over a key can still be grabbed.
        if (const boost::optional<std::pair<size_t, int>> handle = w->pickBezierHandle(a, p)) {
            // The grabbed handle is the one the keys act on next.
            w->chooseHandle(PlotKeyRef::handleOf(handle->first, handle->second));
            w->updateToolbar();
            return transitTo<BezierMove>(handle->first, handle->second, dpointOf(event));
        }
        if (const boost::optional<PlotKeyRef> key = w->pickKey(a, p)) {
            if (dbl) {
                w->execKeyEditDialog(a, *key);
                return true;
            }
            return transitTo<BeforeKeyMove>(*key, false, dpointOf(event), event.ctrl, false);
        }
        if (const boost::optional<size_t> s = w->pickSegment(a, p)) {
            return transitTo<BeforeKeyMove>(PlotKeyRef{*s, PlotKeySide::Whole}, true, dpointOf(event), event.ctrl, false);
        }
        if (const boost::optional<size_t> i = w->pickPlot(p)) {
            return activateAndPress(*i, p);
        }
        // Nothing was hit, so the press begins a selection rectangle.
        return transitTo<RectSelect>(dpointOf(event));
    }
    case PlotEdEvents::RightPress:
        return transitTo<ViewMove>(dpointOf(event));
    case PlotEdEvents::MiddlePress:
        return transitTo<ViewScale>(dpointOf(event));
    default:
        return false;
    }
}

bool Idle::eventWheel(const PlotEdEvents::Wheel& event)
{
    PlotEdWidget* w = widget();
    const glm::vec2 c(static_cast<float>(event.x), static_cast<float>(event.y));
    zoomView(*w, event.delta < 0 ? WheelZoomOut : WheelZoomIn, c);
    w->repaintViews();
    // The zoom moves the curves under a still pointer, so the hover state is worked out again.
    updateHover(c);
    return true;
}

bool Idle::eventColorStripMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    if (!w->isColorGradientAvailable()) {
        return false;
    }
    if (event.type == PlotEdEvents::Move) {
        w->setHoverPoint(boost::none);
        if (shiftHeld()) {
            // The mark shows the snapped time, the same one that pickColor will edit.
            w->setColorKeyCursor(w->snapToGrid(glm::vec2(static_cast<float>(event.x), 0.0f)).x);
        }
    } else if (event.type == PlotEdEvents::LeftPress && event.shift) {
        pickColor(pointOf(event));
    }
    return false;
}

// Lets the user choose a colour at one time and writes it to plots 0, 1 and 2 as red, green and
// blue. It blocks in a modal dialog while the state machine refuses other events. It takes the
// three plots without checking the count, so the caller asks isColorGradientAvailable first.
void Idle::pickColor(const glm::vec2& p)
{
    PlotEdWidget* w = widget();
    const float t = w->snapToGrid(glm::vec2(p.x, 0.0f)).x;
    std::shared_ptr<Plot> plots[3];
    Plot saved[3];
    float components[3];
    for (size_t k = 0; k < 3; ++k) {
        // Holding the shared pointers keeps the plots alive if the widget swaps them during the
        // dialog, and gives stillShown something to compare with. The value copies in saved are
        // what a cancel puts back.
        plots[k] = w->plot(k);
        saved[k] = *plots[k];
        // Curve values may lie outside 0 to 1, while the dialog's components must fit 0 to 255.
        components[k] = std::clamp(plots[k]->value(t), 0.0f, 1.0f);
    }
    // The gesture acts only on the curves it started with; curves replaced from outside while the
    // dialog is open are left alone.
    auto stillShown = [w, &plots](size_t k) { return w->plotCount() == 3 && w->plot(k) == plots[k]; };
    auto apply = [&](const QColor& color) {
        const glm::vec2 size = w->canvasSize().value_or(glm::vec2(1.0f, 1.0f));
        // Worked out at each call, since the view may change size while the dialog is open.
        const float tolerance = ColorPickTolerancePixels * w->viewSize().x / size.x;
        const float values[3] = {static_cast<float>(color.red()), static_cast<float>(color.green()), static_cast<float>(color.blue())};
        for (size_t k = 0; k < 3; ++k) {
            if (stillShown(k)) {
                plots[k]->setValueAt(t, values[k] / 255.0f, tolerance, w->pixelScale());
            }
        }
    };
    // The conversion truncates, so 0.5 opens as 127. Accepting without a change writes nothing to
    // the curves, because apply runs only after a colour change.
    QColorDialog dialog(QColor(static_cast<int>(components[0] * 255), static_cast<int>(components[1] * 255),
                               static_cast<int>(components[2] * 255), 255));
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    QTimer timer;
    timer.setSingleShot(true);
    // Starting a running single-shot timer restarts it, so dragging through colours gives one
    // preview after the pause, not one per step.
    QObject::connect(&dialog, &QColorDialog::currentColorChanged, &timer, [&timer] { timer.start(ColorPreviewDelayMs); });
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        apply(dialog.currentColor());
        w->notifyAllPlotsPreviewChanged();
    });
    if (dialog.exec() == QDialog::Accepted) {
        // An active timer means the last change has not been applied yet. Without this, accepting
        // within the delay would drop that colour.
        if (timer.isActive()) {
            timer.stop();
            apply(dialog.currentColor());
        }
        w->notifyAllPlotsEditedBatched();
        w->clearKeySelection();
    } else {
        // Stopped before the curves are restored, so that no pending preview can write over them.
        timer.stop();
        for (size_t k = 0; k < 3; ++k) {
            if (stillShown(k)) {
                *plots[k] = saved[k];
            }
        }
        // Listeners may have seen a previewed colour, so they are told about the restored curves
        // too.
        w->notifyAllPlotsPreviewChanged();
    }
    w->setColorKeyCursor(boost::none);
    w->repaintViews();
    w->updateToolbar();
}

void Idle::copyKeys()
{
    PlotEdWidget* w = widget();
    const Plot* plot = w->activePlot();
    if (!plot || w->selectedKeyCount() == 0) {
        return;
    }
    // The copy covers one unbroken range from the lowest to the highest selected key: with keys 1
    // and 4 selected, 2 and 3 come along.
    size_t lo = w->selectedKey(0).key;
    size_t hi = lo;
    for (size_t i = 0; i < w->selectedKeyCount(); ++i) {
        lo = std::min(lo, w->selectedKey(i).key);
        hi = std::max(hi, w->selectedKey(i).key);
    }
    // A selection that reaches past the plot's end copies nothing and leaves the clipboard as it
    // was.
    if (hi >= plot->numKeys()) {
        return;
    }
    QGuiApplication::clipboard()->setText(plotKeysToClipboardText(*plot, lo, hi), QClipboard::Clipboard);
}

// Starts a paste preview at p; the plot is not changed until KeyPaste is confirmed. Unreadable
// clipboard text emits an error and stays in Idle.
bool Idle::pasteKeys(const glm::vec2& p)
{
    PlotEdWidget* w = widget();
    if (!w->activePlot()) {
        return false;
    }
    PlotClipboardReadResult result = readPlotKeysFromClipboardText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    if (result.error != PlotClipboardError::None) {
        Q_EMIT w->error(0, plotClipboardErrorMessage(result.error));
        return false;
    }
    return transitTo<KeyPaste>(std::move(result.keys), p);
}

// ---- BeforeKeyMove

BeforeKeyMove::BeforeKeyMove(PlotKeyRef target, bool isSegment, glm::dvec2 press, bool additive, bool notifyOnRelease)
    : target_(target)
    , isSegment_(isSegment)
    , press_(press)
    , additive_(additive)
    , notifyOnRelease_(notifyOnRelease)
{
    PlotEdWidget* w = widget();
    // A target that is already selected leaves the selection alone, so pressing one of several
    // selected keys can drag them all.
    if (!isTargetSelected()) {
        if (additive_) {
            // Remembered so that the release of this same Ctrl press does not take the target out
            // again.
            addedOnPress_ = true;
        } else {
            w->clearKeySelection();
        }
        selectTarget();
    }
    w->repaintViews();
    w->updateToolbar();
    w->setCanvasCursor(Qt::PointingHandCursor);
}

bool BeforeKeyMove::isTargetSelected() const
{
    return isSegment_ ? widget()->isSegmentSelected(target_.key) : widget()->isKeySelected(target_);
}

void BeforeKeyMove::selectTarget()
{
    if (isSegment_) {
        widget()->selectSegment(target_.key);
    } else {
        widget()->selectKey(target_);
    }
}

bool BeforeKeyMove::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    if (event.type == PlotEdEvents::Move) {
        // Compared in pixels, so the distance that starts a drag does not depend on the zoom.
        const glm::vec2 d = w->unitsToPixelsScale(glm::vec2(dpointOf(event) - press_));
        if (glm::length(d) >= DragStartPixels - DragRoundingSlack) {
            // Hands over the original press, so the keys move by the whole distance and do not lag
            // by the threshold.
            return transitTo<KeyMove>(press_);
        }
        return true;
    }
    if (event.type != PlotEdEvents::LeftRelease) {
        return false;
    }
    // Narrowing a larger selection to the target waits until here, because at the press it was
    // still unknown whether the whole selection would be dragged.
    if (!additive_) {
        w->clearKeySelection();
        // A Ctrl click toggles: a target selected before the press is removed, one added by the
        // press stays.
        selectTarget();
    } else if (!addedOnPress_ && isTargetSelected()) {
        if (isSegment_) {
            w->deselectSegment(target_.key);
        } else {
            w->deselectKey(target_);
        }
    }
    if (notifyOnRelease_) {
        w->notifyActivePlotEdited();
    }
    w->repaintViews();
    w->updateToolbar();
    return transitTo<Idle>(pointOf(event));
}

// ---- KeyMove

KeyMove::KeyMove(glm::dvec2 press)
    : press_(press)
{
    // The copy is both the base from which each move is measured and what a right press puts back.
    if (const Plot* plot = widget()->activePlot()) {
        saved_ = *plot;
    }
    widget()->setCanvasCursor(Qt::ClosedHandCursor);
}

bool KeyMove::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    Plot* plot = w->activePlot();
    if (!plot) {
        return false;
    }
    if (event.type == PlotEdEvents::RightPress) {
        *plot = saved_;
        w->repaintViews();
        return transitTo<Idle>(pointOf(event));
    }
    if (event.type == PlotEdEvents::LeftRelease) {
        // The edit is reported once here; the moves before it only repaint.
        w->notifyActivePlotEdited();
        return transitTo<Idle>(pointOf(event));
    }
    if (event.type != PlotEdEvents::Move) {
        return false;
    }
    glm::vec2 c = pointOf(event);
    const glm::vec2 press(press_);
    const bool lock = event.ctrl;
    // With Ctrl the drag keeps to one axis, the one with the larger distance in pixels, since the
    // scales of time and value are unrelated. A path of 3 pixels across and 10 down holds the
    // time. The choice is made anew at each move.
    if (lock) {
        const glm::vec2 pp = w->unitsToPixels(press);
        const glm::vec2 pc = w->unitsToPixels(c);
        // Whole-pixel ties can differ by a rounding error in curve units; they lock horizontally.
        if (std::abs(pc.x - pp.x) < std::abs(pc.y - pp.y) - DragRoundingSlack) {
            c.x = press.x;
        } else {
            c.y = press.y;
        }
    }
    // A locked drag is not snapped, as snapping would also shift the held coordinate: a key at 1.3
    // on a grid of 0.5 would jump to 1.5.
    auto transform = [w, lock](const glm::vec2& v) { return lock ? v : w->snapToGrid(v); };
    placeSelectedKeys(*w, *plot, saved_, c - press, transform);
    w->repaintViews();
    return true;
}

// ---- BezierMove

BezierMove::BezierMove(size_t segment, int side, glm::dvec2 press)
    : segment_(segment)
    , side_(side)
{
    // Keeps the distance between the handle and the point where it was grabbed, so it does not
    // jump to the pointer. A handle at 2.0 grabbed at 2.1 keeps an offset of -0.1.
    offset_ = glm::dvec2(widget()->activePlot()->controlPoint(segment, side)) - press;
    widget()->setCanvasCursor(Qt::ClosedHandCursor);
}

bool BezierMove::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    Plot* plot = w->activePlot();
    // The plot may have changed since the press, so the segment index is checked before each use.
    if (!plot || segment_ >= plot->numSegments()) {
        return false;
    }
    if (event.type == PlotEdEvents::Move) {
        placeBezierHandle(*plot, segment_, side_, glm::vec2(dpointOf(event) + offset_), scale());
        w->repaintViews();
        return true;
    }
    if (event.type == PlotEdEvents::LeftRelease) {
        w->notifyActivePlotEdited();
        return transitTo<Idle>(pointOf(event));
    }
    return false;
}

// ---- RectSelect

RectSelect::RectSelect(glm::dvec2 start)
    : start_(start)
{
    widget()->setCanvasCursor(Qt::CrossCursor);
}

bool RectSelect::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    if (event.type != PlotEdEvents::Move && event.type != PlotEdEvents::LeftRelease) {
        return false;
    }
    // The smaller coordinate is taken on each axis, so the rectangle is valid for a drag in any
    // direction.
    const QRectF r(std::min(start_.x, event.x), std::min(start_.y, event.y), std::abs(event.x - start_.x), std::abs(event.y - start_.y));
    if (event.type == PlotEdEvents::Move) {
        w->setSelectionRect(r);
        w->repaintViews();
        return true;
    }
    // The old selection lasts until the release; with Ctrl the enclosed keys are added to it.
    if (!event.ctrl) {
        w->clearKeySelection();
    }
    // Compared by hand with all four edges included. QRectF::contains rejects every point when the
    // width or height is zero, as in a straight horizontal or vertical drag.
    auto inside = [&r](float x, float y) { return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom(); };
    if (const Plot* plot = w->activePlot()) {
        for (size_t i = 0; i < plot->numKeys(); ++i) {
            const PlotKey& key = plot->key(i);
            auto consider = [&](PlotKeyRef ref, float value) {
                if (!w->isKeySelected(ref) && inside(key.time(), value)) {
                    w->selectKey(ref);
                }
            };
            if (key.type() == PlotKeyBroken::TypeCode) {
                // The two sides share a time but not a value, so the rectangle can take one
                // without the other.
                consider({i, PlotKeySide::In}, key.inValue());
                consider({i, PlotKeySide::Out}, key.outValue());
            } else {
                consider({i, PlotKeySide::Whole}, key.inValue());
            }
        }
    }
    w->repaintViews();
    w->setSelectionRect(boost::none);
    w->updateToolbar();
    return transitTo<Idle>(pointOf(event));
}

// ---- ViewMove

ViewMove::ViewMove(glm::dvec2 press)
    : press_(press)
{
}

bool ViewMove::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    if (event.type == PlotEdEvents::Move) {
        // press_ is never updated: positions are in curve units, so once the view has moved the
        // pointer reads press_ again. Press at 5 and move to 7, and a view at 0 goes to -2, where
        // that pixel is 5 once more.
        w->setViewPos(w->viewPos() - glm::vec2(dpointOf(event) - press_));
        w->repaintViews();
        return true;
    }
    if (event.type == PlotEdEvents::RightRelease) {
        w->notifyViewChanged();
        return transitTo<Idle>(pointOf(event));
    }
    return false;
}

// ---- ViewScale

ViewScale::ViewScale(glm::dvec2 press)
{
    PlotEdWidget* w = widget();
    // Kept in pixels, because the curve units under the pointer change as the view scales.
    pressPixels_ = glm::dvec2(w->unitsToPixels(glm::vec2(press)));
    startPos_ = w->viewPos();
    startSize_ = w->viewSize();
    anchor_ = startPos_ - glm::vec2(press);
}

bool ViewScale::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    if (event.type == PlotEdEvents::Move) {
        const glm::vec2 q = w->unitsToPixels(pointOf(event));
        // Each pixel changes the width by about one percent. Moving 70 pixels right gives
        // 1.01^-70, about 0.5, so half the time range is shown. The factor applies to the starting
        // size, so moving back to the press restores it.
        const float fx = limitedFactor(startSize_.x, std::pow(1.01f, -(q.x - static_cast<float>(pressPixels_.x))));
        const float fy = limitedFactor(startSize_.y, std::pow(1.01f, q.y - static_cast<float>(pressPixels_.y)));
        w->setViewSize(glm::vec2(startSize_.x * fx, startSize_.y * fy));
        // Keeps the pressed point fixed on screen. With a start position of 0, a press at 10 and
        // fx 0.5, anchor is -10 and the new position is -0.5 * -10 = 5.
        w->setViewPos(startPos_ + glm::vec2((fx - 1) * anchor_.x, (fy - 1) * anchor_.y));
        w->repaintViews();
        return true;
    }
    if (event.type == PlotEdEvents::MiddleRelease) {
        w->notifyViewChanged();
        return transitTo<Idle>(pointOf(event));
    }
    return false;
}

// ---- KeyPaste

KeyPaste::KeyPaste(std::vector<PlotClipboardKey> keys, glm::vec2 point)
    : keys_(std::move(keys))
    , position_(point)
{
    PlotEdWidget* w = widget();
    if (const Plot* plot = w->activePlot()) {
        saved_ = *plot;
    }
    // The time from the first to the last pasted key, and 0 for a single key.
    duration_ = keys_.size() > 1 ? keys_.back().time - keys_.front().time : 0.0f;
    w->setCanvasCursor(Qt::CrossCursor);
    // Takes the keyboard focus so that Escape, Shift, Enter and the arrows reach the paste.
    w->setFocus(Qt::OtherFocusReason);
    w->repaintViews();
}

KeyPaste::~KeyPaste()
{
    widget()->setCanvasCursor(Qt::ArrowCursor);
}

bool KeyPaste::eventKey(const PlotEdEvents::Key& event)
{
    if (event.key == Qt::Key_Escape && event.action == 1) {
        restorePlot();
        return transitTo<Idle>();
    }
    // Tested before the filter on action, because the release matters as well: it switches from
    // replacing back to inserting.
    if (event.key == Qt::Key_Shift) {
        replace_ = event.action == 1;
        widget()->repaintViews();
        return true;
    }
    if (event.action != 1) {
        return false;
    }
    if (event.key == Qt::Key_Return || event.key == Qt::Key_Enter || event.key == Qt::Key_Space) {
        apply(static_cast<float>(position_.x), replace_);
        return transitTo<Idle>();
    }
    return moveByKey(event.key);
}

// Moves the preview in time only: by a grid step, with Ctrl to the next key time, or with Home and
// End to the first or last key.
bool KeyPaste::moveByKey(int key)
{
    PlotEdWidget* w = widget();
    const Plot* plot = w->activePlot();
    const double at = position_.x;
    boost::optional<double> to;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const bool right = key == Qt::Key_Right;
        if (!ctrlHeld()) {
            to = at + (right ? 1.0 : -1.0) * static_cast<double>(w->gridStep().x);
        } else if (plot) {
            // The nearest key time beyond the preview on that side.
            for (size_t k = 0; k < plot->numKeys(); ++k) {
                // Keys are in time order, so scanning from the far side finds the nearest one
                // first. With keys at 1, 3, 6 and the preview at 4, Right meets 6 and Left,
                // scanning from the end, meets 3. With none beyond, the preview stays and the key
                // still counts as handled.
                const double t = plot->key(right ? k : plot->numKeys() - 1 - k).time();
                if (right ? t > at : t < at) {
                    to = t;
                    break;
                }
            }
        }
    } else if ((key == Qt::Key_Home || key == Qt::Key_End) && plot && plot->numKeys() > 0) {
        to = plot->key(key == Qt::Key_Home ? 0 : plot->numKeys() - 1).time();
    } else {
        return false;
    }
    if (to) {
        position_.x = *to;
        const glm::vec2 shown(static_cast<float>(*to), static_cast<float>(position_.y));
        if (!w->isInView(shown, shown)) {
            // The view follows in time only and keeps its vertical position.
            w->setViewPos(glm::vec2(shown.x, w->viewPos().y));
            w->notifyViewChanged();
        }
        w->repaintViews();
    }
    return true;
}

bool KeyPaste::eventMouse(const PlotEdEvents::Mouse& event)
{
    PlotEdWidget* w = widget();
    switch (event.type) {
    case PlotEdEvents::Move:
        if (panning_) {
            // As in ViewMove, the start of the pan stays fixed while the view moves beneath it,
            // and the preview position is left alone.
            w->setViewPos(w->viewPos() - glm::vec2(dpointOf(event) - panStart_));
        } else {
            position_ = dpointOf(event);
        }
        w->repaintViews();
        return true;
    case PlotEdEvents::LeftPress:
        // Takes the press but does nothing with it; the keys are placed at the release.
        return true;
    case PlotEdEvents::LeftRelease:
        // Letting go of the left button during a pan must not paste.
        if (panning_) {
            return true;
        }
        apply(static_cast<float>(event.x), replace_);
        return transitTo<Idle>(pointOf(event));
    case PlotEdEvents::RightPress:
        panning_ = true;
        panStart_ = dpointOf(event);
        return true;
    case PlotEdEvents::RightRelease:
        if (panning_) {
            panning_ = false;
            w->notifyViewChanged();
        }
        return true;
    default:
        return false;
    }
}

bool KeyPaste::eventWheel(const PlotEdEvents::Wheel& event)
{
    PlotEdWidget* w = widget();
    zoomView(*w, event.delta < 0 ? WheelZoomOut : WheelZoomIn, glm::vec2(static_cast<float>(event.x), static_cast<float>(event.y)));
    w->repaintViews();
    return true;
}

void KeyPaste::restorePlot()
{
    if (Plot* plot = widget()->activePlot()) {
        *plot = saved_;
    }
    widget()->repaintViews();
}

// Writes the pasted keys with the first at time x. Does nothing without an active plot.
void KeyPaste::apply(float x, bool replace)
{
    PlotEdWidget* w = widget();
    Plot* plot = w->activePlot();
    if (!plot) {
        return;
    }
    // Index of the first key at or after x, or the key count when all are earlier. A key exactly
    // at x counts as later and is pushed along by an insert.
    size_t i0 = plot->numKeys();
    for (size_t k = 0; k < plot->numKeys(); ++k) {
        if (plot->key(k).time() >= x) {
            i0 = k;
            break;
        }
    }
    if (replace) {
        replaceKeys(x);
    } else {
        insertKeys(x, i0);
    }
    w->notifyActivePlotEdited();
    w->repaintViews();
    w->updateToolbar();
}

// Makes room by moving the later keys on by the pasted length. A paste 2 long at time 3 among keys
// at 1, 4, 5 moves the last two to 6 and 7 and fills 3 to 5.
void KeyPaste::insertKeys(float x, size_t start)
{
    Plot& plot = *widget()->activePlot();
    for (size_t k = start; k < plot.numKeys(); ++k) {
        plot.key(k).setTime(plot.key(k).time() + duration_);
    }
    placeKeys(x, start);
}

void KeyPaste::replaceKeys(float x)
{
    Plot& plot = *widget()->activePlot();
    // Runs from the end, so a removal does not shift the indices still to be visited. The
    // decrement inside the test lets the unsigned index stop at 0.
    for (size_t k = plot.numKeys(); k-- > 0;) {
        const float t = plot.key(k).time();
        // Both ends are included, so old keys at the very times of the first and last pasted key
        // go too.
        if (t >= x && t <= x + duration_) {
            plot.removeKey(k, scale());
        }
    }
    // Looked up again because the removals changed the indices; the position found in apply no
    // longer holds.
    size_t start = plot.numKeys();
    for (size_t k = 0; k < plot.numKeys(); ++k) {
        if (plot.key(k).time() >= x) {
            start = k;
            break;
        }
    }
    placeKeys(x, start);
}

// Puts the pasted keys in from index start onwards and makes them the selection. Needs at least
// one key to paste, and start must be the place where time x belongs, as both callers ensure.
void KeyPaste::placeKeys(float x, size_t start)
{
    PlotEdWidget* w = widget();
    Plot& plot = *w->activePlot();
    w->clearKeySelection();
    const float a = keys_.front().time;
    const PlotSegment linear = PlotSegment::linear();
    for (size_t k = 0; k < keys_.size(); ++k) {
        const PlotClipboardKey& source = keys_[k];
        // Copied times are shifted so that the first falls on x: times 5 and 7 pasted at 3 become
        // 3 and 5.
        const float time = source.time - a + x;
        auto put = [&](const PlotKey& key) {
            // The first key joins what is already there, so its links are linear, and the call
            // depends on whether it goes before, after or between the existing keys.
            if (k == 0) {
                if (start == 0) {
                    if (plot.numKeys() > 0) {
                        plot.prependKey(key, linear);
                    } else {
                        plot.addKey(key);
                    }
                } else if (start == plot.numKeys()) {
                    plot.addKey(key, linear);
                } else {
                    plot.insertKey(start - 1, key, linear, linear);
                }
                return;
            }
            // The link between two pasted keys is stored with the earlier one. A Bezier segment is
            // kept; other types become linear.
            const PlotSegment& stored = keys_[k - 1].segment;
            const PlotSegment segment = stored.type == PlotSegment::Bezier ? stored : linear;
            // Index of the key pasted just before this one. If old keys follow it, the new key
            // splits that link and gets a linear segment towards them.
            const size_t before = start + k - 1;
            if (before + 1 < plot.numKeys()) {
                plot.insertKey(before, key, segment, linear);
            } else {
                plot.addKey(key, segment);
            }
        };
        if (source.type == PlotKeyBroken::TypeCode) {
            put(PlotKeyBroken(time, source.inValue, source.outValue));
        } else if (source.type == PlotKeyCorner::TypeCode) {
            put(PlotKeyCorner(time, source.inValue));
        } else {
            // Types other than broken and corner are pasted as smooth keys.
            put(PlotKeySmooth(time, source.inValue));
        }
        w->selectKey({start + k, PlotKeySide::Whole});
    }
    // A second pass, because a smooth tangent depends on both neighbours and the later one was not
    // yet in place when the key was added.
    for (size_t k = 0; k < keys_.size(); ++k) {
        plot.updateSmoothTangents(start + k, scale());
    }
}

} // namespace PlotEdStates

// ---- PlotEdStateMachine

PlotEdStateMachine::PlotEdStateMachine(PlotEdWidget* widget)
    : holder_(std::make_unique<Holder>(widget))
{
}

PlotEdStateMachine::~PlotEdStateMachine() = default;

// The cast is unchecked and relies on every state of the machine deriving from BaseState.
PlotEdStates::BaseState* PlotEdStateMachine::current() const
{
    return static_cast<PlotEdStates::BaseState*>(holder_->current());
}

template <typename Event>
bool PlotEdStateMachine::dispatch(bool (PlotEdStates::BaseState::*handler)(const Event&), const Event& event)
{
    // A handler that runs a modal dialog is still running: the machine takes no other event.
    if (depth_ > 0) {
        // Dropped, not queued: the caller sees the event as unhandled.
        return false;
    }
    // The count lives only inside the lambda, so depth_ is back to 0 before a pending reset runs.
    const bool handled = [&] {
        const utils::ScopedCount<int> dispatching(depth_);
        return (current()->*handler)(event);
    }();
    // Carries out a reset that was asked for while the handler ran; doing it then would have
    // replaced the state in the middle of its own method. The result still describes the event
    // itself.
    if (resetPending_) {
        resetPending_ = false;
        resetNow();
    }
    return handled;
}

bool PlotEdStateMachine::eventKey(const PlotEdEvents::Key& event)
{
    return dispatch(&PlotEdStates::BaseState::eventKey, event);
}

bool PlotEdStateMachine::eventMouse(const PlotEdEvents::Mouse& event)
{
    return dispatch(&PlotEdStates::BaseState::eventMouse, event);
}

bool PlotEdStateMachine::eventWheel(const PlotEdEvents::Wheel& event)
{
    return dispatch(&PlotEdStates::BaseState::eventWheel, event);
}

bool PlotEdStateMachine::eventColorStripMouse(const PlotEdEvents::Mouse& event)
{
    return dispatch(&PlotEdStates::BaseState::eventColorStripMouse, event);
}

bool PlotEdStateMachine::eventColorStripWheel(const PlotEdEvents::Wheel& event)
{
    return dispatch(&PlotEdStates::BaseState::eventColorStripWheel, event);
}

// Returns to Idle, at once between events or, when called from within a handler, as soon as that
// handler has finished.
void PlotEdStateMachine::reset()
{
    if (depth_ > 0) {
        resetPending_ = true;
        return;
    }
    resetNow();
}

void PlotEdStateMachine::resetNow()
{
    // A machine already in Idle keeps its state object, so a reset does not clear the hover marker
    // for nothing.
    if (!dynamic_cast<PlotEdStates::Idle*>(current())) {
        current()->resetToIdle();
    }
}
