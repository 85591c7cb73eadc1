/*
 * Runs effects frame by frame and checks how an update's time is divided into simulation steps:
 * fixed, variable, presimulated at a restart, or cut off at a bound. A FixtureEffect plan becomes
 * an EffectFixture, whose source feeds the model of an EffectInst; after the updates latestWords
 * reads back the particle data, in which the fixture finds the particles and the tests find the
 * emitters' state records. The same loop is used for motion, property changes, emitter order,
 * counts and pausing. Many expected numbers follow single-precision rounding, since that decides
 * whether a last step still runs.
 */
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "effect_test.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace GPU33 {
namespace {

using Testing::asFloat;
using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;
using Testing::NoPosition;
using Testing::NoRotation;
using Testing::Particle;

using EffectSteppingTest = Testing::EffectTest;

// With 30 births a second, a fixed rate of 30 bears one particle a step, so the live count also
// tells the steps. A rate of -1 gives variable steps.
FixtureEffect fixedRate(int32_t rate)
{
    FixtureEffect effect;
    effect.fixedUpdateRate = rate;
    effect.emitters[0].capacity = 100;
    effect.emitters[0].rate = 30.0f;
    return effect;
}

// Steps simulated so far: the system time in whole steps.
long stepsOf(const EffectInst& effect, float step)
{
    // The system time is a rounded sum of steps and its quotient can fall just below a whole
    // number, so it is rounded to the nearest and not cut off.
    return std::lround(effect.systemTime() / step);
}

TEST_F(EffectSteppingTest, FixedStepsRunWhenAWholeStepHasGathered)
{
    struct Case {
        int32_t rate;
        std::vector<float> frames;
        long steps;
    };
    // Three frames of 0.01 s stay below 1/30 s; the fourth makes 0.04 and runs one step. A frame
    // of 0.1 s runs two steps, not three, because the rest after two is a hair below a step in
    // single precision. For the same reason 1 s at 30 gives 29 steps, while at 60 it gives all 60.
    const Case cases[] = {
        {30, {0.01f}, 0},
        {30, {0.01f, 0.01f}, 0},
        {30, {0.01f, 0.01f, 0.01f}, 0},
        {30, {0.01f, 0.01f, 0.01f, 0.01f}, 1},
        {30, {0.1f}, 2},
        {30, {1.0f}, 29},
        {60, {1.0f}, 60},
        {60, {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames.size() << " frames of " << c.frames[0] << " s at " << c.rate);
        const EffectFixture fixture(fixedRate(c.rate));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const float step = 1.0f / static_cast<float>(c.rate);
        // The time the loop leaves, in single precision as it computes it.
        float carried = 0.0f;
        for (const float dt : c.frames) {
            update(*effect, dt);
            const float total = dt + carried;
            float sum = 0.0f;
            if (total >= step) {
                // The sum of the steps is taken from the whole each time; subtracting one step
                // after another from a rest would round differently, and the comparison below is
                // exact.
                do {
                    sum += step;
                } while (total - sum >= step);
            }
            carried = total - sum;
            EXPECT_EQ(effect->timeAccumulator(), carried);
        }
        // Checked next to the carried time, because a lost step and a wrongly kept rest could each
        // hide behind the other.
        EXPECT_EQ(stepsOf(*effect, step), c.steps);
        EXPECT_LT(effect->timeAccumulator(), step);
        EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), std::lround(effect->systemTime() * 30.0f))
            << "30 births a second";
    }
}

TEST_F(EffectSteppingTest, SinglePrecisionCarriesAHairBelowAStep)
{
    const EffectFixture fixture(fixedRate(30));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // 0.1 is stored as 0.1000000015 and two steps as 0.0666666701, which leaves 0.0333333313. That
    // is less than the step of 0.0333333351, so the third step waits.
    update(*effect, 0.1f);
    EXPECT_NEAR(effect->timeAccumulator(), 0.0333333f, 1e-7f);
    EXPECT_LT(effect->timeAccumulator(), 1.0f / 30.0f);
    // The restart clears the carried time. Without it the next frame would start with almost a
    // whole step and run one step more.
    effect->restart(NoPosition, NoRotation, NoPosition);
    update(*effect, 1.0f);
    EXPECT_NEAR(effect->timeAccumulator(), 0.0333329f, 1e-6f);
    effect->restart(NoPosition, NoRotation, NoPosition);
    // The fourth frame brings the time to 0.04 s, and one step of 0.0333333 leaves 0.0066667.
    for (int frame = 0; frame < 4; ++frame) {
        update(*effect, 0.01f);
    }
    EXPECT_NEAR(effect->timeAccumulator(), 0.0066667f, 1e-6f);
}

TEST_F(EffectSteppingTest, OneUpdateRunsBoundedStepsAndSkipsTheTimeOfTheOthers)
{
    // Against these times a single-precision sum of the steps stops growing long before it gets
    // there: each once ran for ever.
    struct Case {
        const char* name;
        float presimTime;
        float presimRate;
        int32_t fixedRate;
        float frame;
        double neededSteps;
    };
    // In the first case the step is 1e-6. From 32 on, neighbouring floats are about 3.8e-6 apart,
    // so adding a step rounds back to the same sum and 40 is never reached. The other two stall
    // the same way: steps of 1/30 at 1048576, steps of 1/1000 at 32768. The last number is time
    // times rate.
    const Case cases[] = {
        {"presimulation of 40 s at 1,000,000 a second", 40.0f, 1e6f, -1, 0.0f, 4e7},
        {"presimulation of 1e7 s at 30 a second", 1e7f, 30.0f, -1, 0.0f, 3e8},
        {"frame of 1e6 s at 1000 a second", 0.0f, 0.0f, 1000, 1e6f, 1e9},
    };
    constexpr uint32_t Bound = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureEffect plan = fixedRate(c.fixedRate);
        plan.presimTime = c.presimTime;
        plan.presimRate = c.presimRate;
        const EffectFixture fixture(plan);
        // Built by hand and not by startEffect, because restart already runs the presimulation and
        // the bound has to be set before it.
        EffectInst effect(makeModel(fixture.source()));
        EXPECT_EQ(effect.maxStepsPerUpdate(), EffectInst::DefaultMaxStepsPerUpdate);
        effect.setMaxStepsPerUpdate(Bound);
        effect.restart(glm::vec3(0.0f), Testing::Identity, NoPosition);
        const bool presimulation = c.presimTime > 0.0f;
        // A presimulation has used up its bound within restart. The long frame still has to be
        // run, and until then no bounded update may be on record.
        if (!presimulation) {
            EXPECT_FALSE(effect.lastBoundedUpdate());
            update(effect, c.frame);
        }
        const float step = presimulation ? 1.0f / c.presimRate : 1.0f / static_cast<float>(c.fixedRate);
        EXPECT_EQ(stepsOf(effect, step), static_cast<long>(Bound));
        ASSERT_TRUE(effect.lastBoundedUpdate());
        // The needed steps are those the whole time would have taken, not the 40 that ran. They
        // come from single-precision times and rates, so they are compared to one part in a
        // million.
        EXPECT_NEAR(static_cast<double>(effect.lastBoundedUpdate()->neededSteps), c.neededSteps, c.neededSteps * 1e-6);
        EXPECT_EQ(effect.lastBoundedUpdate()->presimulation, presimulation);
        EXPECT_GE(effect.timeAccumulator(), 0.0f);
        EXPECT_LT(effect.timeAccumulator(), step) << "the skipped time is gone";
        EXPECT_EQ(settledParticleCount(effect), fixture.liveParticles(latestWords(effect)));

        // The next frame runs as usual.
        const float before = effect.systemTime();
        update(effect, 1.0f / 30.0f);
        EXPECT_GT(effect.systemTime(), before);
        // A fixed rate keeps the carried time below its own step. The other two cases have
        // variable steps, for which the presimulation's step is no limit, so a loose second is
        // enough.
        EXPECT_LT(effect.timeAccumulator(), c.fixedRate > 0 ? step : 1.0f);
    }
}

// The presimulation's steps as the CPU runtime counts them for an effect of the same description,
// to refuse what it refuses: its loader's cases.
TEST(EffectPresimulationSteps, AreCountedAsTheCpuRuntimeCountsThem)
{
    struct Case {
        float time;
        float rate;
        int32_t fixedRate;
        uint64_t steps;
    };
    // Counts too large for 64 bits stop at this value and do not wrap round to a small number that
    // would pass as harmless.
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    // The presimulation stops one step short: 1 s at 4 a second counts 3 and leaves 0.25 s. At a
    // fixed rate of 30 that rest is 7.5 steps, counted as 8. At 0.5 a second the step of 2 s is
    // longer than the time, so nothing is presimulated and the whole second makes 30 fixed steps.
    // A time or rate that is not finite, or a rate of 0 or below, counts none at all.
    const Case cases[] = {
        {0.0f, 60.0f, -1, 0},
        {1.0f, 4.0f, -1, 3},
        {600.0f, 60.0f, -1, 35999},
        {601.0f, 60.0f, -1, 36059},
        {1e30f, 60.0f, -1, huge},
        {1e3f, 1e6f, -1, 1000000000},
        {1e30f, 1e-30f, -1, 0},
        {1.0f, infinity, -1, 0},
        {infinity, 60.0f, -1, 0},
        {std::nanf(""), 60.0f, -1, 0},
        {1.0f, 0.0f, -1, 0},
        {1.0f, -4.0f, -1, 0},
        // At a fixed rate the first update simulates what the presimulation leaves, in steps of
        // that rate; a rate that never steps adds none.
        {1.0f, 4.0f, 30, 3 + 8},
        {1.0f, 0.5f, 30, 30},
        {782560.0f, 1e-38f, 30, 23476800},
        {1.0f, 0.0f, 30, 0},
        {1.0f, 4.0f, 0, 3},
        {3e22f, 7.0f, 1000000000, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate << ", fixed rate " << c.fixedRate);
        EffectDesc desc;
        desc.presimTime = c.time;
        desc.presimRate = c.rate;
        desc.fixedUpdateRate = c.fixedRate;
        const uint64_t steps = EffectInst::presimulationSteps(desc);
        // A large count comes from single-precision inputs and may be off in its last digits, so
        // it gets a relative tolerance. Small counts and the largest value must be exact.
        if (c.steps > 1000000 && c.steps != huge) {
            EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(c.steps), static_cast<double>(c.steps) * 1e-6);
        } else {
            EXPECT_EQ(steps, c.steps);
        }
    }
}

// A deferred presimulation run in parts leaves what the presimulation at once leaves: the same
// time, carried rest, particles (a fixed seed) and skipped steps. Updates wait for it.
TEST_F(EffectSteppingTest, ADeferredPresimulationRunInPartsLeavesWhatOneAtOnceLeaves)
{
    struct Case {
        float time;
        float rate;
        int32_t fixedRate;
        uint32_t bound;
    };
    // 2 s at 30 runs 60 steps in single precision, 0.5 s at 10 four; 40 s at a million a second
    // runs the bound's steps.
    const Case cases[] = {{2.0f, 30.0f, -1, 36000}, {0.5f, 10.0f, 30, 36000}, {40.0f, 1e6f, -1, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " s at " << c.rate);
        FixtureEffect plan = fixedRate(c.fixedRate);
        plan.presimTime = c.time;
        plan.presimRate = c.rate;
        // The seed makes both instances draw the same random numbers, so their jittered, moving
        // particles can be compared bit for bit.
        plan.hasFixedSeed = true;
        plan.fixedSeed = 77;
        plan.emitters[0].jitter = 1.0f;
        plan.emitters[0].speed = 0.5f;
        const EffectFixture fixture(plan);
        EffectInst atOnce(makeModel(fixture.source()));
        // The bound has to stand before the restart on both instances, since the presimulation is
        // cut to it there.
        atOnce.setMaxStepsPerUpdate(c.bound);
        atOnce.restart(glm::vec3(1.0f, 2.0f, 0.0f), Testing::Identity, glm::vec3(0.0f));
        EXPECT_EQ(atOnce.presimulationStepsLeft(), 0u);

        EffectInst deferred(makeModel(fixture.source()));
        deferred.setMaxStepsPerUpdate(c.bound);
        deferred.restart(glm::vec3(1.0f, 2.0f, 0.0f), Testing::Identity, glm::vec3(0.0f),
                         EffectInst::Presimulation::Deferred);
        // The steps left are already cut to the bound: the third case reports 25 and not 40
        // million.
        const uint32_t steps = deferred.presimulationStepsLeft();
        EXPECT_EQ(static_cast<long>(steps), stepsOf(atOnce, 1.0f / c.rate));
        EXPECT_EQ(deferred.systemTime(), 0.0f);
        // The time of this update must be dropped and not saved up. Were it kept, the clock or the
        // carried time compared after the last part would be 0.25 s off.
        update(deferred, 0.25f);
        EXPECT_EQ(deferred.systemTime(), 0.0f) << "an update waits for the presimulation";
        int parts = 0;
        // The limit on the parts turns a presimulation that makes no progress into a failed test
        // and not an endless one.
        while (deferred.presimulationStepsLeft() > 0 && parts < 1000) {
            deferred.presimulate(7);
            ++parts;
        }
        // Parts of at most 7 steps, rounded up: 60 steps take 9 parts, 4 take 1 and 25 take 4.
        EXPECT_EQ(parts, static_cast<int>((steps + 6) / 7));
        EXPECT_EQ(deferred.systemTime(), atOnce.systemTime());
        EXPECT_EQ(deferred.timeAccumulator(), atOnce.timeAccumulator());
        EXPECT_EQ(deferred.velocity(), atOnce.velocity());
        EXPECT_EQ(latestWords(deferred), latestWords(atOnce));
        EXPECT_EQ(settledParticleCount(deferred), settledParticleCount(atOnce));
        // Both must agree on having a record before it is read, since the values below are taken
        // out of the optional.
        ASSERT_EQ(deferred.lastBoundedUpdate().has_value(), atOnce.lastBoundedUpdate().has_value());
        if (atOnce.lastBoundedUpdate()) {
            EXPECT_EQ(deferred.lastBoundedUpdate()->neededSteps, atOnce.lastBoundedUpdate()->neededSteps);
            EXPECT_TRUE(deferred.lastBoundedUpdate()->presimulation);
        }
        // Then both run alike.
        update(deferred, 0.1f);
        update(atOnce, 0.1f);
        EXPECT_EQ(deferred.systemTime(), atOnce.systemTime());
        EXPECT_EQ(latestWords(deferred), latestWords(atOnce));
    }
}

TEST_F(EffectSteppingTest, UpdatesWithinTheBoundSkipNothing)
{
    // Exactly as many steps as the bound allows, and a presimulation within it.
    FixtureEffect plan = fixedRate(30);
    plan.presimTime = 1.0f;
    plan.presimRate = 10.0f;
    const EffectFixture fixture(plan);
    EffectInst effect(makeModel(fixture.source()));
    // The presimulation takes 9 steps of 0.1 s, within the bound. The frame of 0.25 s then meets
    // almost 0.1 s of carried time, and 0.35 s at 30 a second makes 10 whole steps, just as many
    // as allowed.
    effect.setMaxStepsPerUpdate(10);
    effect.restart(glm::vec3(0.0f), Testing::Identity, NoPosition);
    // The presimulation carries a hair below 0.1 s: three steps of this rate.
    update(effect, 7.5f / 30.0f);
    EXPECT_FALSE(effect.lastBoundedUpdate());
    EXPECT_NEAR(effect.systemTime(), 0.9f + 10.0f / 30.0f, 1e-5f);

    // A frame time that is not a number is no time; a bound of 0 is one step.
    update(effect, std::nanf(""));
    EXPECT_NEAR(effect.systemTime(), 0.9f + 10.0f / 30.0f, 1e-5f);
    // A NaN in the carried time would stay there, and since every comparison with it is false, no
    // later frame would gather a step.
    EXPECT_FALSE(std::isnan(effect.timeAccumulator()));
    effect.setMaxStepsPerUpdate(0);
    EXPECT_EQ(effect.maxStepsPerUpdate(), 1u);
}

TEST_F(EffectSteppingTest, RatesWithoutAStepNeverStep)
{
    // The rate -1 is left out on purpose: it stands for a variable step each frame, while the
    // other rates below 1 never step.
    for (const int32_t rate : {0, -2, -1000}) {
        SCOPED_TRACE(rate);
        const EffectFixture fixture(fixedRate(rate));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        update(*effect, 0.5f);
        update(*effect, 0.75f);
        EXPECT_EQ(effect->systemTime(), 0.0f);
        // The time is still gathered, 0.5 + 0.75. Both numbers are exact in binary, so the sum can
        // be compared exactly.
        EXPECT_EQ(effect->timeAccumulator(), 1.25f);
    }
}

TEST_F(EffectSteppingTest, FixedStepsSpreadTheMotionOverTheFrame)
{
    FixtureEffect plan = fixedRate(30);
    plan.emitters[0].capacity = 16;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // The frame of 7/60 s holds three steps of 2/60 s and leaves 1/60 s. At 7 units over the frame
    // the steps end at 2, 4 and 6, so the last birth lies short of where the effect ends up.
    update(*effect, 7.0f / 60.0f, glm::vec3(7, 0, 0), Testing::Identity);

    // Each step bears one particle where the effect is at that step: 2/7, 4/7 and 6/7 of the way.
    const std::vector<uint32_t> words = latestWords(*effect);
    EXPECT_EQ(fixture.liveParticles(words), 3u);
    const float expected[] = {2.0f, 4.0f, 6.0f};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const Particle p = fixture.particle(words, 0, slot);
        EXPECT_TRUE(p.alive());
        EXPECT_NEAR(p.position.x, expected[slot], 1e-5f) << slot;
    }
    EXPECT_NEAR(effect->timeAccumulator(), 1.0f / 60.0f, 1e-6f);
    // The effect itself stands at the reported position although its last step ended at 6; the
    // velocity and the distance also describe the whole frame.
    EXPECT_EQ(effect->position(), glm::vec3(7, 0, 0));
    EXPECT_NEAR(effect->velocity().x, 60.0f, 1e-3f) << "7 units in 7/60 s";
    EXPECT_FLOAT_EQ(effect->traveledDistance(), 7.0f);
}

TEST_F(EffectSteppingTest, AVariableStepMeasuresTheMotion)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // The move (3, 4, 0) is 5 units long, and over half a second it makes a velocity of (6, 8, 0).
    update(*effect, 0.5f, glm::vec3(3, 4, 0), Testing::Identity);
    EXPECT_EQ(effect->velocity(), glm::vec3(6, 8, 0));
    EXPECT_EQ(effect->traveledDistance(), 5.0f);
    EXPECT_EQ(effect->position(), glm::vec3(3, 4, 0));
    EXPECT_EQ(effect->timeAccumulator(), 0.0f);

    // The step's values reach the root emitter's state record.
    const std::vector<uint32_t> words = latestWords(*effect);
    // The state offset counts 32-bit words from the start of the read-back data. The record holds
    // the velocity in words 0 to 2, the traveled distance in 3, the time in 4 and the properties
    // from 5 on.
    const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
    EXPECT_EQ(asFloat(words[state]), 6.0f);
    EXPECT_EQ(asFloat(words[state + 1]), 8.0f);
    EXPECT_EQ(asFloat(words[state + 3]), 5.0f) << "traveled";
    EXPECT_EQ(asFloat(words[state + 4]), 0.5f) << "time";
    EXPECT_EQ(fixture.particle(words, 0, 0).position, glm::vec3(3, 4, 0)) << "born where the effect is";

    // A frame without a position leaves the place and the distance as they are and sets the
    // velocity to zero; the last one is not carried on.
    update(*effect, 0.25f);
    EXPECT_EQ(effect->velocity(), glm::vec3(0.0f)) << "no position reported";
    EXPECT_EQ(effect->traveledDistance(), 5.0f);
    EXPECT_EQ(effect->position(), glm::vec3(3, 4, 0));
}

// Every frame runs a variable step, as on the CPU runtime: a short one as any other, and one of no
// time (also for a time that is not a finite number of at least 0) applies the queued property
// changes, takes the move without a velocity from it, and leaves the clocks.
TEST_F(EffectSteppingTest, EveryFrameRunsAVariableStep)
{
    struct Case {
        float dt;
        float time;
        float velocityX;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The first case adds 0.00005 s to the 0.016 s already run, and one unit in that time is a
    // velocity of 20000. The others leave the clock at 0.016: a negative time must not turn it
    // back, and 1e-40 s is too small to change it, while dividing by it overflows.
    const Case cases[] = {
        {0.00005f, 0.01605f, 20000.0f},
        {0.0f, 0.016f, 0.0f},
        {-0.0f, 0.016f, 0.0f},
        {-0.25f, 0.016f, 0.0f},
        {std::nanf(""), 0.016f, 0.0f},
        {infinity, 0.016f, 0.0f},
        {-infinity, 0.016f, 0.0f},
        {1e-40f, 0.016f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a frame of " << c.dt << " s");
        const EffectFixture fixture{FixtureEffect{}};
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
        // An ordinary frame first, so that the clock stands at 0.016 and a step that resets or
        // spoils it would show.
        update(*effect, 0.016f);
        effect->setProperty("Speed", 4.0f);
        update(*effect, c.dt, glm::vec3(1, 0, 0), Testing::Identity);
        EXPECT_FLOAT_EQ(effect->systemTime(), c.time);
        // Speed is the first property, right after the five words of motion and time.
        EXPECT_EQ(asFloat(effect->globalState()[state + 5]), 4.0f) << "the property change is applied";
        EXPECT_EQ(effect->position(), glm::vec3(1, 0, 0));
        EXPECT_NEAR(effect->velocity().x, c.velocityX, 0.01f) << "1e-40 s: a velocity that is not finite is none";
        EXPECT_EQ(effect->velocity().y, 0.0f);
        // The distance counts the move even when no time has passed, unlike the velocity.
        EXPECT_EQ(effect->traveledDistance(), 1.0f);
        // The step reached the emitter's record: its velocity and distance.
        const std::vector<uint32_t> words = latestWords(*effect);
        EXPECT_NEAR(asFloat(words[state]), c.velocityX, 0.01f);
        EXPECT_EQ(asFloat(words[state + 3]), 1.0f) << "traveled";
        EXPECT_FLOAT_EQ(asFloat(words[state + 4]), c.time) << "time";
    }
}

TEST_F(EffectSteppingTest, PropertyChangesSpreadOverFixedStepsAndLandOnTheTarget)
{
    FixtureEffect plan = fixedRate(30);
    plan.emitters[0].extraProperties = {{"Spin", 4, {0, 0, 0, 1}}, {"Tint", 3, {0, 0, 0, 0}}};
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    const auto state = static_cast<size_t>(fixture.desc().emitters[0].stateOffset);
    const float half = std::sqrt(0.5f);
    effect->setProperty("Spin", std::array<float, 4>{0, 0, half, half});
    effect->setProperty("Tint", glm::vec3(1, 2, 3));
    effect->setProperty("Speed", 3.0f);
    update(*effect, 0.1f);
    // These are the words from 5 on: Speed, the four of Spin, the three of Tint. The two steps
    // that run reach just 2/3 of the frame, where the speed is 2, so finding 3 here shows that the
    // state is brought to its target after the last step.
    const std::vector<float> expected = {3, 0, 0, half, half, 1, 2, 3};
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(asFloat(effect->globalState()[state + 5 + k]), expected[k], 1e-6f) << k;
    }
    // Two steps of 1/30 s, at 1/3 and 2/3 of the frame: the speed is 1 in the first, in which the
    // first particle is born, and 2 in the second, in which it moves 2/30.
    const Particle first = fixture.particle(latestWords(*effect), 0, 0);
    EXPECT_NEAR(first.position.x, 2.0f / 30.0f, 1e-5f);
}

TEST_F(EffectSteppingTest, EmittersUpdateFromTheLastToTheFirst)
{
    FixtureEffect plan;
    plan.emitters.assign(3, FixtureEmitter{});
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 5; ++frame) {
        update(*effect, 0.1f);
    }
    // Each emitter's pass read slot 0 of the next emitter as that emitter had just written it.
    const std::vector<uint32_t> words = latestWords(*effect);
    for (size_t e = 0; e < 2; ++e) {
        const Particle particle = fixture.particle(words, e, 0);
        const Particle next = fixture.particle(words, e + 1, 0);
        // Born in the first of the five frames at age 0, the particle has aged by the four frames
        // of 0.1 s after it.
        EXPECT_FLOAT_EQ(next.age, 0.4f);
        // In the opposite order the pass would have read the age from the frame before, 0.3.
        EXPECT_EQ(particle.probe, next.age) << e;
    }
}

TEST_F(EffectSteppingTest, CountsAreTheLiveRecordsInRequestOrder)
{
    FixtureEffect plan;
    plan.emitters.assign(2, FixtureEmitter{});
    plan.emitters[0].capacity = 200;
    // Over 12 frames of 0.1 s the first emitter bears 120 particles, of which those of the last
    // 0.5 s live, 50. The second bears 20 x 1.2 = 24, and they are all still alive. Both stay
    // within their capacity.
    plan.emitters[0].rate = 100.0f;
    plan.emitters[0].lifetime = 0.5f;
    plan.emitters[1].capacity = 50;
    plan.emitters[1].rate = 20.0f;
    plan.chunkSlots = 16;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int frame = 0; frame < 12; ++frame) {
        update(*effect, 0.1f);
    }
    const std::vector<uint32_t> words = latestWords(*effect);
    const uint32_t live = fixture.liveParticles(words);
    EXPECT_EQ(fixture.liveParticles(words, 0), 50u) << "100 a second living half a second";
    EXPECT_EQ(fixture.liveParticles(words, 1), 24u);
    EXPECT_EQ(settledParticleCount(*effect), live);

    // The activity image counts the live particles of every chunk of 16 slots.
    const EffectDesc& desc = fixture.desc();
    const std::vector<uint32_t> activity = Testing::readActivityCounts(effect->latestActivityImage(),
                                                                       static_cast<uint32_t>(desc.activityImageWidth),
                                                                       static_cast<uint32_t>(desc.activityImageHeight));
    // As large as the whole image, so texels that belong to no chunk are required to be zero too.
    std::vector<uint32_t> expected(activity.size(), 0);
    uint32_t base = 0;
    for (size_t e = 0; e < 2; ++e) {
        for (uint32_t slot = 0; slot < static_cast<uint32_t>(desc.emitters[e].capacity); ++slot) {
            // A slot's chunk is its number divided by 16: slot 35 of the first emitter counts in
            // texel 2.
            expected[base + slot / 16] += fixture.particle(words, e, slot).alive() ? 1 : 0;
        }
        // An emitter's last chunk may be partly filled and is not shared. 200 slots take 13
        // chunks, so the second emitter starts at texel 13, and its 50 slots take 4 more.
        base += (static_cast<uint32_t>(desc.emitters[e].capacity) + 15) / 16;
    }
    EXPECT_EQ(activity, expected);

    // Paused, the effect keeps its count, and time stands still.
    effect->pause();
    const float time = effect->systemTime();
    update(*effect, 0.1f);
    // The paused update must neither clear the count nor replace it, so it is read directly and
    // compared with the records counted before.
    EXPECT_EQ(effect->particleCount(), live);
    EXPECT_EQ(effect->systemTime(), time);
    effect->resume();
}

TEST_F(EffectSteppingTest, PausedGeneratorsBearNoParticles)
{
    const EffectFixture fixture{FixtureEffect{}};
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 3u);
    // The generators stop while the simulation goes on: the three particles already born stay
    // alive through the next frame.
    effect->pauseGenerators();
    EXPECT_TRUE(effect->generatorsPaused());
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 3u);
    effect->resumeGenerators();
    // Births missed during the pause are not made up for. This frame adds its own three, giving 6
    // and not 9.
    update(*effect, 0.1f);
    EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 6u);
}

} // namespace
} // namespace GPU33
