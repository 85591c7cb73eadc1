/*
 * Tests the noise functions on the shared lattice, from the spline through the linear and cubic
 * samplers up to the full evaluation. Each level is checked with the one below it: samplers must
 * return stored samples at lattice points, and the evaluation must match a sampler called with
 * coordinates computed by hand. The remaining cases cover wrapping, continuity between cells, and
 * inputs that give huge, infinite or NaN coordinates.
 */
#include "particle_system/func/noise_sampling.h"
#include "particle_system/testing/expect_near.h"

#include "utils/geometry/noise_lattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using PsTest::expectNear;

namespace {

// Wraps the view so that its pointer to the shared slabs is set on construction; the samples
// themselves are not copied.
struct Lattice {
    Lattice() { view.slabs = utils::NoiseLattice::slabs(); }
    Ps::NoiseLattice view;
};

const Lattice lattice;

} // namespace

TEST(FuncNoiseMath, CatmullRomPassesThroughItsInnerPoints)
{
    // The last argument runs from the second value at 0 to the third at 1. The outer values 3 and
    // 7 shape only the curve in between, so they must not show at the ends.
    EXPECT_EQ(Ps::catmullRom(3, 1, 2, 7, 0), 1.0f);
    EXPECT_EQ(Ps::catmullRom(3, 1, 2, 7, 1), 2.0f);
    EXPECT_EQ(Ps::catmullRom(0, 1, 2, 3, 0.25f), 1.25f); // a straight line stays straight
}

TEST(FuncNoiseMath, LatticePointsGiveTheLatticeSample)
{
    // Coordinates wrap modulo 64, also below zero: 130 reads 2, -70 reads 58, 1000 reads 40 and
    // -1000 reads 24.
    const int points[][3] = {{0, 0, 0}, {1, 2, 3}, {63, 63, 63}, {-1, 0, 5}, {64, 130, -70}, {1000, -1000, 77}};
    for (const auto& p : points) {
        const glm::vec3 c(p[0], p[1], p[2]);
        const glm::vec3& expected = utils::NoiseLattice::sample(p[0], p[1], p[2]);
        // Exact comparison is meant: on a lattice point the fraction is 0, so neighbouring samples
        // must have no weight at all.
        EXPECT_EQ(Ps::sampleNoiseLinear(lattice.view, c), expected) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(Ps::sampleNoiseCubic(lattice.view, c), expected) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(FuncNoiseMath, InterpolatesContinuouslyAcrossCells)
{
    // The base is itself a lattice point, so stepping 0.001 to either side lands in two different
    // cells. The values may differ by the slope over that gap, but not by a jump.
    const glm::vec3 base(10.0f, 20.0f, 30.0f);
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 below = base, above = base;
        below[axis] -= 1e-3f;
        above[axis] += 1e-3f;
        expectNear(
            Ps::sampleNoiseLinear(lattice.view, below), Ps::sampleNoiseLinear(lattice.view, above), 0.01f, "linear");
        expectNear(
            Ps::sampleNoiseCubic(lattice.view, below), Ps::sampleNoiseCubic(lattice.view, above), 0.01f, "cubic");
    }
    // Halfway along x the trilinear value is the mean of the two samples.
    const glm::vec3 mid = Ps::sampleNoiseLinear(lattice.view, glm::vec3(4.5f, 7.0f, 9.0f));
    expectNear(mid, 0.5f * (utils::NoiseLattice::sample(4, 7, 9) + utils::NoiseLattice::sample(5, 7, 9)), 1e-6f, "mid");
}

TEST(FuncNoiseMath, EvaluatesTheNoiseFunction)
{
    Ps::NoiseSettings raw; // range [-1, 1], no animation, not additive
    const glm::vec3 p(0.3f, -1.7f, 2.2f);
    for (bool cubic : {false, true}) {
        raw.cubic = cubic;
        // One smoothness length spans the 64 lattice cells: x = 0.3 with smoothness 5 is
        // coordinate 3.84.
        const glm::vec3 c = 64.0f * p / 5.0f;
        const glm::vec3 n = cubic ? Ps::sampleNoiseCubic(lattice.view, c) : Ps::sampleNoiseLinear(lattice.view, c);
        expectNear(Ps::evaluateNoise(lattice.view, raw, p, 5.0f, 1.0f, 0.0f), n, 1e-6f, "raw");
        // Periodic: one smoothness further along any axis gives the same value.
        for (int axis = 0; axis < 3; ++axis) {
            // Moving by 5 shifts the coordinate by 64, a full period. The shifted position rounds
            // differently, hence the wider tolerance below.
            glm::vec3 q = p;
            q[axis] += 5.0f;
            expectNear(Ps::evaluateNoise(lattice.view, raw, q, 5.0f, 1.0f, 0.0f), n, 1e-4f, "period");
        }
    }

    Ps::NoiseSettings ranged;
    ranged.rangeLow = glm::vec3(0, 10, -4);
    ranged.rangeHigh = glm::vec3(2, 20, 4);
    const glm::vec3 n = Ps::sampleNoiseLinear(lattice.view, 64.0f * p / 5.0f);
    // Each axis has its own range. A sample of 0 gives t = 0.5 and the middle of the ranges, (1,
    // 15, 0), which the scale of 3 turns into (3, 45, 0).
    const glm::vec3 t = (n + 1.0f) * 0.5f;
    expectNear(Ps::evaluateNoise(lattice.view, ranged, p, 5.0f, 3.0f, 0.0f),
        3.0f * (ranged.rangeLow * (1.0f - t) + ranged.rangeHigh * t), 1e-5f, "range");

    // Animated and additive: the output drifts with the animated point.
    Ps::NoiseSettings drifting;
    drifting.animation = glm::vec3(1, 0, 0);
    drifting.additive = true;
    const float time = 2.5f;
    // The animated point is used twice, to find the lattice coordinate and as the base that the
    // noise is added to.
    const glm::vec3 moved = p + glm::vec3(time, 0, 0);
    expectNear(Ps::evaluateNoise(lattice.view, drifting, p, 5.0f, 1.0f, time),
        moved + Ps::sampleNoiseLinear(lattice.view, 64.0f * moved / 5.0f), 1e-5f, "additive");
}

TEST(FuncNoiseMath, DegenerateCoordinatesStayInsideTheLattice)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    Ps::NoiseSettings raw;
    for (bool cubic : {false, true}) {
        raw.cubic = cubic;
        // A smoothness of 0 gives infinite or NaN coordinates: a meaningless but safe result.
        const glm::vec3 zero = Ps::evaluateNoise(lattice.view, raw, glm::vec3(1, 0, -1), 0.0f, 1.0f, 0.0f);
        EXPECT_TRUE(std::isnan(zero.x));
        // The result is ignored, since no particular value is expected; what matters is that
        // infinite coordinates do not index outside the lattice.
        Ps::evaluateNoise(lattice.view, raw, glm::vec3(inf, -inf, 0), 1.0f, 1.0f, 0.0f);
        // Coordinates beyond the int range wrap like any other.
        const glm::vec3 far = Ps::evaluateNoise(lattice.view, raw, glm::vec3(3e9f, -1e20f, 4e36f), 1.0f, 1.0f, 0.0f);
        // The largest coordinate, 64 x 4e36 = 2.56e38, still fits a float. The input is therefore
        // finite, and so must the result be.
        EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z));
    }
}
