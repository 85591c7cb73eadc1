#pragma once

#include <glm/vec2.hpp>

// The cubic Bezier of four control values at parameter u.
float bezierValue(float p0, float p1, float p2, float p3, float u);
glm::vec2 bezierPoint(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3, float u);

// The derivative of the cubic Hermite curve from p0 (tangent m0) to p1 (tangent m1) at u.
glm::vec2 hermiteTangent(const glm::vec2& p0, const glm::vec2& m0, const glm::vec2& p1, const glm::vec2& m1, float u);

struct BezierTimeSolution {
    bool found = false;
    float u = 0.0f;
};

// The parameter u at which the Bezier of the time coordinates a..d equals target. With three real
// roots the first one within [0, 1] is taken; none there gives found = false. A cubic that
// degenerates to a quadratic or linear polynomial is solved as such.
BezierTimeSolution solveBezierTime(float a, float b, float c, float d, float target);
