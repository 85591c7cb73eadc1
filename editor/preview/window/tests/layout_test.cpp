// The scene layout: view state mirrored into the scene, projection from the project settings,
// overlays and their fades, the event order of the editors, the tool bar and the styled colours.
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_projection.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "utils/fsm/editor_fsm.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <limits>

using Ple::Preview::Layout2Wnd;
using Ple::Preview::View2Wnd;

namespace {

// The effect is added but not opened here, so a test can first store state in its scene and then
// see what opening makes of it. Tests that never call project.open work on a layout with no effect
// shown. The project is built without a compile cache, so nothing here relies on compiled
// particles.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { effect = project.addEffect("fx"); }

    Layout2Wnd& layout() { return project.layout(); }
    View2Wnd& view() { return project.view(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

// An active editor that takes every mouse event and counts them.
class CountingEd final : public Ple::Preview::BaseEd {
public:
    // Returning true marks an event as taken. Moves, presses and the wheel are counted and taken,
    // while double clicks and keys are refused and stay uncounted.
    struct Machine final : EditorFsm::BaseFsm {
        // The comma operator counts first and then yields true, so the value returned does not
        // depend on the count.
        bool eventMouse(const EditorFsm::EventMouse&) override { return ++mouse, true; }
        bool eventMouseDoubleClick(const EditorFsm::EventMouse&) override { return false; }
        bool eventWheel(const EditorFsm::EventWheel&) override { return ++wheel, true; }
        bool eventKey(const EditorFsm::EventKey&) override { return false; }
        int mouse = 0;
        int wheel = 0;
    };

    explicit CountingEd(Layout2Wnd* layout)
        : BaseEd(nullptr, layout)
    {
    }
    void paint(QPainter*) override { ++paints; }
    void onAttach() override { ++attaches; }
    void onDetach() override { ++detaches; }
    EditorFsm::BaseFsm* fsm() override { return &machine; }

    Machine machine;
    int paints = 0;
    int attaches = 0;
    int detaches = 0;
};

} // namespace

TEST_F(LayoutTest, NoEffectHidesTheLayoutAndOpeningShowsIt)
{
    // SetUp has already added the effect, so this shows that an effect merely present in the
    // project does not show the layout.
    EXPECT_FALSE(layout().isVisible());
    project.open(effect);
    EXPECT_TRUE(layout().isVisible());
    EXPECT_EQ(layout().ownerProject(), &project.editor().project());
    EXPECT_EQ(layout().scene(), &scene());
    EXPECT_FALSE(layout().toolBars()->isVisible()) << "no compiled effect without a compile cache";
    project.preview().clearCurrentResource();
    EXPECT_FALSE(layout().isVisible());
    EXPECT_EQ(layout().scene(), nullptr);
    EXPECT_EQ(project.preview().currentProject(), nullptr);
}

TEST_F(LayoutTest, TheViewStateComesFromTheSceneAndGoesBackIntoIt)
{
    // The values differ from one another and are exact in binary floating point, so they can be
    // compared with plain equality after opening.
    scene().setViewPos({25.0f, -7.5f});
    scene().setViewScale(0.5f);
    scene().setShowGrid(false);
    scene().setSnap(true);
    scene().setBackColor(0xff336699);
    project.open(effect);
    EXPECT_EQ(layout().viewCenter(), glm::vec2(25.0f, -7.5f));
    EXPECT_EQ(layout().viewScale(), 0.5f);
    EXPECT_FALSE(layout().showGrid());
    EXPECT_TRUE(layout().snapToGrid());
    EXPECT_EQ(layout().backgroundColor(), 0xff336699u);
    EXPECT_FALSE(layout().viewEditor()->gridAction()->isChecked());

    // Taken after the effect is open, so only the five setters below can account for a new
    // revision.
    const boost::uuids::uuid revision = scene().revision();
    layout().setViewCenter({1.0f, 2.0f});
    layout().setViewScale(4.0f);
    layout().setShowGrid(true);
    layout().setSnapToGrid(false);
    layout().setBackgroundColor(0xff000000);
    EXPECT_EQ(scene().viewPos(), glm::vec2(1.0f, 2.0f));
    EXPECT_EQ(scene().viewScale(), 4.0f);
    EXPECT_TRUE(scene().showGrid());
    EXPECT_FALSE(scene().snap());
    EXPECT_EQ(scene().backColor(), 0xff000000u);
    EXPECT_NE(scene().revision(), revision);
}

TEST_F(LayoutTest, AStoredScaleOutOfBoundsIsBroughtBack)
{
    struct Case {
        float stored;
        float shown;
    };
    // Finite scales are clamped, and a negative one counts as too small: -3 becomes MinViewScale.
    // NaN and infinity have no nearest bound, so they fall back to 1.
    const Case cases[] = {{1e9f, Layout2Wnd::MaxViewScale},
                          {1e-12f, Layout2Wnd::MinViewScale},
                          {-3.0f, Layout2Wnd::MinViewScale},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) {
        scene().setViewScale(c.stored);
        // Stored again on each pass, beside the scale. Only x is infinite, yet the whole centre is
        // dropped: the valid y of 3 is not kept, and the result is (0, 0).
        scene().setViewPos({std::numeric_limits<float>::infinity(), 3.0f});
        project.open(effect);
        EXPECT_EQ(layout().viewScale(), c.shown) << c.stored;
        EXPECT_EQ(layout().viewCenter(), glm::vec2(0.0f, 0.0f)) << "a centre that is no number starts at the origin";
    }
}

TEST_F(LayoutTest, TheProjectSettingsChooseTheCamera)
{
    // A settings object of the test's own, handed straight to the layout, so no effect has to be
    // open and no update of the project is involved.
    Plm::ProjectSettings settings(project.editor().projectDir());
    settings.setProjection(0);
    settings.setFlippedY(true);
    settings.setFlippedZ(true);
    layout().applyProjectSettings(&settings);
    // The cast proves which camera was chosen: projection 0 gives the orthographic one, and
    // projection 1 gives the perspective one in the loop below.
    const auto* ortho = dynamic_cast<const Ple::Preview::View2ProjOrtho*>(&view().projection());
    ASSERT_NE(ortho, nullptr);
    EXPECT_TRUE(ortho->flippedY());
    EXPECT_TRUE(ortho->flippedZ());
    EXPECT_TRUE(layout().flippedY());
    EXPECT_TRUE(layout().overlaysDirty());

    // The type picks the side the angle is measured along: 0 makes it horizontal, 1 does not. The
    // flip in Y, left on by the orthographic part, is switched off here to show that it is read
    // again with each call.
    for (int type : {0, 1}) {
        settings.setProjection(1);
        settings.setPerspType(type);
        settings.setPerspAngle(35.0f);
        settings.setFlippedY(false);
        layout().applyProjectSettings(&settings);
        // Fetched again after each call, since applying settings may put another projection object
        // in place of the last.
        const auto* persp = dynamic_cast<const Ple::Preview::View2ProjPerspective*>(&view().projection());
        ASSERT_NE(persp, nullptr);
        EXPECT_EQ(persp->horizontal(), type == 0);
        EXPECT_EQ(persp->angle(), 35.0f);
        EXPECT_EQ(persp->nearFactor(), 0.01f);
        EXPECT_FALSE(persp->flippedY());
    }
}

TEST_F(LayoutTest, OverlaysRepaintOnlyWhatChanged)
{
    project.open(effect);
    View2Wnd::Overlay* grid = view().overlay(0);
    ASSERT_NE(grid, nullptr);
    // The first tick paints what opening the effect left dirty. The key must be read after it, or
    // the next tick would seem to repaint for no reason.
    project.preview().frameTick();
    EXPECT_FALSE(view().overlay(1)->enabled) << "no active editor";
    // QImage gives a new cache key when its pixels are altered, so an equal key means that the
    // grid was not painted again.
    const qint64 painted = grid->image.cacheKey();
    project.preview().frameTick();
    EXPECT_EQ(grid->image.cacheKey(), painted) << "nothing changed: no overlay repainted";
    layout().setViewCenter({3.0f, 0.0f});
    project.preview().frameTick();
    EXPECT_NE(grid->image.cacheKey(), painted);

    // Overlay 1 belongs to the active editor and is enabled only while there is one. Attaching
    // leaves it due for one paint, the next tick paints nothing, and setDirty earns exactly one
    // more, after which the flag is cleared.
    CountingEd ed(&layout());
    layout().setEditor(&ed);
    EXPECT_EQ(ed.attaches, 1);
    EXPECT_EQ(ed.view(), &view());
    project.preview().frameTick();
    EXPECT_TRUE(view().overlay(1)->enabled);
    EXPECT_EQ(ed.paints, 1);
    project.preview().frameTick();
    EXPECT_EQ(ed.paints, 1);
    ed.setDirty(true);
    project.preview().frameTick();
    EXPECT_EQ(ed.paints, 2);
    EXPECT_FALSE(ed.isDirty());
    // The editor is detached while it still exists, so that its counter and its view can be
    // checked afterwards.
    layout().setEditor(nullptr);
    EXPECT_EQ(ed.detaches, 1);
    EXPECT_EQ(ed.view(), nullptr);
}

TEST_F(LayoutTest, ADestroyedEditorIsForgotten)
{
    project.open(effect);
    // On the heap, so that it can be destroyed while it is still the active editor, without a
    // setEditor(nullptr) before it.
    auto* ed = new CountingEd(&layout());
    layout().setEditor(ed);
    delete ed;
    EXPECT_EQ(layout().editor(), nullptr);
    // A frame after the deletion must get by without the editor and switch its layer off.
    project.preview().frameTick();
    EXPECT_FALSE(view().overlay(1)->enabled);
}

TEST_F(LayoutTest, ThePanningViewEditorKeepsTheMouseFromTheActiveEditor)
{
    project.open(effect);
    CountingEd ed(&layout());
    layout().setEditor(&ed);
    const QPoint p(100, 100);
    // Moves straight to the view: no cursor of the window system in between.
    const auto move = [this](QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, at, view().mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view(), &event);
    };
    move(p, Qt::NoButton);
    EXPECT_EQ(ed.machine.mouse, 1) << "the active editor first";
    EXPECT_EQ(layout().viewEditor()->isBusy(), false);
    // The active editor takes the press, so start the pan on the view editor itself.
    const QPointF scenePoint = layout().viewEditor()->mapToScene(p);
    const EditorFsm::EventMouse press{&scenePoint, false, false, EditorFsm::MouseRightPress};
    layout().viewEditor()->fsm()->eventMouse(press);
    ASSERT_TRUE(layout().viewEditor()->isBusy());
    const glm::vec2 before = layout().viewCenter();
    // The scene follows the pointer, so the centre goes the other way: 10 pixels to the right
    // lower x by 10, one scene unit to a pixel at this scale. The count of the active editor stays
    // at 1 because the busy view editor is served first.
    move(p + QPoint(10, 0), Qt::RightButton);
    EXPECT_EQ(ed.machine.mouse, 1) << "no mouse event for the active editor during the pan";
    EXPECT_FLOAT_EQ(layout().viewCenter().x, before.x - 10.0f);
    // The editor is a local, so it is taken off the layout before it goes out of scope.
    layout().setEditor(nullptr);
}

TEST_F(LayoutTest, LeavingThePreviewFadesTheEditorsLayer)
{
    project.open(effect);
    View2Wnd::Overlay* layer = view().overlay(1);
    // Sent to the preview window, not to the view within it. Only the target of the fade changes
    // at once; the opacity itself moves later, as the overlays are animated.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&project.preview(), &leave);
    EXPECT_FLOAT_EQ(layer->targetOpacity, Layout2Wnd::InactiveOverlayOpacity);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&project.preview(), &enter);
    EXPECT_FLOAT_EQ(layer->targetOpacity, 1.0f);
}

TEST_F(LayoutTest, OverlayLayers)
{
    View2Wnd::Overlay* layer = view().overlay(1);
    ASSERT_NE(layer, nullptr);
    // A marker colour: if adding index 1 again replaced or cleared the image, the pixel read below
    // would differ.
    layer->image.fill(0xff00ff00);
    view().addOverlay(1);
    EXPECT_EQ(view().overlay(1), layer) << "an index already present keeps its layer";
    EXPECT_EQ(layer->image.pixel(0, 0), 0xff00ff00u);
    EXPECT_EQ(view().overlay(7), nullptr);

    // From full opacity: the layer may have faded already (the pointer left the view on the X server).
    layer->opacity = 1.0f;
    layer->setOpacity(0.3f);
    float t = 0.0f;
    // The fade runs at 3 per second, so a frame of 1/60 s takes off 0.05 and the way from 1 to 0.3
    // needs 14 frames, about 0.233 s. Rounding may cost one frame more, hence the tolerance below.
    // The limit on t ends the loop should the fade stall.
    while (layer->opacity > 0.3f && t < 1.0f) {
        view().animateOverlays(1.0f / 60.0f);
        t += 1.0f / 60.0f;
    }
    // The last step stops at the target and does not overshoot it.
    EXPECT_FLOAT_EQ(layer->opacity, 0.3f);
    EXPECT_NEAR(t, 0.7f / 3.0f, 1.0f / 60.0f);

    // A target of 0 hides the layer at once, before the fade has moved.
    layer->opacity = 1.0f;
    // animateOverlays is not called after this, so the opacity is still 1 when the layer is drawn,
    // and only the target of 0 can keep it off the picture.
    layer->setOpacity(0.0f);
    QImage target(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared to transparent; the opaque white of the
    // layer would then show if it were drawn.
    target.fill(0);
    layer->image = QImage(8, 8, QImage::Format_ARGB32);
    layer->image.fill(0xffffffff);
    QPainter painter(&target);
    layer->draw(&painter);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), 0u);
    view().removeOverlay(1);
    EXPECT_EQ(view().overlay(1), nullptr);
}

TEST_F(LayoutTest, StatisticsFollowTheScene)
{
    scene().setShowStats(false);
    project.open(effect);
    EXPECT_FALSE(layout().statsAction()->isChecked());
    layout().statsAction()->trigger();
    EXPECT_TRUE(scene().showStats());
    EXPECT_TRUE(layout().statsAction()->isChecked());
    project.preview().clearCurrentResource();
    // Called directly while no scene is shown. The statistics were on, so a toggle that still
    // reached the old scene would turn them off.
    layout().actionToggleStats();
    EXPECT_TRUE(scene().showStats()) << "no scene: nothing to toggle";
}

TEST_F(LayoutTest, StyleColoursNotifyOnlyOnChange)
{
    QSignalSpy changed(&layout(), &Layout2Wnd::stylePropertyChanged);
    EXPECT_EQ(layout().statsTextColor(), QColor(Qt::white));
    EXPECT_EQ(layout().statsShadowColor(), QColor(Qt::black));
    // Set by name through Qt's property system, as a style sheet does it. The colour is already
    // white, so no signal may follow. Both colours share one signal, so the counts below add up:
    // 0, 1, then 2.
    layout().setProperty("statsTextColor", QColor(Qt::white));
    EXPECT_EQ(changed.count(), 0);
    layout().setProperty("statsTextColor", QColor(Qt::yellow));
    EXPECT_EQ(changed.count(), 1);
    layout().setProperty("statsShadowColor", QColor(Qt::red));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(layout().statsShadowColor(), QColor(Qt::red));
}

TEST_F(LayoutTest, TheToolBarAndTheSceneDock)
{
    QToolBar* left = layout().toolBars()->leftToolBar();
    // Guards the fixed indexes below. The layout's own two actions come first, then a separator,
    // then those of the view editor from index 3 on.
    ASSERT_GE(left->actions().size(), 3);
    EXPECT_EQ(left->actions()[0]->text(), "Show/hide statistics");
    EXPECT_TRUE(left->actions()[0]->isCheckable());
    EXPECT_EQ(left->actions()[1]->text(), "Restart particle systems (Space)");
    EXPECT_TRUE(left->actions()[2]->isSeparator());
    QStringList viewActions;
    for (QAction* a : left->actions().mid(3)) {
        viewActions << a->text();
    }
    EXPECT_EQ(viewActions, QStringList({"Show grid", "Snap to grid", "Background color", "100% view scale"}));
    ASSERT_EQ(layout().toolBars()->rightToolBar()->actions().size(), 1);
    EXPECT_EQ(layout().toolBars()->rightToolBar()->actions()[0]->iconText(), "View");

    Ple::DockWidget* dock = layout().sceneDock();
    EXPECT_EQ(dock->objectName(), "preview_wnd_layout2_scene");
    EXPECT_EQ(dock->windowTitle(), "Preview Scene");
    Ple::MainWnd& wnd = project.editor().mainWnd();
    // The dock manager finds the dock by its object name, so the name has to stay as it is for
    // this lookup.
    EXPECT_EQ(wnd.dockManager()->findDockWidget("preview_wnd_layout2_scene"), dock);
}

TEST_F(LayoutTest, SpaceRestartsThePreview)
{
    project.open(effect);
    // Two ticks bring the preview past its wait for media; without them the check after Space
    // would hold even if nothing restarted.
    project.preview().frameTick();
    project.preview().frameTick();
    ASSERT_FALSE(layout().isWaitingForMedia());
    // Calls the handler itself; how the key gets there depends on the focus and is tested below.
    layout().onSpacePressed();
    EXPECT_TRUE(layout().isWaitingForMedia());
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
}

TEST_F(LayoutTest, SpaceRestartsOnlyInThePreviewAndPressesAFocusedButtonElsewhere)
{
    project.open(effect);
    project.preview().frameTick();
    project.preview().frameTick();
    Ple::MainWnd& wnd = project.editor().mainWnd();
    wnd.show();
    wnd.activateWindow();
    // A widget gets the keyboard focus only in the active window, and the window system may not
    // have activated this one yet.
    QApplication::setActiveWindow(&wnd);
    // A child of the main window but outside the preview, so both compete for Space within one
    // window.
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &wnd);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(button->hasFocus());
    // Sends a press and a release, and the button clicks on the release. Were Space a shortcut for
    // the whole window, it would be used up before it reached the button.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1) << "Space pressed the focused button";
    EXPECT_FALSE(layout().isWaitingForMedia()) << "and did not restart the preview";

    view().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view().hasFocus());
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_TRUE(layout().isWaitingForMedia()) << "Space in the preview restarts it";
    // Still the one click from before: the key sent to the view did not reach the button as well.
    EXPECT_EQ(clicked.count(), 1);
    delete button;
}
