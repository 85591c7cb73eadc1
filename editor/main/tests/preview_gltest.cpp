// The Preview dock of the editor as a user meets it: an effect opened from the project shows its
// scene's background, grid and axes drawn with OpenGL, the view pans and zooms with the mouse,
// keeps its state in the effect's scene and shows the same view when the effect is opened again.
#include "common/documents/project.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"
#include "preview/editors/area_ed.h"
#include "preview/editors/func_area.h"
#include "preview/testing/test_app.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::processEvents;

// Returns the path of the PNG it writes. A second shot with the same name replaces the first, so
// names have to differ between tests.
QString saveShot(const QImage& image, const QString& name)
{
    const QString folder = QString(CORVANE_SCREENSHOT_DIR) + "/preview";
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    image.save(path);
    return path;
}

// Colours within a few levels of each other.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    // Each channel is compared on its own and alpha is ignored. With the default tolerance, red 43
    // against 40 still matches and red 44 does not.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Every test gets its own temporary folder, settings file, main window and empty project, so
// nothing carries over between tests. The helpers address an effect by the path that addEffect
// returns.
class EditorPreview : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but TearDown still runs, so TearDown has to cope
    // with a half-built fixture.
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        // Written before the window is constructed, since the window is handed these settings in
        // its constructor.
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings, Ple::makeProjectBackend(),
                                             Ple::makeToolWindows());
        processEvents();
        EditorTesting::closeWelcomeDialogs();
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));

        const fs::path file = fs::path(dir.path().toStdString()) / "proj" / "proj.cvproj";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(Plm::Project::create(file));
        wnd->openProject(file, false);
        processEvents();
        // Guards the back() call below, which is undefined on an empty list.
        ASSERT_FALSE(wnd->openProjects().empty());
        project = qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
        ASSERT_NE(project, nullptr);
        preview = dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd());
        ASSERT_NE(preview, nullptr);
        layout = preview->layoutWnd()->asLayout2Wnd();
        view = layout->view();
    }

    void TearDown() override
    {
        // The window goes first, while the settings it was given by reference and the project
        // folder still exist. The raw pointers below dangle from here on.
        wnd.reset();
        processEvents();
    }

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

    // Looks the scene up in the project model on each call and returns a reference into it, so a
    // test can both set up and inspect the stored state. The effect must already exist, as no step
    // of the chain is checked for null.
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
        // Floor rather than a plain cast, which would round negative values towards zero: 99.5
        // becomes 99 and -0.5 becomes -1, not 0.
        const QPointF p = layout->viewEditor()->mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }

    // The X screen as the user sees it, once the window has been drawn and flushed.
    QImage screen()
    {
        preview->frameTick();
        view->repaint();
        processEvents();
        // Window 0 stands for the whole screen, so callers index the image with global
        // coordinates. That matches only at a device pixel ratio of 1 with the primary screen at
        // the origin.
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }

    // Declared first and so destroyed last: the folder is removed only after the window and the
    // settings that use it are gone.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    // This pointer and the three after it are borrowed from the window, set in SetUp and not to be
    // deleted here.
    Ple::Project* project = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    Ple::Preview::View2Wnd* view = nullptr;
};

} // namespace

// The steps build on each other: the zoom starts from the panned view, and the reopened effect is
// compared with the view both of them left behind.
TEST_F(EditorPreview, AnOpenedEffectShowsItsBackgroundGridAndAxesAndKeepsItsView)
{
    EXPECT_FALSE(layout->isVisible()) << "nothing open";
    const fs::path effect = addEffect("fx");
    // Three clearly different channels, so swapped red and blue would fail the colour checks as
    // well.
    scene(effect).setBackColor(qRgba(40, 60, 90, 255));
    open(effect);
    ASSERT_TRUE(layout->isVisible());
    ASSERT_TRUE(layout->showGrid()) << "a new effect shows the grid";
    // At 100 % one scene unit is one pixel and the origin sits in the centre. More than 150 pixels
    // to each side and 100 above and below keep the points sampled below, up to (100, 50), inside
    // the image.
    ASSERT_GT(view->width(), 300);
    ASSERT_GT(view->height(), 200);

    const QImage onScreen = screen();
    saveShot(onScreen, "editor_with_effect");
    // "Preview Scene" is a tab beside "Emitters", under the project's dock.
    bool together = false;
    for (QTabBar* bar : wnd->findChildren<QTabBar*>()) {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i) {
            texts << bar->tabText(i);
        }
        // The list must match exactly, in this order and with no further tab, and the bar must be
        // visible.
        together = together || (bar->isVisible() && texts == QStringList({"Emitters", "Preview Scene"}));
    }
    EXPECT_TRUE(together);
    EXPECT_TRUE(near(onScreen.pixel(view->mapToGlobal(pixelOf(50.0f, 50.0f))), qRgb(40, 60, 90)))
        << "the user sees the scene's background: " << std::hex << onScreen.pixel(view->mapToGlobal(pixelOf(50.0f, 50.0f)));
    QImage shot = frame();
    saveShot(shot, "view_grid_axes");
    const QRgb back = qRgb(40, 60, 90);
    // Between grid lines: the background.
    EXPECT_TRUE(near(shot.pixel(pixelOf(50.0f, 50.0f)), back)) << std::hex << shot.pixel(pixelOf(50.0f, 50.0f));
    // The axes through the origin: lighter than the background.
    const QRgb yAxis = shot.pixel(pixelOf(0.0f, 50.0f));
    const QRgb xAxis = shot.pixel(pixelOf(50.0f, 0.0f));
    // qGray weighs the channels as (11r + 16g + 5b) / 32, which gives 57 for the background. An
    // axis must therefore exceed 97, and the grid line below must exceed 62.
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
    // The view position is the scene point at the centre, so dragging the content 60 pixels right
    // at scale 1 moves it from 0 to -60.
    EXPECT_FLOAT_EQ(scene(effect).viewPos().x, -60.0f);
    shot = frame();
    saveShot(shot, "view_panned");
    EXPECT_GT(qGray(shot.pixel(press + QPoint(60, view->height() / 4))), qGray(back) + 40) << "the Y axis moved along";
    // The centre column now shows x = -60, between the grid lines at -100 and 0. The extra 7
    // pixels step off a horizontal line: in a view 400 high, a quarter of the height would land
    // exactly on the one at 100.
    EXPECT_TRUE(near(shot.pixel(press + QPoint(0, view->height() / 4 + 7)), back));

    // Zoom in one wheel notch about the view's centre.
    QWheelEvent wheel(press, view->mapToGlobal(press), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    // The scale is scene units per pixel, so it shrinks when zooming in: one notch divides it by
    // 1.2. The 60 units from centre to origin now take 72 pixels.
    EXPECT_FLOAT_EQ(scene(effect).viewScale(), 0.8333333f);
    shot = frame();
    saveShot(shot, "view_zoomed");
    EXPECT_GT(qGray(shot.pixel(pixelOf(0.0f, 30.0f))), qGray(back) + 40) << "the axis where the zoom put it";
    const glm::vec2 centre = layout->viewCenter();

    // Another effect, then this one again: the same view.
    const fs::path other = addEffect("other");
    open(other);
    // A fresh effect starts from the default view, which shows that the pan and zoom belong to the
    // first effect and not to the dock.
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
    // Both halves of the test read this flag as the sign of a restart, so it has to be false
    // before any key is pressed.
    ASSERT_FALSE(layout->isWaitingForMedia()) << "a scene without media runs from the second tick";

    QWidget* scheme = wnd->emitterSchemeWnd()->widget();
    wnd->activateWindow();
    // A widget reports keyboard focus only while its window is active, so the focus waits below
    // depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    wnd->dock("emitter_scheme")->raise();
    processEvents();
    scheme->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->hasFocus(); }, 2000));
    QTest::keyClick(scheme, Qt::Key_Space);
    EXPECT_FALSE(layout->isWaitingForMedia()) << "the scheme keeps its Space";

    wnd->dock("preview_wnd")->raise();
    processEvents();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }, 2000));
    QTest::keyClick(view, Qt::Key_Space);
    // No frame tick may come between the key press and this check, because ticking is what ends
    // the waiting state.
    EXPECT_TRUE(layout->isWaitingForMedia()) << "anywhere else Space restarts the preview";
    EXPECT_EQ(layout->elapsedTime(), 0.0f);
}

TEST_F(EditorPreview, AnAreaBlockSelectedInTheSchemeShowsItsMaskAndEachBrushStrokeIsOneCommit)
{
    const fs::path effect = addEffect("fx");
    open(effect);
    auto* scheme = qobject_cast<Ple::EmitterWnd*>(wnd->emitterSchemeWnd()->widget());
    ASSERT_NE(scheme, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([scheme] { return scheme->editableEmitter() != nullptr; }, 2000));
    // As a block dropped from the palette: inserted, selected, its editor made current.
    ASSERT_TRUE(scheme->insertBlock(Plm::BlockFuncArea::create(), {0.0f, 0.0f}));
    Ple::Preview::AreaEd* areaEd = nullptr;
    // The editor may become current only after further events, so this polls. The lambda also
    // stores the pointer, which is therefore set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            areaEd = qobject_cast<Ple::Preview::AreaEd*>(layout->editor());
            return areaEd != nullptr;
        },
        3000));
    wnd->dock("preview_wnd")->raise();
    processEvents();

    // Taken before the stroke, which ends at this very point. It lies on the row y = 0 like the
    // points compared with it, so the X axis running along that row does not by itself count as a
    // difference.
    const QRgb background = frame().pixel(pixelOf(150.0f, 0.0f));
    const QImage shown = frame();
    EXPECT_FALSE(near(shown.pixel(pixelOf(0.0f, 0.0f)), background, 20)) << "the default disc shows over the preview";
    saveShot(shown, "area_editor_selected");

    // Created after the block is inserted, so only commits from the stroke are counted.
    QSignalSpy commits(wnd.get(), &Ple::MainWnd::currentResourceCommitted);
    const QPoint from = pixelOf(60.0f, 0.0f);
    const QPoint to = pixelOf(150.0f, 0.0f);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        // Ten equal moves, the last landing exactly on the end point. At 100 % the 90 pixels are
        // covered 9 at a time, as a drag and not one jump.
        QTest::mouseMove(view, from + (to - from) * step / 10);
    }
    EXPECT_EQ(commits.count(), 0) << "nothing is committed during the stroke";
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    processEvents();
    EXPECT_EQ(commits.count(), 1) << "one commit per finished stroke";

    auto* blockEditor = qobject_cast<Ple::Be::FuncArea*>(areaEd->parent());
    ASSERT_NE(blockEditor, nullptr);
    // The block is fetched from the project's model by id, so the checks below prove that the
    // stroke reached the stored data and not just the editor.
    Plm::System& system = project->projectModel()->findHandler(effect)->resource()->asSystemResource()->system();
    auto* block = dynamic_cast<Plm::BlockFuncArea*>(system.findBlock(blockEditor->blockId()));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->areaProp().hasOverride());
    EXPECT_EQ(block->area(), areaEd->area());
    // The right edge is x plus width; the cast keeps the sum signed when x is negative. The
    // stroke's centre line ends at 150, so 130 leaves some slack.
    EXPECT_GT(block->area().x + int(block->area().width), 130) << "the stroke grew the mask to the right";

    const QImage painted = frame();
    saveShot(painted, "area_editor_stroke");
    EXPECT_FALSE(near(painted.pixel(pixelOf(120.0f, 0.0f)), background, 20)) << "the stroke shows";
    saveShot(screen(), "area_editor_screen");
}
