#pragma once

#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <glm/vec2.hpp>

#include <array>

namespace Plm::Eg {

// The default curves and path the guide's value factories start from.

// Smooth keys (0, v0) and (1, v1) joined by a linear segment.
Plot linearCurve(float v0, float v1);
// Three copies of the curve.
std::array<Plot, 3> threeCurves(const Plot& curve);
// Keys (-100, 0) and (100, 0), neither a corner, joined by a linear segment.
Path<glm::vec2> horizontalPath();

} // namespace Plm::Eg
