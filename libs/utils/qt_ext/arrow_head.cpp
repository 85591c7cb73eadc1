/*
 * Builds an arrow head's triangle from its tip and direction, for painting or as an outline.
 */
#include "qt_ext/arrow_head.h"

#include <QPainter>

namespace QtExt {

QPolygonF arrowHeadPolygon(const QPointF& tip, const QPointF& direction, float length, float width, bool closed)
{
    // Tip (10, 0), direction (1, 0), length 4 and width 2 give the base (6, 0), the normal (0, -1)
    // and the corners (6, -1) and (6, 1).
    const QPointF base = tip - direction * static_cast<double>(length);
    const QPointF normal = QPointF(direction.y(), -direction.x()) * static_cast<double>(width) * 0.5;
    QPolygonF polygon({base + normal, base - normal, tip});
    if (closed) {
        polygon << polygon.front();
    }
    return polygon;
}

void drawArrowHead(QPainter* painter, const QPointF& tip, const QPointF& direction, float length, float width)
{
    painter->drawPolygon(arrowHeadPolygon(tip, direction, length, width), Qt::OddEvenFill);
}

} // namespace QtExt
