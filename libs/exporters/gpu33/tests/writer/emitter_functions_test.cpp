// The GLSL functions of one emitter: the state pointer and activity cell of a slot through the
// emitter's instance paths, the particle variables, and generate, init, update and construction
// around the code of the emitter's chains.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "exporters/gpu33/tests/source/sample_effects.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::attach;

// The writer's record attribute of that name, or its attributes' end.
auto attributeNamed(const EmitterExportWriter& writer, const std::string& name)
{
    // The iterator must be compared with the end before it is read. Its distance from the
    // beginning is the index in the record, which the tests compare with the described count.
    const auto& attributes = writer.attributes();
    return std::find_if(attributes.begin(), attributes.end(),
                        [&](const auto& attribute) { return attribute->name == name; });
}

// Whole GLSL functions are captured with text(), which only supplies a stream. The fixture's
// section() is for writers that add lines to the body of a function and need an open section.
struct EmitterFunctions : Gpu33Test::WriterFixture {
    static std::string text(const std::function<void(std::ostream&)>& write)
    {
        std::ostringstream out;
        write(out);
        return out.str();
    }

    // A stand-alone emitter of the capacity.
    Emitter& standalone(const std::string& name, uint32_t capacity)
    {
        // Tests that want an attached emitter start from this one too and then switch its
        // stand-alone state off.
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        return result;
    }
};

// The first emitter's state starts at word 4 and holds two quaternions of four words, so the
// second starts at 4 + 8 = 12. The last argument is the slot within the emitter: the index modulo
// the capacity of 100.
TEST_F(EmitterFunctions, StatePointerOfAStandaloneEmitter)
{
    // Eight words of global parameters in the first emitter's state put the second's at 12.
    for (const char* name : {"a", "b"}) {
        auto& param = add<BlockGlobParamTyped<glm::quat>>(emitter);
        param.setName(std::string(name));
        // Without a reader the parameters would not be compiled, and the second emitter's state
        // would not move.
        consumer<glm::quat>(param, BlockGlobParam::OutputKey, std::string("for ") + name);
    }
    standalone("second", 100);
    write();
    EmitterExportWriter& second = compiled->writer(1);
    EXPECT_EQ(compiled->builder->emitterStateBases(), (std::vector<uint32_t>{4, 12}));
    EXPECT_EQ(text([&](std::ostream& out) { second.writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr1(uint index)\n{\n"
              "\treturn EmitterStatePtr(0u, 12u, 3u, _Math_modu(index - 0u, 100u)); \n"
              "}\n\n");
}

// Each parent particle carries one instance of the child, so dividing the index by the child's
// capacity gives the parent particle, and the remainder gives the slot. Index 9 with a capacity of
// 4 belongs to parent particle 2, slot 1.
TEST_F(EmitterFunctions, StatePointerOfAnAttachedEmitterLiesInItsParentsRecord)
{
    Emitter& child = standalone("child", 4);
    child.setStandalone(false);
    emitter.setMaxNumParticles(10);
    attach(emitter, child);
    write();
    // The child is compiled first.
    const EmitterExportWriter& parent = compiled->writer(1);
    // The parent's records begin at the start of a row, so the first word is the row width times
    // the row number. It is computed because the row depends on the layout of the whole effect.
    const uint32_t base = compiled->builder->pdiWidth() * compiled->builder->instancing(1).firstRow;
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr0(uint index)\n{\n"
              "\treturn EmitterStatePtr("
                  + std::to_string(base) + "u + (index) / 4u * " + std::to_string(parent.particleDataSize()) + "u, "
                  + std::to_string(parent.attachedStateBase()) + "u, 3u, _Math_modu(index - 0u, 4u)); \n"
                  + "}\n\n");
}

// Three attachments with 1, 2 and 1 carriers give the child four instances of 100 slots. The last
// path has no condition, so that the GLSL function gives a value on each branch. Index 250 falls
// into the second path: 1 + 150 / 100 * 1 + 50 % 1 = cell 2, which lies at column 2, row 0 of the
// three columns.
TEST_F(EmitterFunctions, SeveralPathsDispatchOnTheIndexAndEndInAPlainElse)
{
    // Parents of one, two and one particles: the child's paths start at 0, 100 and 300.
    Emitter& child = standalone("child", 100);
    child.setStandalone(false);
    emitter.setMaxNumParticles(1);
    attach(emitter, child);
    attach(standalone("two", 2), child);
    // The third attachment starts the child at the end of its carrier, so its particles are
    // generated as waiting for death and not as alive.
    attach(standalone("one", 1), child, true);
    write();
    EmitterExportWriter& writer = compiled->writer(0);
    // The texts below are those of the child, so its place as the first writer is asserted before
    // they are compared.
    ASSERT_EQ(&writer.emitter(), &child);
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); }),
              "void setupTargetActivity()\n{\n\tuint globActivityIndex;\n\tuint index = uint(gl_VertexID);\n\n"
              "\tif (index < 100u)\n"
              "\t\tglobActivityIndex = 0u + (index - 0u) / 100u * 1u + (index - 0u) % 100u % 1u;\n"
              "\telse if (index < 300u)\n"
              "\t\tglobActivityIndex = 1u + (index - 100u) / 100u * 1u + (index - 100u) % 100u % 1u;\n"
              "\telse \n"
              "\t\tglobActivityIndex = 3u + (index - 300u) / 100u * 1u + (index - 300u) % 100u % 1u;\n\n"
              "\t_targetActivityPos = uvec2(globActivityIndex % 3u, globActivityIndex / 3u);\n"
              "\tgl_Position = vec4((float(_targetActivityPos.x) + 0.5) / float(3u) * 2.0 - 1.0, "
              "(float(_targetActivityPos.y) + 0.5) / float(3u) * 2.0 - 1.0,  0, 1);\n"
              "}\n\n");
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleStateToGenerate(out); }),
              "uint particleStateToGenerate()\n{\n\tuint index = uint(gl_VertexID);\n\n"
              "\tif (index < 100u)\n\t\treturn PARTICLE_STATE_ALIVE;\n"
              "\telse if (index < 300u)\n\t\treturn PARTICLE_STATE_ALIVE;\n"
              "\telse \n\t\treturn PARTICLE_STATE_WAITING_FOR_DEATH;\n"
              "}\n\n");
    // Only the branches and the slot arithmetic are checked here; the word addresses between them
    // depend on the rows of the parents.
    const std::string pointer = text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); });
    EXPECT_NE(pointer.find("\tif (index < 100u)\n\t\treturn EmitterStatePtr("), std::string::npos) << pointer;
    EXPECT_NE(pointer.find("\telse \n\t\treturn EmitterStatePtr("), std::string::npos) << pointer;
    EXPECT_NE(pointer.find("_Math_modu(index - 300u, 100u)); \n"), std::string::npos) << pointer;
}

// With a single path there is nothing to choose: the functions have no branch, and the index is
// used without subtracting a start.
TEST_F(EmitterFunctions, OnePathUsesThePlainIndex)
{
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleStateToGenerate(out); }),
              "uint particleStateToGenerate()\n{\n\treturn PARTICLE_STATE_ALIVE;\n}\n\n");
    const std::string activity = text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); });
    EXPECT_NE(activity.find("\n\tglobActivityIndex = 0u + (index) / 100u * 1u + (index) % 100u % 1u;\n"),
              std::string::npos)
        << activity;
    EXPECT_EQ(activity.find("if ("), std::string::npos);
}

// The path and the instancing are built by hand, to check the formula with a base and a cell count
// that differ from the compiled ones; the capacity of 100 is still the emitter's. Index 203 gives
// 40 + 2 * 2 + 3 % 2 = 45.
TEST_F(EmitterFunctions, ActivityIndexOfAPath)
{
    EmitterExportWriter& writer = write();
    InstancePath path;
    path.activityBase = 40;
    EmitterInstancing instancing;
    instancing.activityCellsPerInstance = 2;
    const std::string text = section(writer, Section::Layout, [&](std::ostream& out) {
        writer.writeGlobActivityIndex(out, instancing, path, "index");
    });
    EXPECT_EQ(text, "\tglobActivityIndex = 40u + (index) / 100u * 2u + (index) % 100u % 2u;\n");
}

// The slots of an instance are dealt to its activity cells in turn, by the remainder of the index.
// If the capacity does not divide evenly, the first cells get one slot more: 2001 slots on two
// cells make 1001 and 1000.
TEST_F(EmitterFunctions, ActivityCellsDealTheSlotsOfAnInstance)
{
    struct Case {
        uint32_t capacity;
        uint32_t cells;
        const char* chunk;
    };
    // The pair 1023 and 1024 checks the step from one cell to two. With a remainder of 0 the
    // comparison reads < 0u, which no unsigned value meets, so no cell gets an extra slot.
    const Case cases[] = {
        {1000, 1, "\tuint chunkSize = 1000u + ((uint(gl_VertexID) % 1u) < 0u ? 1u : 0u); \n"},
        {2001, 2, "\tuint chunkSize = 1000u + ((uint(gl_VertexID) % 2u) < 1u ? 1u : 0u); \n"},
        {1023, 1, "\tuint chunkSize = 1023u + ((uint(gl_VertexID) % 1u) < 0u ? 1u : 0u); \n"},
        {1024, 2, "\tuint chunkSize = 512u + ((uint(gl_VertexID) % 2u) < 0u ? 1u : 0u); \n"},
    };
    for (const Case& c : cases) {
        emitter.setMaxNumParticles(c.capacity);
        EmitterExportWriter& writer = write();
        EXPECT_EQ(compiled->builder->instancing(0).activityCellsPerInstance, c.cells) << c.capacity;
        const std::string generate = text([&](std::ostream& out) { writer.writeGenerate(out); });
        EXPECT_NE(generate.find(c.chunk), std::string::npos) << generate;
        // A free slot decides on its own whether it gives birth, so the rate is divided by the
        // number of cells and by the free slots of the cell. With two cells and 1000 slots, 400 of
        // them in use, the divider is 2 * 600 = 1200.
        EXPECT_NE(generate.find("\tfloat rateToParticleDivider = float(" + std::to_string(c.cells)
                                + "u) * (float(chunkSize) - float(particlesInChunk));\n"),
                  std::string::npos);
    }
}

// The generator's line sits between the shared preparation and the final return false. With 100
// free slots, a rate of 50 and a step of 0.02, each slot has a chance of 0.02 / 100 * 50 = 0.01,
// which makes one birth on average. A second random number places the birth within the step.
// setParticleState replaces the lowest two bits of the flags and keeps the others.
TEST_F(EmitterFunctions, GenerateAroundTheGeneratorsText)
{
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeGenerate(out); }),
              "\n"
              "bool generate(EmitterStatePtr pdiEmitterState, float frameTime, out float frameInterp)\n{\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\tuint particlesInChunk = readActivity(_targetActivityPos);\n"
              "\tuint chunkSize = 100u + ((uint(gl_VertexID) % 1u) < 0u ? 1u : 0u); \n"
              "\tfloat rateToParticleDivider = float(1u) * (float(chunkSize) - float(particlesInChunk));\n"
              "\tfloat periodicRateToProba = frameTime / rateToParticleDivider;\n"
              "\tfloat rnd = RandomTauss88_genFloat();\n\n"
              "\tif (rnd < (periodicRateToProba * (50.0 * 1.0))) { frameInterp = RandomTauss88_genFloat(); return "
              "true; } \n"
              "\treturn false;\n}\n\n"
              "void setParticleState(uint state)\n{\n\t_flags = (_flags & 0xFFFFFFFCu) | state;\n}\n\n"
              "EmitterStatePtr calcEmitterStatePtr()\n{\n\treturn calcEmitterStatePtr0(uint(gl_VertexID));\n}\n\n");
}

// A capacity of 0 gives 0 cells, and the usual formulas would divide by both numbers. Integer
// division by zero is undefined in GLSL, so the writer puts constants in their place and lets
// generate return before any arithmetic.
TEST_F(EmitterFunctions, AnEmitterWithoutParticlesGeneratesNothingAndDividesByNothing)
{
    emitter.setMaxNumParticles(0);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(compiled->builder->instancing(0).activityCellsPerInstance, 0u);
    const std::string generate = text([&](std::ostream& out) { writer.writeGenerate(out); });
    EXPECT_NE(generate.find("bool generate(EmitterStatePtr pdiEmitterState, float frameTime, out float frameInterp)\n"
                            "{\n\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
                            "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
                            "\treturn false;\n}\n"),
              std::string::npos)
        << generate;
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); }),
              "EmitterStatePtr calcEmitterStatePtr0(uint index)\n{\n"
              "\treturn EmitterStatePtr(0u, 4u, 3u, 0u); \n}\n\n");
    const std::string activity = text([&](std::ostream& out) { writer.writeSetupTargetActivity(out); });
    EXPECT_NE(activity.find("\tglobActivityIndex = 0u;\n"), std::string::npos) << activity;
    const std::string pointer = text([&](std::ostream& out) { writer.writeCalcEmitterStatePtr(out); });
    // No slots: the seeds divide by one.
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeInitRandomGenerator(out); }),
              "void initRandomGenerator(uint globPartIndex)\n{\n"
              "\tRandomTauss88_seedFromKey((0xFFFFFFFFu / 1u * globPartIndex) ^ uniRandomBase ^ _flags);\n}\n");
    // The three patterns cover a division, a remainder and a call of _Math_modu with a zero
    // divisor. The state pointer's own ", 0u)" closes one bracket only and does not match the
    // last.
    for (const char* divide : {"/ 0u", "% 0u", ", 0u))"}) {
        EXPECT_EQ((generate + activity + pointer).find(divide), std::string::npos) << divide;
    }
}

// The global index runs through the slots of both emitters, so the second adds the 100 slots of
// the first. The seed spreads the indices over the 32-bit range: with 150 slots the spacing is
// 0xFFFFFFFF / 150, and the largest index, 149, still does not overflow the product.
TEST_F(EmitterFunctions, GlobalParticleIndexAndSeeds)
{
    standalone("second", 50);
    write();
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeGlobPartIndex(out); }),
              "uint globPartIndex()\n{\n\treturn uint(gl_VertexID);\n}\n");
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeGlobPartIndex(out); }),
              "uint globPartIndex()\n{\n\treturn uint(gl_VertexID) + 100u;\n}\n");
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeInitRandomGenerator(out); }),
              "void initRandomGenerator(uint globPartIndex)\n{\n"
              "\tRandomTauss88_seedFromKey((0xFFFFFFFFu / 150u * globPartIndex) ^ uniRandomBase ^ _flags);\n}\n");
}

// Each attribute gets two variables: the working value with an underscore in front and the vertex
// shader output with vsout. Both lists follow the record order, so the user parameter comes after
// position and flags, and flags is an uint in both.
TEST_F(EmitterFunctions, ParticleVariablesAndTheirOutputs)
{
    userParam<glm::vec2>("offset", glm::vec2(1.0f, 2.0f));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeParticleVariables(out); }),
              "\nvec3 _Position;\nuint _flags;\nvec2 _offset;\n\n"
              "flat out vec3 vsoutPosition;\nflat out uint vsoutflags;\nflat out vec2 vsoutoffset;\n");
}

// The order of the statements is not the order of the record: the user parameter is written first
// and the positioner last, although Position lies at word 0. The size is read from word 4, behind
// three words of position and one of flags. noInit reads the previous values, and noUpdate copies
// all three attributes through, flags included.
TEST_F(EmitterFunctions, InitUpdateAndTheirPlainForms)
{
    userParam<float>("size", 3.0f);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeInit(out); }),
              "void init(EmitterStatePtr pdiEmitterState, float frameInterp)\n{\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\t_size = 3.0;\n\t_Position = vec3(0.0, 0.0, 0.0);\n}\n\n"
              "void noInit()\n{\n\t_dt = uniDt;\n\n"
              "\t_Position = prevDataVec3(_pdiPtr + 0u);\n\t_size = prevDataFloat(_pdiPtr + 4u);\n}\n");
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeUpdate(out); }),
              "void update(EmitterStatePtr pdiEmitterState)\n{\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\tvsoutsize = _size;\n\tvsoutPosition = vec3(0.0, 0.0, 0.0);\n}\n\n"
              "void noUpdate()\n{\n\tvsoutPosition = _Position; \n\tvsoutflags = _flags; \n\tvsoutsize = _size; \n}\n\n");
}

TEST_F(EmitterFunctions, TheSortingAgeCountsUnlessALifetimeBlockDoes)
{
    // The emitter's own sorting has to count here, since it is what brings the Lifetime attribute
    // in the absence of a lifetime block.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    emitter.setSorting(ParticlesSorting::OlderFirst);
    EmitterExportWriter& counting = write();
    // The closing bracket in the pattern shows that the writer adds its own counting at the end of
    // the function, after the text of the blocks.
    EXPECT_NE(text([&](std::ostream& out) { counting.writeInit(out); }).find("\t_Lifetime = 0.0;\n}\n"),
              std::string::npos);
    EXPECT_NE(text([&](std::ostream& out) { counting.writeUpdate(out); }).find("\tvsoutLifetime = _Lifetime + _dt;\n}\n"),
              std::string::npos);

    add<BlockParamLifetime>(emitter);
    EmitterExportWriter& writer = write();
    // The lifetime block writes the attribute itself. If the writer added its lines too, the
    // output would be set twice.
    EXPECT_TRUE(writer.lifetimeWritten());
    const std::string init = text([&](std::ostream& out) { writer.writeInit(out); });
    const std::string update = text([&](std::ostream& out) { writer.writeUpdate(out); });
    // The block's own lines, once.
    EXPECT_EQ(init.find("\t_Lifetime = 0.0;\n"), init.rfind("\t_Lifetime = 0.0;\n"));
    // The two sources differ by one space: the block's line ends in a space after the semicolon,
    // the writer's does not. This lets the test find the first and rule out the second.
    EXPECT_NE(update.find("\tvsoutLifetime = _Lifetime + _dt; \n"), std::string::npos);
    EXPECT_EQ(update.find("\tvsoutLifetime = _Lifetime + _dt;\n"), std::string::npos);
}

// A carrier must outlive the particles attached to it, as their state lies in its record.
// wfdUpdate returns early, still waiting, while a cell of its child's instance counts a particle,
// and sets the state to dead otherwise. With one cell per instance, parent particle 4 looks at
// cell 4.
TEST_F(EmitterFunctions, WaitingForDeathOnlyWithAttachedEmitters)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    write();
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeUpdate(out); }).find("wfdUpdate"),
              std::string::npos);

    attach(emitter, child);
    emitter.setMaxNumParticles(5);
    write();
    // Each particle of the parent waits while one of its child's cells counts a particle.
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    const size_t wfd = update.find("void wfdUpdate()\n");
    // The search result is used as a start position below, so a missing function has to stop the
    // test here.
    ASSERT_NE(wfd, std::string::npos) << update;
    EXPECT_EQ(update.substr(wfd), "void wfdUpdate()\n{\n\tnoUpdate();\n\n\n\tuint emitterPartIndex = uint(gl_VertexID);\n\n"
                                  "\t{ \n\t\tuint indexInSection = emitterPartIndex - 0u;\n"
                                  "\t\t{\n\t\t\tuint startIndex = 0u + indexInSection * 1u;\n"
                                  "\t\t\tuint endIndex = startIndex + 1u;\n"
                                  "\t\t\tfor (uint i = startIndex; i < endIndex; ++i)\n"
                                  "\t\t\t\tif (readActivity(i) > 0u) return;\n\n\t\t}\n\t}\n"
                                  "\tsetParticleState(PARTICLE_STATE_DEAD);\n}\n\n");
}

// An emitter its carrier's end starts also keeps the carrier while its generator has not ended:
// the carrier reads the flag in its instance's first slot, as the last step left it.
TEST_F(EmitterFunctions, WaitingForAnEmitterStartedByTheEndWhileItGenerates)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    emitter.setMaxNumParticles(5);
    attach(emitter, child, true);
    write();
    const EmitterExportWriter& started = compiled->writer(0);
    // The flag exists for emitters started by their carrier's end, so this is settled before the
    // texts that depend on it are compared.
    ASSERT_TRUE(started.reportsGenerationEnd());
    // The flag's declaration follows a newline and the generator's global text, hence the position
    // of that text's length plus one.
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); })
                  .find("// Whether the generator has ended, as this step leaves it.\nbool _generationEnded = false;\n"),
              started.generateGlobalsText().size() + 1);
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    // The word address of the flags in the first slot: the start of the emitter's rows, plus the
    // records before the path, plus the offset within the record. The products are taken in 64
    // bits so that they cannot wrap in 32.
    const uint64_t firstSlot = uint64_t{compiled->builder->pdiWidth()} * compiled->builder->instancing(0).firstRow
                               + uint64_t{started.particleDataSize()} * compiled->builder->instancing(0).paths.at(0).localBase
                               + started.flagsAttributeOffset();
    // The activity cells are asked first and the flag second, and either one can keep the carrier
    // waiting. The stride is three records, one for each slot of an instance, so carrier 2 reads
    // the flags six records after the first slot.
    const std::string flagRead = "\t\t\t\tif (readActivity(i) > 0u) return;\n\n"
                                 "\t\t\tif ((prevDataUint(" + std::to_string(firstSlot) + "u + indexInSection * "
                                 + std::to_string(started.particleDataSize() * 3) + "u) & GENERATION_ENDED_FLAG) == 0u) "
                                 "return;\n\t\t}\n";
    EXPECT_NE(update.find(flagRead), std::string::npos) << update;

    // The carrier itself, started by nothing, tells nothing; an emitter started at the birth
    // stops generating at the end, and only its particles keep the carrier.
    EXPECT_FALSE(compiled->writer(1).reportsGenerationEnd());
    // The attaching block was added last and is therefore the last of the parameter blocks.
    // Removing it allows the same child to be attached again with a start at the birth.
    emitter.removeBlock(emitter.paramBlocks().get(emitter.paramBlocks().size() - 1).id());
    attach(emitter, child, false);
    write();
    EXPECT_FALSE(compiled->writer(0).reportsGenerationEnd());
    EXPECT_EQ(text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); }).find("GENERATION_ENDED_FLAG"),
              std::string::npos);
}

// Started by the end with an even generator, the emitter counts from a start its carrier keeps:
// while the flag of the instance's first slot tells that the delay was pending, the waiting carrier
// moves the start to the step's start, the clock before this step's time is added.
TEST_F(EmitterFunctions, WaitingCarrierMovesTheStartWhileTheDelayIsPending)
{
    Emitter& child = standalone("child", 3);
    child.setStandalone(false);
    // The default generator has to go first, so that the delayed even generator is the only one of
    // the child.
    child.removeBlock(child.generatorBlocks().at(0));
    add<BlockGenEvenPeriodic>(child).setStartDelay(0.5f);
    emitter.setMaxNumParticles(5);
    attach(emitter, child, true);
    write();
    const EmitterExportWriter& started = compiled->writer(0);
    // The carrier can move the start only if the attached state has a place for it, which is
    // asserted before the texts are compared.
    ASSERT_TRUE(started.state().generationStartProp);
    EXPECT_NE(text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); })
                  .find("bool _generationEnded = false;\n"
                        "// Whether the start delay had not passed at the generation start this step read.\n"
                        "bool _delayPending = false;\n"),
              std::string::npos);
    const std::string update = text([&](std::ostream& out) { compiled->writer(1).writeUpdate(out); });
    const EmitterInstancing& instancing = compiled->builder->instancing(0);
    const uint64_t firstSlot = uint64_t{compiled->builder->pdiWidth()} * instancing.firstRow
                               + uint64_t{started.particleDataSize()} * instancing.paths.at(0).localBase
                               + started.flagsAttributeOffset();
    const std::string flags = "prevDataUint(" + std::to_string(firstSlot) + "u + indexInSection * "
                              + std::to_string(started.particleDataSize() * 3) + "u)";
    // The move stands before the loop over the activity cells. Placed after it, the early return
    // for a living particle would skip it.
    const std::string move = "\t\t{\n\t\t\tif ((" + flags + " & DELAY_PENDING_FLAG) != 0u)\n"
                             "\t\t\t\tvsoutAtt0_generationStart = _Att0EmitterTime;\n"
                             "\t\t\tuint startIndex = ";
    EXPECT_NE(update.find(move), std::string::npos) << update;
    // The clock's output is written before the move, yet the move still takes the step's start,
    // because it reads _Att0EmitterTime and not the output. With a clock of 0.4 and a step of 0.1,
    // the output clock becomes 0.5 and the start 0.4.
    EXPECT_LT(update.find("\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n"), update.find(move)) << update;
    EXPECT_NE(update.find("if ((" + flags + " & GENERATION_ENDED_FLAG) == 0u) return;\n"), std::string::npos);
}

// An even generator with a start delay counts from the step start at which the delay had passed:
// every slot keeps it in a word of its record, read before its generator runs (anew for a carrier
// born in the step), written by the generator and by the update. Without a delay there is none.
TEST_F(EmitterFunctions, DelayedGeneratorKeepsItsStartInEverySlot)
{
    // The same generator goes through three states: no delay, a constant delay and a linked delay.
    // They need no extra word, one word and two words in the record.
    emitter.removeBlock(emitter.generatorBlocks().at(0));
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    EXPECT_FALSE(write().keepsGenerationStart());
    periodic.setStartDelay(0.25f);
    const EmitterExportWriter& delayed = write();
    ASSERT_TRUE(delayed.keepsGenerationStart());
    const auto kept = attributeNamed(delayed, "GenerationStart");
    // The iterator is read from here on, so a missing attribute has to stop the test.
    ASSERT_NE(kept, delayed.attributes().end());
    EXPECT_TRUE((*kept)->isUint);
    // The index lies below the described count, so the word is among the described attributes and
    // not among those left out behind them.
    EXPECT_LT(kept - delayed.attributes().begin(), delayed.describedAttributeCount());
    // A newborn carrier's slots still hold words of an earlier use, so the start is taken as 0
    // there and read from the previous record otherwise. The value goes to the output at once, so
    // it survives even if the generator does not change it.
    const std::string keep = "void keepGenerationStart()\n{\n\t_GenerationStart = _parentNewborn ? 0u : "
                             "prevDataUint(_pdiPtr + "
                             + std::to_string((*kept)->offset) + "u);\n\tvsoutGenerationStart = _GenerationStart;\n}\n";
    EXPECT_NE(text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); }).find(keep), std::string::npos);
    const std::string update = text([&](std::ostream& out) { compiled->writer(0).writeUpdate(out); });
    EXPECT_NE(update.find("\tvsoutGenerationStart = _GenerationStart;\n}\n"), std::string::npos) << update;
    // The define is looked for in the source of the whole effect, since it is written outside the
    // functions of the emitter's writer.
    const std::string source = Gpu33Test::effectSource(builder.effect(), true, true);
    EXPECT_NE(source.find("#define _EMITTER_KEEPS_GENERATION_START\n"), std::string::npos);
    // A constant delay never rises again: a slot that holds a particle does not test it.
    EXPECT_FALSE(delayed.keepsGenerationPause());
    EXPECT_EQ(source.find("#define _EMITTER_KEEPS_GENERATION_PAUSE"), std::string::npos);
    // A linked delay is kept too, whatever its value.
    periodic.setStartDelay(0.0f);
    auto& delay = add<BlockGlobParamTyped<float>>(emitter);
    delay.setName(std::string("delay"));
    // The property is made external and the connectors are updated before the link is made,
    // because the link names the input of the start delay.
    periodic.startDelayProp().setExternal(true);
    periodic.updateConnectors();
    emitter.connectBlocks(delay, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::StartDelayKey);
    const EmitterExportWriter& linked = write();
    EXPECT_TRUE(linked.keepsGenerationStart());
    // A linked delay may rise above the clock again: a second word keeps the time shot for, read,
    // kept and written with the start.
    const auto elapsed = attributeNamed(linked, "GenerationElapsed");
    ASSERT_NE(elapsed, linked.attributes().end());
    EXPECT_TRUE((*elapsed)->isUint);
    EXPECT_EQ((*elapsed)->size, 1u);
    EXPECT_LT(elapsed - linked.attributes().begin(), linked.describedAttributeCount());
    // The second word follows the same rule as the start, and the closing bracket shows that it is
    // written last in the same function.
    const std::string keepElapsed = "\t_GenerationElapsed = _parentNewborn ? 0u : prevDataUint(_pdiPtr + "
                                    + std::to_string((*elapsed)->offset)
                                    + "u);\n\tvsoutGenerationElapsed = _GenerationElapsed;\n}\n";
    const std::string generate = text([&](std::ostream& out) { compiled->writer(0).writeGenerate(out); });
    EXPECT_NE(generate.find(keepElapsed), std::string::npos) << generate;
    // A slot that holds a particle tests the delay too: the generator's inputs and the even one's
    // words, no shot.
    EXPECT_TRUE(linked.keepsGenerationPause());
    const size_t pause =
        generate.find("void keepGenerationPause(EmitterStatePtr pdiEmitterState, float frameTime)\n{\n");
    ASSERT_NE(pause, std::string::npos) << generate;
    // The function's text runs up to the first closing bracket at the start of a line. Brackets of
    // nested blocks are indented and do not end it.
    const std::string pauseText = generate.substr(pause, generate.find("\n}\n", pause) - pause);
    // The time is a float kept in an uint word, so its bits are stored and not its rounded value.
    EXPECT_NE(pauseText.find("\t\t_GenerationElapsed = floatBitsToUint("), std::string::npos) << pauseText;
    EXPECT_NE(pauseText.find("\tvsoutGenerationStart = _GenerationStart;"), std::string::npos) << pauseText;
    // A slot that holds a particle must not give birth, so the generator's usual exit and its
    // random number must be absent from this function.
    EXPECT_EQ(pauseText.find("return"), std::string::npos) << pauseText;
    EXPECT_EQ(pauseText.find("rnd"), std::string::npos) << pauseText;
    EXPECT_NE(Gpu33Test::effectSource(builder.effect(), true, true).find("#define _EMITTER_KEEPS_GENERATION_PAUSE\n"),
              std::string::npos);
    const std::string linkedUpdate = text([&](std::ostream& out) { compiled->writer(0).writeUpdate(out); });
    // Both words are written at the end of the update, the start before the elapsed time. The
    // record is written anew in each step, so a word left out here would be lost.
    EXPECT_NE(linkedUpdate.find("\tvsoutGenerationStart = _GenerationStart;\n"
                                "\tvsoutGenerationElapsed = _GenerationElapsed;\n}\n"),
              std::string::npos)
        << linkedUpdate;
}

// An emitter without a constructor still gets its function, with a body that discards the vertex.
// A constructor that is not exportable counts as none, so both cases must give the same text.
TEST_F(EmitterFunctions, ConstructionDiscardsWithoutADrawnConstructor)
{
    EmitterExportWriter& bare = write();
    const std::string discard = "void emitter0Construction(uint globalPartIndex, uint vertexIndex)\n{\n"
                                "\tdiscardVertex();\n}\n";
    EXPECT_EQ(text([&](std::ostream& out) { bare.writeConstruction(out); }), discard);

    auto& quads = add<BlockConstructQuads>(emitter);
    quads.setExportable(false);
    EmitterExportWriter& hidden = write();
    EXPECT_EQ(text([&](std::ostream& out) { hidden.writeConstruction(out); }), discard);

    // Drawn, the function turns the global index into the emitter's own by subtracting its first
    // slot, here 0, and sets up the state pointers before the constructor's text.
    quads.setExportable(true);
    EmitterExportWriter& drawn = write();
    EXPECT_EQ(text([&](std::ostream& out) { drawn.writeConstruction(out); }),
              "void emitter0Construction(uint globalPartIndex, uint vertexIndex)\n{\n"
              "\tEmitterStatePtr pdiEmitterState = calcEmitterStatePtr0(globalPartIndex - 0u);\n"
              "\tuint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
              "\tuint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n"
              "\tvec3 position = dataVec3(_pdiPtr + 0u);\n"
              "\tvsoutTexIndex = 0u;\n"
              "\tmakeGeometryVertexFacedNoRot(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), vec2(30.0, 30.0), "
              "vec4(vec3(1.0, 1.0, 1.0), 1.0), wholeQuadTexRange);\n"
              "}\n");
}

// The description is one line of fields, each closed by a semicolon, and lists carry their count
// in front: one global parameter with its name, size and default values, then four attributes with
// their names and sizes. A reader has to take the fields in this order.
TEST_F(EmitterFunctions, DescriptionFields)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    builder.effect().setBlendingOverride(SystemBlending::PerEmitter);
    // Sorting by age brings the Lifetime attribute into the list, between flags and the user
    // parameter gust.
    emitter.setSorting(ParticlesSorting::YoungerFirst);
    auto& speed = add<BlockGlobParamTyped<glm::vec2>>(emitter);
    // The space becomes 0 in the description, so the parameter appears there under its GLSL name.
    speed.setName(std::string("wind speed"));
    speed.setDefaultValue(glm::vec2(1.5f, -2.0f));
    consumer<glm::vec2>(speed, BlockGlobParam::OutputKey, "gust");
    add<BlockConstructQuads>(emitter);
    emitter.setMaterial(Ps::EnumMaterial::Multiply);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(text([&](std::ostream& out) { writer.writeDescription(out); }),
              "1;100;2;-1;-1;-1;6;1;wind0speed;2;1.5;-2.0;4;Position;3;flags;1;Lifetime;1;gust;2;0;4;");
}

// The first axis is normalized, the cross product with the second gives the third, and another
// cross product makes the second perpendicular. That last one needs no normalizing, as both
// factors have unit length and are perpendicular. Only the text is compared, so it does not matter
// that both inputs hold the same vector.
TEST_F(EmitterFunctions, AxesToQuaternion)
{
    auto& positioner = emitter.positionerBlocks().get(0);
    positioner.setPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    EmitterExportWriter& writer = write();
    const PropOrInput<glm::vec3> first{writer, positioner.positionProp(), positioner, BlockPositioner::PositionKey};
    const PropOrInput<glm::vec3> second{writer, positioner.positionProp(), positioner, BlockPositioner::PositionKey};
    // Swapping turns round the factors of both cross products. The third axis, r_x here, changes
    // its sign; in r_z the two changes cancel, so it keeps its direction.
    const auto axes = [&](bool swapped) {
        return section(writer, Section::Init, [&](std::ostream& out) {
            writer.writeAxesToQuat(out, first, second, "r", "r_x", "r_y", "r_z", "r_y", "r_z", "r_x", swapped);
        });
    };
    EXPECT_EQ(axes(false), "\tvec3 r_y = _Math_normalize(vec3(1.0, 0.0, 0.0));\n"
                           "\tvec3 r_x = _Math_cross(r_y, vec3(1.0, 0.0, 0.0));\n"
                           "\tr_x = _Math_normalize(r_x);\n"
                           "\tvec3 r_z = _Math_cross(r_x, r_y);\n"
                           "\tvec4 r = _Math_axes2quat(r_x, r_y, r_z);\n");
    EXPECT_EQ(axes(true), "\tvec3 r_y = _Math_normalize(vec3(1.0, 0.0, 0.0));\n"
                          "\tvec3 r_x = _Math_cross(vec3(1.0, 0.0, 0.0), r_y);\n"
                          "\tr_x = _Math_normalize(r_x);\n"
                          "\tvec3 r_z = _Math_cross(r_y, r_x);\n"
                          "\tvec4 r = _Math_axes2quat(r_x, r_y, r_z);\n");
}

} // namespace
