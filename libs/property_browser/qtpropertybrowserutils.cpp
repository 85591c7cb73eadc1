/*
 * Turns brushes, colours and fonts into the short texts and small pictures that stand for a value,
 * and reads date and time formats from the default QLocale. Both pixmap functions paint on a
 * transparent image and convert it at the end; the icon functions only wrap their result. Nothing
 * is cached here, so a changed default locale shows at the next call.
 */
#include "property_browser/qtpropertybrowserutils.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int SwatchSize = 16;

QImage transparentSwatch()
{
    QImage image(SwatchSize, SwatchSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Zeroing them makes it fully transparent, which
    // stays visible around the letter that fontValuePixmap paints.
    image.fill(0);
    return image;
}

} // namespace

QPixmap QtPropertyBrowserUtils::brushValuePixmap(const QBrush& brush)
{
    QImage image = transparentSwatch();
    QPainter painter(&image);
    // Source mode replaces pixels instead of blending them, so a translucent fill keeps the
    // brush's own alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, image.width(), image.height(), brush);
    QColor color = brush.color();
    if (color.alpha() != 255) {
        QBrush opaqueBrush = brush;
        color.setAlpha(255);
        opaqueBrush.setColor(color);
        // With 16 pixels this covers 8 x 8 starting at (4, 4), so alpha 128 leaves a
        // half-transparent rim around an opaque centre.
        painter.fillRect(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2, opaqueBrush);
    }
    // The painter has to let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon QtPropertyBrowserUtils::brushValueIcon(const QBrush& brush)
{
    return QIcon(brushValuePixmap(brush));
}

QString QtPropertyBrowserUtils::colorValueText(const QColor& color)
{
    return tr("[%1, %2, %3] (%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QPixmap QtPropertyBrowserUtils::fontValuePixmap(const QFont& font)
{
    QFont sample = font;
    sample.setPointSize(13);
    QImage image = transparentSwatch();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(sample);
    painter.drawText(QRect(0, 0, SwatchSize, SwatchSize), Qt::AlignCenter, QStringLiteral("A"));
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon QtPropertyBrowserUtils::fontValueIcon(const QFont& font)
{
    return QIcon(fontValuePixmap(font));
}

QString QtPropertyBrowserUtils::fontValueText(const QFont& font)
{
    return tr("[%1, %2]").arg(font.family()).arg(font.pointSize());
}

QString QtPropertyBrowserUtils::dateFormat()
{
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString QtPropertyBrowserUtils::timeFormat()
{
    return QLocale().timeFormat(QLocale::LongFormat);
}

QString QtPropertyBrowserUtils::dateTimeFormat()
{
    return dateFormat() + QLatin1Char(' ') + timeFormat();
}

void applyEditorMargin(QLayout* layout)
{
    if (QGuiApplication::layoutDirection() == Qt::LeftToRight) {
        layout->setContentsMargins(4, 0, 0, 0);
    } else {
        layout->setContentsMargins(0, 0, 4, 0);
    }
}
