/*
 * Checks the painting helpers by exact values: arrow head corners and pixels, painter state after
 * an exception, scaled fonts and palette colours, and point conversions. The cases are independent
 * and share no fixture; those that paint or use fonts and widgets make the application first.
 */
#include "qt_ext/arrow_head.h"
#include "qt_ext/painter_state_guard.h"
#include "qt_ext/point_conversions.h"
#include "qt_ext/widget_style.h"

#include "test_app.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ArrowHead, BaseCornersThenTip)
{
    const struct {
        QPointF tip;
        QPointF direction;
        float length;
        float width;
        bool closed;
        QPolygonF expected;
    } cases[] = {
        {{10, 0}, {1, 0}, 4, 2, false, QPolygonF({{6, -1}, {6, 1}, {10, 0}})},
        {{0, 0}, {0, 1}, 3, 4, false, QPolygonF({{2, -3}, {-2, -3}, {0, 0}})},
        {{5, 5}, {-1, 0}, 1, 1, false, QPolygonF({{6, 5.5}, {6, 4.5}, {5, 5}})},
        // Closed: the first base corner again, so the outline of a path ends where it started.
        {{10, 0}, {1, 0}, 4, 2, true, QPolygonF({{6, -1}, {6, 1}, {10, 0}, {6, -1}})},
        {{0, 0}, {0, -1}, 7, 3, true, QPolygonF({{-1.5, 7}, {1.5, 7}, {0, 0}, {-1.5, 7}})},
    };
    // The base's middle lies one length behind the tip, and the corners half a width to each side.
    // For tip (10, 0), direction (1, 0), length 4 and width 2 that is (6, 0) and then (6, -1) and
    // (6, 1). The first corner is on the side (dy, -dx) of the direction, which fixes the order
    // expected here.
    for (const auto& c : cases) {
        EXPECT_EQ(QtExt::arrowHeadPolygon(c.tip, c.direction, c.length, c.width, c.closed), c.expected);
    }
}

TEST(ArrowHead, DrawsWithThePaintersBrush)
{
    ensureTestApp();
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    // The base is at x = 6 with corners at y = 4 and 16. At x = 10, 8 of the 12 units from the
    // tip, the head spans y = 6 to 14.
    QtExt::drawArrowHead(&painter, {18, 10}, {1, 0}, 12, 12);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));  // inside
    EXPECT_EQ(image.pixelColor(10, 2), QColor(Qt::white)); // outside, beside the slanted edge
    EXPECT_EQ(image.pixelColor(2, 10), QColor(Qt::white)); // behind the base
}

TEST(PainterStateGuard, RestoresWhenTheScopeThrows)
{
    ensureTestApp();
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setPen(QColor(Qt::blue));
    painter.setOpacity(0.5);
    try {
        // Declared inside the try block, so unwinding destroys it before the checks below run.
        QtExt::PainterStateGuard guard(&painter);
        painter.setPen(QColor(Qt::green));
        painter.setOpacity(1.0);
        painter.translate(3, 3);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.opacity(), 0.5);
    EXPECT_TRUE(painter.transform().isIdentity());
}

TEST(WidgetStyle, FontsAndTextColour)
{
    ensureTestApp();
    QFont points;
    points.setPointSizeF(10.0);
    // A QFont holds its size either in points or in pixels, so each unit has to be scaled as
    // itself.
    EXPECT_DOUBLE_EQ(QtExt::scaledFont(points, 1.5f).pointSizeF(), 15.0);
    QFont pixels;
    pixels.setPixelSize(12);
    EXPECT_EQ(QtExt::scaledFont(pixels, 1.5f).pixelSize(), 18);

    QWidget widget;
    widget.setFont(points);
    QtExt::scaleWidgetFont(&widget, 0.5f);
    EXPECT_DOUBLE_EQ(widget.font().pointSizeF(), 5.0);

    QtExt::setTextColor(&widget, QColor(10, 20, 30));
    // A palette keeps a brush for each group, so a colour set for one alone would be lost when the
    // window goes inactive or the widget is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(widget.palette().brush(group, QPalette::Text), QBrush(QColor(10, 20, 30))) << group;
    }
}

TEST(PointConversions, ConvertAndMeasure)
{
    EXPECT_EQ(QtExt::toVec2(QPointF(1.25, -2.5)), glm::vec2(1.25f, -2.5f));
    EXPECT_EQ(QtExt::toQPointF(glm::vec2(3.5f, 4.0f)), QPointF(3.5, 4.0));
    EXPECT_EQ(QtExt::squaredDistance({1, 1}, {4, 5}), 25.0f);
    // Computed in double: the large common offset cancels before narrowing.
    EXPECT_EQ(QtExt::squaredDistance({1e8, 0}, {1e8 + 3, 4}), 25.0f);
}
