#pragma once

#include "common/scheme/graphics_item_empty.h"

#include <boost/optional.hpp>

#include <QObject>
#include <QPointF>

class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

namespace Ple {

// The name of a connector beside its block, with a thin leader line from the connector to the
// nearer lower corner of the text that underlines it. Half transparent; opaque and on a
// background while highlighted. A child of the block item, which places it.
class ConnectorLabel : public QObject, public GraphicsItemEmpty {
    Q_OBJECT

public:
    explicit ConnectorLabel(QGraphicsItem* parent);
    ~ConnectorLabel() override;

    QGraphicsSimpleTextItem* textItem() const { return textItem_; }
    QGraphicsPathItem* leaderItem() const { return leader_; }
    QGraphicsRectItem* backgroundItem() const { return background_; }
    // A new text; the leader is drawn again at the next setConnectorPoint.
    void setText(const QString& text);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // Draws the leader from the connector at the scene point; nothing when the point, rounded in
    // label coordinates, is the one of the last leader.
    void setConnectorPoint(const QPointF& scenePoint);

    // Font and background from the style; colours by the highlight.
    void applyStyle();
    void updateColors();

private:
    bool highlighted_ = false;
    QGraphicsSimpleTextItem* textItem_;
    QGraphicsRectItem* background_;
    QGraphicsPathItem* leader_;
    boost::optional<QPointF> connectorPoint_;
};

} // namespace Ple
