/*
 * Edits two-dimensional paths in place: adds, removes, moves and splits keys, changes segment
 * types, drags handles, and measures or searches segments. Segment i runs from key i to key i + 1;
 * its inCtrl belongs to the start key and its outCtrl to the end key, so an inner key's two
 * handles lie in neighbouring segments. Much of the code keeps those two opposite each other at
 * keys not flagged as corners. Directions come from a helper that reports when there is none, and
 * callers then fall back to the chord or leave the handle alone.
 */
#include "utils/curves/path_editing.h"

#include "utils/geometry/segment_math.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace PathEditing {

namespace {

using glm::vec2;
using Key = Path2::Key;
using Segment = Path2::Segment;

constexpr float OneThird = 0.33333334f;
constexpr float TwoThirds = 0.6666666f;
// A Bezier segment's length is the sum of this many chords.
constexpr int LengthChords = 40;
// LengthChords × LengthStep must stay 1, here 40 × 0.025; otherwise the measured length stops
// short of the end key or runs past it.
constexpr float LengthStep = 0.025f;

bool isFinite(const vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The point of the segment a-b nearest to q.
vec2 nearestOnChord(const vec2& q, const vec2& a, const vec2& b)
{
    const glm::vec3 c = utils::closestPointOnSegment({q, 0.0f}, {a, 0.0f}, {b, 0.0f});
    return {c.x, c.y};
}

float squared(const vec2& v)
{
    return glm::dot(v, v);
}

bool contains(const std::vector<uint32_t>& keys, uint32_t k)
{
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

} // namespace

std::optional<vec2> unitDirection(const vec2& v)
{
    const float length = glm::length(v);
    // The negated comparison rejects a NaN length as well as zero.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return std::nullopt;
    }
    const vec2 u = v / length;
    return isFinite(u) ? std::optional<vec2>(u) : std::nullopt;
}

// Returns a handle offset, not the raw derivative: the Catmull-Rom spline between p1 and p2
// supplies only the direction, and the length is a third of the distance p1-p2. At t = 0 the
// direction is that of p2 - p0, at t = 1 that of p3 - p1. A zero vector means there is no
// direction, and callers test for it.
vec2 catmullRomTangent(const vec2& p0, const vec2& p1, const vec2& p2, const vec2& p3, float t)
{
    const vec2 d = 0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t +
                           3.0f * (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t);
    const auto u = unitDirection(d);
    return u ? *u * glm::length(p2 - p1) * OneThird : vec2(0.0f);
}

void setSegmentType(Path2& path, uint32_t s, PathSegmentType type)
{
    Segment& segment = path.segment(s);
    // Without this return, setting Bezier on a Bezier segment would replace its existing handles.
    if (segment.type == type) {
        return;
    }
    if (type != PathSegmentType::Bezier) {
        // The unused handles are zeroed because comparing two paths compares them too.
        segment = Segment{type, vec2(0.0f), vec2(0.0f)};
        return;
    }
    const vec2 p0 = path.key(s).value;
    const vec2 p1 = path.key(s + 1).value;
    const float third = glm::length(p1 - p0) / 3.0f;
    // A handle continues the neighbour's direction through the shared key; without a neighbour,
    // or without a direction, it lies on the chord at a third.
    vec2 c1 = TwoThirds * p0 + OneThird * p1;
    if (s > 0) {
        const Segment& previous = path.segment(s - 1);
        // The neighbour's handle at p0 gives the direction, or its far key if it is not a Bezier.
        // With a = (-1, 0), p0 = (0, 0) and p1 = (0, 3), c1 becomes (1, 0): a third of the chord
        // long, straight on from a.
        const vec2 a = previous.type == PathSegmentType::Bezier ? previous.outCtrl : path.key(s - 1).value;
        if (const auto u = unitDirection(p0 - a)) {
            c1 = p0 + *u * third;
        }
    }
    vec2 c2 = OneThird * p0 + TwoThirds * p1;
    if (s + 1 < path.numSegments()) {
        const Segment& next = path.segment(s + 1);
        const vec2 b = next.type == PathSegmentType::Bezier ? next.inCtrl : path.key(s + 2).value;
        if (const auto u = unitDirection(p1 - b)) {
            c2 = p1 + *u * third;
        }
    }
    segment = Segment::bezier(c1, c2);
}

// Extends the path at its end or, with atEnd false, at its front. The new segment takes its kind
// from the one it continues: a Bezier is continued by a Bezier, anything else by a linear segment.
void appendKey(Path2& path, bool atEnd, const vec2& p)
{
    const Key key{false, p};
    const size_t n = path.numKeys();
    if (n == 0) {
        path.pushBackLinear(key);
        return;
    }
    if (n == 1) {
        const vec2 k = path.key(0).value;
        if (atEnd) {
            // Handles at the thirds of the chord make the Bezier a straight line: from (0, 0) to
            // (3, 0) they are (1, 0) and (2, 0).
            path.pushBackBezier(key, Segment::bezier(TwoThirds * k + OneThird * p, OneThird * k + TwoThirds * p));
        } else {
            path.pushFrontBezier(key, Segment::bezier(TwoThirds * p + OneThird * k, OneThird * p + TwoThirds * k));
        }
        return;
    }
    // e is the key being extended, f its neighbour and s the segment between them: with four keys
    // 3, 2 and 2 at the end, or 0, 1 and 0 at the front.
    const size_t e = atEnd ? n - 1 : 0;
    const size_t f = atEnd ? n - 2 : 1;
    const size_t s = atEnd ? n - 2 : 0;
    const vec2 ev = path.key(e).value;
    const vec2 fv = path.key(f).value;
    // This reference points into the path's segment storage, which a push may reallocate, so it
    // must not be used after one.
    Segment& joined = path.segment(s);
    if (joined.type != PathSegmentType::Bezier) {
        if (atEnd) {
            path.pushBackLinear(key);
        } else {
            path.pushFrontLinear(key);
        }
        return;
    }
    // No key follows p, so p is passed twice. At t = 0 the direction is that from fv to p, and the
    // length a third of the distance ev-p.
    vec2 t = catmullRomTangent(fv, ev, p, p, 0.0f);
    if (t == vec2(0.0f)) {
        // P on F: the new handle lies a third of the way towards P.
        t = OneThird * (p - ev);
    }
    // The old handle at a smooth key is turned to lie opposite the new one. With three or more
    // keys its length is also reset, to a third of the distance fv-ev; with only two keys it keeps
    // its length.
    if (!path.key(e).corner) {
        vec2& handle = atEnd ? joined.outCtrl : joined.inCtrl;
        if (n >= 3) {
            const vec2 gv = path.key(atEnd ? n - 3 : 2).value;
            const vec2 back = catmullRomTangent(gv, fv, ev, p, 1.0f);
            if (back != vec2(0.0f)) {
                handle = ev - back;
            }
        } else if (const auto u = unitDirection(t)) {
            handle = ev - *u * glm::length(handle - ev);
        }
    }
    const vec2 near = ev + t;
    // The far handle lies two thirds of the way from the near one to p: for ev = (0, 0), fv = (-3,
    // 0) and p = (3, 0), near is (1, 0) and far about (2.33, 0).
    const vec2 far = TwoThirds * p + OneThird * near;
    if (atEnd) {
        path.pushBackBezier(key, Segment::bezier(near, far));
    } else {
        // A key added at the front is the start of its segment, so the handles swap places.
        path.pushFrontBezier(key, Segment::bezier(far, near));
    }
}

// For an inner key, eraseKey drops segment i and lets segment i - 1 run on to the former key i +
// 1. That segment therefore needs the outCtrl belonging to that key, which has to be fetched
// before the erase.
void removeKey(Path2& path, uint32_t i)
{
    if (i > 0 && i + 1 < path.numKeys() && path.segment(i - 1).type == PathSegmentType::Bezier) {
        if (path.segment(i).type != PathSegmentType::Bezier) {
            // A following segment that is not a Bezier has no usable handle, so it is converted
            // first to obtain one.
            setSegmentType(path, i, PathSegmentType::Bezier);
        }
        path.segment(i - 1).outCtrl = path.segment(i).outCtrl;
    }
    path.eraseKey(i);
}

uint32_t insertKeyInSegment(Path2& path, uint32_t s, float t)
{
    const Segment segment = path.segment(s);
    const vec2 p0 = path.key(s).value;
    const vec2 p1 = path.key(s + 1).value;
    const vec2 point = path.segmentPoint(s, t);
    const Key key{false, point};
    // Both halves keep the type. On a broken segment the new key falls on one of the two ends, as
    // segmentPoint returns nothing in between.
    if (segment.type != PathSegmentType::Bezier) {
        path.splitSegment(s, key, segment, segment);
        return s + 1;
    }
    const vec2 c1 = segment.inCtrl;
    const vec2 c2 = segment.outCtrl;
    // Measured before the split, while segment s is still the whole curve.
    const float length = segmentLength(path, s);
    const vec2 tangent = (6.0f * t * t - 6.0f * t) * p0 + (3.0f * t * t - 4.0f * t + 1.0f) * (c1 - p0) +
                         (6.0f * t - 6.0f * t * t) * p1 + (3.0f * t * t - 2.0f * t) * (p1 - c2);
    // Without a tangent the new handles follow the chord, then the handles' own direction; with
    // none of them they lie on the new key.
    const vec2 u =
        unitDirection(tangent).value_or(unitDirection(p1 - p0).value_or(unitDirection(c2 - c1).value_or(vec2(0.0f))));
    // The outer handles shrink in proportion to the split. The inner ones lie on opposite sides of
    // the new key along u, which suits its cleared corner flag; with t = 0.5 and length 8 each is
    // 1 long.
    const Segment first = Segment::bezier(p0 + t * (c1 - p0), point - u * (t * length / 4.0f));
    const Segment second = Segment::bezier(point + u * ((1.0f - t) * length / 4.0f), p1 + (1.0f - t) * (c2 - p1));
    path.splitSegment(s, key, first, second);
    return s + 1;
}

void setKeysCorner(Path2& path, const std::vector<uint32_t>& keys, bool corner)
{
    for (uint32_t k : keys) {
        path.key(k).corner = corner;
        // The first and the last key have a handle on one side only, so there is nothing to align.
        if (k == 0 || k + 1 >= path.numKeys()) {
            continue;
        }
        const Segment& arriving = path.segment(k - 1);
        Segment& leaving = path.segment(k);
        if (arriving.type != PathSegmentType::Bezier || leaving.type != PathSegmentType::Bezier) {
            continue;
        }
        const vec2 kv = path.key(k).value;
        // A handle lying on the key gives no direction: the leaving handle stays as it is.
        if (const auto u = unitDirection(kv - arriving.outCtrl)) {
            // The leaving handle is turned to point away from the arriving one and keeps its
            // length: for a key at (0, 0), an arriving handle at (-2, 0) and a leaving one at (0,
            // 3), it moves to (3, 0).
            leaving.inCtrl = kv + *u * glm::length(leaving.inCtrl - kv);
        }
    }
}

void moveHandle(Path2& path, uint32_t s, int handle, const vec2& point)
{
    Segment& segment = path.segment(s);
    (handle == 0 ? segment.inCtrl : segment.outCtrl) = point;

    // A smooth key keeps its two handles collinear: the opposite one turns, keeping its length.
    const uint32_t keyIndex = handle == 0 ? s : s + 1;
    // Handle 0 of segment 2 sits at key 2, whose other handle is the outCtrl of segment 1. At
    // either end of the path there is no such partner.
    const bool hasNeighbour = handle == 0 ? s > 0 : s + 1 < path.numSegments();
    if (!hasNeighbour || path.key(keyIndex).corner) {
        return;
    }
    Segment& neighbour = path.segment(handle == 0 ? s - 1 : s + 1);
    if (neighbour.type != PathSegmentType::Bezier) {
        return;
    }
    const vec2 key = path.key(keyIndex).value;
    vec2& opposite = handle == 0 ? neighbour.outCtrl : neighbour.inCtrl;
    const vec2 away = key - point;
    const float awayLength = glm::length(away);
    // A handle dragged onto its key gives no direction: the opposite one stays.
    if (awayLength > 0.0f && std::isfinite(awayLength)) {
        // With the key at (0, 0), the dragged handle at (2, 0) and the opposite one 3 away, away
        // is (-2, 0) and the result (-3, 0).
        const vec2 mirrored = key + away * (glm::length(opposite - key) / awayLength);
        if (isFinite(mirrored)) {
            opposite = mirrored;
        }
    }
}

// Results are computed from source and written to path, so with a separate, unchanged source,
// repeated calls during a drag do not add up. Keys that are out of range in either path are
// skipped.
void transformKeys(Path2& path, const Path2& source, const std::vector<uint32_t>& keys, const KeyFunction& keyFunction,
                   const HandleFunction& handleFunction)
{
    const size_t keyCount = std::min(source.numKeys(), path.numKeys());
    for (uint32_t k : keys) {
        if (k >= keyCount) {
            continue;
        }
        const vec2 p = keyFunction(source.key(k).value);
        // A transform that breaks down (a scale through zero) leaves the key where it is.
        if (isFinite(p)) {
            path.key(k).value = p;
        }
    }
    // Handles come after all keys because handleFunction receives the key's old position and its
    // new one, which is read back from path.
    const size_t segments = std::min(source.numSegments(), path.numSegments());
    for (uint32_t j = 0; j < segments; ++j) {
        const Segment& from = source.segment(j);
        if (from.type != PathSegmentType::Bezier || path.segment(j).type != PathSegmentType::Bezier) {
            continue;
        }
        // A handle moves only with its own key: inCtrl with key j, outCtrl with key j + 1. If just
        // one end is listed, the other handle stays.
        if (contains(keys, j)) {
            const vec2 h = handleFunction(source.key(j).value, path.key(j).value, from.inCtrl);
            if (isFinite(h)) {
                path.segment(j).inCtrl = h;
            }
        }
        if (contains(keys, j + 1)) {
            const vec2 h = handleFunction(source.key(j + 1).value, path.key(j + 1).value, from.outCtrl);
            if (isFinite(h)) {
                path.segment(j).outCtrl = h;
            }
        }
    }
}

// Exact for a linear segment and 0 for a broken one. A Bezier is summed up from chords between
// evenly spaced parameters, which comes out slightly short where the curve bends.
float segmentLength(const Path2& path, uint32_t s)
{
    switch (path.segment(s).type) {
    case PathSegmentType::Linear:
        return glm::length(path.key(s + 1).value - path.key(s).value);
    case PathSegmentType::Broken:
        return 0.0f;
    case PathSegmentType::Bezier:
        break;
    }
    float length = 0.0f;
    float t = 0.0f;
    vec2 previous = path.segmentPoint(s, 0.0f);
    for (int i = 0; i < LengthChords; ++i) {
        t += LengthStep;
        const vec2 current = path.segmentPoint(s, t);
        length += glm::length(current - previous);
        previous = current;
    }
    return length;
}

// Returns the parameter of the point on segment s nearest to q, or nothing for a broken segment. A
// Bezier is searched as a polyline of the given number of chords, so more chords give a closer
// answer.
std::optional<float> closestSegmentParam(const Path2& path, uint32_t s, const vec2& q, int chords)
{
    const Segment& segment = path.segment(s);
    if (segment.type == PathSegmentType::Broken) {
        return std::nullopt;
    }
    if (segment.type == PathSegmentType::Linear) {
        const vec2 a = path.key(s).value;
        const vec2 b = path.key(s + 1).value;
        const float length = glm::length(b - a);
        // A segment of zero length is all at t = 0.
        return length > 0.0f ? glm::length(nearestOnChord(q, a, b) - a) / length : 0.0f;
    }
    const int n = chords;
    const float step = 1.0f / static_cast<float>(n);
    vec2 previous = path.segmentPoint(s, 0.0f);
    float best = FLT_MAX;
    float t = 0.0f;
    float u = step;
    for (int i = 0; i < n; ++i) {
        const vec2 current = path.segmentPoint(s, u);
        const vec2 c = nearestOnChord(q, previous, current);
        const float d = squared(c - q);
        // The strict comparison keeps the earliest of several equally near chords.
        if (d < best) {
            best = d;
            const float chord = glm::length(current - previous);
            // The position within the chord is converted to a share of the step: with 4 chords, a
            // hit halfway along the third gives 0.5 + 0.25 × 0.5 = 0.625. A chord of zero length
            // counts as its start.
            t = (u - step) + (chord > 0.0f ? step * glm::length(c - previous) / chord : 0.0f);
        }
        previous = current;
        u += step;
    }
    // u is built by repeated addition, so rounding can carry t slightly past 1.
    return std::clamp(t, 0.0f, 1.0f);
}

} // namespace PathEditing
