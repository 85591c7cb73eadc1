/*
 * Checks how an emitter instance manages its pool of particle slots: which slots a spawn takes,
 * how a kill relinks the alive list, when a dead particle gives its slot back and what a restart
 * clears. The generators run at rate zero, so particles come from direct spawn calls and the
 * expected counts are exact. Time passes only where a test calls step on the whole system. An
 * attached emitter has to go through initAt before it can hold up the removal of its parent
 * particle.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace PsTest;

// Stepping this system advances time without filling slots, so all maxParticles slots stay free
// until a test spawns.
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

// Each new particle becomes the head of the alive list: slots 0 and 1 are taken in that order, so
// the list reads 1, 0.
TEST(EmitterInst, SpawnTakesFreeSlotsInOrder)
{
    Running r(pool(3));
    Ps::EmitterInst& e = r.root();
    // Starts at -1, so the 1.0 read after the first spawn must have been written by it.
    float subFrame = -1.0f;
    e.spawn(2, 0.0f, &subFrame);
    EXPECT_EQ(aliveList(e), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(e.aliveCount(), 2u);
    EXPECT_EQ(subFrame, 1.0f);
    ASSERT_TRUE(e.hasFree());
    EXPECT_EQ(e.freeHead(), 2u);
    // Slot 2 is the last free one; a free list ends at a slot whose next index is the slot itself.
    EXPECT_EQ(e.nextIndex(2), 2u);

    e.spawn(1, 0.0f, &subFrame);
    EXPECT_EQ(subFrame, 1.0f);
    // The pool is already full here, so asking for five more adds nothing and leaves the list
    // intact.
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
    // The sub-frame pointer may be null, and the second argument becomes the particle's step time.
    e.spawn(1, 0.25f, nullptr);
    EXPECT_EQ(e.particle(0)->position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(e.frameTime(0), 0.25f);
    EXPECT_EQ(e.particle(0)->dead, 0u);
}

// To close the gap, kill needs the slot before the killed one, or null for the head. In the middle
// case the search stops at slot 1 with previous = 2, and 2 -> 1 -> 0 becomes 2 -> 0.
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
        // The slot goes to the front of the free list even when others are free, as in the first
        // case, where 1 and 2 were never used.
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
    // The child is not standalone, so the parent is the first root although it was added second.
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
    // False means the particle is only marked dead: it stays in the alive list and still counts.
    EXPECT_FALSE(e.kill(0, nullptr));
    EXPECT_EQ(e.particle(0)->dead, 1u);
    EXPECT_EQ(e.aliveCount(), 1u);

    r.step(0.1f);
    EXPECT_EQ(e.aliveCount(), 1u) << "the child still generates";
    EXPECT_FLOAT_EQ(attached->time(), 0.1f) << "a dead particle's children keep running";

    // Without generation and without particles of its own the child is idle, so the next step can
    // release the dead parent particle.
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
    // A slot has room for the particle's data and its Particle record only, so no step time is
    // stored per particle here.
    EXPECT_EQ(without.description()->particleSlotSize(), without.description()->particleDataSize() + sizeof(Ps::Particle));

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
    // A length other than the earlier 0.05 separates the two emitters: the kept particle still
    // reports 0.05, the plain one 0.125.
    r.step(0.125f);
    EXPECT_EQ(withChildren.particle(0)->dead, 1u);
    EXPECT_EQ(withChildren.frameTime(0), 0.05f) << "a dead particle is not updated";
    EXPECT_EQ(without.frameTime(0), 0.125f);
}

TEST(EmitterInst, RestartDropsParticlesAndResetsTime)
{
    Running r(pool(4));
    Ps::EmitterInst& e = r.root();
    // Gives restart a running time and a move to clear.
    r.step(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    e.spawn(3, 0.0f, nullptr);
    const glm::vec3 to(5.0f, 0.0f, 0.0f);
    e.restart(&to, nullptr);
    EXPECT_FALSE(e.hasAlive());
    EXPECT_EQ(e.aliveCount(), 0u);
    EXPECT_EQ(e.time(), 0.0f);
    EXPECT_EQ(e.traveledDistance(), 0.0f);
    EXPECT_EQ(e.position(), to);
    // Both positions land on the target together, so the jump does not look like movement.
    EXPECT_EQ(e.previousPosition(), to);
    // Filling all four slots shows that the three dropped ones became free again.
    e.spawn(4, 0.0f, nullptr);
    EXPECT_EQ(e.aliveCount(), 4u);
}

} // namespace
