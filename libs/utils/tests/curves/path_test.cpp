/*
 * Checks a path of 2D keys joined by linear, Bezier or broken segments, which holds one segment
 * fewer than it has keys, or none when empty. The tests build paths by pushing keys at either end,
 * splitting segments and erasing keys, then compare counts, segments and sampled points. The
 * stored form is tested both ways: a path is saved to bytes and loaded again, and byte streams
 * written by hand pin the layout and feed the loader odd, short or newer data.
 */
#include "utils/curves/path.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

using namespace SlTest;

namespace {

using Path2 = Path<glm::vec2>;
using Segment2 = PathSegment<glm::vec2>;

// The group name "p" matches the hand-written layouts below, so the two byte strings can be
// compared directly.
Bytes savedPath(const Path2& path)
{
    return bytesOf([&](Sl::Saver& s) { savePath(s, "p", path); });
}

// Requires the loader to use up all the bytes, so a load that gives the right path but stops short
// still fails.
Path2 loadedPath(const Bytes& bytes)
{
    Path2 path;
    auto loader = revisionLoaderOver(bytes);
    loadPath(*loader, path);
    EXPECT_EQ(remaining(*loader), 0u);
    return path;
}

} // namespace

TEST(Path, KeysAndSegmentsStayInStep)
{
    Path2 path;
    EXPECT_TRUE(path.isEmpty());
    path.pushBackBezier({false, {0, 0}}, Segment2::bezier({1, 1}, {2, 2})); // first key: no segment
    EXPECT_EQ(path.numKeys(), 1u);
    EXPECT_EQ(path.numSegments(), 0u);
    path.pushBackLinear({true, {4, 0}});
    path.pushBackBroken({false, {4, 4}});
    // With S (4, 4) and E (0, 4) these controls put the midpoint at x = (4 + 12 + 0 + 0) / 8 = 2
    // and y = (4 + 24 + 24 + 4) / 8 = 7, the point checked below.
    path.pushBackBezier({false, {0, 4}}, Segment2::bezier({4, 8}, {0, 8}));
    EXPECT_EQ(path.numKeys(), 4u);
    EXPECT_EQ(path.numSegments(), 3u);

    EXPECT_EQ(path.segmentPoint(0, 0.25f), glm::vec2(1, 0));
    // A broken segment holds its start key's value for parameters below 0.5 and its end key's
    // value from 0.5 on.
    EXPECT_EQ(path.segmentPoint(1, 0.49f), glm::vec2(4, 0));
    EXPECT_EQ(path.segmentPoint(1, 0.5f), glm::vec2(4, 4));
    EXPECT_EQ(path.segmentPoint(2, 0.0f), glm::vec2(4, 4));
    EXPECT_EQ(path.segmentPoint(2, 1.0f), glm::vec2(0, 4));
    // The midpoint of the cubic: (S + 3 in + 3 out + E) / 8.
    EXPECT_EQ(path.segmentPoint(2, 0.5f), glm::vec2(2, 7));

    // Growing the copy must leave the source at four keys, so the two may not share key storage.
    Path2 copy = path;
    EXPECT_EQ(copy, path);
    copy.pushBackLinear({false, {9, 9}});
    EXPECT_EQ(path.numKeys(), 4u);
}

TEST(PathStoredForm, RoundTripsEveryShape)
{
    Path2 one;
    one.pushBackLinear({true, {1, 2}});
    Path2 three;
    // As the first key this adds no segment, so the segments stored for this path are one Bezier
    // and one broken.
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
    EXPECT_EQ(savedPath(three), bytesOf([](Sl::Saver& s) {
                  Sl::SaverGroup g("p", s, 0);
                  s.writeUInt32("num_keys", 3);
                  // The first key is stored without a segment. Each later key is followed by its
                  // segment code, and of the two codes here only 1, the Bezier, is followed by
                  // control points.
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

TEST(PathStoredForm, UnknownSegmentCodesReadAsBezier)
{
    const Bytes bytes = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("p", s, 0);
        s.writeUInt32("num_keys", 2);
        Sl::saveVec2("value", s, {0, 0});
        s.writeBool("corner", false);
        Sl::saveVec2("value", s, {3, 3});
        s.writeBool("corner", false);
        // The loader has to read two control points after this code as well, or loadedPath would
        // find bytes left over.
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
        // Only one key follows this count, so keys must be added as they are read and the count
        // cannot be relied on for what the path holds.
        s.writeUInt32("num_keys", 0xFFFFFFFFu);
        Sl::saveVec2("value", s, {5, 5});
        s.writeBool("corner", true);
    });
    Path2 partial;
    EXPECT_ANY_THROW(loadPath(*revisionLoaderOver(claimed), partial));
    EXPECT_EQ(partial.numKeys(), 1u);

    // The group has version 1 and no content. The exact exception type shows that the version is
    // refused before the missing count is noticed.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("p", s, 1); });
    Path2 refused;
    EXPECT_THROW(loadPath(*revisionLoaderOver(newer), refused), Sl::OldLoaderVersionException);
}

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
    // The optional still holds the path from the load above, so an absent path has to clear it,
    // not merely skip it.
    loadOptionalPath(*revisionLoaderOver(absent), value);
    EXPECT_FALSE(value);

    // A failure inside the path leaves the optional as it was.
    value = path;
    // The optional form written by hand: an outer group, a presence flag, then the path's own
    // group. The path claims four keys and holds none, so the failure comes after the flag has
    // been read.
    const Bytes broken = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("o", s, 0);
        s.writeBool(nullptr, true);
        Sl::SaverGroup p(nullptr, s, 0);
        s.writeUInt32("num_keys", 4);
    });
    EXPECT_ANY_THROW(loadOptionalPath(*revisionLoaderOver(broken), value));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, path);
}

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
    ASSERT_EQ(path.numKeys(), 4u);
    ASSERT_EQ(path.numSegments(), 3u);
    EXPECT_EQ(path.key(2).value, glm::vec2(1.5f, 0));
    EXPECT_EQ(path.key(3).value, glm::vec2(2, 0));
    EXPECT_EQ(path.segment(0), bezier);
    // The first segment given to the split ends at the new key and the second starts there;
    // together they replace the broken segment.
    EXPECT_EQ(path.segment(1).type, PathSegmentType::Linear);
    EXPECT_EQ(path.segment(2).type, PathSegmentType::Bezier);

    // An inner key takes the segment after it; the first key segment 0; the last the last one.
    path.eraseKey(1);
    // Before this the segments were Bezier, linear, Bezier; erasing key 1 drops the linear one.
    EXPECT_EQ(path.numKeys(), 3u);
    EXPECT_EQ(path.numSegments(), 2u);
    EXPECT_EQ(path.segment(0), bezier) << "segment 0 now runs to the former key 2";
    path.eraseKey(0);
    EXPECT_EQ(path.segment(0).type, PathSegmentType::Bezier);
    // The last of two keys takes the only segment with it, leaving one key and no segment to
    // remove in the next erase.
    path.eraseKey(1);
    EXPECT_EQ(path.numKeys(), 1u);
    EXPECT_EQ(path.numSegments(), 0u);
    path.eraseKey(0);
    EXPECT_TRUE(path.isEmpty());
}

TEST(PathOperations, SegmentPointsMeetTheKeysExactly)
{
    Path2 path;
    path.pushBackLinear({false, {0, 0}});
    path.pushBackBezier({false, {3, 0}}, Segment2::bezier({1, 2}, {2, 2}));
    path.pushBackBroken({false, {5, 5}});
    EXPECT_EQ(path.segmentPoint(0, 0.0f), glm::vec2(0, 0));
    EXPECT_EQ(path.segmentPoint(0, 1.0f), glm::vec2(3, 0));
    // x = (0 + 3 + 6 + 3) / 8 = 1.5 and y = (0 + 6 + 6 + 0) / 8 = 1.5.
    EXPECT_EQ(path.segmentPoint(0, 0.5f), glm::vec2(1.5f, 1.5f));
    EXPECT_EQ(path.segmentPoint(1, 0.49f), glm::vec2(3, 0));
    EXPECT_EQ(path.segmentPoint(1, 0.5f), glm::vec2(5, 5)) << "a broken segment jumps at its middle";
}
