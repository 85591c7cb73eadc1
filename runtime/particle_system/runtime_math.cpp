#include "particle_system/runtime_math.h"

#include "utils/geometry/segment_math.h"

#include <cmath>

namespace Ps {

namespace {

constexpr float collinear = 1.1920929e-7f;

uint32_t channel(float value)
{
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
    if (length <= collinear) {
        return false;
    }
    if (std::fabs(b.x) <= hx && std::fabs(b.y) <= hy) {
        return true;
    }
    const glm::vec2 u = (q - p) / length;
    const glm::vec2 n(-u.y, u.x);
    const float m = std::fabs(glm::dot(n, b));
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
        return m <= std::fabs(glm::dot(n, glm::vec2(hx, hy))) && acrossRising(halfExtents, a, b);
    }
    return m <= std::fabs(glm::dot(n, glm::vec2(hx, -hy))) && acrossFalling(halfExtents, a, b);
}

} // namespace Ps
