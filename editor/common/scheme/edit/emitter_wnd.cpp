/*
 * Shows an emitter's scheme in a graphics view and turns keys, mouse, wheel and drops into edits
 * of it. setEmitter pairs the scene with a new EditableEmitter and retires the previous one; mouse
 * events are passed on to that object, while keys are sorted out here and call its editing
 * methods. The scene keeps the view point, which centerOnViewPoint makes the view follow; the zoom
 * belongs to the view. New blocks and reflections are requested from the Project, whose callbacks
 * select them by id. The window can also stand without an emitter, and then editableEmitter_ is
 * null.
 */
#include "common/scheme/edit/emitter_wnd.h"

#include "common/block_editors/create_editor.h"
#include "common/documents/project.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/scene_block.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/sight.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "qt_ext/keys.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ple {

namespace {

// The scale of one unit of the wheel's angle, a hundredth of it.
constexpr float WheelBase = 1.2f;
constexpr float WheelUnit = 100.0f;
// A zoom this close to 1 becomes exactly 1.
constexpr float ZoomSnap = 0.05f;
// Half the side of the scene rectangle the view shows around the view point.
constexpr double ViewHalfSide = 10.0;

// Makes a loaded zoom usable: NaN, infinity, zero and negative values become 1, and the rest is
// clamped to the range. The finiteness test has to come first, because NaN compares false with
// both limits and would pass through the clamp unchanged.
float sanitizedZoom(float zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0.0f) {
        return 1.0f;
    }
    return std::clamp(zoom, EmitterWnd::MinZoom, EmitterWnd::MaxZoom);
}

// A weak pointer that never pointed anywhere (not one whose object has gone).
bool neverSet(const std::weak_ptr<Plm::EmitterGuide>& guide)
{
    // owner_before compares control blocks, not objects. An expired pointer still has its control
    // block and so differs from an empty one, although lock() gives null for both.
    const std::weak_ptr<Plm::EmitterGuide> none;
    return !guide.owner_before(none) && !none.owner_before(guide);
}

glm::vec2 toVec2(const QPointF& point)
{
    return glm::vec2(static_cast<float>(point.x()), static_cast<float>(point.y()));
}

} // namespace

// The editor rows are copied into the factory, because a span does not own its elements and the
// factory is called later, each time makePropsEditor runs.
EmitterWnd::EmitterWnd(QWidget* parent, MainWnd* mainWnd, std::span<const Be::EditorRow> editorRows)
    : QGraphicsView(parent)
    , mainWnd_(mainWnd)
    , editorFactory_(
          [rows = std::vector<Be::EditorRow>(editorRows.begin(), editorRows.end())](
              QObject* parent, MainWnd* wnd, Project* project, const std::shared_ptr<BlockAccessor>& accessor) {
              return Be::createEditor(rows, parent, wnd, project, accessor);
          })
{
    // Before anything asks for the view's accessible interface: setting a name does, and the answer
    // is kept for the widget's life.
    installSchemeAccessibility();
    setObjectName(QStringLiteral("EmitterWnd"));
    setAccessibleName(tr("Emitter Scheme"));
    viewport()->setAccessibleName(tr("Emitter Scheme"));
    setAttribute(Qt::WA_MouseTracking);
    setAutoFillBackground(false);
    setAcceptDrops(true);
    // Reached by Tab: the arrows, the Menu key and Ctrl+L work the scheme without a mouse.
    setFocusPolicy(Qt::StrongFocus);
    linkAction_ = new QAction(tr("Link connectors..."), this);
    linkAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Ctrl+L works while the view or one of its children has the focus, so it does not fire from
    // other parts of the window.
    linkAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Without being added to a widget the action's shortcut would never fire, since the action is
    // in no menu here.
    addAction(linkAction_);
    connect(linkAction_, &QAction::triggered, this, &EmitterWnd::showLinkDialog);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The view never scrolls: it follows the view point.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sight_ = new Sight(this);
    connect(sight_, &Sight::changed, this, [this] {
        if (editableEmitter_) {
            editableEmitter_->followSight();
        }
    });
}

// Deletes the helper objects while the view's members still exist. Each pointer is set to null
// before its object is deleted, so code called back during the deletion finds null instead of a
// half-destroyed object. Retired objects that the event loop has already deleted read as null, and
// deleting null does nothing.
EmitterWnd::~EmitterWnd()
{
    // A window hidden as it goes tells nothing to this object's half that is gone.
    delete std::exchange(sight_, nullptr);
    blockPicker_.clear();
    shownGuide_.reset();
    delete std::exchange(editableEmitter_, nullptr);
    for (const QPointer<EditableEmitter>& retired : retired_) {
        delete retired.data();
    }
}

// Takes the current editable emitter out of use at once but leaves its deletion to the event loop,
// so a method of it that is still running can return. The member is already null when detach runs.
// The object stays listed in retired_ so that the destructor can delete it if the event loop has
// not done so by then.
void EmitterWnd::retireEditableEmitter()
{
    EditableEmitter* old = std::exchange(editableEmitter_, nullptr);
    // Drops the entries whose objects are gone, so the list does not grow with each change of
    // scene.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const auto& p) { return p.isNull(); }),
                   retired_.end());
    if (!old) {
        return;
    }
    old->detach();
    retired_.emplace_back(old);
    old->deleteLater();
}

// Shows the scene, or clears the view, the guide and the editable emitter when it is null. Showing
// the same scene again is not skipped: it gets a new EditableEmitter too.
void EmitterWnd::setEmitter(Emitter* scene)
{
    closeBlockPicker();
    // The scenes of the open resource let go of this view; a scene shown again is set anew, so
    // that the view hears it again.
    if (IResourceWnd* resources = mainWnd_ ? mainWnd_->resourceWnd() : nullptr) {
        resources->disconnectEmitters(this);
    }
    const bool shownAgain = scene && this->scene() == scene;
    if (shownAgain) {
        // QGraphicsView::setScene returns at once when given the scene it already has. Passing
        // null first makes the setScene below take full effect.
        setScene(nullptr);
    }
    if (scene) {
        // Shown again (undo, redo, a reload), the emitter takes the panel back only from its own
        // block editors: another window's object there (a scene object, the effect) stays.
        const IObjectPropsEditor* current = mainWnd_ ? mainWnd_->currentObjectPropsEditor() : nullptr;
        // Worked out before the old editable emitter is retired, because ownsEditor has to be
        // asked of that one. With no editor in the panel, or with a scene not shown before, the
        // result is false and the panel is taken.
        const bool keepPanel = shownAgain && current && !(editableEmitter_ && editableEmitter_->ownsEditor(current));
        auto* next = new EditableEmitter(*this, *scene);
        retireEditableEmitter();
        editableEmitter_ = next;
        if (!keepPanel) {
            // Runs before the two connections below are made, so a selectedBlockChanged emitted
            // during this call does not reach them.
            next->updateCurrentEditor();
        }
        connect(next, &EditableEmitter::selectedBlockChanged, this, &EmitterWnd::selectedBlockChanged);
        connect(next, &EditableEmitter::selectedBlockChanged, this, [this] { announceSchemeFocus(*this); });
        setScene(scene);
        centerOnViewPoint();
        update();
        if (mainWnd_) {
            mainWnd_->raisePropertiesWindow();
        }
        showGuide(currentGuide());
        return;
    }
    setScene(nullptr);
    retireEditableEmitter();
    update();
    if (mainWnd_) {
        mainWnd_->raisePropertiesWindow();
    }
    showGuide(nullptr);
}

// Null when there is no emitter, no scene, no model or no guide; the callers treat all four alike.
std::shared_ptr<Plm::EmitterGuide> EmitterWnd::currentGuide() const
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    return model ? model->guide() : nullptr;
}

IGuideWnd* EmitterWnd::guidePanel() const
{
    return mainWnd_ ? mainWnd_->guideWnd() : nullptr;
}

// Remembers the guide weakly, so this window does not keep it alive, while the panel is given a
// raw pointer. The guide is remembered even when there is no panel, and refresh compares against
// it to decide whether the panel must be given another one.
void EmitterWnd::showGuide(const std::shared_ptr<Plm::EmitterGuide>& guide)
{
    shownGuide_ = guide;
    if (IGuideWnd* panel = guidePanel()) {
        panel->setGuide(guide.get());
    }
}

void EmitterWnd::refresh()
{
    if (!editableEmitter_) {
        return;
    }
    editableEmitter_->refresh();
    centerOnViewPoint();
    const std::shared_ptr<Plm::EmitterGuide> guide = currentGuide();
    // With a guide now, it must be the very object shown last. Without one, the panel is up to
    // date if it was last given null. If the guide shown last has been destroyed, its weak pointer
    // is expired but not unset, so the test fails and the panel is given null in place of its old
    // raw pointer.
    const bool same = guide ? guide == shownGuide_.lock() : neverSet(shownGuide_);
    if (!same) {
        showGuide(guide);
    }
    if (IGuideWnd* panel = guidePanel()) {
        // Comes after showGuide, so that the panel rereads its values from the guide it should be
        // showing.
        panel->refreshFromModel();
    }
}

bool EmitterWnd::inSight() const
{
    return sight_ && sight_->inSight();
}

void EmitterWnd::centerOnViewPoint()
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    if (!scene) {
        return;
    }
    const QPointF point = scene->viewPoint();
    // The scene rectangle moves along with the view point, because a view scrolls only within its
    // scene rectangle and could not centre on a point far outside it. A view point of (100, 50)
    // gives the rectangle from (90, 40) to (110, 60).
    setSceneRect(QRectF(point - QPointF(ViewHalfSide, ViewHalfSide), QSizeF(2 * ViewHalfSide, 2 * ViewHalfSide)));
    centerOn(point);
}

// Where a new block should go, in scene coordinates: under the cursor when it is over the
// viewport, otherwise at the middle of the visible area, as when the cursor rests on another
// window.
glm::vec2 EmitterWnd::insertionPoint() const
{
    const QRect area = viewport()->rect();
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    return toVec2(mapToScene(area.contains(cursor) ? cursor : area.center()));
}

void EmitterWnd::showBlockPicker()
{
    closeBlockPicker();
    // Taken before the popup opens, so that moving the mouse to choose a block does not change
    // where it goes.
    const glm::vec2 position = insertionPoint();
    PaletteWnd* palette = PaletteWnd::of(mainWnd_);
    if (!palette || palette->entries().empty()) {
        return;
    }
    auto* picker = new BlockPickerPopup(this, mainWnd_, palette, position);
    blockPicker_ = picker;
    picker->showCentered();
}

// Does nothing when no picker is open, so callers need not check. The picker is deleted through
// the event loop, which lets a handler of its own that led here finish first.
void EmitterWnd::closeBlockPicker()
{
    if (blockPicker_) {
        blockPicker_->close();
        blockPicker_->deleteLater();
    }
    blockPicker_.clear();
}

// Input

bool EmitterWnd::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && editableEmitter_) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Repeats of a held Space fall through to the base class; otherwise each one would close
        // the picker and open it again.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            showBlockPicker();
            return true;
        }
    }
    // While a link is chosen, Delete is its own, not the blocks' action's.
    if (event->type() == QEvent::ShortcutOverride && editableEmitter_ && editableEmitter_->chosenLink()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape) && QtExt::withoutModifiers(*key)) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of triggering a shortcut. The press then reaches schemeKey, which removes
            // the link or drops the choice.
            event->accept();
            return true;
        }
    }
    return QGraphicsView::event(event);
}

void EmitterWnd::keyPressEvent(QKeyEvent* event)
{
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (event->key() == Qt::Key_Menu || shiftF10) {
        event->accept();
        showKeyboardMenu();
        return;
    }
    // The help call stands last in the condition because it opens the notice itself. When the
    // block has no help it returns false, and F1 goes on to the handling below.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && showSelectedBlockHelp()) {
        event->accept();
        return;
    }
    if (editableEmitter_ && schemeKey(*event)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

// Carries out a scheme key and returns true when the key is used up, even if nothing could move.
// The caller must have checked editableEmitter_, which is dereferenced here without a test. With
// the arrows, Ctrl walks the selection, Alt moves a row and no modifier moves the selected blocks;
// Shift is passed on as a flag to each of them.
bool EmitterWnd::schemeKey(const QKeyEvent& event)
{
    EditableEmitter& editable = *editableEmitter_;
    // Arrows on the numeric keypad carry the keypad modifier, and on macOS the ordinary arrows do
    // too. Left in, it would make the comparisons below fail.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers others = modifiers & ~Qt::ShiftModifier;
    const int key = event.key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        const int right = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        const int down = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        if (others == Qt::ControlModifier) {
            selectNeighbour(right, down, shift);
        } else if (others == Qt::AltModifier) {
            // The vertical sign is turned round: Up sets down to -1, so the move methods receive
            // +1, while selectNeighbour takes the scene's direction, where y grows downwards.
            editable.moveRowByKey(right, -down, shift);
        } else if (others == Qt::NoModifier) {
            if (editable.selectionSize() == 0) {
                // With nothing selected, a plain arrow selects a block first, so the next press
                // has something to move.
                selectNeighbour(right, down);
            } else {
                editable.moveSelectionByKey(right, -down, shift);
            }
        } else {
            // Other combinations, such as Ctrl+Alt with an arrow, are left to the base class.
            return false;
        }
        // An arrow the selection cannot take moves nothing else either.
        return true;
    }
    if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && modifiers == Qt::NoModifier) {
        editable.chooseLink(key == Qt::Key_PageDown ? 1 : -1);
        return true;
    }
    // Without a chosen link, Delete and Escape are not used here, and the function returns false
    // for them.
    if (editable.chosenLink() && modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Delete) {
            editable.removeLink(*editable.chosenLink());
            return true;
        }
        if (key == Qt::Key_Escape) {
            editable.clearChosenLink();
            return true;
        }
    }
    return false;
}

void EmitterWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse press opens the menu through the editing layer; the keys open it here.
    if (event->reason() != QContextMenuEvent::Mouse) {
        event->accept();
        showKeyboardMenu();
        return;
    }
    QGraphicsView::contextMenuEvent(event);
}

void EmitterWnd::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    announceSchemeFocus(*this);
}

// Selects the block that lies next in the given direction from the last selected one. With no such
// block to start from, the direction is ignored and the block nearest the middle of the view is
// taken. Returns false, with the selection unchanged, when there is no candidate. With extend the
// block is added to the selection instead of replacing it.
bool EmitterWnd::selectNeighbour(int dx, int dy, bool extend)
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    if (!scene || scene->blockItems().empty()) {
        return false;
    }
    const Es::Block* current = editableEmitter_->selectionSize() > 0
                                   ? scene->findBlock(editableEmitter_->selection().back())
                                   : nullptr;
    const QPointF from = current ? current->bodyRect().center() : mapToScene(viewport()->rect().center());
    const Es::Block* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const auto& [id, block] : scene->blockItems()) {
        if (block == current) {
            continue;
        }
        const QPointF d = block->bodyRect().center() - from;
        double score = std::hypot(d.x(), d.y());
        if (current) {
            // Ahead in the arrow's direction, the sideways distance counting double.
            const double along = d.x() * dx + d.y() * dy;
            // For Right, along is the x distance and across the absolute y distance. A block at
            // (100, 0) scores 100 and one at (60, 30) scores 60 + 2 * 30 = 120, so the one
            // straight ahead wins although the other is nearer.
            const double across = std::abs(d.x() * dy - d.y() * dx);
            // Blocks behind the current one, or exactly level with it across the direction, are
            // never chosen.
            if (along <= 0.0) {
                continue;
            }
            score = along + 2.0 * across;
        }
        // On equal scores the block met first in blockItems stays.
        if (score < bestScore) {
            bestScore = score;
            best = block;
        }
    }
    const Plm::Block* model = best ? best->plmBlock() : nullptr;
    // Checked before the selection is touched, so a block that cannot be edited does not cost the
    // user the current selection.
    if (!model || !editableEmitter_->hasEditableBlock(model->id())) {
        return false;
    }
    const boost::uuids::uuid id = model->id();
    if (!extend) {
        editableEmitter_->clearSelection();
    }
    // Chosen again, a block of the selection becomes its last.
    editableEmitter_->removeFromSelection(id);
    editableEmitter_->addToSelection(id);
    editableEmitter_->updateCurrentEditor();
    revealBlock(*best);
    announceSchemeFocus(*this);
    return true;
}

// Centres the view on the block when its centre is out of sight; a block cut by the edge with its
// centre still visible causes no scrolling. The scene's view point is changed, not just the scroll
// position, because refresh centres on that point again.
void EmitterWnd::revealBlock(const Es::Block& block)
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    const QPointF centre = block.bodyRect().center();
    if (scene && !mapToScene(viewport()->rect()).boundingRect().contains(centre)) {
        scene->setViewPoint(centre);
        centerOnViewPoint();
    }
}

void EmitterWnd::showKeyboardMenu()
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    if (!scene || editableEmitter_->selectionSize() == 0) {
        return;
    }
    const Es::Block* block = scene->findBlock(editableEmitter_->selection().back());
    if (!block) {
        return;
    }
    // mapFromScene gives viewport coordinates, so the conversion to the screen has to go through
    // the viewport and not the view.
    const QPoint at = mapFromScene(block->bodyRect().center());
    editableEmitter_->showContextMenu(viewport()->mapToGlobal(at));
}

bool EmitterWnd::showSelectedBlockHelp()
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    const Es::Block* block =
        scene && editableEmitter_->selectionSize() > 0 ? scene->findBlock(editableEmitter_->selection().back()) : nullptr;
    const QString help = block && block->sceneBlock() ? block->sceneBlock()->toolTip() : QString();
    if (help.isEmpty()) {
        return false;
    }
    // A help text that is not empty implies a block, so the pointer can be dereferenced here.
    QtExt::openNotice(boxParent(), QtExt::Gravity::Information, tr("%1 help").arg(blockAccessibleName(*block)), help);
    return true;
}

void EmitterWnd::showLinkDialog()
{
    // The dialog runs its own event loop, during which the shown emitter can change. The shared
    // pointer keeps the scene the dialog refers to alive, and the QPointer turns null if the
    // editable emitter is deleted meanwhile.
    const QPointer<EditableEmitter> editable = editableEmitter_;
    const std::shared_ptr<Emitter> scene = editable ? editable->scene() : nullptr;
    const Es::Block* block = scene && editable->selectionSize() == 1 ? scene->findBlock(editable->selection().front())
                                                                     : nullptr;
    if (!block) {
        if (scene) {
            QtExt::tell(boxParent(), QtExt::Gravity::Information, tr("Link connectors"),
                        tr("Select one block to link its connectors."));
        }
        return;
    }
    LinkConnectorsDialog dialog(boxParent(), *scene, *block);
    const int result = dialogRunner_ ? dialogRunner_(dialog) : dialog.exec();
    const boost::optional<Plm::Link> link = dialog.chosenLink();
    // The view may show another emitter by now: the link goes only where it was chosen.
    if (result != QDialog::Accepted || !link || !editable || editable != editableEmitter_) {
        return;
    }
    if (dialog.unlinks()) {
        editable->removeLink(*link);
        return;
    }
    Plm::Emitter* model = scene->plmEmitter();
    // A link the model refuses leads to no commit.
    if (model && model->addLink(*link)) {
        editable->commitEdit();
    }
}

void EmitterWnd::forwardMouse(QMouseEvent* event, bool (EditableEmitter::*handler)(QMouseEvent*))
{
    if (editableEmitter_) {
        // QWidget's handlers mark mouse events as ignored, which would send them on to the parent
        // widget, so the event is accepted again here. This is done before the handler runs, which
        // leaves the handler free to ignore it.
        event->accept();
        // A block the pointer held or left may float again.
        editableEmitter_->wake();
        (editableEmitter_->*handler)(event);
    }
}

bool EmitterWnd::viewportEvent(QEvent* event)
{
    // The block the pointer rested on floats again once the pointer is gone.
    if (event->type() == QEvent::Leave && editableEmitter_) {
        editableEmitter_->wake();
    }
    return QGraphicsView::viewportEvent(event);
}

void EmitterWnd::mousePressEvent(QMouseEvent* event)
{
    // Calls QWidget's handler and skips QGraphicsView's, which would deliver the press to the
    // scene's items. The release, move and wheel handlers do the same, so the editing layer alone
    // decides what the mouse does.
    QWidget::mousePressEvent(event);
    forwardMouse(event, &EditableEmitter::onMousePress);
}

void EmitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    forwardMouse(event, &EditableEmitter::onMouseRelease);
}

// The plain widget's handler delivers the double click as a press first.
void EmitterWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    // By now onMousePress has run for the same event, so the double click is handled in the state
    // that the press led to.
    forwardMouse(event, &EditableEmitter::onMouseDoubleClick);
}

void EmitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    forwardMouse(event, &EditableEmitter::onMouseMove);
}

void EmitterWnd::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    if (!editableEmitter_) {
        return;
    }
    event->accept();
    // Another block may lie under the pointer.
    editableEmitter_->wake();
    // A usual wheel notch reports 120, so s is 1.2 and the zoom changes by a factor of 1.2 to the
    // power 1.2, about 1.24.
    const float s = static_cast<float>(event->angleDelta().y()) / WheelUnit;
    // Turning back divides by the same factor, so a notch up and a notch down cancel out, apart
    // from clamping and snapping.
    zoom_ = s > 0.0f ? zoom_ * std::pow(WheelBase, s) : zoom_ / std::pow(WheelBase, -s);
    zoom_ = std::clamp(zoom_, MinZoom, MaxZoom);
    // Repeated multiplying leaves rounding remainders, and the limits can shift the steps.
    // Snapping brings the zoom back to exactly 1: 0.97 becomes 1, while 0.94 stays.
    if (std::abs(1.0f - zoom_) < ZoomSnap) {
        zoom_ = 1.0f;
    }
    applyZoom();
}

void EmitterWnd::applyZoom()
{
    // Replaces the view's transformation instead of multiplying it, so zoom_ is the whole scale
    // and repeated calls do not add up.
    setTransform(QTransform::fromScale(zoom_, zoom_));
}

// Drag and drop

void EmitterWnd::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList formats = event->mimeData()->formats();
    // Qt sends moves and the drop only after the enter event has been accepted, so refusing here
    // keeps drags away while no emitter is shown.
    if (editableEmitter_ && (formats.contains(QString::fromLatin1(SchemeDrag::SerializedBlockMime)) ||
                             formats.contains(QString::fromLatin1(SchemeDrag::IdListMime)))) {
        event->accept();
    }
}

void EmitterWnd::dragMoveEvent(QDragMoveEvent* event)
{
    const QStringList formats = event->mimeData()->formats();
    if (formats.contains(QString::fromLatin1(SchemeDrag::SerializedBlockMime))) {
        event->accept();
    } else if (formats.contains(QString::fromLatin1(SchemeDrag::IdListMime))) {
        // Dropped ids become reflections of existing blocks, which is neither a copy nor a move,
        // so other proposed actions are refused. execDrag offers the link action alone to match.
        if (event->proposedAction() == Qt::LinkAction) {
            event->setDropAction(Qt::LinkAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
}

// Keeps the event from QGraphicsView's handler, which would pass it to the scene. No state is kept
// during a drag, so there is nothing to clear.
void EmitterWnd::dragLeaveEvent(QDragLeaveEvent*)
{
}

void EmitterWnd::dropEvent(QDropEvent* event)
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    // dropBlock and dropIds use the scene, and dropIds the model too, without testing them again,
    // so they rely on this check.
    if (!scene || !scene->plmEmitter()) {
        return;
    }
    const QMimeData& data = *event->mimeData();
    if (data.formats().contains(QString::fromLatin1(SchemeDrag::SerializedBlockMime))) {
        dropBlock(*event, data);
    } else if (data.formats().contains(QString::fromLatin1(SchemeDrag::IdListMime))) {
        dropIds(*event, data);
    }
}

// One block from the palette: refused when it cannot be read; otherwise inserted at the drop point.
void EmitterWnd::dropBlock(QDropEvent& event, const QMimeData& data)
{
    const std::vector<uint8_t> bytes = PaletteWnd::serializedBlockFromMime(&data);
    if (bytes.empty()) {
        return;
    }
    std::unique_ptr<Plm::Block> block = SchemeDrag::readSerializedBlock(bytes);
    if (!block) {
        QtExt::tell(boxParent(), QtExt::Gravity::Information, tr("Block error"),
                    tr("The dropped block cannot be read."));
        return;
    }
    // The drop is accepted only when the block was taken, so a refused second generator, for
    // example, leaves the event unaccepted.
    if (insertBlock(std::move(block), toVec2(mapToScene(event.position().toPoint())))) {
        event.accept();
    }
}

Plm::Emitter* EmitterWnd::shownModelEmitter() const
{
    const std::shared_ptr<Emitter> scene = editableEmitter_ ? editableEmitter_->scene() : nullptr;
    return scene ? scene->plmEmitter() : nullptr;
}

QWidget* EmitterWnd::boxParent()
{
    // The cast gives both branches the type QWidget*; the conditional operator finds no common
    // type for the two classes' pointers by itself.
    return mainWnd_ ? static_cast<QWidget*>(mainWnd_) : this;
}

// Takes ownership of the block; when it is refused, the block is destroyed with the parameter.
// True means that the request was handed to the project, and the new block is selected when the
// project calls back with its id. An emitter holds at most one generator and one constructor, so a
// second one is refused with a message.
bool EmitterWnd::insertBlock(std::unique_ptr<Plm::Block> block, const glm::vec2& position)
{
    const Plm::Emitter* model = shownModelEmitter();
    if (!block || !model) {
        return false;
    }
    if (block->asGenerator() && !model->generatorBlocks().empty()) {
        QtExt::tell(boxParent(), QtExt::Gravity::Information, tr("Generator error"), tr("Only one generator allowed."));
        return false;
    }
    if (block->asConstruct() && !model->constructBlocks().empty()) {
        QtExt::tell(boxParent(), QtExt::Gravity::Information, tr("Constructor error"),
                    tr("Only one constructor allowed."));
        return false;
    }
    if (Plm::BlockFunc* func = block->asFunc()) {
        // Has to happen before the block is moved into the project's call, after which this
        // function no longer owns it.
        func->setPinned(true);
    }
    const std::shared_ptr<Emitter> scene = editableEmitter_->scene();
    Project* project = scene->project();
    if (!project) {
        return false;
    }
    // The callback holds a QPointer and not this, so it does nothing if the window is gone, or
    // shows no emitter, when the project calls it.
    const QPointer<EmitterWnd> self(this);
    project->createBlockInEmitter(editableEmitter_->resourcePath(), model->id(), std::move(block), position,
                                  [self](const boost::uuids::uuid& id) {
                                      EditableEmitter* editable = self ? self->editableEmitter_ : nullptr;
                                      if (!editable) {
                                          return;
                                      }
                                      editable->clearSelection();
                                      editable->addToSelection(id);
                                      editable->updateCurrentEditor();
                                  });
    return true;
}

// Block ids dragged out of a scheme: reflections of them, selected in payload order.
void EmitterWnd::dropIds(QDropEvent& event, const QMimeData& data)
{
    const std::vector<boost::uuids::uuid> ids =
        SchemeDrag::readIdList(data.data(QString::fromLatin1(SchemeDrag::IdListMime)));
    const std::shared_ptr<Emitter> scene = editableEmitter_->scene();
    const Plm::Emitter* model = scene->plmEmitter();
    Project* project = scene->project();
    if (ids.empty() || !project) {
        return;
    }
    const glm::vec2 position = toVec2(mapToScene(event.position().toPoint()));
    const QPointer<EmitterWnd> self(this);
    project->reflectBlockInEmitter(editableEmitter_->resourcePath(), ids, model->id(), position,
                                   [self](const std::vector<boost::uuids::uuid>& created) {
                                       EditableEmitter* editable = self ? self->editableEmitter_ : nullptr;
                                       if (!editable) {
                                           return;
                                       }
                                       // Cleared once before the loop, so that all the new
                                       // reflections end up selected together and the last one
                                       // created is the last in the selection.
                                       editable->clearSelection();
                                       for (const boost::uuids::uuid& id : created) {
                                           editable->addToSelection(id);
                                       }
                                       editable->updateCurrentEditor();
                                   });
}

// Nested loops and editors

void EmitterWnd::execMenu(QMenu& menu, const QPoint& globalPoint)
{
    if (menuRunner_) {
        menuRunner_(menu, globalPoint);
    } else {
        menu.exec(globalPoint);
    }
}

// Takes over the drag in both branches, so the caller must not use or delete it afterwards.
void EmitterWnd::execDrag(QDrag* drag)
{
    if (dragRunner_) {
        dragRunner_(*drag);
        delete drag;
    } else {
        // The drag deletes itself once it is over.
        drag->exec(Qt::LinkAction);
    }
}

BlockPropsEditor* EmitterWnd::makePropsEditor(QObject* parent, const Es::Block& block) const
{
    return editorFactory_ ? editorFactory_(parent, mainWnd_, block.project(), block.accessor()) : nullptr;
}

// UI state

void EmitterWnd::saveUiState(Sl::Saver& saver) const
{
    const Sl::SaverGroup group("emitter_wnd", saver, 1);
    saver.writeBool("has_emitter", editableEmitter_ != nullptr);
    if (editableEmitter_) {
        editableEmitter_->saveUiState(saver);
    }
    saver.writeFloat(nullptr, zoom_);
}

void EmitterWnd::loadUiState(Sl::Loader& loader)
{
    const Sl::LoaderGroup group(loader, 1);
    bool hasEmitter = false;
    loader.readBool(&hasEmitter);
    if (hasEmitter && editableEmitter_) {
        editableEmitter_->loadUiState(loader);
    } else if (hasEmitter) {
        // State was saved for an emitter but none is shown now. Its group must still be passed
        // over, or the zoom would be read from the wrong place.
        loader.skipGroup();
    }
    // Stays at 1 when the group's version is below 1, as no zoom is read then.
    float zoom = 1.0f;
    if (group.version >= 1) {
        loader.readFloat(&zoom);
    }
    zoom_ = sanitizedZoom(zoom);
    applyZoom();
}

} // namespace Ple

#include "moc_emitter_wnd.cpp"
