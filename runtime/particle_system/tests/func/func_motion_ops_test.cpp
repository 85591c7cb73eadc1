/*
 * Runs the two motion operations inside a small emitter and checks how they use linked inputs,
 * constants and the time step. The plain move adds speed times time to its input. The force move
 * sums a list of forces and a list of target velocities, applies drag, and gives a new position
 * and a new velocity as separate outputs. The inputs are constants, so a repeated evaluation
 * starts from the same state.
 */
#include "particle_system/testing/func_harness.h"

#include <cmath>
#include <limits>

using namespace PsTest;

TEST(FuncMove, MovesByItsSpeedOverTheStep)
{
    FuncRun run(
        {op::constant(1.0f), op::constant(glm::vec2(1, 1)), op::constant(glm::vec3(1, 2, 3)), op::move(1, {0}, -4.0f),
            op::move(2, {1}, glm::vec2(2, 0)), op::move(3, {2}, glm::vec3(0, 0, 10)), op::move(2, {4}, Link{1})});
    EXPECT_EQ(run.evaluated<float>(3, 0, 0.5f), -1.0f);
    // The result (2, 1) stays stored as output of operation 4, and operation 6 reads it below: (2,
    // 1) plus the linked speed (1, 1) for one second is (3, 2). Evaluating 4 with another time in
    // between would change that.
    EXPECT_EQ(run.evaluated<glm::vec2>(4, 0, 0.5f), glm::vec2(2, 1));
    EXPECT_EQ(run.evaluated<glm::vec3>(5, 0, 0.25f), glm::vec3(1, 2, 5.5f));
    // A linked speed; no time leaves the input.
    EXPECT_EQ(run.evaluated<glm::vec2>(6, 0, 1.0f), glm::vec2(3, 2));
    EXPECT_EQ(run.evaluated<glm::vec2>(4, 0, 0.0f), glm::vec2(1, 1));
}

TEST(FuncForceMove, SumsForcesAndTargetVelocities)
{
    const Link position{0}, velocity{1};
    FuncRun run({op::constant(glm::vec2(0, 0)), op::constant(glm::vec2(0, 0)),
        op::forceMove(2, position, velocity, {glm::vec2(0, -4), glm::vec2(0, -6)}, {}, 0.0f),
        op::forceMove(2, position, velocity, {}, {glm::vec2(4, 0), glm::vec2(6, 0)}, 1000.0f),
        op::forceMove(2, position, velocity, {}, {}, 0.0f)});
    // The forces add up to (0, -10), so 0.1 seconds give a velocity of (0, -1). The position then
    // moves with this new velocity, to -0.1, not with the old zero one.
    run.evaluate(2, 0.1f);
    expectNear(run.value<glm::vec2>(2, 0), glm::vec2(0, -0.1f), 1e-6f, "position");
    expectNear(run.value<glm::vec2>(2, 1), glm::vec2(0, -1), 1e-6f, "velocity");
    // The targets add up to (10, 0). At a drag rate of 100 the step of 0.002 covers 0.2 of the
    // gap, which gives 2.
    run.evaluate(3, 0.002f);
    expectNear(run.value<glm::vec2>(3, 1), glm::vec2(2, 0), 1e-5f, "drag towards (10, 0)");
    run.evaluate(4, 0.0f);
    EXPECT_EQ(run.value<glm::vec2>(4, 0), glm::vec2(0, 0));

    FuncRun moving(
        {op::constant(glm::vec3(5, 0, 0)), op::constant(glm::vec3(1, 0, 0)), op::forceMove(3, {0}, {1}, {}, {}, 0.0f)});
    moving.evaluate(2, 1.0f);
    EXPECT_EQ(moving.value<glm::vec3>(2, 0), glm::vec3(6, 0, 0));
    EXPECT_EQ(moving.value<glm::vec3>(2, 1), glm::vec3(1, 0, 0));
}

TEST(FuncForceMove, ExtremeDragAndVelocityEndTheStep)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    FuncRun run({op::constant(glm::vec3(0)), op::constant(glm::vec3(0, -1, 0)), op::constant(glm::vec3(inf, 0, 0)),
        op::forceMove(3, {0}, {1}, {glm::vec3(0, -10, 0)}, {glm::vec3(0)}, 1e12f),
        op::forceMove(3, {0}, {2}, {}, {glm::vec3(0)}, 1000.0f),
        op::forceMove(3, {0}, {1}, {}, {glm::vec3(10, 0, 0)}, inf)});
    // Drag this strong changes the velocity far faster than the step length, so the test asks for
    // a finite speed close to the zero target in spite of the force.
    run.evaluate(3, 0.016f);
    const glm::vec3 settled = run.value<glm::vec3>(3, 1);
    EXPECT_TRUE(std::isfinite(settled.y));
    EXPECT_NEAR(settled.y, 0.0f, 1e-3f);
    run.evaluate(4, 0.016f); // returns, whatever the infinite velocity makes of the result
    run.evaluate(5, 0.5f);
    EXPECT_EQ(run.value<glm::vec3>(5, 1), glm::vec3(0, -1, 0)); // the infinite rate skips the drag
}
