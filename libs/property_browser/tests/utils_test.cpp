/*
 * Checks the cursor table and the small texts and images that show a colour, brush or font as a
 * property value. The cursor test goes both ways between cursor, table position and name,
 * including shapes the table lacks. The image tests convert pixmaps to images and probe single
 * pixels. Each test first makes sure that an application object exists, since pixmaps cannot be
 * made without one.
 */
#include "test_app.h"

#include "property_browser/qtcursordatabase.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QBrush>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(QtCursorDatabase, ShapesHaveTheirTablePositions)
{
    ensureTestApp();
    const QtCursorDatabase* database = QtCursorDatabase::shared();
    const QStringList names = database->cursorShapeNames();
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names.at(10), "Blank");

    struct Case {
        Qt::CursorShape shape;
        int value;
        const char* name;
    };
    const Case cases[] = {
        {Qt::ArrowCursor, 0, "Arrow"},
        {Qt::SizeFDiagCursor, 7, "Size Backslash"},
        {Qt::SizeBDiagCursor, 8, "Size Slash"},
        {Qt::OpenHandCursor, 15, "Open Hand"},
        {Qt::WhatsThisCursor, 17, "What's This"},
        {Qt::BusyCursor, 18, "Busy"},
        {Qt::DragCopyCursor, -1, ""},
        {Qt::BitmapCursor, -1, ""},
    };
    for (const Case& c : cases) {
        // A bitmap cursor has to be built from a pixmap, as the shape alone carries no picture.
        const QCursor cursor = c.shape == Qt::BitmapCursor ? QCursor(QPixmap(8, 8)) : QCursor(c.shape);
        EXPECT_EQ(database->cursorToValue(cursor), c.value) << c.name;
        EXPECT_EQ(database->cursorToShapeName(cursor), QString(c.name));
        // Shapes outside the table are skipped here because -1 converts back to the arrow, not to
        // the shape that gave it.
        if (c.value >= 0) {
            EXPECT_EQ(database->valueToCursor(c.value).shape(), c.shape) << c.name;
        }
    }
    EXPECT_TRUE(database->cursorToShapeIcon(QCursor(Qt::DragCopyCursor)).isNull());
    // Blank has a place in the table but still yields a null icon, so a null icon does not prove
    // that a shape is unknown.
    EXPECT_TRUE(database->cursorToShapeIcon(QCursor(Qt::BlankCursor)).isNull());
    EXPECT_FALSE(database->cursorToShapeIcon(QCursor(Qt::IBeamCursor)).pixmap(16, 16).isNull());
    EXPECT_EQ(database->valueToCursor(-1).shape(), Qt::ArrowCursor);
    EXPECT_EQ(database->valueToCursor(19).shape(), Qt::ArrowCursor);
    EXPECT_EQ(database->cursorShapeIcons().size(), 19);
}

TEST(QtPropertyBrowserUtils, ColourSwatchesShowTranslucencyAroundAnOpaqueCentre)
{
    ensureTestApp();
    const QColor translucent(200, 100, 50, 128);
    EXPECT_EQ(QtPropertyBrowserUtils::colorValueText(translucent), "[200, 100, 50] (128)");
    EXPECT_EQ(QtPropertyBrowserUtils::colorValueText(Qt::red), "[255, 0, 0] (255)");

    const QImage swatch = QtPropertyBrowserUtils::brushValuePixmap(QBrush(translucent)).toImage();
    ASSERT_EQ(swatch.size(), QSize(16, 16));
    // The probes bracket the centre square: 4 and 11 are its first and last opaque positions,
    // while pixels at 3 or 12 still carry alpha 128.
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(swatch.pixel(3, 12)), 128);
    EXPECT_EQ(swatch.pixelColor(4, 4), QColor(200, 100, 50));
    EXPECT_EQ(swatch.pixelColor(11, 11), QColor(200, 100, 50));
    EXPECT_EQ(qAlpha(swatch.pixel(12, 12)), 128);

    const QImage opaque = QtPropertyBrowserUtils::brushValuePixmap(QBrush(Qt::blue)).toImage();
    EXPECT_EQ(opaque.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(opaque.pixelColor(8, 8), QColor(Qt::blue));
}

TEST(QtPropertyBrowserUtils, FontTextsGiveFamilyAndPointSize)
{
    ensureTestApp();
    QFont font("Arial");
    font.setPointSize(10);
    EXPECT_EQ(QtPropertyBrowserUtils::fontValueText(font), "[Arial, 10]");
    // Setting a pixel size makes Qt report the point size as -1, which the text then shows.
    font.setPixelSize(12);
    EXPECT_EQ(QtPropertyBrowserUtils::fontValueText(font), "[Arial, -1]");

    const QImage sample = QtPropertyBrowserUtils::fontValuePixmap(font).toImage();
    ASSERT_EQ(sample.size(), QSize(16, 16));
    // One pixel with some alpha is enough, because the exact glyphs depend on the installed fonts.
    bool drawn = false;
    for (int y = 0; y < 16 && !drawn; ++y) {
        for (int x = 0; x < 16 && !drawn; ++x) {
            drawn = qAlpha(sample.pixel(x, y)) > 0;
        }
    }
    EXPECT_TRUE(drawn);
}
