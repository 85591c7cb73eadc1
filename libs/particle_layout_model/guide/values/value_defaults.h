#pragma once

#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <glm/vec2.hpp>

#include <array>
#include <utility>

namespace Plm::Eg {

// The defaults guide parameters give their factories.

// Two smooth keys, (0, from) and (1, to), joined by a linear segment.
Plot linearCurve(float from, float to);
// The curve for each of the three components.
std::array<Plot, 3> sameCurves(const Plot& curve);
// The range (min, max) for each of the three components.
std::array<std::pair<float, float>, 3> sameRanges(float min, float max);
// Two keys that are not corners, start and end, joined by a linear segment.
Path<glm::vec2> linearPath(const glm::vec2& start, const glm::vec2& end);
// The linear path from (-100, 0) to (100, 0).
Path<glm::vec2> straightPath();

} // namespace Plm::Eg
