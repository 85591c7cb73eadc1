/*
 * Checks the editing operations on 2D paths whose keys are joined by Bezier, linear or broken
 * segments. Tests build a small path, apply an operation to it in place or query it, and compare
 * keys, handles and segment types with values worked out by hand. Segment i joins key i to key i +
 * 1; its inCtrl belongs to the first of them and its outCtrl to the second. Handles that must stay
 * untouched are compared exactly, while those computed from a direction and a length go through
 * expectNear. Degenerate input, such as coinciding points, must fall back to something finite.
 */
#include "utils/curves/path_editing.h"

#include "utils/testing/path_testing.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using glm::vec2;
using Path2 = PathEditing::Path2;
using Seg = Path2::Segment;
using Type = PathSegmentType;
using UtilsTesting::expectNear;
using UtilsTesting::finite;
using UtilsTesting::makePath;

} // namespace

TEST(PathEditing, ANewBezierSegmentContinuesItsNeighboursOrLiesOnTheChordAtThirds)
{
    // With one segment there is no neighbour to continue, so the handles land on the chord: 30 / 3
    // = 10 from either key.
    Path2 path = makePath({{0, 0}, {30, 0}});
    PathEditing::setSegmentType(path, 0, Type::Bezier);
    expectNear(path.segment(0).inCtrl, {10, 0}, "first third");
    expectNear(path.segment(0).outCtrl, {20, 0}, "second third");

    // Neighbours: Bezier before (handle arriving from the left), linear after (towards key 3).
    path = makePath({{-10, 0}, {0, 0}, {0, 30}, {0, 60}},
                    {Seg::bezier({-8, 0}, {-3, -3}), Seg::linear(), Seg::linear()});
    PathEditing::setSegmentType(path, 1, Type::Bezier);
    // A third of the chord from (0, 0) to (0, 30). The neighbours give only the direction of a new
    // handle, never its length.
    const float third = 10.0f;
    // The arriving handle (-3, -3) lies opposite the new one across key 1, so the direction is (0,
    // 0) - (-3, -3) = (3, 3).
    expectNear(path.segment(1).inCtrl, vec2(0, 0) + glm::normalize(vec2(3, 3)) * third, "continues the handle");
    expectNear(path.segment(1).outCtrl, {0, 30 - third}, "continues away from key 3");

    // A neighbour point on the key gives no direction: the one-third blend.
    path = makePath({{0, 0}, {0, 0}, {30, 0}, {30, 0}});
    // Keys 0 and 1 coincide, as do keys 2 and 3, so both neighbour directions have zero length and
    // normalizing them would give NaN.
    PathEditing::setSegmentType(path, 1, Type::Bezier);
    expectNear(path.segment(1).inCtrl, {10, 0}, "fallback first");
    expectNear(path.segment(1).outCtrl, {20, 0}, "fallback second");
    PathEditing::setSegmentType(path, 1, Type::Broken);
    EXPECT_EQ(path.segment(1).type, Type::Broken);
}

TEST(PathEditing, AppendingAKeyExtendsTheEndWithTheRightSegment)
{
    Path2 path;
    // The first key of an empty path has no partner, so a segment only appears with the second
    // append.
    PathEditing::appendKey(path, true, {0, 0});
    PathEditing::appendKey(path, true, {30, 0});
    ASSERT_EQ(path.numSegments(), 1u);
    expectNear(path.segment(0).inCtrl, {10, 0}, "in");
    expectNear(path.segment(0).outCtrl, {20, 0}, "out");
    // The flag picks the end: true appends after the last key, false puts the key before the
    // first, which shifts the existing indices up by one.
    PathEditing::appendKey(path, false, {-30, 0});
    EXPECT_EQ(path.key(0).value, vec2(-30, 0)) << "at the start";

    // After a broken segment comes a linear one.
    path = makePath({{0, 0}, {10, 0}}, {Seg::broken()});
    PathEditing::appendKey(path, true, {20, 0});
    EXPECT_EQ(path.segment(1).type, Type::Linear);

    // A corner end key keeps the joined segment's handle; a smooth one re-aims it against F→P.
    for (const bool corner : {true, false}) {
        path = makePath({{0, 0}, {30, 0}}, {Seg::bezier({10, 0}, {20, 5})});
        path.key(1).corner = corner;
        PathEditing::appendKey(path, true, {30, 30});
        ASSERT_EQ(path.numSegments(), 2u);
        const vec2 handle = path.segment(0).outCtrl;
        if (corner) {
            EXPECT_EQ(handle, vec2(20, 5));
        } else {
            // F is the key before the joined one and P the appended key. The handle keeps its
            // length sqrt(125), about 11.18, and points back along F→P, which puts it near (22.09,
            // -7.91).
            const vec2 fToP = glm::normalize(vec2(30, 30) - vec2(0, 0));
            expectNear(handle, vec2(30, 0) - fToP * glm::length(vec2(20, 5) - vec2(30, 0)), "re-aimed");
        }
        EXPECT_EQ(path.segment(1).type, Type::Bezier);
        EXPECT_TRUE(finite(path));
    }
}

TEST(PathEditing, RemovingAKeyMergesBezierHandlesAndTakesTheRightSegment)
{
    Path2 path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({1, 1}, {9, 1}), Seg::bezier({11, 1}, {19, 1})});
    PathEditing::removeKey(path, 1);
    ASSERT_EQ(path.numSegments(), 1u);
    // The outer handles survive and the two at the removed key, (9, 1) and (11, 1), go with it.
    EXPECT_EQ(path.segment(0), Seg::bezier({1, 1}, {19, 1}));

    // A Bezier merged with a linear segment stays a curve. The linear side counts as converted
    // first: its chord runs from 10 to 40, so its second handle sits a third before the end, at
    // 30.
    path = makePath({{0, 0}, {10, 0}, {40, 0}}, {Seg::bezier({1, 1}, {9, 1}), Seg::linear()});
    PathEditing::removeKey(path, 1);
    EXPECT_EQ(path.segment(0).inCtrl, vec2(1, 1));
    expectNear(path.segment(0).outCtrl, {30, 0}, "the converted segment's second handle");

    struct Case {
        uint32_t key;
        Type remaining;
    };
    // Removing an end key drops the segment attached to it: without key 0 the broken one is left,
    // without key 2 the linear one.
    for (const Case& c : {Case{0, Type::Broken}, Case{2, Type::Linear}}) {
        path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::linear(), Seg::broken()});
        PathEditing::removeKey(path, c.key);
        ASSERT_EQ(path.numSegments(), 1u);
        EXPECT_EQ(path.segment(0).type, c.remaining) << c.key;
    }
    // The last remaining key has no segment to drop; removing it must leave an empty path.
    path = makePath({{5, 5}});
    PathEditing::removeKey(path, 0);
    EXPECT_TRUE(path.isEmpty());
}

TEST(PathEditing, InsertingAKeySplitsTheSegmentWithFiniteHandles)
{
    Path2 path = makePath({{0, 0}, {10, 0}});
    // The return value is the index of the new key, here 1, between the old keys 0 and 1.
    EXPECT_EQ(PathEditing::insertKeyInSegment(path, 0, 0.5f), 1u);
    EXPECT_EQ(path.key(1).value, vec2(5, 0));
    EXPECT_FALSE(path.key(1).corner);
    EXPECT_EQ(path.segment(0).type, Type::Linear);
    EXPECT_EQ(path.segment(1).type, Type::Linear);

    // Halving the control polygon gives (0, 10), (15, 20), (30, 10), then (7.5, 15) and (22.5,
    // 15), and finally the new key (15, 15). The inner handles therefore share y = 15 with the
    // key, which keeps the curve's shape.
    path = makePath({{0, 0}, {30, 0}}, {Seg::bezier({0, 20}, {30, 20})});
    PathEditing::insertKeyInSegment(path, 0, 0.5f);
    ASSERT_EQ(path.numSegments(), 2u);
    expectNear(path.segment(0).inCtrl, {0, 10}, "outer handle halved towards key 0");
    expectNear(path.segment(1).outCtrl, {30, 10}, "outer handle halved towards key 2");
    expectNear(path.key(1).value, {15, 15}, "the curve's middle");
    EXPECT_NEAR(path.segment(0).outCtrl.y, 15.0f, 1e-4f) << "inner handles along the tangent";

    // Degenerate Bezier segments: the chord, the handles, or nothing gives the direction.
    const Path2 degenerate[] = {
        makePath({{0, 0}, {0, 0}}, {Seg::bezier({0, 0}, {0, 0})}),
        makePath({{0, 0}, {10, 0}}, {Seg::bezier({10, 0}, {0, 0})}),
        makePath({{0, 0}, {0, 0}}, {Seg::bezier({5, 5}, {5, 5})}),
    };
    // The first path is a single point. In the second the derivative vanishes at t = 0.5 although
    // the chord does not, and in the third it vanishes there with a chord of zero length too.
    for (const Path2& p : degenerate) {
        // At 0 and 1 the new key falls on an existing one, so one of the two halves has no length.
        for (const float t : {0.0f, 0.5f, 1.0f}) {
            path = p;
            PathEditing::insertKeyInSegment(path, 0, t);
            EXPECT_TRUE(finite(path)) << t;
        }
    }
}

TEST(PathEditing, LengthsAndNearestParametersFollowTheSegmentType)
{
    const Path2 path = makePath({{0, 0}, {100, 0}, {200, 0}, {200, 0}, {300, 0}},
                                {Seg::bezier({30, 80}, {70, 80}), Seg::linear(), Seg::linear(), Seg::broken()});
    EXPECT_NEAR(PathEditing::segmentLength(path, 1), 100.0f, 1e-4f);
    EXPECT_EQ(PathEditing::segmentLength(path, 3), 0.0f);
    EXPECT_GT(PathEditing::segmentLength(path, 0), 100.0f) << "the curve is longer than its chord";

    // A broken segment has no points to be near, so the result is empty even for a point midway
    // between its keys. The other queries can be dereferenced because their segments are not
    // broken.
    EXPECT_FALSE(PathEditing::closestSegmentParam(path, 3, {250, 0}, 1));
    EXPECT_FLOAT_EQ(*PathEditing::closestSegmentParam(path, 1, {150, 10}, 1), 0.5f) << "chords are for curves only";
    // Projecting onto this segment would divide by its squared length, which is zero; the
    // parameter must come out as 0 instead.
    EXPECT_EQ(*PathEditing::closestSegmentParam(path, 2, {200, 10}, 1), 0.0f) << "a segment of zero length";
    EXPECT_FLOAT_EQ(*PathEditing::closestSegmentParam(path, 0, {50, 0}, 1), 0.5f) << "one chord: the key to key line";
    // The point lies behind key 0, so the projection has to be clamped to the start, however
    // finely the curve is divided.
    for (const int chords : {1, 2, 16, 4096}) {
        const float t = *PathEditing::closestSegmentParam(path, 0, {-9, -9}, chords);
        EXPECT_EQ(t, 0.0f) << chords;
    }
    // (50, 60) is the curve's own point at t = 0.5, as 0.75 * 80 = 60. The tolerance allows for
    // chords standing in for the curve.
    EXPECT_NEAR(*PathEditing::closestSegmentParam(path, 0, {50, 60}, 16), 0.5f, 0.02f);
}

TEST(PathEditing, CornerKeysStraightenTheLeavingHandleOfInnerBezierKeys)
{
    Path2 path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({2, 0}, {5, 0}), Seg::bezier({10, 3}, {18, 0})});
    PathEditing::setKeysCorner(path, {0, 1, 2}, true);
    EXPECT_TRUE(path.key(0).corner && path.key(1).corner && path.key(2).corner);
    // The arriving handle (5, 0) points along +x through key 1, and the leaving one was 3 long,
    // hence (10 + 3, 0).
    expectNear(path.segment(1).inCtrl, {13, 0}, "turned to continue the arriving handle, length kept");
    EXPECT_EQ(path.segment(0), Seg::bezier({2, 0}, {5, 0})) << "the end keys turn no handle";

    path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::linear(), Seg::bezier({10, 3}, {18, 0})});
    PathEditing::setKeysCorner(path, {1}, false);
    EXPECT_FALSE(path.key(1).corner);
    EXPECT_EQ(path.segment(1).inCtrl, vec2(10, 3)) << "a linear neighbour turns nothing";
}

TEST(PathEditing, MovingAHandleMirrorsTheOppositeOneOfASmoothKey)
{
    const Path2 start =
        makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({2, 0}, {7, 0}), Seg::bezier({12, 0}, {18, 0})});
    Path2 path = start;
    // The arguments after the path are the segment, the handle (0 for inCtrl, 1 for outCtrl) and
    // its new position. The moved handle points down from key 1, so the opposite one points up
    // with its old length 2, reaching (10, 2).
    PathEditing::moveHandle(path, 0, 1, {10, -4});
    EXPECT_EQ(path.segment(0).outCtrl, vec2(10, -4));
    expectNear(path.segment(1).inCtrl, {10, 2}, "opposite, its length kept");

    path = start;
    // The moved handle is still placed; only the mirroring is skipped, since a zero vector cannot
    // be normalized.
    PathEditing::moveHandle(path, 1, 0, {10, 0});
    EXPECT_EQ(path.segment(1).inCtrl, vec2(10, 0));
    EXPECT_EQ(path.segment(0).outCtrl, vec2(7, 0)) << "a handle on its key gives no direction";

    path = start;
    path.key(1).corner = true;
    PathEditing::moveHandle(path, 0, 1, {10, -4});
    EXPECT_EQ(path.segment(1).inCtrl, vec2(12, 0)) << "a corner key keeps the other handle";

    path = start;
    PathEditing::moveHandle(path, 0, 0, {0, 5});
    EXPECT_EQ(path.segment(0).inCtrl, vec2(0, 5));
    EXPECT_EQ(path.segment(1), start.segment(1)) << "the first key has no other handle";
}

TEST(PathEditing, TransformsPlaceTheKeysAndTheirHandlesAndSkipNonFiniteResults)
{
    const Path2 source =
        makePath({{0, 0}, {50, 0}, {100, 0}}, {Seg::bezier({10, 10}, {40, 10}), Seg::bezier({60, 10}, {90, 10})});
    Path2 path = source;
    const auto move = [](const vec2& p) { return p + vec2(5, 3); };
    // Shifts a handle by its key's own movement: (40, 10) + (55, 3) - (50, 0) = (45, 13).
    const auto follow = [](const vec2& oldKey, const vec2& newKey, const vec2& handle) {
        return handle + newKey - oldKey;
    };
    PathEditing::transformKeys(path, source, {1}, move, follow);
    EXPECT_EQ(path.key(1).value, vec2(55, 3));
    EXPECT_EQ(path.key(0).value, vec2(0, 0)) << "other keys stay";
    EXPECT_EQ(path.segment(0).outCtrl, vec2(45, 13));
    EXPECT_EQ(path.segment(1).inCtrl, vec2(65, 13));
    // This handle belongs to key 0, which was not selected, so it stays although its segment has
    // changed.
    EXPECT_EQ(path.segment(0).inCtrl, vec2(10, 10));

    path = source;
    // One non-finite component is enough to reject a key, and the handle results are infinite as
    // well, so nothing may be written.
    PathEditing::transformKeys(path, source, {0, 1, 2}, [](const vec2&) { return vec2(NAN, 0); },
                               [](const vec2&, const vec2&, const vec2&) { return vec2(INFINITY, 0); });
    EXPECT_EQ(path, source) << "a breaking transform leaves the keys and handles";
    PathEditing::transformKeys(path, source, {7}, move, follow);
    EXPECT_EQ(path, source) << "keys beyond the path are skipped";
    // The empty braces make an empty std::function, which throws when called; the exception has to
    // reach the caller.
    EXPECT_THROW(PathEditing::transformKeys(path, source, {1}, {}, follow), std::bad_function_call);
}
