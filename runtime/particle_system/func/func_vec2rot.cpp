/*
 * Returns the result of angleOfVector for the input unchanged.
 */
#include "particle_system/func/func_vec2rot.h"

#include "particle_system/func/rotation_math.h"

namespace Ps {

float FuncVec2Rot::apply(const glm::vec2& input)
{
    return angleOfVector(input);
}

} // namespace Ps
