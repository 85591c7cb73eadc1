// The GLSL the function blocks write: the typed blocks, then the formulas, rotations, transforms,
// noise and expressions, then the baked lookups of areas, curves and paths.
//
// Sections and their suites:
//   1. Typed function blocks                       FuncWriters
//   2. Formulas, rotations, noise and expressions  FormulaWriters
//   3. Baked lookups: areas, curves and paths      LookupWriters

#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/library/library_bodies.h"
#include "exporters/gpu33/testing/func_effects.h"
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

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

#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace {

// ---- Typed function blocks ----
// The GLSL of the typed function blocks: interpolation, direction, vector split, force move.

namespace FuncWriterTests {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Tests in this suite add blocks to the fixture's emitter, link them, call write() and then
// compare the text that section() gives for the listed blocks. The order of that list matters: a
// block's output can be read by name only after the block has been written in the same section, so
// sources are listed before their readers.
struct FuncWriters : Gpu33Test::WriterFixture {
    // Adds an interpolation whose three inputs are plain values, so each one is written as a
    // literal. The properties are set before the block moves into the emitter, so no connector
    // update follows here; source() in the formula suite changes them afterwards and calls
    // updateConnectors(). The returned reference points to the block the emitter now holds.
    template <typename T>
    BlockFuncLerp<T>& lerp(const T& from, const T& to, float interp)
    {
        auto block = BlockFuncLerp<T>::create();
        block->fromProp().setExternal(false);
        block->toProp().setExternal(false);
        block->interpProp().setExternal(false);
        block->setFrom(from);
        block->setTo(to);
        block->setInterp(interp);
        return add(emitter, std::move(block));
    }

    // Position and velocity stay linked inputs with nothing connected, so they are written as
    // _export_error unless a test links them. The number of target velocities is left at its
    // default.
    template <typename T>
    BlockFuncForceMove<T>& forceMove(unsigned int forces, float drag)
    {
        auto block = BlockFuncForceMove<T>::create();
        block->setNumForces(forces);
        block->setDrag(drag);
        return add(emitter, std::move(block));
    }
};

// Both blocks want the name lrp. The first one written gets it bare and the next gets a letter
// appended, lrpa, because both are declared in the same scope of the shader.
TEST_F(FuncWriters, LerpMixesItsValues)
{
    const auto& block = lerp<float>(1.0f, 2.0f, 0.25f);
    const auto& second = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f, 2.0f), 0.5f);
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update, {&block, &second});
    EXPECT_EQ(text, "\tfloat lrp = _Math_lerp(1.0, 2.0, 0.25);\n"
                    "\tvec2 lrpa = _Math_lerp(vec2(0.0, 0.0), vec2(1.0, 2.0), 0.5);\n");
}

TEST_F(FuncWriters, LerpReadsItsLinkedInputsAndUnlinkedOnesReadAsErrors)
{
    // The three blocks form a chain: source feeds the "to" input of block, and block feeds the
    // "from" input of reader. In the middle line only the linked argument has a name, lrp; "from"
    // and the interpolation factor have no source and are written as _export_error.
    const auto& source = lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(1.0f), 0.5f);
    const auto& block = add<BlockFuncLerp<glm::vec3>>(emitter); // all external
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec3>::OutputKey, block, BlockFuncLerp<glm::vec3>::ToKey);
    // Read by another interpolation; none of them is compiled, so the emitter is.
    auto readerBlock = BlockFuncLerp<glm::vec3>::create();
    readerBlock->toProp().setExternal(false);
    readerBlock->interpProp().setExternal(false);
    readerBlock->setTo(glm::vec3(1.0f));
    readerBlock->setInterp(0.5f);
    const auto& reader = add(emitter, std::move(readerBlock));
    emitter.connectBlocks(block, BlockFuncLerp<glm::vec3>::OutputKey, reader, BlockFuncLerp<glm::vec3>::FromKey);
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Init, {&source, &block, &reader});
    EXPECT_EQ(text, "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(1.0, 1.0, 1.0), 0.5);\n"
                    "\tvec3 lrpa = _Math_lerp(_export_error, lrp, _export_error);\n"
                    "\tvec3 lrpb = _Math_lerp(lrpa, vec3(1.0, 1.0, 1.0), 0.5);\n");
}

TEST_F(FuncWriters, SameTextInEverySectionAndNoneInTheLayout)
{
    const auto& block = lerp<float>(0.0f, 1.0f, 0.5f);
    consumer<float>(block, BlockFuncLerp<float>::OutputKey); // compiled: written in the layout pass
    EmitterExportWriter& writer = write();
    // One writer serves all four sections, and the block must be called lrp in each of them. A
    // name that was handed out anew for every section would turn into lrpa in the second pass.
    for (const Section kind : {Section::Generate, Section::Init, Section::Update, Section::Construction}) {
        EXPECT_EQ(section(writer, kind, {&block}), "\tfloat lrp = _Math_lerp(0.0, 1.0, 0.5);\n");
    }
}

TEST_F(FuncWriters, DirectionGoesThroughTheLibrary)
{
    // The "from" value is not set, so the expected zero vector is the property's default. The
    // length of 2.0 is passed on as the last argument; the text itself does no normalizing or
    // scaling.
    auto direction = BlockFuncDirection<glm::vec3>::create();
    direction->fromProp().setExternal(false);
    direction->toProp().setExternal(false);
    direction->lengthProp().setExternal(false);
    direction->setTo(glm::vec3(1.0f, 0.0f, 0.0f));
    direction->setLength(2.0f);
    const auto& block = add(emitter, std::move(direction));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Update, {&block}),
              "\tvec3 dir = _Math_direction(vec3(0.0, 0.0, 0.0), vec3(1.0, 0.0, 0.0), 2.0);\n");
}

// Only the third output has a reader, so split_z is declared and there is no split_x or split_y.
// In the update the reader does not take split_z: it hands its stored value _c to the shader
// output vsoutc. The link alone is what makes the component appear.
TEST_F(FuncWriters, SplitWritesTheLinkedComponentsOnly)
{
    const auto& source = lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(1.0f), 0.5f);
    const auto& split = add<BlockFuncSplitVec<glm::vec3>>(emitter);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec3>::OutputKey, split, BlockFuncSplitVec<glm::vec3>::InputKey);
    const auto& user = consumer<float>(split, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + 2);
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update, {&source, &split, &user});
    EXPECT_EQ(text, "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(1.0, 1.0, 1.0), 0.5);\n"
                    "\tfloat split_z = lrp.z;\n"
                    "\tvsoutc = _c;\n");
    // The attribute's plain name is the stem of both names in the text above: _c for the stored
    // value and vsoutc for the output.
    EXPECT_EQ(writer.attributeOfBlock(user.id())->name, "c");
}

TEST_F(FuncWriters, SplitOfAVec2WritesXAndY)
{
    const auto& split = add<BlockFuncSplitVec<glm::vec2>>(emitter);
    consumer<float>(split, BlockFuncSplitVec<glm::vec2>::FirstOutputKey, "x");
    consumer<float>(split, BlockFuncSplitVec<glm::vec2>::FirstOutputKey + 1, "y");
    // This source is linked to the split but left out of the section below. Its name has therefore
    // not been published there, and the split reads _export_error.x and _export_error.y although
    // the link exists. Adding the source to the list would change the expected text.
    const auto& source = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f), 0.5f);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, split, BlockFuncSplitVec<glm::vec2>::InputKey);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&split}), "\tfloat split_x = _export_error.x;\n"
                                                        "\tfloat split_y = _export_error.y;\n");
}

// The step time is "_dt", except in the render shader, where vertices are constructed and which
// has none (ours).
TEST_F(FuncWriters, ForceMoveWithoutForcesAndDrag)
{
    // The sums fmove_fs and fmove_vs are declared even when nothing is added to them, because the
    // library call takes them as arguments in every case. The two outputs are declared without a
    // value, since the call fills them.
    const auto& block = forceMove<glm::vec3>(0, 0.0f);
    EmitterExportWriter& writer = write();
    // Each pair holds a section and the step argument expected in it. Everything else in the text
    // has to be the same in both.
    const std::pair<Section, std::string> cases[] = {{Section::Update, "_dt"}, {Section::Construction, "0.0"}};
    for (const auto& [kind, step] : cases) {
        EXPECT_EQ(section(writer, kind, {&block}), "\tvec3 fmove_fs = vec3(0.0, 0.0, 0.0);\n"
                                                   "\tvec3 fmove_vs = vec3(0.0, 0.0, 0.0);\n"
                                                   "\tvec3 fmove_v;\n"
                                                   "\tvec3 fmove_p;\n"
                                                   "\t_Math_forceMove(_export_error, _export_error, fmove_fs, "
                                                   "fmove_vs, 0.0, "
                                                       + step + ", fmove_p, fmove_v);\n");
    }
}

// Each force becomes its own += line, in index order, so a linked force could be mixed with
// literal ones. Both outputs have readers, which in the init section store fmove_p and fmove_v
// under their attribute names. The drag is not set and arrives in the call as 0.0.
TEST_F(FuncWriters, ForceMoveSumsItsForcesAndPublishesBothOutputs)
{
    auto move = BlockFuncForceMove<glm::vec2>::create();
    // The count comes first because the two setForce() calls below address the forces by index, 0
    // and 1.
    move->setNumForces(2u);
    move->setForce(0, glm::vec2(1.0f, 0.0f));
    move->setForce(1, glm::vec2(0.0f, -9.5f));
    const auto& block = add(emitter, std::move(move));
    const auto& position = consumer<glm::vec2>(block, BlockFuncForceMove<glm::vec2>::MovedPositionKey, "p");
    const auto& velocity = consumer<glm::vec2>(block, BlockFuncForceMove<glm::vec2>::NewVelocityKey, "v");
    const auto& source = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f), 0.5f);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, block,
                          BlockFuncForceMove<glm::vec2>::PositionKey);
    // Position and velocity share one source. It is written once, and its name lrp simply appears
    // twice in the argument list.
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, block,
                          BlockFuncForceMove<glm::vec2>::VelocityKey);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&source, &block, &position, &velocity}),
              "\tvec2 lrp = _Math_lerp(vec2(0.0, 0.0), vec2(1.0, 1.0), 0.5);\n"
              "\tvec2 fmove_fs = vec2(0.0, 0.0);\n"
              "\tfmove_fs += vec2(1.0, 0.0);\n"
              "\tfmove_fs += vec2(0.0, -9.5);\n"
              "\tvec2 fmove_vs = vec2(0.0, 0.0);\n"
              "\tvec2 fmove_v;\n"
              "\tvec2 fmove_p;\n"
              "\t_Math_forceMove(lrp, lrp, fmove_fs, fmove_vs, 0.0, _dt, fmove_p, fmove_v);\n"
              "\t_p = fmove_p;\n"
              "\t_v = fmove_v;\n");
}

// The integration of the library, with the target velocities and the drag.
const char* const DragMove = "\tvec3 fmove_v;\n"
                             "\tvec3 fmove_p;\n"
                             "\t_Math_forceMove(_export_error, _export_error, fmove_fs, fmove_vs, 0.5, _dt, fmove_p, "
                             "fmove_v);\n";

TEST_F(FuncWriters, ForceMoveWithDragIntegratesInTheLibrary)
{
    auto move = BlockFuncForceMove<glm::vec3>::create();
    // With the forces set to zero, fmove_fs gets no += line, and the one target velocity is the
    // only sum in the text. That velocity is written because the drag of 0.5 counts;
    // WhatCountsAsDrag shows the limit.
    move->setNumForces(0u);
    move->setNumVels(1u);
    move->setVel(0, glm::vec3(1.0f, 2.0f, 3.0f));
    move->setDrag(0.5f);
    const auto& block = add(emitter, std::move(move));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Update, {&block}), std::string("\tvec3 fmove_fs = vec3(0.0, 0.0, 0.0);\n"
                                                                      "\tvec3 fmove_vs = vec3(0.0, 0.0, 0.0);\n"
                                                                      "\tfmove_vs += vec3(1.0, 2.0, 3.0);\n")
                                                              + DragMove);
}

// A literal drag counts only above the smallest normal float, about 1.18e-38. That value itself, a
// denormal, zero and a negative number are all written as 0.0, and the target velocities are
// dropped with them. 1e-30 is tiny but lies above the limit, so it is kept. A linked drag counts
// whatever its stored value is, because the real one is known only when the shader runs.
TEST_F(FuncWriters, WhatCountsAsDrag)
{
    struct Case {
        float drag;
        bool external;
        // True where the drag is expected to count: the call then does not pass the literal 0.0,
        // and the target velocities are summed.
        bool loop;
    };
    const Case cases[] = {
        {0.0f, false, false},
        {-1.0f, false, false},
        {std::numeric_limits<float>::denorm_min(), false, false},
        {std::numeric_limits<float>::min(), false, false},
        {1e-30f, false, true},
        // Whatever arrives at run time.
        {0.0f, true, true},
    };
    // Each pass adds one more block to the same emitter and calls write() again. Only the newest
    // block is written into the section, so it is called plain fmove each time, and the searches
    // below depend on that name.
    for (const Case& c : cases) {
        auto move = BlockFuncForceMove<glm::vec3>::create();
        move->setNumVels(2u); // written only with drag
        move->setDrag(c.drag);
        move->dragProp().setExternal(c.external);
        const auto& block = add(emitter, std::move(move));
        EmitterExportWriter& writer = write();
        const std::string text = section(writer, Section::Update, {&block});
        EXPECT_EQ(text.find(", 0.0, _dt, fmove_p, fmove_v);") == std::string::npos, c.loop) << c.drag << text;
        // The two velocities are left at their zero default, yet with drag they are still written
        // as += lines. Zero terms are not folded away, which is what lets this search tell the two
        // outcomes apart.
        EXPECT_EQ(text.find("fmove_vs += vec3(0.0, 0.0, 0.0);") != std::string::npos, c.loop) << c.drag << text;
    }
}

TEST_F(FuncWriters, ForceMoveTextCompiles)
{
    // Position and velocity from interpolations, one force, one wind and a drag.
    const char* types[] = {"vec2", "vec3"};
    for (const char* type : types) {
        // A new effect for each type keeps the names at lrp and fmove in both passes. The shader
        // around the text refers to fmove_p and fmove_v, so a suffix would break it.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        std::string text;
        // The argument only carries the type: decltype turns it into T and its value is not used.
        // That way one body builds both the vec2 and the vec3 version of the effect.
        const auto writeMove = [&](auto zero) {
            using T = decltype(zero);
            auto from = BlockFuncLerp<T>::create();
            from->fromProp().setExternal(false);
            from->toProp().setExternal(false);
            from->interpProp().setExternal(false);
            const auto& source = add(e, std::move(from));
            auto move = BlockFuncForceMove<T>::create();
            move->setNumVels(1u);
            move->setDrag(2.0f);
            const auto& block = add(e, std::move(move));
            e.connectBlocks(source, BlockFuncLerp<T>::OutputKey, block, BlockFuncForceMove<T>::PositionKey);
            e.connectBlocks(source, BlockFuncLerp<T>::OutputKey, block, BlockFuncForceMove<T>::VelocityKey);
            // The writer belongs to this object, which ends with the lambda. The section is
            // therefore copied out into the outer string before that happens.
            const Gpu33Test::CompiledEffect compiled(fresh.effect());
            text = section(compiled.writer(), Section::Update, {&source, &block});
        };
        // T has to be known at compile time while the type name comes from a run-time loop, so the
        // name is mapped to a typed call here.
        if (std::string(type) == "vec2") {
            writeMove(glm::vec2(0.0f));
        } else {
            writeMove(glm::vec3(0.0f));
        }
        // The interpolations call the library's _Math_lerp.
        const std::string shader = std::string("precision highp float;\n") + Plm::GPU33::LibraryBodies::RandomTauss88
                                   + Plm::GPU33::LibraryBodies::Math
                                   + "\nfloat _dt = 0.02;\nvoid main()\n{\n" + text
                                   + "\tgl_Position = vec4(fmove_p.xy, fmove_v.xy);\n}\n";
        // GLSL wants the #version line before anything else, so it is put in front here and not
        // stored in the shader text. The shader declares _dt itself, because the written section
        // only reads it. Taking .xy of both results is valid for vec2 and vec3 alike, so one
        // main() serves both types. The leading :: is needed because the using-directive for Plm
        // also brings Plm::GPU33 into view.
        for (const std::string_view version : ::GPU33::Testing::GlslVersions) {
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(
                std::string(version) + "\n" + shader, "vert");
            EXPECT_TRUE(check.compiled) << version << " " << type << "\n" << check.log << shader;
        }
    }
}

} // namespace FuncWriterTests

// ---- Formulas, rotations, noise and expressions ----
// The GLSL of the formula function blocks, the rotation helpers, the transform chain, noise and
// expressions, as written into one section.

namespace FormulaWriterTests {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

struct FormulaWriters : Gpu33Test::WriterFixture {
    // An interpolation between constants: its output, named "lrp", "lrpa" and so on, feeds the
    // linked inputs.
    template <typename T>
    BlockFuncLerp<T>& source()
    {
        // The three values stay at their defaults, which are written as zeros. This is why the
        // expected texts of this suite start with calls such as _Math_lerp(0.0, 0.0, 0.0).
        auto& lerp = add<BlockFuncLerp<T>>(emitter);
        lerp.fromProp().setExternal(false);
        lerp.toProp().setExternal(false);
        lerp.interpProp().setExternal(false);
        // The block is already in the emitter when its properties stop being linked, so its
        // connectors have to be brought in line with them.
        lerp.updateConnectors();
        return lerp;
    }
};

// Each row builds one block in an emitter of its own and compares its init text in full. Since
// nothing else is written there, the expected names carry no suffix, and two kinds with the same
// stem, such as r2v in the first two rows, do not disturb each other. Inputs left linked without a
// source show up as _export_error.
TEST_F(FormulaWriters, FormulasWithTheirProperties)
{
    struct Case {
        const char* name;
        // Builds and configures the block in the given emitter and returns a reference to it. The
        // block lives in that emitter, so the reference is good only as long as the effect of the
        // same pass.
        std::function<Block&(Emitter&)> make;
        const char* text;
    };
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
             // The angle is in degrees and is written as given. The conversion is left to
             // _Math_deg2rad in the shader, so that a linked angle goes through the same formula
             // as a literal one.
             b.setAngle(30.0f);
             b.setLength(2.5f);
             return b;
         },
         "\tvec2 r2v = vec2(2.5 * cos(_Math_deg2rad(30.0)), 2.5 * sin(_Math_deg2rad(30.0)));\n"},
        {"move float",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncMove::create(EnumConnectorType::Float));
             b.setSpeedExternal(false);
             // The speed is passed as an optional of the type the block was created for: float
             // here, vec2 in the next row.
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
             // A linked speed without a source is also written as _export_error, so the position
             // and the speed cannot be told apart by name in this row.
             b.setSpeedExternal(true);
             return b;
         },
         "\tvec3 move_ = _export_error + _export_error * _dt;\n"},
        {"conv2to3",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncConv2to3>(e);
             b.zProp().setExternal(false);
             b.setZ(4.0f);
             return b;
         },
         "\tvec3 conv3d_ = vec3(_export_error, 4.0);\n"},
        {"transform",
         [](Emitter& e) -> Block& {
             auto& b = add(e, BlockFuncTransform::create(false));
             b.setPosition(glm::vec2(1.0f, 2.0f));
             // The matrix is worked out on export and written as two columns and an offset. With
             // 90 degrees and a scale of 0.5 the first column is (0.5 cos, 0.5 sin) and the second
             // (-0.5 sin, 0.5 cos). The float cosine of a quarter turn is not quite zero, which
             // gives -2.1855694e-08 where 0 would be expected on paper.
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
             // The position is not zero on purpose: the expected offset of vec2(0.0, 0.0) then
             // shows that the whole matrix is zeroed, translation included.
             b.setPosition(glm::vec2(1.0f, 2.0f));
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
             b.component(1).setExternal(true);
             // The second component became linked after the block was added, so the connectors are
             // updated. With no source it is written as _export_error next to the literal first
             // component.
             b.updateConnectors();
             return b;
         },
         "\tvec2 value = vec2(1.0, _export_error);\n"},
        {"distrib vec3",
         [](Emitter& e) -> Block& {
             auto& b = add<BlockFuncDistrib<glm::vec3>>(e);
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
             // The axis has length 2 and is handed over as it is. Neither it nor the angle in
             // degrees is converted in the written text, so both are left to _Math_axisAngle.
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
             // A negative start tests the spacing of the formula: the range is written as 2.0 -
             // -1.0, which is 3. Without the space the two minus signs would be read as the
             // decrement operator.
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
             b.setRadiusExternal(true);
             return b;
         },
         "\tvec2 randvec_ = _Math_randv2(_export_error);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block refers into this effect and the writer into its compiled form, so both are
        // made anew in each pass and live until the comparison is done.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        const Block& block = c.make(e);
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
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
    // These three sections share one text with _dt. In the construction the step is the literal
    // 0.0, so the formula stays valid there and adds nothing to the position.
    for (const Section kind : {Section::Generate, Section::Init, Section::Update}) {
        EXPECT_EQ(section(writer, kind, {&block}), "\tfloat move_ = _export_error + 3.0 * _dt;\n");
    }
    EXPECT_EQ(section(writer, Section::Construction, {&block}), "\tfloat move_ = _export_error + 3.0 * 0.0;\n");
}

// Linked properties read their sources; the outputs go to the readers by name.
TEST_F(FormulaWriters, LinkedInputsAndOutputs)
{
    // The names follow the order of writing: angle is written first and becomes lrp, length
    // becomes lrpa. In the rot2vec line lrpa therefore stands in front and lrp inside the cosine
    // and sine, which would reveal two swapped inputs.
    auto& angle = source<float>();
    auto& length = source<float>();
    auto& block = add<BlockFuncRot2Vec>(emitter);
    block.angleProp().setExternal(true);
    block.lengthProp().setExternal(true);
    block.updateConnectors();
    emitter.connectBlocks(angle, BlockFuncLerp<float>::OutputKey, block, BlockFuncRot2Vec::AngleKey);
    emitter.connectBlocks(length, BlockFuncLerp<float>::OutputKey, block, BlockFuncRot2Vec::LengthKey);
    auto& conv = add<BlockFuncConv2to3>(emitter);
    // The vec2 result goes on into the conversion, whose z is not set and is written as its
    // default, 0.0. The chain ends in the reader, which stores conv3d_ as _c.
    emitter.connectBlocks(block, BlockFuncRot2Vec::OutputKey, conv, BlockFuncConv2to3::InputKey);
    const auto& user = consumer<glm::vec3>(conv, BlockFuncConv2to3::OutputKey);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&angle, &length, &block, &conv, &user}),
              "\tfloat lrp = _Math_lerp(0.0, 0.0, 0.0);\n"
              "\tfloat lrpa = _Math_lerp(0.0, 0.0, 0.0);\n"
              "\tvec2 r2v = vec2(lrpa * cos(_Math_deg2rad(lrp)), lrpa * sin(_Math_deg2rad(lrp)));\n"
              "\tvec3 conv3d_ = vec3(r2v, 0.0);\n"
              "\t_c = conv3d_;\n");
}

// The suffix belongs to the stem and not to the full variable name: the second block declares
// axesa_x, axesa_y and axesa_z. All three of its outputs stay together under one name that is free
// in the section.
TEST_F(FormulaWriters, TwoBlocksOfOneKindGetTheirOwnNames)
{
    auto& first = add<BlockFuncAxisFromRotation>(emitter);
    auto& second = add<BlockFuncAxisFromRotation>(emitter);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Update, {&first, &second}),
              "\tvec3 axes_x, axes_y, axes_z;\n"
              "\t_Math_quat2axes(axes_x, axes_y, axes_z, _export_error);\n"
              "\tvec3 axesa_x, axesa_y, axesa_z;\n"
              "\t_Math_quat2axes(axesa_x, axesa_y, axesa_z, _export_error);\n");
}

// The type tells which two axes are given. The first is normalized and kept. The third is the
// normalized cross product of the first and the given second. The second is then computed again
// from the other two, so the three are perpendicular even if the inputs were not. It needs no
// normalizing, being the product of two perpendicular unit vectors.
TEST_F(FormulaWriters, RotationFromAxesByType)
{
    // The axis names that take the first, second and third axis, and the operands of the two
    // cross products.
    struct Case {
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
    // The flag swapped is set where going from the first to the second axis runs against the order
    // x, y, z, x. Turning the operands round then keeps the three axes right-handed.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        auto& block = add<BlockFuncRotationFromAxes>(e);
        block.setType(c.type);
        // One axis is a literal and the other an unlinked input, so the operands look different in
        // the text. That makes a wrong order in the first cross product visible.
        block.setFirstAxisExternal(false);
        block.setFirstAxis(glm::vec3(1.0f, 0.0f, 0.0f));
        block.setSecondAxisExternal(true);
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        const std::string n1 = std::string("rotaxes_") + c.first;
        const std::string n2 = std::string("rotaxes_") + c.second;
        const std::string n3 = std::string("rotaxes_") + c.third;
        // For XZ, for example, the first axis is x and the third is y. The products are y = z
        // cross x, written as _Math_cross(_export_error, rotaxes_x), and z = x cross y, written as
        // _Math_cross(rotaxes_x, rotaxes_y).
        const std::string cross1 = c.swapped ? "_export_error, " + n1 : n1 + ", _export_error";
        const std::string cross2 = c.swapped ? n1 + ", " + n3 : n3 + ", " + n1;
        // The last line passes the axes as x, y, z for each type, whichever of them were given,
        // because the conversion to a quaternion expects that order.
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

// Adds a transform with the given steps, in the order they are applied. The number of steps is set
// before their types, as the types are set by index. An empty list gives a chain without steps.
BlockFuncTransform3& transformChain(Emitter& emitter, const std::vector<BlockFuncTransform3::EnumOperType>& types)
{
    auto& block = add<BlockFuncTransform3>(emitter);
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
    // The glm constructor takes w first, so this is w = 0, x = 1. In the shader a quaternion is a
    // vec4 in the order x, y, z, w, hence vec4(1.0, 0.0, 0.0, 0.0). The start rotation in the same
    // text, vec4(0.0, 0.0, 0.0, 1.0), is the identity.
    block.setOperRotation(1, glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    block.setOperShiftExternal(2, true);
    const auto& shift = source<glm::vec3>();
    // The operand of a step has the key FirstOperKey plus the step's index, so this links the
    // third step, whose shift was made external above.
    emitter.connectBlocks(shift, BlockFuncLerp<glm::vec3>::OutputKey, block, BlockFuncTransform3::FirstOperKey + 2);
    const auto& position = consumer<glm::vec3>(block, BlockFuncTransform3::PositionKey, "p");
    const auto& rotation = consumer<glm::quat>(block, BlockFuncTransform3::RotationKey, "q");
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Init, [&](std::ostream&) {
        shift.writeExport(writer, 0);
        // As the compile lists the chain: one operation per step.
        for (unsigned int step = 10; step < 13; ++step) {
            // The three calls together must give each trn3op line once. Every step reads the
            // latest position and rotation: the last shift starts at trn3op0, the result of the
            // first shift, and uses trn3op1, the rotation between them. The readers then get
            // trn3op2 as the position and trn3op1 as the rotation.
            block.writeExport(writer, step);
        }
        position.writeExport(writer, 0);
        rotation.writeExport(writer, 0);
    });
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
        // Neither store operation adds a line of its own. With no steps there is no trn3op
        // variable to name, so the readers take the start values as literals, and the rotation is
        // the identity.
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
    // The sample is mapped from the output range: high minus low is (2, 2, 0.25), which becomes
    // the factor, and low is added. The sum is multiplied by the output scale, 2.0. The position
    // moves by the animation times the system time and is divided by the smoothness, 100, before
    // the texture is read.
    noise.setAnimation(glm::vec3(0.0f, 1.0f, 0.0f));
    noise.setOutputLow(glm::vec3(-1.0f, 0.0f, 0.5f));
    noise.setOutputHigh(glm::vec3(1.0f, 2.0f, 0.75f));
    noise.setSmoothness(100.0f);
    noise.setOutputScale(2.0f);
    // The reader is what gets the noise compiled. An unread block would not take part in the
    // layout pass, and the check for the system time below depends on that pass.
    consumer<glm::vec3>(noise, BlockFuncNoise::OutputKey);
    EmitterExportWriter& writer = write();
    // The layout pass asks for the system time.
    EXPECT_TRUE(compiled->builder->usesSystemTime());
    const std::string lerp = "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n";
    const std::string sampled = "\tvec3 noise = (texture(uniTurbulenceTexture, noise_a).xyz * vec3(2.0, 2.0, 0.25)"
                                " + vec3(-1.0, 0.0, 0.5)) * 2.0;\n";
    EXPECT_EQ(section(writer, Section::Update, {&position, &noise}),
              lerp + "\tfloat systemTime = uniSystemTime - uniDt;\n"
                  + "\tvec3 noise_m = lrp + vec3(0.0, 1.0, 0.0) * systemTime;\n"
                  + "\tvec3 noise_a = noise_m / 100.0;\n" + sampled);
    // Born during the frame: the time of the particle's birth.
    EXPECT_EQ(section(writer, Section::Init, {&position, &noise}),
              lerp + "\tfloat systemTime = uniSystemTime - _dt;\n"
                  + "\tvec3 noise_m = lrp + vec3(0.0, 1.0, 0.0) * systemTime;\n"
                  + "\tvec3 noise_a = noise_m / 100.0;\n" + sampled);
    // The effect is not compiled again: the block is written with its current properties, so the
    // same writer gives a different text. The two properties that become linked have no source and
    // are written as _export_error. The added term is noise_m, the position before the division by
    // the smoothness, and it comes after the output scale.
    noise.setAdditive(true);
    noise.smoothnessProp().setExternal(true);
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

// Adds an expression with the given inputs. They are named and typed before the formula is set,
// because its type can depend on them: "v * dt" is a vec3 only if v is one.
BlockFuncExpression& expression(Emitter& emitter, const std::string& text,
                                const std::vector<std::pair<std::string, EnumConnectorType>>& inputs)
{
    auto& block = add<BlockFuncExpression>(emitter);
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
    auto& block = expression(emitter, "v * dt + v * _dt", {{"v", EnumConnectorType::Vec3}});
    // Key 1 is the formula's only input, v, which the expected text replaces with lrp.
    emitter.connectBlocks(speed, BlockFuncLerp<glm::vec3>::OutputKey, block, 1);
    EmitterExportWriter& writer = write();
    const std::string lerp = "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n";
    EXPECT_EQ(section(writer, Section::Update, {&speed, &block}),
              lerp + "\tvec3 expr_ = ((lrp * _dt) + (lrp * _dt));\n");
    // This differs from the move block, which takes _dt in the generate and init sections too. In
    // a formula both spellings, dt and _dt, become 0.0 in every section but the update.
    for (const Section kind : {Section::Generate, Section::Init, Section::Construction}) {
        EXPECT_EQ(section(writer, kind, {&speed, &block}), lerp + "\tvec3 expr_ = ((lrp * 0.0) + (lrp * 0.0));\n");
    }
}

TEST_F(FormulaWriters, ExpressionDeclaresItsValueType)
{
    // Whole numbers in a formula are written as floats, so 1 + 2 becomes 1.0 + 2.0. The operator
    // is put in parentheses and the vector constructors are not. No inputs are declared, so the
    // type comes from the formula alone.
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2", "\tfloat expr_ = (1.0 + 2.0);\n"},
        {"vec2(1, 2)", "\tvec2 expr_ = vec2(1.0, 2.0);\n"},
        {"vec3(1, 2, 3)", "\tvec3 expr_ = vec3(1.0, 2.0, 3.0);\n"},
    };
    for (const auto& [formula, text] : cases) {
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        const auto& block = expression(e, formula, {});
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EXPECT_EQ(section(compiled.writer(), Section::Update, {&block}), text) << formula;
    }
}

} // namespace FormulaWriterTests

// ---- Baked lookups: areas, curves and paths ----
// The GLSL of the baked lookups: painted areas, curves and paths.

namespace LookupWriterTests {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::addCurves;
using Gpu33Test::linearCurve;

// The line that input() writes, and so the start of the text from written(). It holds only while
// that interpolation is the first of its kind in the section; a second one would be called lrpa.
const char* const Lerp = "\tfloat lrp = _Math_lerp(0.0, 0.0, 0.0);\n";

struct LookupWriters : Gpu33Test::WriterFixture {
    // The float that feeds the lookup: an interpolation between constants, named "lrp".
    BlockFuncLerp<float>& input()
    {
        auto& lerp = add<BlockFuncLerp<float>>(emitter);
        lerp.fromProp().setExternal(false);
        lerp.toProp().setExternal(false);
        lerp.interpProp().setExternal(false);
        lerp.updateConnectors();
        return lerp;
    }

    // The init section in which the input and then the block at the sub-step are written, and
    // then the readers.
    std::string written(const Block& block, unsigned int subStep, std::initializer_list<const Block*> readers = {})
    {
        // Every call adds a new input and compiles the effect through write(), so the readers have
        // to be linked to the block before written() is called. Passing them only in the list
        // writes them but links nothing.
        const auto& source = input();
        // Curves, paths and areas all take their lookup value at key 0, which lets one helper
        // serve the three of them.
        emitter.connectBlocks(source, BlockFuncLerp<float>::OutputKey, block, 0);
        EmitterExportWriter& writer = write();
        return section(writer, Section::Init, [&](std::ostream&) {
            source.writeExport(writer, 0);
            block.writeExport(writer, subStep);
            for (const Block* reader : readers) {
                reader->writeExport(writer, 0);
            }
        });
    }
};

TEST_F(LookupWriters, OneTrackGivesAFloat)
{
    // The keys make two segments of three values each: 0, 2, 2 and 2, 1, 1. For a time of 2 the
    // second segment applies: it starts at index 3, the part is (2 - 1) / 2 = 0.5, and the result
    // lies halfway between 2 and 1, at 1.5. At the end, time 3, the index is 4 and the lookup also
    // reads entry 5; the repeated last value keeps that within the array.
    const auto& block = addCurves(emitter, {linearCurve({{0.0f, 0.0f}, {1.0f, 2.0f}, {3.0f, 1.0f}})});
    const auto& user = consumer<float>(block, BlockFuncCurves::OutputKey);
    // Each segment's last value once more; times outside the span are clamped to it.
    EXPECT_EQ(written(block, 0, {&user}), std::string(Lerp)
                                              + "\tfloat gr_out_;\n"
                                                "\tfloat[6] gr_val_ = float[6](0.0,2.0,2.0,2.0,1.0,1.0);\n"
                                                "\tfloat gr_in_0 = (lrp < 0.0 ? 0.0:(lrp>3.0?3.0:lrp));\n"
                                                "\tbool gr_inside_ = gr_in_0 >= 0.0 && gr_in_0 <= 3.0;\n"
                                                "\tgr_in_0 = gr_inside_ ? gr_in_0 : 0.0;\n"
                                                "\tvec2 gr_idx_ = gr_in_0<=1.0?vec2(0.0, (gr_in_0 - 0.0) / 1.0 * 1.0):"
                                                "vec2(3.0, (gr_in_0 - 1.0) / 2.0 * 1.0);\n"
                                                "\tint gr_at_ = int(gr_idx_.x) + int(gr_idx_.y);\n"
                                                "\tgr_out_ = gr_inside_ ? _Math_lerp(gr_val_[gr_at_], "
                                                "gr_val_[gr_at_ + 1], gr_idx_.y - floor(gr_idx_.y)) : 1.0;\n"
                                                "\t_c = gr_out_;\n");
}

TEST_F(LookupWriters, TwoTracksGiveAVec2)
{
    // Each track keeps its own span, here 0 to 1 and 0 to 2, and clamps the shared input by
    // itself. For an input of 2 the first track stays at its end value 1.0 while the second has
    // just reached 5.0. Its variables are therefore separate too: gr_in_1 and the names with the
    // suffix a.
    const auto& block = addCurves(
        emitter, {linearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), linearCurve({{0.0f, 4.0f}, {2.0f, 5.0f}})});
    EXPECT_EQ(written(block, 0), std::string(Lerp)
                                     + "\tvec2 gr_out_;\n"
                                       "\tfloat[3] gr_val_ = float[3](0.0,1.0,1.0);\n"
                                       "\tfloat gr_in_0 = (lrp < 0.0 ? 0.0:(lrp>1.0?1.0:lrp));\n"
                                       "\tbool gr_inside_ = gr_in_0 >= 0.0 && gr_in_0 <= 1.0;\n"
                                       "\tgr_in_0 = gr_inside_ ? gr_in_0 : 0.0;\n"
                                       "\tvec2 gr_idx_ = vec2(0.0, (gr_in_0 - 0.0) / 1.0 * 1.0);\n"
                                       "\tint gr_at_ = int(gr_idx_.x) + int(gr_idx_.y);\n"
                                       "\tgr_out_.x = gr_inside_ ? _Math_lerp(gr_val_[gr_at_], "
                                       "gr_val_[gr_at_ + 1], gr_idx_.y - floor(gr_idx_.y)) : 1.0;\n"
                                       "\tfloat[3] gr_val_a = float[3](4.0,5.0,5.0);\n"
                                       "\tfloat gr_in_1 = (lrp < 0.0 ? 0.0:(lrp>2.0?2.0:lrp));\n"
                                       "\tbool gr_inside_a = gr_in_1 >= 0.0 && gr_in_1 <= 2.0;\n"
                                       "\tgr_in_1 = gr_inside_a ? gr_in_1 : 0.0;\n"
                                       "\tvec2 gr_idx_a = vec2(0.0, (gr_in_1 - 0.0) / 2.0 * 1.0);\n"
                                       "\tint gr_at_a = int(gr_idx_a.x) + int(gr_idx_a.y);\n"
                                       "\tgr_out_.y = gr_inside_a ? _Math_lerp(gr_val_a[gr_at_a], "
                                       "gr_val_a[gr_at_a + 1], gr_idx_a.y - floor(gr_idx_a.y)) : 5.0;\n");
}

TEST_F(LookupWriters, RepeatingCurvesFoldTheTimeIntoTheirSpan)
{
    // The span runs from -1 to 1, so its length is 2. An input of 1.5 is 0.5 beyond the end and
    // becomes -1 + 0.5 = -0.5. An input of -1.5 is 0.5 before the start and becomes 1 - 0.5 = 0.5.
    const auto& block = addCurves(emitter, {linearCurve({{-1.0f, 0.0f}, {1.0f, 1.0f}}, true, true)});
    const std::string text = written(block, 0);
    // Folded by the distance beyond the end they leave, as the runtime folds.
    EXPECT_NE(text.find("\tfloat gr_in_0 = (lrp < -1.0 ? (1.0-(_Math_fmod(-1.0-lrp, 2.0))):"
                        "(lrp>1.0?(-1.0+(_Math_fmod(lrp-1.0,2.0))):lrp));\n"),
              std::string::npos)
        << text;
    // The start of the span is negative and is also subtracted in the formulas. Two minus signs
    // side by side would be read as a decrement, so none may appear anywhere in the text.
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
}

// Ours: keys that all share one time span nothing; the track holds its first value.
TEST_F(LookupWriters, ATrackWithoutSegmentsHoldsItsValue)
{
    // Both keys of the second track lie at time 1, so there is no segment to look up and the span
    // cannot be divided by. Its component gets the first key's value, 5.0 and not 7.0, and no
    // value array. The first track is an ordinary one, which shows that this is decided for each
    // track by itself.
    const auto& block = addCurves(
        emitter, {linearCurve({{0.0f, 1.0f}, {2.0f, 3.0f}}), linearCurve({{1.0f, 5.0f}, {1.0f, 7.0f}})});
    const std::string text = written(block, 0);
    EXPECT_NE(text.find("\tgr_out_.y = 5.0;\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("gr_val_a"), std::string::npos) << text;
}

// Builds a path of straight pieces through the points in the given order, so n points give n - 1
// segments.
Path<glm::vec2> polyline(std::initializer_list<glm::vec2> points)
{
    Path<glm::vec2> path;
    for (const glm::vec2& point : points) {
        path.pushBackLinear({false, point});
    }
    return path;
}

BlockFuncPath& pathBlock(Emitter& emitter, const Path<glm::vec2>& path)
{
    auto& block = add<BlockFuncPath>(emitter);
    block.setPath(path);
    return block;
}

TEST_F(LookupWriters, PathPointsAndDirections)
{
    // Both segments are 10 long, so the second starts at 0.5. An input of 0.75 gives the index 2 +
    // 0.25 * 2 = 2.5, halfway between (10, 0) and (10, 10), which is (10, 5). The corner is stored
    // twice so that the direction jumps from (1, 0) to (0, 1) there and is not blended across it.
    // At 1.0 the index is 3, and min() keeps the next entry within the array.
    const auto& block = pathBlock(emitter, polyline({{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}}));
    const auto& position = consumer<glm::vec2>(block, BlockFuncPath::PointKey, "p");
    const auto& direction = consumer<glm::vec2>(block, BlockFuncPath::DirectionKey, "d");
    // Two polylines of two points each; the last point of each repeats the direction before it.
    EXPECT_EQ(written(block, BlockFuncPath::SampleOperation, {&position, &direction}),
              std::string(Lerp)
                  + "\tvec2[4] pth_pos_ = vec2[4](vec2(0.0, 0.0),vec2(10.0, 0.0),vec2(10.0, 0.0),vec2(10.0, 10.0));\n"
                    "\tvec2[4] pth_dir_ = vec2[4](vec2(1.0, 0.0),vec2(1.0, 0.0),vec2(0.0, 1.0),vec2(0.0, 1.0));\n"
                    "\tfloat pth_u_ = lrp;\n"
                    "\tfloat pth_in_ = pth_u_ <= 1.0 ? (pth_u_ < 0.0 ? 0.0 : pth_u_) : 1.0;\n"
                    "\tfloat pth_idx_ = pth_in_<0.5?0.0+(pth_in_ - 0.0) * 2.0:2.0+(pth_in_ - 0.5) * 2.0;\n"
                    "\tvec2 pth_out_pos_ = _Math_lerp(pth_pos_[int(pth_idx_)], pth_pos_[min(int(pth_idx_) + 1, 3)], "
                    "fract(pth_idx_));\n"
                    "\tvec2 pth_out_dir_ = _Math_lerp(pth_dir_[int(pth_idx_)], pth_dir_[min(int(pth_idx_) + 1, 3)], "
                    "fract(pth_idx_));\n"
                    "\t_p = pth_out_pos_;\n"
                    "\t_d = pth_out_dir_;\n");
}

// As the runtime: a short step still has its direction; only points that meet have none.
TEST_F(LookupWriters, OnlyPointsThatMeetHaveNoDirection)
{
    // A step of 1e-4 is still normalized to a full unit direction, so a small length alone does
    // not count as none.
    const auto& shortStep = pathBlock(emitter, polyline({{0.0f, 0.0f}, {1e-4f, 0.0f}}));
    const std::string text = written(shortStep, BlockFuncPath::SampleOperation);
    EXPECT_NE(text.find("\tvec2[2] pth_dir_ = vec2[2](vec2(1.0, 0.0),vec2(1.0, 0.0));\n"), std::string::npos) << text;
    // Both points are the same, so the step has no length to divide by and the direction is zero.
    // The search leaves out the array's name; it still cannot match the positions, which are (1,
    // 2).
    const auto& meeting = pathBlock(emitter, polyline({{1.0f, 2.0f}, {1.0f, 2.0f}}));
    const std::string none = written(meeting, BlockFuncPath::SampleOperation);
    EXPECT_NE(none.find("vec2[2](vec2(0.0, 0.0),vec2(0.0, 0.0));\n"), std::string::npos) << none;
}

TEST_F(LookupWriters, PathLengthAloneIsALiteral)
{
    // A step of 3 by 4 has the length 5. No table and no variable is written when just the length
    // is wanted: the reader takes the number straight into its own line.
    const auto& block = pathBlock(emitter, polyline({{0.0f, 0.0f}, {3.0f, 4.0f}}));
    const auto& length = consumer<float>(block, BlockFuncPath::LengthKey, "l");
    EXPECT_EQ(written(block, BlockFuncPath::LengthOperation, {&length}), std::string(Lerp) + "\t_l = 5.0;\n");
}

// Makes an area in which every pixel has the same value. The width is widened to size_t before
// multiplying, so the pixel count is not cut to 32 bits.
Area filledArea(int32_t x, int32_t y, uint32_t width, uint32_t height, uint8_t value)
{
    const std::vector<uint8_t> pixels(size_t(width) * height, value);
    return Area(x, y, width, height, pixels.data());
}

// The factor says how strongly the area is reduced before it is baked. Tests that call
// downsample() themselves have to pass the same factor, or their expected values describe another
// grid.
BlockFuncArea& areaBlock(Emitter& emitter, const Area& area, unsigned int factor)
{
    auto& block = add<BlockFuncArea>(emitter);
    block.setArea(area);
    block.setOptPixSize(factor);
    return block;
}

TEST_F(LookupWriters, AreaMeasureAloneIsALiteral)
{
    const Area area = filledArea(-8, 4, 16, 8, 255);
    const auto& block = areaBlock(emitter, area, 4);
    const auto& size = consumer<float>(block, BlockFuncArea::SizeKey, "s");
    Area reduced;
    // The expected number comes from the reduction itself, with the block's factor of 4, and goes
    // through floatLiteral() so that its digits match. The test therefore checks that the measure
    // is passed on, not how it is computed.
    const float measure = area.downsample(reduced, 4);
    EXPECT_EQ(written(block, BlockFuncArea::SizeOperation, {&size}),
              std::string(Lerp) + "\t_s = " + floatLiteral(measure) + ";\n");
}

TEST_F(LookupWriters, AnEvenAreaIsOneRectangle)
{
    const auto& block = areaBlock(emitter, filledArea(-8, 4, 16, 8, 255), 16);
    const auto& point = consumer<glm::vec2>(block, BlockFuncArea::PointKey, "p");
    Area reduced;
    block.area().downsample(reduced, 16);
    // The text expected below is built on this reduced grid: two full cells side by side. These
    // checks stop the test at once if the reduction changes, before a long text comparison fails
    // for that reason.
    ASSERT_EQ(reduced.width, 2u);
    ASSERT_EQ(reduced.height, 1u);
    ASSERT_EQ(reduced.pixels, std::vector<uint8_t>(2, 255));
    // Cells of 8 by 8 units.
    EXPECT_EQ(written(block, BlockFuncArea::PointOperation, {&point}),
              std::string(Lerp)
                  + "\tvec2[1u] area_sizes = vec2[1u](vec2(16.0, 8.0));\n"
                    "\tint i = int(lrp * float(510));\n"
                    "\tuvec2 area_srch = uvec2(0,0);\n"
                    "\tvec2 area = _Math_randPointInBox(vec2(-8.0 + float(area_srch.x % 2u) * 8.0, "
                    "4.0 + floor(float(area_srch.x) / 2.0) * 8.0), area_sizes[area_srch.y]);\n"
                    "\t_p = area;\n");
}

TEST_F(LookupWriters, AreaPicksByWeight)
{
    // The left half painted fully, the right half half as much.
    std::vector<uint8_t> pixels(4 * 2, 255);
    // Rows are stored one after another with four pixels each, so columns 2 and 3 of a row are at
    // row * 4 + 2 and row * 4 + 3.
    for (size_t row = 0; row < 2; ++row) {
        pixels[row * 4 + 2] = 128;
        pixels[row * 4 + 3] = 128;
    }
    const Area area(0, 0, 4, 2, pixels.data());
    const auto& block = areaBlock(emitter, area, 1);
    // Cells of different weight do not form one even rectangle, so the text has to choose by
    // comparing i, which the first search looks for. The second one checks how a cell number
    // becomes a place: the width 4 is divided into five columns of 0.8 and the height 2 into rows
    // of 0.6666667, that is three.
    const std::string text = written(block, BlockFuncArea::PointOperation);
    EXPECT_NE(text.find("\tuvec2 area_srch = i<"), std::string::npos) << text;
    EXPECT_NE(text.find("\tvec2 area = _Math_randPointInBox(vec2(0.0 + float(area_srch.x % 5u) * 0.8, "
                        "0.0 + floor(float(area_srch.x) / 5.0) * 0.6666667), area_sizes[area_srch.y]);\n"),
              std::string::npos)
        << text;
}

// Ours: a reduction factor of 0 reduces like 1 in both operations.
TEST_F(LookupWriters, AreaFactorZeroReducesLikeOne)
{
    std::vector<uint8_t> pixels(6 * 3);
    // The 18 pixels get the values 0, 13, 26 and so on up to 17 * 13 = 221, which still fits a
    // byte. As they all differ, a different reduction would show up in the texts.
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 13);
    }
    const Area area(1, 2, 6, 3, pixels.data());
    // Per factor: the point, then the measure as its reader takes it.
    std::vector<std::string> texts[2];
    // The factor is also the index into texts, so this list can hold only 0 and 1 unless the array
    // changes too.
    for (const unsigned int factor : {0u, 1u}) {
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        const auto& block = areaBlock(e, area, factor);
        const auto& size = reader<float>(e, block, BlockFuncArea::SizeKey, "s");
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EmitterExportWriter& writer = compiled.writer();
        texts[factor].push_back(section(
            writer, Section::Init, [&](std::ostream&) { block.writeExport(writer, BlockFuncArea::PointOperation); }));
        // The measure writes its result through its reader, so both go into one section. The point
        // is written in a section of its own above, which keeps the two texts separate for the
        // checks on them.
        texts[factor].push_back(section(writer, Section::Init, [&](std::ostream&) {
            block.writeExport(writer, BlockFuncArea::SizeOperation);
            size.writeExport(writer, 0);
        }));
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Equal texts alone would also pass if both factors wrote nothing. These two checks require
    // that a point is really drawn and that the measure's text starts with the reader's
    // assignment; rfind() with position 0 matches only at the very beginning.
    EXPECT_NE(texts[0][0].find("_Math_randPointInBox"), std::string::npos) << texts[0][0];
    EXPECT_EQ(texts[0][1].rfind("\t_s = ", 0), 0u) << texts[0][1];
}

} // namespace LookupWriterTests

} // namespace
