// The picture editor in the real preview: the mouse moves, resizes and rotates a picture through
// the layout's overrides and commits once per gesture; the view shows the result.
#include "preview/editors/view_pic_ed.h"

#include "view_eds_testing.h"

#include <QCursor>

namespace {

using Ple::Preview::ViewPicEd;
using namespace Ple::Preview::ViewPicEdStates;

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
    expectWithinAPixel(layout().objectSize(id), {300, 110}, "free");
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
    drag(*ed, {110, 55}, {0, 120}, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(object().rotation(), 60.0f);

    // Through the opposite direction the turn goes on, without a jump of a full turn.
    object().setRotation(150.0f);
    layout().syncScene();
    const float r = 150.0f / 57.29578f;
    const QPointF grab(std::cos(r) * 100 - std::sin(r) * 50 + 10 * std::cos(r), std::sin(r) * 100 + std::cos(r) * 50 + 10 * std::sin(r));
    ASSERT_TRUE(ed->isInRotateZone(grab));
    const float grabAngle = std::atan2(grab.y(), grab.x()) * 57.29578f;
    const float to = (grabAngle + 20.0f) / 57.29578f;
    drag(*ed, grab, QPointF(150 * std::cos(to), 150 * std::sin(to)));
    EXPECT_NEAR(object().rotation(), 170.0f, 0.5f);
}

TEST_F(ViewPicEdTest, AMoveStartsAfter8UnitsSnapsItsRectangleAndKeepsZ)
{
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
    object().setRotation(30.0f);
    layout().syncScene();
    drag(*ed, {40, -20}, {93, -20});
    EXPECT_NEAR(object().position().x, 100.0f, 1e-3f);
    EXPECT_EQ(object().position().z, 3.0f);
}

TEST_F(ViewPicEdTest, ARightPressCancelsWithoutACommit)
{
    for (const QPointF& from : {QPointF(0, 0), QPointF(104, 0), QPointF(110, 55)}) {
        QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, from));
        QTest::mouseMove(&view(), pixel(*ed, from + QPointF(30, 40)));
        QTest::mouseMove(&view(), pixel(*ed, from + QPointF(60, 80)));
        EXPECT_TRUE(ed->isBusy());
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
    EXPECT_FALSE(covered(before.pixel(pixel(*ed, {150, 110}))));

    drag(*ed, {0, 0}, {150, 100});
    drag(*ed, {260, 155}, {150, 220}); // the MaxXMaxY corner's zone, turned to straight up
    const QImage after = frame();
    WindowTesting::saveScreenshot(after, CORVANE_SCREENSHOT_DIR, "picture_moved_turned");
    EXPECT_NEAR(object().rotation(), 90.0f - 26.57f, 0.6f);
    // The old place is empty, the new one covered, also where only the turned picture reaches.
    EXPECT_FALSE(covered(after.pixel(pixel(*ed, {-50, -20}))));
    EXPECT_TRUE(covered(after.pixel(pixel(*ed, {150, 100}))));
    const float r = object().rotation() / 57.29578f;
    const QPointF alongHeight(-std::sin(r) * 40, std::cos(r) * 40);
    EXPECT_TRUE(covered(after.pixel(pixel(*ed, QPointF(150, 100) + alongHeight))));
    // The frame's white line along the turned long side.
    const QPointF alongWidth(std::cos(r) * 100, std::sin(r) * 100);
    const QPoint edge = pixel(*ed, QPointF(150, 100) + alongWidth * 0.5 + alongHeight * 1.25);
    bool framed = false;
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
    ed->setObjectPosition(glm::vec3(1.0f));
    drag(*ed, {0, 0}, {50, 50});
    EXPECT_FALSE(ed->isBusy());
    EXPECT_EQ(commits->count(), 0);
    frame(); // paints nothing and does not fail
}

} // namespace
