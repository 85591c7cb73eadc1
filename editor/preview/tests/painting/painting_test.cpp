/*
 * Checks the painted text and the rotate cursor by their results: pixels for the text, the pixmap,
 * hot spot and cache key for the cursor, path points for the arrow head. The text tests paint on
 * white through drawText and reduce the image with boxOf to the box of its red or blue pixels, so
 * they compare places and not glyph shapes. Tests that use a font or a pixmap call ensureApp
 * first, because Qt needs its application object for them.
 */
#include "preview/painting/rotate_cursor.h"
#include "preview/painting/shadowed_text.h"

#include "preview/testing/test_app.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace {

// The bounding box of the pixels whose colour is mostly the given channel.
std::optional<QRect> boxOf(const QImage& image, bool (*matches)(QRgb))
{
    // Stays empty when no pixel matches, so a caller has to test the result before it reads a box.
    std::optional<QRect> box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixel(x, y))) {
                // The first match starts the box and later ones grow it: matches at (3, 4) and (7,
                // 5) give left 3, top 4, width 5 and height 2.
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

bool isRed(QRgb c)
{
    // Half covered edge pixels drop out: red blended evenly with white is about (255, 127, 127)
    // and fails on green.
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

// A transparent colour leaves its layer invisible, which is how a test looks at the text or the
// shadow alone.
QImage drawText(const QString& text, int x, int width, const QColor& textColour = Qt::red,
                const QColor& shadowColour = Qt::blue)
{
    QImage image(width, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(20);
    Ple::Preview::drawShadowedText(&painter, font, textColour, shadowColour, text, x);
    painter.end();
    return image;
}

TEST(ShadowedText, TheShadowLiesOnePixelRightAndBelowTheText)
{
    PreviewTesting::ensureApp();
    const QString text = "Particles total: 12";
    const std::optional<QRect> alone = boxOf(drawText(text, 10, 300, Qt::red, Qt::transparent), isRed);
    const std::optional<QRect> shadow = boxOf(drawText(text, 10, 300, Qt::transparent, Qt::blue), isBlue);
    ASSERT_TRUE(alone && shadow);
    EXPECT_EQ(*shadow, alone->translated(1, 1));
    // The text's box starts at (x, 15): its first glyph and its top line lie just inside.
    EXPECT_GE(alone->left(), 10);
    EXPECT_LT(alone->left(), 14);
    EXPECT_GE(alone->top(), 15);
    EXPECT_LT(alone->top(), 15 + 8);
    // Drawn together, the text lies over its shadow.
    const QImage both = drawText(text, 10, 300);
    EXPECT_TRUE(boxOf(both, isRed));
    EXPECT_TRUE(boxOf(both, isBlue));
}

TEST(ShadowedText, LongTextWrapsAtTheViewportWidth)
{
    PreviewTesting::ensureApp();
    const QString words = "particles total particles total particles total";
    const std::optional<QRect> wide = boxOf(drawText(words, 0, 1000), isRed);
    const std::optional<QRect> narrow = boxOf(drawText(words, 0, 120), isRed);
    ASSERT_TRUE(wide && narrow);
    EXPECT_LT(narrow->right(), 120);
    EXPECT_GT(narrow->height(), 2 * wide->height());
}

TEST(RotateCursor, IsBuiltAgainOnlyForAChangeOfFiveDegreesOrMore)
{
    PreviewTesting::ensureApp();
    struct Step {
        float angle;
        bool rebuilt;
    };
    const Step steps[] = {{10.0f, true}, {12.0f, false}, {14.9f, false}, {15.0f, true},
                          {10.1f, false}, {9.9f, true}};
    // Moves the kept cursor 110 degrees away from the first step, so that step has to rebuild
    // whatever angle was used before.
    qint64 key = Ple::Preview::rotateCursor(-100.0f).pixmap().cacheKey();
    for (const Step& step : steps) {
        const qint64 next = Ple::Preview::rotateCursor(step.angle).pixmap().cacheKey();
        // The distance counts from the angle last built, not last asked for: 14.9 is 4.9 from 10
        // and keeps the pixmap, 15 is 5 away and replaces it, then 10.1 is 4.9 from 15 and 9.9 is
        // 5.1.
        EXPECT_EQ(next != key, step.rebuilt) << step.angle;
        key = next;
    }
}

TEST(RotateCursor, ADoubleArrowOfThirtyTwoLogicalPixels)
{
    PreviewTesting::ensureApp();
    const QCursor cursor = Ple::Preview::makeRotateCursor(30.0f);
    const QPixmap pixmap = cursor.pixmap();
    // 64 device pixels at a ratio of 2 make 32 logical ones; the hot spot is logical, so (16, 16)
    // is the same centre as device pixel (32, 32).
    EXPECT_EQ(pixmap.size(), QSize(64, 64));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    // Dark strokes with a light outline; the centre stays clear.
    const QImage image = pixmap.toImage();
    int dark = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 200) {
                (qRed(c) < 80 ? dark : light) += 1;
            }
        }
    }
    EXPECT_GT(dark, 50);
    EXPECT_GT(light, 50);
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 0);
}

TEST(RotateCursor, ArrowHeadsPointAlongTheArc)
{
    // At 45 degrees the arc ends at (7.07, -7.07); the head turns towards +135 degrees.
    const QPainterPath head = Ple::Preview::rotateCursorArrowHead(45.0f, 1.0f);
    ASSERT_EQ(head.elementCount(), 3);
    const QPointF tip = head.elementAt(1);
    EXPECT_NEAR(tip.x(), 7.0711, 1e-3);
    EXPECT_NEAR(tip.y(), -7.0711, 1e-3);
    const QPointF c1 = head.elementAt(0);
    const QPointF c2 = head.elementAt(2);
    // The base centre lies 3.5 behind the tip, the corners 1.75 to each side of it.
    const QPointF base = (c1 + c2) / 2.0;
    EXPECT_NEAR(QLineF(base, tip).length(), 3.5, 1e-3);
    EXPECT_NEAR(QLineF(c1, c2).length(), 3.5, 1e-3);
    // With y pointing down, +135 degrees is the direction (-0.7071, -0.7071), so the base lies 3.5
    // x 0.7071 = 2.4749 to the right of the tip and as much below it.
    EXPECT_NEAR(base.x(), 7.0711 + 2.4749, 1e-3);
    EXPECT_NEAR(base.y(), -7.0711 + 2.4749, 1e-3);
}

} // namespace
