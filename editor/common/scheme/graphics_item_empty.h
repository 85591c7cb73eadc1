#pragma once

#include <QGraphicsItem>

namespace Ple {

// An invisible item that paints nothing: the parent that moves a group of child items as one
// piece (block items, connector labels). Its bounding rectangle is (0, 0, 1, 1).
class GraphicsItemEmpty : public QGraphicsItem {
public:
    explicit GraphicsItemEmpty(QGraphicsItem* parent = nullptr);
    ~GraphicsItemEmpty() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

} // namespace Ple
