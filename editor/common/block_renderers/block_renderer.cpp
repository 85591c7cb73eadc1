/*
 * Paints a block's body into a pixmap and samples its outline, so that points and angles along it
 * come from interpolation. A render refreshes the content first, since that may change the size,
 * then builds outline and contour from the size, and last paints background, content and border.
 * Derived classes supply content through virtual hooks; a std::logic_error from updateContent or
 * paintContent is logged and the rest is still drawn. Colours, cell size and font come from a
 * style that is fetched again once deleted.
 */
#include "common/block_renderers/block_renderer.h"

#include "common/block_renderers/outline.h"
#include "common/block_renderers/settings_provider.h"
#include "common/block_renderers/style.h"
#include "common/logging/log.h"

#include "qt_ext/painter_state_guard.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Ple {

namespace {

// The family of the content font; start-up loads it from the resources where it has it.
const char* const ContentFontFamily = "Sarala";
// The picture's margin around the body, on every side.
constexpr int Margin = 3;
// The largest corner radius.
constexpr float MaxCornerRadius = 15.0f;

} // namespace

BlockRenderer::BlockRenderer(EnumShape shape, StyleInstance styleInstance)
    : styleInstance_(styleInstance)
    , shape_(shape)
{
    // Attaching here connects the change signal at once, so a style change is announced even if
    // nothing has asked for the style yet.
    attachStyle();
}

BlockRenderer::~BlockRenderer() = default;

boost::optional<QString> BlockRenderer::connectorLabel(const Plm::Connector& /*connector*/) const
{
    return boost::none;
}

QString BlockRenderer::helpText() const
{
    return {};
}

// Takes effect on the outline and picture only at the next render, while bodyRect follows
// immediately; a paint in between would lay out content for the new size inside the old outline.
void BlockRenderer::setSize(float cellsWide, float cellsHigh)
{
    cellsWide_ = cellsWide;
    cellsHigh_ = cellsHigh;
}

Br::Style* BlockRenderer::style() const
{
    // The QPointer turns null when the style is destroyed. The old connection went with that
    // object, so attaching again does not double the signal.
    if (!style_) {
        attachStyle();
    }
    return style_;
}

void BlockRenderer::attachStyle() const
{
    style_ = styleInstance_();
    font_ = QFont(QString::fromLatin1(ContentFontFamily), style_->contentFontSize(), -1, false);
    auto* self = const_cast<BlockRenderer*>(this);
    // Passing self as context drops the connection when the renderer is destroyed, which the
    // captured raw pointer relies on. The font is replaced before the signal goes out, so
    // receivers that render at once use the new size.
    connect(style_, &StaticStyle::stylePropertyChanged, self, [self] {
        self->font_ = QFont(QString::fromLatin1(ContentFontFamily), self->style()->contentFontSize(), -1, false);
        Q_EMIT self->stylePropertyChanged();
    });
}

QFont BlockRenderer::font() const
{
    // Called for its side effect: if the style was deleted, fetching it again also rebuilds font_.
    style();
    return font_;
}

QColor BlockRenderer::contentFontColor() const
{
    return style()->contentFontColor();
}

float BlockRenderer::cellWidth() const
{
    return style()->cellWidth();
}

float BlockRenderer::cellHeight() const
{
    return style()->cellHeight();
}

QRect BlockRenderer::bodyRect() const
{
    // Fractions of a pixel are cut off here but kept in buildOutline, so the outline can reach
    // just under a pixel beyond this rectangle.
    return QRect(Margin, Margin, static_cast<int>(cellWidth() * cellsWide_),
                 static_cast<int>(cellHeight() * cellsHigh_));
}

QBrush BlockRenderer::backgroundBrush() const
{
    // Reflection picks the colour and a reflection source picks the pattern, independently, so all
    // four combinations can occur.
    const bool reflected = provider_ && provider_->isReflected();
    const bool hasSource = provider_ && provider_->hasReflectionSource();
    return QBrush(reflected ? style()->reflectedColor() : style()->color(),
                  hasSource ? Qt::Dense5Pattern : Qt::SolidPattern);
}

QColor BlockRenderer::borderColor() const
{
    return provider_ && provider_->isReflected() ? style()->reflectedBorderColor() : style()->borderColor();
}

QPen BlockRenderer::borderPen() const
{
    // Dots mark a reflected block without overrides; with overrides it keeps the reflected colour
    // but gets a solid line.
    const bool dotted = provider_ && provider_->isReflected() && !provider_->hasOverrides();
    const int width = provider_ && provider_->isHighlighted() ? 2 : 1;
    return QPen(QBrush(borderColor(), Qt::SolidPattern), width, dotted ? Qt::DotLine : Qt::SolidLine, Qt::SquareCap,
                Qt::BevelJoin);
}

void BlockRenderer::refreshContent()
{
    try {
        updateContent();
    } catch (const std::logic_error& error) {
        LOG(WARNING) << "Block picture \"" << caption_.toStdString() << "\" keeps its content: " << error.what();
    }
}

void BlockRenderer::render()
{
    refreshContent();
    buildOutline();
    const QRect body = bodyRect();
    pixmap_ = QPixmap(body.width() + 2 * Margin, body.height() + 2 * Margin);
    // A new QPixmap has undefined contents, so it must be cleared for the margin and the area
    // outside the corners to be transparent.
    pixmap_.fill(QColor(255, 255, 255, 0));
    QPainter painter(&pixmap_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(Margin, Margin);
    paint(&painter);
}

void BlockRenderer::paint(QPainter* painter)
{
    paintBackground(painter);
    {
        QtExt::PainterStateGuard guard(painter);
        const QRect body = bodyRect();
        const int w = body.width();
        const int h = body.height();
        QSize content(w, h);
        switch (orientation_) {
        case 1:
            // For a 93 by 31 body the content is laid out as 31 by 93: its origin lands on the
            // top-right corner (93, 0), its x runs down and its y runs left.
            painter->rotate(90.0);
            painter->translate(0.0, -w);
            content = QSize(h, w);
            break;
        case 2:
            painter->rotate(180.0);
            painter->translate(-w, -h);
            break;
        case 3:
            painter->rotate(270.0);
            painter->translate(-h, 0.0);
            content = QSize(h, w);
            break;
        default:
            break;
        }
        try {
            paintContent(painter, content);
        } catch (const std::logic_error& error) {
            LOG(WARNING) << "Block picture \"" << caption_.toStdString()
                         << "\" drawn without content: " << error.what();
        }
    }
    // Comes after the guard's scope because the outline is in unturned body coordinates.
    paintBorder(painter);
}

void BlockRenderer::paintBackground(QPainter* painter)
{
    QtExt::PainterStateGuard guard(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(backgroundBrush());
    painter->drawPath(outline_);
}

void BlockRenderer::paintContent(QPainter* /*painter*/, const QSize& /*size*/) { }

void BlockRenderer::paintBorder(QPainter* painter)
{
    QtExt::PainterStateGuard guard(painter);
    const QPen pen = borderPen();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(outline_);
    // The outline is empty until the first render, so there may be no start point to mark.
    if (provider_ && provider_->isPinned() && outline_.elementCount() > 0) {
        painter->setBrush(QBrush(pen.color(), Qt::SolidPattern));
        const QPainterPath::Element start = outline_.elementAt(0);
        painter->drawEllipse(QPointF(start.x, start.y), 2.0, 2.0);
    }
}

void BlockRenderer::updateContent() { }

void BlockRenderer::buildOutline()
{
    const float w = cellWidth() * cellsWide_;
    const float h = cellHeight() * cellsHigh_;
    // A 93 by 31 body gives min(15.5, 15) = 15; a height of 20 gives 10, so two corners never
    // overlap on a side.
    const float r = std::min(0.5f * std::min(h, w), MaxCornerRadius);
    Br::Outline outline(shape_ == Tab ? QPointF(0, 0) : QPointF(r, 0));
    outline.lineTo(QPointF(w - r, 0));
    outline.quadTo(QPointF(w, 0), QPointF(w, r));
    outline.lineTo(QPointF(w, h - r));
    outline.quadTo(QPointF(w, h), QPointF(w - r, h));
    if (shape_ == Tab) {
        outline.lineTo(QPointF(0, h));
        outline.lineTo(QPointF(0, 0));
    } else {
        outline.lineTo(QPointF(r, h));
        outline.quadTo(QPointF(0, h), QPointF(0, h - r));
        outline.lineTo(QPointF(0, r));
        outline.quadTo(QPointF(0, 0), QPointF(r, 0));
    }
    outline_ = outline.path();
    sampleContour(outline, w, h, r);
}

void BlockRenderer::sampleContour(const Br::Outline& outline, float width, float height, float radius)
{
    const float length = outline.length();
    if (shape_ == Tab && length > 0.0f) {
        // From 0.7 r past the end of the straight top edge, down the right side, to the mirror
        // point on the lower corner.
        const float along = width - 0.3f * radius;
        // With width 93, height 31 and radius 15, along is 88.5, which is 10.5 past the top edge's
        // end at 78. Measured back from the outline's end, 31 of left side, 78 of bottom edge and
        // 10.5 of corner give 119.5, the same as along + height.
        contourStart_ = std::clamp(along / length, 0.0f, 1.0f);
        contourEnd_ = std::clamp((length - along - height) / length, 0.0f, 1.0f);
    } else {
        contourStart_ = 0.0f;
        contourEnd_ = 1.0f;
    }
    constexpr int Last = ContourSamples - 2;
    for (int i = 0; i <= Last; ++i) {
        const float t =
            std::clamp(contourStart_ + static_cast<float>(i) * (contourEnd_ - contourStart_) / Last, 0.0f, 1.0f);
        contourPoints_[i] = outline.pointAtLength(t * length);
        contourAngles_[i] = outline.angleAtLength(t * length);
    }
    // The spare sample lets a query at t = 1, which lands on index 99, read its right-hand
    // neighbour without a special case.
    contourPoints_[Last + 1] = contourPoints_[Last];
    contourAngles_[Last + 1] = contourAngles_[Last];
    contourLength_ = 0.0f;
    for (int i = 0; i < Last; ++i) {
        // Summed over straight chords between samples, so for a Tab it covers only the sampled
        // right-hand part.
        const QPointF d = contourPoints_[i + 1] - contourPoints_[i];
        contourLength_ += static_cast<float>(std::hypot(d.x(), d.y()));
    }
}

namespace {

// The sample index and the fraction past it of t on the contour.
std::pair<int, float> contourPosition(float t)
{
    constexpr int Last = BlockRenderer::ContourSamples - 2;
    // NaN fails the comparisons and starts the contour.
    const float clamped = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
    const float x = Last * clamped;
    // For example t = 0.5 gives x = 49.5, hence sample 49 and fraction 0.5.
    const int i = std::min(static_cast<int>(x), Last);
    return {i, x - std::floor(x)};
}

} // namespace

QPointF BlockRenderer::contourPoint(float t) const
{
    const auto [i, f] = contourPosition(t);
    return contourPoints_[i] + (contourPoints_[i + 1] - contourPoints_[i]) * f;
}

float BlockRenderer::contourAngle(float t) const
{
    const auto [i, f] = contourPosition(t);
    return interpolateAngle(contourAngles_[i], contourAngles_[i + 1], f);
}

float BlockRenderer::interpolateAngle(float a0, float a1, float f)
{
    // Lowering the larger angle by a full turn makes the pair neighbours: 10 and 350 become 10 and
    // -10, so f = 0.25 gives -5 instead of -95. The result is not brought back into 0 to 360.
    if (std::fabs(a1 - a0) > 180.0f) {
        (a0 > a1 ? a0 : a1) -= 360.0f;
    }
    return -(a0 + (a1 - a0) * f);
}

} // namespace Ple

#include "moc_block_renderer.cpp"
