/*
 * Lets the user pan and zoom the preview and draws the grid, axes and zoom label over it. The
 * state machine rests in Idle, which handles wheel and keys, and goes to ViewMove while the right
 * button drags. Changes are written to the layout, which holds the view state; the editor then
 * marks its overlay dirty, brings its tool bar actions in line and emits contentChanged. Painting
 * reads the view state back through the base class, so a change has to reach the layout before it
 * can show.
 */
#include "preview/window/editors/view_ed.h"

#include "preview/window/layout2_wnd.h"

#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/arrow_head.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QColorDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace Ple::Preview {

namespace ViewEdStates {

// The busy flag follows this state's lifetime: cleared on entry, set on leaving, so other states
// need not touch it. Both ends use context, which must therefore be set before a state is
// constructed, and the editor must outlive its states.
class Idle final : public EditorFsm::State<BaseState> {
public:
    Idle() { context->editor->setBusy(false); }
    ~Idle() override { context->editor->setBusy(true); }

    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventWheel(const EditorFsm::EventWheel& event) override
    {
        // The position is already in scene units, so it names the scene point that should stay
        // under the mouse.
        context->editor->zoomAt(*event.pos, event.delta);
        return true;
    }
    bool eventKey(const EditorFsm::EventKey& event) override
    {
        // Key releases are refused. The key event carries no modifiers, so they are asked from the
        // application at this moment.
        return event.action == EditorFsm::KeyPress
               && context->editor->viewKey(event.key, QGuiApplication::keyboardModifiers());
    }
};

// Right button held: the pressed scene point follows the mouse.
class ViewMove final : public EditorFsm::State<BaseState> {
public:
    // Copies the scene point, because the event's pointer is good only for the length of the call.
    explicit ViewMove(QPointF press)
        : press_(press)
    {
    }
    // Announces the finished pan whichever way the state ends. The moves themselves emit nothing,
    // so listeners hear of one change per drag.
    ~ViewMove() override { Q_EMIT context->editor->contentChanged(); }

    bool eventMouse(const EditorFsm::EventMouse& event) override
    {
        if (event.type == EditorFsm::MouseMove) {
            // Positions are mapped with the view as it stands now, so this is the whole remaining
            // error and nothing accumulates. If the press was at 100 and the mouse is now over
            // 130, the centre moves by -30 and 100 is under the mouse again.
            const glm::vec2 moved(static_cast<float>(event.pos->x() - press_.x()),
                                  static_cast<float>(event.pos->y() - press_.y()));
            context->editor->panBy(-moved);
            return true;
        }
        if (event.type == EditorFsm::MouseRightRelease) {
            // Told where the pan ended; one cut short by the editor's end tells nobody.
            context->editor->tellDescription();
            return transitTo<Idle>();
        }
        return false;
    }

private:
    QPointF press_;
};

// Defined below ViewMove because the transition needs the complete type. Other mouse events are
// reported as taken although they change nothing.
bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type == EditorFsm::MouseRightPress) {
        return transitTo<ViewMove>(*event.pos);
    }
    return true;
}

} // namespace ViewEdStates

namespace {

using Machine = EditorFsm::Fsm<ViewEdStates::BaseState, ViewEdStates::Idle, ViewEdStates::ViewMove>;

// Label boxes of the grid lines, in view pixels.
constexpr double LabelWidth = 50.0;
constexpr double LabelHeight = 15.0;
// Arrow heads of the axes.
constexpr float ArrowLength = 15.0f;
constexpr float ArrowWidth = 10.0f;
// The zoom label's box at the top-right corner.
constexpr int ZoomLabelWidth = 75;
constexpr int ZoomLabelHeight = 40;
constexpr int ColorSwatchSize = 24;

const char* const HelpText =
    "\t\t\t\t<h2>View</h2> \t\t\t\t<p><b>Right Mouse</b>: Pan view. \t\t\t\t<p><b>Mouse wheel</b>: "
    "Zoom view. \t\t\t\t<h2>Keys</h2> \t\t\t\t<p><b>+, -</b>: Zoom view. \t\t\t\t<p><b>Arrows</b>: "
    "Pan view (Shift: by half the view), when the active editor leaves them. \t\t\t\t"
    "<p><b>Ctrl + 0</b>: Back to the whole view: the origin in the middle at 100%. \t\t\t\t";

QPixmap swatch(QRgb color)
{
    QPixmap pixmap(ColorSwatchSize, ColorSwatchSize);
    pixmap.fill(QColor::fromRgba(color));
    return pixmap;
}

// Calls draw(index, coordinate) for the grid lines from `from` up to `to`. Each coordinate comes
// from its own integer index in double precision, so no sum drifts, and the cap ends the loop
// however far the view is panned or deep it is zoomed.
template <class Draw>
void forEachGridLine(double from, double to, double step, Draw draw)
{
    // Starts at or just before the range: from -960 with a step of 100 the first index is -10, at
    // -1000. Such a line lies off the view, but its label can still reach into it.
    const double first = std::floor(from / step);
    for (int k = 0; k < ViewEd::MaxGridLines; ++k) {
        const double index = first + k;
        const double v = index * step;
        // Written as a negated comparison so that a NaN coordinate ends the loop too.
        if (!(v < to)) {
            break;
        }
        draw(index, v);
    }
}

// Keeps a view coordinate of a line far off the view near it, so the painter gets sane numbers.
double nearView(double v, double extent)
{
    // In a view 800 wide, a line at -1000000 is moved to -800 and one at 5000 to 1600. Both stay
    // outside, so nothing that was off the view is pulled into it.
    return std::clamp(v, -extent, 2.0 * extent);
}

} // namespace

ViewEd::ViewEd(QObject* parent, Layout2Wnd* layout)
    : BaseEd(parent, layout)
    , gridFont_(QStringLiteral("Arial"), 10)
    , scaleFont_(QStringLiteral("Arial"), 12)
{
    PixmapCache& pixmaps = PixmapCache::instance();
    gridAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/view_ed_grid.png")), tr("Show grid"), this);
    gridAction_->setCheckable(true);
    // Uses triggered, not toggled: updateActions calls setChecked, which emits toggled and would
    // run the handler again.
    connect(gridAction_, &QAction::triggered, this, &ViewEd::onToolbarGrid);

    snapAction_ = new QAction(QIcon(pixmaps.get(":/editor/images/view_ed_snap.png")), tr("Snap to grid"), this);
    snapAction_->setCheckable(true);
    connect(snapAction_, &QAction::triggered, this, &ViewEd::onToolbarSnap);

    backColorAction_ = new QAction(tr("Background color"), this);
    connect(backColorAction_, &QAction::triggered, this, &ViewEd::onToolbarBackColor);

    view100Action_ = new QAction(QIcon(pixmaps.get(":/editor/images/view_ed_view100.png")), tr("100% view scale"), this);
    view100Action_->setCheckable(true);
    connect(view100Action_, &QAction::triggered, this, &ViewEd::onToolbarView100);

    helpAction_ = new QAction(QIcon(QStringLiteral(":/editor/images/toolbar_help.png")), tr("View Editor help"), this);
    helpAction_->setIconText(tr("View"));
    connect(helpAction_, &QAction::triggered, this,
            [this] { QtExt::tell(view(), QtExt::Gravity::Information, helpAction_->text(), tr(HelpText)); });

    stateMachine_ = std::make_unique<Machine>(ViewEdStates::BaseState{this, layout});
}

ViewEd::~ViewEd()
{
    // A pan cut short by the destruction tells nobody.
    blockSignals(true);
    // Done here, with signals already blocked and the editor still whole, because the states'
    // destructors set the busy flag and emit through the editor.
    stateMachine_.reset();
}

EditorFsm::BaseFsm* ViewEd::fsm()
{
    return stateMachine_.get();
}

void ViewEd::onAttach()
{
    // Without tool bars the editor still works by mouse and keys; its actions are just not shown.
    if (!toolBars()) {
        return;
    }
    QToolBar* left = toolBars()->leftToolBar();
    left->addAction(gridAction_);
    left->addAction(snapAction_);
    left->addAction(backColorAction_);
    left->addAction(view100Action_);
    QToolBar* right = toolBars()->rightToolBar();
    right->addAction(helpAction_);
    // The bar creates the button when the action is added, so it can be looked up only after
    // addAction.
    if (auto* button = qobject_cast<QToolButton*>(right->widgetForAction(helpAction_))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Heard as what it does, not as the editor's short name it shows.
        button->setAccessibleName(helpAction_->text());
    }
    // The layout's state may have changed while the editor was detached, so the actions are
    // brought in line on arrival.
    updateActions();
}

// Removing an action does not delete it. The editor owns them all and can put them on the bars
// again at the next attach.
void ViewEd::onDetach()
{
    if (!toolBars()) {
        return;
    }
    QToolBar* left = toolBars()->leftToolBar();
    left->removeAction(gridAction_);
    left->removeAction(snapAction_);
    left->removeAction(backColorAction_);
    left->removeAction(view100Action_);
    toolBars()->rightToolBar()->removeAction(helpAction_);
}

void ViewEd::updateActions()
{
    gridAction_->setChecked(showGrid());
    // Snapping has no effect while the grid is hidden, as snapPoint tests both. The button is
    // disabled then but goes on showing the stored setting.
    snapAction_->setEnabled(showGrid());
    snapAction_->setChecked(snapToGrid());
    backColorAction_->setIcon(QIcon(swatch(backgroundColor())));
    // FLT_MIN is far smaller than the gap between neighbouring floats at 1, so this amounts to
    // exact equality. It relies on zoomAt writing exactly 1 when it comes back to 100 %.
    view100Action_->setChecked(std::abs(viewScale() - 1.0f) < FLT_MIN);
}

QString ViewEd::zoomLabel(float scale)
{
    // A larger scale shows more scene, so the percentage is its inverse: 0.5 gives 200%, 3 gives
    // 33% with the fraction cut off. Scale 0 gives infinity, clamped to INT_MAX; NaN passes
    // through clamp and is caught below, since converting it to int is undefined.
    const double percent = std::clamp(100.0 / static_cast<double>(scale), 0.0, static_cast<double>(INT_MAX));
    return QString::asprintf("%d%%", std::isnan(percent) ? 0 : static_cast<int>(percent));
}

QString ViewEd::gridLabel(double x)
{
    // Six significant digits hide the float error of the step: twice 0.01f is slightly under 0.02
    // but still reads 0.02. A million reads 1e+06.
    return QString::asprintf("%g", x);
}

// Scales the view around scenePoint, which keeps its place on the screen. A negative delta takes
// the ZoomOut factor.
void ViewEd::zoomAt(const QPointF& scenePoint, int delta)
{
    Layout2Wnd* l = layout();
    const float s = l->viewScale();
    const glm::vec2 c = l->viewCenter();
    l->setViewScale(s * (delta < 0 ? ZoomOut : ZoomIn));
    // The layout keeps the scale within its bounds: the factor is what it took.
    const float scaled = l->viewScale();
    const float f = scaled / s;
    const glm::vec2 p(static_cast<float>(scenePoint.x()), static_cast<float>(scenePoint.y()));
    // The centre's distance from the point grows with the scale. With centre 0, point 100 and the
    // scale going from 1 to 2, it becomes -200 and the new centre is -100; the point is 100 pixels
    // right of the middle before and after. At a bound of the scale f is 1 and the centre stays.
    const glm::vec2 d = (c - p) * f;
    if (std::abs(scaled - 1.0f) < FLT_EPSILON) {
        // Back at 100 % (1.2 x 0.8333333 misses 1 by a rounding): exactly 1, scene pixels on
        // view pixels.
        l->setViewScale(1.0f);
        // Rounding down to whole scene units can shift the point under the mouse by up to a pixel.
        l->setViewCenter({std::floor(p.x + d.x), std::floor(p.y + d.y)});
    } else {
        l->setViewCenter(p + d);
    }
    setDirty(true);
    updateActions();
    Q_EMIT contentChanged();
    tellDescription();
}

// Takes an offset in scene units. It neither emits contentChanged nor tells the description, so
// the caller does both once the pan is over: ViewMove at its end, viewKey after the step.
void ViewEd::panBy(const glm::vec2& offset)
{
    layout()->setViewCenter(layout()->viewCenter() + offset);
    setDirty(true);
}

// Puts the centre back on the origin, unlike onToolbarView100, which stays where the user is
// looking.
void ViewEd::showWholeView()
{
    layout()->setViewScale(1.0f);
    layout()->setViewCenter({0.0f, 0.0f});
    setDirty(true);
    updateActions();
    Q_EMIT contentChanged();
    tellDescription();
}

// Returns false for keys and modifier combinations it does not use, and Idle hands that on, so
// handleEvent reports the key as not taken.
bool ViewEd::viewKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Zooming about the centre leaves it in place, because its distance to the fixed point is
    // zero; only the return to 100 % rounds it down.
    const QPointF middle(viewCenter().x, viewCenter().y);
    switch (key) {
    case Qt::Key_Plus:
    // Shift is not tested, so plus works whether or not the keyboard needs Shift for it, and the
    // equals key zooms in as well.
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        if (ctrl || alt) {
            return false;
        }
        zoomAt(middle, key == Qt::Key_Minus ? -1 : 1);
        return true;
    case Qt::Key_0:
        if (!ctrl || alt) {
            return false;
        }
        showWholeView();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (ctrl || alt) {
            return false;
        }
        const float share = modifiers.testFlag(Qt::ShiftModifier) ? ShiftArrowPanShare : ArrowPanShare;
        // Pixels times scale is the visible scene size: 1920 pixels at scale 2 show 3840 units,
        // and a share of one half moves the centre by 1920.
        const glm::vec2 step = glm::vec2(static_cast<float>(viewWidth()), static_cast<float>(viewHeight()))
                               * viewScale() * share;
        // Up is up on the screen, whichever way the scene's y points.
        const float up = mapYFromScene(1.0f) < mapYFromScene(0.0f) ? step.y : -step.y;
        // Moves the centre towards the arrow, so the content slides the other way. Down is the
        // negated up and needs no test of its own.
        panBy(key == Qt::Key_Left    ? glm::vec2(-step.x, 0.0f)
              : key == Qt::Key_Right ? glm::vec2(step.x, 0.0f)
              : key == Qt::Key_Up    ? glm::vec2(0.0f, up)
                                     : glm::vec2(0.0f, -up));
        Q_EMIT contentChanged();
        tellDescription();
        return true;
    }
    default:
        return false;
    }
}

QString ViewEd::describe() const
{
    const glm::vec2 c = viewCenter();
    // The three values go in with one call, so the percent sign that the zoom label brings is not
    // searched for place markers.
    return QStringLiteral("Zoom %1, centred at x %2, y %3")
        .arg(zoomLabel(viewScale()), QString::number(static_cast<double>(c.x), 'g', 6),
             QString::number(static_cast<double>(c.y), 'g', 6));
}

void ViewEd::applyBackgroundColor(QRgb color)
{
    layout()->setBackgroundColor(color);
    // The grid, axes and zoom label pick dark or light pens from the background, so a new colour
    // makes the overlay stale as well.
    setDirty(true);
    updateActions();
    Q_EMIT contentChanged();
}

void ViewEd::onToolbarGrid()
{
    // Flips the layout's value and ignores the action's own check mark, which updateActions then
    // sets to match.
    layout()->setShowGrid(!layout()->showGrid());
    setDirty(true);
    updateActions();
    Q_EMIT contentChanged();
}

void ViewEd::onToolbarSnap()
{
    // No setDirty here: paint does not read the snap setting, so the overlay looks the same.
    layout()->setSnapToGrid(!layout()->snapToGrid());
    updateActions();
    Q_EMIT contentChanged();
}

void ViewEd::onToolbarView100()
{
    Layout2Wnd* l = layout();
    if (l->viewScale() != 1.0f) {
        l->setViewScale(1.0f);
        const glm::vec2 c = l->viewCenter();
        // Keeps the centre, rounded down to whole scene units as in zoomAt's return to 100 %.
        l->setViewCenter({std::floor(c.x), std::floor(c.y)});
        setDirty(true);
        Q_EMIT contentChanged();
        tellDescription();
    }
    // Runs even when the scale was 1 already: the click has just unchecked the checkable action,
    // and this checks it again.
    updateActions();
}

void ViewEd::onToolbarBackColor()
{
    const QRgb original = layout()->backgroundColor();
    QColorDialog dialog(QColor::fromRgba(original));
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    // Declared after the dialog and so destroyed before it, which keeps the timeout handler from
    // reaching a dead dialog.
    QTimer debounce;
    debounce.setSingleShot(true);
    debounce.setInterval(ColorDebounceMs);
    connect(&debounce, &QTimer::timeout, this, [this, &dialog] { applyBackgroundColor(dialog.currentColor().rgba()); });
    // The overload without arguments restarts a running timer, so dragging through colours applies
    // one after ColorDebounceMs without a change, not one per step.
    connect(&dialog, &QColorDialog::currentColorChanged, &debounce, qOverload<>(&QTimer::start));
    if (dialog.exec() != QDialog::Accepted) {
        // Colours tried in the dialog may already be on the layout, so rejecting has to write the
        // old one back.
        applyBackgroundColor(original);
    } else if (debounce.isActive()) {
        // A timer still running means the last colour chosen was not applied yet. It is applied
        // here, since the timer dies with this function.
        debounce.stop();
        applyBackgroundColor(dialog.currentColor().rgba());
    }
}

void ViewEd::paint(QPainter* painter)
{
    // Hiding the grid hides the axes and the zoom label too.
    if (!showGrid()) {
        return;
    }
    paintGrid(painter);
    painter->setFont(scaleFont_);
    painter->setPen(QColor(isBackgroundLight() ? Qt::black : Qt::white));
    painter->drawText(QRect(viewWidth() - ZoomLabelWidth, 0, ZoomLabelWidth, ZoomLabelHeight),
                      Qt::AlignLeft | Qt::AlignBottom, zoomLabel(viewScale()));
}

void ViewEd::paintGrid(QPainter* painter)
{
    const double w = viewWidth();
    const double h = viewHeight();
    const double s = viewScale();
    const glm::vec2 c = viewCenter();
    const double g = gridStep();
    const double ySign = flippedY() ? 1.0 : -1.0;
    // These bounds are scene coordinates, with top the smaller y. When y points up, top is
    // therefore the lower edge of the screen; the range is the same either way, so only viewY
    // needs the sign.
    const double left = c.x - w * 0.5 * s;
    const double right = left + w * s;
    const double top = c.y - h * 0.5 * s;
    const double bottom = top + h * s;
    // View positions in double precision: a far pan keeps its lines where they belong.
    const auto viewX = [&](double x) { return (x - c.x) / s + w * 0.5; };
    const auto viewY = [&](double y) { return (y - c.y) * ySign / s + h * 0.5; };

    const bool light = isBackgroundLight();
    const QPen majorPen(light ? QColor(0, 0, 0, 64) : QColor(255, 255, 255, 92));
    const QPen minorPen(light ? QColor(64, 64, 64, 32) : QColor(200, 200, 200, 64));
    // Every tenth line is major; every even one but the axis carries its coordinate.
    const auto penOf = [&](double index) -> const QPen& { return std::fmod(index, 10.0) == 0.0 ? majorPen : minorPen; };
    // fmod keeps the sign of the index but still gives zero for multiples, so negative lines
    // follow the same pattern. With a step of 100, index 2 labels 200, and index 10 at 1000 is
    // both major and labelled.
    const auto isLabelled = [](double index) { return index != 0.0 && std::fmod(index, 2.0) == 0.0; };

    painter->save();
    painter->setFont(gridFont_);
    forEachGridLine(left, right, g, [&](double i, double x) {
        const double vx = viewX(x);
        if (!isLabelled(i)) {
            painter->setPen(penOf(i));
            painter->drawLine(QPointF(vx, 0.0), QPointF(vx, h));
            return;
        }
        const QString text = gridLabel(x);
        // The text takes the stronger pen even where its line is a minor one; the line's own pen
        // is set again before it is drawn.
        painter->setPen(majorPen);
        painter->drawText(QRectF(vx - LabelWidth / 2, 0.0, LabelWidth, LabelHeight), Qt::AlignHCenter | Qt::AlignTop, text);
        painter->drawText(QRectF(vx - LabelWidth / 2, h - LabelHeight, LabelWidth, LabelHeight),
                          Qt::AlignHCenter | Qt::AlignBottom, text);
        painter->setPen(penOf(i));
        // Stops a label's height short of both edges so that the line does not run through its two
        // texts.
        painter->drawLine(QPointF(vx, LabelHeight), QPointF(vx, h - LabelHeight));
    });
    forEachGridLine(top, bottom, g, [&](double j, double y) {
        const double vy = viewY(y);
        if (!isLabelled(j)) {
            painter->setPen(penOf(j));
            painter->drawLine(QPointF(0.0, vy), QPointF(w, vy));
            return;
        }
        const QString text = gridLabel(y);
        painter->setPen(majorPen);
        painter->drawText(QRectF(0.0, vy - LabelHeight / 2, LabelWidth, LabelHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->drawText(QRectF(w - LabelWidth, vy - LabelHeight / 2, LabelWidth, LabelHeight),
                          Qt::AlignRight | Qt::AlignVCenter, text);
        painter->setPen(penOf(j));
        // Leaves the width of a label free at both sides, for the same reason as the vertical
        // lines leave its height.
        painter->drawLine(QPointF(LabelWidth, vy), QPointF(w - LabelWidth, vy));
    });
    // Drawn after the grid, so the axes lie over the plain lines of index 0 at the same place.
    paintAxes(painter);
    painter->restore();
}

void ViewEd::paintAxes(QPainter* painter)
{
    const double w = viewWidth();
    const double h = viewHeight();
    const double s = viewScale();
    const glm::vec2 c = viewCenter();
    const double left = c.x - w * 0.5 * s;
    const double right = left + w * s;
    const double top = c.y - h * 0.5 * s;
    const double bottom = top + h * s;
    // Where scene x = 0 falls in the view, held within one view width of it on either side; vy0
    // does the same for y = 0.
    const double vx0 = nearView((0.0 - c.x) / s + w * 0.5, w);
    const double vy0 = nearView((0.0 - c.y) * (flippedY() ? 1.0 : -1.0) / s + h * 0.5, h);

    painter->save();
    QColor color = isBackgroundLight() ? Qt::black : Qt::white;
    color.setAlpha(128);
    painter->setPen(color);
    painter->setBrush(color);
    // The product is zero or negative when the visible range contains 0: -540 to 540 does, 100 to
    // 1180 does not. The line ends ArrowLength early to leave room for the head.
    if (top * bottom <= 0.0) {
        painter->drawLine(QPointF(0.0, vy0), QPointF(w - ArrowLength, vy0));
    }
    // Drawn without the range test: for an axis far off, nearView has kept the position outside
    // the view, and one just past the edge may still show part of its head.
    QtExt::drawArrowHead(painter, QPointF(w, vy0), QPointF(1.0, 0.0), ArrowLength, ArrowWidth);
    const bool onView = left * right <= 0.0;
    // The head marks the direction of growing y: the bottom edge when y points down, the top edge
    // otherwise. The line leaves its gap at that same end.
    if (flippedY()) {
        if (onView) {
            painter->drawLine(QPointF(vx0, 0.0), QPointF(vx0, h - ArrowLength));
        }
        QtExt::drawArrowHead(painter, QPointF(vx0, h), QPointF(0.0, 1.0), ArrowLength, ArrowWidth);
    } else {
        if (onView) {
            painter->drawLine(QPointF(vx0, ArrowLength), QPointF(vx0, h));
        }
        QtExt::drawArrowHead(painter, QPointF(vx0, 0.0), QPointF(0.0, -1.0), ArrowLength, ArrowWidth);
    }
    painter->restore();
}

} // namespace Ple::Preview

#include "moc_view_ed.cpp"
