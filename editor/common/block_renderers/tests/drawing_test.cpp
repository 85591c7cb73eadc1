/*
 * Checks the drawing helpers for the colour palette, area masks and paths by their exact output.
 * Masks are painted into an image where single pixels matter, and onto a recording device where it
 * matters whether and where an image is drawn. Paths go to the recording device, which keeps each
 * line with its pen. Most expected coordinates come from one rule: the shape is scaled evenly to
 * fit the target and centred in the direction with room to spare.
 */
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/testing/geometry_checks.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/recording_device.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Ple::Br;
using BrTest::near;
using glm::vec2;

TEST(ColorPalette, HoldsTheSixHuesAndTheirBlendsAndRepeatsAfter24)
{
    std::vector<glm::vec3> palette;
    makeColorPalette(palette);
    ASSERT_EQ(palette.size(), 24u);
    struct Case {
        uint64_t index;
        uint32_t rgb;
    };
    // Entries 0 to 5 are the pure hues, 6 and 11 lie halfway between neighbouring hues, and 12 and
    // 23 a quarter of the way: 0.25 * 255 = 63.75 is cut to 0x3F. Larger indices wrap round, so 30
    // gives entry 30 - 24 = 6 and 24002 gives entry 2.
    const Case cases[] = {{0, 0xFF0000},
                          {1, 0xFFFF00},
                          {2, 0x00FF00},
                          {3, 0x00FFFF},
                          {4, 0x0000FF},
                          {5, 0xFF00FF},
                          // (1, 0.5, 0): 127.5 is cut to 127.
                          {6, 0xFF7F00},
                          {11, 0xFF007F},
                          {12, 0xFF3F00},
                          {23, 0xFF003F},
                          {24, 0xFF0000},
                          {30, 0xFF7F00},
                          {24 * 1000 + 2, 0x00FF00}};
    for (const Case& c : cases) {
        EXPECT_EQ(paletteColor(palette, c.index), c.rgb) << c.index;
    }
}

// A 200 × 50 mask, fully painted, drawn into a 93 × 62 image.
QImage paintedMask(const Plm::Area& area)
{
    QImage image(93, 62, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Clearing it makes an alpha of 0 mean that the mask did
    // not touch the pixel.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAreaMask(&painter, image.size(), area, 0x00FF00);
    return image;
}

TEST(AreaMask, AWideAreaIsFittedByItsWidthAndCentredVertically)
{
    BrTest::ensureRendererApp();
    std::vector<uint8_t> pixels(200 * 50, 255);
    // The first row is half painted: it is drawn at the bottom.
    std::fill(pixels.begin(), pixels.begin() + 200, 128);
    const QImage image = paintedMask(Plm::Area(0, 0, 200, 50, pixels.data()));
    // 93 × 23.25 pixels from y = 19.375.
    EXPECT_EQ(qAlpha(image.pixel(46, 18)), 0);
    EXPECT_EQ(image.pixel(46, 31), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(0, 25), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(92, 25), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(46, 43)), 0);
    // The mask ends at 19.375 + 23.25 = 42.625, so pixel row 42 is partly covered, and by the half
    // painted mask row at that. Its alpha lies strictly between the extremes, which also shows
    // that the first mask row ends up at the bottom.
    const int bottomRowAlpha = qAlpha(image.pixel(46, 42));
    EXPECT_GT(bottomRowAlpha, 0);
    EXPECT_LT(bottomRowAlpha, 255);
}

// Each area breaks one condition: the valid flag is off, the width is 0, there are 15 pixels for 4
// * 4 = 16, or the height of 5 asks for 20 pixels where 16 exist. Painting the last two would read
// beyond the pixel data.
TEST(AreaMask, NothingIsDrawnForAnAreaThatIsNotWhole)
{
    BrTest::ensureRendererApp();
    std::vector<uint8_t> pixels(4 * 4, 255);
    Plm::Area invalid(0, 0, 4, 4, pixels.data());
    invalid.valid = false;
    Plm::Area empty(0, 0, 4, 4, pixels.data());
    empty.width = 0;
    empty.pixels.clear();
    Plm::Area short_(0, 0, 4, 4, pixels.data());
    short_.pixels.resize(15);
    Plm::Area tall(0, 0, 4, 4, pixels.data());
    tall.height = 5;
    for (const Plm::Area* area : {&invalid, &empty, &short_, &tall}) {
        BrTest::RecordingDevice device;
        QPainter painter(&device);
        paintAreaMask(&painter, QSize(93, 62), *area, 0xFFFFFF);
        painter.end();
        EXPECT_TRUE(device.engine.images.empty());
    }
    // The counterpart with a whole area shows that the device does record images, so the empty
    // lists above mean something. A square fits by its height, 62 pixels, and is centred at (93 -
    // 62) / 2 = 15.5.
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    paintAreaMask(&painter, QSize(93, 62), Plm::Area(0, 0, 4, 4, pixels.data()), 0xFFFFFF);
    painter.end();
    ASSERT_EQ(device.engine.images.size(), 1u);
    EXPECT_EQ(device.engine.images[0].target, QRectF(15.5, 0, 62, 62));
}

// Builds a path whose keys are all joined by the same type of segment. For Bezier, both control
// points sit 5 units above the key, so that the curve bends even between keys of equal height.
Path<vec2> pathOf(std::initializer_list<vec2> keys, PathSegmentType type = PathSegmentType::Linear)
{
    Path<vec2> path;
    for (const vec2& key : keys) {
        switch (type) {
        case PathSegmentType::Broken:
            path.pushBackBroken({false, key});
            break;
        case PathSegmentType::Bezier:
            path.pushBackBezier({false, key},
                                Path<vec2>::Segment::bezier(key + vec2(0.0f, 5.0f), key + vec2(0.0f, 5.0f)));
            break;
        case PathSegmentType::Linear:
            path.pushBackLinear({false, key});
            break;
        }
    }
    return path;
}

std::vector<BrTest::DrawnLine> linesOf(const Path<vec2>& path, QSize size = QSize(93, 62))
{
    BrTest::ensureRendererApp();
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    paintPath(&painter, size, path, 0x8080FF);
    // Painting is finished before the recorded lines are read from the device.
    painter.end();
    return device.engine.lines;
}

TEST(PathPainter, APathIsFittedWithItsAspectRatioKeptAndCentred)
{
    // 10 × 5 units in 93 × 62 pixels: scaled by 9.3, 46.5 pixels high, y growing upward.
    const auto lines = linesOf(pathOf({{0.0f, 0.0f}, {10.0f, 5.0f}}));
    ASSERT_EQ(lines.size(), 1u);
    // The scale is the smaller of 93 / 10 = 9.3 and 62 / 5 = 12.4. The free height is split
    // evenly, (62 - 46.5) / 2 = 7.75, so the lower key lies at 62 - 7.75 = 54.25.
    EXPECT_TRUE(near(lines[0].line.p1(), QPointF(0, 54.25)));
    EXPECT_TRUE(near(lines[0].line.p2(), QPointF(93, 7.75)));
    EXPECT_EQ(lines[0].pen.color(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(lines[0].pen.style(), Qt::SolidLine);
    EXPECT_EQ(lines[0].pen.widthF(), 1.0);
}

TEST(PathPainter, BezierSegmentsAreTenLinesAndBrokenOnesDashed)
{
    const auto bezier = linesOf(pathOf({{0.0f, 0.0f}, {10.0f, 0.0f}}, PathSegmentType::Bezier));
    ASSERT_EQ(bezier.size(), 10u);
    for (size_t i = 1; i < bezier.size(); ++i) {
        // Each line starts where the one before ended, so the curve has no gaps.
        EXPECT_TRUE(near(bezier[i].line.p1(), bezier[i - 1].line.p2()));
        EXPECT_EQ(bezier[i].pen.style(), Qt::SolidLine);
    }
    const auto broken = linesOf(pathOf({{0.0f, 0.0f}, {10.0f, 5.0f}}, PathSegmentType::Broken));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].pen.style(), Qt::DashLine);
}

TEST(PathPainter, DegeneratePathsDrawNothingAndAFlatOneRunsThroughTheMiddle)
{
    EXPECT_TRUE(linesOf(Path<vec2>()).empty());
    EXPECT_TRUE(linesOf(pathOf({{1.0f, 1.0f}})).empty());
    // Several keys on one point have no extent in either direction, so no scale can be derived
    // from them.
    EXPECT_TRUE(linesOf(pathOf({{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}})).empty());
    // A single coordinate that is not a number is enough to drop the whole path.
    EXPECT_TRUE(linesOf(pathOf({{0.0f, 0.0f}, {NAN, 1.0f}})).empty());
    // Here the height is 0 but the width is not, so the scale comes from the width alone, 93 /
    // 400, and the line lies at half the height, 62 / 2 = 31.
    const auto flat = linesOf(pathOf({{-200.0f, 200.0f}, {200.0f, 200.0f}}));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_TRUE(near(flat[0].line.p1(), QPointF(0, 31)));
    EXPECT_TRUE(near(flat[0].line.p2(), QPointF(93, 31)));
}

} // namespace
