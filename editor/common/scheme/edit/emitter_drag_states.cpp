/*
 * Carries out the drags of the scheme once they are under way: a link pulled from a connector, an
 * anchor, function blocks and parameter blocks. The three moving states measure the offset from
 * the press and not from the previous event, so rounding does not add up over a long drag. The
 * scene is fetched again at each event, and a drag that finds it gone ends in Idle. What a drag
 * shows only while it lasts, such as the temporary link or the hold on a block, is taken back in
 * the destructor, so it goes however the state is left.
 */
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_states.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

namespace Ple::Es::Fsm {

namespace {

using EditorFsm::EventMouse;

// The offset of the event point from the press, in single precision as the model stores it.
glm::vec2 offsetOf(const QPointF& point, const QPointF& press)
{
    // The difference is taken before the narrowing, so a small drag far from the origin keeps its
    // precision: 100000.25 to 100000.5 gives exactly 0.25.
    return glm::vec2(static_cast<float>(point.x() - press.x()), static_cast<float>(point.y() - press.y()));
}

} // namespace

// ConnMove

ConnMove::ConnMove(const Plm::ConnectorRef& source, const QPointF& point,
                   const boost::optional<Plm::ConnectorRef>& detached)
    : source_(source)
    , detached_(detached)
{
    setCursor(Qt::ArrowCursor);
    const std::shared_ptr<Emitter> scene = this->scene();
    if (const Connector* item = scene ? scene->findConnectorItem(source_) : nullptr) {
        scene->showTempLink(item, point);
    }
}

ConnMove::~ConnMove()
{
    // A drag that ends through finish has hidden the link already; this covers a state replaced
    // from outside, as by reset().
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        scene->hideTempLink();
    }
}

// Null unless a release at the point would link: the connector there must be an input of the
// source's type, other than the source, and the model must accept it. Moves use the test for the
// cursor and the release for the link, so the pointing hand shows exactly where a drop counts.
Connector* ConnMove::targetConnectorAt(const Emitter& scene, const Connector& source, const QPointF& point) const
{
    Connector* target = scene.connectorAt(point);
    const Plm::Emitter* model = scene.plmEmitter();
    if (!target || target == &source || !model || !target->connector().isInput() ||
        target->connector().type != source.connector().type || !model->canConnect(target->ref())) {
        return nullptr;
    }
    return target;
}

// The caller decides through changed whether the drag counts as an edit. Without one, nothing is
// committed, but the windows are still updated.
bool ConnMove::finish(bool changed, const QPointF& point)
{
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        scene->hideTempLink();
    }
    if (changed) {
        commitEdit();
    } else {
        updateAllWindows();
    }
    return transitTo<Idle>(point);
}

bool ConnMove::eventMouse(const EventMouse& event)
{
    // Other events are reported as unhandled and leave the drag running.
    if (event.type != EditorFsm::MouseMove && event.type != EditorFsm::MouseLeftRelease) {
        return false;
    }
    const QPointF point = *event.pos;
    const std::shared_ptr<Emitter> scene = this->scene();
    const Connector* source = scene ? scene->findConnectorItem(source_) : nullptr;
    // The source went away: the drag ends as one dropped on empty space.
    if (!source) {
        return finish(detached_.has_value(), point);
    }
    const Connector* target = targetConnectorAt(*scene, *source, point);
    if (event.type == EditorFsm::MouseMove) {
        scene->showTempLink(source, point);
        setCursor(target ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return true;
    }
    if (!target) {
        // detached_ is set when the drag began at a linked input, and ending it without a target
        // then counts as an edit. A new link from an output that is dropped on nothing leaves the
        // model as it was, so it is not committed.
        return finish(detached_.has_value(), point);
    }
    // Taken before addLink, so the comparison below does not depend on the item once the model has
    // changed.
    const Plm::ConnectorRef targetRef = target->ref();
    if (Plm::Emitter* model = scene->plmEmitter()) {
        model->addLink(Plm::Link{source_, targetRef});
    }
    // A link put back on the input it came from is no edit. Pulled off input A, a release on A
    // gives false and one on B gives true; a drag begun at an output has no detached_, so a drop
    // on a target gives true.
    return finish(!(detached_ && *detached_ == targetRef), point);
}

// AnchorMove

AnchorMove::AnchorMove(SchemeAnchor anchor, const QPointF& press)
    : anchor_(anchor)
    , pressPos_(press)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    if (const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr) {
        startValue_ = anchorDisplacement(*model, anchor_);
    }
    setCursor(Qt::ClosedHandCursor);
}

AnchorMove::~AnchorMove()
{
    // Runs on each way out, so the windows also follow when the drag ends without a commit.
    updateAllWindows();
}

bool AnchorMove::eventMouse(const EventMouse& event)
{
    const QPointF point = *event.pos;
    // The release point itself moves nothing: the anchor stays where the last move put it.
    if (event.type == EditorFsm::MouseLeftRelease) {
        // The update follows when the state leaves.
        commitCurrentResource();
        return transitTo<Idle>(point);
    }
    if (event.type != EditorFsm::MouseMove) {
        return false;
    }
    const std::shared_ptr<Emitter> scene = this->scene();
    if (!scene || !scene->plmEmitter()) {
        return transitTo<Idle>(point);
    }
    // The whole offset is added to the value from the start. With a start of (10, 20), a press at
    // (100, 50) and the cursor at (103, 46) the result is (13, 16), whatever moves came between.
    moveAnchor(*scene, anchor_, startValue_ + offsetOf(point, pressPos_));
    return true;
}

// BlockMove

BlockMove::BlockMove(const QPointF& press, const boost::optional<boost::uuids::uuid>& held)
    : pressPos_(press)
    , held_(held)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    if (const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr) {
        // The places are taken once, at the start, and serve the moves as well as the release; a
        // later change of the selection does not alter what is dragged.
        entries_ = placedFunctionBlocks(*model, editable().selection());
    }
    if (scene) {
        setHeld(*scene, held_, true);
    }
    setCursor(Qt::ClosedHandCursor);
}

BlockMove::~BlockMove()
{
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        setHeld(*scene, held_, false);
    }
}

bool BlockMove::eventMouse(const EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove && event.type != EditorFsm::MouseLeftRelease) {
        return false;
    }
    const QPointF point = *event.pos;
    const std::shared_ptr<Emitter> scene = this->scene();
    if (!scene) {
        return transitTo<Idle>(point);
    }
    if (event.type == EditorFsm::MouseMove) {
        if (!moveFunctionBlocks(*scene, entries_, offsetOf(point, pressPos_))) {
            return transitTo<Idle>(point);
        }
        view().refresh();
        return true;
    }
    // Moves of unpinned blocks take no undo step: they keep floating.
    Plm::Emitter* model = scene->plmEmitter();
    bool touched = false;
    for (const PlacedBlock& entry : entries_) {
        Plm::Block* block = model ? model->findBlock(entry.id) : nullptr;
        Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
        if (!func) {
            return transitTo<Idle>(point);
        }
        if (func->pinned()) {
            func->touchUnchanged();
            touched = true;
        }
    }
    // One commit covers the whole group: three blocks with two pinned are touched twice and
    // committed once.
    if (touched) {
        commitEdit();
    }
    return transitTo<Idle>(point);
}

// BlockParamMove

BlockParamMove::BlockParamMove(const QPointF& press, const boost::optional<boost::uuids::uuid>& held)
    : pressPos_(press)
    , held_(held)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    for (size_t i = 0; scene && i < editable().selectionSize(); ++i) {
        const boost::uuids::uuid& id = editable().selectedId(i);
        // An id without an item is left out here, whereas an item that vanishes later ends the
        // drag in move.
        if (const Es::Block* item = scene->tryFindBlock(id)) {
            entries_.push_back({id, item->pos(), item->pos()});
        }
    }
    if (scene) {
        setHeld(*scene, held_, true);
    }
    setCursor(Qt::ClosedHandCursor);
}

BlockParamMove::~BlockParamMove()
{
    if (const std::shared_ptr<Emitter> scene = this->scene()) {
        setHeld(*scene, held_, false);
        // The drag placed the items by the cursor, so the parameters are laid out once more, after
        // the hold is let go.
        scene->layoutParams(true);
    }
}

// All items are looked up first, so a vanished one ends the drag before anything is moved. The
// order of the parameters is settled next, and the positions come last.
bool BlockParamMove::move(Emitter& scene, const QPointF& point)
{
    std::vector<Es::Block*> items;
    for (const Entry& entry : entries_) {
        Es::Block* item = scene.tryFindBlock(entry.id);
        if (!item) {
            return transitTo<Idle>(point);
        }
        items.push_back(item);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        entry.current = entry.start + (point - pressPos_);
        // Asked anew for each entry, because moving an earlier one can shift the indices.
        const boost::optional<size_t> from = scene.paramIndex(entry.id);
        if (!from) {
            continue;
        }
        const auto h = static_cast<float>(items[i]->bodyRect().height());
        // The slot is sought at the block's middle height, not at its top: a block dragged to y =
        // 100 with a height of 40 asks for the slot at 120.
        const boost::optional<size_t> to =
            scene.paramSlotAt(QPointF(entry.current.x(), entry.current.y() + 0.5 * h), h);
        if (to && *to != *from) {
            scene.moveParam(*from, *to);
            // Laid out at once, so the next entry looks for its slot in the new order.
            scene.layoutParams(true);
        }
    }
    // Must follow the loop above: layoutParams may have placed the dragged items too, and this
    // puts them back under the cursor.
    for (size_t i = 0; i < entries_.size(); ++i) {
        items[i]->setPos(entries_[i].current);
    }
    scene.refreshLinks();
    return true;
}

bool BlockParamMove::eventMouse(const EventMouse& event)
{
    const QPointF point = *event.pos;
    const std::shared_ptr<Emitter> scene = this->scene();
    if (event.type == EditorFsm::MouseMove) {
        return scene ? move(*scene, point) : transitTo<Idle>(point);
    }
    if (event.type != EditorFsm::MouseLeftRelease) {
        return false;
    }
    if (scene) {
        // Before the commit, so that the order reached during the moves becomes part of it.
        scene->applyParamOrder();
    }
    commitEdit();
    return transitTo<Idle>(point);
}

} // namespace Ple::Es::Fsm
