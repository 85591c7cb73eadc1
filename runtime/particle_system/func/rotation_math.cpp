/*
 * Converts between axis and angle, pairs of axes, quaternions and 2D angles, without shared state.
 * Angles are degrees at the interface and radians inside.
 */
#include "particle_system/func/rotation_math.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace Ps {

namespace {

constexpr float degreesToRadians = 0.017453292f;
constexpr float radiansToDegrees = 57.29578f;
constexpr float smallestNormal = 1.1754944e-38f;

} // namespace

glm::quat rotationFromAxisAngle(const glm::vec3& axis, float degrees)
{
    // A quaternion holds the half angle: 90 degrees about Z gives w and z of about 0.707.
    const float h = degrees * degreesToRadians * 0.5f;
    const float length = glm::length(axis);
    if (!(length > 0.0f)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::vec3 n = axis / length;
    const float s = std::sin(h);
    return glm::quat(std::cos(h), n.x * s, n.y * s, n.z * s);
}

glm::quat rotationFromAxes(EnumRotationFromAxesType type, const glm::vec3& first, const glm::vec3& second)
{
    const glm::vec3 a = glm::normalize(first);
    const glm::vec3& s = second;
    glm::vec3 x, y, z;
    // Each case takes the cross products in the order that keeps the frame right-handed (x cross y
    // = z). For XY with (1, 0, 0) and (1, 1, 0), z becomes (0, 0, 1) and y (0, 1, 0). The last
    // product needs no normalising, as its factors are perpendicular unit vectors. The second
    // vector must not be parallel to the first, or their cross product has no direction.
    switch (type) {
    case EnumRotationFromAxesType::XY:
        x = a;
        z = glm::normalize(glm::cross(x, s));
        y = glm::cross(z, x);
        break;
    case EnumRotationFromAxesType::XZ:
        x = a;
        y = glm::normalize(glm::cross(s, x));
        z = glm::cross(x, y);
        break;
    case EnumRotationFromAxesType::YX:
        y = a;
        z = glm::normalize(glm::cross(s, y));
        x = glm::cross(y, z);
        break;
    case EnumRotationFromAxesType::YZ:
        y = a;
        x = glm::normalize(glm::cross(y, s));
        z = glm::cross(x, y);
        break;
    case EnumRotationFromAxesType::ZX:
        z = a;
        y = glm::normalize(glm::cross(z, s));
        x = glm::cross(y, z);
        break;
    case EnumRotationFromAxesType::ZY:
    default:
        z = a;
        x = glm::normalize(glm::cross(s, z));
        y = glm::cross(z, x);
        break;
    }
    return glm::quat_cast(glm::mat3(x, y, z));
}

void axesOfRotation(const glm::quat& q, glm::vec3& x, glm::vec3& y, glm::vec3& z)
{
    const glm::mat3 m = glm::mat3_cast(q);
    x = m[0];
    y = m[1];
    z = m[2];
}

glm::vec2 vectorFromAngle(float degrees, float length)
{
    const float a = degrees * degreesToRadians;
    return length * glm::vec2(std::cos(a), std::sin(a));
}

float angleOfVector(const glm::vec2& v)
{
    // Without this test atan2(0, -0) would give 180 degrees for a vector without length.
    if (std::fabs(v.x) < smallestNormal && std::fabs(v.y) < smallestNormal) {
        return 0.0f;
    }
    return std::atan2(v.y, v.x) * radiansToDegrees;
}

glm::vec3 transferPoint(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& shift)
{
    // Rotates shift without building a matrix, which holds for a unit quaternion. Half a turn
    // about Z (w = 0) takes shift (1, 0, 0) to t = (0, 1, 0) and the result to position + (-1, 0,
    // 0).
    const glm::vec3 axis(rotation.x, rotation.y, rotation.z);
    const glm::vec3 t = glm::cross(axis, shift);
    return position + shift + 2.0f * (rotation.w * t + glm::cross(axis, t));
}

} // namespace Ps
