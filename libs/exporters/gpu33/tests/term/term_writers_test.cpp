// The GLSL of the terminators, written into update().
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

struct TermWriters : Gpu33Test::WriterFixture {
    // An attached emitter makes the terminators wait for its particles.
    void attachAnEmitter()
    {
        Emitter& child = Gpu33Test::addEmitter(builder, "child");
        child.setStandalone(false);
        Gpu33Test::attach(emitter, child);
    }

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
    less.setGreater(2.0f);
    EmitterExportWriter& writer = parent();
    EXPECT_EQ(section(writer, Section::Update, {&lifetime, &less}),
              "\tvsoutLifetime = _Lifetime + _dt; \n"
              "\tif (vsoutLifetime > 2.0)\n\t\tsetParticleState(PARTICLE_STATE_DEAD);\n");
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
    EXPECT_EQ(writer.updateGlobalsText(), "bool termPath" + test + "bool termPatha" + test);
    EXPECT_EQ(section(writer, Section::Update, {&first, &second}),
              "\tfloat termPathStep = _Math_length(vsoutPosition.xy - _Position.xy);\n"
              "\tif (termPath(vsoutPosition.xy, _Position.xy, termPathStep))\n"
              "\t\tsetParticleState(PARTICLE_STATE_DEAD);\n"
              "\tfloat termPathStepa = _Math_length(vsoutPosition.xy - _Position.xy);\n"
              "\tif (termPatha(vsoutPosition.xy, _Position.xy, termPathStepa))\n"
              "\t\tsetParticleState(PARTICLE_STATE_DEAD);\n");

    attachAnEmitter();
    const std::string waiting = section(parent(), Section::Update, {&first});
    EXPECT_NE(waiting.find("\t\t\tsetParticleState(PARTICLE_STATE_WAITING_FOR_DEATH);\n"), std::string::npos)
        << waiting;
}

} // namespace
