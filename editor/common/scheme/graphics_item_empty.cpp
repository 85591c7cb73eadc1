/*
 * Gives a graphics item a constant one-by-one rectangle and an empty paint body, because
 * QGraphicsItem leaves both functions pure virtual.
 */
#include "common/scheme/graphics_item_empty.h"

namespace Ple {

GraphicsItemEmpty::GraphicsItemEmpty(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
}

GraphicsItemEmpty::~GraphicsItemEmpty() = default;

QRectF GraphicsItemEmpty::boundingRect() const
{
    return QRectF(0.0, 0.0, 1.0, 1.0);
}

void GraphicsItemEmpty::paint(QPainter* /*painter*/, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {}

} // namespace Ple
