/*
 * Multiplies two quaternions; applied to a vector, the right operand acts first.
 */
#include "particle_system/func/func_rotate3.h"

namespace Ps {

glm::quat FuncRotate3::apply(const glm::quat& input, const glm::quat& rotation)
{
    return input * rotation;
}

} // namespace Ps
