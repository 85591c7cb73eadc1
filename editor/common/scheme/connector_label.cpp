/*
 * Draws a connector's name with a leader line that also underlines it. Text, background and leader
 * are child items; the shared style supplies font and colours, and a style change restyles the
 * label through a signal. Changes of text, highlight or leader path end in updateColors, which
 * also fits the background to the text. The leader depends on both the text's size and the
 * connector's position, so setText drops the remembered point and the next setConnectorPoint draws
 * the line again.
 */
#include "common/scheme/connector_label.h"

#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"
#include "common/scheme/stroke_path_item.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QPen>

namespace Ple {

namespace {

// A lower corner of the text for the leader: whole pixels, then half a pixel left and down so
// that a 1-pixel line covers one row of pixels.
QPointF leaderCorner(const QPointF& corner)
{
    return Scheme::roundAwayFromZero(corner) + QPointF(-0.5, 0.5);
}

} // namespace

ConnectorLabel::ConnectorLabel(QGraphicsItem* parent)
    : GraphicsItemEmpty(parent)
{
    textItem_ = new QGraphicsSimpleTextItem(this);
    textItem_->setPen(Qt::NoPen);
    background_ = new QGraphicsRectItem(this);
    // Below the text and the leader, which keep the default z value of 0.
    background_->setZValue(-1.0);
    leader_ = new StrokePathItem(this);
    ConnectorLabelStyle* style = ConnectorLabelStyle::instance();
    // The font comes before updateColors, because the background is sized from the text's
    // rectangle in that font.
    applyStyle();
    connect(style, &StaticStyle::stylePropertyChanged, this, [this] {
        applyStyle();
        updateColors();
    });
    updateColors();
}

ConnectorLabel::~ConnectorLabel() = default;

void ConnectorLabel::applyStyle()
{
    const ConnectorLabelStyle* style = ConnectorLabelStyle::instance();
    textItem_->setFont(QFont(style->fontName(), style->fontSize(), -1, false));
    background_->setPen(QPen(style->backColor(), 1.0));
    background_->setBrush(QBrush(style->backColor(), Qt::SolidPattern));
}

void ConnectorLabel::updateColors()
{
    const ConnectorLabelStyle* style = ConnectorLabelStyle::instance();
    const int alpha = highlighted_ ? style->highlightedAlpha() : style->normalAlpha();
    QColor text = style->color();
    text.setAlpha(alpha);
    textItem_->setBrush(QBrush(text, Qt::SolidPattern));
    // A leader without width keeps its old pen; setConnectorPoint calls this method again once it
    // has set a path.
    if (leader_->sceneBoundingRect().width() != 0.0) {
        QColor line = style->lineColor();
        line.setAlpha(alpha);
        leader_->setPen(QPen(QBrush(line, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    }
    const QRectF textRect = textItem_->boundingRect();
    if (textRect.width() != 0.0) {
        background_->setRect(textRect);
    }
    background_->setVisible(highlighted_);
}

void ConnectorLabel::setText(const QString& text)
{
    if (textItem_->text() != text) {
        textItem_->setText(text);
        // The leader ends at the text's corners, so even an unmoved connector needs a new line.
        connectorPoint_.reset();
        updateColors();
    }
}

void ConnectorLabel::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    updateColors();
}

void ConnectorLabel::setConnectorPoint(const QPointF& scenePoint)
{
    // In label coordinates the point stays the same when label and connector move together, so
    // such a move draws nothing.
    const QPointF q = Scheme::roundAwayFromZero(mapFromScene(scenePoint));
    if (connectorPoint_ && *connectorPoint_ == q) {
        return;
    }
    // Remembered even when the text is empty; setText clears it, so a later text still gets its
    // leader.
    connectorPoint_ = q;
    const QRectF b = textItem_->boundingRect();
    if (b.width() == 0.0) {
        return;
    }
    QPainterPath path(q);
    const QPointF left = leaderCorner(b.bottomLeft());
    const QPointF right = leaderCorner(b.bottomRight());
    // The line meets the nearer corner first and then runs under the text. With text from x = 0 to
    // 40, a connector at -10 goes to the left corner first, one at 50 to the right; the exact
    // centre counts as right.
    if (q.x() < b.center().x()) {
        path.lineTo(left);
        path.lineTo(right);
    } else {
        path.lineTo(right);
        path.lineTo(left);
    }
    leader_->setPath(path);
    updateColors();
}

} // namespace Ple

#include "moc_connector_label.cpp"
