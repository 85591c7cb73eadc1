/*
 * Draws a curved double arrow into a pixmap and makes a cursor of it. rotateCursor answers from a
 * single cached cursor and calls makeRotateCursor when the angle has moved far enough; that one
 * strokes an arc and two heads from rotateCursorArrowHead, all laid out around the origin.
 */
#include "preview/painting/rotate_cursor.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace Ple::Preview {

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// A smaller change of direction keeps the cursor already built.
constexpr float RebuildAngle = 5.0f;
constexpr int CursorSize = 32;
constexpr qreal PixelRatio = 2.0;
constexpr int HotSpot = CursorSize / 2;
constexpr qreal ArcRadius = 10.0;
constexpr float HeadLength = 3.5f;
constexpr float HeadHalfWidth = 1.75f;

struct RotateCursorCache {
    QCursor cursor;
    float angle = 0.0f;
    bool valid = false;
};

RotateCursorCache& rotateCursorCache()
{
    // Created on the first call, not at program start, because a QCursor needs the application
    // object to exist.
    static RotateCursorCache cache;
    return cache;
}

QPointF onCircle(float angleDegrees, float radius)
{
    const float radians = angleDegrees * DegreesToRadians;
    // The y is negated as the painter's y axis points down, so angles run counter-clockwise like
    // those of QPainterPath arcs.
    return QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

} // namespace

QCursor rotateCursor(float angleDegrees)
{
    RotateCursorCache& cache = rotateCursorCache();
    // Compared with the angle last built, so small steps add up: after 0, 3 keeps the cursor and 6
    // rebuilds it. The negated test also rebuilds for a NaN angle.
    if (!cache.valid || !(std::fabs(angleDegrees - cache.angle) < RebuildAngle)) {
        cache.cursor = makeRotateCursor(angleDegrees);
        cache.angle = angleDegrees;
        cache.valid = true;
    }
    return cache.cursor;
}

QPainterPath rotateCursorArrowHead(float angleDegrees, float direction)
{
    const QPointF tip = onCircle(angleDegrees, static_cast<float>(ArcRadius));
    // A quarter turn from the radius gives the direction along the arc; the base lies HeadLength
    // behind the tip on that line.
    const QPointF base = tip - onCircle(angleDegrees + direction * 90.0f, HeadLength);
    const QPointF side = onCircle(angleDegrees, HeadHalfWidth);
    QPainterPath path;
    path.moveTo(base + side);
    path.lineTo(tip);
    path.lineTo(base - side);
    return path;
}

QCursor makeRotateCursor(float angleDegrees)
{
    QPixmap pixmap(static_cast<int>(CursorSize * PixelRatio), static_cast<int>(CursorSize * PixelRatio));
    pixmap.setDevicePixelRatio(PixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved before rotating, so the turn is about the hot spot.
    painter.translate(HotSpot, HotSpot);
    painter.rotate(angleDegrees);

    const QRectF circle(-ArcRadius, -ArcRadius, 2 * ArcRadius, 2 * ArcRadius);
    QPainterPath arc;
    arc.arcMoveTo(circle, -45.0);
    arc.arcTo(circle, -45.0, 90.0);
    const QPainterPath paths[] = {arc, rotateCursorArrowHead(-45.0f, -1.0f), rotateCursorArrowHead(45.0f, 1.0f)};

    // A light outline first, the dark arrow over it.
    const QPen pens[] = {QPen(QColor(255, 255, 255, 220), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                         QPen(QColor(30, 30, 30, 240), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)};
    painter.setBrush(Qt::NoBrush);
    for (const QPen& pen : pens) {
        painter.setPen(pen);
        for (const QPainterPath& path : paths) {
            painter.drawPath(path);
        }
    }
    // Painting must end before the pixmap is handed to the cursor.
    painter.end();
    return QCursor(pixmap, HotSpot, HotSpot);
}

} // namespace Ple::Preview
