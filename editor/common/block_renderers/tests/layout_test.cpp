// Where the family bases put icons, lines, pictures and graphs in the body.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/func/func.h"
#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/glob/glob.h"
#include "common/block_renderers/param/param.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/term/terminator.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/recording_device.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "utils/curves/plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The family bases with a face set from outside.
template <typename Base>
class Face final : public Base {
public:
    // A null text stands for a block without lines, because bodyText() then returns none. Passing
    // a null image in the same way leaves the icon out, as the row tests below do.
    Face(const QImage& icon, const QString& text)
    {
        // The base is a template parameter, so its members are only found through this->.
        this->setIcon(icon);
        text_ = text;
    }

protected:
    boost::optional<QString> bodyText() const override
    {
        // Null is tested rather than empty, so an empty but non-null string would still count as a
        // text.
        return text_.isNull() ? boost::none : boost::optional<QString>(text_);
    }

private:
    QString text_;
};

// A constructor block of default width, two cells high. With the sheet's 31-pixel cells the height
// is 2 × 31 = 62, the body height the picture test reckons with.
class ConstructFace final : public Ple::Br::Construct {
public:
    explicit ConstructFace(const QImage& icon)
    {
        setIcon(icon);
        setSize(defaultWidth(), 2.0f);
    }
};

// What painting the rendered block puts where.
BrTest::Drawn painted(Ple::BlockRenderer& renderer)
{
    renderer.render();
    BrTest::RecordingDevice device;
    QPainter painter(&device);
    renderer.paint(&painter);
    painter.end();
    // Returning the engine as a Drawn copies just its four lists, so the result outlives the
    // device, which is gone when this function returns.
    return device.engine;
}

QImage iconOf(int width, int height)
{
    QImage icon(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so they are filled to make the picture definite. The
    // tests look at its size and place, not its colour.
    icon.fill(Qt::white);
    return icon;
}

class LayoutTest : public ::testing::Test {
protected:
    // Fonts and the shared styles depend on the application, so it must exist before a test builds
    // its first renderer.
    void SetUp() override { BrTest::ensureRendererApp(); }
};

// The body is 93 × 31 pixels. QRect halves the sum of the first and last pixel, rounding down: an
// icon alone covers x 35 to 58, and (35 + 58) / 2 gives 46. Beside lines, a parameter icon covers
// 1 to 24, centre 12, and the other two families put it 3 pixels further right. Vertically 10
// pixels from 11 to 20 give 15.
TEST_F(LayoutTest, AnIconStandsAtTheLeftOfTheLinesOrAloneInTheMiddle)
{
    struct Case {
        const char* family;
        std::unique_ptr<Ple::BlockRenderer> withLines;
        std::unique_ptr<Ple::BlockRenderer> alone;
        // The centre as QRect counts it (the middle pixel), which the bases centre by.
        QPoint iconCentre;
    };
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
    // Taken by reference, since the cases own their renderers through unique_ptr and cannot be
    // copied.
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
            // The rest of the body is 93 - 24 = 69 pixels wide, so the lines centre on 24 + 34.5 =
            // 58.5. This holds for all three families, even where the icon itself stands 3 pixels
            // further in. The pixel of tolerance absorbs rounding of the text's position.
            EXPECT_NEAR(text.baseline.x() + metrics.horizontalAdvance(text.text) / 2.0, 24 + 69 / 2.0, 1.0);
        }
        const BrTest::Drawn alone = painted(*c.alone);
        ASSERT_EQ(alone.images.size(), 1u);
        EXPECT_EQ(alone.images[0].target.toRect().center(), QPoint(46, 15));
        EXPECT_TRUE(alone.texts.empty());
    }
}

// The row height is measured from the painted baselines, first with the heights from the style
// sheet and then with both styles changed to 20. Only the parameter block follows its style; the
// global block stays at 13 although its own style changed too.
TEST_F(LayoutTest, ParameterRowsFollowTheStyleAndTheOthersKeep13Pixels)
{
    const QString three = QStringLiteral("a\n\nc");
    Face<Ple::Br::Param> param(QImage(), three);
    Face<Ple::Br::Glob> glob(QImage(), three);
    Face<Ple::Br::Generator> generator(QImage(), three);
    Face<Ple::Br::Terminator> terminator(QImage(), three);
    const auto spacing = [](Ple::BlockRenderer& renderer) {
        const BrTest::Drawn engine = painted(renderer);
        // The empty middle line draws nothing.
        EXPECT_EQ(engine.texts.size(), 2u);
        // The two drawn lines stand two rows apart, so their distance is halved: 28 pixels mean
        // rows of 14. With another count the result is 0, which fails the caller's check without
        // reading past the list.
        return engine.texts.size() == 2u ? (engine.texts[1].baseline.y() - engine.texts[0].baseline.y()) / 2.0 : 0.0;
    };
    EXPECT_DOUBLE_EQ(spacing(param), 14.0);
    EXPECT_DOUBLE_EQ(spacing(glob), 13.0);
    EXPECT_DOUBLE_EQ(spacing(generator), 13.0);
    EXPECT_DOUBLE_EQ(spacing(terminator), 13.0);

    Ple::Br::Style& paramStyle = *Ple::Br::ParamStyle::instance();
    Ple::Br::Style& globStyle = *Ple::Br::GlobStyle::instance();
    paramStyle.setTextRowHeight(20.0f);
    globStyle.setTextRowHeight(20.0f);
    EXPECT_DOUBLE_EQ(spacing(param), 20.0);
    EXPECT_DOUBLE_EQ(spacing(glob), 13.0);
    // The style instances are shared by the whole process, so the sheet's 14 is put back for the
    // tests that run later. The checks above are EXPECTs, which do not leave the test early, so
    // these lines are reached even after a failure.
    paramStyle.setTextRowHeight(14.0f);
    globStyle.setTextRowHeight(14.0f);
}

// Shows the two ways a line can sit in its row. For a terminator the baseline is the row's top
// plus the ascent; for a global block the font's height is first centred in the 13 pixels. With a
// font 15 high and an ascent of 12, the global baseline would be 2 - 1 + 12 = 13.
TEST_F(LayoutTest, TerminatorLinesSitAtTheTopOfTheirBoxes)
{
    Face<Ple::Br::Terminator> terminator(QImage(), QStringLiteral("kill if\nx"));
    Face<Ple::Br::Glob> glob(QImage(), QStringLiteral("kill if\nx"));
    const BrTest::Drawn lines = painted(terminator);
    ASSERT_EQ(lines.texts.size(), 2u);
    // Two rows in a 62-pixel body start at 31 - 13.
    const QFontMetrics metrics(terminator.font());
    EXPECT_NEAR(lines.texts[0].baseline.y(), 18 + metrics.ascent(), 1.0);
    // A global block centres each line in its 13-pixel row instead, rows from 15 - 13.
    const BrTest::Drawn centred = painted(glob);
    ASSERT_EQ(centred.texts.size(), 2u);
    EXPECT_NEAR(centred.texts[0].baseline.y(), 2 + (13 - metrics.height()) / 2.0 + metrics.ascent(), 1.0);
}

// In a body of 93 × 31 a 17-pixel icon is centred vertically at (31 - 17) / 2 = 7. With a text it
// moves to x = 3; without one it is centred at (93 - 17) / 2 = 38.
TEST_F(LayoutTest, AFunctionIconKeeps3PixelsFromTheEdge)
{
    Face<Ple::Br::Func> func(iconOf(17, 17), QStringLiteral("{0}"));
    func.setSize(3.0f, 1.0f);
    const BrTest::Drawn engine = painted(func);
    ASSERT_EQ(engine.images.size(), 1u);
    EXPECT_EQ(engine.images[0].target, QRectF(3, 7, 17, 17));
    Face<Ple::Br::Func> alone(iconOf(17, 17), QString());
    alone.setSize(3.0f, 1.0f);
    EXPECT_EQ(painted(alone).images[0].target, QRectF(38, 7, 17, 17));
}

// The margin leaves 79 × 48 pixels, and the smaller of the two scales wins, so the proportions are
// kept: 0.79 against 0.96 for the wide picture, 3.95... against 0.6 for the tall one. The expected
// corners are whole pixels: 11 where exact centring gives 11.25, and 40 where it gives 40.5.
TEST_F(LayoutTest, AConstructorPictureIsFittedInsideA7PixelMargin)
{
    // 100 × 50 in a 93 × 62 body: the width limits, 79 × 39.5 centred.
    ConstructFace wide(iconOf(100, 50));
    const BrTest::Drawn engine = painted(wide);
    ASSERT_EQ(engine.images.size(), 1u);
    EXPECT_EQ(engine.images[0].target, QRectF(7, 11, 79, 39.5));
    // 20 × 80: the height limits, 12 × 48.
    ConstructFace tall(iconOf(20, 80));
    EXPECT_EQ(painted(tall).images[0].target, QRectF(40, 7, 12, 48));
    // Braces are needed here: with parentheses the line would declare a function instead of an
    // object.
    ConstructFace empty{QImage()};
    EXPECT_TRUE(painted(empty).images.empty());
}

TEST_F(LayoutTest, CurvesPastTheFourthTakeTheGraphColoursAgain)
{
    auto block = Plm::BlockFuncCurves::create();
    block->setNumTracks(6u);
    for (unsigned int k = 0; k < 6; ++k) {
        Plot plot;
        // Two keys make one drawn line per track. The tracks run from 0.1k to 1 - 0.1k, so track 0
        // rises from 0 to 1 and track 5 is flat at 0.5.
        plot.addKey(PlotKeySmooth(0.0f, 0.1f * static_cast<float>(k)));
        plot.addKey(PlotKeySmooth(1.0f, 1.0f - 0.1f * static_cast<float>(k)));
        block->setTrack(k, plot);
    }
    // The accessor is given the plain pointer, so the block is declared before the renderer and
    // therefore destroyed after it.
    auto renderer = Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(block.get()), true);
    const BrTest::Drawn engine = painted(*renderer);
    const Ple::Br::FuncGraphStyle& style = *Ple::Br::FuncGraphStyle::instance();
    const QColor colours[] = {style.graphColorR(), style.graphColorG(), style.graphColorB(), style.graphColorA()};
    ASSERT_EQ(engine.lines.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        // Tracks 4 and 5 wrap round to the first two colours. rgb() leaves the alpha out of the
        // comparison.
        EXPECT_EQ(engine.lines[k].pen.color().rgb(), colours[k % 4].rgb()) << k;
        // Inside the body less the graph margin of 7 pixels.
        EXPECT_GE(engine.lines[k].line.x1(), 7.0);
        // The body is 62 pixels wide, so the right limit is 55; the small addition allows for
        // floating-point error.
        EXPECT_LE(engine.lines[k].line.x2(), 62.0 - 7.0 + 1e-3);
    }
}

// The counts add up over the whole test, so checking a spy again after the other style changed
// shows that it received nothing more. The random block listens to neither of the two styles.
TEST_F(LayoutTest, AGraphOrPathStyleChangeAsksTheirBlocksToRedraw)
{
    auto curves = Plm::BlockFuncCurves::create();
    auto path = Plm::BlockFuncPath::create();
    auto random = Plm::BlockFuncRandom::create();
    const auto curvesRenderer =
        Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(curves.get()), true);
    const auto pathRenderer =
        Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(path.get()), true);
    const auto randomRenderer =
        Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(random.get()), true);
    QSignalSpy curvesChanged(curvesRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    QSignalSpy pathChanged(pathRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    QSignalSpy randomChanged(randomRenderer.get(), &Ple::BlockRenderer::stylePropertyChanged);
    Ple::Br::FuncGraphStyle& graph = *Ple::Br::FuncGraphStyle::instance();
    // One step up and one back make two real changes, hence two signals, and leave the shared
    // style as it was.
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

} // namespace
