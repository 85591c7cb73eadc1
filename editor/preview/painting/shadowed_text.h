#pragma once

class QColor;
class QFont;
class QPainter;
class QString;

namespace Ple::Preview {

// Writes text over the view so that it stays readable on any background: the shadow one pixel
// right of and below the text, whose top edge is at y = 15; both wrap at the viewport's width.
void drawShadowedText(QPainter* painter, const QFont& font, const QColor& textColour, const QColor& shadowColour,
                      const QString& text, int x);
// The same with its top edge at y, in the painter's font and text hints.
void drawShadowedText(QPainter* painter, const QColor& textColour, const QColor& shadowColour, const QString& text,
                      int x, int y);

} // namespace Ple::Preview
