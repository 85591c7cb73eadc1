/*
 * Turns marker indices, painted masks and key paths into the colours and shapes that block faces
 * show. The two painters work alike: they reject input that cannot be fitted, take a
 * PainterStateGuard, flip the y axis and draw at the smaller of the two axis scales. Colours
 * travel as 0x00RRGGBB; the mask supplies its own opacity, while the path is drawn opaque. Nothing
 * is kept between calls.
 */
#include "common/block_renderers/drawing.h"

#include "qt_ext/painter_state_guard.h"
#include "utils/area/area.h"
#include "utils/curves/path.h"

#include <glm/common.hpp>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Ple::Br {

namespace {

// Each component times 255, cut toward zero.
uint32_t packRgb(const glm::vec3& colour)
{
    // 0.5 gives 127. The mask keeps a component above 1 from spilling into the neighbouring
    // channel: it wraps instead, so 2.0 gives 510 & 255 = 254.
    const auto channel = [](float c) { return static_cast<uint32_t>(static_cast<int>(c * 255.0f)) & 0xFFu; };
    return (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

// Flips the y axis of the body: the first row is drawn at the bottom.
void flipVertically(QPainter* painter, QSize size)
{
    // Maps y to height - y on top of the transform already set, so a caller's translation stays in
    // force. The flip is left on the painter, hence the guard both callers take first.
    QTransform flip;
    flip.translate(0.0, size.height());
    flip.scale(1.0, -1.0);
    painter->setTransform(flip, true);
}

} // namespace

void makeColorPalette(std::vector<glm::vec3>& palette)
{
    const glm::vec3 base[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    palette.assign(std::begin(base), std::end(base));
    // The order of the blends fixes what each index means: 0 to 5 are the base colours, 6 to 11
    // the halves, 12 to 17 the quarters, 18 to 23 the three quarters. The last of each group wraps
    // round, so index 11 is magenta with red, (1, 0, 0.5).
    for (const float t : {0.5f, 0.25f, 0.75f}) {
        for (size_t k = 0; k < 6; ++k) {
            palette.push_back((1.0f - t) * base[k] + t * base[(k + 1) % 6]);
        }
    }
}

uint32_t paletteColor(const std::vector<glm::vec3>& palette, uint64_t index)
{
    // The empty case must come first, as the modulo would divide by zero. With 24 colours index 24
    // is red again.
    return palette.empty() ? 0u : packRgb(palette[index % palette.size()]);
}

void paintAreaMask(QPainter* painter, QSize size, const Plm::Area& area, uint32_t rgb)
{
    // Multiplied in 64 bits so that large sides cannot wrap. The match with the buffer's size
    // keeps the image wrapped around it below from reading past its end.
    const uint64_t pixels = uint64_t(area.width) * area.height;
    if (!area.valid || pixels == 0 || area.pixels.size() != pixels) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    flipVertically(painter, size);
    // A writable wrap, so that giving it a colour table does not copy the pixels; nothing writes them.
    QImage mask(const_cast<uchar*>(area.pixels.data()), static_cast<int>(area.width), static_cast<int>(area.height),
                static_cast<qsizetype>(area.width), QImage::Format_Indexed8);
    QList<QRgb> table(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // The mask value is the table index and becomes the alpha: with white, value 128 reads
        // 0x80FFFFFF and value 0 is fully transparent.
        table[i] = (i << 24) | (rgb & 0xFFFFFFu);
    }
    mask.setColorTable(table);
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    const float sx = w / static_cast<float>(area.width);
    const float sy = h / static_cast<float>(area.height);
    // A 200 × 100 mask in a 50 × 50 body has sx = 0.25 and sy = 0.5, so s = 0.25 and it is drawn
    // 50 × 25, starting 12.5 pixels down.
    const float s = std::min(sx, sy);
    const float drawnW = w * s / sx;
    const float drawnH = h * s / sy;
    painter->drawImage(QRectF((w - drawnW) / 2.0f, (h - drawnH) / 2.0f, drawnW, drawnH), mask);
}

void paintPath(QPainter* painter, QSize size, const Path<glm::vec2>& path, uint32_t rgb)
{
    if (path.numKeys() < 2) {
        return;
    }
    glm::vec2 low = path.key(0).value;
    glm::vec2 high = low;
    for (size_t i = 0; i < path.numKeys(); ++i) {
        const glm::vec2& p = path.key(i).value;
        // A key off the plane gives no fit.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return;
        }
        // The bounds come from the keys alone, so a Bezier segment that bulges past them can be
        // drawn outside the fitted rectangle.
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    // A zero extent makes its scale infinite, and the other axis then decides s.
    const float sx = w / (high.x - low.x);
    const float sy = h / (high.y - low.y);
    const float s = std::min(sx, sy);
    // Keys on one point give no finite scale.
    if (!std::isfinite(s)) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    flipVertically(painter, size);
    // A flat path keeps its zero extent centred: its own scale is then infinite.
    const float cx = std::isfinite(sx) ? w * 0.5f * (1.0f - s / sx) : w * 0.5f;
    // Half the space left over: keys spanning 4 × 1 in a 100 × 50 body give s = 25 and sy = 50, so
    // cy = 12.5 above and below a drawn height of 25.
    const float cy = std::isfinite(sy) ? h * 0.5f * (1.0f - s / sy) : h * 0.5f;
    const auto map = [&](const glm::vec2& p) { return QPointF(cx + (p.x - low.x) * s, cy + (p.y - low.y) * s); };

    const QPen solid(QBrush(QColor(QRgb(rgb)), Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    // Straight segments read key v + 1, so the count is capped at one less than the keys.
    const size_t segments = std::min(path.numSegments(), path.numKeys() - 1);
    for (size_t v = 0; v < segments; ++v) {
        switch (path.segment(v).type) {
        case PathSegmentType::Bezier: {
            painter->setPen(solid);
            glm::vec2 p = path.segmentPoint(v, 0.0f);
            float t = 0.0f;
            // Ten additions of 0.1 bring t to 1 within float rounding, so the last piece ends at
            // the segment's end.
            for (int step = 0; step < 10; ++step) {
                t += 0.1f;
                const glm::vec2 q = path.segmentPoint(v, t);
                painter->drawLine(map(p), map(q));
                p = q;
            }
            break;
        }
        case PathSegmentType::Broken:
            painter->setPen(dashed);
            painter->drawLine(map(path.key(v).value), map(path.key(v + 1).value));
            break;
        case PathSegmentType::Linear:
        default:
            painter->setPen(solid);
            painter->drawLine(map(path.key(v).value), map(path.key(v + 1).value));
            break;
        }
    }
}

} // namespace Ple::Br
