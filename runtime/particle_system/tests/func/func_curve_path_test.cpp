/*
 * Checks the curve and path arithmetic directly on hand-made tables, without a particle system or
 * serializer. The curve and segment structs only point at samples, points and directions, so the
 * vectors behind them have to outlive each call. Curve tests cover interpolation, holding, looping
 * and positions that miss the rows. Path tests first let the builder derive directions from the
 * points, then sample position and direction together.
 */
#include "particle_system/func/path_segment.h"
#include "particle_system/func/sampled_curve.h"
#include "particle_system/testing/non_finite.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using PsTest::Infinity;
using PsTest::QuietNaN;

const std::vector<float> rampSamples = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Describes the rows without copying them: the result holds a pointer into the vector, so the
// vector must stay alive and unchanged while the curve is used. The time span comes from the first
// and last row, so rows must not be empty.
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

} // namespace

TEST(FuncCurveMath, EvaluatesTheSampledRows)
{
    const std::vector<Ps::SampleRow> oneRow = {{0.0f, 1.0f, 11, rampSamples.data()}};
    const std::vector<float> a = {0, 1}, b = {1, 3, 5};
    // Both rows hold 1 at x = 1, so the boundary gives the same value from either side. Rows keep
    // their own spacing: x = 2.5 is three quarters through the second row, half way between its
    // samples 3 and 5, giving 4.
    const std::vector<Ps::SampleRow> twoRows = {{0.0f, 1.0f, 2, a.data()}, {1.0f, 3.0f, 3, b.data()}};
    // Looping drops whole periods on the side that has it: 3.5 becomes 0.5 and gives 5, -2.75
    // becomes 0.25 and gives 2.5. The case of -1e30 checks that a position far too large for an
    // integer index still holds the first sample.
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
    const std::vector<Ps::SampleRow> rows = {{0.0f, 0.5f, 2, values.data()}, {0.5f, 0.99999994f, 2, tail.data()}};
    Ps::SampledCurve c = curveOf(rows);
    // curveOf took the end from the last row; raising it to 1 makes x = 1 valid for the curve
    // although no row reaches it. The lookup must then settle on the last sample, 4.
    c.timeEnd = 1.0f;
    EXPECT_EQ(Ps::evaluateSampledCurve(c, 1.0f), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(c, QuietNaN), 4.0f);
    // NaN and the infinities have no position within a period, so wrapping cannot help and the
    // last sample is still expected.
    c.rightLooped = c.leftLooped = true;
    EXPECT_EQ(Ps::evaluateSampledCurve(c, QuietNaN), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(c, Infinity), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(c, -Infinity), 4.0f);

    // Degenerate records the writer does not produce stay inside their tables too.
    EXPECT_EQ(Ps::evaluateSampledCurve(Ps::SampledCurve(), 0.5f), 0.0f);
    // A row of zero length leaves nothing to divide by when x is turned into a fraction, and with
    // looping the period is zero as well. Both cases end on the last sample.
    const std::vector<Ps::SampleRow> flat = {{2.0f, 2.0f, 2, tail.data()}};
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(flat), 2.0f), 4.0f);
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(flat, true, true), 5.0f), 4.0f);
    // One sample has no neighbour to blend with, so it is the value across the whole row.
    const std::vector<Ps::SampleRow> single = {{0.0f, 1.0f, 1, tail.data()}};
    EXPECT_EQ(Ps::evaluateSampledCurve(curveOf(single), 0.5f), 2.0f);
    // The position here counts samples, not time: valid values run from 0 to 10 for eleven
    // samples, and anything outside is held at the nearer end.
    EXPECT_EQ(Ps::interpolateSamples(rampSamples.data(), 11, -3.0f), 0.0f);
    EXPECT_EQ(Ps::interpolateSamples(rampSamples.data(), 11, 12.0f), 10.0f);
}

namespace {

// Owns the arrays that its segment points into. A copy would have a segment still pointing at the
// source's arrays, so objects are used in place or through pointers.
struct Path2 {
    std::vector<glm::vec2> points, directions;
    Ps::PathSegment<glm::vec2> segment;

    Path2(std::vector<glm::vec2> pts, float start = 0.0f, float end = 1.0f)
        : points(std::move(pts))
    {
        // Counted before the spare entry is added, so the segment reports only the real points.
        const auto n = static_cast<uint32_t>(points.size());
        // Both arrays have one entry more than the point count, which the builder fills. The value
        // -99 makes an entry it left alone easy to notice.
        points.push_back(glm::vec2(-99.0f));
        directions.resize(n + 1, glm::vec2(-99.0f));
        // The pointers are taken after the arrays have reached their final size, since growing a
        // vector can move its storage.
        segment = {start, end, n, points.data(), directions.data()};
        Ps::buildPathDirections(segment);
    }
};

} // namespace

TEST(FuncPathMath, SamplesPointAndDirection)
{
    const Path2 path({{0, 0}, {1, 0}, {1, 1}});
    // Two intervals share 0 to 1, so u = 0.75 is half way up the second one, at (1, 0.5). NaN ends
    // at the last point, as a u above 1 does.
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
    Path2 second({{2, 0}, {2, 2}}, 0.5f, 0.99999f);
    const Ps::PathSegment<glm::vec2> segments[] = {first.segment, second.segment};
    // At u = 0.5 the segments touch, and the expected direction (1, 0) shows that the boundary
    // belongs to the first one.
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
        // Looser than in the single-segment test because the second segment is slightly short: u =
        // 0.75 gives 2 x 0.25 / 0.49999, about 1.00002 instead of 1.
        EXPECT_NEAR(p.x, c.position.x, 1e-4f) << c.u;
        EXPECT_NEAR(p.y, c.position.y, 1e-4f) << c.u;
        EXPECT_EQ(d, c.direction) << c.u;
    }
    // The starting value 7 proves that a path without segments writes zeros and does not leave the
    // outputs untouched.
    glm::vec2 p(7.0f), d(7.0f);
    Ps::evaluatePath<glm::vec2>(nullptr, 0, 0.5f, p, d);
    EXPECT_EQ(p, glm::vec2(0.0f));
    EXPECT_EQ(d, glm::vec2(0.0f));
}

TEST(FuncPathMath, RepeatedPointsKeepADirection)
{
    const Path2 repeated({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 3}});
    // A repeated point has no direction of its own. At the start it takes the first real one, (1,
    // 0); later, as at index 2, it keeps the one before it. The last point and the spare entry
    // repeat the final direction.
    const std::vector<glm::vec2> expected = {{1, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}};
    for (size_t j = 0; j < expected.size(); ++j) {
        EXPECT_EQ(repeated.directions[j], expected[j]) << j;
    }
    // Index 5 is the spare entry: the builder has replaced -99 with a copy of the last point.
    EXPECT_EQ(repeated.points[5], glm::vec2(1, 3));

    // No two neighbouring points differ, so there is no direction to borrow and the result is
    // zero, not a NaN from normalising a zero vector.
    const Path2 still({{4, 4}, {4, 4}, {4, 4}});
    const Path2 single({{4, 4}});
    for (const Path2* path : {&still, &single}) {
        glm::vec2 p, d;
        Ps::evaluatePath(&path->segment, 1, 0.3f, p, d);
        EXPECT_EQ(p, glm::vec2(4, 4));
        EXPECT_EQ(d, glm::vec2(0, 0));
    }
}
