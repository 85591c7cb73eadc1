/*
 * Checks the noise and random operations against their sources: noise against the shared lattice,
 * random values against the emitter's own generator. Noise inputs are chosen to fall on lattice
 * points, so the expected result is a stored sample and needs no interpolation. Random operations
 * are first stepped in a chain to test their ranges, then evaluated one by one to test which draws
 * they consume and in what order.
 */
#include "particle_system/testing/func_harness.h"

#include "particle_system/random_generator.h"

#include "utils/geometry/noise_lattice.h"

#include <glm/geometric.hpp>

#include <cmath>

using namespace PsTest;

TEST(FuncNoise3, SamplesTheSharedLattice)
{
    // With smoothness 64 lattice coordinates equal positions; the raw range returns the samples.
    for (uint8_t type : {0, 1, 7}) {
        // The lattice repeats after 64 points, so the second input (-1, 64, 129) has to read the
        // sample at (63, 0, 1).
        FuncRun run({op::constant(glm::vec3(3, 5, 62)), op::constant(glm::vec3(-1, 64, 129)),
            op::noise({0}).smoothness(64.0f).type(type), op::noise({1}).smoothness(64.0f).type(type)});
        // Mapping [-1, 1] onto itself rounds in the last place.
        expectNear(run.evaluated<glm::vec3>(2), utils::NoiseLattice::sample(3, 5, 62), 1e-6f, "inside");
        expectNear(run.evaluated<glm::vec3>(3), utils::NoiseLattice::sample(63, 0, 1), 1e-6f, "wrapped");
    }
}

TEST(FuncNoise3, MapsRangeAndAnimatesWithSystemTime)
{
    const glm::vec3 p(3, 5, 62);
    const glm::vec3 n = utils::NoiseLattice::sample(3, 5, 62);
    FuncRun run({op::constant(p), op::noise({0}).smoothness(64.0f).range(glm::vec3(0), glm::vec3(10)).rangeScale(2.0f),
        op::noise({0}).smoothness(64.0f).animation(glm::vec3(1, 0, 0)).additive(true)});
    // A sample goes from [-1, 1] to [0, 1] by (n + 1) / 2, then to the range 0 to 10, and the
    // scale of 2 widens the result to 0 to 20.
    expectNear(run.evaluated<glm::vec3>(1), 20.0f * (n + 1.0f) * 0.5f, 1e-5f, "range");

    run.running.inst().setTime(2.0f);
    // Two seconds at speed (1, 0, 0) shift x from 3 to 5, so the sample is read at (5, 5, 62).
    // Additive output adds the shifted point, not the original one.
    const glm::vec3 moved = p + glm::vec3(2, 0, 0);
    expectNear(run.evaluated<glm::vec3>(2), moved + utils::NoiseLattice::sample(5, 5, 62), 1e-5f, "animated");
}

TEST(FuncRandom, DrawsInItsRangeAtEveryStep)
{
    // Equal bounds give a constant. Reversed bounds still work but swap the open end: drawing from
    // 5 towards 2 can give 5 and never 2, while 2 towards 5 can give 2 and never 5.
    FuncRun run({op::random(3.0f, 3.0f), op::random(2.0f, 5.0f), op::random(5.0f, 2.0f), op::randomVec(2, 2.0f),
                    op::randomVec(3, 0.5f)},
        {0, 1, 2, 3, 4});
    int changes = 0;
    float previous = 0.0f;
    for (int i = 0; i < 100; ++i) {
        run.running.step(0.01f);
        EXPECT_EQ(run.value<float>(0), 3.0f);
        const float a = run.value<float>(1);
        EXPECT_TRUE(a >= 2.0f && a < 5.0f) << a;
        const float b = run.value<float>(2);
        EXPECT_TRUE(b > 2.0f && b <= 5.0f) << b;
        EXPECT_NEAR(glm::length(run.value<glm::vec2>(3)), 2.0f, 1e-5f);
        EXPECT_NEAR(glm::length(run.value<glm::vec3>(4)), 0.5f, 1e-5f);
        // The starting value 0 is outside the range, so the first step counts as a change too and
        // the total must equal the number of steps.
        changes += a != previous;
        previous = a;
    }
    EXPECT_EQ(changes, 100);
}

TEST(FuncRandom, DrawsInTheStatedOrder)
{
    FuncRun run({op::random(2.0f, 5.0f), op::randomVec(2, 3.0f), op::randomVec(3, 2.0f)});
    for (int round = 0; round < 20; ++round) {
        // A copy of the instance's generator foresees the draws of the next evaluation.
        Ps::RandomGenerator ahead = run.emitter().randomGenerator();
        // The copy stays in step with the real generator only while both draw equally often in the
        // same order: one draw for the float, one for the circle, two for the sphere. Reordering
        // the evaluations breaks the later expectations.
        const float u = ahead.drawFloat();
        EXPECT_FLOAT_EQ(run.evaluated<float>(0), u * 3.0f + 2.0f);

        const float angle = ahead.drawFloat() * 6.283185f;
        expectNear(run.evaluated<glm::vec2>(1), 3.0f * glm::vec2(std::cos(angle), std::sin(angle)), 1e-5f, "circle");

        // The sphere's first draw turns around z, the second gives the height.
        const float around = ahead.drawFloat() * 6.2831855f;
        const float z = 2.0f * ahead.drawFloat() - 1.0f;
        // The radius of the unit sphere's cross-section at height z, which keeps the vector at
        // length 1 before it is scaled by 2.
        const float r = std::sqrt(1.0f - z * z);
        expectNear(run.evaluated<glm::vec3>(2), 2.0f * glm::vec3(r * std::cos(around), r * std::sin(around), z), 1e-5f,
            "sphere");
    }
}
