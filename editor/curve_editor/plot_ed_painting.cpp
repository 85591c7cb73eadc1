// Painting of PlotEdWidget's canvas and colour strip, and the curve preview of curve blocks.
#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_style.h"
#include "curve_editor/plot_ed_widget.h"
#include "curve_editor/plot_preview.h"
#include "utils/curves/flatten_bezier.h"
#include "utils/curves/plot.h"
#include "utils/qt_ext/arrow_head.h"
#include "utils/qt_ext/painter_state_guard.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>
#include <cmath>

namespace {

// drawSegment treats a length that is not above this as zero before it divides by it.
constexpr float SmallestNormalFloat = 1.17549435e-38f;
// Pixel coordinates are kept within this range before they reach the painter; anything beyond
// is off the canvas anyway.
constexpr double PixelLimit = 1.0e6;

double clampPixel(double v)
{
    // NaN is handled first because std::clamp would hand it back unchanged: its comparisons with
    // NaN are false. It lands off the canvas at -1e6; infinities end at the nearer limit.
    if (std::isnan(v)) {
        return -PixelLimit;
    }
    return std::clamp(v, -PixelLimit, PixelLimit);
}

QPointF pixelPoint(const glm::vec2& p)
{
    return QPointF(clampPixel(p.x), clampPixel(p.y));
}

// Whether every point lies beyond one edge of a w x h canvas by more than the widest mark
// drawn around it, so that nothing drawn through these points can show.
bool allBeyondOneEdge(std::initializer_list<glm::vec2> points, float w, float h)
{
    constexpr float Margin = 32.0f;
    auto all = [&points](auto&& test) { return std::all_of(points.begin(), points.end(), test); };
    // The points have to be beyond the same edge. On a canvas 1200 wide, x = 1240 and 1300 are
    // rejected, but -50 and 1250 are not, as the line between them crosses the canvas. A Bezier
    // curve stays within the hull of its four points, so testing those is enough.
    return all([](const glm::vec2& p) { return p.x < -Margin; }) || all([w](const glm::vec2& p) { return p.x > w + Margin; })
        || all([](const glm::vec2& p) { return p.y < -Margin; }) || all([h](const glm::vec2& p) { return p.y > h + Margin; });
}

QPen plainPen(const QColor& color, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

// The order of calls is the stacking order: grid, curves, selection rectangle, paste overlay,
// hover ring, colour key cursor, and the names on top. canvasSize_ has to be set before them,
// since the drawing methods dereference it, and paintColorStrip reads it later.
void PlotEdWidget::paintCanvas(QPainter& painter)
{
    const QRect viewport = painter.viewport();
    canvasSize_ = glm::vec2(static_cast<float>(viewport.width()), static_cast<float>(viewport.height()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const float w = canvasSize_->x;
    const float h = canvasSize_->y;
    if (showGrid_) {
        drawGrid(painter);
    }
    drawPlots(painter);
    if (selection_ && selection_->rect && activePlot()) {
        drawSelectionRect(painter);
    }
    drawPasteOverlay(painter);
    if (hoverPoint_) {
        QtExt::PainterStateGuard guard(&painter);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(pixelPoint(unitsToPixels(*hoverPoint_)), 5.0, 5.0);
    }
    if (colorKeyCursor_) {
        QtExt::PainterStateGuard guard(&painter);
        const QColor back = withAlpha(style_->colorKeyCursorBackColor(), style_->colorKeyCursorBackAlpha());
        painter.setBrush(back);
        painter.setPen(back);
        const double x = clampPixel(unitsToPixelsX(*colorKeyCursor_));
        const double bw = style_->colorKeyCursorBackWidth();
        // The band is centred on the cursor: a width of 6 at x = 100 covers 97 to 103. The dashed
        // line is drawn after it so that it stays visible.
        painter.drawRect(QRectF(x - bw / 2, 0, bw, h));
        painter.setPen(plainPen(style_->colorKeyCursorColor(), 1, Qt::DashLine));
        const double lineX = std::round(x);
        painter.drawLine(QPointF(lineX, 0), QPointF(lineX, h));
    }
    (void)w;
    drawPlotNames(painter);
}

// Grid lines are counted in multiples of the step from zero, not from the canvas edge, so a line
// keeps its label and weight while the view pans. The axes come last and cover the grid lines at
// zero.
void PlotEdWidget::drawGrid(QPainter& painter)
{
    const float W = canvasSize_->x;
    const float H = canvasSize_->y;
    // viewPos_ is the centre of the view: a centre of 5 and a size of 10 show 0 to 10.
    const float left = viewPos_.x - viewSize_.x / 2;
    const float right = left + viewSize_.x;
    const float bottom = viewPos_.y - viewSize_.y / 2;
    const float top = bottom + viewSize_.y;
    const glm::vec2 step = gridStep();
    const QPen mainPen = plainPen(style_->gridColorMain(), 1);
    const QPen secondPen = plainPen(style_->gridColorSecond(), 1);
    const QPen textPen = plainPen(style_->gridColorText(), 1);
    {
        QtExt::PainterStateGuard guard(&painter);
        painter.setFont(gridFont_);
        // The step spans at least 15 pixels, so a canvas holds few lines; the cap also holds when
        // float precision runs out far from the origin.
        auto lines = [](float from, float to, float stepSize, float pixels, auto&& draw) {
            // A range or step that is not finite, or a step of zero, would make the division below
            // meaningless. The negated comparison also catches NaN.
            if (!std::isfinite(from) || !std::isfinite(to) || !(stepSize > 0.0f) || !std::isfinite(stepSize)) {
                return;
            }
            // A canvas 1200 pixels wide gives a cap of 83 lines.
            const int maxLines = static_cast<int>(pixels / 15.0f) + 3;
            // Starts at the multiple at or before the edge: from 0.7 with step 0.25 gives j = 2,
            // so 0.5, then 0.75. Each position is j times the step, so rounding errors do not add
            // up, and as a double j cannot overflow as an int could far from zero.
            double j = std::floor(static_cast<double>(from) / stepSize);
            for (int n = 0; n < maxLines; ++n, j += 1.0) {
                const float v = static_cast<float>(j * stepSize);
                // A line exactly at the far edge is not drawn, and a NaN position also ends the
                // loop.
                if (!(v < to)) {
                    break;
                }
                draw(j, v);
            }
        };
        lines(left, right, step.x, W, [&](double j, float x) {
            const bool major = std::fmod(j, 10.0) == 0.0;
            const bool even = std::fmod(j, 2.0) == 0.0;
            const double px = clampPixel(unitsToPixelsX(x));
            // Odd lines and the one at zero have no label and run the full height. Labelled lines
            // stop 15 pixels short at both ends to leave room for the text.
            if (!even || j == 0.0) {
                painter.setPen(major ? mainPen : secondPen);
                painter.drawLine(QPointF(px, 0), QPointF(px, H));
                return;
            }
            const QString label = QString::number(x, 'g', 6);
            painter.setPen(textPen);
            painter.drawText(QRectF(px - 25, 0, 50, 15), Qt::AlignHCenter | Qt::AlignTop, label);
            painter.drawText(QRectF(px - 25, H - 15, 50, 15), Qt::AlignHCenter | Qt::AlignBottom, label);
            painter.setPen(major ? mainPen : secondPen);
            painter.drawLine(QPointF(px, 15), QPointF(px, H - 15));
        });
        // The same scheme for values, with 50 pixels kept free at the left and right for the
        // labels.
        lines(bottom, top, step.y, H, [&](double i, float y) {
            const bool major = std::fmod(i, 10.0) == 0.0;
            const bool even = std::fmod(i, 2.0) == 0.0;
            const double py = clampPixel(unitsToPixelsY(y));
            if (!even || i == 0.0) {
                painter.setPen(major ? mainPen : secondPen);
                painter.drawLine(QPointF(0, py), QPointF(W, py));
                return;
            }
            const QString label = QString::number(y, 'g', 6);
            painter.setPen(textPen);
            painter.drawText(QRectF(0, py - 7.5, 50, 15), Qt::AlignLeft | Qt::AlignVCenter, label);
            painter.drawText(QRectF(W - 50, py - 7.5, 50, 15), Qt::AlignRight | Qt::AlignVCenter, label);
            painter.setPen(major ? mainPen : secondPen);
            painter.drawLine(QPointF(50, py), QPointF(W - 50, py));
        });
    }
    QtExt::PainterStateGuard guard(&painter);
    painter.setPen(plainPen(style_->axisColor(), 1));
    painter.setBrush(style_->axisColor());
    const double y0 = clampPixel(unitsToPixelsY(0.0f));
    // The product is positive when both edges lie on one side of zero, and the axis is then out of
    // view: -2 to 3 gives -6 and draws, 1 to 3 gives 3 and does not. The line stops 15 pixels
    // short to leave room for the arrow head.
    if (bottom * top <= 0.0f) {
        painter.drawLine(QPointF(0, y0), QPointF(W - 15, y0));
    }
    QtExt::drawArrowHead(&painter, QPointF(W, y0), QPointF(1, 0), 15, 10);
    const double x0 = clampPixel(unitsToPixelsX(0.0f));
    if (left * right <= 0.0f) {
        painter.drawLine(QPointF(x0, 15), QPointF(x0, H));
    }
    QtExt::drawArrowHead(&painter, QPointF(x0, 0), QPointF(0, -1), 15, 10);
}

// The active curve is drawn after the others so that it lies on top of them where they cross.
void PlotEdWidget::drawPlots(QPainter& painter)
{
    QtExt::PainterStateGuard guard(&painter);
    const boost::optional<size_t> active = activePlotIndex();
    for (size_t i = 0; i < plots_.size(); ++i) {
        if (!active || *active != i) {
            drawPlot(painter, i);
        }
    }
    if (active && *active < plots_.size()) {
        drawPlot(painter, *active);
    }
}

// Keys are drawn after the segments so that their marks cover the line ends.
void PlotEdWidget::drawPlot(QPainter& painter, size_t i)
{
    drawPlotOutside(painter, i);
    const Plot& p = *plots_[i].plot;
    for (size_t s = 0; s < p.numSegments(); ++s) {
        drawSegment(painter, i, s, false);
    }
    QtExt::PainterStateGuard guard(&painter);
    drawKeys(painter, i);
}

// Draws what lies beyond the keys: dashed level lines to both canvas edges and, for a looped
// curve, faint repeats of its segments. The repeats use the normal pixel positions and are moved
// into place by translating the painter.
void PlotEdWidget::drawPlotOutside(QPainter& painter, size_t i)
{
    const PlotEdEntry& entry = plots_[i];
    const Plot& p = *entry.plot;
    const bool active = activePlotIndex() == i;
    const float W = canvasSize_->x;
    QPen pen = plainPen(active ? entry.color : fadeColor(entry.color), active ? style_->curveSelectedWidth() : style_->curveWidth(),
                        Qt::DashLine);
    {
        QtExt::PainterStateGuard guard(&painter);
        painter.setPen(pen);
        // A curve without keys is shown as a dashed line at value zero. The return is needed
        // because there is no key 0 to read below.
        if (p.numKeys() == 0) {
            const double y = clampPixel(unitsToPixelsY(0.0f));
            painter.drawLine(QPointF(0, y), QPointF(W, y));
            return;
        }
        const PlotKey& first = p.key(0);
        const PlotKey& last = p.key(p.numKeys() - 1);
        // The first key's in value and the last key's out value are the sides that face outward,
        // which matters for a broken key, where the two differ.
        const QPointF a = pixelPoint(unitsToPixels({first.time(), first.inValue()}));
        const QPointF b = pixelPoint(unitsToPixels({last.time(), last.outValue()}));
        painter.drawLine(QPointF(0, a.y()), a);
        painter.drawLine(QPointF(W, b.y()), b);
    }
    if (p.numSegments() == 0) {
        return;
    }
    const float firstX = unitsToPixelsX(p.key(0).time());
    const float lastX = unitsToPixelsX(p.key(p.numKeys() - 1).time());
    // At least one pixel, since the span is a divisor and the step between repeats; keys at one
    // time, or a far zoomed-out view, would give zero. std::max turns a NaN difference into 1, so
    // both ends are also tested on their own.
    const double span = std::max(1.0, static_cast<double>(lastX) - firstX);
    if (!std::isfinite(firstX) || !std::isfinite(lastX) || !std::isfinite(span)) {
        return;
    }
    // Only the repeats that overlap the canvas are drawn: at most W / span + 2 of them.
    const double maxRepeats = static_cast<double>(W) / span + 2.0;
    if (p.loopedBack() && firstX > 0.0f) {
        const double last = std::ceil(firstX / span);
        // Skips repeats that are still right of the canvas. With W = 1200, firstX = 2000 and span
        // = 300, repeats 3 to 7 are drawn: repeat 3 covers 1100..1400 and repeat 7 covers
        // -100..200.
        const double firstVisible = std::max(1.0, std::floor((firstX - W) / span) + 1.0);
        QtExt::PainterStateGuard guard(&painter);
        painter.translate(-firstVisible * span, 0);
        // The count n also ends the loop when k is so large that adding 1.0 no longer changes it.
        for (double k = firstVisible, n = 0; k <= last && n < maxRepeats; k += 1.0, n += 1.0) {
            // The test comes before the decrement takes effect in the body, so the unsigned index
            // runs down to 0 without wrapping round.
            for (size_t s = p.numSegments(); s-- > 0;) {
                drawSegment(painter, i, s, true);
            }
            painter.translate(-span, 0);
        }
    }
    if (p.loopedFront() && lastX < W) {
        const double last = std::ceil((W - lastX) / span);
        // Mirror image of the case above: with lastX = -700, span = 300 and W = 1200, repeats 3 to
        // 7 are drawn, the first covering -100..200 and the last 1100..1400.
        const double firstVisible = std::max(1.0, std::floor(-lastX / span) + 1.0);
        QtExt::PainterStateGuard guard(&painter);
        painter.translate(firstVisible * span, 0);
        for (double k = firstVisible, n = 0; k <= last && n < maxRepeats; k += 1.0, n += 1.0) {
            for (size_t s = 0; s < p.numSegments(); ++s) {
                drawSegment(painter, i, s, true);
            }
            painter.translate(span, 0);
        }
    }
}

// A ghost is a repeat of the segment outside the curve's own range: it takes the style's outbound
// alpha and shows neither selection nor handles.
void PlotEdWidget::drawSegment(QPainter& painter, size_t i, size_t s, bool ghost)
{
    const PlotEdEntry& entry = plots_[i];
    const Plot& p = *entry.plot;
    const bool active = activePlotIndex() == i;
    QColor color = active ? entry.color : fadeColor(entry.color);
    if (ghost) {
        color.setAlpha(style_->outboundAlpha());
    }
    const float width = active ? style_->curveSelectedWidth() : style_->curveWidth();
    const bool highlight = active && !ghost && isSegmentSelected(s);
    // The off-canvas test uses positions without the painter's translation. A ghost must skip it,
    // because its segment may be off the canvas while the translated repeat is on it.
    if (!ghost) {
        const PlotKey& a = p.key(s);
        const PlotKey& b = p.key(s + 1);
        const glm::vec2 p0 = unitsToPixels({a.time(), a.outValue()});
        const glm::vec2 p1 = unitsToPixels({b.time(), b.inValue()});
        const bool bezier = p.segment(s).isBezier();
        // For a linear segment the end points stand in for the control points, so one test serves
        // both kinds.
        const glm::vec2 c0 = bezier ? unitsToPixels(p.controlPoint(s, 0)) : p0;
        const glm::vec2 c1 = bezier ? unitsToPixels(p.controlPoint(s, 1)) : p1;
        if (allBeyondOneEdge({p0, c0, c1, p1}, canvasSize_->x, canvasSize_->y)) {
            return;
        }
    }
    if (p.segment(s).isBezier()) {
        drawBezierSegment(painter, i, s, width, color);
        if (active && !ghost) {
            // Selection shows as a white line of half the width inside the coloured one, so the
            // curve's colour stays visible at both edges.
            if (highlight) {
                drawBezierSegment(painter, i, s, style_->curveSelectedWidth() * 0.5f, Qt::white);
            }
            drawBezierHandles(painter, i, s);
        }
        return;
    }
    const PlotKey& a = p.key(s);
    const PlotKey& b = p.key(s + 1);
    const glm::vec2 p0 = unitsToPixels({a.time(), a.outValue()});
    const glm::vec2 p1 = unitsToPixels({b.time(), b.inValue()});
    const float length = std::sqrt((p0.x - p1.x) * (p0.x - p1.x) + (p0.y - p1.y) * (p0.y - p1.y));
    // Two keys on the same pixel give no direction to shorten the line along. The negated
    // comparison rejects a NaN length too.
    if (!(length > SmallestNormalFloat) || !std::isfinite(length)) {
        return;
    }
    // d is half the key size as a fraction of the line, and both ends are pulled in by it. With a
    // key size of 6 and a line of 60 pixels d is 0.05, so the line starts 3 pixels from the key's
    // centre.
    const float d = static_cast<float>(style_->keySize()) * 0.5f / length;
    const QPointF from = pixelPoint((1 - d) * p0 + d * p1);
    const QPointF to = pixelPoint((1 - d) * p1 + d * p0);
    painter.setPen(plainPen(color, width));
    painter.drawLine(from, to);
    if (highlight) {
        painter.setPen(plainPen(Qt::white, style_->curveSelectedWidth() * 0.5f));
        painter.drawLine(from, to);
    }
}

// The control points are converted to pixels first, so the flattening works on the curve as it
// appears on screen. Setting the pen is left to this method; the caller passes width and colour,
// which lets drawSegment call it again for the white highlight.
void PlotEdWidget::drawBezierSegment(QPainter& painter, size_t i, size_t s, float width, const QColor& color)
{
    const Plot& p = *plots_[i].plot;
    const PlotKey& a = p.key(s);
    const PlotKey& b = p.key(s + 1);
    const glm::vec2 p0 = unitsToPixels({a.time(), a.outValue()});
    const glm::vec2 c0 = unitsToPixels(p.controlPoint(s, 0));
    const glm::vec2 c1 = unitsToPixels(p.controlPoint(s, 1));
    const glm::vec2 p1 = unitsToPixels({b.time(), b.inValue()});
    BezierPolyline points;
    const uint32_t count = flattenBezier(p0, c0, c1, p1, points, 2.5f);
    // One polyline through the points, pieces of no length left out.
    QVarLengthArray<QPointF, 257> polyline;
    // The first point is taken without looking at count, so this relies on flattenBezier giving at
    // least one.
    polyline.append(pixelPoint(points[0]));
    for (uint32_t k = 1; k < count; ++k) {
        if (points[k] != points[k - 1]) {
            polyline.append(pixelPoint(points[k]));
        }
    }
    // All points fell together, so there is no line to draw.
    if (polyline.size() < 2) {
        return;
    }
    painter.setPen(plainPen(color, width));
    // Drawn in one stroke so that a translucent ghost colour does not build up where neighbouring
    // pieces overlap.
    painter.drawPolyline(polyline.constData(), static_cast<int>(polyline.size()));
}

// Each handle is tied to the key it shapes: control point 0 to the out value of key s, control
// point 1 to the in value of key s + 1. The brush is changed here, so the guard restores it for
// the segments that follow.
void PlotEdWidget::drawBezierHandles(QPainter& painter, size_t i, size_t s)
{
    const Plot& p = *plots_[i].plot;
    const QPointF p0 = pixelPoint(unitsToPixels({p.key(s).time(), p.key(s).outValue()}));
    const QPointF p1 = pixelPoint(unitsToPixels({p.key(s + 1).time(), p.key(s + 1).inValue()}));
    const QPointF c0 = pixelPoint(unitsToPixels(p.controlPoint(s, 0)));
    const QPointF c1 = pixelPoint(unitsToPixels(p.controlPoint(s, 1)));
    QtExt::PainterStateGuard guard(&painter);
    const QColor color = style_->curveHandleColor();
    painter.setPen(plainPen(color, style_->curveHandleWidth(), Qt::DotLine));
    painter.drawLine(p0, c0);
    painter.drawLine(p1, c1);
    painter.setPen(plainPen(color, style_->curveHandleWidth()));
    const qreal r = style_->curveHandleSize();
    // The chosen handle is filled white, as a selected key is.
    const bool active = activePlotIndex() == i;
    const QPointF points[2] = {c0, c1};
    // The loop index is the segment side in both places: side 0 is c0 and handleOf(s, 0), side 1
    // is c1 and handleOf(s, 1).
    for (int side = 0; side < 2; ++side) {
        painter.setBrush(active && isKeySelected(PlotKeyRef::handleOf(s, side)) ? QColor(Qt::white) : color);
        painter.drawEllipse(points[side], r, r);
    }
}

void PlotEdWidget::drawKeys(QPainter& painter, size_t i)
{
    const Plot& p = *plots_[i].plot;
    for (size_t k = 0; k < p.numKeys(); ++k) {
        drawKey(painter, i, k);
    }
}

// The key type picks the mark: two triangles for a broken key, a diamond for a corner key, a
// circle for the rest. The pen and brush are left changed; drawPlot restores them.
void PlotEdWidget::drawKey(QPainter& painter, size_t i, size_t k)
{
    const PlotEdEntry& entry = plots_[i];
    const PlotKey& key = entry.plot->key(k);
    const bool active = activePlotIndex() == i;
    const QColor color = active ? entry.color : fadeColor(entry.color);
    const qreal m = style_->keySize();
    // A diamond reaching 1.4 times the key size from its centre has sides of about twice the key
    // size, which matches the diameter of the circle.
    const qreal d = 1.4 * m;
    const QPen pen = plainPen(color, 1);
    painter.setPen(pen);
    // isKeySelected speaks for the active curve, so keys of other curves with the same index must
    // not turn white.
    auto fill = [&](PlotKeySide side) { painter.setBrush(active && isKeySelected({k, side}) ? QColor(Qt::white) : color); };
    const float keyX = unitsToPixelsX(key.time());
    // Both values are tested because one side of a broken key can be in view while the other is
    // far off.
    if (allBeyondOneEdge({{keyX, unitsToPixelsY(key.inValue())}, {keyX, unitsToPixelsY(key.outValue())}}, canvasSize_->x, canvasSize_->y)) {
        return;
    }
    const double x = clampPixel(keyX);
    // The in triangle points left and the out triangle right, joined by a dotted line at the key's
    // time. Each is filled for its own side, so the selection of one side can be seen.
    if (key.type() == PlotKeyBroken::TypeCode) {
        const double yIn = clampPixel(unitsToPixelsY(key.inValue()));
        const double yOut = clampPixel(unitsToPixelsY(key.outValue()));
        QPen dotted = pen;
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.drawLine(QPointF(x, yIn), QPointF(x, yOut));
        // Back to the solid pen, or the triangles would get dotted outlines.
        painter.setPen(pen);
        fill(PlotKeySide::In);
        const QPointF in[3] = {{x, yIn - d}, {x - d, yIn}, {x, yIn + d}};
        painter.drawPolygon(in, 3);
        fill(PlotKeySide::Out);
        const QPointF out[3] = {{x, yOut - d}, {x, yOut + d}, {x + d, yOut}};
        painter.drawPolygon(out, 3);
        return;
    }
    const double y = clampPixel(unitsToPixelsY(key.inValue()));
    fill(PlotKeySide::Whole);
    if (key.type() == PlotKeyCorner::TypeCode) {
        const QPointF diamond[4] = {{x, y - d}, {x - d, y}, {x, y + d}, {x + d, y}};
        painter.drawPolygon(diamond, 4);
    } else {
        painter.drawEllipse(QPointF(x, y), m, m);
    }
}

void PlotEdWidget::drawSelectionRect(QPainter& painter)
{
    QtExt::PainterStateGuard guard(&painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // normalized() makes width and height positive whichever way the corners lie, so left and top
    // are the smaller coordinates.
    const QRectF r = unitsToPixelsRect(*selection_->rect).normalized();
    const QRectF rect(pixelPoint({static_cast<float>(r.left()), static_cast<float>(r.top())}),
                      pixelPoint({static_cast<float>(r.right()), static_cast<float>(r.bottom())}));
    // The solid line goes under the dashed one on the same rectangle, so the gaps show the second
    // colour and the frame stands out on light and dark ground.
    painter.setPen(plainPen(style_->selectionRectBackColor(), style_->selectionRectLineWidth()));
    painter.drawRect(rect);
    painter.setPen(plainPen(style_->selectionRectFrontColor(), style_->selectionRectLineWidth(), Qt::DashLine));
    painter.drawRect(rect);
}

// Draws nothing unless the state machine exists and is in KeyPaste. Position, duration and mode
// are read from that state at each paint, so a change there needs just a repaint to show.
void PlotEdWidget::drawPasteOverlay(QPainter& painter)
{
    const auto* paste = machine_ ? machine_->currentAs<PlotEdStates::KeyPaste>() : nullptr;
    if (!paste) {
        return;
    }
    const float W = canvasSize_->x;
    const float H = canvasSize_->y;
    QtExt::PainterStateGuard guard(&painter);
    const bool replace = paste->isReplaceMode();
    const QColor mode = replace ? QColor(255, 80, 80, 255) : QColor(80, 200, 255, 255);
    const QColor fill = withAlpha(mode, 32);
    const double x = std::round(clampPixel(unitsToPixelsX(paste->position())));
    painter.setPen(plainPen(mode, 2));
    painter.drawLine(QPointF(x, 0), QPointF(x, H));
    const float d = paste->duration();
    // A duration of zero leaves just the position line, as there is no range to mark.
    if (d > 0.0f) {
        const double x2 = clampPixel(unitsToPixelsX(paste->position() + d));
        painter.setPen(plainPen(withAlpha(mode, 128), 1, Qt::DashLine));
        painter.drawLine(QPointF(x2, 0), QPointF(x2, H));
        // The range is filled from the rounded start line to the end line, in the mode's colour at
        // low alpha so that the curves beneath stay visible.
        painter.fillRect(QRectF(QPointF(x, 0), QPointF(x2, H)).normalized(), fill);
    }
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(plainPen(Qt::white, 1));
    const QString text = tr("Paste Mode: %1 (hold Shift for Replace)").arg(replace ? QStringLiteral("REPLACE") : QStringLiteral("INSERT"));
    painter.drawText(QRectF(0, 10, W, 20), Qt::AlignCenter, text);
}

void PlotEdWidget::drawPlotNames(QPainter& painter)
{
    QtExt::PainterStateGuard guard(&painter);
    painter.setBrush(Qt::NoBrush);
    const float W = canvasSize_->x;
    for (size_t i = 0; i < plots_.size(); ++i) {
        const PlotEdEntry& entry = plots_[i];
        const bool active = activePlotIndex() == i;
        const QFont& font = active ? activeNameFont_ : nameFont_;
        const QString text = active ? QStringLiteral("> ") + entry.name : entry.name;
        painter.setFont(font);
        painter.setPen(plainPen(active ? entry.color : fadeColor(entry.color), 1));
        // The width is measured with the font and prefix the name is drawn with, so that names end
        // 30 pixels from the right edge whether active or not. Baselines are 20 pixels apart:
        // curve 0 at 30, curve 2 at 70.
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QPointF(W - 30 - advance, static_cast<qreal>(i) * 20 + 30), text);
    }
}

// Paints one column per pixel with the colour the three curves give at that time. It needs
// canvasSize_, so it stays empty until that is set, which paintCanvas does.
void PlotEdWidget::paintColorStrip(QPainter& painter)
{
    // The strip shows three curves as red, green and blue; with any other count it stays empty.
    if (plots_.size() != 3 || !canvasSize_) {
        return;
    }
    const int width = painter.viewport().width();
    const int h = painter.viewport().height();
    const float W = canvasSize_->x;
    const Plot& r = *plots_[0].plot;
    const Plot& g = *plots_[1].plot;
    const Plot& b = *plots_[2].plot;
    auto inRange = [](float v) { return v >= 0.0f && v <= 1.0f; };
    for (int c = 0; c < width; ++c) {
        // Uses the canvas width rather than the strip's, so a column has the same time as the
        // canvas column with that x. With W = 800 and a view 10 wide centred on 5, column 200 is
        // at (200 - 400) * 10 / 800 + 5 = 2.5.
        const float t = (static_cast<float>(c) - W / 2) * viewSize_.x / W + viewPos_.x;
        const float vr = r.value(t);
        const float vg = g.value(t);
        const float vb = b.value(t);
        // A value outside 0..1, or NaN, has no colour. Such a column gets a red bar of half the
        // height, set in the middle of the 24-pixel band, which tells it apart from a curve colour
        // that is really red.
        if (inRange(vr) && inRange(vg) && inRange(vb)) {
            painter.fillRect(QRect(c, h - 24, 1, 24), QColor(static_cast<int>(vr * 255), static_cast<int>(vg * 255), static_cast<int>(vb * 255)));
        } else {
            painter.fillRect(QRect(c, h - 18, 1, 12), QColor(255, 0, 0));
        }
    }
}

// Works in two passes: first the bounds of all curves together, then the drawing, so that the
// curves share one scale. Null entries and curves with fewer than two keys are skipped in both.
// plots and colors must each hold count entries.
void drawPlotsPreview(QPainter& painter, QSize size, const Plot* const plots[], const QRgb colors[], size_t count)
{
    boost::optional<PlotRect> bounds;
    for (size_t i = 0; i < count; ++i) {
        if (plots[i] && plots[i]->numKeys() > 1) {
            // The bounds so far are passed in and replaced by the result, so they grow from curve
            // to curve.
            bounds = plots[i]->boundingRect(bounds);
        }
    }
    if (!bounds) {
        return;
    }
    PlotRect r = *bounds;
    if (!std::isfinite(r.minTime) || !std::isfinite(r.maxTime) || !std::isfinite(r.minValue) || !std::isfinite(r.maxValue)) {
        return;
    }
    if (!(r.maxTime - r.minTime > 0.0f)) {
        r.minTime -= 0.5f;
        r.maxTime += 0.5f;
    }
    // A flat curve has no height to divide by. A constant 0.3 gets the range -0.2 to 0.8 and so
    // runs through the middle.
    if (!(r.maxValue - r.minValue > 0.0f)) {
        r.minValue -= 0.5f;
        r.maxValue += 0.5f;
    }
    const double sx = size.width() / static_cast<double>(r.maxTime - r.minTime);
    const double sy = size.height() / static_cast<double>(r.maxValue - r.minValue);
    auto map = [&](float x, float y) { return QPointF((x - r.minTime) * sx, (y - r.minValue) * sy); };
    for (size_t i = 0; i < count; ++i) {
        const Plot* p = plots[i];
        if (!p || p->numKeys() < 2) {
            continue;
        }
        QtExt::PainterStateGuard guard(&painter);
        // map() gives y growing upward while the painter's y grows downward. With a height of 40,
        // a mapped y of 10 is painted at 30. The flip is combined with the caller's transform, and
        // the guard undoes it after each curve so that flips do not add up.
        QTransform flip;
        flip.translate(0, size.height());
        flip.scale(1, -1);
        painter.setTransform(flip, true);
        painter.setPen(QPen(QBrush(QColor::fromRgb(qRed(colors[i]), qGreen(colors[i]), qBlue(colors[i]))), 1));
        for (size_t s = 0; s < p->numSegments(); ++s) {
            const PlotKey& a = p->key(s);
            const PlotKey& b = p->key(s + 1);
            if (!p->segment(s).isBezier()) {
                painter.drawLine(map(a.time(), a.outValue()), map(b.time(), b.inValue()));
                continue;
            }
            QPointF previous;
            float f = 0.0f;
            // Eleven samples make ten lines. The integer ends the loop because adding 0.1f ten
            // times need not give exactly 1.
            for (int n = 0; n <= 10; ++n, f += 0.1f) {
                const QPointF q = map((1 - f) * a.time() + f * b.time(), p->segmentValue(s, f));
                // The first sample has no predecessor and just sets the start of the first line.
                if (n > 0) {
                    painter.drawLine(previous, q);
                }
                previous = q;
            }
        }
    }
}
