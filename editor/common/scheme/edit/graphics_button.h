#pragma once

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPixmap>

#include <functional>

class QImage;

namespace Ple {

// An image button of a block's pop-up: a pixmap item showing the normal, hover or pressed frame
// of one strip of three equal frames side by side. Scheme items take no Qt mouse events: the
// pop-up hands it the view's events in scene coordinates. A release that follows a press on the
// button fires it wherever the cursor is; whoever handles the release runs the action once it has
// finished with the event.
class GraphicsButton : public QObject, public QGraphicsPixmapItem {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    GraphicsButton(QGraphicsItem* parent, const QImage& strip, Action action);
    ~GraphicsButton() override;

    // Takes the press when the button is visible and its scene bounding rectangle holds the point.
    bool mousePress(const QPointF& scenePoint);
    // Follows the hover of a visible button; true while the point is over it.
    bool mouseMove(const QPointF& scenePoint);
    // True when the visible button was pressed: it lets go and fires. A button hidden since its
    // press lets go without firing.
    bool mouseRelease();

    const Action& action() const { return action_; }
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    const QPixmap& normalPixmap() const { return normal_; }
    const QPixmap& hoverPixmap() const { return hover_; }
    const QPixmap& pressedPixmap() const { return pressedFrame_; }

private:
    void showFrame();

    QPixmap normal_;
    QPixmap hover_;
    QPixmap pressedFrame_;
    bool hovered_ = false;
    bool pressed_ = false;
    Action action_;
};

} // namespace Ple
