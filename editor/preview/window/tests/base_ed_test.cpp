// The editors' base over a view provider: no layout, no OpenGL.
#include "preview/window/editors/base_ed.h"

#include "preview/window/testing/fake_view_provider.h"

#include "utils/fsm/editor_fsm.h"
#include "preview/testing/test_app.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <vector>

namespace {

// Grid and snapping on, as most cases here want them.
struct Provider : WindowTesting::FakeViewProvider {
    Provider()
    {
        grid = true;
        snap = true;
    }
};

// Every event the machine receives, as (kind, type or key, scene position).
struct Received {
    char kind;
    int value;
    QPointF pos;
};

// Keeps what the editor passes on, in order. Each handler returns true, so a false from
// handleEvent comes from the editor itself and not from the machine.
class RecordingFsm final : public EditorFsm::BaseFsm {
public:
    // The position is copied out of the pointer, so the record stays valid after the event is
    // gone.
    bool eventMouse(const EditorFsm::EventMouse& e) override { return record('m', e.type, *e.pos); }
    bool eventMouseDoubleClick(const EditorFsm::EventMouse& e) override { return record('d', e.type, *e.pos); }
    bool eventWheel(const EditorFsm::EventWheel& e) override { return record('w', e.delta, *e.pos); }
    // A lower-case k stands for a press and a capital K for a release; key events carry no
    // position, so an empty one is stored.
    bool eventKey(const EditorFsm::EventKey& e) override { return record(e.action ? 'k' : 'K', e.key, {}); }

    std::vector<Received> events;

private:
    bool record(char kind, int value, QPointF pos)
    {
        events.push_back({kind, value, pos});
        return true;
    }
};

// Passes a null layout to the base, so the view state comes from the provider alone, and hands out
// the recording machine as its own.
class TestEd final : public Ple::Preview::BaseEd {
public:
    explicit TestEd(ViewProvider* provider)
        : BaseEd(nullptr, provider)
    {
    }
    void paint(QPainter*) override {}
    void onAttach() override {}
    void onDetach() override {}
    EditorFsm::BaseFsm* fsm() override { return &machine; }

    RecordingFsm machine;
};

class BaseEdTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so making them must not depend on the
    // application.
    void SetUp() override { PreviewTesting::ensureApp(); }

    // Declared before the editor, which holds a pointer to it: members are built in this order and
    // destroyed in reverse.
    Provider view;
    TestEd ed{&view};
};

QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF pos)
{
    return QMouseEvent(type, pos, pos, button, held, Qt::NoModifier);
}

} // namespace

TEST_F(BaseEdTest, StartsDirtyAndIdle)
{
    EXPECT_TRUE(ed.isDirty());
    EXPECT_FALSE(ed.isBusy());
    EXPECT_EQ(ed.view(), nullptr);
    EXPECT_EQ(ed.toolBars(), nullptr);
}

TEST_F(BaseEdTest, ADoubleClickIsASecondPress)
{
    // The pixel (100, 50) is the middle of the 200 by 100 view, and the view is centred on the
    // scene's origin, so both events must arrive at (0, 0).
    QMouseEvent press = mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 50});
    QMouseEvent twice = mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {100, 50});
    EXPECT_TRUE(ed.handleEvent(&press));
    EXPECT_TRUE(ed.handleEvent(&twice));
    ASSERT_EQ(ed.machine.events.size(), 2u);
    for (const Received& r : ed.machine.events) {
        // The kind is m and not d: the second click comes through eventMouse as a plain press, not
        // through eventMouseDoubleClick.
        EXPECT_EQ(r.kind, 'm');
        EXPECT_EQ(r.value, EditorFsm::MouseLeftPress);
        EXPECT_EQ(r.pos, QPointF(0, 0));
    }
}

TEST_F(BaseEdTest, EventTranslation)
{
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        bool handled;
        int expectedType;
    };
    // The back and forward buttons must be turned down without reaching the machine; their
    // expected type of -1 is never compared.
    const Case cases[] = {
        {QEvent::MouseButtonPress, Qt::RightButton, true, EditorFsm::MouseRightPress},
        {QEvent::MouseButtonPress, Qt::MiddleButton, true, EditorFsm::MouseMiddlePress},
        {QEvent::MouseButtonRelease, Qt::LeftButton, true, EditorFsm::MouseLeftRelease},
        {QEvent::MouseButtonRelease, Qt::RightButton, true, EditorFsm::MouseRightRelease},
        {QEvent::MouseButtonRelease, Qt::MiddleButton, true, EditorFsm::MouseMiddleRelease},
        {QEvent::MouseButtonPress, Qt::BackButton, false, -1},
        {QEvent::MouseButtonRelease, Qt::ForwardButton, false, -1},
        {QEvent::MouseMove, Qt::NoButton, true, EditorFsm::MouseMove},
    };
    for (const Case& c : cases) {
        ed.machine.events.clear();
        QMouseEvent event = mouse(c.type, c.button, c.button, {110.4, 20.6});
        EXPECT_EQ(ed.handleEvent(&event), c.handled) << c.type << " " << c.button;
        if (c.handled) {
            ASSERT_EQ(ed.machine.events.size(), 1u);
            EXPECT_EQ(ed.machine.events[0].value, c.expectedType);
            // Rounded to whole pixels, then mapped: (110, 21) is 10 right of and 29 above the centre.
            EXPECT_EQ(ed.machine.events[0].pos, QPointF(10, 29));
        } else {
            EXPECT_TRUE(ed.machine.events.empty());
        }
    }
    // A move with the back button held is still a move.
    ed.machine.events.clear();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::BackButton, Qt::NoModifier);
    EXPECT_TRUE(ed.handleEvent(&move));
    ASSERT_EQ(ed.machine.events.size(), 1u);
    EXPECT_EQ(ed.machine.events[0].value, EditorFsm::MouseMove);

    ed.machine.events.clear();
    // The pixel delta is left null, so the -120 recorded below can only have come from the angle
    // delta.
    QWheelEvent wheel(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent keyUp(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QEvent other(QEvent::Enter);
    EXPECT_TRUE(ed.handleEvent(&wheel));
    EXPECT_TRUE(ed.handleEvent(&key));
    EXPECT_TRUE(ed.handleEvent(&keyUp));
    EXPECT_FALSE(ed.handleEvent(&other));
    // Four events were sent but only three recorded, as the Enter event is not passed on.
    ASSERT_EQ(ed.machine.events.size(), 3u);
    EXPECT_EQ(ed.machine.events[0].kind, 'w');
    EXPECT_EQ(ed.machine.events[0].value, -120);
    EXPECT_EQ(ed.machine.events[1].kind, 'k');
    EXPECT_EQ(ed.machine.events[1].value, Qt::Key_Delete);
    EXPECT_EQ(ed.machine.events[2].kind, 'K');
}

TEST_F(BaseEdTest, MappingGoesBothWays)
{
    // A centre away from the origin and a scale other than 1 make a lost offset or a swapped
    // multiplication show up. The scale is in scene units per pixel.
    view.centre = {12.5f, -40.0f};
    view.scale = 0.25f;
    for (bool yDown : {false, true}) {
        view.yDown = yDown;
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 93), QPoint(199, 1)}) {
            const QPointF scene = ed.mapToScene(p);
            const QPointF back = ed.mapFromScene(scene);
            // The view state is held in floats, so the round trip is compared within a thousandth
            // of a pixel.
            EXPECT_NEAR(back.x(), p.x(), 1e-3) << yDown;
            EXPECT_NEAR(back.y(), p.y(), 1e-3) << yDown;
        }
    }
    view.yDown = false;
    // Row 0 is 50 pixels above the middle row, which is 50 * 0.25 = 12.5 units; column 100 is the
    // middle one, so x stays at the centre. These values are exact in binary, so plain equality
    // works.
    EXPECT_EQ(ed.mapToScene(100, 0), QPointF(12.5, -40.0 + 12.5)) << "Y up: the top row is above the centre";
    view.yDown = true;
    EXPECT_EQ(ed.mapToScene(100, 0), QPointF(12.5, -40.0 - 12.5));
    EXPECT_FLOAT_EQ(ed.lengthToScene(8.0f), 2.0f);
    EXPECT_FLOAT_EQ(ed.lengthFromScene(2.0f), 8.0f);
    // At this scale the view spans 50 by 25 units around its centre, so 1000 is far beyond its
    // width.
    EXPECT_TRUE(ed.isInsideView(QPointF(12.5, -40.0)));
    EXPECT_FALSE(ed.isInsideView(QPointF(12.5, -40.0), QPointF(1000, 0)));
}

TEST_F(BaseEdTest, GridStepIsAPowerOfTenOfAtLeastTwentyPixels)
{
    struct Case {
        float scale;
        float step;
    };
    // Twenty pixels at scale 0.3 are 6 units, and the next power of ten is 10. At 5 they are
    // exactly 100, which is already enough. At 0.00001 they are 0.0002 units, yet the step stays
    // at 0.01, its expected lower limit.
    for (const Case& c : {Case{1.0f, 100.0f}, Case{0.01f, 1.0f}, Case{0.00001f, 0.01f}, Case{0.3f, 10.0f}, Case{5.0f, 100.0f}}) {
        view.scale = c.scale;
        EXPECT_FLOAT_EQ(ed.gridStep(), c.step) << c.scale;
    }
}

TEST_F(BaseEdTest, SnappingWithinAFifthOfAStep)
{
    view.scale = 0.5f; // step 10
    struct Case {
        float v;
        float snapped;
    };
    // A fifth of the step is 2 units: 21.9 is 1.9 from 20 and snaps, while 25 is 5 from either
    // line and stays. The values keep 0.1 clear of the limit so float rounding cannot decide a
    // case. The negative ones check that the nearest line is taken, not the one towards zero.
    for (const Case& c : {Case{21.9f, 20.0f}, Case{25.0f, 25.0f}, Case{28.1f, 30.0f}, Case{-1.9f, 0.0f}, Case{-18.1f, -20.0f}}) {
        EXPECT_NEAR(ed.snapX(c.v), c.snapped, 1e-4f) << c.v;
        EXPECT_NEAR(ed.snapY(c.v), c.snapped, 1e-4f) << c.v;
    }
    EXPECT_EQ(ed.snapPoint({21.9f, 25.0f}), glm::vec2(20.0f, 25.0f)) << "each axis alone";
    // Snapping needs both switches: each is turned off in turn while the other stays on, and
    // either one alone must leave the point as it was.
    view.snap = false;
    EXPECT_EQ(ed.snapPoint({21.9f, 28.1f}), glm::vec2(21.9f, 28.1f));
    view.snap = true;
    view.grid = false;
    EXPECT_EQ(ed.snapPoint({21.9f, 28.1f}), glm::vec2(21.9f, 28.1f));
}

TEST_F(BaseEdTest, SnapRectMovesTheEdgeThatMovesLessOntoTheGrid)
{
    view.scale = 0.5f; // step 10
    // Left 0.1 step right of 20, right 0.15 step left of 50: the left edge wins.
    const QRectF moved = ed.snapRect(QRectF(21.0, 5.0, 27.5, 10.0));
    // The rectangle slides by -1 as a whole; the width check rules out a resize. Its top and
    // bottom, at 5 and 15, lie half a step from the nearest lines, so they pull at nothing.
    EXPECT_NEAR(moved.left(), 20.0, 1e-4);
    EXPECT_NEAR(moved.width(), 27.5, 1e-9);
    // Only the right edge near a line.
    const QRectF right = ed.snapRect(QRectF(15.0, 5.0, 13.5, 10.0));
    // The right edge at 28.5 is 1.5 short of 30 and within reach, while the left edge at 15 is
    // half a step from a line. The whole rectangle therefore moves by 1.5.
    EXPECT_NEAR(right.right(), 30.0, 1e-4);
    EXPECT_NEAR(right.width(), 13.5, 1e-9);
    // Neither edge near: unchanged.
    EXPECT_EQ(ed.snapRect(QRectF(15.0, 5.0, 10.0, 10.0)), QRectF(15.0, 5.0, 10.0, 10.0));
}

TEST_F(BaseEdTest, BackgroundBrightness)
{
    struct Case {
        QRgb color;
        bool light;
    };
    // Pure green counts as light, but pure red and pure blue as dark, though the three have the
    // same channel average of 85. The brightness must therefore weight the channels; a plain mean
    // would fail here.
    for (const Case& c : {Case{qRgb(0, 0, 0), false}, Case{qRgb(0, 255, 0), true}, Case{qRgb(255, 0, 0), false},
                          Case{qRgb(255, 255, 255), true}, Case{qRgb(0, 0, 255), false}}) {
        view.back = c.color;
        EXPECT_EQ(ed.isBackgroundLight(), c.light) << std::hex << c.color;
    }
}
