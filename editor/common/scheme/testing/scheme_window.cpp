/*
 * Drives a real main window with a scheme view from test code. The constructor builds the window,
 * makes a scene over the project's emitter and replaces the view's menu and drag handling with
 * recorders; showScheme then puts the scene into the view. Mouse helpers send events to the
 * viewport in view coordinates, which centreOf and toView supply from the model and the scene. The
 * scene is shared here but reaches the view as a raw pointer, so it is taken out of the view
 * before it is released.
 */
#include "common/scheme/testing/scheme_window.h"

#include "common/accessors/emitter_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_fsm.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "utils/testing/hang_guard.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <stdexcept>

namespace SchemeTest {

namespace {

// A minimal property editor: it fetches its block without adding properties to the browser, and
// starting an edit shows it in the panel.
class TestEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    void initPropertiesImpl(Ple::PropertyBrowser*) override { fetchBlock(); }
    bool startEditImpl() override { return showInPanel(); }
};

// The palette factory stays unset unless asked for, and palette() then throws. The guide is a
// RecordingGuide, which guidePanel() relies on for its cast.
Ple::ToolWindows schemeTools(bool withPalette)
{
    Ple::ToolWindows tools;
    if (withPalette) {
        tools.palette = [](Ple::MainWnd& wnd) -> QWidget* { return new Ple::PaletteWnd(&wnd); };
    }
    tools.emitterScheme = [](Ple::MainWnd& wnd) -> Ple::IEmitterSchemeWnd* { return new Ple::EmitterWnd(&wnd, &wnd); };
    tools.guide = [](Ple::MainWnd& wnd) -> Ple::IGuideWnd* { return new RecordingGuide(&wnd); };
    return tools;
}

void sendMouse(QWidget& target, QEvent::Type type, const QPoint& point, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(point), target.mapToGlobal(QPointF(point)), button, buttons, modifiers);
    // Marks the event as coming from the window system, as real input does. It goes through notify
    // because QApplication::sendEvent would clear the mark again.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&target, &event);
}

} // namespace

// Searches depth first and returns the first entry whose text matches exactly, or null. An action
// that opens a submenu is searched through but never returned itself.
QAction* entryOf(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = entryOf(*sub, text)) {
                return found;
            }
        } else if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Lists the top level only: a submenu appears by its title and a separator as "-".
std::vector<std::string> entriesOf(const QMenu& menu)
{
    std::vector<std::string> entries;
    for (const QAction* action : menu.actions()) {
        entries.push_back(action->isSeparator() ? std::string("-") : action->text().toStdString());
    }
    return entries;
}

SchemeWindow::SchemeWindow(bool withPalette)
    : BeTest::EditorWindow(schemeTools(withPalette))
{
    // With the timer stopped, the palette's pictures wait until renderPalette asks for them.
    if (Ple::PaletteWnd* palette = Ple::PaletteWnd::of(&mainWnd())) {
        palette->renderTimer()->stop();
    }
    view_ = dynamic_cast<Ple::EmitterWnd*>(mainWnd().emitterSchemeWnd()->widget());
    if (!view_) {
        throw std::runtime_error("the scheme dock holds no scheme view");
    }
    mainWnd().show();
    mainWnd().dock(Ple::DockId::EmitterScheme)->raise();
    mainWnd().activateWindow();
    // The scheme floats its blocks only while it can be seen.
    if (!QTest::qWaitForWindowExposed(&mainWnd(), utils::testing::HangGuardMs)) {
        throw std::runtime_error("the main window is not shown");
    }
    // Handles the events that showing the window left queued before the scene is made.
    BeTest::processEvents();
    scene_ = std::make_shared<Ple::Emitter>(view_, &project(), nullptr,
                                            Ple::EmitterAccessor::create(handler(), emitter().id()));
    // Brings the scene up to the model's state before the refresh goes on.
    beforeSchemeRefresh = [this] {
        if (scene_) {
            scene_->syncWithModel();
        }
    };
    // Stands in for opening the menu, which would wait for a user. menuChoice is read after
    // duringMenu, so that callback may still set it; an empty or unmatched choice triggers
    // nothing, like a dismissed menu.
    view_->setMenuRunner([this](QMenu& menu, const QPoint&) {
        ++menus;
        menuEntries = entriesOf(menu);
        if (duringMenu) {
            duringMenu();
        }
        if (QAction* chosen = menuChoice.isEmpty() ? nullptr : entryOf(menu, menuChoice)) {
            chosen->trigger();
        }
    });
    // No drag is executed: the id list is copied out of the mime data, and is empty if that format
    // is absent. A test can deliver a drop itself with dropAt.
    view_->setDragRunner([this](QDrag& drag) {
        ++drags;
        dragPayload = drag.mimeData()->data(QString::fromLatin1(Ple::SchemeDrag::IdListMime));
        if (duringDrag) {
            duringDrag();
        }
    });
}

SchemeWindow::~SchemeWindow()
{
    // Detach first, since the view holds a plain pointer to the scene that the reset below may
    // destroy.
    if (view_) {
        view_->setEmitter(nullptr);
    }
    scene_.reset();
}

void SchemeWindow::useTestEditors() const
{
    view_->setEditorFactory([](QObject* parent, Ple::MainWnd* wnd, Ple::Project* project,
                               const std::shared_ptr<Ple::BlockAccessor>& accessor) -> Ple::BlockPropsEditor* {
        auto* editor = new TestEditor(parent, wnd);
        // The accessor is in place before the project is set and before the view receives the
        // editor.
        editor->setAccessor(accessor);
        editor->setProject(project);
        return editor;
    });
}

Ple::PaletteWnd& SchemeWindow::palette() const
{
    Ple::PaletteWnd* palette = Ple::PaletteWnd::of(&mainWnd());
    if (!palette) {
        throw std::runtime_error("the main window has no palette");
    }
    return *palette;
}

void SchemeWindow::renderPalette() const
{
    // Ends because each call is expected to lower the count of pending pictures; it needs a window
    // made with the palette.
    while (palette().pendingPictures() != 0) {
        palette().renderNextEntry();
    }
}

RecordingGuide& SchemeWindow::guidePanel() const
{
    return *dynamic_cast<RecordingGuide*>(mainWnd().guideWnd());
}

QWidget& SchemeWindow::viewport() const
{
    return *view_->viewport();
}

Ple::EditableEmitter& SchemeWindow::editable() const
{
    Ple::EditableEmitter* editable = view_->editableEmitter();
    if (!editable) {
        throw std::runtime_error("the scheme shows no emitter");
    }
    return *editable;
}

void SchemeWindow::showScheme(const Plm::Emitter& emitter)
{
    // The old scene leaves the view before the assignment below drops it; otherwise the view would
    // point at a destroyed scene.
    view_->setEmitter(nullptr);
    scene_ = std::make_shared<Ple::Emitter>(view_, &project(), nullptr,
                                            Ple::EmitterAccessor::create(handler(), emitter.id()));
    showScheme();
}

void SchemeWindow::showScheme()
{
    // Syncing first means that the view receives a scene already filled from the model. The log is
    // cleared last, so it starts with what the test does next.
    scene_->syncWithModel();
    view_->setEmitter(scene_.get());
    log.clear();
}

void SchemeWindow::updateAll() const
{
    mainWnd().updateAllWindows();
}

void SchemeWindow::tick() const
{
    // Runs one timer step directly, so a test sets the number of steps without waiting for real
    // time.
    editable().onTimer();
}

std::string SchemeWindow::state() const
{
    return editable().fsmHolder().currentState()->name();
}

QPoint SchemeWindow::toView(const QPointF& scenePoint) const
{
    // The result is rounded to whole pixels, so toScene(toView(p)) may differ slightly from p.
    return view_->mapFromScene(scenePoint);
}

QPointF SchemeWindow::toScene(const QPoint& viewPoint) const
{
    return view_->mapToScene(viewPoint);
}

QRectF SchemeWindow::bodyOf(const Plm::Block& block) const
{
    // The block must already have an item in the scene, so sync after adding one to the model.
    // centreOf treats the rectangle as scene coordinates.
    return scene_->findBlock(block.id())->bodyRect();
}

QPoint SchemeWindow::centreOf(const Plm::Block& block) const
{
    return toView(bodyOf(block).center());
}

Ple::EditableBlock& SchemeWindow::popupOf(const Plm::Block& block) const
{
    Ple::EditableBlock* popup = editable().editableBlock(block.id());
    if (!popup) {
        throw std::runtime_error("the block has no pop-up");
    }
    return *popup;
}

void SchemeWindow::move(const QPoint& point, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) const
{
    // By Qt's convention a move names no button of its own; the buttons held during a drag go into
    // the second argument.
    sendMouse(viewport(), QEvent::MouseMove, point, Qt::NoButton, held, modifiers);
}

void SchemeWindow::press(const QPoint& point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) const
{
    sendMouse(viewport(), QEvent::MouseButtonPress, point, button, button, modifiers);
}

void SchemeWindow::release(const QPoint& point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) const
{
    // The button just released is no longer among the held ones, so these are empty, whereas press
    // lists its button in both places.
    sendMouse(viewport(), QEvent::MouseButtonRelease, point, button, Qt::NoButton, modifiers);
}

void SchemeWindow::click(const QPoint& point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) const
{
    press(point, button, modifiers);
    release(point, button, modifiers);
}

// Follows Qt's own sequence of press, release, double click, release; the double-click event takes
// the place of the second press.
void SchemeWindow::doubleClick(const QPoint& point) const
{
    click(point);
    sendMouse(viewport(), QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton, {});
    release(point);
}

// Sends enter, move and drop in the order of a real drag. All three are sent even if the view
// refuses an earlier one, and the result is that of the drop alone.
bool SchemeWindow::dropAt(const QMimeData& data, const QPoint& at, Qt::DropActions actions) const
{
    QDragEnterEvent entered(at, actions, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport(), &entered);
    QDragMoveEvent moved(at, actions, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport(), &moved);
    QDropEvent dropped(QPointF(at), actions, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport(), &dropped);
    return dropped.isAccepted();
}

void SchemeWindow::drag(const QPoint& from, const QPoint& to, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers, int steps) const
{
    press(from, button, modifiers);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps rounding from adding up, and the last move lands
        // exactly on the target. From (10, 10) to (50, 30) in 4 steps the moves go to (20, 15),
        // (30, 20), (40, 25) and (50, 30). With steps = 0 there is no move between press and
        // release.
        move(from + (to - from) * i / steps, button, modifiers);
    }
    release(to, button, modifiers);
}

} // namespace SchemeTest
