/*
 * Changes a widget's look by copying its palette or font, editing the copy and setting it back, so
 * nothing else about either is lost.
 */
#include "qt_ext/widget_style.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace QtExt {

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(color));
    widget->setPalette(palette);
}

QFont scaledFont(const QFont& font, float factor)
{
    QFont result(font);
    // A font sized in pixels reports -1 points. Pixel sizes are whole, so 13 px by 1.5 becomes 20.
    if (font.pointSizeF() > 0) {
        result.setPointSizeF(font.pointSizeF() * factor);
    } else if (font.pixelSize() > 0) {
        // Fonts sized in pixels (style sheets often use px) report no point size.
        result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    }
    return result;
}

void scaleWidgetFont(QWidget* widget, float factor)
{
    widget->setFont(scaledFont(widget->font(), factor));
}

} // namespace QtExt
