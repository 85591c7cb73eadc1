// The path editor's mouse and key gestures through its state machine, over a view provider (one
// scene unit per view pixel): selection clicks, drags, insertion, appending, deletion, handles,
// the rubber band, rotation and scaling, and cancelling.
#include "preview/editors/path_ed.h"

#include "preview/window/testing/fake_view_provider.h"
#include "preview_editors_testing.h"

#include "preview/testing/test_app.h"
#include "utils/fsm/editor_fsm.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <QPointF>
#include <QSignalSpy>

#include <cmath>
#include <vector>

namespace {

using Ple::Preview::PathEd;
using glm::vec2;
using Path2 = PathEd::Path2;
using Seg = PathEd::Segment;
using Type = PathSegmentType;
using PreviewEditorsTesting::finite;

// Points that the editor computed from mouse positions, within a thousandth of a unit.
void expectAt(const vec2& a, const vec2& b, const char* what, float tolerance = 1e-3f)
{
    PreviewEditorsTesting::expectNear(a, b, what, tolerance);
}

struct StatesViewProvider : WindowTesting::FakeViewProvider {
    StatesViewProvider() { size = {400, 300}; }
};

// Makes one smooth key per point and a linear segment between neighbours, so n points give n - 1
// segments, and segment i joins keys i and i + 1.
Path2 linePath(const std::vector<vec2>& points)
{
    Path2 path;
    for (const vec2& p : points) {
        path.pushBackLinear({false, p});
    }
    return path;
}

class PathEdStatesTest : public ::testing::Test {
protected:
    // Members are built in the order of declaration, so the application exists before the editor
    // below is constructed.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    // Feeds one event straight into the state machine, without a widget. The event holds a pointer
    // to the local position, so it is valid just for this call. The result tells whether the
    // editor consumed the event.
    bool mouse(int type, QPointF pos, bool shift = false, bool ctrl = false)
    {
        const EditorFsm::EventMouse event{&pos, shift, ctrl, type};
        return ed.fsm()->eventMouse(event);
    }
    bool press(QPointF pos, bool shift = false, bool ctrl = false)
    {
        return mouse(EditorFsm::MouseLeftPress, pos, shift, ctrl);
    }
    bool move(QPointF pos, bool shift = false, bool ctrl = false) { return mouse(EditorFsm::MouseMove, pos, shift, ctrl); }
    bool release(QPointF pos, bool ctrl = false) { return mouse(EditorFsm::MouseLeftRelease, pos, false, ctrl); }
    bool key(int code)
    {
        return ed.fsm()->eventKey(EditorFsm::EventKey{EditorFsm::KeyPress, code});
    }
    // Ctrl is passed to the press and to the release because a toggle needs both: the press adds
    // an unselected key, the release takes away one that was selected before.
    void click(QPointF pos, bool ctrl = false)
    {
        press(pos, false, ctrl);
        release(pos, ctrl);
    }
    // Forgets the last click so that the next press is not a double click.
    void forgetClick() { ed.clickMemory().valid = false; }

    const Path2& path() const { return ed.path(); }
    std::vector<uint32_t> keys() const { return ed.selectedKeys(); }

    // The editor keeps working through the view, and the spy through the editor, so this order of
    // declaration also gives the right order of destruction.
    StatesViewProvider view;
    PathEd ed{nullptr, &view};
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

// The selection goes from {0} to {0, 2} to {2} and then to {0, 1}. Without Ctrl a click replaces
// the selection, and a click 3 pixels beside segment 0 still counts as a hit on it.
TEST_F(PathEdStatesTest, ClicksSelectAndCtrlClicksToggle)
{
    ed.setPath(linePath({{0, 0}, {100, 0}, {200, 0}}), true);
    click({1, 1});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0}));
    EXPECT_FALSE(ed.isBusy()) << "a click ends in Idle";
    forgetClick();
    click({200, 0}, true);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 2})) << "Ctrl adds an unselected key and keeps it";
    forgetClick();
    click({0, 0}, true);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{2})) << "Ctrl-clicking a selected key deselects it on release";
    forgetClick();
    click({50, 3});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1})) << "a segment click selects the segment and its keys";
    EXPECT_EQ(ed.selectedSegments(), (std::vector<uint32_t>{0}));
    ed.onActionSelectAll();
    forgetClick();
    click({100, 0});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1})) << "a plain click on one of many leaves only it";
    EXPECT_EQ(changed.count(), 0) << "selection alone is no edit";
}

// Pressing on key 1, which is already selected, keeps key 0 selected too, so the drag moves both.
TEST_F(PathEdStatesTest, DraggingMovesTheSelectionAfterEightPixelsAndCommitsOnce)
{
    ed.setPath(linePath({{0, 0}, {100, 0}, {200, 0}}), true);
    ed.selectKey(0);
    ed.selectKey(1);
    press({100, 0});
    move({107, 0});
    expectAt(path().key(1).value, {100, 0}, "7 pixels are no drag");
    move({110, 0});
    // The offset is measured from the press at (100, 0), not from where the drag began: (120, 10)
    // gives (20, 10), which takes key 0 to (20, 10) and key 1 to (120, 10).
    move({120, 10});
    expectAt(path().key(0).value, {20, 10}, "both selected keys move");
    expectAt(path().key(1).value, {120, 10}, "both selected keys move");
    expectAt(path().key(2).value, {200, 0}, "the unselected key stays");
    EXPECT_TRUE(ed.isBusy());
    EXPECT_EQ(changed.count(), 0) << "the drag changes the path live without committing";
    release({120, 10});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(ed.isBusy());
}

TEST_F(PathEdStatesTest, CtrlLocksTheDominantAxisAndSkipsSnapping)
{
    view.grid = true;
    view.snap = true;
    const float g = ed.gridStep();
    ed.setPath(linePath({{0, 0}, {g, 0}}), true);
    press({g, 0});
    move({2.1 * g, 0.05 * g});
    // The move is sent twice so that the result does not depend on whether the event that starts
    // the drag also applies its offset. The key lands at (2.1g, 0.05g) before snapping and at (2g,
    // 0) after it.
    move({2.1 * g, 0.05 * g});
    expectAt(path().key(1).value, {2 * g, 0}, "without Ctrl the key snaps to the grid");
    move({2.1 * g, 0.05 * g}, false, true);
    expectAt(path().key(1).value, {2.1f * g, 0}, "with Ctrl only x moves, unsnapped");
    // The axis is chosen anew on each move. Measured from the press at (g, 0) the offset is now
    // (0.02g, -0.3g), so y wins and x goes back to g.
    move({1.02 * g, -0.3 * g}, false, true);
    expectAt(path().key(1).value, {g, -0.3f * g}, "the larger displacement chooses the axis");
    release({1.02 * g, -0.3 * g});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PathEdStatesTest, ARightPressRestoresThePathAndCommitsNothing)
{
    Path2 start = linePath({{0, 0}, {100, 0}});
    // The first handle of a segment belongs to its first key and the second to its end key.
    // Dragging key 1 therefore carries the handle at (70, 30) along, and cancelling has to restore
    // both.
    start.segment(0) = Seg::bezier({30, 30}, {70, 30});
    ed.setPath(start, true);
    press({100, 0});
    move({150, 40});
    mouse(EditorFsm::MouseRightPress, {150, 40});
    expectAt(path().key(1).value, {100, 0}, "key restored");
    expectAt(path().segment(0).outCtrl, {70, 30}, "handle restored");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(ed.isBusy());
}

// Key 1 is at (100, 0) with its arriving handle 30 units to the left. When the leaving handle is
// dragged to 40 units straight up, a smooth key turns the arriving one to point straight down at
// its own length of 30, which gives (100, -30). It does not take over the 40.
TEST_F(PathEdStatesTest, DraggingAHandleMirrorsTheOppositeOneOfASmoothKey)
{
    Path2 start = linePath({{0, 0}, {100, 0}, {200, 0}});
    start.segment(0) = Seg::bezier({30, 0}, {70, 0});
    start.segment(1) = Seg::bezier({140, 0}, {170, 0});
    struct Case {
        bool corner;
        vec2 expectedOpposite;
    };
    for (const Case& c : {Case{false, {70, 0}}, Case{true, {70, 0}}}) {
        Path2 p = start;
        p.key(1).corner = c.corner;
        ed.setPath(p, true);
        // Handles can be grabbed only on a selected segment, so without this the press would not
        // find the one at (140, 0).
        ed.selectSegment(1);
        forgetClick();
        press({140, 0});
        move({100, 40});
        release({100, 40});
        expectAt(path().segment(1).inCtrl, {100, 40}, "the dragged handle follows the mouse");
        if (c.corner) {
            expectAt(path().segment(0).outCtrl, {70, 0}, "a corner key leaves the other handle");
        } else {
            expectAt(path().segment(0).outCtrl, {100, -30}, "opposite side, collinear, same length");
        }
    }
    EXPECT_EQ(changed.count(), 2);
}

// With the dragged handle on its key the vector between them is zero. Normalizing it would divide
// by zero, so the opposite handle must be left alone instead of being mirrored.
TEST_F(PathEdStatesTest, AHandleDraggedOntoItsKeyLeavesTheMirroredHandle)
{
    Path2 p = linePath({{0, 0}, {100, 0}, {200, 0}});
    p.segment(0) = Seg::bezier({30, 0}, {70, 0});
    p.segment(1) = Seg::bezier({140, 0}, {170, 0});
    ed.setPath(p, true);
    ed.selectSegment(1);
    press({140, 0});
    move({100, 0});
    EXPECT_TRUE(finite(path()));
    expectAt(path().segment(0).outCtrl, {70, 0}, "no direction: the opposite handle stays");
    release({100, 0});
}

TEST_F(PathEdStatesTest, DoubleClickOnASegmentInsertsOneKeyAndATripleClickNoMore)
{
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    click({50, 2});
    // The second press matches the remembered click and inserts a key at the nearest point of the
    // path, (50, 0), rather than under the mouse at (50, 2).
    click({50, 2});
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(1).value, {50, 0}, "the key lies on the segment");
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1}));
    click({50, 2});
    EXPECT_EQ(path().numKeys(), 3u) << "the memory is cleared after an insertion";
    EXPECT_EQ(changed.count(), 0) << "a click after the insertion ends without a commit";
}

TEST_F(PathEdStatesTest, DoubleClickFarAwayOrLateIsTwoClicks)
{
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    click({50, 0});
    click({56, 0});
    EXPECT_EQ(path().numKeys(), 2u) << "6 pixels apart";
    forgetClick();
    click({50, 0});
    // Invalidating the timer stands for a click that came too late, without a wait. The remembered
    // position still matches, so time alone decides here.
    ed.clickMemory().timer.invalidate();
    click({50, 0});
    EXPECT_EQ(path().numKeys(), 2u) << "the timer no longer counts";
}

// The first key is both ends of the path, and extending from it appends. Once there are two keys,
// selecting key 0 makes the next extension go in front, which shifts the older keys up by one:
// (-40, 10), (10, 10), (60, 10).
TEST_F(PathEdStatesTest, DoubleClicksStartAPathAndExtendItFromAnEnd)
{
    click({10, 10});
    click({10, 10});
    ASSERT_EQ(path().numKeys(), 1u) << "a double click in an empty path makes its first key";
    forgetClick();
    click({10, 10});
    click({60, 10});
    click({60, 10});
    ASSERT_EQ(path().numKeys(), 2u) << "a double click away from the selected end key extends the path";
    expectAt(path().key(1).value, {60, 10}, "appended at the end");
    forgetClick();
    click({10, 10});
    click({-40, 10});
    click({-40, 10});
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(0).value, {-40, 10}, "prepended before key 0");
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0}));
}

// Key 1 is the selected end, so the new key goes after it. The append and the following drag are
// one gesture with a single commit on release.
TEST_F(PathEdStatesTest, ShiftClickAppendsASnappedKeyAndDragsItUntilRelease)
{
    view.grid = true;
    view.snap = true;
    const float g = ed.gridStep();
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    ed.selectKey(1);
    press({1.95 * g, 0.05 * g}, true);
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(2).value, {2 * g, 0}, "appended and snapped", 0.01f);
    // Snapping works on each axis: 1.95g rounds to 2g and 1.05g to g.
    move({1.95 * g, 1.05 * g}, true);
    expectAt(path().key(2).value, {2 * g, g}, "dragged", 0.01f);
    EXPECT_EQ(changed.count(), 0);
    release({1.95 * g, 1.05 * g});
    EXPECT_EQ(changed.count(), 1);

    forgetClick();
    // With an end key selected, a Shift press would append; clearing the selection lets the next
    // presses show what Shift does over a segment and over empty space.
    ed.clearSelection();
    press({50, 1}, true);
    EXPECT_EQ(path().numKeys(), 4u) << "Shift on a segment inserts a key";
    release({50, 1});
    forgetClick();
    ed.clearSelection();
    press({50, 80}, true);
    EXPECT_EQ(path().numKeys(), 4u) << "Shift on nothing is a plain press";
    release({50, 80});
}

// The marker lives as long as Shift is held during moves: the next move without Shift removes it.
// The editor reports these moves as not consumed even though it updates the marker.
TEST_F(PathEdStatesTest, ShiftMoveOverASegmentShowsTheInsertionMarker)
{
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    EXPECT_FALSE(move({40, 3}, true)) << "moves go on to the view";
    ASSERT_TRUE(ed.insertMarker().has_value());
    expectAt(*ed.insertMarker(), {40, 0}, "nearest path point");
    move({40, 3});
    EXPECT_FALSE(ed.insertMarker().has_value());
}

// The keys are selected out of order because each removal shifts the indices behind it. Keys 1, 2
// and 4 must go by their original numbers, leaving those at x = 0 and x = 30.
TEST_F(PathEdStatesTest, DeleteRemovesExactlyTheSelectedKeysAndCommitsOnce)
{
    ed.setPath(linePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}), true);
    ed.selectKey(4);
    ed.selectKey(1);
    ed.selectKey(2);
    EXPECT_TRUE(key(Qt::Key_Delete));
    ASSERT_EQ(path().numKeys(), 2u);
    expectAt(path().key(0).value, {0, 0}, "kept");
    expectAt(path().key(1).value, {30, 0}, "kept");
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(key(Qt::Key_A));
}

// The band must be normalized: dragged from right to left its width is still 120, not -120. Key 3
// at (150, 50) lies outside and is selected beforehand to show that a band without Ctrl replaces
// the selection.
TEST_F(PathEdStatesTest, TheRubberBandSelectsTheSameKeysInEitherDirection)
{
    const Path2 p = linePath({{0, 0}, {50, 50}, {100, 0}, {150, 50}});
    for (const auto& [from, to] : {std::pair<QPointF, QPointF>{{-10, -10}, {110, 60}}, {{110, 60}, {-10, -10}}}) {
        ed.setPath(p, true);
        ed.selectKey(3);
        forgetClick();
        press(from);
        move(to);
        ASSERT_TRUE(ed.selectionRect().has_value());
        EXPECT_DOUBLE_EQ(ed.selectionRect()->width(), 120.0);
        release(to);
        EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_FALSE(ed.selectionRect().has_value());
    }
    // The selection is {1, 2, 3} before the second band, which covers key 0 alone. The band
    // replaces or adds according to Ctrl at the release.
    ed.selectKey(3);
    ed.deselectKey(0);
    forgetClick();
    press({-10, -10});
    move({10, 10});
    release({10, 10}, true);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1, 2, 3})) << "Ctrl adds to the selection";
}

TEST_F(PathEdStatesTest, ThePivotOfARotationIsKeptAwayFromThePress)
{
    struct Case {
        QPointF press;
        vec2 pivot;
    };
    // Each press is on the middle key, 2, 10 and 25 units from the centre of the three keys.
    const std::vector<Case> cases{{{50, 3}, {50, -19}}, {{50, 15}, {50, -5}}, {{50, 37.5}, {50, 12.5}}};
    for (const Case& c : cases) {
        ed.setPath(linePath({{0, 0}, {50, c.press.y()}, {100, 0}}), true);
        ed.onActionSelectAll();
        ed.onToolbarModeRotate();
        const vec2 centre = ed.selectionCentroid();
        forgetClick();
        press(c.press);
        move(c.press + QPointF(0, 30));
        ASSERT_TRUE(ed.pivotMarker().has_value());
        const float d = glm::length(vec2(c.press.x(), c.press.y()) - centre);
        // Checks the arithmetic of the cases: the centre is at y / 3, so the press is 2y / 3 away
        // from it.
        ASSERT_NEAR(d, c.press.y() * 2 / 3, 1e-4);
        expectAt(*ed.pivotMarker(), c.pivot, "pivot");
        mouse(EditorFsm::MouseRightPress, c.press);
        EXPECT_FALSE(ed.pivotMarker().has_value());
    }
}

// A quarter turn maps (x, y) to (-y, x), so key 1 goes from (50, 0) to (0, 50) and its handle from
// (80, 10) to (-10, 80). The angle is measured from the press position.
TEST_F(PathEdStatesTest, AQuarterTurnRotatesSelectedKeysAndTheirHandlesAboutThePivot)
{
    Path2 p = linePath({{-50, 0}, {50, 0}, {150, 0}});
    p.segment(1) = Seg::bezier({80, 10}, {120, 10});
    ed.setPath(p, true);
    ed.selectKey(0);
    ed.selectKey(1);
    ed.onToolbarModeRotate();
    // Centre (0, 0); pressing on key 1 at 50 units keeps it.
    press({50, 0});
    move({0, 50});
    move({0, 50});
    expectAt(path().key(0).value, {0, -50}, "rotated");
    expectAt(path().key(1).value, {0, 50}, "rotated");
    expectAt(path().segment(1).inCtrl, {-10, 80}, "the handle at a selected key turns about the pivot");
    expectAt(path().segment(1).outCtrl, {120, 10}, "the handle at an unselected key stays");
    expectAt(path().key(2).value, {150, 0}, "unselected");
    // On the pivot the mouse gives no direction. The keys return to their starting places, which
    // also shows that each move transforms the path as it was at the press and adds nothing up.
    move({0, 0});
    expectAt(path().key(1).value, {50, 0}, "on the pivot the angle is 0");
    move({0, 50});
    mouse(EditorFsm::MouseRightPress, {0, 50});
    expectAt(path().key(1).value, {50, 0}, "cancel restores");
    expectAt(path().segment(1).inCtrl, {80, 10}, "cancel restores");
    EXPECT_EQ(changed.count(), 0);
}

// The factor is 2 to the power of travel / 100. Moving 100 units right doubles x, so (50, 20)
// becomes (100, 20); moving to a y that is 100 lower doubles y. With Shift the horizontal travel
// is ignored and the vertical factor applies to both axes, which gives (100, 40).
TEST_F(PathEdStatesTest, ScalingDoublesEveryHundredUnitsAndShiftIsUniformByVerticalTravel)
{
    const Path2 p = linePath({{-50, -20}, {50, 20}});
    struct Case {
        bool shift;
        QPointF to;
        vec2 key1;
    };
    // The reference is the first move after entry, at (58, 20).
    const std::vector<Case> cases{{false, {158, 20}, {100, 20}}, {true, {158, 20}, {50, 20}},
                                  {true, {58, -80}, {100, 40}}, {false, {58, -80}, {50, 40}}};
    for (const Case& c : cases) {
        ed.setPath(p, true);
        ed.onActionSelectAll();
        ed.onToolbarModeScale();
        forgetClick();
        press({50, 20});
        move({58, 20}, c.shift);
        // The first move passes the drag threshold and enters scaling; the second sets the
        // reference, so the factor starts at 1 without a jump.
        move({58, 20}, c.shift);
        expectAt(path().key(1).value, {50, 20}, "the first event is scale 1");
        move(c.to, c.shift);
        expectAt(path().key(1).value, c.key1, "scaled about the centre");
        release(c.to);
    }
    // Each release commits once, also in the case where the factor ended at 1 and the path did not
    // change.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PathEdStatesTest, AnExtremeScaleKeepsThePathFinite)
{
    ed.setPath(linePath({{-50, 0}, {50, 0}}), true);
    ed.onActionSelectAll();
    ed.onToolbarModeScale();
    press({50, 0});
    move({60, 0});
    // An exponent of about 1e28 overflows to infinity, its negative counterpart underflows to a
    // factor of 0, and NaN spreads through any arithmetic. None of them may reach the keys.
    move({1e30, 0});
    EXPECT_TRUE(finite(path()));
    move({-1e30, 0});
    EXPECT_TRUE(finite(path()));
    move({std::nan(""), 0});
    EXPECT_TRUE(finite(path()));
    release({0, 0});
}

} // namespace
