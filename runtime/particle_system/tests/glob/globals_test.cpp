/*
 * Checks which value each global has when a particle is initialised or updated. Captured builds an
 * emitter that evaluates a global in the init chains and stores it in a particle parameter, so the
 * value seen at birth can be read back after the step. The tests then step the instance and
 * compare the stored values, oldest particle first, with those due at each shot. The last test
 * also evaluates the global in the update chain, which overwrites the stored value.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace PsTest;

// An emitter whose init chains evaluate one global and keep its value in a particle parameter.
template <typename T>
struct Captured {
    System sys;
    uint8_t parameter = 0;

    // T has to be the type of the global's value, as it decides how the parameter is stored and
    // read back. Both operations go into both init chains, and the global is added first because
    // the parameter links to the index that add returns.
    Captured(Global which, const Op& generator)
    {
        Emitter& e = sys.addEmitter(10);
        e.generator(generator);
        const uint8_t global = e.add(op::global(which), {InitChain, InitBurstChain});
        parameter = e.add(op::parameter<T>(Link{global}), {InitChain, InitBurstChain});
    }

    // The captured values, oldest particle first.
    std::vector<T> values(const Ps::EmitterInst& inst) const
    {
        std::vector<uint32_t> slots = aliveSlots(inst);
        std::vector<T> result;
        // aliveSlots lists the newest particle first, so it is walked backwards.
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
            result.push_back(valueAt<T>(particleRecord(inst, *it, parameter)));
        }
        return result;
    }
};

TEST(Globals, ParticleCountIncludesTheParticleBeingInitialised)
{
    // The whole burst starts at time 0 and the next shot is 1000 s away. Each particle already
    // counts itself but not those after it, hence 1, 2, 3 and not 3 three times.
    Captured<float> c(ParticleCount, op::periodic().startPhase(1.0f).rate(0.001f).burst(3));
    Running r(c.sys);
    r.step(0.1f);
    EXPECT_EQ(c.values(r.root()), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST(Globals, TimesAreThoseOfTheShot)
{
    for (Global which : {EmitterTime, SystemTime}) {
        Captured<float> c(which, op::periodic().rate(10.0f));
        Running r(c.sys);
        r.step(0.25f);
        // Shots at 0.1 and 0.2 s fall inside one step of 0.25 s, so each particle must see the
        // time of its own shot, while the instance ends at 0.25.
        const std::vector<float> times = c.values(r.root());
        ASSERT_EQ(times.size(), 2u);
        EXPECT_NEAR(times[0], 0.1f, 1e-6f) << int(which);
        EXPECT_NEAR(times[1], 0.2f, 1e-6f) << int(which);
        EXPECT_FLOAT_EQ(r.inst().time(), 0.25f);
    }
}

TEST(Globals, EmitterPlaceAndMotion)
{
    const glm::quat turned = glm::angleAxis(1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    Captured<glm::vec3> position(EmitterPosition, op::periodic().rate(4.0f));
    Captured<glm::vec3> direction(EmitterDirection, op::periodic().rate(4.0f));
    Captured<float> traveled(TraveledDistance, op::periodic().rate(4.0f));
    Captured<glm::quat> rotation(EmitterRotation, op::periodic().rate(4.0f));
    Running p(position.sys);
    Running d(direction.sys);
    Running t(traveled.sys);
    Running q(rotation.sys);
    for (Running* r : {&p, &d, &t, &q}) {
        // The step without time sets the starting place and rotation, so that the timed steps
        // neither turn the emitter nor add travel of their own.
        r->inst().updateVariable({0.0f, 0.0f, 0.0f}, turned, 0.0f);
        r->inst().updateVariable({0.0f, 0.0f, 0.0f}, turned, 0.5f);
        r->inst().updateVariable({2.0f, 0.0f, 0.0f}, turned, 0.5f);
    }
    // Shots at emitter times 0.25, 0.5, 0.75 and 1.0; the last two while moving 2 units in 0.5 s.
    EXPECT_EQ(position.values(p.root()), (std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // The direction is a velocity, not a unit vector: 2 units in 0.5 s give 4.
    EXPECT_EQ(direction.values(d.root()), (std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}}));
    // The shot at 0.75 s is born at x = 1 but already reads 2, the travel of the whole step.
    EXPECT_EQ(traveled.values(t.root()), (std::vector<float>{0.0f, 0.0f, 2.0f, 2.0f}));
    for (const glm::quat& r : rotation.values(q.root())) {
        EXPECT_NEAR(glm::dot(r, turned), 1.0f, 1e-6f);
    }
}

TEST(Globals, CameraDirectionOfTheLastBuild)
{
    Captured<glm::vec3> c(CameraDirection, op::periodic().rate(10.0f));
    Running r(c.sys);
    r.step(0.1f);
    r.inst().buildGeometry({0.0f, 0.0f, -1.0f}, {0, 1, 0}, {-1, 0, 0});
    r.step(0.1f);
    // The first particle is born before any build and reads (0, 0, 1); the second reads the
    // direction handed to buildGeometry between the steps.
    EXPECT_EQ(c.values(r.root()), (std::vector<glm::vec3>{{0, 0, 1}, {0, 0, -1}}));
}

// The generator moves the system time to each shot for the particles it starts, and the update of
// the particles reads the time the step starts at, whatever the generator shot: with shots at 0.1
// and 0.2 s and none at all, after steps of 0.25 s.
TEST(Globals, TheUpdateReadsTheSystemTimeTheStepStartsAt)
{
    for (const float rate : {10.0f, 0.0f}) {
        System sys;
        Emitter& e = sys.addEmitter(10);
        // Rate 0 stands for no shots in the second step. It is replaced by 0.001 because the start
        // phase then still gives one particle at time 0 to read the value from.
        e.generator(op::periodic().startPhase(1.0f).rate(rate == 0.0f ? 0.001f : rate));
        const uint8_t global = e.add(op::global(SystemTime), {InitChain, InitBurstChain, UpdateChain});
        const uint8_t parameter = e.add(op::parameter<float>(Link{global}), {InitChain, InitBurstChain});
        // The updater writes the global's value in the update chain over the one captured at
        // birth.
        e.add(op::parameterUpdater<float>(parameter, Link{global}), {UpdateChain});
        Running r(sys);
        r.step(0.25f);
        r.step(0.25f);
        EXPECT_FLOAT_EQ(r.inst().time(), 0.5f);
        const std::vector<uint32_t> slots = aliveSlots(r.root());
        // Without a live particle the loop below would check nothing.
        ASSERT_FALSE(slots.empty());
        for (const uint32_t slot : slots) {
            // The second step runs from 0.25 to 0.5 s. Particles born within it, as at 0.3 s, are
            // also updated in it and so hold 0.25 instead of their shot's time.
            EXPECT_EQ(valueAt<float>(particleRecord(r.root(), slot, parameter)), 0.25f) << rate;
        }
    }
}

} // namespace
