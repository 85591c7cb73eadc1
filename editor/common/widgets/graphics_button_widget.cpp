#include "common/widgets/graphics_button_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace Ple {

GraphicsButtonWidget::GraphicsButtonWidget(QWidget* parent, const QImage& strip)
    : QWidget(parent)
{
    const int frameWidth = strip.width() / 3;
    normalImage_ = strip.copy(0, 0, frameWidth, strip.height());
    hoverImage_ = strip.copy(frameWidth, 0, frameWidth, strip.height());
    pressedImage_ = strip.copy(2 * frameWidth, 0, frameWidth, strip.height());
    resize(frameWidth, strip.height());
    updateCurrentImage();
}

GraphicsButtonWidget::~GraphicsButtonWidget() = default;

QSize GraphicsButtonWidget::sizeHint() const
{
    return currentImage_ ? currentImage_->size() : QSize(0, 0);
}

QSize GraphicsButtonWidget::minimumSizeHint() const
{
    return sizeHint();
}

void GraphicsButtonWidget::updateCurrentImage()
{
    currentImage_ = pressed_ ? &pressedImage_ : hovered_ ? &hoverImage_ : &normalImage_;
    update();
}

void GraphicsButtonWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hovered_ = true;
    updateCurrentImage();
}

void GraphicsButtonWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    updateCurrentImage();
}

void GraphicsButtonWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    pressed_ = true;
    updateCurrentImage();
    event->accept();
}

void GraphicsButtonWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const bool wasPressed = pressed_;
    pressed_ = false;
    updateCurrentImage();
    event->accept();
    // Releasing off the button cancels the click.
    if (wasPressed && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void GraphicsButtonWidget::paintEvent(QPaintEvent*)
{
    if (currentImage_) {
        QPainter painter(this);
        painter.drawImage(0, 0, *currentImage_);
    }
}

} // namespace Ple
