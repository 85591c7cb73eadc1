// The particles editor in the real preview: the gizmo's cross moves, its ring rotates and its
// arm ends drag another effect of the scene through the layout's overrides, one commit per gesture.
#include "preview/editors/view_part_ed.h"

#include "view_eds_testing.h"

#include "common/widgets/double_tool_bar.h"

#include <QAction>
#include <QToolBar>

namespace {

using Ple::Preview::ViewPartEd;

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
    layout().syncScene();
    drag(*ed, {28.28, 28.28}, {-28.28, 28.28});
    EXPECT_NEAR(object().rotation(), 90.0f, 0.2f);
    EXPECT_EQ(commits->count(), 2);

    // Past a full turn the rotation is stored within [0, 360): 350 + 90 gives 80.
    object().setRotation(350.0f);
    layout().syncScene();
    const float r = 350.0f / 57.29578f;
    const QPointF grab(std::cos(r) * 28.28 - std::sin(r) * 28.28, std::sin(r) * 28.28 + std::cos(r) * 28.28);
    drag(*ed, grab, QPointF(-grab.y(), grab.x()));
    EXPECT_NEAR(object().rotation(), 80.0f, 0.5f);

    // The arm end on +x drags the object behind the mouse at the grab distance; the stored z stays.
    object().setRotation(0.0f);
    object().setPosition(glm::vec3(0.0f, 0.0f, 5.0f));
    layout().syncScene();
    const int before = commits->count();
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
    ASSERT_EQ(ed->mapToScene(origin + right * 10), c + QPointF(10, 0));

    QTest::mousePress(&view(), Qt::LeftButton, {}, origin + right * 50);
    move(origin + right * 60); // the drag starts
    move(origin + right * 70); // trailing 50 units behind: the centre at +20
    const glm::vec3 before = layout().objectPosition(id);
    ASSERT_NEAR(before.x, c.x() + 20, 1e-3);
    // The mouse right on the object's shown centre: no direction to trail along.
    move(origin + right * 20);
    const glm::vec3 after = layout().objectPosition(id);
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y));
    EXPECT_EQ(glm::vec2(after), glm::vec2(before));
    EXPECT_TRUE(std::isfinite(layout().objectRotation(id)));
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, origin + right * 20);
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
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, pixel(*ed, from + QPointF(40, 60)));
        EXPECT_FALSE(ed->isBusy());
        EXPECT_EQ(layout().objectPosition(id), glm::vec3(0.0f, 0.0f, 5.0f));
        EXPECT_EQ(layout().objectRotation(id), 0.0f);
    }

    // "Magnet location" locks the place: a finished move shows, then falls back, and commits nothing.
    ed->magnetAction()->trigger();
    EXPECT_TRUE(object().isLocked());
    EXPECT_TRUE(ed->magnetAction()->isChecked());
    EXPECT_EQ(commits->count(), 1) << "the magnet itself";
    drag(*ed, {30, 0}, {90, 40});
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

    object().setLocked(true);
    object().setPosition(glm::vec3(10.0f, 20.0f, 5.0f));
    object().setRotation(30.0f);
    ed->zeroPositionAction()->trigger();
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
    layout().setSnapToGrid(true);
    // The grid step is 100 at this scale: 93 snaps to 100, 37 stays.
    drag(*ed, {0, 0}, {93, 37});
    EXPECT_EQ(object().position(), glm::vec3(100.0f, 37.0f, 5.0f));
}

TEST_F(ViewPartEdTest, TheGizmoFollowsTheObjectAndAVanishedObjectShowsAndTakesNothing)
{
    layout().setBackgroundColor(qRgb(0, 0, 0));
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

    drag(*ed, {30, 0}, {150, 100});
    const QImage after = frame();
    WindowTesting::saveScreenshot(after, CORVANE_SCREENSHOT_DIR, "particles_moved");
    EXPECT_TRUE(drawn(after, pixel(*ed, {148.28, 128.28})));
    EXPECT_FALSE(drawn(after, pixel(*ed, {-28.28, -28.28})));

    // Gone (undo, reload): nothing drawn, no press taken, nothing written.
    QTest::mousePress(&view(), Qt::LeftButton, {}, pixel(*ed, {150, 100}));
    move(pixel(*ed, {200, 120}));
    EXPECT_TRUE(ed->isBusy());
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
    ed->zeroPositionAction()->trigger();
    EXPECT_EQ(commits->count(), 1);
}

} // namespace
