/*
 * Checks the editing of a plot, a curve of timed keys joined by linear or Bezier segments, along
 * with the flattening of Beziers and the nearest point on a segment. Most tests build a plot with
 * smoothKeys, apply one edit and look at keys, handles and sampled values. The shared helpers
 * state the two rules that edits have to keep: control points stay within their segment's time
 * span, and the handles on both sides of a smooth key lie on one line. Side 0 of a segment is the
 * handle at its start key, side 1 the one at its end key.
 */
#include "utils/curves/bezier.h"
#include "utils/curves/flatten_bezier.h"
#include "utils/curves/plot.h"
#include "utils/geometry/segment_math.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The screen scale passed to edits: 100 pixels per unit of time and 50 per unit of value. The axes
// differ, so a length or angle on screen is not the same as in plot units.
const glm::vec2 Pixels(100.0f, 50.0f);

// Builds a plot of smooth keys whose segments are all linear or all Bezier. The points must come
// in time order, and a single point gives a plot without segments.
Plot smoothKeys(std::initializer_list<glm::vec2> points, int32_t segmentType)
{
    Plot plot;
    for (const glm::vec2& p : points) {
        if (plot.numKeys() == 0) {
            plot.addKey(PlotKeySmooth(p.x, p.y));
        } else {
            plot.addKey(PlotKeySmooth(p.x, p.y));
            // The newest segment is converted before the next key is added, so each conversion
            // after the first finds a Bezier neighbour at the shared smooth key and aligns with
            // it.
            if (segmentType == PlotSegment::Bezier) {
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
    // A cubic whose control times lie between the times of its ends never runs backwards in time,
    // so the plot keeps one value for each time.
    for (uint32_t i = 0; i < plot.numSegments(); ++i) {
        if (!plot.segment(i).isBezier()) {
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            const glm::vec2 cp = plot.controlPoint(i, side);
            EXPECT_TRUE(std::isfinite(cp.x) && std::isfinite(cp.y)) << "segment " << i;
            // The slack of 1e-5 covers rounding, since a control point may sit exactly on the edge
            // of the span.
            EXPECT_GE(cp.x, plot.key(i).time() - 1e-5f) << "segment " << i << " side " << side;
            EXPECT_LE(cp.x, plot.key(i + 1).time() + 1e-5f) << "segment " << i << " side " << side;
        }
    }
}

// The two handles at key k point away from each other along one line.
void expectAlignedAt(const Plot& plot, size_t k)
{
    // Key k must be an inner key with Bezier segments on both sides. One value serves both
    // handles, so its incoming and outgoing values must be equal, as they are for a smooth key.
    const glm::vec2 at(plot.key(k).time(), plot.key(k).inValue());
    const glm::vec2 before = glm::normalize(plot.controlPoint(k - 1, 1) - at);
    const glm::vec2 after = glm::normalize(plot.controlPoint(k, 0) - at);
    // A zero cross product only says that the handles are parallel; the negative dot product below
    // rules out both pointing the same way. A handle of no length normalizes to NaN and fails
    // here.
    EXPECT_NEAR(before.x * after.y - before.y * after.x, 0.0f, 1e-4f) << "key " << k;
    EXPECT_LT(glm::dot(before, after), 0.0f) << "key " << k;
}

// Measures the handle after scaling each axis to pixels. The start handle is measured from its
// key's outgoing value and the end handle from the incoming one, which differ at a broken key.
float screenLength(const Plot& plot, size_t i, int side, glm::vec2 scale)
{
    const PlotKey& k = plot.key(side == 0 ? i : i + 1);
    const glm::vec2 keyPoint(k.time(), side == 0 ? k.outValue() : k.inValue());
    return glm::length((plot.controlPoint(i, side) - keyPoint) * scale);
}

} // namespace

TEST(PlotEditing, AppendAndPrependContinueTheEndKeys)
{
    Plot plot;
    // With no end key to continue, the new key is smooth with value 0.
    plot.appendKeyAtTime(1.0f, Pixels);
    ASSERT_EQ(plot.numKeys(), 1u);
    EXPECT_EQ(plot.numSegments(), 0u);
    EXPECT_EQ(plot.key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(plot.key(0).outValue(), 0.0f);

    plot.appendKeyAtTime(3.0f, Pixels);
    ASSERT_EQ(plot.numSegments(), 1u);
    const PlotSegment& s = plot.segment(0);
    EXPECT_EQ(s.type, PlotSegment::Bezier);
    // Both keys have value 0, so the handles lie flat and point at each other.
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
    // The end key comes in at 1 and leaves at 2. The new key continues the outgoing value, so both
    // of its values are 2.
    EXPECT_EQ(linear.key(2).inValue(), 2.0f);
    EXPECT_EQ(linear.key(2).outValue(), 2.0f);
    linear.prependKeyAtTime(-1.0f, Pixels);
    EXPECT_EQ(linear.key(0).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(linear.key(0).time(), -1.0f);
    EXPECT_EQ(linear.segment(0).type, PlotSegment::Linear);
    EXPECT_EQ(linear.numSegments(), 3u);

    // Next to a Bezier segment and a smooth key the new handle continues the old one.
    Plot curved = smoothKeys({{0, 0}, {1, 1}}, PlotSegment::Bezier);
    // Appending copies the end value 1, and prepending copies the start value 0. Prepending also
    // shifts the old keys to 1 and 2, which is where alignment is checked.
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
    // The new segment spans no time, so a division by the span would put NaN or infinity into the
    // handles or the value.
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
    // The handles aim along the straight line between the keys, so the direction is (1, 1) /
    // sqrt(2), and reversed at the end key.
    expectVecNear(s.inCtrl, {0.70710677f, 0.70710677f});
    expectVecNear(s.outCtrl, {-0.70710677f, -0.70710677f});
    // 0.33 * sqrt(2) = 0.4667, which places the control points 0.33 of the way in from each key.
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
    // A linear segment can still be asked for a handle and answers with one of zero length.
    EXPECT_EQ(plot.handle(0, 0).length, 0.0f);

    // Next to a Bezier neighbour at a smooth key the new handle is aligned with the neighbour's.
    Plot three = smoothKeys({{0, 0}, {1, 1}, {2, 0}}, PlotSegment::Linear);
    // Segment 0 is converted while its neighbour is linear, so nothing constrains it. Segment 1
    // then has to follow it at key 1: aimed along their own lines, the two handles would have
    // slopes 1 and -1 and fail the alignment check.
    three.setSegmentType(0, PlotSegment::Bezier, Pixels);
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
    // The keys are at times 0 and 2. Only the time of a point is clamped to that span and its
    // value is kept, so (5, 1) becomes (2, 1).
    const Case cases[] = {
        {0, {0.5f, 0.7f}, {0.5f, 0.7f}}, {0, {-1.0f, 1.0f}, {0.0f, 1.0f}}, {0, {5.0f, 1.0f}, {2.0f, 1.0f}},
        {1, {1.5f, -2.0f}, {1.5f, -2.0f}}, {1, {3.0f, 4.0f}, {2.0f, 4.0f}}, {1, {-3.0f, 4.0f}, {0.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        plot.setControlPoint(0, c.side, c.point);
        expectVecNear(plot.controlPoint(0, c.side), c.expected);
    }
    // A point on the key itself gives a handle of no length, not a NaN.
    plot.setControlPoint(0, 0, {0.0f, 0.0f});
    EXPECT_EQ(plot.handle(0, 0).length, 0.0f);
    // Normalizing the zero offset would give NaN, which would spread to later control points.
    EXPECT_TRUE(std::isfinite(plot.handle(0, 0).direction.x));
    expectVecNear(plot.controlPoint(0, 0), {0.0f, 0.0f});

    // Handles stored from outside are shortened to the span.
    plot.setHandle(0, 0, {{1.0f, 0.0f}, 2.0f});
    // A length counts in time spans of the segment. The span is 2 here, so a length of 1 straight
    // along time already reaches the far key, and 2 is cut to 1.
    EXPECT_FLOAT_EQ(plot.handle(0, 0).length, 1.0f);
    plot.setHandle(0, 1, {{1.0f, 0.0f}, 0.5f});
    // An end handle pointing forward in time leaves the span at once, so nothing of its length
    // remains.
    EXPECT_FLOAT_EQ(plot.handle(0, 1).length, 0.0f);

    // Turning a handle keeps its length on screen.
    plot.setHandle(0, 0, {{0.6f, 0.8f}, 0.25f});
    // The axes differ by a factor of ten, so keeping the screen length must change the stored one:
    // a unit along (0.6, 0.8) is about 60.5 pixels and along (3, -1) normalized about 94.9, which
    // takes 0.25 to about 0.16.
    const glm::vec2 scale(100.0f, 10.0f);
    const float before = screenLength(plot, 0, 0, scale);
    plot.setHandleDirection(0, 0, {3.0f, -1.0f}, scale);
    expectVecNear(plot.handle(0, 0).direction, glm::normalize(glm::vec2(3, -1)));
    EXPECT_NEAR(screenLength(plot, 0, 0, scale), before, 1e-3f * before);
    const Plot turned = plot;
    // A direction this short cannot be normalized reliably, so the call must change nothing.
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
    // Time 1.5 is farther than the tolerance 0.1 from both keys, so a key is inserted. Giving it
    // the curve's own value leaves the shape as the only thing that can change.
    plot.insertValueAt(1.5f, original.value(1.5f), 0.1f, Pixels);
    ASSERT_EQ(plot.numKeys(), 3u);
    EXPECT_EQ(plot.key(1).type(), PlotKeySmooth::TypeCode);
    EXPECT_EQ(plot.value(1.5f), original.value(1.5f));
    EXPECT_TRUE(plot.segment(0).isBezier() && plot.segment(1).isBezier());
    expectAlignedAt(plot, 1);
    expectHandlesInSpan(plot);
    // Steps of 0.25 are exact in binary, so the loop really reaches 4.0 and samples both end keys.
    for (float t = 0.0f; t <= 4.0f; t += 0.25f) {
        EXPECT_NEAR(plot.value(t), original.value(t), 0.2f) << "t=" << t;
    }
    // The end handle of the second half is the old end handle.
    EXPECT_EQ(plot.handle(1, 1).direction, original.handle(0, 1).direction);

    // A new value away from the curve: the curve passes through it.
    Plot off = original;
    // The value lies well off the old curve, so only passing through the new key and the span rule
    // are checked, not the shape.
    off.insertValueAt(2.5f, 7.0f, 0.1f, Pixels);
    EXPECT_FLOAT_EQ(off.value(2.5f), 7.0f);
    expectHandlesInSpan(off);

    // Inside a linear segment, and the pool-level forms.
    Plot linear = smoothKeys({{0, 0}, {2, 2}}, PlotSegment::Linear);
    linear.insertKeyInSegment(0, PlotKeyCorner(1.0f, 5.0f), Pixels);
    ASSERT_EQ(linear.numKeys(), 3u);
    EXPECT_EQ(linear.key(1).type(), PlotKeyCorner::TypeCode);
    EXPECT_FALSE(linear.segment(1).isBezier());
    // Halfway from the new key (1, 5) to (2, 2): (5 + 2) / 2 = 3.5.
    EXPECT_EQ(linear.value(1.5f), 3.5f);
    // This form takes the segments before and after the new key ready made, in that order, and
    // needs no screen scale.
    linear.insertKey(0, PlotKeySmooth(0.5f, 1.0f), PlotSegment::bezier({1, 0}, 0.3f, {-1, 0}, 0.3f),
                     PlotSegment::linear());
    ASSERT_EQ(linear.numKeys(), 4u);
    EXPECT_TRUE(linear.segment(0).isBezier());
    EXPECT_FALSE(linear.segment(1).isBezier());
    EXPECT_EQ(linear.key(1).time(), 0.5f);
    linear.prependKey(PlotKeyBroken(-1.0f, 2.0f, 3.0f), PlotSegment::linear());
    EXPECT_EQ(linear.numKeys(), 5u);
    EXPECT_EQ(linear.numSegments(), 4u);
    // Halfway from the prepended key to (0, 0), starting at its outgoing value 3 and not its
    // incoming 2: (3 + 0) / 2 = 1.5.
    EXPECT_EQ(linear.value(-0.5f), 1.5f);
    Plot lone;
    // The plot was empty, so there is no neighbour to join and the given segment is dropped.
    lone.prependKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::linear());
    EXPECT_EQ(lone.numSegments(), 0u);
}

TEST(PlotEditing, ReplaceKeysAndSegments)
{
    // A replaced smooth key re-aims the handles around it; a corner key leaves them alone.
    Plot plot = smoothKeys({{0, 0}, {1, 1}, {2, 0}}, PlotSegment::Bezier);
    // A flat end handle at key 1 gives the corner case a direction to recognize: it must still be
    // (-1, 0) after the key's value moves from 1 to 3.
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
    // The copy receives the same segment through replaceSegment, which stores length 3 as given,
    // while setSegment cuts it to 1. The end handle of 0.2 already fits and stays.
    Plot replaced = plot;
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
    // The keys are at 0, 1 and 2 and the tolerance is 0.1. Time 1.05 changes key 1 and keeps three
    // keys, while 1.5 adds a fourth. changedKey is the index after the edit, so the key added at
    // 1.5 is key 2.
    const Case cases[] = {
        {"near a segment start", 1.05f, 3, 1},
        {"near a segment end", 1.95f, 3, 2},
        {"inside", 1.5f, 4, 2},
        {"before the first key, near", -0.05f, 3, 0},
        {"before the first key", -1.0f, 4, 0},
        {"after the last key, near", 2.05f, 3, 2},
        {"after the last key", 3.0f, 4, 3},
    };
    for (const Case& c : cases) {
        // One key of each class, so that the edits near a key reach a smooth, a broken and a
        // corner key. The broken one must take 9 on both sides.
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, 0.0f));
        plot.addKey(PlotKeyBroken(1.0f, 1.0f, 2.0f));
        plot.addKey(PlotKeyCorner(2.0f, 3.0f));
        plot.insertValueAt(c.time, 9.0f, 0.1f, Pixels);
        ASSERT_EQ(plot.numKeys(), c.keysAfter) << c.name;
        EXPECT_EQ(plot.key(c.changedKey).inValue(), 9.0f) << c.name;
        EXPECT_EQ(plot.key(c.changedKey).outValue(), 9.0f) << c.name;
        // Only an inserted key takes the requested time; this check leaves out keys that were
        // merely near it.
        if (c.keysAfter == 4) {
            EXPECT_EQ(plot.key(c.changedKey).time(), c.time) << c.name;
        }
    }

    // A time within the tolerance of two keys changes both.
    Plot close = smoothKeys({{0, 0}, {1, 1}, {1.05f, 2}, {3, 0}}, PlotSegment::Linear);
    // Time 1.02 is 0.02 from key 1 and 0.03 from key 2, both within 0.1, while the keys at 0 and 3
    // are out of reach.
    close.setValueAt(1.02f, 5.0f, 0.1f, Pixels);
    ASSERT_EQ(close.numKeys(), 4u);
    EXPECT_EQ(close.key(1).outValue(), 5.0f);
    EXPECT_EQ(close.key(2).outValue(), 5.0f);
    EXPECT_EQ(close.key(0).outValue(), 0.0f);
    // No key lies within 0.1 of time 2, so this call adds one between 1.05 and 3.
    close.setValueAt(2.0f, 4.0f, 0.1f, Pixels);
    EXPECT_EQ(close.numKeys(), 5u);
    EXPECT_EQ(close.value(2.0f), 4.0f);

    Plot empty;
    empty.setValueAt(2.0f, 6.0f, 0.1f, Pixels);
    ASSERT_EQ(empty.numKeys(), 1u);
    EXPECT_EQ(empty.key(0).time(), 2.0f);
    EXPECT_EQ(empty.value(2.0f), 6.0f);
}

TEST(PlotEditing, RemoveKeys)
{
    Plot plot = smoothKeys({{0, 0}, {1, 2}, {3, 1}}, PlotSegment::Bezier);
    // The two outer handles get directions unlike any that the edits would compute, so they can be
    // recognized after a removal.
    plot.setHandle(0, 0, {{0.6f, 0.8f}, 0.2f});
    plot.setHandle(1, 1, {{-0.8f, 0.6f}, 0.3f});
    const Plot original = plot;

    Plot middle = original;
    // The merged segment takes its start handle from the segment before the key and its end handle
    // from the one after it. Both stored lengths carry over although the span grows to 3.
    middle.removeKey(1, Pixels);
    ASSERT_EQ(middle.numKeys(), 2u);
    ASSERT_EQ(middle.numSegments(), 1u);
    EXPECT_TRUE(middle.segment(0).isBezier());
    EXPECT_EQ(middle.handle(0, 0).direction, glm::vec2(0.6f, 0.8f));
    EXPECT_FLOAT_EQ(middle.handle(0, 0).length, 0.2f);
    EXPECT_EQ(middle.handle(0, 1).direction, glm::vec2(-0.8f, 0.6f));
    EXPECT_FLOAT_EQ(middle.handle(0, 1).length, 0.3f);

    Plot last = original;
    // Removing an end key drops its one segment, and the rest stays as it was.
    last.removeKey(2, Pixels);
    EXPECT_EQ(last.numKeys(), 2u);
    EXPECT_EQ(last.numSegments(), 1u);
    EXPECT_EQ(last.key(1).time(), 1.0f);
    EXPECT_EQ(last.handle(0, 0).direction, glm::vec2(0.6f, 0.8f));

    Plot first = original;
    first.removeKey(0, Pixels);
    EXPECT_EQ(first.numKeys(), 2u);
    EXPECT_EQ(first.key(0).time(), 1.0f);
    // The old segment 1 has become segment 0, as its end handle shows.
    EXPECT_EQ(first.handle(0, 1).direction, glm::vec2(-0.8f, 0.6f));

    // Between a Bezier and a linear segment the merged segment is the one before the key.
    Plot mixed = smoothKeys({{0, 0}, {1, 2}, {3, 1}}, PlotSegment::Linear);
    mixed.setSegmentType(0, PlotSegment::Bezier, Pixels);
    // Taken by value before the removal, which changes the segment it comes from.
    const PlotHandle end = mixed.handle(0, 1);
    mixed.removeKey(1, Pixels);
    EXPECT_TRUE(mixed.segment(0).isBezier());
    EXPECT_EQ(mixed.handle(0, 1).direction, end.direction);

    Plot single = smoothKeys({{0, 0}}, PlotSegment::Linear);
    single.removeKey(0, Pixels);
    EXPECT_EQ(single.numKeys(), 0u);
    EXPECT_EQ(single.numSegments(), 0u);
}

TEST(PlotEditing, ClosestPointOnSegment)
{
    const Plot line = smoothKeys({{0, 0}, {10, 10}}, PlotSegment::Linear);
    // Equal scales make this a plain projection: (0, 10) on the diagonal gives 100 / 200, the
    // middle. With the scale (1, 0.01) used further down the fraction is 0.01 / 100.01, about
    // 0.0001, hence the point (0.001, 0.001).
    const glm::vec2 unit(1.0f, 1.0f);
    expectVecNear(line.closestPointOnSegment(0, {0, 10}, unit), {5, 5});
    expectVecNear(line.closestPointOnSegment(0, {20, 20}, unit), {10, 10});
    expectVecNear(line.closestPointOnSegment(0, {-3, 1}, unit), {0, 0});
    // Distances are measured in pixels: a flat scale on values pulls the answer along time.
    expectVecNear(line.closestPointOnSegment(0, {0, 10}, {1.0f, 0.01f}), {0.001f, 0.001f}, 1e-3f);

    Plot instant;
    instant.addKey(PlotKeyBroken(2.0f, 1.0f, 3.0f));
    instant.addKey(PlotKeySmooth(2.0f, 5.0f));
    // Both keys are at time 2, so the segment has no span. The answer is the start key with its
    // outgoing value 3, even though the end key at value 5 is nearer to the probe.
    expectVecNear(instant.closestPointOnSegment(0, {7, 7}, unit), {2, 3});

    Plot curve = smoothKeys({{0, 0}, {4, 2}}, PlotSegment::Bezier);
    curve.setControlPoint(0, 0, {1.0f, 3.0f});
    curve.setControlPoint(0, 1, {3.0f, -1.0f});
    // The control points are read back from the plot, so the reference curve below uses exactly
    // what the plot stores.
    const glm::vec2 p0(0, 0), p1 = curve.controlPoint(0, 0), p2 = curve.controlPoint(0, 1), p3(4, 2);
    const glm::vec2 scale(100.0f, 40.0f);
    for (const glm::vec2 probe : {glm::vec2(1, 1), glm::vec2(2, 3), glm::vec2(-1, -1), glm::vec2(5, 0), glm::vec2(2.5f, 0)}) {
        const glm::vec2 found = curve.closestPointOnSegment(0, probe, scale);
        // The answer lies on the curve and no sampled point of the curve is nearer on screen.
        EXPECT_NEAR(curve.value(found.x), found.y, 1e-2f);
        float best = std::numeric_limits<float>::max();
        for (int j = 0; j <= 2000; ++j) {
            // The reference comes from 2001 direct evaluations of the cubic, independent of how
            // the plot searches.
            best = std::min(best, glm::length((bezierPoint(p0, p1, p2, p3, j / 2000.0f) - probe) * scale));
        }
        // One pixel of slack, so the search may be approximate but not visibly wrong.
        EXPECT_LE(glm::length((found - probe) * scale), best + 1.0f) << probe.x << "," << probe.y;
    }
}

TEST(PlotEditing, FlattenBezier)
{
    BezierPolyline points;
    // A straight, evenly parameterised curve needs no subdivision beyond the first halving.
    const glm::vec2 a(0, 0), b(10, 0), c(20, 0), d(30, 0);
    // Nine points, that is eight intervals, is the smallest result. The assertion stops the test
    // before the loop could read points that were not written.
    ASSERT_EQ(flattenBezier(a, b, c, d, points, 0.5f), 9u);
    for (uint32_t k = 0; k < 9; ++k) {
        expectVecNear(points[k], {30.0f * k / 8.0f, 0.0f});
    }
    // A curve is refined until the tolerance holds; a zero tolerance runs to 256 intervals.
    const glm::vec2 q0(0, 0), q1(0, 100), q2(100, 100), q3(100, 0);
    uint32_t previous = 0;
    // The tolerances only get tighter, so the number of points may never fall from one pass to the
    // next.
    for (const float tolerance : {50.0f, 2.5f, 0.5f, 0.05f, 0.0f}) {
        const uint32_t n = flattenBezier(q0, q1, q2, q3, points, tolerance);
        // The intervals double from 8 up to 256, and n counts one point more than the intervals.
        EXPECT_TRUE(n == 9 || n == 17 || n == 33 || n == 65 || n == 129 || n == 257) << n;
        EXPECT_GE(n, previous);
        previous = n;
        for (uint32_t k = 0; k < n; ++k) {
            // The points lie at even steps k / (n - 1) of the parameter, so refinement halves the
            // whole curve and not just its bent parts.
            expectVecNear(points[k], bezierPoint(q0, q1, q2, q3, static_cast<float>(k) / (n - 1)), 1e-3f);
        }
    }
    // The last tolerance was zero, which this curve cannot meet, so the limit of 256 intervals
    // ends the refinement.
    EXPECT_EQ(previous, 257u);
    EXPECT_GT(flattenBezier(q0, q1, q2, q3, points, 2.5f), 9u);
}

TEST(SegmentMath, ClosestPointOnSegment)
{
    struct Case {
        glm::vec3 p, a, b, expected;
    };
    // The fraction along the segment is clamped to its ends. For p (1, 5, 0) it is 2 / 4, giving
    // (1, 0, 0). When a equals b the squared length is zero, and the result must be that point
    // rather than a NaN.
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
