/*
 * Passes axis and angle unchanged to rotationFromAxisAngle, which builds the quaternion.
 */
#include "particle_system/func/func_rotation_axis.h"

#include "particle_system/func/rotation_math.h"

namespace Ps {

glm::quat FuncRotationAxis::apply(const glm::vec3& axis, float angle)
{
    return rotationFromAxisAngle(axis, angle);
}

} // namespace Ps
