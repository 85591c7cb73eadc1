#pragma once

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>

using BezierPolyline = std::array<glm::vec2, 257>;

// Flattens the cubic Bezier p0, c0, c1, p1 into points evenly spaced in its parameter, halving
// the intervals until every new midpoint lies within tolerance of the polyline through its
// neighbours (256 intervals at most). Returns the number of points at the front of out: 9, 17,
// 33, 65, 129 or 257.
uint32_t flattenBezier(const glm::vec2& p0, const glm::vec2& c0, const glm::vec2& c1, const glm::vec2& p1,
                       BezierPolyline& out, float tolerance);
