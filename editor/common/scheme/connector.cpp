/*
 * Places one connector picture on the outline of its block and keeps it there. The block's
 * renderer supplies the label, the contour point and the contour angle, so the block needs its
 * renderer before a connector is made. The position follows from param_: the constructor, setParam
 * and updatePosition each pass it to the renderer's contour. The item itself paints nothing; a
 * child icon, chosen by direction and value type, and an optional child ring do the drawing around
 * its origin.
 */
#include "common/scheme/connector.h"

#include "common/block_renderers/block_renderer.h"
#include "common/scheme/scene_block.h"
#include "common/widgets/pixmap_cache.h"

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cfloat>
#include <cmath>

namespace Ple {

namespace {

// The hit area is this much larger than the icon.
constexpr float HitScale = 1.3f;
// The error ring around the connector.
constexpr double RingRadius = 6.0;
constexpr double RingWidth = 2.0;

} // namespace

Connector::Connector(SceneBlock* sceneBlock, const Plm::Connector& connector, float param, bool palettePreview)
    : QGraphicsItem(sceneBlock)
    , sceneBlock_(sceneBlock)
    , connector_(connector)
    , targetParam_(param)
    , param_(param)
{
    label_ = sceneBlock->renderer()->connectorLabel(connector).value_or(QString());
    icon_ = new QGraphicsPixmapItem(PixmapCache::instance().get(pixmapPath(connector)), this);
    const QRectF r = icon_->boundingRect();
    // Puts the icon's centre on the item's origin, which is the contour point: a 16 by 16 icon
    // whose rectangle starts at (0, 0) goes to (-8, -8).
    icon_->setPos(-(r.x() + r.width() / 2), -(r.y() + r.height() / 2));
    setPos(sceneBlock->renderer()->contourPoint(param));
    if (!palettePreview) {
        // Palette pictures leave ring_ null, so the ring methods test it first.
        ring_ = new QGraphicsPathItem(this);
        ring_->setBrush(QBrush(QColor::fromRgb(0xFF0000), Qt::NoBrush));
        ring_->setPen(QPen(QBrush(QColor::fromRgb(0xFF0000), Qt::SolidPattern), RingWidth, Qt::SolidLine, Qt::SquareCap,
                           Qt::BevelJoin));
        ring_->setOpacity(1.0);
        ring_->setVisible(false);
        QPainterPath circle;
        // The pen straddles this circle, so the visible ring runs from radius 5 to radius 7.
        circle.addEllipse(QRectF(-RingRadius, -RingRadius, 2 * RingRadius, 2 * RingRadius));
        ring_->setPath(circle);
    }
}

Connector::~Connector() = default;

Plm::ConnectorRef Connector::ref() const
{
    return Plm::ConnectorRef(sceneBlock_->blockId(), connector_);
}

void Connector::setParam(float t)
{
    // FLT_MIN is the smallest normal positive float, so this skips little more than equal values.
    // A NaN also fails the comparison and leaves the connector where it is.
    if (std::fabs(t - param_) > FLT_MIN) {
        param_ = t;
        setPos(sceneBlock_->renderer()->contourPoint(t));
    }
}

void Connector::updatePosition()
{
    // setParam would skip an unchanged parameter, but the contour itself may have changed, so the
    // point is asked for again.
    setPos(sceneBlock_->renderer()->contourPoint(param_));
}

QPointF Connector::outwardDirection() const
{
    const float angle = sceneBlock_->renderer()->contourAngle(param_);
    // Scene y grows downwards, so (0, -1) points up. Angle 0 keeps it, and 90 degrees turns it to
    // (1, 0), right.
    const QPointF v = QTransform().rotate(angle).map(QPointF(0.0, -1.0));
    const QGraphicsItem* parent = parentItem();
    // Subtracting the mapped origin removes the parent's translation and leaves a pure direction.
    return parent->mapToScene(v) - parent->mapToScene(QPointF(0.0, 0.0));
}

void Connector::setRingVisible(bool visible)
{
    if (ring_ && ring_->isVisible() != visible) {
        ring_->setVisible(visible);
    }
}

bool Connector::isRingVisible() const
{
    return ring_ && ring_->isVisible();
}

const char* Connector::pixmapPath(const Plm::Connector& connector)
{
    // Both tables share the column order, so one index serves either direction: a Vec2 output
    // takes column 1, layout_conn_output2.png.
    static const char* const Inputs[] = {
        ":/editor/images/layout_conn_input1.png", ":/editor/images/layout_conn_input2.png",
        ":/editor/images/layout_conn_input3.png", ":/editor/images/layout_conn_inputR.png"};
    static const char* const Outputs[] = {
        ":/editor/images/layout_conn_output1.png", ":/editor/images/layout_conn_output2.png",
        ":/editor/images/layout_conn_output3.png", ":/editor/images/layout_conn_outputR.png"};
    int column = 2; // three components: every value type but the listed ones
    switch (connector.type) {
    case Plm::EnumConnectorType::Float:
        column = 0;
        break;
    case Plm::EnumConnectorType::Vec2:
        column = 1;
        break;
    case Plm::EnumConnectorType::Quat:
        column = 3;
        break;
    default:
        break;
    }
    return connector.dir == Plm::Connector::Input ? Inputs[column] : Outputs[column];
}

QRectF Connector::boundingRect() const
{
    // Only the icon sets the size: a 20 by 20 icon gives about 26 by 26, starting at (-13, -13).
    const QRectF r = icon_->boundingRect();
    const double w = HitScale * r.width();
    const double h = HitScale * r.height();
    return QRectF(-w / 2, -h / 2, w, h);
}

void Connector::paint(QPainter* /*painter*/, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {}

} // namespace Ple
