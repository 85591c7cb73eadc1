/*
 * Feeds a view's mouse, wheel and key events to an editor's state machine and converts between
 * view pixels and scene coordinates for it. handleEvent sends mouse positions through mapToScene
 * first, so the states work in scene units. The mappings, the grid step and snapping rest on the
 * scale, centre, size and y direction, read anew on each call from the provider or the layout, so
 * no copy here goes stale when the view moves. Calls that touch the view check that it is still
 * there, while the view state needs a living provider or layout.
 */
#include "preview/window/editors/base_ed.h"

#include "preview/window/layout2_wnd.h"

#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/accessible_events.h"

#include <QAccessible>
#include <QColor>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ple::Preview {

namespace {

// Snapping takes a coordinate within this fraction of a step from a grid line.
constexpr double SnapZone = 0.2;
// The finest grid step, in scene units.
constexpr float MinGridStep = 0.01f;
// A grid line is at least this many view pixels from the next.
constexpr float MinGridPixels = 20.0f;

// Gives -1 for buttons other than these three, which handleEvent takes as the sign to refuse the
// event before it builds a record.
int32_t pressType(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return EditorFsm::MouseLeftPress;
    case Qt::RightButton:
        return EditorFsm::MouseRightPress;
    case Qt::MiddleButton:
        return EditorFsm::MouseMiddlePress;
    default:
        return -1;
    }
}

// Must know the same buttons as pressType: a press passed on without its release would leave a
// state such as ViewMove waiting.
int32_t releaseType(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return EditorFsm::MouseLeftRelease;
    case Qt::RightButton:
        return EditorFsm::MouseRightRelease;
    case Qt::MiddleButton:
        return EditorFsm::MouseMiddleRelease;
    default:
        return -1;
    }
}

// Rounded half away from zero.
int roundedPixel(double v)
{
    return static_cast<int>(std::round(v));
}

} // namespace

BaseEd::BaseEd(QObject* parent, Layout2Wnd* layout)
    : QObject(parent)
    , layout_(layout)
{
}

// Leaves layout_ null: such an editor can be made dirty, but setDirty then asks nobody for a
// frame.
BaseEd::BaseEd(QObject* parent, ViewProvider* viewProvider)
    : QObject(parent)
    , viewProvider_(viewProvider)
{
}

void BaseEd::attach(QWidget* view, DoubleToolBar* toolBars)
{
    view_ = view;
    toolBars_ = toolBars;
    // Comes last because an editor's onAttach reaches for the tool bars through toolBars(), as
    // ViewEd's does.
    onAttach();
}

QWidget* BaseEd::view() const
{
    return view_.data();
}

void BaseEd::detach()
{
    // Comes first, while toolBars() still answers: ViewEd's onDetach returns early on a null
    // pointer and would leave its actions on the bars.
    onDetach();
    view_ = nullptr;
    toolBars_ = nullptr;
}

void BaseEd::setDirty(bool dirty)
{
    dirty_ = dirty;
    // The view goes before the layout: without it the layout may be gone too.
    if (dirty && layout_ && view_) {
        layout_->requestFrame();
    }
}

// Qt sends the second press of a double click as MouseButtonDblClick in place of a press. It is
// passed on as a plain press, so the machine still sees presses and releases in pairs.
bool BaseEd::handleEvent(QEvent* event)
{
    EditorFsm::BaseFsm* machine = fsm();
    if (!machine) {
        return false;
    }
    // Mouse positions may be fractional; they are rounded to a whole pixel before mapping, so 10.5
    // counts as pixel 11.
    const auto sceneOf = [this](const QPointF& viewPos) {
        return mapToScene(roundedPixel(viewPos.x()), roundedPixel(viewPos.y()));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        int32_t type = EditorFsm::MouseMove;
        if (event->type() == QEvent::MouseButtonRelease) {
            type = releaseType(mouse->button());
        } else if (event->type() != QEvent::MouseMove) {
            type = pressType(mouse->button());
        }
        if (type < 0) {
            return false;
        }
        const QPointF pos = sceneOf(mouse->position());
        // The record points at pos on this stack frame. A state that needs the point after the
        // call has to copy it, as ViewMove does with its press point.
        const EditorFsm::EventMouse record{&pos, mouse->modifiers().testFlag(Qt::ShiftModifier),
                                           mouse->modifiers().testFlag(Qt::ControlModifier), type};
        return machine->eventMouse(record);
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF pos = sceneOf(wheel->position());
        const EditorFsm::EventWheel record{&pos, wheel->modifiers().testFlag(Qt::ShiftModifier),
                                           wheel->modifiers().testFlag(Qt::ControlModifier), wheel->angleDelta().y()};
        return machine->eventWheel(record);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const EditorFsm::EventKey record{event->type() == QEvent::KeyPress ? EditorFsm::KeyPress : EditorFsm::KeyRelease,
                                         key->key()};
        return machine->eventKey(record);
    }
    default:
        return false;
    }
}

QString BaseEd::describe() const
{
    return {};
}

void BaseEd::tellDescription()
{
    if (view_) {
        QAccessibleEvent event(view_, QAccessible::DescriptionChanged);
        QtExt::sendAccessibleEvent(event);
    }
}

QSize BaseEd::viewportSize() const
{
    // The provider wins when it is set; otherwise the layout is followed without a check, so one
    // of the two must be non-null. The other view state getters choose the same way.
    return viewProvider_ ? viewProvider_->viewportSize() : layout_->viewportSize();
}

float BaseEd::viewScale() const
{
    return viewProvider_ ? viewProvider_->viewScale() : layout_->viewScale();
}

int BaseEd::viewWidth() const
{
    return viewportSize().width();
}

int BaseEd::viewHeight() const
{
    return viewportSize().height();
}

glm::vec2 BaseEd::viewCenter() const
{
    return viewProvider_ ? viewProvider_->viewCenter() : layout_->viewCenter();
}

bool BaseEd::flippedY() const
{
    return viewProvider_ ? viewProvider_->flippedY() : layout_->flippedY();
}

bool BaseEd::showGrid() const
{
    return viewProvider_ ? viewProvider_->showGrid() : layout_->showGrid();
}

bool BaseEd::snapToGrid() const
{
    return viewProvider_ ? viewProvider_->snapToGrid() : layout_->snapToGrid();
}

QRgb BaseEd::backgroundColor() const
{
    return viewProvider_ ? viewProvider_->backgroundColor() : layout_->backgroundColor();
}

bool BaseEd::isBackgroundLight() const
{
    const QColor c = QColor::fromRgb(backgroundColor());
    // The weights add up to 1, so the result runs from 0 to 1. Pure green gives 0.55 and counts as
    // light, pure red gives 0.3 and counts as dark. Alpha plays no part.
    const double light = 0.3 * c.redF() + 0.55 * c.greenF() + 0.15 * c.blueF();
    return static_cast<float>(light) > 0.4f;
}

float BaseEd::gridStep() const
{
    // The scale is scene units per view pixel. At scale 1, 20 pixels span 20 units, whose
    // logarithm 1.3 rounds up to 2: a step of 100. At 0.4 they span 8 units, giving a step of 10,
    // or 25 pixels. The scale must be above zero for the logarithm.
    const float step = std::pow(10.0f, std::ceil(std::log10(viewScale() * MinGridPixels)));
    return std::max(step, MinGridStep);
}

QPointF BaseEd::mapToScene(const QPoint& point) const
{
    return mapToScene(point.x(), point.y());
}

QPointF BaseEd::mapToScene(int x, int y) const
{
    const double s = viewScale();
    const glm::vec2 c = viewCenter();
    // With flippedY the scene's y grows down the screen like the pixels; without it y grows
    // upwards, so the pixel offset is negated.
    const float sign = flippedY() ? 1.0f : -1.0f;
    const float dx = static_cast<float>(x) - static_cast<float>(viewWidth()) * 0.5f;
    const float dy = (static_cast<float>(y) - static_cast<float>(viewHeight()) * 0.5f) * sign;
    // The offset from the view's middle is scaled, then added to the centre: in a view 800 wide at
    // scale 2 centred on 0, pixel 500 is 100 right of the middle and maps to 200.
    return {s * dx + c.x, s * dy + c.y};
}

QPointF BaseEd::mapFromScene(float x, float y) const
{
    return {mapXFromScene(x), mapYFromScene(y)};
}

QPointF BaseEd::mapFromScene(const QPointF& point) const
{
    return mapFromScene(static_cast<float>(point.x()), static_cast<float>(point.y()));
}

float BaseEd::mapXFromScene(float x) const
{
    return (x - viewCenter().x) / viewScale() + static_cast<float>(viewWidth()) * 0.5f;
}

float BaseEd::mapYFromScene(float y) const
{
    // The sign is its own inverse, so the same factor as in mapToScene undoes it. The two must
    // change together.
    const float sign = flippedY() ? 1.0f : -1.0f;
    return (y - viewCenter().y) * sign / viewScale() + static_cast<float>(viewHeight()) * 0.5f;
}

QRectF BaseEd::mapRectFromScene(const QRectF& rect) const
{
    // With y pointing up, the rectangle's larger y lands higher on the screen, so the mapped
    // height is negative.
    return QRectF(mapFromScene(rect.topLeft()), mapFromScene(rect.bottomRight()));
}

float BaseEd::lengthToScene(float pixels) const
{
    return pixels * viewScale();
}

float BaseEd::lengthFromScene(float length) const
{
    return length / viewScale();
}

bool BaseEd::isInsideView(const QPointF& scenePoint) const
{
    // QRectF::contains counts the edges as inside, so a point mapped exactly to x = viewWidth()
    // passes.
    return QRectF(0, 0, viewWidth(), viewHeight()).contains(mapFromScene(scenePoint));
}

bool BaseEd::isInsideView(const QPointF& a, const QPointF& b) const
{
    // Tests the two ends alone: a line that crosses the view with both ends outside gives false.
    return isInsideView(a) && isInsideView(b);
}

glm::vec2 BaseEd::snapPoint(const glm::vec2& point) const
{
    if (!showGrid() || !snapToGrid()) {
        return point;
    }
    const double step = gridStep();
    // floor keeps the remainder within 0 to 1 for negative values too. With a step of 100, 115
    // goes to 100, 185 to 200, -95 to -100, and 150 stays as it is.
    const auto snap = [step](float v) {
        const double q = v / step;
        const double f = std::floor(q);
        const double r = q - f;
        if (r < SnapZone) {
            return static_cast<float>(f * step);
        }
        if (r > 1.0 - SnapZone) {
            return static_cast<float>((f + 1.0) * step);
        }
        return v;
    };
    return {snap(point.x), snap(point.y)};
}

float BaseEd::snapX(float x) const
{
    // The axes snap independently, so the zero handed in for the other one has no effect on the
    // result.
    return snapPoint({x, 0.0f}).x;
}

float BaseEd::snapY(float y) const
{
    return snapPoint({0.0f, y}).y;
}

QRectF BaseEd::snapRect(const QRectF& rect) const
{
    // The new start of one axis: the edge that snapped, the one that moved less when both did.
    const auto snapAxis = [](double lo, double hi, double size, double snappedLo, double snappedHi) {
        const double shiftLo = std::abs(snappedLo - lo);
        const double shiftHi = std::abs(snappedHi - hi);
        const bool loSnapped = shiftLo > FLT_EPSILON;
        const bool hiSnapped = shiftHi > FLT_EPSILON;
        // With a step of 100, an extent from 115 to 190 could move by 15 or by 10. The upper edge
        // wins and the start becomes 200 - 75 = 125. On a tie the upper edge wins as well.
        if (loSnapped && (!hiSnapped || shiftLo < shiftHi)) {
            return snappedLo;
        }
        if (hiSnapped) {
            return snappedHi - size;
        }
        return lo;
    };
    const double left = snapAxis(rect.left(), rect.right(), rect.width(), snapX(static_cast<float>(rect.left())),
                                 snapX(static_cast<float>(rect.right())));
    const double top = snapAxis(rect.top(), rect.bottom(), rect.height(), snapY(static_cast<float>(rect.top())),
                                snapY(static_cast<float>(rect.bottom())));
    return QRectF(left, top, rect.width(), rect.height());
}

void BaseEd::setCursor(const QCursor& cursor)
{
    if (view_) {
        view_->setCursor(cursor);
    }
}

} // namespace Ple::Preview

#include "moc_base_ed.cpp"
