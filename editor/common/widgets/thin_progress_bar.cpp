/*
 * Paints a fraction between 0 and 1 as a coloured strip that grows from the left edge over a
 * translucent black track. The setters store their value and request a repaint, and paintEvent
 * derives the strip from the current width.
 */
#include "common/widgets/thin_progress_bar.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Ple {

ThinProgressBar::ThinProgressBar(QWidget* parent)
    : QWidget(parent)
    , color_(QApplication::palette().color(QPalette::Highlight))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness_);
}

ThinProgressBar::~ThinProgressBar() = default;

void ThinProgressBar::setProgress(float progress)
{
    // std::clamp would hand NaN through, since its comparisons with NaN are false, so NaN is
    // replaced first.
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    update();
}

void ThinProgressBar::setThickness(int thickness)
{
    thickness_ = thickness;
    setFixedHeight(thickness_);
    update();
}

void ThinProgressBar::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize ThinProgressBar::sizeHint() const
{
    return QSize(100, thickness_);
}

QSize ThinProgressBar::minimumSizeHint() const
{
    return QSize(10, thickness_);
}

void ThinProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), QColor(0, 0, 0, 30));
    if (progress_ > 0.0f) {
        // The strip's width is cut to whole pixels: a 200-pixel bar at 0.25 fills 50.
        painter.fillRect(QRect(0, 0, static_cast<int>(static_cast<float>(width()) * progress_), height()), color_);
    }
}

} // namespace Ple

#include "moc_thin_progress_bar.cpp"
