#pragma once

// 2D paths for tests: made in a line, their points checked.
#include "utils/curves/path.h"

#include <glm/vec2.hpp>

#include <vector>

namespace UtilsTesting {

using Path2 = Path<glm::vec2>;

// A path through the points, each segment of the type at its index (linear past the list).
Path2 makePath(const std::vector<glm::vec2>& points, const std::vector<Path2::Segment>& segments = {});

// Whether every key and handle of the path is finite.
bool finite(const Path2& path);

// Expects a and b equal within the tolerance, naming what they are on failure.
void expectNear(const glm::vec2& a, const glm::vec2& b, const char* what, float tolerance = 1e-4f);

} // namespace UtilsTesting
