/*
 * Packs and unpacks 8-bit colours, tests 2D segments against segments and boxes, and computes
 * sines and cosines. The box tests work on offsets from the box's centre and combine the distance
 * of the segment's line with side tests against a diagonal. The scalar and the array sine share
 * one four-lane routine, so their results agree; angles outside its range go to the standard
 * library.
 */
#include "particle_system/runtime_math.h"

#include "utils/geometry/segment_math.h"

#include <cmath>
#include <cstring>

namespace Ps {

namespace {

constexpr float collinear = 1.1920929e-7f;

uint32_t channel(float value)
{
    // NaN fails value > 0 and so lands on 0; the truncation below turns 0.5 into 127.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint32_t>(clamped * 255.0f);
}

float cross(const glm::vec2& a, const glm::vec2& b)
{
    return a.x * b.y - a.y * b.x;
}

// Both ends beyond the same side of the box.
bool outsideOneSide(const glm::vec2& p, const glm::vec2& q, float hx, float hy)
{
    return (p.x < -hx && q.x < -hx) || (p.x > hx && q.x > hx) || (p.y < -hy && q.y < -hy) || (p.y > hy && q.y > hy);
}

// Whether a and b (offsets from the centre) lie on different sides of the rising diagonal's line.
bool acrossRising(const glm::vec2& h, const glm::vec2& a, const glm::vec2& b)
{
    return cross(h, a) * cross(h, b) <= 0.0f;
}

// The same for the falling diagonal.
bool acrossFalling(const glm::vec2& h, const glm::vec2& a, const glm::vec2& b)
{
    return (h.x * a.y + h.y * a.x) * (h.x * b.y + h.y * b.x) <= 0.0f;
}

} // namespace

glm::vec3 closestPointOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b)
{
    return utils::closestPointOnSegment(p, a, b);
}

glm::vec3 colorFromRgb(int32_t rgb)
{
    constexpr float scale = 0.003921569f;
    // The masks also drop the top byte and sign bits shifted in; 0xFF8000 gives about (1, 0.502,
    // 0).
    return {static_cast<float>((rgb >> 16) & 0xFF) * scale, static_cast<float>((rgb >> 8) & 0xFF) * scale,
        static_cast<float>(rgb & 0xFF) * scale};
}

uint32_t rgbFromColor(const glm::vec3& color)
{
    return (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
}

uint32_t rgbaFromColor(const glm::vec4& color)
{
    return (channel(color.a) << 24) | (channel(color.b) << 16) | (channel(color.g) << 8) | channel(color.r);
}

int segmentOrientation(const glm::vec2& p, const glm::vec2& q, const glm::vec2& r)
{
    // Cross product of the steps p-q and q-r: (0,0), (1,0), (1,1) gives -1 and so 2, while (1,-1)
    // as r gives 1.
    const float v = (r.x - q.x) * (q.y - p.y) - (q.x - p.x) * (r.y - q.y);
    if (std::fabs(v) < collinear) {
        return 0;
    }
    return v > 0.0f ? 1 : 2;
}

bool pointInSegmentBox(const glm::vec2& p, const glm::vec2& q, const glm::vec2& r)
{
    return q.x <= std::fmax(p.x, r.x) && q.x >= std::fmin(p.x, r.x) && q.y <= std::fmax(p.y, r.y)
        && q.y >= std::fmin(p.y, r.y);
}

bool segmentsIntersect(const glm::vec2& p1, const glm::vec2& q1, const glm::vec2& p2, const glm::vec2& q2)
{
    const int o1 = segmentOrientation(p1, q1, p2);
    const int o2 = segmentOrientation(p1, q1, q2);
    const int o3 = segmentOrientation(p2, q2, p1);
    const int o4 = segmentOrientation(p2, q2, q1);
    if (o1 != o2 && o3 != o4) {
        return true;
    }
    // Orientation 0 only puts an end on the other segment's infinite line; the box test tells
    // whether it lies within the segment itself.
    return (o1 == 0 && pointInSegmentBox(p1, p2, q1)) || (o2 == 0 && pointInSegmentBox(p1, q2, q1))
        || (o3 == 0 && pointInSegmentBox(p2, p1, q2)) || (o4 == 0 && pointInSegmentBox(p2, q1, q2));
}

bool segmentCrossesBox(const glm::vec2& centre, const glm::vec2& halfExtents, float scale, const glm::vec2& p,
    const glm::vec2& q, float length)
{
    const float hx = scale * halfExtents.x;
    const float hy = scale * halfExtents.y;
    const glm::vec2 a = p - centre;
    const glm::vec2 b = q - centre;
    if (outsideOneSide(a, b, hx, hy)) {
        return false;
    }
    if (std::fabs(a.x) <= hx && std::fabs(a.y) <= hy) {
        return true;
    }
    // A segment this short counts as the point p, already found outside; returning here also keeps
    // the division by length away from zero.
    if (length <= collinear) {
        return false;
    }
    if (std::fabs(b.x) <= hx && std::fabs(b.y) <= hy) {
        return true;
    }
    const glm::vec2 u = (q - p) / length;
    const glm::vec2 n(-u.y, u.x);
    // n is the segment's unit normal, so m is the distance from the box's centre to the segment's
    // line.
    const float m = std::fabs(glm::dot(n, b));
    // The line meets a diagonal when m is at most the corner's projection on n; the segment does
    // when its ends also lie on both sides of that diagonal. For half extents (1, 1), scale 1 and
    // (-2, 0) to (2, 0), m is 0, the projection 1 and the cross products 2 and -2: a hit. Side
    // tests need only the diagonal's direction, so unscaled half extents do.
    if (std::fabs(glm::dot(n, glm::vec2(hx, hy))) >= m) {
        return acrossRising(halfExtents, a, b);
    }
    if (m <= std::fabs(glm::dot(n, glm::vec2(hx, -hy)))) {
        return acrossFalling(halfExtents, a, b);
    }
    return false;
}

bool segmentCrossesBoxDiagonal(const glm::vec2& centre, const glm::vec2& halfExtents, float scale, const glm::vec2& p,
    const glm::vec2& q, float length, bool kind1)
{
    if (length <= collinear) {
        return false;
    }
    const float hx = scale * halfExtents.x;
    const float hy = scale * halfExtents.y;
    const glm::vec2 a = p - centre;
    const glm::vec2 b = q - centre;
    if (outsideOneSide(a, b, hx, hy)) {
        return false;
    }
    const glm::vec2 u = (q - p) / length;
    const glm::vec2 n(-u.y, u.x);
    const float m = std::fabs(glm::dot(n, b));
    if (kind1) {
        // Unlike in segmentCrossesBox, lying inside the box is not enough: with half extents (1,
        // 1), (0.5, 0) to (0.9, 0) stays on one side of the rising diagonal.
        return m <= std::fabs(glm::dot(n, glm::vec2(hx, hy))) && acrossRising(halfExtents, a, b);
    }
    return m <= std::fabs(glm::dot(n, glm::vec2(hx, -hy))) && acrossFalling(halfExtents, a, b);
}

namespace {

using Float4 = float __attribute__((vector_size(16)));
using Bits4 = uint32_t __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// Angles up to this size are reduced in three parts of pi/4 with less than an ulp lost.
constexpr float reducedLimit = 8192.0f;

Float4 splat(float v)
{
    return Float4{v, v, v, v};
}

// The sines and cosines of four angles within reducedLimit (lanes beyond it hold no value): the
// angle less the nearest even multiple of pi/4 (Cody-Waite, in three parts), then polynomials on
// [-pi/4, pi/4] and the quarter turn's signs and swap.
[[gnu::always_inline]] inline void sineCosine4(Float4 a, Float4& sines, Float4& cosines)
{
    const Bits4 bits = reinterpret_cast<Bits4>(a);
    const Bits4 sign = bits & 0x80000000u;
    Float4 x = reinterpret_cast<Float4>(bits & 0x7fffffffu);
    // Lanes out of range, NaN included, become 0 so that the conversion to int below stays
    // defined.
    x = x <= splat(reducedLimit) ? x : splat(0.0f);
    Int4 j = __builtin_convertvector(x * splat(1.27323954473516f), Int4);
    // Moves odd multiples up to the next even one: angle 2.0 gives 2.546, j = 2, z of about 0.429
    // and quarter 1, so its sine is cos(0.429), about 0.909.
    j = (j + 1) & ~1;
    const Float4 y = __builtin_convertvector(j, Float4);
    // The first part is 201/256, so its product with j (at most about 10430) is exact; the smaller
    // parts, subtracted after it, supply the rest of pi/4.
    const Float4 z = ((x - y * splat(0.78515625f)) - y * splat(2.4187564849853515625e-4f))
                     - y * splat(3.77489497744594108e-8f);
    const Float4 zz = z * z;
    const Float4 s = ((splat(-1.9515295891e-4f) * zz + splat(8.3321608736e-3f)) * zz + splat(-1.6666654611e-1f)) * zz
                         * z
                     + z;
    const Float4 c = ((splat(2.443315711809948e-5f) * zz + splat(-1.388731625493765e-3f)) * zz
                      + splat(4.166664568298827e-2f))
                         * zz * zz
                     - splat(0.5f) * zz + splat(1.0f);
    // Quarter turns: 1 swaps the two and negates the cosine, 2 negates both, 3 swaps them and
    // negates the sine.
    const Bits4 quarter = reinterpret_cast<Bits4>(j >> 1) & 3u;
    const Int4 swapped = (quarter & 1u) != 0u;
    const Float4 sineOf = swapped ? c : s;
    const Float4 cosineOf = swapped ? s : c;
    // Bit 1 shifted by 30 lands on the sign bit. The sine, being odd, also takes the angle's sign;
    // the cosine does not.
    sines = reinterpret_cast<Float4>(reinterpret_cast<Bits4>(sineOf) ^ ((quarter & 2u) << 30) ^ sign);
    cosines = reinterpret_cast<Float4>(reinterpret_cast<Bits4>(cosineOf) ^ (((quarter + 1u) & 2u) << 30));
}

bool reduced(float radians)
{
    return std::fabs(radians) <= reducedLimit;
}

} // namespace

SineCosine sineCosine(float radians)
{
    if (!reduced(radians)) {
        return {std::sin(radians), std::cos(radians)};
    }
    Float4 s;
    Float4 c;
    sineCosine4(splat(radians), s, c);
    return {s[0], c[0]};
}

void sineCosines(const float* radians, uint32_t n, float* sines, float* cosines)
{
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        Float4 a;
        std::memcpy(&a, radians + k, sizeof(a));
        Float4 s;
        Float4 c;
        sineCosine4(a, s, c);
        std::memcpy(sines + k, &s, sizeof(s));
        std::memcpy(cosines + k, &c, sizeof(c));
    }
    for (; k < n; ++k) {
        const SineCosine r = sineCosine(radians[k]);
        sines[k] = r.sine;
        cosines[k] = r.cosine;
    }
    // Angles beyond the reduced range (rare) are worked out again, apart.
    for (uint32_t i = 0; i < n; ++i) {
        // This reads radians after the results are written, so an output overlapping the input
        // would spoil the angles tested here.
        if (!reduced(radians[i])) {
            sines[i] = std::sin(radians[i]);
            cosines[i] = std::cos(radians[i]);
        }
    }
}

} // namespace Ps
