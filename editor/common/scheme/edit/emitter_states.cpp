/*
 * Turns mouse events on the scheme into clicks, selections and the start of drags. Idle checks
 * what lies under a left press, in the order connector, block, anchor, empty space, and hands over
 * to the matching state. A press on a block or with the right button waits in a state of its own
 * until the cursor passes the threshold, which tells a drag from a click; the other drags start at
 * once. The selection lives in the editable emitter, and the states share it there. When a gesture
 * is over, Idle takes over again with the cursor set for the last point.
 */
#include "common/scheme/edit/emitter_states.h"

#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <QDrag>
#include <QMimeData>

#include <algorithm>

namespace Ple::Es::Fsm {

namespace {

using EditorFsm::EventMouse;

// The model blocks of the selection; false when one of them cannot be found.
bool selectedBlocks(const EditableEmitter& editable, const Plm::Emitter& model, std::vector<const Plm::Block*>& blocks)
{
    // An empty selection gives true and adds nothing. After a missing block the vector still holds
    // those found before it, so its contents count only when the result is true.
    for (size_t i = 0; i < editable.selectionSize(); ++i) {
        const Plm::Block* block = model.findBlock(editable.selectedId(i));
        if (!block) {
            return false;
        }
        blocks.push_back(block);
    }
    return true;
}

// None both for a null item and for an item without a model block, so the result of a lookup can
// be passed straight in.
boost::optional<boost::uuids::uuid> idOf(const Es::Block* item)
{
    const Plm::Block* block = item ? item->plmBlock() : nullptr;
    return block ? boost::make_optional(block->id()) : boost::none;
}

} // namespace

// Init

Init::Init()
{
    // Left from within its own constructor, so Init is only a step on the way and Idle starts
    // without a point.
    transitTo<Idle>();
}

// Idle

Idle::Idle(boost::optional<QPointF> point)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    // With a point the cursor fits at once what lies beneath it, without waiting for the next
    // move.
    if (point && model) {
        setHoverCursor(*scene, *model, *point);
    } else {
        setCursor(Qt::ArrowCursor);
    }
    if (!scene) {
        return;
    }
    // Nothing is dragged in Idle, so no selected block may stay held against the floating layout.
    for (size_t i = 0; i < editable().selectionSize(); ++i) {
        setHeld(*scene, editable().selectedId(i), false);
    }
}

// An output can always start a new link, an input only when it has a link to pull off. A free
// input gives null, and the press is then tested against blocks and anchors.
Connector* Idle::grabbableConnectorAt(const Emitter& scene, const Plm::Emitter& model, const QPointF& point)
{
    Connector* connector = scene.connectorAt(point);
    if (!connector) {
        return nullptr;
    }
    if (connector->connector().isOutput() || model.findLinkIndex(connector->ref())) {
        return connector;
    }
    return nullptr;
}

void Idle::setHoverCursor(const Emitter& scene, const Plm::Emitter& model, const QPointF& point) const
{
    if (grabbableConnectorAt(scene, model, point)) {
        setCursor(Qt::PointingHandCursor);
    } else if (scene.globalsAnchorAt(point) || scene.paramsAnchorAt(point) || scene.constructsAnchorAt(point)) {
        setCursor(Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

bool Idle::eventMouse(const EventMouse& event)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (!model) {
        return false;
    }
    const QPointF point = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove:
        setHoverCursor(*scene, *model, point);
        return false;
    case EditorFsm::MouseLeftPress:
        if (const Connector* connector = grabbableConnectorAt(*scene, *model, point)) {
            if (connector->connector().isOutput()) {
                return transitTo<ConnMove>(connector->ref(), point, boost::none);
            }
            return pressInput(*scene, *model, *connector, point);
        }
        if (scene->blockAt(point)) {
            return transitTo<BeforeMove>(point);
        }
        if (pressAnchor(*scene, point)) {
            return true;
        }
        return transitTo<SelectionRect>(point);
    case EditorFsm::MouseLeftRelease:
        // Idle sees a left release when the press started no other state or that state has ended
        // early, for instance because the scene went away.
        editable().clearSelection();
        editable().updateCurrentEditor();
        updateAllWindows();
        return true;
    case EditorFsm::MouseRightPress:
        return transitTo<BeforeViewMove>(point);
    default:
        return false;
    }
}

// The link at the input is taken off (the emitter's own links there) and dragged on from its
// source; when the source cannot be found the link stays and so does Idle.
bool Idle::pressInput(const Emitter& scene, Plm::Emitter& model, const Connector& input, const QPointF& point)
{
    const Plm::ConnectorRef inputRef = input.ref();
    const boost::optional<uint32_t> index = model.findLinkIndex(inputRef);
    if (!index) {
        return false;
    }
    // Kept as a copy, since the unlinking below can remove the very link it is read from.
    const Plm::ConnectorRef source = model.linkAt(*index).output;
    const Plm::Block* sourceBlock = model.allBlocks().findObject(source.blockId);
    // These checks must stand before the unlinking: ConnMove needs the source's item to draw from,
    // and a refusal after it would leave the input without its link.
    if (!sourceBlock || !sourceBlock->indexOfConnector(source.connector) || !scene.findConnectorItem(source)) {
        return false;
    }
    // A reflected link stays, and the drag starts from its source all the same.
    unlinkInput(model, inputRef);
    // Shows the link gone but commits nothing yet. ConnMove gets inputRef and decides at the
    // release whether the drag was an edit.
    updateAllWindows();
    return transitTo<ConnMove>(source, point, inputRef);
}

bool Idle::pressAnchor(const Emitter& scene, const QPointF& point)
{
    if (scene.globalsAnchorAt(point)) {
        return transitTo<AnchorMove>(SchemeAnchor::Globals, point);
    }
    if (scene.paramsAnchorAt(point)) {
        return transitTo<AnchorMove>(SchemeAnchor::Params, point);
    }
    if (scene.constructsAnchorAt(point)) {
        return transitTo<AnchorMove>(SchemeAnchor::Constructs, point);
    }
    return false;
}

// BeforeMove

BeforeMove::BeforeMove(const QPointF& press)
    : pressPos_(press)
{
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        // Held from the press on, so the floating layout cannot carry the block away from the
        // cursor before it is known whether this is a click or a drag.
        held_ = idOf(scene->blockAt(press));
        setHeld(*scene, held_, true);
    }
}

BeforeMove::~BeforeMove()
{
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        // When a block drag follows, its constructor takes the hold again by the same id.
        setHeld(*scene, held_, false);
    }
}

bool BeforeMove::eventMouse(const EventMouse& event)
{
    switch (event.type) {
    case EditorFsm::MouseMove:
        return move(*event.pos);
    case EditorFsm::MouseLeftRelease:
        return release(*event.pos);
    default:
        return false;
    }
}

// Settles what the drag will move. A press within the selection keeps it, so a group can be
// dragged by any of its blocks; otherwise the block under the press replaces the selection, or
// joins it while Ctrl is held.
void BeforeMove::takeBlockUnderPress(const Emitter& scene)
{
    if (editable().selectionContains(pressPos_)) {
        return;
    }
    if (!ctrlHeld()) {
        editable().clearSelection();
    }
    if (const auto id = idOf(scene.blockAt(pressPos_)); id && !editable().isSelected(*id)) {
        editable().addToSelection(*id);
    }
}

bool BeforeMove::move(const QPointF& point)
{
    // Once stuck_ is set, further moves are swallowed. The release still comes through and selects
    // as after a click.
    if (stuck_ || !pastThreshold(point, pressPos_)) {
        return true;
    }
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (!model) {
        return transitTo<Idle>(point);
    }
    takeBlockUnderPress(*scene);
    std::vector<const Plm::Block*> blocks;
    // The check for an empty list is needed because all_of is true for one, which would pass
    // nothing off as a group of function blocks. Both kinds must be uniform: one function block
    // and one parameter block together fail both tests, and the drag gets stuck.
    const bool found = selectedBlocks(editable(), *model, blocks) && !blocks.empty();
    const bool allFunc = found && std::all_of(blocks.begin(), blocks.end(), [](const Plm::Block* b) { return b->asFunc(); });
    const bool allParam = found && std::all_of(blocks.begin(), blocks.end(), [](const Plm::Block* b) { return b->asParam(); });
    const bool anyReflected = std::any_of(blocks.begin(), blocks.end(), [](const Plm::Block* b) { return b->isReflected(); });
    // A reflected function block bars the move only while pinned, whereas a reflected parameter
    // block bars it in any case.
    const bool anyFixed = std::any_of(blocks.begin(), blocks.end(),
                                      [](const Plm::Block* b) { return b->isReflected() && b->asFunc() && b->asFunc()->pinned(); });
    // Comes before the test for fixed blocks: dragging the ids out leaves the model alone, so
    // reflected pinned blocks can go along.
    if (allFunc && altHeld()) {
        return dragIdsOut(point);
    }
    if (allFunc && !anyFixed) {
        // takeBlockUnderPress may have changed the selection, so the editor and the windows catch
        // up before the drag begins.
        editable().updateCurrentEditor();
        updateAllWindows();
        // The press is passed on, not the current point, so the way to the threshold is not lost:
        // pressed at x = 0 and past the threshold at 8, a next move to 10 shifts the blocks by 10.
        return transitTo<BlockMove>(pressPos_, held_);
    }
    if (allParam && !anyReflected) {
        editable().updateCurrentEditor();
        updateAllWindows();
        return transitTo<BlockParamMove>(pressPos_, held_);
    }
    stuck_ = true;
    return true;
}

// The ids leave the view in a drag that only links; the model is not changed here. The drag runs
// a nested event loop.
bool BeforeMove::dragIdsOut(const QPointF& point)
{
    std::vector<boost::uuids::uuid> ids;
    for (size_t i = 0; i < editable().selectionSize(); ++i) {
        ids.push_back(editable().selectedId(i));
    }
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(SchemeDrag::IdListMime), SchemeDrag::writeIdList(ids));
    auto* drag = new QDrag(&view());
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(data);
    editable().runDrag(drag);
    return transitTo<Idle>(point);
}

// A click selects: on a stack of overlapping selected blocks the next one after a selected one.
bool BeforeMove::release(const QPointF& point)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    if (!scene) {
        return transitTo<Idle>(point);
    }
    EditableEmitter& ee = editable();
    const bool ctrl = ctrlHeld();
    if (ee.selectionContains(pressPos_)) {
        std::vector<Es::Block*> under;
        scene->blocksAt(pressPos_, under);
        std::vector<boost::uuids::uuid> ids;
        for (const Es::Block* item : under) {
            if (const auto id = idOf(item)) {
                ids.push_back(*id);
            }
        }
        if (ids.empty()) {
            // Nothing to choose from.
        } else if (ctrl) {
            // Ctrl adds one more block of the stack with each click and, when all are selected,
            // takes the first one off. With A, B, C stacked and A selected, the clicks give A B,
            // then A B C, then B C.
            const auto free = std::find_if(ids.begin(), ids.end(), [&ee](const auto& id) { return !ee.isSelected(id); });
            if (free != ids.end()) {
                ee.addToSelection(*free);
            } else {
                ee.removeFromSelection(ids.front());
            }
        } else {
            // Looks for an unselected block right after a selected one; the last such pair wins,
            // and without one the first block is taken. For A, B, C with only B selected this
            // gives C, with only C selected it starts over at A.
            boost::uuids::uuid chosen = ids.front();
            for (size_t i = 1; i < ids.size(); ++i) {
                if (ee.isSelected(ids[i - 1]) && !ee.isSelected(ids[i])) {
                    chosen = ids[i];
                }
            }
            // Only now, since the search above reads the selection.
            ee.clearSelection();
            ee.addToSelection(chosen);
        }
    } else {
        // A press outside the selection has no stack to step through: the block there becomes the
        // whole selection or, with Ctrl, joins it.
        if (!ctrl) {
            ee.clearSelection();
        }
        if (const auto id = idOf(scene->blockAt(pressPos_)); id && !ee.isSelected(*id)) {
            ee.addToSelection(*id);
        }
    }
    ee.updateCurrentEditor();
    updateAllWindows();
    return transitTo<Idle>(point);
}

bool BeforeMove::eventMouseDoubleClick(const EventMouse& event)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    Es::Block* item = scene ? scene->blockAt(*event.pos) : nullptr;
    Plm::Block* block = item ? item->plmBlock() : nullptr;
    Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
    // Only function blocks can be pinned. Elsewhere the double click is reported as unhandled and
    // this state stays.
    if (!func) {
        return false;
    }
    func->setPinned(!func->pinned());
    item->refresh();
    // The commit alone: the re-rendered item shows the pin.
    commitCurrentResource();
    return transitTo<Idle>(*event.pos);
}

// BeforeViewMove

BeforeViewMove::BeforeViewMove(const QPointF& press)
    : pressPos_(press)
{
}

bool BeforeViewMove::eventMouse(const EventMouse& event)
{
    const QPointF point = *event.pos;
    if (event.type == EditorFsm::MouseMove) {
        if (pastThreshold(point, pressPos_)) {
            // Starts from the press, so the view catches up with the distance already covered.
            return transitTo<ViewMove>(pressPos_);
        }
        return true;
    }
    if (event.type != EditorFsm::MouseRightRelease) {
        return false;
    }
    EditableEmitter& ee = editable();
    // The menu is to act on what was clicked: a block outside the selection becomes the selection
    // first, while a click within it keeps the whole group. On empty space the selection is
    // cleared.
    if (!ee.selectionContains(point)) {
        ee.clearSelection();
        const std::shared_ptr<Emitter> scene = this->scene();
        if (const auto id = idOf(scene ? scene->blockAt(point) : nullptr)) {
            ee.addToSelection(*id);
        }
        ee.updateCurrentEditor();
    }
    QWidget* viewport = view().viewport();
    // mapFromScene gives coordinates of the viewport, so the way to the screen must go through the
    // viewport and not the view.
    ee.showContextMenu(viewport->mapToGlobal(view().mapFromScene(point)));
    return transitTo<Idle>(point);
}

// ViewMove

ViewMove::ViewMove(const QPointF& press)
    : pressPos_(press)
{
    setCursor(Qt::ClosedHandCursor);
}

bool ViewMove::eventMouse(const EventMouse& event)
{
    const QPointF point = *event.pos;
    if (event.type == EditorFsm::MouseMove) {
        if (const std::shared_ptr<Emitter> scene = this->scene()) {
            // Both points are scene positions, and these shift with the view. Pressed at x = 100
            // with the cursor now over 130, the view point goes back by 30, which brings 100 under
            // the cursor again. So pressPos_ stays as it is, and the offset of the next move
            // counts from zero.
            scene->setViewPoint(scene->viewPoint() - (point - pressPos_));
            view().centerOnViewPoint();
        }
        return true;
    }
    if (event.type == EditorFsm::MouseRightRelease) {
        return transitTo<Idle>(point);
    }
    return false;
}

// SelectionRect

SelectionRect::SelectionRect(const QPointF& start)
    : startPos_(start)
{
    setCursor(Qt::CrossCursor);
}

SelectionRect::~SelectionRect()
{
    // Removes the rectangle on each way out, including a reset in the middle of the drag.
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        scene->setSelectionRect(boost::none);
    }
}

QRectF SelectionRect::spanned(const QPointF& a, const QPointF& b)
{
    // Orders the corners, so the size is never negative whichever way the drag goes: (30, 10) to
    // (10, 40) gives left 10, top 10, width 20 and height 30.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

bool SelectionRect::eventMouse(const EventMouse& event)
{
    const QPointF point = *event.pos;
    const std::shared_ptr<Emitter> scene = this->scene();
    if (event.type == EditorFsm::MouseMove) {
        if (scene) {
            scene->setSelectionRect(spanned(startPos_, point));
        }
        return true;
    }
    if (event.type != EditorFsm::MouseLeftRelease) {
        return false;
    }
    // Without the model emitter the band selects nothing and leaves the selection alone.
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (!model) {
        return transitTo<Idle>(point);
    }
    const QRectF rect = spanned(startPos_, point);
    EditableEmitter& ee = editable();
    // A plain click on empty space ends here too: its rectangle of zero size contains no block, so
    // without Ctrl it just clears the selection.
    if (!ctrlHeld()) {
        ee.clearSelection();
    }
    for (const boost::uuids::uuid& id : model->allBlocks().ids()) {
        const Es::Block* item = scene->tryFindBlock(id);
        // The body must lie wholly inside the rectangle; touching it is not enough. With Ctrl the
        // old selection is still there, and the last test keeps its blocks from being added twice.
        if (item && rect.contains(item->bodyRect()) && !ee.isSelected(id)) {
            ee.addToSelection(id);
        }
    }
    ee.updateCurrentEditor();
    updateAllWindows();
    return transitTo<Idle>(point);
}

} // namespace Ple::Es::Fsm
