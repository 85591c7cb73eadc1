// The faces of the block kinds: captions, sizes, icons, body texts, connector labels and help
// texts, each kind at the values the palette gives it and at the values that change its face.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/func/func_distrib.h"
#include "common/block_renderers/lines_renderer.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/gtest_qt.h"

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
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;
using Ple::BlockRenderer;
using Plm::Connector;

// Renders blocks that mostly stand alone, outside any emitter, and reads their faces back as text.
// The helpers build a fresh renderer for each call, so nothing carries over from one block to the
// next.
class KindsTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }

    // The renderer of a block, rendered once.
    static std::unique_ptr<BlockRenderer> rendered(Plm::Block& block, bool palettePreview = true)
    {
        // The accessor gets the block's bare address, so the block must outlive the returned
        // renderer. Unless a test says otherwise, the face is the palette's one.
        auto renderer =
            Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(&block), palettePreview);
        // A missing renderer is recorded as a failure and passed on as null, so that the caller
        // can stop with an ASSERT and the message still names the case.
        EXPECT_TRUE(renderer);
        if (renderer) {
            renderer->render();
        }
        return renderer;
    }

    static QStringList linesOf(const BlockRenderer& renderer)
    {
        // Faces that are not made of lines, such as the constructors', give an empty list. An
        // empty list therefore does not tell such a face from a LinesRenderer without text.
        const auto* lines = dynamic_cast<const Ple::Br::LinesRenderer*>(&renderer);
        return lines ? lines->bodyLines() : QStringList();
    }

    // The renderer is a temporary that lives until the end of the expression; the lines are
    // returned by value and outlast it.
    static QStringList linesOf(Plm::Block& block) { return linesOf(*rendered(block)); }
};

// The connector is typed Float whatever the block's real input is. The labels below are found all
// the same, for vector inputs too, because they go by direction and key.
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
    // The label is set even when the text is empty: an empty label and no label are different
    // answers.
    Expected(Connector connector, const char* text)
        : connector(connector)
        , label(QString::fromUtf8(text))
    {
    }
    // Leaves the label unset, which stands for a connector that must have none.
    Expected(Connector connector, boost::none_t)
        : connector(connector)
    {
    }

    Connector connector;
    boost::optional<QString> label;
};

// The rows follow the order of the presets and are matched by position. A preset added, removed or
// moved needs the same change in the table, or the rows after it are compared with the wrong
// blocks.
TEST_F(KindsTest, ThePalettePresetsShowTheirCaptionsSizesIconsAndTexts)
{
    struct Case {
        const char* caption;
        float wide;
        float high;
        QSize icon;
        QStringList lines;
        // The number that ends the documentation link. It also tells apart rows with the same
        // caption: CustomProperty appears with page 147 and again with page 180.
        int helpPage;
    };
    // A default QSize is -1 × -1, which no real icon can have.
    const QSize none;
    // In the body texts a name after @ stands for a value fed through an input, while a plain
    // number is the block's own value. An empty last string comes from a text that ends in a line
    // break, as in the approximate generators, whose lines each end in one.
    const Case cases[] = {
        {"LifeTime", 3, 1, {22, 22}, {}, 146},
        {"Position", 3, 1, none, {"[R]Position"}, 148},
        {"Velocity", 3, 1, none, {"[VR]Velocity"}, 149},
        {"CustomProperty", 3, 1, none, {"Property", "{0}"}, 147},
        {"CustomProperty2", 3, 1, none, {"Property2", "{0; 0}"}, 147},
        {"CustomProperty3", 3, 1, none, {"Property3", "{0; 0; 0}"}, 147},
        {"CustomPropertyR", 3, 1, none, {"PropertyR", QString::fromUtf8("{0; 0; 1} \u03B10")}, 147},
        {"AttachedEmitter", 3, 1, {16, 16}, {"(emitter)"}, 150},
        {"Value", 1, 1, none, {"{0}"}, 153},
        {"Value2", 2, 1, none, {"{0; 0}"}, 153},
        {"Value3", 2, 1, none, {"{0; 0; 0}"}, 153},
        {"Direction2", 3, 1, {17, 17}, {"{@from}", "{@to}"}, 154},
        {"Direction3", 3, 1, {17, 17}, {"{@from}", "{@to}"}, 154},
        {"RotAroundAxis", 3, 1, {18, 18}, {"{0; 0; 1}", QString::fromUtf8("\u03B11")}, 155},
        {"RotFromAxes", 3, 1, {19, 19}, {"x{1; 0; 0}", "y{0; 1; 0}"}, 156},
        {"Expression", 2, 1, none, {"a"}, 157},
        {"Expression", 2, 1, none, {"a + b"}, 157},
        {"Expression", 2, 1, none, {"a * b"}, 157},
        {"Expression", 2, 1, none, {"a / b"}, 157},
        // The lerp blocks have no icon among the images.
        {"Lerp", 2, 1, none, {"a -> b"}, 158},
        {"Lerp2", 2, 1, none, {"a -> b"}, 158},
        {"Lerp3", 2, 1, none, {"a -> b"}, 158},
        {"Random", 2, 1, {17, 17}, {"[0; 1)"}, 159},
        {"RandomVec2", 2, 1, {26, 25}, {"|1|"}, 160},
        {"RandomVec3", 2, 1, {26, 25}, {"|1|"}, 160},
        {"AxesFromRot", 2, 1, {24, 19}, {}, 161},
        {"Vec3 (2+1)", 3, 1, none, {"{@xy; 0}"}, 162},
        {"SplitVec2", 2, 1, {14, 15}, {}, 163},
        {"SplitVec3", 2, 1, {14, 15}, {}, 163},
        {"Vec2FromAngle", 3, 1, {13, 15}, {QString::fromUtf8("\u03B1{@angle}"), "|1|"}, 164},
        {"AngleFromVec2", 3, 1, {13, 15}, {"{@vector}", ""}, 165},
        {"Curves1", 2, 1, none, {}, 166},
        {"Curves2", 2, 1, none, {}, 166},
        {"Curves3", 2, 1, none, {}, 166},
        {"Area2", 2, 2, none, {}, 167},
        {"Path2", 2, 2, none, {}, 168},
        {"Move", 2, 1, none, {"{0}", "per sec."}, 169},
        {"Move2", 2, 1, none, {"{0; 0}", "per sec."}, 169},
        {"Move3", 2, 1, none, {"{0; 0; 0}", "per sec."}, 169},
        {"ForceMove2", 3, 1, {19, 22}, {"F{0; 0}"}, 170},
        {"ForceMove3", 3, 1, {19, 22}, {"F{0; 0; 0}"}, 170},
        {"Transform2", 3, 1, none, {"{0; 0}; 0; 1"}, 171},
        {"InvTransform2", 3, 1, none, {"{0; 0}; 0; 1"}, 172},
        {"Transform3", 3, 1, none, {QString::fromUtf8("r0{0; 0; 1} \u03B10")}, 173},
        {"Noise3", 4, 2, none, {"~{1000}", "low{-1; -1; -1}", "high{1; 1; 1}", "*{1}"}, 174},
        {"CustomProperty", 3, 1, none, {"Property", "{0}"}, 180},
        {"CustomProperty2", 3, 1, none, {"Property2", "{0; 0}"}, 180},
        {"CustomProperty3", 3, 1, none, {"Property3", "{0; 0; 0}"}, 180},
        {"CustomPropertyR", 3, 1, none, {"PropertyR", QString::fromUtf8("{0; 0; 1} \u03B10")}, 180},
        {"EmitterTime", 3, 1, none, {}, 176},
        {"SystemTime", 3, 1, none, {}, 191},
        {"EmitterPosition", 3, 1, none, {}, 177},
        {"EmitterVelocity3", 3, 1, none, {}, 189},
        {"EmitterRotation", 3, 1, none, {}, 190},
        {"ParticlesNumber", 3, 1, none, {}, 179},
        {"CameraDir", 3, 1, none, {}, 208},
        {"EmitterTraveledDist", 3, 1, none, {}, 209},
        {"GeneratorPeriodic", 3, 2, none, {"{5}/sec.", QString::fromUtf8("\u03D5{1}"), "by {1}"}, 205},
        {"GeneratorDistance", 3, 2, none, {"|10|", QString::fromUtf8("\u03D5{1}"), "by {1}"}, 206},
        {"GenApproxRate", 3, 2, none, {"Rate: 50%/s", ""}, 182},
        {"GenApproxDistance", 3, 2, none, {"Dist.: 1000", ""}, 183},
        {"GenEvenPeriodic", 3, 2, none, {"Rate: 49/s", ""}, 202},
        {"GenApproxManual", 3, 2, none, {"Shots: 1", "Period: 1s", "Inter.: 0s", "Looped"}, 203},
        {"TerminatorCondit", 3, 2, none, {"kill if", "{@less}", ">", "{1}"}, 185},
        {"TerminatorPath", 3, 2, none, {}, 186},
        {"ConstructorQuads", 3, 2, none, {}, 188},
    };
    std::vector<std::unique_ptr<Plm::Block>> presets = BrTest::palettePresets();
    // Must stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(presets.size(), std::size(cases));
    for (size_t i = 0; i < presets.size(); ++i) {
        const Case& c = cases[i];
        // The index is part of the message because captions repeat; four rows are called
        // Expression.
        SCOPED_TRACE(testing::Message() << i << " " << c.caption);
        const auto renderer = rendered(*presets[i]);
        ASSERT_TRUE(renderer);
        EXPECT_EQ(renderer->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(renderer->cellsWide(), c.wide);
        EXPECT_EQ(renderer->cellsHigh(), c.high);
        const auto* lines = dynamic_cast<const Ple::Br::LinesRenderer*>(renderer.get());
        const auto* construct = dynamic_cast<const Ple::Br::Construct*>(renderer.get());
        // One of the two casts has to succeed, because the next line falls back to the
        // constructor's face without a further check.
        ASSERT_TRUE(lines || construct);
        const QImage& icon = lines ? lines->icon() : construct->icon();
        // A null QImage reports a size of 0 × 0, not -1 × -1, so it is mapped to the default QSize
        // that the table uses for no icon.
        EXPECT_EQ(icon.isNull() ? QSize() : icon.size(), c.icon);
        EXPECT_EQ(linesOf(*renderer), c.lines);
        // The end of the text alone is compared here, which ties the page number to the link and
        // leaves the wording free.
        EXPECT_TRUE(renderer->helpText().endsWith(
            QStringLiteral("<p><a href=\"https://corvane.example.com/en/docs/%1\">Read more...</a>").arg(c.helpPage)))
            << renderer->helpText().toStdString();
        // U+FFFD is what Qt puts in place of bytes it cannot decode, so its presence would mean
        // that a help text was not valid UTF-8.
        EXPECT_FALSE(renderer->helpText().contains(QChar(0xFFFD)));
    }
}

// Samples of wording where something could be lost on the way: a character outside ASCII,
// paragraph and italic tags, and the place where the text meets its link.
TEST_F(KindsTest, HelpTextsKeepTheirMarkupAndCharacters)
{
    Plm::BlockFuncExpression expression;
    // Copied into a local, since the renderer is a temporary and the text is examined twice.
    const QString help = rendered(expression)->helpText();
    EXPECT_TRUE(help.contains(QString::fromUtf8("(by default a,b,c\u2026) and supports"))) << help.toStdString();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Function. This block works as extended calculator")));

    auto periodic = Plm::BlockGenEvenPeriodic::create();
    EXPECT_TRUE(rendered(*periodic)->helpText().startsWith(
        QStringLiteral("Generator. Generates particles with even periodic rate. <p>All properties of the generator "
                       "must be constant")));
    auto manual = Plm::BlockGenApproxManual::create();
    // The contents and the link are matched across their seam, so the space and the paragraph tag
    // between them count.
    EXPECT_TRUE(rendered(*manual)->helpText().contains(QStringLiteral("periods of time. <p><a href=")));
    auto less = Plm::BlockTermLess::create();
    EXPECT_TRUE(rendered(*less)->helpText().contains(
        QStringLiteral("if <i>Less. value</i> is bigger than <i>Great. value</i>")));
    auto conv = std::make_unique<Plm::BlockFuncLerp<float>>();
    EXPECT_TRUE(rendered(*conv)->helpText().startsWith(
        QStringLiteral("Function. Outputs linear interpolation (linear smooth change) between two values. Basically it "
                       "is <i>A + (B - A) * Interp.</i><p>")));
}

// Each block is asked for labels by key, including keys for which it has no connector. The
// expected answer is a text, an empty text or none, and the three are kept apart.
TEST_F(KindsTest, ConnectorsAreLabelledByTheirKeys)
{
    // Passing this picks the Expected constructor that leaves the label unset; a string literal
    // picks the other one.
    const boost::none_t none = boost::none;
    struct Case {
        // A factory and not a block, so each block is made just before it is checked and dropped
        // right after.
        std::function<std::unique_ptr<Plm::Block>()> make;
        std::vector<Expected> labels;
    };
    // Some labels are computed from the key and not from what the block holds. Forces start at key
    // 256 and winds at 512, so key 300 gives 300 - 256 = 44, "force #44", without the block being
    // given that many. The manual generator pairs its keys from 20 on: 24 is (24 - 20) / 2 = 2,
    // "Time #2", and 25 is "Value #2". Keys just below such a range, like 255 and 19, have no
    // label. The constructors and the positioner answer unknown keys with "---" instead.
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
        // Held in a local so that the block stays alive while its renderer is asked for labels.
        const std::unique_ptr<Plm::Block> block = c.make();
        const auto renderer = rendered(*block);
        for (const Expected& expected : c.labels) {
            // The optionals are compared whole, so an empty label where none is expected fails as
            // well.
            EXPECT_EQ(renderer->connectorLabel(expected.connector), expected.label)
                << renderer->caption().toStdString() << " key " << expected.connector.index;
        }
    }
}

// The type chooses which two axes the block is given, and the same two names must appear in the
// body text and on the inputs.
TEST_F(KindsTest, RotationFromAxesNamesItsAxesByType)
{
    // Indexed by the numeric value of the type, so the rows must keep the order of the
    // enumerators. Type 3, for example, is the pair y and z.
    const char* names[][2] = {{"x", "y"}, {"x", "z"}, {"y", "x"}, {"y", "z"}, {"z", "x"}, {"z", "y"}};
    for (int type = 0; type < 6; ++type) {
        auto block = Plm::BlockFuncRotationFromAxes::create();
        block->setType(static_cast<Plm::BlockFuncRotationFromAxes::EnumType>(type));
        // With both axes fed through inputs the body shows names in place of vectors: type 1 gives
        // "x{@x}" and "z{@z}".
        block->setFirstAxisExternal(true);
        block->setSecondAxisExternal(true);
        const auto renderer = rendered(*block);
        const QString a0 = QString::fromLatin1(names[type][0]);
        const QString a1 = QString::fromLatin1(names[type][1]);
        EXPECT_EQ(linesOf(*renderer), QStringList({a0 + "{@" + a0 + "}", a1 + "{@" + a1 + "}"}));
        EXPECT_EQ(renderer->connectorLabel(input(0)), a0);
        EXPECT_EQ(renderer->connectorLabel(input(1)), a1);
    }
    // A type the table does not hold reads no names, and nothing past the table.
    auto block = Plm::BlockFuncRotationFromAxes::create();
    // 9 lies past the six types of the table. The body then shows the two vectors without a name
    // before them, and the label is an empty text, not none.
    block->setType(static_cast<Plm::BlockFuncRotationFromAxes::EnumType>(9));
    const auto renderer = rendered(*block);
    EXPECT_EQ(linesOf(*renderer), QStringList({"{1; 0; 0}", "{0; 1; 0}"}));
    EXPECT_EQ(renderer->connectorLabel(input(0)), QString());
}

// Each case changes a new block in a few places and gives the whole body it must show, so lines
// that should have stayed hidden fail the comparison too.
TEST_F(KindsTest, FunctionBodyTextsFollowTheValuesAndInputs)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Plm::Block>()> make;
        QStringList lines;
    };
    const Case cases[] = {
        {"random, both inputs",
         [] {
             // Fed values are named inside the brackets. The brackets stay half-open, as the end
             // is not part of the range.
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
             // Both parts come from inputs: the axis is named in braces, the angle directly after
             // the alpha sign.
             auto b = Plm::BlockFuncRotationAxis::create();
             b->setAxisExternal(true);
             b->setAngleExternal(true);
             return b;
         },
         {"{@axis}", QString::fromUtf8("\u03B1@angle")}},
        {"random vector input",
         [] {
             // A fed length loses the bars that surround a plain one: the presets show "|1|", this
             // case "@length".
             auto b = Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2);
             b->setRadiusExternal(true);
             return b;
         },
         {"@length"}},
        {"transform",
         [] {
             // Position, rotation and scale share one line, and the rotation is written as it was
             // set, 45.
             auto b = Plm::BlockFuncTransform::create(true);
             b->setPosition(vec2(1.5f, -2.0f));
             b->setRotation(45.0f);
             b->setScale(0.5f);
             return b;
         },
         {"{1.5; -2}; 45; 0.5"}},
        {"noise, additive with inputs",
         [] {
             // Additive output is marked by a plus before the low bound. The low bound is set to
             // zero here while the high one keeps its ones, so the two lines can be told apart.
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
             // The xy part remains an input, so it is named next to the plain number for z.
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
             // The angle must stop being an input before the number given to it can show; the
             // preset of this kind shows "{@angle}". A fed length keeps its bars here, unlike in
             // the random vector.
             auto b = Plm::BlockFuncRot2Vec::create();
             b->angleProp().setExternal(false);
             b->setAngle(90.0f);
             b->lengthProp().setExternal(true);
             return b;
         },
         {QString::fromUtf8("\u03B1{90}"), "|@length|"}},
        {"angle of a vector",
         [] {
             // A plain vector is written after the alpha sign and with a comma between its
             // components, where the other faces use a semicolon. The fed form in the presets has
             // neither the sign nor the numbers, and ends in an empty second line.
             auto b = Plm::BlockFuncVec2Rot::create();
             b->inputProp().setExternal(false);
             b->setInput(vec2(1.0f, -1.0f));
             return b;
         },
         {QString::fromUtf8("\u03B1{1, -1}")}},
        {"direction of length 1.5",
         [] {
             // A length other than 1 adds a third line. The presets with no such line show the two
             // ends alone.
             auto b = Plm::BlockFuncDirection<vec3>::create();
             b->setLength(1.5f);
             return b;
         },
         {"{@from}", "{@to}", "|1.5|"}},
        {"direction with the length input",
         [] {
             // The start is a plain value and the end stays an input, so both spellings appear in
             // one body. A fed length is shown as well, whatever its value.
             auto b = Plm::BlockFuncDirection<vec2>::create();
             b->fromProp().setExternal(false);
             b->setFrom(vec2(1.0f, 2.0f));
             b->lengthProp().setExternal(true);
             return b;
         },
         {"{1; 2}", "{@to}", "|@length|"}},
        {"direction just off 1",
         [] {
             auto b = Plm::BlockFuncDirection<vec2>::create();
             // The next float above 1 is about 1.00000012. It prints as 1 with six significant
             // digits, yet the line is shown, so the length is compared with 1 exactly and not
             // within a tolerance.
             b->setLength(std::nextafter(1.0f, 2.0f));
             return b;
         },
         {"{@from}", "{@to}", "|1|"}},
        {"distribution with one input",
         [] {
             // Components are numbered from 0, so component 2 is z; fed, it is named among the
             // plain numbers of the other two.
             auto b = Plm::BlockFuncDistrib<vec3>::create();
             b->setValue(0, 1.0f);
             b->setValue(1, 2.5f);
             b->component(2).setExternal(true);
             return b;
         },
         {"{1; 2.5; @z}"}},
        {"lerp of values",
         [] {
             // With a plain interpolation value a second line appears, "i{0.25}". The start was
             // never set and shows its zeros.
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
             // The end and the interpolation stay inputs: the end is shown by its letter b, and
             // there is no second line.
             auto b = Plm::BlockFuncLerp<float>::create();
             b->fromProp().setExternal(false);
             b->setFrom(2.0f);
             return b;
         },
         {"{2} -> b"}},
        {"forces, winds and drag",
         [] {
             // The order is fixed: forces, then winds, then drag. Each list counts from 0, so
             // force 1 and wind 0 are the fed ones here and carry those numbers in their names.
             // The drag line appears because drag was set; the presets, which show none, have no
             // such line.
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
             // A fed drag is named in braces, while a plain one is written as "Air=0.5".
             auto b = std::make_unique<Plm::BlockFuncForceMove<vec3>>();
             b->dragProp().setExternal(true);
             return b;
         },
         {"F{0; 0; 0}", "{@air resist.}"}},
        {"chain of steps",
         [] {
             // The start position and rotation come first, each on its own line, then the steps by
             // number. Step 0 was left as made and shows its identity rotation. Step 1 has a fed
             // shift and shows that alone, named without an @. Step 2 shows the rotation of 0.5
             // radians about z that it was given.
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
             // The break inside the expression becomes a break between body lines.
             b->setExpression(std::string("a\n+ 1"));
             return b;
         },
         {"a", "+ 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block is a local, so it is alive for as long as linesOf renders it.
        auto block = c.make();
        EXPECT_EQ(linesOf(*block), c.lines);
    }
}

// Checks the limits of the fitting from both ends, nothing to show and far too much, and that a
// renderer fits itself again when the block's text changes.
TEST_F(KindsTest, FunctionSizesAreFittedWithinTheirBounds)
{
    // Empty texts still give one empty line: an icon and a width of 0 make 2 × 1 cells.
    auto forces = std::make_unique<Plm::BlockFuncForceMove<vec2>>();
    // Without forces, and with no wind or drag set, the body text is empty.
    forces->setNumForces(0u);
    auto renderer = rendered(*forces);
    EXPECT_EQ(linesOf(*renderer), QStringList({""}));
    EXPECT_EQ(renderer->cellsWide(), 2.0f);
    EXPECT_EQ(renderer->cellsHigh(), 1.0f);
    auto chain = Plm::BlockFuncTransform3::create();
    chain->setNumOpers(0u);
    // A new renderer replaces the old one, so this size owes nothing to the previous block.
    renderer = rendered(*chain);
    EXPECT_EQ(linesOf(*renderer), QStringList({""}));
    EXPECT_EQ(renderer->cellsWide(), 2.0f);
    EXPECT_EQ(renderer->cellsHigh(), 1.0f);
    // At most 5 cells high, however many steps; the noise always 2.
    chain->setNumOpers(20u);
    // Twenty steps stand for far more lines than five cells can hold, so the height here is the
    // limit and not the fit.
    renderer = rendered(*chain);
    EXPECT_EQ(renderer->cellsHigh(), 5.0f);
    auto noise = Plm::BlockFuncNoise::create();
    EXPECT_EQ(rendered(*noise)->cellsHigh(), 2.0f);
    // A direction is at most 2 cells high.
    auto direction = Plm::BlockFuncDirection<vec3>::create();
    // Any length but 1 adds a third line, which makes this the taller form of the face.
    direction->setLength(2.0f);
    EXPECT_EQ(rendered(*direction)->cellsHigh(), 2.0f);
    // A long value text never widens a value block past 4 cells, and the fit runs at every render.
    auto value = Plm::BlockFuncDistrib<vec3>::create();
    // Kept across both changes below, because the point is what a second and a third render() do
    // to the same renderer.
    const auto valueRenderer = rendered(*value);
    // Even at six significant digits the three numbers make a long line, about "{123456;
    // 0.000123456; -987654}", enough to reach the limit.
    value->setValue(0, 123456.0f);
    value->setValue(1, 0.000123456f);
    value->setValue(2, -987654.0f);
    valueRenderer->render();
    EXPECT_EQ(valueRenderer->cellsWide(), 4.0f);
    // Back to short text: the width has to shrink again, which it would not do if the widest size
    // so far were kept.
    value->setValue(0, 0.0f);
    value->setValue(1, 0.0f);
    value->setValue(2, 0.0f);
    valueRenderer->render();
    EXPECT_LT(valueRenderer->cellsWide(), 4.0f);
}

// These helpers give the bare text, without the braces that the block's face puts around it.
TEST_F(KindsTest, DistributionValueTextsNameTheirInputs)
{
    auto block = Plm::BlockFuncDistrib<vec3>::create();
    block->setValue(0, 1.0f);
    block->setValue(1, 2.5f);
    block->component(2).setExternal(true);
    EXPECT_EQ(Ple::Br::valueText(*block), QStringLiteral("1; 2.5; @z"));
    EXPECT_EQ(Ple::Br::componentText(*block, 2), QStringLiteral("@z"));
    // Index 3 is one past the last component of a vec3 and yields an empty text.
    EXPECT_EQ(Ple::Br::componentText(*block, 3), QString());
    auto single = Plm::BlockFuncDistrib<float>::create();
    single->setValue(0, 0.5f);
    EXPECT_EQ(Ple::Br::valueText(*single), QStringLiteral("0.5"));
    // A block with a single component names it x, like the first component of a vector.
    single->component(0).setExternal(true);
    EXPECT_EQ(Ple::Br::valueText(*single), QStringLiteral("@x"));
}

// The same blocks are changed and rendered again, so each comparison also shows which line or mark
// disappears when an option is switched back.
TEST_F(KindsTest, ParameterTextsShowNameOptionsAndInitialValue)
{
    auto velocity = Plm::BlockParamVelocity::create();
    // The marks before the name are built from the options: a star for the shared burst, then V
    // for the added velocity and R for the applied rotation inside brackets.
    velocity->setName(std::string("velocity"));
    velocity->setSharedBurst(true);
    velocity->setAddVel(true);
    velocity->setApplyRot(true);
    // The initial value has a line of its own only while it is not fed through an input.
    velocity->setInitExternal(false);
    EXPECT_EQ(linesOf(*velocity), QStringList({"*[VR]velocity", "{0; 0; 0}"}));
    velocity->setAddVel(false);
    velocity->setApplyRot(false);
    velocity->setSharedBurst(false);
    // With the options off the brackets remain, empty, and the fed initial value takes its line
    // away.
    velocity->setInitExternal(true);
    EXPECT_EQ(linesOf(*velocity), QStringList({"[]velocity"}));

    auto quatParam = std::make_unique<Plm::BlockParamUserTyped<quat>>();
    // The two escaped bytes are the UTF-8 form of é. The name is stored as bytes, so this checks
    // that the face decodes them as UTF-8.
    quatParam->setName(std::string("spin \xC3\xA9"));
    quatParam->setInitExternal(false);
    quatParam->setInit(glm::angleAxis(1.0f, vec3(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(linesOf(*quatParam),
              QStringList({QString::fromUtf8("spin \u00E9"), QString::fromUtf8("{0; 1; 0} \u03B11")}));

    auto wind = std::make_unique<Plm::BlockGlobParamTyped<vec3>>();
    wind->setName(std::string("wind"));
    // A global parameter shows its default value under its name, until the value is fed through
    // the input below.
    wind->setDefaultValue(vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(linesOf(*wind), QStringList({"wind", "{1; 0; 0}"}));
    wind->valueProp().setExternal(true);
    EXPECT_EQ(linesOf(*wind), QStringList({"wind"}));
    // Glob blocks keep three cells whatever their text.
    wind->setName(std::string(80, 'w'));
    // Eighty letters would need far more than three cells if the width were fitted to the text.
    EXPECT_EQ(rendered(*wind)->cellsWide(), 3.0f);
}

// As with the functions, the full body is compared. Most cases set a value next to the one that
// hides a line, to show when the line comes and goes.
TEST_F(KindsTest, GeneratorAndTerminatorTextsFollowTheirSettings)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Plm::Block>()> make;
        QStringList lines;
    };
    // The sign that stands before the start phase in the periodic and distance generators.
    const QString phi = QString::fromUtf8("\u03D5");
    const Case cases[] = {
        {"less with values",
         [] {
             // The lesser side is an input until it is switched off here, after which its own
             // value is shown. The greater side keeps its 1.
             auto b = Plm::BlockTermLess::create();
             b->setLesserExternal(false);
             b->setLesser(0.5f);
             return b;
         },
         {"kill if", "{0.5}", ">", "{1}"}},
        {"less with inputs",
         [] {
             // With both sides fed, each is shown by its input's name.
             auto b = Plm::BlockTermLess::create();
             b->setGreaterExternal(true);
             return b;
         },
         {"kill if", "{@less}", ">", "{@great}"}},
        {"periodic with shots",
         [] {
             // The shots line stands between the rate and the phase and appears once the limit is
             // enabled. A phase of 0 and a burst of 1 are written out here, whereas the even
             // periodic generator leaves out a burst of 1.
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
             // The time limit takes the same place as the shots line. A fed rate is named but
             // keeps its unit.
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
             // Here the bars stay around the fed distance.
             auto b = Plm::BlockGenDistance::create();
             b->distanceProp().setExternal(true);
             b->setStartPhase(0.5f);
             b->setBurst(2u);
             return b;
         },
         {"|@distance|", phi + "{0.5}", "by {2}"}},
        {"approximate rate with time",
         [] {
             // The time line comes after the rate. Each line ends in a break, hence the empty
             // string at the end.
             auto b = Plm::BlockGenApproxRate::create();
             b->setFixedTimeEnabled(true);
             b->setFixedTime(3.0f);
             return b;
         },
         {"Rate: 50%/s", "Time: 3s", ""}},
        {"approximate distance input",
         [] {
             // This family marks a fed value with a bare @ and does not name the input.
             auto b = Plm::BlockGenApproxDistance::create();
             b->distanceProp().setExternal(true);
             return b;
         },
         {"Dist.: @", ""}},
        {"even periodic, rate only",
         [] {
             // A delay of 0, a burst of 1 and a phase of 1 each hide their line, so the rate alone
             // is left.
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
             // NaN differs from 0 in any comparison, so the delay line is shown; its text is "nan"
             // followed by the unit s. The time was enabled but not set and shows the value the
             // block was made with. The phase line appears because 0 is not 1.
             auto b = Plm::BlockGenEvenPeriodic::create();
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
             // The number of keys is shown as the number of shots. A delay above 0 puts a line at
             // the top, and the fed period keeps its unit after the @. With the loop off, the last
             // line, where "Looped" would stand, is empty.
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
        // Made inside the loop, so each case starts from a new block and the settings of one
        // cannot reach the next.
        auto block = c.make();
        EXPECT_EQ(linesOf(*block), c.lines);
    }
}

} // namespace
