#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGui/qrgb.h>

#include <glm/vec2.hpp>

class QCursor;
class QEvent;
class QPainter;
class QPoint;
class QWidget;

namespace EditorFsm {
class BaseFsm;
}

namespace Ple {
class DoubleToolBar;
}

namespace Ple::Preview {

class Layout2Wnd;

// Base of the editors that work in the preview's view: the view and tool bars they are attached
// to, the view's events turned into their state machine's events, view to scene mapping, the
// grid step and snapping, and the busy and dirty flags the layout reads.
class BaseEd : public QObject {
    Q_OBJECT

public:
    // Where the view state comes from when the editor has no layout.
    class ViewProvider {
    public:
        virtual ~ViewProvider() = default;
        virtual QSize viewportSize() const = 0;
        virtual glm::vec2 viewCenter() const = 0;
        virtual float viewScale() const = 0;
        virtual bool flippedY() const = 0;
        virtual bool showGrid() const = 0;
        virtual bool snapToGrid() const = 0;
        virtual QRgb backgroundColor() const = 0;
    };

    BaseEd(QObject* parent, Layout2Wnd* layout);
    BaseEd(QObject* parent, ViewProvider* viewProvider);

    // Draws the editor's overlay in view pixels on a transparent image of the view's size.
    virtual void paint(QPainter* painter) = 0;
    virtual void onAttach() = 0;
    virtual void onDetach() = 0;
    virtual EditorFsm::BaseFsm* fsm() = 0;

    // Keeps the view and tool bars, then makes the editor's actions live.
    void attach(QWidget* view, DoubleToolBar* toolBars);
    // Takes the actions away, then forgets view and tool bars.
    void detach();

    Layout2Wnd* layout() const { return layout_; }
    QWidget* view() const;
    DoubleToolBar* toolBars() const { return toolBars_; }

    // True while the state machine is away from its resting state.
    bool isBusy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    // The overlay must be repainted; the layout clears it after painting. Made dirty while
    // attached to a layout's view, the editor asks for a frame that shows it.
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty);

    // Passes a view event to the state machine as its event; false for events it does not take.
    bool handleEvent(QEvent* event);

    // What the editor says of itself on the accessibility bus, a line of the view's description
    // while it is attached; none by default.
    virtual QString describe() const;
    // Tells the bus that the view's description changed to what describe() says now; nothing
    // while detached.
    void tellDescription();

    // The view state, from the provider when there is one, else from the layout.
    float viewScale() const;
    int viewWidth() const;
    int viewHeight() const;
    glm::vec2 viewCenter() const;
    bool flippedY() const;
    bool showGrid() const;
    bool snapToGrid() const;
    QRgb backgroundColor() const;
    bool isBackgroundLight() const;
    // The smallest power of ten that spans at least 20 view pixels, at least 0.01.
    float gridStep() const;

    QPointF mapToScene(const QPoint& point) const;
    QPointF mapToScene(int x, int y) const;
    QPointF mapFromScene(float x, float y) const;
    QPointF mapFromScene(const QPointF& point) const;
    float mapXFromScene(float x) const;
    float mapYFromScene(float y) const;
    // From the mapped top-left to the mapped bottom-right corner, not normalised.
    QRectF mapRectFromScene(const QRectF& rect) const;
    float lengthToScene(float pixels) const;
    float lengthFromScene(float length) const;
    bool isInsideView(const QPointF& scenePoint) const;
    bool isInsideView(const QPointF& a, const QPointF& b) const;

    // Onto a grid line within a fifth of a step, each axis alone, while grid and snapping are on.
    glm::vec2 snapPoint(const glm::vec2& point) const;
    float snapX(float x) const;
    float snapY(float y) const;
    // Moved (never resized) so that the edge that moves less lies on the grid, per axis.
    QRectF snapRect(const QRectF& rect) const;

    // Sets the view's cursor; nothing while detached.
    void setCursor(const QCursor& cursor);

private:
    QSize viewportSize() const;

    Layout2Wnd* layout_ = nullptr;
    ViewProvider* viewProvider_ = nullptr;
    // The view goes before its editors when the layout does.
    QPointer<QWidget> view_;
    DoubleToolBar* toolBars_ = nullptr;
    bool dirty_ = true;
    bool busy_ = false;
};

} // namespace Ple::Preview
