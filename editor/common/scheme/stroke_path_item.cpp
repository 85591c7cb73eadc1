#include "common/scheme/stroke_path_item.h"

#include <QPen>

namespace Ple {

QRectF StrokePathItem::boundingRect() const
{
    const QRectF points = path().controlPointRect();
    // A miter join reaches out at most the pen width (the default miter limit is 2).
    const double width = pen().style() == Qt::NoPen ? 0.0 : pen().widthF();
    return points.adjusted(-width, -width, width, width);
}

} // namespace Ple
