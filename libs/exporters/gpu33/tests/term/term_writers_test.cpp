// The GLSL of the terminators, written into update().
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Each test puts blocks on the fixture's emitter, writes the effect and compares the GLSL of
// chosen sections. Writing again after attachAnEmitter() shows the same blocks setting the waiting
// state instead of the dead one.
struct TermWriters : Gpu33Test::WriterFixture {
    // An attached emitter makes the terminators wait for its particles.
    void attachAnEmitter()
    {
        Emitter& child = Gpu33Test::addEmitter(builder, "child");
        child.setStandalone(false);
        Gpu33Test::attach(emitter, child);
    }

    // Writes the effect anew, so blocks and attachments added since the last call are in the text.
    // An attached child is compiled before its parent, which makes the fixture's emitter the last
    // writer with or without a child.
    EmitterExportWriter& parent()
    {
        write();
        return compiled->writer(compiled->builder->numWriters() - 1);
    }
};

TEST_F(TermWriters, LessEndsOnlyBeyondTheBound)
{
    auto& less = add<BlockTermLess>(emitter);
    auto& lifetime = add<BlockParamLifetime>(emitter);
    emitter.connectBlocks(lifetime, BlockParamLifetime::OutputKey, less, BlockTermLess::LesserKey);
    // The bound becomes a strict comparison: a particle whose lifetime is exactly 2.0 lives on,
    // one at 2.01 ends.
    less.setGreater(2.0f);
    EmitterExportWriter& writer = parent();
    EXPECT_EQ(section(writer, Section::Update, {&lifetime, &less}),
              "\tvsoutLifetime = _Lifetime + _dt; \n"
              "\tif (vsoutLifetime > 2.0)\n\t\tsetParticleState(PARTICLE_STATE_DEAD);\n");
    // A particle is not tested at birth, so the terminator adds nothing to the init code.
    EXPECT_EQ(section(writer, Section::Init, {&less}), "");

    attachAnEmitter();
    EmitterExportWriter& waiting = parent();
    EXPECT_EQ(section(waiting, Section::Update, {&lifetime, &less}),
              "\tvsoutLifetime = _Lifetime + _dt; \n"
              "\tif (vsoutLifetime > 2.0)\n\t\tsetParticleState(PARTICLE_STATE_WAITING_FOR_DEATH);\n");
}

TEST_F(TermWriters, PathCrossingsEndTheParticle)
{
    auto& first = add<BlockTermPath>(emitter);
    auto& second = add<BlockTermPath>(emitter);
    EmitterExportWriter& writer = parent();
    EXPECT_TRUE(writer.builder().usesIntersectTree());
    const std::string test = "(vec2 a, vec2 b, float abLength)\n{\n"
                             "\tif (IntersectTree_intersectAabbDiagonalSegment(vec2(0.0, 200.0), vec2(1.0, 0.0), "
                             "200.0, a, b, abLength, true))\n\t\treturn true;\n"
                             "\t return false;\n}\n";
    // Every block gets a test function of its own; the suffix a keeps the second block's names
    // from clashing with the first's.
    EXPECT_EQ(writer.updateGlobalsText(), "bool termPath" + test + "bool termPatha" + test);
    // Each keeps the place it last tested: the first update records it, a later one tests the move
    // from it once the move is 1e-3 long.
    const auto tested = [](const std::string& f, const std::string& s, const std::string& a) {
        // A move of (0.003, 0.004) has the squared length 2.5e-5, so the segment is tested with
        // length 0.005. For (0.0003, 0.0004) it is 2.5e-7 and the old place stays, so slow moves
        // add up until they are long enough. NaN compares false with >=, hence the isnan beside
        // it.
        const std::string move = "termPathMove" + a;
        const std::string squared = "termPathSquared" + a;
        return "\tvsout" + s + " = _" + s + ";\n\tvec2 " + move + " = vsoutPosition.xy - _" + s + ".xy;\n\tfloat " + squared
               + " = " + move + ".x * " + move + ".x + " + move + ".y * " + move + ".y;\n\tif (_" + s
               + ".z == 0.0)\n\t\tvsout" + s + " = vec3(vsoutPosition.xy, 1.0);\n\telse if (isnan(" + squared
               + ") || " + squared + " >= 1e-6)\n\t{\n\t\tvsout" + s
               + " = vec3(vsoutPosition.xy, 1.0);\n\t\tif (" + f + "(vsoutPosition.xy, _" + s + ".xy, sqrt(" + squared
               + ")))\n\t\t\tsetParticleState(PARTICLE_STATE_DEAD);\n\t}\n";
    };
    EXPECT_EQ(section(writer, Section::Update, {&first, &second}),
              tested("termPath", "TermPath", "") + tested("termPatha", "TermPatha", "a"));
    // Zero at birth.
    std::ostringstream init;
    // The zero z tells the first update that no place is recorded yet; recording one sets z to
    // 1.0.
    writer.writeInit(init);
    EXPECT_NE(init.str().find("\t_TermPath = vec3(0.0);\n\t_TermPatha = vec3(0.0);\n"), std::string::npos)
        << init.str();

    attachAnEmitter();
    const std::string waiting = section(parent(), Section::Update, {&first});
    EXPECT_NE(waiting.find("\t\t\tsetParticleState(PARTICLE_STATE_WAITING_FOR_DEATH);\n"), std::string::npos)
        << waiting;
}

} // namespace
