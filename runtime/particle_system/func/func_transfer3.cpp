/*
 * Passes its three inputs in the same order to transferPoint, which does the arithmetic.
 */
#include "particle_system/func/func_transfer3.h"

#include "particle_system/func/rotation_math.h"

namespace Ps {

glm::vec3 FuncTransfer3::apply(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& shift)
{
    return transferPoint(position, rotation, shift);
}

} // namespace Ps
