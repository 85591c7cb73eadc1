/*
 * Checks a picture button in a graphics scene that is driven by direct calls with scene points.
 * The fixture places a group at (100, 50) and the button at (-10, -10) inside it, so the button
 * covers x 90 to 110 and y 40 to 60. Its strip holds three frames, for idle, hovered and pressed,
 * and the tests compare the picture shown with the frame cut from the strip. A release reports
 * whether the press counts, and the caller then runs the action, which here raises a counter.
 */
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/graphics_button.h"
#include "common/scheme/graphics_item_empty.h"
#include "common/widgets/pixmap_cache.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>

#include <memory>

namespace {

// Frame i starts at x = 20 * i, so frame 2 covers x 40 to 59. Both sides of a comparison get the
// same format, since images of different formats do not compare equal.
QImage frameOf(const QImage& strip, int i)
{
    return strip.copy(20 * i, 0, 20, 20).convertToFormat(QImage::Format_ARGB32);
}

class GraphicsButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pixmaps need an application object, so this has to come before the strip is fetched.
        BrTest::ensureRendererApp();
        strip = Ple::PixmapCache::instance().get(Ple::EditableBlock::DeleteStrip).toImage();
        scene = std::make_unique<QGraphicsScene>();
        group = new Ple::GraphicsItemEmpty();
        scene->addItem(group);
        group->setPos(100, 50);
        button = new Ple::GraphicsButton(group, strip, [this] { ++fired; });
        button->setPos(-10, -10);
    }

    QImage shown() const { return button->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Made once the application exists.
    std::unique_ptr<QGraphicsScene> scene;
    QImage strip;
    // Plain pointers: the scene owns the group and, through it, the button.
    Ple::GraphicsItemEmpty* group = nullptr;
    Ple::GraphicsButton* button = nullptr;
    int fired = 0;
};

TEST_F(GraphicsButtonTest, EveryStripHoldsThreeDistinctFrames)
{
    for (const char* path : {Ple::EditableBlock::DeleteStrip, Ple::EditableBlock::UpdaterStrip,
                             Ple::EditableBlock::PinStrip, Ple::EditableBlock::SeparateStrip}) {
        SCOPED_TRACE(path);
        const QImage image = Ple::PixmapCache::instance().get(path).toImage();
        ASSERT_EQ(image.size(), QSize(60, 20));
        EXPECT_NE(frameOf(image, 0), frameOf(image, 1));
        EXPECT_NE(frameOf(image, 1), frameOf(image, 2));
    }
}

TEST_F(GraphicsButtonTest, ShowsTheFrameOfItsHoverAndPress)
{
    EXPECT_EQ(shown(), frameOf(strip, 0));
    EXPECT_EQ(button->sceneBoundingRect(), QRectF(90, 40, 20, 20));

    EXPECT_FALSE(button->mouseMove(QPointF(80, 50)));
    EXPECT_TRUE(button->mouseMove(QPointF(95, 45)));
    EXPECT_EQ(shown(), frameOf(strip, 1));
    EXPECT_TRUE(button->mousePress(QPointF(95, 45)));
    EXPECT_EQ(shown(), frameOf(strip, 2));
    // Off the button while pressed: still the pressed frame.
    EXPECT_FALSE(button->mouseMove(QPointF(200, 45)));
    EXPECT_EQ(shown(), frameOf(strip, 2));
    // A release anywhere fires it; the caller runs the action.
    EXPECT_TRUE(button->mouseRelease());
    EXPECT_EQ(shown(), frameOf(strip, 0));
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(button->mouseRelease()) << "one release per press";
    button->action()();
    EXPECT_EQ(fired, 1);
}

TEST_F(GraphicsButtonTest, AHiddenButtonTakesNothingAndAPressItOutlivedDoesNotFire)
{
    EXPECT_FALSE(button->mousePress(QPointF(80, 45)));
    button->setVisible(false);
    EXPECT_FALSE(button->mousePress(QPointF(95, 45)));
    EXPECT_FALSE(button->mouseMove(QPointF(95, 45)));

    button->setVisible(true);
    ASSERT_TRUE(button->mousePress(QPointF(95, 45)));
    // Hiding drops the press for good, so showing the button again does not bring it back.
    button->setVisible(false);
    EXPECT_FALSE(button->mouseRelease());
    EXPECT_FALSE(button->isPressed());
    // Shown again, a later release does not fire the old press.
    button->setVisible(true);
    EXPECT_FALSE(button->mouseRelease());
}

} // namespace
