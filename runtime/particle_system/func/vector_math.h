#pragma once

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

namespace Ps {

// The 2D affine transform of p by m: columns 0 and 1 are the linear part, column 2 the
// translation; the third row is not used.
inline glm::vec2 transformPoint(const glm::mat3& m, const glm::vec2& p)
{
    return glm::vec2(p.x * m[0].x + p.y * m[1].x + m[2].x, p.x * m[0].y + p.y * m[1].y + m[2].y);
}

} // namespace Ps
