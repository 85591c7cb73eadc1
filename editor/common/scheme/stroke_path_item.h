#pragma once

#include <QGraphicsPathItem>

namespace Ple {

// A path item whose bounding rectangle is the rectangle of the path's control points widened by
// the pen width on every side: it covers the stroke (joins and caps included) without stroking
// the whole path, which the base class does on every change. For the curves and outlines of the
// scheme, which change on every layout step.
class StrokePathItem : public QGraphicsPathItem {
public:
    explicit StrokePathItem(QGraphicsItem* parent = nullptr)
        : QGraphicsPathItem(parent)
    {
    }

    QRectF boundingRect() const override;
};

} // namespace Ple
