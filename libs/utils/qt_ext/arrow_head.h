#pragma once

#include <QPolygonF>

class QPainter;
class QPointF;

namespace QtExt {

// The triangle of an arrow head pointing along direction with its tip at tip: the two base
// corners, then the tip, and when closed the first corner again (a closed outline for a path).
// With a unit direction it is length long and width wide.
QPolygonF arrowHeadPolygon(const QPointF& tip, const QPointF& direction, float length, float width,
                           bool closed = false);
// Draws that triangle with the painter's pen and brush.
void drawArrowHead(QPainter* painter, const QPointF& tip, const QPointF& direction, float length, float width);

} // namespace QtExt
