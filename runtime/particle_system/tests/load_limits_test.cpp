#include "particle_system/testing/psbin_builder.h"

#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/connection.h"
#include "particle_system/emitter.h"
#include "particle_system/load_limits.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/mesh_factory.h"
#include "particle_system/operation.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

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
    const Ps::ExpressionInput inputs[] = {{"a", Ps::ExpressionValueType::Float}, {"dt", Ps::ExpressionValueType::Float}};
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
    std::memcpy(&value, r.shell->system()->emitter(0)->operation(expression)->output(0)->value(r.root()), sizeof(value));
    EXPECT_FLOAT_EQ(value, 3.25f);
}

} // namespace
