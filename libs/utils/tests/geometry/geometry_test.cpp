// Geometry helpers: the noise lattice and bounding circles of sampled paths.
//
// Sections and their suites:
//   1. Noise lattice     NoiseLattice
//   2. Bounding circles  BoundingCircles

#include "utils/geometry/bounding_circles.h"
#include "utils/geometry/noise_lattice.h"
#include "utils/geometry/sampled_path.h"
#include "utils/hash/crc32.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// ---- Noise lattice ----

namespace NoiseLatticeTests {

using utils::NoiseLattice;

// Correlation of each component with its neighbour one step along `axis`, wrapping around.
double neighbourCorrelation(int axis)
{
    // Sums for a correlation coefficient. Because the lattice wraps around, the neighbours are the
    // same set of samples shifted by one, so they share mean and variance and one pair of sums
    // serves both sides.
    double sum = 0, sumSq = 0, sumProd = 0;
    const int n = NoiseLattice::size;
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const glm::vec3& a = NoiseLattice::sample(x, y, z);
                // Adds 1 to the coordinate of the chosen axis only. At the last index this gives
                // n, which sample() wraps back to 0.
                const glm::vec3& b = NoiseLattice::sample(x + (axis == 0), y + (axis == 1), z + (axis == 2));
                for (int c = 0; c < 3; ++c) {
                    sum += a[c];
                    sumSq += a[c] * a[c];
                    sumProd += a[c] * b[c];
                }
            }
        }
    }
    const double count = 3.0 * NoiseLattice::sampleCount;
    const double mean = sum / count;
    // Covariance divided by variance: 1 if neighbours were identical, about 0 if they were
    // unrelated. The field must not be constant, or this divides zero by zero.
    return (sumProd / count - mean * mean) / (sumSq / count - mean * mean);
}

TEST(NoiseLattice, IsTheOnePinnedTable)
{
    // The checksum below runs over raw memory, so the vectors must consist of three floats without
    // padding.
    static_assert(sizeof(glm::vec3) == 12);
    const glm::vec3* samples = NoiseLattice::samples();
    EXPECT_EQ(samples, NoiseLattice::samples());
    // Any change of the generator changes the look of every effect on every path: keep this value.
    EXPECT_EQ(utils::crc32(samples, NoiseLattice::sampleCount * sizeof(glm::vec3)), 0x86FD1083u);
    // x varies fastest, then y, then z: the index here is 1 + 128 + 12288 = 12417.
    EXPECT_EQ(&NoiseLattice::sample(1, 2, 3), &samples[1 + 64 * 2 + 64 * 64 * 3]);
    // Coordinates wrap at 64 in both directions: -1 becomes 63, 64 becomes 0 and 65 becomes 1.
    EXPECT_EQ(&NoiseLattice::sample(-1, 64, 65), &NoiseLattice::sample(63, 0, 1));
    EXPECT_EQ(NoiseLattice::slabs()[0], samples);
    // slabs() holds one pointer per z layer, so what remains is the index within the layer, 5 + 64
    // * 7 = 453.
    EXPECT_EQ(&NoiseLattice::slabs()[63][5 + 64 * 7], &NoiseLattice::sample(5, 7, 63));
}

TEST(NoiseLattice, IsASmoothBoundedField)
{
    const glm::vec3* samples = NoiseLattice::samples();
    int saturated = 0;
    double sum = 0;
    for (int i = 0; i < NoiseLattice::sampleCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float v = samples[i][c];
            // Written as two positive comparisons, which also rejects NaN.
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << i;
            saturated += std::fabs(v) == 1.0f;
            sum += v;
        }
    }
    const double count = 3.0 * NoiseLattice::sampleCount;
    // Between 3 and 5 percent of the components lie exactly on -1 or 1.
    EXPECT_NEAR(saturated / count, 0.04, 0.01);
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    // Smooth along every axis, across the wrap as well (the correlation includes the wrapped pairs).
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(neighbourCorrelation(axis), 0.67, 0.03) << axis;
    }
}

} // namespace NoiseLatticeTests

// ---- Bounding circles ----

namespace BoundingCircleTests {

using utils::BoundingCircle;

// About 0.7071, the x and y of a unit vector at 45 degrees.
const float Half = std::sqrt(0.5f);

void expectCircle(const BoundingCircle& c, int32_t type, glm::vec2 center, float radius, glm::vec2 axis)
{
    EXPECT_EQ(c.type, type);
    EXPECT_NEAR(c.center.x, center.x, 1e-5f);
    EXPECT_NEAR(c.center.y, center.y, 1e-5f);
    EXPECT_NEAR(c.radius, radius, 1e-5f);
    EXPECT_NEAR(c.axis.x, axis.x, 1e-5f);
    EXPECT_NEAR(c.axis.y, axis.y, 1e-5f);
}

bool sameCircle(const BoundingCircle& a, const BoundingCircle& b)
{
    // Exact comparison without a tolerance, unlike expectCircle. It works because expected records
    // are built by the same functions with their arguments in the same order.
    return a.type == b.type && a.center == b.center && a.axis == b.axis && a.radius == b.radius;
}

// A path of n pieces along a zigzag, split into sampled segments of at most three points.
SampledPath zigzag(size_t pieces)
{
    SampledPath path;
    std::vector<glm::vec2> points;
    for (size_t i = 0; i <= pieces; ++i) {
        // Even points lie at height 0 and odd ones at i % 5, so heights vary: 1, 3, 0, 2, 4 for i
        // = 1, 3, 5, 7, 9.
        points.emplace_back(static_cast<float>(i), (i % 2 == 0) ? 0.0f : static_cast<float>(i % 5));
    }
    // Starts two points apart while a segment holds up to three, so neighbouring segments share a
    // point and no piece is lost between them. Five pieces give segments of 2, 2 and 1 pieces.
    for (size_t start = 0; start + 1 < points.size(); start += 2) {
        SampledPathSegment segment;
        const size_t end = std::min(start + 2, points.size() - 1);
        segment.points.assign(points.begin() + static_cast<std::ptrdiff_t>(start),
                              points.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        path.segments.push_back(segment);
    }
    return path;
}

// The segment records of the path, in path order.
std::vector<BoundingCircle> piecesOf(const SampledPath& path)
{
    std::vector<BoundingCircle> pieces;
    for (const SampledPathSegment& s : path.segments) {
        // Pairs each point with the one before it, so a segment with fewer than two points
        // contributes nothing.
        for (size_t j = 1; j < s.points.size(); ++j) {
            pieces.push_back(utils::segmentCircle(s.points[j - 1], s.points[j]));
        }
    }
    return pieces;
}

TEST(BoundingCircles, SegmentAndBoxRecords)
{
    // The center is the midpoint and the radius half the length. The axis holds the absolute
    // direction, so (Half, Half) appears for rising and falling lines alike and the type alone
    // tells them apart. Swapping the end points changes nothing.
    expectCircle(utils::segmentCircle({0, 0}, {2, 2}), BoundingCircle::RisingSegment, {1, 1}, std::sqrt(2.0f), {Half, Half});
    expectCircle(utils::segmentCircle({2, 2}, {0, 0}), BoundingCircle::RisingSegment, {1, 1}, std::sqrt(2.0f), {Half, Half});
    expectCircle(utils::segmentCircle({0, 2}, {2, 0}), BoundingCircle::FallingSegment, {1, 1}, std::sqrt(2.0f), {Half, Half});
    expectCircle(utils::segmentCircle({2, 0}, {0, 2}), BoundingCircle::FallingSegment, {1, 1}, std::sqrt(2.0f), {Half, Half});
    // A horizontal line counts as rising. A single point, checked next, has radius 0 and a zero
    // axis instead of a division by its length.
    expectCircle(utils::segmentCircle({3, 1}, {5, 1}), BoundingCircle::RisingSegment, {4, 1}, 1.0f, {1, 0});
    expectCircle(utils::segmentCircle({4, 4}, {4, 4}), BoundingCircle::RisingSegment, {4, 4}, 0.0f, {0, 0});

    const BoundingCircle merged = utils::mergeCircles(utils::segmentCircle({0, 0}, {1, 2}), utils::segmentCircle({3, -1}, {2, 1}));
    // The two segments fill the box from (0, -1) to (3, 2), so the center is (1.5, 0.5) and both
    // half extents are 1.5. The radius is half the diagonal, and radius times axis gives the half
    // extents back.
    expectCircle(merged, BoundingCircle::Bound, {1.5f, 0.5f}, std::sqrt(1.5f * 1.5f + 1.5f * 1.5f), {Half, Half});
}

TEST(BoundingCircles, Levels)
{
    const auto none = utils::buildBoundingCircles(SampledPath{});
    // Without any pieces there is still one level, and it is empty. Code may therefore look at the
    // front level but must not assume it has a record.
    ASSERT_EQ(none->size(), 1u);
    EXPECT_TRUE(none->front().empty());

    SampledPath lonely;
    lonely.segments.push_back({0.0f, 1.0f, {{1, 1}}});
    // One point makes no piece, so this path behaves like the empty one.
    EXPECT_TRUE(utils::buildBoundingCircles(lonely)->front().empty());

    SampledPath one;
    one.segments.push_back({0.0f, 1.0f, {{0, 2}, {2, 0}}});
    const auto single = utils::buildBoundingCircles(one);
    ASSERT_EQ(single->size(), 1u);
    // A single piece is its own root and keeps its segment type instead of being wrapped in a
    // bound.
    ASSERT_EQ(single->front().size(), 1u);
    EXPECT_EQ(single->front()[0].type, BoundingCircle::FallingSegment);

    // Five and six pieces: the unpaired record and its subtree move up a level.
    for (const size_t n : {5u, 6u}) {
        const SampledPath path = zigzag(n);
        const std::vector<BoundingCircle> s = piecesOf(path);
        ASSERT_EQ(s.size(), n);
        const auto levels = utils::buildBoundingCircles(path);
        ASSERT_EQ(levels->size(), 4u);
        const auto pair = [&](size_t a, size_t b) { return utils::mergeCircles(s[a], s[b]); };
        std::vector<std::vector<BoundingCircle>> expected;
        if (n == 5) {
            // Level 0 is the root, and the children of record i are records 2i and 2i + 1 one
            // level down. The fifth piece has index 1 on level 1; its children would be 2 and 3,
            // but level 2 has just two records, which marks it as a leaf.
            expected = {{utils::mergeCircles(utils::mergeCircles(pair(0, 1), pair(2, 3)), s[4])},
                        {utils::mergeCircles(pair(0, 1), pair(2, 3)), s[4]},
                        {pair(0, 1), pair(2, 3)},
                        {s[0], s[1], s[2], s[3]}};
        } else {
            // With six pieces the pair (4, 5) has index 1 on level 1, so its children are records
            // 2 and 3 of level 2. Those two are leaves, since level 3 ends at index 3.
            expected = {{utils::mergeCircles(utils::mergeCircles(pair(0, 1), pair(2, 3)), pair(4, 5))},
                        {utils::mergeCircles(pair(0, 1), pair(2, 3)), pair(4, 5)},
                        {pair(0, 1), pair(2, 3), s[4], s[5]},
                        {s[0], s[1], s[2], s[3]}};
        }
        for (size_t level = 0; level < expected.size(); ++level) {
            ASSERT_EQ((*levels)[level].size(), expected[level].size()) << n << " level " << level;
            for (size_t i = 0; i < expected[level].size(); ++i) {
                EXPECT_TRUE(sameCircle((*levels)[level][i], expected[level][i])) << n << " level " << level << " #" << i;
            }
        }
    }
}

TEST(BoundingCircles, TreeShapeForManyCounts)
{
    // Runs past 64, so counts just below, at and just above several powers of two are covered,
    // where the unpaired records move.
    for (size_t n = 1; n <= 70; ++n) {
        const SampledPath path = zigzag(n);
        const std::vector<BoundingCircle> pieces = piecesOf(path);
        const auto levels = utils::buildBoundingCircles(path);
        ASSERT_EQ((*levels)[0].size(), 1u) << n;
        // Walking the tree from the root visits every piece once, in path order; every inner
        // record is the bound of its two children.
        std::vector<BoundingCircle> leaves;
        size_t visited = 0;
        // Stored in a std::function so that the lambda can call itself.
        std::function<void(size_t, size_t)> walk = [&](size_t level, size_t index) {
            ++visited;
            const BoundingCircle& c = (*levels)[level][index];
            // Whether a record is a leaf follows from the level sizes alone. Its type is then
            // checked against that answer.
            const bool hasChildren = level + 1 < levels->size() && 2 * index < (*levels)[level + 1].size();
            if (!hasChildren) {
                EXPECT_NE(c.type, BoundingCircle::Bound) << n;
                leaves.push_back(c);
                return;
            }
            // ASSERT returns from this one call of the lambda, which keeps the missing right child
            // from being read.
            ASSERT_LT(2 * index + 1, (*levels)[level + 1].size()) << n << ": a bound with one child";
            EXPECT_EQ(c.type, BoundingCircle::Bound);
            const BoundingCircle& left = (*levels)[level + 1][2 * index];
            const BoundingCircle& right = (*levels)[level + 1][2 * index + 1];
            EXPECT_TRUE(sameCircle(c, utils::mergeCircles(left, right))) << n;
            // Left before right, so the leaves are collected in path order.
            walk(level + 1, 2 * index);
            walk(level + 1, 2 * index + 1);
        };
        walk(0, 0);
        size_t total = 0;
        for (const auto& level : *levels) {
            total += level.size();
        }
        // Equal counts mean that no level holds a record that cannot be reached from the root.
        EXPECT_EQ(visited, total) << n << ": records outside the tree";
        ASSERT_EQ(leaves.size(), pieces.size()) << n;
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The leaves match the pieces one by one, so none is missing, repeated or out of
            // order.
            EXPECT_TRUE(sameCircle(leaves[i], pieces[i])) << n << " piece " << i;
        }
    }
}

} // namespace BoundingCircleTests

} // namespace
