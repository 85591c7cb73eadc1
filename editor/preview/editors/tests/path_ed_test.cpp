// The path editor over a view provider: no layout, no OpenGL. Its selection, commands, hit tests,
// tool bar state and overlay drawing.
#include "preview/editors/path_ed.h"

#include "preview/window/testing/fake_view_provider.h"
#include "preview_editors_testing.h"

#include "common/widgets/double_tool_bar.h"
#include "preview/testing/test_app.h"
#include "utils/curves/path_editing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>
#include <vector>

namespace {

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
    PathViewProvider() { size = {400, 300}; }
    bool showGrid() const override { return snap; }
};

class PathEdTest : public ::testing::Test {
protected:
    // The application exists before the editor's actions.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    const Path2& path() const { return ed.path(); }
    std::vector<uint32_t> keys() const { return ed.selectedKeys(); }
    std::vector<uint32_t> segments() const { return ed.selectedSegments(); }

    // The view is declared before the editor, which takes its address on construction, and so it
    // also outlives the editor.
    PathViewProvider view;
    PathEd ed{nullptr, &view};
};

// Segment i joins keys i and i + 1 and becomes selected when both are. Keys are reported in
// ascending order, segments in the order in which they were selected: adding key 2 between 3 and 1
// yields segments 2 and then 1.
TEST_F(PathEdTest, SelectingKeysAndSegmentsFollowsTheirRules)
{
    ed.setPath(makePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}, {70, 0}}), true);
    ed.selectKey(2);
    EXPECT_TRUE(segments().empty()) << "a lone key selects no segment";
    ed.clearSelection();
    ed.selectKey(3);
    ed.selectKey(1);
    ed.selectKey(2);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(segments(), (std::vector<uint32_t>{2, 1}));

    ed.clearSelection();
    ed.selectSegment(5);
    ed.selectSegment(1);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 2, 5, 6}));
    EXPECT_EQ(segments(), (std::vector<uint32_t>{5, 1}));

    struct Case {
        const char* name;
        std::vector<uint32_t> selectKeys;
        bool segment;
        uint32_t deselect;
        std::vector<uint32_t> keys, segments;
    };
    // Removing a key drops the segments that touch it. Removing a segment drops those of its keys
    // that no other selected segment uses: without segment 1, key 1 goes but key 2 stays for
    // segment 2.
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
    // With false the selection survives a new path as far as its indices still exist. Six keys
    // leave 2 and 5 but not 6; the two keys of the next path leave nothing.
    ed.setPath(makePath({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), false);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{2, 5}));
    EXPECT_TRUE(segments().empty()) << "segment 5 is gone with key 6";
    ed.setPath(makePath({{0, 0}, {1, 1}}), false);
    EXPECT_TRUE(keys().empty());
}

TEST_F(PathEdTest, TheNearestParameterIsWithinTheSegmentAndFinite)
{
    ed.setPath(makePath({{0, 0}, {100, 0}, {200, 0}, {200, 0}, {300, 0}},
                        {Seg::bezier({30, 80}, {70, 80}), Seg::linear(), Seg::linear(), Seg::broken()}),
               true);
    // A broken segment has no curve to project onto, so there is no parameter at all rather than a
    // 0.
    EXPECT_FALSE(ed.closestSegmentParam(3, {250, 0}));
    // The projection gives (500 - 100) / 100 = 4 and must be clamped to 1.
    EXPECT_FLOAT_EQ(*ed.closestSegmentParam(1, {500, 10}), 1.0f);
    EXPECT_FLOAT_EQ(*ed.closestSegmentParam(1, {150, 10}), 0.5f);
    // Keys 2 and 3 coincide; projecting onto the segment would divide zero by zero, so the
    // parameter is defined as 0.
    EXPECT_EQ(*ed.closestSegmentParam(2, {200, 10}), 0.0f) << "a segment of zero length";
    for (const QPointF q : {QPointF(100, 0), QPointF(500, 500), QPointF(50, 60), QPointF(-9, -9)}) {
        const float t = *ed.closestSegmentParam(0, q);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }
    // The curve passes through (50, 60) at t = 0.5: y is 0.375 * 80 + 0.375 * 80 = 60. The
    // tolerance leaves room for a search by approximation.
    EXPECT_NEAR(*ed.closestSegmentParam(0, {50, 60}), 0.5f, 0.02f);
    EXPECT_NEAR(PathEditing::segmentLength(path(), 1), 100.0f, 1e-4f);
    EXPECT_EQ(PathEditing::segmentLength(path(), 3), 0.0f);

    ed.setPath(makePath({{7, 7}, {7, 7}}, {Seg::bezier({7, 7}, {7, 7})}), true);
    EXPECT_EQ(*ed.closestSegmentParam(0, {0, 0}), 0.0f) << "zero-length chords";
}

// Key 1 is at (10, 0), with the arriving handle at (5, 0) and the leaving one 3 units above the
// key. The leaving handle turns into the arriving direction and keeps its length, which gives (13,
// 0). This happens when the key becomes a corner too.
TEST_F(PathEdTest, MakingKeysCornerOrSmoothStraightensTheLeavingHandle)
{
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

// A key or segment is hit up to and including 8 view pixels, a handle only below 6. The pixel
// tolerance is multiplied by the view scale to get scene units, so at scale 2 it reaches 16 units
// and at 0.5 just 4.
TEST_F(PathEdTest, HitTestsUseViewPixelsAndTheLowestIndexWins)
{
    ed.setPath(makePath({{0, 0}, {5, 0}, {100, 0}, {100, 100}}, {Seg::linear(), Seg::linear(), Seg::bezier({100, 30}, {100, 70})}),
               true);
    struct Case {
        float scale;
        QPointF at;
        std::optional<uint32_t> key, segment;
    };
    // At (3, 0) key 1 is nearer, 2 units against 3, yet key 0 is returned. At (13, 0) segment 1
    // runs right through the point, but segment 0 ends exactly 8 units away and wins by its index.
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
    ed.selectSegment(2);
    // The reference holds the segment index, then 0 for the handle at its first key or 1 for the
    // one at its end key.
    EXPECT_EQ(ed.handleAt({100, 31}), PathEd::HandleRef(2, 0));
    EXPECT_EQ(ed.handleAt({103, 70}), PathEd::HandleRef(2, 1));
    EXPECT_FALSE(ed.handleAt({106, 70})) << "exactly 6 pixels is no hit";
    expectNear(ed.selectionCentroid(), {100, 50}, "centroid");
}

// The transform takes key 1 from (50, 0) to (95, 3), which snaps to (100, 0). The handle function
// receives the key position after snapping, so the handles move by the full 50 units and keep
// their place relative to the key.
TEST_F(PathEdTest, KeyTransformsSnapKeysButNotHandles)
{
    view.snap = true; // grid step 100 at scale 1
    const Path2 source = makePath({{0, 0}, {50, 0}, {100, 0}}, {Seg::bezier({10, 10}, {40, 10}), Seg::bezier({60, 10}, {90, 10})});
    ed.setPath(source, true);
    ed.selectKey(1);
    const auto move = [](const vec2& p) { return p + vec2(45, 3); };
    const auto follow = [](const vec2& oldKey, const vec2& newKey, const vec2& handle) { return handle + newKey - oldKey; };
    ed.applyKeyTransform(source, false, move, follow);
    EXPECT_EQ(path().key(1).value, vec2(100, 0)) << "snapped onto the grid lines";
    EXPECT_EQ(path().key(0).value, vec2(0, 0)) << "unselected keys stay";
    EXPECT_EQ(path().segment(0).outCtrl, vec2(90, 10)) << "the handle follows the snapped key exactly";
    EXPECT_EQ(path().segment(1).inCtrl, vec2(110, 10));
    EXPECT_EQ(path().segment(0).inCtrl, vec2(10, 10));

    // With true the snapping is skipped. The transform starts from the source path again and not
    // from the result of the previous call, hence (95, 3) and not (145, 3).
    ed.applyKeyTransform(source, true, move, follow);
    EXPECT_EQ(path().key(1).value, vec2(95, 3)) << "exact";
    ed.applyKeyTransform(source, true, [](const vec2&) { return vec2(NAN, 0); },
                         [](const vec2&, const vec2&, const vec2&) { return vec2(INFINITY, 0); });
    EXPECT_TRUE(finite(path())) << "a breaking transform leaves the keys and handles";
    // Empty braces make an empty std::function, and calling one throws; the selected key
    // guarantees that it is called.
    EXPECT_THROW(ed.applyKeyTransform(source, true, {}, follow), std::bad_function_call);
}

TEST_F(PathEdTest, TheInsertionMarkerFollowsThePathAndClears)
{
    ed.setPath(makePath({{0, 0}, {100, 0}, {100, 100}}), true);
    // The dirty flag is cleared before each step of interest so that the check after it speaks for
    // that step alone.
    ed.setDirty(false);
    ed.updateInsertMarker(QPointF(40, 5));
    ASSERT_TRUE(ed.insertMarker());
    expectNear(*ed.insertMarker(), {40, 0}, "nearest point");
    EXPECT_TRUE(ed.isDirty());
    ed.updateInsertMarker(QPointF(40, 5));
    expectNear(*ed.insertMarker(), {40, 0}, "kept");
    // The point is 4 units from the vertical segment and 60 from the horizontal one, so the marker
    // changes segments.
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

// The mode is chosen before the tool bar is attached; attaching has to bring the new actions into
// line with the state the editor already has.
TEST_F(PathEdTest, TheToolBarFollowsTheModeAndTheSelection)
{
    ed.updateActions(); // not attached: ignored
    ed.onToolbarModeScale();
    EXPECT_EQ(ed.transformMode(), PathEd::ModeScale);

    Ple::DoubleToolBar bars;
    ed.attach(nullptr, &bars);
    EXPECT_TRUE(ed.modeScaleAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isVisible()) << "no key selected";
    EXPECT_FALSE(ed.keySeparator()->isVisible());
    EXPECT_FALSE(ed.segBezierAction()->isVisible());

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

    // Segments 1 and 2 are both Bezier, so that action is checked. They bring in keys 1 to 3, of
    // which key 3 is a corner, so neither key action can describe the selection.
    ed.clearSelection();
    ed.selectSegment(1);
    ed.selectSegment(2);
    ed.updateActions();
    EXPECT_TRUE(ed.segBezierAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isChecked() || ed.keyCornerAction()->isChecked())
        << "keys 1-3 are mixed: the checks stay as they were";
    // Triggering an action applies it to the whole selection, so the mixture is gone and the check
    // becomes definite. This and the segment type below commit once each.
    ed.keyCornerAction()->trigger();
    EXPECT_TRUE(ed.keyCornerAction()->isChecked());
    EXPECT_FALSE(ed.keyNormalAction()->isChecked());
    ed.segBrokenAction()->trigger();
    EXPECT_TRUE(ed.segBrokenAction()->isChecked());
    EXPECT_EQ(path().segment(1).type, Type::Broken);
    EXPECT_EQ(changed.count(), 2);

    ed.modeRotateAction()->trigger();
    EXPECT_EQ(ed.transformMode(), PathEd::ModeRotate);
    EXPECT_TRUE(ed.modeRotateAction()->isChecked());
    EXPECT_FALSE(ed.modeScaleAction()->isChecked());
    EXPECT_EQ(changed.count(), 2) << "a mode changes no path";

    ed.setPath(Path2(), true);
    ed.onActionSelectAll();
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(ed.keyNormalAction()->isVisible());
    // The tool bars are local and are destroyed before the editor of the fixture, so the editor is
    // detached while they still exist.
    ed.detach();
    EXPECT_TRUE(PathEd::helpText().startsWith("\t\t\t\t<h1>Path Editor</h1>"));
}

// A scene point (x, y) lands on pixel (200 + x, 150 - y). The middle of segment 0, (-100, -100),
// is thus at (100, 250) and key 1 at (150, 250).
TEST_F(PathEdTest, TheOverlayDrawsSegmentsKeysHandlesAndMarkers)
{
    // Scene (0, 0) is view (200, 150); Y points up.
    Path2 p = makePath({{-150, -100}, {-50, -100}, {50, 50}, {150, 50}},
                       {Seg::linear(), Seg::bezier({-20, -100}, {20, 50}), Seg::broken()});
    p.key(3).corner = true;
    ed.setPath(p, true);
    ed.selectSegment(1);
    ed.setSelectionRect(QRectF(-180, -130, 60, 60));
    ed.updateInsertMarker(QPointF(-100, -95));
    ed.setPivotMarker(vec2(0, 0));

    QImage overlay(400, 300, QImage::Format_ARGB32);
    // A fully transparent start means that alpha above 0 proves something was painted at that
    // pixel.
    overlay.fill(0);
    {
        // The inner scope ends the painter before the image is saved and read.
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    const QString folder = QString(CORVANE_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    overlay.save(folder + "/path_editor_overlay.png");

    const auto rgb = [&](int x, int y) { return overlay.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(100, 250), 0x0247FEu) << "an unselected linear segment";
    EXPECT_GT(qAlpha(overlay.pixel(100, 250)), 200);
    EXPECT_EQ(rgb(50, 250), 0x0247FEu) << "a key";
    EXPECT_EQ(rgb(150, 250), 0xFFFFFFu) << "a selected key is white";
    EXPECT_GT(qAlpha(overlay.pixel(200, 160)), 0) << "the pivot cross";
    // The marker sits at (100, 250), on the segment. Its ring covers the pixel 5 above the centre
    // but not the one 10 above, and the line still shows through the middle.
    EXPECT_GT(qAlpha(overlay.pixel(100, 245)), 0) << "the insertion marker ring";
    EXPECT_EQ(qAlpha(overlay.pixel(100, 240)), 0) << "outside the ring";
    // The left edge of the band at scene x = -180 is view column 20, and its rows run from 220 to
    // 280.
    EXPECT_GT(qAlpha(overlay.pixel(20, 265)), 0) << "the rubber band";
    EXPECT_EQ(qAlpha(overlay.pixel(60, 200)), 0) << "nothing elsewhere";
}

// Keys and handles all coincide, so each length is 0 and no direction exists. Every edit that
// normalizes a vector or divides by a length meets its worst case here.
TEST_F(PathEdTest, DegenerateEditsNeverPutANonFiniteValueIntoThePath)
{
    const std::vector<vec2> same{{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    const Seg curled = Seg::bezier({5, 5}, {5, 5});
    ed.setPath(makePath(same, {curled, curled, curled}), true);
    ed.onActionSelectAll();
    ed.setSelectedKeysCorner(true);
    // Going to linear and back to Bezier makes the editor work out handles anew between coinciding
    // keys.
    ed.setSelectedSegmentsType(Type::Linear);
    ed.setSelectedSegmentsType(Type::Bezier);
    PathEditing::appendKey(ed.path(), true, {5, 5});
    PathEditing::appendKey(ed.path(), false, {5, 5});
    PathEditing::insertKeyInSegment(ed.path(), 1, 0.3f);
    PathEditing::removeKey(ed.path(), 2);
    ed.updateInsertMarker(QPointF(5, 5));
    EXPECT_TRUE(finite(path()));
    for (uint32_t s = 0; s < path().numSegments(); ++s) {
        const auto t = ed.closestSegmentParam(s, {1, 1});
        // A missing parameter would mean a broken segment, and none of the edits above may create
        // one.
        ASSERT_TRUE(t);
        EXPECT_TRUE(std::isfinite(*t));
    }
}

} // namespace
