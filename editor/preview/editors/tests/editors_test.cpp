// The editors that work over the preview, from the painted-area editor up: the area editor and the
// area block's editor that hosts it, the path editor's gestures, its shape generators with their
// dialogs and its key clipboard, and the program's block editor table.
//
// Sections and their suites:
//   1. Painted-area editor     AreaEdTest
//   2. Area block's editor     FuncAreaTest
//   3. Path editor's gestures  PathEdStatesTest
//   4. Shape generators        PathGeneratorsTest
//   5. Generate dialogs        PathGenerateTest
//   6. Path key clipboard      PathClipboardTest, PathPasteTest
//   7. Block editor table      PreviewBlockEditors

#include "common/accessors/block_accessor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/double_tool_bar.h"
#include "preview/editors/area_ed.h"
#include "preview/editors/func_area.h"
#include "preview/editors/path_clipboard.h"
#include "preview/editors/path_ed.h"
#include "preview/editors/path_generate.h"
#include "preview/editors/preview_block_editors.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/testing/fake_view_provider.h"

#include "preview_editors_testing.h"

#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/curves/path_editing.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/hash/hashed_string.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/path_testing.h"
#include "utils/testing/test_files.h"

#include "serializer/saver_bin_flex.h"
#include "utils/testing/hang_guard.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <boost/filesystem/path.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace {

// ---- Painted-area editor ----
// The painted-area editor over a view provider: no layout, no OpenGL. Strokes go through the
// editor's state machine as the view's events would.

namespace AreaEdTests {

using Ple::Preview::AreaEd;
using Ple::Preview::AreaEdSettings;

// Gives the view a fixed size of 400 by 300, so that the scene origin falls on view pixel (200,
// 150). The overlay test reads pixels by that mapping, and changing the size moves each of its
// sample points.
struct AreaViewProvider : WindowTesting::FakeViewProvider {
    AreaViewProvider() { size = {400, 300}; }
};

// Drives one painted-area editor without a window. Members are built in the order they are
// declared: the application first, then the view, then the editor that keeps a pointer to the
// view. Destruction runs the other way, so the view outlives the editor. Reordering them breaks
// both ends.
class AreaEdTest : public ::testing::Test {
protected:
    // The application exists before the editor's actions.
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    // Sends one event in scene coordinates and returns what the state machine answers. The tests
    // read false as "not taken", which leaves the event to the view. The event holds a pointer to
    // the local position, valid only until this call returns.
    bool mouse(int type, QPointF pos, bool shift = false)
    {
        const EditorFsm::EventMouse event{&pos, shift, false, type};
        return ed.fsm()->eventMouse(event);
    }
    // The position is fixed at the origin because these tests look only at the delta and Shift. A
    // delta of 120 is one notch of an ordinary mouse wheel, and the sign gives the direction.
    bool wheel(int delta, bool shift)
    {
        const QPointF pos(0, 0);
        const EditorFsm::EventWheel event{&pos, shift, false, delta};
        return ed.fsm()->eventWheel(event);
    }
    // A stroke from the first point through the others.
    void stroke(const std::vector<QPointF>& points)
    {
        // The list must not be empty, since front() and back() are read without a check. With a
        // single point the loop does not run and the stroke is a press and a release at the same
        // place.
        mouse(EditorFsm::MouseLeftPress, points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            mouse(EditorFsm::MouseMove, points[i]);
        }
        mouse(EditorFsm::MouseLeftRelease, points.back());
    }
    // Replaces all three settings together. A call that names only the tool therefore also goes
    // back to the hard brush with radius 25, whatever an earlier step in the test had left.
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
        // The type of the initial value decides the type of the sum, so the addition runs in 64
        // bits and a large mask at full strength cannot overflow it.
        return std::accumulate(ed.area().pixels.begin(), ed.area().pixels.end(), uint64_t(0));
    }
    uint8_t pixelAt(int sceneX, int sceneY) const
    {
        const Plm::Area& a = ed.area();
        // The mask is stored row by row, one byte per pixel, counted from the area's own corner.
        // With the corner at (69, 69) and width 63, scene point (100, 100) is index 31 * 63 + 31 =
        // 1984. Nothing checks the bounds, so the point must lie inside the mask.
        return a.pixels[size_t(sceneY - a.y) * a.width + size_t(sceneX - a.x)];
    }

    AreaViewProvider view;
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
    // A radius of 25 gives 2 * 25 + 1 = 51 pixels a side, so the middle is row 25, column 25, at
    // index 1300.
    EXPECT_EQ(ed.brushKernel()[25 * 51 + 25], 255) << "a hard brush is full strength at its centre";
    EXPECT_FALSE(ed.isBusy());
    EXPECT_TRUE(AreaEd::helpText().startsWith("\t\t\t\t<h2>Painted Area Editor</h2>"));
}

TEST_F(AreaEdTest, TheStampsGrowTheMaskByAnEighthOnTheGrowingSideOnly)
{
    // Each case starts from its own mask, stamps once and compares the whole rectangle, which pins
    // down both where the mask grew and by how much.
    struct Case {
        const char* name;
        Plm::Area start;
        QPointF at;
        bool erase;
        QRect expected;
    };
    const std::vector<uint8_t> full(200 * 200, 255);
    const Plm::Area square(0, 0, 200, 200, full.data());
    // The 51-pixel kernel reaches 25 pixels each way. At (100, 100) it covers 75 to 125, and an
    // eighth of 51, rounded down to 6, is added on both sides: start 69, width 63. At (10, 10) it
    // covers -15 to 35, which united with the square is 215 wide; an eighth is 26, giving start
    // -41 and width 241. The far sides, which did not have to grow, get no margin.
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
        // Setting the area anew keeps the growth of one case out of the next. Without it the later
        // rectangles would depend on the order of the rows.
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
    // The image starts at the mask's corner, not at the scene origin, so scene coordinates are
    // reduced by 69 before a pixel is read.
    EXPECT_EQ(qAlpha(ed.image().pixel(100 - 69, 100 - 69)), 255);

    // The eraser uses the same hard kernel at the same place, so it takes away all that the first
    // stamp painted. This is the step from a mask of some size to no area at all.
    ed.stamp({100, 100}, true);
    EXPECT_FALSE(ed.area().valid) << "an eraser that empties the mask leaves no area";
    EXPECT_TRUE(ed.image().isNull());
    ed.stamp({100, 100}, false);
    EXPECT_EQ(ed.areaRect(), QRect(69, 69, 63, 63)) << "the next paint regrows it";
}

TEST_F(AreaEdTest, AStampNearTheSizeLimitLandsAtItsScenePosition)
{
    // The mask already has its full permitted width before the stamp, so it cannot simply grow to
    // the right to reach the new place.
    ed.setArea(Plm::Area(0, 0, Plm::Area::MaxSide, 100, nullptr));
    ed.stamp({2100, 50}, false);
    const QRect r = ed.areaRect();
    EXPECT_EQ(r.width(), int(Plm::Area::MaxSide));
    // An assertion, not an expectation, because pixelAt computes an index without checking bounds.
    // If the point were outside the mask the test has to stop here.
    ASSERT_TRUE(r.contains(2100, 50));
    EXPECT_EQ(pixelAt(2100, 50), 255);
}

TEST_F(AreaEdTest, AStrokeStampsOnlyAfterMovingMoreThanASixthOfTheKernel)
{
    // The soft brush is needed for counting. Stamps are counted by the sum of the pixels, and with
    // the hard brush, at full strength in the centre, overlapping stamps would not add up. Radius
    // 10 gives a kernel of 2 * 10 + 1 = 21.
    setTool(AreaEdSettings::ToolPaint, AreaEdSettings::BrushSoft, 10.0f);
    ASSERT_EQ(ed.brushKernelSize(), 21u);
    ed.stamp({0, 0}, false);
    // The sum left by one stamp is the unit for the cases below. This works only while overlapping
    // stamps add without any pixel reaching 255, where the sum would stop being a multiple of the
    // unit.
    const uint64_t oneStamp = paintedSum();
    ASSERT_GT(oneStamp, 0u);
    ed.setArea(Plm::Area());

    struct Case {
        std::vector<QPointF> moves;
        // The distance is counted from the last stamp, not from the last event. In the fourth case
        // the moves reach 2 and then 3.0 units from the first stamp, both under 3.15. The last
        // move goes only 3.0 units further, but ends about 4.24 from the stamp, so it makes the
        // second one.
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
    for (const Case& c : cases) {
        ed.setArea(Plm::Area());
        // The spy is made after the area is set, so it counts only what the stroke itself
        // announces.
        QSignalSpy changed(&ed, &AreaEd::contentChanged);
        stroke(c.moves);
        // Also shows that the release adds no stamp of its own: the stroke of a single point
        // leaves exactly one unit.
        EXPECT_EQ(paintedSum(), c.stamps * oneStamp) << c.moves.size() << " points";
        EXPECT_EQ(changed.count(), 1) << "one change per finished stroke";
        EXPECT_FALSE(ed.isBusy());
    }
}

TEST_F(AreaEdTest, ShiftWheelScalesTheRadiusWithinItsBounds)
{
    EXPECT_FALSE(wheel(120, false)) << "without Shift the wheel is the view's";
    EXPECT_TRUE(wheel(120, true));
    // One notch multiplies the radius by 1.1, so 25 becomes 27.5. The kernel of 55 matches 2 * 27
    // + 1, the whole part of the radius on each side of the centre pixel.
    EXPECT_FLOAT_EQ(ed.toolSettings().brushRadius, 27.5f);
    EXPECT_EQ(ed.brushKernelSize(), 55u);
    wheel(120, true);
    wheel(120, true);
    EXPECT_NEAR(ed.toolSettings().brushRadius, 25.0f * 1.331f, 1e-3f);
    wheel(-120, true);
    // A notch back divides by 1.1 and so undoes a notch forward: three up and one down leave 1.1
    // squared. Multiplying by 0.9 instead would give about 29.95 where 30.25 is expected.
    EXPECT_NEAR(ed.toolSettings().brushRadius, 25.0f * 1.21f, 1e-3f);

    // Until the radius stops changing: at the bound.
    for (float last = 0.0f; last != ed.toolSettings().brushRadius;) {
        // The radius is remembered before the turn, so the loop ends after the first turn that
        // changes nothing. Comparing floats exactly works here because a value held at its bound
        // comes back identical.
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

    // This call also sets the radius back to 25, well away from both bounds. The refusal that
    // follows therefore comes from the tool and not from a radius that has no room left to change.
    setTool(AreaEdSettings::ToolMove);
    EXPECT_FALSE(wheel(120, true)) << "the move tool has no brush";
}

TEST_F(AreaEdTest, StoredToolSettingsAreBroughtIntoRange)
{
    struct Case {
        int tool, brush;
        float radius;
        int expectedTool, expectedBrush;
        float expectedRadius;
    };
    // Numbers outside the known tools fall back to 0 and brushes outside the known ones to 1. A
    // finite radius is clamped, so 1e9 becomes the largest and 0 the smallest. A radius that is
    // not finite has no nearest bound to go to: both NaN and minus infinity become the default 25,
    // while the valid tool and brush beside them are kept.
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
        EXPECT_EQ(ed.toolSettings().brushRadius, c.expectedRadius);
        // Whatever was stored, a usable kernel has to come out, because stamping works from it.
        EXPECT_FALSE(ed.brushKernel().empty());
    }
}

TEST_F(AreaEdTest, TheMoveToolMovesTheMaskAndARightPressPutsItBack)
{
    ed.setArea(Plm::Area(10, 20, 30, 40, nullptr));
    setTool(AreaEdSettings::ToolMove);
    QSignalSpy changed(&ed, &AreaEd::contentChanged);

    // The mask covers x from 10 and y from 20, so the origin is outside. The press is answered
    // with false and no drag begins.
    EXPECT_FALSE(mouse(EditorFsm::MouseLeftPress, {0, 0})) << "outside the mask nothing starts";
    EXPECT_FALSE(ed.isBusy());

    EXPECT_TRUE(mouse(EditorFsm::MouseLeftPress, {15, 25}));
    EXPECT_TRUE(ed.isBusy());
    // From the press at (15, 25) this is a displacement of (10.4, -3.6), rounded to (10, -4). The
    // corner goes from (10, 20) to (20, 16). The mask moves in whole pixels even though the mouse
    // does not.
    mouse(EditorFsm::MouseMove, {25.4, 21.4});
    EXPECT_EQ(ed.areaRect(), QRect(20, 16, 30, 40));
    // The right press comes while the left button is still down. It ends the drag and brings back
    // the position from before the press, not the one before the last move.
    mouse(EditorFsm::MouseRightPress, {25.4, 21.4});
    EXPECT_EQ(ed.areaRect(), QRect(10, 20, 30, 40));
    EXPECT_EQ(changed.count(), 0) << "a cancelled move tells nobody";
    EXPECT_FALSE(ed.isBusy());

    mouse(EditorFsm::MouseLeftPress, {15, 25});
    // The displacement is (-0.5, 1.6) from the press, and the corner starts from (10, 20) again
    // because the cancelled move left nothing behind. Rounding gives (-1, 2) and so (9, 22).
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
    // Moved by 93, the mask would span 93 to 123. Its left edge is 7 units from the line at 100
    // and its right edge 23 units, so the left one decides and the displacement becomes 100.
    // Vertically the edge at 0 is on a line already.
    mouse(EditorFsm::MouseMove, {5 + 93, 5});
    mouse(EditorFsm::MouseLeftRelease, {5 + 93, 5});
    EXPECT_EQ(ed.areaRect(), QRect(100, 0, 30, 30)) << "the left edge jumps onto the line at 100";
}

TEST_F(AreaEdTest, TheCheckerboardHasCellsOfThePixelSizeAndTheMaskAsAlpha)
{
    // The 100 pixels take the values 0 to 99, each its own, so a swapped row and column or a
    // shifted start shows up in the alpha check.
    std::vector<uint8_t> mask(10 * 10);
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = static_cast<uint8_t>(i);
    }
    ed.setOptPixSize(4);
    ed.setArea(Plm::Area(0, 0, 10, 10, mask.data()));
    const QImage& image = ed.image();
    // The colour is checked at low alpha too, and even at alpha 0. That needs a format without
    // premultiplied alpha, where the colour channels keep their full values.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    const QRgb green = 0x00C000, yellow = 0xFFFF00;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            const QRgb px = image.pixel(c, r);
            EXPECT_EQ(qAlpha(px), r * 10 + c);
            // Cells are four pixels wide, counted from the mask's corner: (0, 0) is green, (4, 0)
            // yellow and (4, 4) green again. The last cell in each direction is cut to two pixels,
            // because 10 is not a multiple of 4.
            EXPECT_EQ(px & 0xFFFFFF, ((c / 4 + r / 4) % 2) ? yellow : green) << c << "," << r;
        }
    }
}

TEST_F(AreaEdTest, APictureFillsTheMaskFromAlphaOrLightnessMirroredUnlessYPointsDown)
{
    // RGB32 has no alpha channel, so the mask must come from lightness. White, black and red give
    // a full, an empty and a middle value, placed only in the top row so that mirroring can be
    // told.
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
    // The expected value is taken from Qt's own lightness for the same colour, so the test does
    // not repeat the formula.
    EXPECT_EQ(pixelAt(2, 1), QColor(Qt::red).lightness());
    EXPECT_EQ(pixelAt(0, 0), 0);

    view.yDown = true;
    QImage alpha(2, 2, QImage::Format_ARGB32);
    alpha.fill(0);
    // White has full lightness, so a result of 77 can only have come from the alpha channel. The
    // pixel is in the top row, and with Y pointing down it has to stay in row 0.
    alpha.setPixel(0, 0, qRgba(255, 255, 255, 77));
    ASSERT_TRUE(ed.loadPicture(alpha));
    EXPECT_EQ(ed.areaRect(), QRect(0, 0, 2, 2));
    EXPECT_EQ(pixelAt(0, 0), 77) << "alpha, not lightness, and not mirrored";

    EXPECT_FALSE(ed.loadPicture(QImage()));
    // Two loaded pictures, two announcements: the null picture is refused without one.
    EXPECT_EQ(changed.count(), 2);
}

// A picture file is read only when it is a regular file: a FIFO would hold the editor.
TEST_F(AreaEdTest, APictureFileIsReadOnlyFromARegularFile)
{
    // The directory holds one example of each kind the editor may be given: a FIFO, an empty
    // regular file, a real picture and the directory itself. The missing file is simply never
    // made.
    QtTestFiles::TemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(QtTestFiles::savePicture(picture, dir.filePath("mask.png"), "PNG"));
    // The picture is also encoded into memory to give the FIFO valid PNG bytes to offer. A refusal
    // then cannot be put down to bad contents.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    UtilsTesting::FifoGuard fifo(boost::filesystem::path(dir.filePath("pipe.png").toStdString()), png.toStdString());
    // An empty file passes as a regular file but holds no picture, so it gets past the check on
    // the kind of file and fails in decoding.
    QtTestFiles::writeFile(dir.filePath("text.png"), {});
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
        // The messages are cleared for each file, so the count below shows that a refusal is told
        // once and a success not at all.
        told.clear();
        EXPECT_EQ(ed.loadPictureFile(c.file), c.read);
        if (c.read) {
            EXPECT_TRUE(told.isEmpty());
        } else {
            ASSERT_EQ(told.size(), 1);
            // Only the start of the message is compared. For the empty PNG the reason comes from
            // decoding and is left open; the other rows spell out the whole sentence.
            EXPECT_TRUE(told[0].startsWith(c.message)) << told[0].toStdString();
        }
    }
    // The real picture is the last case, so the 4 by 3 mask is its result.
    EXPECT_EQ(ed.areaRect(), QRect(0, 0, 4, 3));
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

TEST_F(AreaEdTest, APictureLargerThanTheLimitFillsTheMaskFromItsCentre)
{
    view.yDown = true;
    // The picture is 100 pixels too wide, so 50 columns go from each side. Columns 49 and 50 lie
    // on either side of the cut and are both white, which makes a cut that is off by one visible
    // in the checks of columns 50 and 51.
    const int side = int(Plm::Area::MaxSide) + 100;
    QImage big(side, 10, QImage::Format_Grayscale8);
    big.fill(0);
    for (int r = 0; r < 10; ++r) {
        big.setPixel(50, r, 0xFFFFFF);  // the first column kept
        big.setPixel(49, r, 0xFFFFFF);  // cropped away
    }
    ASSERT_TRUE(ed.loadPicture(big));
    // The rectangle starts at 50 and not at 0: the part that is kept stays where it would have
    // been in the whole picture.
    EXPECT_EQ(ed.areaRect(), QRect(50, 0, int(Plm::Area::MaxSide), 10));
    EXPECT_EQ(ed.area().pixels.size(), size_t(Plm::Area::MaxSide) * 10);
    EXPECT_EQ(pixelAt(50, 0), 255);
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
    // The rows run in sequence, each from the state the one before it left. Choosing the paint
    // tool while it is in use signals nothing, as the first row shows, but choosing the soft brush
    // a second time still signals once. The move tool hides the soft brush's action yet keeps
    // which brush is checked, so the brush is still the soft one when painting is chosen again.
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
        // Without clearing, the count of signals would run on from row to row.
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
    // The tool bars are local to this test while the editor belongs to the fixture and lives
    // longer, so the editor has to let go of them before they are destroyed.
    ed.detach();
}

TEST_F(AreaEdTest, TheOverlayDrawsTheMaskItsFrameAndTheBrushRing)
{
    ed.stamp({0, 0}, false);
    // A move with no button down tells the editor where the brush is. The ring is drawn around
    // this point, so without the move there would be nothing to look for at (300, 100).
    ASSERT_TRUE(mouse(EditorFsm::MouseMove, {100, 50}));
    QImage overlay(view.size, QImage::Format_ARGB32);
    // The image starts fully transparent, so the alpha of a pixel tells whether anything was
    // painted there.
    overlay.fill(0);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    // The view centre (0, 0) is the image's centre (200, 150); Y points up.
    const QRgb centre = overlay.pixel(200, 150);
    EXPECT_EQ(qAlpha(centre), 255) << "the painted mask";
    // Either colour of the checkerboard will do, since this check is about the mask being drawn
    // and not about which cell lies at the centre.
    EXPECT_TRUE((centre & 0xFFFFFF) == 0x00C000u || (centre & 0xFFFFFF) == 0xFFFF00u);
    // This is scene point (24, 24), about 34 units from the centre of a disc of radius 25. It is
    // inside the mask's rectangle but unpainted, so the overlay must leave it transparent.
    EXPECT_EQ(qAlpha(overlay.pixel(200 + 24, 150 - 24)), 0) << "outside the disc";
    // The stamp at the origin covers -25 to 25 and gets a margin of 6, so the mask begins at -31
    // and its frame runs through view x = 169. The colour is checked with loose bounds, not
    // exactly.
    const QRgb frame = overlay.pixel(200 - 31, 150);
    EXPECT_GT(qRed(frame), 200);
    EXPECT_LT(qGreen(frame), 60);
    // The ring of radius 25 about (100, 50) in the scene: view (300, 100).
    EXPECT_GT(qAlpha(overlay.pixel(300 + 25, 100)), 0);
    // The middle of the ring stays clear: the brush is shown as an outline, not as a filled disc.
    EXPECT_EQ(qAlpha(overlay.pixel(300, 100)), 0);

    setTool(AreaEdSettings::ToolMove);
    // The image is emptied again first; otherwise the ring of the first painting would still be
    // found.
    overlay.fill(0);
    {
        QPainter painter(&overlay);
        ed.paint(&painter);
    }
    EXPECT_EQ(qAlpha(overlay.pixel(300 + 25, 100)), 0) << "no ring with the move tool";
}

} // namespace AreaEdTests

// ---- Area block's editor ----
// The painted-area block's editor in the main window with the real preview: its rows, the area
// editor it puts over the preview, one commit per finished stroke, revert and the stored tools.

namespace FuncAreaTests {

using Ple::Preview::AreaEd;
using Ple::Preview::AreaEdSettings;
using AreaBlock = Plm::BlockFuncArea;

// Makes editor data in the form the block stores it, by way of the settings' own save, so the
// tests need no knowledge of the byte layout. The values may be out of range, which the test of
// damaged settings uses.
std::vector<uint8_t> storedSettings(int tool, int brush, float radius)
{
    AreaEdSettings settings;
    settings.tool = tool;
    settings.brush = brush;
    settings.brushRadius = radius;
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    settings.save(saver);
    return saver.bytes();
}

// Opens the block's editor inside a main window with the real preview. Setting up stops short of
// making the editor, which start() does, so a test can still change the block before the editor
// reads it. The editor is the last member and so the first to be destroyed, while the window, the
// accessor and the layout it works with still exist.
class FuncAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = &window.add(AreaBlock::create());
        auto* preview = dynamic_cast<Ple::PreviewWnd*>(window.mainWnd().previewWnd());
        // A failed assertion in SetUp keeps the body of the test from running, so the tests can
        // use the layout without looking at the preview again.
        ASSERT_NE(preview, nullptr);
        // The preview is given the effect and the events are processed before its layout is asked
        // for; the pointer is fetched last, once the windows have caught up with the added block.
        preview->setCurrentResource(&window.project(), window.effectPath());
        window.mainWnd().updateAllWindows();
        BeTest::processEvents();
        layout = preview->layoutWnd()->asLayout2Wnd();
    }

    void start()
    {
        // The accessor finds the block by its id. Tests read the state after a commit through it,
        // not through the pointer that SetUp kept.
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), block->id());
        editor.reset(dynamic_cast<Ple::Be::FuncArea*>(Ple::Be::createEditor(
            Ple::Preview::blockEditorRows(), nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the preview's row makes the area editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->areaEditor(), nullptr);
        // Opening the editor may leave entries in the log. Clearing it here makes each count of
        // commits start from the opened editor.
        window.log.clear();
    }
    // Reads the block afresh at every call, and gives null if the accessor's block is of another
    // kind. The tests check for null before using it where a commit came just before.
    AreaBlock* current() const { return dynamic_cast<AreaBlock*>(accessor->block()); }
    AreaEd& areaEd() const { return *editor->areaEditor(); }
    QtProperty* row(const QString& name) const { return PreviewEditorsTesting::row(window.browser(), name); }
    void mouse(int type, QPointF pos)
    {
        const EditorFsm::EventMouse event{&pos, false, false, type};
        areaEd().fsm()->eventMouse(event);
    }

    BeTest::EditorWindow window{PreviewEditorsTesting::previewTools()};
    AreaBlock* block = nullptr;
    Ple::Preview::Layout2Wnd* layout = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Ple::Be::FuncArea> editor;
};

TEST_F(FuncAreaTest, TheRowsAndTheAreaEditorOverThePreviewFollowTheBlock)
{
    start();
    QtProperty* area = row("Area");
    QtProperty* pixSize = row("Optimized pix. size");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(pixSize, nullptr);
    EXPECT_EQ(editor->areaRow(), area);
    EXPECT_EQ(window.browser().properties().size(), 2);
    EXPECT_TRUE(area->descriptionToolTip().isEmpty());
    EXPECT_TRUE(pixSize->descriptionToolTip().contains("downsampled to this pixel size"));
    // Compared by address: the editor that the preview has active must be the very object the
    // block's editor made.
    EXPECT_EQ(layout->editor(), &areaEd()) << "the area editor is the preview's active editor";
    // The block has no area of its own yet, so the area editor starts from the block's default.
    EXPECT_EQ(areaEd().area(), AreaBlock::defaultArea());
    EXPECT_EQ(areaEd().optPixSize(), 10);
    EXPECT_FALSE(areaEd().image().isNull());
    EXPECT_TRUE(layout->toolBars()->leftToolBar()->actions().contains(areaEd().paintAction()));
}

TEST_F(FuncAreaTest, OneFinishedStrokeIsOneCommitAndTheRowRevertsIt)
{
    start();
    for (const QPointF p : {QPointF(100, 100), QPointF(120, 100), QPointF(140, 100), QPointF(160, 100)}) {
        // The first point presses the button and the others drag. They are 20 units apart, more
        // than the 7.65 (0.15 * 51) a stroke must move with the default brush, so each one stamps.
        mouse(p.x() == 100 ? EditorFsm::MouseLeftPress : EditorFsm::MouseMove, p);
    }
    // Checked before the release on purpose: the mask has changed several times by now, but those
    // changes stay in the area editor.
    EXPECT_EQ(window.count("commit"), 0u) << "nothing reaches the model during the stroke";
    mouse(EditorFsm::MouseLeftRelease, {160, 100});
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 1u);
    ASSERT_NE(current(), nullptr);
    EXPECT_TRUE(current()->areaProp().hasOverride());
    // The block must hold the same area that the editor shows, not merely some override.
    EXPECT_EQ(current()->area(), areaEd().area());
    EXPECT_GT(current()->area().width, AreaBlock::defaultArea().width) << "the stroke grew the mask";

    window.log.clear();
    // A click on the row's icon is how the user reverts the value. The log was cleared just
    // before, so the count that follows belongs to the revert alone.
    editor->onPropertyIconClicked(editor->areaRow());
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 1u) << "the revert is one commit";
    ASSERT_NE(current(), nullptr);
    EXPECT_FALSE(current()->areaProp().hasOverride());
    EXPECT_EQ(areaEd().area(), AreaBlock::defaultArea()) << "the area editor shows the default again";
}

TEST_F(FuncAreaTest, ThePixelSizeRowSetsTheCheckerboardAndToolChangesLeaveTheBlock)
{
    start();
    QtProperty* pixSize = row("Optimized pix. size");
    ASSERT_NE(pixSize, nullptr);
    EXPECT_EQ(window.browser().intManager()->minimum(pixSize), 1);
    // The upper bound is the largest int, since the row's manager works with int while the block's
    // own value is unsigned.
    EXPECT_EQ(window.browser().intManager()->maximum(pixSize), 2147483647);
    // Setting the value in the manager takes the same way as an edit in the row: through its
    // change handler to the checkerboard, and as one commit to the block.
    window.browser().intManager()->setValue(pixSize, 4);
    BeTest::processEvents();
    EXPECT_EQ(areaEd().optPixSize(), 4) << "at once, through the row's change handler";
    EXPECT_EQ(current()->optPixSize(), 4u);
    EXPECT_EQ(window.count("commit"), 1u);

    window.log.clear();
    areaEd().eraseAction()->trigger();
    areaEd().softBrushAction()->trigger();
    BeTest::processEvents();
    EXPECT_EQ(window.count("commit"), 0u);
    // Choosing a tool or a brush does not write editor data into the block while the editor is
    // open, so looking around in the tool bar leaves no commit to undo.
    EXPECT_EQ(current()->edData(), nullptr);
}

TEST_F(FuncAreaTest, StoredToolSettingsStartTheAreaEditorAndDamagedOnesAreIgnored)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int tool, brush;
        float radius;
    };
    // No bytes at all and three bytes that are not valid settings both give the defaults: tool 0,
    // brush 1, radius 25. The third row is well formed but out of range, so it is corrected value
    // by value, with 1e7 becoming the largest radius.
    const Case cases[] = {
        {{}, 0, 1, 25.0f},
        {storedSettings(1, 0, 12.0f), 1, 0, 12.0f},
        {storedSettings(9, 4, 1e7f), 0, 1, AreaEd::MaxBrushRadius},
        {{1, 2, 3}, 0, 1, 25.0f},
    };
    for (const Case& c : cases) {
        // The data has to be in the block before start(), as the area editor takes its tools from
        // it when the edit begins.
        block->setEdData(c.bytes);
        start();
        EXPECT_EQ(areaEd().toolSettings().tool, c.tool) << c.bytes.size();
        EXPECT_EQ(areaEd().toolSettings().brush, c.brush) << c.bytes.size();
        EXPECT_EQ(areaEd().toolSettings().brushRadius, c.radius) << c.bytes.size();
        editor->finishEdit();
        editor.reset();
        // Objects handed to deleteLater go only when their deferred delete is delivered. Sending
        // those events here clears away this round's area editor before the next round makes
        // another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The block is fetched through the accessor again, so the next round writes its settings
        // to the object that is current after the edit.
        block = current();
    }
}

TEST_F(FuncAreaTest, FinishingTheEditRemovesTheAreaEditorFromThePreview)
{
    start();
    // A QPointer becomes null when its object is destroyed, which is what the test wants to see. A
    // plain pointer could not tell.
    QPointer<AreaEd> ed = editor->areaEditor();
    editor->finishEdit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->areaEditor(), nullptr);
    EXPECT_TRUE(ed.isNull());
    EXPECT_EQ(layout->editor(), nullptr);
    EXPECT_TRUE(layout->toolBars()->leftToolBar()->actions().size() > 0) << "the view editor's actions stay";
}

} // namespace FuncAreaTests

// ---- Path editor's gestures ----
// The path editor's mouse and key gestures through its state machine, over a view provider (one
// scene unit per view pixel): selection clicks, drags, insertion, appending, deletion, handles,
// the rubber band, rotation and scaling, and cancelling.

namespace PathEdStatesTests {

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

// Keys and segments are numbered alike: segment k runs from key k to key k + 1, and n points make
// n - 1 straight segments. No key is a corner, which matters wherever handles are mirrored.
Path2 linePath(const std::vector<vec2>& points)
{
    Path2 path;
    for (const vec2& p : points) {
        path.pushBackLinear({false, p});
    }
    return path;
}

// The spy comes after the editor because it connects to it. Its count runs through the whole test
// and is never cleared, so a test with several rounds expects the total.
class PathEdStatesTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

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
    // The release never carries Shift, while Ctrl is passed on: the rubber band and the toggling
    // click both look at Ctrl when the button comes up.
    bool release(QPointF pos, bool ctrl = false) { return mouse(EditorFsm::MouseLeftRelease, pos, false, ctrl); }
    bool key(int code)
    {
        return ed.fsm()->eventKey(EditorFsm::EventKey{EditorFsm::KeyPress, code});
    }
    // A press and a release at one place, with the same modifier. Two of these in a row at nearly
    // the same point make a double click, so tests that want separate clicks call forgetClick()
    // between them.
    void click(QPointF pos, bool ctrl = false)
    {
        press(pos, false, ctrl);
        release(pos, ctrl);
    }
    // Forgets the last click so that the next press is not a double click.
    void forgetClick() { ed.clickMemory().valid = false; }

    const Path2& path() const { return ed.path(); }
    std::vector<uint32_t> keys() const { return ed.selectedKeys(); }

    StatesViewProvider view;
    PathEd ed{nullptr, &view};
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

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
    // The point is 3 units off the straight line between keys 0 and 1, close enough to count as a
    // click on segment 0.
    click({50, 3});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1})) << "a segment click selects the segment and its keys";
    EXPECT_EQ(ed.selectedSegments(), (std::vector<uint32_t>{0}));
    ed.onActionSelectAll();
    forgetClick();
    click({100, 0});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1})) << "a plain click on one of many leaves only it";
    EXPECT_EQ(changed.count(), 0) << "selection alone is no edit";
}

TEST_F(PathEdStatesTest, DraggingMovesTheSelectionAfterEightPixelsAndCommitsOnce)
{
    ed.setPath(linePath({{0, 0}, {100, 0}, {200, 0}}), true);
    ed.selectKey(0);
    ed.selectKey(1);
    press({100, 0});
    // The threshold is measured from the press: 7 pixels leave the path alone, while the next
    // move, at 10 pixels, starts the drag.
    move({107, 0});
    expectAt(path().key(1).value, {100, 0}, "7 pixels are no drag");
    move({110, 0});
    // The displacement counts from the press at (100, 0), not from (110, 0) where the drag began.
    // So (20, 10) is added to both keys and the distance covered before the threshold is not lost.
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
    // The same move is sent twice: the first passes the drag threshold, the second is an ordinary
    // step of a drag already under way.
    move({2.1 * g, 0.05 * g});
    expectAt(path().key(1).value, {2 * g, 0}, "without Ctrl the key snaps to the grid");
    // Only the modifier changes here, with the mouse where it was. The displacement is (1.1, 0.05)
    // grid steps, so x is the larger and y stays at 0.
    move({2.1 * g, 0.05 * g}, false, true);
    expectAt(path().key(1).value, {2.1f * g, 0}, "with Ctrl only x moves, unsnapped");
    // Measured from the press the displacement is now (0.02, -0.3) grid steps, so y takes over and
    // x goes back to its start. The axis is chosen anew at every move and not fixed by the first.
    move({1.02 * g, -0.3 * g}, false, true);
    expectAt(path().key(1).value, {g, -0.3f * g}, "the larger displacement chooses the axis");
    release({1.02 * g, -0.3 * g});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PathEdStatesTest, ARightPressRestoresThePathAndCommitsNothing)
{
    Path2 start = linePath({{0, 0}, {100, 0}});
    start.segment(0) = Seg::bezier({30, 30}, {70, 30});
    ed.setPath(start, true);
    press({100, 0});
    move({150, 40});
    // The right press arrives with the left button still down and ends the drag. Both the key and
    // the handle beside it must be as they were, since restoring keys alone would leave the curve
    // bent.
    mouse(EditorFsm::MouseRightPress, {150, 40});
    expectAt(path().key(1).value, {100, 0}, "key restored");
    expectAt(path().segment(0).outCtrl, {70, 30}, "handle restored");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(ed.isBusy());
}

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
        // Segment 1 is selected before the press at (140, 0), which is where its handle at the
        // middle key lies.
        ed.selectSegment(1);
        forgetClick();
        press({140, 0});
        move({100, 40});
        release({100, 40});
        expectAt(path().segment(1).inCtrl, {100, 40}, "the dragged handle follows the mouse");
        if (c.corner) {
            expectAt(path().segment(0).outCtrl, {70, 0}, "a corner key leaves the other handle");
        } else {
            // The dragged handle ends straight above the key at (100, 0), so the opposite one must
            // point straight down. It keeps its own length of 30, the distance from (70, 0) to the
            // key, and does not take the 40 of the dragged one.
            expectAt(path().segment(0).outCtrl, {100, -30}, "opposite side, collinear, same length");
        }
    }
    // One commit for each of the two drags.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(PathEdStatesTest, AHandleDraggedOntoItsKeyLeavesTheMirroredHandle)
{
    Path2 p = linePath({{0, 0}, {100, 0}, {200, 0}});
    p.segment(0) = Seg::bezier({30, 0}, {70, 0});
    p.segment(1) = Seg::bezier({140, 0}, {170, 0});
    ed.setPath(p, true);
    ed.selectSegment(1);
    press({140, 0});
    move({100, 0});
    // With the handle on its key there is no direction to mirror. Dividing by that zero length
    // would put NaN into the path, and this check would catch it.
    EXPECT_TRUE(finite(path()));
    expectAt(path().segment(0).outCtrl, {70, 0}, "no direction: the opposite handle stays");
    release({100, 0});
}

TEST_F(PathEdStatesTest, DoubleClickOnASegmentInsertsOneKeyAndATripleClickNoMore)
{
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    click({50, 2});
    // The second press comes at the same place within the time allowed and makes the pair a double
    // click. The key goes to the nearest point of the path, (50, 0), although the click was at y =
    // 2.
    click({50, 2});
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(1).value, {50, 0}, "the key lies on the segment");
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1}));
    // If the second click stayed remembered, this one would pair with it and insert another key.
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
    // Invalidating the timer stands for too much time having passed, without the test having to
    // wait. The remembered position stays valid, so only the time separates the two clicks.
    ed.clickMemory().timer.invalidate();
    click({50, 0});
    EXPECT_EQ(path().numKeys(), 2u) << "the timer no longer counts";
}

TEST_F(PathEdStatesTest, DoubleClicksStartAPathAndExtendItFromAnEnd)
{
    click({10, 10});
    // With no key in the path there is nothing to extend and nothing to select first: the pair of
    // clicks alone makes the first key.
    click({10, 10});
    ASSERT_EQ(path().numKeys(), 1u) << "a double click in an empty path makes its first key";
    forgetClick();
    // Selects the only key, which is both the first and the last of the path. Extending from it
    // appends, as the key count and the position of key 1 show.
    click({10, 10});
    click({60, 10});
    click({60, 10});
    ASSERT_EQ(path().numKeys(), 2u) << "a double click away from the selected end key extends the path";
    expectAt(path().key(1).value, {60, 10}, "appended at the end");
    forgetClick();
    // Selecting key 0 chooses the front end this time. The new key takes index 0 and the others
    // move up by one, so the selection has to name the new index.
    click({10, 10});
    click({-40, 10});
    click({-40, 10});
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(0).value, {-40, 10}, "prepended before key 0");
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0}));
}

TEST_F(PathEdStatesTest, ShiftClickAppendsASnappedKeyAndDragsItUntilRelease)
{
    view.grid = true;
    view.snap = true;
    const float g = ed.gridStep();
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    ed.selectKey(1);
    // The press is close to (2, 0) grid steps and the new key lands there exactly. The selected
    // last key decides that it goes to the end of the path.
    press({1.95 * g, 0.05 * g}, true);
    ASSERT_EQ(path().numKeys(), 3u);
    expectAt(path().key(2).value, {2 * g, 0}, "appended and snapped", 0.01f);
    // No second press is needed: the key made by the press is already being dragged, and each move
    // snaps it again.
    move({1.95 * g, 1.05 * g}, true);
    expectAt(path().key(2).value, {2 * g, g}, "dragged", 0.01f);
    EXPECT_EQ(changed.count(), 0);
    release({1.95 * g, 1.05 * g});
    EXPECT_EQ(changed.count(), 1);

    forgetClick();
    // The selection is dropped so that Shift cannot extend the path from a selected end. What the
    // press does then depends only on what lies under it.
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

TEST_F(PathEdStatesTest, ShiftMoveOverASegmentShowsTheInsertionMarker)
{
    ed.setPath(linePath({{0, 0}, {100, 0}}), true);
    // The move is used to place the marker but still answered with false, so the view can act on
    // it too.
    EXPECT_FALSE(move({40, 3}, true)) << "moves go on to the view";
    ASSERT_TRUE(ed.insertMarker().has_value());
    expectAt(*ed.insertMarker(), {40, 0}, "nearest path point");
    // The mouse is where it was and only Shift is gone, which is enough to take the marker away.
    move({40, 3});
    EXPECT_FALSE(ed.insertMarker().has_value());
}

TEST_F(PathEdStatesTest, DeleteRemovesExactlyTheSelectedKeysAndCommitsOnce)
{
    ed.setPath(linePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}), true);
    // The keys are selected out of order, two of them neighbours. Removing by index must not let
    // one removal shift the next: taking out key 1 first would make the old key 2 the new key 1.
    // The keys at 0 and 30 must be the ones left.
    ed.selectKey(4);
    ed.selectKey(1);
    ed.selectKey(2);
    EXPECT_TRUE(key(Qt::Key_Delete));
    ASSERT_EQ(path().numKeys(), 2u);
    expectAt(path().key(0).value, {0, 0}, "kept");
    expectAt(path().key(1).value, {30, 0}, "kept");
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(changed.count(), 1);
    // A key the editor has no use for is answered with false, so others can handle it.
    EXPECT_FALSE(key(Qt::Key_A));
}

TEST_F(PathEdStatesTest, TheRubberBandSelectsTheSameKeysInEitherDirection)
{
    const Path2 p = linePath({{0, 0}, {50, 50}, {100, 0}, {150, 50}});
    for (const auto& [from, to] : {std::pair<QPointF, QPointF>{{-10, -10}, {110, 60}}, {{110, 60}, {-10, -10}}}) {
        ed.setPath(p, true);
        // Key 3 is selected beforehand and lies outside the band at x = 150. It must be gone
        // afterwards, since a band without Ctrl replaces the selection.
        ed.selectKey(3);
        forgetClick();
        press(from);
        move(to);
        ASSERT_TRUE(ed.selectionRect().has_value());
        // The width is 110 + 10 = 120 in both directions, so the rectangle is normalised: dragging
        // up and left does not give a negative width.
        EXPECT_DOUBLE_EQ(ed.selectionRect()->width(), 120.0);
        release(to);
        EXPECT_EQ(keys(), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_FALSE(ed.selectionRect().has_value());
    }
    ed.selectKey(3);
    ed.deselectKey(0);
    forgetClick();
    press({-10, -10});
    move({10, 10});
    // Ctrl is held only at the release, and that is where it counts. The selection was keys 1, 2
    // and 3, and the small band around (0, 0) adds key 0.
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
        // The three keys have the heights 0, y and 0, so their centre is at (50, y / 3) and the
        // press at y is 2y / 3 away from it: 2, 10 and 25 units.
        const vec2 centre = ed.selectionCentroid();
        forgetClick();
        press(c.press);
        move(c.press + QPointF(0, 30));
        ASSERT_TRUE(ed.pivotMarker().has_value());
        const float d = glm::length(vec2(c.press.x(), c.press.y()) - centre);
        ASSERT_NEAR(d, c.press.y() * 2 / 3, 1e-4);
        // The pivot stays on the line through the press and the centre but no nearer than 20 units
        // in these cases: 22, 20 and 25 from the press. At 25 units the centre itself is used.
        expectAt(*ed.pivotMarker(), c.pivot, "pivot");
        // Cancelling ends the rotation before the next round sets another path.
        mouse(EditorFsm::MouseRightPress, c.press);
        EXPECT_FALSE(ed.pivotMarker().has_value());
    }
}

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
    // A press at angle 0 and a move to straight above the pivot make a quarter turn, which takes
    // (x, y) to (-y, x). Key 0 goes from (-50, 0) to (0, -50), and the handle from (80, 10) to
    // (-10, 80).
    move({0, 50});
    move({0, 50});
    expectAt(path().key(0).value, {0, -50}, "rotated");
    expectAt(path().key(1).value, {0, 50}, "rotated");
    expectAt(path().segment(1).inCtrl, {-10, 80}, "the handle at a selected key turns about the pivot");
    expectAt(path().segment(1).outCtrl, {120, 10}, "the handle at an unselected key stays");
    expectAt(path().key(2).value, {150, 0}, "unselected");
    // The pivot gives no direction, so the angle counts as 0 and the keys return to where they
    // started. Each move is worked out from the path at the press, not added to the move before.
    move({0, 0});
    expectAt(path().key(1).value, {50, 0}, "on the pivot the angle is 0");
    move({0, 50});
    mouse(EditorFsm::MouseRightPress, {0, 50});
    expectAt(path().key(1).value, {50, 0}, "cancel restores");
    expectAt(path().segment(1).inCtrl, {80, 10}, "cancel restores");
    EXPECT_EQ(changed.count(), 0);
}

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
        // The first move is exactly 8 pixels from the press and starts the drag; the second is the
        // one that fixes the reference. Its result must still be the untouched path.
        move({58, 20}, c.shift);
        expectAt(path().key(1).value, {50, 20}, "the first event is scale 1");
        // The factor is 2 for every 100 units from the reference at (58, 20), about the centre (0,
        // 0). Going 100 right doubles x alone. Going 100 down in the scene doubles y alone, or
        // with Shift both, which gives (100, 40). With Shift the sideways move counts for nothing.
        move(c.to, c.shift);
        expectAt(path().key(1).value, c.key1, "scaled about the centre");
        release(c.to);
    }
    // Each of the four drags commits once, including the one with Shift that goes sideways and
    // leaves the keys where they were.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PathEdStatesTest, AnExtremeScaleKeepsThePathFinite)
{
    ed.setPath(linePath({{-50, 0}, {50, 0}}), true);
    ed.onActionSelectAll();
    ed.onToolbarModeScale();
    press({50, 0});
    move({60, 0});
    // Doubling for every 100 units overflows any float at this distance, and the move the other
    // way shrinks the scale to nothing. The third position is no number at all. After each of them
    // the path must still hold finite values only.
    move({1e30, 0});
    EXPECT_TRUE(finite(path()));
    move({-1e30, 0});
    EXPECT_TRUE(finite(path()));
    move({std::nan(""), 0});
    EXPECT_TRUE(finite(path()));
    release({0, 0});
}

} // namespace PathEdStatesTests

// ---- Shape generators ----
// The path editor's shape generators: key counts, segment types and the keys that pin each shape.

namespace PathGeneratorsTests {

using Ple::Preview::PathEd;
using glm::vec2;
using Type = PathSegmentType;

// Calls the generators directly, with no events and no dialog. One editor serves the whole test,
// so a test that runs several shapes has to reset the path itself where it matters.
class PathGeneratorsTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;
    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
};

void expectKey(const PathEd::Path2& path, size_t k, vec2 expected, const std::string& what)
{
    // A failed assertion leaves this helper at once, so a path with too few keys is reported
    // instead of being read past its end.
    ASSERT_LT(k, path.numKeys()) << what;
    EXPECT_NEAR(path.key(k).value.x, expected.x, 1e-3f) << what << " key " << k;
    EXPECT_NEAR(path.key(k).value.y, expected.y, 1e-3f) << what << " key " << k;
    // Applies to every pinned key: generated shapes are made of smooth keys, even at the sharp
    // points of stars and gears.
    EXPECT_FALSE(path.key(k).corner) << what;
}

// Turns the segment types into a string to compare in one step: L for linear, B for Bezier, X for
// broken. The letters are picked by the enum's number, so they have to follow the order of its
// values.
std::string types(const PathEd::Path2& path)
{
    std::string s;
    for (size_t i = 0; i < path.numSegments(); ++i) {
        s += "LBX"[static_cast<int>(path.segment(i).type)];
    }
    return s;
}

TEST_F(PathGeneratorsTest, EveryShapeHasItsKeysAndSegments)
{
    // One degree in radians. The star's five rays are 72 degrees apart and start at -90, so the
    // inner point after the first ray is half-way to the next one, at -54.
    const float d = 0.017453292f;
    // The angle of one tooth of a gear with eight, 45 degrees. The pinned keys 1 and 2 lie at 0.3
    // and 0.36 of it, that is at 13.5 and 16.2 degrees, on the outer and the inner radius.
    const float p8 = 6.2831855f / 8;
    struct Case {
        std::string name;
        std::function<void(PathEd&)> run;
        // Closed shapes repeat their first key as the last, so they have one key more than
        // corners. A gear takes five segments a tooth, 8 * 5 + 1 = 41 keys, and a star two a ray,
        // 2 * 5 + 1 = 11. A spiral of 3 turns has 24 segments, eight a turn, while a quarter turn
        // still gets four.
        size_t keys;
        std::string segments;
        // Pairs of a key's index and its position. Only the keys that fix a shape's place, size
        // and direction are listed; an empty list leaves the count and the types as the only
        // checks.
        std::vector<std::pair<size_t, vec2>> pinned;
    };
    // Some rows go to the edge of what a shape allows. A gear with no teeth and a polygon with no
    // edges still give a path and divide by nothing. The rounded rectangle is asked for a radius
    // of 80 but is only 100 high, so it gets 50, and keys 1 and 2 meet at (-100, 0) with a side of
    // no length between them. The ring is two closed outlines of five keys each, joined by a
    // broken segment.
    const std::vector<Case> cases{
        {"ellipse", [](PathEd& e) { e.generateEllipse(0, 0, 100, 100); }, 5, "BBBB",
         {{0, {100, 0}}, {1, {0, 100}}, {2, {-100, 0}}, {3, {0, -100}}, {4, {100, 0}}}},
        {"gear", [](PathEd& e) { e.generateGear(0, 0, 100, 70, 8); }, 41, std::string(40, 'L'),
         {{0, {100, 0}},
          {1, 100.0f * vec2(std::cos(0.3f * p8), std::sin(0.3f * p8))},
          {2, 70.0f * vec2(std::cos(0.36f * p8), std::sin(0.36f * p8))},
          {40, {100, 0}}}},
        {"gear without teeth", [](PathEd& e) { e.generateGear(5, 5, 100, 70, 0); }, 2, "L", {{0, {105, 5}}, {1, {105, 5}}}},
        {"star", [](PathEd& e) { e.generateStar(0, 0, 100, 40, 5, -90); }, 11, std::string(10, 'L'),
         {{0, {0, -100}}, {1, 40.0f * vec2(std::cos(-54 * d), std::sin(-54 * d))}, {10, {0, -100}}}},
        {"spiral of a quarter turn", [](PathEd& e) { e.generateSpiral(0, 0, 10, 50, 0.25f, 0); }, 5, "BBBB",
         {{0, {10, 0}}, {4, {0, 50}}}},
        {"spiral of 3 turns", [](PathEd& e) { e.generateSpiral(0, 0, 10, 50, 3, 0); }, 25, std::string(24, 'B'), {}},
        {"closed polygon", [](PathEd& e) { e.generatePolygon(0, 0, 100, 90, 360, 3); }, 4, "LLL",
         {{0, {0, 100}}, {3, {0, 100}}}},
        {"open arc", [](PathEd& e) { e.generatePolygon(0, 0, 100, 0, 180, 3); }, 4, "LLL", {{0, {100, 0}}, {3, {-100, 0}}}},
        {"polygon without edges", [](PathEd& e) { e.generatePolygon(0, 0, 100, 0, 360, 0); }, 1, "", {{0, {100, 0}}}},
        {"rectangle", [](PathEd& e) { e.generateRectangle(100, -100, -50, 50); }, 5, "LLLL",
         {{0, {100, 50}}, {1, {100, -50}}, {2, {-100, -50}}, {3, {-100, 50}}, {4, {100, 50}}}},
        {"rounded rectangle", [](PathEd& e) { e.generateRoundedRectangle(100, -100, -50, 50, 80); }, 9, "BLBLBLBL",
         {{0, {-50, -50}}, {1, {-100, 0}}, {2, {-100, 0}}, {3, {-50, 50}}, {8, {-50, -50}}}},
        {"ring", [](PathEd& e) { e.generateRing(0, 0, 100, 50); }, 10, "BBBBXBBBB",
         {{0, {100, 0}}, {4, {100, 0}}, {5, {50, 0}}, {9, {50, 0}}}},
        {"arrow", [](PathEd& e) { e.generateArrow(0, 0, 200, 60, 50, 20, 0); }, 8, "LLLLLLL",
         {{0, {-100, -10}}, {1, {50, -10}}, {2, {50, -30}}, {3, {100, 0}}, {4, {50, 30}}, {7, {-100, -10}}}},
        {"cross", [](PathEd& e) { e.generateCross(0, 0, 100, 20); }, 13, std::string(12, 'L'),
         {{0, {-10, -10}}, {1, {-10, -100}}, {4, {100, -10}}, {12, {-10, -10}}}},
        {"diamond", [](PathEd& e) { e.generateDiamond(10, 0, 40, 60); }, 5, "LLLL",
         {{0, {10, -30}}, {1, {30, 0}}, {2, {10, 30}}, {3, {-10, 0}}, {4, {10, -30}}}},
        {"wave", [](PathEd& e) { e.generateWave(0, 0, 20, 100, 2, 0); }, 5, "BBBB",
         {{0, {0, 0}}, {1, {50, 0}}, {4, {200, 0}}}},
    };
    for (const Case& c : cases) {
        ed.setPath(PathEd::Path2(), true);
        // The path begins with two selected keys that belong to no shape. A generator that added
        // to the path or kept the selection would fail the count or the check for an empty
        // selection.
        PathEditing::appendKey(ed.path(), true, {1, 1});
        PathEditing::appendKey(ed.path(), true, {2, 2});
        ed.selectKey(0);
        ed.selectKey(1);
        c.run(ed);
        EXPECT_EQ(ed.path().numKeys(), c.keys) << c.name;
        EXPECT_EQ(types(ed.path()), c.segments) << c.name;
        EXPECT_TRUE(ed.selectedKeys().empty() && ed.selectedSegments().empty()) << c.name;
        EXPECT_TRUE(ed.isDirty()) << c.name;
        for (const auto& [k, p] : c.pinned) {
            expectKey(ed.path(), k, p, c.name);
        }
    }
}

TEST_F(PathGeneratorsTest, HandlesFollowTheirShapes)
{
    ed.generateEllipse(0, 0, 100, 100);
    EXPECT_EQ(ed.path().segment(0).inCtrl, vec2(100, 50)) << "ellipse arms are 0.5 of the radius";
    EXPECT_EQ(ed.path().segment(0).outCtrl, vec2(50, 100));
    ed.generateRing(0, 0, 100, 50);
    EXPECT_NEAR(ed.path().segment(0).inCtrl.y, 55.0f, 1e-4f) << "ring arms are 0.55";
    // With an amplitude of 20 and a wavelength of 100, each half-wave is 50 long and both of its
    // handles stand over its middle: x = 25 at height 20, then x = 75 at height -20.
    ed.generateWave(0, 0, 20, 100, 1, 0);
    EXPECT_EQ(ed.path().segment(0).inCtrl, vec2(25, 20)) << "the first half-wave bulges to the left";
    EXPECT_EQ(ed.path().segment(0).outCtrl, vec2(25, 20));
    EXPECT_EQ(ed.path().segment(1).inCtrl, vec2(75, -20));
    ed.generateRoundedRectangle(-100, 100, 50, -50, 80);
    const PathEd::Path2 sorted = ed.path();
    ed.generateRoundedRectangle(100, -100, -50, 50, 80);
    EXPECT_EQ(ed.path(), sorted) << "the sides are sorted";
}

} // namespace PathGeneratorsTests

// ---- Generate dialogs ----
// The Generate command's dialogs over a path editor without a view: forms, OK rules, the debounced
// live preview, OK committing once and Cancel restoring.

namespace PathGenerateTests {

using Ple::Preview::PathEd;
using Ple::Preview::PathEdGenerateSession;
using Session = PathEdGenerateSession;

// Starts each test from a straight path of two keys with the first one selected, and keeps a copy.
// The copy is the measure for both questions asked later: whether a preview has changed the path,
// and whether Cancel has brought it back.
class PathGenerateTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;

    void SetUp() override
    {
        PathEd::Path2 line;
        line.pushBackLinear({false, {0, 0}});
        line.pushBackLinear({false, {10, 0}});
        ed.setPath(line, true);
        ed.selectKey(0);
        before = ed.path();
    }
    // Fields are looked up by object name and type together. A wrong name, or a whole-number field
    // asked for as a real one, gives null.
    static QDoubleSpinBox* real(const Session& s, const char* name) { return s.dialog()->findChild<QDoubleSpinBox*>(name); }
    static QSpinBox* whole(const Session& s, const char* name) { return s.dialog()->findChild<QSpinBox*>(name); }
    // Waits until the helper's delay is over and then asks whether the path differs from the
    // starting one. After a first preview that is true already, so a test that changes a field
    // again has to check the new shape itself, as the gear's key count does.
    bool previewShown(const Session& s)
    {
        return QTest::qWaitFor([&] { return !s.helper()->isWaiting(); }, utils::testing::HangGuardMs)
               && ed.path() != before;
    }

    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
    PathEd::Path2 before;
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

TEST_F(PathGenerateTest, EveryShapeHasItsTitledFormAndItsDefaultsPreviewExceptTheRectangle)
{
    const char* const forms[] = {"GenerateEllipseDialog", "GenerateRectangleDialog", "GeneratePolygonDialog",
                                 "GenerateStarDialog", "GenerateCrossDialog", "GenerateDiamondDialog",
                                 "GenerateArrowDialog", "GenerateSpiralDialog", "GenerateWaveDialog",
                                 "GenerateGearDialog", "GenerateRingDialog", "GenerateRoundedRectangleDialog"};
    // In the order of the shape numbers, like the titles above, so a new shape needs its entry at
    // the same place in both lists. The 0 stands for the rectangle, whose defaults enclose no area
    // and give no preview.
    const size_t keys[] = {5, 0, 4, 11, 13, 5, 8, 25, 7, 41, 10, 9};
    for (int shape = 0; shape < Session::ShapeCount; ++shape) {
        ed.setPath(before, true);
        Session session(&ed, shape, nullptr);
        EXPECT_EQ(session.dialog()->objectName(), forms[shape]);
        EXPECT_EQ(session.dialog()->windowTitle(), "Generate " + Session::menuText(shape));
        ASSERT_NE(session.okButton(), nullptr);
        const bool rectangle = shape == Session::Rectangle;
        EXPECT_EQ(session.okButton()->isEnabled(), !rectangle) << forms[shape];
        EXPECT_TRUE(ed.selectedKeys().empty()) << "the selection is emptied at once";
        if (rectangle) {
            EXPECT_FALSE(session.helper()->hasJob());
            continue;
        }
        ASSERT_TRUE(previewShown(session)) << forms[shape];
        EXPECT_EQ(ed.path().numKeys(), keys[shape]) << forms[shape];
        // Finishing with false is Cancel. It has to give back the starting path after each shape,
        // which also prepares the next round.
        session.finish(false);
        EXPECT_EQ(ed.path(), before);
    }
    EXPECT_EQ(Session::menuText(0), "Circle/Ellipse");
    EXPECT_EQ(Session::menuText(11), "Rounded Rectangle");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PathGenerateTest, TheRectangleWaitsForAnAreaThenOkCommitsOnce)
{
    Session session(&ed, Session::Rectangle, nullptr);
    EXPECT_EQ(session.dialog()->findChild<QLabel*>("bottomLabel")->text(), "Bottom");
    // With only the left side moved the rectangle is 20 wide but has no height, so OK stays
    // disabled. The bottom at 30 gives it an area.
    real(session, "left")->setValue(-20);
    EXPECT_FALSE(session.okButton()->isEnabled());
    real(session, "bottom")->setValue(30);
    EXPECT_TRUE(session.okButton()->isEnabled());
    ASSERT_TRUE(previewShown(session));
    EXPECT_EQ(ed.path().numKeys(), 5u);
    EXPECT_EQ(changed.count(), 0) << "previews announce nothing";
    // The preview has already put this shape into the path. OK must still announce it, and only
    // once, because the previews were silent.
    session.finish(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ed.path().key(0).value, glm::vec2(-20, 30));
    EXPECT_TRUE(ed.selectedKeys().empty());
}

TEST_F(PathGenerateTest, OkWithinTheDebounceGeneratesTheFinalValuesAtOnce)
{
    Session session(&ed, Session::Star, nullptr);
    whole(session, "numRays")->setValue(7);
    // Confirms that the change has not been previewed yet; only then does the next step test what
    // it is meant to.
    EXPECT_TRUE(session.helper()->isWaiting());
    session.finish(true);
    EXPECT_FALSE(session.helper()->isWaiting());
    // Nothing may be left to run after OK. A late preview would change the path after it was
    // committed.
    EXPECT_FALSE(session.helper()->hasJob());
    // Seven rays make 2 * 7 + 1 = 15 keys. The default star has 11, so this shows that the last
    // typed value was used.
    EXPECT_EQ(ed.path().numKeys(), 15u);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PathGenerateTest, CancelAfterPreviewsRestoresThePathWithoutAnnouncing)
{
    Session session(&ed, Session::Gear, nullptr);
    ASSERT_TRUE(previewShown(session));
    whole(session, "numTeeth")->setValue(12);
    ASSERT_TRUE(previewShown(session));
    // Twelve teeth with five segments each, and the first key repeated: 12 * 5 + 1 = 61.
    EXPECT_EQ(ed.path().numKeys(), 61u);
    session.finish(false);
    EXPECT_EQ(ed.path(), before);
    EXPECT_TRUE(ed.selectedKeys().empty()) << "Cancel does not bring the selection back";
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PathGenerateTest, OkRulesAndFieldRanges)
{
    {
        Session arrow(&ed, Session::Arrow, nullptr);
        real(arrow, "headLength")->setValue(100);
        EXPECT_FALSE(arrow.okButton()->isEnabled()) << "a head as long as the arrow";
        // The head may come as close as a thousandth to the arrow's length but must stay below it.
        real(arrow, "headLength")->setValue(99.999);
        EXPECT_TRUE(arrow.okButton()->isEnabled());
        arrow.finish(false);
    }
    {
        Session ellipse(&ed, Session::Ellipse, nullptr);
        real(ellipse, "radiusX")->setValue(-50);
        EXPECT_TRUE(ellipse.okButton()->isEnabled()) << "a negative radius mirrors";
        // Zero is refused where a negative value is not: an ellipse with a radius of 0 has
        // collapsed to a line.
        real(ellipse, "radiusY")->setValue(0);
        EXPECT_FALSE(ellipse.okButton()->isEnabled());
        ellipse.finish(false);
    }
    {
        Session spiral(&ed, Session::Spiral, nullptr);
        QDoubleSpinBox* turns = real(spiral, "numTurns");
        EXPECT_EQ(turns->minimum(), 0.25);
        EXPECT_EQ(turns->maximum(), 100.0);
        EXPECT_EQ(turns->singleStep(), 0.25);
        EXPECT_EQ(turns->decimals(), 2);
        turns->setValue(0);
        EXPECT_EQ(turns->value(), 0.25) << "clamped to the bound";
        spiral.finish(false);
    }
    {
        Session polygon(&ed, Session::Polygon, nullptr);
        EXPECT_EQ(whole(polygon, "numEdges")->minimum(), 1);
        EXPECT_EQ(whole(polygon, "numEdges")->maximum(), 1000000);
        EXPECT_EQ(real(polygon, "arcLength")->value(), 360.0);
        polygon.finish(false);
    }
    {
        Session gear(&ed, Session::Gear, nullptr);
        EXPECT_EQ(whole(gear, "numTeeth")->minimum(), 3);
        EXPECT_EQ(whole(gear, "numTeeth")->maximum(), 1000);
        EXPECT_EQ(real(gear, "outerRadius")->minimum(), 0.001);
        gear.finish(false);
    }
    EXPECT_EQ(changed.count(), 0);
}

// By keys and a screen reader: each field of each shape's dialog is heard by its own name (its
// label, with its group's where the label is an axis: "Center x", "Center y"), takes digits
// however the focus came, and Escape puts a drag field's value back with the dialog still open;
// Return in a field closes the dialog with its shape kept.
TEST_F(PathGenerateTest, EachFieldHasANameOfItsOwnAndTakesTypingAndReturnKeepsTheShape)
{
    for (int shape = 0; shape < Session::ShapeCount; ++shape) {
        SCOPED_TRACE(Session::menuText(shape).toStdString());
        ed.setPath(before, true);
        Session session(&ed, shape, nullptr);
        QDialog* dialog = session.dialog();
        // Keyboard focus goes only to fields in a visible, active window, so the dialog is shown
        // and made active before any field is tried.
        dialog->show();
        QApplication::setActiveWindow(dialog);
        QStringList names;
        QAbstractSpinBox* last = nullptr;
        for (QAbstractSpinBox* field : dialog->findChildren<QAbstractSpinBox*>()) {
            const QString name = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << field->objectName().toStdString();
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names << name;
            // The text is taken before typing, to compare with after Escape.
            const QString shown = field->text();
            field->setFocus(Qt::ShortcutFocusReason);
            ASSERT_TRUE(field->hasFocus());
            QTest::keyClicks(field, QStringLiteral("7"));
            // The 7 has to come first in the field. Were it added behind the old value, a field
            // showing 100 would read 1007.
            EXPECT_TRUE(field->text().startsWith(QLatin1Char('7'))) << name.toStdString() << ": " << field->text().toStdString();
            // Only drag fields are tried with Escape. In a dialog that key normally rejects it, so
            // the field must use the key itself for the dialog to stay open.
            if (qobject_cast<Ple::QDoubleSpinBoxExt*>(field)) {
                QTest::keyClick(field, Qt::Key_Escape);
                EXPECT_EQ(field->text(), shown) << name.toStdString();
                EXPECT_TRUE(dialog->isVisible());
            }
            last = field;
        }
        EXPECT_GE(names.size(), 4);
        if (shape == Session::Ellipse) {
            EXPECT_TRUE(names.contains("Center x") && names.contains("Center y")) << names.join(", ").toStdString();
        }
        ASSERT_NE(last, nullptr);
        // Its drag fields are back at their old values after Escape, so the rectangle still
        // encloses no area. With OK disabled there is nothing for Return to accept.
        if (shape != Session::Rectangle) {
            QTest::keyClick(last, Qt::Key_Return);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        }
        // Puts the starting path back, whichever way the dialog was closed.
        session.finish(false);
    }
}

} // namespace PathGenerateTests

// ---- Path key clipboard ----
// Path keys on the clipboard: the text format, reading hostile texts, and where pasted keys land,
// alone and through the path editor's paste state.

namespace PathClipboardTests {

using Ple::Preview::PastedKey;
using Ple::Preview::PastePlacement;
using Ple::Preview::PathEd;
namespace Clip = Ple::Preview::PathClipboard;
using UtilsTesting::expectNear;
using glm::vec2;
using Path2 = Path<vec2>;
using Seg = Path2::Segment;

// Seven keys that cover the three types of segment and both kinds of key. The Bezier segment
// leaves key 2 at (20, 5), and the broken one leads from key 3 to key 4, a corner. Copying from
// key 2 therefore exercises both the types and the change to relative positions.
Path2 sample()
{
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackLinear({true, {10, 0}});
    path.pushBackLinear({false, {20, 5}});
    path.pushBackBezier({false, {30, 0}}, Seg::bezier({23, 8}, {27, 8}));
    path.pushBackBroken({true, {40, 10}});
    path.pushBackLinear({false, {50, 0}});
    path.pushBackLinear({false, {60, 0}});
    return path;
}

QString frame(const QByteArray& payload, int lineLength = Clip::LineLength)
{
    QByteArray text = payload.toBase64();
    if (lineLength > 0) {
        // Each step is one longer than a line, to pass over the line break just inserted: with a
        // length of 7 the breaks go to 7, 15, 23. The test against the current size avoids an
        // empty last line, and a length of 0 leaves the text unbroken.
        for (qsizetype at = lineLength; at < text.size(); at += lineLength + 1) {
            text.insert(at, '\n');
        }
    }
    return QString::fromLatin1(Clip::BeginLine) + "\n" + QString::fromLatin1(text) + "\n" +
           QString::fromLatin1(Clip::EndLine);
}

// A framed record written by the function.
QString record(const std::function<void(Sl::SaverBinFlex&)>& write)
{
    // Byte order and the second argument must agree with the format that copied text uses, or the
    // records made here would be refused for their form and not for the fault a case puts in.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    write(saver);
    const std::vector<uint8_t> bytes = saver.bytes();
    return frame(qCompress(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// n linear keys along x, with the segment count given.
QString linearKeys(uint32_t n, uint32_t segments, uint8_t segType = 0, float x = 1.0f)
{
    // The number of segments is a separate argument so that a record can disagree with itself.
    // Consistent records have one segment fewer than keys.
    return record([=](Sl::SaverBinFlex& s) {
        s.writeUInt32("num_keys", n);
        for (uint32_t k = 0; k < n; ++k) {
            s.writeUInt8("corner", 0);
            // Any factor that is NaN spoils every key, the first one included, since 0 times NaN
            // is NaN too.
            s.writeFloat("x", k * x);
            s.writeFloat("y", 0.0f);
        }
        s.writeUInt32("num_segments", segments);
        for (uint32_t j = 0; j < segments; ++j) {
            s.writeUInt8("seg_type", segType);
        }
    });
}

TEST(PathClipboardTest, CopiedTextIsFramedWrappedAndReadsBackRelativeToTheFirstKey)
{
    const QString text = Clip::copyText(sample(), 2, 5);
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), "------------- BEGIN PATH KEYS -----------");
    EXPECT_EQ(lines.back(), "------------- END PATH KEYS -------------");
    // The loop leaves out the begin line, the end line and the last line of the payload. That last
    // one holds the rest of the text and may be shorter, so it is only checked for not being too
    // long.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 49) << i;
    }
    EXPECT_LE(lines[lines.size() - 2].size(), 49);
    const QByteArray raw = qUncompress(QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join("").toLatin1()));
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_EQ(uint8_t(raw[0]), 0x04) << "host order, no type tags";

    const auto keys = Clip::readText(text);
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 4u) << "keys 2..5 with the unselected ones between";
    EXPECT_EQ((*keys)[0].position, vec2(0, 0));
    // Key 3 at (30, 0) minus key 2 at (20, 5). Handles are relative to the same first key, not to
    // their own: (23, 8) becomes (3, 3).
    EXPECT_EQ((*keys)[1].position, vec2(10, -5));
    EXPECT_EQ((*keys)[2].position, vec2(20, 5));
    EXPECT_TRUE((*keys)[2].corner);
    // A pasted key carries the segment that leaves it. That is why the last key's type is not
    // looked at here: no segment follows it.
    EXPECT_EQ((*keys)[0].segmentType, PathSegmentType::Bezier);
    EXPECT_EQ((*keys)[0].inControl, vec2(3, 3));
    EXPECT_EQ((*keys)[0].outControl, vec2(7, 3));
    EXPECT_EQ((*keys)[1].segmentType, PathSegmentType::Broken);
    EXPECT_EQ((*keys)[2].segmentType, PathSegmentType::Linear);
}

TEST(PathClipboardTest, AnyLineLengthReadsTheSame)
{
    const QString text = Clip::copyText(sample(), 0, 6);
    const auto expected = Clip::readText(text);
    ASSERT_TRUE(expected.has_value());
    QString body = text;
    // Takes off the frame and the line breaks, leaving bare Base64 that can be wrapped again at
    // other lengths.
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray payload = QByteArray::fromBase64(body.toLatin1());
    for (int length : {0, 1, 7, 76}) {
        // Text around the frame is ignored, so keys can be copied out of a longer message.
        const auto keys = Clip::readText("some text before\n" + frame(payload, length) + "\nafter");
        ASSERT_TRUE(keys.has_value()) << length;
        ASSERT_EQ(keys->size(), expected->size());
        for (size_t i = 0; i < keys->size(); ++i) {
            EXPECT_EQ((*keys)[i].position, (*expected)[i].position);
            EXPECT_EQ((*keys)[i].segmentType, (*expected)[i].segmentType);
        }
    }
}

TEST(PathClipboardTest, HostileTextsAreRefused)
{
    const QString good = linearKeys(3, 2);
    // The unspoiled record must be readable first. Otherwise the refusals below could come from a
    // mistake in the helpers.
    ASSERT_TRUE(Clip::readText(good).has_value());
    QByteArray bomb(4, '\0');
    bomb[0] = char(0x7F); // claims about 2 GB from a few bytes
    // The data made by qCompress begins with four bytes for the original size, big-endian.
    // Dropping the true ones leaves a valid stream behind a false size, so the claim has to be
    // judged before memory is set aside for it.
    bomb += qCompress(QByteArray("x")).mid(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks one rule: the frame, the Base64, the compression, 1 to 10000 keys, one
    // segment fewer than keys, known segment types, finite numbers, or a record as long as its
    // counts say. Three keys are tried with three segments and with one, on both sides of the
    // right number.
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"no begin line", QString(good).remove(Clip::BeginLine)},
        {"no end line", QString(good).remove(Clip::EndLine)},
        {"end before begin", QString(Clip::EndLine) + "\n" + Clip::BeginLine},
        {"not Base64", frame("").replace("\n\n", "\n!!!!\n")},
        {"empty payload", frame("")},
        {"not zlib", frame("\x00\x00\x00\x10garbage-garbage!")},
        {"claimed size beyond zlib", frame(bomb)},
        {"no keys", linearKeys(0, 0)},
        {"10001 keys", linearKeys(10001, 10000)},
        {"3 keys 3 segments", linearKeys(3, 3)},
        {"3 keys 1 segment", linearKeys(3, 1)},
        {"unknown segment type", linearKeys(3, 2, 7)},
        {"NaN key", linearKeys(3, 2, 0, nan)},
        {"truncated", record([](Sl::SaverBinFlex& s) {
             s.writeUInt32("num_keys", 5);
             s.writeUInt8("corner", 0);
         })},
        {"a claimed count with no keys", record([](Sl::SaverBinFlex& s) { s.writeUInt32("num_keys", 10000); })},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Clip::readText(c.text).has_value()) << c.what;
    }
    // The largest number allowed, next to the refused 10001, so the limit is tested from both
    // sides.
    EXPECT_TRUE(Clip::readText(linearKeys(10000, 9999)).has_value()) << "10000 keys are accepted";
}

// The smallest set that shows where keys land: the first is a corner and the second is not, so the
// corner flag tells which one was merged, and the offset of (10, 10) shows which one sits on the
// anchor.
std::vector<PastedKey> twoKeys()
{
    return {{{0, 0}, true, PathSegmentType::Linear, {}, {}}, {{10, 10}, false, PathSegmentType::Linear, {}, {}}};
}

TEST(PathClipboardTest, PastingOnAnEndJoinsTheKeysThere)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});

    Path2 end = line;
    // The returned number is the index of the first pasted key in the path, here the old end key
    // that it merged into. Two keys and two more, with one shared, make three.
    EXPECT_EQ(Clip::apply(end, twoKeys(), {PastePlacement::AtEnd, 0, 0, {100, 0}}), 1u);
    ASSERT_EQ(end.numKeys(), 3u) << "the first pasted key merges into the end key";
    EXPECT_TRUE(end.key(1).corner) << "and gives it its corner flag";
    EXPECT_EQ(end.key(2).value, vec2(110, 10));

    Path2 front = line;
    // At the front it is the last pasted key that meets the path, so the first one lands at (0, 0)
    // - (10, 10).
    EXPECT_EQ(Clip::apply(front, twoKeys(), {PastePlacement::AtFront, 0, 0, {0, 0}}), 0u);
    ASSERT_EQ(front.numKeys(), 3u);
    EXPECT_EQ(front.key(0).value, vec2(-10, -10));
    EXPECT_EQ(front.key(1).value, vec2(0, 0)) << "the last pasted key lies on the first path key";
    EXPECT_EQ(front.key(2).value, vec2(100, 0));

    Path2 empty;
    // Without any key to join, both pasted keys are added, and the anchor still belongs to the
    // last one because the placement is at the front.
    Clip::apply(empty, twoKeys(), {PastePlacement::AtFront, 0, 0, {50, 50}});
    ASSERT_EQ(empty.numKeys(), 2u);
    EXPECT_EQ(empty.key(1).value, vec2(50, 50)) << "the last pasted key at the click";
    EXPECT_EQ(empty.key(0).value, vec2(40, 40));
}

TEST(PathClipboardTest, PastingIntoABezierSegmentKeepsTheCurveUpToTheFirstPastedKey)
{
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackBezier({false, {100, 0}}, Seg::bezier({0, 60}, {100, 60}));
    const Path2 before = path;
    const float t = 0.3f;
    const vec2 anchor = before.segmentPoint(0, t);
    // The segment is cut at t = 0.3. Its first part leads to the pasted keys, and a new one leads
    // from the last of them to the old end, so the path has 2 + 2 keys and nothing merges.
    EXPECT_EQ(Clip::apply(path, twoKeys(), {PastePlacement::IntoSegment, 0, t, anchor}), 1u);
    ASSERT_EQ(path.numKeys(), 4u);
    EXPECT_EQ(path.key(1).value, anchor);
    EXPECT_EQ(path.key(2).value, anchor + vec2(10, 10));
    EXPECT_EQ(path.key(3).value, vec2(100, 0));
    for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // The first part runs over its whole range while the original covers only 0 to 0.3. So u =
        // 0.5 here must be the same point as 0.15 there.
        const vec2 a = path.segmentPoint(0, u);
        const vec2 b = before.segmentPoint(0, t * u);
        EXPECT_NEAR(a.x, b.x, 1e-3f) << u;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << u;
    }
    EXPECT_EQ(path.segment(2).type, PathSegmentType::Bezier) << "back to the segment's end";
    for (size_t s = 0; s < path.numSegments(); ++s) {
        EXPECT_TRUE(std::isfinite(path.segment(s).inCtrl.x) && std::isfinite(path.segment(s).outCtrl.y));
    }
}

TEST(PathClipboardTest, TheRecordOfCopiedKeysIsTheSerializersBytesCompressedAndFramed)
{
    Path2 path;
    path.pushBackLinear({false, {10, 20}});
    // Relative to (10, 20) the second key is (3, 4) and the handles are (1, 2) and (2, 3). These
    // are the floats spelled out in the bytes that follow.
    path.pushBackBezier({true, {13, 24}}, Seg::bezier({11, 22}, {12, 23}));
    // Flags 0x04 (host order, no type tags); varint counts; one byte per corner flag and segment
    // type; floats little-endian, relative to the first key.
    const QByteArray record("\x04"
                            "\x02"
                            "\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00"
                            "\x01" "\x00\x00\x40\x40" "\x00\x00\x80\x40"
                            "\x01"
                            "\x01" "\x00\x00\x80\x3f" "\x00\x00\x00\x40" "\x00\x00\x00\x40" "\x00\x00\x40\x40",
                            38);
    QString body = Clip::copyText(path, 0, 1);
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray payload = QByteArray::fromBase64(body.toLatin1());
    // The header checks read the first six bytes, so there must be more than that.
    ASSERT_GT(payload.size(), 6);
    // 0x26 is 38: the flags, a count, two keys of 9 bytes, a count, and a segment of 17 bytes with
    // its type and four floats.
    EXPECT_EQ(payload.left(4), QByteArray("\x00\x00\x00\x26", 4)) << "the record's length, big-endian";
    EXPECT_EQ(payload.mid(4, 2), QByteArray("\x78\x9c", 2)) << "a zlib stream at the default level";
    EXPECT_EQ(qUncompress(payload), record);
    EXPECT_EQ(payload, qCompress(record));

    // Counts of 128 and more take two varint bytes.
    Path2 longPath;
    for (int k = 0; k < 200; ++k) {
        longPath.pushBackLinear({false, {float(k), 0}});
    }
    body = Clip::copyText(longPath, 0, 199);
    body.remove(Clip::BeginLine).remove(Clip::EndLine).remove('\n');
    const QByteArray longRecord = qUncompress(QByteArray::fromBase64(body.toLatin1()));
    // One byte of flags, two for each count, 9 for each of the 200 keys, and one for each of the
    // 199 straight segments, which store no handles: 2004 in all.
    ASSERT_EQ(longRecord.size(), 1 + 2 + 200 * 9 + 2 + 199);
    // A varint holds seven bits a byte, the lowest first, with the top bit set while more follow.
    // 200 is 72 + 128, so it becomes 0xc8 and then 0x01.
    EXPECT_EQ(longRecord.mid(1, 2), QByteArray("\xc8\x01", 2));
    EXPECT_EQ(longRecord.mid(3 + 200 * 9, 2), QByteArray("\xc7\x01", 2));
}

// Two keys pasted onto an end of the path: a key (0, 0) with the segment to a key (30, 0).
struct Junction {
    const char* what;
    // Whether the pasted handle is turned to continue the path's curve smoothly. If not, it keeps
    // the direction it was copied with.
    bool joined;
    bool cornerKey = false;
    bool pathCurve = true;
    // Both sides must be curves for a join: a straight segment has no handle, so it gives no
    // tangent to follow and nothing to turn.
    bool pastedCurve = true;
    bool pastedHandleOfNoLength = false;
    // The path's handle lies on the key itself, so the curve's handle gives no direction there.
    bool pathHandleOnItsEndKey = false;
    bool pathOfOneKey = false;
};

// The first row uses the defaults and is the only one that joins. Each other row changes a single
// condition and must stop the join by itself. Since values are given by position, a row repeats
// the defaults in front of the one it changes.
const Junction Junctions[] = {
    {"a smooth key onto a curve", true},
    {"a corner key", false, true},
    {"onto a straight end", false, false, false},
    {"a straight pasted segment", false, false, true, false},
    {"a pasted handle of no length", false, false, true, true, true},
    {"a path handle on its end key", false, false, true, true, false, true},
    {"onto a path of one key", false, false, true, true, false, false, true},
};

TEST(PathClipboardTest, AKeyPastedOntoTheEndOfACurveContinuesItsTangentWithItsOwnHandleLength)
{
    for (const Junction& c : Junctions) {
        // Keys (0, 0) and (100, 0); the curve arrives at (100, 0) from (70, 40).
        Path2 path;
        if (!c.pathOfOneKey) {
            path.pushBackLinear({false, {0, 0}});
        }
        const vec2 arriving = c.pathHandleOnItsEndKey ? vec2(100, 0) : vec2(70, 40);
        path.pushBackBezier({false, {100, 0}}, c.pathCurve ? Seg::bezier({30, 40}, arriving) : Seg::linear());
        const PastedKey first{{0, 0}, c.cornerKey, c.pastedCurve ? PathSegmentType::Bezier : PathSegmentType::Linear,
                              c.pastedHandleOfNoLength ? vec2(0, 0) : vec2(0, 10), {20, 10}};
        const PastedKey second{{30, 0}, false, PathSegmentType::Linear, {}, {}};
        // Taken before the paste: 1 for the usual path and 0 for the path of one key. The first
        // pasted key must come back at this index, and the second right after it.
        const uint32_t end = static_cast<uint32_t>(path.numKeys() - 1);

        EXPECT_EQ(Clip::apply(path, {first, second}, {PastePlacement::AtEnd, 0, 0, {100, 0}}), end) << c.what;
        ASSERT_EQ(path.numKeys(), end + 2u) << c.what;
        EXPECT_EQ(path.key(end).value, vec2(100, 0)) << c.what;
        EXPECT_EQ(path.key(end).corner, c.cornerKey) << c.what;
        EXPECT_EQ(path.key(end + 1).value, vec2(130, 0)) << c.what;
        const Seg& pasted = path.segment(end);
        ASSERT_EQ(pasted.type, first.segmentType) << c.what;
        // A straight segment has no handles to compare, so only its type and the keys are checked.
        if (!c.pastedCurve) {
            continue;
        }
        // The far handle never takes part in the join. It is only shifted with the keys: (20, 10)
        // + (100, 0).
        expectNear(pasted.outCtrl, {120, 10}, c.what);
        // Away from (70, 40) through the end key, 10 long as the pasted handle is.
        const vec2 unjoined = vec2(100, 0) + first.inControl;
        // The curve arrives along (100, 0) - (70, 40) = (30, -40), 50 long, which is the direction
        // (0.6, -0.8). At the pasted handle's own length of 10 that is (6, -8), so the handle goes
        // to (106, -8).
        expectNear(pasted.inCtrl, c.joined ? vec2(106, -8) : unjoined, c.what);
    }
}

TEST(PathClipboardTest, AKeyPastedOntoTheStartOfACurveContinuesItsTangentWithItsOwnHandleLength)
{
    for (const Junction& c : Junctions) {
        // Keys (0, 0) and (100, 0); the curve leaves (0, 0) toward (30, 40).
        Path2 path;
        path.pushBackLinear({false, {0, 0}});
        if (!c.pathOfOneKey) {
            const vec2 leaving = c.pathHandleOnItsEndKey ? vec2(0, 0) : vec2(30, 40);
            path.pushBackBezier({false, {100, 0}}, c.pathCurve ? Seg::bezier(leaving, {70, 40}) : Seg::linear());
        }
        // The second pasted key lands on the start; the handle that reaches it is 10 * sqrt(2) long.
        const PastedKey first{{0, 0}, false, c.pastedCurve ? PathSegmentType::Bezier : PathSegmentType::Linear,
                              {5, -10}, c.pastedHandleOfNoLength ? vec2(30, 0) : vec2(20, -10)};
        // At the front the second pasted key is the one that merges, so it carries the corner flag
        // here, where the test at the end gives it to the first.
        const PastedKey second{{30, 0}, c.cornerKey, PathSegmentType::Linear, {}, {}};
        const size_t keys = path.numKeys();

        EXPECT_EQ(Clip::apply(path, {first, second}, {PastePlacement::AtFront, 0, 0, {0, 0}}), 0u) << c.what;
        // Two keys are pasted and one of them merges, so the path grows by one.
        ASSERT_EQ(path.numKeys(), keys + 1) << c.what;
        EXPECT_EQ(path.key(0).value, vec2(-30, 0)) << c.what;
        EXPECT_EQ(path.key(1).value, vec2(0, 0)) << c.what;
        EXPECT_EQ(path.key(1).corner, c.cornerKey) << c.what;
        const Seg& pasted = path.segment(0);
        ASSERT_EQ(pasted.type, first.segmentType) << c.what;
        if (!c.pastedCurve) {
            continue;
        }
        // The first key moves from (0, 0) to (-30, 0), and its handle (5, -10) goes with it,
        // untouched by the join.
        expectNear(pasted.inCtrl, {-25, -10}, c.what);
        const float length = 10.0f * std::sqrt(2.0f);
        const vec2 unjoined = first.outControl - vec2(30, 0);
        // The path leaves in the direction (0.6, 0.8), so the handle in front of the start points
        // the opposite way. The copied handle at (20, -10) is (-10, -10) from its key at (30, 0),
        // which gives the length 10 * sqrt(2) that must be kept.
        expectNear(pasted.outCtrl, c.joined ? vec2(-0.6f, -0.8f) * length : unjoined, c.what);
    }
}

// Runs the paste through the editor's state machine, so the tests cover what the clipboard
// functions alone do not: when the path changes, what is selected and what is announced.
class PathPasteTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;
    bool mouse(int type, QPointF pos)
    {
        const EditorFsm::EventMouse event{&pos, false, false, type};
        return ed.fsm()->eventMouse(event);
    }

    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
    QSignalSpy changed{&ed, &PathEd::contentChanged};
};

TEST_F(PathPasteTest, AClickOnAnEndPastesOnceAndSelectsThePastedKeys)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});
    ed.setPath(line, true);
    const QString text = Clip::copyText(sample(), 0, 2);
    // Text without keys is refused before any state is entered, so there is nothing to cancel
    // before the real paste starts.
    EXPECT_FALSE(ed.startPaste("no keys here", {0, 0}));
    ASSERT_TRUE(ed.startPaste(text, {300, 300}));
    EXPECT_TRUE(ed.isPasting());
    EXPECT_EQ(ed.path(), line) << "nothing changes before the click";
    // The mouse is about 11 units from the end key at (100, 0), still near enough to take it as
    // the target.
    mouse(EditorFsm::MouseMove, {110, 5});
    ASSERT_TRUE(ed.pasteTarget().has_value());
    mouse(EditorFsm::MouseLeftPress, {110, 5});
    EXPECT_EQ(changed.count(), 1);
    // Three keys were copied and the first merges into the end key: 2 + 3 - 1 = 4. The pasted ones
    // are therefore keys 1 to 3.
    ASSERT_EQ(ed.path().numKeys(), 4u);
    EXPECT_EQ(ed.selectedKeys(), (std::vector<uint32_t>{1, 2, 3}));
    mouse(EditorFsm::MouseLeftRelease, {110, 5});
    EXPECT_FALSE(ed.isBusy());
    EXPECT_EQ(ed.selectedKeys(), (std::vector<uint32_t>{1})) << "the click's own release selects its key";
}

TEST_F(PathPasteTest, AClickAwayEscapeOrARightPressCancels)
{
    Path2 line;
    line.pushBackLinear({false, {0, 0}});
    line.pushBackLinear({false, {100, 0}});
    ed.setPath(line, true);
    ed.selectKey(0);
    const QString text = Clip::copyText(sample(), 0, 2);
    // Three ways out. The left press is 40 units from the path, so there is nothing to paste onto.
    // The right press is placed on the end key, where a left press would have pasted, so it must
    // be the button that cancels.
    const std::vector<std::function<void()>> cancels{
        [&] { mouse(EditorFsm::MouseLeftPress, {50, 40}); },
        [&] { mouse(EditorFsm::MouseRightPress, {100, 0}); },
        [&] { ed.fsm()->eventKey({EditorFsm::KeyPress, Qt::Key_Escape}); },
    };
    for (const auto& cancel : cancels) {
        // Each round starts a paste again, which also shows that the cancel before it left the
        // editor ready for another.
        ASSERT_TRUE(ed.startPaste(text, {50, 40}));
        // Starting to paste empties the selection, and in the later rounds it is still empty
        // because a cancel does not bring it back.
        EXPECT_TRUE(ed.selectedKeys().empty());
        cancel();
        EXPECT_FALSE(ed.isPasting());
        EXPECT_EQ(ed.path(), line);
    }
    EXPECT_EQ(changed.count(), 0);
}

} // namespace PathClipboardTests

// ---- Block editor table ----
// The program's block editor table: the library's table with the makers of the editors that work
// over the preview filled in, the library's own table left as it is.

namespace PreviewBlockEditorsTests {

// The test's own list of the block kinds edited over the preview. A new kind of that sort has to
// be added here and to the count at the end of the test.
bool overThePreview(const utils::HashedString& name)
{
    return name == Plm::BlockFuncArea::staticFactoryName() || name == Plm::BlockFuncPath::staticFactoryName()
           || name == Plm::BlockTermPath::staticFactoryName();
}

TEST(PreviewBlockEditors, TheTableGivesThePreviewKindsTheirMakersAndKeepsEveryOtherRow)
{
    // The rows come as a vector of their own, made before the library's table is read. If making
    // them had written into that table, the check for a null maker below would fail.
    const std::vector<Ple::Be::EditorRow> rows = Ple::Preview::blockEditorRows();
    const std::span<const Ple::Be::EditorRow> library = Ple::Be::editorRows();
    ASSERT_EQ(rows.size(), library.size());
    size_t filled = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const utils::HashedString& name = rows[i].factoryName();
        SCOPED_TRACE(name.text());
        // The rows are compared by position, so the table must keep the library's order and not
        // only its contents.
        EXPECT_TRUE(name == library[i].factoryName());
        EXPECT_EQ(rows[i].editedAbove, library[i].editedAbove);
        // The library's own mark has to agree with the list above for each row. A kind marked
        // there but not listed here fails, and so does the reverse.
        EXPECT_EQ(library[i].editedAbove, overThePreview(name));
        if (overThePreview(name)) {
            EXPECT_NE(rows[i].make, nullptr);
            EXPECT_EQ(library[i].make, nullptr);
            ++filled;
        } else {
            // Every other row must keep the very maker the library has for it, whatever that is.
            EXPECT_EQ(rows[i].make, library[i].make);
        }
    }
    // The loop alone would pass if one of the three kinds were absent from the table; the count
    // catches that.
    EXPECT_EQ(filled, 3u);
}

} // namespace PreviewBlockEditorsTests

} // namespace
