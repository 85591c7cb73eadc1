// The program's preview on an X server, from the dock up to the samples a new user opens: the
// "Preview" dock over effects opened in the program (views, editors in the view, media, the GPU33
// renderer), and the samples project: played and exported on the renderers its effects name, and
// every control on the way named.
//
// Sections and their suites:
//   1. The preview dock in the program  EditorPreview
//   2. The samples project              Samples

#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/documents/project.h"
#include "common/export/export_dialog.h"
#include "common/export/login_password.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/properties/paths/path_edit.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/resource_window/tree.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/samples.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/compile/exported_resource.h"
#include "preview/editors/area_ed.h"
#include "preview/editors/func_area.h"
#include "preview/editors/path_block_eds.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/view_part_ed.h"
#include "preview/editors/view_pic_ed.h"
#include "preview/media/video_frame_provider.h"
#include "preview/painting/clock_text.h"
#include "preview/particles/particles.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/scene/tree_widget_rows.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "editor_test_steps.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtproperty.h"

#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "particle_system/enums.h"

#include "qt_ext/accessible_events.h"
#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/io/exec.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include "road_fixture.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QWheelEvent>
#include <QWindow>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The preview dock in the program ----
// The Preview dock of the editor as a user meets it: an effect opened from the project shows its
// scene's background, grid and axes drawn with OpenGL, the view pans and zooms with the mouse,
// keeps its state in the effect's scene and shows the same view when the effect is opened again.

namespace PreviewTests {

namespace fs = boost::filesystem;

// The objects whose accessible description changed while the recorder was installed.
std::vector<QObject*>& describedObjects()
{
    static std::vector<QObject*> objects;
    return objects;
}

void recordDescriptionChange(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::DescriptionChanged) {
        describedObjects().push_back(event->object());
    }
}

using ShellTesting::processEvents;

QString saveShot(const QImage& image, const QString& name)
{
    const QString folder = QString(CORVANE_SCREENSHOT_DIR) + "/preview";
    QtTestFiles::makeFolders(folder);
    const QString path = folder + "/" + name + ".png";
    QtTestFiles::savePicture(image, path);
    return path;
}

// Colours within a few levels of each other.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class EditorPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        program = std::make_unique<ShellTesting::MainWindowFixture>(EditorTesting::programSetup());
        wnd = &program->mainWnd();
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd, utils::testing::HangGuardMs));

        wnd->openProject(program->createProject("proj"), false);
        processEvents();
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        ASSERT_FALSE(wnd->openProjects().empty());
        project = qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
        ASSERT_NE(project, nullptr);
        preview = dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd());
        ASSERT_NE(preview, nullptr);
        // The test steps the preview (frameTick) when it looks at it: no tick runs behind its back.
        preview->setClock([] { return std::chrono::steady_clock::now(); });
        layout = preview->layoutWnd()->asLayout2Wnd();
        view = layout->view();
    }

    void TearDown() override { program.reset(); }

    fs::path addEffect(const std::string& name)
    {
        Plm::Project& model = *project->projectModel();
        return model.createSystemResource(name, model.rootFolder().path())->path();
    }

    // Double click in the project window: the resource window opens the effect, the preview shows it.
    void open(const fs::path& effect)
    {
        project->activateResource(effect);
        processEvents();
    }

    Plm::Preview2::Scene& scene(const fs::path& effect)
    {
        return project->projectModel()->findHandler(effect)->resource()->asSystemResource()->scene();
    }

    // One tick of the preview, then the view as drawn.
    QImage frame()
    {
        preview->frameTick();
        return view->grabFramebuffer();
    }

    // The view pixel of a scene point (a one-pixel line at a half pixel lands on the lower one).
    QPoint pixelOf(float x, float y)
    {
        const QPointF p = layout->viewEditor()->mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }

    // The X screen as the user sees it, once the window has been drawn and flushed.
    QImage screen()
    {
        preview->frameTick();
        view->repaint();
        processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }

    // An effect of red quads at the origin over a blue picture, a green image sequence to its
    // left and the test clip to its right; its path.
    fs::path addEffectWithScene(std::vector<std::unique_ptr<Plm::Emitter>> extra = {})
    {
        Plm::Project& model = *project->projectModel();
        PreviewTesting::writeImage(model.settings().texturesDir() / "white.png", Qt::white);
        const fs::path effect = addEffect("fx");
        const fs::path folder = effect.parent_path();
        PreviewTesting::writeImage(folder / "blue.png", Qt::blue, 16, 16);
        TestFiles::makeFolders(folder / "seq");
        for (int i = 0; i < 3; ++i) {
            PreviewTesting::writeImage(folder / "seq" / QStringLiteral("f%1.png").arg(i).toStdString(), Qt::green, 12,
                                       10);
        }
        TestFiles::copyFile(fs::path(CORVANE_MEDIA_TEST_DATA) / "clip.webm", folder / "clip.webm");

        Plm::ProjectResource* resource = project->projectModel()->findHandler(effect)->resource();
        Plm::System& system = resource->asSystemResource()->system();
        PreviewTesting::QuadEmitter red;
        red.size = 40.0f;
        red.colour = {1.0f, 0.0f, 0.0f};
        std::vector<std::unique_ptr<Plm::Emitter>> emitters;
        emitters.push_back(red.build("red"));
        for (auto& e : extra) {
            emitters.push_back(std::move(e));
        }
        PreviewTesting::setEmitters(system, std::move(emitters));

        Plm::Preview2::Scene& s = scene(effect);
        auto picture = std::make_unique<Plm::Preview2::ScenePicture>("blue.png", glm::vec2(120.0f, 120.0f));
        pictureId = picture->id();
        s.addObject(std::move(picture));
        // The picture goes below the effect.
        s.setObjectOrder(s.order().size() - 1, boost::none);
        auto sequence = std::make_unique<Plm::Preview2::SceneSequence>("seq", glm::vec2(0.0f), 10.0f);
        sequence->setPosition({-150.0f, 0.0f, 0.0f});
        sequenceId = sequence->id();
        s.addObject(std::move(sequence));
        auto video = std::make_unique<Plm::Preview2::SceneVideo>("clip.webm", glm::vec2(0.0f));
        video->setPosition({150.0f, 0.0f, 0.0f});
        videoId = video->id();
        s.addObject(std::move(video));
        resource->notifyChanged(true);
        return effect;
    }

    // The effect's emitters replaced by the one, committed as an edit is.
    void commitEmitter(const fs::path& effect, const PreviewTesting::QuadEmitter& emitter)
    {
        Plm::ProjectResource* resource = project->projectModel()->findHandler(effect)->resource();
        std::vector<std::unique_ptr<Plm::Emitter>> emitters;
        emitters.push_back(emitter.build("edited"));
        PreviewTesting::setEmitters(resource->asSystemResource()->system(), std::move(emitters));
        resource->notifyChanged(true);
        wnd->updateAllWindows();
        processEvents();
    }

    // The render object of the effect being edited.
    Ple::Preview::Layout2Wnd::Particles* currentParticles(const fs::path& effect)
    {
        for (const boost::uuids::uuid& id : scene(effect).order().ids()) {
            if (scene(effect).findObject(id)->asCurrentParticles()) {
                return layout->renderObject(id) ? layout->renderObject(id)->asParticles() : nullptr;
            }
        }
        return nullptr;
    }

    // Ticks until the clock has run for the time (the media warm up first).
    bool playFor(float seconds)
    {
        return QTest::qWaitFor(
            [&] {
                preview->frameTick();
                return !layout->isWaitingForMedia() && layout->elapsedTime() >= seconds;
            },
            utils::testing::HangGuardMs);
    }

    boost::uuids::uuid pictureId{};
    boost::uuids::uuid sequenceId{};
    boost::uuids::uuid videoId{};
    std::unique_ptr<ShellTesting::MainWindowFixture> program;
    Ple::MainWnd* wnd = nullptr;
    Ple::Project* project = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    Ple::Preview::View2Wnd* view = nullptr;
};

TEST_F(EditorPreview, AnOpenedEffectShowsItsBackgroundGridAndAxesAndKeepsItsView)
{
    EXPECT_FALSE(layout->isVisible()) << "nothing open";
    const fs::path effect = addEffect("fx");
    // No particles: a new effect's quads land anywhere near the origin, over the pixels read below.
    PreviewTesting::setEmitters(project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system(),
                                {});
    scene(effect).setBackColor(qRgba(40, 60, 90, 255));
    open(effect);
    ASSERT_TRUE(layout->isVisible());
    ASSERT_TRUE(layout->showGrid()) << "a new effect shows the grid";
    ASSERT_GT(view->width(), 300);
    ASSERT_GT(view->height(), 200);

    const QImage onScreen = screen();
    saveShot(onScreen, "editor_with_effect");
    // "Preview Scene" is a tab beside "Emitters", under the project's dock.
    const QStringList tabs{Ple::dockTitle(Ple::DockId::Emitters), Ple::dockTitle(Ple::DockId::PreviewScene)};
    bool together = false;
    for (QTabBar* bar : wnd->findChildren<QTabBar*>()) {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i) {
            texts << bar->tabText(i);
        }
        together = together || (bar->isVisible() && texts == tabs);
    }
    EXPECT_TRUE(together);
    EXPECT_TRUE(near(onScreen.pixel(view->mapToGlobal(pixelOf(50.0f, 50.0f))), qRgb(40, 60, 90)))
        << "the user sees the scene's background: " << std::hex
        << onScreen.pixel(view->mapToGlobal(pixelOf(50.0f, 50.0f)));
    QImage shot = frame();
    saveShot(shot, "view_grid_axes");
    const QRgb back = qRgb(40, 60, 90);
    // Between grid lines: the background.
    EXPECT_TRUE(near(shot.pixel(pixelOf(50.0f, 50.0f)), back)) << std::hex << shot.pixel(pixelOf(50.0f, 50.0f));
    // The axes through the origin: lighter than the background.
    const QRgb yAxis = shot.pixel(pixelOf(0.0f, 50.0f));
    const QRgb xAxis = shot.pixel(pixelOf(50.0f, 0.0f));
    EXPECT_GT(qGray(yAxis), qGray(back) + 40) << std::hex << yAxis;
    EXPECT_GT(qGray(xAxis), qGray(back) + 40) << std::hex << xAxis;
    // A grid line at 100 scene units (one step at 100 %): lighter than the background, fainter than an axis.
    const QRgb line = shot.pixel(pixelOf(100.0f, 50.0f));
    EXPECT_GT(qGray(line), qGray(back) + 5) << std::hex << line;
    EXPECT_LT(qGray(line), qGray(yAxis));

    // Pan 60 pixels right with the right button: the origin follows the mouse.
    const QPoint press(view->width() / 2, view->height() / 2);
    QTest::mousePress(view, Qt::RightButton, {}, press);
    QTest::mouseMove(view, press + QPoint(60, 0));
    QTest::mouseRelease(view, Qt::RightButton, {}, press + QPoint(60, 0));
    EXPECT_FLOAT_EQ(scene(effect).viewPos().x, -60.0f);
    shot = frame();
    saveShot(shot, "view_panned");
    EXPECT_GT(qGray(shot.pixel(press + QPoint(60, view->height() / 4))), qGray(back) + 40) << "the Y axis moved along";
    EXPECT_TRUE(near(shot.pixel(press + QPoint(0, view->height() / 4 + 7)), back));

    // Zoom in one wheel notch about the view's centre.
    QWheelEvent wheel(press, view->mapToGlobal(press), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_FLOAT_EQ(scene(effect).viewScale(), 0.8333333f);
    shot = frame();
    saveShot(shot, "view_zoomed");
    EXPECT_GT(qGray(shot.pixel(pixelOf(0.0f, 30.0f))), qGray(back) + 40) << "the axis where the zoom put it";
    const glm::vec2 centre = layout->viewCenter();

    // Another effect, then this one again: the same view.
    const fs::path other = addEffect("other");
    open(other);
    EXPECT_EQ(layout->viewCenter(), glm::vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(layout->viewScale(), 1.0f);
    open(effect);
    EXPECT_EQ(layout->viewCenter(), centre);
    EXPECT_FLOAT_EQ(layout->viewScale(), 0.8333333f);
    EXPECT_EQ(layout->backgroundColor(), qRgba(40, 60, 90, 255));
    saveShot(screen(), "editor_effect_reopened");
}

TEST_F(EditorPreview, SpaceRestartsThePreviewButOpensTheSchemesPickerWhileTheSchemeHasFocus)
{
    const fs::path effect = addEffect("fx");
    open(effect);
    preview->frameTick();
    ASSERT_FALSE(layout->isWaitingForMedia()) << "a scene without media runs from the second tick";

    QWidget* scheme = wnd->emitterSchemeWnd()->widget();
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd, utils::testing::HangGuardMs));
    wnd->dock(Ple::DockId::EmitterScheme)->raise();
    processEvents();
    scheme->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->hasFocus(); }, utils::testing::HangGuardMs));
    QTest::keyClick(scheme, Qt::Key_Space);
    EXPECT_FALSE(layout->isWaitingForMedia()) << "the scheme keeps its Space";

    wnd->dock(Ple::DockId::Preview)->raise();
    processEvents();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }, utils::testing::HangGuardMs));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(layout->isWaitingForMedia()) << "anywhere else Space restarts the preview";
    EXPECT_EQ(layout->elapsedTime(), 0.0f);
}

TEST_F(EditorPreview, AnAreaBlockSelectedInTheSchemeShowsItsMaskAndEachBrushStrokeIsOneCommit)
{
    const fs::path effect = addEffect("fx");
    open(effect);
    auto* scheme = qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    // As a block dropped from the palette: inserted, selected, its editor made current.
    ASSERT_TRUE(scheme->insertBlock(Plm::BlockFuncArea::create(), {0.0f, 0.0f}));
    Ple::Preview::AreaEd* areaEd = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            areaEd = qobject_cast<Ple::Preview::AreaEd*>(layout->editor());
            return areaEd != nullptr;
        },
        utils::testing::HangGuardMs));
    wnd->dock(Ple::DockId::Preview)->raise();
    processEvents();

    const QRgb background = frame().pixel(pixelOf(150.0f, 0.0f));
    const QImage shown = frame();
    EXPECT_FALSE(near(shown.pixel(pixelOf(0.0f, 0.0f)), background, 20)) << "the default disc shows over the preview";
    saveShot(shown, "area_editor_selected");

    QSignalSpy commits(wnd, &Ple::MainWnd::currentResourceCommitted);
    const QPoint from = pixelOf(60.0f, 0.0f);
    const QPoint to = pixelOf(150.0f, 0.0f);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(view, from + (to - from) * step / 10);
    }
    EXPECT_EQ(commits.count(), 0) << "nothing is committed during the stroke";
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    processEvents();
    EXPECT_EQ(commits.count(), 1) << "one commit per finished stroke";

    auto* blockEditor = qobject_cast<Ple::Be::FuncArea*>(areaEd->parent());
    ASSERT_NE(blockEditor, nullptr);
    Plm::System& system = project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system();
    auto* block = dynamic_cast<Plm::BlockFuncArea*>(system.findBlock(blockEditor->blockId()));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->areaProp().hasOverride());
    EXPECT_EQ(block->area(), areaEd->area());
    EXPECT_GT(block->area().x + int(block->area().width), 130) << "the stroke grew the mask to the right";

    const QImage painted = frame();
    saveShot(painted, "area_editor_stroke");
    EXPECT_FALSE(near(painted.pixel(pixelOf(120.0f, 0.0f)), background, 20)) << "the stroke shows";
    saveShot(screen(), "area_editor_screen");
}

TEST_F(EditorPreview, APathBlockSelectedInTheSchemeShowsItsPathAndEachKeyDragIsOneCommit)
{
    const fs::path effect = addEffect("fx");
    open(effect);
    auto* scheme = qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->editableEmitter() != nullptr; }, utils::testing::HangGuardMs));
    ASSERT_TRUE(scheme->insertBlock(Plm::BlockFuncPath::create(), {0.0f, 0.0f}));
    Ple::Preview::PathEd* pathEd = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pathEd = qobject_cast<Ple::Preview::PathEd*>(layout->editor());
            return pathEd != nullptr;
        },
        utils::testing::HangGuardMs));
    wnd->dock(Ple::DockId::Preview)->raise();
    processEvents();
    EXPECT_EQ(pathEd->path(), Plm::BlockFuncPath::defaultPath());
    const QRgb background = frame().pixel(pixelOf(-150.0f, -150.0f));
    const QImage shown = frame();
    EXPECT_FALSE(near(shown.pixel(pixelOf(100.0f, 100.0f)), background, 20)) << "the first key shows";
    saveShot(shown, "path_editor_selected");

    // Key 1 of the default path, dragged by real mouse events on the view.
    QSignalSpy commits(wnd, &Ple::MainWnd::currentResourceCommitted);
    const QPoint from = pixelOf(200.0f, 200.0f);
    const QPoint to = pixelOf(150.0f, 120.0f);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(view, from + (to - from) * step / 10);
    }
    EXPECT_EQ(commits.count(), 0) << "nothing is committed during the drag";
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    processEvents();
    EXPECT_EQ(commits.count(), 1) << "one commit per finished drag";

    auto* blockEditor = qobject_cast<Ple::Be::FuncPath*>(pathEd->parent());
    ASSERT_NE(blockEditor, nullptr);
    Plm::System& system = project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system();
    auto* block = dynamic_cast<Plm::BlockFuncPath*>(system.findBlock(blockEditor->blockId()));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->pathProp().hasOverride());
    EXPECT_EQ(block->path(), pathEd->path());
    const glm::vec2 moved = block->path().key(1).value;
    EXPECT_NEAR(moved.x, 150.0f, 2.0f);
    EXPECT_NEAR(moved.y, 120.0f, 2.0f);
    const QImage dragged = frame();
    saveShot(dragged, "path_editor_dragged");
    EXPECT_FALSE(near(dragged.pixel(pixelOf(150.0f, 120.0f)), background, 20)) << "the moved key shows";
    saveShot(screen(), "path_editor_screen");
}

TEST_F(EditorPreview, AnOpenedEffectPlaysOverItsPictureSequenceAndVideo)
{
    const fs::path effect = addEffectWithScene();
    open(effect);
    wnd->dock(Ple::DockId::Preview)->raise();
    processEvents();

    ASSERT_EQ(layout->renderObjects().size(), 4u);
    EXPECT_TRUE(layout->renderObject(pictureId)->asPicture());
    EXPECT_TRUE(layout->renderObject(sequenceId)->asSequence());
    EXPECT_TRUE(layout->renderObject(videoId)->asVideo());
    EXPECT_EQ(layout->drawOrder().front(), pictureId) << "the picture is drawn first";

    // The sequence's frame size is written into the scene by the first pass.
    auto* sequence = scene(effect).findObject(sequenceId)->asSequence();
    EXPECT_EQ(sequence->size(), glm::vec2(12.0f, 10.0f));

    // Past the clip's end (1 s, looping) and the first published statistics.
    ASSERT_TRUE(playFor(1.3f)) << "the clip never became ready";
    auto* video = scene(effect).findObject(videoId)->asVideo();
    EXPECT_EQ(video->size(), glm::vec2(64.0f, 32.0f)) << "the clip's size is written back";
    // The looping clip (1 s) starts again from the clock's time at its end.
    auto* videoObject = layout->renderObject(videoId)->asVideo();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            preview->frameTick();
            return videoObject->playbackStartUs > 0;
        },
        utils::testing::HangGuardMs));
    EXPECT_GE(layout->elapsedTime() * 1e6f, static_cast<float>(videoObject->playbackStartUs));
    // Sizes written by the preview itself cause no further pass.
    const uint64_t passes = layout->objectPassCount();
    layout->syncScene();
    preview->frameTick();
    EXPECT_EQ(layout->objectPassCount(), passes);

    auto* particlesObject = currentParticles(effect);
    ASSERT_NE(particlesObject, nullptr);
    ASSERT_TRUE(particlesObject->particles) << "the effect has a renderable";

    scene(effect).setShowStats(true);
    const QImage image = frame();
    saveShot(image, "live_preview");
    const auto at = [&](float x, float y) { return image.pixel(pixelOf(x, y)); };
    // Beside the axes, which are drawn over everything.
    EXPECT_TRUE(near(at(8, 8), qRgb(255, 0, 0), 8)) << "particles over the picture";
    EXPECT_TRUE(near(at(45, 45), qRgb(0, 0, 255), 8)) << "the picture around them";
    EXPECT_TRUE(near(at(-147, 3), qRgb(0, 255, 0), 8)) << "the sequence frame";
    EXPECT_FALSE(near(at(160, 8), layout->backgroundColor(), 8)) << "the video frame";
    EXPECT_FALSE(layout->hasProblems());

    saveShot(screen(), "live_preview_editor");
}

TEST_F(EditorPreview, HoveringAnEmitterColoursItAndAnEffectWithProblemsIsFramed)
{
    // A bare emitter (no generator) fails the checks.
    std::vector<std::unique_ptr<Plm::Emitter>> extra;
    extra.push_back(std::make_unique<Plm::Emitter>("bare"));
    const fs::path effect = addEffectWithScene(std::move(extra));
    describedObjects().clear();
    // What the preview hands the bus, seen whether a screen reader listens or not.
    const QtExt::AccessibleEventWatcher previous = QtExt::setAccessibleEventWatcher(&recordDescriptionChange);
    open(effect);
    wnd->dock(Ple::DockId::Preview)->raise();
    processEvents();
    ASSERT_TRUE(playFor(0.2f));
    EXPECT_TRUE(layout->hasProblems());
    // The frame says which emitter is not drawn and why, though the compile recorded no message.
    EXPECT_TRUE(layout->problemLines().contains("Not drawn: \"bare\": It has no generator block."))
        << layout->problemLines().join('\n').toStdString();
    // A screen reader hears the same words: the view's description holds them.
    EXPECT_EQ(layout->view()->accessibleDescription(), layout->problemLines().join('\n'));
    EXPECT_TRUE(layout->view()->accessibleDescription().contains("Not drawn: \"bare\""));
    // ... and is told when it changes.
    EXPECT_NE(std::find(describedObjects().begin(), describedObjects().end(), layout->view()),
              describedObjects().end());

    QImage image = frame();
    QtExt::setAccessibleEventWatcher(previous);
    saveShot(image, "live_preview_problems");
    // The 16-pixel hatched border: some of its pixels are red, the inside is not.
    int red = 0;
    for (int x = 0; x < 16; ++x) {
        for (int y = 40; y < 80; ++y) {
            red += near(image.pixel(x, y), qRgb(255, 0, 0), 90) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 40) << "the red hatched frame";

    auto* particlesObject = currentParticles(effect);
    ASSERT_NE(particlesObject, nullptr);
    ASSERT_TRUE(particlesObject->renderConfig);
    const boost::uuids::uuid redId = particlesObject->exported->content->psbinWriter->emitterId(0);
    Plm::Emitter* redEmitter =
        project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system().findEmitter(redId);
    ASSERT_NE(redEmitter, nullptr);
    EXPECT_FALSE((*particlesObject->renderConfig)[0].colorA.present);

    redEmitter->setWireframeVisible(true);
    layout->onEmittersRenderConfigChanged();
    EXPECT_EQ((*particlesObject->renderConfig)[0].colorA.argb, Ple::Preview::Layout2Wnd::WireframeEmitterColour);
    layout->onEmitterGotMouseIn(redId);
    EXPECT_EQ((*particlesObject->renderConfig)[0].colorA.argb, Ple::Preview::Layout2Wnd::HoveredEmitterColour)
        << "hovering wins";
    EXPECT_EQ((*particlesObject->renderConfig)[0].colorB.argb, Ple::Preview::Layout2Wnd::HoveredEmitterColour);
    saveShot(frame(), "live_preview_hovered");
    layout->onEmitterGotMouseOut(redId);
    redEmitter->setGeometryVisible(false);
    layout->onEmittersRenderConfigChanged();
    EXPECT_FALSE((*particlesObject->renderConfig)[0].visible);
}

TEST_F(EditorPreview, AnEditIsDrawnByTheNextFrame)
{
    const fs::path effect = addEffectWithScene();
    open(effect);
    ASSERT_TRUE(playFor(0.2f));
    auto* particlesObject = currentParticles(effect);
    ASSERT_NE(particlesObject, nullptr);
    const Ple::Preview::Particles* before = particlesObject->particles.get();
    ASSERT_NE(before, nullptr);

    const float elapsed = layout->elapsedTime();
    // The user changes the effect's emitter: a commit, the rebuild, a new renderable.
    PreviewTesting::QuadEmitter green;
    green.size = 40.0f;
    green.colour = {0.0f, 1.0f, 0.0f};
    commitEmitter(effect, green);
    EXPECT_NE(particlesObject->particles.get(), before) << "rebuilt from the new compile";
    EXPECT_LT(layout->elapsedTime(), elapsed) << "the scene restarts with the new effect";
    ASSERT_TRUE(playFor(0.2f));
    EXPECT_TRUE(near(frame().pixel(pixelOf(8, 8)), qRgb(0, 255, 0), 8));
}

TEST_F(EditorPreview, AClosedEffectsCompileIsLetGoAndOpeningCompilesItAgain)
{
    const fs::path effect = addEffectWithScene();
    open(effect);
    ASSERT_TRUE(playFor(0.1f));
    Ple::CompileCache* cache = project->compileCache();
    ASSERT_NE(cache, nullptr);
    const std::weak_ptr<const Ple::ExportedResource> compiled = cache->exportedResource(effect);
    ASSERT_FALSE(compiled.expired());

    QAction* close = ShellTesting::actionNamed(*wnd->effectMenu(), "Close");
    ASSERT_TRUE(close && close->isEnabled());
    close->trigger();
    processEvents();
    ASSERT_FALSE(preview->currentProject());
    EXPECT_TRUE(compiled.expired()) << "nothing holds the closed effect's compile";
    EXPECT_TRUE(layout->toolBars()->isHidden());

    // Opening it again compiles the effect as it is now.
    open(effect);
    const std::shared_ptr<const Ple::ExportedResource> reopened = cache->exportedResource(effect);
    ASSERT_TRUE(reopened && reopened->content && reopened->content->systemShell);
    ASSERT_TRUE(playFor(0.2f));
    auto* particlesObject = currentParticles(effect);
    ASSERT_TRUE(particlesObject && particlesObject->particles);
    EXPECT_EQ(particlesObject->particles->renderer()->systemShell(), reopened->content->systemShell);
}

TEST_F(EditorPreview, AnEffectThatFailsToDrawIsReportedOnceAndWaitsForItsRebuild)
{
    const fs::path effect = addEffectWithScene();
    open(effect);
    ASSERT_TRUE(playFor(0.1f));
    auto* particlesObject = currentParticles(effect);
    ASSERT_TRUE(particlesObject && particlesObject->particles);
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    // As the view reports a renderable whose draw threw.
    layout->handleRenderException(particlesObject->particles.get(), std::runtime_error("<bad> draw"));
    EXPECT_FALSE(particlesObject->particles);
    ASSERT_EQ(notifier->history()->count(), before + 1);
    const QString text = notifier->history()->entry(notifier->history()->count() - 1).text;
    EXPECT_TRUE(text.contains("GPU33 renderer error: &lt;bad&gt; draw")) << text.toStdString();
    frame();

    // Hovering re-applies the emitter settings: no new renderable, no second report.
    layout->onEmittersRenderConfigChanged();
    EXPECT_FALSE(particlesObject->particles);
    EXPECT_EQ(notifier->history()->count(), before + 1);

    // The next rebuild of the effect draws again.
    commitEmitter(effect, PreviewTesting::QuadEmitter());
    EXPECT_TRUE(particlesObject->particles);
}

TEST_F(EditorPreview, TheSceneTreeListsTheEffectAndItsEditsAreUndoneAndRedone)
{
    const fs::path effect = addEffect("fx");
    open(effect);
    auto* tree = dynamic_cast<Ple::Preview::Tree2Wnd*>(layout->sceneTree());
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->isVisible()) << "in the \"Preview Scene\" dock";
    ASSERT_EQ(tree->rows().size(), 1u);
    auto* current = dynamic_cast<Ple::Preview::TreeWidgetCurrentParticles*>(tree->rows()[0].widget);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->textLabel()->text(), "CURRENT EFFECT");

    // Adding a picture is one undo step; undo and redo bring the rows along. Its new row opens
    // the picker of its image, which the user closes.
    bool pickerShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            pickerShown = true;
            dialog->reject();
        }
    });
    closer.start(10);
    tree->headerWidget()->pictureButton()->clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerShown; }, utils::testing::HangGuardMs));
    processEvents();
    ASSERT_EQ(scene(effect).order().size(), 2u);
    ASSERT_EQ(tree->rows().size(), 2u);
    const boost::uuids::uuid picture = scene(effect).order().ids()[0];
    EXPECT_TRUE(scene(effect).findObject(picture)->asPicture());
    project->undo(effect);
    processEvents();
    EXPECT_EQ(scene(effect).order().size(), 1u);
    EXPECT_EQ(tree->rows().size(), 1u);
    project->redo(effect);
    processEvents();
    ASSERT_EQ(scene(effect).order().size(), 2u);
    EXPECT_EQ(tree->rows().size(), 2u);
    EXPECT_NE(tree->findRow(picture), nullptr);

    // Hiding it through its row's button is another step.
    tree->findRow(picture)->widget->visibleButton()->clicked();
    processEvents();
    EXPECT_FALSE(scene(effect).findObject(picture)->isVisible());
    project->undo(effect);
    processEvents();
    EXPECT_TRUE(scene(effect).findObject(picture)->isVisible());
    layout->sceneDock()->raise();
    processEvents();
    QtTestFiles::makeFolders(CORVANE_SCREENSHOT_DIR "/program");
    QtTestFiles::savePicture(screen(), CORVANE_SCREENSHOT_DIR "/program/scene_tree.png");
}

// An effect of one red quad of 40 units at the origin, half transparent, over the background,
// with the generator both renderers run; its path.
fs::path addQuadEffect(Ple::Project& project)
{
    Plm::Project& model = *project.projectModel();
    PreviewTesting::writeImage(model.settings().texturesDir() / "white.png", Qt::white);
    const fs::path effect = model.createSystemResource("fx", model.rootFolder().path())->path();
    Plm::ProjectResource* resource = model.findHandler(effect)->resource();
    PreviewTesting::QuadEmitter red;
    red.approxRate = true;
    red.size = 40.0f;
    red.colour = {1.0f, 0.0f, 0.0f};
    red.alpha = 0.5f;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(red.build("red"));
    PreviewTesting::setEmitters(resource->asSystemResource()->system(), std::move(emitters));
    resource->notifyChanged(true);
    return effect;
}

TEST_F(EditorPreview, AProjectSwitchedToTheGpu33RendererPlaysItsEffectAsTheCpuDoes)
{
    const fs::path effect = addQuadEffect(*project);
    open(effect);
    auto* particlesObject = currentParticles(effect);
    ASSERT_TRUE(particlesObject && particlesObject->particles);
    EXPECT_EQ(particlesObject->particles->kind(), 0);
    QImage cpu;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            cpu = frame();
            return near(cpu.pixel(pixelOf(10, 10)), qRgb(128, 0, 0), 3);
        },
        utils::testing::HangGuardMs));
    saveShot(cpu, "gpu33_switch_cpu");
    // Off the axes, which cross at the origin.
    const QRgb cpuInside = cpu.pixel(pixelOf(10, 10));
    const QRgb background = cpu.pixel(pixelOf(60, 60));
    EXPECT_TRUE(near(cpuInside, qRgb(128, 0, 0), 3)) << std::hex << cpuInside;

    // The project settings' "GPU33 (GPU)": every effect is built again for the GPU.
    project->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    wnd->updateAllWindows();
    processEvents();
    ASSERT_TRUE(particlesObject->particles);
    EXPECT_EQ(particlesObject->particles->kind(), Ple::Preview::Particles::Gpu33Kind);
    EXPECT_TRUE(particlesObject->particles->effectSource());
    QImage gpu;
    // Either runtime's approximate rate may take a few frames for the first particle.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            gpu = frame();
            return near(gpu.pixel(pixelOf(10, 10)), cpuInside, 4);
        },
        utils::testing::HangGuardMs));
    saveShot(gpu, "gpu33_switch_gpu");
    saveShot(screen(), "gpu33_switch_editor");
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    for (int i = 0; i < notifier->history()->count(); ++i) {
        ADD_FAILURE() << notifier->history()->entry(i).text.toStdString();
    }
    // The same half-transparent red where the quad is, and the background beside it.
    EXPECT_TRUE(near(gpu.pixel(pixelOf(10, 10)), cpuInside, 4))
        << std::hex << gpu.pixel(pixelOf(10, 10)) << " " << cpuInside;
    EXPECT_TRUE(near(gpu.pixel(pixelOf(-15, -15)), cpuInside, 4));
    EXPECT_TRUE(near(gpu.pixel(pixelOf(0, 0)), cpu.pixel(pixelOf(0, 0)), 4));
    EXPECT_TRUE(near(gpu.pixel(pixelOf(25, 0)), cpu.pixel(pixelOf(25, 0)), 4));
    EXPECT_TRUE(near(gpu.pixel(pixelOf(60, 60)), background, 4));

    // And back to the CPU.
    project->projectModel()->settings().setRendererType(0);
    wnd->updateAllWindows();
    processEvents();
    ASSERT_TRUE(particlesObject->particles);
    EXPECT_EQ(particlesObject->particles->kind(), 0);
    QImage back;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            back = frame();
            return near(back.pixel(pixelOf(10, 10)), cpuInside, 4);
        },
        utils::testing::HangGuardMs))
        << std::hex << back.pixel(pixelOf(10, 10));
    saveShot(back, "gpu33_switch_back");
}

TEST_F(EditorPreview, AGpu33ShaderThatFailsToBuildIsReportedWithItsShader)
{
    project->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    const fs::path effect = addQuadEffect(*project);
    open(effect);
    ASSERT_TRUE(playFor(0.1f));
    auto* particlesObject = currentParticles(effect);
    ASSERT_TRUE(particlesObject && particlesObject->particles);
    const std::shared_ptr<GPU33::EffectSource> source = particlesObject->particles->effectSource();
    ASSERT_TRUE(source);
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    // A source whose shader GLSL refuses, run as the layout runs an effect.
    std::string text = source->text();
    const size_t main = text.find("void main(");
    ASSERT_NE(main, std::string::npos);
    text.insert(main, "\n#error this shader does not build\n");
    const std::shared_ptr<GPU33::EffectSource> broken = GPU33::EffectSource::fromText(text);
    ASSERT_TRUE(broken);
    view->makeCurrent();
    particlesObject->particles = std::make_unique<Ple::Preview::Particles>(
        preview->rendererContextPtr(), Ple::Preview::Particles::Gpu33Kind, nullptr, broken,
        std::vector<std::shared_ptr<Ple::Preview::Texture>>{}, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    frame();
    EXPECT_FALSE(particlesObject->particles) << "dropped after its failed draw";
    ASSERT_EQ(notifier->history()->count(), before + 1);
    const auto& entry = notifier->history()->entry(notifier->history()->count() - 1);
    EXPECT_TRUE(entry.text.startsWith("GPU33 renderer error: ")) << entry.text.toStdString();
    EXPECT_TRUE(entry.text.contains("<a href=\"ref\">Open shader</a>")) << entry.text.toStdString();
    EXPECT_FALSE(entry.text.contains("#version")) << "the shader goes to the file";
    EXPECT_TRUE(entry.onLinkActivated);
    saveShot(screen(), "gpu33_shader_error");
}

TEST_F(EditorPreview, AGpu33EffectWhosePresimulationTheCpuRuntimeRefusesIsRefusedAlikeOnce)
{
    project->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    const fs::path effect = addQuadEffect(*project);
    // The effect editor allows it: 40 s presimulated at a million steps a second once froze the
    // preview for ever, then for 16 s at every start and restart.
    Plm::ProjectResource* resource = project->projectModel()->findHandler(effect)->resource();
    Plm::System& system = resource->asSystemResource()->system();
    system.setPresimTimeOverride(40.0f);
    system.setPresimFpsOverride(1e6f);
    resource->notifyChanged(true);
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    open(effect);
    // Refused once the effect's build reaches the preview, however long the build took.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            preview->frameTick();
            return notifier->history()->count() > before;
        },
        utils::testing::HangGuardMs));
    ASSERT_TRUE(playFor(0.2f));
    ASSERT_EQ(notifier->history()->count(), before + 1);
    EXPECT_EQ(notifier->history()->entry(before).text.toStdString(),
              "GPU33 renderer error: the presimulation of the effect takes 40000000 steps, more than 36000");
    auto* particlesObject = currentParticles(effect);
    ASSERT_TRUE(particlesObject);
    EXPECT_FALSE(particlesObject->particles) << "dropped after its failed draw";

    // Restarted, it stays refused without a second word.
    layout->actionRestart();
    ASSERT_TRUE(playFor(0.2f));
    EXPECT_EQ(notifier->history()->count(), before + 1);
    EXPECT_FALSE(particlesObject->particles);
}

// The first and last rows of the image's top-left part that hold a bright pixel.
std::pair<int, int> brightRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height() / 2; ++y) {
        for (int x = 0; x < std::min(image.width(), 400); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 128 && qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(EditorPreview, TheStatisticsOfTwoEffectsStandOneUnderTheOther)
{
    const fs::path other = addQuadEffect(*project);
    const fs::path effect = addEffect("main");
    Plm::Preview2::Scene& s = scene(effect);
    s.addObject(std::make_unique<Plm::Preview2::SceneParticles>(other.filename()));
    s.setShowStats(true);
    open(effect);
    ASSERT_TRUE(playFor(0.2f));
    int blocks = 0;
    int expected = 0;
    const QFontMetrics metrics(layout->font());
    for (const boost::uuids::uuid& id : s.order().ids()) {
        Ple::Preview::Layout2Wnd::Particles* particles = layout->renderObject(id)->asParticles();
        ASSERT_TRUE(particles && particles->particles);
        Ple::Preview::StatsInfo info;
        const Plm::Preview2::SceneParticles* model = s.findObject(id)->asParticles();
        info.title = model ? model->path().string() : "[CURRENT EFFECT]";
        const QString text = particles->particles->renderer()->statsRenderer()->text(info);
        expected += metrics.boundingRect(QRect(0, 0, view->width(), view->height()), Qt::TextWordWrap, text).height();
        ++blocks;
    }
    ASSERT_EQ(blocks, 2);

    QImage hud(view->size(), QImage::Format_ARGB32_Premultiplied);
    hud.fill(Qt::transparent);
    QPainter painter(&hud);
    layout->paintHud(&painter);
    painter.end();
    saveShot(hud, "statistics_of_two_effects");
    // Stacked, the two blocks span both heights (less the last line's spacing); drawn over each
    // other they would span only the taller one.
    const auto [first, last] = brightRows(hud);
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first + metrics.lineSpacing(), expected - metrics.lineSpacing() / 2);
}

// What the statistics and the clock paint, a screen reader reads as the view's value; it is told
// when they show and when they hide.
TEST_F(EditorPreview, TheStatisticsAndTheClockAreReadAsTheViewsValue)
{
    const fs::path effect = addEffect("main");
    open(effect);
    ASSERT_TRUE(playFor(0.2f));
    frame();
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(scene(effect).showStats()) << "a new effect shows its statistics";
    const QStringList lines = shown->text(QAccessible::Value).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_EQ(lines.back(), "Time: " + Ple::Preview::clockText(layout->elapsedTime()));
    // The selected emitter's block, under the counts once the first are taken.
    EXPECT_EQ(lines.filter(QStringLiteral("emitter")).size(), 1) << lines.join('|').toStdString();

    WidgetTesting::BusRecorder bus;
    layout->statsAction()->trigger();
    frame();
    EXPECT_EQ(shown->text(QAccessible::Value), "") << "statistics hidden";
    layout->statsAction()->trigger();
    frame();
    EXPECT_TRUE(shown->text(QAccessible::Value).contains("Time: "));
    int told = 0;
    for (const WidgetTesting::BusRecorder::Event& e : bus.events()) {
        told += e.type == QAccessible::ValueChanged && e.object == view;
    }
    EXPECT_EQ(told, 2) << "hidden, then shown";
}

// Every button of the preview's tool bar is a Tab stop; Space presses the focused one (elsewhere
// in the preview it restarts the effects).
TEST_F(EditorPreview, ThePreviewsToolBarButtonsAreTabStopsAndSpacePressesTheFocusedOne)
{
    const fs::path effect = addEffect("main");
    open(effect);
    ASSERT_TRUE(playFor(0.1f));
    std::vector<QAbstractButton*> buttons;
    for (QToolBar* bar : {layout->toolBars()->leftToolBar(), layout->toolBars()->rightToolBar()}) {
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action));
            if (button && !action->isSeparator() && button->isVisibleTo(layout)) {
                buttons.push_back(button);
            }
        }
    }
    ASSERT_GE(buttons.size(), 6u);
    for (QAbstractButton* button : buttons) {
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << button->toolTip().toStdString();
        EXPECT_TRUE(
            WidgetTesting::namelessReason(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name))
                .isEmpty())
            << button->toolTip().toStdString();
    }
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd, utils::testing::HangGuardMs));
    QAbstractButton* stats = nullptr;
    for (QAbstractButton* button : buttons) {
        auto* tool = qobject_cast<QToolButton*>(button);
        stats = tool && tool->defaultAction() == layout->statsAction() ? button : stats;
    }
    ASSERT_NE(stats, nullptr);
    const bool before = scene(effect).showStats();
    const float played = layout->elapsedTime();
    stats->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stats, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene(effect).showStats() != before; }, utils::testing::HangGuardMs));
    EXPECT_GE(layout->elapsedTime(), played) << "the focused button was pressed, nothing restarted";
}

TEST_F(EditorPreview, APictureAndASecondEffectSelectedInTheSceneTreeAreArrangedWithTheMouse)
{
    const fs::path other = addQuadEffect(*project);
    const fs::path effect = addEffect("main");
    // No particles of its own: a new effect's quads land anywhere near the origin, over the pixels read below.
    PreviewTesting::setEmitters(project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system(),
                                {});
    PreviewTesting::writeImage(effect.parent_path() / "blue.png", Qt::blue, 16, 16);
    Plm::Preview2::Scene& s = scene(effect);
    auto picture = std::make_unique<Plm::Preview2::ScenePicture>("blue.png", glm::vec2(200.0f, 100.0f));
    picture->setPosition({0.0f, 0.0f, 2.0f});
    const boost::uuids::uuid pictureId = picture->id();
    s.addObject(std::move(picture));
    auto particles = std::make_unique<Plm::Preview2::SceneParticles>(other.filename());
    particles->setPosition({-200.0f, -150.0f, 4.0f});
    const boost::uuids::uuid particlesId = particles->id();
    s.addObject(std::move(particles));
    open(effect);
    ASSERT_TRUE(playFor(0.1f));
    auto* tree = dynamic_cast<Ple::Preview::Tree2Wnd*>(layout->sceneTree());
    ASSERT_TRUE(tree);
    QSignalSpy commits(wnd, &Ple::MainWnd::currentResourceCommitted);
    const auto pixel = [&](float x, float y) {
        const QPointF p = layout->viewEditor()->mapFromScene(x, y);
        return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
    };
    const auto dragInView = [&](QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(view, Qt::LeftButton, modifiers, pixel(from.x(), from.y()));
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = from + (to - from) * step / 4.0;
            const QPoint p = pixel(at.x(), at.y());
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, pixel(to.x(), to.y()));
        processEvents();
    };
    const auto clickRow = [&](const boost::uuids::uuid& id) {
        const Ple::Preview::Tree2Wnd::ObjectRow* row = tree->findRow(id);
        ASSERT_TRUE(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row->item).center());
        processEvents();
    };

    // Undo and redo load the scene again: objects are looked up each time.
    const auto objectOf = [&](const boost::uuids::uuid& id) { return scene(effect).findObject(id); };

    // The picture's row puts its frame over the view; a drag of its body moves it, one commit.
    clickRow(pictureId);
    ASSERT_TRUE(dynamic_cast<Ple::Preview::ViewPicEd*>(layout->editor()));
    dragInView({0, 0}, {120, 60});
    EXPECT_EQ(objectOf(pictureId)->position(), glm::vec3(120.0f, 60.0f, 2.0f));
    EXPECT_EQ(commits.count(), 1);
    const QImage moved = frame();
    EXPECT_GT(qBlue(moved.pixel(pixel(170, 80))), 200);
    EXPECT_LT(qBlue(moved.pixel(pixel(-50, -20))), 100);
    saveShot(screen(), "picture_moved_in_program");

    // Its right edge widens it, its corner zone turns it; Shift snaps the turn to 15 degrees.
    dragInView({224, 60}, {274, 60});
    EXPECT_EQ(objectOf(pictureId)->asPicture()->size(), glm::vec2(250.0f, 100.0f));
    EXPECT_EQ(objectOf(pictureId)->position(), glm::vec3(145.0f, 60.0f, 2.0f));
    dragInView({280, 112}, {145, 220}, Qt::ShiftModifier);
    EXPECT_EQ(std::fmod(objectOf(pictureId)->rotation(), 15.0f), 0.0f);
    EXPECT_NE(objectOf(pictureId)->rotation(), 0.0f);
    EXPECT_EQ(commits.count(), 3);
    saveShot(screen(), "picture_turned_in_program");

    // Each gesture is one undo step; the picture stays the one being edited, in the panel and the view.
    Ple::IObjectPropsEditor* const pictureEditor = wnd->currentObjectPropsEditor();
    ASSERT_TRUE(pictureEditor);
    project->undo(effect);
    processEvents();
    EXPECT_EQ(objectOf(pictureId)->rotation(), 0.0f);
    EXPECT_EQ(objectOf(pictureId)->asPicture()->size(), glm::vec2(250.0f, 100.0f));
    EXPECT_EQ(wnd->currentObjectPropsEditor(), pictureEditor);
    EXPECT_TRUE(dynamic_cast<Ple::Preview::ViewPicEd*>(layout->editor()));
    project->redo(effect);
    processEvents();
    EXPECT_NE(objectOf(pictureId)->rotation(), 0.0f);
    EXPECT_EQ(wnd->currentObjectPropsEditor(), pictureEditor);

    // The second effect's row shows its gizmo; its cross moves it.
    clickRow(particlesId);
    ASSERT_TRUE(dynamic_cast<Ple::Preview::ViewPartEd*>(layout->editor()));
    dragInView({-180, -150}, {-80, -100});
    EXPECT_EQ(objectOf(particlesId)->position(), glm::vec3(-100.0f, -100.0f, 4.0f));
    EXPECT_EQ(commits.count(), 4);
    saveShot(screen(), "second_effect_moved_in_program");
    project->undo(effect);
    processEvents();
    EXPECT_EQ(objectOf(particlesId)->position(), glm::vec3(-200.0f, -150.0f, 4.0f));
}

} // namespace PreviewTests

// ---- The samples project ----
// The samples project kept in the repository, as a new user meets it: "Open Samples" in the
// welcome dialog opens it from the folder the editor starts in; every effect of it loads, compiles
// for the CPU runtime and plays in the preview, and the effects whose comments say they play on
// both renderers export for the GPU33 target through its exporter program and play on its
// renderer, Fireworks among them; the preview names the emitters of the others that GPU33 cannot
// draw, and why. Screenshots go to <build>/screenshots/samples/.

namespace SamplesTests {

namespace fs = boost::filesystem;

using ShellTesting::processEvents;

// The effects the samples show, by file name; the test fails when one is missing or unknown, so
// that a sample added to the folder joins this list.
const std::set<std::string> SampleEffects = {"Comet.cved", "Fireworks.cved", "Flames.cved", "Fountain.cved",
                                             "Pulse.cved"};
// The effect for the README's pictures.
constexpr const char* ReadmeSample = "Fireworks.cved";
// What a sample's description says of the renderers it plays on.
constexpr const char* BothRenderers = "Plays on both renderers, CPU and GPU33.";
constexpr const char* CpuOnly = "Plays on the CPU renderer only: ";

// Pixels of every second row and column that stand out from the background.
int litPixels(const QImage& image, QRgb background)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                         + std::abs(qBlue(p) - qBlue(background))
                     > 60;
        }
    }
    return count;
}

// What a user acts on: buttons, boxes, fields, tabs, menu entries, links and the rows of lists,
// trees and tables.
bool isActedOn(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
        return true;
    default:
        return false;
    }
}

// Views of items a user moves through with the keyboard: they say what they list.
bool isListing(QAccessible::Role role)
{
    return role == QAccessible::Tree || role == QAccessible::List || role == QAccessible::Table;
}

// The controls of the accessible tree under the interface that a user can act on but that have
// no name, each as its path of roles and object names; hidden parts are left out.
void collectNameless(QAccessibleInterface* iface, const QString& path, QStringList& nameless, int& controls)
{
    if (!iface || !iface->isValid() || iface->state().invisible) {
        return;
    }
    const QObject* object = iface->object();
    QString here = path + " > " + QString::number(iface->role(), 16);
    if (object && !object->objectName().isEmpty()) {
        here += ":" + object->objectName();
    }
    if ((isActedOn(iface->role()) || (isListing(iface->role()) && iface->state().focusable))
        && !iface->state().disabled) {
        ++controls;
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) {
            nameless.append(here + " (" + (object ? object->metaObject()->className() : "") + ")");
        }
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        collectNameless(iface->child(i), here, nameless, controls);
    }
}

// Pixels of every other row and column whose channels differ by more than 40 in sum.
int sparselyDifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 40;
        }
    }
    return count;
}

// The timers that wake the program again and again: the repeating timers of every object of the
// application and its windows (a single shot that waits wakes it once), a line each with its
// object and interval; and how often they wake it together, a second.
struct RunningTimers {
    QStringList lines;
    double perSecond = 0.0;
};

RunningTimers runningTimers()
{
    std::set<QObject*> objects{QCoreApplication::instance()};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        objects.insert(w);
    }
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        objects.insert(w);
    }
    const std::vector<QObject*> roots(objects.begin(), objects.end());
    for (QObject* root : roots) {
        for (QObject* child : root->findChildren<QObject*>()) {
            objects.insert(child);
        }
    }
    RunningTimers running;
    for (QObject* object : objects) {
        if (auto* timer = qobject_cast<QTimer*>(object); timer && timer->isSingleShot()) {
            continue;
        }
        for (const QAbstractEventDispatcher::TimerInfo& info : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
            const QObject* parent = object->parent();
            running.lines.append(QStringLiteral("%1 \"%2\" of %3 \"%4\" every %5 ms")
                                     .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                                          parent ? QString::fromLatin1(parent->metaObject()->className()) : QString(),
                                          parent ? parent->objectName() : QString())
                                     .arg(info.interval));
            running.perSecond += 1000.0 / std::max(1, info.interval);
        }
    }
    return running;
}

class Samples : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        app = qobject_cast<QApplication*>(QCoreApplication::instance());
        ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
        QtTestFiles::makeFolders(shotFolder());
        // The export targets the program registers at start-up.
        Plm::registerStandardExportFactories();
        // The editor starts in a folder that holds the samples as the repository keeps them; a copy,
        // so that nothing the editor writes reaches the repository.
        const fs::path start = fs::path(dir.path().toStdString()) / "start";
        EditorTesting::copyFolder(fs::path(CORVANE_SOURCE_DIR) / "samples", start / "samples");
        previousFolder = fs::current_path();
        fs::current_path(start);
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
        app->setStyleSheet(QString());
        fs::current_path(previousFolder);
    }

    // The editor of a fresh user who has accepted the agreement: the welcome dialog on screen.
    void start()
    {
        settings = QtTestFiles::iniSettings(dir.filePath("config/config_1_1_0.ini"));
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        // The test steps the preview (frameTick) when it looks at it: no tick runs behind its back.
        preview()->setClock([] { return std::chrono::steady_clock::now(); });
        wnd->resize(1280, 860);
        processEvents();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), utils::testing::HangGuardMs));
    }

    // The started editor with the samples opened from the "Projects" menu, the welcome dialog
    // taken away.
    void startWithTheSamples()
    {
        start();
        ShellTesting::closeWelcomeDialogs();
        wnd->openSamplesAction()->trigger();
        processEvents();
        ASSERT_NE(project(), nullptr);
    }

    Ple::Project* project() const
    {
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
    }
    Ple::CompileCache* cache() const { return project()->compileCache(); }
    Ple::PreviewWnd* preview() const { return dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd()); }
    Ple::Preview::Layout2Wnd* layout() const { return preview()->layoutWnd()->asLayout2Wnd(); }

    // The effect's files by name.
    std::map<std::string, fs::path> effects() const
    {
        std::map<std::string, fs::path> found;
        for (const auto& [path, entry] : project()->projectModel()->handlers()) {
            if (path.extension() == ".cved") {
                found[path.filename().string()] = path;
            }
        }
        return found;
    }

    // The effect opened with a double click on its row of the project window.
    void open(const fs::path& effect)
    {
        auto* projectWnd = dynamic_cast<Ple::ProjectWnd*>(project()->projectWindow());
        ASSERT_NE(projectWnd, nullptr);
        Ple::Pw::Tree& tree = *projectWnd->tree();
        // A new effect is listed once the tree has read the folder again.
        ASSERT_TRUE(QTest::qWaitFor([&tree, &effect] { return !tree.isLoading() && tree.itemOf(effect); }, utils::testing::HangGuardMs))
            << effect;
        QTreeWidgetItem* row = tree.itemOf(effect);
        tree.scrollToItem(row);
        const QPoint at = tree.visualItemRect(row).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(effect); }, utils::testing::HangGuardMs));
        processEvents();
    }

    // The preview's next frame as drawn.
    QImage frame() const
    {
        preview()->frameTick();
        return layout()->view()->grabFramebuffer();
    }

    // Runs the preview for the seconds of its own clock.
    void playFor(float seconds) const
    {
        const float until = layout()->elapsedTime() + seconds;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                preview()->frameTick();
                return layout()->elapsedTime() >= until;
            },
            utils::testing::HangGuardMs));
    }

    // The pixels lit, on average over frames of two seconds of the preview's clock (beats and bursts
    // come and go).
    int meanLitPixels()
    {
        constexpr int Frames = 10;
        int sum = 0;
        for (int i = 0; i < Frames; ++i) {
            playFor(0.2f);
            sum += litPixels(frame(), layout()->backgroundColor());
        }
        return sum / Frames;
    }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/samples"); }
    // The X screen as the user sees it, into <build>/screenshots/samples/<name>.png.
    void shot(const QString& name)
    {
        preview()->frameTick();
        layout()->view()->repaint();
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).copy(wnd->frameGeometry()).toImage();
        QtTestFiles::savePicture(image, shotFolder() + "/" + name + ".png");
    }

    // The effect plays: particles on the background that move from frame to frame.
    void expectPlays(const std::string& name)
    {
        SCOPED_TRACE(name);
        const QRgb background = layout()->backgroundColor();
        QImage first;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                first = frame();
                return litPixels(first, background) > 150;
            },
            utils::testing::HangGuardMs))
            << "particles drawn: " << litPixels(first, background);
        playFor(0.25f);
        const QImage later = frame();
        EXPECT_GT(sparselyDifferingPixels(first, later), 40) << "the particles move";
        EXPECT_FALSE(layout()->hasProblems());
    }

    QApplication* app = nullptr;
    QtTestFiles::TemporaryDir dir;
    fs::path previousFolder;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
};

TEST_F(Samples, OpenSamplesOpensTheSamplesAndEveryEffectPlays)
{
    start();
    // The welcome dialog's "Open Samples" finds the project where the editor starts.
    QPushButton* openSamples = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            openSamples = w->findChild<QPushButton*>("openSamples");
        }
    }
    ASSERT_NE(openSamples, nullptr) << "the welcome dialog is shown";
    ASSERT_TRUE(openSamples->isEnabled()) << Ple::samplesProjectPath();
    shot("01_welcome");
    QTest::mouseClick(openSamples, Qt::LeftButton);
    processEvents();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->projectModel()->path(), fs::current_path() / "samples" / "Samples.cvproj");
    EXPECT_TRUE(wnd->recents()->size() == 0) << "the samples stay off the recent list";

    std::map<std::string, fs::path> found = effects();
    std::set<std::string> names;
    for (const auto& [name, path] : found) {
        names.insert(name);
    }
    ASSERT_EQ(names, SampleEffects);

    std::vector<std::string> forGpu33;
    std::vector<std::string> cpuOnly;
    std::map<std::string, int> litOnCpu;
    for (const auto& [name, path] : found) {
        SCOPED_TRACE(name);
        open(path);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project()->projectModel()->findHandler(path);
        ASSERT_TRUE(handler && handler->isLoaded()) << "it loads";
        const Plm::ProjectResourceSystem* resource = handler->resource()->asSystemResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_FALSE(resource->comments().empty()) << "it says what it shows";
        const bool both = resource->comments().find(BothRenderers) != std::string::npos;
        EXPECT_NE(both, resource->comments().find(CpuOnly) != std::string::npos)
            << "it says which renderers it plays on";
        (both ? forGpu33 : cpuOnly).push_back(name);
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(path);
        ASSERT_TRUE(compiled && compiled->content);
        EXPECT_TRUE(compiled->content->systemShell) << "it compiles for the CPU runtime";
        expectPlays(name);
        playFor(1.5f);
        if (name == ReadmeSample) {
            litOnCpu[name] = meanLitPixels();
        }
        shot(QString::fromStdString("02_" + fs::path(name).stem().string()));
        EXPECT_FALSE(handler->isModified()) << "opening and playing it changes nothing";
    }
    EXPECT_NE(std::find(forGpu33.begin(), forGpu33.end(), ReadmeSample), forGpu33.end())
        << "the README's sample plays on both renderers";

    // The GPU33 ones: the exporter program that "Export all" runs writes a source whose every
    // stage builds, and the project switched to the GPU33 renderer plays them.
    for (const std::string& name : forGpu33) {
        SCOPED_TRACE(name);
        const utils::Exec::SeparateResult run = utils::Exec::execSeparate(
            {CORVANE_GPU33_EXPORTER, "--effect=" + found[name].string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_NE(run.output.find("//DESC "), std::string::npos);
        Gpu33Test::expectStagesCompileAndLink(run.output, true);
    }
    // The others are refused, each emitter with its reason: `Emitter "name": reason` lines.
    std::map<std::string, QStringList> refusals;
    for (const std::string& name : cpuOnly) {
        SCOPED_TRACE(name);
        const utils::Exec::SeparateResult run = utils::Exec::execSeparate(
            {CORVANE_GPU33_EXPORTER, "--effect=" + found[name].string()});
        EXPECT_NE(run.exitCode, 0);
        for (const QString& line : QString::fromStdString(run.errors).split('\n')) {
            if (line.startsWith("Emitter \"")) {
                refusals[name].append(line.mid(QStringLiteral("Emitter ").size()));
            }
        }
        EXPECT_FALSE(refusals[name].isEmpty()) << run.errors;
    }
    project()->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    wnd->updateAllWindows();
    processEvents();
    for (const std::string& name : forGpu33) {
        open(found[name]);
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(found[name]);
        ASSERT_TRUE(compiled && compiled->content);
        EXPECT_TRUE(compiled->content->effectSource) << "built for the GPU33 renderer";
        expectPlays(name + " on GPU33");
        playFor(1.5f);
        if (name == ReadmeSample) {
            // The showcase alike on both: about as many particles drawn, as long after the start.
            const int lit = meanLitPixels();
            EXPECT_GT(lit * 2, litOnCpu[name]) << lit << " pixels lit on GPU33, " << litOnCpu[name] << " on the CPU";
            EXPECT_LT(lit, litOnCpu[name] * 2) << lit << " pixels lit on GPU33, " << litOnCpu[name] << " on the CPU";
        }
        shot(QString::fromStdString("03_" + fs::path(name).stem().string() + "_gpu33"));
    }
    // What GPU33 cannot draw the preview names in its problem frame, with the exporter's reasons.
    for (const std::string& name : cpuOnly) {
        SCOPED_TRACE(name);
        open(found[name]);
        playFor(0.5f);
        EXPECT_TRUE(layout()->hasProblems());
        const QStringList lines = layout()->problemLines();
        for (const QString& refusal : refusals[name]) {
            EXPECT_TRUE(lines.contains("Not drawn: " + refusal)) << lines.join('\n').toStdString();
        }
        if (name == "Comet.cved") {
            EXPECT_TRUE(lines.contains("Not drawn: \"Tail\": no emitter that is drawn attaches it."))
                << lines.join('\n').toStdString();
        }
        // The reasons are written in the view, in their colour, above the bottom edge.
        const QImage image = frame();
        int written = 0;
        for (int y = image.height() / 2; y < image.height() - 16; ++y) {
            for (int x = 16; x < image.width() - 16; ++x) {
                const QRgb p = image.pixel(x, y);
                written += qRed(p) > 200 && std::abs(qGreen(p) - 120) < 40 && std::abs(qBlue(p) - 110) < 40;
            }
        }
        EXPECT_GT(written, 100) << "the reasons are written";
        shot(QString::fromStdString("03_" + fs::path(name).stem().string() + "_gpu33"));
    }
    project()->projectModel()->settings().setRendererType(0);
    wnd->updateAllWindows();
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    for (int i = 0; i < notifier->history()->count(); ++i) {
        ADD_FAILURE() << notifier->history()->entry(i).text.toStdString();
    }

    // The README's picture: a textured sample with every window of the editor.
    open(found[ReadmeSample]);
    playFor(2.0f);
    shot("04_readme");
}

// A texture missing from the samples is told by name, as a render problem: the check of the
// notifications above fails on it rather than take the checkerboard for the texture.
TEST_F(Samples, AMissingTextureIsToldByName)
{
    TestFiles::remove(fs::current_path() / "samples" / "textures" / "ring.png");
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    open(effects().at("Pulse.cved"));
    playFor(0.25f);
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    QStringList told;
    for (int i = 0; i < notifier->history()->count(); ++i) {
        told << notifier->history()->entry(i).text;
    }
    EXPECT_EQ(told, QStringList{"Texture <b>ring.png</b> is not shown: the file is missing."});
}

// A user of a screen reader finds every control by its name: the welcome dialog's buttons, and in
// the main window with the samples and an effect open, the project tree's rows, the emitter rows,
// the palette, the properties panel and the preview's tool bar.
TEST_F(Samples, EveryControlOnTheWayHasAName)
{
    start();
    Ple::WelcomeDialog* welcome = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w); d && d->isVisible()) {
            welcome = d;
        }
    }
    ASSERT_NE(welcome, nullptr);
    QStringList nameless;
    int controls = 0;
    collectNameless(QAccessible::queryAccessibleInterface(welcome), "Welcome", nameless, controls);
    EXPECT_GE(controls, 3);
    EXPECT_EQ(nameless.join("\n").toStdString(), "");
    const auto buttonNamed = [&](const QString& name) {
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(welcome);
        for (int i = 0; i < dialog->childCount(); ++i) {
            QAccessibleInterface* child = dialog->child(i);
            if (child->role() == QAccessible::Button && child->text(QAccessible::Name) == name) {
                return qobject_cast<QPushButton*>(child->object());
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    EXPECT_NE(buttonNamed("New Project"), nullptr);
    EXPECT_NE(buttonNamed("Open Project"), nullptr);
    QPushButton* openSamples = buttonNamed("Open Samples");
    ASSERT_NE(openSamples, nullptr);
    QTest::mouseClick(openSamples, Qt::LeftButton);
    processEvents();
    ASSERT_NE(project(), nullptr);
    open(effects().at(ReadmeSample));
    playFor(0.5f);
    auto* palette = wnd->findChild<Ple::PaletteWnd*>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([palette] { return palette->pendingPictures() == 0; }, utils::testing::HangGuardMs));

    // The window as it shows, then each dock brought to the front of its tabs.
    nameless.clear();
    controls = 0;
    collectNameless(QAccessible::queryAccessibleInterface(wnd.get()), "MainWnd", nameless, controls);
    EXPECT_GT(controls, 50);
    for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
        dock->raise();
        processEvents();
        collectNameless(QAccessible::queryAccessibleInterface(dock), dock->objectName(), nameless, controls);
    }
    EXPECT_EQ(nameless.join("\n").toStdString(), "");
    // The views drawn by the editor itself say what they show.
    for (QWidget* view : {static_cast<QWidget*>(wnd->findChild<QGraphicsView*>("EmitterWnd")),
                          static_cast<QWidget*>(layout()->view())}) {
        ASSERT_NE(view, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << view->metaObject()->className();
    }
}

// OK in the project's settings applies them and leaves the docks where they were, whichever tab
// was changed: the folders' auto-refresh, the preview's renderer, an export target.
TEST_F(Samples, ApplyingTheSettingsKeepsTheDocks)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    const fs::path fireworks = effects().at(ReadmeSample);
    open(fireworks);
    playFor(0.3f);
    const auto dockGeometry = [this] {
        std::map<QString, QRect> geometry;
        for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
            if (dock->isVisible()) {
                geometry[dock->objectName()] = dock->geometry();
            }
        }
        return geometry;
    };
    const std::map<QString, QRect> before = dockGeometry();
    ASSERT_GE(before.size(), 4u);
    struct Change {
        const char* tab;
        std::function<void(QDialog&)> edit;
        std::function<bool(const Plm::ProjectSettings&)> applied;
    };
    const auto gpu33Export = [](const Plm::ProjectSettings& settings) {
        const auto* gpu33 = settings.findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>();
        return gpu33 && gpu33->isEnabled();
    };
    const Change changes[] = {
        {"foldersTab",
         [](QDialog& dialog) { DialogsTesting::child<QCheckBox>(&dialog, "autoRefreshCheckBox_")->toggle(); },
         [](const Plm::ProjectSettings& settings) { return !settings.autoRefresh(); }},
        {"previewTab",
         [](QDialog& dialog) {
             // As the user's choice does.
             auto* renderer = DialogsTesting::child<QComboBox>(&dialog, "rendererType_");
             renderer->setCurrentIndex(1);
             Q_EMIT renderer->activated(1);
         },
         [](const Plm::ProjectSettings& settings) {
             return settings.rendererType() == Ple::Preview::Particles::Gpu33Kind;
         }},
        {"exportTab",
         [](QDialog& dialog) { DialogsTesting::child<QGroupBox>(&dialog, "exportGpu33_")->setChecked(true); },
         gpu33Export},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.tab);
        ASSERT_FALSE(change.applied(project()->projectModel()->settings()));
        bool answered = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->findChild<QWidget*>(change.tab)) {
                return;
            }
            poll.stop();
            DialogsTesting::child<QTabWidget>(dialog, "tabWidget")
                ->setCurrentWidget(dialog->findChild<QWidget*>(change.tab));
            change.edit(*dialog);
            DialogsTesting::child<QDialogButtonBox>(dialog, "buttonBox_")->button(QDialogButtonBox::Ok)->click();
            answered = true;
        });
        poll.start();
        project()->showSettings();
        ASSERT_TRUE(answered);
        // Applied once the open effects are saved, which closes them; Fireworks opens again once
        // the folder is listed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return change.applied(project()->projectModel()->settings()); },
                                    utils::testing::HangGuardMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(fireworks); }, utils::testing::HangGuardMs));
        playFor(0.3f);
        EXPECT_TRUE(change.applied(project()->projectModel()->settings()));
        const std::map<QString, QRect> after = dockGeometry();
        for (const auto& [name, rect] : before) {
            EXPECT_EQ(after.count(name) ? after.at(name) : QRect(), rect) << name.toStdString();
        }
    }
}

// The program's own frame tick runs only while an effect is open and its view can be seen: not
// with the welcome dialog or the samples open alone, nor with Fireworks behind the Emitter
// Scheme's tab, in the minimized window or in the window the window system unmapped (another
// workspace), where nothing is stepped or drawn, on either renderer; under the Project Settings
// dialog Fireworks plays on, and back in sight it is drawn at once.
TEST_F(Samples, ThePreviewTicksOnlyWhileAnOpenEffectCanBeSeen)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The program's clock and tick.
    preview()->setClock({});
    EXPECT_FALSE(preview()->ticking()) << "the welcome dialog";
    ShellTesting::closeWelcomeDialogs();
    wnd->openSamplesAction()->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    EXPECT_FALSE(preview()->ticking()) << "the samples open, no effect";
    const fs::path fireworks = effects().at(ReadmeSample);
    open(fireworks);
    Ple::Preview::View2Wnd& view = *layout()->view();
    // Stepped and drawn by the tick alone: the test's wait delivers its timer.
    const auto plays = [&] {
        const uint64_t steps = layout()->stepCount();
        const uint64_t painted = view.paintCount();
        return QTest::qWaitFor([&] { return layout()->stepCount() > steps + 2 && view.paintCount() > painted + 2; },
                               utils::testing::HangGuardMs);
    };
    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<void()> comeBack;
    } ways[] = {
        {"the preview's tab behind the scheme's", [&] { wnd->dock(Ple::DockId::EmitterScheme)->raise(); },
         [&] { wnd->dock(Ple::DockId::Preview)->raise(); }},
        {"the window minimized", [&] { wnd->showMinimized(); }, [&] { wnd->showNormal(); }},
        {"the window unmapped", [&] { ASSERT_TRUE(QtExtTesting::unmapWindow(*wnd)); },
         [&] { ASSERT_TRUE(QtExtTesting::mapWindow(*wnd)); }},
    };
    for (const int renderer : {0, Ple::Preview::Particles::Gpu33Kind}) {
        SCOPED_TRACE(renderer == 0 ? "CPU" : "GPU33");
        project()->projectModel()->settings().setRendererType(renderer);
        wnd->updateAllWindows();
        processEvents();
        EXPECT_TRUE(preview()->ticking());
        ASSERT_TRUE(plays()) << "Fireworks plays in view";
        for (const auto& [id, object] : layout()->renderObjects()) {
            if (const Ple::Preview::Layout2Wnd::Particles* shown = object->asParticles(); shown && shown->particles) {
                EXPECT_EQ(shown->particles->kind(), renderer);
            }
        }
        for (const auto& way : ways) {
            SCOPED_TRACE(way.what);
            way.leave();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !preview()->viewInSight(); }, utils::testing::HangGuardMs));
            EXPECT_FALSE(preview()->ticking());
            processEvents();
            const uint64_t steps = layout()->stepCount();
            const uint64_t painted = view.paintCount();
            // What the window does meanwhile: a change of the effect's view.
            layout()->setViewScale(layout()->viewScale() * 1.25f);
            processEvents();
            EXPECT_EQ(layout()->stepCount(), steps);
            EXPECT_EQ(view.paintCount(), painted);
            way.comeBack();
            ASSERT_TRUE(QTest::qWaitFor([&] { return preview()->viewInSight(); }, utils::testing::HangGuardMs));
            EXPECT_TRUE(preview()->ticking());
            ASSERT_TRUE(plays()) << "plays again";
        }
        // The Project Settings dialog, modal over the window: Fireworks goes on playing under it.
        bool playedUnder = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            poll.stop();
            playedUnder = preview()->ticking() && plays();
            dialog->reject();
        });
        poll.start();
        project()->showSettings();
        EXPECT_TRUE(playedUnder);
        processEvents();
    }
}

// With Fireworks open, its preview out of sight and the blocks of the scheme at rest, no timer wakes
// the program more than 5 times a second, whether the scheme is in front or not; in view the
// frame tick is among the timers.
TEST_F(Samples, TheEditorRestsWhileTheOpenEffectIsOutOfSight)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    // The program's clock and tick.
    preview()->setClock({});
    ASSERT_NO_FATAL_FAILURE(open(effects().at(ReadmeSample)));
    ASSERT_TRUE(preview()->ticking());
    EXPECT_GT(runningTimers().perSecond, 1000.0 / Ple::PreviewWnd::FrameIntervalMs - 1.0) << "the tick runs in view";

    // The scheme in front floats the blocks of the effect's first opening into place, a step by
    // each of its timer's events.
    wnd->dock(Ple::DockId::EmitterScheme)->raise();
    auto* scheme = qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme->inSight(); }, utils::testing::HangGuardMs));
    Ple::EditableEmitter* editable = scheme->editableEmitter();
    ASSERT_NE(editable, nullptr);
    for (int steps = 0; editable->isFloating() && steps < 5000; ++steps) {
        ASSERT_EQ(WidgetTesting::fireTimers(editable->timer(), Ple::EditableEmitter::TimerIntervalMs), 1);
    }
    ASSERT_FALSE(editable->isFloating()) << "the blocks rest";
    // The palette's pictures, rendered one an event loop pass from the start, are done.
    Ple::PaletteWnd* palette = Ple::PaletteWnd::of(wnd.get());
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->pendingPictures() == 0; }, utils::testing::HangGuardMs));

    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<void()> comeBack;
    } ways[] = {
        {"the scheme in front", [] {}, [] {}},
        {"the window minimized", [&] { wnd->showMinimized(); }, [&] { wnd->showNormal(); }},
        {"the window unmapped", [&] { ASSERT_TRUE(QtExtTesting::unmapWindow(*wnd)); },
         [&] { ASSERT_TRUE(QtExtTesting::mapWindow(*wnd)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.leave();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview()->viewInSight(); }, utils::testing::HangGuardMs));
        processEvents();
        const RunningTimers running = runningTimers();
        EXPECT_LE(running.perSecond, 5.0) << running.lines.join(QLatin1Char('\n')).toStdString();
        way.comeBack();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme->inSight(); }, utils::testing::HangGuardMs));
    }
}

// The menu's "Open Samples" opens the same project without the welcome dialog; closed untouched it
// asks nothing.
TEST_F(Samples, TheProjectsMenuOpensTheSamplesToo)
{
    start();
    ShellTesting::closeWelcomeDialogs();
    QAction* openSamples = wnd->openSamplesAction();
    ASSERT_NE(openSamples, nullptr);
    EXPECT_EQ(openSamples->text(), "Open Samples");
    ASSERT_TRUE(openSamples->isEnabled());
    openSamples->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->projectModel()->path(), fs::current_path() / "samples" / "Samples.cvproj");
    EXPECT_EQ(effects().size(), SampleEffects.size());
    // Opened and closed untouched, the samples ask nothing (a box would be left with Escape and
    // counted as a failure).
    DialogsTesting::ModalAnswers noQuestions;
    wnd->close();
    processEvents();
    EXPECT_FALSE(wnd->isVisible());
}

// Every control a user reaches has a real name: in the window with a sample open (each dock
// brought to the front of its tabs), with a quads block selected in the scheme (its rows in the
// properties panel, each row's editor opened in turn), with a curves block in the Graph Editor,
// in the Guide of a new effect with every section open, in the scheme's block picker, and in each
// dialog: the settings' tabs, the new-project wizard's pages, the export dialog and its account
// login, About, the origin picker and the link dialog.
TEST_F(Samples, EveryControlOfTheWindowAndItsDialogsHasARealName)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    open(effects().at(ReadmeSample));
    playFor(0.3f);
    auto* palette = wnd->findChild<Ple::PaletteWnd*>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([palette] { return palette->pendingPictures() == 0; }, utils::testing::HangGuardMs));

    QStringList faults;
    int checked = 0;
    const auto walk = [&](QWidget* root, const QString& what) {
        const WidgetTesting::AccessibleWalk found = WidgetTesting::walkAccessibleTree(
            QAccessible::queryAccessibleInterface(root), what);
        faults += found.faults;
        checked += found.checked;
        return found.checked;
    };

    // A quads block of the emitter the scheme shows, selected as the guide selects it.
    auto* guide = dynamic_cast<Ple::EmitterGuide*>(wnd->guideWnd());
    ASSERT_NE(guide, nullptr);
    const Plm::Project::Entry& entry = project()->projectModel()->handlers().at(effects().at(ReadmeSample));
    ASSERT_NE(entry.handler, nullptr);
    bool selected = false;
    Plm::System& system = entry.handler->resource()->asSystemResource()->system();
    for (uint32_t e = 0; e < system.emitters().size() && !selected; ++e) {
        for (Plm::Block& block : system.emitters().get(e).allBlocks()) {
            if (dynamic_cast<Plm::BlockConstructQuads*>(&block) && guide->selectBlock(block.id())) {
                selected = true;
                break;
            }
        }
    }
    ASSERT_TRUE(selected);
    wnd->raisePropertiesWindow();
    processEvents();
    Ple::PropertyBrowser& browser = *wnd->propsWnd()->propertyBrowser();
    QtProperty* texture = PropertiesTesting::propertyNamed(browser, QStringLiteral("Texture"));
    ASSERT_NE(texture, nullptr);
    ASSERT_FALSE(browser.items(texture).isEmpty());
    browser.editItem(browser.items(texture).front());
    processEvents();

    EXPECT_GT(walk(wnd.get(), "MainWnd"), 100);
    for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
        dock->raise();
        processEvents();
        walk(dock, dock->objectName());
    }
    // The texture row's field and its button, open in the properties panel.
    auto* field = browser.findChild<Ple::PathEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lineEdit()->accessibleName(), "Texture");
    EXPECT_EQ(field->button()->accessibleName(), "Choose Texture");
    EXPECT_GE(walk(field, "texture field"), 2);

    // Each row's editor, opened in turn (by path: an edit may build the rows again).
    {
        QtRefPropertyEditorView& rows = *PropertiesTesting::viewOf(browser);
        QStringList paths;
        for (QtBrowserItem* item : browser.topLevelItems()) {
            paths.append(item->property()->propertyName());
            for (QtProperty* sub : item->property()->subProperties()) {
                paths.append(item->property()->propertyName() + "/" + sub->propertyName());
            }
        }
        int opened = 0;
        for (const QString& path : paths) {
            QtProperty* property = PropertiesTesting::propertyNamed(browser, path);
            if (!property || !property->hasValue() || !property->isEnabled() || browser.items(property).isEmpty()) {
                continue;
            }
            browser.editItem(browser.items(property).front());
            processEvents();
            for (QWidget* editor : rows.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (editor->isVisible()) {
                    opened += walk(editor, "Properties/" + path) > 0;
                    delete editor;
                }
            }
            processEvents();
        }
        EXPECT_GE(opened, 9);
    }

    // The Graph Editor with the curves of a curves block.
    bool curvesShown = false;
    for (uint32_t e = 0; e < system.emitters().size() && !curvesShown; ++e) {
        for (Plm::Block& block : system.emitters().get(e).allBlocks()) {
            if (dynamic_cast<Plm::BlockFuncCurves*>(&block) && guide->selectBlock(block.id())) {
                curvesShown = true;
                break;
            }
        }
    }
    ASSERT_TRUE(curvesShown);
    wnd->dock(Ple::DockId::GraphEditor)->raise();
    processEvents();
    EXPECT_GE(walk(wnd->dock(Ple::DockId::GraphEditor), Ple::dockTitle(Ple::DockId::GraphEditor)), 1);

    // The block picker, opened with Space in the scheme.
    {
        QWidget* scheme = wnd->emitterSchemeWnd()->widget();
        wnd->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
        wnd->dock(Ple::DockId::EmitterScheme)->raise();
        processEvents();
        scheme->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->hasFocus(); }, utils::testing::HangGuardMs));
        QTest::keyClick(scheme, Qt::Key_Space);
        processEvents();
        auto* picker = scheme->findChild<Ple::BlockPickerPopup*>();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->isVisible());
        EXPECT_GT(walk(picker, "Block picker"), 1);
        EXPECT_TRUE(
            WidgetTesting::namelessReason(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name))
                .isEmpty());
        QTest::keyClick(picker->filterField(), Qt::Key_Escape);
        processEvents();
    }

    // The Guide of a new effect, every section open.
    {
        fs::path made;
        project()->createSystem("Walked", project()->projectModel()->rootFolder().path(),
                                [&made](const fs::path& path) { made = path; });
        ASSERT_FALSE(made.empty());
        open(made);
        wnd->dock(Ple::DockId::EmitterGuide)->raise();
        processEvents();
        std::vector<Ple::CollapsibleGroupBox*> groups;
        for (auto* group : guide->findChildren<Ple::CollapsibleGroupBox*>()) {
            if (group->isCollapsed()) {
                group->setCollapsed(false);
                groups.push_back(group);
            }
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&groups] { return std::none_of(groups.begin(), groups.end(), [](auto* g) { return g->isCollapsed(); }); },
            utils::testing::HangGuardMs));
        processEvents();
        EXPECT_GT(walk(wnd->dock(Ple::DockId::EmitterGuide), "Guide of a new effect"), 40);
    }

    // The settings dialog, tab by tab.
    {
        Ple::DialogProjectSettings settings(project(), wnd.get());
        settings.show();
        processEvents();
        auto* tabs = settings.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            processEvents();
            EXPECT_GT(walk(&settings, "Settings/" + tabs->tabText(i)), 3) << i;
        }
    }
    // The wizard, page by page.
    {
        Ple::DialogCreateProject wizard(wnd.get());
        wizard.show();
        processEvents();
        for (int i = 0; i < Ple::DialogCreateProject::PageCount; ++i) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentPage() == i; }, utils::testing::HangGuardMs)) << i;
            processEvents();
            EXPECT_GT(walk(&wizard, "Wizard/" + QString::number(i)), 1) << i;
            if (i + 1 < Ple::DialogCreateProject::PageCount) {
                wizard.onNext();
            }
        }
        wizard.onCancel();
    }
    // The export dialog over nothing to export, its counts shown.
    {
        Ple::ExportDialog exporting(wnd.get(), nullptr, *project()->projectModel(), {});
        exporting.show();
        processEvents();
        auto* progress = exporting.findChild<QProgressBar*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->accessibleDescription(), "0 of 0 written");
        EXPECT_EQ(progress->accessibleName(), "Export progress");
        // The console shows (and is on the bus) once it holds a message; "Close" is the control.
        auto* console = exporting.findChild<QTextEdit*>("console");
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->accessibleName(), "Export messages");
        EXPECT_GE(walk(&exporting, "Export"), 1);
    }
    // The export's account login, as the remote export asks for it.
    {
        Ple::ModalDialog::LoginPassword login(wnd.get(), boost::none, boost::none, false,
                                              QStringLiteral("Wrong login or password."));
        login.show();
        processEvents();
        EXPECT_GE(walk(&login, "Account login"), 4);
    }
    // About.
    wnd->showAboutDialog();
    processEvents();
    auto* about = wnd->findChild<QDialog*>("About");
    ASSERT_NE(about, nullptr);
    EXPECT_GT(walk(about, "About"), 1);
    about->close();
    // The origin picker over a grid, so that its frame buttons show.
    {
        Ple::OriginPickerDialog picker(wnd.get(), project(), "missing.png", glm::vec2(0.5f), 2, 2);
        picker.show();
        processEvents();
        EXPECT_GT(walk(&picker, "Origin picker"), 3);
        // Reached by keys: the arrows move the origin from the view that holds the focus.
        ASSERT_TRUE(picker.textureWidget()->hasFocus() || picker.focusWidget() == picker.textureWidget());
        QTest::keyClick(picker.textureWidget(), Qt::Key_Right);
        QTest::keyClick(picker.textureWidget(), Qt::Key_Up);
        EXPECT_FLOAT_EQ(picker.committedOrigin().x, 0.55f);
        EXPECT_FLOAT_EQ(picker.committedOrigin().y, 0.55f);
        EXPECT_EQ(picker.textureWidget()->accessibleDescription(), "Origin: (0.55, 0.55)");
    }

    EXPECT_GT(checked, 300);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// The user's road through the clipboard of the "Emitters" window, by keys: Alt+2 into the list of
// Fireworks' emitters, Ctrl+A, Ctrl+C and Ctrl+V, three times over (3, 6, 12, then 24 emitters).
// Each pasted rocket carries the trail and the burst pasted with it and tints its burst: every
// emitter is drawn on the CPU renderer after each paste and on the GPU33 renderer at the end, each
// under a name of its own; the effect saved with Ctrl+Shift+S builds with the GPU33 exporter
// program, and opened again in a new editor it is whole.
TEST_F(Samples, FireworksPastedThreeTimesOverDrawsEveryEmitterAndStaysWhole)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    const fs::path fireworks = effects().at(ReadmeSample);
    open(fireworks);
    const auto model = [&]() -> Plm::System& {
        return project()->projectModel()->findHandler(fireworks)->resource()->asSystemResource()->system();
    };
    const auto names = [&] {
        std::multiset<std::string> found;
        for (const Plm::Emitter& emitter : model().emitters()) {
            found.insert(emitter.name());
        }
        return found;
    };
    // A key as the keyboard sends it, to the widget with the focus of the active window.
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers) {
        wnd->activateWindow();
        QApplication::setActiveWindow(wnd.get());
        processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        processEvents();
    };
    ASSERT_EQ(model().emitters().size(), 3u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        press(Ple::toolDock(Ple::DockId::Emitters).key, Qt::AltModifier);
        ASSERT_NE(qobject_cast<Ple::Sw::Tree*>(QApplication::focusWidget()), nullptr)
            << "Alt+2 puts the focus in the list of emitters";
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_C, Qt::ControlModifier);
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(model().emitters().size(), 6u << round);
        const std::multiset<std::string> shown = names();
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size()) << "names of their own";
        expectPlays("round " + std::to_string(round));
        EXPECT_EQ(layout()->problemLines().join('\n').toStdString(), "");
    }
    shot("05_fireworks_pasted");

    project()->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    wnd->updateAllWindows();
    processEvents();
    const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(fireworks);
    ASSERT_TRUE(compiled && compiled->content);
    EXPECT_TRUE(compiled->content->effectSource) << "built for the GPU33 renderer";
    expectPlays("on GPU33");
    EXPECT_EQ(layout()->problemLines().join('\n').toStdString(), "");
    shot("05_fireworks_pasted_gpu33");
    project()->projectModel()->settings().setRendererType(0);
    wnd->updateAllWindows();
    processEvents();

    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(project()->projectModel()->findHandler(fireworks)->isModified()) << "Ctrl+Shift+S saves it";
    const utils::Exec::SeparateResult run =
        utils::Exec::execSeparate({CORVANE_GPU33_EXPORTER, "--effect=" + fireworks.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Gpu33Test::expectStagesCompileAndLink(run.output, true);

    const std::multiset<std::string> saved = names();
    {
        // Saved, the editor closes without a question (a box would be left with Escape and counted
        // as a failure).
        DialogsTesting::ModalAnswers noQuestions;
        wnd->close();
        processEvents();
    }
    wnd.reset();
    ASSERT_NO_FATAL_FAILURE(startWithTheSamples());
    open(fireworks);
    ASSERT_EQ(model().emitters().size(), 24u);
    EXPECT_EQ(names(), saved);
    expectPlays("opened again");
    EXPECT_EQ(layout()->problemLines().join('\n').toStdString(), "");
}

} // namespace SamplesTests

} // namespace
