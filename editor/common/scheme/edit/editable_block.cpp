/*
 * Gives one scheme block its property editor and its row of hover buttons. The block is found
 * again by id at each use, so methods must cope with a null item or model. The emitter passes
 * mouse events in; mouseMove shows or hides the row, and mouseRelease hands back the action of a
 * fired button for the caller to run. Delete and separate go through the project, while pin and
 * create updater change the model directly and then commit. Since an edit may delete this object,
 * no action touches its members after the edit or commit call.
 */
#include "common/scheme/edit/editable_block.h"

#include "common/block_editors/block_props_editor.h"
#include "common/documents/project.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/graphics_item_empty.h"
#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <QImage>

namespace Ple {

namespace {

// Where the first button sits and where the next follows, in the block item's coordinates.
struct ButtonRun {
    // Both describe button centres; layoutButtons subtracts half of each button's size.
    QPointF first;
    QPointF step;
};

ButtonRun buttonRunOf(const Es::Block& block, const QRectF& body)
{
    const auto step = EditableBlock::ButtonStep;
    const auto offset = EditableBlock::ButtonOffset;
    // The first matching case wins, so the glob orientation must be tested before the general
    // emitter-level case. Rows run away from the block: particle parameters get centres at x =
    // -15, -37, -59 to the left, emitter-level blocks go upwards, or diagonally up and right for
    // the glob orientation, and output stages go downwards. Other blocks get a row above the body
    // that runs left from near its right edge.
    if (block.isParticleParam()) {
        return {QPointF(-offset, body.center().y()), QPointF(-step, 0)};
    }
    if (block.isEmitterLevel() && block.orientation() == Es::OrientationGlob) {
        return {body.topRight(), QPointF(step, -step)};
    }
    if (block.isEmitterLevel()) {
        return {QPointF(body.center().x(), -offset), QPointF(0, -step)};
    }
    if (block.isOutputStage()) {
        return {QPointF(body.center().x(), body.bottom() + offset), QPointF(0, step)};
    }
    return {body.topRight() - QPointF(offset, offset), QPointF(-step, 0)};
}

// The block's file: the path of its resource's handler.
boost::filesystem::path resourcePathOf(const Plm::Block& block)
{
    // The owner is checked before its resource is asked for. A block without owner, resource or
    // handler gives an empty path.
    const Plm::ProjectResource* resource = block.owner() ? block.ownerResource() : nullptr;
    const Plm::ProjectResourceHandler* handler = resource ? resource->handler() : nullptr;
    return handler ? handler->path() : boost::filesystem::path();
}

} // namespace

EditableBlock::EditableBlock(EditableEmitter& editableEmitter, Es::Block& block)
    : QObject(&editableEmitter)
    , editableEmitter_(&editableEmitter)
    , scene_(block.scene()->shared_from_this())
{
    const Plm::Block* model = block.plmBlock();
    blockId_ = model ? model->id() : boost::uuids::uuid{};
    propsEditor_ = editableEmitter.view()->makePropsEditor(this, block);
    block.setSelected(false);

    buttonGroup_ = new GraphicsItemEmpty();
    if (const std::shared_ptr<Emitter> scene = scene_.lock()) {
        // The group is a top-level scene item, not a child of the block, so it does not follow the
        // block by itself; layoutButtons copies the position.
        scene->addItem(buttonGroup_);
    }
    // The slot pointers point into this vector, so it must not reallocate. Four is the most that
    // is added below; another button needs a larger reserve. The order of adding is also the order
    // in the row.
    buttons_.reserve(4);
    deleteSlot_ = addButton(DeleteStrip, [this] { deleteBlock(); }, tr("Delete block."));
    const Plm::BlockParam* param = model ? model->asParam() : nullptr;
    if (param && param->asParamUser()) {
        updaterSlot_ = addButton(UpdaterStrip, [this] { createUpdater(); },
                                 tr("Create updater for the block.<p>With updater you can change value of the block "
                                    "on frame update."));
    }
    if (model && model->asFunc()) {
        pinSlot_ = addButton(PinStrip, [this] { togglePinned(); },
                             tr("Pin/unpin the block. <p>Pinned block doesn't float. <p>Double click on a block "
                                "makes the same."));
    }
    separateSlot_ = addButton(SeparateStrip, [this] { separateBlock(); }, tr("Separate block from it's reflection source."));
    // Needs the delete and separate slots, so it comes after all buttons are added.
    updateButtonStates();
    layoutButtons();
}

EditableBlock::~EditableBlock()
{
    // Without the scene the button group went with the scene's items.
    if (scene_.lock()) {
        delete buttonGroup_;
    }
}

Es::Block* EditableBlock::block() const
{
    const std::shared_ptr<Emitter> scene = scene_.lock();
    // The shared pointer is released on return, so the result does not keep the scene or the item
    // alive. Use it at once and do not store it.
    return scene ? scene->tryFindBlock(blockId_) : nullptr;
}

EditableBlock::ButtonSlot* EditableBlock::addButton(const char* strip, GraphicsButton::Action action,
                                                   const QString& toolTip)
{
    const QImage image = PixmapCache::instance().get(strip).toImage();
    auto* button = new GraphicsButton(buttonGroup_, image, std::move(action));
    button->setToolTip(toolTip);
    // A new button takes the row's current state, which is not shown during construction.
    button->setVisible(shown_);
    buttons_.push_back({false, button});
    return &buttons_.back();
}

bool EditableBlock::isPropsEditorStale() const
{
    const Es::Block* item = block();
    // An invalid editor counts as stale only while the block still has a model from which a new
    // editor can be made.
    return propsEditor_ && !propsEditor_->isValid() && item && item->plmBlock();
}

bool EditableBlock::renewPropsEditor()
{
    Es::Block* item = block();
    // This check also covers a missing item, so item is not null below.
    if (!isPropsEditorStale()) {
        return false;
    }
    // Deferred deletion lets code of the old editor that is still on the call stack finish.
    propsEditor_->deleteLater();
    propsEditor_ = editableEmitter_->view()->makePropsEditor(this, *item);
    return true;
}

void EditableBlock::updateButtonStates()
{
    const Es::Block* item = block();
    const Plm::Block* model = item ? item->plmBlock() : nullptr;
    if (!model) {
        return;
    }
    const bool reflected = model->isReflected();
    // Reflected blocks and positioners cannot be deleted here. Separate is offered only when the
    // block has a reflection source and is not itself reflected. The updater and pin slots are
    // never hidden by this method.
    deleteSlot_->hidden = reflected || model->asPositioner();
    separateSlot_->hidden = !model->reflSource() || reflected;
    // The list holds copies of the slots, which is enough here: hidden was already written to the
    // real slots, and the copies carry the same button pointers.
    for (const ButtonSlot& slot : {*deleteSlot_, *separateSlot_}) {
        slot.button->setVisible(shown_ && !slot.hidden);
    }
}

void EditableBlock::layoutButtons()
{
    const Es::Block* item = block();
    if (!item) {
        return;
    }
    buttonGroup_->setPos(item->scenePos());
    // The body rectangle is in scene coordinates, while the group's origin now lies on the item.
    // With the item at (100, 200), a body starting at (110, 210) becomes one starting at (10, 10).
    const QRectF body = item->bodyRect().translated(-item->scenePos());
    const ButtonRun run = buttonRunOf(*item, body);
    QPointF point = run.first;
    for (const ButtonSlot& slot : buttons_) {
        const QRectF bounds = slot.button->boundingRect();
        // A 20 by 20 button centred on (-15, 30) is placed at (-25, 20).
        slot.button->setPos(QPointF(static_cast<float>(point.x() - bounds.width() / 2),
                                    static_cast<float>(point.y() - bounds.height() / 2)));
        // The point advances for hidden buttons too, so a hidden button leaves its gap and the
        // others keep their places.
        point = QPointF(static_cast<float>(point.x() + run.step.x()), static_cast<float>(point.y() + run.step.y()));
    }
}

void EditableBlock::refresh()
{
    const Es::Block* item = block();
    const Plm::Block* model = item ? item->plmBlock() : nullptr;
    if (!model) {
        return;
    }
    const QPointF position = item->scenePos();
    // Positions compare fuzzily.
    if (cachedRevision_ == model->revision() && cachedPosition_ && *cachedPosition_ == position) {
        return;
    }
    updateButtonStates();
    layoutButtons();
    // Stored only after the buttons are up to date. Both caches start unset, so the first call
    // always does the work.
    cachedRevision_ = model->revision();
    cachedPosition_ = position;
}

void EditableBlock::setShown(bool shown)
{
    shown_ = shown;
    for (const ButtonSlot& slot : buttons_) {
        // Showing the row does not reveal a button that updateButtonStates has hidden.
        slot.button->setVisible(shown && !slot.hidden);
    }
    if (Es::Block* item = block()) {
        item->setLabelsHighlighted(shown);
    }
}

bool EditableBlock::mouseMove(const QPointF& scenePoint)
{
    const Es::Block* item = block();
    if (!item) {
        return false;
    }
    if (shown_) {
        const QRectF buttons = buttonGroup_->mapRectToScene(buttonGroup_->childrenBoundingRect());
        // The united rectangle also spans the gap between body and buttons, so the row stays while
        // the cursor crosses it. Showing needs the body alone, so passing over the place of a
        // hidden row does not open it.
        if (!item->bodyRect().united(buttons).contains(scenePoint)) {
            setShown(false);
        }
    } else if (item->bodyRect().contains(scenePoint)) {
        setShown(true);
    }
    for (const ButtonSlot& slot : buttons_) {
        if (slot.button->mouseMove(scenePoint)) {
            return true;
        }
    }
    return false;
}

bool EditableBlock::mousePress(const QPointF& scenePoint)
{
    for (const ButtonSlot& slot : buttons_) {
        if (slot.button->mousePress(scenePoint)) {
            return true;
        }
    }
    return false;
}

bool EditableBlock::mouseRelease(GraphicsButton::Action& fired)
{
    for (const ButtonSlot& slot : buttons_) {
        if (slot.button->mouseRelease()) {
            // The action is copied out, not run, because it may delete this object while the loop
            // still walks over its buttons.
            fired = slot.button->action();
            return true;
        }
    }
    return false;
}

// The project records the change, and its update pass may delete this pop-up: nothing of it is
// touched after the call.
void EditableBlock::editThroughProject(const ProjectEdit& edit) const
{
    const Es::Block* item = block();
    const Plm::Block* model = item ? item->plmBlock() : nullptr;
    Project* project = editableEmitter_->project();
    if (model && project) {
        // The path and the id list are built before the call and are separate from this object, so
        // they stay valid if the edit deletes it.
        edit(*project, resourcePathOf(*model), std::vector<boost::uuids::uuid>{blockId_});
    }
}

void EditableBlock::deleteBlock()
{
    editThroughProject([](Project& project, const boost::filesystem::path& path, const auto& ids) {
        project.del(path, ids);
    });
}

void EditableBlock::separateBlock()
{
    editThroughProject([](Project& project, const boost::filesystem::path& path, const auto& ids) {
        project.separateFromReflection(path, ids);
    });
}

void EditableBlock::createUpdater()
{
    const Es::Block* item = block();
    Plm::Block* model = item ? item->plmBlock() : nullptr;
    Plm::BlockParam* param = model ? model->asParam() : nullptr;
    Plm::BlockParamUser* user = param ? param->asParamUser() : nullptr;
    Plm::Emitter* emitter = user ? user->emitter() : nullptr;
    // Null at the first link that is missing: item, model, parameter, user parameter or emitter.
    if (!emitter) {
        return;
    }
    emitter->addBlock(std::make_unique<Plm::BlockParamUserUpdater>(*user));
    // A local copy, because the commit may delete this object and scene_ with it. The weak pointer
    // also notices if the scene itself has gone.
    const std::weak_ptr<Emitter> weakScene = scene_;
    editableEmitter_->commitEdit();
    // The new updater takes its place in the parameter column at once.
    if (const std::shared_ptr<Emitter> scene = weakScene.lock()) {
        scene->layoutParams(true);
    }
}

void EditableBlock::togglePinned()
{
    const Es::Block* item = block();
    Plm::Block* model = item ? item->plmBlock() : nullptr;
    Plm::BlockFunc* func = model ? model->asFunc() : nullptr;
    if (!func) {
        return;
    }
    func->setPinned(!func->pinned());
    // Comes last, since members must not be used after the commit.
    editableEmitter_->commitEdit();
}

} // namespace Ple

#include "moc_editable_block.cpp"
