#include "common/block_renderers/testing/geometry_checks.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/scheme/connector_label.h"
#include "common/scheme/graphics_item_empty.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <memory>

namespace {

using BrTest::pointsOf;

// A label "speed" under a parent item at (100, 50) in a scene, the label at (10, 20) in it.
class ConnectorLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        scene = std::make_unique<QGraphicsScene>();
        parent = new Ple::GraphicsItemEmpty;
        scene->addItem(parent);
        parent->setPos(100, 50);
        label = new Ple::ConnectorLabel(parent);
        label->setPos(10, 20);
        label->setText(QStringLiteral("speed"));
        text = label->textItem()->boundingRect();
    }

    // A lower corner of the text as the leader reaches it.
    static QPointF corner(const QPointF& point)
    {
        return QPointF(std::round(point.x()) - 0.5, std::round(point.y()) + 0.5);
    }

    std::unique_ptr<QGraphicsScene> scene;
    Ple::GraphicsItemEmpty* parent = nullptr;
    Ple::ConnectorLabel* label = nullptr;
    QRectF text;
};

TEST_F(ConnectorLabelTest, HalfTransparentUntilHighlightedThenOpaqueOnItsBackground)
{
    EXPECT_EQ(label->textItem()->text(), QStringLiteral("speed"));
    EXPECT_FALSE(label->isHighlighted());
    EXPECT_EQ(label->textItem()->brush().color(), QColor(0x00, 0x7a, 0xf6, 128));
    EXPECT_FALSE(label->backgroundItem()->isVisible());
    EXPECT_EQ(label->textItem()->pen().style(), Qt::NoPen);
    label->setHighlighted(true);
    EXPECT_EQ(label->textItem()->brush().color(), QColor(0x00, 0x7a, 0xf6, 255));
    EXPECT_TRUE(label->backgroundItem()->isVisible());
    EXPECT_EQ(label->backgroundItem()->rect(), text);
    EXPECT_EQ(label->backgroundItem()->brush().color(), QColor(0x19, 0x23, 0x2D));
    EXPECT_LT(label->backgroundItem()->zValue(), 0.0);
    label->setHighlighted(false);
    EXPECT_FALSE(label->backgroundItem()->isVisible());
}

TEST_F(ConnectorLabelTest, TheLeaderRunsToTheNearerLowerCornerAndUnderlinesTheText)
{
    // The connector left of the text's centre: to the bottom-left corner, then to the right.
    label->setConnectorPoint(QPointF(100 + 10 - 20.3, 50 + 20 + 30.6));
    const QPointF leftPoint(-20, 31);
    EXPECT_EQ(pointsOf(label->leaderItem()->path()),
              (std::vector<QPointF>{leftPoint, corner(text.bottomLeft()), corner(text.bottomRight())}));
    EXPECT_EQ(label->leaderItem()->pen().color(), QColor(0x00, 0x7a, 0xf6, 128));
    EXPECT_EQ(label->leaderItem()->pen().widthF(), 1.0);

    // Right of the centre: to the bottom-right corner first.
    label->setConnectorPoint(QPointF(100 + 10 + text.right() + 12.5, 50 + 20 - 8.4));
    const QPointF rightPoint(std::round(text.right() + 12.5), -8);
    EXPECT_EQ(pointsOf(label->leaderItem()->path()),
              (std::vector<QPointF>{rightPoint, corner(text.bottomRight()), corner(text.bottomLeft())}));

    label->setHighlighted(true);
    EXPECT_EQ(label->leaderItem()->pen().color(), QColor(0x00, 0x7a, 0xf6, 255));
}

TEST_F(ConnectorLabelTest, TheLeaderStaysWhileTheRoundedPointStaysAndFollowsANewText)
{
    label->setConnectorPoint(QPointF(90, 100));
    const QPainterPath drawn = label->leaderItem()->path();
    label->leaderItem()->setPath(QPainterPath());
    // The same point after rounding: nothing is drawn again.
    label->setConnectorPoint(QPointF(90.4, 99.6));
    EXPECT_TRUE(label->leaderItem()->path().isEmpty());
    label->setConnectorPoint(QPointF(91, 100));
    EXPECT_FALSE(label->leaderItem()->path().isEmpty());
    // A new text underlines itself at the next placement, even at the same point.
    label->setText(QStringLiteral("a much longer name"));
    label->setConnectorPoint(QPointF(91, 100));
    const QRectF longer = label->textItem()->boundingRect();
    EXPECT_EQ(pointsOf(label->leaderItem()->path()).back(), corner(longer.bottomRight()));
}

} // namespace
