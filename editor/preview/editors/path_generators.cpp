// The path editor's shape generators, in single precision.
#include "preview/editors/path_ed.h"

#include <algorithm>
#include <cmath>

namespace Ple::Preview {

namespace {

using glm::vec2;
using Key = PathEd::Key;
using Segment = PathEd::Segment;

// Radians in one degree. The generators take angles in degrees and convert them before calling dir
// or normal, which expect radians.
constexpr float Deg = 0.017453292f;
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

// Unit vector at an angle in radians; together with normal it forms the turned axes in which the
// arrow and the wave are built.
vec2 dir(float a)
{
    return vec2(std::cos(a), std::sin(a));
}

// The left normal of dir(a).
vec2 normal(float a)
{
    return vec2(-std::sin(a), std::cos(a));
}

Key key(const vec2& p)
{
    return Key{false, p};
}

} // namespace

// Each generator begins here, so a shape replaces the path instead of being added to it. The
// selections are emptied as well, since they would refer to keys and segments that no longer
// exist.
void PathEd::startShape()
{
    selectedKeys_.clear();
    selectedSegments_.clear();
    path_ = Path2();
}

// Adds four Bézier quarters, through the points at +x, +y, -x, -y and back to +x. f sets how far
// the handles reach along the tangents, as a share of the radius: with rx 10, ry 4 and f 0.5 the
// first quarter goes from (10, 0) to (0, 4) with handles (10, 2) and (5, 4). When first is false,
// the +x point must already be the last key of the path.
void PathEd::appendEllipse(const vec2& c, float rx, float ry, float f, bool first)
{
    if (first) {
        path_.pushBackLinear(key(c + vec2(rx, 0.0f)));
    }
    path_.pushBackBezier(key(c + vec2(0.0f, ry)), Segment::bezier(c + vec2(rx, ry * f), c + vec2(rx * f, ry)));
    path_.pushBackBezier(key(c + vec2(-rx, 0.0f)), Segment::bezier(c + vec2(-rx * f, ry), c + vec2(-rx, ry * f)));
    path_.pushBackBezier(key(c + vec2(0.0f, -ry)), Segment::bezier(c + vec2(-rx, -ry * f), c + vec2(-rx * f, -ry)));
    path_.pushBackBezier(key(c + vec2(rx, 0.0f)), Segment::bezier(c + vec2(rx * f, -ry), c + vec2(rx, -ry * f)));
}

void PathEd::generateArrow(float centerX, float centerY, float length, float headWidth, float headLength,
                           float shaftWidth, float angle)
{
    startShape();
    const vec2 c(centerX, centerY);
    const vec2 u = dir(angle * Deg);
    const vec2 m = normal(angle * Deg);
    const vec2 tail = c - (length * 0.5f) * u;
    const vec2 tip = c + (length * 0.5f) * u;
    // The neck is where the head meets the shaft. At angle 0 around the origin, length 100 and
    // head 30 give the tail at x = -50, the neck at 20 and the tip at 50.
    const vec2 neck = tail + (length - headLength) * u;
    const float s = shaftWidth * 0.5f;
    const float h = headWidth * 0.5f;
    // Seven corners, then the first one again to close the outline.
    for (const vec2& p : {tail - s * m, neck - s * m, neck - h * m, tip, neck + h * m, neck + s * m, tail + s * m,
                          tail - s * m}) {
        path_.pushBackLinear(key(p));
    }
    setDirty(true);
}

void PathEd::generateCross(float centerX, float centerY, float armLength, float armWidth)
{
    startShape();
    const vec2 c(centerX, centerY);
    // The width is halved but the arm length is not, as it counts from the centre: length 50 and
    // width 20 give a cross 100 across with bars 20 thick.
    const float w = armWidth * 0.5f;
    const float a = armLength;
    for (const vec2& p : {vec2(-w, -w), vec2(-w, -a), vec2(w, -a), vec2(w, -w), vec2(a, -w), vec2(a, w), vec2(w, w),
                          vec2(w, a), vec2(-w, a), vec2(-w, w), vec2(-a, w), vec2(-a, -w), vec2(-w, -w)}) {
        path_.pushBackLinear(key(c + p));
    }
    setDirty(true);
}

void PathEd::generateDiamond(float centerX, float centerY, float width, float height)
{
    startShape();
    const vec2 c(centerX, centerY);
    // Width and height are full extents, so 40 by 20 puts the corners 20 and 10 from the centre.
    for (const vec2& p : {vec2(0.0f, -height * 0.5f), vec2(width * 0.5f, 0.0f), vec2(0.0f, height * 0.5f),
                          vec2(-width * 0.5f, 0.0f), vec2(0.0f, -height * 0.5f)}) {
        path_.pushBackLinear(key(c + p));
    }
    setDirty(true);
}

void PathEd::generateEllipse(float centerX, float centerY, float radiusX, float radiusY)
{
    startShape();
    // With factor 0.5 a circle of radius 100 passes about 97.2 from the centre halfway between two
    // keys; the 0.55 used for the ring gives about 99.9.
    appendEllipse(vec2(centerX, centerY), radiusX, radiusY, 0.5f, true);
    setDirty(true);
}

void PathEd::generateGear(float centerX, float centerY, float outerRadius, float innerRadius, int numTeeth)
{
    startShape();
    const vec2 c(centerX, centerY);
    path_.pushBackLinear(key(c + vec2(outerRadius, 0.0f)));
    // Without teeth the division is skipped and the path is just the start point, twice.
    if (numTeeth > 0) {
        const float p = TwoPi / static_cast<float>(numTeeth);
        // Each pitch has half a tooth top, a gap and half the next top. With 10 teeth the pitch is
        // 36 degrees: the outer edge lasts to 10.8, the inner one runs from 12.96 to 23.04, and
        // the outer one resumes at 25.2. The factor 1.2 makes the flanks slope.
        const float g = p * 0.3f;
        const float gi = g * 1.2f;
        for (int i = 0; i < numTeeth; ++i) {
            const float h = static_cast<float>(i) * p;
            const float h2 = h + p;
            path_.pushBackLinear(key(c + outerRadius * dir(h + g)));
            path_.pushBackLinear(key(c + innerRadius * dir(h + gi)));
            path_.pushBackLinear(key(c + innerRadius * dir(h2 - gi)));
            path_.pushBackLinear(key(c + outerRadius * dir(h2 - g)));
            // The last pitch ends at the start point, which the key after the loop adds without
            // any rounding of the angle.
            if (i + 1 < numTeeth) {
                path_.pushBackLinear(key(c + outerRadius * dir(h2)));
            }
        }
    }
    path_.pushBackLinear(key(c + vec2(outerRadius, 0.0f)));
    setDirty(true);
}

void PathEd::generatePolygon(float centerX, float centerY, float radius, float startAngle, float arcLength,
                             int numEdges)
{
    startShape();
    const vec2 c(centerX, centerY);
    float a = startAngle * Deg;
    const float step = (arcLength * Deg) / static_cast<float>(numEdges);
    // One key more than there are edges. An arc of 180 degrees with 4 edges has keys at 0, 45, 90,
    // 135 and 180 and stays open; only a full turn brings the last key back to the first, up to
    // rounding.
    for (int i = 0; i <= numEdges; ++i) {
        path_.pushBackLinear(key(c + radius * dir(a)));
        a += step;
    }
    setDirty(true);
}

void PathEd::generateRectangle(float left, float right, float top, float bottom)
{
    startShape();
    // The sides are not sorted: swapping two of them covers the same rectangle but reverses the
    // direction of the outline.
    for (const vec2& p : {vec2(left, bottom), vec2(left, top), vec2(right, top), vec2(right, bottom), vec2(left, bottom)}) {
        path_.pushBackLinear(key(p));
    }
    setDirty(true);
}

void PathEd::generateRing(float centerX, float centerY, float outerRadius, float innerRadius)
{
    startShape();
    const vec2 c(centerX, centerY);
    appendEllipse(c, outerRadius, outerRadius, 0.55f, true);
    // This key is the inner circle's starting point, hence the false in the next call; a linear
    // key would join the two circles with an edge.
    path_.pushBackBroken(key(c + vec2(innerRadius, 0.0f)));
    appendEllipse(c, innerRadius, innerRadius, 0.55f, false);
    setDirty(true);
}

void PathEd::generateRoundedRectangle(float left, float right, float top, float bottom, float cornerRadius)
{
    startShape();
    // Sorted first, because the corner arithmetic below adds to x0 and y0 and subtracts from x1
    // and y1.
    const float x0 = std::min(left, right);
    const float x1 = std::max(left, right);
    const float y0 = std::min(top, bottom);
    const float y1 = std::max(top, bottom);
    // Keeps two corners from overlapping on one side: for 100 by 40 a radius of 30 becomes 20.
    const float q = std::min(std::min(std::abs(top - bottom), std::abs(right - left)) * 0.5f, cornerRadius);
    const float c = q * 0.55f;
    path_.pushBackLinear(key({x0 + q, y0}));
    path_.pushBackBezier(key({x0, y0 + q}), Segment::bezier({x0 + q - c, y0}, {x0, y0 + q - c}));
    path_.pushBackLinear(key({x0, y1 - q}));
    path_.pushBackBezier(key({x0 + q, y1}), Segment::bezier({x0, y1 - q + c}, {x0 + q - c, y1}));
    path_.pushBackLinear(key({x1 - q, y1}));
    path_.pushBackBezier(key({x1, y1 - q}), Segment::bezier({x1 - q + c, y1}, {x1, y1 - q + c}));
    path_.pushBackLinear(key({x1, y0 + q}));
    path_.pushBackBezier(key({x1 - q, y0}), Segment::bezier({x1, y0 + q - c}, {x1 - q + c, y0}));
    path_.pushBackLinear(key({x0 + q, y0}));
    setDirty(true);
}

void PathEd::generateSpiral(float centerX, float centerY, float startRadius, float endRadius, float numTurns,
                            float startAngle)
{
    startShape();
    const vec2 c(centerX, centerY);
    // Eight segments per turn, rounded down, and at least four: 3 turns make 24 segments, a
    // quarter turn makes 4, and 1.3 turns make 10 of 46.8 degrees each.
    const int segments = std::max(static_cast<int>(numTurns * 8.0f), 4);
    const float u = (numTurns + numTurns) * Pi / static_cast<float>(segments);
    const float v = (endRadius - startRadius) / static_cast<float>(segments);
    float a = startAngle * Deg;
    float r = startRadius;
    vec2 k = c + r * dir(a);
    path_.pushBackLinear(key(k));
    for (int i = 0; i < segments; ++i) {
        const float a2 = a + u;
        const float r2 = r + v;
        const vec2 k2 = c + r2 * dir(a2);
        // Arc length at the mean radius, times 0.4. At radius 10 and 45 degrees the arc is about
        // 7.85 and the handle about 3.14.
        const float d = (r2 + r) * u * 0.5f * 0.4f;
        // The handles follow the tangent of a circle at each key; neighbouring segments use the
        // same direction there, so they join smoothly.
        path_.pushBackBezier(key(k2), Segment::bezier(k + d * normal(a), k2 - d * normal(a2)));
        a = a2;
        r = r2;
        k = k2;
    }
    setDirty(true);
}

void PathEd::generateStar(float centerX, float centerY, float outerRadius, float innerRadius, int numRays,
                          float startAngle)
{
    startShape();
    const vec2 c(centerX, centerY);
    float a = startAngle * Deg;
    path_.pushBackLinear(key(c + outerRadius * dir(a)));
    if (numRays > 0) {
        // Half the angle between rays, as inner and outer keys alternate. With 5 rays it is 36
        // degrees, and the tenth step lands on the start point again, up to rounding.
        const float s = Pi / static_cast<float>(numRays);
        for (int i = 0; i < numRays; ++i) {
            a += s;
            path_.pushBackLinear(key(c + innerRadius * dir(a)));
            a += s;
            path_.pushBackLinear(key(c + outerRadius * dir(a)));
        }
    }
    setDirty(true);
}

void PathEd::generateWave(float startX, float startY, float amplitude, float wavelength, int numWaves, float angle)
{
    startShape();
    const vec2 u = dir(angle * Deg);
    const vec2 m = normal(angle * Deg);
    const float half = wavelength * 0.5f;
    const float q = half * 0.5f;
    vec2 p(startX, startY);
    path_.pushBackLinear(key(p));
    // Two half waves per wave, with the sign of the bulge alternating. Both handles are offset by
    // the full amplitude, but the curve reaches only three quarters of it: 20 gives crests of 15.
    for (int i = 0; i < 2 * numWaves; ++i) {
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        const vec2 p2 = p + half * u;
        path_.pushBackBezier(key(p2), Segment::bezier(p + q * u + amplitude * sign * m, p2 - q * u + amplitude * sign * m));
        p = p2;
    }
    setDirty(true);
}

} // namespace Ple::Preview
