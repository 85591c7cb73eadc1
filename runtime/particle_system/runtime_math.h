#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace Ps {

// The point of segment a-b nearest to p (an end when p projects beyond it).
glm::vec3 closestPointOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b);

// (R, G, B) / 255 of a packed 0xRRGGBB.
glm::vec3 colorFromRgb(int32_t rgb);
// (R << 16) | (G << 8) | B, each channel clamped to [0, 1] (NaN to 0), times 255, truncated.
uint32_t rgbFromColor(const glm::vec3& color);
// (A << 24) | (B << 16) | (G << 8) | R: in memory the bytes read R, G, B, A; channels clamped as
// in rgbFromColor.
uint32_t rgbaFromColor(const glm::vec4& color);

// 0 when p, q, r are collinear (within 2^-23), 1 for one turning direction, 2 for the other.
int segmentOrientation(const glm::vec2& p, const glm::vec2& q, const glm::vec2& r);
// Whether q lies in the bounding box of p and r, bounds included.
bool pointInSegmentBox(const glm::vec2& p, const glm::vec2& q, const glm::vec2& r);
// Whether segments p1-q1 and p2-q2 meet (touching counts).
bool segmentsIntersect(const glm::vec2& p1, const glm::vec2& q1, const glm::vec2& p2, const glm::vec2& q2);
// Whether segment p-q of length `length` meets the box centre ± scale * halfExtents.
bool segmentCrossesBox(const glm::vec2& centre, const glm::vec2& halfExtents, float scale, const glm::vec2& p,
    const glm::vec2& q, float length);
// Whether segment p-q crosses a diagonal of the box: the rising one (centre ± scale * halfExtents)
// for kind 1, the falling one otherwise.
bool segmentCrossesBoxDiagonal(const glm::vec2& centre, const glm::vec2& halfExtents, float scale, const glm::vec2& p,
    const glm::vec2& q, float length, bool kind1);

// The sine and cosine of an angle in radians, within 2 ulp of the correctly rounded ones (at
// most 2^-23 apart from them near their zeros); beyond +-8192 and for infinities and NaN, what
// std::sin and std::cos give.
struct SineCosine {
    float sine;
    float cosine;
};
SineCosine sineCosine(float radians);
// sineCosine of n angles, four at a time, each result the same as sineCosine's (the three arrays
// apart).
void sineCosines(const float* radians, uint32_t n, float* sines, float* cosines);

} // namespace Ps
