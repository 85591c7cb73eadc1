#include "particle_system/func/force_integration.h"
#include "particle_system/testing/non_finite.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using PsTest::Infinity;
using PsTest::QuietNaN;

bool finite(const glm::vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

TEST(FuncForceMoveMath, IntegratesForcesVelocityFirst)
{
    struct Case {
        glm::vec2 position, velocity, force, target;
        float drag, dt;
        glm::vec2 expectedPosition, expectedVelocity;
    } cases[] = {
        // Nothing acts: a plain move.
        {{3, 4}, {1, 0}, {0, 0}, {0, 0}, 0.0f, 1.0f, {4, 4}, {1, 0}},
        // Velocity first, then position.
        {{0, 0}, {0, 0}, {0, -10}, {0, 0}, 0.0f, 0.1f, {0, -0.1f}, {0, -1}},
        // No time, no change; a target velocity without drag is ignored.
        {{3, 4}, {1, 2}, {0, -10}, {5, 5}, 100.0f, 0.0f, {3, 4}, {1, 2}},
        {{3, 4}, {1, 2}, {0, -10}, {5, 5}, 100.0f, -1.0f, {3, 4}, {1, 2}},
        {{3, 4}, {1, 2}, {0, -10}, {5, 5}, 100.0f, QuietNaN, {3, 4}, {1, 2}},
        {{0, 0}, {1, 0}, {0, 0}, {9, 9}, 0.0f, 1.0f, {1, 0}, {1, 0}},
        // At the target velocity the drag does nothing.
        {{0, 0}, {2, 0}, {0, 0}, {2, 0}, 50.0f, 0.5f, {1, 0}, {2, 0}},
        // One short step under drag: rate 100 x 0.002 is not above 0.2.
        {{0, 0}, {0, 0}, {0, 0}, {10, 0}, 1000.0f, 0.002f, {0.004f, 0}, {2, 0}},
    };
    for (const Case& c : cases) {
        glm::vec2 p = c.position, v = c.velocity;
        Ps::integrateForceMove(p, v, c.force, c.target, c.drag, c.dt);
        EXPECT_NEAR(p.x, c.expectedPosition.x, 1e-5f) << c.dt;
        EXPECT_NEAR(p.y, c.expectedPosition.y, 1e-5f) << c.dt;
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-5f) << c.dt;
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-5f) << c.dt;
    }

    glm::vec3 p(5, 0, 0), v(1, 0, 0);
    Ps::integrateForceMove(p, v, glm::vec3(0), glm::vec3(0), 0.0f, 1.0f);
    EXPECT_EQ(p, glm::vec3(6, 0, 0));
    EXPECT_EQ(v, glm::vec3(1, 0, 0));
}

TEST(FuncForceMoveMath, DragApproachesTheTargetWithoutOvershoot)
{
    glm::vec2 p(0), v(0);
    float previous = 0.0f;
    for (int frame = 0; frame < 200; ++frame) {
        Ps::integrateForceMove(p, v, glm::vec2(0), glm::vec2(10, 0), 1000.0f, 0.016f);
        EXPECT_GT(v.x, previous) << frame;
        EXPECT_LE(v.x, 10.0f) << frame;
        EXPECT_EQ(v.y, 0.0f);
        previous = v.x;
    }
    EXPECT_NEAR(v.x, 10.0f, 0.05f);
    // One frame: sub-steps of 0.002, 0.0025, 0.003125 and 0.00390625 raise the velocity to 2, 3.6,
    // 4.88 and 5.904; the rest of the frame (rate x rest below 0.2) takes it to 6.6537.
    glm::vec2 p1(0), v1(0);
    Ps::integrateForceMove(p1, v1, glm::vec2(0), glm::vec2(10, 0), 1000.0f, 0.016f);
    EXPECT_NEAR(v1.x, 6.6537f, 1e-3f);
}

TEST(FuncForceMoveMath, ExtremeInputsEndAndStayBounded)
{
    struct Case {
        glm::vec2 velocity, force, target;
        float drag, dt;
        bool finiteResult;
        glm::vec2 expectedVelocity;
        float tolerance;
    } cases[] = {
        // Gravity against a huge drag: the velocity settles at the tiny terminal speed.
        {{0, -1}, {0, -10}, {0, 0}, 1e12f, 0.016f, true, {0, 0}, 1e-3f},
        {{0, -1}, {0, -10}, {0, 0}, 3e38f, 1.0f, true, {0, 0}, 1e-3f},
        // A target so close to a huge velocity that explicit steps cannot move it.
        {{1e8f, 0}, {0, 0}, {1e8f + 8.0f, 0}, 1e10f, 0.016f, true, {1e8f + 8.0f, 0}, 16.0f},
        // A step far too long for the drag.
        {{0, 0}, {0, 0}, {10, 0}, 1e6f, 1e6f, true, {10, 0}, 1e-3f},
        // Non-finite rates skip the drag.
        {{0, 0}, {0, 0}, {10, 0}, Infinity, 0.5f, true, {0, 0}, 0.0f},
        {{0, 0}, {0, 0}, {10, 0}, QuietNaN, 0.5f, true, {0, 0}, 0.0f},
        {{0, 0}, {0, 0}, {1e30f, 0}, 1.0f, 0.5f, true, {0, 0}, 0.0f},
        {{Infinity, 0}, {0, 0}, {0, 0}, 1000.0f, 0.016f, false, {}, 0.0f},
        {{0, 0}, {0, 0}, {10, 0}, 1000.0f, Infinity, false, {}, 0.0f},
    };
    for (const Case& c : cases) {
        glm::vec2 p(0), v = c.velocity;
        Ps::integrateForceMove(p, v, c.force, c.target, c.drag, c.dt);
        if (c.finiteResult) {
            EXPECT_TRUE(finite(p) && finite(v)) << c.drag << " " << c.dt;
            EXPECT_NEAR(v.x, c.expectedVelocity.x, c.tolerance) << c.drag << " " << c.dt;
            EXPECT_NEAR(v.y, c.expectedVelocity.y, c.tolerance) << c.drag << " " << c.dt;
        }
    }
}
