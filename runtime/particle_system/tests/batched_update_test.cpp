// Particles whose update operations all evaluate batches are updated many at a time; the result must
// be the one of updating them one at a time. The reference is the same emitter with a random
// function in its update chain (an operation that draws never runs in batches; nothing else here
// draws, so it changes no other value).

#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/func/func_pure.h"
#include "particle_system/particle.h"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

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
};

// How the alive list runs through the slots: its longest run of neighbouring slots in list order
// and how often it leaves one.
struct ListShape {
    uint32_t longestRun = 0;
    uint32_t breaks = 0;
};

ListShape shapeOf(const Ps::EmitterInst& inst)
{
    ListShape shape;
    uint32_t run = 0;
    uint32_t before = 0;
    inst.forEachAlive([&](uint32_t s) {
        const bool continues = run != 0 && (s + 1 == before || s == before + 1);
        shape.breaks += run != 0 && !continues ? 1 : 0;
        run = continues ? run + 1 : 1;
        shape.longestRun = std::max(shape.longestRun, run);
        before = s;
    });
    return shape;
}

System systemOf(const Case& c, bool oneAtATime, Ops& ops)
{
    System sys;
    Emitter& e = sys.addEmitter(300);
    ops = c.build(e);
    if (oneAtATime) {
        e.add(op::random(0.0f, 1.0f), {UpdateChain});
    }
    return sys;
}

// Alive slots in list order with each particle's position, age and step time, and the function's
// output as the emitter record holds it after the step.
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
    // The output follows the three bound inputs for a vector or a float alike.
    using LerpRecord = Ps::FuncPureData<glm::vec3, 3>;
    add(emitterRecord(inst, ops.function) + offsetof(LerpRecord, output), ops.outputSize);
    return out;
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
                const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 2.0f, 1.0f), Link{age}),
                    {UpdateChain});
                e.add(op::positionUpdater(Link{at}), {UpdateChain});
                e.add(op::terminatorLess(Link{age}, Link{place}));
                return Ops{age, at, sizeof(glm::vec3)};
            },
            true},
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
        for (int i = 0; i < 120; ++i) {
            const glm::vec3 at(0.05f * static_cast<float>(i), 0.0f, 0.0f);
            batched.step(1.0f / 60.0f, at);
            reference.step(1.0f / 60.0f, at);
            grew = grew || batched.root().aliveCount() > 128;
            const ListShape shape = shapeOf(batched.root());
            longRun = longRun || shape.longestRun >= 32;
            scattered = scattered || shape.breaks >= 16;
            ASSERT_EQ(state(batched.root(), batchedOps), state(reference.root(), referenceOps))
                << c.name << ", step " << i;
        }
        EXPECT_TRUE(grew) << c.name << ": fewer particles than two batches";
        EXPECT_TRUE(longRun) << c.name << ": no long run of neighbouring slots";
        if (c.scatters) {
            EXPECT_TRUE(scattered) << c.name << ": the alive list never scattered";
        }
    }
}

} // namespace
