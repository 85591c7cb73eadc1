#pragma once

#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/graph/connector_ref.h"

#include <QGraphicsItem>
#include <QString>

class QGraphicsPathItem;
class QGraphicsPixmapItem;

namespace Ple {

class SceneBlock;

// One input or output of a block in the scheme: an icon by direction and value type on the
// block's outline, a child of the block's picture. Its outline parameter t in [0, 1] places it
// on the renderer's contour; the block's connector layout aims it at the linked block. Scheme
// blocks give it a red ring that marks a connector an export target cannot handle.
class Connector : public QGraphicsItem {
public:
    // At contour parameter param; palette pictures get no ring.
    Connector(SceneBlock* sceneBlock, const Plm::Connector& connector, float param, bool palettePreview);
    ~Connector() override;

    const Plm::Connector& connector() const { return connector_; }
    SceneBlock* sceneBlock() const { return sceneBlock_; }
    float param() const { return param_; }
    float targetParam() const { return targetParam_; }
    // The renderer's name of the connector; empty when it gives none.
    const QString& label() const { return label_; }
    // The block's id with the connector.
    Plm::ConnectorRef ref() const;

    void setTargetParam(float t) { targetParam_ = t; }
    // Moves the connector along the outline to t; a move below FLT_MIN is ignored.
    void setParam(float t);
    // Puts the item at the contour point of its parameter (after the block was rendered again).
    void updatePosition();
    // The unit vector, in scene coordinates, pointing out of the body at the connector.
    QPointF outwardDirection() const;
    void setLabel(const QString& label) { label_ = label; }
    // Shows or hides the error ring; a connector without ring ignores it.
    void setRingVisible(bool visible);
    bool isRingVisible() const;
    QGraphicsPixmapItem* iconItem() const { return icon_; }
    // Null in palette pictures.
    QGraphicsPathItem* ringItem() const { return ring_; }

    // The icon's resource path by direction and value type.
    static const char* pixmapPath(const Plm::Connector& connector);

    // 1.3 times the icon's size, centred on the connector: the hit area.
    QRectF boundingRect() const override;
    // Draws nothing: icon and ring are child items.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    SceneBlock* sceneBlock_;
    Plm::Connector connector_;
    float targetParam_;
    float param_;
    QGraphicsPixmapItem* icon_;
    QString label_;
    QGraphicsPathItem* ring_ = nullptr;
};

} // namespace Ple
