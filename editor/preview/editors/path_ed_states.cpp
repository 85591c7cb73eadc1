// The path editor's states: presses, drags, key commands and the paste.
#include "preview/editors/path_ed_states.h"

#include "preview/editors/path_ed_key_dialog.h"

#include "utils/curves/path_editing.h"
#include "utils/qt_ext/keyed_items.h"
#include "utils/qt_ext/point_conversions.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLineF>
#include <QPointer>
#include <QWidget>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Ple::Preview::PathEdStates {

namespace {

using glm::vec2;
using PathEditing::unitDirection;
using QtExt::toVec2;

// A double click: the second press within this time and distance of the first.
constexpr qint64 DoubleClickMs = 400;
// In view pixels. Positions arrive in scene units, so this is converted before the comparison.
constexpr float DoubleClickPixels = 5.0f;
// A press turns into a drag after this many view pixels.
constexpr float DragPixels = 8.0f;
// The rotation pivot is kept this far (scene units) from the press.
constexpr float RotatePivotDistance = 20.0f;
// Nearer than this, the line from press to pivot is not used, and the pivot is shifted along y
// instead.
constexpr float RotatePivotMinimum = 3.0f;
// Scaling doubles every this many scene units of mouse travel; the exponent is bounded so that
// no scale reaches infinity or zero.
constexpr float ScaleTravel = 100.0f;
// Reached after 3000 scene units of travel, where the factor is 2^30, about 1.07e9, or its
// inverse.
constexpr float ScaleExponentLimit = 30.0f;

// Adds to the selection without clearing it, so a caller that wants the item alone clears first.
void selectAndShow(PathEd* ed, uint32_t index, bool isSegment)
{
    if (isSegment) {
        ed->selectSegment(index);
    } else {
        ed->selectKey(index);
    }
    ed->setDirty(true);
    ed->updateActions();
}

void updateCursor(PathEd* ed, const QPointF& pos)
{
    const bool over = ed->keyAt(pos) || ed->segmentAt(pos) || ed->handleAt(pos);
    ed->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool held(Qt::KeyboardModifier modifier)
{
    return QGuiApplication::keyboardModifiers().testFlag(modifier);
}

// A move of the keys keeps their Bezier handles where they were beside them.
vec2 followKey(const vec2& startKey, const vec2& newKey, const vec2& handle)
{
    // A key moved from (10, 0) to (15, 0) takes a handle at (12, 3) to (17, 3).
    return newKey - startKey + handle;
}

} // namespace

// Chooses where a paste goes when the pointer does not say. Of four keys, the focused key 0 gives
// the front and key 1 the middle of segment 1. The last key, no focused key, or a broken segment
// after the key gives the end. An empty path takes the snapped centre of the view.
std::optional<PastePlacement> keyboardPastePlacement(const PathEd& editor)
{
    const PathEd::Path2& path = editor.path();
    const size_t keys = path.numKeys();
    if (keys == 0) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, editor.snapPoint(editor.viewCenter())};
    }
    const QtExt::FocusedItem key = editor.focusedKey();
    if (key && *key == 0 && keys > 1) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, path.key(0).value};
    }
    if (key && *key + 1 < keys && path.segment(*key).type != PathSegmentType::Broken) {
        const auto segment = static_cast<uint32_t>(*key);
        return PastePlacement{PastePlacement::IntoSegment, segment, 0.5f, path.segmentPoint(segment, 0.5f)};
    }
    return PastePlacement{PastePlacement::AtEnd, 0, 0.0f, path.key(keys - 1).value};
}

// Clears the busy flag that the destructor sets, so the editor counts as busy from leaving this
// state until the next Idle is made.
Idle::Idle(std::optional<QPointF> pos)
{
    if (pos) {
        updateCursor(context->editor, *pos);
    }
    context->editor->setBusy(false);
}

Idle::~Idle()
{
    context->editor->updateInsertMarker(std::nullopt);
    context->editor->setBusy(true);
}

// A press on an unselected item selects it at once. A press on a selected one keeps the whole
// selection, so that a drag can move all of it, and leaves any narrowing to the release.
BeforeKeyMove::BeforeKeyMove(uint32_t index, bool isSegment, const QPointF& pressPos, bool additive)
    : index_(index)
    , isSegment_(isSegment)
    , pressPos_(pressPos)
    , additive_(additive)
{
    PathEd* ed = context->editor;
    ed->setCursor(Qt::PointingHandCursor);
    if (!selected()) {
        if (!additive_) {
            ed->clearSelection();
        }
        // Remembers that this Ctrl press added the item, so that its release does not take it out
        // again.
        selectedByPress_ = additive_;
        selectAndShow(ed, index_, isSegment_);
        ed->tellKeys(PathEd::KeyNews::Selected);
    } else {
        ed->setDirty(true);
        ed->updateActions();
    }
}

bool BeforeKeyMove::selected() const
{
    return isSegment_ ? context->editor->isSegmentSelected(index_) : context->editor->isKeySelected(index_);
}

// Keeps a copy of the path as the drag finds it. Key moves, rotations and scalings are computed
// from this copy, and a right press puts it back.
PathDrag::PathDrag()
    : startPath_(context->editor->path())
{
    context->editor->setCursor(Qt::ClosedHandCursor);
}

BezierMove::BezierMove(uint32_t segment, int handle, const QPointF& pressPos)
    : segment_(segment)
    , handle_(handle)
{
    const PathEd::Segment& s = startPath_.segment(segment_);
    const vec2 c = handle_ == 0 ? s.inCtrl : s.outCtrl;
    // Keeps the handle from jumping to the pointer. With the handle at (10, 10) and the press at
    // (12, 9) the offset is (-2, 1), so a pointer at (20, 20) puts the handle at (18, 21).
    offset_ = QPointF(c.x, c.y) - pressPos;
}

PivotDrag::PivotDrag()
    : pivot_(context->editor->selectionCentroid())
{
}

// Takes the marker away however the drag ends, by release or by cancel.
PivotDrag::~PivotDrag()
{
    context->editor->setPivotMarker(std::nullopt);
    context->editor->setDirty(true);
}

void PivotDrag::showPivot()
{
    context->editor->setPivotMarker(pivot_);
    context->editor->setDirty(true);
}

// The function m works on vectors from the pivot, which is subtracted before and added back after.
// Keys go through the editor's snapping, while handles get the plain result of m.
void PivotDrag::applyAboutPivot(const std::function<vec2(const vec2&)>& m)
{
    const vec2 pivot = pivot_;
    context->editor->applyKeyTransform(
        startPath_, false, [&](const vec2& p) { return pivot + m(p - pivot); },
        [&](const vec2&, const vec2&, const vec2& c) { return pivot + m(c - pivot); });
    context->editor->setDirty(true);
}

KeyRotate::KeyRotate(const QPointF& pressPos)
    : startPos_(toVec2(pressPos))
{
    const float d = glm::length(startPos_ - pivot_);
    if (d < RotatePivotMinimum) {
        // The press is almost on the pivot, so the pivot steps aside along y. It ends up more than
        // 17 units from the press, which gives the rotation a usable start vector.
        pivot_.y -= RotatePivotDistance;
    } else if (d < RotatePivotDistance) {
        // Pushes the pivot away from the press along the line between them. With the press at (0,
        // 0) and the pivot at (10, 0), it moves to (20, 0).
        pivot_ = startPos_ - RotatePivotDistance * ((startPos_ - pivot_) / d);
    }
    showPivot();
}

RectSelect::RectSelect(const QPointF& startPos)
    : startPos_(startPos)
{
    context->editor->setCursor(Qt::CrossCursor);
}

KeyPaste::KeyPaste(std::vector<PastedKey> keys, const QPointF& pos)
    : basePath_(context->editor->path())
    , keys_(std::move(keys))
    , placement_(context->editor->pastePlacement(pos))
{
    start();
}

// The placement may be empty: the paste then waits for a pointer move, Home or End to give it one.
KeyPaste::KeyPaste(std::vector<PastedKey> keys, std::optional<PastePlacement> placement)
    : basePath_(context->editor->path())
    , keys_(std::move(keys))
    , placement_(placement)
{
    start();
}

// Shared by both constructors. The path itself is untouched until place() runs.
void KeyPaste::start()
{
    PathEd* ed = context->editor;
    ed->setCursor(Qt::CrossCursor);
    ed->clearSelection();
    ed->updateActions();
    ed->setDirty(true);
    ed->tellDescription();
}

KeyPaste::~KeyPaste()
{
    context->editor->setCursor(Qt::ArrowCursor);
}

// Tries a press as a Shift press, then as the second half of a double click, and only then as a
// first press. A first press is noted in the click memory and leads on to a handle drag, a key or
// segment press, or a selection rectangle.
bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    if (event.type == EditorFsm::MouseMove) {
        updateCursor(ed, pos);
        ed->updateInsertMarker(event.shift && ed->segmentAt(pos) ? std::optional<QPointF>(pos) : std::nullopt);
        return false;
    }
    if (event.type != EditorFsm::MouseLeftPress) {
        return false;
    }
    // A Shift press that finds nowhere to add a key goes on as an ordinary press.
    if (event.shift && shiftPress(pos)) {
        return true;
    }
    // Has to come before the memory is overwritten below, since it compares this press with the
    // last one.
    if (doubleClick(pos)) {
        return true;
    }

    PathEd::ClickMemory& memory = ed->clickMemory();
    memory.valid = true;
    memory.timer.restart();
    memory.pressPos = pos;
    memory.segment.reset();
    memory.endKey.reset();
    const uint32_t keys = static_cast<uint32_t>(ed->path().numKeys());
    const std::optional<uint32_t> key = ed->keyAt(pos);
    // A key wins over the segments through it.
    bool onSegment = false;
    uint32_t segment = 0;
    if (!key) {
        if (const std::optional<uint32_t> hit = ed->segmentAt(pos)) {
            onSegment = true;
            segment = *hit;
        }
    }
    if (keys == 0) {
        // On an empty path a double click anywhere adds the first key.
        memory.endKey = 0;
    } else if (key) {
        if (*key == 0 || *key + 1 == keys) {
            memory.endKey = *key;
        }
    } else if (onSegment) {
        memory.segment = static_cast<int32_t>(segment);
    } else if (ed->selectedKeyCount() == 1 && (ed->selectedKeyAt(0) == 0 || ed->selectedKeyAt(0) + 1 == keys)) {
        // With only an end key selected, a double click on empty ground extends the path from that
        // end. It is noted now because the first click's release, in RectSelect, clears the
        // selection.
        memory.endKey = ed->selectedKeyAt(0);
    }

    // A handle wins over a key or segment at the same place. The memory is wiped, so pressing a
    // handle never starts a double click.
    if (const std::optional<PathEd::HandleRef> handle = ed->handleAt(pos)) {
        memory.valid = false;
        memory.segment.reset();
        memory.endKey.reset();
        return transitTo<BezierMove>(handle->first, handle->second, pos);
    }
    if (key || onSegment) {
        // The index means a segment or a key according to onSegment, and Ctrl makes the press add
        // to the selection.
        return transitTo<BeforeKeyMove>(key ? *key : segment, onSegment, pos, event.ctrl);
    }
    return transitTo<RectSelect>(pos);
}

// Adds a key and starts dragging it at once. An empty path or a lone selected last key appends at
// the end, a lone selected first key prepends, and otherwise the segment under the pointer is
// split. A path of one selected key meets the first test and grows at its end.
bool Idle::shiftPress(const QPointF& pos)
{
    PathEd* ed = context->editor;
    const size_t keys = ed->path().numKeys();
    const vec2 snapped = ed->snapPoint(toVec2(pos));
    uint32_t newKey = 0;
    if (keys == 0 || (ed->selectedKeyCount() == 1 && ed->selectedKeyAt(0) + 1 == keys)) {
        PathEditing::appendKey(ed->path(), true, snapped);
        newKey = static_cast<uint32_t>(ed->path().numKeys() - 1);
    } else if (ed->selectedKeyCount() == 1 && ed->selectedKeyAt(0) == 0) {
        // newKey stays 0, the index of a key added in front.
        PathEditing::appendKey(ed->path(), false, snapped);
    } else if (const std::optional<uint32_t> segment = ed->segmentAt(pos)) {
        const std::optional<float> t = ed->closestSegmentParam(*segment, pos);
        if (!t) {
            return false;
        }
        newKey = PathEditing::insertKeyInSegment(ed->path(), *segment, *t);
    } else {
        return false;
    }
    // Adding a key can shift the indexes after it, so the old selection is dropped before the new
    // key is selected.
    ed->clearSelection();
    selectAndShow(ed, newKey, false);
    ed->tellKeys(PathEd::KeyNews::Added);
    // The drag copies the path with the new key already in it, so a right press undoes the drag
    // but keeps the key.
    return transitTo<KeyMove>(pos);
}

// Adds a key when this press closely follows the remembered one. The target comes from the first
// press, because that click may have changed the selection since.
bool Idle::doubleClick(const QPointF& pos)
{
    PathEd* ed = context->editor;
    PathEd::ClickMemory& memory = ed->clickMemory();
    const bool second = memory.valid && memory.timer.isValid() && memory.timer.elapsed() <= DoubleClickMs &&
                        QLineF(memory.pressPos, pos).length() <= ed->lengthToScene(DoubleClickPixels);
    if (!second) {
        return false;
    }
    std::optional<uint32_t> newKey;
    // The path may have changed between the two presses, so the remembered index is checked again.
    if (memory.segment && static_cast<size_t>(*memory.segment) < ed->path().numSegments()) {
        const uint32_t segment = static_cast<uint32_t>(*memory.segment);
        if (const std::optional<float> t = ed->closestSegmentParam(segment, pos)) {
            newKey = PathEditing::insertKeyInSegment(ed->path(), segment, *t);
        }
    } else if (memory.endKey && !ed->keyAt(pos)) {
        const size_t keys = ed->path().numKeys();
        // The only key of a path is both first and last, and it counts as the last here.
        const bool atEnd = keys == 0 || *memory.endKey + 1 == keys;
        PathEditing::appendKey(ed->path(), atEnd, ed->snapPoint(toVec2(pos)));
        newKey = atEnd ? static_cast<uint32_t>(ed->path().numKeys() - 1) : 0;
    }
    // The target is used up even when no key was made. The caller then treats this press as a
    // first one and fills the memory afresh.
    memory.segment.reset();
    memory.endKey.reset();
    if (!newKey) {
        return false;
    }
    memory.valid = false;
    ed->clearSelection();
    selectAndShow(ed, *newKey, false);
    ed->tellKeys(PathEd::KeyNews::Added);
    return transitTo<BeforeKeyMove>(*newKey, false, pos, false);
}

bool Idle::eventKey(const EditorFsm::EventKey& event)
{
    if (event.action != EditorFsm::KeyPress) {
        return false;
    }
    PathEd* ed = context->editor;
    const bool ctrl = held(Qt::ControlModifier);
    if (event.key == Qt::Key_C && ctrl) {
        ed->copySelectedKeys();
        return true;
    }
    if (event.key == Qt::Key_V && ctrl) {
        if (!QGuiApplication::clipboard()) {
            return false;
        }
        // Text that does not read as keys leaves the shortcut unhandled and the state as it was.
        std::optional<std::vector<PastedKey>> keys = PathClipboard::readText(QGuiApplication::clipboard()->text());
        if (!keys) {
            return false;
        }
        // Under the pointer while it rests over the view and no key is selected; else by the keys.
        if (QWidget* view = ed->view(); view && !ed->focusedKey()) {
            const QPoint local = view->mapFromGlobal(QCursor::pos());
            if (view->rect().contains(local)) {
                return transitTo<KeyPaste>(std::move(*keys), ed->mapToScene(local));
            }
        }
        return transitTo<KeyPaste>(std::move(*keys), keyboardPastePlacement(*ed));
    }
    return keyboardEdit(event.key);
}

bool Idle::keyboardEdit(int key)
{
    PathEd* ed = context->editor;
    const QtExt::FocusedItem focused = ed->focusedKey();
    const QtExt::ItemKey command = QtExt::itemKeyOf(key, QGuiApplication::keyboardModifiers(), focused,
                                                    ed->path().numKeys());
    switch (command.kind) {
    case QtExt::ItemKey::Choose:
        // At the end of the keys there may be nothing to choose, yet the key press still counts as
        // handled.
        if (command.chosen) {
            selectOnly(*command.chosen);
        }
        return true;
    case QtExt::ItemKey::Move: {
        if (ed->selectedKeys().empty()) {
            return false;
        }
        const float step = QtExt::arrowStep(ed->gridStep(), command.wholeStep);
        // Up is up on the screen, whichever way the scene's y points.
        const float up = ed->mapYFromScene(1.0f) < ed->mapYFromScene(0.0f) ? step : -step;
        moveSelected(vec2(step * static_cast<float>(command.right), up * static_cast<float>(command.up)));
        return true;
    }
    case QtExt::ItemKey::Insert:
        insertKeyAfter(focused);
        return true;
    case QtExt::ItemKey::Open:
        // Open must come with a focused key, as the index is dereferenced here.
        editKeyPosition(*focused);
        return true;
    case QtExt::ItemKey::Remove:
        removeSelected();
        return true;
    case QtExt::ItemKey::None:
        break;
    }
    return false;
}

void Idle::selectOnly(QtExt::ItemIndex key)
{
    PathEd* ed = context->editor;
    ed->clearSelection();
    ed->selectKey(static_cast<uint32_t>(key));
    ed->setDirty(true);
    ed->updateActions();
    ed->tellKeys(PathEd::KeyNews::Selected);
}

void Idle::removeSelected()
{
    PathEd* ed = context->editor;
    // The selection is kept in ascending order: removing from the back keeps the other indexes.
    const std::vector<uint32_t> keys = ed->selectedKeys();
    size_t removed = 0;
    // With keys 1 and 3 selected, 3 goes first. Removing 1 first would turn key 3 into key 2, and
    // the next removal would hit the wrong key.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (*it < ed->path().numKeys()) {
            PathEditing::removeKey(ed->path(), *it);
            ++removed;
        }
    }
    ed->setDirty(true);
    ed->clearSelection();
    ed->updateActions();
    ed->notifyContentChanged();
    ed->tellKeys(PathEd::KeyNews::Removed, removed);
}

void Idle::moveSelected(const vec2& delta)
{
    PathEd* ed = context->editor;
    // A copy, because applyKeyTransform() writes to the editor's path while it takes positions
    // from the source.
    const PathEd::Path2 start = ed->path();
    // Exact, so that a step smaller than the grid is not snapped away.
    ed->applyKeyTransform(start, true, [delta](const vec2& k) { return k + delta; }, followKey);
    ed->notifyContentChanged();
    ed->tellKeys(PathEd::KeyNews::Moved);
}

void Idle::insertKeyAfter(QtExt::FocusedItem key)
{
    PathEd* ed = context->editor;
    PathEd::Path2& path = ed->path();
    uint32_t added = 0;
    if (path.numKeys() == 0) {
        PathEditing::appendKey(path, true, ed->snapPoint(ed->viewCenter()));
    } else {
        // Without a focused key the new one goes after the last.
        const auto k = static_cast<uint32_t>(key.value_or(path.numKeys() - 1));
        if (k + 1 < path.numKeys()) {
            // Halfway to the next key, on the segment; across a gap, halfway between the keys.
            const PathEd::Segment segment = path.segment(k);
            if (segment.type == PathSegmentType::Broken) {
                // Both halves get the old segment, so the path stays broken on either side of the
                // new key. Between (0, 0) and (10, 4) the key lands at (5, 2).
                path.splitSegment(k, PathEd::Key{false, (path.key(k).value + path.key(k + 1).value) * 0.5f}, segment,
                                  segment);
                added = k + 1;
            } else {
                added = PathEditing::insertKeyInSegment(path, k, 0.5f);
            }
        } else {
            // A grid step on along the last segment's direction.
            const vec2 end = path.key(k).value;
            // A single key, or two at the same point, gives no direction, so the path goes on
            // along +x. With keys at (0, 0) and (0, 10) and a grid step of 5, the new key is at
            // (0, 15).
            const vec2 along = k > 0 ? unitDirection(end - path.key(k - 1).value).value_or(vec2(1.0f, 0.0f)) : vec2(1.0f, 0.0f);
            PathEditing::appendKey(path, true, end + along * ed->gridStep());
            added = static_cast<uint32_t>(path.numKeys() - 1);
        }
    }
    ed->clearSelection();
    ed->selectKey(added);
    ed->setDirty(true);
    ed->updateActions();
    ed->notifyContentChanged();
    ed->tellKeys(PathEd::KeyNews::Added);
}

void Idle::editKeyPosition(QtExt::ItemIndex index)
{
    // The dialog runs its own event loop, so this state may be gone when it closes. After the call
    // only ed and local values are used, not the context.
    const QPointer<PathEd> ed(context->editor);
    const auto key = static_cast<uint32_t>(index);
    const vec2 at = ed->path().key(key).value;
    const std::optional<vec2> to = askPathKeyPosition(ed->view(), at);
    // The editor, or its path, may have gone while the dialog ran.
    if (!ed || !to || *to == at || key >= ed->path().numKeys()) {
        return;
    }
    // The transform below sends every selected key to the same point, so this key has to be the
    // only one selected.
    ed->clearSelection();
    ed->selectKey(key);
    const PathEd::Path2 start = ed->path();
    ed->applyKeyTransform(start, true, [target = *to](const vec2&) { return target; }, followKey);
    ed->updateActions();
    ed->notifyContentChanged();
    ed->tellKeys(PathEd::KeyNews::Moved);
}

bool Idle::startPaste(const QString& text, const QPointF& pos)
{
    std::optional<std::vector<PastedKey>> keys = PathClipboard::readText(text);
    if (!keys) {
        return false;
    }
    return transitTo<KeyPaste>(std::move(*keys), pos);
}

// The target follows the pointer until a left press pastes there. A right press gives up and puts
// the base path back.
bool KeyPaste::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove:
        placement_ = ed->pastePlacement(pos);
        ed->setDirty(true);
        return true;
    case EditorFsm::MouseLeftPress:
        if (placement_) {
            // Told once the paste is over: the description no longer waits for a place.
            transitTo<BeforeKeyMove>(place(), false, pos, false);
            ed->tellKeys(PathEd::KeyNews::Added);
            return true;
        }
        // A left press with no place to paste cancels, just as a right press does.
        [[fallthrough]];
    case EditorFsm::MouseRightPress:
        ed->setPath(basePath_, true);
        transitTo<Idle>(pos);
        ed->tellDescription();
        return true;
    default:
        return false;
    }
}

bool KeyPaste::eventKey(const EditorFsm::EventKey& event)
{
    if (event.action != EditorFsm::KeyPress) {
        return false;
    }
    PathEd* ed = context->editor;
    switch (event.key) {
    case Qt::Key_Escape:
        ed->setPath(basePath_, true);
        transitTo<Idle>();
        ed->tellDescription();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a placement, Return is swallowed and the paste goes on waiting.
        if (placement_) {
            place();
            transitTo<Idle>();
            ed->tellKeys(PathEd::KeyNews::Added);
        }
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const size_t keys = basePath_.numKeys();
        const bool front = event.key == Qt::Key_Home;
        const vec2 anchor = keys == 0 ? ed->snapPoint(ed->viewCenter()) : basePath_.key(front ? 0 : keys - 1).value;
        // On an empty path Home and End mean the same, and both use the front.
        placement_ = PastePlacement{front || keys == 0 ? PastePlacement::AtFront : PastePlacement::AtEnd, 0, 0.0f, anchor};
        ed->setDirty(true);
        ed->tellDescription();
        return true;
    }
    default:
        return false;
    }
}

// Pastes into a fresh copy of the base path, makes that the editor's path and selects the new
// keys. Needs a placement, as it is dereferenced unchecked, so callers test it first.
uint32_t KeyPaste::place()
{
    PathEd* ed = context->editor;
    PathEd::Path2 path = basePath_;
    const uint32_t first = PathClipboard::apply(path, keys_, *placement_);
    ed->setPath(path, true);
    // Also bounded by the path's size, so that no index past its end is selected.
    for (uint32_t k = first; k < first + keys_.size() && k < path.numKeys(); ++k) {
        ed->selectKey(k);
    }
    ed->updateActions();
    ed->notifyContentChanged();
    return first;
}

// Turns the placement into the point, direction and place that the overlay draws. At the ends the
// direction points away from the path, and inside a segment it runs along the curve.
std::optional<PasteTarget> KeyPaste::pasteTarget() const
{
    if (!placement_) {
        return std::nullopt;
    }
    const PathEd::Path2& path = context->editor->path();
    PasteTarget target{placement_->anchor, vec2(1.0f, 0.0f), PasteTarget::OnSegment};
    std::optional<vec2> along;
    const size_t keys = path.numKeys();
    switch (placement_->kind) {
    case PastePlacement::AtFront:
        target.place = PasteTarget::AtStart;
        if (keys >= 2) {
            along = unitDirection(path.key(0).value - path.key(1).value);
        }
        break;
    case PastePlacement::AtEnd:
        target.place = PasteTarget::AtEnd;
        if (keys >= 2) {
            along = unitDirection(path.key(keys - 1).value - path.key(keys - 2).value);
        }
        break;
    case PastePlacement::IntoSegment:
        if (placement_->segment < path.numSegments()) {
            const float t = placement_->t;
            // Takes the direction from two points 0.01 either side of t, clamped to the segment:
            // at t = 0 they are 0 and 0.01.
            along = unitDirection(path.segmentPoint(placement_->segment, std::min(t + 0.01f, 1.0f)) -
                              path.segmentPoint(placement_->segment, std::max(t - 0.01f, 0.0f)));
        }
        break;
    }
    // Fewer than two keys, or points that coincide, leave no direction, so +x stands in.
    target.direction = along.value_or(vec2(1.0f, 0.0f));
    return target;
}

// Decides whether the press becomes a drag or stays a click. Enough movement starts a move,
// rotation or scaling, and a release before that settles the selection.
bool BeforeKeyMove::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove: {
        // Measured in view pixels, so a drag takes the same hand movement at every zoom.
        const float dx = ed->lengthFromScene(static_cast<float>(pos.x() - pressPos_.x()));
        const float dy = ed->lengthFromScene(static_cast<float>(pos.y() - pressPos_.y()));
        if (std::hypot(dx, dy) < DragPixels) {
            return true;
        }
        // The drag gets the press position, not the current one, so the pixels used up by the
        // threshold are not lost. It is a local copy, so no reference into this state is handed
        // on.
        const QPointF press = pressPos_;
        // A single key has nothing to turn or scale against, so it is moved in whichever mode.
        if (ed->selectedKeyCount() > 1) {
            if (ed->transformMode() == PathEd::ModeRotate) {
                return transitTo<KeyRotate>(press);
            }
            if (ed->transformMode() == PathEd::ModeScale) {
                return transitTo<KeyScale>();
            }
        }
        return transitTo<KeyMove>(press);
    }
    case EditorFsm::MouseLeftRelease:
        // A plain click narrows the selection to the pressed item, which the press left alone in
        // case a drag followed.
        if (!additive_) {
            ed->clearSelection();
            if (isSegment_) {
                ed->selectSegment(index_);
            } else {
                ed->selectKey(index_);
            }
        } else if (!selectedByPress_ && selected()) {
            if (isSegment_) {
                ed->deselectSegment(index_);
            } else {
                ed->deselectKey(index_);
            }
        }
        ed->setDirty(true);
        ed->updateActions();
        ed->tellKeys(PathEd::KeyNews::Selected);
        return transitTo<Idle>(pos);
    default:
        return false;
    }
}

// The common end of the drags: a left release keeps the result and reports it, and a right press
// restores the path from before the drag. Other events are left unhandled.
bool PathDrag::finish(const EditorFsm::EventMouse& event, bool resetSelectionOnCancel)
{
    PathEd* ed = context->editor;
    if (event.type == EditorFsm::MouseLeftRelease) {
        ed->notifyContentChanged();
        ed->tellKeys(PathEd::KeyNews::Moved);
        return transitTo<Idle>(*event.pos);
    }
    if (event.type == EditorFsm::MouseRightPress) {
        ed->setPath(startPath_, resetSelectionOnCancel);
        return transitTo<Idle>(*event.pos);
    }
    return false;
}

bool KeyMove::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    QPointF p = *event.pos;
    if (event.ctrl) {
        // Ctrl holds the move to the axis with the larger travel, and a tie goes to x: a travel of
        // (7, 3) becomes (7, 0).
        if (std::abs(p.x() - startPos_.x()) >= std::abs(p.y() - startPos_.y())) {
            p.setY(startPos_.y());
        } else {
            p.setX(startPos_.x());
        }
    }
    const vec2 delta = toVec2(p - startPos_);
    // Ctrl also turns snapping off, which could otherwise pull a key off the held axis.
    context->editor->applyKeyTransform(
        startPath_, event.ctrl, [delta](const vec2& k) { return k + delta; },
        [](const vec2& startKey, const vec2& newKey, const vec2& c) { return newKey - startKey + c; });
    context->editor->setDirty(true);
    return true;
}

bool BezierMove::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, true);
    }
    PathEd* ed = context->editor;
    PathEd::Path2& path = ed->path();
    // The segment may have gone or changed its type since the press, in which case the move is
    // swallowed.
    if (segment_ >= path.numSegments() || path.segment(segment_).type != PathSegmentType::Bezier) {
        return true;
    }
    // Sets an absolute position, so working on the current path adds up no error. The start path
    // serves only for cancelling here.
    PathEditing::moveHandle(path, segment_, handle_, toVec2(*event.pos + offset_));
    ed->setDirty(true);
    return true;
}

bool KeyRotate::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    const vec2 u = startPos_ - pivot_;
    const vec2 w = toVec2(*event.pos) - pivot_;
    float angle = 0.0f;
    const float lu = glm::length(u);
    const float lw = glm::length(w);
    // With the pointer exactly on the pivot there is no direction, and the angle stays 0.
    if (lu > 0.0f && lw > 0.0f) {
        const vec2 a = u / lu;
        const vec2 b = w / lw;
        // Rounding can push the dot product slightly past 1, where acos gives NaN, hence the
        // clamp.
        angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
        // acos knows only the size of the angle, from 0 to pi, and the sign of the cross product
        // gives the way round. From (20, 0) to (0, 5) the dot is 0 and the cross is 1, so the
        // angle is +pi/2.
        if (a.x * b.y - a.y * b.x < 0.0f) {
            angle = -angle;
        }
    }
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    applyAboutPivot([cs, sn](const vec2& v) { return vec2(v.x * cs - v.y * sn, v.x * sn + v.y * cs); });
    return true;
}

bool KeyScale::eventMouse(const EditorFsm::EventMouse& event)
{
    const vec2 c = toVec2(*event.pos);
    if (!reference_) {
        // The first event of the drag sets the zero point, so scaling starts from a factor of 1.
        reference_ = c;
    }
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    auto factor = [](float travel) {
        return std::exp2(std::clamp(travel / ScaleTravel, -ScaleExponentLimit, ScaleExponentLimit));
    };
    // Moving toward smaller y enlarges in y, and toward larger x in x. A travel of 100 units
    // doubles and -100 halves. With Shift the y factor serves both axes.
    const float sy = factor(reference_->y - c.y);
    const float sx = event.shift ? sy : factor(c.x - reference_->x);
    // A position far outside float range gives a NaN exponent: the keys stay as they were.
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return true;
    }
    const vec2 s(sx, sy);
    applyAboutPivot([s](const vec2& v) { return v * s; });
    return true;
}

bool RectSelect::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    // Built from minimum and distance, so it is valid for every drag direction: from (10, 10) to
    // (4, 12) it starts at (4, 10) and measures 6 by 2.
    const QRectF rect(QPointF(std::min(startPos_.x(), pos.x()), std::min(startPos_.y(), pos.y())),
                      QSizeF(std::abs(pos.x() - startPos_.x()), std::abs(pos.y() - startPos_.y())));
    switch (event.type) {
    case EditorFsm::MouseMove:
        ed->setSelectionRect(rect);
        ed->setDirty(true);
        return true;
    case EditorFsm::MouseLeftRelease: {
        // Without Ctrl the rectangle replaces the selection. A plain click on empty ground has a
        // rectangle of no size, which contains no key, so it just clears.
        if (!event.ctrl) {
            ed->clearSelection();
        }
        const PathEd::Path2& path = ed->path();
        for (uint32_t k = 0; k < path.numKeys(); ++k) {
            const vec2 p = path.key(k).value;
            // Skips keys already selected, since selectKey() would enter them twice. It also picks
            // up the segments between the keys it adds.
            if (!ed->isKeySelected(k) && rect.contains(QPointF(p.x, p.y))) {
                ed->selectKey(k);
            }
        }
        ed->setDirty(true);
        ed->setSelectionRect(std::nullopt);
        ed->updateActions();
        ed->tellKeys(PathEd::KeyNews::Selected);
        return transitTo<Idle>(pos);
    }
    default:
        return false;
    }
}

} // namespace Ple::Preview::PathEdStates
