/*
 * Tests the renderer base through a small subclass that records what the base hands to its content
 * hooks. The usual subject is a 3 × 1 body, 93 × 31 pixels inside a 99 × 37 picture, whose
 * outline, contour, pens, transforms and style handling are checked. The fixture makes the
 * application before a renderer asks for its style. That style is one object shared by the tests,
 * so a test that alters it puts the values back.
 */
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/testing/geometry_checks.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/fake_settings_provider.h"
#include "common/block_renderers/tests/recording_device.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using BrTest::near;
using Ple::BlockRenderer;

// A style of the renderer base's own tests: the style sheet's cells of 31 pixels and the default
// colours, since the sheet names no rule for it.
class TestStyle : public Ple::Br::Style { };

// Given to the renderer as a function and not as an object, so that it can be called again once
// the style has been deleted.
Ple::Br::Style* testStyle()
{
    return Ple::Br::sharedStyle<TestStyle>();
}

// Records what the base hands to the content painting.
class TestRenderer final : public BlockRenderer {
public:
    explicit TestRenderer(EnumShape shape)
        : BlockRenderer(shape, &testStyle)
    {
        // With 31-pixel cells this is the 93 × 31 body that the expected numbers below are worked
        // out from.
        setSize(3.0f, 1.0f);
    }

    using BlockRenderer::refreshContent;

    // Makes updateContent throw, as for a block whose values cannot be read.
    bool failContent = false;
    QSize contentSize;
    // The painter's transform on entry to paintContent, which shows where the base placed and
    // turned the content.
    QTransform contentTransform;
    int updates = 0;

protected:
    void updateContent() override
    {
        // Counted before the throw, so that failed attempts are included.
        ++updates;
        if (failContent) {
            throw std::logic_error("property used before it has a value");
        }
    }
    void paintContent(QPainter* painter, const QSize& size) override
    {
        contentSize = size;
        contentTransform = painter->worldTransform();
    }
};

class BlockRendererTest : public ::testing::Test {
protected:
    // Runs before each test, but the application and its style sheet are set up only by the first
    // call in the process.
    void SetUp() override { BrTest::ensureRendererApp(); }
};

TEST_F(BlockRendererTest, ARoundedThreeByOneBodyOf31PixelCells)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    // Before the first render there is no contour yet, and a query gives the origin.
    EXPECT_EQ(renderer.contourPoint(0.5f), QPointF(0, 0));
    renderer.render();
    EXPECT_EQ(renderer.cellWidth(), 31.0f);
    // The picture leaves 3 pixels around the body on each side: 93 + 6 = 99 and 31 + 6 = 37.
    EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
    EXPECT_EQ(renderer.bodyRect(), QRect(3, 3, 93, 31));
    EXPECT_EQ(renderer.outlinePath().boundingRect(), QRectF(0, 0, 93, 31));
    // The corner radius is 15: the contour starts and ends where the top edge begins.
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), QPointF(15, 0)));
    EXPECT_TRUE(near(renderer.contourPoint(1.0f), QPointF(15, 0), 0.5));
    EXPECT_NEAR(renderer.contourLength(), renderer.outlinePath().length(), 1.0);
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), renderer.outlinePath().pointAtPercent(0)));
}

TEST_F(BlockRendererTest, AOneByOneBodyOf30PixelCellsIsMadeOfItsCornerCurves)
{
    TestStyle& style = *static_cast<TestStyle*>(testStyle());
    // The cell size belongs to the shared style, so it is saved here and put back after the
    // render.
    const float width = style.cellWidth();
    const float height = style.cellHeight();
    style.setCellWidth(30.0f);
    style.setCellHeight(30.0f);
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.setSize(1.0f, 1.0f);
    renderer.render();
    // Restored ahead of the checks: the outline keeps the size it was rendered with.
    style.setCellWidth(width);
    style.setCellHeight(height);

    // Lines of no length are not kept: a start and four corner curves.
    const QPainterPath& outline = renderer.outlinePath();
    int lines = 0;
    int curves = 0;
    for (int i = 0; i < outline.elementCount(); ++i) {
        lines += outline.elementAt(i).isLineTo() ? 1 : 0;
        curves += outline.elementAt(i).isCurveTo() ? 1 : 0;
    }
    // With a corner radius of 15, the straight part of each side is 30 - 2 * 15 = 0 pixels long.
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(curves, 4);
    EXPECT_TRUE(near(outline.elementAt(0), QPointF(15, 0)));
    EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 30, 30));
}

TEST_F(BlockRendererTest, ATabContourRunsDownTheRightSideBetweenMirroredCornerPoints)
{
    TestRenderer renderer(BlockRenderer::Tab);
    renderer.render();
    const QPainterPath& outline = renderer.outlinePath();
    // The left corners are square: the outline starts at the origin.
    EXPECT_EQ(outline.elementAt(0), QPointF(0, 0));
    // This is 93 - 4.5 = 88.5 pixels along the outline: 78 pixels of straight top edge, then 10.5
    // into the upper right corner curve.
    const qreal along = 93 - 0.3 * 15;
    const QPointF start = outline.pointAtPercent(outline.percentAtLength(along));
    // Within the precision of the path's own length measure.
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), start, 0.05));
    EXPECT_GT(start.x(), 93 - 15);
    const QPointF end = renderer.contourPoint(1.0f);
    // The end mirrors the start about the middle of the right side: the same x, and two y values
    // that add up to the height of 31.
    EXPECT_NEAR(end.x(), start.x(), 0.05);
    EXPECT_NEAR(end.y(), 31 - start.y(), 0.05);
    // Halfway it is on the right edge, heading down.
    EXPECT_TRUE(near(renderer.contourPoint(0.5f), QPointF(93, 15.5), 0.05));
    // Qt counts path angles counter-clockwise, so heading down is 270 degrees; the contour gives
    // the negated value.
    EXPECT_NEAR(renderer.contourAngle(0.5f), -270.0f, 0.01);
}

TEST_F(BlockRendererTest, ContourQueriesInterpolateBetweenSamples)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.render();
    // Outside values are clamped, and 1 is the last sample, repeated.
    EXPECT_EQ(renderer.contourPoint(1.0f), renderer.contourPoint(2.0f));
    EXPECT_EQ(renderer.contourPoint(0.0f), renderer.contourPoint(-1.0f));
    // A value that is not a number counts as 0, like one below the range.
    EXPECT_EQ(renderer.contourPoint(0.0f), renderer.contourPoint(std::nanf("")));
    // The samples lie 1/99 apart, so 10.25 / 99 is a quarter of the way from sample 10 to sample
    // 11.
    const QPointF a = renderer.contourPoint(10.0f / 99.0f);
    const QPointF b = renderer.contourPoint(11.0f / 99.0f);
    EXPECT_TRUE(near(renderer.contourPoint(10.25f / 99.0f), a + (b - a) * 0.25, 1e-2));
    // Along the top edge the outline heads right.
    EXPECT_NEAR(renderer.contourAngle(0.0f), 0.0f, 1e-3);
}

TEST_F(BlockRendererTest, AnglesAcrossTheSeamAreTakenTheShortWay)
{
    // The result is negated as well. From 350 to 10 the short way is 20 degrees, a quarter of it
    // leads to 355, and -355 is the same angle as 5. Halfway from 90 to 180 is 135, hence -135
    // below.
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(350.0f, 10.0f, 0.25f), 5.0f);
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(10.0f, 350.0f, 0.75f), 5.0f);
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(90.0f, 180.0f, 0.5f), -135.0f);
}

TEST_F(BlockRendererTest, TheOwnersStateChoosesFillAndBorder)
{
    const Ple::Br::Style& style = *testStyle();
    struct Case {
        const char* what;
        BrTest::FakeSettingsProvider provider;
        bool withProvider;
        QColor fill;
        Qt::BrushStyle fillStyle;
        QColor border;
        Qt::PenStyle borderStyle;
        int width;
    };
    // Each flag decides one thing: reflected picks the colours, the source picks the fill pattern,
    // and overrides turn the dotted border solid.
    BrTest::FakeSettingsProvider reflectedSource;
    reflectedSource.reflected = true;
    reflectedSource.source = true;
    BrTest::FakeSettingsProvider reflectedOverrides = reflectedSource;
    reflectedOverrides.overrides = true;
    BrTest::FakeSettingsProvider highlighted;
    highlighted.highlighted = true;
    const Case cases[] = {
        {"without provider", {}, false, style.color(), Qt::SolidPattern, style.borderColor(), Qt::SolidLine, 1},
        {"plain", {}, true, style.color(), Qt::SolidPattern, style.borderColor(), Qt::SolidLine, 1},
        {"reflected with a source", reflectedSource, true, style.reflectedColor(), Qt::Dense5Pattern,
         style.reflectedBorderColor(), Qt::DotLine, 1},
        {"reflected with overrides", reflectedOverrides, true, style.reflectedColor(), Qt::Dense5Pattern,
         style.reflectedBorderColor(), Qt::SolidLine, 1},
        {"highlighted", highlighted, true, style.color(), Qt::SolidPattern, style.borderColor(), Qt::SolidLine, 2},
    };
    for (const Case& c : cases) {
        // Names the row in the message when one of its checks fails.
        SCOPED_TRACE(c.what);
        TestRenderer renderer(BlockRenderer::Rounded);
        BrTest::FakeSettingsProvider provider = c.provider;
        // A renderer without a provider must look like one whose provider reports nothing special,
        // so the first two rows expect the same values.
        renderer.setSettingsProvider(c.withProvider ? &provider : nullptr);
        EXPECT_EQ(renderer.backgroundBrush().color(), c.fill);
        EXPECT_EQ(renderer.backgroundBrush().style(), c.fillStyle);
        EXPECT_EQ(renderer.borderColor(), c.border);
        EXPECT_EQ(renderer.borderPen().color(), c.border);
        EXPECT_EQ(renderer.borderPen().style(), c.borderStyle);
        EXPECT_EQ(renderer.borderPen().width(), c.width);
        EXPECT_EQ(renderer.borderPen().capStyle(), Qt::SquareCap);
        EXPECT_EQ(renderer.borderPen().joinStyle(), Qt::BevelJoin);
    }
}

TEST_F(BlockRendererTest, APinnedBlockIsMarkedAtTheStartOfItsOutline)
{
    BrTest::FakeSettingsProvider provider;
    TestRenderer renderer(BlockRenderer::Tab);
    renderer.setSettingsProvider(&provider);
    renderer.render();
    // Outside the body, just off the square corner where a tab outline starts.
    EXPECT_EQ(qAlpha(renderer.pixmap().toImage().pixel(1, 1)), 0);
    // The renderer holds a pointer to the provider, so a changed flag needs only a new render and
    // no second setSettingsProvider.
    provider.pinned = true;
    renderer.render();
    EXPECT_GT(qAlpha(renderer.pixmap().toImage().pixel(1, 1)), 0);
}

TEST_F(BlockRendererTest, ContentIsTurnedByTheOrientationButTheBodyIsNot)
{
    // The origin is where the content's (0, 0) lands in the picture. One quarter turn clockwise
    // moves it to the body's top right corner, (3 + 93, 3) = (96, 3), and swaps width and height.
    // An orientation of 7 is not reduced to 3 but treated as 0.
    struct Case {
        int orientation;
        QSize size;
        QPointF origin;
    };
    // A 93 × 31 body at (3, 3) of the picture.
    const Case cases[] = {{0, {93, 31}, {3, 3}},
                          {1, {31, 93}, {96, 3}},
                          {2, {93, 31}, {96, 34}},
                          {3, {31, 93}, {3, 34}},
                          {7, {93, 31}, {3, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        TestRenderer renderer(BlockRenderer::Rounded);
        renderer.setOrientation(c.orientation);
        renderer.render();
        // The picture keeps its size even for a quarter turn, since only the content is rotated.
        EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
        EXPECT_EQ(renderer.contentSize, c.size);
        EXPECT_TRUE(near(renderer.contentTransform.map(QPointF(0, 0)), c.origin));
        // The content's far corner lands on the body's opposite corner.
        const QPointF far = renderer.contentTransform.map(QPointF(c.size.width(), c.size.height()));
        // Opposite corners add up to (99, 37): for orientation 1, the origin (96, 3) pairs with
        // (3, 34).
        EXPECT_TRUE(near(far, QPointF(3 + 93 + 3 - c.origin.x(), 3 + 31 + 3 - c.origin.y())));
    }
}

TEST_F(BlockRendererTest, AStyleChangeRebuildsTheFontAndIsPassedOn)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    Ple::Br::Style& style = *testStyle();
    const int size = style.contentFontSize();
    EXPECT_EQ(renderer.font().family(), QStringLiteral("Sarala"));
    EXPECT_EQ(renderer.font().pointSize(), size);
    QSignalSpy changed(&renderer, &BlockRenderer::stylePropertyChanged);
    style.setContentFontSize(size + 3);
    // No render is needed in between for the font to follow the style.
    EXPECT_EQ(renderer.font().pointSize(), size + 3);
    EXPECT_EQ(changed.count(), 1);
    // An equal value is no change.
    style.setContentFontSize(size + 3);
    EXPECT_EQ(changed.count(), 1);
    // Later tests use the same style object and expect its former size.
    style.setContentFontSize(size);
}

TEST_F(BlockRendererTest, ARendererOutlivesItsStyleAndTakesANewOne)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.render();
    // A QPointer becomes null when its object is deleted. The holder inside sharedStyle does the
    // same, which is why the next request makes a new style.
    QPointer<Ple::Br::Style> old = testStyle();
    // What the style does when the application is about to quit.
    delete old.data();
    ASSERT_TRUE(old.isNull());
    // This render has to fetch the new style by calling testStyle again, and the picture size
    // below shows that it took the style sheet's cells too.
    renderer.render();
    EXPECT_NE(renderer.style(), nullptr);
    EXPECT_EQ(renderer.style(), testStyle());
    EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
    // The spy starts after the new style is in place, so the one signal it counts shows that the
    // renderer listens to that style.
    QSignalSpy changed(&renderer, &BlockRenderer::stylePropertyChanged);
    renderer.style()->setContentFontSize(12);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(renderer.font().pointSize(), 12);
    // Back to the default size of 9 for the tests that follow.
    renderer.style()->setContentFontSize(9);
}

TEST_F(BlockRendererTest, ContentThatCannotBeReadLeavesAPlainPicture)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.failContent = true;
    renderer.refreshContent();
    renderer.render();
    // The exception leaves neither refreshContent nor render, and updateContent has been entered
    // twice by now.
    EXPECT_EQ(renderer.updates, 2);
    EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
    // The body is painted all the same.
    EXPECT_GT(qAlpha(renderer.pixmap().toImage().pixel(49, 18)), 0);
}

TEST_F(BlockRendererTest, PaintDrawsTheLastRenderOntoAnotherPainter)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.render();
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    renderer.paint(&painter);
    // Ends the painting before the recorded paths are read.
    painter.end();
    // An assertion that stops the test, since the next check reads the first path. The test's
    // paintContent draws nothing, so both paths come from the base.
    ASSERT_EQ(device.engine.paths.size(), 2u);
    // The body starts at the target painter's origin, without the 3-pixel margin of the pixmap.
    EXPECT_EQ(device.engine.paths[0].path.boundingRect(), QRectF(0, 0, 93, 31));
    EXPECT_EQ(renderer.contentSize, QSize(93, 31));
}

} // namespace
