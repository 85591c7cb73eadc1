/*
 * Turns a scheme view's input into edits of one emitter and keeps a pop-up for each block item. A
 * model change comes in through refresh() or a timer tick; both reach syncPopups(), where a new
 * revision stamp brings the pop-up map up to date. Moves, presses and releases are offered to the
 * pop-ups first and then to the state machine, while double clicks go straight to the machine. The
 * selection holds ids, not pointers, so it lasts when model objects are replaced, and
 * updateCurrentEditor() is a separate call that makes the property panel follow it. The detached_
 * flag, the weak scene pointer and nestedLoops_ decide whether an event or action may still act.
 */
#include "common/scheme/edit/editable_emitter.h"

#include "common/block_editors/block_props_editor.h"
#include "common/documents/project.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/emitter_fsm.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scheme_geometry.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include "utils/scope/scope_guard.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace Ple {

namespace {

// The type of a press, release or double click by its button; none for other buttons.
boost::optional<int> typeOf(Qt::MouseButton button, int left, int right, int middle)
{
    switch (button) {
    case Qt::LeftButton:
        return left;
    case Qt::RightButton:
        return right;
    case Qt::MiddleButton:
        return middle;
    default:
        return boost::none;
    }
}

} // namespace

// view.mainWnd() may be null, and the uses of mainWnd_ in the methods below test for it. The scene
// is kept only weakly, so each method locks it afresh.
EditableEmitter::EditableEmitter(EmitterWnd& view, Emitter& scene)
    : view_(&view)
    , mainWnd_(view.mainWnd())
    , scene_(scene.shared_from_this())
    , resourcePath_(scene.resourcePath())
{
    // Each action is a child of this object, so Qt deletes it along with the object.
    const auto addAction = [this](const QString& text, void (EditableEmitter::*slot)()) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    reflectAction_ = addAction(tr("Reflect"), &EditableEmitter::actionReflect);
    separateAction_ = addAction(tr("Separate"), &EditableEmitter::actionSeparate);
    createUpdaterAction_ = addAction(tr("Create updater"), &EditableEmitter::actionCreateUpdater);
    deleteAction_ = addAction(tr("Delete"), &EditableEmitter::actionDelete);
    deleteAction_->setShortcuts(QKeySequence::Delete);
    // Delete fires only while the view or one of its children has the focus, so the key keeps its
    // meaning in other panels. This works only for an action that is added to the widget, as the
    // addActions() call does.
    deleteAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view.addActions({reflectAction_, separateAction_, createUpdaterAction_, deleteAction_});
    // The menu's, as the arrows move a parameter block in its column.
    moveUpAction_ = new QAction(tr("Move up"), this);
    // An up of 1 becomes a step of -1 in moveParamsByKey(), towards the front of the column.
    connect(moveUpAction_, &QAction::triggered, this, [this] { moveSelectionByKey(0, 1, false); });
    moveDownAction_ = new QAction(tr("Move down"), this);
    connect(moveDownAction_, &QAction::triggered, this, [this] { moveSelectionByKey(0, -1, false); });
    // The menu's, as the pop-up's pin button: checked while every selected block is pinned.
    pinAction_ = new QAction(tr("Pin"), this);
    // Qt flips the check mark when the entry is triggered, but actionPin() ignores it and decides
    // from the model. showContextMenu() sets the mark again before each showing.
    pinAction_->setCheckable(true);
    connect(pinAction_, &QAction::triggered, this, &EditableEmitter::actionPin);

    // Called directly and not through refresh(), which would also reach updateTimer() while timer_
    // is still null.
    syncPopups();
    fsmHolder_ = std::make_unique<Es::Fsm::EmitterFsmHolder>(*this, view, mainWnd_);

    timer_ = new QTimer(this);
    timer_->setInterval(TimerIntervalMs);
    connect(timer_, &QTimer::timeout, this, &EditableEmitter::onTimer);
    // The blocks float into place.
    updateTimer();
    if (mainWnd_) {
        connect(mainWnd_, &MainWnd::currentObjectPropsEditorChanged, this, &EditableEmitter::onCurrentEditorChanged);
    }
}

EditableEmitter::~EditableEmitter()
{
    // Turns commitCurrentResource() and updateAllWindows() into no-ops, so that nothing set off by
    // the teardown below commits or refreshes a window.
    destroying_ = true;
    selection_.clear();
    editableBlocks_.clear();
    // Reset in the body while the other members still exist, since the state machine was given a
    // reference to this object. Left to member destruction, it would go after the selection and
    // the pop-up map.
    fsmHolder_.reset();
}

void EditableEmitter::detach()
{
    if (detached_) {
        return;
    }
    // Set before the other steps, so that whatever they trigger already finds the layer out of
    // use. Nothing sets the flag back: a detached emitter stays detached.
    detached_ = true;
    timer_->stop();
    if (mainWnd_) {
        disconnect(mainWnd_, nullptr, this, nullptr);
    }
    // Silent from now on; destroyed() still reaches whoever keeps the object.
    blockSignals(true);
    for (QAction* action : {reflectAction_, separateAction_, createUpdaterAction_, deleteAction_}) {
        view_->removeAction(action);
    }
    // Nothing of it stays on show in a scene that another layer may edit.
    clearSelection();
    if (scene()) {
        for (const auto& [id, popup] : editableBlocks_) {
            popup->hideButtons();
        }
    }
}

Project* EditableEmitter::project() const
{
    const std::shared_ptr<Emitter> scene = this->scene();
    return scene ? scene->project() : nullptr;
}

EditableBlock* EditableEmitter::editableBlock(const Uuid& id) const
{
    const auto it = editableBlocks_.find(id);
    return it == editableBlocks_.end() ? nullptr : it->second;
}

// Selection

bool EditableEmitter::isSelected(const Uuid& id) const
{
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

// Tests the items' bodies in the scene; a selected id whose pop-up or item is missing counts as a
// miss.
bool EditableEmitter::selectionContains(const QPointF& scenePoint) const
{
    return std::any_of(selection_.begin(), selection_.end(), [&](const Uuid& id) {
        const EditableBlock* popup = editableBlock(id);
        const Es::Block* item = popup ? popup->block() : nullptr;
        return item && item->bodyRect().contains(scenePoint);
    });
}

// Changes only the item in the scene, hence const. An id without a pop-up or an item is passed
// over, so callers need not check first.
void EditableEmitter::setMark(const Uuid& id, bool selected) const
{
    const EditableBlock* popup = editableBlock(id);
    if (Es::Block* item = popup ? popup->block() : nullptr) {
        item->setSelected(selected);
    }
}

// Refusing ids without a pop-up keeps the rule that updateCurrentEditor() and syncPopups() rely
// on: they use the selected block's pop-up without testing for null. The property panel is left
// alone, so that several ids can be added before one update.
void EditableEmitter::addToSelection(const Uuid& id)
{
    if (!hasEditableBlock(id) || isSelected(id)) {
        return;
    }
    selection_.push_back(id);
    setMark(id, true);
    // The link chosen by keys is looked up among those of the last selected block, so a change of
    // selection drops it.
    setChosenLink(boost::none);
}

void EditableEmitter::removeFromSelection(const Uuid& id)
{
    const auto it = std::find(selection_.begin(), selection_.end(), id);
    if (it == selection_.end()) {
        return;
    }
    selection_.erase(it);
    setMark(id, false);
    setChosenLink(boost::none);
}

// Leaves the property panel as it is; a caller that wants it to follow calls updateCurrentEditor()
// next. onCurrentEditorChanged() does not, because the panel already shows another editor.
void EditableEmitter::clearSelection()
{
    for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
        setMark(*it, false);
    }
    selection_.clear();
    setChosenLink(boost::none);
}

void EditableEmitter::updateCurrentEditor()
{
    if (detached_ || !mainWnd_) {
        return;
    }
    // While this is true, onCurrentEditorChanged() ignores the main window's signal. Without it,
    // selecting a second block would pass a null editor, which no pop-up owns, and the answer to
    // the signal would clear the selection just made.
    const utils::ScopedValue<bool> updating(updatingEditor_, true);
    if (selection_.size() != 1) {
        mainWnd_->setCurrentObjectPropsEditor(nullptr);
        return;
    }
    // A copy, because the calls below can reach code that changes selection_, and the signal
    // passes the id by reference.
    const Uuid id = selection_.front();
    EditableBlock* popup = editableBlock(id);
    popup->renewPropsEditor();
    mainWnd_->setCurrentObjectPropsEditor(popup->propsEditor());
    Q_EMIT selectedBlockChanged(id);
}

void EditableEmitter::onCurrentEditorChanged(IObjectPropsEditor* editor)
{
    if (updatingEditor_ || selection_.empty() || detached_) {
        return;
    }
    // The editor of any pop-up counts, even that of a block that is not selected.
    if (ownsEditor(editor)) {
        return;
    }
    clearSelection();
}

bool EditableEmitter::ownsEditor(const IObjectPropsEditor* editor) const
{
    if (!editor) {
        return false;
    }
    for (const auto& [id, popup] : editableBlocks_) {
        // Both sides are compared as interface pointers, as the interface part of an editor may
        // lie at another address than the editor itself.
        if (popup->propsEditor() && static_cast<const IObjectPropsEditor*>(popup->propsEditor()) == editor) {
            return true;
        }
    }
    return false;
}

// Following the model

void EditableEmitter::refresh()
{
    syncPopups();
    wake();
}

void EditableEmitter::syncPopups()
{
    const std::shared_ptr<Emitter> scene = this->scene();
    if (detached_ || !scene || !scene->plmEmitter()) {
        return;
    }
    // The map is reconciled only when the revision differs from the last one synced, which keeps
    // the call cheap on every timer tick. The stamp is read again afterwards because syncBlocks()
    // runs in between, and it must describe the state that the pop-ups now match.
    if (scene->cachedRevision() != syncedStamp_) {
        syncEditableBlocks();
        syncedStamp_ = scene->cachedRevision();
    }
    // Runs even with an unchanged stamp, since the floating layout moves blocks without a change
    // of the map.
    for (const auto& [id, popup] : editableBlocks_) {
        popup->refresh();
    }
    // The link items may be new ones; a link that went is chosen no more.
    setChosenLink(chosenLink_);
    // After an undo or a reload the selected block is a new object: its editor is made again.
    if (selection_.size() == 1 && selectedEditableBlock(0)->isPropsEditorStale()) {
        updateCurrentEditor();
    }
}

// The scene updates its own items first, so that tryFindBlock() can find those of new blocks. Then
// pop-ups of vanished blocks go, and missing ones are made.
void EditableEmitter::syncEditableBlocks()
{
    const std::shared_ptr<Emitter> scene = this->scene();
    scene->syncBlocks();
    const Plm::Emitter* model = scene->plmEmitter();
    if (!model) {
        return;
    }
    bool selectedRemoved = false;
    for (auto it = editableBlocks_.begin(); it != editableBlocks_.end();) {
        if (model->allBlocks().contains(it->first)) {
            ++it;
            continue;
        }
        // Taken out of selection_ directly, before the pop-up is deleted, so that no selected id
        // is left without one. removeFromSelection() would also try to unmark an item whose block
        // the model no longer has.
        if (const auto selected = std::find(selection_.begin(), selection_.end(), it->first);
            selected != selection_.end()) {
            selection_.erase(selected);
            selectedRemoved = true;
        }
        delete it->second;
        it = editableBlocks_.erase(it);
    }
    for (const Uuid& id : model->allBlocks().ids()) {
        if (hasEditableBlock(id)) {
            continue;
        }
        // A block without an item gets no pop-up here; the next change of revision tries again.
        if (Es::Block* item = scene->tryFindBlock(id)) {
            editableBlocks_.emplace(id, new EditableBlock(*this, *item));
        }
    }
    // Left until the map and the selection agree again. With two blocks selected and one of them
    // removed, the selection now has size 1 and the remaining block's editor becomes current.
    if (selectedRemoved) {
        updateCurrentEditor();
    }
}

void EditableEmitter::wake()
{
    floating_ = true;
    updateTimer();
}

void EditableEmitter::followSight()
{
    updateTimer();
}

// Starting the timer is left to this method: callers change a condition and then call it, as
// wake() does for floating_ and onTimer() for the result of a step. Calling it without a change
// does nothing.
void EditableEmitter::updateTimer()
{
    // A scene that its owner dropped floats nothing.
    const bool runs = floating_ && !detached_ && !scene_.expired() && view_->inSight();
    // A running timer keeps its rhythm: a stream of wakes (the pointer's moves) never holds it up.
    if (runs && !timer_->isActive()) {
        timer_->start();
    } else if (!runs && timer_->isActive()) {
        timer_->stop();
    }
}

// The model is synced first, then the pop-ups, then one layout step runs, so the step works on
// current blocks. Each tick advances the layout by TimeStep, 0.1 s, which matches the interval of
// 100 ms; a late tick still counts as one step.
void EditableEmitter::onTimer()
{
    const std::shared_ptr<Emitter> scene = this->scene();
    if (detached_ || !scene) {
        // Either condition makes updateTimer() stop the timer, so the ticks end here.
        updateTimer();
        return;
    }
    scene->syncWithModel();
    syncPopups();
    // A tick carries no mouse event, so the pointer's place is asked for and mapped from the
    // screen to the viewport and on to the scene.
    const QPointF cursor = view_->mapToScene(view_->viewport()->mapFromGlobal(QCursor::pos()));
    // At rest the timer stops: nothing moves until something changes.
    floating_ = scene->floatBlocks(TimeStep, cursor);
    updateTimer();
}

// Mouse

QPointF EditableEmitter::scenePointOf(const QMouseEvent& event) const
{
    // mapToScene() takes whole view pixels here, so the event's fractional position is rounded
    // before toPoint().
    return view_->mapToScene(Scheme::roundAwayFromZero(event.position()).toPoint());
}

bool EditableEmitter::toMachine(const QMouseEvent& event, int type, bool doubleClick)
{
    const QPointF point = scenePointOf(event);
    // The record points to the local scene point, so it is valid only for the length of the call.
    const EditorFsm::EventMouse record{&point, event.modifiers().testFlag(Qt::ShiftModifier),
                                       event.modifiers().testFlag(Qt::ControlModifier), type};
    if (doubleClick) {
        fsmHolder_->eventMouseDoubleClick(record);
    }
    return fsmHolder_->eventMouse(record);
}

bool EditableEmitter::takesMouse() const
{
    return !detached_ && nestedLoops_ == 0 && scene();
}

// The pop-ups are asked in the order of their ids, and the first to take the move ends the search:
// later pop-ups and the state machine do not hear of it. True means that the event was used.
bool EditableEmitter::onMouseMove(QMouseEvent* event)
{
    if (!takesMouse()) {
        return false;
    }
    const QPointF point = scenePointOf(*event);
    for (const auto& [id, popup] : editableBlocks_) {
        if (popup->mouseMove(point)) {
            return true;
        }
    }
    return toMachine(*event, EditorFsm::MouseMove);
}

bool EditableEmitter::onMousePress(QMouseEvent* event)
{
    if (!takesMouse()) {
        return false;
    }
    const QPointF point = scenePointOf(*event);
    // The pop-ups get only the point, so a press of any button can be taken by them.
    for (const auto& [id, popup] : editableBlocks_) {
        if (popup->mousePress(point)) {
            return true;
        }
    }
    const auto type = typeOf(event->button(), EditorFsm::MouseLeftPress, EditorFsm::MouseRightPress,
                             EditorFsm::MouseMiddlePress);
    // Tests whether there is a type, not its value, so a type of 0 would still be passed on. Other
    // buttons give false.
    return type && toMachine(*event, *type);
}

bool EditableEmitter::onMouseRelease(QMouseEvent* event)
{
    if (!takesMouse()) {
        return false;
    }
    GraphicsButton::Action fired;
    for (const auto& [id, popup] : editableBlocks_) {
        if (popup->mouseRelease(fired)) {
            // The action may delete pop-ups, this one among them: it runs once they are left alone.
            if (fired) {
                fired();
            }
            // Returns at once, as fired() may have changed the map and the loop's iterator must
            // not be used again.
            return true;
        }
    }
    const auto type = typeOf(event->button(), EditorFsm::MouseLeftRelease, EditorFsm::MouseRightRelease,
                             EditorFsm::MouseMiddleRelease);
    return type && toMachine(*event, *type);
}

// Qt sends this event in place of the second press of a double click, so it carries the press
// types. The pop-ups are not asked.
bool EditableEmitter::onMouseDoubleClick(QMouseEvent* event)
{
    if (!takesMouse()) {
        return false;
    }
    const auto type = typeOf(event->button(), EditorFsm::MouseLeftPress, EditorFsm::MouseRightPress,
                             EditorFsm::MouseMiddlePress);
    return type && toMachine(*event, *type, true);
}

void EditableEmitter::commitEdit()
{
    commitCurrentResource();
    updateAllWindows();
}

void EditableEmitter::commitCurrentResource()
{
    // detach() leaves mainWnd_ set, so the flag, and not the pointer, tells that the main window
    // is out of reach.
    if (!detached_ && !destroying_ && mainWnd_) {
        mainWnd_->commitCurrentResource();
    }
}

void EditableEmitter::updateAllWindows()
{
    if (!detached_ && !destroying_ && mainWnd_) {
        mainWnd_->updateAllWindows();
    }
}

// Nested loops

void EditableEmitter::showContextMenu(const QPoint& globalPoint)
{
    std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    if (detached_ || selection_.empty() || !model) {
        return;
    }
    // These pointers serve only to build the menu. The actions look the blocks up again by id, as
    // the model may change while the menu is open.
    std::vector<const Plm::Block*> blocks;
    for (const Uuid& id : selection_) {
        if (const Plm::Block* block = model->findBlock(id)) {
            blocks.push_back(block);
        }
    }
    if (blocks.empty()) {
        return;
    }
    // An entry appears only when each selected block allows it. A function block and a parameter
    // block together get no Reflect, Pin or move entries, but still Delete if neither is
    // reflected.
    const auto all = [&blocks](auto test) { return std::all_of(blocks.begin(), blocks.end(), test); };
    QMenu menu(view_);
    if (all([](const Plm::Block* b) { return b->asFunc() != nullptr; })) {
        menu.addAction(reflectAction_);
        // Does not run actionPin(): setChecked() emits toggled(), while the slot is connected to
        // triggered().
        pinAction_->setChecked(all([](const Plm::Block* b) { return b->asFunc()->pinned(); }));
        menu.addAction(pinAction_);
    }
    if (all([](const Plm::Block* b) { return b->reflSource() && !b->isReflected(); })) {
        menu.addAction(separateAction_);
    }
    if (all([](const Plm::Block* b) { return b->asParam() && b->asParam()->asParamUser(); })) {
        menu.addAction(createUpdaterAction_);
    }
    if (all([](const Plm::Block* b) { return b->asParam() && !b->isReflected(); })) {
        menu.addAction(moveUpAction_);
        menu.addAction(moveDownAction_);
    }
    addLinkRemovals(menu);
    if (all([](const Plm::Block* b) { return !b->isReflected(); })) {
        // No separator when Delete would be the only entry.
        if (!menu.actions().isEmpty()) {
            menu.addSeparator();
        }
        menu.addAction(deleteAction_);
    }
    // Possible, for example, for a reflected parameter block that is no user parameter and has no
    // link of the emitter's own.
    if (menu.actions().isEmpty()) {
        return;
    }
    // The menu's loop may outlive the scene's owner: the scene is not kept meanwhile.
    scene.reset();
    // Makes takesMouse() false while the menu is open. As a count and not a flag, it stays above
    // zero until the outermost loop ends.
    const utils::ScopedCount<int> nested(nestedLoops_);
    view_->execMenu(menu, globalPoint);
}

void EditableEmitter::runDrag(QDrag* drag)
{
    const utils::ScopedCount<int> nested(nestedLoops_);
    view_->execDrag(drag);
}

// Actions

std::vector<EditableEmitter::Uuid> EditableEmitter::selectionInModel() const
{
    const std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    std::vector<Uuid> ids;
    for (const Uuid& id : selection_) {
        if (model && model->findBlock(id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

void EditableEmitter::actionReflect()
{
    std::shared_ptr<Emitter> scene = this->scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    Project* project = scene ? scene->project() : nullptr;
    if (detached_ || !model || !project) {
        return;
    }
    glm::vec2 sum(0.0f, 0.0f);
    int count = 0;
    for (const Uuid& id : selection_) {
        const Plm::Block* block = model->findBlock(id);
        if (const Plm::BlockFunc* func = block ? block->asFunc() : nullptr) {
            sum += func->position();
            ++count;
        }
    }
    // Function blocks at (0, 0) and (200, 100) have the mean (100, 50), so the project is given
    // (200, -50). Other blocks do not count, and with no function block the point is (100, -100).
    const glm::vec2 mean = count > 0 ? sum / static_cast<float>(count) : glm::vec2(0.0f, 0.0f);
    const Uuid emitterId = model->id();
    // Nothing below uses the model, whose id was copied above, so the scene is not kept alive
    // through the project's call.
    scene.reset();
    const QPointer<EditableEmitter> self(this);
    project->reflectBlockInEmitter(resourcePath_, selection_, emitterId, mean + glm::vec2(100.0f, -100.0f),
                                   [self](const std::vector<Uuid>& created) {
                                       // The callback may come after this object was deleted,
                                       // which makes the QPointer null, or after it was detached.
                                       if (!self || self->isDetached()) {
                                           return;
                                       }
                                       self->clearSelection();
                                       // addToSelection() skips an id without a pop-up, so the new
                                       // blocks are selected only if the pop-ups were synced
                                       // before the callback.
                                       for (const Uuid& id : created) {
                                           self->addToSelection(id);
                                       }
                                       self->updateCurrentEditor();
                                   });
}

void EditableEmitter::actionSeparate()
{
    Project* project = this->project();
    if (detached_ || !project) {
        return;
    }
    project->separateFromReflection(resourcePath_, selectionInModel());
}

void EditableEmitter::actionCreateUpdater()
{
    if (detached_ || !project()) {
        return;
    }
    // Each creation refreshes every window: the model is looked up afresh for each id.
    const std::vector<Uuid> ids = selection_;
    // Walks the copy, as a refresh between two creations can take ids out of selection_. An id
    // that is no user parameter block, or no longer one, is skipped.
    for (const Uuid& id : ids) {
        const std::shared_ptr<Emitter> scene = this->scene();
        Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
        Plm::Block* block = model ? model->findBlock(id) : nullptr;
        Plm::BlockParam* param = block ? block->asParam() : nullptr;
        Plm::BlockParamUser* user = param ? param->asParamUser() : nullptr;
        if (!user) {
            continue;
        }
        scene->project()->createBlockInEmitter(resourcePath_, model->id(),
                                               std::make_unique<Plm::BlockParamUserUpdater>(*user), boost::none);
    }
}

void EditableEmitter::actionDelete()
{
    if (detached_) {
        return;
    }
    if (Project* project = this->project()) {
        // Hands over a copy, because a refresh during the deletion can erase the same ids from
        // selection_.
        project->del(resourcePath_, std::vector<Uuid>(selection_));
    }
    clearSelection();
    updateCurrentEditor();
    updateAllWindows();
}

// UI state

void EditableEmitter::saveUiState(Sl::Saver& saver) const
{
    const Sl::SaverGroup group("editable_emitter", saver, 0);
    const Sl::SaverGroup selected("selected_blocks", saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(selection_.size()), Sl::EnumIntEncoding::Varint);
    for (const Uuid& id : selection_) {
        Sl::saveUuid(nullptr, saver, id);
    }
}

void EditableEmitter::loadUiState(Sl::Loader& loader)
{
    // Ids are gathered here first, and the selection changes only once the whole list is read and
    // both groups are closed.
    std::vector<Uuid> stored;
    {
        const Sl::LoaderGroup group(loader, 0);
        const Sl::LoaderGroup selected(loader, 0);
        uint32_t count = 0;
        loader.readUInt32(&count, Sl::EnumIntEncoding::Varint);
        for (uint32_t i = 0; i < count; ++i) {
            Uuid id{};
            Sl::loadUuid(loader, id);
            stored.push_back(id);
        }
    }
    clearSelection();
    for (const Uuid& id : stored) {
        // Ids that have no pop-up are dropped, as are repeats: a stored A, B, A with B gone
        // selects just A.
        addToSelection(id);
    }
    // With no block to show, the panel keeps another window's object (a scene object, the effect).
    if (!selection_.empty() || (mainWnd_ && ownsEditor(mainWnd_->currentObjectPropsEditor()))) {
        updateCurrentEditor();
    }
}

} // namespace Ple

#include "moc_editable_emitter.cpp"
