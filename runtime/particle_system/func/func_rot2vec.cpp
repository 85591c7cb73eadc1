/*
 * Hands angle and length unchanged to vectorFromAngle, which does the trigonometry.
 */
#include "particle_system/func/func_rot2vec.h"

#include "particle_system/func/rotation_math.h"

namespace Ps {

glm::vec2 FuncRot2Vec::apply(float angle, float length)
{
    return vectorFromAngle(angle, length);
}

} // namespace Ps
