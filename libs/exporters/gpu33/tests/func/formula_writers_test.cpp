// The GLSL of the formula function blocks, the rotation helpers, the transform chain, noise and
// expressions, as written into one section.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Fixture for tests that write blocks of one emitter. The tests add blocks to it, call write() for
// a writer and compare the text of a section. Tests that run through a table build a fresh effect
// for each row instead.
struct FormulaWriters : Gpu33Test::WriterFixture {
    // An interpolation between constants: its output, named "lrp", "lrpa" and so on, feeds the
    // linked inputs.
    template <typename T>
    BlockFuncLerp<T>& source()
    {
        // With all three properties switched from links to constants the block needs no source of
        // its own and writes a plain line such as "_Math_lerp(0.0, 0.0, 0.0)".
        auto& lerp = add<BlockFuncLerp<T>>(emitter);
        lerp.fromProp().setExternal(false);
        lerp.toProp().setExternal(false);
        lerp.interpProp().setExternal(false);
        // Follows the switches above, so the connectors match them before a test links the block.
        lerp.updateConnectors();
        return lerp;
    }
};

TEST_F(FormulaWriters, FormulasWithTheirProperties)
{
    // One row: make adds a block to the given emitter and sets it up, and text is everything the
    // section must hold for it. The returned reference is to the block inside the emitter, which
    // must still exist when the section is written.
    struct Case {
        const char* name;
        std::function<Block&(Emitter&)> make;
        const char* text;
    };
    // Where an input expects a link and has none, the text shows "_export_error" in its place.
    // Rows use this to test a linked input without building a source block.
    const Case cases[] = {
        {"vec2rot",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncVec2Rot>(e);
             b.inputProp().setExternal(false);
             b.setInput(glm::vec2(1.0f, -2.0f));
             return b;
         },
         "\tfloat r2v = _Math_angleOfVector(vec2(1.0, -2.0));\n"},
        {"rot2vec",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncRot2Vec>(e);
             b.angleProp().setExternal(false);
             b.lengthProp().setExternal(false);
             // The angle stays in degrees in the written text; the shader converts it by
             // _Math_deg2rad. The length multiplies both the cosine and the sine, so it appears
             // twice.
             b.setAngle(30.0f);
             b.setLength(2.5f);
             return b;
         },
         "\tvec2 r2v = vec2(2.5 * cos(_Math_deg2rad(30.0)), 2.5 * sin(_Math_deg2rad(30.0)));\n"},
        {"move float",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncMove::create(EnumConnectorType::Float));
             // Only the speed becomes a constant. The position input stays unlinked, which gives
             // the "_export_error" at the start of the sum.
             b.setSpeedExternal(false);
             b.setSpeed(boost::optional<float>(3.0f));
             return b;
         },
         "\tfloat move_ = _export_error + 3.0 * _dt;\n"},
        {"move vec2",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncMove::create(EnumConnectorType::Vec2));
             b.setSpeedExternal(false);
             b.setSpeed(boost::optional<glm::vec2>(glm::vec2(1.0f, 2.0f)));
             return b;
         },
         "\tvec2 move_ = _export_error + vec2(1.0, 2.0) * _dt;\n"},
        {"move vec3 linked",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncMove::create(EnumConnectorType::Vec3));
             // Neither the position nor the speed has a source now, so "_export_error" stands for
             // both.
             b.setSpeedExternal(true);
             return b;
         },
         "\tvec3 move_ = _export_error + _export_error * _dt;\n"},
        {"conv2to3",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncConv2to3>(e);
             // Only z is a constant; the vec2 input stays unlinked and fills the first two
             // components of the result.
             b.zProp().setExternal(false);
             b.setZ(4.0f);
             return b;
         },
         "\tvec3 conv3d_ = vec3(_export_error, 4.0);\n"},
        {"transform",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncTransform::create(false));
             // The matrix is worked out at export and written as numbers. At 90 degrees and scale
             // 0.5 the first column is 0.5 * (cos, sin) and the second 0.5 * (-sin, cos). The
             // float cosine of 90 degrees is about -4.37e-08 and not zero, hence the
             // -2.1855694e-08. The position is the third argument and is not scaled.
             b.setPosition(glm::vec2(1.0f, 2.0f));
             b.setRotation(90.0f);
             b.setScale(0.5f);
             return b;
         },
         "\tvec2 trn = _Math_affine2(vec2(-2.1855694e-08, 0.5), vec2(-0.5, -2.1855694e-08), vec2(1.0, 2.0), "
         "_export_error);\n"},
        {"inverted transform", [](Emitter& e) -> Block& { return add(e, BlockFuncTransform::create(true)); },
         "\tvec2 trn = _Math_affine2(vec2(1.0, -0.0), vec2(0.0, 1.0), vec2(-0.0, -0.0), _export_error);\n"},
        // No inverse without scale: the zero matrix, as the runtime's.
        {"inverted transform without scale",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncTransform::create(true));
             b.setPosition(glm::vec2(1.0f, 2.0f));
             // Scale 0 would need a division by zero to invert. The translation becomes zero as
             // well, although the position is (1, 2).
             b.setScale(0.0f);
             return b;
         },
         "\tvec2 trn = _Math_affine2(vec2(0.0, 0.0), vec2(0.0, 0.0), vec2(0.0, 0.0), _export_error);\n"},
        {"distrib float",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncDistrib<float>>(e);
             b.component(0).setExternal(false);
             b.setValue(0, 0.25f);
             return b;
         },
         "\tfloat value = 0.25;\n"},
        {"distrib vec2, y linked",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncDistrib<glm::vec2>>(e);
             b.component(0).setExternal(false);
             b.setValue(0, 1.0f);
             // A constant and an unlinked input in one vector: x is written as 1.0 and y as
             // "_export_error".
             b.component(1).setExternal(true);
             b.updateConnectors();
             return b;
         },
         "\tvec2 value = vec2(1.0, _export_error);\n"},
        {"distrib vec3",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncDistrib<glm::vec3>>(e);
             // Sets the components to 1, 2 and 3, so that a changed order would show in the text.
             for (unsigned int i = 0; i < 3; ++i) {
                 b.component(i).setExternal(false);
                 b.setValue(i, static_cast<float>(i) + 1.0f);
             }
             return b;
         },
         "\tvec3 value = vec3(1.0, 2.0, 3.0);\n"},
        {"axes", [](Emitter& e) -> Block& { return add<BlockFuncAxisFromRotation>(e); },
         "\tvec3 axes_x, axes_y, axes_z;\n"
         "\t_Math_quat2axes(axes_x, axes_y, axes_z, _export_error);\n"},
        {"rotation axis",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncRotationAxis>(e);
             b.setAxisExternal(false);
             b.setAngleExternal(false);
             // The axis has length 2 and is written as it is, and so is the angle in degrees; the
             // text holds no step that normalizes or converts them before _Math_axisAngle.
             b.setAxis(glm::vec3(0.0f, 0.0f, 2.0f));
             b.setAngle(45.0f);
             return b;
         },
         "\tvec4 rotaxis = _Math_axisAngle(vec3(0.0, 0.0, 2.0), 45.0);\n"},
        {"random",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncRandom>(e);
             b.startProp().setExternal(false);
             b.endProp().setExternal(false);
             // The text is start + random * (end - start). With a random value of 0.5 that is -1 +
             // 0.5 * 3 = 0.5. The negative start also shows that the blank in "2.0 - -1.0" is
             // kept; without it GLSL would read "--" as a decrement.
             b.setStart(-1.0f);
             b.setEnd(2.0f);
             return b;
         },
         "\tfloat rnd_ = -1.0 + RandomTauss88_genFloat() * (2.0 - -1.0);\n"},
        {"random vec3",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncRandomVec::create(EnumVectorTypes::Vec3));
             b.setRadiusExternal(false);
             b.setRadius(5.0f);
             return b;
         },
         "\tvec3 randvec_ = _Math_randv3(5.0);\n"},
        {"random vec2 linked",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncRandomVec::create(EnumVectorTypes::Vec2));
             // The same block kind with its radius unlinked, so the argument becomes
             // "_export_error" and the vec2 helper is called.
             b.setRadiusExternal(true);
             return b;
         },
         "\tvec2 randvec_ = _Math_randv2(_export_error);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are made unique within an effect, so a shared one could turn a second "move_" into
        // another name. A fresh effect gives each row its plain name.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        // The block is set up completely before the effect is compiled on the next line.
        const Block& block = c.make(e);
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        // Only the listed block is written, so the comparison covers its lines and nothing else of
        // the effect.
        EXPECT_EQ(section(compiled.writer(), Section::Init, {&block}), c.text);
    }
}

// Ours: the render shader, where vertices are constructed, has no step time.
TEST_F(FormulaWriters, MoveTakesTheStepExceptInTheConstruction)
{
    auto& block = add(emitter, BlockFuncMove::create(EnumConnectorType::Float));
    block.setSpeedExternal(false);
    block.setSpeed(boost::optional<float>(3.0f));
    EmitterExportWriter& writer = write();
    // The three sections must give the very same line, with "_dt" as the step.
    for (const Section kind : {Section::Generate, Section::Init, Section::Update}) {
        EXPECT_EQ(section(writer, kind, {&block}), "\tfloat move_ = _export_error + 3.0 * _dt;\n");
    }
    // The step is written as 0.0, so the sum adds 3.0 * 0.0 and leaves the position unchanged.
    EXPECT_EQ(section(writer, Section::Construction, {&block}), "\tfloat move_ = _export_error + 3.0 * 0.0;\n");
}

// Linked properties read their sources; the outputs go to the readers by name.
TEST_F(FormulaWriters, LinkedInputsAndOutputs)
{
    auto& angle = source<float>();
    // Added second, so its output is "lrpa" while the angle's is "lrp". The expected line has lrpa
    // as the factor and lrp inside the cosine and sine, so swapped links would show.
    auto& length = source<float>();
    auto& block = add<BlockFuncRot2Vec>(emitter);
    block.angleProp().setExternal(true);
    block.lengthProp().setExternal(true);
    // The properties become links first, then the connectors are brought up to date, and only then
    // are the sources connected.
    block.updateConnectors();
    emitter.connectBlocks(angle, BlockFuncLerp<float>::OutputKey, block, BlockFuncRot2Vec::AngleKey);
    emitter.connectBlocks(length, BlockFuncLerp<float>::OutputKey, block, BlockFuncRot2Vec::LengthKey);
    // Its z is left alone and comes out as the constant 0.0 in "vec3(r2v, 0.0)".
    auto& conv = add<BlockFuncConv2to3>(emitter);
    emitter.connectBlocks(block, BlockFuncRot2Vec::OutputKey, conv, BlockFuncConv2to3::InputKey);
    // A reader of the last output, which writes "_c = conv3d_" and so shows the name under which
    // the value is passed on.
    const auto& user = consumer<glm::vec3>(conv, BlockFuncConv2to3::OutputKey);
    EmitterExportWriter& writer = write();
    // The blocks are written in the order of this list. Sources stand before their readers,
    // because GLSL needs a variable declared before it is used.
    EXPECT_EQ(section(writer, Section::Init, {&angle, &length, &block, &conv, &user}),
              "\tfloat lrp = _Math_lerp(0.0, 0.0, 0.0);\n"
              "\tfloat lrpa = _Math_lerp(0.0, 0.0, 0.0);\n"
              "\tvec2 r2v = vec2(lrpa * cos(_Math_deg2rad(lrp)), lrpa * sin(_Math_deg2rad(lrp)));\n"
              "\tvec3 conv3d_ = vec3(r2v, 0.0);\n"
              "\t_c = conv3d_;\n");
}

TEST_F(FormulaWriters, TwoBlocksOfOneKindGetTheirOwnNames)
{
    auto& first = add<BlockFuncAxisFromRotation>(emitter);
    // The second block's base name becomes "axesa". The letter goes before the "_x", "_y" and "_z"
    // endings, so the three outputs of a block keep a common start.
    auto& second = add<BlockFuncAxisFromRotation>(emitter);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Update, {&first, &second}),
              "\tvec3 axes_x, axes_y, axes_z;\n"
              "\t_Math_quat2axes(axes_x, axes_y, axes_z, _export_error);\n"
              "\tvec3 axesa_x, axesa_y, axesa_z;\n"
              "\t_Math_quat2axes(axesa_x, axesa_y, axesa_z, _export_error);\n");
}

TEST_F(FormulaWriters, RotationFromAxesByType)
{
    // The axis names that take the first, second and third axis, and the operands of the two
    // cross products.
    struct Case {
        // The type names the axis taken as given and the axis that only guides the result; third
        // is the one left over. swapped is set where the order first, second, third runs against
        // x, y, z, as in XZ, YX and ZY.
        BlockFuncRotationFromAxes::EnumType type;
        const char* first;
        const char* second;
        const char* third;
        bool swapped;
    };
    using T = BlockFuncRotationFromAxes::EnumType;
    const Case cases[] = {
        {T::XY, "x", "y", "z", false}, {T::XZ, "x", "z", "y", true},  {T::YX, "y", "x", "z", true},
        {T::YZ, "y", "z", "x", false}, {T::ZX, "z", "x", "y", false}, {T::ZY, "z", "y", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        auto& block = add<BlockFuncRotationFromAxes>(e);
        block.setType(c.type);
        // The first axis is a constant and the second an unlinked input, so each can be recognized
        // in the text: the vector (1, 0, 0) and "_export_error".
        block.setFirstAxisExternal(false);
        block.setFirstAxis(glm::vec3(1.0f, 0.0f, 0.0f));
        block.setSecondAxisExternal(true);
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        const std::string n1 = std::string("rotaxes_") + c.first;
        const std::string n2 = std::string("rotaxes_") + c.second;
        const std::string n3 = std::string("rotaxes_") + c.third;
        // The operand order keeps the axes right-handed. For XY, z = x cross y and then y = z
        // cross x. For XZ the third axis is y = z cross x, and then z = x cross y; both products
        // have their operands exchanged.
        const std::string cross1 = c.swapped ? "_export_error, " + n1 : n1 + ", _export_error";
        const std::string cross2 = c.swapped ? n1 + ", " + n3 : n3 + ", " + n1;
        // The given second axis is used only in the first product. It is then computed again from
        // the other two, so it ends up perpendicular to the first even when the input was not. The
        // first and third axes are normalized, so the second needs no step of its own. The final
        // call takes x, y and z in that order, whatever the type.
        EXPECT_EQ(section(compiled.writer(), Section::Update, {&block}),
                  "\tvec3 " + n1
                      + " = _Math_normalize(vec3(1.0, 0.0, 0.0));\n"
                        "\tvec3 "
                      + n3 + " = _Math_cross(" + cross1
                      + ");\n"
                        "\t"
                      + n3 + " = _Math_normalize(" + n3
                      + ");\n"
                        "\tvec3 "
                      + n2 + " = _Math_cross(" + cross2
                      + ");\n"
                        "\tvec4 rotaxes = _Math_axes2quat(rotaxes_x, rotaxes_y, rotaxes_z);\n");
    }
}

// Adds a chain with one operation per entry of types, in the same order. An empty list gives a
// chain without operations.
BlockFuncTransform3& transformChain(Emitter& emitter, const std::vector<BlockFuncTransform3::EnumOperType>& types)
{
    auto& block = add<BlockFuncTransform3>(emitter);
    // The number of operations is set first, because the loop then sets the type of each by its
    // index.
    block.setNumOpers(static_cast<unsigned int>(types.size()));
    for (unsigned int i = 0; i < types.size(); ++i) {
        block.setOperType(i, types[i]);
    }
    return block;
}

TEST_F(FormulaWriters, TransformChainIsWrittenOnceAtItsFirstStep)
{
    using O = BlockFuncTransform3::EnumOperType;
    auto& block = transformChain(emitter, {O::Shift, O::Rotation, O::Shift});
    block.setStartPos(glm::vec3(1.0f, 2.0f, 3.0f));
    block.setOperShift(0, glm::vec3(0.0f, 1.0f, 0.0f));
    // The glm constructor takes w first, so this is w = 0 and x = 1. The shader keeps w last,
    // which is why the text has vec4(1.0, 0.0, 0.0, 0.0) here and vec4(0.0, 0.0, 0.0, 1.0) for the
    // start rotation, which turns nothing.
    block.setOperRotation(1, glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    block.setOperShiftExternal(2, true);
    const auto& shift = source<glm::vec3>();
    // The connector keys of the operations follow one another from FirstOperKey, so adding 2
    // reaches the third operation, the one made external above.
    emitter.connectBlocks(shift, BlockFuncLerp<glm::vec3>::OutputKey, block, BlockFuncTransform3::FirstOperKey + 2);
    const auto& position = consumer<glm::vec3>(block, BlockFuncTransform3::PositionKey, "p");
    const auto& rotation = consumer<glm::quat>(block, BlockFuncTransform3::RotationKey, "q");
    EmitterExportWriter& writer = write();
    // The form with a function is used because the chain is written with several operation
    // numbers, which a plain list of blocks does not express.
    const std::string text = section(writer, Section::Init, [&](std::ostream&) {
        shift.writeExport(writer, 0);
        // As the compile lists the chain: one operation per step.
        for (unsigned int step = 10; step < 13; ++step) {
            block.writeExport(writer, step);
        }
        position.writeExport(writer, 0);
        rotation.writeExport(writer, 0);
    });
    // The first shift uses the start position and start rotation. The rotation multiplies the
    // start rotation. The last shift takes the position from trn3op0 and the rotation from
    // trn3op1. The outputs differ in their source: the position comes from the last shift, the
    // rotation from the last rotation, one step earlier.
    EXPECT_EQ(text, "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n"
                    "\tvec3 trn3op0 = _Math_transfer(vec3(1.0, 2.0, 3.0), vec4(0.0, 0.0, 0.0, 1.0), "
                    "vec3(0.0, 1.0, 0.0));\n"
                    "\tvec4 trn3op1 = _Math_mulq(vec4(0.0, 0.0, 0.0, 1.0), vec4(1.0, 0.0, 0.0, 0.0));\n"
                    "\tvec3 trn3op2 = _Math_transfer(trn3op0, trn3op1, lrp);\n"
                    "\t_p = trn3op2;\n"
                    "\t_q = trn3op1;\n");
}

// Ours: a chain without steps passes its start values through, as the binary effect does.
TEST_F(FormulaWriters, TransformChainWithoutStepsPassesItsStartThrough)
{
    auto& block = transformChain(emitter, {});
    block.setStartPos(glm::vec3(1.0f, 2.0f, 3.0f));
    const auto& position = consumer<glm::vec3>(block, BlockFuncTransform3::PositionKey, "p");
    const auto& rotation = consumer<glm::quat>(block, BlockFuncTransform3::RotationKey, "q");
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Init, [&](std::ostream&) {
        // These two calls add no text of their own. The consumers get the start values written
        // directly into their lines, so no variable is declared for the chain.
        block.writeExport(writer, BlockFuncTransform3::PositionStoreOperation);
        block.writeExport(writer, BlockFuncTransform3::RotationStoreOperation);
        position.writeExport(writer, 0);
        rotation.writeExport(writer, 0);
    });
    EXPECT_EQ(text, "\t_p = vec3(1.0, 2.0, 3.0);\n"
                    "\t_q = vec4(0.0, 0.0, 0.0, 1.0);\n");
}

TEST_F(FormulaWriters, NoiseSamplesTheTurbulenceAtTheMovingPosition)
{
    auto& position = source<glm::vec3>();
    auto& noise = add<BlockFuncNoise>(emitter);
    emitter.connectBlocks(position, BlockFuncLerp<glm::vec3>::OutputKey, noise, BlockFuncNoise::InputKey);
    noise.setAnimation(glm::vec3(0.0f, 1.0f, 0.0f));
    noise.setOutputLow(glm::vec3(-1.0f, 0.0f, 0.5f));
    // The text holds the low value and the width of the range, high - low: (1 - -1, 2 - 0, 0.75 -
    // 0.5) = (2, 2, 0.25). A different width for z shows that the components are not mixed up.
    noise.setOutputHigh(glm::vec3(1.0f, 2.0f, 0.75f));
    // The smoothness divides the position, so a larger value makes the lookup move more slowly
    // through the noise texture.
    noise.setSmoothness(100.0f);
    noise.setOutputScale(2.0f);
    // Gives the noise output a reader. The reader is not among the blocks written below, so it has
    // no line in the expected text.
    consumer<glm::vec3>(noise, BlockFuncNoise::OutputKey);
    EmitterExportWriter& writer = write();
    // The layout pass asks for the system time.
    EXPECT_TRUE(compiled->builder->usesSystemTime());
    const std::string lerp = "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n";
    // A sample s becomes (s * width + low) * scale. For s = 0.5 in each component that is (0, 2,
    // 1.25): x is (0.5 * 2 - 1) * 2 and z is (0.5 * 0.25 + 0.5) * 2.
    const std::string sampled = "\tvec3 noise = (texture(uniTurbulenceTexture, noise_a).xyz * vec3(2.0, 2.0, 0.25)"
                                " + vec3(-1.0, 0.0, 0.5)) * 2.0;\n";
    // The update takes the frame's whole step from the system time, so the animation uses the time
    // at the start of the step. The position moves by animation * time before it is divided by the
    // smoothness.
    EXPECT_EQ(section(writer, Section::Update, {&position, &noise}),
              lerp + "\tfloat systemTime = uniSystemTime - uniDt;\n"
                  + "\tvec3 noise_m = lrp + vec3(0.0, 1.0, 0.0) * systemTime;\n"
                  + "\tvec3 noise_a = noise_m / 100.0;\n" + sampled);
    // Born during the frame: the time of the particle's birth.
    EXPECT_EQ(section(writer, Section::Init, {&position, &noise}),
              lerp + "\tfloat systemTime = uniSystemTime - _dt;\n"
                  + "\tvec3 noise_m = lrp + vec3(0.0, 1.0, 0.0) * systemTime;\n"
                  + "\tvec3 noise_a = noise_m / 100.0;\n" + sampled);
    // The block is changed after the writer was made, and the same writer then gives the new text:
    // the properties are read when a section is written.
    noise.setAdditive(true);
    noise.smoothnessProp().setExternal(true);
    // Smoothness and scale now expect links that do not exist, so "_export_error" replaces the
    // 100.0 and the 2.0, while the position keeps its link to "lrp".
    noise.outputScaleProp().setExternal(true);
    noise.updateConnectors();
    // Additive: the animated position is added, as the runtime adds it.
    EXPECT_EQ(section(writer, Section::Update, {&position, &noise}),
              lerp + "\tfloat systemTime = uniSystemTime - uniDt;\n"
                  + "\tvec3 noise_m = lrp + vec3(0.0, 1.0, 0.0) * systemTime;\n"
                  + "\tvec3 noise_a = noise_m / _export_error;\n"
                  + "\tvec3 noise = (texture(uniTurbulenceTexture, noise_a).xyz * vec3(2.0, 2.0, 0.25)"
                  + " + vec3(-1.0, 0.0, 0.5)) * _export_error;\n" + "\tnoise += noise_m;\n");
}

// Adds an expression block with the given inputs and formula. The inputs are set up before the
// formula, because the formula's type depends on theirs: "v * dt" is a vec3 only once v is known
// to be one.
BlockFuncExpression& expression(Emitter& emitter, const std::string& text,
                                const std::vector<std::pair<std::string, EnumConnectorType>>& inputs)
{
    auto& block = add<BlockFuncExpression>(emitter);
    // The count comes first, since the loop sets each input's name and type by its index.
    block.setNumInputs(static_cast<unsigned int>(inputs.size()));
    for (unsigned int i = 0; i < inputs.size(); ++i) {
        block.setInputName(i, inputs[i].first);
        block.setInputType(i, inputs[i].second);
    }
    // The output takes the formula's type.
    block.setExpression(text);
    return block;
}

// The formulas name the frame's time step "dt": it is the step in the update and nothing elsewhere.
TEST_F(FormulaWriters, ExpressionsReadTheirInputsAndTheTimeStep)
{
    auto& speed = source<glm::vec3>();
    // The formula spells the step both as "dt" and as "_dt"; the two halves of the expected line
    // are the same, so both names must mean the step.
    auto& block = expression(emitter, "v * dt + v * _dt", {{"v", EnumConnectorType::Vec3}});
    // Key 1 is the connector of the input with index 0: the text shows "lrp" wherever the formula
    // has v.
    emitter.connectBlocks(speed, BlockFuncLerp<glm::vec3>::OutputKey, block, 1);
    EmitterExportWriter& writer = write();
    const std::string lerp = "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n";
    EXPECT_EQ(section(writer, Section::Update, {&speed, &block}),
              lerp + "\tvec3 expr_ = ((lrp * _dt) + (lrp * _dt));\n");
    // This differs from the move block, which has "_dt" in Generate and Init as well and 0.0 only
    // in Construction. The two kinds of block must therefore not be given one common rule for the
    // step.
    for (const Section kind : {Section::Generate, Section::Init, Section::Construction}) {
        EXPECT_EQ(section(writer, kind, {&speed, &block}), lerp + "\tvec3 expr_ = ((lrp * 0.0) + (lrp * 0.0));\n");
    }
}

TEST_F(FormulaWriters, ExpressionDeclaresItsValueType)
{
    // One formula for each of the three types, built from constants alone. The declaration must
    // follow the type of the formula, and whole numbers must be written with ".0".
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2", "\tfloat expr_ = (1.0 + 2.0);\n"},
        {"vec2(1, 2)", "\tvec2 expr_ = vec2(1.0, 2.0);\n"},
        {"vec3(1, 2, 3)", "\tvec3 expr_ = vec3(1.0, 2.0, 3.0);\n"},
    };
    for (const auto& [formula, text] : cases) {
        // As a fresh effect holds a single expression block, the variable keeps the name "expr_"
        // in each case.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        // With an empty input list the loop over inputs does not run, and a formula without names
        // still converts.
        const auto& block = expression(e, formula, {});
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EXPECT_EQ(section(compiled.writer(), Section::Update, {&block}), text) << formula;
    }
}

} // namespace
