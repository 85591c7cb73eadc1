/*
 * Runs one-particle effects and checks the step in which a terminator ends the particle. One
 * builder makes them all and moves the particle along a straight line by its age, so the expected
 * step follows from the end points. The tests read the live count after one step or count steps
 * until it is zero, while damaged path trees must already fail at loading.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"

#include "serializer/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace PsTest;

// One particle, born at the first step, that dies by the given terminator.
System dying(const Op& terminator, const glm::vec3& from = glm::vec3(0.0f), const glm::vec3& to = glm::vec3(0.0f))
{
    System sys;
    Emitter& e = sys.addEmitter(1);
    // The start phase of 1 gives the birth in the first step. At a rate of 0.001 no second
    // particle comes within these short runs to hide a death.
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, UpdateChain});
    const uint8_t along = e.add(op::lerp<glm::vec3>(from, to, Link{age}), {UpdateChain});
    e.add(op::positionUpdater(Link{along}), {UpdateChain});
    e.add(terminator);
    return sys;
}

// The number of the step (from 1) in which the particle died, or 0 when it lived through all.
int deathStep(const System& sys, int steps, float dt)
{
    Running r(sys);
    for (int i = 1; i <= steps; ++i) {
        r.step(dt);
        // Step 1 is not examined, so a death in it is reported as 2. An emitter without any birth
        // would also give 2, so a result of 0 means that a particle really lived.
        if (i > 1 && r.root().aliveCount() == 0) {
            return i;
        }
    }
    return 0;
}

TEST(TerminatorLess, DiesOnlyWhenLesserIsGreater)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lesser;
        float greater;
        bool dies;
    };
    // Equal values and a NaN on either side must spare the particle: a plain greater-than does so,
    // a negated less-or-equal would kill on NaN.
    const Case cases[] = {{1.0f, 1.0f, false}, {2.0f, 1.0f, true}, {0.0f, 1.0f, false}, {nan, 1.0f, false},
        {1.0f, nan, false}};
    for (const Case& c : cases) {
        Running r(dying(op::terminatorLess(c.lesser, c.greater)));
        r.step(0.1f);
        EXPECT_EQ(r.root().aliveCount(), c.dies ? 0u : 1u) << c.lesser << " > " << c.greater;
    }
}

// The segment from (0, -1) to (0, 1) as a one-node tree.
const std::vector<std::vector<op::PathNode>> wall = {{{1, {0.0f, 0.0f}, {0.0f, 1.0f}, 1.0f}}};

TEST(TerminatorPath, DiesInTheStepThatCrossesThePath)
{
    struct Case {
        const char* name;
        glm::vec3 from;
        glm::vec3 to;
        int steps;
        float dt;
        int death;
    };
    // In the creeping case x is -0.0022 + 5 * 0.0005 = 0.0003 in step 5, already past the wall,
    // but the move is tested only in step 6.
    const Case cases[] = {
        {"crossing at age 0.5", {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10, 0.1f, 5},
        {"born on the path", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10, 0.1f, 0},
        {"beside the path's end", {-1.0f, 1.5f, 0.0f}, {1.0f, 1.5f, 0.0f}, 10, 0.1f, 0},
        {"along the path (touching counts)", {0.0f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, 10, 0.1f, 2},
        {"parallel beside the path", {0.1f, -0.5f, 0.0f}, {0.1f, 0.5f, 0.0f}, 10, 0.1f, 0},
        {"through the path along z", {0.0f, 0.2f, -1.0f}, {0.0f, 0.2f, 1.0f}, 10, 0.1f, 0},
        // 0.0005 per step: moves add up to 0.001 before they are tested.
        {"creeping", {-0.0022f, 0.0f, 0.0f}, {0.0028f, 0.0f, 0.0f}, 20, 0.1f, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deathStep(dying(op::terminatorPath(wall), c.from, c.to), c.steps, c.dt), c.death) << c.name;
    }
}

TEST(TerminatorPath, WalksTheBoxTree)
{
    // Root box over two segments: (0, 0)-(1, 1) rising and (1, 1)-(2, 0) falling.
    const float h = std::sqrt(0.5f);
    // A node holds its kind, centre, unit direction and half length. Kind 2 stores the same (h, h)
    // as kind 1 although its segment falls, so the kind alone tells the slope.
    const std::vector<std::vector<op::PathNode>> tree = {
        {{0, {1.0f, 0.5f}, glm::vec2(1.0f, 0.5f) / std::sqrt(1.25f), std::sqrt(1.25f)}},
        {{1, {0.5f, 0.5f}, {h, h}, h}, {2, {1.5f, 0.5f}, {h, h}, h}},
    };
    struct Case {
        const char* name;
        glm::vec3 from;
        glm::vec3 to;
        int death;
    };
    // At y = 0.1 the segments lie at x = 0.1 and 1.9, outside the third move's 0.5 to 1.5: being
    // in the box must not kill.
    const Case cases[] = {
        {"crossing the first segment", {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 5},
        {"crossing the second segment", {1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 5},
        {"inside the root box under both", {0.5f, 0.1f, 0.0f}, {1.5f, 0.1f, 0.0f}, 0},
        {"outside the root box", {0.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deathStep(dying(op::terminatorPath(tree), c.from, c.to), 10, 0.1f), c.death) << c.name;
    }
}

TEST(TerminatorPath, PathWithoutSegmentsTerminatesNothing)
{
    // One level without nodes here, no levels at all below.
    const System sys = dying(op::terminatorPath({{}}), {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(deathStep(sys, 10, 0.1f), 0);
    EXPECT_EQ(deathStep(dying(op::terminatorPath({}), {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}), 10, 0.1f), 0);
}

TEST(TerminatorPath, DamagedTreesAreRefused)
{
    const op::PathNode box{0, {0.0f, 0.0f}, {0.0f, 1.0f}, 1.0f};
    const op::PathNode segment{1, {0.0f, 0.0f}, {0.0f, 1.0f}, 1.0f};
    // In order: an unknown kind, a box without children, a box with one child instead of two, and
    // two nodes at the root level.
    const std::vector<std::vector<std::vector<op::PathNode>>> trees = {
        {{{3, {0.0f, 0.0f}, {0.0f, 1.0f}, 1.0f}}},
        {{box}},
        {{box}, {segment}},
        {{segment, box}, {segment, segment}},
    };
    for (const auto& tree : trees) {
        EXPECT_THROW(load(dying(op::terminatorPath(tree))), Sl::CorruptedDataException) << tree.size();
    }
}

} // namespace
