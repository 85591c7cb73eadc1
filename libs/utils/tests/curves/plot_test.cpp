/*
 * Tests keyframe curves: evaluation, sampling into rows, bounding boxes, editing and binary
 * storage. Small builders make a Plot from keys and segments, where segment i joins key i to key i
 * + 1, and expectKey and expectRow compare results field by field. Evaluation is checked against
 * numbers worked out by hand or against a second path through the code, such as a point on a
 * Bezier against the value looked up at its time. The storage tests write a curve through a
 * Sl::Saver, read it back through a Sl::Loader, and then load shortened and altered bytes.
 */
#include "utils/curves/bezier.h"
#include "utils/curves/plot.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <random>

using namespace SlTest;

// Lets gtest show the four numbers when a comparison fails. boost's optional_io streams the
// contained value through it, so a boost::optional<PlotRect> can be printed too.
std::ostream& operator<<(std::ostream& out, const PlotRect& r)
{
    return out << "{" << r.minTime << ", " << r.minValue << ", " << r.maxTime << ", " << r.maxValue << "}";
}

namespace {

// Compares unequal to everything, itself included, so it shows which branch the code takes when a
// time or value is not a number.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Smooth keys at the given (time, value) points joined by linear segments.
Plot linearPlot(std::initializer_list<glm::vec2> points)
{
    Plot plot;
    // The first key brings no segment. Each later addKey without a segment argument appends a
    // linear one, so n points give n - 1 segments.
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
    // The segment passed along with a key leads up to that key from the previous one. Its in
    // handle starts at the first key and its out handle at the second, so an out direction such as
    // (-1, 0) points back into the segment.
    plot.addKey(PlotKeySmooth(to.x, to.y), PlotSegment::bezier(in.direction, in.length, out.direction, out.length));
    return plot;
}

// A curve with every key class, both segment kinds and both flags.
Plot mixedPlot()
{
    Plot plot;
    plot.addKey(PlotKeyBroken(-1.0f, 3.0f, -2.0f));
    plot.addKey(PlotKeySmooth(0.5f, 1.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-1.0f, 0.0f}, 0.5f));
    // Without a segment argument, segment 1 becomes linear and lies between two Bezier segments.
    // The insertion test below relies on this order.
    plot.addKey(PlotKeyCorner(2.0f, 4.0f));
    plot.addKey(PlotKeyBroken(3.0f, 5.0f, 6.0f), PlotSegment::bezier({1.0f, 0.0f}, 0.1f, {-0.8f, 0.6f}, 0.3f));
    // The other flag keeps its default of false, so the two differ in the stored data.
    plot.setLoopedBack(true);
    return plot;
}

void expectKey(const PlotKey& key, int32_t type, float time, float in, float out)
{
    // Smooth and corner keys have one value that serves as both in and out, so callers pass it
    // twice for them.
    EXPECT_EQ(key.type(), type);
    EXPECT_FLOAT_EQ(key.time(), time);
    EXPECT_FLOAT_EQ(key.inValue(), in);
    EXPECT_FLOAT_EQ(key.outValue(), out);
}

void expectRow(const PlotSegmentSamples& row, float start, float duration, std::vector<float> values)
{
    EXPECT_FLOAT_EQ(row.startTime, start);
    EXPECT_FLOAT_EQ(row.duration, duration);
    // The loop indexes both lists, so the sizes must agree first. ASSERT leaves only this helper;
    // the calling test carries on.
    ASSERT_EQ(row.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_FLOAT_EQ(row.values[i], values[i]) << "value " << i;
    }
}

} // namespace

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
    const auto rows = sampledPlot(empty, 15);
    ASSERT_EQ(rows.size(), 1u);
    // A curve without keys still samples to one row: start 0, duration 1 and two zeros.
    expectRow(rows[0], 0.0f, 1.0f, {0.0f, 0.0f});
    EXPECT_FALSE(empty.boundingRect(boost::none));
    const PlotRect acc{1, 2, 3, 4};
    // A rectangle passed in is the box gathered so far. A curve with nothing to add hands it back
    // unchanged, while without one the result above is an empty optional.
    EXPECT_EQ(empty.boundingRect(acc), acc);
    // findSegment returns a variant holding either a segment index or a position. boost::get
    // throws if the other kind is held, so a wrong kind of answer also fails the test.
    EXPECT_EQ(boost::get<PlotTimePosition>(empty.findSegment(0.0f)), PlotTimePosition::NoKeys);

    Plot broken;
    broken.addKey(PlotKeyBroken(5.0f, 1.0f, 2.0f));
    EXPECT_EQ(broken.numSegments(), 0u);
    // A lone broken key splits time at 5: its in value 1 holds before, its out value 2 from the
    // key's own time on.
    EXPECT_EQ(broken.value(4.0f), 1.0f);
    EXPECT_EQ(broken.value(5.0f), 2.0f);
    EXPECT_EQ(broken.value(6.0f), 2.0f);
    const auto brokenRows = sampledPlot(broken, 15);
    ASSERT_EQ(brokenRows.size(), 1u);
    // One key spans no time, so the row takes start 0 and duration 1 instead of the key's time 5
    // and runs from the in to the out value.
    expectRow(brokenRows[0], 0.0f, 1.0f, {1.0f, 2.0f});
    EXPECT_EQ(broken.boundingRect(boost::none), (PlotRect{5, 1, 5, 2}));
}

TEST(Plot, LinearValuesAndLooping)
{
    struct Case {
        bool back, front;
        float time, expected;
    };
    // The curve is the line from (0, 0) to (1, 1), so the expected value is also the time that a
    // looped time maps to: 1.25 becomes 0.25 and -3.5 becomes 0.5. A side that does not loop holds
    // the value of its end key, and NaN gives that of the last key.
    const Case cases[] = {
        {false, false, 0.25f, 0.25f}, {false, true, 1.25f, 0.25f}, {true, false, -0.75f, 0.25f},
        {false, false, -1.0f, 0.0f},  {false, false, 2.0f, 1.0f},  {true, true, -3.5f, 0.5f},
        {true, true, 7.75f, 0.75f},   {false, true, -2.0f, 0.0f},  {true, false, 9.0f, 1.0f},
        {true, false, 0.0f, 1.0f}, // exactly at the start a backwards loop maps to the end
        {false, false, NaN, 1.0f},
    };
    for (const Case& c : cases) {
        Plot plot = linearPlot({{0, 0}, {1, 1}});
        plot.setLoopedBack(c.back);
        plot.setLoopedFront(c.front);
        EXPECT_FLOAT_EQ(plot.value(c.time), c.expected) << "t=" << c.time << " back=" << c.back << " front=" << c.front;
    }

    Plot later = linearPlot({{2, 10}, {3, 30}, {4, 0}});
    later.setLoopedFront(true);
    // Looping counts from the first key, not from zero. The span starts at 2 and lasts 2, so 5
    // maps to 2 + 1 = 3, and 4.5 maps to 2.5, halfway from 10 to 30.
    EXPECT_FLOAT_EQ(later.value(5.0f), later.value(3.0f));
    EXPECT_FLOAT_EQ(later.value(4.5f), 20.0f);

    // A span of (almost) no length answers with the end keys.
    Plot flat;
    // Both keys lie at time 1, so there is no duration to wrap by. Earlier times give the first in
    // value, 7, and time 1 gives the last out value, 10, even though the front loops.
    flat.addKey(PlotKeyBroken(1.0f, 7.0f, 8.0f));
    flat.addKey(PlotKeyBroken(1.0f, 9.0f, 10.0f));
    flat.setLoopedFront(true);
    EXPECT_EQ(flat.value(0.0f), 7.0f);
    EXPECT_EQ(flat.value(1.0f), 10.0f);
}

TEST(Plot, FindSegment)
{
    const Plot plot = linearPlot({{0, 0}, {1, 1}, {1, 2}, {3, 0}});
    const auto index = [&](float t) { return boost::get<size_t>(plot.findSegment(t)); };
    const auto position = [&](float t) { return boost::get<PlotTimePosition>(plot.findSegment(t)); };
    EXPECT_EQ(position(-0.5f), PlotTimePosition::BeforeFirstKey);
    EXPECT_EQ(index(0.0f), 0u);
    // Time 1 is the end of segment 0, the whole of the zero-length segment 1 and the start of
    // segment 2. The lowest index wins.
    EXPECT_EQ(index(1.0f), 0u);
    EXPECT_EQ(index(2.0f), 2u);
    // The end of the last segment is inclusive, so the last key's time still has an index.
    EXPECT_EQ(index(3.0f), 2u);
    EXPECT_EQ(position(3.5f), PlotTimePosition::AfterLastKey);
    // This agrees with value(NaN), which gives the last key's value.
    EXPECT_EQ(position(NaN), PlotTimePosition::AfterLastKey);
}

TEST(Plot, BezierSegmentFollowsItsControlPoints)
{
    struct Case {
        const char* name;
        Plot plot;
    };
    // For duration 1 and handle time extents a and b, the cubic coefficient of time is 3 * (a + b)
    // - 2. Extents 1/2 and 1/6 make it 0. With 1/3 and 1/3 the quadratic coefficient 3 * (1 - b) -
    // 6 * a is 0 as well, which leaves time equal to u. A solver that divides by the leading
    // coefficient needs separate branches for both.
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
        // The ends are compared exactly: they have to be the key values themselves, without
        // rounding from the solve.
        EXPECT_EQ(plot.segmentValue(0, 0.0f), a.outValue());
        EXPECT_EQ(plot.segmentValue(0, 1.0f), b.inValue());
        const glm::vec2 p0(a.time(), a.outValue()), p3(b.time(), b.inValue());
        const glm::vec2 p1 = plot.controlPoint(0, 0), p2 = plot.controlPoint(0, 1);
        for (int j = 1; j < 20; ++j) {
            // The point at parameter u supplies a time, and value() has to solve that time back to
            // u and arrive at the same height. The tolerance grows with the height, from 2e-4 at 0
            // to 1.4e-3 at 6.
            const glm::vec2 onCurve = bezierPoint(p0, p1, p2, p3, static_cast<float>(j) / 20.0f);
            const float v = plot.value(onCurve.x);
            ASSERT_TRUE(std::isfinite(v)) << "u=" << j / 20.0f;
            EXPECT_NEAR(v, onCurve.y, 2e-4f * (1.0f + std::abs(onCurve.y))) << "u=" << j / 20.0f;
        }
    }
}

TEST(Plot, ControlPointsAndDegenerateBezier)
{
    const Plot plot = bezierPlot({1, 2}, {3, 4}, {{0.6f, 0.8f}, 0.5f}, {{-1, 0}, 0.25f});
    // Handle lengths are fractions of the segment's duration, here 2. The start handle adds 0.5 *
    // 2 * (0.6, 0.8) to (1, 2), and the end handle adds 0.25 * 2 * (-1, 0) to (3, 4).
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 0).x, 1.6f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 0).y, 2.8f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 1).x, 2.5f);
    EXPECT_FLOAT_EQ(plot.controlPoint(0, 1).y, 4.0f);
    const Plot linear = linearPlot({{1, 2}, {3, 4}});
    // A linear segment reports its two keys as control points.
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
    // Evenly spaced control times make time run exactly as u, so time 0.25 is reached at u = 0.25.
    EXPECT_NEAR(s.u, 0.25f, 1e-5f);
    // With four equal times no u stands out as the answer, so found has to be checked before u is
    // used.
    EXPECT_FALSE(solveBezierTime(2.0f, 2.0f, 2.0f, 2.0f, 2.0f).found);
}

TEST(Plot, HermiteTangent)
{
    const glm::vec2 p0(0, 0), m0(1, 2), p1(3, 1), m1(0, -1);
    // At u = 0.5, x is -0.25 * 1 + 1.5 * 3 = 4.25 and y is -0.25 * 2 + 1.5 * 1 + 0.25 * 1 = 1.25.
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
    // With both tangents equal to p1 - p0, the terms containing u cancel and the chord itself
    // remains for every u.
    for (int j = 0; j <= 8; ++j) {
        const glm::vec2 t = hermiteTangent(p0, chord, p1, chord, static_cast<float>(j) / 8.0f);
        EXPECT_NEAR(t.x, chord.x, 1e-5f) << j;
        EXPECT_NEAR(t.y, chord.y, 1e-5f) << j;
    }
}

TEST(Plot, BoundingRect)
{
    const Plot line = linearPlot({{0, 0}, {2, 4}});
    EXPECT_EQ(line.boundingRect(boost::none), (PlotRect{0, 0, 2, 4}));
    // Each side comes from the rectangle that reaches further: minTime -1 and maxValue 9 from the
    // argument, minValue 0 and maxTime 2 from the curve.
    EXPECT_EQ(line.boundingRect(PlotRect{-1, 1, 1, 9}), (PlotRect{-1, 0, 2, 9}));

    // The Bezier bulge between the keys widens the box.
    const Plot bulge = bezierPlot({0, 0}, {2, 0}, {{0, 1}, 1.0f}, {{0, 1}, 1.0f});
    const auto box = bulge.boundingRect(boost::none);
    ASSERT_TRUE(box);
    // The handles put both control points at height 2, so the curve peaks at 3/4 * 2 = 1.5. The
    // keys alone would give a maximum of 0.
    EXPECT_GT(box->maxValue, 1.0f);
    EXPECT_EQ(box->minValue, 0.0f);
    EXPECT_EQ(box->minTime, 0.0f);
    EXPECT_EQ(box->maxTime, 2.0f);

    // A first key added with a segment leaves a segment without an end key: it is not read.
    Plot dangling;
    dangling.addKey(PlotKeyBroken(3.0f, 1.0f, 2.0f), PlotSegment::bezier({1, 0}, 0.3f, {-1, 0}, 0.3f));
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
    ASSERT_EQ(rows.size(), 2u);
    expectRow(rows[0], 0.0f, 1.0f, {1.0f, 2.0f});
    // Four steps give a Bezier segment five values, both ends included. The linear row above needs
    // just its two ends.
    ASSERT_EQ(rows[1].values.size(), 5u);
    EXPECT_EQ(rows[1].startTime, 1.0f);
    EXPECT_EQ(rows[1].duration, 2.0f);
    EXPECT_EQ(rows[1].values.front(), 3.0f);
    EXPECT_EQ(rows[1].values.back(), 5.0f);
    for (int j = 0; j <= 4; ++j) {
        // Row 1 belongs to segment 2, because segment 1 gave no row. Row and segment numbers
        // therefore cannot be used for each other.
        EXPECT_FLOAT_EQ(rows[1].values[j], plot.segmentValue(2, j / 4.0f));
    }

    // Broken end keys add a short row of their outer value unless the curve loops there.
    struct Case {
        bool back, front;
        float firstOut;
        size_t rows;
    };
    // The span between the keys is one row. A leading row is added when the first key's in value 1
    // differs from its out value, a trailing one because 7 differs from 8, each unless that side
    // loops: 1 + 1 + 1 = 3 in the first case. An out value of 1 drops the leading row, while NaN
    // counts as different.
    const Case cases[] = {{false, false, -1.0f, 3}, {true, false, -1.0f, 2}, {false, true, -1.0f, 2},
                          {true, true, -1.0f, 1},   {false, false, 1.0f, 2}, {false, false, NaN, 3}};
    for (const Case& c : cases) {
        Plot ends;
        ends.addKey(PlotKeyBroken(2.0f, 1.0f, c.firstOut));
        ends.addKey(PlotKeyBroken(4.0f, 7.0f, 8.0f));
        ends.setLoopedBack(c.back);
        ends.setLoopedFront(c.front);
        const auto r = sampledPlot(ends, 15);
        ASSERT_EQ(r.size(), c.rows) << c.back << c.front << c.firstOut;
        if (!c.back && !(c.firstOut == 1.0f)) {
            // The leading row ends at the key's time 2, so it starts 0.001 earlier. The trailing
            // row starts right at time 4.
            expectRow(r.front(), 2.0f - 0.001f, 0.001f, {1.0f, 1.0f});
        }
        if (!c.front) {
            expectRow(r.back(), 4.0f, 0.001f, {8.0f, 8.0f});
        }
    }
}

TEST(Plot, CopiesAreDeepAndPoolEditsKeepObjects)
{
    Plot original = mixedPlot();
    Plot copy = original;
    EXPECT_TRUE(copy == original);
    // Changes a field shared by the key classes, then one of broken keys, then a segment, to show
    // that the copy shares none of them. The static_cast holds because key 0 of mixedPlot is a
    // broken key.
    copy.key(1).setTime(0.75f);
    static_cast<PlotKeyBroken&>(copy.key(0)).setOutValue(42.0f);
    copy.segment(0).inLength = 0.9f;
    expectKey(original.key(0), PlotKeyBroken::TypeCode, -1.0f, 3.0f, -2.0f);
    expectKey(original.key(1), PlotKeySmooth::TypeCode, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(original.segment(0).inLength, 0.25f);
    EXPECT_FALSE(copy == original);

    // Insertions and removals in the middle of the pools move the other objects intact.
    Plot edited = original;
    // Keys and segments are inserted by separate calls, and both are needed to keep one segment
    // fewer than keys. Afterwards the old linear segment 1 is at index 2 and the old segment 2 at
    // index 3.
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
    // The argument referred into the storage being changed, so its values had to outlast the
    // replacement. The neighbouring key must stay as it was.
    expectKey(edited.key(0), PlotKeyBroken::TypeCode, 3.0f, 5.0f, 6.0f);
    expectKey(edited.key(1), PlotKeySmooth::TypeCode, 0.5f, 1.0f, 1.0f);

    // The class of a copied key follows its type code.
    Plot plot;
    plot.addKey(PlotKeyNonBroken(PlotKeyCorner::TypeCode, 1.0f, 2.0f));
    plot.addKey(PlotKeyNonBroken(77, 2.0f, 3.0f));
    EXPECT_NE(dynamic_cast<PlotKeyCorner*>(&plot.key(0)), nullptr);
    // Code 77 belongs to no key class. Such a key is stored as a broken one with its single value
    // 3 as both in and out.
    EXPECT_NE(dynamic_cast<PlotKeyBroken*>(&plot.key(1)), nullptr);
    expectKey(plot.key(1), PlotKeyBroken::TypeCode, 2.0f, 3.0f, 3.0f);
    // A segment with any non-zero type is a Bezier segment.
    plot.addKey(PlotKeySmooth(3.0f, 1.0f), PlotSegment{5, {1, 0}, 0.3f, {-1, 0}, 0.3f});
    // The type is normalised on adding: 5 goes in and PlotSegment::Bezier comes out. Index 0 is
    // the linear segment that came with the second key.
    EXPECT_EQ(plot.segment(1).type, PlotSegment::Bezier);
}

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
    // Passing a null name has to work with tags on as well.
    readAll(bytesOf([](Sl::Saver& s) { savePlot(nullptr, s, Plot()); }, Tags::On), [&](Sl::Loader& l) { loadPlot(l, loaded); });
    EXPECT_TRUE(loaded == Plot());
}

TEST(Plot, StoredLayout)
{
    Plot plot;
    plot.addKey(PlotKeyCorner(0.0f, 1.0f));
    plot.addKey(PlotKeyBroken(1.0f, 2.0f, 3.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-1, 0}, 0.5f));
    plot.addKey(PlotKeySmooth(2.0f, 4.0f));
    plot.setLoopedFront(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, plot); }, Tags::On);
    // Pins the field order: both flags, the key count, then the keys, with each segment directly
    // after the key it ends at. Here that is key 0, key 1, segment 0, key 2, segment 1. Changing
    // the order would make curves that are already stored unreadable.
    readAll(bytes, [](Sl::Loader& l) {
        // Starts as true so that the first check fails if readBool leaves it untouched.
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
        const auto key = [&](uint8_t type, std::vector<float> values) {
            EXPECT_EQ(l.beginGroup(0), 0u);
            l.readUInt8(&u8);
            EXPECT_EQ(u8, type);
            // Steps over the time, which is not compared; the values follow it.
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
        // A 1 marks a Bezier segment, followed by direction and length of both handles. The 0
        // further down marks a linear one, which has no data after it.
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
        l.readUInt8(&u8);
        EXPECT_EQ(u8, 0);
        l.endGroup();
    });
}

TEST(Plot, LoadingUnknownKeysAndDamagedStreams)
{
    // A key type other than 50 or 51 reads two values and becomes a broken key.
    const Bytes foreign = bytesOf([](Sl::Saver& s) {
        // Written field by field, because a Plot converts unknown codes as keys and segments are
        // added and so cannot hold them for savePlot.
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
    // The key already present shows where loaded keys go: it stays at index 0 and the first loaded
    // one lands at index 1.
    Plot partial = linearPlot({{-9, 0}});
    Sl::LoaderBinArray loader(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_THROW(loadPlot(loader, partial), Sl::EndOfBufferException);
    ASSERT_GE(partial.numKeys(), 3u);
    EXPECT_EQ(partial.key(0).time(), -9.0f);
    expectKey(partial.key(1), PlotKeyBroken::TypeCode, -1.0f, 3.0f, -2.0f);
    // Holds even though the stream broke off, and counts the segment that joins the existing key
    // to the first loaded one.
    EXPECT_EQ(partial.numSegments(), partial.numKeys() - 1);
}

TEST(Plot, DamagedStreamsKeepTheCurveWhole)
{
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(23);
    const Bytes original = bytesOf([&](Sl::Saver& s) { savePlot("curve", s, mixedPlot()); });
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = original;
        // The index runs from 1 to size - 1, so byte 0 is never altered. The cut below likewise
        // leaves at least one byte.
        bytes[1 + rng() % (bytes.size() - 1)] = static_cast<uint8_t>(rng());
        if (rng() % 3 == 0) {
            bytes.resize(1 + rng() % bytes.size());
        }
        // Declared outside the try block so that whatever was loaded before an exception can be
        // checked. Only Sl::Exception is tolerated; another type would fail the test.
        Plot plot;
        try {
            Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
            loadPlot(loader, plot);
        } catch (const Sl::Exception&) {
        }
        // Zero keys are handled apart because the unsigned 0 - 1 would wrap around.
        ASSERT_EQ(plot.numSegments(), plot.numKeys() == 0 ? 0u : plot.numKeys() - 1);
        for (uint32_t i = 0; i < plot.numKeys(); ++i) {
            const int32_t type = plot.key(i).type();
            ASSERT_TRUE(type == 50 || type == 51 || type == 52);
        }
        // The results are ignored: with damaged times and values there is nothing to compare, but
        // both calls have to return.
        plot.value(0.5f);
        sampledPlot(plot, 15);
    }
}
