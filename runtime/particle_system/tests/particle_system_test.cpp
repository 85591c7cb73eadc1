// The runtime, from its math and memory up: the math helpers, the block allocator, meshes, random
// numbers, particle lists and the operation registry; effects loaded and their limits; emitter and
// system instances stepped, in batches and depth sorted; and effects that run without allocating.
//
// Sections and their suites:
//    1. Runtime math                         RuntimeMath
//    2. The block allocator                  BlockAllocator
//    3. Meshes                               Mesh
//    4. Random numbers                       RandomGenerator
//    5. Particle lists                       ParticleLists
//    6. The operation registry               OperationRegistry
//    7. Loading an effect                    SystemLoad
//    8. Load limits                          LoadLimits
//    9. Emitter instances                    EmitterInst
//   10. System instances                     SystemInst
//   11. Batched update                       BatchedUpdate
//   12. Geometry order                       GeometryOrder
//   13. Steps and geometry allocate nothing  Allocation

#include "particle_system/block_allocator.h"
#include "particle_system/connection.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_pure.h"
#include "particle_system/func/func_store.h"
#include "particle_system/gen/generator_approx_manual.h"
#include "particle_system/gen/generator_periodic.h"
#include "particle_system/load_limits.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/mesh_factory.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter.h"
#include "particle_system/param/parameter_emitter_param.h"
#include "particle_system/param/parameter_updater.h"
#include "particle_system/particle.h"
#include "particle_system/random_generator.h"
#include "particle_system/render_types.h"
#include "particle_system/runtime_math.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"
#include "particle_system/tests/allocation_counter.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Runtime math ----

namespace RuntimeMathTests {

TEST(RuntimeMath, ClosestPointOnSegment)
{
    const glm::vec3 a(0.0f, 0.0f, 0.0f);
    const glm::vec3 b(4.0f, 0.0f, 0.0f);
    EXPECT_EQ(Ps::closestPointOnSegment({-3.0f, 1.0f, 0.0f}, a, b), a);
    EXPECT_EQ(Ps::closestPointOnSegment({7.0f, -1.0f, 0.0f}, a, b), b);
    EXPECT_EQ(Ps::closestPointOnSegment({1.0f, 0.0f, 0.0f}, a, b), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Ps::closestPointOnSegment({2.0f, 5.0f, 0.0f}, a, b), glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(Ps::closestPointOnSegment({2.0f, 5.0f, 0.0f}, a, a), a);
}

TEST(RuntimeMath, ColourPacking)
{
    uint32_t rgba = Ps::rgbaFromColor({1.0f, 0.0f, 0.5f, 1.0f});
    uint8_t bytes[4];
    std::memcpy(bytes, &rgba, 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 127);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(Ps::rgbFromColor({1.0f, 0.5f, 0.0f}), 0xFF7F00u);
    EXPECT_EQ(Ps::colorFromRgb(255), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(Ps::colorFromRgb(0x80FF00).r, 128.0f / 255.0f, 1e-6f);

    // Channels beyond [0, 1] (overshooting curves) are clamped instead of spilling into the
    // neighbouring byte; NaN gives 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Ps::rgbaFromColor({1.5f, -0.5f, 2.0f, 0.5f}), 0x7FFF00FFu);
    EXPECT_EQ(Ps::rgbaFromColor({nan, 1.0f, nan, 1e30f}), 0xFF00FF00u);
    EXPECT_EQ(Ps::rgbFromColor({-1.0f, 3.0f, 0.5f}), 0x00FF7Fu);
}

TEST(RuntimeMath, SegmentsIntersect)
{
    struct Case {
        glm::vec2 p1, q1, p2, q2;
        bool meet;
    };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {{0, 0}, {1, 1}, {2, 0}, {3, 1}, false},
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {{0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {{0, 0}, {2, 0}, {1, 0.1f}, {1, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ps::segmentsIntersect(c.p1, c.q1, c.p2, c.q2), c.meet)
            << c.p1.x << "," << c.p1.y << " " << c.q1.x << "," << c.q1.y;
        EXPECT_EQ(Ps::segmentsIntersect(c.p2, c.q2, c.p1, c.q1), c.meet);
    }
    EXPECT_EQ(Ps::segmentOrientation({0, 0}, {1, 0}, {2, 0}), 0);
    EXPECT_NE(Ps::segmentOrientation({0, 0}, {1, 0}, {1, 1}), Ps::segmentOrientation({0, 0}, {1, 0}, {1, -1}));
    EXPECT_TRUE(Ps::pointInSegmentBox({0, 0}, {1, 1}, {1, 1}));
    EXPECT_FALSE(Ps::pointInSegmentBox({0, 0}, {1.5f, 1}, {1, 1}));
}

TEST(RuntimeMath, SegmentsAgainstBoxesAndDiagonals)
{
    // The box [0, 2] x [0, 1]: centre (1, 0.5), axis towards the maximum corner, half diagonal.
    const glm::vec2 centre(1.0f, 0.5f);
    const float extent = std::sqrt(1.25f);
    const glm::vec2 axis = glm::vec2(1.0f, 0.5f) / extent;
    struct Case {
        const char* name;
        glm::vec2 p, q;
        bool box;
        bool rising;
        bool falling;
    };
    const Case cases[] = {
        {"both ends inside", {0.5f, 0.4f}, {0.6f, 0.45f}, true, false, false},
        {"through the middle", {1.0f, -1.0f}, {1.0f, 2.0f}, true, true, true},
        {"cutting the corner of the falling diagonal", {1.7f, -0.2f}, {2.2f, 0.3f}, true, false, true},
        {"outside a corner across its slabs", {1.9f, 1.5f}, {2.5f, 0.9f}, false, false, false},
        {"beyond one side", {-1.0f, -1.0f}, {-0.5f, 3.0f}, false, false, false},
        {"beside the rising diagonal, parallel to it", {0.1f, 0.5f}, {0.3f, 0.6f}, true, false, false},
        {"crossing the rising diagonal only", {0.0f, 0.4f}, {0.5f, -0.1f}, true, true, false},
        {"zero length inside", {1.0f, 0.5f}, {1.0f, 0.5f}, true, false, false},
        {"zero length outside", {3.0f, 0.5f}, {3.0f, 0.5f}, false, false, false},
    };
    for (const Case& c : cases) {
        const float length = glm::length(c.q - c.p);
        EXPECT_EQ(Ps::segmentCrossesBox(centre, axis, extent, c.p, c.q, length), c.box) << c.name;
        EXPECT_EQ(Ps::segmentCrossesBoxDiagonal(centre, axis, extent, c.p, c.q, length, true), c.rising) << c.name;
        EXPECT_EQ(Ps::segmentCrossesBoxDiagonal(centre, axis, extent, c.p, c.q, length, false), c.falling) << c.name;
    }
}

// Ulps between two finite floats.
int64_t ulpsApart(float a, float b)
{
    const auto ordered = [](float v) {
        int32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return bits < 0 ? -int64_t{bits & 0x7fffffff} : int64_t{bits};
    };
    return std::abs(ordered(a) - ordered(b));
}

// Within the reduced range: 2 ulp of the rounded double results, and 2^-23 where they are near
// zero; beyond it, and for infinities and NaN, std::sin and std::cos themselves.
TEST(RuntimeMath, SinesAndCosinesWithinTwoUlpOfTheRoundedOnes)
{
    std::vector<float> angles = {0.0f, -0.0f, 1e-30f, -1e-40f, 0.7853982f, 1.5707964f, 3.1415927f, -4.712389f,
                                 6.2831855f, 100.0f, 1000.0f, -2000.0f, 8191.999f, 8192.0f, -8192.0f};
    std::mt19937 draw(118);
    std::uniform_real_distribution<float> wide(-8192.0f, 8192.0f);
    std::uniform_real_distribution<float> narrow(-7.0f, 7.0f);
    for (int i = 0; i < 100000; ++i) {
        angles.push_back(wide(draw));
        angles.push_back(narrow(draw));
    }
    // Near the multiples of pi/4, where the reduction leaves least.
    for (int k = -10000; k <= 10000; k += 7) {
        const float at = static_cast<float>(k * 0.78539816339744831);
        angles.push_back(at);
        angles.push_back(std::nextafter(at, 1e9f));
    }
    for (const float a : angles) {
        const Ps::SineCosine r = Ps::sineCosine(a);
        const double sine = std::sin(static_cast<double>(a));
        const double cosine = std::cos(static_cast<double>(a));
        ASSERT_LE(std::fabs(r.sine - sine), 0x1p-23) << a;
        ASSERT_LE(std::fabs(r.cosine - cosine), 0x1p-23) << a;
        if (std::fabs(sine) >= 0x1p-10) {
            ASSERT_LE(ulpsApart(r.sine, static_cast<float>(sine)), 2) << a;
        }
        if (std::fabs(cosine) >= 0x1p-10) {
            ASSERT_LE(ulpsApart(r.cosine, static_cast<float>(cosine)), 2) << a;
        }
        if (a == 0.0f) {
            EXPECT_EQ(std::signbit(r.sine), std::signbit(a));
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (const float a : {8192.001f, -8200.0f, 1e6f, -3e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        const Ps::SineCosine r = Ps::sineCosine(a);
        const float sine = std::sin(a);
        const float cosine = std::cos(a);
        EXPECT_EQ(std::memcmp(&r.sine, &sine, sizeof(sine)), 0) << a;
        EXPECT_EQ(std::memcmp(&r.cosine, &cosine, sizeof(cosine)), 0) << a;
    }
}

// Four at a time, each angle's results are sineCosine's to the bit, a rest of fewer than four and
// angles beyond the reduced range among them included.
TEST(RuntimeMath, SinesAndCosinesOfManyAnglesAreEachAnglesOwn)
{
    std::vector<float> angles;
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> wide(-9000.0f, 9000.0f);
    for (int i = 0; i < 67; ++i) {
        angles.push_back(i % 13 == 5 ? std::numeric_limits<float>::quiet_NaN() : wide(draw));
    }
    for (uint32_t n = 0; n <= angles.size(); n += n < 9 ? 1 : 29) {
        std::vector<float> sines(n + 1, 5.0f);
        std::vector<float> cosines(n + 1, 5.0f);
        Ps::sineCosines(angles.data(), n, sines.data(), cosines.data());
        for (uint32_t k = 0; k < n; ++k) {
            const Ps::SineCosine one = Ps::sineCosine(angles[k]);
            EXPECT_EQ(std::memcmp(&sines[k], &one.sine, sizeof(float)), 0) << n << " " << angles[k];
            EXPECT_EQ(std::memcmp(&cosines[k], &one.cosine, sizeof(float)), 0) << n << " " << angles[k];
        }
        EXPECT_EQ(sines[n], 5.0f) << n;
        EXPECT_EQ(cosines[n], 5.0f) << n;
    }
}

} // namespace RuntimeMathTests

// ---- The block allocator ----

namespace BlockAllocatorTests {

TEST(BlockAllocator, RoundsEveryRequestAndReturnsTheCursorForZeroBytes)
{
    constexpr uint32_t g = Ps::allocationGranularity;
    static_assert(g == 8, "objects with pointers sit at their natural alignment");
    std::vector<uint8_t> block(8 * g);
    Ps::BlockAllocator allocator(block.data(), block.size());
    EXPECT_EQ(allocator.allocate(1), block.data());
    EXPECT_EQ(allocator.allocate(0), block.data() + g);
    EXPECT_EQ(allocator.allocate(g + 1), block.data() + g);
    EXPECT_EQ(allocator.allocate(2 * g), block.data() + 3 * g);
    EXPECT_EQ(allocator.used(), 5u * g);

    EXPECT_EQ(Ps::roundUpToGranularity(0), 0u);
    EXPECT_EQ(Ps::roundUpToGranularity(1), g);
    EXPECT_EQ(Ps::roundUpToGranularity(2 * g), 2 * g);
    EXPECT_EQ(Ps::roundUpToGranularity(2 * g + 1), 3 * g);
}

TEST(BlockAllocator, RefusesRequestsBeyondTheBlock)
{
    std::vector<uint8_t> block(16);
    Ps::BlockAllocator allocator(block.data(), block.size());
    allocator.allocate(9);
    EXPECT_THROW(allocator.allocate(1), Sl::CorruptedDataException);
    EXPECT_EQ(allocator.used(), 16u);
    EXPECT_THROW(allocator.allocate(0xFFFFFFFFu), Sl::CorruptedDataException);
}

TEST(BlockAllocator, MeasuredTablesRefuseSizesBeyond32Bits)
{
    EXPECT_EQ(Ps::tableSize(3, 3), 16u);
    EXPECT_THROW(Ps::tableSize(0x40000000u, 8), Sl::CorruptedDataException);
    EXPECT_THROW(Ps::addSizes(0xFFFFFFF0u, 0x100), Sl::CorruptedDataException);
}

} // namespace BlockAllocatorTests

// ---- Meshes ----

namespace MeshTests {

TEST(Mesh, StrideAndLayout)
{
    const uint8_t two[] = {2};
    struct Case {
        bool extra;
        bool colour;
        uint32_t attributes;
        uint32_t stride;
    };
    const Case cases[] = {
        {false, true, 0, 16},
        {true, true, 0, 28},
        {true, true, 1, 36},
        {false, true, 1, 24},
        {false, false, 0, 12},
    };
    for (const Case& c : cases) {
        Ps::Mesh::Layout layout;
        layout.vertexCapacity = 8;
        layout.extra = c.extra;
        layout.colour = c.colour;
        layout.attributeSizes = two;
        layout.attributeCount = c.attributes;
        layout.indexCapacity = 12;
        EXPECT_EQ(Ps::Mesh::stride(layout), c.stride);
        EXPECT_EQ(Ps::Mesh::layoutSize(layout), 8u * c.stride + 48u + 4u * c.attributes);

        std::vector<uint8_t> block(Ps::Mesh::requiredSize(layout));
        EXPECT_EQ(block.size() % Ps::allocationGranularity, 0u);
        Ps::Mesh* mesh = Ps::Mesh::constructAt(block.data(), layout);
        EXPECT_EQ(mesh->vertexCount(), 0u);
        EXPECT_EQ(mesh->indexCount(), 0u);
        // The indices end the buffer.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh->indices() + 12), mesh->buffer() + mesh->bufferSize());
        EXPECT_LE(mesh->buffer() + mesh->bufferSize(), block.data() + block.size());
        if (c.attributes != 0) {
            EXPECT_EQ(mesh->attributeSizes()[0], 2u);
        }
    }
}

} // namespace MeshTests

// ---- Random numbers ----

namespace RandomGeneratorTests {

TEST(RandomGenerator, SeedsComponentsAboveTheirLowerBounds)
{
    // One taus88 step from the given components.
    const auto step = [](uint32_t s1, uint32_t s2, uint32_t s3) {
        s1 = ((s1 & 0xFFFFFFFEu) << 12) ^ (((s1 << 13) ^ s1) >> 19);
        s2 = ((s2 & 0xFFFFFFF8u) << 4) ^ (((s2 << 2) ^ s2) >> 25);
        s3 = ((s3 & 0xFFFFFFF0u) << 17) ^ (((s3 << 3) ^ s3) >> 11);
        return s1 ^ s2 ^ s3;
    };
    Ps::RandomGenerator generator;
    EXPECT_EQ(generator.draw(), step(341, 341, 341));
    generator.seed(0);
    EXPECT_EQ(generator.draw(), step(2, 8, 16));
    generator.seed(20);
    EXPECT_EQ(generator.draw(), step(20, 20, 20));
}

TEST(RandomGenerator, SameSeedSameSequenceAndFloatsInUnitRange)
{
    Ps::RandomGenerator a;
    Ps::RandomGenerator b;
    a.seed(77);
    b.seed(77);
    for (int i = 0; i < 1000; ++i) {
        const float x = a.drawFloat();
        EXPECT_EQ(x, b.drawFloat());
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
        const uint32_t n = a.drawInt(3, 5);
        EXPECT_EQ(n, b.drawInt(3, 5));
        EXPECT_GE(n, 3u);
        EXPECT_LE(n, 5u);
    }
}

TEST(RandomGenerator, DirectionsAreUnitVectors)
{
    Ps::RandomGenerator generator;
    generator.seed(5);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_NEAR(glm::length(Ps::randomDirection(generator)), 1.0f, 1e-5f);
    }
}

TEST(RandomGenerator, MakePlacesTheSlotAndTheGenerator)
{
    std::vector<uint8_t> block(Ps::RandomGenerator::requiredSize());
    Ps::BlockAllocator allocator(block.data(), block.size());
    Ps::RandomGenerator* generator = Ps::RandomGenerator::make(allocator);
    EXPECT_EQ(*reinterpret_cast<Ps::RandomGenerator**>(block.data()), generator);
    EXPECT_EQ(allocator.used(), block.size());
}

} // namespace RandomGeneratorTests

// ---- Particle lists ----

namespace ParticleListTests {

using namespace PsTest;

std::vector<uint32_t> freeSlots(const Ps::EmitterInst& inst)
{
    std::vector<uint32_t> slots;
    if (inst.hasFree()) {
        for (uint32_t s = inst.freeHead();; s = inst.nextIndex(s)) {
            slots.push_back(s);
            if (inst.nextIndex(s) == s || slots.size() > 64) {
                break;
            }
        }
    }
    return slots;
}

// Every slot on exactly one of the two lists, and the alive count matching its list.
void expectEverySlotOnceOnOneList(const Ps::EmitterInst& inst, uint32_t capacity, const char* when)
{
    std::vector<uint32_t> all = aliveSlots(inst);
    EXPECT_EQ(inst.aliveCount(), all.size()) << when;
    const std::vector<uint32_t> free = freeSlots(inst);
    all.insert(all.end(), free.begin(), free.end());
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expected(capacity);
    for (uint32_t s = 0; s < capacity; ++s) {
        expected[s] = s;
    }
    EXPECT_EQ(all, expected) << when;
}

TEST(ParticleLists, KillingInAFullEmitterThenSpawningKeepsEverySlotOnOneList)
{
    // The head, the middle and the tail of the alive list of a full pool.
    for (uint32_t victim : {2u, 1u, 0u}) {
        System sys;
        sys.addEmitter(3).generator(op::periodic().rate(0.0f));
        Running r(sys);
        Ps::EmitterInst& inst = r.root();
        inst.spawn(3, 0.0f, nullptr);
        ASSERT_FALSE(inst.hasFree());
        ASSERT_EQ(aliveSlots(inst), (std::vector<uint32_t>{2, 1, 0}));

        const std::vector<uint32_t> alive = aliveSlots(inst);
        const auto at = std::find(alive.begin(), alive.end(), victim);
        const uint32_t* previous = at == alive.begin() ? nullptr : &*(at - 1);
        ASSERT_TRUE(inst.kill(victim, previous));
        expectEverySlotOnceOnOneList(inst, 3, "after the kill");
        EXPECT_EQ(freeSlots(inst), std::vector<uint32_t>{victim});

        inst.spawn(2, 0.0f, nullptr);
        expectEverySlotOnceOnOneList(inst, 3, "after spawning into the freed slot");
        EXPECT_EQ(inst.aliveCount(), 3u);
        EXPECT_EQ(aliveSlots(inst).front(), victim);
        EXPECT_FALSE(inst.hasFree());
    }
}

} // namespace ParticleListTests

// ---- The operation registry ----

namespace OperationRegistryTests {

TEST(OperationRegistry, FactoriesByTypeIdWithTheirRoles)
{
    const Ps::OperationRegistry& registry = *PsTest::registry();
    struct Case {
        uint32_t id;
        boost::optional<Ps::OperationRole> role;
    };
    const Case cases[] = {
        {0, Ps::OperationRole::Generator},
        {1, Ps::OperationRole::Generator},
        {2, Ps::OperationRole::Generator},
        {3, Ps::OperationRole::Generator},
        {4, Ps::OperationRole::Generator},
        {5, Ps::OperationRole::Terminator},
        {6, Ps::OperationRole::Terminator},
        {7, Ps::OperationRole::Constructor},
        {8, Ps::OperationRole::Constructor},
        {9, boost::none},
        {39, boost::none},
        {42, boost::none},
    };
    for (uint32_t id = 0; id < Ps::OperationRegistry::typeIdCount; ++id) {
        EXPECT_NE(registry.factory(id), nullptr) << id;
    }
    for (const Case& c : cases) {
        const Ps::OperationFactory* factory = registry.factory(c.id);
        ASSERT_NE(factory, nullptr) << c.id;
        EXPECT_TRUE(factory->role() == c.role) << c.id;
    }
    const uint32_t pastTheTable = Ps::OperationRegistry::typeIdCount;
    for (uint32_t id : {pastTheTable, pastTheTable + 1, 255u, 1000u}) {
        EXPECT_EQ(registry.factory(id), nullptr) << id;
    }
}

TEST(OperationRegistry, TypeIdsOfTheClassesMatchTheirSlots)
{
    EXPECT_EQ(Ps::GeneratorPeriodic::operationTypeId(), 0);
    EXPECT_EQ(Ps::GeneratorPeriodicLinked::operationTypeId(), 81);
    EXPECT_EQ(Ps::GeneratorApproxManualLinked::operationTypeId(), 82);
    EXPECT_EQ(Ps::GlobParam<float>::operationTypeId(), 9);
    EXPECT_EQ(Ps::Parameter<glm::quat>::operationTypeId(), 27);
    EXPECT_EQ(Ps::ParameterEmitterParam<glm::vec2>::operationTypeId(), 32);
    EXPECT_EQ(Ps::ParameterUpdater<glm::vec3>::operationTypeId(), 37);
    EXPECT_EQ(Ps::FuncDirection<glm::vec2>::operationTypeId(), 43);
    EXPECT_EQ(Ps::FuncLerp<glm::vec3>::operationTypeId(), 47);
    EXPECT_EQ(Ps::FuncStore<glm::quat>::operationTypeId(), 78);
    EXPECT_EQ(Ps::operationTypeId<Ps::GlobParam<glm::vec3>>(), 11);
    EXPECT_EQ(Ps::FuncDistrib<float>::operationTypeId(), 39);
    EXPECT_EQ(Ps::FuncDistrib<glm::vec2>::operationTypeId(), 40);
    EXPECT_EQ(Ps::FuncDistrib<glm::vec3>::operationTypeId(), 41);
    EXPECT_EQ(Ps::FuncDistrib<glm::quat>::operationTypeId(), 42);
    const auto* typed = dynamic_cast<const Ps::FuncDistribFactory<glm::vec3>*>(PsTest::registry()->factory(41));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->typeId(), 41);
    EXPECT_EQ(typed->registry(), PsTest::registry());
}

TEST(OperationRegistry, MeshFactoryFactoriesAndLattice)
{
    Ps::MemManagedRegistryShell shell;
    const Ps::OperationRegistry& registry = *shell.registry();
    ASSERT_NE(registry.meshFactoryFactory(0), nullptr);
    ASSERT_NE(registry.meshFactoryFactory(1), nullptr);
    EXPECT_EQ(registry.meshFactoryFactory(0)->kind(), 0u);
    EXPECT_EQ(registry.meshFactoryFactory(1)->kind(), 1u);
    EXPECT_EQ(registry.meshFactoryFactory(2), nullptr);
    ASSERT_NE(registry.noiseLattice(), nullptr);
    EXPECT_EQ(registry.noiseLattice()->bits, 6);
    EXPECT_EQ(registry.noiseLattice()->size, 64);
    EXPECT_EQ(registry.noiseLattice()->mask, 63);
    EXPECT_EQ(shell.size(), Ps::OperationRegistry::requiredBlockSize());
}

TEST(OperationRegistry, InstancesWithoutFixedSeedDrawFromTheRegistry)
{
    PsTest::System sys;
    sys.fixedSeed.reset();
    sys.addEmitter(1000).generator(PsTest::op::approxRate().rate(100.0f).capacity(1000));
    const auto shell = PsTest::load(sys);
    PsTest::Running a(shell);
    PsTest::Running b(shell);
    a.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    b.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    ASSERT_GT(a.root().aliveCount(), 10u);
    bool differ = a.root().aliveCount() != b.root().aliveCount();
    for (uint32_t s : PsTest::aliveSlots(a.root())) {
        differ = differ || a.root().particle(s)->position != b.root().particle(s)->position;
    }
    EXPECT_TRUE(differ);
}

} // namespace OperationRegistryTests

// ---- Loading an effect ----

namespace SystemLoadTests {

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
    const uint8_t start = parent.add(op::positionIniter(glm::vec3(0.0f, 1.0f, 0.0f), true),
                                     {InitChain, InitBurstChain});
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
    EXPECT_EQ(emitter.emitterDataSize(),
              emitter.operation(1)->emitterDataSize() + emitter.operation(3)->emitterDataSize());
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
        {"type id past the table",
         [&](System& s) {
             op(s).add(op::raw(static_cast<uint8_t>(Ps::OperationRegistry::typeIdCount), [](Sl::Saver&) {}));
         }},
        {"type id 255", [&](System& s) { op(s).add(op::raw(255, [](Sl::Saver&) {})); }},
        {"mesh kind 2", [](System& s) { s.meshes[0].kind = 2; }},
        {"quad mesh without normals", [](System& s) { s.meshes[0].normals = false; }},
        {"strip mesh with normals",
         [](System& s) {
             s.meshes.push_back({4, 1, true, true});
         }},
        {"mesh without colours", [](System& s) { s.meshes[0].colours = false; }},
        {"mesh capacity past 32 bits", [](System& s) { s.meshes[0].maxParticles = 0x30000000; }},
        {"link to a later operation", [&](System& s) { op(s).operations[1] = op::periodic().rate(Link{1}); }},
        {"link to a missing output",
         [&](System& s) {
             op(s).operations[1] = op::periodic().rate(Link{0, 1});
         }},
        {"link to an output of another type", [&](System& s) { op(s).operations[0] = op::constant(glm::vec3(1.0f)); }},
        {"constant of another type", [&](System& s) { op(s).operations[1] = op::periodic().rate(glm::vec2(1.0f)); }},
        {"chain index out of range", [&](System& s) { op(s).chains[UpdateChain] = {2}; }},
        {"connected emitter not loaded yet",
         [&](System& s) {
             op(s).connected = {{1, false}};
         }},
        {"connected emitter past the table",
         [&](System& s) {
             op(s).connected = {{7, false}};
         }},
        {"terminator count without terminators",
         [&](System& s) {
             op(s).roleCounts = std::array<uint16_t, 3>{1, 1, 0};
         }},
        {"more than 8 textures in a style",
         [](System& s) { s.renderStyles[0].textures = std::vector<uint16_t>(9, 0); }},
        {"style texture out of range", [](System& s) { s.renderStyles[0].textures = {1}; }},
        {"style material out of range", [](System& s) { s.renderStyles[0].material = 1; }},
        {"texture length above its blob", [](System& s) { s.textures[0].length += 1; }},
        {"texture length below its blob", [](System& s) { s.textures[0].length -= 1; }},
        {"texture name without its end", [](System& s) { s.textures[0].bytes.back() = 'x'; }},
        {"texture of length 0",
         [](System& s) {
             s.textures[0] = Texture("");
             s.textures[0].bytes.clear();
             s.textures[0].length = 0;
         }},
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

} // namespace SystemLoadTests

// ---- Load limits ----

namespace LoadLimitTests {

using namespace PsTest;
using Limit = Ps::LimitExceededException::Limit;

// Materials and styles for quads constructors on meshes 0 and 1.
System drawable()
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    return sys;
}

Emitter& quadsEmitter(System& sys, uint32_t particles, uint8_t mesh = 0)
{
    Emitter& e = sys.addEmitter(particles);
    e.generator(op::periodic().rate(1000.0f));
    e.add(op::quads().mesh(mesh));
    return e;
}

std::shared_ptr<Ps::MemManagedSystemShell> loadWith(const System& sys, const Ps::LoadLimits& limits)
{
    const std::vector<uint8_t> bytes = sys.bytes();
    return std::make_shared<Ps::MemManagedSystemShell>(bytes.data(), static_cast<uint32_t>(bytes.size()),
        registry(), limits);
}

// The limit a load of the description exceeds, or none when it loads.
std::optional<Limit> exceeded(const System& sys, const Ps::LoadLimits& limits = {})
{
    try {
        loadWith(sys, limits);
    } catch (const Ps::LimitExceededException& e) {
        return e.limit;
    }
    return std::nullopt;
}

TEST(LoadLimits, RenderCallsAreWhatTheConstructorsCanMake)
{
    struct Case {
        const char* what;
        bool depthSort;
        bool attached;
        uint32_t stored;
        uint32_t expected;
    };
    // A leaf emitter makes one call per instance, an emitter with attached emitters or a global
    // depth sort one per particle. The parent has 5 particles, the attached child 3.
    const Case cases[] = {
        {"leaf", false, false, 0xFFFFFFFFu, 1},
        {"leaf, depth sorted", true, false, 0x10000000u, 5},
        {"parent and 5 attached leaves", false, true, 0xFFFFFFFFu, 5 + 5},
        {"parent and 5 attached, depth sorted", true, true, 0xFFFFFFFFu, 5 + 15},
        {"fewer stored than possible", false, true, 3, 3},
    };
    for (const Case& c : cases) {
        System sys = drawable();
        if (c.attached) {
            Emitter& child = quadsEmitter(sys, 3);
            child.standalone = false;
        }
        Emitter& parent = quadsEmitter(sys, 5);
        if (c.attached) {
            parent.connected = {{0, false}};
        }
        sys.meshes = {Mesh::quads(20)};
        sys.globalDepthSort = c.depthSort;
        sys.renderCalls = c.stored;
        Running r(sys);
        EXPECT_EQ(r.shell->system()->renderCallCapacity(), c.expected) << c.what;
        EXPECT_EQ(r.inst().renderCallCapacity(), c.expected) << c.what;
    }
}

TEST(LoadLimits, TheLargestRenderCallCountTakesNoRoomWithoutConstructors)
{
    // The 72-byte effect that once asked each instance for 68.7 GB of render calls.
    System sys;
    sys.addEmitter(10).generator(op::periodic());
    sys.renderCalls = 0xFFFFFFFFu;
    auto shell = load(sys);
    EXPECT_EQ(shell->system()->renderCallCapacity(), 0u);
    EXPECT_LT(shell->system()->instanceBlockSize(), 64u << 10);
    Running r(shell);
    r.step(0.1f);
    r.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(r.inst().renderCallCount(), 0u);
}

TEST(LoadLimits, MeshRoomIsWhatItsEmittersCanDraw)
{
    System sys = drawable();
    Emitter& child = quadsEmitter(sys, 3, 1);
    child.standalone = false;
    quadsEmitter(sys, 5).connected = {{0, false}, {0, true}};
    quadsEmitter(sys, 7);
    // Mesh 0: the two standalone emitters, 5 + 7; mesh 1: 3 particles in each of the 2 x 5
    // attached instances; mesh 2: nobody draws into it.
    sys.meshes = {Mesh::quads(0x1C71C71Cu), Mesh::quads(0x1C71C71Cu), Mesh::strip(1000)};
    Running r(sys);
    const Ps::System& system = *r.shell->system();
    EXPECT_EQ(system.meshFactory(0)->particleCapacity(), 12u);
    EXPECT_EQ(system.meshFactory(1)->particleCapacity(), 30u);
    EXPECT_EQ(system.meshFactory(2)->particleCapacity(), 0u);
    EXPECT_EQ(r.inst().mesh(0)->vertexCapacity(), 4u * 12);
    EXPECT_EQ(r.inst().mesh(1)->indexCapacity(), 6u * 30);
    EXPECT_EQ(r.inst().mesh(2)->vertexCapacity(), 0u);

    // Stored room below what the emitters can draw is kept: the constructors skip what does
    // not fit.
    System small = drawable();
    quadsEmitter(small, 50);
    small.meshes = {Mesh::quads(2)};
    Running s(small);
    s.step(1.0f);
    s.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(s.inst().mesh(0)->vertexCapacity(), 8u);
    EXPECT_EQ(s.inst().mesh(0)->vertexCount(), 8u);
}

TEST(LoadLimits, InstanceSizeIsBoundedByTheLoader)
{
    // 30 million particles with a matching mesh: 6 GB per instance.
    System huge = drawable();
    quadsEmitter(huge, 30000000u);
    huge.meshes = {Mesh::quads(30000000u)};
    try {
        load(huge);
        FAIL() << "loaded";
    } catch (const Ps::LimitExceededException& e) {
        EXPECT_EQ(e.limit, Limit::InstanceBytes);
        EXPECT_GT(e.needed, uint64_t{4} << 30);
        EXPECT_EQ(e.allowed, Ps::LoadLimits().maxInstanceBytes);
    }

    // The limit is the loader's: exactly the instance's size loads, a byte less refuses.
    System sys = drawable();
    quadsEmitter(sys, 1000);
    sys.meshes = {Mesh::quads(1000)};
    const uint64_t bytes = load(sys)->system()->instanceBlockSize();
    Ps::LoadLimits limits;
    limits.maxInstanceBytes = bytes;
    EXPECT_EQ(exceeded(sys, limits), std::nullopt);
    limits.maxInstanceBytes = bytes - 1;
    EXPECT_EQ(exceeded(sys, limits), Limit::InstanceBytes);
}

TEST(LoadLimits, FixedStepRateIsBoundedByTheLoader)
{
    // Each second of a fixed-rate effect takes rate steps, whatever the host's frame rate.
    for (const auto& [fps, refused] : {std::pair{60.0f, false}, {1000.0f, false}, {1001.0f, true}, {1e6f, true},
             {1e30f, true}}) {
        System sys;
        sys.addEmitter(10).generator(op::periodic());
        sys.fps = fps;
        EXPECT_EQ(exceeded(sys), refused ? std::optional<Limit>(Limit::FixedStepRate) : std::nullopt) << fps;
        Ps::LoadLimits faster;
        faster.maxFixedStepRate = 1e30f;
        EXPECT_EQ(exceeded(sys, faster), std::nullopt) << fps;
    }
}

TEST(LoadLimits, PresimulationStepsAreBoundedByTheLoader)
{
    struct Case {
        float time;
        float fps;
        uint64_t steps;
    };
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {0.0f, 60.0f, 0},
        {1.0f, 4.0f, 3},
        {600.0f, 60.0f, 35999},
        {601.0f, 60.0f, 36059},
        {1e30f, 60.0f, huge},
        {1e3f, 1e6f, 999999999},
        {1e30f, 1e-30f, 0},
        {1.0f, std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::infinity(), 60.0f, 0},
        {std::nanf(""), 60.0f, 0},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = sys.addEmitter(1000);
        e.generator(op::periodic().rate(1000.0f));
        e.add(op::lifetime(), {InitChain, UpdateChain});
        sys.presimTime = c.time;
        sys.presimFps = c.fps;
        Ps::LoadLimits unlimited;
        unlimited.maxPresimSteps = huge;
        const auto shell = loadWith(sys, unlimited);
        const uint64_t steps = shell->system()->presimStepCount();
        if (c.steps > 1000000) {
            EXPECT_GE(steps, c.steps - c.steps / 1000) << c.time << " s at " << c.fps;
        } else {
            EXPECT_EQ(steps, c.steps) << c.time << " s at " << c.fps;
        }
        EXPECT_EQ(exceeded(sys), c.steps > Ps::LoadLimits().maxPresimSteps
            ? std::optional<Limit>(Limit::PresimSteps) : std::nullopt) << c.time << " s at " << c.fps;
    }

    // At a fixed rate the time the presimulation leaves carried is simulated by the first
    // update: 782560 s at a presimulation rate too low for a single step once took minutes there.
    struct FixedCase {
        float time;
        float presimFps;
        uint64_t steps;
    };
    const FixedCase fixedCases[] = {
        {1.0f, 4.0f, 3 + 8},
        {1.0f, 0.5f, 30},
        {782560.0f, 1e-38f, 23476800},
        {1.0f, 0.0f, 0},
    };
    for (const FixedCase& c : fixedCases) {
        System sys;
        sys.addEmitter(10).generator(op::periodic().rate(0.0f));
        sys.fps = 30.0f;
        sys.presimTime = c.time;
        sys.presimFps = c.presimFps;
        Ps::LoadLimits unlimited;
        unlimited.maxPresimSteps = huge;
        EXPECT_NEAR(static_cast<double>(loadWith(sys, unlimited)->system()->presimStepCount()),
            static_cast<double>(c.steps), static_cast<double>(c.steps) * 1e-6) << c.time << " s at " << c.presimFps;
        EXPECT_EQ(exceeded(sys), c.steps > Ps::LoadLimits().maxPresimSteps
            ? std::optional<Limit>(Limit::PresimSteps) : std::nullopt) << c.time << " s at " << c.presimFps;
    }

    // Rounding may leave a little less than nothing carried (3e22 s at 7 steps a second), which a
    // tiny fixed step once turned into a count below zero (found by the load fuzz target).
    {
        System sys;
        sys.addEmitter(10).generator(op::periodic().rate(0.0f));
        sys.fps = 1e24f;
        sys.presimTime = 3e22f;
        sys.presimFps = 7.0f;
        Ps::LoadLimits unlimited;
        unlimited.maxPresimSteps = huge;
        unlimited.maxFixedStepRate = std::numeric_limits<float>::infinity();
        EXPECT_EQ(loadWith(sys, unlimited)->system()->presimStepCount(), huge);
    }

    // What the count says is what an instance runs.
    System sys;
    sys.addEmitter(10).generator(op::periodic().rate(0.0f));
    sys.presimTime = 2.5f;
    sys.presimFps = 4.0f;
    Running r(sys);
    EXPECT_EQ(r.shell->system()->presimStepCount(), 9u);
    EXPECT_EQ(r.root().time(), 2.25f);
}

TEST(LoadLimits, ExpressionWorkingMemoryIsWhatItsProgramNeeds)
{
    const Ps::ExpressionInput inputs[] = {{"a", Ps::ExpressionValueType::Float},
                                          {"dt", Ps::ExpressionValueType::Float}};
    const Ps::CompiledExpression compiled("a * 2 + dt", inputs, 2);
    ASSERT_TRUE(compiled.isValid());
    const std::vector<uint8_t> code(compiled.code(), compiled.code() + compiled.codeSize());
    const auto sized = [&](uint32_t pool) {
        System sys;
        Emitter& e = sys.addEmitter(10);
        e.generator(op::periodic().rate(10.0f));
        const uint8_t constant = e.add(op::constant(1.0f));
        e.add(op::expression(code).input({constant, 0}).poolSize(pool), {UpdateChain});
        const std::vector<uint8_t> bytes = sys.bytes();
        return Ps::MemManagedSystemShell::requiredSize(bytes.data(), static_cast<uint32_t>(bytes.size()), registry());
    };
    // A stored size of 3.75 GB takes no more room than the exact one.
    const uint32_t needed = Ps::expressionDataSize(code.data());
    EXPECT_EQ(sized(0xF0000000u), sized(needed));
    EXPECT_LT(sized(0xF0000000u), 4096u);

    System sys;
    Emitter& e = sys.addEmitter(10);
    e.generator(op::periodic().rate(10.0f));
    const uint8_t constant = e.add(op::constant(1.5f));
    const uint8_t expression = e.add(op::expression(code).input({constant, 0}).poolSize(0xF0000000u), {UpdateChain});
    Running r(sys);
    r.step(0.25f);
    float value = 0.0f;
    std::memcpy(&value, r.shell->system()->emitter(0)->operation(expression)->output(0)->value(r.root()),
                sizeof(value));
    EXPECT_FLOAT_EQ(value, 3.25f);
}

} // namespace LoadLimitTests

// ---- Emitter instances ----

namespace EmitterInstTests {

using namespace PsTest;

System pool(uint32_t maxParticles)
{
    System sys;
    sys.addEmitter(maxParticles).generator(op::periodic().rate(0.0f));
    return sys;
}

// The slots of the alive list, head first.
std::vector<uint32_t> aliveList(const Ps::EmitterInst& inst)
{
    std::vector<uint32_t> slots;
    inst.forEachAlive([&slots](uint32_t s) { slots.push_back(s); });
    return slots;
}

TEST(EmitterInst, SpawnTakesFreeSlotsInOrder)
{
    Running r(pool(3));
    Ps::EmitterInst& e = r.root();
    float subFrame = -1.0f;
    e.spawn(2, 0.0f, &subFrame);
    EXPECT_EQ(aliveList(e), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(e.aliveCount(), 2u);
    EXPECT_EQ(subFrame, 1.0f);
    ASSERT_TRUE(e.hasFree());
    EXPECT_EQ(e.freeHead(), 2u);
    EXPECT_EQ(e.nextIndex(2), 2u);

    e.spawn(1, 0.0f, &subFrame);
    EXPECT_EQ(subFrame, 1.0f);
    e.spawn(5, 0.0f, &subFrame);
    EXPECT_EQ(aliveList(e), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_FALSE(e.hasFree());
    EXPECT_EQ(e.aliveCount(), 3u);
}

TEST(EmitterInst, SpawnPlacesParticlesAtTheEmitter)
{
    Running r(pool(3));
    Ps::EmitterInst& e = r.root();
    e.setPosition({1.0f, 2.0f, 3.0f});
    e.spawn(1, 0.25f, nullptr);
    EXPECT_EQ(e.particle(0)->position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(e.frameTime(0), 0.25f);
    EXPECT_EQ(e.particle(0)->dead, 0u);
}

TEST(EmitterInst, KillRelinksTheAliveList)
{
    struct Case {
        const char* name;
        uint32_t spawned;
        uint32_t killed;
        std::vector<uint32_t> alive;
    };
    // Spawning 3 gives the alive list 2 -> 1 -> 0.
    const Case cases[] = {
        {"head of a list of one", 1, 0, {}},
        {"head", 3, 2, {1, 0}},
        {"middle", 3, 1, {2, 0}},
        {"tail", 3, 0, {2, 1}},
    };
    for (const Case& c : cases) {
        Running r(pool(3));
        Ps::EmitterInst& e = r.root();
        e.spawn(c.spawned, 0.0f, nullptr);
        const std::vector<uint32_t> before = aliveList(e);
        uint32_t previous = 0;
        bool hasPrevious = false;
        for (uint32_t s : before) {
            if (s == c.killed) {
                break;
            }
            previous = s;
            hasPrevious = true;
        }
        EXPECT_TRUE(e.kill(c.killed, hasPrevious ? &previous : nullptr)) << c.name;
        EXPECT_EQ(aliveList(e), c.alive) << c.name;
        EXPECT_EQ(e.aliveCount(), c.alive.size()) << c.name;
        EXPECT_EQ(e.freeHead(), c.killed) << c.name;
    }
}

TEST(EmitterInst, ParticleWithAnActiveChildStaysUntilTheChildIsIdle)
{
    System sys;
    Emitter& child = sys.addEmitter(2);
    child.standalone = false;
    child.generator(op::periodic().rate(0.0f));
    Emitter& parent = sys.addEmitter(2);
    parent.generator(op::periodic().rate(0.0f));
    parent.connected = {{0, false}};
    Running r(sys);
    Ps::EmitterInst& e = r.root();
    e.spawn(1, 0.0f, nullptr);
    Ps::EmitterInst* attached = e.child(0, 0);
    // An attached instance that nothing laid out holds no particles and cannot be started.
    EXPECT_FALSE(attached->isGenerating());
    EXPECT_EQ(attached->aliveCount(), 0u);
    attached->startGenerating();
    EXPECT_FALSE(attached->isGenerating());

    Ps::EmitterInst::initAt(attached, &r.inst(), attached->description(), glm::vec3(0.0f), identity);
    ASSERT_TRUE(attached->isGenerating());
    EXPECT_FALSE(e.kill(0, nullptr));
    EXPECT_EQ(e.particle(0)->dead, 1u);
    EXPECT_EQ(e.aliveCount(), 1u);

    r.step(0.1f);
    EXPECT_EQ(e.aliveCount(), 1u) << "the child still generates";
    EXPECT_FLOAT_EQ(attached->time(), 0.1f) << "a dead particle's children keep running";

    attached->stopGenerating();
    r.step(0.1f);
    EXPECT_EQ(e.aliveCount(), 0u);
    EXPECT_FALSE(e.hasAlive());
}

TEST(EmitterInst, StepTimesAreTheEmittersOrKeptByParticlesThatOutliveTheirStep)
{
    // Without connected emitters every particle's step time is the last pass's; a particle kept
    // dead for its attached instances keeps the step time of the update that terminated it.
    System sys;
    Emitter& child = sys.addEmitter(2);
    child.standalone = false;
    child.generator(op::periodic().rate(0.0f));
    Emitter& parent = sys.addEmitter(3);
    parent.generator(op::periodic().rate(0.0f));
    parent.connected = {{0, false}};
    Emitter& plain = sys.addEmitter(3);
    plain.generator(op::periodic().rate(0.0f));
    const uint8_t age = plain.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    plain.add(op::terminatorLess(Link{age}, 10.0f));
    Running r(sys);
    Ps::EmitterInst& withChildren = r.root(0);
    Ps::EmitterInst& without = r.root(1);
    EXPECT_EQ(without.description()->particleSlotSize(),
              without.description()->particleDataSize() + sizeof(Ps::Particle));

    without.spawn(2, 0.25f, nullptr);
    EXPECT_EQ(without.frameTime(0), 0.25f);
    EXPECT_EQ(without.frameTime(1), 0.25f);
    r.step(0.05f);
    EXPECT_EQ(without.frameTime(0), 0.05f);
    EXPECT_EQ(without.frameTime(1), 0.05f);

    withChildren.spawn(1, 0.25f, nullptr);
    EXPECT_EQ(withChildren.frameTime(0), 0.25f);
    Ps::EmitterInst* attached = withChildren.child(0, 0);
    Ps::EmitterInst::initAt(attached, &r.inst(), attached->description(), glm::vec3(0.0f), identity);
    r.step(0.05f);
    EXPECT_EQ(withChildren.frameTime(0), 0.05f);
    EXPECT_FALSE(withChildren.kill(0, nullptr));
    r.step(0.125f);
    EXPECT_EQ(withChildren.particle(0)->dead, 1u);
    EXPECT_EQ(withChildren.frameTime(0), 0.05f) << "a dead particle is not updated";
    EXPECT_EQ(without.frameTime(0), 0.125f);
}

TEST(EmitterInst, RestartDropsParticlesAndResetsTime)
{
    Running r(pool(4));
    Ps::EmitterInst& e = r.root();
    r.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    e.spawn(3, 0.0f, nullptr);
    const glm::vec3 to(5.0f, 0.0f, 0.0f);
    e.restart(&to, nullptr);
    EXPECT_FALSE(e.hasAlive());
    EXPECT_EQ(e.aliveCount(), 0u);
    EXPECT_EQ(e.time(), 0.0f);
    EXPECT_EQ(e.traveledDistance(), 0.0f);
    EXPECT_EQ(e.position(), to);
    EXPECT_EQ(e.previousPosition(), to);
    e.spawn(4, 0.0f, nullptr);
    EXPECT_EQ(e.aliveCount(), 4u);
}

} // namespace EmitterInstTests

// ---- System instances ----

namespace SystemInstTests {

using namespace PsTest;

// One standalone emitter that never fires unless told otherwise.
System quietSystem(float rate = 0.0f)
{
    System sys;
    sys.addEmitter(10).generator(op::periodic().rate(rate));
    return sys;
}

TEST(SystemInst, FixedStepsCarryTheRemainder)
{
    System sys = quietSystem();
    sys.fps = 4.0f;
    Running r(sys);
    Ps::SystemInst& inst = r.inst();
    const float expectedCarried[] = {0.1f, 0.2f, 0.05f};
    const float expectedRootTime[] = {0.0f, 0.0f, 0.25f};
    const float expectedSystemTime[] = {0.0f, 0.0f, 0.05f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(inst.update(glm::vec3(0.0f), identity, 0.1f), 0.1f);
        EXPECT_NEAR(inst.carried(), expectedCarried[i], 1e-6f) << i;
        EXPECT_NEAR(r.root().time(), expectedRootTime[i], 1e-6f) << i;
        EXPECT_NEAR(inst.time(), expectedSystemTime[i], 1e-6f) << i;
    }
}

TEST(SystemInst, AdvanceFixedNeedsMoreThanOneStepOfTime)
{
    Running r(quietSystem());
    r.inst().advanceFixed(glm::vec3(1.0f, 0.0f, 0.0f), identity, 0.25f, 0.25f);
    EXPECT_EQ(r.root().time(), 0.0f);
    EXPECT_FLOAT_EQ(r.inst().carried(), 0.25f);
    EXPECT_EQ(r.inst().position(), glm::vec3(1.0f, 0.0f, 0.0f));

    // Each step goes from the transform the previous step stored towards the target, by the
    // fraction of the time consumed before it: x = 0, then 0 + 4 * 0.25 = 1, then 1 + 3 * 0.5.
    Running moving(quietSystem());
    moving.inst().advanceFixed(glm::vec3(4.0f, 0.0f, 0.0f), identity, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(moving.root().time(), 0.75f);
    EXPECT_FLOAT_EQ(moving.root().position().x, 2.5f);
    EXPECT_EQ(moving.inst().position(), glm::vec3(4.0f, 0.0f, 0.0f));

    // A step too short to count against the time carried stops the loop instead of repeating
    // for ever.
    Running tiny(quietSystem());
    tiny.inst().advanceFixed(glm::vec3(0.0f), identity, 0.5f, 1.0f);
    tiny.inst().advanceFixed(glm::vec3(0.0f), identity, 0.0f, 1e-30f);
    EXPECT_FLOAT_EQ(tiny.inst().carried(), 0.5f);
    EXPECT_EQ(tiny.inst().emitterStats()[0].instancesUpdated, 1u);

    // A step that is not positive runs nothing instead of looping for ever.
    for (float length : {0.0f, -0.25f, std::nanf("")}) {
        Running r2(quietSystem());
        r2.inst().advanceFixed(glm::vec3(0.0f), identity, 1.0f, length);
        EXPECT_EQ(r2.root().time(), 0.0f) << length;
    }
}

TEST(SystemInst, Presimulation)
{
    struct Case {
        float time;
        float fps;
        float rootTime;
        float carried;
    };
    const Case cases[] = {
        {1.0f, 4.0f, 0.75f, 0.25f},
        {0.0f, 4.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, -4.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        System sys = quietSystem();
        sys.presimTime = c.time;
        sys.presimFps = c.fps;
        Running r(sys);
        EXPECT_FLOAT_EQ(r.root().time(), c.rootTime) << c.time << " s at " << c.fps;
        EXPECT_FLOAT_EQ(r.inst().carried(), c.carried) << c.time << " s at " << c.fps;
    }
}

TEST(SystemInst, StepFixedAndVariableSteps)
{
    System sys = quietSystem();
    Running variable(sys);
    EXPECT_EQ(variable.inst().stepFixed(glm::vec3(0.0f), identity), 0.0f);
    EXPECT_EQ(variable.root().time(), 0.0f);
    EXPECT_FLOAT_EQ(variable.inst().update(glm::vec3(0.0f), identity, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(variable.root().time(), 0.3f);
    EXPECT_FLOAT_EQ(variable.inst().time(), 0.3f);

    sys.fps = 10.0f;
    Running fixed(sys);
    EXPECT_FLOAT_EQ(fixed.inst().stepFixed(glm::vec3(1.0f), identity), 0.1f);
    EXPECT_FLOAT_EQ(fixed.root().time(), 0.1f);
    EXPECT_EQ(fixed.inst().position(), glm::vec3(1.0f));
}

TEST(SystemInst, FixedSeedReproducesParticles)
{
    System sys;
    sys.addEmitter(200).generator(op::approxRate().rate(30.0f).capacity(200));
    const auto shell = load(sys);
    Running a(shell);
    Running b(shell);
    for (int i = 1; i <= 10; ++i) {
        const glm::vec3 to(static_cast<float>(i), 0.0f, 0.0f);
        a.step(0.1f, to);
        b.step(0.1f, to);
    }
    ASSERT_GT(a.root().aliveCount(), 0u);
    ASSERT_EQ(aliveSlots(a.root()), aliveSlots(b.root()));
    for (uint32_t s : aliveSlots(a.root())) {
        EXPECT_EQ(a.root().particle(s)->position, b.root().particle(s)->position);
    }
}

TEST(SystemInst, SystemWithoutStandaloneEmitters)
{
    System sys;
    Emitter& e = sys.addEmitter(5);
    e.standalone = false;
    e.generator(op::periodic().rate(100.0f));
    Running r(sys);
    EXPECT_EQ(r.inst().rootCount(), 0u);
    EXPECT_EQ(r.inst().findRootEmitterInst(r.shell->system()->emitter(0)), nullptr);
    r.step(0.5f);
    r.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(r.inst().particleCount(), 0u);
    EXPECT_EQ(r.inst().primitiveCount(), 0u);
    EXPECT_EQ(r.inst().renderCallCount(), 0u);
    EXPECT_EQ(r.inst().emitterStats()[0].instancesUpdated, 0u);
    EXPECT_EQ(r.shell->system()->instanceBlockSize(),
        sizeof(Ps::SystemInst) + r.shell->system()->instanceDataSize());
}

TEST(SystemInst, EmitterWithoutOperationsKeepsTime)
{
    System sys;
    sys.addEmitter(4);
    Running r(sys);
    const Ps::Emitter& e = *r.shell->system()->emitter(0);
    EXPECT_EQ(e.operationCount(), 0u);
    EXPECT_EQ(e.generator(), nullptr);
    EXPECT_EQ(e.chain(Ps::EnumChain::Update).count, 0u);
    EXPECT_EQ(e.emitterDataSize() + e.particleDataSize(), 0u);
    r.step(0.25f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(r.root().time(), 0.25f);
    EXPECT_EQ(r.root().position(), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 0u);
}

TEST(SystemInst, DebugPointsAreSizedByTheParticlesThatCanExist)
{
    // An emitter that is neither standalone nor attached anywhere never has particles.
    System sys;
    Emitter& unused = sys.addEmitter(50000000);
    unused.standalone = false;
    Emitter& child = sys.addEmitter(3);
    child.standalone = false;
    Emitter& root = sys.addEmitter(4);
    root.connected = {{1, false}};
    Running r(sys);
    EXPECT_EQ(r.inst().pointMesh().vertexCapacity(), 4u + 4u * 3u);
}

TEST(SystemInst, FindRootEmitterInst)
{
    System sys;
    sys.addEmitter(1).generator(op::periodic());
    Emitter& hidden = sys.addEmitter(1);
    hidden.standalone = false;
    hidden.generator(op::periodic());
    sys.addEmitter(1).generator(op::periodic());
    Running r(sys);
    const Ps::System& system = *r.shell->system();
    EXPECT_EQ(r.inst().findRootEmitterInst(system.emitter(0)), r.inst().rootEmitterInst(0));
    EXPECT_EQ(r.inst().findRootEmitterInst(system.emitter(2)), r.inst().rootEmitterInst(1));
    EXPECT_EQ(r.inst().findRootEmitterInst(system.emitter(1)), r.inst().rootEmitterInst(1));
}

TEST(SystemInst, EveryRootSeesTheSameSystemTimeAndCountsAreSummed)
{
    System sys;
    sys.addEmitter(10).generator(op::periodic().rate(20.0f));
    sys.addEmitter(10).generator(op::periodic().rate(40.0f));
    Running r(sys);
    r.step(0.1f);
    EXPECT_FLOAT_EQ(r.inst().time(), 0.1f);
    EXPECT_EQ(r.root(0).aliveCount(), 2u);
    EXPECT_EQ(r.root(1).aliveCount(), 4u);
    EXPECT_EQ(r.inst().particleCount(), 6u);
    EXPECT_EQ(r.inst().emitterStats()[1].instancesUpdated, 1u);
    EXPECT_EQ(r.inst().emitterStats()[1].particlesVisited, 4u);
}

TEST(SystemInst, MoveWithoutTimeGivesNoVelocity)
{
    Running r(quietSystem());
    r.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().velocity(), glm::vec3(2.0f, 0.0f, 0.0f));
    r.step(0.0f, glm::vec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().velocity(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(r.root().traveledDistance(), 4.0f);
    EXPECT_EQ(r.root().position(), glm::vec3(4.0f, 0.0f, 0.0f));
    r.step(0.5f, glm::vec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().velocity(), glm::vec3(0.0f));
}

// A variable step of a time that is not a finite number of at least 0 is a step of no time: it
// runs, takes the move without a velocity, and leaves the clocks. A fixed-step update of a time
// that is not a number adds none to the remainder.
TEST(SystemInst, FramesThatAreNoTimeAreStepsOfNoTime)
{
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float dt : {std::nanf(""), -0.25f, -0.0f, infinity, -infinity}) {
        SCOPED_TRACE(dt);
        Running r(quietSystem());
        r.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(r.inst().update(glm::vec3(4.0f, 0.0f, 0.0f), identity, dt), 0.0f);
        EXPECT_EQ(r.inst().time(), 0.5f);
        EXPECT_EQ(r.root().time(), 0.5f);
        EXPECT_EQ(r.root().velocity(), glm::vec3(0.0f));
        EXPECT_FLOAT_EQ(r.root().traveledDistance(), 4.0f);
        EXPECT_EQ(r.root().position(), glm::vec3(4.0f, 0.0f, 0.0f));
    }

    System sys = quietSystem();
    sys.fps = 4.0f;
    Running fixed(sys);
    fixed.inst().update(glm::vec3(0.0f), identity, 0.1f);
    fixed.inst().update(glm::vec3(0.0f), identity, std::nanf(""));
    EXPECT_FLOAT_EQ(fixed.inst().carried(), 0.1f);
    fixed.inst().update(glm::vec3(0.0f), identity, 0.2f);
    EXPECT_FLOAT_EQ(fixed.root().time(), 0.25f) << "steps go on";
}

} // namespace SystemInstTests

// ---- Batched update ----
// Particles whose update operations all evaluate batches are updated many at a time, in the order
// of their slots; the result must be the one of updating them one at a time in list order: the
// particles, their list and the free list (the slots later particles take), the current and
// previous particle, and the outputs the emitter record keeps. The reference is the same emitter
// with a random function in its update chain (an operation that draws never runs in batches;
// nothing else here draws, so it changes no other value).

namespace BatchedUpdateTests {

using namespace PsTest;

struct Ops {
    uint8_t age;
    uint8_t function; // a function keeping its output in the emitter record
    size_t outputSize;
};

struct Case {
    const char* name;
    // Adds the generator and the operations; the chains may be reordered afterwards.
    std::function<Ops(Emitter&)> build;
    // Whether particles die out of list order, leaving the list in short runs.
    bool scatters = false;
    uint32_t capacity = 300;
    // Whether the live slots must at some step lie with a few free slots among them (a dense
    // batch over them all), or with as many free slots as live ones among them.
    bool fewHoles = false;
    bool halfHoles = false;
    // Whether the emitter grows to more particles than two batches, in long runs of slots.
    bool grows = true;
};

// How the alive list runs through the slots: its longest run of neighbouring slots in list order
// and how often it leaves one; and the share of free slots between the first and the last live one.
struct ListShape {
    uint32_t longestRun = 0;
    uint32_t breaks = 0;
    float freeShare = 0.0f;
};

ListShape shapeOf(const Ps::EmitterInst& inst)
{
    ListShape shape;
    uint32_t run = 0;
    uint32_t before = 0;
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    inst.forEachAlive([&](uint32_t s) {
        const bool continues = run != 0 && (s + 1 == before || s == before + 1);
        shape.breaks += run != 0 && !continues ? 1 : 0;
        run = continues ? run + 1 : 1;
        shape.longestRun = std::max(shape.longestRun, run);
        before = s;
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    });
    if (inst.aliveCount() != 0) {
        shape.freeShare = 1.0f - static_cast<float>(inst.aliveCount()) / static_cast<float>(highest - lowest + 1);
    }
    return shape;
}

System systemOf(const Case& c, bool oneAtATime, Ops& ops)
{
    System sys;
    Emitter& e = sys.addEmitter(c.capacity);
    ops = c.build(e);
    if (oneAtATime) {
        e.add(op::random(0.0f, 1.0f), {UpdateChain});
    }
    return sys;
}

// The slot of an evaluated particle, or -1 for none.
int64_t slotOf(const Ps::EmitterInst& inst, const Ps::Particle* p)
{
    if (p == nullptr) {
        return -1;
    }
    const auto offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(inst.particle(0));
    return static_cast<int64_t>(offset / inst.description()->particleSlotSize());
}

// Alive slots in list order with each particle's position, age and step time, the free slots in
// list order, the current and previous particle, and the function's output as the emitter record
// holds it after the step.
std::string state(const Ps::EmitterInst& inst, const Ops& ops)
{
    std::string out;
    const auto add = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    inst.forEachAlive([&](uint32_t s) {
        const Ps::Particle* p = inst.particle(s);
        add(&s, sizeof(s));
        add(&p->position, sizeof(p->position));
        const float frameTime = inst.frameTime(s);
        add(&frameTime, sizeof(frameTime));
        add(particleRecord(inst, s, ops.age), sizeof(float));
    });
    const uint32_t count = inst.aliveCount();
    add(&count, sizeof(count));
    out += "free";
    if (inst.hasFree()) {
        for (uint32_t s = inst.freeHead();; s = inst.nextIndex(s)) {
            add(&s, sizeof(s));
            if (inst.nextIndex(s) == s) {
                break;
            }
        }
    }
    const int64_t current = slotOf(inst, inst.currentParticle());
    const int64_t previous = slotOf(inst, inst.previousParticle());
    add(&current, sizeof(current));
    add(&previous, sizeof(previous));
    // The output follows the three bound inputs for a vector or a float alike.
    using LerpRecord = Ps::FuncPureData<glm::vec3, 3>;
    add(emitterRecord(inst, ops.function) + offsetof(LerpRecord, output), ops.outputSize);
    return out;
}

// A curve over a burst's places in [0, 1] that is `low` at every `period`-th particle of a burst
// of `burst` and `high` at the others.
op::Curve everyNth(uint32_t burst, uint32_t period, float low, float high)
{
    op::CurveRow row{0.0f, 1.0f, {}};
    for (uint32_t k = 0; k < burst; ++k) {
        row.values.push_back(k % period == 0 ? low : high);
    }
    return op::Curve{{row}};
}

// A lifetime, then two lerps of the age each feeding the position in turn (the first one's output
// is the function of the result).
Ops twoFunctionsFeedingPosition(Emitter& e)
{
    e.generator(op::periodic().rate(330.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(5.0f, 5.0f, 0.0f), Link{age}),
                             {UpdateChain});
    e.add(op::positionUpdater(Link{at}), {UpdateChain});
    const uint8_t other = e.add(
        op::lerp<glm::vec3>(glm::vec3(2.0f, 0.0f, 1.0f), glm::vec3(-3.0f, 1.0f, 0.0f), Link{age}), {UpdateChain});
    e.add(op::positionUpdater(Link{other}), {UpdateChain});
    return Ops{age, at, sizeof(glm::vec3)};
}

// Bursts whose every `period`-th particle dies after `early` seconds, the others after `late`.
Ops burstsDyingEveryNth(Emitter& e, uint32_t burst, uint32_t period, float early, float late)
{
    e.generator(op::periodic().rate(4.0f).burst(burst));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t place = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
    const uint8_t life = e.add(op::curves(Link{place}, {everyNth(burst, period, early, late)}),
                               {InitChain, InitBurstChain});
    const uint8_t limit = e.add(op::parameter<float>(Link{life}), {InitChain, InitBurstChain});
    const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0.0f, 1.0f, 2.0f), glm::vec3(3.0f, -1.0f, 0.5f), Link{age}),
                             {UpdateChain});
    e.add(op::positionUpdater(Link{at}), {UpdateChain});
    e.add(op::terminatorLess(Link{age}, Link{limit}));
    return Ops{age, at, sizeof(glm::vec3)};
}

TEST(BatchedUpdate, MatchesUpdatingOneParticleAtATime)
{
    const std::vector<Case> cases = {
        {"a function feeding the position, a terminator on the age",
            [](Emitter& e) {
                e.generator(op::periodic().rate(330.0f));
                const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
                const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(5.0f, 5.0f, 0.0f),
                                             Link{age}),
                    {UpdateChain});
                e.add(op::positionUpdater(Link{at}), {UpdateChain});
                e.add(op::terminatorLess(Link{age}, 0.5f));
                return Ops{age, at, sizeof(glm::vec3)};
            }},
        {"the position set before the function it reads runs (the previous particle's value)",
            [](Emitter& e) {
                e.generator(op::periodic().rate(330.0f));
                const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
                const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 3.0f, 2.0f),
                                             Link{age}),
                    {});
                const uint8_t set = e.add(op::positionUpdater(Link{at}), {});
                e.chains[UpdateChain] = {age, set, at};
                e.add(op::terminatorLess(Link{age}, 0.5f));
                return Ops{age, at, sizeof(glm::vec3)};
            }},
        {"a function of the termination chain feeding the terminator",
            [](Emitter& e) {
                e.generator(op::periodic().rate(330.0f));
                const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
                const uint8_t limit = e.add(op::lerp<float>(0.2f, 0.9f, Link{age}), {TermChain});
                e.add(op::terminatorLess(Link{age}, Link{limit}));
                return Ops{age, limit, sizeof(float)};
            }},
        {"particles of a burst die one after another (runs of neighbouring slots and scattered slots)",
         [](Emitter& e) {
             e.generator(op::periodic().rate(8.0f).burst(40));
             const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
             const uint8_t place = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
             const uint8_t at = e.add(
                 op::lerp<glm::vec3>(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 2.0f, 1.0f), Link{age}),
                 {UpdateChain});
             e.add(op::positionUpdater(Link{at}), {UpdateChain});
             e.add(op::terminatorLess(Link{age}, Link{place}));
             return Ops{age, at, sizeof(glm::vec3)};
         },
         true},
        {"a function feeding the position and read after the position is set again (its output kept per particle)",
         [](Emitter& e) {
             const Ops ops = twoFunctionsFeedingPosition(e);
             const uint8_t next = e.add(
                 op::lerp<glm::vec3>(Link{ops.function}, glm::vec3(-1.0f, 2.0f, 4.0f), Link{ops.age}), {UpdateChain});
             e.add(op::positionUpdater(Link{next}), {UpdateChain});
             e.add(op::terminatorLess(Link{ops.age}, 0.5f));
             return ops;
         }},
        {"two functions feeding the position in turn (the record keeps the first one's value)",
         [](Emitter& e) {
             const Ops ops = twoFunctionsFeedingPosition(e);
             e.add(op::terminatorLess(Link{ops.age}, 0.5f));
             return ops;
         }},
        {"a burst that dies at once", [](Emitter& e) { return burstsDyingEveryNth(e, 250, 1, 0.3f, 0.3f); }},
        {"bursts of which every eighth particle dies early (a few free slots among the live ones)",
         [](Emitter& e) { return burstsDyingEveryNth(e, 100, 8, 0.1f, 0.6f); }, false, 300, true, false},
        {"bursts of which every other particle dies early, in a pool of several blocks",
         [](Emitter& e) { return burstsDyingEveryNth(e, 700, 2, 0.1f, 0.6f); }, false, 3000, false, true},
        {"bursts too small for a batch whose oldest particle dies one at a time before the next burst",
         [](Emitter& e) { return burstsDyingEveryNth(e, 14, 2, 0.05f, 0.3f); }, false, 300, false, false, false},
    };
    for (const Case& c : cases) {
        Ops batchedOps{};
        Ops referenceOps{};
        Running batched(systemOf(c, false, batchedOps));
        Running reference(systemOf(c, true, referenceOps));
        ASSERT_TRUE(batched.root().description()->evaluatesBatches()) << c.name;
        ASSERT_FALSE(reference.root().description()->evaluatesBatches()) << c.name;
        bool grew = false;
        bool longRun = false;
        bool scattered = false;
        bool fewHoles = false;
        bool halfHoles = false;
        for (int i = 0; i < 120; ++i) {
            const glm::vec3 at(0.05f * static_cast<float>(i), 0.0f, 0.0f);
            batched.step(1.0f / 60.0f, at);
            reference.step(1.0f / 60.0f, at);
            grew = grew || batched.root().aliveCount() > 128;
            const ListShape shape = shapeOf(batched.root());
            longRun = longRun || shape.longestRun >= 32;
            scattered = scattered || shape.breaks >= 16;
            fewHoles = fewHoles || (shape.freeShare > 0.05f && shape.freeShare < 0.2f);
            halfHoles = halfHoles || shape.freeShare >= 0.4f;
            ASSERT_EQ(state(batched.root(), batchedOps), state(reference.root(), referenceOps))
                << c.name << ", step " << i;
        }
        if (c.grows) {
            EXPECT_TRUE(grew) << c.name << ": fewer particles than two batches";
            EXPECT_TRUE(longRun) << c.name << ": no long run of neighbouring slots";
        }
        if (c.scatters) {
            EXPECT_TRUE(scattered) << c.name << ": the alive list never scattered";
        }
        if (c.fewHoles) {
            EXPECT_TRUE(fewHoles) << c.name << ": never a few free slots among the live ones";
        }
        if (c.halfHoles) {
            EXPECT_TRUE(halfHoles) << c.name << ": never as many free slots as live ones among them";
        }
    }
}

TEST(BatchedUpdate, RestartDropsTheParticlesOfTheBatches)
{
    // After a restart the pool fills from its first slot again, in batches as one at a time.
    Case c{"", [](Emitter& e) { return burstsDyingEveryNth(e, 100, 3, 0.1f, 0.4f); }};
    Ops batchedOps{};
    Ops referenceOps{};
    Running batched(systemOf(c, false, batchedOps));
    Running reference(systemOf(c, true, referenceOps));
    for (int i = 0; i < 60; ++i) {
        for (Running* r : {&batched, &reference}) {
            r->step(1.0f / 60.0f);
            if (i == 30) {
                r->root().restart(nullptr, nullptr);
                EXPECT_EQ(r->root().aliveCount(), 0u);
            }
        }
        ASSERT_EQ(state(batched.root(), batchedOps), state(reference.root(), referenceOps)) << "step " << i;
    }
}

} // namespace BatchedUpdateTests

// ---- Geometry order ----

namespace GeometryOrderTests {

using namespace PsTest;

const glm::vec3 ViewDir(0.0f, 0.0f, 1.0f);
const glm::vec3 UpDir(0.0f, 1.0f, 0.0f);
const glm::vec3 RightDir(1.0f, 0.0f, 0.0f);

std::vector<Ps::EmitterRenderSettings> showPoints(size_t emitters, bool enabled = true)
{
    Ps::EmitterRenderSettings s;
    s.enabled = enabled;
    s.points = {true, 0xFF00FF00u};
    return std::vector<Ps::EmitterRenderSettings>(emitters, s);
}

// z of the points drawn, in drawing order.
std::vector<float> pointDepths(const Ps::SystemInst& inst)
{
    std::vector<float> zs;
    const Ps::Mesh& points = inst.pointMesh();
    for (uint32_t i = 0; i < points.vertexCount(); ++i) {
        glm::vec3 p;
        std::memcpy(&p, points.vertex(i), sizeof(p));
        zs.push_back(p.z);
        uint32_t colour = 0;
        std::memcpy(&colour, points.vertex(i) + 12, 4);
        EXPECT_EQ(colour, 0xFF00FF00u);
        EXPECT_EQ(points.indices()[i], i);
    }
    return zs;
}

TEST(GeometryOrder, SortingOfAnEmitter)
{
    struct Case {
        uint8_t sorting;
        std::vector<float> drawn;
    };
    // Particles born at z = 2, then 5, then 1.
    const Case cases[] = {
        {0, {1.0f, 5.0f, 2.0f}},
        {1, {2.0f, 5.0f, 1.0f}},
        {2, {5.0f, 2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = sys.addEmitter(5);
        e.generator(op::periodic().rate(0.0f));
        e.sorting = c.sorting;
        Running r(sys);
        for (float z : {2.0f, 5.0f, 1.0f}) {
            r.root().setPosition({0.0f, 0.0f, z});
            r.root().spawn(1, 0.0f, nullptr);
        }
        const auto settings = showPoints(1);
        r.inst().buildGeometry(ViewDir, UpDir, RightDir, &settings);
        EXPECT_EQ(pointDepths(r.inst()), c.drawn) << int(c.sorting);
        EXPECT_EQ(r.inst().cameraDirection(), ViewDir);

        // Without settings nothing but the meshes is drawn; a disabled emitter draws nothing.
        r.inst().buildGeometry(ViewDir, UpDir, RightDir);
        EXPECT_EQ(r.inst().pointMesh().vertexCount(), 0u);
        const auto disabled = showPoints(1, false);
        r.inst().buildGeometry(ViewDir, UpDir, RightDir, &disabled);
        EXPECT_EQ(r.inst().pointMesh().vertexCount(), 0u);
    }
}

TEST(GeometryOrder, SettingsShorterThanTheEmittersAreRefused)
{
    System sys;
    sys.addEmitter(2).generator(op::periodic().startPhase(1.0f));
    sys.addEmitter(2).generator(op::periodic().startPhase(1.0f));
    Running r(sys);
    r.step(0.01f);
    const auto settings = showPoints(1);
    EXPECT_THROW(r.inst().buildGeometry(ViewDir, UpDir, RightDir, &settings), std::out_of_range);
}

// Stands in for a constructor: appends `triangles` triangles (two per quad) to mesh 0.
void appendQuads(Ps::Mesh& mesh, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q) {
        for (uint32_t v = 0; v < 4; ++v) {
            const glm::vec3 corner(static_cast<float>(mesh.vertexCount() + v), 0.0f, 0.0f);
            std::memcpy(mesh.vertex(mesh.vertexCount() + v), &corner, sizeof(corner));
        }
        mesh.advance(4, 6);
    }
}

// Emitters that never fire, one drawing into each mesh with one call per particle, so that the
// loader keeps the meshes' room and the render calls the tests fill by hand.
void drawnByQuietEmitters(System& sys)
{
    sys.globalDepthSort = true;
    for (uint8_t m = 0; m < sys.meshes.size(); ++m) {
        Emitter& e = sys.addEmitter(sys.meshes[m].maxParticles);
        e.generator(op::periodic().rate(0.0f));
        e.add(op::quads().mesh(m));
    }
}

TEST(GeometryOrder, RenderCallsMergeWhileMeshAndStyleAgree)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}, {0, {}}};
    sys.meshes = {Mesh::quads(8), Mesh::quads(8)};
    drawnByQuietEmitters(sys);
    sys.renderCalls = 3;
    Running r(sys);
    Ps::SystemInst& inst = r.inst();
    inst.buildGeometry(ViewDir, UpDir, RightDir);
    Ps::Mesh& mesh0 = *inst.mesh(0);
    Ps::Mesh& mesh1 = *inst.mesh(1);

    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    ASSERT_EQ(inst.renderCallCount(), 1u);
    EXPECT_EQ(inst.renderCall(0)->triangleCount, 4u);

    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 1, 2, {});
    appendQuads(mesh1, 2);
    inst.addRenderCall(1, 1, 4, {});
    ASSERT_EQ(inst.renderCallCount(), 3u);
    EXPECT_EQ(inst.renderCall(1)->firstTriangle, 4u);
    EXPECT_EQ(inst.renderCall(1)->triangleCount, 2u);
    EXPECT_EQ(inst.renderCall(2)->meshIndex, 1u);
    EXPECT_EQ(inst.renderCall(2)->firstTriangle, 0u);

    // Past the capacity a call that cannot merge is dropped.
    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    EXPECT_EQ(inst.renderCallCount(), 3u);

    // The last call does not take in triangles behind dropped ones: it would draw the dropped
    // triangles in its style instead of its own.
    appendQuads(mesh1, 1);
    inst.addRenderCall(1, 0, 2, {});
    appendQuads(mesh1, 1);
    inst.addRenderCall(1, 1, 2, {});
    EXPECT_EQ(inst.renderCallCount(), 3u);
    EXPECT_EQ(inst.renderCall(2)->triangleCount, 4u);
}

TEST(GeometryOrder, WireframeCopiesTheEdgesOfTheNewTriangles)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    sys.meshes = {Mesh::quads(4)};
    drawnByQuietEmitters(sys);
    Running r(sys);
    Ps::SystemInst& inst = r.inst();
    inst.buildGeometry(ViewDir, UpDir, RightDir);
    Ps::Mesh& mesh = *inst.mesh(0);
    appendQuads(mesh, 1);
    inst.addRenderCall(0, 0, 2, {});
    appendQuads(mesh, 1);
    inst.addRenderCall(0, 0, 2, {true, 0x11223344u});

    const Ps::Mesh& lines = inst.wireframeMesh();
    ASSERT_EQ(lines.vertexCount(), 4u);
    ASSERT_EQ(lines.indexCount(), 12u);
    glm::vec3 first;
    std::memcpy(&first, lines.vertex(0), sizeof(first));
    EXPECT_EQ(first.x, 4.0f) << "vertices of the second quad only";
    uint32_t colour = 0;
    std::memcpy(&colour, lines.vertex(0) + 12, 4);
    EXPECT_EQ(colour, 0x11223344u);
    // Quad indices b, b+3, b+1 / b+1, b+3, b+2 become the edges of each triangle.
    const std::vector<uint32_t> edges(lines.indices(), lines.indices() + 12);
    EXPECT_EQ(edges, (std::vector<uint32_t>{0, 3, 3, 1, 1, 0, 1, 3, 3, 2, 2, 1}));
}

} // namespace GeometryOrderTests

// ---- Steps and geometry allocate nothing ----
// Counts heap allocations while effects run: stepping and building geometry allocate nothing.

namespace AllocationTests {

using namespace PsTest;

// Code of an expression over the trailing "dt", as the effect writer stores it.
std::vector<uint8_t> expressionCode(const char* text, std::vector<Ps::ExpressionInput> inputs)
{
    inputs.push_back({"dt", Ps::ExpressionValueType::Float});
    const Ps::CompiledExpression compiled(text, inputs.data(), static_cast<uint32_t>(inputs.size()));
    EXPECT_TRUE(compiled.isValid()) << text;
    return compiled.isValid() ? std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize())
                              : std::vector<uint8_t>{};
}

// Particles driven by the function families and an expression.
void addFunctionEmitter(System& sys)
{
    Emitter& e = sys.addEmitter(200);
    e.generator(op::periodic().rate(200.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t seed = e.add(op::random(0.0f, 1.0f), {InitChain, InitBurstChain});
    const uint8_t spread = e.add(op::randomVec(3, 0.5f), {InitChain, InitBurstChain});
    const uint8_t curve = e.add(op::curves(Link{age}, {op::Curve{{{0.0f, 1.0f, {0, 1, 4, 9}}}}}), {UpdateChain});
    const uint8_t along = e.add(
        op::path(Link{curve}, {{0.0f, 1.0f, {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}}}, 2.0f),
        {UpdateChain});
    const uint8_t noise = e.add(op::noise(Link{along}).smoothness(8.0f).animation(glm::vec3(0.5f, 0, 0)),
                                {UpdateChain});
    const uint8_t turn = e.add(op::rotationAxis(glm::vec3(0, 0, 1), Link{seed}), {InitChain, InitBurstChain});
    const uint8_t turned = e.add(op::transfer3(Link{noise}, Link{turn}, glm::vec3(0, 1, 0)), {UpdateChain});
    const uint8_t parts = e.add(op::splitVec(3, Link{turned}), {UpdateChain});
    const uint8_t flat = e.add(op::joinVec({Link{parts, 0}, Link{parts, 1}}), {UpdateChain});
    const uint8_t masked = e.add(op::area(Link{seed}).size(4, 4).mask(2, 2, {0, 255, 128, 64}),
                                 {InitChain, InitBurstChain});
    const uint8_t raised = e.add(op::conv2to3(Link{flat}, Link{seed}), {UpdateChain});
    const uint8_t pushed = e.add(op::forceMove(3, Link{spread}, Link{spread}, {glm::vec3(0, -1, 0)}, {}, 2.0f),
        {UpdateChain});
    using Type = Ps::ExpressionValueType;
    const std::vector<uint8_t> code = expressionCode("v + w * a + vec3(x(p), y(p), dt)",
        {{"v", Type::Vec3}, {"w", Type::Vec3}, {"p", Type::Vec2}, {"a", Type::Float}});
    const uint8_t sum = e.add(
        op::expression(code).input(Link{raised}).input(Link{pushed}).input(Link{masked}).input(Link{seed}),
        {UpdateChain});
    e.add(op::positionUpdater(Link{sum}), {UpdateChain});
    e.add(op::terminatorLess(Link{age}, 0.5f));
    e.add(op::quads().size(0.1f));
}

void addAllocationTestEmitters(System& sys)
{
    sys.materials = {0, 1};
    sys.renderStyles = {{0, {}}, {1, {}}};
    sys.meshes = {Mesh::quads(4000), Mesh::strip(2000)};
    Emitter& child = sys.addEmitter(10);
    child.standalone = false;
    child.generator(op::periodic().rate(50.0f));
    const uint8_t childAge = child.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    child.add(op::terminatorLess(Link{childAge}, 0.2f));
    child.add(op::strip().mesh(1));
    Emitter& parent = sys.addEmitter(200);
    parent.generator(op::periodic().rate(100.0f));
    const uint8_t age = parent.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t moved = parent.add(op::lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(3.0f, 1.0f, 2.0f), Link{age}),
        {UpdateChain});
    parent.add(op::positionUpdater(Link{moved}), {UpdateChain});
    parent.add(op::attachedEmitterIniter(0), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitter(0), {UpdateChain});
    parent.add(op::terminatorLess(Link{age}, 1.0f));
    parent.add(op::quads().style(1).propagated({0, 1}));
    parent.connected = {{0, true}};
    parent.propagateBlending = true;
    sys.addEmitter(200).generator(op::periodic().rate(400.0f).burst(2));
    sys.addEmitter(200).generator(op::distance().distance(0.05f));
    sys.addEmitter(200).generator(op::approxRate().rate(300.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxDistance().distance(1.0f).capacity(200));
    sys.addEmitter(200).generator(op::approxManual().looped(true).periodLength(0.5f).key(0.1f, 20.0f));
    addFunctionEmitter(sys);
}

TEST(Allocation, StepsAndGeometryAllocateNothing)
{
    for (bool depthSort : {false, true}) {
        System sys;
        sys.globalDepthSort = depthSort;
        sys.fps = 60.0f;
        addAllocationTestEmitters(sys);
        Running r(sys);
        Ps::EmitterRenderSettings shown;
        shown.points = {true, 0xFFFFFFFFu};
        shown.wireframe = {true, 0xFF0000FFu};
        const std::vector<Ps::EmitterRenderSettings> settings(sys.emitters.size(), shown);
        const long count = allocationsDuring([&] {
            for (int i = 0; i < 120; ++i) {
                const glm::vec3 at(0.1f * static_cast<float>(i), 0.0f, 0.0f);
                r.inst().update(at, identity, 1.0f / 60.0f);
                r.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, &settings);
            }
        });
        EXPECT_GT(r.inst().particleCount(), 100u);
        EXPECT_GT(r.root(static_cast<uint32_t>(sys.emitters.size()) - 2).aliveCount(), 20u) << "function emitter";
        EXPECT_EQ(count, 0) << (depthSort ? "with" : "without") << " global depth sort";
    }
}

} // namespace AllocationTests

} // namespace
