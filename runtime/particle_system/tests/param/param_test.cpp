// The parameters: typed parameters, their stores and constants, then the particle parameters that
// place, move and age a particle and run the emitters attached to it.
//
// Sections and their suites:
//   1. Typed parameters     TypedParameters
//   2. Particle parameters  ParticleParameters

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/param/parameter_emitter_initer.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/exceptions.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// ---- Typed parameters ----

namespace TypedParameterTests {

using namespace PsTest;

// One particle spawned at the first step.
Op once()
{
    return op::periodic().startPhase(1.0f).rate(0.001f);
}

TEST(TypedParameters, ParameterAndUpdater)
{
    System sys;
    Emitter& e = sys.addEmitter(2);
    e.generator(once());
    const uint8_t five = e.add(op::constant(5.0f));
    const uint8_t p = e.add(op::parameter<float>(2.0f), {InitChain});
    e.add(op::parameterUpdater<float>(p, Link{five}), {UpdateChain});
    Running r(sys);
    r.root().spawn(1, 0.0f, nullptr);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, p)), 2.0f);
    r.step(0.1f);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, p)), 5.0f);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 1, p)), 5.0f);
}

TEST(TypedParameters, StoreKeepsTheValueAsItWasWhenItRan)
{
    System sys;
    Emitter& e = sys.addEmitter(1);
    e.generator(once());
    const uint8_t nine = e.add(op::constant(9.0f));
    const uint8_t p = e.add(op::parameter<float>(1.0f), {InitChain});
    const uint8_t stored = e.add(op::store<float>(Link{p}), {UpdateChain});
    e.add(op::parameterUpdater<float>(p, Link{nine}), {UpdateChain});
    const uint8_t q = e.add(op::parameter<float>(Link{stored}), {UpdateChain});
    Running r(sys);
    r.step(0.1f);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, p)), 9.0f);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, q)), 1.0f);
}

TEST(TypedParameters, InterpolationAndDirection)
{
    System sys;
    Emitter& e = sys.addEmitter(1);
    e.generator(once());
    const uint8_t quarter = e.add(op::lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(2.0f, 4.0f), 0.25f), {InitChain});
    const uint8_t twice = e.add(op::lerp<glm::vec2>(glm::vec2(0.0f), glm::vec2(2.0f, 4.0f), 2.0f), {InitChain});
    const uint8_t scalar = e.add(op::lerp<float>(1.0f, 3.0f, 0.5f), {InitChain});
    const uint8_t dir = e.add(op::direction<glm::vec3>(glm::vec3(1.0f), glm::vec3(1.0f, 1.0f, 4.0f), 2.0f),
                              {InitChain});
    const uint8_t back = e.add(op::direction<glm::vec2>(glm::vec2(0.0f), glm::vec2(3.0f, 4.0f), -10.0f), {InitChain});
    const uint8_t same = e.add(op::direction<glm::vec3>(glm::vec3(1.0f), glm::vec3(1.0f), 2.0f), {InitChain});
    const uint8_t pQuarter = e.add(op::parameter<glm::vec2>(Link{quarter}), {InitChain});
    const uint8_t pTwice = e.add(op::parameter<glm::vec2>(Link{twice}), {InitChain});
    const uint8_t pScalar = e.add(op::parameter<float>(Link{scalar}), {InitChain});
    const uint8_t pDir = e.add(op::parameter<glm::vec3>(Link{dir}), {InitChain});
    const uint8_t pBack = e.add(op::parameter<glm::vec2>(Link{back}), {InitChain});
    const uint8_t pSame = e.add(op::parameter<glm::vec3>(Link{same}), {InitChain});
    Running r(sys);
    r.step(0.1f);
    EXPECT_EQ(valueAt<glm::vec2>(particleRecord(r.root(), 0, pQuarter)), glm::vec2(0.5f, 1.0f));
    EXPECT_EQ(valueAt<glm::vec2>(particleRecord(r.root(), 0, pTwice)), glm::vec2(4.0f, 8.0f));
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, pScalar)), 2.0f);
    EXPECT_EQ(valueAt<glm::vec3>(particleRecord(r.root(), 0, pDir)), glm::vec3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(valueAt<glm::vec2>(particleRecord(r.root(), 0, pBack)), glm::vec2(-6.0f, -8.0f));
    EXPECT_EQ(valueAt<glm::vec3>(particleRecord(r.root(), 0, pSame)), glm::vec3(0.0f));
}

TEST(TypedParameters, ConstantsOfEveryType)
{
    System sys;
    Emitter& e = sys.addEmitter(1);
    const glm::quat q(4.0f, 1.0f, 2.0f, 3.0f);
    e.add(op::constant(q));
    e.add(op::constant(glm::vec2(1.0f, 2.0f)));
    e.generator(once());
    auto shell = load(sys);
    const Ps::Emitter& emitter = *shell->system()->emitter(0);
    const auto* quat = dynamic_cast<const Ps::FuncDistrib<glm::quat>*>(emitter.operation(0));
    ASSERT_NE(quat, nullptr);
    EXPECT_EQ(quat->storedValue().x, 1.0f);
    EXPECT_EQ(quat->storedValue().y, 2.0f);
    EXPECT_EQ(quat->storedValue().z, 3.0f);
    EXPECT_EQ(quat->storedValue().w, 4.0f);
    EXPECT_EQ(quat->output(0), static_cast<const Ps::Connection*>(quat));
    const auto* vec2 = dynamic_cast<const Ps::FuncDistrib<glm::vec2>*>(emitter.operation(1));
    ASSERT_NE(vec2, nullptr);
    EXPECT_EQ(vec2->storedValue(), glm::vec2(1.0f, 2.0f));
    EXPECT_FALSE(vec2->hasEmitterData());
}

// A child with a vec3 global parameter (default (1, 2, 3)) attached to every particle of a
// parent that sets it to its particle's spawn position.
System drivenChildren()
{
    System sys;
    Emitter& child = sys.addEmitter(1);
    child.standalone = false;
    child.add(op::globParam(glm::vec3(1.0f, 2.0f, 3.0f)));
    child.generator(op::periodic().rate(0.0f));
    Emitter& parent = sys.addEmitter(3);
    parent.generator(op::distance().distance(1.0f));
    const uint8_t where = parent.add(op::global(EmitterPosition), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitterIniter(0), {InitChain, InitBurstChain});
    parent.add(op::emitterParam<glm::vec3>(Link{where}, 0, 0, 0), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitter(0), {UpdateChain});
    parent.connected = {{0, false}};
    return sys;
}

TEST(TypedParameters, ParentsSetTheGlobalParameterOfTheirOwnChild)
{
    Running r(drivenChildren());
    r.step(0.1f, glm::vec3(2.0f, 0.0f, 0.0f));
    ASSERT_EQ(r.root().aliveCount(), 2u);
    for (uint32_t slot : aliveSlots(r.root())) {
        const Ps::EmitterInst& child = *r.root().child(slot, 0);
        EXPECT_EQ(valueAt<glm::vec3>(emitterRecord(child, 0)), r.root().particle(slot)->position);
    }
    EXPECT_NE(r.root().particle(0)->position, r.root().particle(1)->position);

    // A restart brings the default back.
    Ps::EmitterInst& child = *r.root().child(0, 0);
    child.restart(nullptr, nullptr);
    EXPECT_EQ(valueAt<glm::vec3>(emitterRecord(child, 0)), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(TypedParameters, EveryTypedFamilyLoadsAndMeasuresExactly)
{
    System sys;
    Emitter& child = sys.addEmitter(1);
    child.standalone = false;
    child.add(op::globParam(1.0f));
    child.add(op::globParam(glm::vec2(1.0f)));
    child.add(op::globParam(glm::vec3(1.0f)));
    child.add(op::globParam(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)));
    Emitter& e = sys.addEmitter(2);
    e.generator(op::periodic().rate(20.0f));
    const uint8_t f = e.add(op::parameter<float>(1.0f), {InitChain});
    const uint8_t v2 = e.add(op::parameter<glm::vec2>(glm::vec2(1.0f)), {InitChain});
    const uint8_t v3 = e.add(op::parameter<glm::vec3>(glm::vec3(1.0f)), {InitChain});
    const uint8_t q = e.add(op::parameter<glm::quat>(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), {InitChain});
    e.add(op::attachedEmitterIniter(0), {InitChain});
    e.add(op::parameterUpdater<float>(f, Link{f}), {UpdateChain});
    e.add(op::parameterUpdater<glm::vec2>(v2, Link{v2}), {UpdateChain});
    e.add(op::parameterUpdater<glm::vec3>(v3, Link{v3}), {UpdateChain});
    e.add(op::parameterUpdater<glm::quat>(q, Link{q}), {UpdateChain});
    e.add(op::emitterParam<float>(Link{f}, 0, 0, 0), {UpdateChain});
    e.add(op::emitterParam<glm::vec2>(Link{v2}, 0, 1, 0), {UpdateChain});
    e.add(op::emitterParam<glm::vec3>(Link{v3}, 0, 2, 0), {UpdateChain});
    e.add(op::emitterParam<glm::quat>(Link{q}, 0, 3, 0), {UpdateChain});
    e.add(op::store<float>(Link{f}), {UpdateChain});
    e.add(op::store<glm::vec2>(glm::vec2(1.0f)), {UpdateChain});
    e.add(op::store<glm::vec3>(Link{v3}), {UpdateChain});
    e.add(op::store<glm::quat>(Link{q}), {UpdateChain});
    e.add(op::lerp<glm::vec3>(Link{v3}, glm::vec3(2.0f), Link{f}), {UpdateChain});
    e.add(op::direction<glm::vec2>(Link{v2}, glm::vec2(2.0f), 1.0f), {UpdateChain});
    e.add(op::constant(1.0f));
    e.add(op::constant(glm::vec3(1.0f)));
    for (Global g : {EmitterPosition, EmitterDirection, EmitterRotation, EmitterTime, SystemTime, ParticleCount,
             CameraDirection, TraveledDistance}) {
        e.add(op::global(g), {UpdateChain});
    }
    e.add(op::positionIniter(glm::vec3(1.0f), true), {InitChain});
    e.add(op::velocityIniter(glm::vec3(1.0f), true, true), {InitChain});
    e.add(op::lifetime(), {InitChain, UpdateChain});
    e.add(op::attachedEmitter(0), {UpdateChain});
    e.add(op::positionUpdater(Link{v3}), {UpdateChain});
    e.connected = {{0, false}};
    // The shell refuses a load whose construct pass does not use exactly the measured block.
    Running r(sys);
    for (int i = 0; i < 5; ++i) {
        r.step(0.05f);
    }
    EXPECT_EQ(r.root().aliveCount(), 2u);
}

struct Refused {
    const char* name;
    std::function<void(System&)> apply;
};

TEST(TypedParameters, StoredIndicesOutOfRangeAreRefused)
{
    const auto parent = [](System& s) -> Emitter& { return s.emitters[1]; };
    const Refused cases[] = {
        {"updater of a generator", [&](System& s) { parent(s).add(op::parameterUpdater<float>(0, Link{1})); }},
        {"updater of another type", [&](System& s) { parent(s).add(op::parameterUpdater<glm::vec2>(1, Link{1})); }},
        {"updater of a later operation", [&](System& s) { parent(s).add(op::parameterUpdater<float>(9, Link{1})); }},
        {"emitter parameter of an emitter not loaded yet",
            [&](System& s) { parent(s).add(op::emitterParam<float>(Link{1}, 1, 0, 0)); }},
        {"emitter parameter of an operation that is no global parameter",
            [&](System& s) { parent(s).add(op::emitterParam<float>(Link{1}, 0, 1, 0)); }},
        {"emitter parameter of another type",
            [&](System& s) { parent(s).add(op::emitterParam<glm::vec3>(Link{1}, 0, 0, 0)); }},
        {"emitter parameter of a missing operation",
            [&](System& s) { parent(s).add(op::emitterParam<float>(Link{1}, 0, 7, 0)); }},
        {"emitter parameter through a missing connection",
            [&](System& s) { parent(s).add(op::emitterParam<float>(Link{1}, 0, 0, 1)); }},
        {"emitter parameter through a connection to another emitter",
            [&](System& s) {
                Emitter& other = s.emitters[0];
                s.emitters.insert(s.emitters.begin() + 1, other);
                s.emitters[2].connected = {{1, false}};
                s.emitters[2].add(op::emitterParam<float>(Link{1}, 0, 0, 0));
            }},
        {"attached emitter past the connections", [&](System& s) { parent(s).add(op::attachedEmitter(1)); }},
        {"attached emitter initer past the connections",
            [&](System& s) { parent(s).add(op::attachedEmitterIniter(3)); }},
    };
    const auto healthy = [] {
        System sys;
        Emitter& child = sys.addEmitter(1);
        child.standalone = false;
        child.add(op::globParam(1.0f));
        child.generator(op::periodic());
        Emitter& e = sys.addEmitter(2);
        e.generator(op::periodic());
        e.add(op::parameter<float>(1.0f));
        e.connected = {{0, false}};
        return sys;
    };
    ASSERT_NO_THROW(load(healthy()));
    for (const Refused& c : cases) {
        System sys = healthy();
        c.apply(sys);
        EXPECT_THROW(load(sys), Sl::CorruptedDataException) << c.name;
    }
}

} // namespace TypedParameterTests

// ---- Particle parameters ----

namespace ParticleParameterTests {

using namespace PsTest;

const glm::quat quarterTurnZ = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));

void expectVec3Near(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(ParticleParameters, PositionIniterAddsTheOffsetOptionallyTurned)
{
    System sys;
    Emitter& e = sys.addEmitter(4);
    e.generator(op::periodic().rate(10.0f));
    const uint8_t plain = e.add(op::positionIniter(glm::vec3(1.0f, 0.0f, 0.0f)), {InitChain});
    const uint8_t turned = e.add(op::positionIniter(glm::vec3(1.0f, 0.0f, 0.0f), true), {InitChain});
    Running r(sys);
    r.inst().updateVariable({5.0f, 0.0f, 0.0f}, quarterTurnZ, 0.05f);
    r.inst().updateVariable({5.0f, 0.0f, 0.0f}, quarterTurnZ, 0.05f);
    ASSERT_EQ(r.root().aliveCount(), 1u);
    const uint32_t slot = aliveSlots(r.root())[0];
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, plain)), {6.0f, 0.0f, 0.0f}, "plain");
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, turned)), {5.0f, 1.0f, 0.0f}, "turned");
}

TEST(ParticleParameters, VelocityIniterFlags)
{
    System sys;
    Emitter& e = sys.addEmitter(4);
    e.generator(op::periodic().rate(2.0f));
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const uint8_t plain = e.add(op::velocityIniter(up), {InitChain});
    const uint8_t added = e.add(op::velocityIniter(up, true), {InitChain});
    const uint8_t turned = e.add(op::velocityIniter(up, false, true), {InitChain});
    const uint8_t both = e.add(op::velocityIniter(up, true, true), {InitChain});
    Running r(sys);
    // The emitter moves 2 units in a 0.5 s step: its velocity is 4 units per second.
    r.inst().updateVariable({2.0f, 0.0f, 0.0f}, quarterTurnZ, 0.5f);
    ASSERT_EQ(r.root().aliveCount(), 1u);
    const uint32_t slot = aliveSlots(r.root())[0];
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, plain)), up, "plain");
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, added)), {4.0f, 1.0f, 0.0f}, "add_vel");
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, turned)), {-1.0f, 0.0f, 0.0f}, "apply_rot");
    expectVec3Near(valueAt<glm::vec3>(particleRecord(r.root(), slot, both)), {3.0f, 0.0f, 0.0f}, "both");
}

TEST(ParticleParameters, LifetimeCountsUpdateSteps)
{
    System sys;
    Emitter& e = sys.addEmitter(4);
    e.generator(op::periodic().rate(0.001f).startPhase(1.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    Running r(sys);
    r.root().spawn(1, 0.0f, nullptr);
    EXPECT_EQ(valueAt<float>(particleRecord(r.root(), 0, age)), 0.0f);

    Running stepped(sys);
    stepped.step(0.1f);
    stepped.step(0.25f);
    ASSERT_EQ(stepped.root().aliveCount(), 1u);
    EXPECT_FLOAT_EQ(valueAt<float>(particleRecord(stepped.root(), 0, age)), 0.35f);
}

TEST(ParticleParameters, PositionUpdaterMovesTheParticle)
{
    System sys;
    Emitter& e = sys.addEmitter(4);
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f));
    e.add(op::positionUpdater(glm::vec3(7.0f, 8.0f, 9.0f)), {UpdateChain});
    Running r(sys);
    r.step(0.1f);
    EXPECT_EQ(r.root().particle(0)->position, glm::vec3(7.0f, 8.0f, 9.0f));
}

// A parent that lives 0.5 s and moves along x at 10 units per second, with an attached child
// that fires every 0.1 s (a burst of 3 once, when it starts at the parent's death) and whose
// particles live 0.3 s. Padding puts as many operations that no chain runs before the parent's own.
System attachedSystem(bool onTerm, uint32_t padding = 0)
{
    System sys;
    Emitter& child = sys.addEmitter(20);
    child.standalone = false;
    if (onTerm) {
        child.generator(op::periodic().rate(10.0f).startPhase(1.0f).burst(3).fixedShots(1));
    } else {
        child.generator(op::periodic().rate(10.0f));
    }
    const uint8_t childAge = child.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    child.add(op::terminatorLess(Link{childAge}, 0.3f));

    Emitter& parent = sys.addEmitter(2);
    parent.generator(op::periodic().rate(0.001f).startPhase(1.0f));
    for (uint32_t i = 0; i < padding; ++i) {
        parent.add(op::lifetime(), {});
    }
    const uint8_t age = parent.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t along = parent.add(
        op::lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), Link{age}), {UpdateChain});
    parent.add(op::positionUpdater(Link{along}), {UpdateChain});
    parent.add(op::attachedEmitterIniter(0, onTerm), {InitChain, InitBurstChain});
    parent.add(op::attachedEmitter(0, onTerm), {UpdateChain});
    parent.add(op::terminatorLess(Link{age}, 0.5f));
    parent.connected = {{0, false}};
    return sys;
}

TEST(ParticleParameters, AttachedEmitterRunsWhileItsParticleLives)
{
    Running r(attachedSystem(false));
    Ps::EmitterInst& parent = r.root();
    std::vector<uint32_t> childCounts;
    for (int i = 0; i < 12; ++i) {
        r.step(0.1f);
        childCounts.push_back(parent.hasAlive() ? parent.child(0, 0)->aliveCount() : 0);
    }
    // A child particle is born every step while the parent lives (its update chain moves the child
    // before the terminator ends it at age 0.6) and lives 0.3 s; the dead parent keeps its slot
    // until its child has no particles left.
    EXPECT_EQ(childCounts, (std::vector<uint32_t>{1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(parent.hasAlive());
}

TEST(ParticleParameters, AttachedEmitterOnTermStartsAtTheDeath)
{
    // The death reaches the attached emitter wherever its operation stands in the table.
    for (uint32_t padding : {0u, 70u, 200u}) {
        SCOPED_TRACE(padding);
        Running r(attachedSystem(true, padding));
        Ps::EmitterInst& parent = r.root();
        Ps::EmitterInst* child = nullptr;
        for (int i = 0; i < 5; ++i) {
            r.step(0.1f);
            child = parent.child(0, 0);
            EXPECT_EQ(child->aliveCount(), 0u) << "nothing while the parent lives, step " << i;
            EXPECT_FALSE(child->isGenerating());
        }
        r.step(0.1f);
        ASSERT_TRUE(parent.hasAlive());
        EXPECT_EQ(parent.particle(0)->dead, 1u);
        ASSERT_EQ(child->aliveCount(), 3u);
        for (uint32_t s : aliveSlots(*child)) {
            EXPECT_EQ(child->particle(s)->position, parent.particle(0)->position);
        }
        EXPECT_NEAR(parent.particle(0)->position.x, 6.0f, 1e-4f);
        for (int i = 0; i < 4; ++i) {
            r.step(0.1f);
        }
        EXPECT_FALSE(parent.hasAlive());
    }
}

TEST(ParticleParameters, AttachedEmitterOfADeadParticleStandsStill)
{
    // The child fires every 0.5 units travelled once its parent dies; the parent moves the child
    // before its own move, so the death moves the child one unit (two shots). Afterwards the
    // dead parent updates the child without a move: it stands still and fires no more.
    System sys;
    Emitter& child = sys.addEmitter(20);
    child.standalone = false;
    child.generator(op::distance().distance(0.5f));
    Emitter& parent = sys.addEmitter(1);
    parent.generator(op::periodic().rate(0.001f).startPhase(1.0f));
    const uint8_t age = parent.add(op::lifetime(), {InitChain, UpdateChain});
    parent.add(op::attachedEmitterIniter(0, true), {InitChain});
    parent.add(op::attachedEmitter(0, true), {UpdateChain});
    const uint8_t along = parent.add(
        op::lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), Link{age}), {UpdateChain});
    parent.add(op::positionUpdater(Link{along}), {UpdateChain});
    parent.add(op::terminatorLess(Link{age}, 0.25f));
    parent.connected = {{0, false}};
    Running r(sys);
    for (int i = 0; i < 3; ++i) {
        r.step(0.1f);
    }
    ASSERT_EQ(r.root().particle(0)->dead, 1u);
    const Ps::EmitterInst& attached = *r.root().child(0, 0);
    EXPECT_EQ(attached.aliveCount(), 2u);
    for (int i = 0; i < 5; ++i) {
        r.step(0.1f);
        EXPECT_EQ(attached.aliveCount(), 2u) << "step " << i;
        EXPECT_EQ(attached.velocity(), glm::vec3(0.0f));
        EXPECT_EQ(attached.previousPosition(), attached.position());
    }
}

TEST(ParticleParameters, OperationsOfAParticleCannotRunInTheGeneratorChain)
{
    const Op particleOperations[] = {
        op::positionIniter(glm::vec3(1.0f)),
        op::positionUpdater(glm::vec3(1.0f)),
        op::attachedEmitter(0),
        op::attachedEmitterIniter(0),
        op::emitterParam<float>(Link{1}, 0, 0, 0),
    };
    for (const Op& op : particleOperations) {
        System sys;
        Emitter& child = sys.addEmitter(1);
        child.standalone = false;
        child.add(op::globParam(0.0f));
        Emitter& e = sys.addEmitter(2);
        e.generator(op::periodic());
        e.add(op::constant(1.0f));
        e.connected = {{0, false}};
        e.add(op, {InitChain});
        ASSERT_NO_THROW(load(sys)) << int(op.typeId);
        e.chains[GeneratorChain] = {2};
        EXPECT_THROW(load(sys), Sl::CorruptedDataException) << int(op.typeId);
    }
}

TEST(ParticleParameters, AttachedEmitterThatNothingLaidOutStaysIdle)
{
    // The description drives the attached emitter but never starts it at the particle's birth.
    for (bool onTerm : {false, true}) {
        System sys = attachedSystem(onTerm);
        Emitter& parent = sys.emitters[1];
        const uint8_t initer = 4;
        ASSERT_EQ(parent.operations[initer].typeId, Ps::ParameterEmitterIniter::operationTypeId());
        std::erase(parent.chains[InitChain], initer);
        std::erase(parent.chains[InitBurstChain], initer);
        Running r(sys);
        for (int i = 0; i < 8; ++i) {
            r.step(0.1f);
        }
        EXPECT_FALSE(r.root().hasAlive()) << "the dead particle is freed, on_term " << onTerm;
    }
}

} // namespace ParticleParameterTests

} // namespace
