// The block renderers, from the texts and styles up: number formats and help texts, styles, drawing,
// the renderer base, the family layouts, every kind's face, the renderer factory, the faces that
// depend on the emitter, and a contact sheet of them all.
//
// Sections and their suites:
//   1. Number formats and help texts                        Format, HelpText
//   2. Renderer styles                                      RendererStyles
//   3. Drawing: area masks, palettes, paths                 ColorPalette, AreaMask, PathPainter
//   4. The block renderer base                              BlockRendererTest
//   5. Layouts of the family bases                          LayoutTest
//   6. Faces of the block kinds                             KindsTest
//   7. Creating a kind's renderer                           CreateRendererTest
//   8. Faces that depend on the emitter, effect or project  EmitterContextTest, TexturedConstructorTest
//   9. Contact sheet of every block                         ContactSheet

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/format.h"
#include "common/block_renderers/func/func.h"
#include "common/block_renderers/func/func_distrib.h"
#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/help_text.h"
#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/lines_renderer.h"
#include "common/block_renderers/param/param.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/term/terminator.h"
#include "common/block_renderers/testing/geometry_checks.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/fake_settings_provider.h"
#include "common/block_renderers/tests/gtest_qt.h"
#include "common/block_renderers/tests/recording_device.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"
#include "utils/hash/hashed_string.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/test_files.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <typeindex>

#include <sys/stat.h>

namespace {

// ---- Number formats and help texts ----

namespace FormatTests {

using namespace Ple::Br;

// The table pairs each formatter's output with its expected UTF-8 text. Six significant digits
// turn 1/3 into 0.333333 and move 1234567 to exponent form, 1.23457e+06. A quaternion is written
// as its axis and then its angle in radians after an alpha. The identity rotation has no axis of
// its own, and its text is expected to show {0; 0; 1} with an angle of 0.
TEST(Format, ValuesAreWrittenInBracesWithSixSignificantDigits)
{
    struct Case {
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {formatFloat(1.5f), "{1.5}"},
        {formatFloat(1.0f / 3.0f), "{0.333333}"},
        {formatFloat(1234567.0f), "{1.23457e+06}"},
        {formatVec2({1.0f, 0.25f}), "{1; 0.25}"},
        {formatVec3({0.0f, -2.0f, 1e-7f}), "{0; -2; 1e-07}"},
        {formatQuat(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), "{0; 0; 1} \u03B10"},
        {formatQuat(glm::angleAxis(1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f))), "{1; 0; 0} \u03B11.5708"},
        // Small angles come from the sine part.
        {formatQuat(glm::angleAxis(0.25f, glm::vec3(0.0f, 1.0f, 0.0f))), "{0; 1; 0} \u03B10.25"},
        {formatQuat(glm::angleAxis(3.0f, glm::vec3(0.0f, 0.0f, -1.0f))), "{0; 0; -1} \u03B13"},
    };
    // EXPECT_EQ does not stop the test, so one wrong format does not hide the rows after it. The
    // expected text goes through fromUtf8 because the alpha takes more than one byte in the
    // literal.
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
    }
}

// An empty text stays empty, so a body built up line by line does not start with a blank row when
// its first part has nothing to show.
TEST(Format, ALineBreakIsAppendedToATextThatIsNotEmpty)
{
    QString text;
    appendLineBreak(text);
    EXPECT_EQ(text, QString());
    text = QStringLiteral("a");
    appendLineBreak(text);
    EXPECT_EQ(text, QStringLiteral("a\n"));
}

// The base of the links is state that helpText reads at each call, so this test first checks the
// default base, then another one, and puts the first back at the end.
TEST(HelpText, EndsInALinkToItsPageUnderTheDocumentationBase)
{
    EXPECT_EQ(helpText("Function. Outputs point on a painted area.", 167),
              QStringLiteral("Function. Outputs point on a painted area.<p><a "
                             "href=\"https://corvane.example.com/en/docs/167\">Read more...</a>"));
    const QString previous = documentationBase();
    setDocumentationBase(QStringLiteral("http://localhost:8080/docs/"));
    // The base was set with a slash at its end and reads back without it. The link adds its own
    // slash before the language part, so keeping both would double it.
    EXPECT_EQ(documentationBase(), QStringLiteral("http://localhost:8080/docs"));
    EXPECT_TRUE(
        helpText("x", 5).endsWith(QStringLiteral("<a href=\"http://localhost:8080/docs/en/docs/5\">Read more...</a>")));
    // The expectations above do not return on failure, so this line is reached even when one of
    // them fails. Without it, later help texts in the same process would point at the local base.
    setDocumentationBase(previous);
}

TEST(HelpText, AKindWithoutAPageHasNoLink)
{
    EXPECT_EQ(helpText("Function. Smooth step.", std::nullopt), QStringLiteral("Function. Smooth step."));
    // The page number is left out of the initialiser and keeps its default, which has to act like
    // the nullopt passed directly above: the plain text comes back with no link markup after it.
    const Ple::Br::KindFace face{.caption = "Step", .help = {"Function. Smooth step."}};
    EXPECT_EQ(face.helpText(), QStringLiteral("Function. Smooth step."));
}

} // namespace FormatTests

// ---- Renderer styles ----

namespace StyleTests {

using namespace Ple::Br;

// These are the values a style has before the style sheet touches it. The shared instances checked
// in the next test differ from them, for example in cells of 31 pixels instead of 30, so the two
// tests together show which values come from the sheet.
TEST(RendererStyles, ANewStyleHasTheDefaults)
{
    BrTest::ensureRendererApp();
    // Not polished, so the style sheet has not set it.
    Style style;
    EXPECT_EQ(style.color(), QColor(255, 255, 255));
    EXPECT_EQ(style.borderColor(), QColor(255, 255, 255));
    EXPECT_EQ(style.reflectedColor(), QColor(128, 128, 128));
    EXPECT_EQ(style.reflectedBorderColor(), QColor(128, 128, 128));
    EXPECT_EQ(style.contentFontSize(), 9);
    EXPECT_EQ(style.contentFontColor(), QColor(0, 0, 0));
    EXPECT_EQ(style.cellWidth(), 30.0f);
    EXPECT_EQ(style.cellHeight(), 30.0f);
    EXPECT_EQ(style.textRowHeight(), 13.0f);
    // The graph and path styles are also built directly here and so keep a margin of 5. Their
    // shared instances have 7.
    FuncGraphStyle graph;
    EXPECT_EQ(graph.graphColorR(), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(graph.graphColorA(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(graph.graphMargin(), 5);
    FuncPathStyle path;
    EXPECT_EQ(path.pathColor(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(path.pathMargin(), 5);

    // The setter signals only a real change: writing the 30 that is already there gives no signal,
    // writing 31 gives one. Renderers pass this signal on, so a signal for an equal value would
    // cause needless redraws.
    QSignalSpy changed(&style, &Ple::StaticStyle::stylePropertyChanged);
    style.setCellWidth(30.0f);
    EXPECT_EQ(changed.count(), 0);
    style.setCellWidth(31.0f);
    EXPECT_EQ(changed.count(), 1);
}

TEST(RendererStyles, TheStyleSheetGivesEachFamilyItsColours)
{
    BrTest::ensureRendererApp();
    const QColor common(0xdc, 0xde, 0x60);
    // The fill and border are kept as QRgb numbers, which read as alpha, red, green, blue from the
    // top byte down. The fill 0xe01a5f2a therefore has an alpha of 0xE0, which is 224 of 255, and
    // lets a little of the background through.
    struct Case {
        const char* family;
        Style* style;
        QRgb color;
        QRgb border;
        QColor content;
    };
    // Each family under its own class name, which the sheet's selector names.
    const Case cases[] = {
        {"function", FuncStyle::instance(), 0xe01a5f2a, 0xff1EFF00, QColor(0x1E, 0xFF, 0x00)},
        {"generator", GeneratorStyle::instance(), 0xe05d5f2a, 0xffffff00, QColor(0xff, 0xff, 0x00)},
        {"global", GlobStyle::instance(), 0xe0284a63, 0xff62C2FF, QColor(0x62, 0xC2, 0xFF)},
        {"parameter", ParamStyle::instance(), 0xE05d542d, 0xffFFE030, QColor(0xFF, 0xE0, 0x30)},
        {"positioner", PositionerStyle::instance(), 0xe03b3f45, 0xffA0A0A0, common},
        {"terminator", TerminatorStyle::instance(), 0xe05d212a, 0xffFF0000, common},
        {"constructor", ConstructStyle::instance(), 0xe0453a63, 0xffbe8eff, common},
    };
    // The styles are reached through the base pointer, and the trace takes the class name from the
    // meta object, since the sheet picks its rule by that name. A family whose class is renamed
    // without its rule would fall back to the white defaults and fail here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style->metaObject()->className());
        // fromRgba keeps the alpha byte. Building the colour from the number with the plain QRgb
        // constructor would make it opaque and the comparison would fail for every fill in the
        // table.
        EXPECT_EQ(c.style->color(), QColor::fromRgba(c.color));
        // A reflected block has the same fill colour as an ordinary one in each of these families.
        // What sets it apart is the grey border checked below and the brush pattern, which the
        // renderer chooses.
        EXPECT_EQ(c.style->reflectedColor(), QColor::fromRgba(c.color));
        EXPECT_EQ(c.style->borderColor(), QColor::fromRgba(c.border));
        EXPECT_EQ(c.style->reflectedBorderColor(), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(c.style->contentFontColor(), c.content);
        EXPECT_EQ(c.style->cellWidth(), 31.0f);
        EXPECT_EQ(c.style->cellHeight(), 31.0f);
        EXPECT_EQ(c.style->textRowHeight(), 14.0f);
        EXPECT_EQ(c.style->contentFontSize(), 9);
    }
    // Two calls must give the same object, because a change made to a family's style has to reach
    // every renderer that uses it.
    EXPECT_EQ(FuncStyle::instance(), FuncStyle::instance());
    EXPECT_EQ(FuncGraphStyle::instance()->graphColorG(), QColor(0x80, 0xFF, 0x80));
    EXPECT_EQ(FuncGraphStyle::instance()->graphColorB(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(FuncGraphStyle::instance()->graphMargin(), 7);
    EXPECT_EQ(FuncPathStyle::instance()->pathColor(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(FuncPathStyle::instance()->pathMargin(), 7);
}

} // namespace StyleTests

// ---- Drawing: area masks, palettes, paths ----

namespace DrawingTests {

using namespace Ple::Br;
using BrTest::near;
using glm::vec2;

// The palette is three rings of hues. Entries 0 to 5 are the pure hues, 6 to 11 lie halfway
// between neighbours and 12 to 23 a quarter of the way from either side. Entry 12 is (1, 0.25, 0):
// 0.25 * 255 is 63.75, cut to 63, which is 0x3F.
TEST(ColorPalette, HoldsTheSixHuesAndTheirBlendsAndRepeatsAfter24)
{
    std::vector<glm::vec3> palette;
    makeColorPalette(palette);
    ASSERT_EQ(palette.size(), 24u);
    // The index is wider than the palette on purpose, since lookups wrap by 24: index 30 gives
    // entry 6, and 24 * 1000 + 2 gives entry 2.
    struct Case {
        uint64_t index;
        uint32_t rgb;
    };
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
    // A new QImage holds whatever was in its memory. It is cleared first, so that an alpha of 0 in
    // the checks really means that the mask left this pixel alone.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAreaMask(&painter, image.size(), area, 0x00FF00);
    return image;
}

// The scale is the smaller of 93 / 200 = 0.465 and 62 / 50 = 1.24, so the width fills the image
// and the height becomes 50 * 0.465 = 23.25. Centred, the picture runs from y = 19.375 to 42.625,
// which is why rows 18 and 43 must stay clear while row 42 is partly covered.
TEST(AreaMask, AWideAreaIsFittedByItsWidthAndCentredVertically)
{
    BrTest::ensureRendererApp();
    std::vector<uint8_t> pixels(200 * 50, 255);
    // The first row is half painted: it is drawn at the bottom.
    std::fill(pixels.begin(), pixels.begin() + 200, 128);
    const QImage image = paintedMask(Plm::Area(0, 0, 200, 50, pixels.data()));
    // 93 × 23.25 pixels from y = 19.375.
    EXPECT_EQ(qAlpha(image.pixel(46, 18)), 0);
    // Mask pixels of 255 give full opacity, and the colour comes from the value passed to
    // paintAreaMask, so the result is plain opaque green.
    EXPECT_EQ(image.pixel(46, 31), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(0, 25), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(92, 25), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(46, 43)), 0);
    // This row holds the area's first row, painted at 128, and the picture ends inside it at
    // 42.625. Its exact alpha depends on how the scaling blends pixels, so only the open range
    // from 0 to 255 is checked.
    const int bottomRowAlpha = qAlpha(image.pixel(46, 42));
    EXPECT_GT(bottomRowAlpha, 0);
    EXPECT_LT(bottomRowAlpha, 255);
}

// An area is drawn only when its flag, its size and its pixel count agree. Each of the first four
// areas breaks one of these, and drawing from a buffer that is too small for the stated size would
// read past its end.
TEST(AreaMask, NothingIsDrawnForAnAreaThatIsNotWhole)
{
    BrTest::ensureRendererApp();
    std::vector<uint8_t> pixels(4 * 4, 255);
    Plm::Area invalid(0, 0, 4, 4, pixels.data());
    invalid.valid = false;
    Plm::Area empty(0, 0, 4, 4, pixels.data());
    empty.width = 0;
    empty.pixels.clear();
    // A 4 × 4 area needs 16 pixels and this one is cut to 15, so even one missing pixel is enough
    // to draw nothing.
    Plm::Area short_(0, 0, 4, 4, pixels.data());
    short_.pixels.resize(15);
    // Here the pixels are untouched but the size claims more: 4 × 5 needs 20 pixels and only 16
    // are there.
    Plm::Area tall(0, 0, 4, 4, pixels.data());
    tall.height = 5;
    for (const Plm::Area* area : {&invalid, &empty, &short_, &tall}) {
        // The device records draw calls instead of painting them, so the test can tell that no
        // image was drawn at all, rather than one that happens to be transparent.
        BrTest::RecordingDevice device;
        QPainter painter(&device);
        paintAreaMask(&painter, QSize(93, 62), *area, 0xFFFFFF);
        painter.end();
        EXPECT_TRUE(device.engine.images.empty());
    }
    // The same pixels in a whole area do draw one image. Without this case the four checks above
    // would also pass if the device recorded nothing.
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    paintAreaMask(&painter, QSize(93, 62), Plm::Area(0, 0, 4, 4, pixels.data()), 0xFFFFFF);
    painter.end();
    ASSERT_EQ(device.engine.images.size(), 1u);
    // A square is limited by the height: 4 × 4 grows to 62 × 62, and the 31 pixels left over in
    // the width are split into 15.5 on either side.
    EXPECT_EQ(device.engine.images[0].target, QRectF(15.5, 0, 62, 62));
}

// Builds a path whose segments are all of one type. With Bezier both control points lie 5 units
// above the key, so a path between two level keys still has handles that pull it off the straight
// line.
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

// Paints the path on a recording device and returns the lines it drew. The tests that use it have
// no fixture, so the application is set up here. The lines are returned by value because the
// device lives only for this call.
std::vector<BrTest::DrawnLine> linesOf(const Path<vec2>& path, QSize size = QSize(93, 62))
{
    BrTest::ensureRendererApp();
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    paintPath(&painter, size, path, 0x8080FF);
    // The painter is ended before the recorded lines are read, so nothing is still being drawn and
    // the painter no longer refers to the device when both go out of scope.
    painter.end();
    return device.engine.lines;
}

TEST(PathPainter, APathIsFittedWithItsAspectRatioKeptAndCentred)
{
    // 10 × 5 units in 93 × 62 pixels: scaled by 9.3, 46.5 pixels high, y growing upward.
    const auto lines = linesOf(pathOf({{0.0f, 0.0f}, {10.0f, 5.0f}}));
    ASSERT_EQ(lines.size(), 1u);
    // The path is 5 * 9.3 = 46.5 pixels high, which leaves 15.5 of 62, or 7.75 above and below.
    // The first key has the lower y and so appears at the bottom, at 62 - 7.75 = 54.25.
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
    // Each piece must begin where the one before it ended, so the ten lines form one unbroken
    // curve. The loop starts at 1 because the first line has no predecessor.
    for (size_t i = 1; i < bezier.size(); ++i) {
        EXPECT_TRUE(near(bezier[i].line.p1(), bezier[i - 1].line.p2()));
        EXPECT_EQ(bezier[i].pen.style(), Qt::SolidLine);
    }
    const auto broken = linesOf(pathOf({{0.0f, 0.0f}, {10.0f, 5.0f}}, PathSegmentType::Broken));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].pen.style(), Qt::DashLine);
}

// A path needs some extent to be scaled. No keys, one key, or keys that all coincide give none,
// and dividing by an extent of 0 would give no usable scale. A NaN in a single coordinate has to
// drop the whole path, since it would spread into the bounds of every point.
TEST(PathPainter, DegeneratePathsDrawNothingAndAFlatOneRunsThroughTheMiddle)
{
    EXPECT_TRUE(linesOf(Path<vec2>()).empty());
    EXPECT_TRUE(linesOf(pathOf({{1.0f, 1.0f}})).empty());
    EXPECT_TRUE(linesOf(pathOf({{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}})).empty());
    EXPECT_TRUE(linesOf(pathOf({{0.0f, 0.0f}, {NAN, 1.0f}})).empty());
    // Only the height is 0 here, so the width still sets the scale, 93 / 400, and the line lies at
    // half the height, 31.
    const auto flat = linesOf(pathOf({{-200.0f, 200.0f}, {200.0f, 200.0f}}));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_TRUE(near(flat[0].line.p1(), QPointF(0, 31)));
    EXPECT_TRUE(near(flat[0].line.p2(), QPointF(93, 31)));
}

} // namespace DrawingTests

// ---- The block renderer base ----

namespace BlockRendererTests {

using BrTest::near;
using Ple::BlockRenderer;

// A style of the renderer base's own tests: the style sheet's cells of 31 pixels and the default
// colours, since the sheet names no rule for it.
class TestStyle : public Ple::Br::Style { };

// Renderers are given this function rather than a style, so they can ask again after the style was
// deleted and get a new one. ARendererOutlivesItsStyleAndTakesANewOne depends on that.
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
        // Three by one cells are 93 × 31 pixels with the sheet's cells of 31, the size that most
        // expected numbers of this suite start from.
        setSize(3.0f, 1.0f);
    }

    using BlockRenderer::refreshContent;

    // When set, the content update throws, as a block does whose property has no value yet.
    bool failContent = false;
    QSize contentSize;
    QTransform contentTransform;
    int updates = 0;

protected:
    void updateContent() override
    {
        // Counted before the throw, so the failed attempts count too.
        ++updates;
        if (failContent) {
            throw std::logic_error("property used before it has a value");
        }
    }
    // Draws nothing and only notes the size and the transform that the base has set up for the
    // content, so that the turned layouts can be checked by numbers instead of pixels.
    void paintContent(QPainter* painter, const QSize& size) override
    {
        contentSize = size;
        // The world transform maps content coordinates to picture coordinates. Mapping the
        // content's corners through it shows where the base has put and turned them.
        contentTransform = painter->worldTransform();
    }
};

class BlockRendererTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }
};

TEST_F(BlockRendererTest, ARoundedThreeByOneBodyOf31PixelCells)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    // The contour is built by rendering. Before the first render there are no samples, and a query
    // must give the origin instead of reading an empty list.
    EXPECT_EQ(renderer.contourPoint(0.5f), QPointF(0, 0));
    renderer.render();
    EXPECT_EQ(renderer.cellWidth(), 31.0f);
    // The picture is the 93 × 31 body with 3 pixels more on each side, 93 + 6 by 31 + 6. That
    // margin leaves room for what is drawn outside the outline, such as the thicker border or the
    // pin's mark, and bodyRect gives the body's place within it.
    EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
    EXPECT_EQ(renderer.bodyRect(), QRect(3, 3, 93, 31));
    EXPECT_EQ(renderer.outlinePath().boundingRect(), QRectF(0, 0, 93, 31));
    // The corner radius is 15: the contour starts and ends where the top edge begins.
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), QPointF(15, 0)));
    // A rounded outline is closed, so its last sample falls back on the start. The wider tolerance
    // of half a pixel allows for how exactly the end of the path is measured.
    EXPECT_TRUE(near(renderer.contourPoint(1.0f), QPointF(15, 0), 0.5));
    EXPECT_NEAR(renderer.contourLength(), renderer.outlinePath().length(), 1.0);
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), renderer.outlinePath().pointAtPercent(0)));
}

// With cells of 30 and a corner radius of 15, two corners use up a whole side, so the straight
// edges between them have no length. The test checks that such edges are left out of the path.
TEST_F(BlockRendererTest, AOneByOneBodyOf30PixelCellsIsMadeOfItsCornerCurves)
{
    TestStyle& style = *static_cast<TestStyle*>(testStyle());
    // The test style is one shared object, so its cell size is noted here and put back after
    // rendering. A size left at 30 would break the numbers of the tests that run later.
    const float width = style.cellWidth();
    const float height = style.cellHeight();
    style.setCellWidth(30.0f);
    style.setCellHeight(30.0f);
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.setSize(1.0f, 1.0f);
    // The outline is built while the cells are still 30 pixels. It stays as it is after the style
    // is put back, until the next render, so it can be checked further down.
    renderer.render();
    style.setCellWidth(width);
    style.setCellHeight(height);

    // Lines of no length are not kept: a start and four corner curves.
    const QPainterPath& outline = renderer.outlinePath();
    int lines = 0;
    int curves = 0;
    // A cubic curve takes three elements in a QPainterPath, but isCurveTo is true only for the
    // first of them. Each corner is therefore counted once.
    for (int i = 0; i < outline.elementCount(); ++i) {
        lines += outline.elementAt(i).isLineTo() ? 1 : 0;
        curves += outline.elementAt(i).isCurveTo() ? 1 : 0;
    }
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
    // The contour of a tab does not begin at the corner but a little before the right edge: 93 -
    // 0.3 * 15 = 88.5 pixels along the outline from the origin. The straight top edge ends at 93 -
    // 15 = 78, so this point lies 10.5 pixels into the corner curve.
    const qreal along = 93 - 0.3 * 15;
    // pointAtPercent takes a fraction of the path's length, so the distance in pixels is turned
    // into one first.
    const QPointF start = outline.pointAtPercent(outline.percentAtLength(along));
    // Within the precision of the path's own length measure.
    EXPECT_TRUE(near(renderer.contourPoint(0.0f), start, 0.05));
    EXPECT_GT(start.x(), 93 - 15);
    const QPointF end = renderer.contourPoint(1.0f);
    // The end mirrors the start across the middle of the body's height: the same x, and y counted
    // from the bottom instead of the top, 31 - y.
    EXPECT_NEAR(end.x(), start.x(), 0.05);
    EXPECT_NEAR(end.y(), 31 - start.y(), 0.05);
    // Halfway it is on the right edge, heading down.
    EXPECT_TRUE(near(renderer.contourPoint(0.5f), QPointF(93, 15.5), 0.05));
    // Qt measures angles counterclockwise, so heading down the screen is 270 degrees. The
    // contour's angle is the negative of that, which suits a painter, whose rotation turns
    // clockwise.
    EXPECT_NEAR(renderer.contourAngle(0.5f), -270.0f, 0.01);
}

TEST_F(BlockRendererTest, ContourQueriesInterpolateBetweenSamples)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.render();
    // Outside values are clamped, and 1 is the last sample, repeated.
    EXPECT_EQ(renderer.contourPoint(1.0f), renderer.contourPoint(2.0f));
    EXPECT_EQ(renderer.contourPoint(0.0f), renderer.contourPoint(-1.0f));
    // A NaN passes neither the lower nor the upper test of an ordinary clamp, so it has to be
    // caught on its own. It is expected to count as 0.
    EXPECT_EQ(renderer.contourPoint(0.0f), renderer.contourPoint(std::nanf("")));
    // The contour is kept as 100 samples, so steps of 1/99 land on samples 10 and 11. The query at
    // 10.25 must then lie a quarter of the way between the two on a straight line.
    const QPointF a = renderer.contourPoint(10.0f / 99.0f);
    const QPointF b = renderer.contourPoint(11.0f / 99.0f);
    EXPECT_TRUE(near(renderer.contourPoint(10.25f / 99.0f), a + (b - a) * 0.25, 1e-2));
    // Along the top edge the outline heads right.
    EXPECT_NEAR(renderer.contourAngle(0.0f), 0.0f, 1e-3);
}

TEST_F(BlockRendererTest, AnglesAcrossTheSeamAreTakenTheShortWay)
{
    // The result is the interpolated angle with its sign turned. From 350 to 10 the short way is
    // +20, a quarter of it gives 355, and -355 is the same direction as 5.
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(350.0f, 10.0f, 0.25f), 5.0f);
    // The same seam from the other side: the short way from 10 to 350 is -20, three quarters of it
    // gives -5, and turning the sign gives 5.
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(10.0f, 350.0f, 0.75f), 5.0f);
    // Away from the seam only the turned sign is left to see: halfway between 90 and 180 is 135,
    // returned as -135.
    EXPECT_FLOAT_EQ(BlockRenderer::interpolateAngle(90.0f, 180.0f, 0.5f), -135.0f);
}

TEST_F(BlockRendererTest, TheOwnersStateChoosesFillAndBorder)
{
    const Ple::Br::Style& style = *testStyle();
    // One state of the owner and the brush and pen it must lead to. withProvider is separate from
    // provider because a renderer without any provider has to look exactly like one whose provider
    // reports nothing special.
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
    BrTest::FakeSettingsProvider reflectedSource;
    reflectedSource.reflected = true;
    reflectedSource.source = true;
    // Copied from the state above, so it is reflected, has a source and also has overrides. The
    // only difference in the outcome is the border, which goes from dotted to solid.
    BrTest::FakeSettingsProvider reflectedOverrides = reflectedSource;
    reflectedOverrides.overrides = true;
    BrTest::FakeSettingsProvider highlighted;
    highlighted.highlighted = true;
    // The rules the rows pin down: being reflected changes the colours and gives the fill a Dense5
    // pattern, a reflected block without overrides has a dotted border, and highlighting changes
    // nothing but the border's width, from 1 to 2.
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
        SCOPED_TRACE(c.what);
        TestRenderer renderer(BlockRenderer::Rounded);
        // The table is const and the renderer takes a pointer to a provider it may change, so each
        // round works on a copy of its own.
        BrTest::FakeSettingsProvider provider = c.provider;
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
    provider.pinned = true;
    // The mark is part of the rendered picture, so changing the provider's flag shows only after
    // another render. Pixel (1, 1) lies in the 3-pixel margin, outside the body that starts at (3,
    // 3).
    renderer.render();
    EXPECT_GT(qAlpha(renderer.pixmap().toImage().pixel(1, 1)), 0);
}

TEST_F(BlockRendererTest, ContentIsTurnedByTheOrientationButTheBodyIsNot)
{
    // The content's size and the picture point on which its origin must land. An odd orientation
    // swaps width and height, since a quarter turn lays the content along the body's short side.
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
    // For one quarter turn the content is 31 × 93 with its origin at the body's top right corner,
    // (96, 3), so its x axis runs down and its y axis to the left. Orientation 7 behaves as 0 and
    // not as 7 modulo 4, so values outside 0 to 3 are not wrapped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        TestRenderer renderer(BlockRenderer::Rounded);
        renderer.setOrientation(c.orientation);
        renderer.render();
        EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
        EXPECT_EQ(renderer.contentSize, c.size);
        EXPECT_TRUE(near(renderer.contentTransform.map(QPointF(0, 0)), c.origin));
        // The content's far corner lands on the body's opposite corner.
        const QPointF far = renderer.contentTransform.map(QPointF(c.size.width(), c.size.height()));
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
    // The font is rebuilt as soon as the style signals, with no render in between, so code that
    // measures text right after a change already uses the new size.
    EXPECT_EQ(renderer.font().pointSize(), size + 3);
    EXPECT_EQ(changed.count(), 1);
    // An equal value is no change.
    style.setContentFontSize(size + 3);
    EXPECT_EQ(changed.count(), 1);
    // Puts the shared style back. This signals once more, so it has to come after the last check
    // of the count.
    style.setContentFontSize(size);
}

// The renderer may outlive the shared style. It has to notice that the style is gone, ask its
// style function for another one and connect to that one's signal as well.
TEST_F(BlockRendererTest, ARendererOutlivesItsStyleAndTakesANewOne)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.render();
    // A QPointer turns null by itself when its object is deleted, which lets the test confirm the
    // deletion without touching the old address.
    QPointer<Ple::Br::Style> old = testStyle();
    // What the style does when the application is about to quit.
    delete old.data();
    ASSERT_TRUE(old.isNull());
    // The first render after the deletion is where a renderer that still held the old pointer
    // would read freed memory.
    renderer.render();
    EXPECT_NE(renderer.style(), nullptr);
    EXPECT_EQ(renderer.style(), testStyle());
    EXPECT_EQ(renderer.pixmap().size(), QSize(99, 37));
    QSignalSpy changed(&renderer, &BlockRenderer::stylePropertyChanged);
    // The change is made on the new style. Reaching the renderer's signal and font shows that the
    // connection was made anew, not only the pointer replaced.
    renderer.style()->setContentFontSize(12);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(renderer.font().pointSize(), 12);
    // The new style is now the one all later tests of this suite share, so its font goes back to
    // the 9 points they start with.
    renderer.style()->setContentFontSize(9);
}

// A block may have properties without values while it is being loaded. The exception raised by
// reading them must stop inside the base, so that one such block cannot end the drawing of the
// others.
TEST_F(BlockRendererTest, ContentThatCannotBeReadLeavesAPlainPicture)
{
    TestRenderer renderer(BlockRenderer::Rounded);
    renderer.failContent = true;
    renderer.refreshContent();
    renderer.render();
    // One update came from the direct refresh and one from render, which reads the content again
    // each time. A failure before does not keep render from trying again.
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
    painter.end();
    // Painting onto another painter repeats the outline's drawing as paths instead of copying the
    // pixmap. The body starts at (0, 0) here, without the 3-pixel margin that the picture has.
    ASSERT_EQ(device.engine.paths.size(), 2u);
    EXPECT_EQ(device.engine.paths[0].path.boundingRect(), QRectF(0, 0, 93, 31));
    EXPECT_EQ(renderer.contentSize, QSize(93, 31));
}

} // namespace BlockRendererTests

// ---- Layouts of the family bases ----
// Where the family bases put icons, lines, pictures and graphs in the body.

namespace LayoutTests {

// The family bases with a face set from outside.
template <typename Base>
class Face final : public Base {
public:
    // Gives a family base an icon and a text from outside, so a layout can be tested without a
    // block. The this-> is needed because the base depends on the template parameter, and names
    // inherited from such a base are not looked up otherwise.
    Face(const QImage& icon, const QString& text)
    {
        this->setIcon(icon);
        text_ = text;
    }

protected:
    boost::optional<QString> bodyText() const override
    {
        // A null QString stands for a face without any text, which centres its icon alone. A text
        // that is empty but not null would still count as a text, so callers have to pass
        // QString() to have none.
        return text_.isNull() ? boost::none : boost::optional<QString>(text_);
    }

private:
    QString text_;
};

class ConstructFace final : public Ple::Br::Construct {
public:
    explicit ConstructFace(const QImage& icon)
    {
        setIcon(icon);
        // Two cells high, which is 62 pixels, with the base's default width of three cells, or 93
        // pixels. The expected places of the pictures below are worked out from this size.
        setSize(defaultWidth(), 2.0f);
    }
};

// What painting the rendered block puts where.
BrTest::Drawn painted(Ple::BlockRenderer& renderer)
{
    // Rendering comes first because it updates the content and sizes that paint then draws. The
    // record is returned by value, since the device ends with this function.
    renderer.render();
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    renderer.paint(&painter);
    painter.end();
    return device.engine;
}

QImage iconOf(int width, int height)
{
    QImage icon(width, height, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    return icon;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }
};

TEST_F(LayoutTest, AnIconStandsAtTheLeftOfTheLinesOrAloneInTheMiddle)
{
    // Each family is tried with and without lines beside the icon. The renderers are held by
    // pointers to the common base because the three faces are different types.
    struct Case {
        const char* family;
        std::unique_ptr<Ple::BlockRenderer> withLines;
        std::unique_ptr<Ple::BlockRenderer> alone;
        // The centre as QRect counts it (the middle pixel), which the bases centre by.
        QPoint iconCentre;
    };
    // The icon is wider than high, so an exchange of width and height in a layout would show in
    // the recorded target.
    const QImage icon = iconOf(24, 10);
    const QString lines = QStringLiteral("one\ntwo");
    Case cases[] = {
        {"parameter",
         std::make_unique<Face<Ple::Br::Param>>(icon, lines),
         std::make_unique<Face<Ple::Br::Param>>(icon, QString()),
         {12, 15}},
        {"global",
         std::make_unique<Face<Ple::Br::Glob>>(icon, lines),
         std::make_unique<Face<Ple::Br::Glob>>(icon, QString()),
         {15, 15}},
        {"generator",
         std::make_unique<Face<Ple::Br::Generator>>(icon, lines),
         std::make_unique<Face<Ple::Br::Generator>>(icon, QString()),
         {15, 15}},
    };
    // The loop variable is not const, because painted renders and so changes the renderer it is
    // given.
    for (Case& c : cases) {
        SCOPED_TRACE(c.family);
        const BrTest::Drawn beside = painted(*c.withLines);
        ASSERT_EQ(beside.images.size(), 1u);
        EXPECT_EQ(beside.images[0].target.size(), QSizeF(24, 10));
        EXPECT_EQ(beside.images[0].target.toRect().center(), c.iconCentre);
        // The lines are centred in the rest of the body.
        ASSERT_EQ(beside.texts.size(), 2u);
        const QFontMetrics metrics(c.withLines->font());
        for (const BrTest::DrawnText& text : beside.texts) {
            // The baseline's x is the left end of the text, so half the text's width is added to
            // get its middle. The icon takes 24 of the 93 pixels and the lines share the middle of
            // the other 69, at 24 + 34.5 = 58.5.
            EXPECT_NEAR(text.baseline.x() + metrics.horizontalAdvance(text.text) / 2.0, 24 + 69 / 2.0, 1.0);
        }
        const BrTest::Drawn alone = painted(*c.alone);
        ASSERT_EQ(alone.images.size(), 1u);
        // QRect counts its centre in whole pixels from the first to the last, so a body of 93 × 31
        // has its centre at (92 / 2, 30 / 2) = (46, 15).
        EXPECT_EQ(alone.images[0].target.toRect().center(), QPoint(46, 15));
        EXPECT_TRUE(alone.texts.empty());
    }
}

TEST_F(LayoutTest, ParameterRowsFollowTheStyleAndTheOthersKeep13Pixels)
{
    // The middle line is empty, so the two texts that are drawn lie two rows apart. It also shows
    // that an empty line keeps its place instead of being skipped.
    const QString three = QStringLiteral("a\n\nc");
    Face<Ple::Br::Param> param(QImage(), three);
    Face<Ple::Br::Glob> glob(QImage(), three);
    Face<Ple::Br::Generator> generator(QImage(), three);
    Face<Ple::Br::Terminator> terminator(QImage(), three);
    const auto spacing = [](Ple::BlockRenderer& renderer) {
        const BrTest::Drawn engine = painted(renderer);
        // The empty middle line draws nothing.
        EXPECT_EQ(engine.texts.size(), 2u);
        // Two rows lie between the texts, hence the halving. With another number of texts the
        // lambda returns 0, which fails the comparison, instead of reading past the end of the
        // list.
        return engine.texts.size() == 2u ? (engine.texts[1].baseline.y() - engine.texts[0].baseline.y()) / 2.0 : 0.0;
    };
    EXPECT_DOUBLE_EQ(spacing(param), 14.0);
    EXPECT_DOUBLE_EQ(spacing(glob), 13.0);
    EXPECT_DOUBLE_EQ(spacing(generator), 13.0);
    EXPECT_DOUBLE_EQ(spacing(terminator), 13.0);

    Ple::Br::Style& paramStyle = *Ple::Br::ParamStyle::instance();
    Ple::Br::Style& globStyle = *Ple::Br::GlobStyle::instance();
    // Both styles get a new row height, but only the parameter block is expected to follow it. The
    // global block's rows must stay at 13 pixels, so the setting has no effect on it.
    paramStyle.setTextRowHeight(20.0f);
    globStyle.setTextRowHeight(20.0f);
    EXPECT_DOUBLE_EQ(spacing(param), 20.0);
    EXPECT_DOUBLE_EQ(spacing(glob), 13.0);
    // 14 is the value the style sheet gives both families. The styles are shared, so the test puts
    // it back for the ones after it.
    paramStyle.setTextRowHeight(14.0f);
    globStyle.setTextRowHeight(14.0f);
}

TEST_F(LayoutTest, TerminatorLinesSitAtTheTopOfTheirBoxes)
{
    Face<Ple::Br::Terminator> terminator(QImage(), QStringLiteral("kill if\nx"));
    Face<Ple::Br::Glob> glob(QImage(), QStringLiteral("kill if\nx"));
    const BrTest::Drawn lines = painted(terminator);
    ASSERT_EQ(lines.texts.size(), 2u);
    // Two rows in a 62-pixel body start at 31 - 13.
    const QFontMetrics metrics(terminator.font());
    // The text's box starts at 18 and the text at the top of the box, so the baseline lies one
    // ascent lower. The tolerance of a pixel covers the rounding of font measures.
    EXPECT_NEAR(lines.texts[0].baseline.y(), 18 + metrics.ascent(), 1.0);
    // A global block centres each line in its 13-pixel row instead, rows from 15 - 13.
    const BrTest::Drawn centred = painted(glob);
    ASSERT_EQ(centred.texts.size(), 2u);
    // With the row's height fixed at 13, a font taller than that gives a negative offset, and the
    // text then sticks out equally above and below its row.
    EXPECT_NEAR(centred.texts[0].baseline.y(), 2 + (13 - metrics.height()) / 2.0 + metrics.ascent(), 1.0);
}

TEST_F(LayoutTest, AFunctionIconKeeps3PixelsFromTheEdge)
{
    Face<Ple::Br::Func> func(iconOf(17, 17), QStringLiteral("{0}"));
    func.setSize(3.0f, 1.0f);
    const BrTest::Drawn engine = painted(func);
    ASSERT_EQ(engine.images.size(), 1u);
    // 3 pixels from the left edge, and centred in the height: (31 - 17) / 2 = 7. The icon alone is
    // centred both ways below, at (93 - 17) / 2 = 38.
    EXPECT_EQ(engine.images[0].target, QRectF(3, 7, 17, 17));
    Face<Ple::Br::Func> alone(iconOf(17, 17), QString());
    alone.setSize(3.0f, 1.0f);
    EXPECT_EQ(painted(alone).images[0].target, QRectF(38, 7, 17, 17));
}

TEST_F(LayoutTest, AConstructorPictureIsFittedInsideA7PixelMargin)
{
    // 100 × 50 in a 93 × 62 body: the width limits, 79 × 39.5 centred.
    ConstructFace wide(iconOf(100, 50));
    const BrTest::Drawn engine = painted(wide);
    ASSERT_EQ(engine.images.size(), 1u);
    // The space inside the margins is 79 × 48, and the scale is the smaller of 79 / 100 and 48 /
    // 50, so 0.79. Centring 39.5 in 62 would give 11.25, but the picture's corner is cut to whole
    // pixels while its size is not, hence 11.
    EXPECT_EQ(engine.images[0].target, QRectF(7, 11, 79, 39.5));
    // 20 × 80: the height limits, 12 × 48.
    ConstructFace tall(iconOf(20, 80));
    // The height limits here: 48 / 80 = 0.6 makes it 12 × 48. Centred in 93 that is 40.5, cut to
    // 40 in the same way.
    EXPECT_EQ(painted(tall).images[0].target, QRectF(40, 7, 12, 48));
    ConstructFace empty{QImage()};
    // A null picture has no size to scale, so no image may be drawn at all.
    EXPECT_TRUE(painted(empty).images.empty());
}

TEST_F(LayoutTest, CurvesPastTheFourthTakeTheGraphColoursAgain)
{
    auto block = Plm::BlockFuncCurves::create();
    block->setNumTracks(6u);
    // Each track gets two keys, from (0, 0.1k) to (1, 1 - 0.1k), so no two of the six curves are
    // the same. With only two keys a track is expected to be drawn as one line, which gives the
    // count below.
    for (unsigned int k = 0; k < 6; ++k) {
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, 0.1f * static_cast<float>(k)));
        plot.addKey(PlotKeySmooth(1.0f, 1.0f - 0.1f * static_cast<float>(k)));
        block->setTrack(k, plot);
    }
    // The accessor gets a bare pointer while the unique_ptr stays the owner. The block is declared
    // before its renderer and therefore destroyed after it, so the renderer does not outlive what
    // it draws.
    auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(block.get()), true);
    const BrTest::Drawn engine = painted(*renderer);
    const Ple::Br::FuncGraphStyle& style = *Ple::Br::FuncGraphStyle::instance();
    const QColor colours[] = {style.graphColorR(), style.graphColorG(), style.graphColorB(), style.graphColorA()};
    ASSERT_EQ(engine.lines.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        // The colour is picked by k modulo 4, so tracks 4 and 5 take the colours of tracks 0 and 1
        // again. rgb() leaves the opacity out of the comparison.
        EXPECT_EQ(engine.lines[k].pen.color().rgb(), colours[k % 4].rgb()) << k;
        // Inside the body less the graph margin of 7 pixels.
        EXPECT_GE(engine.lines[k].line.x1(), 7.0);
        // A curves block is two cells wide, 62 pixels, so lines must end by 55. The small extra
        // allows for rounding in the float arithmetic.
        EXPECT_LE(engine.lines[k].line.x2(), 62.0 - 7.0 + 1e-3);
    }
}

// The curves and the path read a second style besides their family's, so they have to listen to
// its changes as well. The random block shows neither and must stay quiet, since a redraw of every
// function block for each change would be wasted.
TEST_F(LayoutTest, AGraphOrPathStyleChangeAsksTheirBlocksToRedraw)
{
    auto curves = Plm::BlockFuncCurves::create();
    auto path = Plm::BlockFuncPath::create();
    auto random = Plm::BlockFuncRandom::create();
    const auto curvesRenderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(curves.get()), true);
    const auto pathRenderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(path.get()), true);
    const auto randomRenderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(random.get()), true);
    QSignalSpy curvesChanged(curvesRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    QSignalSpy pathChanged(pathRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    QSignalSpy randomChanged(randomRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    Ple::Br::FuncGraphStyle& graph = *Ple::Br::FuncGraphStyle::instance();
    // One step up and one back are two changes, which gives the count of 2 and leaves the shared
    // margin as it was.
    graph.setGraphMargin(graph.graphMargin() + 1);
    graph.setGraphMargin(graph.graphMargin() - 1);
    EXPECT_EQ(curvesChanged.count(), 2);
    EXPECT_EQ(pathChanged.count(), 0);
    Ple::Br::FuncPathStyle& pathStyle = *Ple::Br::FuncPathStyle::instance();
    const QColor colour = pathStyle.pathColor();
    pathStyle.setPathColor(Qt::red);
    pathStyle.setPathColor(colour);
    EXPECT_EQ(pathChanged.count(), 2);
    EXPECT_EQ(curvesChanged.count(), 2);
    EXPECT_EQ(randomChanged.count(), 0);
}

} // namespace LayoutTests

// ---- Faces of the block kinds ----
// The faces of the block kinds: captions, sizes, icons, body texts, connector labels and help
// texts, each kind at the values the palette gives it and at the values that change its face.

namespace KindsTests {

using glm::quat;
using glm::vec2;
using glm::vec3;
using Ple::BlockRenderer;
using Plm::Connector;

class KindsTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }

    // The renderer of a block, rendered once.
    static std::unique_ptr<BlockRenderer> rendered(Plm::Block& block, bool palettePreview = true)
    {
        // The palette preview is on by default in this suite, as the blocks here stand alone,
        // outside any emitter or project.
        auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(&block), palettePreview);
        // ASSERT_TRUE returns from its function without a value and so cannot be used in one that
        // returns a pointer. The check is an EXPECT followed by an if, and a caller gets the null
        // renderer back.
        EXPECT_TRUE(renderer);
        if (renderer) {
            renderer->render();
        }
        return renderer;
    }

    static QStringList linesOf(const BlockRenderer& renderer)
    {
        // A renderer that does not draw lines gives an empty list. A test that expects lines then
        // fails with a readable difference rather than a crash.
        const auto* lines = dynamic_cast<const Ple::Br::LinesRenderer*>(&renderer);
        return lines ? lines->bodyLines() : QStringList();
    }

    static QStringList linesOf(Plm::Block& block) { return linesOf(*rendered(block)); }
};

// The type is Float for every key, also where the block's real input is a vector, because the
// labels in these tests are chosen by direction and key and not by type.
Connector input(int32_t key)
{
    return Plm::inputConnector(Plm::EnumConnectorType::Float, key);
}

Connector output(int32_t key)
{
    return Plm::outputConnector(Plm::EnumConnectorType::Float, key);
}

// The label a connector should have: a text, or none.
struct Expected {
    // The two constructors let the tables write either a text or none. They differ in meaning:
    // none says that the connector has no label, while an empty QString is a label without
    // characters, which some tests below expect for a connector they cannot name.
    Expected(Connector connector, const char* text)
        : connector(connector)
        , label(QString::fromUtf8(text))
    {
    }
    Expected(Connector connector, boost::none_t)
        : connector(connector)
    {
    }

    Connector connector;
    boost::optional<QString> label;
};

// Each preset's face is recorded in kind_faces.txt under its key: no two presets share one.
TEST_F(KindsTest, ThePalettePresetsHaveKeysOfTheirOwnAndReadableHelp)
{
    std::set<std::string> keys;
    for (const Ple::Br::PalettePreset& preset : Ple::Br::palettePresetTable()) {
        SCOPED_TRACE(Ple::Br::presetKey(preset));
        // insert reports in its second member whether the key was new, so a repeated key fails
        // here. Two presets under one key would overwrite each other's recorded face.
        EXPECT_TRUE(keys.insert(Ple::Br::presetKey(preset)).second) << "two presets under one key";
        const std::unique_ptr<Plm::Block> block = BrTest::presetBlock(Ple::Br::presetKey(preset).c_str());
        const auto renderer = rendered(*block);
        ASSERT_TRUE(renderer);
        // U+FFFD is what Qt puts in place of bytes it cannot decode. Finding it would mean that a
        // help text was stored or read in the wrong encoding.
        EXPECT_FALSE(renderer->helpText().contains(QChar(0xFFFD)));
    }
}

// Help texts are rich text and must arrive with their tags in place, not escaped. The expression's
// text also holds an ellipsis, a character outside Latin-1, which would come out as several wrong
// characters if the text were not read as UTF-8.
TEST_F(KindsTest, HelpTextsKeepTheirMarkupAndCharacters)
{
    Plm::BlockFuncExpression expression;
    const QString help = rendered(expression)->helpText();
    EXPECT_TRUE(help.contains(QString::fromUtf8("(by default a,b,c\u2026) and supports"))) << help.toStdString();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Function. This block works as extended calculator")));

    auto periodic = Plm::BlockGenEvenPeriodic::create();
    EXPECT_TRUE(rendered(*periodic)->helpText().startsWith(
        QStringLiteral("Generator. Generates particles with even periodic rate. <p>All properties of the generator "
                       "must be constant")));
    auto manual = Plm::BlockGenApproxManual::create();
    EXPECT_TRUE(rendered(*manual)->helpText().contains(QStringLiteral("periods of time. <p><a href=")));
    auto less = Plm::BlockTermLess::create();
    EXPECT_TRUE(rendered(*less)->helpText().contains(
        QStringLiteral("if <i>Less. value</i> is bigger than <i>Great. value</i>")));
    auto conv = std::make_unique<Plm::BlockFuncLerp<float>>();
    EXPECT_TRUE(rendered(*conv)->helpText().startsWith(
        QStringLiteral("Function. Outputs linear interpolation (linear smooth change) between two values. Basically it "
                       "is <i>A + (B - A) * Interp.</i><p>")));
}

TEST_F(KindsTest, ConnectorsAreLabelledByTheirKeys)
{
    const boost::none_t none = boost::none;
    struct Case {
        // A factory instead of a block: the kinds are different types, and some need arguments to
        // be made. Each block is built only when the loop reaches its row.
        std::function<std::unique_ptr<Plm::Block>()> make;
        std::vector<Expected> labels;
    };
    // Numbered labels are worked out from the key. In the force block forces start at 256 and
    // winds at 512, so 300 is force #44 and 513 is wind #1. In the manual generator keys from 20
    // on go in pairs of time and value: 24 is (24 - 20) / 2 = 2 with no remainder, so Time #2, and
    // 25 is Value #2. Keys between these ranges have no label.
    const Case cases[] = {
        {[] { return std::make_unique<Plm::BlockParamUserTyped<vec3>>(); },
         {{input(0), "init"}, {output(1), "value"}, {output(2), none}}},
        {[] { return Plm::BlockFuncDistrib<vec3>::create(); },
         {{output(0), none}, {input(1), "x"}, {input(2), "y"}, {input(3), "z"}}},
        {[] { return Plm::BlockFuncDirection<vec2>::create(); },
         {{input(0), "from"}, {input(1), "to"}, {input(2), "length"}, {output(3), none}}},
        {[] { return Plm::BlockFuncLerp<float>::create(); },
         {{input(0), "a"}, {input(1), "b"}, {input(2), "interp."}, {output(3), none}}},
        {[] { return Plm::BlockFuncRandom::create(); }, {{input(0), "start"}, {input(1), "end"}, {output(2), none}}},
        {[] { return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec3); },
         {{input(0), "length"}, {output(1), none}}},
        {[] { return Plm::BlockFuncTransform::create(false); }, {{input(0), none}, {output(1), none}}},
        {[] { return Plm::BlockFuncNoise::create(); },
         {{input(0), "position"}, {output(1), none}, {input(2), "smooth"}, {input(3), "rangeScale"}}},
        {[] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec2); },
         {{input(0), "position"}, {input(1), "speed"}, {output(2), none}}},
        {[] { return Plm::BlockFuncRot2Vec::create(); },
         {{input(0), "angle"}, {input(1), "length"}, {output(2), none}}},
        {[] { return Plm::BlockFuncVec2Rot::create(); }, {{input(0), "vector"}, {output(1), none}}},
        // Every key above 2 of the axes and the split is "z".
        {[] { return std::make_unique<Plm::BlockFuncSplitVec<vec2>>(); },
         {{input(0), "vec"}, {output(1), "x"}, {output(2), "y"}, {output(3), "z"}, {output(7), "z"}}},
        {[] { return Plm::BlockFuncAxisFromRotation::create(); },
         {{input(0), "rotation"}, {output(1), "x"}, {output(2), "y"}, {output(3), "z"}, {output(9), "z"}}},
        {[] { return std::make_unique<Plm::BlockFuncForceMove<vec3>>(); },
         {{input(0), "position"},
          {input(1), "velocity"},
          {output(2), "position"},
          {output(3), "velocity"},
          {input(4), "air resist."},
          {input(5), none},
          {input(255), none},
          {input(256), "force #0"},
          {input(300), "force #44"},
          {input(512), "wind #0"},
          {input(513), "wind #1"}}},
        {[] { return Plm::BlockFuncTransform3::create(); },
         {{input(0), "initial pos."},
          {input(1), "initial rot."},
          {output(2), "result pos."},
          {output(3), "result rot."},
          {input(10), "rotation0"},
          {input(11), none},
          {input(4), none}}},
        {[] { return Plm::BlockFuncConv2to3::create(); }, {{input(0), "xy"}, {input(1), "z"}, {output(2), "xyz"}}},
        {[] { return Plm::BlockGlobTime::create(); }, {{output(0), none}}},
        {[] { return Plm::BlockGenPeriodic::create(); },
         {{input(0), "rate"}, {input(1), none}, {output(2), "burst pos."}, {output(3), "burst size"}}},
        {[] { return Plm::BlockGenDistance::create(); },
         {{input(0), "distance"}, {output(1), "burst pos."}, {output(2), "burst size"}}},
        {[] { return Plm::BlockGenApproxRate::create(); },
         {{input(0), "Rate"}, {output(1), "Burst pos."}, {output(2), "Burst size"}}},
        {[] { return Plm::BlockGenApproxDistance::create(); }, {{input(0), "Distance"}, {input(1), none}}},
        {[] { return Plm::BlockGenEvenPeriodic::create(); },
         {{input(0), "(const) Rate"},
          {input(1), "(const) Delay"},
          {input(2), "(const) Time"},
          {input(3), "(const) Shots"},
          {input(4), "(const) Start Phase"},
          {input(5), "(const) Burst"},
          {output(6), "Burst Pos."},
          {output(7), "Burst Amount"}}},
        {[] { return Plm::BlockGenApproxManual::create(); },
         {{input(0), "Start time"},
          {input(1), "Period length"},
          {input(2), "Periods interval"},
          {input(3), none},
          {input(19), none},
          {input(20), "Time #0"},
          {input(21), "Value #0"},
          {input(24), "Time #2"},
          {input(25), "Value #2"}}},
        {[] { return Plm::BlockTermLess::create(); }, {{input(0), "less"}, {input(1), "great"}, {input(2), none}}},
        {[] { return Plm::BlockConstructQuads::create(); },
         {{input(0), "---"},
          {input(1), "rotation"},
          {input(2), "rotation"},
          {input(3), "size"},
          {input(4), "rgb"},
          {input(5), "alpha"},
          {input(6), "tex. index"},
          {input(7), "origin"},
          {input(8), "size"},
          {input(9), "---"}}},
        {[] { return Plm::BlockConstructStrip::create(); },
         {{input(0), "---"},
          {input(1), "---"},
          {input(2), "rotation"},
          {input(3), "size"},
          {input(4), "rgb"},
          {input(5), "alpha"},
          {input(7), "---"}}},
        {[] { return Plm::BlockPositioner::create(); }, {{input(0), "position"}, {input(1), "---"}}},
        {[] { return Plm::BlockParamLifetime::create(); }, {{output(0), none}}},
        {[] { return Plm::BlockFuncCurves::create(); }, {{input(0), none}, {output(1), none}}},
        {[] { return Plm::BlockFuncArea::create(); },
         {{input(0), none}, {output(1), "position"}, {output(2), "(square)"}}},
        {[] { return Plm::BlockFuncPath::create(); },
         {{input(0), none}, {output(1), "position"}, {output(2), "direction"}, {output(3), "(length)"}}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Plm::Block> block = c.make();
        const auto renderer = rendered(*block);
        for (const Expected& expected : c.labels) {
            // The label is asked for by key alone, so the table may name connectors that the block
            // does not have at the moment, such as force #44 or output 9 of the axes. The message
            // names the kind and key, as all rows share this one check.
            EXPECT_EQ(renderer->connectorLabel(expected.connector), expected.label)
                << renderer->caption().toStdString() << " key " << expected.connector.index;
        }
    }
}

TEST_F(KindsTest, RotationFromAxesNamesItsAxesByType)
{
    // The row is the block's type and holds the names of its first and second axis. Type 3, for
    // example, must show y and z both in the body and on the inputs.
    const char* names[][2] = {{"x", "y"}, {"x", "z"}, {"y", "x"}, {"y", "z"}, {"z", "x"}, {"z", "y"}};
    for (int type = 0; type < 6; ++type) {
        auto block = Plm::BlockFuncRotationFromAxes::create();
        block->setType(static_cast<Plm::BlockFuncRotationFromAxes::EnumType>(type));
        block->setFirstAxisExternal(true);
        block->setSecondAxisExternal(true);
        const auto renderer = rendered(*block);
        const QString a0 = QString::fromLatin1(names[type][0]);
        const QString a1 = QString::fromLatin1(names[type][1]);
        // An input is written as @ and its name inside the braces, after the axis's own name. For
        // type 0 this gives the lines x{@x} and y{@y}.
        EXPECT_EQ(linesOf(*renderer), QStringList({a0 + "{@" + a0 + "}", a1 + "{@" + a1 + "}"}));
        EXPECT_EQ(renderer->connectorLabel(input(0)), a0);
        EXPECT_EQ(renderer->connectorLabel(input(1)), a1);
    }
    // A type the table does not hold reads no names, and nothing past the table.
    auto block = Plm::BlockFuncRotationFromAxes::create();
    // 9 is outside the six types, which can come from a damaged or newer file. With no names to
    // show, the lines hold just the axes' values, and the label is empty rather than absent.
    block->setType(static_cast<Plm::BlockFuncRotationFromAxes::EnumType>(9));
    const auto renderer = rendered(*block);
    EXPECT_EQ(linesOf(*renderer), QStringList({"{1; 0; 0}", "{0; 1; 0}"}));
    EXPECT_EQ(renderer->connectorLabel(input(0)), QString());
}

TEST_F(KindsTest, FunctionBodyTextsFollowTheValuesAndInputs)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Plm::Block>()> make;
        QStringList lines;
    };
    // In these texts @ marks a value that comes from an input, and the word after it is the
    // input's label or a short name for it. Values are written with at most six significant
    // digits. Each factory switches the inputs on or off itself where the line depends on it.
    const Case cases[] = {
        {"random, both inputs",
         [] {
             // The bracket and the parenthesis say that the start belongs to the range and the end
             // does not. They stay the same when both ends come from inputs.
             auto b = Plm::BlockFuncRandom::create();
             b->startProp().setExternal(true);
             b->endProp().setExternal(true);
             return b;
         },
         {"[@start; @end)"}},
        {"random range",
         [] {
             auto b = Plm::BlockFuncRandom::create();
             b->setStart(-0.5f);
             b->setEnd(2.25f);
             return b;
         },
         {"[-0.5; 2.25)"}},
        {"rotation axis inputs",
         [] {
             auto b = Plm::BlockFuncRotationAxis::create();
             b->setAxisExternal(true);
             b->setAngleExternal(true);
             return b;
         },
         {"{@axis}", QString::fromUtf8("\u03B1@angle")}},
        {"random vector input",
         [] {
             auto b = Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2);
             b->setRadiusExternal(true);
             return b;
         },
         {"@length"}},
        {"transform",
         [] {
             auto b = Plm::BlockFuncTransform::create(true);
             b->setPosition(vec2(1.5f, -2.0f));
             b->setRotation(45.0f);
             b->setScale(0.5f);
             return b;
         },
         {"{1.5; -2}; 45; 0.5"}},
        {"noise, additive with inputs",
         [] {
             auto b = Plm::BlockFuncNoise::create();
             b->setAdditive(true);
             b->smoothnessProp().setExternal(true);
             b->outputScaleProp().setExternal(true);
             b->setOutputLow(vec3(0.0f));
             return b;
         },
         {"~{@smooth}", "+ low{0; 0; 0}", "high{1; 1; 1}", "*{@range scale}"}},
        {"conversion with z",
         [] {
             auto b = Plm::BlockFuncConv2to3::create();
             b->setZ(3.5f);
             return b;
         },
         {"{@xy; 3.5}"}},
        {"conversion with the z input",
         [] {
             auto b = Plm::BlockFuncConv2to3::create();
             b->zProp().setExternal(true);
             return b;
         },
         {"{@xy; @z}"}},
        {"move with the speed input",
         [] {
             auto b = Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3);
             b->setSpeedExternal(true);
             return b;
         },
         {"{@speed}", "per sec."}},
        {"vector from angle",
         [] {
             // The angle's input is switched off so that its value is shown, and the length's is
             // switched on so that its name is. The angle here is in degrees, as set, unlike the
             // radians in the text of a quaternion.
             auto b = Plm::BlockFuncRot2Vec::create();
             b->angleProp().setExternal(false);
             b->setAngle(90.0f);
             b->lengthProp().setExternal(true);
             return b;
         },
         {QString::fromUtf8("\u03B1{90}"), "|@length|"}},
        {"angle of a vector",
         [] {
             // This text separates the components with a comma, while the other vectors use a
             // semicolon. The expected text keeps that difference.
             auto b = Plm::BlockFuncVec2Rot::create();
             b->inputProp().setExternal(false);
             b->setInput(vec2(1.0f, -1.0f));
             return b;
         },
         {QString::fromUtf8("\u03B1{1, -1}")}},
        {"direction of length 1.5",
         [] {
             auto b = Plm::BlockFuncDirection<vec3>::create();
             b->setLength(1.5f);
             return b;
         },
         {"{@from}", "{@to}", "|1.5|"}},
        {"direction with the length input",
         [] {
             auto b = Plm::BlockFuncDirection<vec2>::create();
             b->fromProp().setExternal(false);
             b->setFrom(vec2(1.0f, 2.0f));
             b->lengthProp().setExternal(true);
             return b;
         },
         {"{1; 2}", "{@to}", "|@length|"}},
        {"direction just off 1",
         [] {
             // The next float above 1 is 1 + 2^-23. Six digits write it as 1, yet the line
             // appears, so the length is compared with 1 exactly and not by its text or within a
             // tolerance.
             auto b = Plm::BlockFuncDirection<vec2>::create();
             b->setLength(std::nextafter(1.0f, 2.0f));
             return b;
         },
         {"{@from}", "{@to}", "|1|"}},
        {"distribution with one input",
         [] {
             auto b = Plm::BlockFuncDistrib<vec3>::create();
             b->setValue(0, 1.0f);
             b->setValue(1, 2.5f);
             b->component(2).setExternal(true);
             return b;
         },
         {"{1; 2.5; @z}"}},
        {"lerp of values",
         [] {
             // The start is never set and shows the zeros it was made with. All three inputs are
             // off, so the interpolation gets a line of its own with its value.
             auto b = std::make_unique<Plm::BlockFuncLerp<vec2>>();
             b->fromProp().setExternal(false);
             b->toProp().setExternal(false);
             b->interpProp().setExternal(false);
             b->setTo(vec2(1.0f, 2.0f));
             b->setInterp(0.25f);
             return b;
         },
         {"{0; 0} -> {1; 2}", "i{0.25}"}},
        {"lerp of floats",
         [] {
             // Only the start has a value here. The end still comes from its input and is written
             // as its bare label b, and the interpolation, also an input, gets no line.
             auto b = Plm::BlockFuncLerp<float>::create();
             b->fromProp().setExternal(false);
             b->setFrom(2.0f);
             return b;
         },
         {"{2} -> b"}},
        {"forces, winds and drag",
         [] {
             // Forces come first, then winds, then the drag, and each entry is numbered within its
             // own group from 0. An external wind is named vel0 in the body although its connector
             // is labelled wind #0.
             auto b = std::make_unique<Plm::BlockFuncForceMove<vec2>>();
             b->setNumForces(2u);
             b->setNumVels(2u);
             b->forceProp(1).setExternal(true);
             b->velProp(0).setExternal(true);
             b->setVel(1, vec2(3.0f, 0.0f));
             b->setDrag(0.5f);
             return b;
         },
         {"F{0; 0}", "F{@force1}", "W{@vel0}", "W{3; 0}", "Air=0.5"}},
        {"forces with the drag input",
         [] {
             // With the drag as an input the line holds just the input's label in braces, without
             // the Air= that stands before a value.
             auto b = std::make_unique<Plm::BlockFuncForceMove<vec3>>();
             b->dragProp().setExternal(true);
             return b;
         },
         {"F{0; 0; 0}", "{@air resist.}"}},
        {"chain of steps",
         [] {
             // The steps alternate between rotations and shifts, starting with a rotation: r0, s1,
             // r2. The external shift of step 1 is written as shift1 without an @. Step 2 turns by
             // 0.5 about z, and step 0 keeps its identity rotation, written with an angle of 0.
             auto b = Plm::BlockFuncTransform3::create();
             b->setNumOpers(3u);
             b->setStartPos(vec3(1.0f, 0.0f, 0.0f));
             b->setStartRotExternal(true);
             b->setOperShiftExternal(1, true);
             b->setOperRotation(2, glm::angleAxis(0.5f, vec3(0.0f, 0.0f, 1.0f)));
             return b;
         },
         {"ipos{1; 0; 0}", "irot{@initial rot.}", QString::fromUtf8("r0{0; 0; 1} \u03B10"), "s1{shift1}",
          QString::fromUtf8("r2{0; 0; 1} \u03B10.5")}},
        {"expression of two lines",
         [] {
             auto b = Plm::BlockFuncExpression::create();
             b->setExpression(std::string("a\n+ 1"));
             return b;
         },
         {"a", "+ 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = c.make();
        // The block is made afresh in each row and drawn once, so the rows do not depend on their
        // order.
        EXPECT_EQ(linesOf(*block), c.lines);
    }
}

TEST_F(KindsTest, FunctionSizesAreFittedWithinTheirBounds)
{
    // Empty texts still give one empty line: an icon and a width of 0 make 2 × 1 cells.
    auto forces = std::make_unique<Plm::BlockFuncForceMove<vec2>>();
    forces->setNumForces(0u);
    auto renderer = rendered(*forces);
    // Splitting an empty text still gives one empty string, not an empty list. The height is
    // fitted to that one line, so the block keeps a body of one cell instead of shrinking to
    // nothing.
    EXPECT_EQ(linesOf(*renderer), QStringList({""}));
    EXPECT_EQ(renderer->cellsWide(), 2.0f);
    EXPECT_EQ(renderer->cellsHigh(), 1.0f);
    auto chain = Plm::BlockFuncTransform3::create();
    chain->setNumOpers(0u);
    renderer = rendered(*chain);
    EXPECT_EQ(linesOf(*renderer), QStringList({""}));
    EXPECT_EQ(renderer->cellsWide(), 2.0f);
    EXPECT_EQ(renderer->cellsHigh(), 1.0f);
    // At most 5 cells high, however many steps; the noise always 2.
    chain->setNumOpers(20u);
    // Twenty steps give far more lines than five cells can hold. The height stops at 5 cells, or
    // 155 pixels, so one block cannot fill the whole scheme.
    renderer = rendered(*chain);
    EXPECT_EQ(renderer->cellsHigh(), 5.0f);
    auto noise = Plm::BlockFuncNoise::create();
    EXPECT_EQ(rendered(*noise)->cellsHigh(), 2.0f);
    // A direction is at most 2 cells high.
    auto direction = Plm::BlockFuncDirection<vec3>::create();
    direction->setLength(2.0f);
    EXPECT_EQ(rendered(*direction)->cellsHigh(), 2.0f);
    // A long value text never widens a value block past 4 cells, and the fit runs at every render.
    auto value = Plm::BlockFuncDistrib<vec3>::create();
    const auto valueRenderer = rendered(*value);
    // At six digits these three values make a text much wider than four cells, so the result shows
    // the upper bound at work. The renderer was made before the values changed, so the size has to
    // come from the render that follows.
    value->setValue(0, 123456.0f);
    value->setValue(1, 0.000123456f);
    value->setValue(2, -987654.0f);
    valueRenderer->render();
    EXPECT_EQ(valueRenderer->cellsWide(), 4.0f);
    value->setValue(0, 0.0f);
    value->setValue(1, 0.0f);
    value->setValue(2, 0.0f);
    valueRenderer->render();
    // With short values the same renderer must shrink again. A fit that only ever grew would stay
    // at 4 cells.
    EXPECT_LT(valueRenderer->cellsWide(), 4.0f);
}

TEST_F(KindsTest, DistributionValueTextsNameTheirInputs)
{
    auto block = Plm::BlockFuncDistrib<vec3>::create();
    block->setValue(0, 1.0f);
    block->setValue(1, 2.5f);
    block->component(2).setExternal(true);
    // valueText gives the components without the braces that the body puts around them. A
    // component with an input shows as @ and its axis name, so values and inputs can stand side by
    // side.
    EXPECT_EQ(Ple::Br::valueText(*block), QStringLiteral("1; 2.5; @z"));
    EXPECT_EQ(Ple::Br::componentText(*block, 2), QStringLiteral("@z"));
    // The block has components 0 to 2. Asking for one past them gives an empty text and must not
    // read outside the block.
    EXPECT_EQ(Ple::Br::componentText(*block, 3), QString());
    auto single = Plm::BlockFuncDistrib<float>::create();
    single->setValue(0, 0.5f);
    EXPECT_EQ(Ple::Br::valueText(*single), QStringLiteral("0.5"));
    single->component(0).setExternal(true);
    EXPECT_EQ(Ple::Br::valueText(*single), QStringLiteral("@x"));
}

TEST_F(KindsTest, ParameterTextsShowNameOptionsAndInitialValue)
{
    auto velocity = Plm::BlockParamVelocity::create();
    velocity->setName(std::string("velocity"));
    velocity->setSharedBurst(true);
    velocity->setAddVel(true);
    velocity->setApplyRot(true);
    velocity->setInitExternal(false);
    // With all three options on, the name is preceded by an asterisk and by the two letters in
    // brackets. The second line is the initial value, shown because it does not come from an
    // input.
    EXPECT_EQ(linesOf(*velocity), QStringList({"*[VR]velocity", "{0; 0; 0}"}));
    velocity->setAddVel(false);
    velocity->setApplyRot(false);
    velocity->setSharedBurst(false);
    velocity->setInitExternal(true);
    // With the options off the asterisk and the letters go, but the brackets stay. The initial
    // value now comes from an input, so its line is left out altogether rather than shown as a
    // name.
    EXPECT_EQ(linesOf(*velocity), QStringList({"[]velocity"}));

    auto quatParam = std::make_unique<Plm::BlockParamUserTyped<quat>>();
    // The name is set as the two UTF-8 bytes of the letter é and must come out as that one
    // character. Reading the name as Latin-1 would show two wrong ones.
    quatParam->setName(std::string("spin \xC3\xA9"));
    quatParam->setInitExternal(false);
    quatParam->setInit(glm::angleAxis(1.0f, vec3(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(linesOf(*quatParam),
              QStringList({QString::fromUtf8("spin \u00E9"), QString::fromUtf8("{0; 1; 0} \u03B11")}));

    auto wind = std::make_unique<Plm::BlockGlobParamTyped<vec3>>();
    wind->setName(std::string("wind"));
    wind->setDefaultValue(vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(linesOf(*wind), QStringList({"wind", "{1; 0; 0}"}));
    // As with parameters, a value that comes from an input has no line, and the name is all that
    // is left.
    wind->valueProp().setExternal(true);
    EXPECT_EQ(linesOf(*wind), QStringList({"wind"}));
    // Glob blocks keep three cells whatever their text.
    wind->setName(std::string(80, 'w'));
    // A name of 80 wide letters would need many cells, but the width of this family does not
    // follow its text.
    EXPECT_EQ(rendered(*wind)->cellsWide(), 3.0f);
}

TEST_F(KindsTest, GeneratorAndTerminatorTextsFollowTheirSettings)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Plm::Block>()> make;
        QStringList lines;
    };
    const QString phi = QString::fromUtf8("\u03D5");
    const Case cases[] = {
        {"less with values",
         [] {
             // A freshly made block takes the lesser value from its input, so the input has to be
             // switched off before 0.5 shows. The greater one already shows its value, 1.
             auto b = Plm::BlockTermLess::create();
             b->setLesserExternal(false);
             b->setLesser(0.5f);
             return b;
         },
         {"kill if", "{0.5}", ">", "{1}"}},
        {"less with inputs",
         [] {
             auto b = Plm::BlockTermLess::create();
             b->setGreaterExternal(true);
             return b;
         },
         {"kill if", "{@less}", ">", "{@great}"}},
        {"periodic with shots",
         [] {
             // The shots appear only while they are switched on. The lines keep a fixed order:
             // rate, limit, start phase, burst.
             auto b = Plm::BlockGenPeriodic::create();
             b->setFixedRate(100.0f);
             b->setFixedShotsEnabled(true);
             b->setFixedShots(3u);
             b->setStartPhase(0.0f);
             b->setBurst(1u);
             return b;
         },
         {"{100}/sec.", "{3} shots", phi + "{0}", "by {1}"}},
        {"periodic with time and the rate input",
         [] {
             auto b = Plm::BlockGenPeriodic::create();
             b->fixedRateProp().setExternal(true);
             b->setFixedTimeEnabled(true);
             b->setFixedTime(2.5f);
             b->setBurst(4u);
             return b;
         },
         {"{@rate}/sec.", "{2.5} sec.", phi + "{1}", "by {4}"}},
        {"distance with its input",
         [] {
             auto b = Plm::BlockGenDistance::create();
             b->distanceProp().setExternal(true);
             b->setStartPhase(0.5f);
             b->setBurst(2u);
             return b;
         },
         {"|@distance|", phi + "{0.5}", "by {2}"}},
        {"approximate rate with time",
         [] {
             // Nothing sets the rate here, so the line shows the 50 the block was made with. The
             // last entry of the list is empty because each line of this text ends with a line
             // break, and splitting the text leaves an empty piece after the last break.
             auto b = Plm::BlockGenApproxRate::create();
             b->setFixedTimeEnabled(true);
             b->setFixedTime(3.0f);
             return b;
         },
         {"Rate: 50%/s", "Time: 3s", ""}},
        {"approximate distance input",
         [] {
             auto b = Plm::BlockGenApproxDistance::create();
             b->distanceProp().setExternal(true);
             return b;
         },
         {"Dist.: @", ""}},
        {"even periodic, rate only",
         [] {
             // A delay of 0, a burst of 1 and a start phase of 1 are the plain settings and get no
             // line. The next case moves each of the three away from these values to bring its
             // line up.
             auto b = Plm::BlockGenEvenPeriodic::create();
             b->setStartDelay(0.0f);
             b->setFixedRate(0.5f);
             b->setBurst(1.0f);
             b->setStartPhase(1.0f);
             return b;
         },
         {"Rate: 0.5/s", ""}},
        {"even periodic, every line",
         [] {
             auto b = Plm::BlockGenEvenPeriodic::create();
             // NaN is unequal to 0, so the delay's line is shown, as nan followed by the unit s.
             // Such a value must not break the text or hide the lines after it.
             b->setStartDelay(std::numeric_limits<float>::quiet_NaN());
             b->setFixedTimeEnabled(true);
             b->setFixedShotsEnabled(true);
             b->setFixedShots(7.0f);
             b->burstProp().setExternal(true);
             b->setStartPhase(0.0f);
             return b;
         },
         {"Delay: nans", "Rate: 49/s", "Time: 2s", "Shots: 7", "Burst: @", "Phase: 0", ""}},
        {"manual with delay, inputs and no loop",
         [] {
             // The shots are the number of keys, set to 4. The period comes from an input and
             // shows as @ with its unit still after it.
             auto b = Plm::BlockGenApproxManual::create();
             b->setStartTime(0.25f);
             b->setNumKeys(4u);
             b->periodLengthProp().setExternal(true);
             b->setLooped(false);
             return b;
         },
         {"Delay: 0.25s", "Shots: 4", "Period: @s", "Inter.: 0s", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = c.make();
        EXPECT_EQ(linesOf(*block), c.lines);
    }
}

} // namespace KindsTests

// ---- Creating a kind's renderer ----

namespace CreateRendererTests {

using glm::vec2;
using glm::vec3;
namespace Br = Ple::Br;

std::unique_ptr<Ple::BlockRenderer> rendererOf(Plm::Block& block)
{
    return Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(&block), true);
}

// Every kind the model has: the palette's presets and the kinds the palette does not offer.
std::vector<std::unique_ptr<Plm::Block>> everyKind()
{
    // Starts from the palette's presets, where a kind may appear several times with different
    // values, and then adds one block for each kind that no preset covers. The comparison goes by
    // factory name.
    std::vector<std::unique_ptr<Plm::Block>> blocks = BrTest::palettePresets();
    std::set<std::string> offered;
    for (const std::unique_ptr<Plm::Block>& block : blocks) {
        offered.insert(block->factoryName().text());
    }
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        if (!offered.count(kind.name)) {
            blocks.push_back(kind.make());
        }
    }
    return blocks;
}

class CreateRendererTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }
};

TEST_F(CreateRendererTest, EveryKindGetsARendererOfItsOwn)
{
    // The renderer's dynamic type for each kind's name. A type_index cannot be made without a
    // type, so the entries are added with emplace, as operator[] would need an empty one.
    std::map<std::string, std::type_index> renderers;
    std::set<std::type_index> distinct;
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<Plm::Block> block = kind.make();
        const auto renderer = rendererOf(*block);
        ASSERT_TRUE(renderer);
        // A kind missing from the factory's table would still get a renderer, the plain one, so
        // checking for null alone would not show that its row was forgotten.
        EXPECT_FALSE(Br::isPlainFace(*renderer));
        renderers.emplace(kind.name, typeid(*renderer));
        distinct.insert(typeid(*renderer));
    }
    // As many different types as kinds means that no two kinds share a renderer class, so a row
    // copied without changing its class is found here.
    EXPECT_EQ(distinct.size(), PlmTest::everyKind().size()) << "each kind with a renderer of its own";
    // The presets of a kind, whatever their values, get its renderer.
    for (const std::unique_ptr<Plm::Block>& preset : BrTest::palettePresets()) {
        const auto renderer = rendererOf(*preset);
        ASSERT_TRUE(renderer);
        // at throws for a name that is not in the map, so a preset of a kind missing from the
        // test's own list fails the test instead of adding an entry.
        EXPECT_EQ(std::type_index(typeid(*renderer)), renderers.at(preset->factoryName().text()))
            << preset->factoryName().text();
    }
}

TEST_F(CreateRendererTest, NoBlockNoRenderer)
{
    EXPECT_EQ(Br::createRenderer(nullptr, false), nullptr);
    // An accessor may exist while its block does not. Both cases give no renderer, so callers have
    // to check the result before they use it.
    EXPECT_EQ(Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(nullptr), false), nullptr);
}

// A block class the factory does not know still gets a usable face: its factory name as the
// caption, a body of 3 × 1 cells, no help text and no labels. A new kind can thus be drawn before
// it has a renderer of its own.
TEST_F(CreateRendererTest, AClassWithoutARowGetsAPlainFace)
{
    PlmTest::TestFunc block;
    const auto renderer = rendererOf(block);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->caption(), QString::fromStdString(block.factoryName().text()));
    renderer->render();
    EXPECT_EQ(renderer->pixmap().size(), QSize(99, 37));
    EXPECT_EQ(renderer->helpText(), QString());
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 0)), boost::none);
}

TEST_F(CreateRendererTest, ABlockWithoutItsValuesIsDrawnPlainly)
{
    // What the registry makes for a loader: no values, no connectors.
    for (const std::unique_ptr<Plm::Block>& complete : everyKind()) {
        const std::string name = complete->factoryName().text();
        SCOPED_TRACE(name);
        std::unique_ptr<Plm::Block> empty = Plm::BlockRegistry::instance().create(utils::HashedString(name));
        ASSERT_TRUE(empty);
        const auto renderer = rendererOf(*empty);
        ASSERT_TRUE(renderer);
        renderer->render();
        EXPECT_FALSE(renderer->pixmap().isNull());
        // The updater of a user parameter is the one kind allowed to have no caption. For all
        // others an empty one counts as a mistake, even on a block without values.
        EXPECT_FALSE(renderer->caption().isEmpty() && !empty->asParamUserUpdater());
        // The keys include the starts of the numbered ranges, such as 10, 20, 256 and 512, where a
        // label is worked out from the block's data. The results are not compared: the calls only
        // have to return on a block that has no values to read.
        for (int32_t key : {0, 1, 2, 3, 10, 20, 21, 256, 512}) {
            renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, key));
            renderer->connectorLabel(Plm::outputConnector(Plm::EnumConnectorType::Float, key));
        }
    }
}

TEST_F(CreateRendererTest, TheRendererOfADeletedBlockDrawsAnEmptyBody)
{
    // The folder on disk is declared first and so removed last, after the handler and the
    // renderers that refer to it are gone.
    PlmTest::TempDir dir;
    Plm::ProjectFolder folder(nullptr, dir.path());
    auto effect = Plm::System::create("fx");
    auto owned = std::make_unique<Plm::Emitter>("e");
    Plm::Emitter& emitter = *owned;
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    std::unique_ptr<Plm::ProjectResource> resource = std::make_unique<Plm::ProjectResourceSystem>(std::move(effect));
    const auto handler = Plm::ProjectResourceHandler::create(nullptr, &folder, "fx", resource);
    ASSERT_TRUE(handler);
    // The emitter is looked up again through the handler by its id, so the blocks are added to the
    // one the project holds, through which their accessors are to find them.
    Plm::Emitter& loaded = *handler->resource()->findEmitter(emitter.id());
    std::vector<std::unique_ptr<Ple::BlockRenderer>> renderers;
    for (std::unique_ptr<Plm::Block>& block : everyKind()) {
        // The reference is taken before the move, since the pointer in the list is null
        // afterwards.
        Plm::Block& added = *block;
        loaded.addBlock(std::move(block));
        // This accessor is made from a block that lives in a project. The one used elsewhere in
        // these tests is handed a bare pointer and could not tell that its block was deleted.
        const auto accessor = Ple::makeBlockAccessor(added);
        auto renderer = Br::createRenderer(accessor, false);
        ASSERT_TRUE(renderer);
        renderer->render();
        renderers.push_back(std::move(renderer));
    }
    // The ids are collected before anything is removed. Removing while walking the list by index
    // would shift the rest and skip blocks.
    std::vector<boost::uuids::uuid> ids;
    for (uint32_t i = 0; i < loaded.allBlocks().size(); ++i) {
        ids.push_back(loaded.allBlocks().at(i));
    }
    for (const boost::uuids::uuid& id : ids) {
        loaded.removeBlock(id);
    }
    for (const auto& renderer : renderers) {
        // The blocks no longer exist, but the renderers do, as happens when an item is drawn once
        // more after its block was deleted. Each has to notice and draw an empty body instead of
        // reading the old block.
        renderer->render();
        EXPECT_FALSE(renderer->pixmap().isNull());
        if (const auto* lines = dynamic_cast<const Br::LinesRenderer*>(renderer.get())) {
            // ParamEmitter names no emitter; the others show nothing.
            EXPECT_TRUE(lines->bodyLines().isEmpty() || lines->bodyLines() == QStringList({"(emitter)"}))
                << renderer->caption().toStdString();
        }
        renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 1));
    }
}

TEST_F(CreateRendererTest, KindRenderersOutliveTheirFamilyStyles)
{
    auto time = Plm::BlockGlobTime::create();
    const auto renderer = rendererOf(*time);
    renderer->render();
    // The same check as with the test style, now for a family's own style and a real kind, whose
    // renderer may hold the style in places the base does not know of.
    QPointer<Br::Style> old = Br::GlobStyle::instance();
    // What every style does when the application is about to quit.
    delete old.data();
    renderer->render();
    EXPECT_EQ(renderer->pixmap().size(), QSize(99, 37));
    EXPECT_EQ(renderer->style(), Br::GlobStyle::instance());
    // The new style has the style sheet's values.
    EXPECT_EQ(renderer->style()->borderColor(), QColor(0x62, 0xC2, 0xFF));
}

} // namespace CreateRendererTests

// ---- Faces that depend on the emitter, effect or project ----
// The faces that depend on the block's emitter, effect or project: the user parameters' marker
// stripes, the attached emitter, and the constructors' textures.

namespace EmitterContextTests {

using glm::vec3;

// The colour (without its opacity) at a point of the body.
QRgb colourAt(const Ple::BlockRenderer& renderer, int x, int y)
{
    // The body starts 3 pixels inside the picture, so body coordinates are shifted by that margin.
    // pixelColor undoes the premultiplied alpha, and rgb() then reports the colour as opaque, so a
    // see-through fill compares equal to its plain colour.
    return renderer.pixmap().toImage().pixelColor(3 + x, 3 + y).rgb();
}

// An effect with two emitters; blocks are added to the first, global parameters to the second.
class EmitterContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        effect = Plm::System::create("fx");
        auto first = std::make_unique<Plm::Emitter>("sparks");
        auto second = std::make_unique<Plm::Emitter>("trail");
        // Bare pointers are kept before the emitters are moved into the effect, which owns them
        // from then on. They are valid only as long as the effect still holds the emitters.
        emitter = first.get();
        attached = second.get();
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(first)));
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(second)));
    }

    // Adds a block to the first emitter unless another is named, and hands back a reference of the
    // block's own type, so the test can go on setting properties that the base class does not
    // have.
    template <typename T>
    T& add(std::unique_ptr<T> block, Plm::Emitter* target = nullptr)
    {
        T& added = *block;
        (target ? target : emitter)->addBlock(std::move(block));
        return added;
    }

    static std::unique_ptr<Ple::BlockRenderer> rendered(Plm::Block& block)
    {
        // The palette preview is off, since these faces show what a block gets from its
        // surroundings in a scheme.
        auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(&block), false);
        renderer->render();
        return renderer;
    }

    // The colour at the stripe's place: the body's left edge, halfway down.
    static QRgb stripe(const Ple::BlockRenderer& renderer)
    {
        // The height is read from the body and not fixed, because an updater is lower than a
        // parameter: 0.7 cells of 31 pixels against a full 31.
        return colourAt(renderer, 5, renderer.bodyRect().height() / 2);
    }

    std::unique_ptr<Plm::System> effect;
    Plm::Emitter* emitter = nullptr;
    Plm::Emitter* attached = nullptr;
};

TEST_F(EmitterContextTest, AParameterAndItsUpdatersShareTheStripeOfItsIndex)
{
    std::vector<Plm::BlockParamUser*> params;
    for (int i = 0; i < 3; ++i) {
        auto param = std::make_unique<Plm::BlockParamUserTyped<float>>();
        param->setInitExternal(false);
        params.push_back(&add(std::move(param)));
    }
    std::vector<glm::vec3> palette;
    Ple::Br::makeColorPalette(palette);
    for (Plm::BlockParamUser* param : params) {
        // The emitter gives each user parameter an index, and the stripe's colour is the palette
        // entry at that index. The parameter and its updaters share a colour because both look up
        // the parameter's id.
        const uint16_t index = *Plm::userParamIndex(emitter->userParamIndices(), param->id());
        // The palette gives colours without alpha. The top byte is filled in to match colourAt,
        // which reports opaque colours.
        const QRgb colour = 0xFF000000u | Ple::Br::paletteColor(palette, index);
        const auto renderer = rendered(*param);
        EXPECT_EQ(stripe(*renderer), colour);
        auto& updater = add(std::make_unique<Plm::BlockParamUserUpdater>(*param));
        const auto updaterRenderer = rendered(updater);
        EXPECT_EQ(updaterRenderer->cellsHigh(), 0.7f);
        EXPECT_EQ(updaterRenderer->caption(), QString());
        EXPECT_EQ(stripe(*updaterRenderer), colour);
        // The stripe takes the body's opacity.
        EXPECT_EQ(qAlpha(renderer->pixmap().toImage().pixel(3 + 5, 18)), 0xE0);
    }
    // Outside the stripe the body keeps its own colour.
    const auto renderer = rendered(*params[0]);
    // Position 20 lies to the right of the stripe, which was read at 5. A body painted in the
    // palette colour as a whole would pass the checks above and fail here.
    EXPECT_NE(colourAt(*renderer, 20, 15), stripe(*renderer));
}

TEST_F(EmitterContextTest, WithoutAnIndexThereIsNoStripe)
{
    // A free parameter, and an updater whose parameter the emitter does not hold.
    Plm::BlockParamUserTyped<float> free;
    const auto plain = rendered(free);
    // With no stripe the left edge has the same colour as a point far to the right, so the two
    // places are compared instead of a fixed colour.
    EXPECT_EQ(stripe(*plain), colourAt(*plain, 80, 15));
    Plm::BlockParamUserTyped<float> elsewhere;
    auto& updater = add(std::make_unique<Plm::BlockParamUserUpdater>(elsewhere));
    const auto orphan = rendered(updater);
    EXPECT_EQ(stripe(*orphan), colourAt(*orphan, 60, orphan->bodyRect().height() / 2));
    // The updater's input is named after its parameter. With the parameter not found the label is
    // an empty text and not none, so the connector still counts as a labelled one.
    EXPECT_EQ(orphan->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 0)), QString());
}

TEST_F(EmitterContextTest, TheAttachedEmitterNamesTheBlockAndItsInputs)
{
    auto& block = add(Plm::BlockParamEmitter::create());
    const auto renderer = rendered(block);
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"(emitter)"}));
    std::vector<int32_t> keys;
    const char* names[] = {"wind", "gravity", "colour", "size", "heat", "glow"};
    // One row of cells for every two inputs.
    const float rows[] = {1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 6; ++i) {
        auto& param = add(std::make_unique<Plm::BlockGlobParamTyped<vec3>>(), attached);
        param.setName(std::string(names[i]));
        // An input's key is taken from the parameter's id and not from its position, so a
        // connection stays with its parameter when others are added or removed.
        keys.push_back(static_cast<int32_t>(param.idWord()));
        // The attachment is set again after each new parameter, and the block is then expected to
        // have one connector for each parameter of the attached emitter.
        block.setEmitterId(boost::optional<boost::uuids::uuid>(attached->id()));
        renderer->render();
        EXPECT_EQ(block.numConnectors(), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(renderer->cellsHigh(), rows[i]);
        EXPECT_EQ(renderer->cellsWide(), 3.0f);
    }
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"trail"}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, keys[i])),
                  QString::fromLatin1(names[i]));
    }
    // Key 0 is kept for the position and has its label whatever the attached emitter holds. A key
    // that belongs to no parameter gets an empty label.
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, 0)),
              QStringLiteral("position"));
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, 12345)), QString());
}

TEST_F(EmitterContextTest, AnAttachmentOutsideAnEffectShowsEmptyLabelsAndTheEmitterPlaceholder)
{
    auto& param = add(std::make_unique<Plm::BlockGlobParamTyped<float>>(), attached);
    auto& block = add(Plm::BlockParamEmitter::create());
    block.setEmitterId(boost::optional<boost::uuids::uuid>(attached->id()));
    // The same block outside any emitter.
    std::unique_ptr<Plm::Block> free = block.clone();
    const auto renderer = rendered(*free);
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"(emitter)"}));
    EXPECT_EQ(renderer->connectorLabel(
                  Plm::inputConnector(Plm::EnumConnectorType::Float, static_cast<int32_t>(param.idWord()))),
              QString());
    // An attached emitter that was removed.
    const auto inEffect = rendered(block);
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*inEffect).bodyLines(), QStringList({"trail"}));
    effect->removeResource(attached->id());
    // The renderer looks the emitter up at every render, so the name it showed before the removal
    // has to give way to the placeholder.
    inEffect->render();
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*inEffect).bodyLines(), QStringList({"(emitter)"}));
}

// A project whose textures folder holds "default.png", and an effect file of it with one emitter.
class TexturedConstructorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        // The project lives in the temporary folder. The folder is the fixture's first member and
        // so goes last, after the handler and the project. The handler, which holds a bare pointer
        // to the project, goes before it.
        project = Plm::Project::create(dir / "p.cvproj");
        ASSERT_TRUE(project);
        // At 40 × 20 the texture has the same 2 to 1 shape as the picture in the layout test, so
        // it is placed the same way, and plain red is easy to tell from the body's fill.
        QImage texture(40, 20, QImage::Format_ARGB32);
        texture.fill(Qt::red);
        ASSERT_TRUE(QtTestFiles::savePicture(texture, QString::fromStdString((project->settings().texturesDir() / "default.png").string())));
        auto effect = Plm::System::create("fx");
        auto owned = std::make_unique<Plm::Emitter>("e");
        emitter = owned.get();
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
        handler = std::make_shared<Plm::ProjectResourceHandler>(
            project.get(), &project->rootFolder(), dir / "fx.cved",
            std::make_unique<Plm::ProjectResourceSystem>(std::move(effect)));
    }

    PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    Plm::Emitter* emitter = nullptr;
};

TEST_F(TexturedConstructorTest, TheSchemeShowsTheTextureAndThePaletteDoesNot)
{
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto accessor = Ple::makeBlockAccessor(block);
    const auto scheme = Ple::Br::createRenderer(accessor, false);
    const auto palette = Ple::Br::createRenderer(accessor, true);
    scheme->render();
    palette->render();
    // icon is read through the constructor family's base class. The reference stays valid through
    // later renders, so the same variable shows the change after the texture is replaced.
    const auto& schemeFace = static_cast<const Ple::Br::Construct&>(*scheme);
    EXPECT_EQ(schemeFace.icon().size(), QSize(40, 20));
    EXPECT_TRUE(static_cast<const Ple::Br::Construct&>(*palette).icon().isNull());
    // Fitted into 93 × 62 less 7 pixels on every side: 79 × 39.5 at (7, 11), centred.
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(colourAt(*scheme, 46, 31), red);
    // The picture covers x from 7 to 86 and y from 11 to 50.5. Position 8 is just inside its left
    // edge, 4 is in the margin, and y = 8 is above the top edge.
    EXPECT_EQ(colourAt(*scheme, 8, 31), red);
    EXPECT_NE(colourAt(*scheme, 4, 31), red);
    EXPECT_NE(colourAt(*scheme, 46, 8), red);

    // A missing file leaves the body empty.
    block.setTexture(std::string("missing.png"));
    // The texture's name is read again at render, and a file that cannot be found has to clear the
    // old picture rather than leave it on show.
    scheme->render();
    EXPECT_TRUE(schemeFace.icon().isNull());
}

// A picture's file bytes, PNG.
std::string fifoTexturePng(const QSize& size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// What is not a regular file shows no texture and is never read (a FIFO would hold the scheme).
TEST_F(TexturedConstructorTest, ATextureThatIsNotARegularFileShowsNothing)
{
    const boost::filesystem::path textures = project->settings().texturesDir();
    // The pipe offers the bytes of a real picture, so an empty icon cannot be explained by content
    // that failed to decode. The guard counts how often the pipe is opened for reading.
    UtilsTesting::FifoGuard fifo(textures / "pipe.png", fifoTexturePng(QSize(8, 8)));
    // The link itself looks harmless by name, but it leads to the pipe. The check of the file's
    // type therefore has to look at what the link points to.
    TestFiles::makeLink(textures / "pipe.png", textures / "pipe-link.png");
    TestFiles::makeFolders(textures / "folder.png");
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto scheme = Ple::Br::createRenderer(Ple::makeBlockAccessor(block), false);
    const auto& face = static_cast<const Ple::Br::Construct&>(*scheme);
    for (const char* texture : {"pipe.png", "pipe-link.png", "folder.png"}) {
        SCOPED_TRACE(texture);
        block.setTexture(std::string(texture));
        scheme->render();
        EXPECT_TRUE(face.icon().isNull());
    }
    // Opening a pipe for reading can block until a writer appears, so it is not enough that the
    // icon stays empty: the type must be checked before the file is opened.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

// The picture is decoded once per version of its file: bytes changed under the same size and
// time are not read, a new time is.
TEST_F(TexturedConstructorTest, TheTextureIsReadAgainOnlyWhenItsFileChanges)
{
    const boost::filesystem::path file = project->settings().texturesDir() / "default.png";
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto scheme = Ple::Br::createRenderer(Ple::makeBlockAccessor(block), false);
    const auto& face = static_cast<const Ple::Br::Construct&>(*scheme);
    scheme->render();
    ASSERT_EQ(face.icon().size(), QSize(40, 20));

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Exactly as long as the picture it replaces, and not a picture at all. If the file were read
    // again the icon would become null, which makes a needless read visible.
    const std::string garbage(static_cast<size_t>(before.st_size), 'x');
    TestFiles::writeFile(file.string(), garbage);
    // Writing has moved the file's time, so it is set back, down to the nanosecond. Size and time
    // are then both as before, and the file counts as the same version.
    TestFiles::setWriteTime(file.string(), before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
    scheme->render();
    EXPECT_EQ(face.icon().size(), QSize(40, 20)) << "the same version of the file";

    // One second later is a new version even though the size has not changed. The garbage is now
    // read, fails to decode, and the icon is cleared.
    TestFiles::setWriteTime(file.string(), before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec);
    scheme->render();
    EXPECT_TRUE(face.icon().isNull()) << "a new version, not a picture";
}

TEST_F(TexturedConstructorTest, ConstructorsGrowAThirdRowWithMoreThanThreeConnectors)
{
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto renderer = Ple::Br::createRenderer(Ple::makeBlockAccessor(block), false);
    block.setColorExternal(true);
    block.setAlphaExternal(true);
    block.setFacedRotationExternal(true);
    renderer->render();
    // Each property switched to an input adds a connector. Three of them still fit a body of two
    // rows, and the fourth is the first to need another. Asserting the count first keeps the
    // height checks tied to the number they are meant for.
    ASSERT_EQ(block.numConnectors(), 3u);
    EXPECT_EQ(renderer->cellsWide(), 3.0f);
    EXPECT_EQ(renderer->cellsHigh(), 2.0f);
    block.setSizeExternal(true);
    renderer->render();
    ASSERT_EQ(block.numConnectors(), 4u);
    EXPECT_EQ(renderer->cellsHigh(), 3.0f);

    auto strip = Plm::BlockConstructStrip::create();
    // The strip is not rendered here, so its two rows come from the renderer's creation alone.
    EXPECT_EQ(Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(strip.get()), false)->cellsHigh(),
              2.0f);
}

} // namespace EmitterContextTests

// ---- Contact sheet of every block ----
// Renders every block the palette offers, their external variants and blocks in an emitter's
// states into one picture, <build>/screenshots/block_renderers_contact_sheet.png, for a person to
// look at. The test itself checks only that every block got a picture.

namespace ContactSheetTests {

using glm::vec2;
using glm::vec3;

// One picture of the sheet with its caption and a note.
struct Entry {
    QPixmap picture;
    QString caption;
    QString note;
};

class Sheet {
public:
    // Starts a new group. add puts its picture into the last group, so a section must be opened
    // before the first block is added.
    void section(const QString& title) { sections_.push_back({title, {}}); }

    // The renderer exists only during this call and the entry keeps its picture, so the block may
    // be changed and added again with another state. On a failed assertion the function returns
    // early without counting, and the check of the total at the end fails as well.
    void add(Plm::Block& block, const QString& note = QString(), BrTest::FakeSettingsProvider* provider = nullptr,
             int orientation = 0, bool palettePreview = true)
    {
        auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(&block), palettePreview);
        ASSERT_TRUE(renderer);
        renderer->setSettingsProvider(provider);
        renderer->setOrientation(orientation);
        renderer->render();
        ASSERT_FALSE(renderer->pixmap().isNull());
        sections_.back().second.push_back({renderer->pixmap(), renderer->caption(), note});
        ++count_;
    }

    int count() const { return count_; }

    QPixmap draw() const
    {
        constexpr int Columns = 7;
        constexpr int CellW = 176;
        constexpr int CellH = 132;
        constexpr int TitleH = 26;
        int height = 8;
        for (const auto& [title, entries] : sections_) {
            // The number of entries is rounded up to full rows of seven: 8 entries take (8 + 6) /
            // 7 = 2 rows, so the section needs 26 + 2 * 132 = 290 pixels. The drawing pass below
            // advances by the same amounts, and the two must stay in step or the last sections
            // would be cut off.
            height += TitleH + CellH * ((static_cast<int>(entries.size()) + Columns - 1) / Columns);
        }
        QPixmap sheet(Columns * CellW + 16, height);
        sheet.fill(QColor(0x19, 0x23, 0x2D));
        QPainter painter(&sheet);
        QFont small = painter.font();
        small.setPointSize(8);
        int y = 8;
        for (const auto& [title, entries] : sections_) {
            painter.setPen(QColor(0xF0, 0xF0, 0xF0));
            QFont bold = small;
            bold.setBold(true);
            bold.setPointSize(10);
            painter.setFont(bold);
            painter.drawText(QRect(8, y, Columns * CellW, TitleH), Qt::AlignLeft | Qt::AlignVCenter, title);
            y += TitleH;
            painter.setFont(small);
            for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
                const Entry& entry = entries[i];
                const int x = 8 + (i % Columns) * CellW;
                // Entries fill a row from left to right and then go on below. Within its field an
                // entry has the caption at the top, the note 13 pixels lower and the picture from
                // 28 pixels on.
                const int top = y + (i / Columns) * CellH;
                painter.setPen(QColor(0xC8, 0xC8, 0xC8));
                painter.drawText(QRect(x, top, CellW - 4, 14), Qt::AlignLeft, entry.caption);
                painter.setPen(QColor(0x80, 0x90, 0xA0));
                painter.drawText(QRect(x, top + 13, CellW - 4, 14), Qt::AlignLeft, entry.note);
                painter.drawPixmap(x, top + 28, entry.picture);
            }
            y += CellH * ((static_cast<int>(entries.size()) + Columns - 1) / Columns);
        }
        return sheet;
    }

private:
    std::vector<std::pair<QString, std::vector<Entry>>> sections_;
    int count_ = 0;
};

TEST(ContactSheet, EveryPresetItsExternalVariantAndTheSchemeStatesGetAPicture)
{
    BrTest::ensureRendererApp();
    Sheet sheet;

    sheet.section(QStringLiteral("The palette's presets"));
    std::vector<std::unique_ptr<Plm::Block>> presets = BrTest::palettePresets();
    for (auto& block : presets) {
        sheet.add(*block);
    }

    sheet.section(QStringLiteral("The same presets with every property fed through an input"));
    // A second set of presets is made because turning every property into an input changes the
    // blocks. The first set is needed again further down with its own values.
    std::vector<std::unique_ptr<Plm::Block>> externals = BrTest::palettePresets();
    for (auto& block : externals) {
        BrTest::makeAllExternal(*block);
        sheet.add(*block);
    }

    sheet.section(QStringLiteral("Blocks in an emitter of an effect, and the states of a scheme item"));
    auto effect = Plm::System::create("fx");
    auto ownedEmitter = std::make_unique<Plm::Emitter>("sparks");
    auto ownedAttached = std::make_unique<Plm::Emitter>("trail");
    Plm::Emitter& emitter = *ownedEmitter;
    Plm::Emitter& attached = *ownedAttached;
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(ownedEmitter)));
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(ownedAttached)));
    // Returns the base type, whatever kind was added, so the calls below cast back to the kind
    // they have just made before using its own setters.
    const auto add = [](Plm::Emitter& target, std::unique_ptr<Plm::Block> block) -> Plm::Block& {
        Plm::Block& added = *block;
        target.addBlock(std::move(block));
        return added;
    };
    // The global parameters are added before the other emitter is attached to it, so the attaching
    // block finds all three when its inputs are made.
    for (const char* name : {"wind", "gravity", "colour"}) {
        auto param = std::make_unique<Plm::BlockGlobParamTyped<vec3>>();
        param->setName(std::string(name));
        add(attached, std::move(param));
    }
    std::vector<Plm::BlockParamUser*> params;
    for (const char* name : {"size", "spin", "heat"}) {
        auto param = std::make_unique<Plm::BlockParamUserTyped<float>>();
        param->setName(std::string(name));
        param->setInitExternal(false);
        params.push_back(&static_cast<Plm::BlockParamUser&>(add(emitter, std::move(param))));
    }
    for (Plm::BlockParamUser* param : params) {
        sheet.add(*param, QStringLiteral("user parameter"));
    }
    auto& updater = add(emitter, std::make_unique<Plm::BlockParamUserUpdater>(*params[1]));
    sheet.add(updater, QStringLiteral("updater of \"spin\""));
    // An updater whose parameter the emitter does not hold.
    Plm::BlockParamUserTyped<float> elsewhere;
    sheet.add(add(emitter, std::make_unique<Plm::BlockParamUserUpdater>(elsewhere)),
              QStringLiteral("updater, no parameter"));
    auto& attach = static_cast<Plm::BlockParamEmitter&>(add(emitter, Plm::BlockParamEmitter::create()));
    attach.setEmitterId(boost::optional<boost::uuids::uuid>(attached.id()));
    sheet.add(attach, QStringLiteral("attaches \"trail\""));
    sheet.add(add(emitter, Plm::BlockPositioner::create()), QStringLiteral("positioner"));
    // Drawn as in a scheme, with the preview off. The effect belongs to no project here, so there
    // is no folder to take a texture from.
    sheet.add(add(emitter, Plm::BlockConstructStrip::create()), QStringLiteral("strip, no texture"), nullptr, 0, false);
    auto& periodic = static_cast<Plm::BlockGenPeriodic&>(add(emitter, Plm::BlockGenPeriodic::create()));
    periodic.setFixedShotsEnabled(true);
    periodic.setFixedShots(3u);
    periodic.setFixedTimeEnabled(true);
    sheet.add(periodic, QStringLiteral("time and shots on"));
    auto& even = static_cast<Plm::BlockGenEvenPeriodic&>(add(emitter, Plm::BlockGenEvenPeriodic::create()));
    even.setStartDelay(0.5f);
    even.setBurst(4.0f);
    even.setFixedTimeEnabled(true);
    sheet.add(even, QStringLiteral("delay, time, burst"));
    auto& forces =
        static_cast<Plm::BlockFuncForceMove<vec3>&>(add(emitter, std::make_unique<Plm::BlockFuncForceMove<vec3>>()));
    forces.setNumForces(2u);
    forces.setNumVels(1u);
    forces.setDrag(0.25f);
    forces.setForce(0, vec3(0.0f, -9.8f, 0.0f));
    sheet.add(forces, QStringLiteral("2 forces, wind, drag"));
    auto& chain = static_cast<Plm::BlockFuncTransform3&>(add(emitter, Plm::BlockFuncTransform3::create()));
    chain.setNumOpers(3u);
    chain.setStartPos(vec3(1.0f, 2.0f, 0.0f));
    sheet.add(chain, QStringLiteral("start, 3 steps"));
    auto& expression = static_cast<Plm::BlockFuncExpression&>(add(emitter, Plm::BlockFuncExpression::create()));
    expression.setNumInputs(2u);
    expression.setExpression(std::string("sin(a) * b\n+ 1"));
    sheet.add(expression, QStringLiteral("two lines"));

    BrTest::FakeSettingsProvider reflected;
    reflected.reflected = true;
    BrTest::FakeSettingsProvider reflectedWithOverrides = reflected;
    reflectedWithOverrides.overrides = true;
    BrTest::FakeSettingsProvider source;
    source.source = true;
    BrTest::FakeSettingsProvider highlighted;
    highlighted.highlighted = true;
    highlighted.pinned = true;
    // Found by its key and not by a number, so the sample stays the same block when presets are
    // added or moved. The one block is drawn four times below, and only the provider differs.
    Plm::Block& sample = *presets[BrTest::presetIndex("func_direction_vec2")];
    sheet.add(sample, QStringLiteral("reflected, no overrides"), &reflected);
    sheet.add(sample, QStringLiteral("reflected, overrides"), &reflectedWithOverrides);
    sheet.add(sample, QStringLiteral("reflection source"), &source);
    sheet.add(sample, QStringLiteral("highlighted, pinned"), &highlighted);
    sheet.add(*presets[BrTest::presetIndex("term_path")], QStringLiteral("turned a quarter"), nullptr, 1);
    sheet.add(*presets[BrTest::presetIndex("param_velocity")], QStringLiteral("turned a half"), nullptr, 2);
    auto area = Plm::BlockFuncArea::create();
    Plm::Area wide = area->area();
    // Three times as wide at the same height, to show a mask that is limited by the block's width.
    wide.resize(wide.x, wide.y, wide.width * 3, wide.height);
    area->setArea(wide);
    sheet.add(*area, QStringLiteral("wide area"));

    // Both sets of presets plus the 20 blocks added by hand: 13 in the emitter, 4 states of the
    // sample, 2 turned blocks and the wide area. Adding another one above means raising this
    // number. It also catches a block whose picture failed, since add then leaves it out of the
    // count.
    ASSERT_EQ(sheet.count(), static_cast<int>(presets.size() * 2 + 20));
    WidgetTesting::ensureTestApp();
    QLabel label;
    label.setPixmap(sheet.draw());
    // The label is given the size of the whole sheet, because a widget's screenshot shows only
    // what lies within its bounds.
    label.resize(label.sizeHint());
    WidgetTesting::saveScreenshot(&label, QStringLiteral("block_renderers_contact_sheet"));
}

} // namespace ContactSheetTests

} // namespace
