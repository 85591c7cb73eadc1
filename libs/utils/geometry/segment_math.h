#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace utils {

// The point of the segment a-b nearest to p. It is the projection of p when that lies strictly
// between the ends; otherwise the nearer end (b on a tie, and for a segment of zero length).
inline glm::vec3 closestPointOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = b - a;
    const float l = glm::length(d);
    const glm::vec3 toA = a - p;
    const glm::vec3 toB = b - p;
    const float da = glm::dot(toA, toA);
    const float db = glm::dot(toB, toB);
    if (l > 0.0f) {
        const glm::vec3 u = d / l;
        const float r = glm::dot(p - a, u);
        const glm::vec3 c = r <= 0.0f ? a : (r >= l ? b : a + u * r);
        const glm::vec3 toC = c - p;
        const float dc = glm::dot(toC, toC);
        if (dc < da && dc < db && glm::dot(b - c, a - c) < 0.0f) {
            return c;
        }
    }
    return da < db ? a : b;
}

} // namespace utils
