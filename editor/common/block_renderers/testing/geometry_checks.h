#pragma once

#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <vector>

namespace BrTest {

// Whether two points agree within the tolerance on each axis.
inline bool near(QPointF a, QPointF b, double tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The points of a path's elements in order.
inline std::vector<QPointF> pointsOf(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    }
    return points;
}

} // namespace BrTest
