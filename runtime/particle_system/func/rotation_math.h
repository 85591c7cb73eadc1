#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// Which two axes of a frame rotationFromAxes is given: the first axis exactly, the second roughly.
enum class EnumRotationFromAxesType : uint8_t {
    XY = 0,
    XZ = 1,
    YX = 2,
    YZ = 3,
    ZX = 4,
    ZY = 5,
};

inline constexpr uint8_t rotationFromAxesTypeCount = 6;

// The rotation by `degrees` about `axis` (normalised here); none (the identity) about an axis
// without length.
glm::quat rotationFromAxisAngle(const glm::vec3& axis, float degrees);

// The rotation whose frame has `first` (normalised) as the axis `type` names first and the
// second axis in the plane of `first` and `second`.
glm::quat rotationFromAxes(EnumRotationFromAxesType type, const glm::vec3& first, const glm::vec3& second);

// The columns X, Y and Z of the rotation matrix of q.
void axesOfRotation(const glm::quat& q, glm::vec3& x, glm::vec3& y, glm::vec3& z);

// length x (cos a, sin a) for the angle a in degrees.
glm::vec2 vectorFromAngle(float degrees, float length);

// The angle of v in degrees, in (-180, 180]; 0 when both components are below the smallest
// normal float in magnitude.
float angleOfVector(const glm::vec2& v);

// position + shift rotated by rotation.
glm::vec3 transferPoint(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& shift);

} // namespace Ps
