#pragma once

#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <glm/vec2.hpp>

namespace Plm::Eg {

// The defaults guide parameters give their factories.

// Two smooth keys, (0, from) and (1, to), joined by a linear segment.
Plot linearCurve(float from, float to);
// Two keys that are not corners, (-100, 0) and (100, 0), joined by a linear segment.
Path<glm::vec2> straightPath();

} // namespace Plm::Eg
