// The editing layer's keys: the arrows' moves of the selection and of a row, the link chosen by
// keys and its removal, and the block menu's entries for them.
#include "common/scheme/edit/editable_emitter.h"

#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/edit/scheme_edits.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "utils/qt_ext/keyed_items.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <vector>

namespace Ple {

namespace {

// Whether the link is one of the emitter's own, not a reflected one.
bool isOwnLink(const Plm::Emitter& model, const Plm::Link& link)
{
    return std::find(model.links().begin(), model.links().end(), link) != model.links().end();
}

// The offset of an arrow's step in scene units: the scene's y grows down the screen.
glm::vec2 keyStep(int right, int up, bool wholeStep)
{
    // With KeyGridStep at 50, an up of 1 gives (0, -5), or (0, -50) for a whole step.
    const float step = QtExt::arrowStep(EditableEmitter::KeyGridStep, wholeStep);
    return {step * static_cast<float>(right), -step * static_cast<float>(up)};
}

} // namespace

// Tries three cases in turn: all movable function blocks, all unreflected parameter blocks, then
// all blocks of one row. A selected id that the model lacks refuses the whole move, so no part of
// the selection moves alone.
bool EditableEmitter::moveSelectionByKey(int right, int up, bool wholeStep)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (detached_ || !model || selection_.empty() || (right == 0 && up == 0)) {
        return false;
    }
    std::vector<const Plm::Block*> blocks;
    for (const Uuid& id : selection_) {
        const Plm::Block* block = model->findBlock(id);
        if (!block) {
            return false;
        }
        blocks.push_back(block);
    }
    const auto all = [&blocks](auto test) { return std::all_of(blocks.begin(), blocks.end(), test); };
    // As a drag moves them: function blocks unless a reflected one is pinned to its source,
    // parameter blocks unless one is reflected.
    if (all([](const Plm::Block* b) { return b->asFunc() && !(b->isReflected() && b->asFunc()->pinned()); })) {
        // When this fails, nothing is pinned and no undo step is made.
        if (!Es::moveFunctionBlocks(*scene, Es::placedFunctionBlocks(*model, selection_),
                                    keyStep(right, up, wholeStep))) {
            return false;
        }
        // Pinned where the keys put them: the floating layout would take them away again.
        for (const Uuid& id : selection_) {
            model->findBlock(id)->asFunc()->setPinned(true);
        }
        finishKeyEdit();
        return true;
    }
    if (all([](const Plm::Block* b) { return b->asParam() && !b->isReflected(); })) {
        // The column is ordered from the top, so up lowers the index. A sideways arrow returns
        // false, as a column has no such move.
        return up != 0 && moveParamsByKey(*scene, up > 0 ? -1 : 1);
    }
    // Reached by mixed kinds and by reflected blocks that stay put. Every block must share the row
    // of the last selected one; the parameters column is left out because its blocks move by
    // order, not by anchor.
    const std::optional<Es::SchemeAnchor> row = Es::rowOf(*model, selection_.back());
    if (row && *row != Es::SchemeAnchor::Params
        && all([&](const Plm::Block* b) { return Es::rowOf(*model, b->id()) == row; })) {
        return moveRowByKey(right, up, wholeStep);
    }
    return false;
}

bool EditableEmitter::moveParamsByKey(Emitter& scene, int places)
{
    std::vector<size_t> indexes;
    for (const Uuid& id : selection_) {
        if (const boost::optional<size_t> index = scene.paramIndex(id)) {
            indexes.push_back(*index);
        }
    }
    std::sort(indexes.begin(), indexes.end());
    const size_t count = scene.paramOrder().size();
    // The indexes are sorted, so testing the outermost one is enough. One block at the end holds
    // up the whole group: in a column of 5, the indexes 3 and 4 cannot go down, since 4 + 1
    // reaches the count.
    const bool blocked = indexes.empty() || (places < 0 ? indexes.front() == 0 : indexes.back() + 1 >= count);
    if (!blocked) {
        // The nearest to where they go moves first, so that each keeps its place among the others.
        if (places > 0) {
            std::reverse(indexes.begin(), indexes.end());
        }
        // Moving the indexes 1 and 2 down runs 2 to 3, then 1 to 2. The other way round, the block
        // from 1 would land on 2 and be picked up again by the second step.
        for (const size_t index : indexes) {
            scene.moveParam(index, places < 0 ? index - 1 : index + 1);
        }
        // The new order is laid out and applied before finishKeyEdit(), which commits it as the
        // undo step.
        scene.layoutParams(true);
        scene.applyParamOrder();
        finishKeyEdit();
    } else {
        // At the end of the column: its place is told again.
        announceSchemePlace(*view_);
    }
    // True even when nothing moved: the key was meant for this selection and has been answered.
    return true;
}

bool EditableEmitter::moveRowByKey(int right, int up, bool wholeStep)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    const std::optional<Es::SchemeAnchor> row = model && !selection_.empty() ? Es::rowOf(*model, selection_.back())
                                                                             : std::nullopt;
    if (detached_ || !row || (right == 0 && up == 0)) {
        return false;
    }
    // moveAnchor() is given the whole displacement, not the step alone: an anchor displaced by
    // (10, 0) and a step of (5, 0) give (15, 0).
    Es::moveAnchor(*scene, *row, Es::anchorDisplacement(*model, *row) + keyStep(right, up, wholeStep));
    finishKeyEdit();
    return true;
}

void EditableEmitter::actionPin()
{
    const std::shared_ptr<Emitter> scene = this->scene();
    Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (detached_ || !model || selection_.empty()) {
        return;
    }
    // Gathered before anything is changed, so a selection with a single block of another kind is
    // left as it was.
    std::vector<Plm::BlockFunc*> funcs;
    for (const Uuid& id : selection_) {
        Plm::Block* block = model->findBlock(id);
        Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
        if (!func) {
            return;
        }
        funcs.push_back(func);
    }
    // Unpins only when all are pinned. One pinned and one loose block both end up pinned, and a
    // second call frees both.
    const bool pin = !std::all_of(funcs.begin(), funcs.end(), [](const Plm::BlockFunc* f) { return f->pinned(); });
    for (Plm::BlockFunc* func : funcs) {
        func->setPinned(pin);
    }
    // The items show the pin; unpinned blocks float again.
    for (const Uuid& id : selection_) {
        if (Es::Block* item = scene->tryFindBlock(id)) {
            item->refresh();
        }
    }
    wake();
    finishKeyEdit();
}

void EditableEmitter::finishKeyEdit()
{
    // Commits first, as this also updates all windows. The scene and the block are looked up only
    // afterwards, so that the view reveals and announces the state after the update.
    commitEdit();
    const std::shared_ptr<Emitter> scene = this->scene();
    if (const Es::Block* block = scene && !selection_.empty() ? scene->findBlock(selection_.back()) : nullptr) {
        view_->revealBlock(*block);
    }
    announceSchemePlace(*view_);
}

std::vector<Plm::Link> EditableEmitter::linksAtFocus() const
{
    std::vector<Plm::Link> links;
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    const Es::Block* block = model && !selection_.empty() ? scene->findBlock(selection_.back()) : nullptr;
    const SceneBlock* shown = block ? block->sceneBlock() : nullptr;
    for (size_t c = 0; shown && c < shown->numConnectorItems(); ++c) {
        const Plm::ConnectorRef ref(selection_.back(), shown->connectorItem(c)->connector());
        // numLinks() and linkAt() also cover reflected links, unlike links(), which isOwnLink()
        // searches. A link between two connectors of this same block matches twice, hence the
        // search for duplicates.
        for (uint32_t i = 0; i < model->numLinks(); ++i) {
            const Plm::Link& link = model->linkAt(i);
            if ((link.input == ref || link.output == ref)
                && std::find(links.begin(), links.end(), link) == links.end()) {
                links.push_back(link);
            }
        }
    }
    return links;
}

bool EditableEmitter::chooseLink(int step)
{
    const std::vector<Plm::Link> links = linksAtFocus();
    if (detached_ || links.empty()) {
        return false;
    }
    const auto n = static_cast<std::ptrdiff_t>(links.size());
    const auto at = chosenLink_ ? std::find(links.begin(), links.end(), *chosenLink_) : links.end();
    // With no link chosen, or one that is not at this block, a forward step starts at the first
    // link and a backward step at the last.
    std::ptrdiff_t next = step > 0 ? 0 : n - 1;
    if (at != links.end()) {
        // Wraps at both ends. Of 3 links, forward from index 2 gives (2 + 1) % 3 = 0, and backward
        // from 0 gives (0 + 2) % 3 = 2; adding n - 1 instead of taking 1 away keeps the remainder
        // from being negative.
        next = ((at - links.begin()) + (step > 0 ? 1 : n - 1)) % n;
    }
    setChosenLink(links[static_cast<size_t>(next)]);
    announceSchemeFocus(*view_);
    return true;
}

void EditableEmitter::clearChosenLink()
{
    setChosenLink(boost::none);
    announceSchemeFocus(*view_);
}

// Clears the mark on every link item before setting one, so it can be repeated at will.
// syncPopups() relies on that and passes chosenLink_ itself to mark new items again.
void EditableEmitter::setChosenLink(const boost::optional<Plm::Link>& link)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (scene) {
        for (const auto& [key, item] : scene->linkItems()) {
            item->setChosen(false);
        }
    }
    // Without a link, a scene or a model, or with a link that the model no longer has, the choice
    // becomes none. Past the check below, the scene is therefore known to exist.
    chosenLink_ = link && model && model->findLink(*link) ? link : boost::none;
    if (!chosenLink_) {
        return;
    }
    // A link may have no item yet; it stays chosen and is marked by a later sync.
    if (const auto item = scene->linkItems().find(*chosenLink_); item != scene->linkItems().end()) {
        item->second->setChosen(true);
    }
}

bool EditableEmitter::removeLink(const Plm::Link& link)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (detached_ || !model || !isOwnLink(*model, link)) {
        return false;
    }
    // Named by its ends while it is there.
    const QString name = linkAccessibleName(*scene, link);
    // The link is taken off by its input end. A refusal returns before the choice, the undo step
    // or the announcements are touched.
    if (!Es::unlinkInput(*model, link.input)) {
        return false;
    }
    // Comes before the commit, so that the windows update without the removed link as the choice.
    // The argument may refer to the value in chosenLink_, so it must not be read from here on.
    setChosenLink(boost::none);
    commitEdit();
    announceSchemeFocus(*view_);
    QtExt::announce(view_, QStringLiteral("%1 removed").arg(name));
    return true;
}

void EditableEmitter::addLinkRemovals(QMenu& menu)
{
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    // Offered for a single block only, since linksAtFocus() looks at just the last selected one
    // and the entries would not speak for the others.
    if (!model || selection_.size() != 1) {
        return;
    }
    QMenu* removals = nullptr;
    for (const Plm::Link& link : linksAtFocus()) {
        if (!isOwnLink(*model, link)) {
            continue;
        }
        // The submenu is made at the first own link, so a block without one adds nothing and
        // showContextMenu() can still find the menu empty.
        if (!removals) {
            removals = menu.addMenu(tr("Remove link"));
        }
        QAction* action = removals->addAction(linkAccessibleName(*scene, link));
        // Captures the link by value, because the list it comes from is gone when the entry is
        // triggered. removeLink() checks again that the emitter still has it.
        connect(action, &QAction::triggered, this, [this, link] { removeLink(link); });
    }
}

} // namespace Ple
