// The editing operations of Plot that the curve editor and the model's curve builders call.
#include "utils/curves/plot.h"

#include "utils/curves/bezier.h"
#include "utils/curves/flatten_bezier.h"
#include "utils/geometry/segment_math.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float FloatEpsilon = 1.1920929e-7f;
constexpr float DefaultHandleLength = 0.33f;

// The unit direction of (dt, dv); along the time axis when the chord has no length.
glm::vec2 chordDirection(float dt, float dv)
{
    const float c = std::sqrt(dt * dt + dv * dv);
    // Written as a negated test so that a NaN length also falls back to the time axis; the second
    // test catches overflow.
    if (!(c > 0.0f) || !std::isfinite(c)) {
        return {1.0f, 0.0f};
    }
    return {dt / c, dv / c};
}

// The end handle points back along the chord. Its length is a fraction of the duration alone: over
// 10 time units each control point lies 3.3 units from its key, however steep the chord is.
PlotSegment defaultBezier(float dt, float dv)
{
    const glm::vec2 d = chordDirection(dt, dv);
    return PlotSegment::bezier(d, DefaultHandleLength, -d, DefaultHandleLength);
}

// A key of the given class at time with value on both sides.
void insertKeyOfType(Plot& plot, size_t index, int32_t type, float time, float value)
{
    if (type == PlotKeySmooth::TypeCode) {
        plot.insertKeyAt(index, PlotKeySmooth(time, value));
    } else if (type == PlotKeyCorner::TypeCode) {
        plot.insertKeyAt(index, PlotKeyCorner(time, value));
    } else {
        plot.insertKeyAt(index, PlotKeyBroken(time, value, value));
    }
}

bool isSmooth(const PlotKey& key)
{
    return key.type() == PlotKeySmooth::TypeCode;
}

} // namespace

// The new key takes the class and leaving value of the last key, so the curve runs on level. The
// new segment takes the type of the last one and is Bezier when there was none. Nothing here
// checks the order, so time must not lie before the last key.
void Plot::appendKeyAtTime(float time, const glm::vec2& scale)
{
    if (numKeys() == 0) {
        insertKeyAt(0, PlotKeySmooth(time, 0.0f));
        return;
    }
    const size_t last = numKeys() - 1;
    const bool hadSegment = numSegments() > 0;
    const bool lastIsBezier = hadSegment && segment(numSegments() - 1).isBezier();
    insertKeyOfType(*this, last + 1, key(last).type(), time, key(last).outValue());
    if (hadSegment && !lastIsBezier) {
        insertSegmentAt(numSegments(), PlotSegment::linear());
        return;
    }
    // These references are taken after the key insertion, which would have invalidated earlier
    // ones.
    const PlotKey& a = key(last);
    const PlotKey& b = key(last + 1);
    insertSegmentAt(numSegments(), defaultBezier(b.time() - a.time(), b.inValue() - a.outValue()));
    if (lastIsBezier && isSmooth(key(last))) {
        alignSmoothHandle(numSegments() - 1, 0, scale);
    }
}

void Plot::prependKeyAtTime(float time, const glm::vec2& scale)
{
    if (numKeys() == 0) {
        insertKeyAt(0, PlotKeySmooth(time, 0.0f));
        return;
    }
    const bool hadSegment = numSegments() > 0;
    const bool firstIsBezier = hadSegment && segment(0).isBezier();
    // The old first key moves to index 1, and the new key continues its arriving value backwards.
    insertKeyOfType(*this, 0, key(0).type(), time, key(0).inValue());
    if (hadSegment && !firstIsBezier) {
        insertSegmentAt(0, PlotSegment::linear());
        return;
    }
    const PlotKey& a = key(0);
    const PlotKey& b = key(1);
    insertSegmentAt(0, defaultBezier(b.time() - a.time(), b.inValue() - a.outValue()));
    // Side 1 is the handle that ends at the old first key. If that key was alone, it has no
    // segment on its other side and alignSmoothHandle changes nothing.
    if (isSmooth(key(1))) {
        alignSmoothHandle(0, 1, scale);
    }
}

void Plot::prependKey(const PlotKey& key, const PlotSegment& segment)
{
    // A curve of one key has no segment: the segment joins only when there was a key to join.
    const bool hadKeys = numKeys() > 0;
    insertKeyAt(0, key);
    if (hadKeys) {
        insertSegmentAt(0, segment);
    }
}

void Plot::insertKey(size_t i, const PlotKey& key, const PlotSegment& before, const PlotSegment& after)
{
    // The caller may pass a segment of this curve, and replaceSegment changes the pool before
    // after is used.
    const PlotSegment afterCopy = after;
    insertKeyAt(i + 1, key);
    replaceSegment(i, before);
    insertSegmentAt(i + 1, afterCopy);
}

// The segment is cut in two at the key's time, with new handles on both sides of the key laid
// along the curve's direction there. The outer handles keep their directions and their fractions,
// so their reach shrinks with the shorter durations: a level handle of 0.3 reaches 3 units over a
// duration of 10, but 1.2 over a first part of 4.
void Plot::insertKeyInSegment(size_t i, const PlotKey& key, const glm::vec2& scale)
{
    if (!segment(i).isBezier()) {
        insertKeyAt(i + 1, key);
        insertSegmentAt(i + 1, PlotSegment::linear());
        return;
    }
    const float t = key.time();
    const glm::vec2 p0(this->key(i).time(), this->key(i).outValue());
    const glm::vec2 p1 = controlPoint(i, 0);
    const glm::vec2 p2 = controlPoint(i, 1);
    const glm::vec2 p3(this->key(i + 1).time(), this->key(i + 1).inValue());
    const BezierTimeSolution solved = solveBezierTime(p0.x, p1.x, p2.x, p3.x, t);
    float u;
    if (solved.found) {
        u = std::clamp(solved.u, 0.0f, 1.0f);
    } else {
        // Only at the very edge of the segment: take the nearer end.
        u = std::abs(t - p0.x) <= std::abs(p3.x - t) ? 0.0f : 1.0f;
    }
    const float chord = glm::length(p3 - p0);
    const glm::vec2 tangent = hermiteTangent(p0, p1 - p0, p3, p3 - p2, u);
    const float tangentLength = glm::length(tangent);
    glm::vec2 n;
    if (tangentLength > 0.0f && std::isfinite(tangentLength)) {
        n = tangent / tangentLength;
    } else {
        // A curve with no usable tangent at u, as when control points coincide, takes the
        // direction of the chord instead.
        n = chordDirection(p3.x - p0.x, p3.y - p0.y);
    }
    const glm::vec2 at(t, key.inValue());
    // Each new handle is a quarter of the chord times its own part's share of u. For a chord of 8
    // and u = 0.25 they are 0.5 before the key and 1.5 after it.
    const glm::vec2 endOfFirst = at - 0.25f * chord * u * n;
    const glm::vec2 startOfSecond = at + 0.25f * chord * (1.0f - u) * n;
    // Read before setControlPoint overwrites it: the old end handle belongs to the second part
    // once the segment is split.
    const PlotHandle oldEnd = handle(i, 1);

    insertKeyAt(i + 1, key);
    // The empty handles are filled in below, but the segment must already be Bezier because
    // setControlPoint ignores linear ones. The key must be in place too, as both calls measure
    // from it.
    insertSegmentAt(i + 1, PlotSegment::bezier({0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}, 0.0f));
    setControlPoint(i, 1, endOfFirst);
    setControlPoint(i + 1, 0, startOfSecond);
    setSegmentHandle(i + 1, 1, oldEnd);
    // setSegmentHandle does not clamp, so the restored end handle is brought within the new time
    // span here.
    clampHandles(i + 1);
    updateSmoothTangents(i + 1, scale);
}

void Plot::replaceKey(size_t i, const PlotKey& key)
{
    // Insert first: the key may be an element of this curve.
    insertKeyAt(i, key);
    keys_.erase(i + 1);
}

void Plot::setKey(size_t i, const PlotKey& key, const glm::vec2& scale)
{
    replaceKey(i, key);
    updateSmoothTangents(i, scale);
}

// Inserting before erasing lets the argument be a segment of this curve. Handles are stored as
// given, without clamping; setSegment adds that step.
void Plot::replaceSegment(size_t i, const PlotSegment& segment)
{
    insertSegmentAt(i, segment);
    segments_.erase(i + 1);
}

void Plot::setSegment(size_t i, const PlotSegment& segment)
{
    replaceSegment(i, segment);
    clampHandles(i);
}

void Plot::setSegmentType(size_t i, int32_t type, const glm::vec2& scale)
{
    if (type == PlotSegment::Linear) {
        replaceSegment(i, PlotSegment::linear());
        return;
    }
    // A segment that is already Bezier keeps its handles, and an unknown type changes nothing.
    if (type != PlotSegment::Bezier || segment(i).isBezier()) {
        return;
    }
    const PlotKey& a = key(i);
    const PlotKey& b = key(i + 1);
    const float dt = b.time() - a.time();
    const float dv = b.inValue() - a.outValue();
    const float chord = std::sqrt(dt * dt + dv * dv);
    float length = DefaultHandleLength;
    if (!(dt < FloatEpsilon)) {
        // Dividing by dt makes the handle a third of the chord rather than of the duration. For dt
        // = 3 and dv = 4 the chord is 5 and the length 0.55, which puts the control point 0.55 * 3
        // = 1.65 along the chord.
        length = DefaultHandleLength * chord / dt;
    }
    const glm::vec2 d = chordDirection(dt, dv);
    replaceSegment(i, PlotSegment::bezier(d, length, -d, length));
    // Alignment comes after the replacement, since it skips linear segments. It turns the new
    // handles to continue those of Bezier neighbours at smooth keys.
    alignSmoothHandle(i, 0, scale);
    alignSmoothHandle(i, 1, scale);
}

void Plot::removeKey(size_t i, const glm::vec2& scale)
{
    boost::optional<PlotHandle> keptEnd;
    // Of the two Bezier segments at an inner key the earlier one survives. It must end with the
    // handle that arrived at the next key, so that handle is saved before the erase.
    if (i > 0 && i < numSegments() && segment(i - 1).isBezier() && segment(i).isBezier()) {
        keptEnd = handle(i, 1);
    }
    keys_.erase(i);
    if (numSegments() > 0) {
        // Removing the last key drops the segment before it, any other key the one after it. With
        // three keys and two segments, key 2 drops segment 1, key 1 also segment 1, and key 0
        // segment 0.
        segments_.erase(std::min<size_t>(i, numSegments() - 1));
    }
    if (keptEnd && segment(i - 1).isBezier()) {
        setSegmentHandle(i - 1, 1, *keptEnd);
        clampHandles(i - 1);
    }
    if (i > 0) {
        updateSmoothTangents(i - 1, scale);
    }
}

// The inverse of controlPoint: the point is turned into a unit direction and a length in fractions
// of the duration. On a segment of duration 10, a point (3, 4) away from the first key gives
// direction (0.6, 0.8) and length 0.5.
void Plot::setControlPoint(size_t i, int side, const glm::vec2& point)
{
    if (!segment(i).isBezier()) {
        return;
    }
    const PlotKey& a = key(i);
    const PlotKey& b = key(i + 1);
    const float t0 = a.time();
    const float t1 = b.time();
    // The time is limited to the segment before the direction is taken, so a point dragged past an
    // end keeps its value and the handle turns. clampHandles alone would shorten it instead.
    const float time = std::min(t1, std::max(t0, point.x));
    const glm::vec2 offset = side == 0 ? glm::vec2(time - t0, point.y - a.outValue())
                                       : glm::vec2(time - t1, point.y - b.inValue());
    const float h = glm::length(offset);
    const float duration = t1 - t0;
    PlotHandle handle = this->handle(i, side);
    if (h > 0.0f && std::isfinite(h)) {
        handle.direction = offset / h;
        handle.length = duration > 0.0f ? h / duration : 0.0f;
        if (!std::isfinite(handle.length)) {
            handle.length = 0.0f;
        }
    } else {
        // A point on the key itself: the handle keeps its direction and has no length.
        handle.length = 0.0f;
    }
    setSegmentHandle(i, side, handle);
    clampHandles(i);
}

PlotHandle Plot::handle(size_t i, int side) const
{
    const PlotSegment& s = segment(i);
    if (!s.isBezier()) {
        return {};
    }
    return side == 0 ? PlotHandle{s.inCtrl, s.inLength} : PlotHandle{s.outCtrl, s.outLength};
}

void Plot::setHandle(size_t i, int side, const PlotHandle& handle)
{
    if (!segment(i).isBezier()) {
        return;
    }
    setSegmentHandle(i, side, handle);
    clampHandles(i);
}

// A plain write with no type test and no clamping, so that setHandleDirection can measure between
// two writes. Callers clamp once the handle is final.
void Plot::setSegmentHandle(size_t i, int side, const PlotHandle& handle)
{
    PlotSegment& s = segment(i);
    if (side == 0) {
        s.inCtrl = handle.direction;
        s.inLength = handle.length;
    } else {
        s.outCtrl = handle.direction;
        s.outLength = handle.length;
    }
}

float Plot::screenHandleLength(size_t i, int side, const glm::vec2& scale) const
{
    const glm::vec2 cp = controlPoint(i, side);
    const PlotKey& k = key(side == 0 ? i : i + 1);
    const float keyValue = side == 0 ? k.outValue() : k.inValue();
    return glm::length(glm::vec2((cp.x - k.time()) * scale.x, (cp.y - keyValue) * scale.y));
}

void Plot::setHandleDirection(size_t i, int side, const glm::vec2& direction, const glm::vec2& scale)
{
    if (!segment(i).isBezier()) {
        return;
    }
    const float d = glm::length(direction);
    // This also covers a neighbour whose handle has no length: its control point lies on the key,
    // the difference is zero, and the handle stays as it was.
    if (!(d >= FloatEpsilon) || !std::isfinite(d)) {
        return;
    }
    // Time and value have different scales, so a turn changes the length on screen. At scale (100,
    // 50) an offset of 2 along time is 200 pixels, but turned upright it is 100, so the stored
    // length is doubled.
    const float before = screenHandleLength(i, side, scale);
    PlotHandle h = handle(i, side);
    h.direction = direction / d;
    setSegmentHandle(i, side, h);
    const float after = screenHandleLength(i, side, scale);
    // A handle with no visible length has nothing to preserve and just takes the new direction.
    if (before > FloatEpsilon && after > FloatEpsilon) {
        h.length *= before / after;
        setSegmentHandle(i, side, h);
    }
    clampHandles(i);
}

// Only the handle named by i and side turns; the neighbour's handle leads. Subtracting the
// neighbour's control point from the key gives the opposite direction: for a key at (5, 2) and a
// control point at (6, 3) it is (-1, -1).
void Plot::alignSmoothHandle(size_t i, int side, const glm::vec2& scale)
{
    if (!segment(i).isBezier()) {
        return;
    }
    if (side == 1) {
        if (i + 1 < numSegments() && segment(i + 1).isBezier() && isSmooth(key(i + 1))) {
            const PlotKey& k = key(i + 1);
            setHandleDirection(i, 1, glm::vec2(k.time(), k.outValue()) - controlPoint(i + 1, 0), scale);
        }
    } else if (i > 0 && segment(i - 1).isBezier() && isSmooth(key(i))) {
        const PlotKey& k = key(i);
        setHandleDirection(i, 0, glm::vec2(k.time(), k.inValue()) - controlPoint(i - 1, 1), scale);
    }
}

void Plot::updateSmoothTangents(size_t k, const glm::vec2& scale)
{
    if (!isSmooth(key(k))) {
        return;
    }
    // The arriving handle turns first, so the leaving handle decides the tangent. The second call
    // matters when the leaving handle has no length: the first then does nothing, and the leaving
    // handle follows the arriving one.
    if (k > 0) {
        alignSmoothHandle(k - 1, 1, scale);
    }
    if (k < numSegments()) {
        alignSmoothHandle(k, 0, scale);
    }
}

// Control times within the segment keep the Bezier's time from running backwards, so each time has
// one value. Only the lengths change, never the directions.
void Plot::clampHandles(size_t i)
{
    PlotSegment& s = segment(i);
    if (!s.isBezier()) {
        return;
    }
    const float t0 = key(i).time();
    const float t1 = key(i + 1).time();
    const float duration = t1 - t0;
    const float x1 = t0 + s.inLength * s.inCtrl.x * duration;
    // For times 0 to 10 and a control point at time 15, the length is scaled by 10 / 15. A handle
    // pointing to before t0 is scaled to zero. The last test keeps the divisor from being zero.
    if ((x1 < t0 || x1 > t1) && x1 != t0) {
        s.inLength = (std::min(t1, std::max(t0, x1)) - t0) / (x1 - t0) * s.inLength;
    }
    const float x2 = t1 + s.outLength * s.outCtrl.x * duration;
    // The end handle is measured from t1, so both differences are negative when it reaches too far
    // back: a control point at -5 in 0 to 10 gives -10 / -15.
    if ((x2 < t0 || x2 > t1) && x2 != t1) {
        s.outLength = (std::min(t1, std::max(t0, x2)) - t1) / (x2 - t1) * s.outLength;
    }
}

void Plot::setValueAt(float time, float value, float tolerance, const glm::vec2& scale)
{
    bool changed = false;
    for (uint32_t i = 0; i < numKeys(); ++i) {
        // The test is strict, so a tolerance of 0 matches no key, even one at the same time.
        if (std::abs(key(i).time() - time) < tolerance) {
            setKeyValue(key(i), value);
            changed = true;
        }
    }
    if (!changed) {
        insertValueAt(time, value, tolerance, scale);
    }
}

void Plot::insertValueAt(float time, float value, float tolerance, const glm::vec2& scale)
{
    const PlotSegmentLookup where = findSegment(time);
    if (const size_t* i = boost::get<size_t>(&where)) {
        // findSegment guarantees that time lies between the two keys, so neither difference needs
        // abs. The earlier key is tried first and wins when both are within the tolerance.
        if (time - key(*i).time() < tolerance) {
            setKeyValue(key(*i), value);
        } else if (key(*i + 1).time() - time < tolerance) {
            setKeyValue(key(*i + 1), value);
        } else {
            insertKeyInSegment(*i, PlotKeySmooth(time, value), scale);
        }
        return;
    }
    const PlotTimePosition position = boost::get<PlotTimePosition>(where);
    if (position == PlotTimePosition::BeforeFirstKey) {
        if (key(0).time() - time < tolerance) {
            setKeyValue(key(0), value);
        } else {
            // The new key takes its class from the old first key, while a key inserted inside a
            // segment is smooth.
            prependKeyAtTime(time, scale);
            setKeyValue(key(0), value);
        }
        return;
    }
    // The position is tested first because a curve without keys also gets here, and it has no last
    // key to read. It goes on to the append, which creates the first key.
    if (position == PlotTimePosition::AfterLastKey && time - key(numKeys() - 1).time() < tolerance) {
        setKeyValue(key(numKeys() - 1), value);
        return;
    }
    appendKeyAtTime(time, scale);
    setKeyValue(key(numKeys() - 1), value);
}

// Distances are taken in pixels, so the nearest point is the one that looks nearest in the view.
// The result is divided by scale again, so neither component may be zero.
glm::vec2 Plot::closestPointOnSegment(size_t i, const glm::vec2& point, const glm::vec2& scale) const
{
    const PlotKey& a = key(i);
    const PlotKey& b = key(i + 1);
    const float t0 = a.time();
    const float t1 = b.time();
    if (t1 - t0 < 1.1920929e-6f) {
        return {t0, a.outValue()};
    }
    const glm::vec3 p(point * scale, 0.0f);
    const glm::vec2 q0 = glm::vec2(t0, a.outValue()) * scale;
    const glm::vec2 q3 = glm::vec2(t1, b.inValue()) * scale;
    if (!segment(i).isBezier()) {
        const glm::vec3 c = utils::closestPointOnSegment(p, glm::vec3(q0, 0.0f), glm::vec3(q3, 0.0f));
        return glm::vec2(c) / scale;
    }
    const glm::vec2 q1 = controlPoint(i, 0) * scale;
    const glm::vec2 q2 = controlPoint(i, 1) * scale;
    BezierPolyline points;
    const uint32_t count = flattenBezier(q0, q1, q2, q3, points, 0.01f * (t1 - t0) * scale.x);
    uint32_t bestPiece = 0;
    glm::vec3 bestPoint(points[0], 0.0f);
    float bestDistance = 0.0f;
    for (uint32_t k = 0; k + 1 < count; ++k) {
        const glm::vec3 c = utils::closestPointOnSegment(p, glm::vec3(points[k], 0.0f), glm::vec3(points[k + 1], 0.0f));
        const glm::vec3 offset = c - p;
        const float distance = glm::dot(offset, offset);
        // The first piece always sets the best values, so the initial distance of 0 is never
        // compared. Squared distances suffice for finding the smallest.
        if (k == 0 || distance < bestDistance) {
            bestPiece = k;
            bestPoint = c;
            bestDistance = distance;
        }
    }
    const float pieceLength = glm::length(points[bestPiece + 1] - points[bestPiece]);
    const float along = pieceLength > 0.0f ? glm::length(glm::vec2(bestPoint) - points[bestPiece]) / pieceLength : 0.0f;
    // The piece's index plus the part covered along it serves as the curve parameter, each piece
    // counting as an equal step. With 9 points, halfway along piece 2 gives 2.5 / 8 = 0.3125.
    const float e = (static_cast<float>(bestPiece) + along) / static_cast<float>(count - 1);
    // Evaluating the curve at e puts the result on the Bezier itself rather than on a chord of the
    // polyline.
    return bezierPoint(q0, q1, q2, q3, e) / scale;
}
