/*
 * Draws a block's single picture scaled and centred in its body; with a null picture the body
 * stays empty.
 */
#include "common/block_renderers/construct/construct.h"

#include "common/block_renderers/style.h"

#include <QPainter>

#include <cmath>

namespace Ple::Br {

namespace {

// The picture keeps this far from the body's edges on its limiting side.
constexpr int PictureMargin = 7;

} // namespace

Construct::Construct()
    : BlockRenderer(Tab, &ConstructStyle::instance)
{
}

void Construct::paintContent(QPainter* painter, const QSize& size)
{
    if (icon_.isNull()) {
        return;
    }
    const int w = size.width();
    const int h = size.height();
    const int innerW = w - 2 * PictureMargin;
    const int innerH = h - 2 * PictureMargin;
    const int iconW = icon_.width();
    const int iconH = icon_.height();
    // Comparing the aspect ratios picks the limiting side. A 100 × 100 picture in a 60 × 40 body
    // has the smaller ratio (1 against 1.5), so height limits: s = 26 / 100, and it is drawn 26 ×
    // 26 at (17, 7).
    const float s =
        static_cast<float>(w) / static_cast<float>(h) > static_cast<float>(iconW) / static_cast<float>(iconH)
        ? static_cast<float>(innerH) / static_cast<float>(iconH)
        : static_cast<float>(innerW) / static_cast<float>(iconW);
    // The halves are integer divisions, and the corner is rounded to whole pixels while the drawn
    // size may stay fractional.
    const float x = std::round(static_cast<float>(w / 2) - static_cast<float>(iconW / 2) * s);
    const float y = std::round(static_cast<float>(h / 2) - static_cast<float>(iconH / 2) * s);
    painter->drawImage(QRectF(x, y, static_cast<float>(iconW) * s, static_cast<float>(iconH) * s), icon_);
}

} // namespace Ple::Br
