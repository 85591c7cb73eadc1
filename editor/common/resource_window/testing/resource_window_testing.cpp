/*
 * Runs the resource window inside a real main window, together with the scheme and properties
 * windows and, on request, the project window. The fixture's constructor opens a new project; the
 * add functions then put saved and unloaded resources into its model, and open() activates one by
 * its path as a user would. The free functions stand in for the mouse: they send context menu and
 * drag events straight to a view's viewport and report what came of them.
 */
#include "common/resource_window/testing/resource_window_testing.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/properties/props_wnd.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace RwTest {

void processEvents()
{
    ShellTesting::processEvents();
}

namespace {

ShellTesting::MainWindowSetup resourceWindowSetup(bool withProjectWindow)
{
    ShellTesting::MainWindowSetup setup;
    if (withProjectWindow) {
        // Set only on request; otherwise the setup keeps its default for the project window, and
        // open() and activeInProjectWindow() have to cope with there being none.
        setup.services.makeProjectWnd = [](Ple::Project& project, QWidget* parent) -> Ple::IProjectWnd* {
            // A parent that is not a main window leaves the project window without a notifier.
            auto* mainWnd = qobject_cast<Ple::MainWnd*>(parent);
            return new Ple::ProjectWnd(parent, &project, mainWnd ? mainWnd->notifier() : nullptr);
        };
    }
    setup.tools.emitterScheme = [](Ple::MainWnd& w) -> Ple::IEmitterSchemeWnd* { return new Ple::EmitterWnd(&w, &w); };
    setup.tools.resource = [](Ple::MainWnd& w) -> Ple::IResourceWnd* {
        return new Ple::ResourceWnd(&w, w.effectMenu());
    };
    setup.tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    setup.shownAt = QSize(1280, 900);
    return setup;
}

} // namespace

ResourceWindowFixture::ResourceWindowFixture(bool withProjectWindow)
    : ShellTesting::MainWindowFixture(resourceWindowSetup(withProjectWindow))
{
    project_ = qobject_cast<Ple::Project*>(openNewProject("proj").project);
    // Failing here gives a clear message; the other methods use project_ without checking it.
    if (!project_) {
        throw std::runtime_error("the test project did not open");
    }
    // Lets whatever the opening queued run before the test's first step.
    processEvents();
}

Ple::ResourceWnd& ResourceWindowFixture::resourceWnd() const
{
    // The setup installs a Ple::ResourceWnd, so the cast succeeds. With another factory it would
    // give null and the dereference would be undefined.
    return *dynamic_cast<Ple::ResourceWnd*>(mainWnd().resourceWnd());
}

Ple::EmitterWnd& ResourceWindowFixture::schemeView() const
{
    // Rests on the setup in the same way, but casts from the widget that the interface returns.
    return *dynamic_cast<Ple::EmitterWnd*>(mainWnd().emitterSchemeWnd()->widget());
}

fs::path ResourceWindowFixture::addEffect(const std::string& name, int emitters, int extraBlocks)
{
    Plm::Project& model = *project_->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        model.createSystemResource(name, model.rootFolder().path());
    // The resource has to be loaded before its effect can be filled.
    if (!handler || !handler->ensureLoaded()) {
        throw std::runtime_error("the test effect was not created");
    }
    Plm::System& system = handler->resource()->asSystemResource()->system();
    // A new effect comes with an emitter of its own: the test names every emitter.
    for (const boost::uuids::uuid& id : system.emitters().ids()) {
        system.removeResource(id);
    }
    // Two emitters with three extra blocks give "e0" and "e1", each with the blocks createEmitter
    // provides plus three more. Zero emitters leaves an effect with none.
    for (int i = 0; i < emitters; ++i) {
        std::string emitterName("e");
        emitterName += std::to_string(i);
        std::unique_ptr<Plm::Emitter> emitter = Plm::createEmitter(emitterName, model.settings().rendererType());
        for (int b = 0; b < extraBlocks; ++b) {
            emitter->addBlock(std::make_unique<Plm::BlockFuncConv2to3>());
        }
        system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    }
    // Saved before it is unloaded, so that the emitters added here are there when the effect is
    // loaded again. The reference to the effect belongs to the loaded resource and must not be
    // used after unload().
    if (!handler->save()) {
        throw std::runtime_error("the test effect was not saved");
    }
    handler->unload();
    return handler->path();
}

namespace {

// The new resource saved and unloaded, as a file the project found on disk; its path.
fs::path addSavedResource(Plm::Project& model, const std::string& name, std::unique_ptr<Plm::ProjectResource> resource)
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource(name, resource);
    // A resource that could not be added and one that could not be saved end in the same
    // exception.
    if (!handler || !handler->save()) {
        throw std::runtime_error("the test resource was not saved");
    }
    // The resource went straight into the root folder, not through a call on the model as in
    // addEffect, so the model is told of the change here.
    model.afterTreeChange();
    handler->unload();
    return handler->path();
}

} // namespace

fs::path ResourceWindowFixture::addEmitterResource(const std::string& name)
{
    Plm::Project& model = *project_->projectModel();
    // The emitter takes the project's own renderer type, as those of addEffect do.
    return addSavedResource(model, name,
                            std::make_unique<Plm::ProjectResourceEmitter>(
                                Plm::createEmitter(name, model.settings().rendererType())));
}

fs::path ResourceWindowFixture::addBlockResource(const std::string& name)
{
    return addSavedResource(*project_->projectModel(), name,
                            std::make_unique<Plm::ProjectResourceBlock>(std::make_unique<Plm::BlockFuncConv2to3>()));
}

fs::path ResourceWindowFixture::addReflection(const fs::path& effect)
{
    Plm::Project& model = *project_->projectModel();
    // The new path is found by comparison: the paths known now are remembered, and the first one
    // missing from them afterwards is the reflection. If "a" was known and "a" and "b" are there
    // later, "b" is returned.
    std::vector<fs::path> before;
    for (const auto& [path, entry] : model.handlers()) {
        before.push_back(path);
    }
    project_->reflectSystemToFolder(effect, effect.parent_path());
    // Runs before the second look at the handlers, so that work queued by the reflection is done
    // by then.
    processEvents();
    for (const auto& [path, entry] : model.handlers()) {
        if (std::find(before.begin(), before.end(), path) == before.end()) {
            return path;
        }
    }
    throw std::runtime_error("the reflection was not made");
}

void ResourceWindowFixture::open(const fs::path& path)
{
    // Goes through the project window when there is one, so that its active resource follows;
    // otherwise the project is asked directly.
    if (Ple::IProjectWnd* wnd = project_->projectWindow()) {
        wnd->activateResource(path);
    } else {
        project_->activateResource(path);
    }
    processEvents();
}

boost::optional<fs::path> ResourceWindowFixture::activeInProjectWindow() const
{
    const Ple::IProjectWnd* wnd = project_->projectWindow();
    return wnd ? wnd->activeResource() : boost::none;
}

Plm::System& ResourceWindowFixture::effect(const fs::path& path) const
{
    // The path must name an effect of the project, as neither the handler nor the resource type is
    // checked. The returned reference points into the loaded resource and is good only while that
    // stays loaded.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_->projectModel()->findHandler(path);
    handler->ensureLoaded();
    return handler->resource()->asSystemResource()->system();
}

std::vector<boost::uuids::uuid> ResourceWindowFixture::emitterIds(const fs::path& path) const
{
    return effect(path).emitters().ids();
}

void focus(QWidget& widget)
{
    // The cast drops the result on purpose; a test that needs it has to call WidgetTesting::focus
    // itself.
    static_cast<void>(WidgetTesting::focus(widget));
}

QMenu* openContextMenu(QAbstractItemView& view, const QPoint& at)
{
    // Menus from earlier calls may still be children of the view, so the new one is recognised by
    // not being in this list.
    const QList<QMenu*> before = view.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    // The event carries the point twice, in viewport and in screen coordinates, and both must mean
    // the same spot.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    // sendEvent returns after the handler has run, so a menu the view opened with popup() is
    // already its child. One run with exec() would block here until it closed.
    QApplication::sendEvent(view.viewport(), &event);
    for (QMenu* menu : view.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!before.contains(menu)) {
            return menu;
        }
    }
    return nullptr;
}

QStringList entries(const QMenu& menu)
{
    QStringList list;
    for (const QAction* action : menu.actions()) {
        // A separator becomes "-", so a test can compare the grouping of a menu along with its
        // texts.
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return list;
}

namespace {

// A drag out of a tree offers Copy and Link.
constexpr Qt::DropActions Offered = Qt::CopyAction | Qt::LinkAction;

} // namespace

bool dragOver(QAbstractItemView& view, const QMimeData& data, const QPoint& at, Qt::DropAction action)
{
    QDragEnterEvent enter(at, Offered, &data, Qt::LeftButton, Qt::NoModifier);
    // The action is set by hand because no real drag negotiates it; it should be one of the
    // offered ones, Copy or Link.
    enter.setDropAction(action);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, Offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(action);
    QApplication::sendEvent(view.viewport(), &move);
    // The answer is that of the move at this point, not of the enter event. It is read before the
    // leave event, which ends the drag so that the view is not left in the middle of one.
    const bool accepted = move.isAccepted();
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.viewport(), &leave);
    return accepted;
}

void drop(QAbstractItemView& view, const QMimeData& data, const QPoint& at, Qt::DropAction action)
{
    QDragEnterEvent enter(at, Offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(action);
    QApplication::sendEvent(view.viewport(), &enter);
    // The drop ends the drag itself, so no leave event follows. The events only borrow the data,
    // which stays the caller's.
    QDropEvent event(at, Offered, &data, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(action);
    QApplication::sendEvent(view.viewport(), &event);
    // Handles what the drop queued, so the caller can check the outcome at once.
    processEvents();
}

std::string effectName(int n)
{
    // For example, 7 gives "fx7".
    return "fx" + std::to_string(n);
}

} // namespace RwTest
