/*
 * Cuts the three frames once at construction and afterwards swaps which one is shown, from two
 * flags that the mouse methods keep. A press sets one flag, moves set the other, and the release
 * tells the caller whether to run the action, which no method here runs itself.
 */
#include "common/scheme/edit/graphics_button.h"

#include <QImage>

namespace Ple {

GraphicsButton::GraphicsButton(QGraphicsItem* parent, const QImage& strip, Action action)
    : QGraphicsPixmapItem(parent)
    , action_(std::move(action))
{
    const int frameWidth = strip.width() / 3;
    const int frameHeight = strip.height();
    normal_ = QPixmap::fromImage(strip.copy(0, 0, frameWidth, frameHeight));
    hover_ = QPixmap::fromImage(strip.copy(frameWidth, 0, frameWidth, frameHeight));
    pressedFrame_ = QPixmap::fromImage(strip.copy(2 * frameWidth, 0, frameWidth, frameHeight));
    setPixmap(normal_);
}

GraphicsButton::~GraphicsButton() = default;

void GraphicsButton::showFrame()
{
    // The pressed frame wins over the hover frame, so a hover change during a press leaves the
    // picture as it is.
    setPixmap(pressed_ ? pressedFrame_ : hovered_ ? hover_ : normal_);
}

bool GraphicsButton::mousePress(const QPointF& scenePoint)
{
    if (!isVisible() || !sceneBoundingRect().contains(scenePoint)) {
        return false;
    }
    pressed_ = true;
    showFrame();
    return true;
}

bool GraphicsButton::mouseMove(const QPointF& scenePoint)
{
    if (!isVisible()) {
        return false;
    }
    const bool inside = sceneBoundingRect().contains(scenePoint);
    // The pixmap is set again when the hover changes, not on each move.
    if (inside != hovered_) {
        hovered_ = inside;
        showFrame();
    }
    return hovered_;
}

bool GraphicsButton::mouseRelease()
{
    if (!pressed_) {
        return false;
    }
    if (!isVisible()) {
        // Hidden since the press: the press is over, and the button does not fire.
        pressed_ = false;
        showFrame();
        return false;
    }
    pressed_ = false;
    showFrame();
    return true;
}

} // namespace Ple

#include "moc_graphics_button.cpp"
