/*
 * Joins the parts of the curve editor: it builds the tool bar, canvas and colour strip, keeps the
 * curves, selection and view, and turns Qt input into events for the state machine. Keys arrive in
 * event; paint and mouse events of the two child widgets arrive in eventFilter, and forwardMouse
 * converts pixels to curve units before the current state sees them. Edits end in a signal to the
 * embedder and a repaint. Code that replaces or removes a curve must also run afterPlotsReplaced,
 * which ends a running gesture and drops stale selection entries, and then updateToolbar.
 */
#include "curve_editor/plot_ed_widget.h"

#include "curve_editor/plot_ed_accessible.h"
#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_style.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"
#include "ui_key_edit.h"
#include "utils/curves/plot.h"
#include "utils/qt_ext/container_keys.h"
#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/qt_ext/tool_bar_keys.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr float FloatEpsilon = 1.1920929e-7f;

QString imagePath(const char* name)
{
    return QStringLiteral(":/plot_ed/images/") + QLatin1String(name);
}

// Halves away from zero, as the event translation and the cursor line round.
double roundPixel(double v)
{
    return std::round(v);
}

} // namespace

// The order matters: child widgets and actions come first, because updateToolbar uses them and the
// states reach them through this object. The state machine is built only after them.
PlotEdWidget::PlotEdWidget(QToolBar* externalToolBar)
    : QWidget(nullptr)
{
    style_ = new PlotEdStyle(this);
    installPlotEdAccessibility();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (externalToolBar) {
        // An external tool bar is filled with the actions but gets no parent and no place in the
        // layout, so it stays where its owner put it.
        toolBar_ = externalToolBar;
    } else {
        toolBar_ = new QToolBar(this);
        layout->addWidget(toolBar_);
    }
    canvas_ = new QWidget(this);
    // The canvas takes the keys, by Tab, a dock's key or a click; a screen reader hears its curves.
    canvas_->setObjectName(QStringLiteral("PlotEdCanvas"));
    canvas_->setFocusPolicy(Qt::StrongFocus);
    // Calling setFocus on the editor as a whole lands on the canvas, so an embedder needs no
    // access to the canvas itself.
    setFocusProxy(canvas_);
    // The canvas's keys only: those a tool-bar button leaves (Return, an arrow) move no key.
    QtExt::passOnChildKeys(*this);
    colorStrip_ = new QWidget(this);
    colorStrip_->setMinimumHeight(24);
    colorStrip_->setMaximumHeight(24);
    // The filter brings the paint, mouse and wheel events of both children to eventFilter. Mouse
    // tracking is needed because Qt otherwise sends moves only while a button is held, and
    // hovering would go unnoticed.
    for (QWidget* child : {canvas_, colorStrip_}) {
        child->installEventFilter(this);
        child->setAttribute(Qt::WA_MouseTracking);
    }
    // Stretch 1 against the strip's 0 gives the canvas all spare height, while the strip keeps its
    // fixed 24 pixels.
    layout->addWidget(canvas_, 1);
    layout->addWidget(colorStrip_);
    colorStrip_->setVisible(showColorGradient_);

    gridFont_ = QFont(QStringLiteral("Arial"), 10, QFont::Normal);
    nameFont_ = QFont(QStringLiteral("Arial"), 10, 700);
    activeNameFont_ = nameFont_;
    createActions();
    QtExt::reachToolBarByKeys(*toolBar_);
    updateToolbar();

    machine_ = std::make_unique<PlotEdStateMachine>(this);
    connect(style_, &PlotEdStyle::stylePropertyChanged, this, &PlotEdWidget::repaintViews);
}

// The unique_ptr clears its own pointer before it deletes the machine, so code that tests
// machine_, as afterPlotsReplaced does, finds null while the last state exits.
PlotEdWidget::~PlotEdWidget()
{
    // The current state's exit action may still reach the widget's members.
    machine_.reset();
}

void PlotEdWidget::createActions()
{
    // Slots hang on triggered and not on toggled: updateToolbar calls setChecked to mirror the
    // editor's state, which emits toggled but not triggered, so refreshing the buttons never runs
    // a slot. The widget is the parent, so the actions live as long as the editor even when they
    // sit in an external tool bar.
    auto make = [this](const QString& text, const char* icon, bool checkable, void (PlotEdWidget::*slot)()) {
        auto* action = new QAction(QIcon(imagePath(icon)), text, this);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    actGrid_ = make(tr("Show grid"), "plot_ed_grid.png", true, &PlotEdWidget::onToolbarGrid);
    actSnap_ = make(tr("Snap to grid"), "plot_ed_snap.png", true, &PlotEdWidget::onToolbarSnap);
    actAdjustView_ = make(tr("Adjust view to entire graph"), "plot_ed_adjust_view.png", false, &PlotEdWidget::onToolbarAdjustView);
    actLoopLeft_ = make(tr("Loop active graph left"), "plot_ed_loop_left.png", true, &PlotEdWidget::onToolbarPlotLoopLeft);
    actLoopLeft_->setToolTip(tr("Loop active graph left. <p>This will loop only active graph. If you have several graphs in the Editor, you need to loop them separately."));
    actLoopRight_ = make(tr("Loop active graph right"), "plot_ed_loop_right.png", true, &PlotEdWidget::onToolbarPlotLoopRight);
    actLoopRight_->setToolTip(tr("Loop active graph right. <p>This will loop only active graph. If you have several graphs in the Editor, you need to loop them separately."));
    actColorGradient_ = make(tr("Show color representation"), "plot_ed_color_gradient.png", true, &PlotEdWidget::onToolbarPlotColorGradient);
    actColorGradient_->setToolTip(tr("Show color representation. <p>The color representation works only when there are three graphs in the Editor. Each graph becomes a component in a color value (R, G and B).<p>Color representation assumes range of each component from 0 to 1. In the value is out of range, you will see narrow red line which means invalidity."));
    actKeySmooth_ = make(tr("Smooth keypoint"), "plot_ed_key_smooth.png", true, &PlotEdWidget::onToolbarKeySmooth);
    actKeySmooth_->setToolTip(tr("Smooth keypoint. <p>When Bezier segments on both sides, it makes in and out tangents aligned."));
    actKeyCorner_ = make(tr("Corner keypoint"), "plot_ed_key_corner.png", true, &PlotEdWidget::onToolbarKeyCorner);
    actKeyCorner_->setToolTip(tr("Corner keypoint. <p>In and out tangents are controlled separately."));
    actKeyBroken_ = make(tr("Broken keypoint"), "plot_ed_key_broken.png", true, &PlotEdWidget::onToolbarKeyBroken);
    actKeyBroken_->setToolTip(tr("Broken keypoint. <p>The keypoint is split. You can set different values for input and output segments.<p>Usually used to instantly change the value on a graph."));
    actSegLinear_ = make(tr("Linear segment"), "plot_ed_seg_linear.png", true, &PlotEdWidget::onToolbarSegLinear);
    actSegLinear_->setToolTip(tr("Linear segment. <p>A segment is a line."));
    actSegBezier_ = make(tr("Bezier segment"), "plot_ed_seg_bezier.png", true, &PlotEdWidget::onToolbarSegBezier);
    actSegBezier_->setToolTip(tr("Bezier segment. <p>A segment is a Bezier curve. You can control curveness and tangents by two handles."));
    actHelp_ = new QAction(QIcon(imagePath("toolbar_help.png")), tr("Graph Editor help"), this);
    // F1 on the canvas, as the button does.
    actHelp_->setShortcut(Qt::Key_F1);
    // This context lets the shortcut work only while the widget or one of its children has the
    // focus, and only for a widget that holds the action. Hence the addAction on the editor
    // itself, besides the one on the tool bar.
    actHelp_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actHelp_, &QAction::triggered, this,
            [this] { QtExt::tell(this, QtExt::Gravity::Information, actHelp_->text(), helpText()); });
    addAction(actHelp_);
    actSelectAll_ = new QAction(tr("Select All"), this);
    actSelectAll_->setShortcut(QKeySequence::SelectAll);
    actSelectAll_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actSelectAll_, &QAction::triggered, this, &PlotEdWidget::onActionSelectAll);
    addAction(actSelectAll_);

    toolBar_->addAction(actGrid_);
    toolBar_->addAction(actSnap_);
    toolBar_->addAction(actAdjustView_);
    toolBar_->addAction(actColorGradient_);
    // The separators are kept because updateToolbar hides each together with its group of buttons;
    // otherwise empty groups would leave a row of lines.
    separators_[0] = toolBar_->addSeparator();
    toolBar_->addAction(actLoopLeft_);
    toolBar_->addAction(actLoopRight_);
    separators_[1] = toolBar_->addSeparator();
    toolBar_->addAction(actKeySmooth_);
    toolBar_->addAction(actKeyCorner_);
    toolBar_->addAction(actKeyBroken_);
    separators_[2] = toolBar_->addSeparator();
    toolBar_->addAction(actSegLinear_);
    toolBar_->addAction(actSegBezier_);
    auto* spacer = new QWidget(toolBar_);
    // The expanding spacer takes the free room and pushes the help button to the far end of the
    // tool bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    toolBar_->addAction(actHelp_);
}

QString PlotEdWidget::helpText()
{
    // The adjacent literals join into one string, which is also the lookup key for translations:
    // changing a single word here makes existing translations of the whole text miss. Keep it in
    // step with the keys and buttons that the states handle.
    return tr("<h2>Graph Editor</h2>"
              "<p><b>Left Mouse:</b>\t\t\t\tSelect key/segment and start moving.</p>"
              "<p><b>Hold Ctrl while moving:</b>\t\t\t\tLock movement by X or Y axis.</p>"
              "<p><b>Ctrl + Left Mouse click:</b>\t\t\t\tAppend key/segment to selection (or remove from selection if already selected).</p>"
              "<p><b>Right Mouse:</b>\t\t\t\tPan view.</p>"
              "<p><b>Right Mouse while moving:</b>\t\t\t\tUndo movement.</p>"
              "<p><b>Mouse Wheel:</b>\t\t\t\tUniform Zoom view.</p>"
              "<p><b>Middle Mouse + Drag:</b>\t\t\t\tNon-uniform Zoom view.</p>"
              "<p><b>Shift + Left Mouse:</b>\t\t\t\tWhen clicked on a graph - create a key.</p>"
              "<p><b>Ctrl + Up/Down:</b>\t\t\t\tMake the previous/next graph active.</p>"
              "<p><b>Ctrl + Left/Right, Home, End:</b>\t\t\t\tSelect a key.</p>"
              "<p><b>Arrows:</b>\t\t\t\tMove the selected keys (Shift: by a grid step); pan the view when no key is selected.</p>"
              "<p><b>Insert / Delete:</b>\t\t\t\tAdd a key after the selected one / delete the selected keys.</p>"
              "<p><b>Return:</b>\t\t\t\tEdit the selected key's time and value.</p>"
              "<p><b>Plus / Minus:</b>\t\t\t\tZoom view.</p>"
              "<p><b>Ctrl + C / Ctrl + V:</b>\t\t\t\tCopy the selected keys / paste keys at the selected key: "
              "Ctrl + Left/Right, Home, End and Left/Right move them, Return places them (Shift: replacing), Escape "
              "cancels.</p>"
              "<p><b>F1:</b>\t\t\t\tThis help.</p>");
}

// ---- Curves

void PlotEdWidget::addPlot(std::shared_ptr<Plot> plot, const QString& name, const QColor& color)
{
    plots_.push_back(PlotEdEntry{std::move(plot), name, color});
    // A new curve becomes active only when none is. This covers the first curve and also the next
    // one added after removePlot took away the active one; otherwise the user's selection stays.
    if (!selection_) {
        setActivePlot(plots_.size() - 1);
        updateToolbar();
    }
    repaintViews();
    updateToolbar();
}

void PlotEdWidget::setPlot(size_t index, const boost::optional<std::shared_ptr<Plot>>& plot, const boost::optional<QString>& name,
                           const boost::optional<QColor>& color, bool resetSelection)
{
    // An index out of range throws std::out_of_range before anything changes. An empty optional
    // leaves its field as it was, so a caller can rename a curve without touching its data or
    // ending a gesture.
    PlotEdEntry& entry = plots_.at(index);
    if (plot) {
        entry.plot = *plot;
    }
    if (name) {
        entry.name = *name;
    }
    if (color) {
        entry.color = *color;
    }
    // Even without resetSelection the selection is not kept blindly: after a change of curve,
    // afterPlotsReplaced still drops entries that the new curve has no key or segment for.
    if (resetSelection && selection_ && selection_->plotIndex == index) {
        clearKeySelection();
    }
    if (plot) {
        afterPlotsReplaced();
    }
    repaintViews();
    updateToolbar();
}

std::shared_ptr<Plot> PlotEdWidget::plot(size_t index) const
{
    return plots_.at(index).plot;
}

void PlotEdWidget::clearPlots()
{
    plots_.clear();
    // Dropped before afterPlotsReplaced, which then finds no selection to prune.
    selection_.reset();
    hoverPoint_.reset();
    afterPlotsReplaced();
    updateToolbar();
    repaintViews();
}

void PlotEdWidget::removePlot(size_t index)
{
    // The index must name an existing curve. Curves behind it move down by one, so the stored
    // indices have to follow: with curve 3 active, removing curve 1 makes the active index 2,
    // while removing curve 3 itself leaves no active curve.
    plots_.erase(plots_.begin() + static_cast<std::ptrdiff_t>(index));
    if (selection_) {
        if (selection_->plotIndex == index) {
            selection_.reset();
        } else if (index < selection_->plotIndex) {
            --selection_->plotIndex;
        }
    }
    // An open key dialog follows its curve in the same way. If its own curve is the one removed,
    // editedKey notices that the stored pointer no longer matches.
    if (keyEditing_ && keyEditing_->plotIndex > index) {
        --keyEditing_->plotIndex;
    }
    afterPlotsReplaced();
    repaintViews();
    updateToolbar();
}

void PlotEdWidget::afterPlotsReplaced()
{
    // A gesture keeps indices and copies of the curve it started on; it must not outlive it.
    if (machine_) {
        // If a handler is running, for example one that holds a modal dialog open, the machine
        // puts the reset off until that handler returns. The selection is pruned at once in either
        // case.
        machine_->reset();
    }
    pruneSelectionToPlot();
}

void PlotEdWidget::pruneSelectionToPlot()
{
    if (!selection_) {
        return;
    }
    const Plot* p = activePlot();
    const size_t keys = p ? p->numKeys() : 0;
    auto& refs = selection_->keys;
    // Works from the current counts: when a curve with 3 keys takes the place of a longer one,
    // references to keys 0 to 2 stay and the rest go. Without a plot both counts are 0 and nothing
    // stays.
    refs.erase(std::remove_if(refs.begin(), refs.end(), [keys](const PlotKeyRef& r) { return r.key >= keys; }), refs.end());
    const size_t segments = p ? p->numSegments() : 0;
    auto& segs = selection_->segments;
    segs.erase(std::remove_if(segs.begin(), segs.end(), [segments](size_t s) { return s >= segments; }), segs.end());
    pruneSegmentSelection();
    if (!chosenHandle()) {
        selection_->handle.reset();
    }
}

Plot* PlotEdWidget::activePlot() const
{
    // The bounds check is needed because setActivePlot stores an index unchecked. A non-null
    // result also proves that selection_ is set, which updateToolbar relies on.
    if (!selection_ || selection_->plotIndex >= plots_.size()) {
        return nullptr;
    }
    return plots_[selection_->plotIndex].plot.get();
}

boost::optional<size_t> PlotEdWidget::activePlotIndex() const
{
    if (!selection_) {
        return boost::none;
    }
    return selection_->plotIndex;
}

void PlotEdWidget::setActivePlot(boost::optional<size_t> index)
{
    if (index) {
        // Builds a new selection, so the keys, segments, rubber band and handle chosen before are
        // gone, even when the index stays the same. Nothing is repainted or signalled here; that
        // is left to the caller.
        selection_ = PlotEdSelection{*index, {}, {}, boost::none, boost::none};
    } else {
        selection_.reset();
    }
}

void PlotEdWidget::setShowColorGradient(bool show)
{
    // Unlike the tool-bar slot, this emits no showColorGradientChanged, so an embedder can call it
    // from a handler of that signal without a loop. The flag is stored even when the gradient is
    // unavailable; only the strip and tool bar wait.
    if (showColorGradient_ == show) {
        return;
    }
    showColorGradient_ = show;
    if (isColorGradientAvailable()) {
        colorStrip_->setVisible(show);
        updateToolbar();
    }
}

// ---- View

glm::vec2 PlotEdWidget::pixelsToUnits(const glm::vec2& p) const
{
    const glm::vec2 size = canvasSize_.value_or(glm::vec2(1.0f, 1.0f));
    // The view's centre maps to the canvas's centre, and y is flipped because pixels count
    // downwards. With a canvas of 800 by 600, a view size of (2, 2) and a centre of (1, 0), pixel
    // (600, 150) gives x = 200 * 2 / 800 + 1 = 1.5 and y = 0 + 150 * 2 / 600 = 0.5. Before a
    // canvas size is known, a size of 1 by 1 avoids a division by zero.
    return {(p.x - size.x / 2) * viewSize_.x / size.x + viewPos_.x, viewPos_.y - (p.y - size.y / 2) * viewSize_.y / size.y};
}

glm::vec2 PlotEdWidget::unitsToPixels(const glm::vec2& u) const
{
    return {unitsToPixelsX(u.x), unitsToPixelsY(u.y)};
}

QPoint PlotEdWidget::unitsToPixelsInt(const glm::vec2& units) const
{
    const glm::vec2 p = unitsToPixels(units);
    return QPointF(p.x, p.y).toPoint();
}

float PlotEdWidget::unitsToPixelsX(float x) const
{
    const float w = canvasSize_ ? canvasSize_->x : 1.0f;
    // The inverse of pixelsToUnits, so the two must change together: with the numbers there, x =
    // 1.5 gives 0.5 * 800 / 2 + 400 = 600.
    return (x - viewPos_.x) * w / viewSize_.x + w / 2;
}

float PlotEdWidget::unitsToPixelsY(float y) const
{
    const float h = canvasSize_ ? canvasSize_->y : 1.0f;
    return h / 2 - (y - viewPos_.y) * h / viewSize_.y;
}

QRectF PlotEdWidget::unitsToPixelsRect(const QRectF& rect) const
{
    // The corners are converted one by one and the result is not normalised. As y is flipped, a
    // rectangle whose top is less than its bottom in units gets a negative height in pixels.
    const glm::vec2 a = unitsToPixels(glm::vec2(rect.left(), rect.top()));
    const glm::vec2 b = unitsToPixels(glm::vec2(rect.right(), rect.bottom()));
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

glm::vec2 PlotEdWidget::unitsToPixelsScale(const glm::vec2& d) const
{
    return d * pixelScale();
}

glm::vec2 PlotEdWidget::pixelScale() const
{
    const glm::vec2 size = canvasSize_.value_or(glm::vec2(1.0f, 1.0f));
    // For distances and not positions: there is no offset by the view's centre and no flip of y,
    // so a positive height stays positive.
    return size / viewSize_;
}

bool PlotEdWidget::isInView(const glm::vec2& a, const glm::vec2& b) const
{
    // With no canvas size the area is empty and contains no point, so the answer is false. Both
    // points have to be inside; a line that crosses the view between two outside points does not
    // count.
    const glm::vec2 size = canvasSize_.value_or(glm::vec2(0.0f, 0.0f));
    const QRectF area(0, 0, size.x, size.y);
    const glm::vec2 pa = unitsToPixels(a);
    const glm::vec2 pb = unitsToPixels(b);
    return area.contains(QPointF(pa.x, pa.y)) && area.contains(QPointF(pb.x, pb.y));
}

void PlotEdWidget::fitView(boost::optional<size_t> plotIndex)
{
    boost::optional<PlotRect> rect;
    for (size_t i = 0; i < plots_.size(); ++i) {
        if (!plotIndex || *plotIndex == i) {
            // Each call receives the rectangle gathered so far, so that the result can cover
            // several curves. It stays unset when there is no curve or the index matches none, and
            // the unit square below is used.
            rect = plots_[i].plot->boundingRect(rect);
        }
    }
    PlotRect r = rect.value_or(PlotRect{0.0f, 0.0f, 1.0f, 1.0f});
    if (r.maxTime - r.minTime < FloatEpsilon) {
        r.minTime = 0.0f;
        r.maxTime = 1.0f;
    }
    if (r.maxValue - r.minValue < FloatEpsilon) {
        r.minValue = 0.0f;
        r.maxValue = 1.0f;
    }
    viewPos_ = {(r.minTime + r.maxTime) / 2, (r.minValue + r.maxValue) / 2};
    // Ten percent more than the range, so five percent of margin on each side: times from 0 to 2
    // give a centre of 1 and a width of 2.2. The sizes must stay above zero because the pixel
    // conversions divide by them.
    viewSize_ = {(r.maxTime - r.minTime) * 1.1f, (r.maxValue - r.minValue) * 1.1f};
}

glm::vec2 PlotEdWidget::gridStep() const
{
    const glm::vec2 size = canvasSize_.value_or(glm::vec2(1.0f, 1.0f));
    auto step = [](float view, float pixels) {
        // The smallest power of ten that spans at least 15 pixels, and never below 0.01. A view
        // 1.1 units wide on 600 pixels gives 1.1 * 15 / 600 = 0.0275, which rounds up to 0.1, or
        // about 55 pixels per step.
        return std::max(0.01f, std::pow(10.0f, std::ceil(std::log10(view * 15.0f / pixels))));
    };
    return {step(viewSize_.x, size.x), step(viewSize_.y, size.y)};
}

glm::vec2 PlotEdWidget::snapToGrid(const glm::vec2& p) const
{
    if (!showGrid_ || !snapToGrid_) {
        return p;
    }
    const glm::vec2 step = gridStep();
    glm::vec2 result = p;
    // Each axis snaps by itself and only within a fifth of a step from a grid line, so points
    // between lines stay reachable. With a step of 0.1, 0.213 becomes 0.2, 0.29 becomes 0.3 and
    // 0.25 stays. As floor rounds downwards, negative values behave alike: -0.213 becomes -0.2.
    for (int axis = 0; axis < 2; ++axis) {
        const float q = p[axis] / step[axis];
        const float f = std::floor(q);
        if (q - f < 0.2f) {
            result[axis] = f * step[axis];
        } else if (q - f > 0.8f) {
            result[axis] = (f + 1) * step[axis];
        }
    }
    return result;
}

// ---- Markers and notifications

void PlotEdWidget::setHoverPoint(const boost::optional<glm::vec2>& point)
{
    // Mouse moves can report the same point again and again; the test spares a repaint for each.
    if (hoverPoint_ == point) {
        return;
    }
    hoverPoint_ = point;
    repaintViews();
}

void PlotEdWidget::setColorKeyCursor(const boost::optional<float>& time)
{
    colorKeyCursor_ = time;
    repaintViews();
}

void PlotEdWidget::setCanvasToolTip(const QString& text)
{
    canvas_->setToolTip(text);
}

void PlotEdWidget::setCanvasCursor(const QCursor& cursor)
{
    canvas_->setCursor(cursor);
}

void PlotEdWidget::repaintViews()
{
    canvas_->update();
    colorStrip_->update();
}

void PlotEdWidget::notifyActivePlotEdited()
{
    if (selection_) {
        Q_EMIT plotEdited(selection_->plotIndex);
    }
    repaintViews();
}

void PlotEdWidget::notifyAllPlotsEdited()
{
    // One signal per curve, whereas notifyAllPlotsEditedBatched emits a single signal for all
    // curves and notifyAllPlotsPreviewChanged uses a signal of its own. An embedder has to connect
    // to each kind it wants to hear of.
    for (size_t i = 0; i < plots_.size(); ++i) {
        Q_EMIT plotEdited(i);
    }
    repaintViews();
}

void PlotEdWidget::notifyAllPlotsEditedBatched()
{
    Q_EMIT allPlotsEditedBatched();
    repaintViews();
}

void PlotEdWidget::notifyAllPlotsPreviewChanged()
{
    Q_EMIT allPlotsPreviewChanged();
    repaintViews();
}

void PlotEdWidget::notifyViewChanged()
{
    Q_EMIT viewChanged();
}

void PlotEdWidget::updateToolbar()
{
    // Sets each button from the editor's state and never the reverse, so it may be called as often
    // as needed. Call it after a change of the selection, the curves or a flag; a button's own
    // click toggles its check mark, and this puts the true state back.
    actGrid_->setChecked(showGrid_);
    actSnap_->setChecked(snapToGrid_);
    actSnap_->setEnabled(showGrid_);
    actColorGradient_->setVisible(isColorGradientAvailable());
    actColorGradient_->setChecked(showColorGradient_);

    const Plot* p = activePlot();
    actLoopLeft_->setVisible(p != nullptr);
    actLoopRight_->setVisible(p != nullptr);
    separators_[0]->setVisible(p != nullptr);
    const bool anyKey = p && !selection_->keys.empty();
    const bool anySegment = p && !selection_->segments.empty();
    for (QAction* a : {actKeySmooth_, actKeyCorner_, actKeyBroken_, separators_[1]}) {
        a->setVisible(anyKey);
    }
    for (QAction* a : {actSegLinear_, actSegBezier_, separators_[2]}) {
        a->setVisible(anySegment);
    }
    if (!p) {
        return;
    }
    actLoopLeft_->setChecked(p->loopedBack());
    actLoopRight_->setChecked(p->loopedFront());

    // The type shared by every selected entry, or -1 when they differ.
    int keyType = -1;
    // The first entry sets the type and a differing one turns it into -1, which then sticks: types
    // A, B, B give A, -1, -1. A key index beyond the curve also counts as -1. With a mixed
    // selection no type button is checked.
    for (size_t i = 0; i < selection_->keys.size(); ++i) {
        const size_t k = selection_->keys[i].key;
        const int t = k < p->numKeys() ? p->key(k).type() : -1;
        keyType = i == 0 || t == keyType ? t : -1;
    }
    actKeySmooth_->setChecked(keyType == PlotKeySmooth::TypeCode);
    actKeyCorner_->setChecked(keyType == PlotKeyCorner::TypeCode);
    actKeyBroken_->setChecked(keyType == PlotKeyBroken::TypeCode);

    int segType = -1;
    for (size_t i = 0; i < selection_->segments.size(); ++i) {
        const size_t s = selection_->segments[i];
        const int t = s < p->numSegments() ? p->segment(s).type : -1;
        segType = i == 0 || t == segType ? t : -1;
    }
    actSegLinear_->setChecked(!selection_->segments.empty() && segType == PlotSegment::Linear);
    actSegBezier_->setChecked(segType == PlotSegment::Bezier);
}

QColor PlotEdWidget::fadeColor(const QColor& color) const
{
    const float f = style_->plotFadeValue();
    const QColor fade = style_->plotFadeColor();
    // A linear mix in which f is the share of the fade colour, cut to a whole number: fade 128 and
    // colour 255 at f = 0.5 give 191.5, stored as 191. The result is opaque, since the alpha of
    // both inputs is dropped.
    auto mix = [f](int a, int b) { return static_cast<int>(static_cast<float>(a) * f + static_cast<float>(b) * (1.0f - f)); };
    return QColor(mix(fade.red(), color.red()), mix(fade.green(), color.green()), mix(fade.blue(), color.blue()));
}

// ---- Slots

void PlotEdWidget::onToolbarGrid()
{
    // The flag is flipped here and not read from the action, so it stays the one source of truth;
    // updateToolbar then also enables or disables snapping, which works only with a visible grid.
    showGrid_ = !showGrid_;
    repaintViews();
    updateToolbar();
    Q_EMIT viewChanged();
}

void PlotEdWidget::onToolbarSnap()
{
    snapToGrid_ = !snapToGrid_;
    updateToolbar();
    Q_EMIT viewChanged();
}

void PlotEdWidget::onToolbarAdjustView()
{
    fitView();
    repaintViews();
    Q_EMIT viewChanged();
}

void PlotEdWidget::onToolbarPlotLoopLeft()
{
    if (Plot* p = activePlot()) {
        p->setLoopedBack(!p->loopedBack());
        notifyActivePlotEdited();
    }
    updateToolbar();
}

void PlotEdWidget::onToolbarPlotLoopRight()
{
    if (Plot* p = activePlot()) {
        p->setLoopedFront(!p->loopedFront());
        notifyActivePlotEdited();
    }
    updateToolbar();
}

void PlotEdWidget::onToolbarPlotColorGradient()
{
    // The flag flips and the embedder is told even when the gradient is unavailable; only the
    // strip's visibility depends on that.
    showColorGradient_ = !showColorGradient_;
    if (isColorGradientAvailable()) {
        colorStrip_->setVisible(showColorGradient_);
        updateToolbar();
    }
    Q_EMIT showColorGradientChanged(showColorGradient_);
    Q_EMIT viewChanged();
    repaintViews();
    updateToolbar();
}

void PlotEdWidget::onToolbarKeySmooth()
{
    setSelectedKeysType(PlotKeySmooth::TypeCode);
}

void PlotEdWidget::onToolbarKeyCorner()
{
    setSelectedKeysType(PlotKeyCorner::TypeCode);
}

void PlotEdWidget::onToolbarKeyBroken()
{
    setSelectedKeysType(PlotKeyBroken::TypeCode);
}

void PlotEdWidget::onToolbarSegLinear()
{
    setSelectedSegmentsType(PlotSegment::Linear);
}

void PlotEdWidget::onToolbarSegBezier()
{
    setSelectedSegmentsType(PlotSegment::Bezier);
}

void PlotEdWidget::onActionSelectAll()
{
    if (selection_) {
        // Cleared first so that single sides of broken keys selected earlier do not mix with the
        // whole keys added below. Without an active curve there is nothing to select.
        clearKeySelection();
        if (const Plot* p = activePlot()) {
            for (size_t k = 0; k < p->numKeys(); ++k) {
                selectKey({k, PlotKeySide::Whole});
            }
        }
    }
    updateToolbar();
    repaintViews();
}

PlotKey* PlotEdWidget::editedKey() const
{
    if (!keyEditing_ || keyEditing_->plotIndex >= plots_.size()) {
        return nullptr;
    }
    Plot* p = plots_[keyEditing_->plotIndex].plot.get();
    // While the dialog is open its event loop lets other code replace, remove or shorten the
    // curve. Comparing the pointer catches an index that now names another curve, and the key
    // check catches a shorter one; null tells callers to leave the curve alone.
    if (p != keyEditing_->plot.get() || keyEditing_->key.key >= p->numKeys()) {
        return nullptr;
    }
    return &p->key(keyEditing_->key.key);
}

void PlotEdWidget::editingKeyXChanged(double value)
{
    // The second test stops the recursion from the setValue call below, which emits valueChanged
    // and so enters this slot again before it returns.
    if (!keyEditing_ || keyEditing_->updatingEditor) {
        return;
    }
    PlotKey* key = editedKey();
    if (!key) {
        return;
    }
    const Plot& p = *keyEditing_->plot;
    const size_t k = keyEditing_->key.key;
    float t = static_cast<float>(value);
    bool clamped = false;
    if (k > 0 && t <= p.key(k - 1).time() + FloatEpsilon) {
        t = p.key(k - 1).time() + FloatEpsilon;
        clamped = true;
    }
    if (k + 1 < p.numKeys() && t >= p.key(k + 1).time() - FloatEpsilon) {
        t = p.key(k + 1).time() - FloatEpsilon;
        clamped = true;
    }
    if (clamped && keyEditing_->form) {
        // The field is corrected to show the limit that the neighbouring keys impose, so that it
        // does not keep a time the key did not get.
        keyEditing_->updatingEditor = true;
        keyEditing_->form->spinX->setValue(t);
        keyEditing_->updatingEditor = false;
    }
    key->setTime(t);
    if (selection_) {
        Q_EMIT plotEdited(selection_->plotIndex);
    }
    repaintViews();
}

void PlotEdWidget::editingKeyYChanged(double value)
{
    if (!keyEditing_ || keyEditing_->updatingEditor) {
        return;
    }
    PlotKey* key = editedKey();
    if (!key) {
        return;
    }
    const float v = static_cast<float>(value);
    if (key->type() == PlotKeyBroken::TypeCode) {
        auto* broken = static_cast<PlotKeyBroken*>(key);
        // Only a broken key holds two values, and the side the dialog was opened on picks which
        // one changes; a reference to the whole key edits the in value, the same one that the
        // dialog shows.
        if (keyEditing_->key.side == PlotKeySide::Out) {
            broken->setOutValue(v);
        } else {
            broken->setInValue(v);
        }
    } else {
        static_cast<PlotKeyNonBroken*>(key)->setValue(v);
    }
    if (selection_) {
        Q_EMIT plotEdited(selection_->plotIndex);
    }
    repaintViews();
}

void PlotEdWidget::execKeyEditDialog(size_t plotIndex, PlotKeyRef ref)
{
    // An own share of the curve keeps it alive through the dialog, even if the editor drops it
    // meanwhile. An index out of range throws here.
    const std::shared_ptr<Plot> plot = plots_.at(plotIndex).plot;
    const PlotKey& key = plot->key(ref.key);
    QDialog dialog(canvas_, Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    Ui::KeyEdit form;
    form.setupUi(&dialog);
    form.spinX->setValue(key.time());
    form.spinY->setValue(ref.side == PlotKeySide::Out ? key.outValue() : key.inValue());
    form.spinY->setFocus(Qt::OtherFocusReason);
    form.spinY->selectAll();
    // Must be set before the slots can act, as they return at once without it.
    keyEditing_ = PlotEdKeyEditing{plotIndex, ref, &form, false, plot};
    // Connected only after the fields are filled: setValue emits valueChanged, and a spin box
    // rounds to its decimals, so an earlier connection could alter the key merely by opening the
    // dialog.
    QT_CHECKED_CONNECT(form.spinX, SIGNAL(valueChanged(double)), this, SLOT(editingKeyXChanged(double)));
    QT_CHECKED_CONNECT(form.spinY, SIGNAL(valueChanged(double)), this, SLOT(editingKeyYChanged(double)));
    // The fields edit the key as they change: Cancel, Escape or the close button put it back.
    const float shownTime = key.time();
    const float shownValue = ref.side == PlotKeySide::Out ? key.outValue() : key.inValue();
    if (dialog.exec() != QDialog::Accepted) {
        // The key is looked up again because the curve may have changed while the dialog ran; if
        // it is gone, nothing is put back. The comparisons below keep a cancelled dialog without
        // edits from signalling any.
        if (const PlotKey* edited = editedKey()) {
            const float value = ref.side == PlotKeySide::Out ? edited->outValue() : edited->inValue();
            if (value != shownValue) {
                editingKeyYChanged(shownValue);
            }
            if (edited->time() != shownTime) {
                editingKeyXChanged(shownTime);
            }
        }
    }
    // The form lives on this call's stack, so the record that points to it must not outlast the
    // call.
    keyEditing_.reset();
}

// ---- View state

void PlotEdWidget::saveViewState(Sl::Saver& saver) const
{
    // The version number and the order of the writes form the stored format, and loadViewState
    // reads the values back in the same order. Add a new field at the end and raise the version in
    // both methods.
    Sl::SaverGroup group("plot_ed", saver, 1);
    Sl::saveVec2("view_pos", saver, viewPos_);
    Sl::saveVec2("view_size", saver, viewSize_);
    saver.writeBool("show_grid", showGrid_);
    saver.writeBool("snap_to_grid", snapToGrid_);
    saver.writeBool(nullptr, showColorGradient_);
}

void PlotEdWidget::loadViewState(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 1);
    Sl::loadVec2(loader, viewPos_);
    Sl::loadVec2(loader, viewSize_);
    loader.readBool(&showGrid_);
    loader.readBool(&snapToGrid_);
    // Version 0 data ends before the gradient flag; reading on would consume whatever follows the
    // group.
    if (group.version == 0) {
        showColorGradient_ = false;
    } else {
        loader.readBool(&showColorGradient_);
    }
    colorStrip_->setVisible(showColorGradient_);
    repaintViews();
    updateToolbar();
}

// ---- Events

bool PlotEdWidget::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const PlotEdEvents::Key k{e->type() == QEvent::KeyPress ? 1 : 0, key->key()};
        // Asked before the key is handled, because Return or Escape can end the paste and the
        // state object is then gone. Together with the second test below, this announces a paste
        // that starts, moves or ends with this key.
        const bool pasting = machine_->currentAs<PlotEdStates::KeyPaste>() != nullptr;
        if (machine_->eventKey(k)) {
            e->accept();
            if (k.action == 1) {
                announcePlotEdFocus(*this);
                if (pasting || machine_->currentAs<PlotEdStates::KeyPaste>()) {
                    announcePlotEdPaste(*this);
                }
            }
            return true;
        }
    }
    // A key that no state handled goes on to Qt's normal treatment, such as Tab moving the focus.
    return QWidget::event(e);
}

bool PlotEdWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != canvas_ && watched != colorStrip_) {
        return QWidget::eventFilter(watched, e);
    }
    if (e->type() == QEvent::Paint) {
        QPainter painter(static_cast<QWidget*>(watched));
        if (watched == canvas_) {
            paintCanvas(painter);
            if (canvas_->hasFocus()) {
                // The canvas holds the keys.
                painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
                painter.setBrush(Qt::NoBrush);
                // With a pen one pixel wide, drawRect covers one pixel more than the given width
                // and height, so the frame is shrunk by one to keep its right and bottom edges
                // inside the canvas.
                painter.drawRect(canvas_->rect().adjusted(0, 0, -1, -1));
            }
        } else {
            paintColorStrip(painter);
        }
        // Returning true keeps the child's own paintEvent from running over what was just drawn.
        return true;
    }
    if (watched == canvas_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        canvas_->update();
    }
    return forwardMouse(watched, e);
}

bool PlotEdWidget::forwardMouse(QObject* watched, QEvent* e)
{
    // Without a canvas size no pixel can be turned into curve units, so input is left to Qt.
    if (!canvasSize_) {
        return false;
    }
    const bool strip = watched == colorStrip_;
    const QEvent::Type type = e->type();
    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(e);
        // Positions can be fractional; they are rounded to whole pixels first, so a state sees the
        // same point that drawing by whole pixels would use.
        const glm::vec2 p = pixelsToUnits(glm::vec2(roundPixel(wheel->position().x()), roundPixel(wheel->position().y())));
        const PlotEdEvents::Wheel w{p.x, p.y, wheel->angleDelta().y(), wheel->modifiers().testFlag(Qt::ControlModifier),
                                    wheel->modifiers().testFlag(Qt::ShiftModifier)};
        return strip ? machine_->eventColorStripWheel(w) : machine_->eventWheel(w);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseMove) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(e);
    int kind = PlotEdEvents::Move;
    // Qt sends a double click in place of the second press. For the right and middle buttons it is
    // therefore passed on as a plain press; otherwise a quick second press would be lost while its
    // release still arrived.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const bool dbl = type == QEvent::MouseButtonDblClick;
        if (mouse->button() == Qt::LeftButton) {
            kind = dbl ? PlotEdEvents::LeftDoubleClick : PlotEdEvents::LeftPress;
        } else if (mouse->button() == Qt::RightButton) {
            kind = PlotEdEvents::RightPress;
        } else if (mouse->button() == Qt::MiddleButton) {
            kind = PlotEdEvents::MiddlePress;
        } else {
            return false;
        }
    } else if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::LeftButton) {
            kind = PlotEdEvents::LeftRelease;
        } else if (mouse->button() == Qt::RightButton) {
            kind = PlotEdEvents::RightRelease;
        } else if (mouse->button() == Qt::MiddleButton) {
            kind = PlotEdEvents::MiddleRelease;
        } else {
            return false;
        }
    }
    const glm::vec2 p = pixelsToUnits(glm::vec2(roundPixel(mouse->position().x()), roundPixel(mouse->position().y())));
    const PlotEdEvents::Mouse m{kind, p.x, p.y, mouse->modifiers().testFlag(Qt::ControlModifier),
                                mouse->modifiers().testFlag(Qt::ShiftModifier)};
    // The strip shares the canvas's conversion: both fill the width of one layout, so an x on the
    // strip means the same time as on the canvas. The result goes back to Qt through eventFilter,
    // where true stops further delivery of the event.
    return strip ? machine_->eventColorStripMouse(m) : machine_->eventMouse(m);
}

#include "moc_plot_ed_widget.cpp"
