#pragma once

// The plane geometry of the view editors: lengths, directions and turns of scene vectors.
#include <QPointF>

#include <glm/vec3.hpp>

#include <cmath>

namespace Ple::Preview::ViewEdGeometry {

inline constexpr float DegreesPerRadian = 57.29578f;

// (x, y) turned counter-clockwise by the angle.
inline QPointF rotated(const QPointF& v, float degrees)
{
    const double r = degrees / DegreesPerRadian;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

inline float length(const QPointF& v)
{
    return static_cast<float>(std::hypot(v.x(), v.y()));
}

inline float directionDegrees(const QPointF& v)
{
    return static_cast<float>(std::atan2(v.y(), v.x())) * DegreesPerRadian;
}

// The point's x and y.
inline QPointF toPoint(const glm::vec3& v)
{
    return {v.x, v.y};
}

} // namespace Ple::Preview::ViewEdGeometry
