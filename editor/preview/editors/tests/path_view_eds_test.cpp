// The path editor and the view editors, from the path editor over a view provider up: the path
// editor drawn in the preview, the path blocks' editors in the main window, and the editors that
// move, turn and drag another effect and the pictures of the scene.
//
// Sections and their suites:
//   1. Path editor                 PathEdTest
//   2. Path editor in the preview  PathEdInPreview
//   3. Path blocks' editors        PathBlockEdTest
//   4. Particles editor            ViewPartEdTest
//   5. Picture editor              ViewPicEdTest

#include "common/accessors/block_accessor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/modal_answers.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/testing/accessible_walk.h"
#include "preview/editors/path_block_eds.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/path_ed_states.h"
#include "preview/editors/preview_block_editors.h"
#include "preview/editors/view_part_ed.h"
#include "preview/editors/view_pic_ed.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/testing/fake_view_provider.h"
#include "preview/window/testing/window_testing.h"
#include "preview/window/view/view2_wnd.h"

#include "preview_editors_testing.h"
#include "view_eds_testing.h"

#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/curves/path_editing.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/hash/hashed_string.h"
#include "utils/testing/test_files.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// ---- Path editor ----
// The path editor over a view provider: no layout, no OpenGL. Its selection, commands, hit tests,
// tool bar state and overlay drawing.

namespace PathEdTests {

using Ple::Preview::PathEd;
using glm::vec2;
using Path2 = PathEd::Path2;
using Seg = PathEd::Segment;
using Type = PathSegmentType;
using PreviewEditorsTesting::expectNear;
using PreviewEditorsTesting::finite;
using UtilsTesting::makePath;

// Snapping comes with the grid here.
struct PathViewProvider : WindowTesting::FakeViewProvider {
    // The size puts scene (0, 0) at view (200, 150), which the pixel positions of the overlay test
    // are worked out from.
    PathViewProvider() { size = {400, 300}; }
    bool showGrid() const override { return snap; }
};

// Holds the editor and the view it maps through, without attaching them to a window. The order of
// the members matters: the application, then the view, then the editor that takes the view's
// address. Tests read through the const path() and change keys or handles through ed.path().
class PathEdTest : public ::testing::Test {
protected:
    // The application exists before the editor's actions.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    const Path2& path() const { return ed.path(); }
    std::vector<uint32_t> keys() const { return ed.selectedKeys(); }
    std::vector<uint32_t> segments() const { return ed.selectedSegments(); }

    PathViewProvider view;
    PathEd ed{nullptr, &view};
};

// A segment is selected once both of its end keys are, and selecting a segment selects its two
// keys. Keys are listed in rising order, segments in the order they were added.
TEST_F(PathEdTest, SelectingKeysAndSegmentsFollowsTheirRules)
{
    ed.setPath(makePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}, {70, 0}}), true);
    ed.selectKey(2);
    EXPECT_TRUE(segments().empty()) << "a lone key selects no segment";
    ed.clearSelection();
    ed.selectKey(3);
    ed.selectKey(1);
    // Key 2 closes the gap between 1 and 3 and so adds two segments, the one after it first: 2,
    // then 1.
    ed.selectKey(2);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(segments(), (std::vector<uint32_t>{2, 1}));

    ed.clearSelection();
    // Segments 5 and 1 bring in keys 5, 6, 1 and 2. Keys 2 and 5 are not neighbours, so no further
    // segment joins.
    ed.selectSegment(5);
    ed.selectSegment(1);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 2, 5, 6}));
    EXPECT_EQ(segments(), (std::vector<uint32_t>{5, 1}));

    struct Case {
        const char* name;
        std::vector<uint32_t> selectKeys;
        bool segment;
        // A segment number when segment is true, otherwise a key number.
        uint32_t deselect;
        std::vector<uint32_t> keys, segments;
    };
    // Deselecting a segment frees a key unless another selected segment still needs it. With keys
    // 1, 2 and 3 selected, dropping segment 1 releases key 1 but keeps key 2 for segment 2.
    const Case cases[] = {
        {"middle key of three", {1, 2, 3}, false, 2, {1, 3}, {}},
        {"the only segment", {4, 5}, true, 4, {}, {}},
        {"one of two neighbouring segments", {1, 2, 3}, true, 1, {2, 3}, {2}},
    };
    for (const Case& c : cases) {
        ed.clearSelection();
        for (uint32_t k : c.selectKeys) {
            ed.selectKey(k);
        }
        if (c.segment) {
            ed.deselectSegment(c.deselect);
        } else {
            ed.deselectKey(c.deselect);
        }
        EXPECT_EQ(keys(), c.keys) << c.name;
        EXPECT_EQ(segments(), c.segments) << c.name;
    }

    ed.clearSelection();
    ed.selectKey(2);
    ed.selectKey(6);
    ed.selectKey(5);
    // Passing false keeps the selection as far as the new path reaches. Of keys 2, 5 and 6, the
    // last does not exist among six keys.
    ed.setPath(makePath({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), false);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{2, 5}));
    EXPECT_TRUE(segments().empty()) << "segment 5 is gone with key 6";
    ed.setPath(makePath({{0, 0}, {1, 1}}), false);
    EXPECT_TRUE(keys().empty());
}

TEST_F(PathEdTest, TheNearestParameterIsWithinTheSegmentAndFinite)
{
    // One segment of each sort: 0 is a curve, 1 a straight line of 100 units, 2 has both keys on
    // the same point, and 3 is broken.
    ed.setPath(makePath({{0, 0}, {100, 0}, {200, 0}, {200, 0}, {300, 0}},
                        {Seg::bezier({30, 80}, {70, 80}), Seg::linear(), Seg::linear(), Seg::broken()}),
               true);
    // A broken segment has no points between its keys, so the result is empty and must be tested
    // before it is read.
    EXPECT_FALSE(ed.closestSegmentParam(3, {250, 0}));
    // The point lies far past the end of the segment, and the parameter stops at 1 instead of
    // growing with the distance.
    EXPECT_FLOAT_EQ(*ed.closestSegmentParam(1, {500, 10}), 1.0f);
    EXPECT_FLOAT_EQ(*ed.closestSegmentParam(1, {150, 10}), 0.5f);
    EXPECT_EQ(*ed.closestSegmentParam(2, {200, 10}), 0.0f) << "a segment of zero length";
    for (const QPointF q : {QPointF(100, 0), QPointF(500, 500), QPointF(50, 60), QPointF(-9, -9)}) {
        const float t = *ed.closestSegmentParam(0, q);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }
    // By symmetry the curve passes its middle at 0.5: x is (0 + 3 * 30 + 3 * 70 + 100) / 8 = 50
    // and y is 6 * 80 / 8 = 60. The tolerance accepts a close result rather than an exact one.
    EXPECT_NEAR(*ed.closestSegmentParam(0, {50, 60}), 0.5f, 0.02f);
    EXPECT_NEAR(PathEditing::segmentLength(path(), 1), 100.0f, 1e-4f);
    EXPECT_EQ(PathEditing::segmentLength(path(), 3), 0.0f);

    // All four points of the curve coincide, so a division by a length would have nothing to
    // divide by; the parameter must still be a plain 0.
    ed.setPath(makePath({{7, 7}, {7, 7}}, {Seg::bezier({7, 7}, {7, 7})}), true);
    EXPECT_EQ(*ed.closestSegmentParam(0, {0, 0}), 0.0f) << "zero-length chords";
}

TEST_F(PathEdTest, MakingKeysCornerOrSmoothStraightensTheLeavingHandle)
{
    // In a segment, outCtrl is the handle that arrives at its second key and inCtrl the one that
    // leaves its first. At key 1 the arriving handle (5, 0) points along +x. The leaving one, 3
    // units long at (10, 3), is therefore turned to (10 + 3, 0).
    ed.setPath(makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({2, 0}, {5, 0}), Seg::bezier({10, 3}, {18, 0})}), true);
    ed.selectKey(1);
    QSignalSpy changed(&ed, &PathEd::contentChanged);
    ed.setSelectedKeysCorner(true);
    EXPECT_TRUE(path().key(1).corner);
    expectNear(path().segment(1).inCtrl, {13, 0}, "turned to continue the arriving handle, length kept");
    EXPECT_EQ(changed.count(), 1);

    // An arriving handle on the key gives no direction: the leaving one stays.
    ed.path().segment(0).outCtrl = {10, 0};
    ed.path().segment(1).inCtrl = {10, 4};
    ed.setSelectedKeysCorner(false);
    EXPECT_EQ(path().segment(1).inCtrl, vec2(10, 4));
    EXPECT_FALSE(path().key(1).corner);
}

TEST_F(PathEdTest, HitTestsUseViewPixelsAndTheLowestIndexWins)
{
    // Keys 0 and 1 are 5 units apart, so their hit circles overlap. At (3, 0) key 1 is nearer, 2
    // units against 3, yet key 0 is returned because the lowest index wins.
    ed.setPath(makePath({{0, 0}, {5, 0}, {100, 0}, {100, 100}}, {Seg::linear(), Seg::linear(), Seg::bezier({100, 30}, {100, 70})}),
               true);
    struct Case {
        // Scene units per view pixel. The reach of 8 pixels is 16 units at scale 2 and 4 units at
        // 0.5, so a point 8.1 units away is hit at scale 2 alone.
        float scale;
        QPointF at;
        std::optional<uint32_t> key, segment;
    };
    const Case cases[] = {
        {1.0f, {3, 0}, 0u, 0u},
        {1.0f, {13, 0}, 1u, 0u},     // exactly 8 pixels from key 1
        {1.0f, {13.1, 0}, {}, 1u},   // the segment after key 1 still
        {1.0f, {50, 7.9}, {}, 1u},
        {1.0f, {50, 8.1}, {}, {}},
        {0.5f, {50, 8.1}, {}, {}},
        {2.0f, {50, 8.1}, {}, 1u},   // zoomed out, the tolerance reaches further in the scene
        {1.0f, {107, 50}, {}, 2u},
    };
    for (const Case& c : cases) {
        view.scale = c.scale;
        EXPECT_EQ(ed.keyAt(c.at), c.key) << c.at.x() << "," << c.at.y() << " at " << c.scale;
        EXPECT_EQ(ed.segmentAt(c.at), c.segment) << c.at.x() << "," << c.at.y() << " at " << c.scale;
    }
    view.scale = 1.0f;
    EXPECT_FALSE(ed.handleAt({100, 30})) << "handles of unselected segments are never hit";
    // Handles can be hit once their segment is selected. The second number of the reference is 0
    // for the handle leaving the first key and 1 for the one arriving at the second.
    ed.selectSegment(2);
    EXPECT_EQ(ed.handleAt({100, 31}), PathEd::HandleRef(2, 0));
    EXPECT_EQ(ed.handleAt({103, 70}), PathEd::HandleRef(2, 1));
    // The handle's limit of 6 pixels is exclusive, unlike the key's limit of 8, where exactly 8
    // still counts.
    EXPECT_FALSE(ed.handleAt({106, 70})) << "exactly 6 pixels is no hit";
    // Selecting segment 2 selected its keys (100, 0) and (100, 100), whose mean is (100, 50).
    expectNear(ed.selectionCentroid(), {100, 50}, "centroid");
}

TEST_F(PathEdTest, KeyTransformsSnapKeysButNotHandles)
{
    view.snap = true; // grid step 100 at scale 1
    const Path2 source = makePath({{0, 0}, {50, 0}, {100, 0}}, {Seg::bezier({10, 10}, {40, 10}), Seg::bezier({60, 10}, {90, 10})});
    ed.setPath(source, true);
    ed.selectKey(1);
    const auto move = [](const vec2& p) { return p + vec2(45, 3); };
    const auto follow = [](const vec2& oldKey, const vec2& newKey, const vec2& handle) { return handle + newKey - oldKey; };
    // The selected key goes from (50, 0) to (95, 3), and snapping takes it on to (100, 0). The
    // handles receive the key's real shift of (50, 0), not the requested one, so (40, 10) becomes
    // (90, 10).
    ed.applyKeyTransform(source, false, move, follow);
    EXPECT_EQ(path().key(1).value, vec2(100, 0)) << "snapped onto the grid lines";
    EXPECT_EQ(path().key(0).value, vec2(0, 0)) << "unselected keys stay";
    EXPECT_EQ(path().segment(0).outCtrl, vec2(90, 10)) << "the handle follows the snapped key exactly";
    EXPECT_EQ(path().segment(1).inCtrl, vec2(110, 10));
    // This handle belongs to key 0, which is not selected, so it stays although its segment's
    // other end moved.
    EXPECT_EQ(path().segment(0).inCtrl, vec2(10, 10));

    // The transform is applied to source, not to the path the last call left behind: key 1 lands
    // on 50 + 45 = 95, not 145. That lets a drag call it again for each mouse position without
    // adding up the steps. The argument true turns snapping off.
    ed.applyKeyTransform(source, true, move, follow);
    EXPECT_EQ(path().key(1).value, vec2(95, 3)) << "exact";
    // The key function returns a NaN and the handle function an infinity, so both kinds of result
    // have to be refused.
    ed.applyKeyTransform(source, true, [](const vec2&) { return vec2(NAN, 0); },
                         [](const vec2&, const vec2&, const vec2&) { return vec2(INFINITY, 0); });
    EXPECT_TRUE(finite(path())) << "a breaking transform leaves the keys and handles";
    // An empty std::function throws when it is called, so the caller has to supply the key
    // transform even when it wants nothing moved.
    EXPECT_THROW(ed.applyKeyTransform(source, true, {}, follow), std::bad_function_call);
}

TEST_F(PathEdTest, TheInsertionMarkerFollowsThePathAndClears)
{
    ed.setPath(makePath({{0, 0}, {100, 0}, {100, 100}}), true);
    // The flag is cleared before a change so that the check after it shows what the marker itself
    // asked to have redrawn.
    ed.setDirty(false);
    ed.updateInsertMarker(QPointF(40, 5));
    ASSERT_TRUE(ed.insertMarker());
    expectNear(*ed.insertMarker(), {40, 0}, "nearest point");
    EXPECT_TRUE(ed.isDirty());
    ed.updateInsertMarker(QPointF(40, 5));
    expectNear(*ed.insertMarker(), {40, 0}, "kept");
    // The point is 4 units from the second segment but 60 from the first, so the marker changes
    // segments and lands on (100, 60).
    ed.updateInsertMarker(QPointF(104, 60));
    expectNear(*ed.insertMarker(), {100, 60}, "moved to the nearer segment");
    ed.setDirty(false);
    ed.updateInsertMarker(std::nullopt);
    EXPECT_FALSE(ed.insertMarker());
    EXPECT_TRUE(ed.isDirty());
    ed.setDirty(false);
    ed.updateInsertMarker(std::nullopt);
    EXPECT_FALSE(ed.isDirty()) << "nothing to clear";
}

TEST_F(PathEdTest, TheToolBarFollowsTheModeAndTheSelection)
{
    ed.updateActions(); // not attached: ignored
    // The mode is set while there is no tool bar, and attaching later must show it as the checked
    // action.
    ed.onToolbarModeScale();
    EXPECT_EQ(ed.transformMode(), PathEd::ModeScale);

    Ple::DoubleToolBar bars;
    ed.attach(nullptr, &bars);
    EXPECT_TRUE(ed.modeScaleAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isVisible()) << "no key selected";
    EXPECT_FALSE(ed.keySeparator()->isVisible());
    EXPECT_FALSE(ed.segBezierAction()->isVisible());

    // One linear and two Bezier segments, and a corner flag on the last key alone. Selections can
    // then be mixed in segment type, in key type or in both.
    Path2 mixed = makePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {Seg::linear(), Seg::bezier({12, 0}, {18, 0}), Seg::bezier({22, 0}, {28, 0})});
    mixed.key(3).corner = true;
    ed.setPath(mixed, true);
    QSignalSpy changed(&ed, &PathEd::contentChanged);
    ed.onActionSelectAll();
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(segments(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(changed.count(), 0) << "the selection is no edit";
    EXPECT_TRUE(ed.keyNormalAction()->isVisible());
    EXPECT_TRUE(ed.segmentSeparator()->isVisible());
    EXPECT_FALSE(ed.segLinearAction()->isChecked() || ed.segBezierAction()->isChecked() || ed.segBrokenAction()->isChecked())
        << "mixed types check none";

    ed.clearSelection();
    // Segments 1 and 2 bring in keys 1, 2 and 3. The segments agree on Bezier, while the keys
    // differ because key 3 is a corner.
    ed.selectSegment(1);
    ed.selectSegment(2);
    ed.updateActions();
    EXPECT_TRUE(ed.segBezierAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isChecked() || ed.keyCornerAction()->isChecked())
        << "keys 1-3 are mixed: the checks stay as they were";
    // Applies the corner type to all three selected keys, which ends the mix, so exactly one of
    // the two key actions is checked afterwards.
    ed.keyCornerAction()->trigger();
    EXPECT_TRUE(ed.keyCornerAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isChecked());
    ed.segBrokenAction()->trigger();
    EXPECT_TRUE(ed.segBrokenAction()->isChecked());
    EXPECT_EQ(path().segment(1).type, Type::Broken);
    // One signal for the key type and one for the segment type; the selecting in between added
    // none.
    EXPECT_EQ(changed.count(), 2);

    ed.modeRotateAction()->trigger();
    EXPECT_EQ(ed.transformMode(), PathEd::ModeRotate);
    EXPECT_TRUE(ed.modeRotateAction()->isChecked());
    EXPECT_FALSE(ed.modeScaleAction()->isChecked());
    EXPECT_EQ(changed.count(), 2) << "a mode changes no path";

    // An empty path leaves Select All nothing to select, and the key actions have to disappear
    // again.
    ed.setPath(Path2(), true);
    ed.onActionSelectAll();
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(ed.keyNormalAction()->isVisible());
    ed.detach();
    EXPECT_TRUE(PathEd::helpText().startsWith("\t\t\t\t<h1>Path Editor</h1>"));
}

TEST_F(PathEdTest, TheOverlayDrawsSegmentsKeysHandlesAndMarkers)
{
    // Scene (0, 0) is view (200, 150); Y points up.
    Path2 p = makePath({{-150, -100}, {-50, -100}, {50, 50}, {150, 50}},
                       {Seg::linear(), Seg::bezier({-20, -100}, {20, 50}), Seg::broken()});
    p.key(3).corner = true;
    ed.setPath(p, true);
    // Selects keys 1 and 2 as well, drawn at view (150, 250) and (250, 100).
    ed.selectSegment(1);
    // The rectangle is in scene units, x -180 to -120 and y -130 to -70. In the view its left edge
    // lies at x = 20 between y = 220 and 280, which is where the pixel (20, 265) is read.
    ed.setSelectionRect(QRectF(-180, -130, 60, 60));
    // The nearest point of the path is (-100, -100), view (100, 250). The ring is looked for 5
    // pixels above it and must be gone at 10 pixels.
    ed.updateInsertMarker(QPointF(-100, -95));
    ed.setPivotMarker(vec2(0, 0));

    QImage overlay(400, 300, QImage::Format_ARGB32);
    // Starts fully transparent, so the alpha of a pixel tells whether the editor painted there.
    overlay.fill(0);
    {
        // The inner block ends the painter before the image is saved and read.
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    const QString folder = QString(CORVANE_SCREENSHOT_DIR);
    QtTestFiles::makeFolders(folder);
    QtTestFiles::savePicture(overlay, folder + "/path_editor_overlay.png");

    // Drops the alpha so that the colour can be compared on its own.
    const auto rgb = [&](int x, int y) { return overlay.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(100, 250), 0x0247FEu) << "an unselected linear segment";
    EXPECT_GT(qAlpha(overlay.pixel(100, 250)), 200);
    EXPECT_EQ(rgb(50, 250), 0x0247FEu) << "a key";
    EXPECT_EQ(rgb(150, 250), 0xFFFFFFu) << "a selected key is white";
    EXPECT_GT(qAlpha(overlay.pixel(200, 160)), 0) << "the pivot cross";
    EXPECT_GT(qAlpha(overlay.pixel(100, 245)), 0) << "the insertion marker ring";
    EXPECT_EQ(qAlpha(overlay.pixel(100, 240)), 0) << "outside the ring";
    EXPECT_GT(qAlpha(overlay.pixel(20, 265)), 0) << "the rubber band";
    EXPECT_EQ(qAlpha(overlay.pixel(60, 200)), 0) << "nothing elsewhere";
}

TEST_F(PathEdTest, DegenerateEditsNeverPutANonFiniteValueIntoThePath)
{
    // With all keys and handles on one point, each direction and length is zero, the case in which
    // normalizing a vector would give NaN. The steps below change types, add, split and remove on
    // top of that.
    const std::vector<vec2> same{{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    const Seg curled = Seg::bezier({5, 5}, {5, 5});
    ed.setPath(makePath(same, {curled, curled, curled}), true);
    ed.onActionSelectAll();
    ed.setSelectedKeysCorner(true);
    ed.setSelectedSegmentsType(Type::Linear);
    ed.setSelectedSegmentsType(Type::Bezier);
    PathEditing::appendKey(ed.path(), true, {5, 5});
    PathEditing::appendKey(ed.path(), false, {5, 5});
    PathEditing::insertKeyInSegment(ed.path(), 1, 0.3f);
    PathEditing::removeKey(ed.path(), 2);
    ed.updateInsertMarker(QPointF(5, 5));
    EXPECT_TRUE(finite(path()));
    // None of the segments is broken at this point, so each must give a parameter, and a finite
    // one.
    for (uint32_t s = 0; s < path().numSegments(); ++s) {
        const auto t = ed.closestSegmentParam(s, {1, 1});
        ASSERT_TRUE(t);
        EXPECT_TRUE(std::isfinite(*t));
    }
}

} // namespace PathEdTests

// ---- Path editor in the preview ----
// The path editor as the preview's active editor: its overlay drawn over the OpenGL view.

namespace PathEdGlTests {

using Ple::Preview::PathEd;
using Seg = PathEd::Segment;

TEST(PathEdInPreview, ThePathAndItsSelectionAreDrawnOverTheView)
{
    WindowTesting::PreviewProject project;
    project.open(project.addEffect("fx"));
    Ple::Preview::Layout2Wnd& layout = project.layout();
    PathEd ed(nullptr, &layout);
    layout.setEditor(&ed);

    PathEd::Path2 path;
    path.pushBackLinear({false, {-150, -80}});
    path.pushBackLinear({false, {-50, -80}});
    // Adds the key and makes the segment that leads to it from the previous key, with handles at
    // (0, -80) and (10, 60).
    path.pushBackBezier({false, {60, 60}}, Seg::bezier({0, -80}, {10, 60}));
    path.pushBackBroken({true, {150, 60}});
    ed.setPath(path, true);
    // Selects keys 1 and 2 with the curve, leaving segment 0 in its plain colour for the
    // comparison below.
    ed.selectSegment(1);
    ed.updateInsertMarker(QPointF(-100, -75));

    // Fully shown, wherever the X server's pointer is (leaving the view fades the editors' layer).
    for (int index : {0, 1}) {
        if (auto* overlay = project.view().overlay(index)) {
            overlay->opacity = overlay->targetOpacity = 1.0f;
        }
    }
    project.preview().frameTick();
    const QImage frame = project.view().grabFramebuffer();
    WindowTesting::saveScreenshot(frame, CORVANE_SCREENSHOT_DIR, "path_editor_in_preview");

    // The unselected linear segment in the default blue, a selected key in white.
    const auto pixelOf = [&](float x, float y) {
        // Goes through the editor's own mapping, so the pixel follows the view's size and scroll.
        // Rounding down picks the pixel that contains the point.
        const QPointF p = ed.mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    // A point on segment 0, clear of its keys and of the insertion marker at x = -100. The limits
    // are wider than the exact colour to leave room for blending with the view.
    const QRgb line = frame.pixel(pixelOf(-120, -80));
    EXPECT_LT(qRed(line), 40);
    EXPECT_GT(qBlue(line), 200);
    const QRgb key = frame.pixel(pixelOf(-50, -80));
    EXPECT_GT(qRed(key), 200);
    EXPECT_GT(qGreen(key), 200);
    // The editor is a local object and is destroyed before the project, so the layout has to let
    // go of it first.
    layout.setEditor(nullptr);
}

TEST(PathEdInPreview, GeneratedShapesAreDrawnOverTheView)
{
    WindowTesting::PreviewProject project;
    project.open(project.addEffect("fx"));
    Ple::Preview::Layout2Wnd& layout = project.layout();
    PathEd ed(nullptr, &layout);
    layout.setEditor(&ed);
    const auto pixelOf = [&](float x, float y) {
        const QPointF p = ed.mapFromScene(x, y);
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    struct Shot {
        const char* name;
        std::function<void()> generate;
        // Each point is the first key its generator makes: the star starts at -90 degrees on
        // radius 150, so at (0, -150).
        float x, y; // a key of the shape
    };
    const Shot shots[] = {
        {"generated_star", [&] { ed.generateStar(0, 0, 150, 60, 5, -90); }, 0, -150},
        {"generated_gear", [&] { ed.generateGear(0, 0, 150, 105, 8); }, 150, 0},
        {"generated_spiral", [&] { ed.generateSpiral(0, 0, 10, 150, 3, 0); }, 10, 0},
    };
    for (int index : {0, 1}) {
        if (auto* overlay = project.view().overlay(index)) {
            overlay->opacity = overlay->targetOpacity = 1.0f;
        }
    }
    for (const Shot& shot : shots) {
        // Generating replaces the whole path, so one editor serves all the pictures.
        shot.generate();
        project.preview().frameTick();
        const QImage frame = project.view().grabFramebuffer();
        WindowTesting::saveScreenshot(frame, CORVANE_SCREENSHOT_DIR, shot.name);
        EXPECT_GT(qBlue(frame.pixel(pixelOf(shot.x, shot.y))), 200) << shot.name;
    }
    layout.setEditor(nullptr);
}

// The path editor as the preview's editor, driven by keys on the view: the main window shown, the
// view holding the focus, the pointer away from it.
class PathEdKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.open(project.addEffect("fx"));
        layout().setEditor(&ed);
        Ple::MainWnd& wnd = project.editor().mainWnd();
        // The window is shown and made active before the view asks for the focus; without an
        // active window hasFocus() would stay false and the keys would go nowhere.
        wnd.show();
        wnd.activateWindow();
        QApplication::setActiveWindow(&wnd);
        QCursor::setPos(wnd.mapToGlobal(QPoint(-200, -200)));
        view().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(view().hasFocus());
        // Three keys on the x axis, 100 units apart. The spy already listens here, so the tests'
        // counts rely on setPath sending no signal.
        ed.setPath(UtilsTesting::makePath({{0, 0}, {100, 0}, {200, 0}}), true);
    }
    // The editor member is destroyed before the project, so the layout must drop its pointer while
    // both still exist.
    void TearDown() override { layout().setEditor(nullptr); }

    Ple::Preview::Layout2Wnd& layout() { return project.layout(); }
    Ple::Preview::View2Wnd& view() { return project.view(); }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(&view(), key, mods); }
    glm::vec2 at(uint32_t k) const { return ed.path().key(k).value; }
    std::vector<uint32_t> keys() const { return ed.selectedKeys(); }

    WindowTesting::PreviewProject project;
    // Takes the layout from project, which therefore has to be declared above it.
    PathEd ed{nullptr, &project.layout()};
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

TEST_F(PathEdKeys, CtrlLeftRightHomeAndEndSelectAKey)
{
    // The steps build on each other. With nothing selected Ctrl+Right takes key 0, and at key 2 it
    // stays there instead of wrapping round; Ctrl+Left does the same at key 0.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        uint32_t selected;
    } steps[] = {
        {Qt::Key_Right, Qt::ControlModifier, 0}, {Qt::Key_Right, Qt::ControlModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 2}, {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_Left, Qt::ControlModifier, 1},  {Qt::Key_Home, {}, 0},
        {Qt::Key_Left, Qt::ControlModifier, 0},  {Qt::Key_End, {}, 2},
    };
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_EQ(keys(), std::vector<uint32_t>{step.selected}) << step.key;
    }
    EXPECT_EQ(changed.count(), 0) << "selecting is no edit";
    EXPECT_EQ(ed.path(), UtilsTesting::makePath({{0, 0}, {100, 0}, {200, 0}}));
}

// Each arrow moves the selected keys by a tenth of the grid step, with Shift a whole step, the way
// it points on the screen, as one edit.
TEST_F(PathEdKeys, ArrowsMoveTheSelectedKeysOnTheScreenByATenthOfTheGridStepOrAStepWithShift)
{
    // Read from the editor instead of written as a number, because the grid step depends on the
    // scale of the view.
    const float step = ed.gridStep();
    key(Qt::Key_Home);
    // Home selects key 0 and this moves on to key 1, the inner key, so that a neighbour on either
    // side can be seen to stay.
    key(Qt::Key_Right, Qt::ControlModifier);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QPointF screen; // the direction on the screen
        float length;
    } moves[] = {
        {Qt::Key_Right, {}, {1, 0}, step / 10},
        {Qt::Key_Up, {}, {0, -1}, step / 10},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 1}, step},
        {Qt::Key_Left, Qt::ShiftModifier, {-1, 0}, step},
    };
    int edits = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.key);
        const glm::vec2 before = at(1);
        const QPointF shownBefore = ed.mapFromScene(before.x, before.y);
        key(move.key, move.mods);
        const glm::vec2 after = at(1);
        const QPointF shown = ed.mapFromScene(after.x, after.y) - shownBefore;
        // The length is measured in the scene, while the direction below is judged on the screen.
        // Screen y grows downwards, so Up is (0, -1) there although it raises y in the scene. A
        // positive dot product means that the key went the way the arrow points.
        EXPECT_NEAR(std::hypot(after.x - before.x, after.y - before.y), move.length, 1e-3f);
        EXPECT_GT(shown.x() * move.screen.x() + shown.y() * move.screen.y(), 0.0) << "on the screen as it points";
        EXPECT_EQ(changed.count(), ++edits) << "each move is one edit";
    }
    EXPECT_EQ(at(0), glm::vec2(0, 0));
    EXPECT_EQ(at(2), glm::vec2(200, 0));
    EXPECT_EQ(keys(), std::vector<uint32_t>{1});
    // Without a selection the arrows move nothing.
    ed.clearSelection();
    const PathEd::Path2 kept = ed.path();
    key(Qt::Key_Right);
    EXPECT_EQ(ed.path(), kept);
    EXPECT_EQ(changed.count(), edits);
}

TEST_F(PathEdKeys, InsertAddsAKeyAfterTheSelectedOneAndDeleteRemovesIt)
{
    const float step = ed.gridStep();
    // Nothing selected: a grid step on from the last key, along the last segment.
    key(Qt::Key_Insert);
    ASSERT_EQ(ed.path().numKeys(), 4u);
    // The last segment runs along +x, so the new key continues it to 200 plus one step.
    EXPECT_EQ(at(3), glm::vec2(200 + step, 0));
    EXPECT_EQ(keys(), std::vector<uint32_t>{3});
    // The first key selected: halfway to the second, on the segment.
    key(Qt::Key_Home);
    key(Qt::Key_Insert);
    ASSERT_EQ(ed.path().numKeys(), 5u);
    // The middle of (0, 0) and (100, 0). The old key 1 moves up to number 2, and the new key takes
    // over the selection.
    EXPECT_EQ(at(1), glm::vec2(50, 0));
    EXPECT_EQ(keys(), std::vector<uint32_t>{1});
    EXPECT_EQ(changed.count(), 2);
    // Removes the key just added, since it is the selected one, so number 1 is the key at (100, 0)
    // again.
    key(Qt::Key_Delete);
    EXPECT_EQ(ed.path().numKeys(), 4u);
    EXPECT_EQ(at(1), glm::vec2(100, 0));
    EXPECT_EQ(changed.count(), 3);
    // Across a gap: halfway between its keys.
    ed.setPath(UtilsTesting::makePath({{0, 0}, {100, 40}}, {Seg::broken()}), true);
    // Home selects the key before the gap. The broken segment has no curve to halve, so the new
    // key takes the mean of both ends, (50, 20).
    key(Qt::Key_Home);
    key(Qt::Key_Insert);
    ASSERT_EQ(ed.path().numKeys(), 3u);
    EXPECT_EQ(at(1), glm::vec2(50, 20));
}

// Each selection, move, insertion and removal, by keys or by the mouse, is told on the bus: the
// view's description says the selected key's number and place and what happened to it, or where a
// paste waits; the view's own line follows. Without a selected key the arrows pan the view.
TEST_F(PathEdKeys, EachSelectionMoveInsertionAndRemovalIsToldAsTheViewsDescription)
{
    QAccessibleInterface* onBus = QAccessible::queryAccessibleInterface(&view());
    ASSERT_NE(onBus, nullptr);
    // Six significant digits without trailing zeros, the form in which the description writes
    // coordinates.
    const auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 6); };
    const auto placeOf = [&](uint32_t k) { return QStringLiteral("x %1, y %2").arg(number(at(k).x), number(at(k).y)); };
    const auto clickKey = [&](uint32_t k) {
        // Rounding to a whole pixel shifts the click by less than a pixel, well inside the 8
        // pixels at which a key is hit.
        const QPointF p = ed.mapFromScene(at(k).x, at(k).y);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(qRound(p.x()), qRound(p.y())));
    };
    // The expected line is a function because it is worked out after act has run: placeOf then
    // reads the place the key has been moved to, not the one it had when the table was made.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<QString()> line;
    };
    // The steps share one path and must stay in this order: 3 keys, 4 after Insert, 3 again after
    // Delete. The paste adds two keys, one of which joins the end, and so leaves 4.
    const Step steps[] = {
        {"Home selects the first key", [&] { key(Qt::Key_Home); },
         [&] { return "Key 1 of 3 selected at " + placeOf(0); }},
        {"Ctrl+Right the next", [&] { key(Qt::Key_Right, Qt::ControlModifier); },
         [&] { return "Key 2 of 3 selected at " + placeOf(1); }},
        {"Right moves it", [&] { key(Qt::Key_Right); }, [&] { return "Key 2 of 3 moved to " + placeOf(1); }},
        {"Insert adds one after it", [&] { key(Qt::Key_Insert); }, [&] { return "Key 3 of 4 added at " + placeOf(2); }},
        {"Return places it by its dialog",
         [&] {
             // The answer is queued before the key press because the dialog blocks inside that
             // press, and nothing after it runs until the dialog closes.
             PropertiesTesting::ModalAnswers answers;
             answers.push([](QWidget* modal) {
                 auto* x = modal->findChild<QDoubleSpinBox*>("keyX");
                 ASSERT_NE(x, nullptr);
                 QApplication::setActiveWindow(modal);
                 QTest::keyClicks(x, "150");
                 QTest::keyClick(x, Qt::Key_Return);
             });
             key(Qt::Key_Return);
         },
         [&] { return "Key 3 of 4 moved to " + placeOf(2); }},
        {"Delete removes it", [&] { key(Qt::Key_Delete); },
         [] { return QStringLiteral("Removed 1 key: 3 keys, none selected"); }},
        {"a click selects a key", [&] { clickKey(2); }, [&] { return "Key 3 of 3 selected at " + placeOf(2); }},
        {"Ctrl+A selects them all", [&] { ed.selectAllAction()->trigger(); },
         [&] { return "Key 1 (and 2 more) of 3 selected at " + placeOf(0); }},
        {"Ctrl+C and Ctrl+V start a paste of two keys",
         [&] {
             key(Qt::Key_Home);
             // Adds key 1 to the one chosen by Home, so two keys are copied. Key 0 stays in the
             // selection, and the paste starts before it.
             ed.selectKey(1);
             key(Qt::Key_C, Qt::ControlModifier);
             key(Qt::Key_V, Qt::ControlModifier);
         },
         [] {
             return QStringLiteral("Pasting 2 keys at the start of the path: Return places them, Home and End take "
                                   "them to an end, Escape cancels");
         }},
        {"End takes the paste to the end", [&] { key(Qt::Key_End); },
         [] {
             return QStringLiteral("Pasting 2 keys at the end of the path: Return places them, Home and End take "
                                   "them to an end, Escape cancels");
         }},
        // The first pasted key joins the end.
        {"Return places it", [&] { key(Qt::Key_Return); },
         [&] { return "Key 3 (and 1 more) of 4 added at " + placeOf(2); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A new recorder for each step, so that an announcement from an earlier step cannot pass
        // for this one.
        WidgetTesting::BusRecorder bus;
        step.act();
        const QStringList lines = onBus->text(QAccessible::Description).split('\n');
        // The description holds the editor's line and the view's own line. Stopping here keeps
        // lines[0] and lines[1] within the list.
        ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
        EXPECT_EQ(lines[0], step.line());
        EXPECT_TRUE(lines[1].startsWith("Zoom 100%")) << "the view's own line follows";
        EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view")) << bus.dump().toStdString();
    }
    // No key selected: the arrows are the view's.
    ed.clearSelection();
    // Compared after the key press: the same arrow that moves a selected key must now shift the
    // centre and leave the path alone.
    const glm::vec2 centre = layout().viewCenter();
    const PathEd::Path2 kept = ed.path();
    key(Qt::Key_Right);
    EXPECT_EQ(ed.path(), kept);
    EXPECT_GT(layout().viewCenter().x, centre.x) << "Right panned the view";
}

// Return opens the dialog of the selected key's position: its fields named by their labels, typed
// into by keys, Return takes them as one edit, Escape leaves the key.
TEST_F(PathEdKeys, ReturnEditsTheSelectedKeysPositionInADialog)
{
    PropertiesTesting::ModalAnswers answers;
    QStringList names;
    // Builds an answer that fills both fields and closes the dialog with the given key, Return to
    // accept or Escape to give up. It also collects the fields' accessible names, so names has to
    // outlive the queued answers.
    const auto type = [&names](const QString& x, const QString& y, Qt::Key close) {
        return [&names, x, y, close](QWidget* modal) {
            auto* fieldX = modal->findChild<QDoubleSpinBox*>("keyX");
            auto* fieldY = modal->findChild<QDoubleSpinBox*>("keyY");
            ASSERT_TRUE(fieldX && fieldY);
            names << QAccessible::queryAccessibleInterface(fieldX)->text(QAccessible::Name)
                  << QAccessible::queryAccessibleInterface(fieldY)->text(QAccessible::Name);
            // Makes the dialog the active window, so that its focus and the Tab order work as they
            // do for a user.
            QApplication::setActiveWindow(modal);
            EXPECT_EQ(modal->focusWidget(), fieldX) << "the dialog opens in X, its value selected";
            QTest::keyClicks(fieldX, x);
            QTest::keyClick(fieldX, Qt::Key_Tab);
            EXPECT_EQ(modal->focusWidget(), fieldY);
            // X opens with its text selected and typing replaces it. In Y the old text is selected
            // by hand first, so the result does not depend on what Tab selects.
            QTest::keyClick(fieldY, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(fieldY, y);
            QTest::keyClick(fieldY, close);
        };
    };
    key(Qt::Key_Return);
    EXPECT_EQ(answers.seen.size(), 0u) << "no key selected";
    key(Qt::Key_End);
    // End selects key 2 and this steps back to key 1, the key both dialogs then edit.
    key(Qt::Key_Left, Qt::ControlModifier);
    answers.push(type("25", "-5", Qt::Key_Return));
    key(Qt::Key_Return);
    EXPECT_EQ(at(1), glm::vec2(25, -5));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names, (QStringList{"X:", "Y:"}));
    // Values that differ from the stored ones, so an Escape that still wrote them would show in
    // the place and in the count.
    answers.push(type("70", "70", Qt::Key_Escape));
    key(Qt::Key_Return);
    EXPECT_EQ(at(1), glm::vec2(25, -5));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(answers.unanswered.isEmpty());
}

// Ctrl+V starts the paste at the selected key (the first key: before it; an inner one: into its
// segment), Home and End take the keys to the start or the end, Return places them as one edit and
// selects them, Escape cancels; F1 shows the help, keys included, as its button does.
TEST_F(PathEdKeys, ThePasteIsPlacedByKeysAndF1ShowsTheHelp)
{
    using Place = Ple::Preview::PathEdStates::PasteTarget;
    key(Qt::Key_Home);
    ed.selectKey(1);
    // Copied once for the whole test: the loop replaces the path in each pass, and the copied keys
    // stay available.
    key(Qt::Key_C, Qt::ControlModifier);
    // The key in choose sets the selection, and with it where Ctrl+V starts; moves are pressed
    // while the paste is waiting. In the last two cases they take it to the opposite end, so the
    // place cannot come from the selection alone.
    const struct {
        const char* name;
        Qt::Key choose;
        std::vector<Qt::Key> moves;
        Place::EnumPlace place;
    } cases[] = {
        {"the first key: before it", Qt::Key_Home, {}, Place::AtStart},
        {"the last key: after it", Qt::Key_End, {}, Place::AtEnd},
        {"Home takes them to the start", Qt::Key_End, {Qt::Key_Home}, Place::AtStart},
        {"End takes them to the end", Qt::Key_Home, {Qt::Key_End}, Place::AtEnd},
    };
    int edits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ed.setPath(UtilsTesting::makePath({{0, 0}, {100, 0}, {200, 0}}), true);
        key(c.choose);
        key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(ed.isPasting());
        for (const Qt::Key move : c.moves) {
            key(move);
        }
        ASSERT_TRUE(ed.pasteTarget().has_value());
        EXPECT_EQ(ed.pasteTarget()->place, c.place);
        EXPECT_EQ(ed.path().numKeys(), 3u) << "nothing changes before Return";
        key(Qt::Key_Return);
        EXPECT_FALSE(ed.isPasting());
        // Three keys plus two pasted ones, less the one that is joined: 3 + 2 - 1 = 4.
        EXPECT_EQ(ed.path().numKeys(), 4u) << "the first pasted key joins the end";
        EXPECT_EQ(changed.count(), ++edits);
        EXPECT_EQ(ed.selectedKeyCount(), 2u) << "the pasted keys are selected";
    }
    // An inner key: into the segment after it.
    ed.setPath(UtilsTesting::makePath({{0, 0}, {100, 0}, {200, 0}}), true);
    key(Qt::Key_Home);
    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(ed.pasteTarget().has_value());
    EXPECT_EQ(ed.pasteTarget()->place, Place::OnSegment);
    // Key 1 starts the segment from x = 100 to 200, and the paste waits at its middle, x = 150.
    EXPECT_EQ(ed.pasteTarget()->point, glm::vec2(150, 0));
    key(Qt::Key_Escape);
    EXPECT_FALSE(ed.isPasting());
    EXPECT_EQ(ed.path(), UtilsTesting::makePath({{0, 0}, {100, 0}, {200, 0}}));
    // Neither starting nor cancelling a paste is an edit, so the count is the one the loop ended
    // with.
    EXPECT_EQ(changed.count(), edits);

    PropertiesTesting::ModalAnswers answers;
    // Queued before F1, since the help box blocks until it is answered.
    answers.push(PropertiesTesting::ModalAnswers::press(QMessageBox::Ok));
    key(Qt::Key_F1);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Path Editor help");
    EXPECT_TRUE(answers.seen[0].text.contains("<b>Insert</b>: Add a key after the selected one."));
    EXPECT_TRUE(answers.unanswered.isEmpty());
}

} // namespace PathEdGlTests

// ---- Path blocks' editors ----
// The path blocks' editors in the main window with the real preview: their rows, the path editor
// they put over the preview, one commit per finished drag, revert, outside changes and the end of
// the edit. Both kinds run every test.

namespace PathBlockEdsTests {

using Ple::Preview::PathEd;

// Ties a block type to its editor and to the two things in which their rows differ: the highest
// subdivision number, and whether the row's tool tip explains it. A test reads these from
// TypeParam, so another kind of path block needs just one more alias in Kinds.
template <typename Block, typename Editor, int MaxSubdiv, bool Described>
struct Kind {
    using BlockType = Block;
    using EditorType = Editor;
    static constexpr int maxSubdiv = MaxSubdiv;
    static constexpr bool described = Described;
};
using FuncKind = Kind<Plm::BlockFuncPath, Ple::Be::FuncPath, 2147483647, true>;
using TermKind = Kind<Plm::BlockTermPath, Ple::Be::TermPath, 1024, false>;

// SetUp puts one block into the main window and points the preview at its effect; start() then
// opens the block's editor. Keeping them apart lets a test change the block before the edit
// begins. The editor is declared last and so is destroyed first, while the accessor and the window
// it uses still exist.
template <typename K>
class PathBlockEdTest : public ::testing::Test {
protected:
    using Block = typename K::BlockType;
    using Editor = typename K::EditorType;

    void SetUp() override
    {
        block = &window.add(Block::create());
        preview = dynamic_cast<Ple::PreviewWnd*>(window.mainWnd().previewWnd());
        ASSERT_NE(preview, nullptr);
        // The preview has to show the effect before the layout is fetched below; the update and
        // the event loop give it the chance to do so.
        preview->setCurrentResource(&window.project(), window.effectPath());
        window.mainWnd().updateAllWindows();
        BeTest::processEvents();
        layout = preview->layoutWnd()->asLayout2Wnd();
    }

    void start()
    {
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), block->id());
        // Made through the preview's table of rows, as the program does it, so this also checks
        // that the block is registered there. If another type came back, the cast would give null
        // and the next line would stop.
        editor.reset(dynamic_cast<Editor*>(Ple::Be::createEditor(Ple::Preview::blockEditorRows(), nullptr,
                                                                 &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the preview's row makes the path block's editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->pathEditor(), nullptr);
        // Drops what opening the editor logged, so that the commit counts cover just the test's
        // own actions.
        window.log.clear();
    }
    // Asks the accessor each time instead of keeping the pointer from SetUp, so the tests read the
    // block that is in the document now. The result is null if it is no longer a block of this
    // type.
    Block* current() const { return dynamic_cast<Block*>(accessor->block()); }
    PathEd& pathEd() const { return *editor->pathEditor(); }
    QtProperty* row(const QString& name) const { return PreviewEditorsTesting::row(window.browser(), name); }
    void mouse(int type, QPointF pos)
    {
        // The event carries the address of the local pos, which is enough because the state
        // machine is called at once. The position goes in directly as scene coordinates, without
        // passing through the view.
        const EditorFsm::EventMouse event{&pos, false, false, type};
        pathEd().fsm()->eventMouse(event);
    }
    // Drags key 1 of the default path, at (200, 200), by (30, -20).
    void dragKey()
    {
        mouse(EditorFsm::MouseLeftPress, {200, 200});
        // Two moves, as in a real drag: one that leaves the pressed point and one that reaches the
        // target.
        mouse(EditorFsm::MouseMove, {215, 190});
        mouse(EditorFsm::MouseMove, {230, 180});
        mouse(EditorFsm::MouseLeftRelease, {230, 180});
        // Lets the commit and the refresh it causes run before the test looks at the results.
        BeTest::processEvents();
    }

    BeTest::EditorWindow window{PreviewEditorsTesting::previewTools()};
    Block* block = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Editor> editor;
};

using Kinds = ::testing::Types<FuncKind, TermKind>;
// Runs every TYPED_TEST below once for each kind, with the kind as TypeParam.
TYPED_TEST_SUITE(PathBlockEdTest, Kinds);

TYPED_TEST(PathBlockEdTest, TheRowsAndThePathEditorOverThePreviewFollowTheBlock)
{
    this->start();
    QtProperty* path = this->row("Path");
    QtProperty* subdiv = this->row("Bezier subdiv.");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(subdiv, nullptr);
    EXPECT_EQ(this->editor->pathRow(), path);
    EXPECT_EQ(this->window.browser().properties().size(), 2);
    EXPECT_EQ(this->window.browser().intManager()->minimum(subdiv), 1);
    EXPECT_EQ(this->window.browser().intManager()->maximum(subdiv), TypeParam::maxSubdiv);
    EXPECT_EQ(subdiv->descriptionToolTip().contains("split in this number of linear segments"), TypeParam::described);
    EXPECT_EQ(this->layout->editor(), &this->pathEd()) << "the path editor is the preview's active editor";
    EXPECT_EQ(this->pathEd().path(), TypeParam::BlockType::defaultPath());

    // 0 lies below the row's minimum of 1, and a valid 7 follows at once. What the block must hold
    // after the events is the last value.
    this->window.browser().intManager()->setValue(subdiv, 0);
    this->window.browser().intManager()->setValue(subdiv, 7);
    BeTest::processEvents();
    EXPECT_EQ(this->current()->subdiv(), 7u);
}

TYPED_TEST(PathBlockEdTest, OneDragIsOneCommitAndTheRowRevertsIt)
{
    this->start();
    this->dragKey();
    EXPECT_EQ(this->window.count("commit"), 1u);
    ASSERT_NE(this->current(), nullptr);
    EXPECT_TRUE(this->current()->pathProp().hasOverride());
    // The default key at (200, 200) moved by (30, -20).
    EXPECT_EQ(this->current()->path().key(1).value, glm::vec2(230, 180));
    EXPECT_EQ(this->pathEd().selectedKeys(), (std::vector<uint32_t>{1})) << "the refresh keeps the selection";

    this->preview->frameTick();
    WindowTesting::saveScreenshot(this->layout->view()->grabFramebuffer(), CORVANE_SCREENSHOT_DIR,
                                  QStringLiteral("path_block_edited_") + QString::fromStdString(TypeParam::BlockType::staticFactoryName().text()));

    // Clears the commit of the drag, so the count below belongs to the revert alone.
    this->window.log.clear();
    this->editor->onPropertyIconClicked(this->editor->pathRow());
    BeTest::processEvents();
    EXPECT_EQ(this->window.count("commit"), 1u) << "the revert is one commit";
    EXPECT_FALSE(this->current()->pathProp().hasOverride());
    EXPECT_EQ(this->pathEd().path(), TypeParam::BlockType::defaultPath()) << "the path editor shows the default";
}

TYPED_TEST(PathBlockEdTest, AnOutsideChangeReachesThePathEditorWithItsSelection)
{
    this->start();
    this->pathEd().selectKey(0);
    Path<glm::vec2> changed = TypeParam::BlockType::defaultPath();
    // The new key goes at the end, so key 0 keeps its number and its selection stays meaningful.
    changed.pushBackLinear({false, {400, 0}});
    this->current()->setPath(changed);
    // The block was changed behind the editor's back; this is the step that tells the windows to
    // read it again.
    this->window.mainWnd().updateAllWindows();
    BeTest::processEvents();
    EXPECT_EQ(this->pathEd().path(), changed);
    EXPECT_EQ(this->pathEd().selectedKeys(), (std::vector<uint32_t>{0}));
}

TYPED_TEST(PathBlockEdTest, FinishingTheEditRemovesThePathEditorFromThePreview)
{
    this->start();
    // A guarded pointer turns null when its object is deleted, which is how the test sees the
    // deletion without touching freed memory.
    QPointer<PathEd> ed = this->editor->pathEditor();
    this->editor->finishEdit();
    // Carries out deletions that were put off with deleteLater; without it the path editor could
    // still be alive at the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(this->editor->pathEditor(), nullptr);
    EXPECT_TRUE(ed.isNull());
    EXPECT_EQ(this->layout->editor(), nullptr);
}

} // namespace PathBlockEdsTests

// ---- Particles editor ----
// The particles editor in the real preview: the gizmo's cross moves, its ring rotates and its
// arm ends drag another effect of the scene through the layout's overrides, one commit per gesture.

namespace ViewPartEdTests {

using Ple::Preview::ViewPartEd;

// Edits one particle object that starts at the origin without a turn. Its depth of 5 is
// deliberately not zero, so a gesture that lost the stored z would be noticed.
class ViewPartEdTest : public ViewEdsTesting::EditedObjectFixture<ViewPartEd> {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        edit(std::make_unique<Plm::Preview2::SceneParticles>("other.cvfx"), glm::vec3(0.0f, 0.0f, 5.0f));
    }
};

TEST_F(ViewPartEdTest, PressesOnTheCrossRingAndArmEndsStartTheirGestures)
{
    enum Gesture { None, Moves, Rotates, Drags };
    struct Case {
        QPointF at;
        Gesture gesture;
    };
    // At 100 % one scene unit is one pixel.
    const Case cases[] = {
        {{30, 4}, Moves},   {{4, -38}, Moves},   {{0, 0}, Moves},     {{41, 3}, Rotates},  {{28, 28}, Rotates},
        {{-32, -25}, Rotates}, {{56, 0}, Drags}, {{0, -58}, Drags},   {{-54, 1}, Drags},   {{20, 20}, None},
        {{30, 7}, None},    {{70, 0}, None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ed->hitMoveCross(c.at), c.gesture == Moves) << c.at.x() << ", " << c.at.y();
        // The areas are tried in the order cross, ring, arm ends, and a later one counts when the
        // earlier ones did not match.
        EXPECT_EQ(!ed->hitMoveCross(c.at) && ed->hitRotateRing(c.at), c.gesture == Rotates) << c.at.x() << ", " << c.at.y();
        EXPECT_EQ(!ed->hitMoveCross(c.at) && !ed->hitRotateRing(c.at) && ed->hitDragEnds(c.at), c.gesture == Drags)
            << c.at.x() << ", " << c.at.y();
    }
    // The cross turns with the object.
    object().setRotation(90.0f);
    EXPECT_TRUE(ed->hitMoveCross(QPointF(4, 30)));
    EXPECT_TRUE(ed->hitDragEnds(QPointF(0, 55)));
    EXPECT_FALSE(ed->hitMoveCross(QPointF(30, 7)));
}

TEST_F(ViewPartEdTest, EachGestureWritesOnceAndKeepsTheStoredZ)
{
    // A move by (60, -30).
    drag(*ed, {30, 0}, {90, -30});
    EXPECT_EQ(object().position(), glm::vec3(60.0f, -30.0f, 5.0f));
    EXPECT_EQ(commits->count(), 1);
    EXPECT_FALSE(ed->isBusy());

    // The ring, grabbed at 45 degrees and released at 135.
    object().setPosition(glm::vec3(0.0f, 0.0f, 5.0f));
    // The model was changed directly, so the layout has to read it again before the next drag
    // starts from it.
    layout().syncScene();
    drag(*ed, {28.28, 28.28}, {-28.28, 28.28});
    EXPECT_NEAR(object().rotation(), 90.0f, 0.2f);
    EXPECT_EQ(commits->count(), 2);

    // Past a full turn the rotation is stored within [0, 360): 350 + 90 gives 80.
    object().setRotation(350.0f);
    layout().syncScene();
    const float r = 350.0f / 57.29578f;
    // The point (28.28, 28.28) of the unturned ring, rotated by 350 degrees. The release point
    // (-y, x) is the same one a quarter turn on.
    const QPointF grab(std::cos(r) * 28.28 - std::sin(r) * 28.28, std::sin(r) * 28.28 + std::cos(r) * 28.28);
    drag(*ed, grab, QPointF(-grab.y(), grab.x()));
    EXPECT_NEAR(object().rotation(), 80.0f, 0.5f);

    // The arm end on +x drags the object behind the mouse at the grab distance; the stored z stays.
    object().setRotation(0.0f);
    object().setPosition(glm::vec3(0.0f, 0.0f, 5.0f));
    layout().syncScene();
    const int before = commits->count();
    // The grabbed end is 50 units from the centre. With the mouse at x = 150 the object follows at
    // that distance and ends at 100.
    drag(*ed, {50, 0}, {150, 0});
    EXPECT_NEAR(object().position().x, 100.0f, 0.5f);
    EXPECT_NEAR(object().position().y, 0.0f, 0.5f);
    EXPECT_EQ(object().position().z, 5.0f);
    EXPECT_EQ(commits->count(), before + 1);
}

TEST_F(ViewPartEdTest, ADragOntoTheCentreKeepsThePreviousPosition)
{
    // The object on the scene point the editor reads for a view pixel, so that the mouse can
    // land exactly on its centre.
    const QPoint origin = pixel(*ed, {0, 0});
    const QPointF c = ed->mapToScene(origin);
    object().setPosition(glm::vec3(c.x(), c.y(), 5.0f));
    layout().syncScene();
    const QPoint right(1, 0); // one scene unit at 100 %
    // Makes sure that whole pixels are whole scene units here; the rest of the test needs the
    // mouse to land on the centre exactly.
    ASSERT_EQ(ed->mapToScene(origin + right * 10), c + QPointF(10, 0));

    QTest::mousePress(&view(), Qt::LeftButton, {}, origin + right * 50);
    move(origin + right * 60); // the drag starts
    move(origin + right * 70); // trailing 50 units behind: the centre at +20
    // Read from the layout, since during a gesture the new place is there while the model still
    // holds the old one.
    const glm::vec3 before = layout().objectPosition(id);
    ASSERT_NEAR(before.x, c.x() + 20, 1e-3);
    // The mouse right on the object's shown centre: no direction to trail along.
    move(origin + right * 20);
    const glm::vec3 after = layout().objectPosition(id);
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y));
    EXPECT_EQ(glm::vec2(after), glm::vec2(before));
    EXPECT_TRUE(std::isfinite(layout().objectRotation(id)));
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, origin + right * 20);
    // The release stores the last usable place, and the depth of 5 with it.
    EXPECT_EQ(glm::vec2(object().position()), glm::vec2(before));
    EXPECT_EQ(object().position().z, 5.0f);
}

TEST_F(ViewPartEdTest, ShortPressesRightPressesAndTheMagnetWriteNothing)
{
    // Under 2 pixels is a click.
    drag(*ed, {30, 0}, {31, 0});
    EXPECT_EQ(object().position(), glm::vec3(0.0f, 0.0f, 5.0f));

    // A right press cancels a move, a rotation and a drag.
    for (const QPointF& from : {QPointF(30, 0), QPointF(28, 28), QPointF(55, 0)}) {
        QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, from));
        move(pixel(*ed, from + QPointF(20, 30)));
        move(pixel(*ed, from + QPointF(40, 60)));
        EXPECT_TRUE(ed->isBusy());
        QTest::mousePress(&view(), Qt::RightButton, {}, pixel(*ed, from + QPointF(40, 60)));
        QTest::mouseRelease(&view(), Qt::RightButton, {}, pixel(*ed, from + QPointF(40, 60)));
        // The left button comes up after the gesture was cancelled, and this late release must not
        // commit it after all.
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, from + QPointF(40, 60)));
        EXPECT_FALSE(ed->isBusy());
        EXPECT_EQ(layout().objectPosition(id), glm::vec3(0.0f, 0.0f, 5.0f));
        EXPECT_EQ(layout().objectRotation(id), 0.0f);
    }

    // "Magnet location" locks the place: a finished move shows, then falls back, and commits nothing.
    ed->magnetAction()->trigger();
    EXPECT_TRUE(object().isLocked());
    EXPECT_TRUE(ed->magnetAction()->isChecked());
    // A count of one also shows that the short press and the three cancelled gestures above
    // committed nothing.
    EXPECT_EQ(commits->count(), 1) << "the magnet itself";
    drag(*ed, {30, 0}, {90, 40});
    // The model never took the drag, and the layout's own place is dropped as well, so both read
    // the old position.
    EXPECT_EQ(object().position(), glm::vec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(layout().objectPosition(id), glm::vec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(commits->count(), 1);
}

TEST_F(ViewPartEdTest, TheToolBarActionsResetAndCommitOnce)
{
    QToolBar* row = layout().toolBars()->leftToolBar();
    EXPECT_TRUE(row->actions().contains(ed->magnetAction()));
    EXPECT_TRUE(row->actions().contains(ed->zeroPositionAction()));
    EXPECT_EQ(ed->magnetAction()->text(), "Magnet location");
    EXPECT_EQ(ed->zeroPositionAction()->text(), "Make zero position");
    EXPECT_EQ(ed->zeroRotationAction()->text(), "Make zero rotation");

    // The lock stops drags but not these two actions, which still write to a locked object.
    object().setLocked(true);
    object().setPosition(glm::vec3(10.0f, 20.0f, 5.0f));
    object().setRotation(30.0f);
    ed->zeroPositionAction()->trigger();
    // All three coordinates become zero, the depth too, whereas the gestures keep it.
    EXPECT_EQ(object().position(), glm::vec3(0.0f));
    ed->zeroRotationAction()->trigger();
    EXPECT_EQ(object().rotation(), 0.0f);
    EXPECT_EQ(commits->count(), 2);

    layout().setEditor(nullptr);
    EXPECT_FALSE(row->actions().contains(ed->magnetAction()));
}

TEST_F(ViewPartEdTest, SnappingPutsEachAxisOnAGridLineWithinAFifthOfAStep)
{
    layout().setShowGrid(true);
    // Each axis is handled on its own. A fifth of the step is 20 units: x is 7 away from the line
    // at 100 and jumps to it, while y is 37 away from 0 and stays.
    layout().setSnapToGrid(true);
    // The grid step is 100 at this scale: 93 snaps to 100, 37 stays.
    drag(*ed, {0, 0}, {93, 37});
    EXPECT_EQ(object().position(), glm::vec3(100.0f, 37.0f, 5.0f));
}

TEST_F(ViewPartEdTest, TheGizmoFollowsTheObjectAndAVanishedObjectShowsAndTakesNothing)
{
    layout().setBackgroundColor(qRgb(0, 0, 0));
    // Searches five by five pixels for a bright red channel, so that a thin line drawn a pixel off
    // its computed place is still found. The black background set above keeps the view itself from
    // matching.
    const auto drawn = [](const QImage& image, const QPoint& at) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QRgb c = image.pixel(at + QPoint(dx, dy));
                if (qRed(c) > 200) {
                    return true;
                }
            }
        }
        return false;
    };
    const QImage before = frame();
    WindowTesting::saveScreenshot(before, CORVANE_SCREENSHOT_DIR, "particles_selected");
    EXPECT_TRUE(drawn(before, pixel(*ed, {28.28, 28.28}))) << "the ring";

    // Moves the centre to (120, 100), so the ring's point at 45 degrees goes to (148.28, 128.28).
    drag(*ed, {30, 0}, {150, 100});
    const QImage after = frame();
    WindowTesting::saveScreenshot(after, CORVANE_SCREENSHOT_DIR, "particles_moved");
    EXPECT_TRUE(drawn(after, pixel(*ed, {148.28, 128.28})));
    // Looks at the opposite side of the old ring, which the moved gizmo does not reach.
    EXPECT_FALSE(drawn(after, pixel(*ed, {-28.28, -28.28})));

    // Gone (undo, reload): nothing drawn, no press taken, nothing written.
    QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, {150, 100}));
    move(pixel(*ed, {200, 120}));
    EXPECT_TRUE(ed->isBusy());
    // The object disappears while its drag is still running. The release then has to end the
    // gesture without writing, which leaves the commit count at the one from the first drag.
    scene().removeObject(id);
    layout().syncScene();
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, {200, 120}));
    EXPECT_FALSE(ed->isBusy());
    EXPECT_EQ(commits->count(), 1);
    EXPECT_FALSE(ed->hitMoveCross(QPointF(150, 100)));
    const QImage gone = frame();
    EXPECT_FALSE(drawn(gone, pixel(*ed, {148.28, 128.28})));
    QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, {150, 100}));
    EXPECT_FALSE(ed->isBusy());
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, {150, 100}));
    // The action stays in reach after the object has gone, and must do nothing then.
    ed->zeroPositionAction()->trigger();
    EXPECT_EQ(commits->count(), 1);
}

} // namespace ViewPartEdTests

// ---- Picture editor ----
// The picture editor in the real preview: the mouse moves, resizes and rotates a picture through
// the layout's overrides and commits once per gesture; the view shows the result.

namespace ViewPicEdTests {

using Ple::Preview::ViewPicEd;
using namespace Ple::Preview::ViewPicEdStates;

// Edits one picture of 200 by 100 units centred on the origin, at a depth of 3 that the gestures
// have to keep. The size is given directly because its file does not exist.
class ViewPicEdTest : public ViewEdsTesting::EditedObjectFixture<ViewPicEd> {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        edit(std::make_unique<Plm::Preview2::ScenePicture>("missing.png", glm::vec2(200.0f, 100.0f)),
             glm::vec3(0.0f, 0.0f, 3.0f));
    }

    glm::vec2 size() { return object().asPicture()->size(); }
};

// The mouse lands on whole pixels and one pixel is one unit at this scale, so a dragged edge may
// be off by about half a unit.
void expectWithinAPixel(const glm::vec2& actual, const glm::vec2& expected, const std::string& what, float tolerance = 0.6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

TEST_F(ViewPicEdTest, PressesPickTheHandleTheRotateZoneOrTheBody)
{
    struct Case {
        QPointF at;
        int handle; // -1: none
        bool rotate;
        bool inside;
    };
    // The picture spans x -100..100 and y -50..50; a handle reaches 8 pixels, the rotate zone 20
    // pixels around each corner beyond them.
    const Case cases[] = {
        {{105, 0}, MaxX, false, false},      {{-105, 0}, MinX, false, false},     {{0, 55}, MaxY, false, false},
        {{0, -55}, MinY, false, false},      {{-104, -54}, MinXMinY, false, false}, {{104, -54}, MaxXMinY, false, false},
        {{104, 54}, MaxXMaxY, false, false}, {{-104, 54}, MinXMaxY, false, false}, {{109, 50}, -1, true, false},
        {{115, 60}, -1, true, false},        {{109, 0}, -1, false, false},        {{0, 0}, -1, false, true},
        {{125, 70}, -1, false, false},       {{95, 0}, MaxX, false, true},
    };
    for (const Case& c : cases) {
        const auto handle = ed->resizeHandleAt(c.at);
        EXPECT_EQ(handle ? static_cast<int>(*handle) : -1, c.handle) << c.at.x() << ", " << c.at.y();
        EXPECT_EQ(ed->isInRotateZone(c.at), c.rotate) << c.at.x() << ", " << c.at.y();
        EXPECT_EQ(ed->containsPoint(c.at), c.inside) << c.at.x() << ", " << c.at.y();
    }
    // On a tiny picture every handle overlaps: the MinXMinY corner wins.
    object().asPicture()->setSize(glm::vec2(4.0f, 4.0f));
    EXPECT_EQ(ed->resizeHandleAt(QPointF(0, 0)), MinXMinY);
}

TEST_F(ViewPicEdTest, TheHandlesResizeAndKeepTheOppositeEdgesAndShiftKeepsTheAspect)
{
    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
        Qt::KeyboardModifiers modifiers;
        float rotation;
        glm::vec2 size;
        glm::vec2 position;
    };
    // The mouse's way changes the size, and half of it moves the centre, so the opposite edge
    // stays: MaxX pulled by 50 gives a width of 250 and the centre at 25. With Shift one factor
    // scales both sides: MinY pulled by 50 makes the height 150, a factor of 1.5, and the width
    // 300; the centre goes to x = 50, which holds the left edge at -100.
    const Case cases[] = {
        {"MaxX", {104, 0}, {154, 30}, Qt::NoModifier, 0, {250, 100}, {25, 0}},
        {"MinX", {-104, 0}, {-64, 0}, Qt::NoModifier, 0, {160, 100}, {20, 0}},
        {"MaxY", {0, 54}, {0, 74}, Qt::NoModifier, 0, {200, 120}, {0, 10}},
        {"MinY", {0, -54}, {30, -34}, Qt::NoModifier, 0, {200, 80}, {0, 10}},
        {"MaxXMaxY", {104, 54}, {124, 64}, Qt::NoModifier, 0, {220, 110}, {10, 5}},
        {"MinXMinY", {-104, -54}, {-124, -64}, Qt::NoModifier, 0, {220, 110}, {-10, -5}},
        {"MaxXMaxY with Shift", {104, 54}, {204, 54}, Qt::ShiftModifier, 0, {300, 150}, {50, 25}},
        {"MinY with Shift", {0, -54}, {0, -104}, Qt::ShiftModifier, 0, {300, 150}, {50, -25}},
        // Turned by 90 degrees the MaxX side points up the scene's y axis; the MinX edge stays.
        {"MaxX turned", {0, 104}, {0, 154}, Qt::NoModifier, 90, {250, 100}, {0, 25}},
    };
    for (const Case& c : cases) {
        // Puts the picture back before each case, turned as the case asks, so that no result
        // carries over.
        object().setPosition(glm::vec3(0.0f, 0.0f, 3.0f));
        object().setRotation(c.rotation);
        object().asPicture()->setSize(glm::vec2(200.0f, 100.0f));
        layout().syncScene();
        const int before = commits->count();
        drag(*ed, c.from, c.to, c.modifiers);
        expectWithinAPixel(size(), c.size, c.name);
        expectWithinAPixel(glm::vec2(object().position()), c.position, c.name);
        EXPECT_EQ(object().position().z, 3.0f) << c.name;
        EXPECT_EQ(commits->count(), before + 1) << c.name;
        EXPECT_FALSE(ed->isBusy()) << c.name;
    }
}

TEST_F(ViewPicEdTest, ShiftPressedDuringAResizeAppliesTheAspectAtOnce)
{
    QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, {104, 54}));
    QTest::mouseMove(&view(), pixel(*ed, {154, 64}));
    QTest::mouseMove(&view(), pixel(*ed, {204, 64}));
    // The corner went 100 to the right and 10 up: 200 + 100 by 100 + 10.
    expectWithinAPixel(layout().objectSize(id), {300, 110}, "free");
    // No mouse move follows, so the editor has to work out the size again from the key alone. The
    // larger factor is used, 300 / 200 = 1.5, and makes the height 150.
    QTest::keyPress(&view(), Qt::Key_Shift);
    expectWithinAPixel(layout().objectSize(id), {300, 150}, "Shift pressed");
    QTest::keyRelease(&view(), Qt::Key_Shift);
    expectWithinAPixel(layout().objectSize(id), {300, 110}, "Shift released");
    EXPECT_EQ(size(), glm::vec2(200, 100)) << "the model waits for the release";
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, {204, 64}));
    expectWithinAPixel(size(), {300, 110}, "released");
}

TEST_F(ViewPicEdTest, TheRotateZoneTurnsThePictureAndShiftSnapsTo15Degrees)
{
    // From the direction of the MaxXMaxY corner (about 26.6 degrees) to straight up: 63.4 degrees.
    drag(*ed, {110, 55}, {0, 120});
    EXPECT_NEAR(object().rotation(), 63.43f, 0.5f);
    EXPECT_EQ(commits->count(), 1);
    EXPECT_EQ(layout().objectRotation(id), object().rotation()) << "the override is gone";

    object().setRotation(0.0f);
    layout().syncScene();
    // The same turn of 63.4 degrees, which is nearest to 60 among the multiples of 15.
    drag(*ed, {110, 55}, {0, 120}, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(object().rotation(), 60.0f);

    // Through the opposite direction the turn goes on, without a jump of a full turn.
    object().setRotation(150.0f);
    layout().syncScene();
    const float r = 150.0f / 57.29578f;
    // The point (110, 50) of the unturned picture, 10 units beyond its corner, rotated by 150
    // degrees.
    const QPointF grab(std::cos(r) * 100 - std::sin(r) * 50 + 10 * std::cos(r), std::sin(r) * 100 + std::cos(r) * 50 + 10 * std::sin(r));
    ASSERT_TRUE(ed->isInRotateZone(grab));
    const float grabAngle = std::atan2(grab.y(), grab.x()) * 57.29578f;
    // The grab lies at about 174.4 degrees and the target at 194.4, past 180, where atan2 jumps to
    // negative angles. The turn must still count as +20 and end at 170, not as -340.
    const float to = (grabAngle + 20.0f) / 57.29578f;
    drag(*ed, grab, QPointF(150 * std::cos(to), 150 * std::sin(to)));
    EXPECT_NEAR(object().rotation(), 170.0f, 0.5f);
}

TEST_F(ViewPicEdTest, AMoveStartsAfter8UnitsSnapsItsRectangleAndKeepsZ)
{
    // The way is about 7.1 units, still under the 8 at which a move begins.
    drag(*ed, {0, 0}, {5, 5});
    EXPECT_EQ(object().position(), glm::vec3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(commits->count(), 0) << "a press that never moved commits nothing";

    drag(*ed, {0, 0}, {40, -20});
    EXPECT_EQ(object().position(), glm::vec3(40.0f, -20.0f, 3.0f));
    EXPECT_EQ(commits->count(), 1);

    // With the grid on, the unrotated rectangle's edge lands on a line (the grid step is 100 at
    // this scale): its left edge at -60 + 53 = -7 snaps to 0.
    layout().setShowGrid(true);
    layout().setSnapToGrid(true);
    // The turn does not take part in the snapping: the edges used are those of the picture as if
    // it were not rotated.
    object().setRotation(30.0f);
    layout().syncScene();
    // The mouse moves 53 units and brings the centre from 40 to 93. Moving the left edge from -7
    // to 0 adds 7 more, which gives 100. The lower and upper edges at -70 and 30 are too far from
    // a line, so y stays.
    drag(*ed, {40, -20}, {93, -20});
    EXPECT_NEAR(object().position().x, 100.0f, 1e-3f);
    EXPECT_EQ(object().position().z, 3.0f);
}

TEST_F(ViewPicEdTest, ARightPressCancelsWithoutACommit)
{
    // The body, the MaxX handle and a corner's rotate zone: a move, a resize and a turn.
    for (const QPointF& from : {QPointF(0, 0), QPointF(104, 0), QPointF(110, 55)}) {
        QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, from));
        QTest::mouseMove(&view(), pixel(*ed, from + QPointF(30, 40)));
        QTest::mouseMove(&view(), pixel(*ed, from + QPointF(60, 80)));
        EXPECT_TRUE(ed->isBusy());
        // Made after the gesture has begun, so it counts just what the cancel and the late button
        // releases send.
        QSignalSpy changed(ed.get(), &ViewPicEd::contentChanged);
        QTest::mousePress(&view(), Qt::RightButton, {}, pixel(*ed, from + QPointF(60, 80)));
        QTest::mouseRelease(&view(), Qt::RightButton, {}, pixel(*ed, from + QPointF(60, 80)));
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, from + QPointF(60, 80)));
        EXPECT_FALSE(ed->isBusy());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(layout().objectPosition(id), glm::vec3(0.0f, 0.0f, 3.0f));
        EXPECT_EQ(layout().objectSize(id), glm::vec2(200.0f, 100.0f));
        EXPECT_EQ(layout().objectRotation(id), 0.0f);
    }
    EXPECT_EQ(commits->count(), 0);
}

TEST_F(ViewPicEdTest, TheViewShowsTheMovedTurnedPictureAndItsFrame)
{
    layout().setBackgroundColor(qRgb(0, 0, 0));
    const QImage before = frame();
    WindowTesting::saveScreenshot(before, CORVANE_SCREENSHOT_DIR, "picture_selected");
    // A picture whose file is missing shows red and grey checkers.
    const auto covered = [](QRgb c) { return qRed(c) > 100; };
    ASSERT_TRUE(covered(before.pixel(pixel(*ed, {50, 20}))));
    // The place the picture is about to move to must be empty first, or finding it covered
    // afterwards would prove nothing.
    EXPECT_FALSE(covered(before.pixel(pixel(*ed, {150, 110}))));

    drag(*ed, {0, 0}, {150, 100});
    // Around the centre (150, 100) the mouse goes from the direction (110, 55), 26.57 degrees, to
    // 90 degrees.
    drag(*ed, {260, 155}, {150, 220}); // the MaxXMaxY corner's zone, turned to straight up
    const QImage after = frame();
    WindowTesting::saveScreenshot(after, CORVANE_SCREENSHOT_DIR, "picture_moved_turned");
    EXPECT_NEAR(object().rotation(), 90.0f - 26.57f, 0.6f);
    // The old place is empty, the new one covered, also where only the turned picture reaches.
    EXPECT_FALSE(covered(after.pixel(pixel(*ed, {-50, -20}))));
    EXPECT_TRUE(covered(after.pixel(pixel(*ed, {150, 100}))));
    const float r = object().rotation() / 57.29578f;
    // A step of 40 along the picture's turned height. Half the height is 50, so the point is still
    // inside the picture.
    const QPointF alongHeight(-std::sin(r) * 40, std::cos(r) * 40);
    EXPECT_TRUE(covered(after.pixel(pixel(*ed, QPointF(150, 100) + alongHeight))));
    // The frame's white line along the turned long side.
    const QPointF alongWidth(std::cos(r) * 100, std::sin(r) * 100);
    // 50 units along the width and 40 * 1.25 = 50 along the height, which is exactly on the long
    // side, away from its middle.
    const QPoint edge = pixel(*ed, QPointF(150, 100) + alongWidth * 0.5 + alongHeight * 1.25);
    bool framed = false;
    // Looks at the pixels around the point as well, since the line is thin and its place is
    // rounded. White needs all three channels, which tells the frame from the red checkers.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb c = after.pixel(edge + QPoint(dx, dy));
            framed = framed || (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200);
        }
    }
    EXPECT_TRUE(framed);
}

TEST_F(ViewPicEdTest, AChangeOfTheModelRedrawsTheFrameWhereThePictureIsNow)
{
    layout().setBackgroundColor(qRgb(0, 0, 0));
    // Draws once at the old place, so that a frame kept from this picture would show up in the
    // next one.
    frame();
    // As undo does: the picture moves in the model, then the layout syncs.
    object().setPosition(glm::vec3(150.0f, 100.0f, 3.0f));
    layout().syncScene();
    const QImage after = frame();
    const auto whiteNear = [&after](const QPoint& at) {
        bool white = false;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QRgb c = after.pixel(at + QPoint(dx, dy));
                white = white || (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200);
            }
        }
        return white;
    };
    // The long sides' middles: at the new place, and none left at the old one.
    EXPECT_TRUE(whiteNear(pixel(*ed, {150, 150})) || whiteNear(pixel(*ed, {150, 50})));
    EXPECT_FALSE(whiteNear(pixel(*ed, {0, 50})) || whiteNear(pixel(*ed, {0, -50})));
}

TEST_F(ViewPicEdTest, AVanishedPictureReadsAsNothingAndTakesNoPress)
{
    scene().removeObject(id);
    layout().syncScene();
    EXPECT_EQ(ed->objectSize(), glm::vec2(0.0f));
    // Setting a place without an object must be ignored; the commit count at the end covers it
    // too.
    ed->setObjectPosition(glm::vec3(1.0f));
    drag(*ed, {0, 0}, {50, 50});
    EXPECT_FALSE(ed->isBusy());
    EXPECT_EQ(commits->count(), 0);
    frame(); // paints nothing and does not fail
}

} // namespace ViewPicEdTests

} // namespace
