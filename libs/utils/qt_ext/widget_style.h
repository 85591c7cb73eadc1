#pragma once

class QColor;
class QFont;
class QWidget;

namespace QtExt {

// Gives the widget a solid text colour in every colour group.
void setTextColor(QWidget* widget, const QColor& color);
// A copy of the font scaled by factor (its point size, or its pixel size for a font sized in
// pixels).
QFont scaledFont(const QFont& font, float factor);
void scaleWidgetFont(QWidget* widget, float factor);

} // namespace QtExt
