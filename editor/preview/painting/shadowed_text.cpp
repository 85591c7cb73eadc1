/*
 * Draws word-wrapped text twice, the shadow one pixel right and down, then the text over it. The
 * overload with a font sets it and passes on a fixed top; the other uses the painter's current
 * font. The painter's changed settings are not restored.
 */
#include "preview/painting/shadowed_text.h"

#include <QPainter>

namespace Ple::Preview {

namespace {

constexpr int TextTop = 15;

} // namespace

void drawShadowedText(QPainter* painter, const QFont& font, const QColor& textColour, const QColor& shadowColour,
                      const QString& text, int x)
{
    painter->setFont(font);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    drawShadowedText(painter, textColour, shadowColour, text, x, TextTop);
}

void drawShadowedText(QPainter* painter, const QColor& textColour, const QColor& shadowColour, const QString& text,
                      int x, int y)
{
    const QRect viewport = painter->viewport();
    painter->setPen(shadowColour);
    painter->drawText(QRect(x + 1, y + 1, viewport.width(), viewport.height()), Qt::TextWordWrap, text);
    painter->setPen(textColour);
    painter->drawText(QRect(x, y, viewport.width(), viewport.height()), Qt::TextWordWrap, text);
}

} // namespace Ple::Preview
