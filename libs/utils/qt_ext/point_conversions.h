/*
 * Converts points between Qt's type and glm's float vector, and measures squared distances between
 * Qt points.
 */
#pragma once

#include <QPointF>

#include <glm/vec2.hpp>

namespace QtExt {

inline glm::vec2 toVec2(const QPointF& point)
{
    return glm::vec2(static_cast<float>(point.x()), static_cast<float>(point.y()));
}

inline QPointF toQPointF(const glm::vec2& point)
{
    return QPointF(point.x, point.y);
}

// Computed in double precision.
inline float squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // No square root is taken: from (1, 2) to (4, 6) gives 9 + 16 = 25.
    return static_cast<float>(dx * dx + dy * dy);
}

} // namespace QtExt
