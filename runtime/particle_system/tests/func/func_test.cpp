// The function families: first the math of each (areas, curves and paths, the force move, noise,
// rotations and vectors), then each family as an operation of an effect, the pure functions' table
// of cases, and last the records of every function of the operation table saved, loaded and
// measured.
//
// Sections and their suites:
//    1. Area math                           FuncAreaMath
//    2. Curve and path math                 FuncCurveMath, FuncPathMath
//    3. Force move math                     FuncForceMoveMath
//    4. Noise math                          FuncNoiseMath
//    5. Rotation and vector math            FuncRotationMath, FuncVectorMath
//    6. The area operation                  FuncArea
//    7. The curve and path operations       FuncCurves, FuncPath, FuncCurvesAndPath
//    8. The move operations                 FuncMove, FuncForceMove
//    9. The noise and random operations     FuncNoise3, FuncRandom
//   10. The rotation and vector operations  FuncRotationOps, FuncVectorOps
//   11. Pure functions from their records   FuncPure
//   12. Records of every function           FuncRecords

#include "particle_system/expression/func_expression.h"
#include "particle_system/func/area_mask.h"
#include "particle_system/func/force_integration.h"
#include "particle_system/func/func_curves.h"
#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_force_move.h"
#include "particle_system/func/func_join_vec.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_move.h"
#include "particle_system/func/func_path.h"
#include "particle_system/func/func_random_vec.h"
#include "particle_system/func/func_rot2vec.h"
#include "particle_system/func/func_rotate3.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/func/func_split_vec.h"
#include "particle_system/func/func_transfer3.h"
#include "particle_system/func/func_vec2rot.h"
#include "particle_system/func/noise_sampling.h"
#include "particle_system/func/path_segment.h"
#include "particle_system/func/rotation_math.h"
#include "particle_system/func/sampled_curve.h"
#include "particle_system/func/vector_math.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter_updater.h"
#include "particle_system/random_generator.h"
#include "particle_system/system.h"
#include "particle_system/testing/expect_near.h"
#include "particle_system/testing/func_harness.h"
#include "particle_system/testing/non_finite.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include "utils/geometry/noise_lattice.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// ---- Area math ----

namespace AreaMathTests {

// An area mask together with the running sums it picks from. The mask is given a pointer into
// `cumulative`, so the vector has to live as long as the mask is used; keep both in this one
// object and hand it around by reference.
struct Mask {
    std::vector<uint64_t> cumulative;
    Ps::AreaMask mask;

    // The row count is coverage.size() / columns in whole numbers, so the coverage must hold
    // complete rows and columns must not be 0: 12 cells with 4 columns make 3 rows. With the
    // default size each cell is then 40 / 4 by 30 / 3, that is 10 x 10 units.
    Mask(const std::vector<uint8_t>& coverage, uint32_t columns, glm::vec2 origin = {10, 20}, glm::vec2 size = {40, 30})
        : cumulative(coverage.size())
    {
        // The sums are filled in before the mask is built over them. Coverage {255, 85}
        // accumulates to {255, 340}, the last sum being the total.
        Ps::AreaMask::accumulate(coverage.data(), static_cast<uint32_t>(coverage.size()), cumulative.data());
        mask = Ps::AreaMask(origin, size, columns, static_cast<uint32_t>(coverage.size()) / columns, cumulative.data());
    }
};

// A sweep of evenly spaced selectors over [0, 1].
std::vector<int> pickCounts(const Ps::AreaMask& mask, int samples)
{
    std::vector<int> counts(mask.cellCount());
    for (int k = 0; k < samples; ++k) {
        // The selectors are the midpoints of equal slices, so neither 0 nor 1 is hit and no
        // selector lands on the border of two equally likely cells. With 1200 samples and 12 equal
        // cells, each cell spans 100 whole slices.
        ++counts[mask.pickCell((k + 0.5f) / samples)];
    }
    return counts;
}

TEST(FuncAreaMath, PicksCellsByCoverage)
{
    // 4 x 3 cells over 40 x 30 scene units at (10, 20).
    const Mask single({0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}, 4);
    // With a single painted cell each selector has to end there, including those outside [0, 1]
    // and NaN. A pick that trusted its input could run off either end of the 12 sums.
    for (float s : {0.0f, 0.3f, 1.0f, -5.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(single.mask.pickCell(s), 6u) << s;
    }
    // The sums are 0, 0, 4 and so on up to 11 at cell 9. Selector 0 has to skip the two unpainted
    // cells in front, and selector 1 must stop at cell 9 rather than run on into the unpainted
    // ones behind it.
    const Mask spread({0, 0, 4, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 4);
    EXPECT_EQ(spread.mask.pickCell(0.0f), 2u);
    EXPECT_EQ(spread.mask.pickCell(1.0f), 9u);
    EXPECT_EQ(spread.mask.total(), 11u);

    // The total is 340, so 3400 samples give ten per unit of coverage: about 2550 for the first
    // cell and 850 for the second, a ratio of 3.
    const Mask twoCells({255, 85}, 2);
    const std::vector<int> counts = pickCounts(twoCells.mask, 3400);
    EXPECT_NEAR(static_cast<double>(counts[0]) / counts[1], 3.0, 0.05);
}

TEST(FuncAreaMath, PlacesPointsInsideThePickedCell)
{
    const Mask mask({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4);
    // Cell 6 is column 2, row 1: x in [30, 40), y in [30, 40).
    EXPECT_EQ(mask.mask.pointInCell(6, 0.0f, 0.0f), glm::vec2(30, 30));
    // The first offset runs down the cell and the second across it: y = 30 + 0.5 x 10 = 35 and x =
    // 30 + 0.25 x 10 = 32.5. Two different offsets are needed to tell the axes apart.
    EXPECT_EQ(mask.mask.pointInCell(6, 0.5f, 0.25f), glm::vec2(32.5f, 35));
    const glm::vec2 corner = mask.mask.pointInCell(6, 0.999f, 0.999f);
    EXPECT_LT(corner.x, 40.0f);
    EXPECT_LT(corner.y, 40.0f);
    // Cell 11 is column 11 % 4 = 3 and row 11 / 4 = 2, so its corner is (10 + 3 x 10, 20 + 2 x
    // 10).
    EXPECT_EQ(mask.mask.pointInCell(11, 0.0f, 0.0f), glm::vec2(40, 40));
}

TEST(FuncAreaMath, EmptyAndHugeMasksStayInside)
{
    // Nothing painted: every cell is as likely as any other, and no pick falls outside.
    const Mask empty(std::vector<uint8_t>(12, 0), 4);
    for (float s : {0.0f, 0.5f, 0.99f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_LT(empty.mask.pickCell(s), 12u) << s;
    }
    const std::vector<int> counts = pickCounts(empty.mask, 1200);
    for (int c : counts) {
        EXPECT_EQ(c, 100);
    }

    // Running sums past 32 bits keep their order (as the last cells of a mask over 16.8 million
    // cells would have them); in 32 bits the last two would wrap to 0.
    const uint64_t sums[] = {(1ull << 32) - 10, 2ull << 32, 3ull << 32};
    // Three cells of nearly equal weight, with borders close to 1/3 and 2/3. The selector 0.33
    // scales to 0.99 x 2^32 and is still in cell 0, while 0.34 scales to 1.02 x 2^32 and falls in
    // cell 1. Likewise 0.66 and 0.67 lie on the two sides of 2 x 2^32.
    const Ps::AreaMask huge(glm::vec2(0), glm::vec2(3, 1), 3, 1, sums);
    EXPECT_EQ(huge.total(), 3ull << 32);
    EXPECT_EQ(huge.pickCell(0.0f), 0u);
    EXPECT_EQ(huge.pickCell(0.33f), 0u);
    EXPECT_EQ(huge.pickCell(0.34f), 1u);
    EXPECT_EQ(huge.pickCell(0.66f), 1u);
    EXPECT_EQ(huge.pickCell(0.67f), 2u);
    EXPECT_EQ(huge.pickCell(1.0f), 2u);
}

} // namespace AreaMathTests

// ---- Curve and path math ----

namespace CurvePathMathTests {

using PsTest::Infinity;
using PsTest::QuietNaN;

// Sample i has the value i. Spread over a row from 0 to 1, the curve is therefore 10 times x,
// which makes the expected values easy to read off.
const std::vector<float> rampSamples = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Wraps rows in a curve without copying them: the curve points into `rows`, and each row points on
// to its own samples, so both must outlive the curve. `rows` must not be empty, since the first
// and the last row give the time range.
Ps::SampledCurve curveOf(const std::vector<Ps::SampleRow>& rows, bool left = false, bool right = false)
{
    Ps::SampledCurve c;
    c.timeStart = rows.front().start;
    c.timeEnd = rows.back().end;
    c.leftLooped = left;
    c.rightLooped = right;
    c.rowCount = static_cast<uint32_t>(rows.size());
    c.rows = rows.data();
    return c;
}

TEST(FuncCurveMath, EvaluatesTheSampledRows)
{
    const std::vector<Ps::SampleRow> oneRow = {{0.0f, 1.0f, 11, rampSamples.data()}};
    // Samples are spaced evenly within their row. The three values of `b` cover 1 to 3, one per
    // unit of time: x = 1.5 is halfway from 1 to 3 and gives 2, x = 2.5 is halfway from 3 to 5 and
    // gives 4.
    const std::vector<float> a = {0, 1}, b = {1, 3, 5};
    const std::vector<Ps::SampleRow> twoRows = {{0.0f, 1.0f, 2, a.data()}, {1.0f, 3.0f, 3, b.data()}};
    // A side that is not looped holds its end value, so 7 gives 10 and -0.5 gives 0. A looped side
    // wraps by whole lengths of the curve: 3.5 becomes 0.5 and gives 5, -0.25 becomes 0.75 and
    // gives 7.5, -2.75 becomes 0.25 and gives 2.5. Each side has its own flag, so looping one
    // leaves the other clamped.
    struct Case {
        const std::vector<Ps::SampleRow>* rows;
        bool left, right;
        float x, expected;
    } cases[] = {
        {&oneRow, false, false, 0.25f, 2.5f},
        {&oneRow, false, false, 0.0f, 0.0f},
        {&oneRow, false, false, -0.5f, 0.0f},
        {&oneRow, false, false, -1e30f, 0.0f},
        {&oneRow, false, false, 1.0f, 10.0f},
        {&oneRow, false, false, 7.0f, 10.0f},
        {&oneRow, false, true, 1.25f, 2.5f},
        {&oneRow, false, true, 3.5f, 5.0f},
        {&oneRow, true, false, -0.25f, 7.5f},
        {&oneRow, true, false, -2.75f, 2.5f},
        {&oneRow, true, true, 1.25f, 2.5f},
        {&twoRows, false, false, 0.5f, 0.5f},
        {&twoRows, false, false, 1.0f, 1.0f},
        {&twoRows, false, false, 1.5f, 2.0f},
        {&twoRows, false, false, 2.5f, 4.0f},
        {&twoRows, false, false, 3.0f, 5.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Ps::evaluateSampledCurve(curveOf(*c.rows, c.left, c.right), c.x), c.expected, 1e-5f)
            << "x " << c.x << " left " << c.left << " right " << c.right;
    }
}

TEST(FuncCurveMath, NeverReadsPastTheLastRow)
{
    // The last row ends just below the curve's end, as rounding of start plus duration can leave it.
    const std::vector<float> values = {0, 1}, tail = {2, 4};
    // 0.99999994 is the largest float below 1. With the curve's end set to 1, the time 1 lies
    // inside the curve but in no row, so a search for the row has to stop at the last one and take
    // its final sample, 4.
    const std::vector<Ps::SampleRow> rows = {{0.0f, 0.5f, 2, values.data()}, {0.5f, 0.99999994f, 2, tail.data()}};
    Ps::SampledCurve c = curveOf(rows);
    c.timeEnd = 1.0f;
    EXPECT_EQ(Ps::evaluateSampledCurve(c, 1.0f), 4.0f);
    // NaN fails each ordered comparison, so neither clamping nor the row search can be relied on
    // to stop it. The last sample is the agreed result, for NaN with and without looping and for
    // the infinities when looped.
    EXPECT_EQ(Ps::evaluateSampledCurve(c, QuietNaN), 4.0f);
    c.rightLooped = c.leftLooped = true;
    EXPECT_EQ(Ps::evaluateSampledCurve(c, QuietNaN), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(c, Infinity), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(c, -Infinity), 4.0f);

    // Degenerate records the writer does not produce stay inside their tables too.
    EXPECT_EQ(Ps::evaluateSampledCurve(Ps::SampledCurve(), 0.5f), 0.0f);
    // A row without duration would divide by 0 when the time is turned into a sample position, and
    // a looped curve without length has no period to wrap by. Both cases give the row's last
    // sample.
    const std::vector<Ps::SampleRow> flat = {{2.0f, 2.0f, 2, tail.data()}};
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(flat), 2.0f), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(flat, true, true), 5.0f), 4.0f);
    // With a count of one there is no second sample to blend with. The result is 2, the first
    // value of `tail`; the 4 behind it does not belong to the row.
    const std::vector<Ps::SampleRow> single = {{0.0f, 1.0f, 1, tail.data()}};
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(single), 0.5f), 2.0f);
    // The position is counted in samples, not in time, and is clamped to 0 and 10 for eleven
    // samples.
    EXPECT_EQ(Ps::interpolateSamples(rampSamples.data(), 11, -3.0f), 0.0f);
    EXPECT_EQ(Ps::interpolateSamples(rampSamples.data(), 11, 12.0f), 10.0f);
}

// One path segment together with the storage it points into. Both arrays hold one entry more than
// the path has points: buildPathDirections fills that last slot too, so sampling at the end can
// read a following entry. The value -99 marks slots that were not filled.
struct Path2 {
    std::vector<glm::vec2> points, directions;
    Ps::PathSegment<glm::vec2> segment;

    Path2(std::vector<glm::vec2> pts, float start = 0.0f, float end = 1.0f)
        : points(std::move(pts))
    {
        // Counted before the extra slot is added, as the segment's count covers the real points
        // alone. The slot is also added before data() is taken below, because growing the vector
        // can move its storage.
        const auto n = static_cast<uint32_t>(points.size());
        points.push_back(glm::vec2(-99.0f));
        directions.resize(n + 1, glm::vec2(-99.0f));
        segment = {start, end, n, points.data(), directions.data()};
        Ps::buildPathDirections(segment);
    }
};

TEST(FuncPathMath, SamplesPointAndDirection)
{
    // Three points make two intervals, so u = 0.25 is position 0.5 between the points. The
    // directions are blended like the points: halfway between (1, 0) and (0, 1) gives (0.5, 0.5),
    // which is not renormalised. At u = 0.5 the middle point already has the direction of the
    // interval that leaves it.
    const Path2 path({{0, 0}, {1, 0}, {1, 1}});
    struct Case {
        float u;
        glm::vec2 position, direction;
    } cases[] = {
        {0.25f, {0.5f, 0.0f}, {0.5f, 0.5f}},
        {0.5f, {1.0f, 0.0f}, {0.0f, 1.0f}},
        {0.75f, {1.0f, 0.5f}, {0.0f, 1.0f}},
        {1.0f, {1.0f, 1.0f}, {0.0f, 1.0f}},
        {3.0f, {1.0f, 1.0f}, {0.0f, 1.0f}},
        {0.0f, {0.0f, 0.0f}, {1.0f, 0.0f}},
        {-2.0f, {0.0f, 0.0f}, {1.0f, 0.0f}},
        {QuietNaN, {1.0f, 1.0f}, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        glm::vec2 p, d;
        Ps::evaluatePath(&path.segment, 1, c.u, p, d);
        EXPECT_NEAR(p.x, c.position.x, 1e-6f) << c.u;
        EXPECT_NEAR(p.y, c.position.y, 1e-6f) << c.u;
        EXPECT_NEAR(d.x, c.direction.x, 1e-6f) << c.u;
        EXPECT_NEAR(d.y, c.direction.y, 1e-6f) << c.u;
    }
}

TEST(FuncPathMath, FindsTheSegmentAndClampsToTheLast)
{
    // The second segment ends below 1, as accumulated lengths can round.
    Path2 first({{0, 0}, {2, 0}}, 0.0f, 0.5f);
    // A border shared by two segments belongs to the earlier one: u = 0.5 gives the direction (1,
    // 0) of the first, not (0, 1). u = 1 lies past both ends and takes the end of the last
    // segment.
    Path2 second({{2, 0}, {2, 2}}, 0.5f, 0.99999f);
    const Ps::PathSegment<glm::vec2> segments[] = {first.segment, second.segment};
    struct Case {
        float u;
        glm::vec2 position, direction;
    } cases[] = {
        {0.25f, {1.0f, 0.0f}, {1.0f, 0.0f}},
        {0.5f, {2.0f, 0.0f}, {1.0f, 0.0f}},
        {0.75f, {2.0f, 1.0f}, {0.0f, 1.0f}},
        {1.0f, {2.0f, 2.0f}, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        glm::vec2 p, d;
        Ps::evaluatePath(segments, 2, c.u, p, d);
        // The tolerance is wider here because the second segment is slightly shorter than half: at
        // u = 0.75 the height is 2 x 0.25 / 0.49999, about 1.00002.
        EXPECT_NEAR(p.x, c.position.x, 1e-4f) << c.u;
        EXPECT_NEAR(p.y, c.position.y, 1e-4f) << c.u;
        EXPECT_EQ(d, c.direction) << c.u;
    }
    // Both outputs start at 7, so the zeros below show that a path without segments writes them
    // rather than leaving them as they were.
    glm::vec2 p(7.0f), d(7.0f);
    Ps::evaluatePath<glm::vec2>(nullptr, 0, 0.5f, p, d);
    EXPECT_EQ(p, glm::vec2(0.0f));
    EXPECT_EQ(d, glm::vec2(0.0f));
}

TEST(FuncPathMath, RepeatedPointsKeepADirection)
{
    // A repeated point has no step of its own to take a direction from. At the start, index 0
    // takes the first real step, (1, 0). Later on, index 2 keeps the direction that led to it, and
    // its twin at index 3 takes the step that leaves, (0, 1). The last point and the extra slot
    // carry (0, 1) on.
    const Path2 repeated({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 3}});
    const std::vector<glm::vec2> expected = {{1, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}};
    for (size_t j = 0; j < expected.size(); ++j) {
        EXPECT_EQ(repeated.directions[j], expected[j]) << j;
    }
    // The extra slot now repeats the last point in place of the -99 it was created with.
    EXPECT_EQ(repeated.points[5], glm::vec2(1, 3));

    // Where no two points differ there is no direction at all. The result is then zero, not the
    // NaN that normalising a zero step would give.
    const Path2 still({{4, 4}, {4, 4}, {4, 4}});
    const Path2 single({{4, 4}});
    for (const Path2* path : {&still, &single}) {
        glm::vec2 p, d;
        Ps::evaluatePath(&path->segment, 1, 0.3f, p, d);
        EXPECT_EQ(p, glm::vec2(4, 4));
        EXPECT_EQ(d, glm::vec2(0, 0));
    }
}

} // namespace CurvePathMathTests

// ---- Force move math ----

namespace ForceMoveMathTests {

using PsTest::Infinity;
using PsTest::QuietNaN;

bool finite(const glm::vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

TEST(FuncForceMoveMath, IntegratesForcesVelocityFirst)
{
    // In the second case the velocity becomes -10 x 0.1 = -1 first, and that new velocity moves
    // the point by -0.1; moving first would leave the point at 0. In the last case drag raises the
    // velocity by 0.2 x 10 = 2, and the point then moves 2 x 0.002 = 0.004.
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
        // Position and velocity are changed in place, which is why each case works on its own
        // copies.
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
        // The rate here is 100, so one undivided step of 0.016 would add 1.6 times the gap and
        // jump from 0 to 16, past the target of 10. The frame has to be cut into shorter steps to
        // stay below it.
        Ps::integrateForceMove(p, v, glm::vec2(0), glm::vec2(10, 0), 1000.0f, 0.016f);
        EXPECT_GT(v.x, previous) << frame;
        EXPECT_LE(v.x, 10.0f) << frame;
        EXPECT_EQ(v.y, 0.0f);
        previous = v.x;
    }
    // With a rate proportional to the gap, the gap shrinks about as 1 / (0.1 + 10 t). After 200 x
    // 0.016 = 3.2 units of time it is near 0.031: inside the tolerance, yet still open, so the
    // velocity can keep rising in each of the 200 frames.
    EXPECT_NEAR(v.x, 10.0f, 0.05f);
    // One frame: sub-steps of 0.002, 0.0025, 0.003125 and 0.00390625 raise the velocity to 2, 3.6,
    // 4.88 and 5.904; the rest of the frame (rate x rest below 0.2) takes it to 6.6537.
    glm::vec2 p1(0), v1(0);
    // The rate is drag x gap / 100: gaps of 10, 8, 6.4 and 5.12 give 100, 80, 64 and 51.2. A
    // sub-step lasts 0.2 / rate and so closes a fifth of the gap. The four take 0.01153125 in all;
    // the remaining 0.00446875 x 40.96 = 0.183 of the last gap, 4.096, adds the final 0.7497.
    Ps::integrateForceMove(p1, v1, glm::vec2(0), glm::vec2(10, 0), 1000.0f, 0.016f);
    EXPECT_NEAR(v1.x, 6.6537f, 1e-3f);
}

TEST(FuncForceMoveMath, ExtremeInputsEndAndStayBounded)
{
    // Forces balance where drag x speed squared / 100 equals 10: for a drag of 1e12 that is a
    // speed of about 3.2e-5, well inside the tolerance. Near 1e8 floats are 8 apart, so a fifth of
    // the gap of 8, or 1.6, rounds away and a plain sub-step would change nothing. In the case
    // with the target 1e30 the squared length overflows to infinity, and with it the rate.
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
        // For the cases marked false, nothing is asked of the numbers. They pass when the call
        // returns, which a loop over sub-steps could miss if an infinite time or velocity kept it
        // from reaching the end of the step.
        if (c.finiteResult) {
            EXPECT_TRUE(finite(p) && finite(v)) << c.drag << " " << c.dt;
            EXPECT_NEAR(v.x, c.expectedVelocity.x, c.tolerance) << c.drag << " " << c.dt;
            EXPECT_NEAR(v.y, c.expectedVelocity.y, c.tolerance) << c.drag << " " << c.dt;
        }
    }
}

} // namespace ForceMoveMathTests

// ---- Noise math ----

namespace NoiseMathTests {

using PsTest::expectNear;

// Gives the math functions the same table that utils::NoiseLattice::sample reads, so results can
// be compared with it directly. The view holds a pointer to the table, not a copy.
struct Lattice {
    Lattice() { view.slabs = utils::NoiseLattice::slabs(); }
    Ps::NoiseLattice view;
};

// Built during static initialisation, before any test runs, and shared by the tests below; it is
// const because none of them may change it for the others.
const Lattice lattice;

TEST(FuncNoiseMath, CatmullRomPassesThroughItsInnerPoints)
{
    // The parameter runs from the second point to the third: 0 gives 1 and 1 gives 2, whatever the
    // outer points 3 and 7 are. Those outer points shape the curve in between.
    EXPECT_EQ(Ps::catmullRom(3, 1, 2, 7, 0), 1.0f);
    EXPECT_EQ(Ps::catmullRom(3, 1, 2, 7, 1), 2.0f);
    EXPECT_EQ(Ps::catmullRom(0, 1, 2, 3, 0.25f), 1.25f); // a straight line stays straight
}

TEST(FuncNoiseMath, LatticePointsGiveTheLatticeSample)
{
    // Each axis repeats after 64 points, for negative coordinates too: 64 is 0, 130 is 2, -70 is
    // 58, 1000 is 40 and -1000 is 24. On a lattice point the neighbours have no weight, so both
    // ways of sampling can be compared exactly.
    const int points[][3] = {{0, 0, 0}, {1, 2, 3}, {63, 63, 63}, {-1, 0, 5}, {64, 130, -70}, {1000, -1000, 77}};
    for (const auto& p : points) {
        const glm::vec3 c(p[0], p[1], p[2]);
        const glm::vec3& expected = utils::NoiseLattice::sample(p[0], p[1], p[2]);
        EXPECT_EQ(Ps::sampleNoiseLinear(lattice.view, c), expected) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(Ps::sampleNoiseCubic(lattice.view, c), expected) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(FuncNoiseMath, InterpolatesContinuouslyAcrossCells)
{
    const glm::vec3 base(10.0f, 20.0f, 30.0f);
    // The base is a lattice point, so a small step down and a small step up land in different
    // cells along the axis. If one cell picked the wrong neighbours, the two values would differ
    // by far more than the distance of 0.002 allows.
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
        // A position becomes a lattice coordinate by 64 / smoothness: with smoothness 5, x = 0.3
        // lies at 3.84. The coordinates are fractional on each axis, so linear and cubic sampling
        // are really exercised and not just the lattice points.
        const glm::vec3 c = 64.0f * p / 5.0f;
        const glm::vec3 n = cubic ? Ps::sampleNoiseCubic(lattice.view, c) : Ps::sampleNoiseLinear(lattice.view, c);
        expectNear(Ps::evaluateNoise(lattice.view, raw, p, 5.0f, 1.0f, 0.0f), n, 1e-6f, "raw");
        // Periodic: one smoothness further along any axis gives the same value.
        for (int axis = 0; axis < 3; ++axis) {
            // Adding 5 moves the lattice coordinate by 64 x 5 / 5 = 64, one full period. The
            // tolerance is wider than above because the shifted coordinate is rounded differently.
            glm::vec3 q = p;
            q[axis] += 5.0f;
            expectNear(Ps::evaluateNoise(lattice.view, raw, q, 5.0f, 1.0f, 0.0f), n, 1e-4f, "period");
        }
    }

    Ps::NoiseSettings ranged;
    ranged.rangeLow = glm::vec3(0, 10, -4);
    ranged.rangeHigh = glm::vec3(2, 20, 4);
    const glm::vec3 n = Ps::sampleNoiseLinear(lattice.view, 64.0f * p / 5.0f);
    // Maps noise from [-1, 1] to [0, 1], which then blends from the low to the high end per axis.
    // Noise of 0 gives t = 0.5, so y would be 15, and the amplitude of 3 scales that to 45: it
    // multiplies the ranged value, not the raw noise.
    const glm::vec3 t = (n + 1.0f) * 0.5f;
    expectNear(Ps::evaluateNoise(lattice.view, ranged, p, 5.0f, 3.0f, 0.0f),
        3.0f * (ranged.rangeLow * (1.0f - t) + ranged.rangeHigh * t), 1e-5f, "range");

    // Animated and additive: the output drifts with the animated point.
    Ps::NoiseSettings drifting;
    drifting.animation = glm::vec3(1, 0, 0);
    drifting.additive = true;
    const float time = 2.5f;
    // The animation shifts the point by its speed times the time, here to (2.8, -1.7, 2.2).
    // Additive output adds the noise to this shifted point, not to `p`; adding it to `p` would
    // miss x by 2.5.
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
        // The result is not looked at. What counts is that infinite coordinates, which have no
        // cell, do not lead to a read outside the table.
        Ps::evaluateNoise(lattice.view, raw, glm::vec3(inf, -inf, 0), 1.0f, 1.0f, 0.0f);
        // Coordinates beyond the int range wrap like any other.
        const glm::vec3 far = Ps::evaluateNoise(lattice.view, raw, glm::vec3(3e9f, -1e20f, 4e36f), 1.0f, 1.0f, 0.0f);
        // 3e9 x 64 is 1.92e11, far past what an int holds, so the wrap has to happen before the
        // conversion. The largest, 4e36 x 64 = 2.56e38, is still a finite float, and that is why
        // finite results can be demanded here.
        EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z));
    }
}

} // namespace NoiseMathTests

// ---- Rotation and vector math ----

namespace RotationMathTests {

// Compares component by component in the order x, y, z, w. Since -q turns exactly as q does but
// has other components, the functions are held to one sign and not just to the same turn.
void expectQuat(const glm::quat& q, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(q.x, x, 1e-6f) << what;
    EXPECT_NEAR(q.y, y, 1e-6f) << what;
    EXPECT_NEAR(q.z, z, 1e-6f) << what;
    EXPECT_NEAR(q.w, w, 1e-6f) << what;
}

void expectVec(const glm::vec3& v, const glm::vec3& expected, float tolerance, const char* what)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(v[c], expected[c], tolerance) << what << " component " << c;
    }
}

TEST(FuncRotationMath, BuildsRotations)
{
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(0, 0, 2), 90.0f), 0, 0, 0.7071068f, 0.7071068f, "axis angle");
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(1, 0, 0), 0.0f), 0, 0, 0, 1, "no angle");
    // An axis without length (zero, or so short its square underflows) turns nothing.
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(0, 0, 0), 90.0f), 0, 0, 0, 1, "zero axis");
    // The length would be the root of 1e-60, which a float cannot hold and rounds to 0. Dividing
    // by it would give infinities, so this axis has to be treated like the zero axis above.
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(1e-30f, 0, 0), 90.0f), 0, 0, 0, 1, "underflowing axis");
    expectQuat(Ps::rotationFromAxes(Ps::EnumRotationFromAxesType::XY, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)), 0, 0, 0,
        1, "identity frame");
    expectQuat(Ps::rotationFromAxes(Ps::EnumRotationFromAxesType::XY, glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)), 0, 0,
        0.7071068f, 0.7071068f, "quarter turn");
}

TEST(FuncRotationMath, EveryAxesTypeBuildsTheNamedFrame)
{
    // `second` is not perpendicular to `first`, their dot product being -0.3 + 0.8 - 1.0 = -0.5,
    // and neither has unit length. A frame therefore cannot take both as they are: `first` keeps
    // its direction, and `second` gives up the part that runs along it.
    const glm::vec3 first(1, 2, -0.5f), second(-0.3f, 0.4f, 2.0f);
    const glm::vec3 a = glm::normalize(first);
    // For each type: which axis takes `first` and which must lean towards `second`.
    const struct {
        Ps::EnumRotationFromAxesType type;
        int firstAxis, secondAxis;
    } cases[] = {
        {Ps::EnumRotationFromAxesType::XY, 0, 1},
        {Ps::EnumRotationFromAxesType::XZ, 0, 2},
        {Ps::EnumRotationFromAxesType::YX, 1, 0},
        {Ps::EnumRotationFromAxesType::YZ, 1, 2},
        {Ps::EnumRotationFromAxesType::ZX, 2, 0},
        {Ps::EnumRotationFromAxesType::ZY, 2, 1},
    };
    for (const auto& c : cases) {
        glm::vec3 axes[3];
        const glm::quat q = Ps::rotationFromAxes(c.type, first, second);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        Ps::axesOfRotation(q, axes[0], axes[1], axes[2]);
        expectVec(axes[c.firstAxis], a, 1e-5f, "first axis");
        // The second axis need not equal `second`, just point to its side. This catches a frame
        // whose axis is flipped, which the unit length and the plane check would both let through.
        EXPECT_GT(glm::dot(axes[c.secondAxis], second), 0.0f);
        // The three indices 0, 1 and 2 add up to 3, so the remaining axis follows from the other
        // two: ZX leaves 3 - 2 - 0 = 1, the y axis.
        const int third = 3 - c.firstAxis - c.secondAxis;
        EXPECT_NEAR(glm::dot(axes[third], second), 0.0f, 1e-5f); // second lies in the plane of the two
        // x cross y must give z for each of the six types. Types such as YX and XZ name their axes
        // against the cyclic order, so building the third axis with the same cross product order
        // as for XY would yield a mirrored frame, which is no rotation.
        expectVec(glm::cross(axes[0], axes[1]), axes[2], 1e-5f, "right-handed");
    }
}

TEST(FuncRotationMath, TakesRotationsApartAndApplies)
{
    glm::vec3 x, y, z;
    // glm takes w first, so this is the identity. Its axes come out without rounding, which is why
    // they are compared with EXPECT_EQ here and within a tolerance for the quarter turn below.
    Ps::axesOfRotation(glm::quat(1, 0, 0, 0), x, y, z);
    EXPECT_EQ(x, glm::vec3(1, 0, 0));
    EXPECT_EQ(y, glm::vec3(0, 1, 0));
    EXPECT_EQ(z, glm::vec3(0, 0, 1));

    const glm::quat quarter = Ps::rotationFromAxisAngle(glm::vec3(0, 0, 1), 90.0f);
    Ps::axesOfRotation(quarter, x, y, z);
    expectVec(x, glm::vec3(0, 1, 0), 1e-6f, "x of quarter");
    expectVec(y, glm::vec3(-1, 0, 0), 1e-6f, "y of quarter");
    // The third argument is turned and the first added afterwards: (2, 0, 0) turns into (0, 2, 0),
    // and adding (1, 1, 1) gives (1, 3, 1). Swapping the two would give (-1, 1, 1) + (2, 0, 0) =
    // (1, 1, 1).
    expectVec(
        Ps::transferPoint(glm::vec3(1, 1, 1), quarter, glm::vec3(2, 0, 0)), glm::vec3(1, 3, 1), 1e-6f, "transfer");

    // Angles are in degrees, measured from the x axis and positive towards y. The pair of 1e-39
    // points to -45 degrees, but it is shorter than the smallest normal float and is treated as
    // having no direction, like the zero vector.
    const struct {
        glm::vec2 v;
        float degrees;
    } angles[] = {{{0, -1}, -90.0f}, {{0, 0}, 0.0f}, {{1e-39f, -1e-39f}, 0.0f}, {{-1, 0}, 180.0f}, {{1, 1}, 45.0f}};
    for (const auto& c : angles) {
        EXPECT_NEAR(Ps::angleOfVector(c.v), c.degrees, 1e-4f) << c.v.x << " " << c.v.y;
    }
    const glm::vec2 back = Ps::vectorFromAngle(180.0f, 2.0f);
    EXPECT_NEAR(back.x, -2.0f, 1e-6f);
    // Half a turn does not have an exact float value in radians, so its sine is a tiny number
    // rather than 0; hence the tolerance.
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);
}

TEST(FuncVectorMath, TransformsByTheStoredMatrix)
{
    const glm::vec2 p(1.5f, -2.0f);
    EXPECT_EQ(Ps::transformPoint(glm::mat3(1.0f), p), p);
    glm::mat3 shift(1.0f);
    // glm indexes matrices by column, so this sets the third column, the shift: (1.5 + 3, -2 + 4)
    // = (4.5, 2). Setting a row instead would leave the point where it was.
    shift[2] = glm::vec3(3, 4, 1);
    EXPECT_EQ(Ps::transformPoint(shift, p), glm::vec2(4.5f, 2.0f));
    // The third row does not count.
    glm::mat3 m(glm::vec3(0, 1, 7), glm::vec3(-2, 0, 8), glm::vec3(5, 6, 9));
    // x = 0 x 1 - 2 x 1 + 5 = 3 and y = 1 x 1 + 0 x 1 + 6 = 7. The third row would give 7 + 8 + 9
    // = 24; a division by it, as in a projection, would change both.
    EXPECT_EQ(Ps::transformPoint(m, glm::vec2(1, 1)), glm::vec2(3, 7));
}

} // namespace RotationMathTests

// ---- The area operation ----

namespace AreaOpTests {

using namespace PsTest;

// A 4 x 3 mask over 40 x 30 scene units at (10, 20); the selector is a random draw per step.
FuncRun areaRun(std::vector<uint8_t> coverage)
{
    // The chain lists the random draw before the area, which reads it through the link to
    // operation 0. In the opposite order the area would pick with the selector of the step before.
    return FuncRun(
        {op::random(0.0f, 1.0f), op::area({0}).at(10, 20).size(40, 30).mask(4, 3, std::move(coverage))}, {0, 1});
}

TEST(FuncArea, PointsFallInPaintedCells)
{
    // Only cell 6 (column 2, row 1: x in [30, 40), y in [30, 40)) is painted.
    FuncRun single = areaRun({0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        single.running.step(0.01f);
        const glm::vec2 p = single.value<glm::vec2>(1);
        EXPECT_TRUE(p.x >= 30 && p.x < 40 && p.y >= 30 && p.y < 40) << p.x << " " << p.y;
    }

    // Two painted cells at 255 and 85: the first is picked about three times as often.
    FuncRun two = areaRun({255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 85});
    int first = 0, second = 0;
    for (int i = 0; i < 4000; ++i) {
        two.running.step(0.01f);
        const glm::vec2 p = two.value<glm::vec2>(1);
        // Each comparison adds 0 or 1. Cell 0 covers x in [10, 20) and y in [20, 30), cell 11
        // covers x in [40, 50) and y in [40, 50); a point anywhere else adds to neither count, and
        // the sum of 4000 below would fail.
        first += p.x < 20 && p.y < 30;
        second += p.x >= 40 && p.y >= 40;
    }
    EXPECT_EQ(first + second, 4000);
    // Of 4000 draws about 3000 should hit the first cell, with a spread of about 27. That moves
    // the ratio by about 0.11, so 0.35 leaves room for roughly three such deviations.
    EXPECT_NEAR(static_cast<double>(first) / second, 3.0, 0.35);
}

TEST(FuncArea, UnpaintedMaskStaysInside)
{
    FuncRun empty = areaRun(std::vector<uint8_t>(12, 0));
    for (int i = 0; i < 200; ++i) {
        empty.running.step(0.01f);
        const glm::vec2 p = empty.value<glm::vec2>(1);
        EXPECT_TRUE(p.x >= 10 && p.x < 50 && p.y >= 20 && p.y < 50) << p.x << " " << p.y;
    }
}

TEST(FuncArea, DamagedMasksAreRefused)
{
    // Building the FuncRun loads the record, so a refused mask shows up as an exception from this
    // call. The unchanged mask is loaded first, which ties the later failures to the one value
    // changed in each copy.
    const auto loads = [](const op::Area& area) { return FuncRun({op::constant(0.5f), area}); };
    const op::Area good = op::area({0}).at(0, 0).size(4, 4).mask(2, 2, {1, 2, 3, 4});
    EXPECT_NO_THROW(loads(good));
    op::Area shortBlob = good;
    // Two by two cells need exactly 4 bytes. Both a shorter and a longer length are refused, so
    // the byte count has to match the cell count and not merely cover it.
    shortBlob.blobLength_ = 3;
    EXPECT_THROW(loads(shortBlob), Sl::CorruptedDataException);
    op::Area longBlob = good;
    longBlob.blobLength_ = 5;
    EXPECT_THROW(loads(longBlob), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::area({0}).size(4, 4).mask(0, 2, {})), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::area({0}).size(4, 4).mask(2, 0, {})), Sl::CorruptedDataException);
    op::Area hugeBlob = good;
    // 65535 x 65535 is 4,294,836,225 cells, a count that still fits in 32 bits, so no overflow
    // reveals it. The mask is given no coverage bytes to go with it, and the load has to end in an
    // exception.
    hugeBlob.mask(65535, 65535, {});
    EXPECT_THROW(loads(hugeBlob), Sl::Exception);
}

TEST(FuncArea, DrawsTheRowOffsetFirst)
{
    // One painted cell, column 2 and row 1 of a 4 x 3 mask over 40 x 30 units at (10, 20).
    FuncRun run({op::constant(0.5f),
        op::area({0}).at(10, 20).size(40, 30).mask(4, 3, {0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0})});
    for (int round = 0; round < 20; ++round) {
        // A copy of the emitter's generator, so drawing from it leaves the emitter's own
        // untouched. The area then draws the same two numbers; its selector is a constant and uses
        // none.
        Ps::RandomGenerator ahead = run.emitter().randomGenerator();
        const float u1 = ahead.drawFloat();
        const float u2 = ahead.drawFloat();
        // The first draw places the point in y and the second in x. Exchanging the two draws would
        // still give points inside the cell, so this order shows up in no other test of the area;
        // it decides which points a given generator state produces.
        expectNear(run.evaluated<glm::vec2>(1), glm::vec2(30.0f + u2 * 10.0f, 30.0f + u1 * 10.0f), 1e-4f);
    }
}

} // namespace AreaOpTests

// ---- The curve and path operations ----

namespace CurvePathOpTests {

using namespace PsTest;

const op::Curve ramp{{{0.0f, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}};

// Works on a copy, so `ramp` stays unlooped for the other tests.
op::Curve looped(bool left, bool right)
{
    op::Curve c = ramp;
    c.leftLooped = left;
    c.rightLooped = right;
    return c;
}

TEST(FuncCurves, EvaluatesStoredRowsThroughTheInput)
{
    const struct {
        op::Curve curve;
        float x, expected;
    } cases[] = {
        {ramp, 0.25f, 2.5f},
        {ramp, -3.0f, 0.0f},
        {ramp, 4.0f, 10.0f},
        {looped(false, true), 1.25f, 2.5f},
        {looped(true, false), -0.25f, 7.5f},
        {ramp, std::numeric_limits<float>::quiet_NaN(), 10.0f},
    };
    for (const auto& c : cases) {
        // The same curve as in the math tests, now held in a record and fed through a link to
        // operation 0. NaN reaches the function as well and gives the last sample, 10.
        FuncRun run({op::constant(c.x), op::curves({0}, {c.curve})});
        EXPECT_NEAR(run.evaluated<float>(1), c.expected, 1e-5f) << c.x;
    }
}

TEST(FuncCurves, EveryComponentHasItsOwnCurve)
{
    // At time 1 the first row is halfway from 0 to 4 and gives 2. At time 3 the second row is at
    // its middle sample, 4. `ramp` and `flat` end at 1 and hold 10 and 7 beyond it.
    const op::Curve two{{{0.0f, 2.0f, {0, 4}}, {2.0f, 4.0f, {4, 4, 0}}}};
    const op::Curve flat{{{-1.0f, 1.0f, {7}}}};
    // The number of curves sets the width of the output: three give a vec3, two a vec2, with
    // component k coming from curve k. Operation 2 lists its curves in another order and yields
    // (7, 10).
    FuncRun run({op::constant(1.0f), op::curves({0}, {ramp, two, flat}), op::curves({0}, {flat, ramp})});
    expectNear(run.evaluated<glm::vec3>(1), glm::vec3(10, 2, 7), 1e-5f);
    expectNear(run.evaluated<glm::vec2>(2), glm::vec2(7, 10), 1e-5f);

    FuncRun at3({op::constant(3.0f), op::curves({0}, {ramp, two, flat})});
    expectNear(at3.evaluated<glm::vec3>(1), glm::vec3(10, 4, 7), 1e-5f);
}

TEST(FuncCurves, RunsInItsChain)
{
    // A curve of the random selector: every step gives a new value inside the curve's range.
    const op::Curve scale{{{0.0f, 1.0f, {10, 20}}}};
    FuncRun run({op::random(0.0f, 1.0f), op::curves({0}, {scale})}, {0, 1});
    float previous = -1.0f;
    for (int i = 0; i < 5; ++i) {
        run.running.step(0.1f);
        const float v = run.value<float>(1);
        EXPECT_GE(v, 10.0f);
        EXPECT_LT(v, 20.0f);
        // Two equal values in a row would mean that the curve had not been evaluated again, or
        // that it read a selector which had not been drawn anew.
        EXPECT_NE(v, previous);
        previous = v;
    }
}

TEST(FuncPath, GivesPointAndDirectionOfTravel)
{
    const std::vector<op::PathSegment> corner = {{0.0f, 1.0f, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)}}};
    const struct {
        float u;
        glm::vec2 position, direction;
    } cases[] = {
        {0.25f, {0.5f, 0}, {0.5f, 0.5f}},
        {0.5f, {1, 0}, {0, 1}},
        {1.0f, {1, 1}, {0, 1}},
        {2.0f, {1, 1}, {0, 1}},
        {-1.0f, {0, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        // The function has two outputs, read below as 0 for the position and 1 for the direction.
        // One evaluation fills both.
        FuncRun run({op::constant(c.u), op::path({0}, corner, 2.0f)});
        run.evaluate(1);
        expectNear(run.value<glm::vec2>(1, 0), c.position, 1e-6f, "position");
        expectNear(run.value<glm::vec2>(1, 1), c.direction, 1e-6f, "direction");
    }

    // The vec3 form, over two segments whose last end rounds below 1.
    const std::vector<op::PathSegment> bent = {{0.0f, 0.5f, {glm::vec3(0, 0, 0), glm::vec3(0, 0, 2)}},
        {0.5f, 0.9999f, {glm::vec3(0, 0, 2), glm::vec3(0, 3, 2)}}};
    // Time 1 lies past the last segment's end of 0.9999, so the function has to stay on that
    // segment. Its end is (0, 3, 2), reached along y.
    FuncRun run({op::constant(1.0f), op::path({0}, bent)});
    run.evaluate(1);
    expectNear(run.value<glm::vec3>(1, 0), glm::vec3(0, 3, 2), 1e-6f, "end");
    expectNear(run.value<glm::vec3>(1, 1), glm::vec3(0, 1, 0), 1e-6f, "end direction");
}

TEST(FuncCurvesAndPath, DamagedRecordsAreRefused)
{
    // Loads an emitter whose operation 0 is a constant and whose operation 1 is the one under
    // test, so that a link to {0} is valid. Nothing is stepped: a damaged record has to be refused
    // by the load itself.
    const auto loads = [](const Op& op) {
        System sys;
        Emitter& e = sys.addEmitter(4);
        e.add(op::constant(0.5f));
        e.add(op);
        e.generator(op::periodic().rate(0.0f));
        return load(sys);
    };
    // A curve row without samples and a path segment without points are refused. An empty list of
    // rows or segments is a different matter and loads, as shown at the end of this test.
    EXPECT_THROW(loads(op::curves({0}, {op::Curve{{{0.0f, 1.0f, {}}}}})), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::path({0}, {{0.0f, 1.0f, {}}})), Sl::CorruptedDataException);
    // A row count far beyond the data ends the read.
    EXPECT_THROW(loads(op::raw(Ps::FuncCurves<float>::operationTypeId(),
                               [](Sl::Saver& s) {
                                   // Writes the fields up to the row count and then stops, so the
                                   // announced rows are not there. A loader that reserved room for
                                   // 0xFFFFFFF0 rows before reading them would ask for far more
                                   // memory than the record could ever fill.
                                   writeLink(s, "input", {0});
                                   Sl::SaverGroup curve("curve", s, 0);
                                   s.writeFloat("time_start", 0.0f);
                                   s.writeFloat("time_end", 1.0f);
                                   s.writeBool("left_looped", false);
                                   s.writeBool("right_looped", false);
                                   s.writeUInt32("num_segs", 0xFFFFFFF0u);
                               })),
                 Sl::Exception);
    // The input must be a float output.
    EXPECT_THROW(FuncRun({op::constant(glm::vec2(0.5f)), op::curves({0}, {ramp})}), Sl::CorruptedDataException);

    // Curves without rows and degenerate paths load and evaluate inside their tables.
    FuncRun empty({op::constant(0.5f), op::curves({0}, {op::Curve{}}), op::path({0}, {{0.0f, 1.0f, {glm::vec2(4, 4)}}}),
        op::path({0}, {})});
    // A curve without rows gives 0, a path of a single point gives that point, and a path without
    // segments gives the origin.
    EXPECT_EQ(empty.evaluated<float>(1), 0.0f);
    EXPECT_EQ(empty.evaluated<glm::vec2>(2), glm::vec2(4, 4));
    EXPECT_EQ(empty.evaluated<glm::vec2>(3), glm::vec2(0, 0));
}

} // namespace CurvePathOpTests

// ---- The move operations ----

namespace MotionOpTests {

using namespace PsTest;

TEST(FuncMove, MovesByItsSpeedOverTheStep)
{
    // Each result is input + speed x time: 1 - 4 x 0.5 = -1, (1, 1) + (2, 0) x 0.5 = (2, 1), and 3
    // + 10 x 0.25 = 5.5 in z.
    FuncRun run(
        {op::constant(1.0f), op::constant(glm::vec2(1, 1)), op::constant(glm::vec3(1, 2, 3)), op::move(1, {0}, -4.0f),
            op::move(2, {1}, glm::vec2(2, 0)), op::move(3, {2}, glm::vec3(0, 0, 10)), op::move(2, {4}, Link{1})});
    EXPECT_EQ(run.evaluated<float>(3, 0, 0.5f), -1.0f);
    EXPECT_EQ(run.evaluated<glm::vec2>(4, 0, 0.5f), glm::vec2(2, 1));
    EXPECT_EQ(run.evaluated<glm::vec3>(5, 0, 0.25f), glm::vec3(1, 2, 5.5f));
    // A linked speed; no time leaves the input.
    EXPECT_EQ(run.evaluated<glm::vec2>(6, 0, 1.0f), glm::vec2(3, 2));
    EXPECT_EQ(run.evaluated<glm::vec2>(4, 0, 0.0f), glm::vec2(1, 1));
}

TEST(FuncForceMove, SumsForcesAndTargetVelocities)
{
    const Link position{0}, velocity{1};
    // Forces add up to (0, -10) and target velocities to (10, 0) before the step is taken. The
    // split into two entries each makes a function that read just the first or the last one fail.
    FuncRun run({op::constant(glm::vec2(0, 0)), op::constant(glm::vec2(0, 0)),
        op::forceMove(2, position, velocity, {glm::vec2(0, -4), glm::vec2(0, -6)}, {}, 0.0f),
        op::forceMove(2, position, velocity, {}, {glm::vec2(4, 0), glm::vec2(6, 0)}, 1000.0f),
        op::forceMove(2, position, velocity, {}, {}, 0.0f)});
    run.evaluate(2, 0.1f);
    expectNear(run.value<glm::vec2>(2, 0), glm::vec2(0, -0.1f), 1e-6f, "position");
    expectNear(run.value<glm::vec2>(2, 1), glm::vec2(0, -1), 1e-6f, "velocity");
    // The results go to the function's own outputs, and the linked constants stay at 0. Each
    // evaluation therefore starts from rest again, and 0.002 of drag reaches 0.2 x 10 = 2.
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
    // Operation 3 has a terminal speed of about 3.2e-5, operation 4 starts with an infinite
    // velocity, and operation 5 has an infinite drag. All three must come to an end within the
    // step.
    FuncRun run({op::constant(glm::vec3(0)), op::constant(glm::vec3(0, -1, 0)), op::constant(glm::vec3(inf, 0, 0)),
        op::forceMove(3, {0}, {1}, {glm::vec3(0, -10, 0)}, {glm::vec3(0)}, 1e12f),
        op::forceMove(3, {0}, {2}, {}, {glm::vec3(0)}, 1000.0f),
        op::forceMove(3, {0}, {1}, {}, {glm::vec3(10, 0, 0)}, inf)});
    run.evaluate(3, 0.016f);
    const glm::vec3 settled = run.value<glm::vec3>(3, 1);
    EXPECT_TRUE(std::isfinite(settled.y));
    EXPECT_NEAR(settled.y, 0.0f, 1e-3f);
    run.evaluate(4, 0.016f); // returns, whatever the infinite velocity makes of the result
    run.evaluate(5, 0.5f);
    EXPECT_EQ(run.value<glm::vec3>(5, 1), glm::vec3(0, -1, 0)); // the infinite rate skips the drag
}

} // namespace MotionOpTests

// ---- The noise and random operations ----

namespace NoiseRandomOpTests {

using namespace PsTest;

TEST(FuncNoise3, SamplesTheSharedLattice)
{
    // With smoothness 64 lattice coordinates equal positions; the raw range returns the samples.
    for (uint8_t type : {0, 1, 7}) {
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
    // The range from 0 to 10 turns noise into 10 x (n + 1) / 2, and the scale of 2 doubles it:
    // noise of 0 gives 10.
    expectNear(run.evaluated<glm::vec3>(1), 20.0f * (n + 1.0f) * 0.5f, 1e-5f, "range");

    // The animation reads the time of the instance, not a step length. At time 2 the point has
    // moved to (5, 5, 62), again a lattice point, and the additive output is that point plus its
    // sample.
    run.running.inst().setTime(2.0f);
    const glm::vec3 moved = p + glm::vec3(2, 0, 0);
    expectNear(run.evaluated<glm::vec3>(2), moved + utils::NoiseLattice::sample(5, 5, 62), 1e-5f, "animated");
}

TEST(FuncRandom, DrawsInItsRangeAtEveryStep)
{
    // The value is first + draw x (second - first), with the draw in [0, 1). With the bounds
    // reversed this is 5 - 3 x draw, which includes 5 and excludes 2; the checks below therefore
    // exchange the strict side for operation 2.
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
        // The first comparison is against 0, which is outside [2, 5) and so counts as a change.
        // 100 changes then mean that each step drew a new value.
        changes += a != previous;
        previous = a;
    }
    EXPECT_EQ(changes, 100);
}

TEST(FuncRandom, DrawsInTheStatedOrder)
{
    // One evaluation of each takes four draws: one for the number, one for the circle and two for
    // the sphere. The evaluations below run in the same order as the draws from the copy, as both
    // sides walk through a single sequence.
    FuncRun run({op::random(2.0f, 5.0f), op::randomVec(2, 3.0f), op::randomVec(3, 2.0f)});
    for (int round = 0; round < 20; ++round) {
        // A copy of the instance's generator foresees the draws of the next evaluation.
        Ps::RandomGenerator ahead = run.emitter().randomGenerator();
        const float u = ahead.drawFloat();
        EXPECT_FLOAT_EQ(run.evaluated<float>(0), u * 3.0f + 2.0f);

        const float angle = ahead.drawFloat() * 6.283185f;
        expectNear(run.evaluated<glm::vec2>(1), 3.0f * glm::vec2(std::cos(angle), std::sin(angle)), 1e-5f, "circle");

        // The sphere's first draw turns around z, the second gives the height.
        const float around = ahead.drawFloat() * 6.2831855f;
        // Drawing the height evenly, rather than an angle, spreads the points evenly over the
        // sphere. A draw of 0.5 gives z = 0 and a radius of 1 at the equator; a draw of 0 gives z
        // = -1 and a radius of 0 at the pole.
        const float z = 2.0f * ahead.drawFloat() - 1.0f;
        const float r = std::sqrt(1.0f - z * z);
        expectNear(run.evaluated<glm::vec3>(2), 2.0f * glm::vec3(r * std::cos(around), r * std::sin(around), z), 1e-5f,
            "sphere");
    }
}

} // namespace NoiseRandomOpTests

// ---- The rotation and vector operations ----

namespace RotationVectorOpTests {

using namespace PsTest;

TEST(FuncRotationOps, BuildAndTakeApartRotations)
{
    const glm::quat quarter(0.7071068f, 0, 0, 0.7071068f);
    // Links refer back by position in this list: operations 5, 6 and 7 read the rotation of
    // operation 0, operation 4 reads the identity of operation 3, and operation 11 takes its two
    // axes from outputs 2 and 1 of operation 4. Adding an entry in the middle would shift the
    // numbers in the links and in the checks below.
    FuncRun run(
        {op::rotationAxis(glm::vec3(0, 0, 2), 90.0f), op::rotationFromAxes(0, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)),
            op::rotationFromAxes(0, glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)), op::constant(identity),
            op::axisFromRotation({3}), op::axisFromRotation({0}), op::rotate3(identity, Link{0}),
            op::transfer3(glm::vec3(1, 1, 1), Link{0}, glm::vec3(2, 0, 0)), op::rot2vec(180.0f, 2.0f),
            op::vec2rot(glm::vec2(0, -1)), op::vec2rot(glm::vec2(0, 0)),
            op::rotationFromAxes(5, Link{4, 2}, Link{4, 1})},
        {0});
    run.running.step(0.1f); // the generator chain evaluates the axis rotation
    expectNear(run.value<glm::quat>(0), quarter, 1e-6f, "axis angle");
    expectNear(run.evaluated<glm::quat>(1), identity, 1e-6f, "identity frame");
    expectNear(run.evaluated<glm::quat>(2), quarter, 1e-6f, "quarter frame");
    run.evaluate(4);
    EXPECT_EQ(run.value<glm::vec3>(4, 0), glm::vec3(1, 0, 0));
    EXPECT_EQ(run.value<glm::vec3>(4, 1), glm::vec3(0, 1, 0));
    EXPECT_EQ(run.value<glm::vec3>(4, 2), glm::vec3(0, 0, 1));
    // Operation 5 takes apart the rotation that the step above stored in operation 0. Without that
    // step there would be no quarter turn to read.
    run.evaluate(5);
    expectNear(run.value<glm::vec3>(5, 0), glm::vec3(0, 1, 0), 1e-6f, "x of quarter");
    expectNear(run.value<glm::vec3>(5, 1), glm::vec3(-1, 0, 0), 1e-6f, "y of quarter");
    expectNear(run.evaluated<glm::quat>(6), quarter, 1e-6f, "identity x r");
    expectNear(run.evaluated<glm::vec3>(7), glm::vec3(1, 3, 1), 1e-6f, "transfer");
    expectNear(run.evaluated<glm::vec2>(8), glm::vec2(-2, 0), 1e-6f, "rot2vec");
    EXPECT_NEAR(run.evaluated<float>(9), -90.0f, 1e-5f);
    EXPECT_EQ(run.evaluated<float>(10), 0.0f);
    // Z and Y of the identity give the identity back.
    run.evaluate(4);
    // Type 5 is the pair ZY, so the first link must be the z axis and the second the y axis. For
    // the identity these are (0, 0, 1) and (0, 1, 0), and x follows from them.
    expectNear(run.evaluated<glm::quat>(11), identity, 1e-6f, "from axes of identity");
}

TEST(FuncRotationOps, UnknownAxesTypeIsRefused)
{
    // The six pairs have the numbers 0 to 5. Both 6, the first past them, and 255, the largest a
    // byte holds, must be stopped while the record loads, so that evaluation has no unknown type
    // to deal with.
    EXPECT_THROW(
        FuncRun({op::rotationFromAxes(6, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0))}), Sl::CorruptedDataException);
    EXPECT_THROW(
        FuncRun({op::rotationFromAxes(255, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0))}), Sl::CorruptedDataException);
}

TEST(FuncVectorOps, SplitJoinWidenAndTransform)
{
    glm::mat3 shift(1.0f);
    shift[2] = glm::vec3(3, 4, 1);
    // The values build on each other: the split gives 1, 2, 3, and operation 3 joins its z with a
    // held 7 to (3, 7). Operations 4 to 7 read that vector, so the checks run in list order. The
    // widening appends the split's x as z, and the shift adds (3, 4) to give (6, 11).
    FuncRun run({op::constant(glm::vec3(1, 2, 3)), op::splitVec(3, {0}),
        op::joinVec({Link{1, 0}, Link{1, 1}, Link{1, 2}}), op::joinVec({Link{1, 2}, 7.0f}), op::splitVec(2, {3}),
        op::conv2to3({3}, Link{1, 0}), op::transform({3}, glm::mat3(1.0f)), op::transform({3}, shift)});
    run.evaluate(1);
    EXPECT_EQ(run.value<float>(1, 0), 1.0f);
    EXPECT_EQ(run.value<float>(1, 2), 3.0f);
    EXPECT_EQ(run.evaluated<glm::vec3>(2), glm::vec3(1, 2, 3));
    EXPECT_EQ(run.evaluated<glm::vec2>(3), glm::vec2(3, 7));
    run.evaluate(4);
    EXPECT_EQ(run.value<float>(4, 1), 7.0f);
    EXPECT_EQ(run.evaluated<glm::vec3>(5), glm::vec3(3, 7, 1));
    EXPECT_EQ(run.evaluated<glm::vec2>(6), glm::vec2(3, 7));
    EXPECT_EQ(run.evaluated<glm::vec2>(7), glm::vec2(6, 11));
}

} // namespace RotationVectorOpTests

// ---- Pure functions ----

namespace PureTests {

using namespace PsTest;

// A case of a pure function whose record is its input references alone (FuncPure): its inputs in
// record order and the output they give, each component within `tolerance` (0: the value itself,
// NaN for NaN).
struct PureCase {
    // The alternatives held by `inputs` and `expected` carry the types of the function: the record
    // is written from the former, and the latter decides how the output is read. An input given as
    // an int or a double instead of a float could pick the wrong type.
    uint8_t typeId;
    std::vector<Value> inputs;
    Value expected;
    float tolerance = 0.0f;
};

// Every such function at the edges of its inputs. A new one joins here with its class's
// operationTypeId(): op::pure writes its record, and FuncRecords.EveryFunctionOfTheTableHasItsRecord
// fails without it.
std::vector<PureCase> pureCases()
{
    const uint8_t lerp1 = Ps::FuncLerp<float>::operationTypeId();
    const uint8_t lerp2 = Ps::FuncLerp<glm::vec2>::operationTypeId();
    const uint8_t lerp3 = Ps::FuncLerp<glm::vec3>::operationTypeId();
    const uint8_t direction2 = Ps::FuncDirection<glm::vec2>::operationTypeId();
    const uint8_t direction3 = Ps::FuncDirection<glm::vec3>::operationTypeId();
    const uint8_t rot2vec = Ps::FuncRot2Vec::operationTypeId();
    const uint8_t vec2rot = Ps::FuncVec2Rot::operationTypeId();
    const uint8_t rotationAxis = Ps::FuncRotationAxis::operationTypeId();
    const uint8_t rotate3 = Ps::FuncRotate3::operationTypeId();
    const uint8_t transfer3 = Ps::FuncTransfer3::operationTypeId();
    // A quarter turn about z, and a half turn.
    const glm::quat quarter(0.7071068f, 0, 0, 0.7071068f);
    // w = cos 90 = 0 and z = sin 90 = 1 degrees: two quarter turns multiplied give this value.
    const glm::quat half(0, 0, 0, 1);
    const float subnormal = 1e-40f;
    // Blending does not clamp: a factor of 2 gives 1 + 2 x 2 = 5, and -1 gives (1 - 2, 2 + 6) =
    // (-1, 8). A direction is the unit step times the length: (3, 4) / 5 x 2 = (1.2, 1.6),
    // reversed by a negative length, and zero where both points are the same.
    return {
        {lerp1, {1.0f, 3.0f, 0.25f}, 1.5f},
        {lerp1, {1.0f, 3.0f, 2.0f}, 5.0f},
        {lerp1, {1.0f, 3.0f, QuietNaN}, QuietNaN},
        {lerp2, {glm::vec2(1, 2), glm::vec2(3, -4), -1.0f}, glm::vec2(-1, 8)},
        {lerp3, {glm::vec3(1, 2, 3), glm::vec3(3, 2, 1), 0.5f}, glm::vec3(2, 2, 2)},
        {direction2, {glm::vec2(0, 0), glm::vec2(3, 4), 2.0f}, glm::vec2(1.2f, 1.6f), 1e-6f},
        {direction2, {glm::vec2(0, 0), glm::vec2(3, 4), -2.0f}, glm::vec2(-1.2f, -1.6f), 1e-6f},
        {direction2, {glm::vec2(1, 2), glm::vec2(1, 2), 2.0f}, glm::vec2(0, 0)},
        {direction3, {glm::vec3(1, 2, 3), glm::vec3(1, 2, 5), 3.0f}, glm::vec3(0, 0, 3)},
        {direction3, {glm::vec3(1, 2, 3), glm::vec3(1, 2, 3), 3.0f}, glm::vec3(0, 0, 0)},
        {rot2vec, {90.0f, 2.0f}, glm::vec2(0, 2), 1e-6f},
        {rot2vec, {180.0f, 0.0f}, glm::vec2(0, 0), 1e-6f},
        {rot2vec, {QuietNaN, 1.0f}, glm::vec2(QuietNaN, QuietNaN)},
        {vec2rot, {glm::vec2(0, -1)}, -90.0f, 1e-5f},
        {vec2rot, {glm::vec2(-1, 0)}, 180.0f, 1e-5f},
        {vec2rot, {glm::vec2(0, 0)}, 0.0f},
        {vec2rot, {glm::vec2(subnormal, -subnormal)}, 0.0f},
        {rotationAxis, {glm::vec3(0, 0, 2), 90.0f}, quarter, 1e-6f},
        {rotationAxis, {glm::vec3(0, 0, 0), 90.0f}, identity},
        {rotate3, {identity, quarter}, quarter, 1e-6f},
        {rotate3, {quarter, quarter}, half, 1e-6f},
        {transfer3, {glm::vec3(1, 1, 1), quarter, glm::vec3(2, 0, 0)}, glm::vec3(1, 3, 1), 1e-6f},
        // An infinite shift turns no axis: the products of the axis's zeros and the infinity are NaN.
        {transfer3, {glm::vec3(1, 1, 1), identity, glm::vec3(Infinity, 0, 0)}, glm::vec3(QuietNaN)},
    };
}

// The components of a value.
std::vector<float> componentsOf(const Value& value)
{
    return std::visit(
        [](const auto& v) -> std::vector<float> {
            using T = std::decay_t<decltype(v)>;
            // The branches have to be chosen at compile time: a float has no length() and no
            // components to index, so the general branch would not compile for it.
            if constexpr (std::is_same_v<T, float>) {
                return {v};
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                return {v.x, v.y, v.z, v.w};
            } else {
                std::vector<float> components;
                for (int k = 0; k < T::length(); ++k) {
                    components.push_back(v[k]);
                }
                return components;
            }
        },
        value);
}

// Operation i of the run evaluated gives the case's output.
void expectCase(const FuncRun& run, uint8_t i, const PureCase& c)
{
    // The type held in `expected` selects the type the output is read as, so the two lists of
    // components below have the same length.
    const Value got = std::visit(
        [&](const auto& expected) -> Value { return run.evaluated<std::decay_t<decltype(expected)>>(i); },
        c.expected);
    const std::vector<float> actual = componentsOf(got);
    const std::vector<float> expected = componentsOf(c.expected);
    for (size_t k = 0; k < expected.size(); ++k) {
        // Three ways to agree, as none covers the others. Equality accepts equal infinities, whose
        // difference is NaN; the second test pairs NaN with NaN, which equality rejects; the last
        // allows for rounding. A NaN against a number fails all three.
        const bool agrees = actual[k] == expected[k] || (std::isnan(actual[k]) && std::isnan(expected[k]))
                            || std::fabs(actual[k] - expected[k]) <= c.tolerance;
        EXPECT_TRUE(agrees) << "component " << k << ": " << actual[k] << ", expected " << expected[k];
    }
}

// Each case from the function's record, its inputs held in the record and linked from the
// emitter's constants.
TEST(FuncPure, EveryCaseFromItsRecord)
{
    const std::vector<PureCase> cases = pureCases();
    for (size_t n = 0; n < cases.size(); ++n) {
        const PureCase& c = cases[n];
        SCOPED_TRACE(testing::Message() << "case " << n << " of operation " << int{c.typeId});
        const std::vector<Input> held(c.inputs.begin(), c.inputs.end());
        // The function stands alone in the record here, as operation 0, with its inputs written in
        // place of links.
        expectCase(FuncRun({op::pure(c.typeId, held)}), 0, c);

        std::vector<Op> operations;
        std::vector<Input> linked;
        for (const Value& input : c.inputs) {
            // The size before the constant is added is the index it is about to get, so the link
            // has to be made first.
            linked.push_back(Link{static_cast<uint8_t>(operations.size())});
            operations.push_back(op::constant(input));
        }
        operations.push_back(op::pure(c.typeId, linked));
        // The constants take the indices from 0 on, so the function comes right after them: with
        // three inputs it is operation 3.
        expectCase(FuncRun(operations), static_cast<uint8_t>(c.inputs.size()), c);
    }
}

// An input of another type than the function reads is refused when the record loads.
TEST(FuncPure, AnInputOfAnotherTypeIsRefused)
{
    for (const PureCase& c : pureCases()) {
        std::vector<Input> wrong(c.inputs.begin(), c.inputs.end());
        // Replaces just the last input, by a quaternion, or by a float where a quaternion belongs.
        // The new type therefore differs from the right one in each case, and the inputs before it
        // stay valid, so the refusal comes from this one.
        wrong.back() = std::holds_alternative<glm::quat>(c.inputs.back()) ? Input(1.0f) : Input(identity);
        EXPECT_THROW(FuncRun({op::pure(c.typeId, wrong)}), Sl::CorruptedDataException) << int{c.typeId};
    }
}

} // namespace PureTests

// ---- Records of every function ----

namespace RecordTests {

using namespace PsTest;

// The operations of no role that are no functions: the globals and parameters (their own tests
// load them) and the expression (expression_test.cpp).
bool ofAnotherFamily(uint32_t typeId)
{
    // Counts on the globals and parameters lying next to each other in the table, with these two
    // classes at the ends. A function given an id in between would be skipped by the check of the
    // table.
    return (typeId >= Ps::GlobParam<float>::operationTypeId()
               && typeId <= Ps::ParameterUpdater<glm::quat>::operationTypeId())
           || typeId == Ps::FuncExpression::operationTypeId();
}

// One emitter with a record of every function of the operation table, all in its chains: the
// functions of state and those whose record holds more than input references here, by their
// makers, and each pure function of PureTests::pureCases() with the inputs of its first case.
System allFamilies()
{
    // The first four operations are the sources the rest link to, so they are added first. `u`
    // goes ahead of `q` in the shared chains because `q` reads it. The two constant vectors are in
    // no chain.
    System sys;
    Emitter& e = sys.addEmitter(8);
    const uint8_t u = e.add(op::random(0.0f, 1.0f), {GeneratorChain, InitChain, UpdateChain});
    const uint8_t p3 = e.add(op::constant(glm::vec3(1, 2, 3)));
    const uint8_t p2 = e.add(op::constant(glm::vec2(1, 2)));
    const uint8_t q = e.add(op::rotationAxis(glm::vec3(0, 0, 1), Link{u}), {InitChain, UpdateChain});
    // The elements of a braced list are evaluated from left to right, so the operations get their
    // indices in the order written here.
    std::vector<uint8_t> ops = {
        e.add(op::constant(0.5f)),
        e.add(op::constant(identity)),
        e.add(op::store<float>(Link{u})),
        e.add(op::store<glm::vec2>(Link{p2})),
        e.add(op::store<glm::vec3>(Link{p3})),
        e.add(op::store<glm::quat>(Link{q})),
        e.add(op::curves({u},
            {op::Curve{{{0.0f, 0.5f, {0, 1, 4}}, {0.5f, 1.0f, {4, 2}}}, true, false}, op::Curve{{{0.0f, 1.0f, {3}}}}})),
        e.add(op::curves({u}, {op::Curve{{{0.0f, 1.0f, {2, 5}}}}})),
        e.add(op::curves({u}, {op::Curve{{{0.0f, 1.0f, {1}}}}, op::Curve{}, op::Curve{{{-1.0f, 1.0f, {0, 3, 1}}}}})),
        e.add(op::path({u},
            {{0.0f, 0.5f, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)}},
                {0.5f, 1.0f, {glm::vec2(1, 1), glm::vec2(3, 3)}}})),
        e.add(op::path({u}, {{0.0f, 1.0f, {glm::vec3(0, 0, 0), glm::vec3(0, 2, 1)}}}, 2.0f)),
        e.add(op::move(1, {u}, -2.0f)),
        e.add(op::move(2, {p2}, Link{p2})),
        e.add(op::move(3, {p3}, glm::vec3(0, 1, 0))),
        e.add(op::forceMove(2, {p2}, {p2}, {glm::vec2(0, -10), Link{p2}}, {glm::vec2(5, 0)}, Link{u})),
        e.add(op::forceMove(3, {p3}, {p3}, {glm::vec3(0, -10, 0)}, {}, 0.5f)),
        e.add(op::noise({p3}).smoothness(3.0f).type(1).animation(glm::vec3(1, 0, 0)).additive(true)),
        e.add(op::randomVec(2, 2.0f)),
        e.add(op::randomVec(3, Link{u})),
        e.add(op::rotationFromAxes(3, Link{p3}, glm::vec3(0, 0, 1))),
        e.add(op::axisFromRotation({q})),
        e.add(op::rot2vec(Link{u}, 2.0f)),
        e.add(op::vec2rot(Link{p2})),
        e.add(op::transfer3(Link{p3}, Link{q}, glm::vec3(1, 0, 0))),
        e.add(op::rotate3(Link{q}, Link{q})),
        e.add(op::splitVec(3, {p3})),
        e.add(op::splitVec(2, {p2})),
        e.add(op::joinVec({Link{u}, 2.0f, Link{u}})),
        e.add(op::joinVec({1.0f, Link{u}})),
        e.add(op::conv2to3({p2}, Link{u})),
        e.add(op::transform({p2}, glm::mat3(2.0f))),
        e.add(op::area({u}).at(-5, 5).size(30, 20).mask(3, 2, {0, 10, 255, 0, 7, 1})),
    };
    std::set<uint8_t> pure;
    for (const PureTests::PureCase& c : PureTests::pureCases()) {
        // insert() reports true the first time an id is seen, so each pure function is added once,
        // with the inputs of its first case.
        if (pure.insert(c.typeId).second) {
            ops.push_back(e.add(op::pure(c.typeId, std::vector<Input>(c.inputs.begin(), c.inputs.end()))));
        }
    }
    // Appended behind `u` and `q`, so both are up to date when these operations read them. The
    // same order is used for both chains.
    for (uint8_t op : ops) {
        e.chains[InitChain].push_back(op);
        e.chains[UpdateChain].push_back(op);
    }
    e.generator(op::periodic().rate(20.0f));
    return sys;
}

TEST(FuncRecords, RegistryHoldsEveryFamilyAtItsTypeId)
{
    // The ids are written as plain numbers, so a renumbered table fails here. Comparing the
    // classes with each other would not notice, as they would all move together.
    const struct {
        uint32_t expected, actual;
    } typed[] = {
        {48, Ps::FuncCurves<float>::operationTypeId()},
        {50, Ps::FuncCurves<glm::vec3>::operationTypeId()},
        {52, Ps::FuncPath<glm::vec2>::operationTypeId()},
        {53, Ps::FuncPath<glm::vec3>::operationTypeId()},
        {61, Ps::FuncSplitVec3::operationTypeId()},
        {62, Ps::FuncJoinVec2::operationTypeId()},
        {64, Ps::FuncRandomVec2::operationTypeId()},
        {66, Ps::FuncForceMove<glm::vec2>::operationTypeId()},
        {67, Ps::FuncForceMove<glm::vec3>::operationTypeId()},
        {69, Ps::FuncMove<float>::operationTypeId()},
        {71, Ps::FuncMove<glm::vec3>::operationTypeId()},
    };
    for (const auto& t : typed) {
        EXPECT_EQ(t.actual, t.expected);
    }
    // The functions play no role: every record of the chains (all but the generator).
    const System families = allFamilies();
    for (const Op& op : families.emitters.at(0).operations) {
        const Ps::OperationFactory* factory = registry()->factory(op.typeId);
        // Stops the test at a missing factory, because the next check reads through the pointer.
        ASSERT_NE(factory, nullptr) << int{op.typeId};
        EXPECT_TRUE(!factory->role() || factory->role() == Ps::OperationRole::Generator) << int{op.typeId};
    }
    // Noise samples the one shared lattice.
    EXPECT_EQ(registry()->noiseLattice()->slabs, utils::NoiseLattice::slabs());
}

// The records above are read from the operation table: a function the table holds (an operation of
// no role outside the other families) without its record here fails, naming its type id.
TEST(FuncRecords, EveryFunctionOfTheTableHasItsRecord)
{
    std::set<uint32_t> recorded;
    const System families = allFamilies();
    for (const Op& op : families.emitters.at(0).operations) {
        recorded.insert(op.typeId);
    }
    size_t functions = 0;
    // Walks the whole table and not the recorded ids, so a function without a record is found too.
    // Ids with a role and those of the other families are left out before anything is counted.
    for (uint32_t id = 0; id < Ps::OperationRegistry::typeIdCount; ++id) {
        const Ps::OperationFactory* factory = registry()->factory(id);
        ASSERT_NE(factory, nullptr) << id;
        if (factory->role() || ofAnotherFamily(id)) {
            continue;
        }
        ++functions;
        EXPECT_TRUE(recorded.count(id))
            << "operation " << id << " has no record in allFamilies(): a pure function whose record is its input "
            << "references joins PureTests::pureCases(), another function allFamilies() by its maker";
    }
    // Keeps the test from passing on nothing: if the filter above let too little through, the loop
    // would have few records to look for and would report no failure.
    EXPECT_GE(functions, 40u);
}

TEST(FuncRecords, EveryFamilyLoadsWithItsMeasuredSize)
{
    const auto bytes = allFamilies().bytes();
    const auto shell = load(bytes);
    // The size measured from the bytes alone must equal the size of the loaded effect. Having
    // every function in the record means that a wrong count in any one of them shows up here.
    EXPECT_EQ(shell->size(),
        Ps::MemManagedSystemShell::requiredSize(bytes.data(), static_cast<uint32_t>(bytes.size()), registry()));
    Running running(shell);
    // The emitter moves one unit along x per step, so the functions run with a changing position
    // as well as with time. The check for living particles afterwards shows that the effect did
    // emit.
    for (int s = 0; s < 10; ++s) {
        running.step(0.1f, glm::vec3(static_cast<float>(s), 0.0f, 0.0f));
    }
    EXPECT_GT(running.root().aliveCount(), 0u);
}

// Takes its bytes from allFamilies(), so a function that joins there or in pureCases() is covered
// here without a further case.
TEST(FuncRecords, ChangedBytesNeverReadOutOfBounds)
{
    // Checked under the address sanitizer.
    loadRunAndDrawEveryChangedByte(allFamilies().bytes());
}

} // namespace RecordTests

} // namespace
