// The GLSL of the typed function blocks: interpolation, direction, vector split, force move.
#include "exporters/gpu33/library/library_bodies.h"
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Builds small effects from interpolation, direction, split and force move blocks and compares the
// GLSL written for them with the exact expected text. A test adds blocks to the fixture's emitter,
// sets and links their inputs, and calls write(), after which section() returns the text of the
// listed blocks for one section. Adding and linking come before write(), since the writer works on
// the emitter as it then stands. The last test goes further and compiles the text together with
// the library bodies.
struct FuncWriters : Gpu33Test::WriterFixture {
    template <typename T>
    BlockFuncLerp<T>& lerp(const T& from, const T& to, float interp)
    {
        auto block = BlockFuncLerp<T>::create();
        // An external input takes its value from a link and is written as _export_error when it
        // has none. With all three switched off, the values set below appear as literals.
        block->fromProp().setExternal(false);
        block->toProp().setExternal(false);
        block->interpProp().setExternal(false);
        block->setFrom(from);
        block->setTo(to);
        block->setInterp(interp);
        // The pointer is moved from here, so tests use the block through the returned reference,
        // both for linking and for listing it in section().
        return add(emitter, std::move(block));
    }

    // Position and velocity stay external here, so without links they are written as
    // _export_error. The drag needs no switch to be read as a value.
    template <typename T>
    BlockFuncForceMove<T>& forceMove(unsigned int forces, float drag)
    {
        auto block = BlockFuncForceMove<T>::create();
        block->setNumForces(forces);
        block->setDrag(drag);
        return add(emitter, std::move(block));
    }
};

TEST_F(FuncWriters, LerpMixesItsValues)
{
    const auto& block = lerp<float>(1.0f, 2.0f, 0.25f);
    // A second value type in the same section: the two blocks still share one set of names, so
    // this one becomes lrpa beside lrp.
    const auto& second = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f, 2.0f), 0.5f);
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update, {&block, &second});
    EXPECT_EQ(text, "\tfloat lrp = _Math_lerp(1.0, 2.0, 0.25);\n"
                    "\tvec2 lrpa = _Math_lerp(vec2(0.0, 0.0), vec2(1.0, 2.0), 0.5);\n");
}

TEST_F(FuncWriters, LerpReadsItsLinkedInputsAndUnlinkedOnesReadAsErrors)
{
    const auto& source = lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(1.0f), 0.5f);
    const auto& block = add<BlockFuncLerp<glm::vec3>>(emitter); // all external
    // Only To gets a link. From and Interp stay external without one, which gives
    // _Math_lerp(_export_error, lrp, _export_error).
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec3>::OutputKey, block, BlockFuncLerp<glm::vec3>::ToKey);
    // Read by another interpolation; none of them is compiled, so the emitter is.
    auto readerBlock = BlockFuncLerp<glm::vec3>::create();
    // From is left external because it takes the link from the middle block; the other two inputs
    // become literals.
    readerBlock->toProp().setExternal(false);
    readerBlock->interpProp().setExternal(false);
    readerBlock->setTo(glm::vec3(1.0f));
    readerBlock->setInterp(0.5f);
    const auto& reader = add(emitter, std::move(readerBlock));
    emitter.connectBlocks(block, BlockFuncLerp<glm::vec3>::OutputKey, reader, BlockFuncLerp<glm::vec3>::FromKey);
    EmitterExportWriter& writer = write();
    // The list follows the links, so each line reads a name declared above it: lrp, then lrpa,
    // then lrpb.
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
    // One writer answers for all four sections, and the name must stay lrp in each. A name used in
    // one section does not push the next one to lrpa.
    for (const Section kind : {Section::Generate, Section::Init, Section::Update, Section::Construction}) {
        EXPECT_EQ(section(writer, kind, {&block}), "\tfloat lrp = _Math_lerp(0.0, 1.0, 0.5);\n");
    }
}

TEST_F(FuncWriters, DirectionGoesThroughTheLibrary)
{
    auto direction = BlockFuncDirection<glm::vec3>::create();
    direction->fromProp().setExternal(false);
    direction->toProp().setExternal(false);
    direction->lengthProp().setExternal(false);
    // From is not set, so the expected text also pins its default of zero.
    direction->setTo(glm::vec3(1.0f, 0.0f, 0.0f));
    direction->setLength(2.0f);
    const auto& block = add(emitter, std::move(direction));
    EmitterExportWriter& writer = write();
    // The length is handed over as the third argument; the block does no arithmetic of its own in
    // the text.
    EXPECT_EQ(section(writer, Section::Update, {&block}),
              "\tvec3 dir = _Math_direction(vec3(0.0, 0.0, 0.0), vec3(1.0, 0.0, 0.0), 2.0);\n");
}

TEST_F(FuncWriters, SplitWritesTheLinkedComponentsOnly)
{
    const auto& source = lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(1.0f), 0.5f);
    const auto& split = add<BlockFuncSplitVec<glm::vec3>>(emitter);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec3>::OutputKey, split, BlockFuncSplitVec<glm::vec3>::InputKey);
    // Output keys count up from the first component, so + 2 is z. Nothing reads x or y, and no
    // split_x or split_y is expected.
    const auto& user = consumer<float>(split, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + 2);
    EmitterExportWriter& writer = write();
    // In Update the consumer copies its stored attribute _c to vsoutc and does not read split_z.
    const std::string text = section(writer, Section::Update, {&source, &split, &user});
    EXPECT_EQ(text, "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(1.0, 1.0, 1.0), 0.5);\n"
                    "\tfloat split_z = lrp.z;\n"
                    "\tvsoutc = _c;\n");
    // The attribute found through the block's id must carry the same name that appears in _c and
    // vsoutc.
    EXPECT_EQ(writer.attributeOfBlock(user.id())->name, "c");
}

TEST_F(FuncWriters, SplitOfAVec2WritesXAndY)
{
    const auto& split = add<BlockFuncSplitVec<glm::vec2>>(emitter);
    consumer<float>(split, BlockFuncSplitVec<glm::vec2>::FirstOutputKey, "x");
    consumer<float>(split, BlockFuncSplitVec<glm::vec2>::FirstOutputKey + 1, "y");
    const auto& source = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f), 0.5f);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, split, BlockFuncSplitVec<glm::vec2>::InputKey);
    EmitterExportWriter& writer = write();
    // The source is linked but left out of the list, so its output has no name when the split is
    // written. The input therefore reads as _export_error, unlike in the vec3 test, where the
    // source is listed first.
    EXPECT_EQ(section(writer, Section::Init, {&split}), "\tfloat split_x = _export_error.x;\n"
                                                        "\tfloat split_y = _export_error.y;\n");
}

// The step time is "_dt", except in the render shader, where vertices are constructed and which
// has none (ours).
TEST_F(FuncWriters, ForceMoveWithoutForcesAndDrag)
{
    // With no forces there are no += lines, yet both sums are still declared as zero because the
    // call takes them as arguments.
    const auto& block = forceMove<glm::vec3>(0, 0.0f);
    EmitterExportWriter& writer = write();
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

TEST_F(FuncWriters, ForceMoveSumsItsForcesAndPublishesBothOutputs)
{
    auto move = BlockFuncForceMove<glm::vec2>::create();
    // Each force adds its own += line in index order, so fmove_fs ends as (1.0, -9.5).
    move->setNumForces(2u);
    move->setForce(0, glm::vec2(1.0f, 0.0f));
    move->setForce(1, glm::vec2(0.0f, -9.5f));
    const auto& block = add(emitter, std::move(move));
    const auto& position = consumer<glm::vec2>(block, BlockFuncForceMove<glm::vec2>::MovedPositionKey, "p");
    const auto& velocity = consumer<glm::vec2>(block, BlockFuncForceMove<glm::vec2>::NewVelocityKey, "v");
    const auto& source = lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(1.0f), 0.5f);
    // One source feeds both position and velocity, hence lrp twice in the call.
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, block,
                          BlockFuncForceMove<glm::vec2>::PositionKey);
    emitter.connectBlocks(source, BlockFuncLerp<glm::vec2>::OutputKey, block,
                          BlockFuncForceMove<glm::vec2>::VelocityKey);
    EmitterExportWriter& writer = write();
    // The consumers are listed last because they read fmove_p and fmove_v, which hold values only
    // after the call has filled them.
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
    // No forces, so the velocity is the one thing added to a sum.
    move->setNumForces(0u);
    move->setNumVels(1u);
    move->setVel(0, glm::vec3(1.0f, 2.0f, 3.0f));
    move->setDrag(0.5f);
    const auto& block = add(emitter, std::move(move));
    EmitterExportWriter& writer = write();
    // The literal is wrapped in std::string because DragMove is a plain pointer, and C++ cannot
    // add two pointers.
    EXPECT_EQ(section(writer, Section::Update, {&block}), std::string("\tvec3 fmove_fs = vec3(0.0, 0.0, 0.0);\n"
                                                                      "\tvec3 fmove_vs = vec3(0.0, 0.0, 0.0);\n"
                                                                      "\tfmove_vs += vec3(1.0, 2.0, 3.0);\n")
                                                              + DragMove);
}

TEST_F(FuncWriters, WhatCountsAsDrag)
{
    // The field loop says whether the drag should count: the target velocities are then summed and
    // the drag argument is not 0.0.
    struct Case {
        float drag;
        bool external;
        bool loop;
    };
    // The limit lies just above the smallest normal float, about 1.2e-38: that value itself still
    // counts as no drag, while 1e-30 counts. Negative values count as none.
    const Case cases[] = {
        {0.0f, false, false},
        {-1.0f, false, false},
        {std::numeric_limits<float>::denorm_min(), false, false},
        {std::numeric_limits<float>::min(), false, false},
        {1e-30f, false, true},
        // Whatever arrives at run time.
        {0.0f, true, true},
    };
    for (const Case& c : cases) {
        auto move = BlockFuncForceMove<glm::vec3>::create();
        move->setNumVels(2u); // written only with drag
        move->setDrag(c.drag);
        move->dragProp().setExternal(c.external);
        // Blocks pile up in the fixture's emitter from round to round, so the text is requested
        // for this round's block alone.
        const auto& block = add(emitter, std::move(move));
        EmitterExportWriter& writer = write();
        const std::string text = section(writer, Section::Update, {&block});
        // Without drag the call carries the literal 0.0, even for -1.0, so the search succeeds and
        // the comparison yields false, matching loop.
        EXPECT_EQ(text.find(", 0.0, _dt, fmove_p, fmove_v);") == std::string::npos, c.loop) << c.drag << text;
        // The velocities keep their zero default, so the line looked for adds vec3(0.0, 0.0, 0.0).
        EXPECT_EQ(text.find("fmove_vs += vec3(0.0, 0.0, 0.0);") != std::string::npos, c.loop) << c.drag << text;
    }
}

TEST_F(FuncWriters, ForceMoveTextCompiles)
{
    // Position and velocity from interpolations, one force, one wind and a drag.
    const char* types[] = {"vec2", "vec3"};
    for (const char* type : types) {
        // A new effect for each type keeps the blocks of the vec2 round out of the vec3 round.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        std::string text;
        // The argument serves only to carry the type T. The result goes into text, which outlives
        // the compiled effect local to this lambda.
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
            // Compiled after the links are made, so that the writer sees the finished graph.
            const Gpu33Test::CompiledEffect compiled(fresh.effect());
            text = section(compiled.writer(), Section::Update, {&source, &block});
        };
        // Converted to std::string so that characters are compared, not pointers.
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
        // The generated lines sit inside main, with _dt declared as a global because the call
        // names it. gl_Position reads .xy, which exists on vec2 and vec3 alike. The version goes
        // in front of everything, as GLSL requires of a #version line.
        for (const std::string_view version : ::GPU33::Testing::GlslVersions) {
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(
                std::string(version) + "\n" + shader, "vert");
            EXPECT_TRUE(check.compiled) << version << " " << type << "\n" << check.log << shader;
        }
    }
}

} // namespace
