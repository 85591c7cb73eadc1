/*
 * Checks how samplePath turns a 2D path into segments of points, each with a start and an end
 * position along the length. The tests build a path key by key, sample it with a given step count,
 * and compare the total length, the ranges and the points. They cover paths with nothing to
 * sample, a path of zero length, and a path whose ranges are divided by its total length.
 */
#include "particle_layout_model/export/psbin/path_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Plm::samplePath;

namespace {

// Joins the points in list order with straight segments, so n points make n - 1 segments and a
// single point makes none.
Path<glm::vec2> pathOf(std::initializer_list<glm::vec2> points)
{
    Path<glm::vec2> path;
    for (const glm::vec2& p : points) {
        path.pushBackLinear({false, p});
    }
    return path;
}

} // namespace

TEST(PathSampling, PathsWithoutASampledSegmentAreOnePointTwice)
{
    struct Case {
        const char* name;
        Path<glm::vec2> path;
        glm::vec2 point;
    };
    Path<glm::vec2> broken;
    broken.pushBackLinear({false, glm::vec2(1.0f, 1.0f)});
    broken.pushBackBroken({false, glm::vec2(3.0f, 1.0f)});
    // A lone key keeps its own position. With broken segments only, the point is the origin and
    // not the first key at (1, 1).
    const Case cases[] = {
        {"no points", Path<glm::vec2>(), glm::vec2(0.0f)},
        {"one point", pathOf({glm::vec2(3.0f, -1.0f)}), glm::vec2(3.0f, -1.0f)},
        {"broken segments only", broken, glm::vec2(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampledPath sampled = samplePath(c.path, 15);
        EXPECT_EQ(sampled.totalLength, 0.0f);
        ASSERT_EQ(sampled.segments.size(), 1u);
        EXPECT_EQ(sampled.segments[0].startLength, 0.0f);
        // The range still runs from 0 to 1 although the total length is 0.
        EXPECT_EQ(sampled.segments[0].endLength, 1.0f);
        EXPECT_EQ(sampled.segments[0].points, (std::vector<glm::vec2>{c.point, c.point}));
    }
}

TEST(PathSampling, CoincidentPointsKeepTheirUnnormalisedRanges)
{
    // Three equal keys make two real segments, so the one-point fallback with its end of 1 does
    // not apply and both ranges stay 0 to 0.
    const SampledPath sampled = samplePath(pathOf({glm::vec2(1.0f), glm::vec2(1.0f), glm::vec2(1.0f)}), 15);
    EXPECT_EQ(sampled.totalLength, 0.0f);
    ASSERT_EQ(sampled.segments.size(), 2u);
    for (const SampledPathSegment& segment : sampled.segments) {
        EXPECT_EQ(segment.startLength, 0.0f);
        EXPECT_EQ(segment.endLength, 0.0f);
    }
}

TEST(PathSampling, CurvesAreSampledEvenlyAlongTheirLengthAndRangesNormalised)
{
    // A straight line drawn as a curve with uneven control points, then a straight segment.
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(0.0f)});
    // Even steps of the curve parameter would put the midpoint at x = 0.725; even steps of length
    // put it at 2.
    path.pushBackBezier({false, glm::vec2(4.0f, 0.0f)},
                        Path<glm::vec2>::Segment::bezier(glm::vec2(0.2f, 0.0f), glm::vec2(0.4f, 0.0f)));
    path.pushBackLinear({false, glm::vec2(4.0f, 4.0f)});
    for (unsigned int samples : {0u, 4u}) {
        SCOPED_TRACE(samples);
        const SampledPath sampled = samplePath(path, samples);
        // A count of 0 acts as 1 and leaves the two end points; 4 gives x = 0, 1, 2, 3, 4.
        const unsigned int steps = std::max(samples, 1u);
        EXPECT_NEAR(sampled.totalLength, 8.0f, 1e-3f);
        ASSERT_EQ(sampled.segments.size(), 2u);
        const SampledPathSegment& curve = sampled.segments[0];
        ASSERT_EQ(curve.points.size(), steps + 1);
        for (unsigned int k = 0; k <= steps; ++k) {
            EXPECT_NEAR(curve.points[k].x, 4.0f * static_cast<float>(k) / static_cast<float>(steps), 0.02f);
            EXPECT_NEAR(curve.points[k].y, 0.0f, 1e-6f);
        }
        EXPECT_EQ(curve.startLength, 0.0f);
        // The curve and the line are 4 long each, so they meet at 4 / 8 = 0.5.
        EXPECT_NEAR(curve.endLength, 0.5f, 1e-3f);
        EXPECT_NEAR(sampled.segments[1].startLength, 0.5f, 1e-3f);
        EXPECT_NEAR(sampled.segments[1].endLength, 1.0f, 1e-6f);
    }
}
