#include "particle_system/testing/psbin_builder.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh_factory.h"
#include "particle_system/operation.h"
#include "particle_system/particle.h"
#include "particle_system/random_generator.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace PsTest;

// Materials, textures, styles, both mesh kinds, every generator, constructor and terminator,
// parameters, globals, links, constants and attached emitters driven by their parents: a
// description that exercises every part of the system stream.
System richSystem()
{
    System sys;
    sys.materials = {0, 1};
    sys.textures = {"smoke.png", "spark.png"};
    sys.renderStyles = {{0, {0}}, {1, {1, 0}}};
    sys.meshes = {Mesh::quads(64), Mesh::strip(32)};
    Emitter& child = sys.addEmitter(4);
    child.standalone = false;
    child.add(op::globParam(glm::vec3(1.0f)));
    child.generator(op::approxManual().looped(true).key(0.0f, 50.0f).key(0.5f, 100.0f));
    const uint8_t childAge = child.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    child.add(op::terminatorLess(Link{childAge}, 0.4f));
    child.add(op::strip().mesh(1).texRep(2.0f).propagated({1, 0}));
    Emitter& parent = sys.addEmitter(8);
    const uint8_t rate = parent.add(op::constant(12.0f));
    const uint8_t where = parent.add(op::global(EmitterPosition), {InitChain, InitBurstChain});
    parent.generator(op::periodic().fixedTime(5.0f).fixedShots(40).rate(Link{rate}).startPhase(1.0f));
    const uint8_t age = parent.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t start = parent.add(op::positionIniter(glm::vec3(0.0f, 1.0f, 0.0f), true), {InitChain, InitBurstChain});
    const uint8_t velocity = parent.add(op::velocityIniter(glm::vec3(1.0f, 2.0f, 3.0f), true, true), {InitChain});
    const uint8_t moved = parent.add(op::lerp<glm::vec3>(Link{start}, Link{velocity}, Link{age}), {UpdateChain});
    parent.add(op::positionUpdater(Link{moved}), {UpdateChain});
    parent.add(op::attachedEmitterIniter(0), {InitChain, InitBurstChain});
    parent.add(op::emitterParam<glm::vec3>(Link{where}, 0, 0, 0), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitter(0), {UpdateChain});
    parent.add(op::terminatorLess(Link{age}, 1.0f));
    parent.add(op::terminatorPath({{{0, {0.0f, 0.5f}, {0.6f, 0.8f}, 1.0f}},
        {{1, {0.0f, 0.0f}, {0.6f, 0.8f}, 0.5f}, {2, {0.0f, 1.0f}, {0.6f, 0.8f}, 0.5f}}}));
    parent.add(op::quads().style(1).angle(Link{age}).grid(2, 2, Link{age}));
    parent.chains[GeneratorChain] = {rate};
    parent.connected = {{0, true}};
    sys.addEmitter(5).generator(op::distance().distance(0.5f).burst(2));
    sys.addEmitter(6).generator(op::approxRate().fixedTime(2.0f).capacity(6));
    sys.addEmitter(7).generator(op::approxDistance().capacity(7));
    sys.fps = 30.0f;
    sys.presimTime = 0.25f;
    sys.globalDepthSort = true;
    return sys;
}

TEST(SystemLoad, EmptyStreamHoldsOnlyTheSystem)
{
    System sys;
    sys.renderCalls = 0;
    const auto bytes = sys.bytes();
    auto shell = load(bytes);
    EXPECT_EQ(shell->size(), Ps::roundUpToGranularity(sizeof(Ps::System)));
    EXPECT_EQ(Ps::MemManagedSystemShell::requiredSize(bytes.data(), bytes.size(), registry()), shell->size());
    const Ps::System& system = *shell->system();
    EXPECT_EQ(system.textureCount(), 0u);
    EXPECT_EQ(system.emitterCount(), 0u);
    EXPECT_EQ(system.instanceBlockSize(), sizeof(Ps::SystemInst) + Ps::RandomGenerator::requiredSize());
}

TEST(SystemLoad, TheBuilderWritesTheEffectWritersBytes)
{
    // A small effect spelled out byte by byte as the effect writer lays it out: flags 0x04 (no
    // type tags, variable-length integers and group headers, little-endian).
    System sys;
    sys.materials = {1};
    sys.textures = {"a"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {Mesh::quads(4)};
    Emitter& e = sys.addEmitter(4);
    const uint8_t rate = e.add(op::constant(2.0f), {GeneratorChain});
    e.generator(op::periodic().rate(Link{rate}).burst(3));
    sys.renderCalls = 1;
    sys.fps = 60.0f;
    const std::vector<uint8_t> expected = {
        0x04, // stream flags
        0x02, 0x00, // group "revision" {bool false}
        0x01, 0x01, // one material: 1
        0x01, 0x02, 0x02, 'a', 0x00, // one texture: length 2, blob of 2 bytes
        0x01, 0x00, 0x01, 0x00, // one render style: material 0, one texture: 0
        0x01, 0x04, 0x00, 0x01, 0x01, // one mesh: 4 particles, kind 0, normals, colours
        0x01, // one emitter:
        0x02, 0x01, 0x00, 0x00, // 2 operations; 1 generator, 0 terminators, 0 constructors
        39, 0x08, 0x00, 0x00, 0x00, 0x40, // constant float 2
        0, 0x24, // periodic generator, a group of 18 bytes:
        0x02, 0x00, 0x02, 0x00, // no end time, no shot limit
        0x08, 0x01, 0x04, 0x00, 0x00, // rate: a link to output 0 of operation 0
        0, 0, 0, 0, 0, 0, 0, 0, 0x03, // start delay 0, start phase 0, burst 3
        0x04, 0x01, 0x00, // generator chain: operation 0
        0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, // the other chains, empty
        0x01, 0x04, 0x00, 0x00, 0x00, // standalone, 4 particles, list order, no propagation, material 0
        0x00, // no connected emitters
        0x01, // render calls
        0x01, 0x00, 0x00, 0x70, 0x42, // fixed at 60 fps
        0x06, 0x00, 0xD2, 0x09, // group "seed" {type 0, seed 1234}
        0, 0, 0, 0, 0x00, 0x00, 0xF0, 0x41, // no presimulation, at 30 fps
        0x00, // no global depth sort
    };
    EXPECT_EQ(sys.bytes(), expected);

    auto shell = load(expected);
    const Ps::System& system = *shell->system();
    EXPECT_EQ(system.material(0), 1u);
    EXPECT_STREQ(system.textureName(0), "a");
    EXPECT_EQ(system.meshFactory(0)->kind(), 0u);
    ASSERT_EQ(system.emitterCount(), 1u);
    EXPECT_NE(system.emitter(0)->generator(), nullptr);
    EXPECT_EQ(system.emitter(0)->chain(Ps::EnumChain::Generator).count, 1u);
    EXPECT_EQ(system.emitter(0)->maxParticles(), 4u);
    // The stored call and the mesh's 4 particles are lowered to 0: no emitter draws.
    EXPECT_EQ(system.renderCallCapacity(), 0u);
    EXPECT_EQ(system.meshFactory(0)->particleCapacity(), 0u);
    ASSERT_TRUE(system.fixedTimeStep());
    EXPECT_FLOAT_EQ(*system.fixedTimeStep(), 1.0f / 60.0f);
    ASSERT_TRUE(system.seed());
    EXPECT_EQ(*system.seed(), 1234u);
}

TEST(SystemLoad, ReadsTheSystemStream)
{
    const auto bytes = richSystem().bytes();
    auto shell = load(bytes);
    EXPECT_EQ(Ps::MemManagedSystemShell::requiredSize(bytes.data(), bytes.size(), registry()), shell->size());
    const Ps::System& system = *shell->system();
    ASSERT_EQ(system.materialCount(), 2u);
    EXPECT_EQ(system.material(1), 1u);
    ASSERT_EQ(system.textureCount(), 2u);
    EXPECT_STREQ(system.textureName(1), "spark.png");
    EXPECT_EQ(system.textureTransform(0).u, glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(system.textureTransform(0).v, glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(system.textureTransform(0).offset, glm::vec2(0.0f, 0.0f));
    ASSERT_EQ(system.renderStyleCount(), 2u);
    EXPECT_EQ(system.renderStyle(1).materialIndex, 1u);
    EXPECT_EQ(system.renderStyle(1).textureCount, 2u);
    EXPECT_EQ(system.renderStyle(1).textureIndices[1], 0u);
    EXPECT_EQ(sizeof(Ps::RenderStyle), 20u);
    ASSERT_EQ(system.meshCount(), 2u);
    EXPECT_EQ(system.meshFactory(1)->kind(), 1u);
    EXPECT_EQ(system.emitter(1)->terminatorCount(), 2u);
    ASSERT_EQ(system.emitterCount(), 5u);
    EXPECT_EQ(system.indexOfEmitter(system.emitter(3)), 3u);
    EXPECT_EQ(system.emitter(1)->connected(0).emitter, system.emitter(0));
    EXPECT_TRUE(system.emitter(1)->connected(0).drawBefore);
    // The 64 stored calls are lowered to what the depth-sorted particles can draw: the parent's 8
    // and the 4 of each of the 8 attached strips.
    EXPECT_EQ(system.renderCallCapacity(), 40u);
    EXPECT_EQ(system.meshFactory(0)->particleCapacity(), 8u);
    EXPECT_EQ(system.meshFactory(1)->particleCapacity(), 32u);
    ASSERT_TRUE(system.fixedTimeStep());
    EXPECT_FLOAT_EQ(*system.fixedTimeStep(), 1.0f / 30.0f);
    ASSERT_TRUE(system.seed());
    EXPECT_EQ(*system.seed(), 1234u);
    EXPECT_FLOAT_EQ(system.presimTime(), 0.25f);
    EXPECT_FLOAT_EQ(system.presimStep(), 1.0f / 30.0f);
    EXPECT_TRUE(system.globalDepthSort());

    // An emitter of another system is not found.
    auto other = load(bytes);
    EXPECT_EQ(system.indexOfEmitter(other->system()->emitter(0)), 5u);
}

TEST(SystemLoad, SettingsThatTurnFeaturesOff)
{
    System sys;
    sys.fixedSeed.reset();
    sys.presimFps = 0.0f;
    auto shell = load(sys);
    EXPECT_FALSE(shell->system()->fixedTimeStep());
    EXPECT_FALSE(shell->system()->seed());
    EXPECT_TRUE(std::isinf(shell->system()->presimStep()));

    // A rate that is not positive gives no fixed step (instead of a step that never ends).
    for (float fps : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        sys.fps = fps;
        sys.presimFps = fps;
        auto s = load(sys);
        EXPECT_FALSE(s->system()->fixedTimeStep()) << fps;
        EXPECT_TRUE(std::isinf(s->system()->presimStep())) << fps;
    }
}

TEST(SystemLoad, EmitterSizes)
{
    System sys;
    Emitter& child = sys.addEmitter(3);
    child.standalone = false;
    child.generator(op::periodic());
    Emitter& parent = sys.addEmitter(100);
    parent.generator(op::distance());
    parent.add(op::constant(1.0f));
    parent.connected = {{0, false}, {0, true}};
    auto shell = load(sys);
    const Ps::Emitter& c = *shell->system()->emitter(0);
    const Ps::Emitter& p = *shell->system()->emitter(1);

    EXPECT_EQ(c.particleDataSize(), 0u);
    EXPECT_EQ(c.particleSlotSize(), sizeof(Ps::Particle));
    // Neither drawing nor attaching, it orders no particles: slots and next indices only.
    EXPECT_FALSE(c.hasOrder());
    EXPECT_EQ(c.instanceBodySize(), Ps::roundUpToGranularity(3 * (sizeof(Ps::Particle) + 4) + c.emitterDataSize()));
    EXPECT_EQ(c.instanceSize(), c.instanceBodySize() + sizeof(Ps::EmitterInst));
    EXPECT_EQ(c.maxParticlesNested(), 3u);

    // The step time and the child table follow the fixed part.
    EXPECT_TRUE(p.hasOrder());
    EXPECT_EQ(p.particleSlotSize(), sizeof(Ps::Particle) + 8 + 2 * (sizeof(Ps::EmitterInst*) + c.instanceSize()));
    EXPECT_EQ(p.instanceBodySize(), 100 * (p.particleSlotSize() + 4 + 8) + p.emitterDataSize());
    EXPECT_EQ(p.particleSlotSize() % Ps::allocationGranularity, 0u);
    EXPECT_EQ(p.maxParticlesNested(), 100u + 100u * 6u);

    // Only the standalone emitter gets an instance of its own; without a constructor no render
    // call can be made, so the 64 stored take no room.
    EXPECT_EQ(shell->system()->renderCallCapacity(), 0u);
    EXPECT_EQ(shell->system()->instanceDataSize(),
        Ps::RandomGenerator::requiredSize() + sizeof(Ps::EmitterInst*) + p.instanceSize());
}

TEST(SystemLoad, OperationDataOffsetsFollowTheTable)
{
    System sys;
    Emitter& e = sys.addEmitter(1);
    e.add(op::constant(1.0f));
    e.generator(op::periodic());
    e.add(op::constant(2.0f));
    e.generator(op::distance());
    auto shell = load(sys);
    const Ps::Emitter& emitter = *shell->system()->emitter(0);
    EXPECT_FALSE(emitter.operation(0)->hasEmitterData());
    ASSERT_TRUE(emitter.operation(1)->hasEmitterData());
    EXPECT_EQ(emitter.operation(1)->emitterDataOffset(), 0u);
    EXPECT_FALSE(emitter.operation(1)->hasParticleData());
    ASSERT_TRUE(emitter.operation(3)->hasEmitterData());
    EXPECT_EQ(emitter.operation(3)->emitterDataOffset(), emitter.operation(1)->emitterDataSize());
    EXPECT_EQ(emitter.emitterDataSize(), emitter.operation(1)->emitterDataSize() + emitter.operation(3)->emitterDataSize());
    // A later generator replaces an earlier one.
    EXPECT_EQ(static_cast<const void*>(emitter.generator()), static_cast<const void*>(emitter.operation(3)));
}

TEST(SystemLoad, ParticleRecordsArePackedAtFourBytesAndTheFixedPartFollowsAtEight)
{
    System sys;
    Emitter& e = sys.addEmitter(10);
    e.generator(op::periodic());
    e.add(op::lifetime(), {InitChain, UpdateChain});
    e.add(op::parameter<glm::vec2>(glm::vec2(1.0f, 2.0f)), {InitChain});
    e.add(op::parameter<float>(3.0f), {InitChain});
    e.add(op::parameter<glm::vec3>(glm::vec3(4.0f)), {InitChain});
    Emitter& age = sys.addEmitter(10);
    age.generator(op::periodic());
    age.add(op::lifetime(), {InitChain, UpdateChain});
    auto shell = load(sys);
    const Ps::Emitter& packed = *shell->system()->emitter(0);
    // A record of 8 bytes (which may hold an 8-byte member) starts at a multiple of 8; the others
    // follow at 4.
    EXPECT_EQ(packed.operation(1)->particleDataOffset(), 0u);
    EXPECT_EQ(packed.operation(2)->particleDataOffset(), 8u);
    EXPECT_EQ(packed.operation(3)->particleDataOffset(), 16u);
    EXPECT_EQ(packed.operation(4)->particleDataOffset(), 20u);
    EXPECT_EQ(packed.particleDataSize(), 32u);
    EXPECT_EQ(packed.particleSlotSize(), 32u + sizeof(Ps::Particle));
    // A lone age: the fixed part starts at 8 and the slot ends where the next one begins.
    const Ps::Emitter& lone = *shell->system()->emitter(1);
    EXPECT_EQ(lone.particleDataSize(), 8u);
    EXPECT_EQ(lone.particleSlotSize(), 8u + sizeof(Ps::Particle));
    EXPECT_EQ(lone.particleSlotSize() % Ps::allocationGranularity, 0u);
}

TEST(SystemLoad, EveryCutOfTheStreamThrows)
{
    const auto bytes = richSystem().bytes();
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_THROW(load(cut), Sl::EndOfBufferException) << "cut at " << n << " of " << bytes.size();
    }
}

struct Damage {
    const char* name;
    std::function<void(System&)> apply;
};

// One healthy emitter with a generator; each case breaks one thing.
System healthy()
{
    System sys;
    sys.materials = {0};
    sys.textures = {"a.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {Mesh::quads(10)};
    Emitter& child = sys.addEmitter(2);
    child.standalone = false;
    child.generator(op::periodic());
    Emitter& e = sys.addEmitter(10);
    e.add(op::constant(5.0f));
    e.generator(op::periodic().rate(Link{0}));
    e.chains[InitChain] = {0};
    e.connected = {{0, false}};
    return sys;
}

// A chain of emitters, each attached to the particles of the next.
System attachmentChain(uint32_t depth)
{
    System sys;
    for (uint32_t i = 0; i < depth; ++i) {
        Emitter& e = sys.addEmitter(1);
        e.standalone = i + 1 == depth;
        if (i > 0) {
            e.add(op::attachedEmitterIniter(0), {InitChain, InitBurstChain});
            e.add(op::attachedEmitter(0), {UpdateChain});
            e.connected = {{i - 1}};
        }
    }
    return sys;
}

TEST(SystemLoad, AttachmentNestingIsBounded)
{
    const auto shell = load(attachmentChain(Ps::Emitter::maxNestingDepth));
    EXPECT_EQ(shell->system()->emitter(Ps::Emitter::maxNestingDepth - 1)->nestingDepth(), Ps::Emitter::maxNestingDepth);
    EXPECT_THROW(load(attachmentChain(Ps::Emitter::maxNestingDepth + 1)), Sl::CorruptedDataException);
}

TEST(SystemLoad, DamagedDescriptionsAreRefused)
{
    const auto op = [](System& s) -> Emitter& { return s.emitters[1]; };
    const Damage cases[] = {
        {"type id past the table", [&](System& s) { op(s).add(op::raw(82, [](Sl::Saver&) {})); }},
        {"type id 255", [&](System& s) { op(s).add(op::raw(255, [](Sl::Saver&) {})); }},
        {"mesh kind 2", [](System& s) { s.meshes[0].kind = 2; }},
        {"quad mesh without normals", [](System& s) { s.meshes[0].normals = false; }},
        {"strip mesh with normals", [](System& s) { s.meshes.push_back({4, 1, true, true}); }},
        {"mesh without colours", [](System& s) { s.meshes[0].colours = false; }},
        {"mesh capacity past 32 bits", [](System& s) { s.meshes[0].maxParticles = 0x30000000; }},
        {"link to a later operation", [&](System& s) { op(s).operations[1] = op::periodic().rate(Link{1}); }},
        {"link to a missing output", [&](System& s) { op(s).operations[1] = op::periodic().rate(Link{0, 1}); }},
        {"link to an output of another type",
            [&](System& s) {
                op(s).operations[0] = op::constant(glm::vec3(1.0f));
            }},
        {"constant of another type", [&](System& s) { op(s).operations[1] = op::periodic().rate(glm::vec2(1.0f)); }},
        {"chain index out of range", [&](System& s) { op(s).chains[UpdateChain] = {2}; }},
        {"connected emitter not loaded yet", [&](System& s) { op(s).connected = {{1, false}}; }},
        {"connected emitter past the table", [&](System& s) { op(s).connected = {{7, false}}; }},
        {"terminator count without terminators",
            [&](System& s) { op(s).roleCounts = std::array<uint16_t, 3>{1, 1, 0}; }},
        {"more than 8 textures in a style",
            [](System& s) { s.renderStyles[0].textures = std::vector<uint16_t>(9, 0); }},
        {"style texture out of range", [](System& s) { s.renderStyles[0].textures = {1}; }},
        {"style material out of range", [](System& s) { s.renderStyles[0].material = 1; }},
        {"texture length above its blob", [](System& s) { s.textures[0].length += 1; }},
        {"texture length below its blob", [](System& s) { s.textures[0].length -= 1; }},
        {"texture name without its end", [](System& s) { s.textures[0].bytes.back() = 'x'; }},
        {"texture of length 0", [](System& s) { s.textures[0] = Texture(""); s.textures[0].bytes.clear(); s.textures[0].length = 0; }},
        {"emitter too large for 32 bits", [&](System& s) { op(s).maxParticles = 0x7FFFFFFF; }},
    };
    ASSERT_NO_THROW(load(healthy()));
    for (const Damage& damage : cases) {
        System sys = healthy();
        damage.apply(sys);
        EXPECT_THROW(load(sys), Sl::CorruptedDataException) << damage.name;
    }
}

TEST(SystemLoad, ChangedBytesNeverReadOutOfBounds)
{
    // Checked under the address sanitizer.
    loadRunAndDrawEveryChangedByte(richSystem().bytes());
}

} // namespace
