// The painted-area editor over a view provider: no layout, no OpenGL. Strokes go through the
// editor's state machine as the view's events would.
#include "preview/editors/area_ed.h"

#include "preview/window/testing/fake_view_provider.h"

#include "common/widgets/double_tool_bar.h"
#include "preview/testing/test_app.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using Ple::Preview::AreaEd;
using Ple::Preview::AreaEdSettings;

// The 400 by 300 view puts the view centre at pixel (200, 150), which the overlay test counts its
// pixels from.
struct AreaViewProvider : WindowTesting::FakeViewProvider {
    AreaViewProvider() { size = {400, 300}; }
};

// GoogleTest builds a new fixture for each test, so masks, tools and view flags never carry over
// from one test to another. Within a test they do, which is why the loops over cases set the mask
// or the tool again.
class AreaEdTest : public ::testing::Test {
protected:
    // The application exists before the editor's actions.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    // Hands one mouse event straight to the state machine and returns its answer, which the tests
    // read as whether the editor took the event. The event points at the local pos, so it is good
    // only for the duration of this call.
    bool mouse(int type, QPointF pos, bool shift = false)
    {
        const EditorFsm::EventMouse event{&pos, shift, false, type};
        return ed.fsm()->eventMouse(event);
    }
    bool wheel(int delta, bool shift)
    {
        const QPointF pos(0, 0);
        const EditorFsm::EventWheel event{&pos, shift, false, delta};
        return ed.fsm()->eventWheel(event);
    }
    // A stroke from the first point through the others.
    void stroke(const std::vector<QPointF>& points)
    {
        // Needs at least one point. With a single point the loop is skipped and the stroke is a
        // press and a release at the same place.
        mouse(EditorFsm::MouseLeftPress, points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            mouse(EditorFsm::MouseMove, points[i]);
        }
        mouse(EditorFsm::MouseLeftRelease, points.back());
    }
    // Replaces all the settings, not just the tool: setTool(ToolMove) also brings back the hard
    // brush and radius 25. Tool and brush are plain ints so that a test can pass values outside
    // the enums.
    void setTool(int tool, int brush = AreaEdSettings::BrushHard, float radius = 25.0f)
    {
        AreaEdSettings settings;
        settings.tool = tool;
        settings.brush = brush;
        settings.brushRadius = radius;
        ed.setToolSettings(settings);
    }
    uint64_t paintedSum() const
    {
        // The start value sets the type of the sum. A uint8_t start would wrap after a few painted
        // pixels.
        return std::accumulate(ed.area().pixels.begin(), ed.area().pixels.end(), uint64_t(0));
    }
    // Reads the mask by scene position. Rows are stored one after another from the area's own
    // corner: in a mask at (69, 69) that is 63 wide, scene (100, 100) is index 31 * 63 + 31 =
    // 1984. The position must lie inside the area, since a negative offset would turn into a huge
    // index.
    uint8_t pixelAt(int sceneX, int sceneY) const
    {
        const Plm::Area& a = ed.area();
        return a.pixels[size_t(sceneY - a.y) * a.width + size_t(sceneX - a.x)];
    }

    AreaViewProvider view;
    // Members are built in the order of declaration and destroyed in reverse. The application
    // therefore comes first, and the view that the editor points to outlives the editor.
    AreaEd ed{nullptr, &view, 1};
};

TEST_F(AreaEdTest, StartsWithAnInvalidAreaTheDefaultToolsAndA51PixelHardKernel)
{
    EXPECT_FALSE(ed.area().valid);
    EXPECT_TRUE(ed.areaRect().isNull());
    EXPECT_TRUE(ed.image().isNull());
    EXPECT_EQ(ed.toolSettings().tool, AreaEdSettings::ToolPaint);
    EXPECT_EQ(ed.toolSettings().brush, AreaEdSettings::BrushHard);
    EXPECT_EQ(ed.brushKernelSize(), 51u);
    EXPECT_EQ(ed.brushKernel().size(), 51u * 51u);
    // Row 25, column 25 of the 51 by 51 kernel: index 1300, the middle of its 2601 values.
    EXPECT_EQ(ed.brushKernel()[25 * 51 + 25], 255) << "a hard brush is full strength at its centre";
    EXPECT_FALSE(ed.isBusy());
    EXPECT_TRUE(AreaEd::helpText().startsWith("\t\t\t\t<h2>Painted Area Editor</h2>"));
}

TEST_F(AreaEdTest, TheStampsGrowTheMaskByAnEighthOnTheGrowingSideOnly)
{
    struct Case {
        const char* name;
        Plm::Area start;
        QPointF at;
        bool erase;
        QRect expected;
    };
    const std::vector<uint8_t> full(200 * 200, 255);
    const Plm::Area square(0, 0, 200, 200, full.data());
    // For the first case, the 51 pixel kernel at 100 covers 75 to 125; an eighth of 51 is 6, added
    // on both sides, which gives 69 and a width of 63. For the top-left corner, the kernel starts
    // at -15, the united width is 215, and its eighth, 26, goes to the left and top only: -41 and
    // 241.
    const Case cases[] = {
        {"first stamp on an empty mask", Plm::Area(), {100, 100}, false, {69, 69, 63, 63}},
        {"inside the mask", square, {100, 100}, false, {0, 0, 200, 200}},
        // United width 236, an eighth (29) added on the right only.
        {"across the right edge", square, {210, 100}, false, {0, 0, 265, 200}},
        {"across the top-left corner", square, {10, 10}, false, {-41, -41, 241, 241}},
        {"erasing outside", square, {400, 400}, true, {0, 0, 200, 200}},
        {"erasing on an empty mask", Plm::Area(), {100, 100}, true, QRect()},
    };
    for (const Case& c : cases) {
        // A stamp changes the mask, so each case puts its own start back first.
        ed.setArea(c.start);
        ed.stamp(c.at, c.erase);
        EXPECT_EQ(ed.areaRect(), c.expected) << c.name;
    }
}

TEST_F(AreaEdTest, AStampPaintsTheKernelAtItsScenePositionAndErasingTrims)
{
    ed.stamp({100, 100}, false);
    EXPECT_EQ(pixelAt(100, 100), 255);
    EXPECT_EQ(pixelAt(70, 70), 0) << "corners of the kernel stay empty";
    EXPECT_EQ(ed.image().size(), QSize(63, 63));
    // The image is indexed from the mask's corner, not from the scene origin, hence the 69 taken
    // off both coordinates.
    EXPECT_EQ(qAlpha(ed.image().pixel(100 - 69, 100 - 69)), 255);

    // The same hard kernel at the same place takes away everything the first stamp painted, so
    // nothing is left to keep an area for.
    ed.stamp({100, 100}, true);
    EXPECT_FALSE(ed.area().valid) << "an eraser that empties the mask leaves no area";
    EXPECT_TRUE(ed.image().isNull());
    ed.stamp({100, 100}, false);
    EXPECT_EQ(ed.areaRect(), QRect(69, 69, 63, 63)) << "the next paint regrows it";
}

TEST_F(AreaEdTest, AStampNearTheSizeLimitLandsAtItsScenePosition)
{
    ed.setArea(Plm::Area(0, 0, Plm::Area::MaxSide, 100, nullptr));
    ed.stamp({2100, 50}, false);
    const QRect r = ed.areaRect();
    // The mask is already as wide as allowed, so the stamp cannot widen it. The pixel must still
    // land at scene x 2100, whatever the area's left edge has become.
    EXPECT_EQ(r.width(), int(Plm::Area::MaxSide));
    // Has to stop the test on failure, because pixelAt would otherwise read outside the mask.
    ASSERT_TRUE(r.contains(2100, 50));
    EXPECT_EQ(pixelAt(2100, 50), 255);
}

TEST_F(AreaEdTest, AStrokeStampsOnlyAfterMovingMoreThanASixthOfTheKernel)
{
    setTool(AreaEdSettings::ToolPaint, AreaEdSettings::BrushSoft, 10.0f);
    ASSERT_EQ(ed.brushKernelSize(), 21u);
    ed.stamp({0, 0}, false);
    // The sum of one soft stamp is the unit for counting stamps. This works because overlapping
    // soft stamps add up, and the four in the longest stroke stay below the 255 ceiling.
    const uint64_t oneStamp = paintedSum();
    ASSERT_GT(oneStamp, 0u);
    ed.setArea(Plm::Area());

    struct Case {
        std::vector<QPointF> moves;
        uint64_t stamps;
    };
    // 0.15 × 21 = 3.15 scene units.
    const Case cases[] = {
        {{{0, 0}}, 1},
        {{{0, 0}, {3.1, 0}}, 1},
        {{{0, 0}, {3.2, 0}}, 2},
        {{{0, 0}, {2, 0}, {3.0, 0}, {3.0, 3.0}}, 2},
        {{{0, 0}, {4, 0}, {8, 0}, {12, 0}}, 4},
    };
    // The distance counts from the last stamp, not from the last mouse position. In the fourth
    // case the final move is only 3.0 long, but (3, 3) is 4.24 away from the stamp at (0, 0), so a
    // second stamp falls there.
    for (const Case& c : cases) {
        ed.setArea(Plm::Area());
        QSignalSpy changed(&ed, &AreaEd::contentChanged);
        stroke(c.moves);
        EXPECT_EQ(paintedSum(), c.stamps * oneStamp) << c.moves.size() << " points";
        EXPECT_EQ(changed.count(), 1) << "one change per finished stroke";
        EXPECT_FALSE(ed.isBusy());
    }
}

TEST_F(AreaEdTest, ShiftWheelScalesTheRadiusWithinItsBounds)
{
    EXPECT_FALSE(wheel(120, false)) << "without Shift the wheel is the view's";
    EXPECT_TRUE(wheel(120, true));
    EXPECT_FLOAT_EQ(ed.toolSettings().brushRadius, 27.5f);
    // 27.5 gives 2 * 27 + 1 = 55: the fraction of the radius does not widen the kernel.
    EXPECT_EQ(ed.brushKernelSize(), 55u);
    wheel(120, true);
    wheel(120, true);
    EXPECT_NEAR(ed.toolSettings().brushRadius, 25.0f * 1.331f, 1e-3f);
    wheel(-120, true);
    // A notch down divides by 1.1 and so undoes a notch up exactly: 1.331 / 1.1 = 1.21.
    // Multiplying by 0.9 would give about 29.95 instead of 30.25 and fail here.
    EXPECT_NEAR(ed.toolSettings().brushRadius, 25.0f * 1.21f, 1e-3f);

    // Until the radius stops changing: at the bound.
    for (float last = 0.0f; last != ed.toolSettings().brushRadius;) {
        last = ed.toolSettings().brushRadius;
        wheel(120, true);
    }
    EXPECT_EQ(ed.toolSettings().brushRadius, AreaEd::MaxBrushRadius);
    for (float last = 0.0f; last != ed.toolSettings().brushRadius;) {
        last = ed.toolSettings().brushRadius;
        wheel(-120, true);
    }
    EXPECT_EQ(ed.toolSettings().brushRadius, AreaEd::MinBrushRadius);
    EXPECT_EQ(ed.brushKernelSize(), 1u);

    setTool(AreaEdSettings::ToolMove);
    EXPECT_FALSE(wheel(120, true)) << "the move tool has no brush";
}

// Finite radii are clamped to the nearer bound, while NaN and infinity fall back to 25: minus
// infinity does not become the minimum. Unknown tools become 0 and unknown brushes 1.
TEST_F(AreaEdTest, StoredToolSettingsAreBroughtIntoRange)
{
    struct Case {
        int tool, brush;
        float radius;
        int expectedTool, expectedBrush;
        float expectedRadius;
    };
    const Case cases[] = {
        {1, 0, 12.0f, 1, 0, 12.0f},
        {2, 1, 1e9f, 2, 1, AreaEd::MaxBrushRadius},
        {7, -1, 0.0f, 0, 1, AreaEd::MinBrushRadius},
        {0, 5, std::nanf(""), 0, 1, 25.0f},
        {1, 0, -INFINITY, 1, 0, 25.0f},
    };
    for (const Case& c : cases) {
        setTool(c.tool, c.brush, c.radius);
        EXPECT_EQ(ed.toolSettings().tool, c.expectedTool);
        EXPECT_EQ(ed.toolSettings().brush, c.expectedBrush);
        // Also catches a NaN that got through, since NaN compares unequal to everything.
        EXPECT_EQ(ed.toolSettings().brushRadius, c.expectedRadius);
        EXPECT_FALSE(ed.brushKernel().empty());
    }
}

TEST_F(AreaEdTest, TheMoveToolMovesTheMaskAndARightPressPutsItBack)
{
    ed.setArea(Plm::Area(10, 20, 30, 40, nullptr));
    setTool(AreaEdSettings::ToolMove);
    QSignalSpy changed(&ed, &AreaEd::contentChanged);

    EXPECT_FALSE(mouse(EditorFsm::MouseLeftPress, {0, 0})) << "outside the mask nothing starts";
    EXPECT_FALSE(ed.isBusy());

    EXPECT_TRUE(mouse(EditorFsm::MouseLeftPress, {15, 25}));
    EXPECT_TRUE(ed.isBusy());
    mouse(EditorFsm::MouseMove, {25.4, 21.4});
    // The displacement is (10.4, -3.6), rounded to (10, -4), and is applied to the corner (10,
    // 20).
    EXPECT_EQ(ed.areaRect(), QRect(20, 16, 30, 40));
    mouse(EditorFsm::MouseRightPress, {25.4, 21.4});
    EXPECT_EQ(ed.areaRect(), QRect(10, 20, 30, 40));
    EXPECT_EQ(changed.count(), 0) << "a cancelled move tells nobody";
    EXPECT_FALSE(ed.isBusy());

    // Starts from the restored corner. The displacement (-0.5, 1.6) becomes (-1, 2), which gives
    // (9, 22).
    mouse(EditorFsm::MouseLeftPress, {15, 25});
    mouse(EditorFsm::MouseMove, {14.5, 26.6});
    mouse(EditorFsm::MouseLeftRelease, {14.5, 26.6});
    EXPECT_EQ(ed.areaRect(), QRect(9, 22, 30, 40)) << "displacement rounded half away from zero";
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AreaEdTest, AMoveWithSnappingPutsTheNearerEdgeOnTheGrid)
{
    view.grid = true;
    view.snap = true;
    view.scale = 1.0f; // grid step 100 scene units
    ed.setArea(Plm::Area(0, 0, 30, 30, nullptr));
    setTool(AreaEdSettings::ToolMove);
    mouse(EditorFsm::MouseLeftPress, {5, 5});
    // Moving by 93 would put the left edge at 93 and the right edge at 123. The left one is 7 from
    // the line at 100 and the right one 23, so the left edge decides. The cursor, at 98, is not
    // what snaps.
    mouse(EditorFsm::MouseMove, {5 + 93, 5});
    mouse(EditorFsm::MouseLeftRelease, {5 + 93, 5});
    EXPECT_EQ(ed.areaRect(), QRect(100, 0, 30, 30)) << "the left edge jumps onto the line at 100";
}

TEST_F(AreaEdTest, TheCheckerboardHasCellsOfThePixelSizeAndTheMaskAsAlpha)
{
    std::vector<uint8_t> mask(10 * 10);
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = static_cast<uint8_t>(i);
    }
    ed.setOptPixSize(4);
    ed.setArea(Plm::Area(0, 0, 10, 10, mask.data()));
    const QImage& image = ed.image();
    // Plain ARGB32 keeps the colour even where alpha is 0, as at the first pixel. A premultiplied
    // format would lose it and fail the colour check below.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    const QRgb green = 0x00C000, yellow = 0xFFFF00;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            const QRgb px = image.pixel(c, r);
            EXPECT_EQ(qAlpha(px), r * 10 + c);
            // With cells of 4, pixel (0, 0) is green, (4, 0) yellow and (4, 4) green again.
            EXPECT_EQ(px & 0xFFFFFF, ((c / 4 + r / 4) % 2) ? yellow : green) << c << "," << r;
        }
    }
}

TEST_F(AreaEdTest, APictureFillsTheMaskFromAlphaOrLightnessMirroredUnlessYPointsDown)
{
    QImage rgb(3, 2, QImage::Format_RGB32);
    rgb.setPixel(0, 0, 0xFFFFFF);
    rgb.setPixel(1, 0, 0x000000);
    rgb.setPixel(2, 0, 0xFF0000);
    rgb.setPixel(0, 1, 0x000000);
    rgb.setPixel(1, 1, 0x000000);
    rgb.setPixel(2, 1, 0x000000);
    QSignalSpy changed(&ed, &AreaEd::contentChanged);
    ASSERT_TRUE(ed.loadPicture(rgb));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ed.areaRect(), QRect(0, 0, 3, 2));
    // Y up: the picture's top row is the mask's last row (the highest scene y).
    EXPECT_EQ(pixelAt(0, 1), 255);
    EXPECT_EQ(pixelAt(1, 1), 0);
    EXPECT_EQ(pixelAt(2, 1), QColor(Qt::red).lightness());
    EXPECT_EQ(pixelAt(0, 0), 0);

    view.yDown = true;
    QImage alpha(2, 2, QImage::Format_ARGB32);
    alpha.fill(0);
    // White at alpha 77 tells the two sources apart: lightness would give 255. The other three
    // pixels are empty, yet the area stays 2 by 2, so loading does not trim.
    alpha.setPixel(0, 0, qRgba(255, 255, 255, 77));
    ASSERT_TRUE(ed.loadPicture(alpha));
    EXPECT_EQ(ed.areaRect(), QRect(0, 0, 2, 2));
    EXPECT_EQ(pixelAt(0, 0), 77) << "alpha, not lightness, and not mirrored";

    EXPECT_FALSE(ed.loadPicture(QImage()));
    // Still two: the refused null picture sends no signal.
    EXPECT_EQ(changed.count(), 2);
}

// A picture file is read only when it is a regular file: a FIFO would hold the editor.
TEST_F(AreaEdTest, APictureFileIsReadOnlyFromARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(dir.filePath("mask.png"), "PNG"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The pipe is given the bytes of a valid PNG, so a refusal can only come from the kind of
    // file, not from its content.
    UtilsTesting::FifoGuard fifo(boost::filesystem::path(dir.filePath("pipe.png").toStdString()), png.toStdString());
    // Opening for writing creates the file, and the temporary QFile closes it at once. What
    // remains is a regular but empty file, which passes the file type check and fails as a
    // picture.
    ASSERT_TRUE(QFile(dir.filePath("text.png")).open(QIODevice::WriteOnly));
    QStringList told;
    QObject::connect(&ed, &AreaEd::pictureNotLoaded, [&](const QString& message) { told << message; });
    // What cannot be loaded is told, with the file's name and why.
    const struct {
        QString file;
        bool read;
        QString message;
    } cases[] = {{dir.filePath("pipe.png"), false, "Picture <b>pipe.png</b> cannot be loaded: Not a regular file."},
                 {dir.filePath("missing.png"), false,
                  "Picture <b>missing.png</b> cannot be loaded: No such file or directory."},
                 {dir.path(), false,
                  "Picture <b>" + QFileInfo(dir.path()).fileName() + "</b> cannot be loaded: Is a directory."},
                 {dir.filePath("text.png"), false, "Picture <b>text.png</b> cannot be loaded: "},
                 {dir.filePath("mask.png"), true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        told.clear();
        EXPECT_EQ(ed.loadPictureFile(c.file), c.read);
        if (c.read) {
            EXPECT_TRUE(told.isEmpty());
        } else {
            ASSERT_EQ(told.size(), 1);
            // Only the beginning is compared, because the reason given for the empty file is left
            // open.
            EXPECT_TRUE(told[0].startsWith(c.message)) << told[0].toStdString();
        }
    }
    // The readable picture is the last case, so the mask now has its size, 4 by 3.
    EXPECT_EQ(ed.areaRect(), QRect(0, 0, 4, 3));
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

TEST_F(AreaEdTest, APictureLargerThanTheLimitFillsTheMaskFromItsCentre)
{
    view.yDown = true;
    // The 100 columns too many are split evenly, 50 on each side. The area starts at x 50 instead
    // of 0, so the kept pixels stay where the whole picture would have had them.
    const int side = int(Plm::Area::MaxSide) + 100;
    QImage big(side, 10, QImage::Format_Grayscale8);
    big.fill(0);
    for (int r = 0; r < 10; ++r) {
        big.setPixel(50, r, 0xFFFFFF);  // the first column kept
        big.setPixel(49, r, 0xFFFFFF);  // cropped away
    }
    ASSERT_TRUE(ed.loadPicture(big));
    EXPECT_EQ(ed.areaRect(), QRect(50, 0, int(Plm::Area::MaxSide), 10));
    EXPECT_EQ(ed.area().pixels.size(), size_t(Plm::Area::MaxSide) * 10);
    EXPECT_EQ(pixelAt(50, 0), 255);
    // A crop that began one column early would bring the white column 49 in and shift column 50 to
    // this place.
    EXPECT_EQ(pixelAt(51, 0), 0);
}

TEST_F(AreaEdTest, TheToolBarShowsOneToolAndTheBrushesOnlyForPaintAndErase)
{
    Ple::DoubleToolBar bars;
    ed.attach(nullptr, &bars);
    QSignalSpy viewChanged(&ed, &AreaEd::areaEdViewChanged);
    struct Case {
        QAction* action;
        bool paint, erase, move, brushesVisible, soft, hard;
        int viewSignals;
    };
    // The order matters, as each case starts from the state the one before it left. Choosing the
    // current tool again sends no signal, but choosing the current brush again does. The move tool
    // hides the brushes without forgetting the choice: soft is still checked when paint returns.
    const Case cases[] = {
        {ed.paintAction(), true, false, false, true, false, true, 0},
        {ed.eraseAction(), false, true, false, true, false, true, 1},
        {ed.softBrushAction(), false, true, false, true, true, false, 1},
        {ed.softBrushAction(), false, true, false, true, true, false, 1},
        {ed.moveAction(), false, false, true, false, true, false, 1},
        {ed.paintAction(), true, false, false, true, true, false, 1},
        {ed.hardBrushAction(), true, false, false, true, false, true, 1},
    };
    for (const Case& c : cases) {
        viewChanged.clear();
        c.action->trigger();
        EXPECT_EQ(ed.paintAction()->isChecked(), c.paint) << c.action->text().toStdString();
        EXPECT_EQ(ed.eraseAction()->isChecked(), c.erase);
        EXPECT_EQ(ed.moveAction()->isChecked(), c.move);
        EXPECT_EQ(ed.softBrushAction()->isVisible(), c.brushesVisible);
        EXPECT_EQ(ed.softBrushAction()->isChecked(), c.soft);
        EXPECT_EQ(ed.hardBrushAction()->isChecked(), c.hard);
        EXPECT_EQ(viewChanged.count(), c.viewSignals) << c.action->text().toStdString();
    }
    // The tool bars are local and are destroyed before the fixture's editor, so the editor lets go
    // of them here.
    ed.detach();
}

TEST_F(AreaEdTest, TheOverlayDrawsTheMaskItsFrameAndTheBrushRing)
{
    ed.stamp({0, 0}, false);
    // Gives the brush ring its position; without a mouse move the editor has no cursor to draw it
    // around.
    ASSERT_TRUE(mouse(EditorFsm::MouseMove, {100, 50}));
    QImage overlay(view.size, QImage::Format_ARGB32);
    overlay.fill(0);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    // The view centre (0, 0) is the image's centre (200, 150); Y points up.
    const QRgb centre = overlay.pixel(200, 150);
    EXPECT_EQ(qAlpha(centre), 255) << "the painted mask";
    EXPECT_TRUE((centre & 0xFFFFFF) == 0x00C000u || (centre & 0xFFFFFF) == 0xFFFF00u);
    // This point is about 34 from the centre, beyond the radius of 25, but still inside the mask's
    // rectangle, which reaches 31 each way.
    EXPECT_EQ(qAlpha(overlay.pixel(200 + 24, 150 - 24)), 0) << "outside the disc";
    // The mask of a first stamp at 0 starts at -25 - 6 = -31, so the left side of its frame is at
    // view x 169.
    const QRgb frame = overlay.pixel(200 - 31, 150);
    EXPECT_GT(qRed(frame), 200);
    EXPECT_LT(qGreen(frame), 60);
    // The ring of radius 25 about (100, 50) in the scene: view (300, 100).
    EXPECT_GT(qAlpha(overlay.pixel(300 + 25, 100)), 0);
    // The ring is only an outline, so its middle stays clear.
    EXPECT_EQ(qAlpha(overlay.pixel(300, 100)), 0);

    setTool(AreaEdSettings::ToolMove);
    // Wiped so that the ring from the first pass cannot be mistaken for a new one. The mouse has
    // not moved since, so only the change of tool can take the ring away.
    overlay.fill(0);
    {
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    EXPECT_EQ(qAlpha(overlay.pixel(300 + 25, 100)), 0) << "no ring with the move tool";
}

} // namespace
