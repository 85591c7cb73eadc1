/*
 * Runs whole system instances and reads back their clocks, transforms, particle counts and
 * statistics. A test describes a system with the builder, starts it through Running, then steps it
 * by Running::step or by calling the instance directly. Time is kept in several places that the
 * tests hold apart: the time carried between frames, the clock of each root emitter and the clock
 * of the system. A system with a frame rate is cut into fixed steps with a remainder, one without
 * takes each frame as a single step. Emitters with a rate of 0 keep particles out of the tests
 * about time.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace PsTest;

// One standalone emitter that never fires unless told otherwise.
System quietSystem(float rate = 0.0f)
{
    System sys;
    sys.addEmitter(10).generator(op::periodic().rate(rate));
    return sys;
}

// At 4 steps a second a step lasts 0.25. Frames of 0.1 carry 0.1, then 0.2; the third reaches 0.3,
// runs one step and leaves 0.05. The root's clock then reads 0.25 and the system's 0.05, so the
// two cannot stand in for each other.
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
        // The return value is the frame time taken in, even for the first two frames, which run no
        // step.
        EXPECT_FLOAT_EQ(inst.update(glm::vec3(0.0f), identity, 0.1f), 0.1f);
        EXPECT_NEAR(inst.carried(), expectedCarried[i], 1e-6f) << i;
        EXPECT_NEAR(r.root().time(), expectedRootTime[i], 1e-6f) << i;
        EXPECT_NEAR(inst.time(), expectedSystemTime[i], 1e-6f) << i;
    }
}

TEST(SystemInst, AdvanceFixedNeedsMoreThanOneStepOfTime)
{
    Running r(quietSystem());
    // Exactly one step's worth of time is not enough: it is all carried and the root stays at 0,
    // but the instance already stores the new position.
    r.inst().advanceFixed(glm::vec3(1.0f, 0.0f, 0.0f), identity, 0.25f, 0.25f);
    EXPECT_EQ(r.root().time(), 0.0f);
    EXPECT_FLOAT_EQ(r.inst().carried(), 0.25f);
    EXPECT_EQ(r.inst().position(), glm::vec3(1.0f, 0.0f, 0.0f));

    // Each step goes from the transform the previous step stored towards the target, by the
    // fraction of the time consumed before it: x = 0, then 0 + 4 * 0.25 = 1, then 1 + 3 * 0.5.
    Running moving(quietSystem());
    // Four steps of 0.25 would fit into 1.0, but the last is held back because only 0.25 is left
    // by then. The root therefore ends at 0.75 and x = 2.5, while the instance stores the full
    // target, 4.
    moving.inst().advanceFixed(glm::vec3(4.0f, 0.0f, 0.0f), identity, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(moving.root().time(), 0.75f);
    EXPECT_FLOAT_EQ(moving.root().position().x, 2.5f);
    EXPECT_EQ(moving.inst().position(), glm::vec3(4.0f, 0.0f, 0.0f));

    // A step too short to count against the time carried stops the loop instead of repeating
    // for ever.
    Running tiny(quietSystem());
    // The first call only stores 0.5, being shorter than its step of 1.0. In the second, 0.5 -
    // 1e-30 rounds to 0.5 in float, so the remainder never shrinks; the loop has to notice this
    // after one step.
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
    // One second at 4 steps a second follows the same rule as advanceFixed: three steps run and
    // the last 0.25 is carried. A rate of zero or less gives no usable step length, so nothing
    // runs and nothing is carried.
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
        // Presimulation happens while the instance is being set up; the test reads the clocks
        // without stepping it.
        Running r(sys);
        EXPECT_FLOAT_EQ(r.root().time(), c.rootTime) << c.time << " s at " << c.fps;
        EXPECT_FLOAT_EQ(r.inst().carried(), c.carried) << c.time << " s at " << c.fps;
    }
}

TEST(SystemInst, StepFixedAndVariableSteps)
{
    System sys = quietSystem();
    Running variable(sys);
    // Without a frame rate there is no fixed step to take, so the call returns 0 and leaves the
    // root's clock alone.
    EXPECT_EQ(variable.inst().stepFixed(glm::vec3(0.0f), identity), 0.0f);
    EXPECT_EQ(variable.root().time(), 0.0f);
    EXPECT_FLOAT_EQ(variable.inst().update(glm::vec3(0.0f), identity, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(variable.root().time(), 0.3f);
    EXPECT_FLOAT_EQ(variable.inst().time(), 0.3f);

    sys.fps = 10.0f;
    Running fixed(sys);
    // With a frame rate of 10, stepFixed runs its 0.1 at once, although nothing has been carried;
    // update would wait for more than 0.1 to build up.
    EXPECT_FLOAT_EQ(fixed.inst().stepFixed(glm::vec3(1.0f), identity), 0.1f);
    EXPECT_FLOAT_EQ(fixed.root().time(), 0.1f);
    EXPECT_EQ(fixed.inst().position(), glm::vec3(1.0f));
}

TEST(SystemInst, FixedSeedReproducesParticles)
{
    System sys;
    sys.addEmitter(200).generator(op::approxRate().rate(30.0f).capacity(200));
    const auto shell = load(sys);
    // Both instances come from one shell and get the same steps and targets, so the stored seed
    // has to yield the same random draws in each.
    Running a(shell);
    Running b(shell);
    for (int i = 1; i <= 10; ++i) {
        const glm::vec3 to(static_cast<float>(i), 0.0f, 0.0f);
        a.step(0.1f, to);
        b.step(0.1f, to);
    }
    ASSERT_GT(a.root().aliveCount(), 0u);
    // The slots must agree before the loop below, which uses the slots of a to read particles of
    // b.
    ASSERT_EQ(aliveSlots(a.root()), aliveSlots(b.root()));
    for (uint32_t s : aliveSlots(a.root())) {
        // Positions are compared exactly: the same operations in the same order leave no rounding
        // difference to allow for.
        EXPECT_EQ(a.root().particle(s)->position, b.root().particle(s)->position);
    }
}

TEST(SystemInst, SystemWithoutStandaloneEmitters)
{
    System sys;
    Emitter& e = sys.addEmitter(5);
    e.standalone = false;
    // The high rate makes sure that zero particles below come from the missing root and not from
    // an idle generator.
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
    // With no root emitter, the instance block comes to exactly the SystemInst object plus the
    // instance data.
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
    // The generator may be null, so a step has to cope with that and with an empty update chain,
    // and still move the clock and the transform.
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
    // One vertex for each particle that can exist: 4 in the root, and each of those can carry a
    // child instance with 3, so 4 + 4 * 3 = 16. The 50,000,000 of the unused emitter must not be
    // counted.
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
    // Roots are numbered among the standalone emitters alone: emitter 1 has no root, so emitter 2
    // is root 1. An emitter's index therefore cannot serve as a root index.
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
    // The system's clock moves once per step, not once per root: two roots stepped by 0.1 leave it
    // at 0.1, not 0.2.
    EXPECT_FLOAT_EQ(r.inst().time(), 0.1f);
    EXPECT_EQ(r.root(0).aliveCount(), 2u);
    EXPECT_EQ(r.root(1).aliveCount(), 4u);
    // 20 * 0.1 = 2 and 40 * 0.1 = 4 particles, 6 in total, while the statistics stay separate for
    // each emitter.
    EXPECT_EQ(r.inst().particleCount(), 6u);
    EXPECT_EQ(r.inst().emitterStats()[1].instancesUpdated, 1u);
    EXPECT_EQ(r.inst().emitterStats()[1].particlesVisited, 4u);
}

TEST(SystemInst, MoveWithoutTimeGivesNoVelocity)
{
    Running r(quietSystem());
    r.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    // The velocity is the move over the step's time: 1 / 0.5 = 2.
    EXPECT_EQ(r.root().velocity(), glm::vec3(2.0f, 0.0f, 0.0f));
    r.step(0.0f, glm::vec3(4.0f, 0.0f, 0.0f));
    // A move of 3 in no time would divide by zero, so the velocity is 0, but the distance still
    // grows to 1 + 3 = 4.
    EXPECT_EQ(r.root().velocity(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(r.root().traveledDistance(), 4.0f);
    EXPECT_EQ(r.root().position(), glm::vec3(4.0f, 0.0f, 0.0f));
    r.step(0.5f, glm::vec3(4.0f, 0.0f, 0.0f));
    // The earlier jump must not reappear as velocity, 3 / 0.5 = 6, in the next step that has time.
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
        // Variable steps return the time they really used, here 0 and not the dt passed in.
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
    // Added to the remainder, a NaN would stay there for good, and since comparisons with it are
    // false no later step would run. The next frame shows that steps go on: 0.1 + 0.2 = 0.3 is
    // more than 0.25, so one step runs.
    fixed.inst().update(glm::vec3(0.0f), identity, std::nanf(""));
    EXPECT_FLOAT_EQ(fixed.inst().carried(), 0.1f);
    fixed.inst().update(glm::vec3(0.0f), identity, 0.2f);
    EXPECT_FLOAT_EQ(fixed.root().time(), 0.25f) << "steps go on";
}

} // namespace
