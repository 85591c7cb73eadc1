/*
 * Checks when and where the generators start particles: at even times, at even distances, in
 * approximate numbers, or at keyed times. A test describes one emitter, steps it with a chosen
 * duration and often a target position, and compares the live counts with numbers worked out by
 * hand. Nothing in these descriptions moves or kills a particle, so counts do not fall and a
 * particle's x still tells at which point of a step it was born. The linked keyed generator is
 * held against the constant one, and the last test checks where each step leaves the emitter.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using namespace PsTest;

// The description is a local that is gone on return, so the Running handed back must not refer to
// it. The emitter has no operation besides the generator.
Running runGenerator(const Op& generator, uint32_t maxParticles = 100)
{
    System sys;
    sys.addEmitter(maxParticles).generator(generator);
    return Running(sys);
}

// x of every live particle, in ascending order (particles spawn at the emitter's sub-step place).
std::vector<float> spawnPlaces(const Ps::EmitterInst& e)
{
    std::vector<float> xs;
    e.forEachAlive([&](uint32_t s) { xs.push_back(e.particle(s)->position.x); });
    // Sorting makes the comparisons independent of the order in which the slots are visited.
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST(GeneratorPeriodic, ShotsEverySecondStepAtTheStepEnd)
{
    // At 10 shots a second the shots fall at 0.1, 0.2 and 0.3 s, the ends of steps 2, 4 and 6.
    // Since step i ends at x = i, they are born at exactly 2, 4 and 6.
    Running r = runGenerator(op::periodic().rate(10.0f));
    std::vector<uint32_t> counts;
    for (int i = 1; i <= 6; ++i) {
        r.step(0.05f, glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
        counts.push_back(r.root().aliveCount());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{2.0f, 4.0f, 6.0f}));
}

TEST(GeneratorPeriodic, StartPhaseOfOneFiresAtTheStepStart)
{
    // A start phase of 1 puts the first shot at time 0, where the emitter still stands at x = 0.
    // The next is due at 0.1 s, the end of the second step, and the third step ends before 0.2 s.
    Running r = runGenerator(op::periodic().rate(10.0f).startPhase(1.0f));
    r.step(0.05f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{0.0f}));
    r.step(0.05f, glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{0.0f, 2.0f}));
    r.step(0.05f, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 2u);
}

TEST(GeneratorPeriodic, StepWithoutTimeFiresAtTheTarget)
{
    Running r = runGenerator(op::periodic().rate(10.0f).startPhase(1.0f).burst(2));
    // A step of no length has no fraction to place the shot by, so both particles of the burst
    // appear at the target and not at the old place.
    r.step(0.0f, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{3.0f, 3.0f}));
}

TEST(GeneratorPeriodic, ShotLimitAndEndTimeStopGeneration)
{
    // The limit counts shots, not particles: 3 shots of 2 give 6, although 40 steps of 0.05 s
    // would leave time for about 20 shots.
    Running limited = runGenerator(op::periodic().rate(10.0f).fixedShots(3).burst(2));
    for (int i = 0; i < 40; ++i) {
        limited.step(0.05f);
    }
    EXPECT_EQ(limited.root().aliveCount(), 6u);
    EXPECT_FALSE(limited.root().isGenerating());

    // Only the shots at 0.1, 0.2 and 0.3 s come before the end time. 0.35 s lies between two
    // shots, so rounding cannot decide whether one more is fired.
    Running ending = runGenerator(op::periodic().rate(10.0f).fixedTime(0.35f));
    for (int i = 0; i < 20; ++i) {
        ending.step(0.05f);
    }
    EXPECT_EQ(ending.root().aliveCount(), 3u);
    EXPECT_FALSE(ending.root().isGenerating());
}

TEST(GeneratorPeriodic, StartDelayAndZeroRate)
{
    // The delay shifts the whole schedule: the first shot comes one interval after it, at 0.3 s,
    // and the second at 0.4 s. Hence none after four steps and two after eight.
    Running delayed = runGenerator(op::periodic().rate(10.0f).startDelay(0.2f));
    for (int i = 0; i < 4; ++i) {
        delayed.step(0.05f);
    }
    EXPECT_EQ(delayed.root().aliveCount(), 0u);
    for (int i = 0; i < 4; ++i) {
        delayed.step(0.05f);
    }
    EXPECT_EQ(delayed.root().aliveCount(), 2u);

    // With a rate of zero even a phase of 0.9 never completes to a shot.
    Running still = runGenerator(op::periodic().rate(0.0f).startPhase(0.9f));
    still.step(1.0f);
    EXPECT_EQ(still.root().aliveCount(), 0u);
}

TEST(GeneratorPeriodic, AnInfiniteRateFillsThePoolAndReturns)
{
    // The two rates end differently: infinity starts nothing, while the finite 1e30 fills all 50
    // slots. In both cases the step must return and the clock must advance by the full second.
    for (float rate : {std::numeric_limits<float>::infinity(), 1e30f}) {
        Running r = runGenerator(op::periodic().rate(rate), 50);
        r.step(1.0f);
        EXPECT_EQ(r.root().aliveCount(), rate == 1e30f ? 50u : 0u) << rate;
        EXPECT_FLOAT_EQ(r.root().time(), 1.0f);
    }
}

TEST(GeneratorDistance, ShotsAlongTheWay)
{
    Running r = runGenerator(op::distance().distance(1.0f));
    r.step(0.1f);
    EXPECT_EQ(r.root().aliveCount(), 0u) << "an emitter that does not move";
    // The first shot needs a full unit of travel, so 2.5 units give shots at 1 and 2. The
    // remaining 0.5 is carried over, and the next half unit completes the shot at 3.
    r.step(0.1f, glm::vec3(2.5f, 0.0f, 0.0f));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{1.0f, 2.0f}));
    r.step(0.1f, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(spawnPlaces(r.root()), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    r.step(0.1f, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 3u);
}

TEST(GeneratorDistance, HugeRatioIsBounded)
{
    // 1e6 units at 1.5e-7 per shot are about 6.7e12 shots, more than 32 bits can count. The step
    // must still finish, with just the 20 slots filled.
    Running r = runGenerator(op::distance().distance(1.5e-7f), 20);
    r.step(0.1f, glm::vec3(1e6f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 20u);
}

TEST(GeneratorApproxRate, ExpectedWholeNumberOfShots)
{
    Running r = runGenerator(op::approxRate().rate(50.0f).capacity(100));
    r.step(0.1f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 5u);
    // The places within the step are not fixed, so only their range is checked: between the start
    // at 0 and the target at 1.
    for (float x : spawnPlaces(r.root())) {
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1.0f);
    }

    Running ended = runGenerator(op::approxRate().rate(50.0f).capacity(100).fixedTime(0.15f));
    for (int i = 0; i < 5; ++i) {
        ended.step(0.1f);
    }
    // Each step of 0.1 s gives 5. The end time falls in the middle of the second step, which still
    // gives its full 5, so the total is 10 and not the 7.5 of a strict cut.
    EXPECT_EQ(ended.root().aliveCount(), 10u);
    EXPECT_FALSE(ended.root().isGenerating());
}

TEST(GeneratorApproxDistance, CapacityPerDistance)
{
    Running r = runGenerator(op::approxDistance().distance(2.0f).capacity(10));
    r.step(0.1f);
    EXPECT_EQ(r.root().aliveCount(), 0u);
    // Ten particles per 2 units are 5 per unit, so 0.4 units give 2. The step before, without
    // travel, gives none.
    r.step(0.1f, glm::vec3(0.4f, 0.0f, 0.0f));
    EXPECT_EQ(r.root().aliveCount(), 2u);
}

TEST(GeneratorApproxManual, KeyOnAStepBoundaryFiresOnce)
{
    // Key values are percentages of the capacity: 4 at time 0, then 2 at 0.25. The counts fit a
    // window that ends at the time the step starts from, lower end excluded: (-0.25, 0] in the
    // first step and (0, 0.25] in the second. A key on the boundary therefore belongs to one
    // window only.
    Running r = runGenerator(op::approxManual().capacity(4).key(0.0f, 100.0f).key(0.25f, 50.0f));
    std::vector<uint32_t> counts;
    for (int i = 0; i < 6; ++i) {
        r.step(0.25f);
        counts.push_back(r.root().aliveCount());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 6, 6, 6, 6, 6}));
}

TEST(GeneratorApproxManual, WrappingWindowFiresKeysOnBothSidesOfTheCycleEnd)
{
    Running r = runGenerator(
        op::approxManual().looped(true).periodLength(1.0f).capacity(1).key(0.0f, 100.0f).key(0.9f, 100.0f));
    std::vector<uint32_t> births;
    uint32_t before = 0;
    for (int i = 1; i <= 9; ++i) {
        r.step(0.25f, glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
        births.push_back(r.root().aliveCount() - before);
        before = r.root().aliveCount();
    }
    // The first window, (-0.25, 0], reaches back over the cycle's end, so key 0.9 fires at once
    // along with key 0. Steps 5 and 9 repeat this one and two cycles later.
    EXPECT_EQ(births, (std::vector<uint32_t>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
    // In the step from x = 4 to 5 (cycle time 0.75 to 1), key 0.9 lies at 0.6 of the step and key
    // 0 (the next cycle's start) at its end.
    const std::vector<float> xs = spawnPlaces(r.root());
    // Places 0 and 1 belong to the two births of the first step, which ends at x = 1.
    EXPECT_NEAR(xs[2], 4.6f, 1e-5f);
    EXPECT_NEAR(xs[3], 5.0f, 1e-5f);
}

TEST(GeneratorApproxManual, StartTimeAndActivePart)
{
    Running r = runGenerator(op::approxManual().startTime(0.5f).periodLength(0.5f).capacity(1).key(0.2f, 100.0f));
    std::vector<uint32_t> counts;
    for (int i = 0; i < 8; ++i) {
        r.step(0.25f);
        counts.push_back(r.root().aliveCount());
    }
    // Period time 0.2 is reached in the step from emitter time 0.75 to 1.0 (window (0, 0.25]).
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 1}));
}

// The linked manual generator. Live particles after each of the steps of 0.25 s of an emitter of
// 100 slots whose generator is fed by the constant operations given, in the generator chain before
// it.
std::vector<uint32_t> countsPerStep(const std::vector<Op>& feeds, const Op& generator, int steps = 8)
{
    System sys;
    Emitter& e = sys.addEmitter(100);
    for (const Op& feed : feeds) {
        // The feeds go in first, so a feed's position in the list is the operation index that a
        // Link to it names.
        e.add(feed, {GeneratorChain});
    }
    e.generator(generator);
    Running r(sys);
    std::vector<uint32_t> counts;
    for (int i = 0; i < steps; ++i) {
        r.step(0.25f);
        counts.push_back(r.root().aliveCount());
    }
    return counts;
}

TEST(GeneratorApproxManualLinked, LinkedSettingsShootAsTheirConstants)
{
    struct Case {
        const char* name;
        float startTime;
        float length;
        float interval;
        bool looped;
        std::vector<std::pair<float, float>> keys;
        uint32_t shot;
    };
    // The last number is the total after eight steps. In the looped case a cycle is 0.5 + 0.25 =
    // 0.75 s and two cycles fit, so 2 x (3 + 2) = 10. A key past the period is never reached and
    // gives 0.
    const Case cases[] = {
        {"a start time and an active part", 0.5f, 0.5f, 0.0f, false, {{0.2f, 1.0f}}, 1},
        {"a key on a step boundary", 0.0f, 1.0f, 0.0f, false, {{0.0f, 4.0f}, {0.25f, 2.0f}}, 6},
        {"looped with an interval", 0.25f, 0.5f, 0.25f, true, {{0.1f, 3.0f}, {0.5f, 2.0f}}, 10},
        {"a key past the period", 0.0f, 0.5f, 0.0f, true, {{0.75f, 5.0f}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op::ApproxManual constant = op::approxManual().startTime(c.startTime).periodLength(c.length);
        constant.periodsInterval(c.interval).looped(c.looped);
        // Every setting read from a constant operation of its own: start, length, interval, then
        // each key's time and value.
        std::vector<Op> feeds = {op::constant(c.startTime), op::constant(c.length), op::constant(c.interval)};
        op::ApproxManualLinked linked = op::approxManualLinked().startTime(Link{0}).periodLength(Link{1});
        linked.periodsInterval(Link{2}).looped(c.looped);
        for (const auto& [time, value] : c.keys) {
            constant.key(time, value);
            // The three settings take indices 0 to 2, so the first key links to 3 and 4 and the
            // second to 5 and 6.
            const auto at = static_cast<uint8_t>(feeds.size());
            feeds.push_back(op::constant(time));
            feeds.push_back(op::constant(value));
            linked.key(Link{at}, Link{static_cast<uint8_t>(at + 1)});
        }
        const std::vector<uint32_t> expected = countsPerStep({}, constant);
        // The hand-counted total keeps the comparison below from passing when both generators are
        // wrong in the same way.
        EXPECT_EQ(expected.back(), c.shot);
        EXPECT_EQ(countsPerStep(feeds, linked), expected);
        // Constants in the record itself read as the links do.
        op::ApproxManualLinked inline_ = op::approxManualLinked().startTime(c.startTime).periodLength(c.length);
        inline_.periodsInterval(c.interval).looped(c.looped);
        for (const auto& [time, value] : c.keys) {
            inline_.key(time, value);
        }
        EXPECT_EQ(countsPerStep({}, inline_), expected);
    }
}

// The settings are read at every step: a start time linked to the emitter's clock keeps a key at
// the period's start in every step's window, where the constant start time 0 fires it once.
TEST(GeneratorApproxManualLinked, SettingsAreReadAtEveryStep)
{
    const auto linked = op::approxManualLinked().startTime(Link{0}).key(0.0f, 1.0f);
    EXPECT_EQ(countsPerStep({op::global(EmitterTime)}, linked, 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(countsPerStep({}, op::approxManual().key(0.0f, 1.0f), 4), (std::vector<uint32_t>{1, 1, 1, 1}));
}

TEST(Generators, EveryGeneratorEndsTheStepAtTheTarget)
{
    // Several of these stop generating during the first step: after one shot at its start, at an
    // end time of 0, or halfway through it. The emitter must still be carried on to the target and
    // the full time.
    const Op generators[] = {
        op::periodic().rate(10.0f).fixedShots(1).startPhase(1.0f),
        op::periodic().rate(10.0f).fixedTime(0.0f).startPhase(1.0f),
        op::distance().distance(0.3f),
        op::approxRate().rate(100.0f).fixedTime(0.05f),
        op::approxDistance().distance(0.3f),
        op::approxManual().key(0.05f, 10.0f),
        op::approxManualLinked().key(0.05f, 10.0f),
    };
    const glm::quat turned = glm::angleAxis(1.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    for (const Op& g : generators) {
        Running r = runGenerator(g);
        for (int i = 1; i <= 3; ++i) {
            const glm::vec3 to(static_cast<float>(i), 0.0f, 0.0f);
            r.inst().updateVariable(to, turned, 0.1f);
            EXPECT_EQ(r.root().position(), to) << int(g.typeId);
            EXPECT_EQ(r.root().rotation(), turned) << int(g.typeId);
            EXPECT_FLOAT_EQ(r.root().time(), 0.1f * static_cast<float>(i)) << int(g.typeId);
        }
    }
}

} // namespace
