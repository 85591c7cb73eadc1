/*
 * Drives the editor's main window through simulated clicks, keys, drags and menu actions, then
 * reads the outcome back from the project model, the property browser and rendered pixels.
 * startWithNewEffect() calls start(), makes a project on disk, opens it and adds an effect, whose
 * path is kept in a member. The block, connector and value helpers depend on that path and on the
 * loaded scheme, so they come after it. Lookups start again from the window at each call instead
 * of keeping pointers, which means they need a live window. Waiting steps poll with the event loop
 * running, up to a shared hang limit.
 */
#include "road_fixture.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/auto_save_handler.h"
#include "common/documents/default_texture.h"
#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_folder_base.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/testing/test_app.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/testing/test_files.h"

#include "utils/testing/hang_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDrag>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace fs = boost::filesystem;

namespace EditorTesting {

using ShellTesting::actionNamed;
using ShellTesting::processEvents;

void writeBytes(const fs::path& path, const std::string& bytes)
{
    TestFiles::writeFile(path, bytes);
}

// The recursive walk yields a folder before what lies inside it, so the target folder exists by
// the time its files are copied. Each entry keeps its place relative to the source: with from = /a
// and to = /t, /a/b/c.txt goes to /t/b/c.txt.
void copyFolder(const fs::path& from, const fs::path& to)
{
    TestFiles::makeFolders(to);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (fs::is_directory(entry.path())) {
            TestFiles::makeFolders(target);
        } else {
            TestFiles::copyFile(entry.path(), target);
        }
    }
}

Road::Road() = default;

Road::~Road() = default;

void Road::SetUp()
{
    // Has to come first: QCoreApplication::instance() returns null until an application object
    // exists.
    PreviewTesting::ensureApp();
    app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    QtTestFiles::makeFolders(shotFolder());
}

void Road::TearDown()
{
    // The window was built with a reference to the settings, so it goes first. After quit() both
    // pointers are already empty and the two resets do nothing.
    wnd.reset();
    settings.reset();
    processEvents();
    // The application object outlives a single test, so the style sheet set in SetUp() is taken
    // off again here.
    app->setStyleSheet(QString());
}

void Road::start()
{
    settings = QtTestFiles::iniSettings(dir.filePath("config/config_1_1_0.ini"));
    // The window and the server connection both receive *settings by reference, so the settings
    // must exist before this line and stay until the window is gone.
    wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                         Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                         Ple::makeToolWindows());
    // The test steps the preview (frameTick) when it looks at it: no tick runs behind its back.
    if (Ple::PreviewWnd* shown = preview()) {
        shown->setClock([] { return std::chrono::steady_clock::now(); });
    }
    processEvents();
}

// Ends the editor the way a user does, through the close event, which the window can refuse. In
// that case the assertion returns early and leaves the window and settings for TearDown() to
// release.
void Road::quit()
{
    wnd->close();
    processEvents();
    ASSERT_FALSE(wnd->isVisible());
    wnd.reset();
    settings.reset();
    processEvents();
}

void Road::startWithNewEffect(const fs::path& root, bool defaultTexture)
{
    // Written before start(), which opens the same ini path: the window must find the current
    // version already accepted. The temporary is destroyed at the end of the statement, before the
    // window is built.
    QtTestFiles::IniSettings(dir.filePath("config/config_1_1_0.ini"))
        .setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    start();
    ShellTesting::closeWelcomeDialogs();
    wnd->resize(1280, 860);
    waitShown();
    // With an empty root the project goes into the fixture's own folder as proj/proj.cvproj; with
    // root = /tmp/x it becomes /tmp/x/proj/proj.cvproj.
    projectFile = (root.empty() ? fs::path(dir.path().toStdString()) : root) / "proj" / "proj.cvproj";
    TestFiles::makeFolders(projectFile.parent_path());
    const std::unique_ptr<Plm::Project> made = Plm::Project::create(projectFile);
    ASSERT_TRUE(made);
    // Done before the window opens the project, so the texture is already on disk at that moment.
    if (defaultTexture) {
        ASSERT_TRUE(Ple::writeDefaultTexture(made->gate(), made->settings().texturesDir()));
    }
    wnd->openProject(projectFile, false);
    processEvents();
    ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
    ASSERT_NE(project(), nullptr);
    Ple::Pw::Tree& tree = *projectWnd()->tree();
    // Rows are looked up by path below, so the tree must have finished loading first.
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, utils::testing::HangGuardMs));
    const fs::path resources = project()->projectModel()->rootFolder().path();
    auto* root = qobject_cast<Ple::Pw::TreeWidgetFolderBase*>(tree.rowWidget(resources));
    ASSERT_NE(root, nullptr);
    root->createSystemAction()->trigger();
    processEvents();
    // The file name expected when the suggested name is accepted unchanged. The comparison with
    // the resource window's current path below confirms it.
    effect = resources / "New System.cved";
    // Return is sent to whichever widget has the focus, so the name editor has to be open before
    // the key is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&tree] { return tree.isEditing(); }, utils::testing::HangGuardMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processEvents();
    ASSERT_EQ(wnd->resourceWnd()->currentPath(), boost::make_optional(effect));
    // The current path can be set before the scheme has its emitter, and helpers such as
    // clickBlock() use the emitter without waiting for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return scheme()->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
}

void Road::waitForTheDiskWatch()
{
    // A write of another program while the editor writes (an auto-save, even one that finds
    // nothing to write) counts as the editor's own.
    Ple::AutoRefreshHandler* watch = project()->autoRefreshHandler();
    Ple::AutoSaveHandler* autosave = project()->autoSaveHandler();
    ASSERT_TRUE(QTest::qWaitFor(
        [this, watch, autosave] {
            // The three conditions are read in the same poll, so the wait ends only when they hold
            // together, not when each has held at some time.
            return watch->isIdle() && autosave->numPending() == 0 && !project()->isRefreshing();
        },
        utils::testing::HangGuardMs));
}

std::vector<DialogsTesting::ModalAnswers::Box> Road::rewriteOutside(
    const std::string& bytes, std::initializer_list<QMessageBox::StandardButton> buttons)
{
    // The answers are registered before the file is written, because a modal box opens while the
    // wait below is running events and would otherwise have nobody to answer it.
    DialogsTesting::ModalAnswers answers;
    for (QMessageBox::StandardButton button : buttons) {
        answers.answer(button);
    }
    waitForTheDiskWatch();
    writeBytes(effect, bytes);
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. On a timeout the boxes seen so far are still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, utils::testing::HangGuardMs)) << "the change is noticed";
    processEvents();
    return answers.boxes;
}

void Road::clickBlock(const boost::uuids::uuid& id)
{
    raise(Ple::DockId::EmitterScheme);
    // The same id is looked up twice: the model block is what blockPoint() takes, while the scene
    // item tells whether the click selected it.
    Plm::Block* block = emitter().findBlock(id);
    ASSERT_NE(block, nullptr);
    const Ple::Es::Block* shown = scheme()->editableEmitter()->scene()->findBlock(id);
    ASSERT_NE(shown, nullptr);
    // A scheme just raised or read again may still move its view on a busy machine, and the
    // click land beside the block: clicked again, a second apart (never a double click); the last
    // click waits for its selection as long as the hang guard allows.
    constexpr int Attempts = 3;
    bool selected = false;
    for (int attempt = 0; attempt < Attempts && !selected; ++attempt) {
        // The point is computed anew for each attempt, as the view may have moved since the last
        // one. The waits are 1000 ms, 1000 ms and then the full hang limit.
        QTest::mouseClick(scheme()->viewport(), Qt::LeftButton, {}, blockPoint(*block));
        selected = QTest::qWaitFor([shown] { return shown->isSelected(); },
                                   attempt + 1 < Attempts ? 1000 : utils::testing::HangGuardMs);
    }
    ASSERT_TRUE(selected) << "the click selects the block";
    wnd->raisePropertiesWindow();
    processEvents();
}

// Follows the link into the size connector back to the block that feeds it. Only the first quads
// block found counts: if its size connector has no link the result is a nil id, even when a later
// quads block has one. Without a quads block the id is nil too.
boost::uuids::uuid Road::sizeBlockId() const
{
    for (Plm::Block& b : emitter().allBlocks()) {
        if (auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&b)) {
            const boost::optional<uint32_t> link =
                emitter().findLinkIndex(quads->connectorRefByKey(Plm::BlockConstructQuads::SizeKey));
            return link ? emitter().linkAt(*link).output.blockId : boost::uuids::uuid{};
        }
    }
    return {};
}

float Road::sizeValue() const
{
    // dynamic_cast passes a null pointer through, so a block that isn't found and a block of
    // another kind both end in the -1 below.
    auto* value = dynamic_cast<Plm::BlockFuncDistrib<float>*>(emitter().findBlock(sizeBlockId()));
    return value ? value->value() : -1.0f;
}

void Road::waitShown()
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), utils::testing::HangGuardMs));
    // Made the active window as a desktop makes a window it shows, or the modal window over it:
    // the keys go there.
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_TRUE(QtExtTesting::activateWindow(modal ? *modal : *wnd));
    processEvents();
}

// Gives the first open project, or null when none is open. projectWnd(), handler() and the disk
// wait use the result without a check, so they need an open project.
Ple::Project* Road::project() const
{
    return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
}

Ple::ProjectWnd* Road::projectWnd() const
{
    return dynamic_cast<Ple::ProjectWnd*>(project()->projectWindow());
}

Ple::ResourceWnd* Road::resourceWnd() const
{
    return dynamic_cast<Ple::ResourceWnd*>(wnd->resourceWnd());
}

Ple::EmitterWnd* Road::scheme() const
{
    return qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget());
}

Ple::PaletteWnd* Road::palette() const
{
    return wnd->findChild<Ple::PaletteWnd*>();
}

Ple::PreviewWnd* Road::preview() const
{
    return dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd());
}

Ple::Preview::View2Wnd* Road::view() const
{
    return preview()->layoutWnd()->asLayout2Wnd()->view();
}

Ple::PropertyBrowser& Road::browser() const
{
    return *wnd->propsWnd()->propertyBrowser();
}

// Looked up by path at each call, so after the effect is read again the caller gets the handler
// the project holds now.
std::shared_ptr<Plm::ProjectResourceHandler> Road::handler() const
{
    return project()->projectModel()->findHandler(effect);
}

// The handler pointer is released when this returns, so the reference lives only as long as the
// project keeps the resource. Fetch it again after a reload instead of storing it.
Plm::Emitter& Road::emitter() const
{
    return handler()->resource()->asSystemResource()->system().emitters().get(0);
}

// Counts bright samples, taking every second pixel both ways, so a 200 by 200 image gives 10000
// samples. The number suits comparisons and isn't an area in pixels.
int Road::particlePixels(const QImage& image) const
{
    const QPointF origin = preview()->layoutWnd()->asLayout2Wnd()->viewEditor()->mapFromScene(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            // Leaves out a narrow cross through the scene origin, so axis lines don't count as
            // particles. With the origin at x = 50, the sampled columns 48, 50 and 52 are skipped
            // and 46 and 54 are kept.
            const bool onAxis = std::abs(x - origin.x()) < 3 || std::abs(y - origin.y()) < 3;
            // The brightest channel decides, so a saturated colour counts as well as white: (120,
            // 20, 20) is counted, (100, 100, 100) is not.
            count += !onAxis && std::max({qRed(p), qGreen(p), qBlue(p)}) > 100;
        }
    }
    return count;
}

// Each call steps the preview once before grabbing, so two calls in a row can give different
// images.
QImage Road::frame() const
{
    preview()->frameTick();
    return view()->grabFramebuffer();
}

void Road::raise(Ple::DockId dock)
{
    wnd->dock(dock)->raise();
    processEvents();
}

std::map<std::string, QRect> Road::dockPlaces() const
{
    std::map<std::string, QRect> places;
    for (QDockWidget* d : wnd->findChildren<QDockWidget*>()) {
        // Docks behind another's tab are parked off the window.
        if (d->isVisible() && d->geometry().top() >= 0 && d->geometry().left() >= 0) {
            // A floating dock is entered with an empty rectangle: comparing two maps then notices
            // that it floats, but not where. The title is the key, so docks sharing a title would
            // share one entry.
            places[d->windowTitle().toStdString()] = d->isFloating() ? QRect() : d->geometry();
        }
    }
    return places;
}

QString Road::shotFolder() const
{
    // The macro must expand to a string literal, because it is joined to "/road" at compile time.
    return QStringLiteral(CORVANE_SCREENSHOT_DIR "/road");
}

void Road::shot(const QString& name)
{
    if (preview()->layoutWnd()->isVisible()) {
        preview()->frameTick();
        view()->repaint();
    }
    processEvents();
    // Takes the whole screen and cuts out the window's frame, so the title bar and whatever lies
    // over the window, such as an open menu or dialog, are in the picture too.
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).copy(wnd->frameGeometry()).toImage();
    QtTestFiles::savePicture(image, shotFolder() + "/" + name + ".png");
}

// Gives the connector's centre in viewport coordinates, which mouseDrag() and dragFromPalette()
// expect. If the emitter or the item is absent, the test is marked failed and (0, 0) is returned,
// so the caller carries on.
QPoint Road::connectorPoint(const Plm::Block& block, int32_t key) const
{
    Ple::Emitter* scene = scheme()->editableEmitter() ? scheme()->editableEmitter()->scene().get() : nullptr;
    const Ple::Connector* item = scene ? scene->findConnectorItem(block.connectorRefByKey(key)) : nullptr;
    if (!item) {
        ADD_FAILURE() << "no connector item";
        return {};
    }
    return scheme()->mapFromScene(item->sceneBoundingRect().center());
}

// Needs a loaded emitter and a block already shown in the scene, as neither is checked here;
// clickBlock() checks both item and block before it calls this.
QPoint Road::blockPoint(const Plm::Block& block) const
{
    const std::shared_ptr<Ple::Emitter> scene = scheme()->editableEmitter()->scene();
    return scheme()->mapFromScene(scene->findBlock(block.id())->sceneBoundingRect().center());
}

void Road::mouseDrag(const QPoint& from, const QPoint& to)
{
    QWidget* viewport = scheme()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Moves in ten steps so the scheme sees a drag in progress and not one jump. From (0, 0) to
    // (100, 50) the points are (10, 5), (20, 10) and so on, and the tenth is exactly the end
    // point.
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(viewport, from + (to - from) * i / 10);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    processEvents();
}

bool Road::dragFromPalette(size_t entry, const QPoint& at)
{
    raise(Ple::DockId::BlocksPalette);
    Ple::PaletteWnd& pal = *palette();
    EXPECT_TRUE(QTest::qWaitFor([&pal] { return pal.pendingPictures() == 0; }, utils::testing::HangGuardMs));
    QWidget* widget = nullptr;
    for (QWidget* w : pal.findChildren<QWidget*>()) {
        // The isValid() test matters for entry 0: an unset property converts to 0, so without it
        // any plain child widget would match.
        if (w->property("blockEntryIndex").isValid() && w->property("blockEntryIndex").toULongLong() == entry) {
            widget = w;
        }
    }
    if (!widget) {
        ADD_FAILURE() << "no palette entry " << entry;
        return false;
    }
    bool accepted = false;
    // Stands in for the drag's own run, which would hand control to the platform's drag loop. It
    // sends enter, move and drop to the scheme's viewport in the order a real drag does. If no
    // drag starts, accepted stays false.
    pal.setDragRunner([&](QDrag& drag) {
        EXPECT_TRUE(drag.mimeData()->hasFormat("application/corvane.serialized_block"));
        QWidget* target = scheme()->viewport();
        QDragEnterEvent entered(at, Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &entered);
        QDragMoveEvent moved(at, Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &moved);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        accepted = dropped.isAccepted();
    });
    // The move from (4, 4) to (40, 40) is meant to exceed the distance at which a press turns into
    // a drag.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(widget, QPoint(40, 40));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(40, 40));
    // The runner captures locals of this function by reference, so it must be removed before
    // returning.
    pal.setDragRunner({});
    processEvents();
    raise(Ple::DockId::EmitterScheme);
    return accepted;
}

void Road::typeIntoRow(const QString& path, const QString& text)
{
    QtRefPropertyEditorView& view = *PropertiesTesting::viewOf(browser());
    QTreeWidgetItem* row = PropertiesTesting::rowNamed(browser(), path);
    ASSERT_NE(row, nullptr) << path.toStdString();
    // The click below goes to the cell's place on screen, so the row has to be scrolled into view
    // and the scroll processed first.
    view.scrollToItem(row);
    processEvents();
    PropertiesTesting::clickCell(view, row, ValueColumn);
    processEvents();
    QWidget* editor = nullptr;
    // The cell editor isn't handed out by the view, so it is found as a visible direct child of
    // the viewport. If there are several, the last one wins.
    for (QWidget* child : view.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            editor = child;
        }
    }
    ASSERT_NE(editor, nullptr) << "no cell editor on " << path.toStdString();
    QWidget* input = editor;
    // A spin box takes the keys itself, while other editors may wrap a line edit that has to
    // receive them. Selecting the old text first makes the typed text replace it instead of being
    // added to it.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->selectAll();
    } else if (auto* line = editor->findChild<QLineEdit*>()) {
        line->selectAll();
        input = line;
    }
    QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
    processEvents();
}

// Reads the number the property browser holds, not the model's, so a test can compare it with
// sizeValue(). A path without a property gives -1.
double Road::shownNumber(const QString& path) const
{
    QtProperty* p = PropertiesTesting::propertyNamed(browser(), path);
    return p ? browser().doubleManager()->value(p) : -1.0;
}

void Road::triggerEffectMenu(const QString& text)
{
    QAction* action = actionNamed(*wnd->effectMenu(), text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    // trigger() does nothing on a disabled action, so without this check the test would go on as
    // if the command had run.
    ASSERT_TRUE(action->isEnabled()) << text.toStdString();
    action->trigger();
    processEvents();
}

QImage Road::frameWhere(const std::function<bool(const QImage&)>& wanted, int timeoutMs)
{
    raise(Ple::DockId::Preview);
    QImage image;
    // The wait's result is dropped on purpose: on a timeout the last frame is returned, and the
    // caller judges the image itself. Every poll renders a new frame, so the preview moves on
    // while waiting.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            image = frame();
            return wanted(image);
        },
        timeoutMs));
    return image;
}

} // namespace EditorTesting
