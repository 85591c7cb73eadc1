/*
 * Checks geometry and colour helpers against values worked out by hand: the nearest point on a
 * segment, colours packed into integers, and 2D segments tested against each other, a box and the
 * box's diagonals. The tests share no state. The segment tests run tables through the functions,
 * so a new case is one more row with its expected answers.
 */
#include "particle_system/runtime_math.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(RuntimeMath, ClosestPointOnSegment)
{
    const glm::vec3 a(0.0f, 0.0f, 0.0f);
    const glm::vec3 b(4.0f, 0.0f, 0.0f);
    EXPECT_EQ(Ps::closestPointOnSegment({-3.0f, 1.0f, 0.0f}, a, b), a);
    EXPECT_EQ(Ps::closestPointOnSegment({7.0f, -1.0f, 0.0f}, a, b), b);
    EXPECT_EQ(Ps::closestPointOnSegment({1.0f, 0.0f, 0.0f}, a, b), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Ps::closestPointOnSegment({2.0f, 5.0f, 0.0f}, a, b), glm::vec3(2.0f, 0.0f, 0.0f));
    // With both ends equal the squared length is 0, and a plain projection would divide by it; the
    // end itself must come back.
    EXPECT_EQ(Ps::closestPointOnSegment({2.0f, 5.0f, 0.0f}, a, a), a);
}

TEST(RuntimeMath, ColourPacking)
{
    uint32_t rgba = Ps::rgbaFromColor({1.0f, 0.0f, 0.5f, 1.0f});
    uint8_t bytes[4];
    // Copying the bytes out checks their order in memory, red first and alpha last, whatever
    // number they form.
    std::memcpy(bytes, &rgba, 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    // 0.5 * 255 = 127.5 is cut to 127, not rounded to 128.
    EXPECT_EQ(bytes[2], 127);
    EXPECT_EQ(bytes[3], 255);
    // Here red is the highest byte, 0xRRGGBB, while the rgba constants below have red in the
    // lowest.
    EXPECT_EQ(Ps::rgbFromColor({1.0f, 0.5f, 0.0f}), 0xFF7F00u);
    EXPECT_EQ(Ps::colorFromRgb(255), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(Ps::colorFromRgb(0x80FF00).r, 128.0f / 255.0f, 1e-6f);

    // Channels beyond [0, 1] (overshooting curves) are clamped instead of spilling into the
    // neighbouring byte; NaN gives 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Ps::rgbaFromColor({1.5f, -0.5f, 2.0f, 0.5f}), 0x7FFF00FFu);
    // NaN and 1e30 have no value in an integer type, and converting them directly is undefined in
    // C++, so the limiting has to come before the conversion.
    EXPECT_EQ(Ps::rgbaFromColor({nan, 1.0f, nan, 1e30f}), 0xFF00FF00u);
    EXPECT_EQ(Ps::rgbFromColor({-1.0f, 3.0f, 0.5f}), 0x00FF7Fu);
}

TEST(RuntimeMath, SegmentsIntersect)
{
    struct Case {
        glm::vec2 p1, q1, p2, q2;
        bool meet;
    };
    // Touching counts as meeting: a shared end, an end on the other segment and a collinear
    // overlap are true, while a gap of 0.1 is false.
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {{0, 0}, {1, 1}, {2, 0}, {3, 1}, false},
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {{0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {{0, 0}, {2, 0}, {1, 0.1f}, {1, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ps::segmentsIntersect(c.p1, c.q1, c.p2, c.q2), c.meet)
            << c.p1.x << "," << c.p1.y << " " << c.q1.x << "," << c.q1.y;
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(Ps::segmentsIntersect(c.p2, c.q2, c.p1, c.q1), c.meet);
    }
    EXPECT_EQ(Ps::segmentOrientation({0, 0}, {1, 0}, {2, 0}), 0);
    // Only the difference between a left and a right turn is pinned, not the values that stand for
    // them.
    EXPECT_NE(Ps::segmentOrientation({0, 0}, {1, 0}, {1, 1}), Ps::segmentOrientation({0, 0}, {1, 0}, {1, -1}));
    EXPECT_TRUE(Ps::pointInSegmentBox({0, 0}, {1, 1}, {1, 1}));
    // The middle argument is the point tested against the box spanned by the other two: x = 1.5
    // lies outside [0, 1], while the corner (1, 1) above counts as inside.
    EXPECT_FALSE(Ps::pointInSegmentBox({0, 0}, {1.5f, 1}, {1, 1}));
}

TEST(RuntimeMath, SegmentsAgainstBoxesAndDiagonals)
{
    // The box [0, 2] x [0, 1]: centre (1, 0.5), axis towards the maximum corner, half diagonal.
    const glm::vec2 centre(1.0f, 0.5f);
    const float extent = std::sqrt(1.25f);
    // The axis has unit length, so centre + axis * extent is the corner (2, 1) and centre - axis *
    // extent is (0, 0). The rising diagonal joins these two, the falling one (0, 1) and (2, 0).
    const glm::vec2 axis = glm::vec2(1.0f, 0.5f) / extent;
    struct Case {
        const char* name;
        glm::vec2 p, q;
        bool box;
        bool rising;
        bool falling;
    };
    // The row outside a corner overlaps the box in both x and y, yet its line y = 3.4 - x passes
    // (2, 1.4), above the corner (2, 1), so comparing ranges alone would wrongly accept it.
    const Case cases[] = {
        {"both ends inside", {0.5f, 0.4f}, {0.6f, 0.45f}, true, false, false},
        {"through the middle", {1.0f, -1.0f}, {1.0f, 2.0f}, true, true, true},
        {"cutting the corner of the falling diagonal", {1.7f, -0.2f}, {2.2f, 0.3f}, true, false, true},
        {"outside a corner across its slabs", {1.9f, 1.5f}, {2.5f, 0.9f}, false, false, false},
        {"beyond one side", {-1.0f, -1.0f}, {-0.5f, 3.0f}, false, false, false},
        {"beside the rising diagonal, parallel to it", {0.1f, 0.5f}, {0.3f, 0.6f}, true, false, false},
        {"crossing the rising diagonal only", {0.0f, 0.4f}, {0.5f, -0.1f}, true, true, false},
        {"zero length inside", {1.0f, 0.5f}, {1.0f, 0.5f}, true, false, false},
        {"zero length outside", {3.0f, 0.5f}, {3.0f, 0.5f}, false, false, false},
    };
    for (const Case& c : cases) {
        // This is 0 for the zero length rows, where dividing by it to get a direction would give
        // NaN. The point at the centre lies on both diagonals, but is expected to cross neither.
        const float length = glm::length(c.q - c.p);
        EXPECT_EQ(Ps::segmentCrossesBox(centre, axis, extent, c.p, c.q, length), c.box) << c.name;
        EXPECT_EQ(Ps::segmentCrossesBoxDiagonal(centre, axis, extent, c.p, c.q, length, true), c.rising) << c.name;
        EXPECT_EQ(Ps::segmentCrossesBoxDiagonal(centre, axis, extent, c.p, c.q, length, false), c.falling) << c.name;
    }
}

} // namespace
