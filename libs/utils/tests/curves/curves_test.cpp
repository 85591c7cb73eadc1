// Curves: 2D paths with their stored form and editing, then plots (keyed curves over time) with
// their samples and editing.
//
// Sections and their suites:
//   1. Paths                           Path, PathStoredForm, PathOperations
//   2. Path editing                    PathEditing
//   3. Plots                           Plot
//   4. Plot editing and segment maths  PlotEditing, SegmentMath

#include "utils/curves/bezier.h"
#include "utils/curves/flatten_bezier.h"
#include "utils/curves/path.h"
#include "utils/curves/path_editing.h"
#include "utils/curves/plot.h"
#include "utils/geometry/segment_math.h"
#include "utils/testing/path_testing.h"
#include "utils/testing/plot_testing.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

// ---- Paths ----

namespace PathTests {

using namespace SlTest;

using Path2 = Path<glm::vec2>;
using Segment2 = PathSegment<glm::vec2>;

// Writes the path into memory as a group named "p" and hands back the raw bytes. The layout tests
// compare these bytes with ones written field by field, so a changed order, width or version shows
// up even if loading would still round-trip.
Bytes savedPath(const Path2& path)
{
    return bytesOf([&](Sl::Saver& s) { savePath(s, "p", path); });
}

// Reads a path back and also checks that no byte is left over. That second check catches a loader
// that skips a field and still ends up with a plausible path. It is an EXPECT, so the path is
// returned to the caller even when it fails.
Path2 loadedPath(const Bytes& bytes)
{
    Path2 path;
    auto loader = revisionLoaderOver(bytes);
    loadPath(*loader, path);
    EXPECT_EQ(remaining(*loader), 0u);
    return path;
}

// Pins the basic invariant of a path: n keys have n - 1 segments, and an empty path has none.
// Segment i runs from key i to key i + 1, so code that adds keys must add segments in the same
// step.
TEST(Path, KeysAndSegmentsStayInStep)
{
    Path2 path;
    EXPECT_TRUE(path.isEmpty());
    path.pushBackBezier({false, {0, 0}}, Segment2::bezier({1, 1}, {2, 2})); // first key: no segment
    EXPECT_EQ(path.numKeys(), 1u);
    EXPECT_EQ(path.numSegments(), 0u);
    path.pushBackLinear({true, {4, 0}});
    path.pushBackBroken({false, {4, 4}});
    // Handles are absolute positions, not offsets from the keys. This segment starts at (4, 4),
    // the last key so far, so its middle works out as x = (4 + 12 + 0 + 0) / 8 = 2 and y = (4 + 24
    // + 24 + 4) / 8 = 7.
    path.pushBackBezier({false, {0, 4}}, Segment2::bezier({4, 8}, {0, 8}));
    EXPECT_EQ(path.numKeys(), 4u);
    EXPECT_EQ(path.numSegments(), 3u);

    EXPECT_EQ(path.segmentPoint(0, 0.25f), glm::vec2(1, 0));
    // A broken segment does not blend: it holds its start key below t = 0.5 and gives its end key
    // from 0.5 on. The two probes at 0.49 and 0.5 sit on either side of that jump.
    EXPECT_EQ(path.segmentPoint(1, 0.49f), glm::vec2(4, 0));
    EXPECT_EQ(path.segmentPoint(1, 0.5f), glm::vec2(4, 4));
    EXPECT_EQ(path.segmentPoint(2, 0.0f), glm::vec2(4, 4));
    EXPECT_EQ(path.segmentPoint(2, 1.0f), glm::vec2(0, 4));
    // The midpoint of the cubic: (S + 3 in + 3 out + E) / 8.
    EXPECT_EQ(path.segmentPoint(2, 0.5f), glm::vec2(2, 7));

    // A copy owns its keys. Appending to the copy must leave the count of the source at four.
    Path2 copy = path;
    EXPECT_EQ(copy, path);
    copy.pushBackLinear({false, {9, 9}});
    EXPECT_EQ(path.numKeys(), 4u);
}

// Checks storage twice: first that loading returns an equal path, then that the bytes match a
// layout written by hand. The first check alone would pass if saver and loader changed together,
// which would make stored data unreadable.
TEST(PathStoredForm, RoundTripsEveryShape)
{
    Path2 one;
    one.pushBackLinear({true, {1, 2}});
    Path2 three;
    three.pushBackLinear({false, {0, 0}});
    three.pushBackBezier({true, {1, 1}}, Segment2::bezier({0, 1}, {1, 0}));
    three.pushBackBroken({false, {2, 0}});
    for (const Path2& path : {Path2(), one, three}) {
        EXPECT_EQ(loadedPath(savedPath(path)), path);
    }

    // Exactly the documented layout.
    EXPECT_EQ(savedPath(Path2()), bytesOf([](Sl::Saver& s) {
                  Sl::SaverGroup g("p", s, 0);
                  s.writeUInt32("num_keys", 0);
              }));
    // Each key is written before the segment that leads to it, and the first key has no segment
    // entry at all. Code 1 (Bezier) is followed by its two handles. Code 2 (broken) stands alone,
    // so a reader must decide from the code whether handles follow.
    EXPECT_EQ(savedPath(three), bytesOf([](Sl::Saver& s) {
                  Sl::SaverGroup g("p", s, 0);
                  s.writeUInt32("num_keys", 3);
                  Sl::saveVec2("value", s, {0, 0});
                  s.writeBool("corner", false);
                  Sl::saveVec2("value", s, {1, 1});
                  s.writeBool("corner", true);
                  s.writeUInt8("seg", 1);
                  Sl::saveVec2("in_ctrl", s, {0, 1});
                  Sl::saveVec2("out_ctrl", s, {1, 0});
                  Sl::saveVec2("value", s, {2, 0});
                  s.writeBool("corner", false);
                  s.writeUInt8("seg", 2);
              }));
}

// Covers input that the saver does not produce: an unlisted segment code, a key count larger than
// the data, and a group version above the one the loader knows. The first is accepted as a Bezier
// segment, the other two throw.
TEST(PathStoredForm, UnknownSegmentCodesReadAsBezier)
{
    const Bytes bytes = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("p", s, 0);
        s.writeUInt32("num_keys", 2);
        Sl::saveVec2("value", s, {0, 0});
        s.writeBool("corner", false);
        Sl::saveVec2("value", s, {3, 3});
        s.writeBool("corner", false);
        // Handles follow this unlisted code, so the loader has to read them as it would for code
        // 1. If it took the code for a segment without handles, those bytes would stay unread and
        // the check in loadedPath would fail.
        s.writeUInt8("seg", 7);
        Sl::saveVec2("in_ctrl", s, {1, 0});
        Sl::saveVec2("out_ctrl", s, {2, 0});
    });
    const Path2 path = loadedPath(bytes);
    ASSERT_EQ(path.numSegments(), 1u);
    EXPECT_EQ(path.segment(0), Segment2::bezier({1, 0}, {2, 0}));
    Path2 resaved;
    loadPath(*revisionLoaderOver(savedPath(path)), resaved);
    EXPECT_EQ(resaved, path); // stored again as code 1

    // A count beyond the data fails at the end of the data, keeping what was read.
    const Bytes claimed = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("p", s, 0);
        s.writeUInt32("num_keys", 0xFFFFFFFFu);
        Sl::saveVec2("value", s, {5, 5});
        s.writeBool("corner", true);
    });
    // The count claims over four billion keys while the data holds one. The loader must therefore
    // run into the end of the data key by key; setting aside room for the claimed count first
    // would ask for a huge amount of memory.
    Path2 partial;
    EXPECT_ANY_THROW(loadPath(*revisionLoaderOver(claimed), partial));
    EXPECT_EQ(partial.numKeys(), 1u);

    // The group is written with version 1, while the other tests write 0. The loader must refuse
    // it when it opens the group, before it reads any field under the wrong layout.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("p", s, 1); });
    Path2 refused;
    EXPECT_THROW(loadPath(*revisionLoaderOver(newer), refused), Sl::OldLoaderVersionException);
}

// The stored form is a presence flag followed, if set, by the path. Loading overwrites whatever
// the optional held: a present path replaces it and an absent one resets it to none.
TEST(PathStoredForm, OptionalPathEmptiesOrReplaces)
{
    Path2 path;
    path.pushBackLinear({false, {1, 1}});
    const Bytes present = bytesOf([&](Sl::Saver& s) { saveOptionalPath(s, "o", path); });
    const Bytes absent = bytesOf([](Sl::Saver& s) { saveOptionalPath(s, "o", boost::none); });

    boost::optional<Path2> value;
    loadOptionalPath(*revisionLoaderOver(present), value);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, path);
    // The optional still holds the path from the load above, so this shows that an absent value
    // clears old content and does not merely leave it alone.
    loadOptionalPath(*revisionLoaderOver(absent), value);
    EXPECT_FALSE(value);

    // A failure inside the path leaves the optional as it was.
    value = path;
    const Bytes broken = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("o", s, 0);
        s.writeBool(nullptr, true);
        Sl::SaverGroup p(nullptr, s, 0);
        s.writeUInt32("num_keys", 4);
    });
    // The data says a path is present and promises four keys, but then ends. loadPath on its own
    // would keep a partial path; here the old value must survive, so the new path may replace it
    // only after it has loaded completely.
    EXPECT_ANY_THROW(loadOptionalPath(*revisionLoaderOver(broken), value));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, path);
}

// Follows one path through growth at the front, a split and then removal down to nothing. After
// each step the number of segments must be one less than the number of keys, or zero for an empty
// path, and the right segment must have survived.
TEST(PathOperations, PushFrontSplitAndEraseKeepOneSegmentBetweenNeighbours)
{
    Path2 path;
    path.pushFrontLinear({false, {1, 0}});
    EXPECT_EQ(path.numSegments(), 0u) << "one key has no segment";
    const Segment2 bezier = Segment2::bezier({0.5f, 1}, {0.7f, 1});
    path.pushFrontBezier({true, {0, 0}}, bezier);
    ASSERT_EQ(path.numKeys(), 2u);
    EXPECT_EQ(path.key(0).value, glm::vec2(0, 0)) << "the new key is key 0";
    EXPECT_EQ(path.segment(0), bezier) << "joining it to the old key";
    path.pushBackBroken({false, {2, 0}});

    // Splitting segment 1 of three keys: four keys, three segments, old key 2 is key 3.
    path.splitSegment(1, {false, {1.5f, 0}}, Segment2::linear(), Segment2::bezier({1.6f, 0}, {1.9f, 0}));
    // Before the split the segments were Bezier, broken. The broken one is replaced by the two
    // given segments, linear and Bezier, so the list becomes Bezier, linear, Bezier with the new
    // key between the last two.
    ASSERT_EQ(path.numKeys(), 4u);
    ASSERT_EQ(path.numSegments(), 3u);
    EXPECT_EQ(path.key(2).value, glm::vec2(1.5f, 0));
    EXPECT_EQ(path.key(3).value, glm::vec2(2, 0));
    EXPECT_EQ(path.segment(0), bezier);
    EXPECT_EQ(path.segment(1).type, PathSegmentType::Linear);
    EXPECT_EQ(path.segment(2).type, PathSegmentType::Bezier);

    // An inner key takes the segment after it; the first key segment 0; the last the last one.
    path.eraseKey(1);
    // Key 1 took segment 1, the linear one, with it. The Bezier segments on both sides remain, so
    // segment 0 keeps its handles although its end key is now a different one.
    EXPECT_EQ(path.numKeys(), 3u);
    EXPECT_EQ(path.numSegments(), 2u);
    EXPECT_EQ(path.segment(0), bezier) << "segment 0 now runs to the former key 2";
    path.eraseKey(0);
    EXPECT_EQ(path.segment(0).type, PathSegmentType::Bezier);
    // Two keys are left, so index 1 is the last key and takes the only segment with it. The next
    // call removes a lone key, where there is no segment to take.
    path.eraseKey(1);
    EXPECT_EQ(path.numKeys(), 1u);
    EXPECT_EQ(path.numSegments(), 0u);
    path.eraseKey(0);
    EXPECT_TRUE(path.isEmpty());
}

// The ends are compared with exact equality, not a tolerance: neighbouring segments share a key,
// and rounding at t = 0 or t = 1 would open a gap between them. The middle of the curve is (0 + 3
// + 6 + 3) / 8 = 1.5 in x and (0 + 6 + 6 + 0) / 8 = 1.5 in y.
TEST(PathOperations, SegmentPointsMeetTheKeysExactly)
{
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackBezier({false, {3, 0}}, Segment2::bezier({1, 2}, {2, 2}));
    path.pushBackBroken({false, {5, 5}});
    EXPECT_EQ(path.segmentPoint(0, 0.0f), glm::vec2(0, 0));
    EXPECT_EQ(path.segmentPoint(0, 1.0f), glm::vec2(3, 0));
    EXPECT_EQ(path.segmentPoint(0, 0.5f), glm::vec2(1.5f, 1.5f));
    EXPECT_EQ(path.segmentPoint(1, 0.49f), glm::vec2(3, 0));
    EXPECT_EQ(path.segmentPoint(1, 0.5f), glm::vec2(5, 5)) << "a broken segment jumps at its middle";
}

} // namespace PathTests

// ---- Path editing ----

namespace PathEditingTests {

using glm::vec2;
using Path2 = PathEditing::Path2;
using Seg = Path2::Segment;
using Type = PathSegmentType;
using UtilsTesting::expectNear;
using UtilsTesting::finite;
using UtilsTesting::makePath;

// Turning a segment into a Bezier one has to invent two handles. Each end is decided separately: a
// neighbouring segment gives a direction to continue in, and without a usable neighbour the handle
// goes to a third of the chord.
TEST(PathEditing, ANewBezierSegmentContinuesItsNeighboursOrLiesOnTheChordAtThirds)
{
    Path2 path = makePath({{0, 0}, {30, 0}});
    PathEditing::setSegmentType(path, 0, Type::Bezier);
    expectNear(path.segment(0).inCtrl, {10, 0}, "first third");
    expectNear(path.segment(0).outCtrl, {20, 0}, "second third");

    // Neighbours: Bezier before (handle arriving from the left), linear after (towards key 3).
    path = makePath({{-10, 0}, {0, 0}, {0, 30}, {0, 60}},
                    {Seg::bezier({-8, 0}, {-3, -3}), Seg::linear(), Seg::linear()});
    // The chord from (0, 0) to (0, 30) is 30 long, so both handles get length 10. The arriving
    // handle at (-3, -3) gives the direction (3, 3), which leads to about (7.07, 7.07). At the far
    // end the line from key 3 gives (0, -1), which leads to (0, 20).
    PathEditing::setSegmentType(path, 1, Type::Bezier);
    const float third = 10.0f;
    expectNear(path.segment(1).inCtrl, vec2(0, 0) + glm::normalize(vec2(3, 3)) * third, "continues the handle");
    expectNear(path.segment(1).outCtrl, {0, 30 - third}, "continues away from key 3");

    // A neighbour point on the key gives no direction: the one-third blend.
    path = makePath({{0, 0}, {0, 0}, {30, 0}, {30, 0}});
    // Keys 0 and 1 coincide, as do keys 2 and 3, so both neighbour directions have zero length.
    // Normalising them would give NaN handles, which is why the thirds of the chord are used for
    // both ends.
    PathEditing::setSegmentType(path, 1, Type::Bezier);
    expectNear(path.segment(1).inCtrl, {10, 0}, "fallback first");
    expectNear(path.segment(1).outCtrl, {20, 0}, "fallback second");
    PathEditing::setSegmentType(path, 1, Type::Broken);
    EXPECT_EQ(path.segment(1).type, Type::Broken);
}

// The flag passed to appendKey selects the end of the path when true and its start when false. The
// type of the joining segment depends on the segment it continues, and the end key's corner flag
// decides whether the existing handle there may be turned.
TEST(PathEditing, AppendingAKeyExtendsTheEndWithTheRightSegment)
{
    Path2 path;
    // The first key makes no segment. The second one does, and as there is no earlier segment to
    // follow, it becomes a Bezier segment with its handles at the thirds.
    PathEditing::appendKey(path, true, {0, 0});
    PathEditing::appendKey(path, true, {30, 0});
    ASSERT_EQ(path.numSegments(), 1u);
    expectNear(path.segment(0).inCtrl, {10, 0}, "in");
    expectNear(path.segment(0).outCtrl, {20, 0}, "out");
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
            const vec2 fToP = glm::normalize(vec2(30, 30) - vec2(0, 0));
            // With F = (0, 0) and P = (30, 30) the direction is (0.707, 0.707). The old handle is
            // sqrt(100 + 25) = 11.18 away from its key, so it ends up near (22.09, -7.91): same
            // length, new direction.
            expectNear(handle, vec2(30, 0) - fToP * glm::length(vec2(20, 5) - vec2(30, 0)), "re-aimed");
        }
        EXPECT_EQ(path.segment(1).type, Type::Bezier);
        EXPECT_TRUE(finite(path));
    }
}

// Removing an inner key must leave one segment where there were two. It keeps the outer handles,
// the first one of the segment before and the second one of the segment after, so the curve leaves
// and arrives at the remaining keys as it did.
TEST(PathEditing, RemovingAKeyMergesBezierHandlesAndTakesTheRightSegment)
{
    Path2 path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({1, 1}, {9, 1}), Seg::bezier({11, 1}, {19, 1})});
    PathEditing::removeKey(path, 1);
    ASSERT_EQ(path.numSegments(), 1u);
    EXPECT_EQ(path.segment(0), Seg::bezier({1, 1}, {19, 1}));

    path = makePath({{0, 0}, {10, 0}, {40, 0}}, {Seg::bezier({1, 1}, {9, 1}), Seg::linear()});
    // Only one of the two segments is a Bezier one, so the linear one is converted first. From
    // (10, 0) to (40, 0) its second handle falls at two thirds, (30, 0), and that handle goes into
    // the merged segment.
    PathEditing::removeKey(path, 1);
    EXPECT_EQ(path.segment(0).inCtrl, vec2(1, 1));
    expectNear(path.segment(0).outCtrl, {30, 0}, "the converted segment's second handle");

    struct Case {
        uint32_t key;
        Type remaining;
    };
    // An end key has one segment and takes it along. Removing key 0 leaves the broken segment 1,
    // and removing key 2 leaves the linear segment 0. No merging takes place in either case.
    for (const Case& c : {Case{0, Type::Broken}, Case{2, Type::Linear}}) {
        path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::linear(), Seg::broken()});
        PathEditing::removeKey(path, c.key);
        ASSERT_EQ(path.numSegments(), 1u);
        EXPECT_EQ(path.segment(0).type, c.remaining) << c.key;
    }
    path = makePath({{5, 5}});
    PathEditing::removeKey(path, 0);
    EXPECT_TRUE(path.isEmpty());
}

// insertKeyInSegment returns the index of the new key, which is the segment index plus one. The
// new key is smooth, and a linear segment splits into two linear ones.
TEST(PathEditing, InsertingAKeySplitsTheSegmentWithFiniteHandles)
{
    Path2 path = makePath({{0, 0}, {10, 0}});
    EXPECT_EQ(PathEditing::insertKeyInSegment(path, 0, 0.5f), 1u);
    EXPECT_EQ(path.key(1).value, vec2(5, 0));
    EXPECT_FALSE(path.key(1).corner);
    EXPECT_EQ(path.segment(0).type, Type::Linear);
    EXPECT_EQ(path.segment(1).type, Type::Linear);

    path = makePath({{0, 0}, {30, 0}}, {Seg::bezier({0, 20}, {30, 20})});
    // Repeated halving of (0, 0), (0, 20), (30, 20), (30, 0) gives (0, 10), (15, 20), (30, 10),
    // then (7.5, 15) and (22.5, 15), and at last the curve point (15, 15). The tangent there is
    // horizontal, so y = 15 is enough to show that the inner handle follows it.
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
    for (const Path2& p : degenerate) {
        // The ends are tried as well as the middle because a cut at t = 0 or t = 1 leaves one half
        // without length. Together with handles that lie on the keys, this is where normalising a
        // zero vector would produce NaN.
        for (const float t : {0.0f, 0.5f, 1.0f}) {
            path = p;
            PathEditing::insertKeyInSegment(path, 0, t);
            EXPECT_TRUE(finite(path)) << t;
        }
    }
}

// A broken segment has no points between its keys, so its length is zero and it has no nearest
// parameter. Callers must check the optional before using it. Linear and Bezier segments do give a
// parameter here.
TEST(PathEditing, LengthsAndNearestParametersFollowTheSegmentType)
{
    const Path2 path = makePath({{0, 0}, {100, 0}, {200, 0}, {200, 0}, {300, 0}},
                                {Seg::bezier({30, 80}, {70, 80}), Seg::linear(), Seg::linear(), Seg::broken()});
    EXPECT_NEAR(PathEditing::segmentLength(path, 1), 100.0f, 1e-4f);
    EXPECT_EQ(PathEditing::segmentLength(path, 3), 0.0f);
    EXPECT_GT(PathEditing::segmentLength(path, 0), 100.0f) << "the curve is longer than its chord";

    EXPECT_FALSE(PathEditing::closestSegmentParam(path, 3, {250, 0}, 1));
    EXPECT_FLOAT_EQ(*PathEditing::closestSegmentParam(path, 1, {150, 10}, 1), 0.5f) << "chords are for curves only";
    // Both keys of this segment lie at (200, 0). A projection divides by the squared length, which
    // is zero here, so the start parameter is returned instead.
    EXPECT_EQ(*PathEditing::closestSegmentParam(path, 2, {200, 10}, 1), 0.0f) << "a segment of zero length";
    EXPECT_FLOAT_EQ(*PathEditing::closestSegmentParam(path, 0, {50, 0}, 1), 0.5f) << "one chord: the key to key line";
    // The probe lies behind the start of the curve, so the answer must be clamped to exactly 0
    // however finely the curve is cut. The range runs from a single chord to 4096.
    for (const int chords : {1, 2, 16, 4096}) {
        const float t = *PathEditing::closestSegmentParam(path, 0, {-9, -9}, chords);
        EXPECT_EQ(t, 0.0f) << chords;
    }
    // At t = 0.5 the curve is at x = (0 + 90 + 210 + 100) / 8 = 50 and y = (0 + 240 + 240 + 0) / 8
    // = 60, so the probe lies on it. The tolerance leaves room for the error of searching along 16
    // chords.
    EXPECT_NEAR(*PathEditing::closestSegmentParam(path, 0, {50, 60}, 16), 0.5f, 0.02f);
}

// Setting the corner flag has a side effect on inner keys between two Bezier segments: the leaving
// handle is turned to continue the arriving one. End keys, and keys next to a linear segment,
// change their flag only.
TEST(PathEditing, CornerKeysStraightenTheLeavingHandleOfInnerBezierKeys)
{
    Path2 path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({2, 0}, {5, 0}), Seg::bezier({10, 3}, {18, 0})});
    PathEditing::setKeysCorner(path, {0, 1, 2}, true);
    EXPECT_TRUE(path.key(0).corner && path.key(1).corner && path.key(2).corner);
    // At key (10, 0) the arriving handle (5, 0) points left. The leaving handle (10, 3) is 3 long,
    // so it is turned to point right and lands on (13, 0).
    expectNear(path.segment(1).inCtrl, {13, 0}, "turned to continue the arriving handle, length kept");
    EXPECT_EQ(path.segment(0), Seg::bezier({2, 0}, {5, 0})) << "the end keys turn no handle";

    path = makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::linear(), Seg::bezier({10, 3}, {18, 0})});
    PathEditing::setKeysCorner(path, {1}, false);
    EXPECT_FALSE(path.key(1).corner);
    EXPECT_EQ(path.segment(1).inCtrl, vec2(10, 3)) << "a linear neighbour turns nothing";
}

// The arguments of moveHandle are the segment, the side (0 for the handle near the start key, 1
// for the one near the end key) and the new position. At a smooth inner key the handle in the next
// segment has to follow, or the curve would get a kink there.
TEST(PathEditing, MovingAHandleMirrorsTheOppositeOneOfASmoothKey)
{
    const Path2 start =
        makePath({{0, 0}, {10, 0}, {20, 0}}, {Seg::bezier({2, 0}, {7, 0}), Seg::bezier({12, 0}, {18, 0})});
    Path2 path = start;
    PathEditing::moveHandle(path, 0, 1, {10, -4});
    EXPECT_EQ(path.segment(0).outCtrl, vec2(10, -4));
    // The handle was moved to (0, -4) as seen from key (10, 0). The opposite handle was 2 long and
    // keeps that length, so it goes to (10, 0) + 2 * (0, 1) = (10, 2). Lengths are not made equal,
    // only the directions are.
    expectNear(path.segment(1).inCtrl, {10, 2}, "opposite, its length kept");

    path = start;
    // The handle is dropped right on its key, so the vector between them is zero. The moved handle
    // takes the new place, but the opposite one must stay where it is, as there is no direction to
    // mirror.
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

// transformKeys reads the old positions from a source path and writes into another one. During a
// drag the same source can thus be used for each step, and errors do not add up. One function
// places the keys, the other their handles.
TEST(PathEditing, TransformsPlaceTheKeysAndTheirHandlesAndSkipNonFiniteResults)
{
    const Path2 source =
        makePath({{0, 0}, {50, 0}, {100, 0}}, {Seg::bezier({10, 10}, {40, 10}), Seg::bezier({60, 10}, {90, 10})});
    Path2 path = source;
    const auto move = [](const vec2& p) { return p + vec2(5, 3); };
    const auto follow = [](const vec2& oldKey, const vec2& newKey, const vec2& handle) {
        return handle + newKey - oldKey;
    };
    PathEditing::transformKeys(path, source, {1}, move, follow);
    EXPECT_EQ(path.key(1).value, vec2(55, 3));
    EXPECT_EQ(path.key(0).value, vec2(0, 0)) << "other keys stay";
    // Key 1 went from (50, 0) to (55, 3), and the handles on both sides follow by the same (5, 3).
    // The handle at (10, 10) belongs to key 0, which is not in the list, so it stays although it
    // is in a changed segment.
    EXPECT_EQ(path.segment(0).outCtrl, vec2(45, 13));
    EXPECT_EQ(path.segment(1).inCtrl, vec2(65, 13));
    EXPECT_EQ(path.segment(0).inCtrl, vec2(10, 10));

    path = source;
    // The key function returns NaN and the handle function infinity. Either one stored in the path
    // would spoil later lengths and distances, so such results are dropped one by one and the old
    // values stay.
    PathEditing::transformKeys(path, source, {0, 1, 2}, [](const vec2&) { return vec2(NAN, 0); },
                               [](const vec2&, const vec2&, const vec2&) { return vec2(INFINITY, 0); });
    EXPECT_EQ(path, source) << "a breaking transform leaves the keys and handles";
    PathEditing::transformKeys(path, source, {7}, move, follow);
    EXPECT_EQ(path, source) << "keys beyond the path are skipped";
    // An empty function object is not treated as "do nothing". Calling it throws, so a caller has
    // to pass both functions.
    EXPECT_THROW(PathEditing::transformKeys(path, source, {1}, {}, follow), std::bad_function_call);
}

} // namespace PathEditingTests

// ---- Plots ----

namespace PlotTests {

using namespace SlTest;

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Smooth keys at the given (time, value) points joined by linear segments.
Plot linearPlot(std::initializer_list<glm::vec2> points)
{
    Plot plot;
    for (const glm::vec2& p : points) {
        plot.addKey(PlotKeySmooth(p.x, p.y));
    }
    return plot;
}

// Two smooth keys joined by a Bezier segment with the given handles.
Plot bezierPlot(glm::vec2 from, glm::vec2 to, PlotHandle in, PlotHandle out)
{
    Plot plot;
    plot.addKey(PlotKeySmooth(from.x, from.y));
    // A handle is a direction and a length relative to the segment's duration, not a position. A
    // length of 0.5 on a segment lasting 2 therefore reaches 1 unit along the direction.
    plot.addKey(PlotKeySmooth(to.x, to.y), PlotSegment::bezier(in.direction, in.length, out.direction, out.length));
    return plot;
}

// A curve with every key class, both segment kinds and both flags.
Plot mixedPlot()
{
    Plot plot;
    plot.addKey(PlotKeyBroken(-1.0f, 3.0f, -2.0f));
    plot.addKey(PlotKeySmooth(0.5f, 1.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-1.0f, 0.0f}, 0.5f));
    plot.addKey(PlotKeyCorner(2.0f, 4.0f));
    plot.addKey(PlotKeyBroken(3.0f, 5.0f, 6.0f), PlotSegment::bezier({1.0f, 0.0f}, 0.1f, {-0.8f, 0.6f}, 0.3f));
    // Only the back flag is switched on and the front one stays off, so code that swaps the two
    // while copying or storing would fail the comparisons that use this curve.
    plot.setLoopedBack(true);
    return plot;
}

// Reads the key through its base class. Smooth and corner keys hold one value, so tests pass the
// same number for both sides; a broken key has a separate value for arriving and for leaving.
void expectKey(const PlotKey& key, int32_t type, float time, float in, float out)
{
    EXPECT_EQ(key.type(), type);
    EXPECT_FLOAT_EQ(key.time(), time);
    EXPECT_FLOAT_EQ(key.inValue(), in);
    EXPECT_FLOAT_EQ(key.outValue(), out);
}

// The size is asserted before the loop because the loop indexes both lists. A failed ASSERT only
// leaves this helper, so the calling test goes on with its next check.
void expectRow(const PlotSegmentSamples& row, float start, float duration, std::vector<float> values)
{
    EXPECT_FLOAT_EQ(row.startTime, start);
    EXPECT_FLOAT_EQ(row.duration, duration);
    ASSERT_EQ(row.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_FLOAT_EQ(row.values[i], values[i]) << "value " << i;
    }
}

// Curves with no segments still have to answer queries: an empty one gives zero, and a curve with
// one broken key switches between its two values at the key's time.
TEST(Plot, EmptyAndSingleKeyCurves)
{
    const Plot empty;
    EXPECT_EQ(empty.numKeys(), 0u);
    EXPECT_EQ(empty.numSegments(), 0u);
    EXPECT_FALSE(empty.loopedBack());
    EXPECT_FALSE(empty.loopedFront());
    for (float t : {-5.0f, 0.0f, 3.0f, NaN}) {
        EXPECT_EQ(empty.value(t), 0.0f);
    }
    // Even an empty curve yields one row, from time 0 with duration 1 and two zeros, so code that
    // uses the rows has something to read. The single key below gets the same row with its in and
    // out value, whatever its own time is.
    const auto rows = sampledPlot(empty, 15);
    ASSERT_EQ(rows.size(), 1u);
    expectRow(rows[0], 0.0f, 1.0f, {0.0f, 0.0f});
    EXPECT_FALSE(empty.boundingRect(boost::none));
    const PlotRect acc{1, 2, 3, 4};
    EXPECT_EQ(empty.boundingRect(acc), acc);
    // findSegment returns a variant that holds either a segment index or a position outside the
    // curve. boost::get throws if the other kind is stored, so a wrong kind of answer fails the
    // test as well.
    EXPECT_EQ(boost::get<PlotTimePosition>(empty.findSegment(0.0f)), PlotTimePosition::NoKeys);

    Plot broken;
    broken.addKey(PlotKeyBroken(5.0f, 1.0f, 2.0f));
    EXPECT_EQ(broken.numSegments(), 0u);
    EXPECT_EQ(broken.value(4.0f), 1.0f);
    EXPECT_EQ(broken.value(5.0f), 2.0f);
    EXPECT_EQ(broken.value(6.0f), 2.0f);
    const auto brokenRows = sampledPlot(broken, 15);
    ASSERT_EQ(brokenRows.size(), 1u);
    expectRow(brokenRows[0], 0.0f, 1.0f, {1.0f, 2.0f});
    EXPECT_EQ(broken.boundingRect(boost::none), (PlotRect{5, 1, 5, 2}));
}

// Outside the span a curve holds its end value, unless looping on that side maps the time back
// into the span. Each flag works on its own side only.
TEST(Plot, LinearValuesAndLooping)
{
    struct Case {
        bool back, front;
        float time, expected;
    };
    const Case cases[] = {
        {false, false, 0.25f, 0.25f}, {false, true, 1.25f, 0.25f}, {true, false, -0.75f, 0.25f},
        {false, false, -1.0f, 0.0f},  {false, false, 2.0f, 1.0f},  {true, true, -3.5f, 0.5f},
        {true, true, 7.75f, 0.75f},   {false, true, -2.0f, 0.0f},  {true, false, 9.0f, 1.0f},
        {true, false, 0.0f, 1.0f}, // exactly at the start a backwards loop maps to the end
        {false, false, NaN, 1.0f},
    };
    // On the span from 0 to 1, time 1.25 wraps to 0.25 and -0.75 also wraps to 0.25, while -3.5
    // wraps to 0.5. With front looping only, -2 is clamped to the start and gives 0. NaN is
    // answered with the value at the end.
    for (const Case& c : cases) {
        Plot plot = linearPlot({{0, 0}, {1, 1}});
        plot.setLoopedBack(c.back);
        plot.setLoopedFront(c.front);
        EXPECT_FLOAT_EQ(plot.value(c.time), c.expected) << "t=" << c.time << " back=" << c.back << " front=" << c.front;
    }

    Plot later = linearPlot({{2, 10}, {3, 30}, {4, 0}});
    later.setLoopedFront(true);
    // The span starts at 2 and lasts 2, so the start time has to be part of the wrap: 5 becomes 3,
    // and 4.5 becomes 2.5, halfway from 10 to 30. Taking the remainder of the time alone would
    // fail here.
    EXPECT_FLOAT_EQ(later.value(5.0f), later.value(3.0f));
    EXPECT_FLOAT_EQ(later.value(4.5f), 20.0f);

    // A span of (almost) no length answers with the end keys.
    Plot flat;
    flat.addKey(PlotKeyBroken(1.0f, 7.0f, 8.0f));
    flat.addKey(PlotKeyBroken(1.0f, 9.0f, 10.0f));
    // Looping is on although the span lasts zero time, which would make the wrap divide by zero. A
    // time before the keys gives the first in value, 7, and the time of the keys gives the last
    // out value, 10.
    flat.setLoopedFront(true);
    EXPECT_EQ(flat.value(0.0f), 7.0f);
    EXPECT_EQ(flat.value(1.0f), 10.0f);
}

// A time that falls on a key belongs to the segment ending there, except at the very first key.
// With two keys at time 1 the search returns segment 0, so the segment without duration between
// them is not the answer.
TEST(Plot, FindSegment)
{
    const Plot plot = linearPlot({{0, 0}, {1, 1}, {1, 2}, {3, 0}});
    const auto index = [&](float t) { return boost::get<size_t>(plot.findSegment(t)); };
    const auto position = [&](float t) { return boost::get<PlotTimePosition>(plot.findSegment(t)); };
    EXPECT_EQ(position(-0.5f), PlotTimePosition::BeforeFirstKey);
    EXPECT_EQ(index(0.0f), 0u);
    EXPECT_EQ(index(1.0f), 0u);
    EXPECT_EQ(index(2.0f), 2u);
    EXPECT_EQ(index(3.0f), 2u);
    EXPECT_EQ(position(3.5f), PlotTimePosition::AfterLastKey);
    EXPECT_EQ(position(NaN), PlotTimePosition::AfterLastKey);
}

// Checks value() against the curve's own parametric form. A Bezier segment gives time and value as
// functions of u, so value() must first solve a cubic for the u that belongs to a time. The cases
// include those where the cubic loses its highest terms and a plain cubic formula would divide by
// zero.
TEST(Plot, BezierSegmentFollowsItsControlPoints)
{
    struct Case {
        const char* name;
        Plot plot;
    };
    const float third = 1.0f / 3.0f;
    const Case cases[] = {
        {"flat handles", bezierPlot({0, 0}, {1, 1}, {{1, 0}, 0.33f}, {{-1, 0}, 0.33f})},
        {"steep", bezierPlot({2, -1}, {6, 3}, {{0.6f, 0.8f}, 0.5f}, {{-0.8f, -0.6f}, 0.2f})},
        {"overshoot", bezierPlot({0, 0}, {2, 0}, {{0.0f, 1.0f}, 3.0f}, {{0.0f, -1.0f}, 3.0f})},
        // Handles whose time extents sum to two thirds of the duration: no cubic time term.
        {"quadratic time", bezierPlot({0, 0}, {1, 1}, {{1, 0}, 0.5f}, {{-1, 0}, third / 2.0f})},
        {"linear time", bezierPlot({0, 0}, {1, 1}, {{1, 0}, third}, {{-1, 0}, third})},
        {"no handles", bezierPlot({0, 5}, {3, 1}, {{0, 1}, 0.0f}, {{0, 1}, 0.0f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plot& plot = c.plot;
        const PlotKey& a = plot.key(0);
        const PlotKey& b = plot.key(1);
        // The ends must equal the stored key values exactly. Solving the cubic there could return
        // a u slightly off 0 or 1 and leave a small step between two segments.
        EXPECT_EQ(plot.segmentValue(0, 0.0f), a.outValue());
        EXPECT_EQ(plot.segmentValue(0, 1.0f), b.inValue());
        const glm::vec2 p0(a.time(), a.outValue()), p3(b.time(), b.inValue());
        const glm::vec2 p1 = plot.controlPoint(0, 0), p2 = plot.controlPoint(0, 1);
        for (int j = 1; j < 20; ++j) {
            // The point is computed at a known u, and only its time is handed to value(), which
            // must then find the matching height. The ends are left out because they are checked
            // above.
            const glm::vec2 onCurve = bezierPoint(p0, p1, p2, p3, static_cast<float>(j) / 20.0f);
            const float v = plot.value(onCurve.x);
            ASSERT_TRUE(std::isfinite(v)) << "u=" << j / 20.0f;
            // The tolerance grows with the size of the value, because the float error does too. At
            // height 0 it is 2e-4, at height 3 it is 8e-4.
            EXPECT_NEAR(v, onCurve.y, 2e-4f * (1.0f + std::abs(onCurve.y))) << "u=" << j / 20.0f;
        }
    }
}

TEST(Plot, ControlPointsAndDegenerateBezier)
{
    const Plot plot = bezierPlot({1, 2}, {3, 4}, {{0.6f, 0.8f}, 0.5f}, {{-1, 0}, 0.25f});
    // The segment lasts 2, so the first control point is 1 + 0.6 * 0.5 * 2 = 1.6 in time and 2 +
    // 0.8 * 0.5 * 2 = 2.8 in value. The second is 3 - 0.25 * 2 = 2.5 in time. On a linear segment
    // the control points are the keys themselves.
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 0).x, 1.6f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 0).y, 2.8f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 1).x, 2.5f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 1).y, 4.0f);
    const Plot linear = linearPlot({{1, 2}, {3, 4}});
    EXPECT_EQ(linear.controlPoint(0, 0), glm::vec2(1, 2));
    EXPECT_EQ(linear.controlPoint(0, 1), glm::vec2(3, 4));

    // A Bezier segment without duration gives its start key's out value.
    Plot instant;
    instant.addKey(PlotKeyBroken(1.0f, 0.0f, 5.0f));
    instant.addKey(PlotKeySmooth(1.0f, 9.0f), PlotSegment::bezier({1, 0}, 0.3f, {-1, 0}, 0.3f));
    EXPECT_EQ(instant.segmentValue(0, 0.5f), 5.0f);

    // The one-dimensional solve itself.
    const BezierTimeSolution s = solveBezierTime(0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 0.25f);
    ASSERT_TRUE(s.found);
    // Evenly spaced control times make time equal to u, so 0.25 comes back unchanged. If all four
    // times are the same, no single u belongs to the time, and the solver reports that nothing was
    // found even though the time matches.
    EXPECT_NEAR(s.u, 0.25f, 1e-5f);
    EXPECT_FALSE(solveBezierTime(2.0f, 2.0f, 2.0f, 2.0f, 2.0f).found);
}

// The tangent of a Hermite curve equals the first given tangent at u = 0 and the second one at u =
// 1. In between, both points and both tangents contribute.
TEST(Plot, HermiteTangent)
{
    const glm::vec2 p0(0, 0), m0(1, 2), p1(3, 1), m1(0, -1);
    const struct {
        float u;
        glm::vec2 expected;
    } cases[] = {
        {0.0f, m0},             // the start tangent
        {1.0f, m1},             // the end tangent
        {0.5f, {4.25f, 1.25f}}, // -1.5 p0 - 0.25 m0 + 1.5 p1 - 0.25 m1
    };
    for (const auto& c : cases) {
        const glm::vec2 t = hermiteTangent(p0, m0, p1, m1, c.u);
        EXPECT_NEAR(t.x, c.expected.x, 1e-6f) << c.u;
        EXPECT_NEAR(t.y, c.expected.y, 1e-6f) << c.u;
    }
    // Tangents equal to the chord describe a straight line walked at constant speed.
    const glm::vec2 chord = p1 - p0;
    // The weights are 6u - 6u² for the chord between the points, 1 - 4u + 3u² for the first
    // tangent and 3u² - 2u for the second. They add up to 1 at any u, so with all three equal the
    // result is the chord itself.
    for (int j = 0; j <= 8; ++j) {
        const glm::vec2 t = hermiteTangent(p0, chord, p1, chord, static_cast<float>(j) / 8.0f);
        EXPECT_NEAR(t.x, chord.x, 1e-5f) << j;
        EXPECT_NEAR(t.y, chord.y, 1e-5f) << j;
    }
}

// A rectangle is written as start time, lowest value, end time, highest value. The argument is an
// optional box to grow, which lets a caller join several curves by passing each result on to the
// next call.
TEST(Plot, BoundingRect)
{
    const Plot line = linearPlot({{0, 0}, {2, 4}});
    EXPECT_EQ(line.boundingRect(boost::none), (PlotRect{0, 0, 2, 4}));
    // The curve's own box (0, 0, 2, 4) is joined with the given one side by side: the smaller
    // minimum and the larger maximum win, which gives (-1, 0, 2, 9).
    EXPECT_EQ(line.boundingRect(PlotRect{-1, 1, 1, 9}), (PlotRect{-1, 0, 2, 9}));

    // The Bezier bulge between the keys widens the box.
    const Plot bulge = bezierPlot({0, 0}, {2, 0}, {{0, 1}, 1.0f}, {{0, 1}, 1.0f});
    const auto box = bulge.boundingRect(boost::none);
    ASSERT_TRUE(box);
    // Both handles point straight up with length 1 over a duration of 2, so the control points
    // have value 2 and the curve peaks at (6 + 6) / 8 = 1.5. A box made from the keys alone would
    // end at 0.
    EXPECT_GT(box->maxValue, 1.0f);
    EXPECT_EQ(box->minValue, 0.0f);
    EXPECT_EQ(box->minTime, 0.0f);
    EXPECT_EQ(box->maxTime, 2.0f);

    // A first key added with a segment leaves a segment without an end key: it is not read.
    Plot dangling;
    dangling.addKey(PlotKeyBroken(3.0f, 1.0f, 2.0f), PlotSegment::bezier({1, 0}, 0.3f, {-1, 0}, 0.3f));
    // This differs from a path, which drops a segment given with its first key. For a plot the
    // count of segments can thus equal the count of keys, and code that visits segments must make
    // sure that the end key exists.
    ASSERT_EQ(dangling.numSegments(), 1u);
    EXPECT_EQ(dangling.boundingRect(boost::none), (PlotRect{3, 1, 3, 2}));
}

TEST(Plot, SampledRows)
{
    Plot plot;
    plot.addKey(PlotKeySmooth(0.0f, 1.0f));
    plot.addKey(PlotKeySmooth(1.0f, 2.0f));
    plot.addKey(PlotKeySmooth(1.0f, 3.0f)); // zero length: skipped
    plot.addKey(PlotKeyCorner(3.0f, 5.0f), PlotSegment::bezier({1, 0}, 0.33f, {-1, 0}, 0.33f));
    const auto rows = sampledPlot(plot, 4);
    // Three segments give two rows, because the one between the two keys at time 1 has no
    // duration. Row numbers and segment numbers drift apart from there: row 1 is segment 2, which
    // is why the loop below asks for that one.
    ASSERT_EQ(rows.size(), 2u);
    expectRow(rows[0], 0.0f, 1.0f, {1.0f, 2.0f});
    // The count passed to sampledPlot is the number of intervals in a Bezier row, so 4 gives five
    // values with both ends included. A linear row needs only its two ends.
    ASSERT_EQ(rows[1].values.size(), 5u);
    EXPECT_EQ(rows[1].startTime, 1.0f);
    EXPECT_EQ(rows[1].duration, 2.0f);
    EXPECT_EQ(rows[1].values.front(), 3.0f);
    EXPECT_EQ(rows[1].values.back(), 5.0f);
    for (int j = 0; j <= 4; ++j) {
        EXPECT_FLOAT_EQ(rows[1].values[j], plot.segmentValue(2, j / 4.0f));
    }

    // Broken end keys add a short row of their outer value unless the curve loops there.
    struct Case {
        bool back, front;
        float firstOut;
        size_t rows;
    };
    const Case cases[] = {{false, false, -1.0f, 3}, {true, false, -1.0f, 2}, {false, true, -1.0f, 2},
                          {true, true, -1.0f, 1},   {false, false, 1.0f, 2}, {false, false, NaN, 3}};
    // The middle row is present in each case. The first key adds a row if the curve does not loop
    // back and its in value 1 differs from its out value; the last key, 7 against 8, adds one if
    // the curve does not loop to the front. With both flags off and -1 that makes three.
    for (const Case& c : cases) {
        Plot ends;
        ends.addKey(PlotKeyBroken(2.0f, 1.0f, c.firstOut));
        ends.addKey(PlotKeyBroken(4.0f, 7.0f, 8.0f));
        ends.setLoopedBack(c.back);
        ends.setLoopedFront(c.front);
        const auto r = sampledPlot(ends, 15);
        ASSERT_EQ(r.size(), c.rows) << c.back << c.front << c.firstOut;
        // Written as a negated equality so that a NaN out value counts as different from 1. The
        // short row lies just before the first key, from 1.999 to 2, and repeats the value that
        // holds before the curve starts.
        if (!c.back && !(c.firstOut == 1.0f)) {
            expectRow(r.front(), 2.0f - 0.001f, 0.001f, {1.0f, 1.0f});
        }
        if (!c.front) {
            expectRow(r.back(), 4.0f, 0.001f, {8.0f, 8.0f});
        }
    }
}

// Keys are objects of different classes held by the curve, so copying and inserting must recreate
// each one as its own class. The test changes a copy, edits the middle of the lists and stores
// keys under codes that do not match their class.
TEST(Plot, CopiesAreDeepAndPoolEditsKeepObjects)
{
    Plot original = mixedPlot();
    Plot copy = original;
    EXPECT_TRUE(copy == original);
    copy.key(1).setTime(0.75f);
    // The cast is valid because mixedPlot adds a broken key first. Only that class has an out
    // value that can be set apart from the in value.
    static_cast<PlotKeyBroken&>(copy.key(0)).setOutValue(42.0f);
    copy.segment(0).inLength = 0.9f;
    expectKey(original.key(0), PlotKeyBroken::TypeCode, -1.0f, 3.0f, -2.0f);
    expectKey(original.key(1), PlotKeySmooth::TypeCode, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(original.segment(0).inLength, 0.25f);
    EXPECT_FALSE(copy == original);

    // Insertions and removals in the middle of the pools move the other objects intact.
    Plot edited = original;
    // insertKeyAt and insertSegmentAt work on one list each and do not keep the two in step. The
    // caller has to make both calls; in between, the curve has one segment too few.
    edited.insertKeyAt(2, PlotKeyBroken(1.5f, 8.0f, 9.0f));
    edited.insertSegmentAt(1, PlotSegment::bezier({0, 1}, 0.2f, {0, -1}, 0.4f));
    ASSERT_EQ(edited.numKeys(), 5u);
    expectKey(edited.key(2), PlotKeyBroken::TypeCode, 1.5f, 8.0f, 9.0f);
    expectKey(edited.key(3), PlotKeyCorner::TypeCode, 2.0f, 4.0f, 4.0f);
    expectKey(edited.key(4), PlotKeyBroken::TypeCode, 3.0f, 5.0f, 6.0f);
    EXPECT_EQ(edited.segment(1).inLength, 0.2f);
    EXPECT_EQ(edited.segment(2).type, PlotSegment::Linear);
    EXPECT_EQ(edited.segment(3).outCtrl, glm::vec2(-0.8f, 0.6f));
    // A key of this very curve can be inserted into it.
    edited.replaceKey(0, edited.key(4));
    expectKey(edited.key(0), PlotKeyBroken::TypeCode, 3.0f, 5.0f, 6.0f);
    // Key 0 was replaced by a copy of key 4 of the same curve. The neighbour is checked too, as
    // the replacement must not disturb the objects stored next to it.
    expectKey(edited.key(1), PlotKeySmooth::TypeCode, 0.5f, 1.0f, 1.0f);

    // The class of a copied key follows its type code.
    Plot plot;
    plot.addKey(PlotKeyNonBroken(PlotKeyCorner::TypeCode, 1.0f, 2.0f));
    plot.addKey(PlotKeyNonBroken(77, 2.0f, 3.0f));
    // The object passed in is of the base class, so the stored class can only come from its code.
    // An unlisted code such as 77 ends up as a broken key with the single value used on both
    // sides.
    EXPECT_NE(dynamic_cast<PlotKeyCorner*>(&plot.key(0)), nullptr);
    EXPECT_NE(dynamic_cast<PlotKeyBroken*>(&plot.key(1)), nullptr);
    expectKey(plot.key(1), PlotKeyBroken::TypeCode, 2.0f, 3.0f, 3.0f);
    // A segment with any non-zero type is a Bezier segment.
    plot.addKey(PlotKeySmooth(3.0f, 1.0f), PlotSegment{5, {1, 0}, 0.3f, {-1, 0}, 0.3f});
    EXPECT_EQ(plot.segment(1).type, PlotSegment::Bezier);
}

// Saves with tags on and off; both forms must load to an equal curve. The mixed curve exercises
// the three key classes as well as linear and Bezier segments.
TEST(Plot, StorageRoundTrip)
{
    for (const bool tags : {true, false}) {
        const Plot original = mixedPlot();
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, original); }, tags ? Tags::On : Tags::Off);
        Plot loaded;
        readAll(bytes, [&](Sl::Loader& l) { loadPlot(l, loaded); });
        EXPECT_TRUE(loaded == original) << "tags " << tags;
    }
    // The empty curve too.
    Plot loaded;
    readAll(bytesOf([](Sl::Saver& s) { savePlot(nullptr, s, Plot()); }, Tags::On), [&](Sl::Loader& l) { loadPlot(l, loaded); });
    EXPECT_TRUE(loaded == Plot());
}

// Reads the stored bytes field by field without loadPlot. This fixes the order: the two loop
// flags, the key count, the first key, and then for each further key the key followed by the
// segment that leads to it.
TEST(Plot, StoredLayout)
{
    Plot plot;
    plot.addKey(PlotKeyCorner(0.0f, 1.0f));
    plot.addKey(PlotKeyBroken(1.0f, 2.0f, 3.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-1, 0}, 0.5f));
    plot.addKey(PlotKeySmooth(2.0f, 4.0f));
    plot.setLoopedFront(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, plot); }, Tags::On);
    readAll(bytes, [](Sl::Loader& l) {
        // The start value is the opposite of the first expected flag, so a read that leaves the
        // variable untouched is noticed.
        bool flag = true;
        uint32_t count = 0;
        uint8_t u8 = 0;
        float f = 0;
        glm::vec2 v;
        EXPECT_EQ(l.beginGroup(0), 0u);
        l.readBool(&flag);
        EXPECT_FALSE(flag);
        l.readBool(&flag);
        EXPECT_TRUE(flag);
        l.readUInt32(&count);
        EXPECT_EQ(count, 3u);
        // Each key sits in a group of its own and holds its type, its time and then one or two
        // values. The time is read only to move past it; the next read overwrites it.
        const auto key = [&](uint8_t type, std::vector<float> values) {
            EXPECT_EQ(l.beginGroup(0), 0u);
            l.readUInt8(&u8);
            EXPECT_EQ(u8, type);
            l.readFloat(&f);
            for (float expected : values) {
                l.readFloat(&f);
                EXPECT_EQ(f, expected);
            }
            l.endGroup();
        };
        key(51, {1.0f});
        key(52, {2.0f, 3.0f});
        l.readUInt8(&u8);
        EXPECT_EQ(u8, 1);
        Sl::loadVec2(l, v);
        EXPECT_EQ(v, glm::vec2(0.6f, 0.8f));
        l.readFloat(&f);
        EXPECT_EQ(f, 0.25f);
        Sl::loadVec2(l, v);
        EXPECT_EQ(v, glm::vec2(-1, 0));
        l.readFloat(&f);
        EXPECT_EQ(f, 0.5f);
        key(50, {4.0f});
        // A linear segment is stored as its type alone. Handles follow only a Bezier segment, as
        // after the key of type 52 above.
        l.readUInt8(&u8);
        EXPECT_EQ(u8, 0);
        l.endGroup();
    });
}

// Loading must cope with codes it does not know and with data that stops early. In both cases the
// result has to be a usable curve, with keys and segments in step.
TEST(Plot, LoadingUnknownKeysAndDamagedStreams)
{
    // A key type other than 50 or 51 reads two values and becomes a broken key.
    const Bytes foreign = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup group("curve", s, 0);
        s.writeBool("looped_back", false);
        s.writeBool("looped_front", false);
        s.writeUInt32("num_keys", 2);
        {
            Sl::SaverGroup key("key", s, 0);
            s.writeUInt8("type", 50);
            s.writeFloat("time", 0.0f);
            s.writeFloat("value", 1.0f);
        }
        {
            Sl::SaverGroup key("key", s, 0);
            s.writeUInt8("type", 9);
            s.writeFloat("time", 1.0f);
            s.writeFloat("in_value", 2.0f);
            s.writeFloat("out_value", 3.0f);
        }
        // The code is neither 0 nor 1, but handles follow it. The loader treats it as a Bezier
        // segment and must read all four fields to reach the end of the group.
        s.writeUInt8("seg", 7);
        Sl::saveVec2("in_ctrl", s, {1, 0});
        s.writeFloat("in_length", 0.3f);
        Sl::saveVec2("out_ctrl", s, {-1, 0});
        s.writeFloat("out_length", 0.3f);
    }, Tags::On);
    Plot plot;
    readAll(foreign, [&](Sl::Loader& l) { loadPlot(l, plot); });
    ASSERT_EQ(plot.numKeys(), 2u);
    expectKey(plot.key(1), PlotKeyBroken::TypeCode, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(plot.segment(0).type, PlotSegment::Bezier);

    // A stream that ends early throws and leaves the keys read so far; loading appends.
    Bytes cut = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, mixedPlot()); });
    cut.resize(cut.size() - 6);
    // The curve already has a key before loading starts. Loading adds to it and does not clear it,
    // so a caller who wants only the stored curve must begin with an empty one.
    Plot partial = linearPlot({{-9, 0}});
    Sl::LoaderBinArray loader(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_THROW(loadPlot(loader, partial), Sl::EndOfBufferException);
    ASSERT_GE(partial.numKeys(), 3u);
    EXPECT_EQ(partial.key(0).time(), -9.0f);
    expectKey(partial.key(1), PlotKeyBroken::TypeCode, -1.0f, 3.0f, -2.0f);
    // The first loaded key has no segment in the stream, yet here it follows an existing key and
    // needs one. A key read just before the data ends must not be left without its segment either.
    EXPECT_EQ(partial.numSegments(), partial.numKeys() - 1);
}

// Loads 2000 damaged versions of one stored curve and checks the rules that later code relies on:
// one segment between neighbouring keys, and only the three known key types. The fixed seed makes
// a failing round repeatable.
TEST(Plot, DamagedStreamsKeepTheCurveWhole)
{
    std::mt19937 rng(23);
    const Bytes original = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, mixedPlot()); });
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = original;
        // Changes one byte but never the first. In about a third of the rounds the data is also
        // cut to a random length of at least one byte.
        bytes[1 + rng() % (bytes.size() - 1)] = static_cast<uint8_t>(rng());
        if (rng() % 3 == 0) {
            bytes.resize(1 + rng() % bytes.size());
        }
        Plot plot;
        try {
            Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
            loadPlot(loader, plot);
        } catch (const Sl::Exception&) {
        }
        ASSERT_EQ(plot.numSegments(), plot.numKeys() == 0 ? 0u : plot.numKeys() - 1);
        for (uint32_t i = 0; i < plot.numKeys(); ++i) {
            const int32_t type = plot.key(i).type();
            ASSERT_TRUE(type == 50 || type == 51 || type == 52);
        }
        // The results are ignored, since a damaged curve may hold odd numbers. The point is that
        // evaluating and sampling come to an end without crashing.
        plot.value(0.5f);
        sampledPlot(plot, 15);
    }
}

} // namespace PlotTests

// ---- Plot editing and segment maths ----

namespace PlotEditingTests {

// The screen scale used for editing: 100 pixels per unit of time and 50 per unit of value. The two
// differ on purpose of the tests, so that mixing up the axes changes the result.
const glm::vec2 Pixels(100.0f, 50.0f);

Plot smoothKeys(std::initializer_list<glm::vec2> points, int32_t segmentType)
{
    Plot plot;
    for (const glm::vec2& p : points) {
        if (plot.numKeys() == 0) {
            plot.addKey(PlotKeySmooth(p.x, p.y));
        } else {
            plot.addKey(PlotKeySmooth(p.x, p.y));
            if (segmentType == PlotSegment::Bezier) {
                // addKey has just joined the key with a linear segment, which is the last one in
                // the list. Converting it at once, key by key, means that each new segment sees
                // its finished Bezier neighbour and can line up with it.
                plot.setSegmentType(plot.numSegments() - 1, PlotSegment::Bezier, Pixels);
            }
        }
    }
    return plot;
}

void expectVecNear(glm::vec2 actual, glm::vec2 expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Both control points of every Bezier segment lie within its time span.
void expectHandlesInSpan(const Plot& plot)
{
    for (uint32_t i = 0; i < plot.numSegments(); ++i) {
        if (!plot.segment(i).isBezier()) {
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            // With both control points between the two key times, time never runs backwards along
            // the curve. Each time then has one value, which value() depends on.
            const glm::vec2 cp = plot.controlPoint(i, side);
            EXPECT_TRUE(std::isfinite(cp.x) && std::isfinite(cp.y)) << "segment " << i;
            EXPECT_GE(cp.x, plot.key(i).time() - 1e-5f) << "segment " << i << " side " << side;
            EXPECT_LE(cp.x, plot.key(i + 1).time() + 1e-5f) << "segment " << i << " side " << side;
        }
    }
}

// The two handles at key k point away from each other along one line.
void expectAlignedAt(const Plot& plot, size_t k)
{
    // One point serves both handles, so the key must have equal in and out values. It must also be
    // an inner key, and neither handle may have zero length, or normalising it would give NaN.
    const glm::vec2 at(plot.key(k).time(), plot.key(k).inValue());
    const glm::vec2 before = glm::normalize(plot.controlPoint(k - 1, 1) - at);
    const glm::vec2 after = glm::normalize(plot.controlPoint(k, 0) - at);
    // A zero cross product means that the handles lie on one line, and a negative dot product that
    // they point to opposite sides. Stretching the axes keeps points on a line, so this holds on
    // screen too.
    EXPECT_NEAR(before.x * after.y - before.y * after.x, 0.0f, 1e-4f) << "key " << k;
    EXPECT_LT(glm::dot(before, after), 0.0f) << "key " << k;
}

// Measures a handle as it appears on screen, by scaling time and value before taking the length.
// Side 0 starts at the out value of key i and side 1 at the in value of key i + 1, which matters
// for broken keys.
float screenLength(const Plot& plot, size_t i, int side, glm::vec2 scale)
{
    const PlotKey& k = plot.key(side == 0 ? i : i + 1);
    const glm::vec2 keyPoint(k.time(), side == 0 ? k.outValue() : k.inValue());
    return glm::length((plot.controlPoint(i, side) - keyPoint) * scale);
}

// Adding a key at either end takes three things from what is already there: the value of the end
// key, its class, and the type of the neighbouring segment. A curve without keys starts with a
// smooth key of value 0.
TEST(PlotEditing, AppendAndPrependContinueTheEndKeys)
{
    Plot plot;
    plot.appendKeyAtTime(1.0f, Pixels);
    ASSERT_EQ(plot.numKeys(), 1u);
    EXPECT_EQ(plot.numSegments(), 0u);
    EXPECT_EQ(plot.key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(plot.key(0).outValue(), 0.0f);

    plot.appendKeyAtTime(3.0f, Pixels);
    ASSERT_EQ(plot.numSegments(), 1u);
    const PlotSegment& s = plot.segment(0);
    EXPECT_EQ(s.type, PlotSegment::Bezier);
    // Both keys have value 0, so the handles are horizontal and point towards each other. Their
    // length, 0.33, is a share of the duration and is the same for a segment of any length.
    EXPECT_EQ(s.inCtrl, glm::vec2(1, 0));
    EXPECT_EQ(s.outCtrl, glm::vec2(-1, 0));
    EXPECT_FLOAT_EQ(s.inLength, 0.33f);
    EXPECT_FLOAT_EQ(s.outLength, 0.33f);

    // After a linear segment the new segment is linear; the new key copies the end key's class.
    Plot linear;
    linear.addKey(PlotKeySmooth(0.0f, 0.0f));
    linear.addKey(PlotKeyBroken(1.0f, 1.0f, 2.0f));
    linear.appendKeyAtTime(2.0f, Pixels);
    ASSERT_EQ(linear.numKeys(), 3u);
    EXPECT_EQ(linear.segment(1).type, PlotSegment::Linear);
    EXPECT_EQ(linear.key(2).type(), PlotKeyBroken::TypeCode);
    // The end key is broken, with 1 arriving and 2 leaving. The new key follows it, so it takes
    // the leaving value 2 for both of its sides.
    EXPECT_EQ(linear.key(2).inValue(), 2.0f);
    EXPECT_EQ(linear.key(2).outValue(), 2.0f);
    linear.prependKeyAtTime(-1.0f, Pixels);
    EXPECT_EQ(linear.key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(linear.key(0).time(), -1.0f);
    EXPECT_EQ(linear.segment(0).type, PlotSegment::Linear);
    EXPECT_EQ(linear.numSegments(), 3u);

    // Next to a Bezier segment and a smooth key the new handle continues the old one.
    Plot curved = smoothKeys({{0, 0}, {1, 1}}, PlotSegment::Bezier);
    curved.appendKeyAtTime(2.0f, Pixels);
    curved.prependKeyAtTime(-1.0f, Pixels);
    ASSERT_EQ(curved.numKeys(), 4u);
    EXPECT_TRUE(curved.segment(0).isBezier());
    EXPECT_TRUE(curved.segment(2).isBezier());
    EXPECT_EQ(curved.key(0).outValue(), 0.0f);
    EXPECT_EQ(curved.key(3).inValue(), 1.0f);
    expectAlignedAt(curved, 1);
    expectAlignedAt(curved, 2);
    expectHandlesInSpan(curved);

    // A key at the time of the end key gives a finite curve.
    Plot same = smoothKeys({{0, 0}}, PlotSegment::Linear);
    same.appendKeyAtTime(0.0f, Pixels);
    EXPECT_TRUE(std::isfinite(same.segment(0).inCtrl.x) && std::isfinite(same.segment(0).outCtrl.y));
    EXPECT_TRUE(std::isfinite(same.value(0.0f)));
}

TEST(PlotEditing, SegmentType)
{
    Plot plot = smoothKeys({{0, 0}, {1, 1}}, PlotSegment::Linear);
    plot.setSegmentType(0, PlotSegment::Bezier, Pixels);
    const PlotSegment& s = plot.segment(0);
    ASSERT_TRUE(s.isBezier());
    expectVecNear(s.inCtrl, {0.70710677f, 0.70710677f});
    expectVecNear(s.outCtrl, {-0.70710677f, -0.70710677f});
    EXPECT_NEAR(s.inLength, 0.4667f, 1e-4f);
    EXPECT_NEAR(s.outLength, 0.4667f, 1e-4f);
    expectVecNear(plot.controlPoint(0, 0), {0.33f, 0.33f});
    expectVecNear(plot.controlPoint(0, 1), {0.67f, 0.67f});

    // Already Bezier, or an unknown type: nothing changes.
    const Plot before = plot;
    plot.setSegmentType(0, PlotSegment::Bezier, Pixels);
    plot.setSegmentType(0, 7, Pixels);
    EXPECT_TRUE(plot == before);
    plot.setSegmentType(0, PlotSegment::Linear, Pixels);
    EXPECT_FALSE(plot.segment(0).isBezier());
    // After the change back to linear a query for the handle gives length zero, so callers can ask
    // without checking the type first.
    EXPECT_EQ(plot.handle(0, 0).length, 0.0f);

    // Next to a Bezier neighbour at a smooth key the new handle is aligned with the neighbour's.
    Plot three = smoothKeys({{0, 0}, {1, 1}, {2, 0}}, PlotSegment::Linear);
    three.setSegmentType(0, PlotSegment::Bezier, Pixels);
    // Segment 0 is converted first and follows its chord. Segment 1 then finds a Bezier neighbour
    // at the smooth key 1 and starts along that direction, not along its own chord.
    three.setSegmentType(1, PlotSegment::Bezier, Pixels);
    expectAlignedAt(three, 1);
    expectHandlesInSpan(three);
}

TEST(PlotEditing, ControlPointsAndHandles)
{
    Plot plot = smoothKeys({{0, 0}, {2, 0}}, PlotSegment::Bezier);
    struct Case {
        int side;
        glm::vec2 point, expected;
    };
    const Case cases[] = {
        {0, {0.5f, 0.7f}, {0.5f, 0.7f}}, {0, {-1.0f, 1.0f}, {0.0f, 1.0f}}, {0, {5.0f, 1.0f}, {2.0f, 1.0f}},
        {1, {1.5f, -2.0f}, {1.5f, -2.0f}}, {1, {3.0f, 4.0f}, {2.0f, 4.0f}}, {1, {-3.0f, 4.0f}, {0.0f, 4.0f}},
    };
    // The segment covers times 0 to 2. A control point dragged outside is moved to the nearer
    // limit in time and keeps its value, so (5, 1) becomes (2, 1).
    for (const Case& c : cases) {
        plot.setControlPoint(0, c.side, c.point);
        expectVecNear(plot.controlPoint(0, c.side), c.expected);
    }
    // A point on the key itself gives a handle of no length, not a NaN.
    plot.setControlPoint(0, 0, {0.0f, 0.0f});
    EXPECT_EQ(plot.handle(0, 0).length, 0.0f);
    EXPECT_TRUE(std::isfinite(plot.handle(0, 0).direction.x));
    expectVecNear(plot.controlPoint(0, 0), {0.0f, 0.0f});

    // Handles stored from outside are shortened to the span.
    plot.setHandle(0, 0, {{1.0f, 0.0f}, 2.0f});
    // Length 2 on a segment lasting 2 would reach 4 units, twice the span, so it is cut to 1. The
    // next handle belongs to the end key but points past it; no positive length would stay inside,
    // so it becomes 0.
    EXPECT_FLOAT_EQ(plot.handle(0, 0).length, 1.0f);
    plot.setHandle(0, 1, {{1.0f, 0.0f}, 0.5f});
    EXPECT_FLOAT_EQ(plot.handle(0, 1).length, 0.0f);

    // Turning a handle keeps its length on screen.
    plot.setHandle(0, 0, {{0.6f, 0.8f}, 0.25f});
    const glm::vec2 scale(100.0f, 10.0f);
    const float before = screenLength(plot, 0, 0, scale);
    // The handle covers 0.3 in time and 0.4 in value, which is (30, 4) or about 30.3 pixels. Along
    // the new, flatter direction the same pixels need a length of about 0.16 in place of 0.25.
    plot.setHandleDirection(0, 0, {3.0f, -1.0f}, scale);
    expectVecNear(plot.handle(0, 0).direction, glm::normalize(glm::vec2(3, -1)));
    EXPECT_NEAR(screenLength(plot, 0, 0, scale), before, 1e-3f * before);
    const Plot turned = plot;
    // The given direction is too short to be normalised reliably, so the call changes nothing.
    plot.setHandleDirection(0, 0, {1e-9f, 0.0f}, scale);
    EXPECT_TRUE(plot == turned);

    // Handle operations leave a linear segment alone.
    Plot linear = smoothKeys({{0, 0}, {1, 1}}, PlotSegment::Linear);
    const Plot untouched = linear;
    linear.setControlPoint(0, 0, {0.5f, 3.0f});
    linear.setHandle(0, 1, {{-1.0f, 0.0f}, 0.5f});
    linear.setHandleDirection(0, 0, {0.0f, 1.0f}, scale);
    linear.alignSmoothHandle(0, 0, scale);
    EXPECT_TRUE(linear == untouched);
    EXPECT_EQ(linear.handle(0, 0).direction, glm::vec2(0, 0));
}

TEST(PlotEditing, InsertKeys)
{
    // Inside a Bezier segment: a smooth key through which the curve passes; the halves keep the
    // old shape roughly (within a tenth of the curve's range here).
    Plot plot = smoothKeys({{0, 0}, {4, 2}}, PlotSegment::Bezier);
    plot.setControlPoint(0, 0, {1.0f, 3.0f});
    plot.setControlPoint(0, 1, {3.0f, -1.0f});
    const Plot original = plot;
    // The arguments are time, value, tolerance and screen scale. No key lies within 0.1 of time
    // 1.5, so the segment is split and a smooth key is put on the curve.
    plot.insertValueAt(1.5f, original.value(1.5f), 0.1f, Pixels);
    ASSERT_EQ(plot.numKeys(), 3u);
    EXPECT_EQ(plot.key(1).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(plot.value(1.5f), original.value(1.5f));
    EXPECT_TRUE(plot.segment(0).isBezier() && plot.segment(1).isBezier());
    expectAlignedAt(plot, 1);
    expectHandlesInSpan(plot);
    for (float t = 0.0f; t <= 4.0f; t += 0.25f) {
        EXPECT_NEAR(plot.value(t), original.value(t), 0.2f) << "t=" << t;
    }
    // The end handle of the second half is the old end handle.
    EXPECT_EQ(plot.handle(1, 1).direction, original.handle(0, 1).direction);

    // A new value away from the curve: the curve passes through it.
    Plot off = original;
    // The value does not lie on the curve, so the old shape cannot be kept. What must still hold
    // is that the curve passes through the new key and that its handles stay within their
    // segments.
    off.insertValueAt(2.5f, 7.0f, 0.1f, Pixels);
    EXPECT_FLOAT_EQ(off.value(2.5f), 7.0f);
    expectHandlesInSpan(off);

    // Inside a linear segment, and the pool-level forms.
    Plot linear = smoothKeys({{0, 0}, {2, 2}}, PlotSegment::Linear);
    linear.insertKeyInSegment(0, PlotKeyCorner(1.0f, 5.0f), Pixels);
    ASSERT_EQ(linear.numKeys(), 3u);
    EXPECT_EQ(linear.key(1).type(), PlotKeyCorner::TypeCode);
    EXPECT_FALSE(linear.segment(1).isBezier());
    EXPECT_EQ(linear.value(1.5f), 3.5f);
    // Unlike insertKeyInSegment, this form does not work out the new segments: the caller gives
    // the one before the new key and the one after it. Segment 0 is replaced by the two.
    linear.insertKey(0, PlotKeySmooth(0.5f, 1.0f), PlotSegment::bezier({1, 0}, 0.3f, {-1, 0}, 0.3f),
                     PlotSegment::linear());
    ASSERT_EQ(linear.numKeys(), 4u);
    EXPECT_TRUE(linear.segment(0).isBezier());
    EXPECT_FALSE(linear.segment(1).isBezier());
    EXPECT_EQ(linear.key(1).time(), 0.5f);
    linear.prependKey(PlotKeyBroken(-1.0f, 2.0f, 3.0f), PlotSegment::linear());
    EXPECT_EQ(linear.numKeys(), 5u);
    EXPECT_EQ(linear.numSegments(), 4u);
    // Halfway between the out value 3 at time -1 and the value 0 at time 0 lies 1.5. Using the in
    // value 2 of the broken key would give 1.
    EXPECT_EQ(linear.value(-0.5f), 1.5f);
    Plot lone;
    lone.prependKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::linear());
    // There is no key to connect to, so the given segment is dropped. addKey behaves differently
    // with a first key and keeps it.
    EXPECT_EQ(lone.numSegments(), 0u);
}

TEST(PlotEditing, ReplaceKeysAndSegments)
{
    // A replaced smooth key re-aims the handles around it; a corner key leaves them alone.
    Plot plot = smoothKeys({{0, 0}, {1, 1}, {2, 0}}, PlotSegment::Bezier);
    // Sets a horizontal arriving handle first, so that the smooth key has something to re-aim and
    // the corner key has a known direction to preserve.
    plot.setHandle(0, 1, {{-1.0f, 0.0f}, 0.3f});
    Plot corner = plot;
    plot.setKey(1, PlotKeySmooth(1.0f, 3.0f), Pixels);
    EXPECT_EQ(plot.key(1).outValue(), 3.0f);
    expectAlignedAt(plot, 1);
    corner.setKey(1, PlotKeyCorner(1.0f, 3.0f), Pixels);
    EXPECT_EQ(corner.key(1).type(), PlotKeyCorner::TypeCode);
    EXPECT_EQ(corner.handle(0, 1).direction, glm::vec2(-1.0f, 0.0f));

    // A whole segment set from outside has its handles shortened to the span; replaced ones not.
    const PlotSegment tooLong = PlotSegment::bezier({1, 0}, 3.0f, {-1, 0}, 0.2f);
    Plot replaced = plot;
    // replaceSegment stores the segment as given, so its handle may reach three times the span.
    // setSegment shortens it to 1 but leaves the other handle, 0.2, as it fits already. Code that
    // needs one value per time should use setSegment.
    replaced.replaceSegment(0, tooLong);
    EXPECT_EQ(replaced.handle(0, 0).length, 3.0f);
    plot.setSegment(0, tooLong);
    EXPECT_FLOAT_EQ(plot.handle(0, 0).length, 1.0f);
    EXPECT_FLOAT_EQ(plot.handle(0, 1).length, 0.2f);
    expectHandlesInSpan(plot);
}

TEST(PlotEditing, SetAndInsertValues)
{
    struct Case {
        const char* name;
        float time;
        uint32_t keysAfter;
        size_t changedKey;
    };
    const Case cases[] = {
        {"near a segment start", 1.05f, 3, 1},
        {"near a segment end", 1.95f, 3, 2},
        {"inside", 1.5f, 4, 2},
        {"before the first key, near", -0.05f, 3, 0},
        {"before the first key", -1.0f, 4, 0},
        {"after the last key, near", 2.05f, 3, 2},
        {"after the last key", 3.0f, 4, 3},
    };
    // With a tolerance of 0.1 and keys at 0, 1 and 2, time 1.05 changes key 1 and 1.95 changes key
    // 2, while 1.5 adds a key between them at index 2. Just outside either end the same rule
    // applies to the end key.
    for (const Case& c : cases) {
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, 0.0f));
        plot.addKey(PlotKeyBroken(1.0f, 1.0f, 2.0f));
        plot.addKey(PlotKeyCorner(2.0f, 3.0f));
        plot.insertValueAt(c.time, 9.0f, 0.1f, Pixels);
        ASSERT_EQ(plot.numKeys(), c.keysAfter) << c.name;
        EXPECT_EQ(plot.key(c.changedKey).inValue(), 9.0f) << c.name;
        // Both sides are set to 9, also on key 1, which is broken and had different values. Only
        // the value changes: an existing key is not moved to the requested time.
        EXPECT_EQ(plot.key(c.changedKey).outValue(), 9.0f) << c.name;
        if (c.keysAfter == 4) {
            EXPECT_EQ(plot.key(c.changedKey).time(), c.time) << c.name;
        }
    }

    // A time within the tolerance of two keys changes both.
    Plot close = smoothKeys({{0, 0}, {1, 1}, {1.05f, 2}, {3, 0}}, PlotSegment::Linear);
    close.setValueAt(1.02f, 5.0f, 0.1f, Pixels);
    ASSERT_EQ(close.numKeys(), 4u);
    EXPECT_EQ(close.key(1).outValue(), 5.0f);
    EXPECT_EQ(close.key(2).outValue(), 5.0f);
    EXPECT_EQ(close.key(0).outValue(), 0.0f);
    // No key lies within 0.1 of time 2, so setValueAt falls back to inserting one. On the empty
    // curve below it creates the first key.
    close.setValueAt(2.0f, 4.0f, 0.1f, Pixels);
    EXPECT_EQ(close.numKeys(), 5u);
    EXPECT_EQ(close.value(2.0f), 4.0f);

    Plot empty;
    empty.setValueAt(2.0f, 6.0f, 0.1f, Pixels);
    ASSERT_EQ(empty.numKeys(), 1u);
    EXPECT_EQ(empty.key(0).time(), 2.0f);
    EXPECT_EQ(empty.value(2.0f), 6.0f);
}

// Removing a key merges or drops segments. Between two Bezier segments the outer handles survive;
// at an end of the curve the segment there goes away with its key.
TEST(PlotEditing, RemoveKeys)
{
    Plot plot = smoothKeys({{0, 0}, {1, 2}, {3, 1}}, PlotSegment::Bezier);
    plot.setHandle(0, 0, {{0.6f, 0.8f}, 0.2f});
    plot.setHandle(1, 1, {{-0.8f, 0.6f}, 0.3f});
    const Plot original = plot;

    Plot middle = original;
    middle.removeKey(1, Pixels);
    ASSERT_EQ(middle.numKeys(), 2u);
    ASSERT_EQ(middle.numSegments(), 1u);
    EXPECT_TRUE(middle.segment(0).isBezier());
    EXPECT_EQ(middle.handle(0, 0).direction, glm::vec2(0.6f, 0.8f));
    // The stored length stays 0.2, but the merged segment lasts 3 and not 1. As lengths are
    // relative, the handle now reaches 0.6 * 0.2 * 3 = 0.36 in time where it reached 0.12 before.
    EXPECT_FLOAT_EQ(middle.handle(0, 0).length, 0.2f);
    EXPECT_EQ(middle.handle(0, 1).direction, glm::vec2(-0.8f, 0.6f));
    EXPECT_FLOAT_EQ(middle.handle(0, 1).length, 0.3f);

    Plot last = original;
    last.removeKey(2, Pixels);
    EXPECT_EQ(last.numKeys(), 2u);
    EXPECT_EQ(last.numSegments(), 1u);
    EXPECT_EQ(last.key(1).time(), 1.0f);
    EXPECT_EQ(last.handle(0, 0).direction, glm::vec2(0.6f, 0.8f));

    Plot first = original;
    first.removeKey(0, Pixels);
    EXPECT_EQ(first.numKeys(), 2u);
    EXPECT_EQ(first.key(0).time(), 1.0f);
    EXPECT_EQ(first.handle(0, 1).direction, glm::vec2(-0.8f, 0.6f));

    // Between a Bezier and a linear segment the merged segment is the one before the key.
    Plot mixed = smoothKeys({{0, 0}, {1, 2}, {3, 1}}, PlotSegment::Linear);
    mixed.setSegmentType(0, PlotSegment::Bezier, Pixels);
    // Remembers the end handle of the Bezier segment, since that segment is kept as a whole. A
    // path behaves differently here: it converts the linear segment and takes the second handle
    // from that.
    const PlotHandle end = mixed.handle(0, 1);
    mixed.removeKey(1, Pixels);
    EXPECT_TRUE(mixed.segment(0).isBezier());
    EXPECT_EQ(mixed.handle(0, 1).direction, end.direction);

    Plot single = smoothKeys({{0, 0}}, PlotSegment::Linear);
    single.removeKey(0, Pixels);
    EXPECT_EQ(single.numKeys(), 0u);
    EXPECT_EQ(single.numSegments(), 0u);
}

// The answer is a point on the segment, clamped to its ends. The scale decides what near means, so
// the same probe can give different points under different zoom levels.
TEST(PlotEditing, ClosestPointOnSegment)
{
    const Plot line = smoothKeys({{0, 0}, {10, 10}}, PlotSegment::Linear);
    const glm::vec2 unit(1.0f, 1.0f);
    expectVecNear(line.closestPointOnSegment(0, {0, 10}, unit), {5, 5});
    expectVecNear(line.closestPointOnSegment(0, {20, 20}, unit), {10, 10});
    expectVecNear(line.closestPointOnSegment(0, {-3, 1}, unit), {0, 0});
    // Distances are measured in pixels: a flat scale on values pulls the answer along time.
    expectVecNear(line.closestPointOnSegment(0, {0, 10}, {1.0f, 0.01f}), {0.001f, 0.001f}, 1e-3f);

    Plot instant;
    instant.addKey(PlotKeyBroken(2.0f, 1.0f, 3.0f));
    instant.addKey(PlotKeySmooth(2.0f, 5.0f));
    // The segment has no duration, so there is nothing to search along. The start key with its
    // leaving value, (2, 3), is the answer wherever the probe is.
    expectVecNear(instant.closestPointOnSegment(0, {7, 7}, unit), {2, 3});

    Plot curve = smoothKeys({{0, 0}, {4, 2}}, PlotSegment::Bezier);
    curve.setControlPoint(0, 0, {1.0f, 3.0f});
    curve.setControlPoint(0, 1, {3.0f, -1.0f});
    const glm::vec2 p0(0, 0), p1 = curve.controlPoint(0, 0), p2 = curve.controlPoint(0, 1), p3(4, 2);
    const glm::vec2 scale(100.0f, 40.0f);
    for (const glm::vec2 probe : {glm::vec2(1, 1), glm::vec2(2, 3), glm::vec2(-1, -1), glm::vec2(5, 0), glm::vec2(2.5f, 0)}) {
        const glm::vec2 found = curve.closestPointOnSegment(0, probe, scale);
        // The answer lies on the curve and no sampled point of the curve is nearer on screen.
        EXPECT_NEAR(curve.value(found.x), found.y, 1e-2f);
        // Finds the smallest distance by brute force over 2001 points of the curve. The result of
        // the search may be at most one pixel worse than that, so it may be approximate but must
        // not settle on a wrong part of the curve.
        float best = std::numeric_limits<float>::max();
        for (int j = 0; j <= 2000; ++j) {
            best = std::min(best, glm::length((bezierPoint(p0, p1, p2, p3, j / 2000.0f) - probe) * scale));
        }
        EXPECT_LE(glm::length((found - probe) * scale), best + 1.0f) << probe.x << "," << probe.y;
    }
}

TEST(PlotEditing, FlattenBezier)
{
    BezierPolyline points;
    // A straight, evenly parameterised curve needs no subdivision beyond the first halving.
    const glm::vec2 a(0, 0), b(10, 0), c(20, 0), d(30, 0);
    // The control points are evenly spaced, so equal steps of u give equal distances. Nine points
    // mean eight intervals, and point k lies at 30 * k / 8.
    ASSERT_EQ(flattenBezier(a, b, c, d, points, 0.5f), 9u);
    for (uint32_t k = 0; k < 9; ++k) {
        expectVecNear(points[k], {30.0f * k / 8.0f, 0.0f});
    }
    // A curve is refined until the tolerance holds; a zero tolerance runs to 256 intervals.
    const glm::vec2 q0(0, 0), q1(0, 100), q2(100, 100), q3(100, 0);
    uint32_t previous = 0;
    // The tolerance gets smaller from step to step, so the number of points may only stay or grow.
    // The counts are a power of two plus one, because each refinement halves the intervals.
    for (const float tolerance : {50.0f, 2.5f, 0.5f, 0.05f, 0.0f}) {
        const uint32_t n = flattenBezier(q0, q1, q2, q3, points, tolerance);
        EXPECT_TRUE(n == 9 || n == 17 || n == 33 || n == 65 || n == 129 || n == 257) << n;
        EXPECT_GE(n, previous);
        previous = n;
        for (uint32_t k = 0; k < n; ++k) {
            // The points lie at equal steps of the parameter, not of length: point k is the curve
            // at k / (n - 1). Code that maps a point back to its parameter can rely on this.
            expectVecNear(points[k], bezierPoint(q0, q1, q2, q3, static_cast<float>(k) / (n - 1)), 1e-3f);
        }
    }
    EXPECT_EQ(previous, 257u);
    EXPECT_GT(flattenBezier(q0, q1, q2, q3, points, 2.5f), 9u);
}

// Covers the clamp at both ends, points on and beside the segment, and a segment whose ends
// coincide. In the last case the squared length is zero, and the shared end must come back in
// place of a division by zero.
TEST(SegmentMath, ClosestPointOnSegment)
{
    struct Case {
        glm::vec3 p, a, b, expected;
    };
    const Case cases[] = {
        {{-5, 1, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 0}},  // beyond the start
        {{9, -2, 0}, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}},  // beyond the end
        {{1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}},   // on the segment
        {{1, 5, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}},   // on the perpendicular bisector
        {{3, 3, 3}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},   // no length
        {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const glm::vec3 r = utils::closestPointOnSegment(c.p, c.a, c.b);
        EXPECT_NEAR(glm::length(r - c.expected), 0.0f, 1e-5f) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

} // namespace PlotEditingTests

} // namespace
