/*
 * Turns mouse, focus, key and timer events on a decimal field into value changes, through a state
 * machine with one current state. The line edit passes mouse and focus events to that state, the
 * spin box passes keys, timers and the end of editing, and a true result lets the widget's own
 * handling follow. A left press leads from idle to a waiting state; enough movement makes it a
 * vertical or horizontal drag, while a release without it starts typing. The states share the spin
 * box, which holds the value, and report through DragFsm, which stays silent once the box is being
 * destroyed.
 */
#include "common/widgets/drag_spin_box.h"

#include "utils/fsm/plain_fsm.h"

#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>
#include <cstdlib>

namespace Ple {

namespace {

constexpr int VerticalEmitMs = 700;
constexpr int HorizontalEmitMs = 400;
constexpr int EdgeGrabPx = 8;
constexpr int HorizontalStartPx = 2;
// Up to this rate a vertical drag moves one step per pixelsPerStep pixels; above it the
// acceleration exponent applies.
constexpr double FastStepsPerSecond = 100.0;
// Moves closer together than this skip the speed calculation, which divides by the elapsed time.
constexpr double MinStepSeconds = 0.0001;

struct DragSettings {
    double step;
    double acceleration;
    int pixelsPerStep;
};

// Gives 1, -1 or 0; zero and NaN both give 0, since neither comparison holds for them.
int signOf(double v)
{
    return (v > 0.0) - (v < 0.0);
}

} // namespace

double roundToStep(double v, double step)
{
    const double q = v / step;
    // Beyond 2^53 a double has no fraction left to round.
    if (step == 0.0 || !std::isfinite(q) || std::fabs(q) >= 9007199254740992.0) {
        return v;
    }
    // Adding half a step with the sign of v before cutting off the fraction makes halves go away
    // from zero. With v = -1.25 and step = 0.5, q is -2.5, the sum is -3.0 and the result is -1.5.
    return std::trunc(signOf(v) * 0.5 + q) * step;
}

namespace {

struct FsmContext {
    QDoubleSpinBoxExt* spinBox;
    DragFsm* fsm;
    QLineEdit* lineEdit;
};

// The root of the drag states. A handler returning true lets the line edit handle the event.
class State : public PlainFsm::StateWithContext<FsmContext> {
public:
    virtual bool mousePressEvent(QMouseEvent*) { return true; }
    virtual bool mouseReleaseEvent(QMouseEvent*) { return true; }
    virtual bool mouseMoveEvent(QMouseEvent*) { return true; }
    virtual bool mouseDoubleClickEvent(QMouseEvent*) { return true; }
    virtual bool keyPressEvent(QKeyEvent*) { return true; }
    virtual bool focusInEvent(QFocusEvent*) { return true; }
    virtual bool focusOutEvent(QFocusEvent*) { return true; }
    virtual void editingFinished() {}
    virtual void timerEvent(QTimerEvent*) {}

protected:
    QDoubleSpinBoxExt* spinBox() const { return context->spinBox; }
    QLineEdit* lineEdit() const { return context->lineEdit; }
    DragFsm* fsm() const { return context->fsm; }
};

// Declared ahead because DragFsm names the states in its Holder while their bodies call DragFsm.
// For the same reason the DragFsm constructor, which builds the Holder, is defined below all of
// them.
class IdleState;
class BeforeDraggingState;
class EditingState;
class BeforeHorDraggingState;
class DraggingState;
class HorDraggingState;

} // namespace

class DragFsm {
public:
    DragFsm(QDoubleSpinBoxExt* spinBox, QLineEdit* lineEdit);

    State* state() const;

    // The x of the bar's edge in line edit pixels: value 2.5 in a range of 0 to 10 on a field 200
    // wide gives 50. An empty range gives 0 instead of dividing by zero.
    int progressPosition() const
    {
        const double range = spinBox_->maximum() - spinBox_->minimum();
        if (!(range > 0.0)) {
            return 0;
        }
        return static_cast<int>((spinBox_->value() - spinBox_->minimum()) / range * lineEdit_->width());
    }
    bool isNearProgressEdge(int x) const { return std::abs(progressPosition() - x) < EdgeGrabPx; }

    // Draws on the line edit, so it has to run inside that widget's paint event. The painter ends
    // on return, before QLineEdit opens its own on the same widget.
    void paintProgress()
    {
        if (!spinBox_->showProgress()) {
            return;
        }
        QPainter painter(lineEdit_);
        const int p = progressPosition();
        painter.fillRect(QRect(p, 0, lineEdit_->width(), lineEdit_->height()), spinBox_->progressBackColor());
        painter.fillRect(QRect(0, 0, p, lineEdit_->height()), spinBox_->progressColor());
    }

    const DragSettings& settings(const QInputEvent* event) const
    {
        return event->modifiers().testFlag(Qt::ControlModifier) ? fine_ : normal_;
    }

    // Emits delayedValueChanged when the value differs from lastEmitted.
    void emitIfChanged(double& lastEmitted)
    {
        const double value = spinBox_->value();
        if (value != lastEmitted && !spinBox_->destroying_) {
            // Stored before the signal goes out, so a slot that leads back here with the same
            // value does not cause a second report.
            lastEmitted = value;
            Q_EMIT spinBox_->delayedValueChanged(value);
        }
    }
    // Reports without comparing: EditingState has already checked the value against the one it
    // remembers.
    void emitValue(double value)
    {
        if (!spinBox_->destroying_) {
            Q_EMIT spinBox_->delayedValueChanged(value);
        }
    }

    std::chrono::steady_clock::time_point now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

    DragSettings normal_{1.0, 2.0, 4};
    DragSettings fine_{0.1, 2.0, 4};
    QDoubleSpinBoxExt::Clock clock_;

private:
    QDoubleSpinBoxExt* spinBox_;
    QLineEdit* lineEdit_;
    // Last: its initial state reads the members above.
    using Holder = PlainFsm::StateHolder<FsmContext, IdleState, BeforeDraggingState, EditingState,
                                         BeforeHorDraggingState, DraggingState, HorDraggingState>;
    std::unique_ptr<Holder> holder_;
};

namespace {

// Accepts the event and keeps it from the line edit.
bool accepted(QEvent* event)
{
    event->accept();
    return false;
}

// Neither dragged nor edited. The field still takes typing: a key that edits starts an edit.
class IdleState : public State {
public:
    // Runs on each return to idle as well as at the start. No mouse move may follow, so the cursor
    // shape is worked out from the pointer's present position.
    IdleState()
    {
        lineEdit()->deselect();
        updateCursor(lineEdit()->mapFromGlobal(QCursor::pos()).x());
    }

    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override
    {
        updateCursor(event->position().toPoint().x());
        return true;
    }
    bool keyPressEvent(QKeyEvent* event) override;
    bool focusInEvent(QFocusEvent* event) override;

private:
    void updateCursor(int x)
    {
        const bool edge = spinBox()->showProgress() && fsm()->isNearProgressEdge(x);
        lineEdit()->setCursor(edge ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
};

// Typing, with all of the text selected at the start. Escape puts back the value committed last
// and stays in the field; with nothing to put back it goes on to the field's dialog.
class EditingState : public State {
public:
    EditingState()
        : remembered_(spinBox()->value())
        , rememberedText_(lineEdit()->text())
    {
        spinBox()->selectAll();
    }

    bool keyPressEvent(QKeyEvent* event) override
    {
        // The text is compared as well as the value, because half-typed text such as a lone minus
        // sign can differ while the value has not changed yet.
        if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier
            || (spinBox()->value() == remembered_ && lineEdit()->text() == rememberedText_)) {
            return true;
        }
        event->accept();
        spinBox()->setValue(remembered_);
        lineEdit()->setText(rememberedText_);
        spinBox()->selectAll();
        return false;
    }

    void editingFinished() override
    {
        const double value = spinBox()->value();
        if (value != remembered_) {
            // From here on Escape goes back to this value; setting it before the report also keeps
            // a nested call from reporting it again.
            remembered_ = value;
            fsm()->emitValue(value);
        }
        rememberedText_ = lineEdit()->text();
        // Return finishes an edit with the focus still in the field, so typing goes on. Only a
        // finish without the focus goes back to idle.
        if (!spinBox()->hasFocus()) {
            transitTo<IdleState>();
        }
    }

private:
    double remembered_;
    QString rememberedText_;
};

// What the two drags share. The value is told when the drag pauses for the state's interval and
// when it ends: a left release keeps it, a right click puts back the value the drag started from.
class DragState : public State {
public:
    // The base is built before a derived drag touches the value, so lastEmitted_ holds the value
    // from before the drag and the first change counts as unreported. The members are initialised
    // in the order they are declared, and lastEmitted_ needs cancelValue_ first.
    explicit DragState(int emitMs)
        : emitMs_(emitMs)
        , cancelValue_(spinBox()->value())
        , lastEmitted_(cancelValue_)
        , timerId_(spinBox()->startTimer(emitMs))
    {
    }
    // Reports what is still untold when a drag ends by any route. After a release or a right click
    // the value has just been reported, so this adds nothing unless it changed since.
    ~DragState() override
    {
        spinBox()->killTimer(timerId_);
        fsm()->emitIfChanged(lastEmitted_);
    }

    // The left button is usually still down when a right click cancels. Its later release then
    // reaches the idle state, which leaves it to the line edit.
    bool mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::RightButton) {
            return true;
        }
        event->accept();
        spinBox()->setValue(cancelValue_);
        fsm()->emitIfChanged(lastEmitted_);
        transitTo<IdleState>();
        return false;
    }
    bool mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return true;
        }
        event->accept();
        fsm()->emitIfChanged(lastEmitted_);
        transitTo<IdleState>();
        return false;
    }
    // The timer repeats, but a longer pause brings no further reports, because emitIfChanged
    // compares with the last one.
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == timerId_) {
            fsm()->emitIfChanged(lastEmitted_);
        }
    }

protected:
    // The value a right click puts back from now on.
    void cancelTo(double value) { cancelValue_ = value; }
    // Waits the whole interval again before telling the value.
    void restartTimer()
    {
        spinBox()->killTimer(timerId_);
        timerId_ = spinBox()->startTimer(emitMs_);
    }

private:
    const int emitMs_;
    double cancelValue_;
    double lastEmitted_;
    int timerId_;
};

class DraggingState : public DragState {
public:
    DraggingState(double firstValue, int y)
        : DragState(VerticalEmitMs)
        , lastY_(y)
        , lastStep_(fsm()->now())
    {
        // A right click goes back to the drag's first step.
        spinBox()->setValue(firstValue);
        // Without this the right click would restore the value from before the first step. From 5
        // with step 1, an upward drag starts at 6, and a right click later returns to 6.
        cancelTo(firstValue);
    }

    bool mouseMoveEvent(QMouseEvent* event) override
    {
        const DragSettings& s = fsm()->settings(event);
        const int y = event->position().toPoint().y();
        // Screen y grows downwards, so an upward move gives a negative dy and k, and subtracting k
        // steps raises the value.
        const int dy = y - lastY_;
        if (std::abs(dy) >= s.pixelsPerStep) {
            const auto now = fsm()->now();
            const double dt = std::chrono::duration<double>(now - lastStep_).count();
            const int k = dy / s.pixelsPerStep;
            const double value = spinBox()->value();
            double next = value - k * s.step;
            if (dt >= MinStepSeconds) {
                const double speed = std::fabs(k / dt);
                if (speed > FastStepsPerSecond) {
                    // Replaces the plain count of k steps. With k = 4 in 0.02 s the speed is 200,
                    // and exponent 2 gives 100 * 0.02 * 2^2 = 8 steps instead of 4. At exactly 100
                    // steps per second both formulas agree, so the value does not jump at the
                    // threshold.
                    next = value
                           - signOf(k) * FastStepsPerSecond * dt * std::pow(speed / FastStepsPerSecond, s.acceleration)
                                 * s.step;
                }
            }
            // Rounds to the step in use now, so letting go of Ctrl brings the value back to the
            // coarse grid: from 3.7 with step 1, one step up gives 4.7 and then 5. The next move
            // starts from the box's own value, so pushing past a limit builds up no distance to
            // drag back.
            spinBox()->setValue(roundToStep(next, s.step));
            lastStep_ = now;
            // Carries the pixels that did not fill a step into the next move. With dy = -9 and 4
            // pixels per step, two steps are taken and lastY_ becomes y + 1, leaving one pixel
            // counted.
            lastY_ = y - dy % s.pixelsPerStep;
            restartTimer();
        }
        return accepted(event);
    }

private:
    int lastY_;
    std::chrono::steady_clock::time_point lastStep_;
};

// Left button down away from the bar's edge, with the outcome still open: moving far enough starts
// the vertical drag, releasing first starts typing.
class BeforeDraggingState : public State {
public:
    explicit BeforeDraggingState(int pressY)
        : pressY_(pressY)
    {
    }

    bool mouseMoveEvent(QMouseEvent* event) override
    {
        const DragSettings& s = fsm()->settings(event);
        const int y = event->position().toPoint().y();
        const int dy = y - pressY_;
        event->accept();
        if (std::abs(dy) >= s.pixelsPerStep) {
            const double value = spinBox()->value();
            // The drag opens with a single step in the direction of the move, however far the
            // pointer jumped; later distance is counted from this y.
            transitTo<DraggingState>(dy <= 0 ? value + s.step : value - s.step, y);
        }
        return false;
    }
    bool mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return true;
        }
        event->accept();
        transitTo<EditingState>();
        return false;
    }

private:
    int pressY_;
};

class HorDraggingState : public DragState {
public:
    HorDraggingState(int grabOffset, int x)
        : DragState(HorizontalEmitMs)
        , grabOffset_(grabOffset)
        , lastSeen_(spinBox()->value())
    {
        // Applies the move that started the drag at once, instead of waiting for the next one.
        // lastSeen_ must already be set, as applyPosition compares with it.
        applyPosition(x);
    }

    void applyPosition(int x)
    {
        QDoubleSpinBoxExt* box = spinBox();
        // Taking off the grab offset keeps the edge under the pointer as it was caught. Caught at
        // 53 with the edge at 50, the offset is 3, and moving to 63 puts the edge at 60.
        const int r = x - grabOffset_;
        if (r + 1 >= box->width()) {
            box->setValue(box->maximum());
        } else if (r <= 0) {
            box->setValue(box->minimum());
        } else {
            const int width = std::max(lineEdit()->width(), 1);
            box->setValue(box->minimum() + static_cast<double>(r) / width * (box->maximum() - box->minimum()));
        }
        // Compares the value the box kept after its own rounding and limits, so moves too small to
        // change it do not put off the delayed report.
        if (box->value() != lastSeen_) {
            restartTimer();
            lastSeen_ = box->value();
        }
    }

    bool mouseMoveEvent(QMouseEvent* event) override
    {
        applyPosition(event->position().toPoint().x());
        return false;
    }

private:
    int grabOffset_;
    double lastSeen_;
};

class BeforeHorDraggingState : public State {
public:
    BeforeHorDraggingState(int pressX)
        : pressX_(pressX)
        , grabOffset_(pressX - fsm()->progressPosition())
    {
    }

    bool mouseMoveEvent(QMouseEvent* event) override
    {
        const int x = event->position().toPoint().x();
        event->accept();
        if (std::abs(x - pressX_) >= HorizontalStartPx) {
            transitTo<HorDraggingState>(grabOffset_, x);
        }
        return false;
    }
    bool mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return true;
        }
        event->accept();
        transitTo<EditingState>();
        return false;
    }

private:
    int pressX_;
    int grabOffset_;
};

bool IdleState::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return true;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    // The edge can be caught up to 7 pixels to either side and only while the bar is shown; a
    // press elsewhere prepares a vertical drag.
    if (spinBox()->showProgress() && fsm()->isNearProgressEdge(pos.x())) {
        transitTo<BeforeHorDraggingState>(pos.x());
    } else {
        transitTo<BeforeDraggingState>(pos.y());
    }
    return false;
}

// Keys that change nothing by themselves leave the field idle, so holding Ctrl for a fine drag
// starts no edit. For the others the edit begins before the box handles the key: it remembers the
// old value for Escape, and a typed digit replaces the selected text.
bool IdleState::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    default:
        transitTo<EditingState>();
        return true;
    }
}

bool IdleState::focusInEvent(QFocusEvent* event)
{
    // Tab selects the text to type over; however else the focus comes (a shortcut, a dock's key, a
    // closed dialog, a screen reader, a click) the field stays ready for a drag, and the first key
    // that edits starts the edit.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        transitTo<EditingState>();
    }
    return true;
}

} // namespace

DragFsm::DragFsm(QDoubleSpinBoxExt* spinBox, QLineEdit* lineEdit)
    : spinBox_(spinBox)
    , lineEdit_(lineEdit)
{
    // Built in the body, once spinBox_ and lineEdit_ are set, because the idle state's constructor
    // already calls back into this object.
    holder_ = std::make_unique<Holder>(FsmContext{spinBox, this, lineEdit});
}

State* DragFsm::state() const
{
    // The cast holds because every state listed in Holder derives from State.
    return static_cast<State*>(holder_->current());
}

QDoubleSpinBoxExt::QDoubleSpinBoxExt(QWidget* parent)
    : QDoubleSpinBox(parent)
    , progressColor_(Qt::red)
    , progressBackColor_(Qt::transparent)
{
    setAttribute(Qt::WA_MouseTracking);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* lineEdit = new LineEditExt(this);
    // The name Qt gives a spin box's own field: the accessible tree leaves it out and the spin box
    // speaks for it, as the field hands the focus to the box.
    lineEdit->setObjectName(QStringLiteral("qt_spinbox_lineedit"));
    setLineEdit(lineEdit);
    fsm_ = std::make_unique<DragFsm>(this, lineEdit);
    // Handed over only once the machine is complete; until then the line edit treats its events as
    // a plain one.
    lineEdit->setFsm(fsm_.get());
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (fsm_) {
            fsm_->state()->editingFinished();
        }
    });
    connect(this, &QDoubleSpinBoxExt::stylePropertyChanged, this, qOverload<>(&QWidget::update));
}

QDoubleSpinBoxExt::~QDoubleSpinBoxExt()
{
    // The order matters. Destroying the machine can end a running drag, whose destructor tries to
    // report, so the flag comes first. The line edit is a child that outlives this body, so it
    // must drop its pointer before the machine goes.
    destroying_ = true;
    if (auto* lineEdit = qobject_cast<LineEditExt*>(this->lineEdit())) {
        lineEdit->setFsm(nullptr);
    }
    fsm_.reset();
}

void QDoubleSpinBoxExt::setShowProgress(bool show)
{
    showProgress_ = show;
    // The bar is painted by the line edit, so that widget has to be repainted too.
    lineEdit()->update();
    update();
}

void QDoubleSpinBoxExt::setDragStep(double step, double fineStep)
{
    fsm_->normal_.step = step;
    fsm_->fine_.step = fineStep != 0.0 ? fineStep : step;
}

void QDoubleSpinBoxExt::setDragAcceleration(double exponent, double fineExponent)
{
    fsm_->normal_.acceleration = exponent;
    fsm_->fine_.acceleration = fineExponent != 0.0 ? fineExponent : exponent;
}

void QDoubleSpinBoxExt::setProgressColor(const QColor& color)
{
    if (progressColor_ != color) {
        progressColor_ = color;
        Q_EMIT stylePropertyChanged();
    }
}

void QDoubleSpinBoxExt::setProgressBackColor(const QColor& color)
{
    if (progressBackColor_ != color) {
        progressBackColor_ = color;
        Q_EMIT stylePropertyChanged();
    }
}

void QDoubleSpinBoxExt::setDragClock(Clock clock)
{
    fsm_->clock_ = std::move(clock);
}

void QDoubleSpinBoxExt::timerEvent(QTimerEvent* event)
{
    // Drag timers belong to the box, since the states are not the objects that receive timer
    // events; the state compares the id with its own.
    if (fsm_) {
        fsm_->state()->timerEvent(event);
    }
}

void QDoubleSpinBoxExt::keyPressEvent(QKeyEvent* event)
{
    // Here rather than in the field: the box steps on Up and Down without handing them to it.
    if (!fsm_ || fsm_->state()->keyPressEvent(event)) {
        QDoubleSpinBox::keyPressEvent(event);
    }
}

// Whether the line edit's own handling runs after the drag state has seen the event.
template <typename Event>
static bool passesOn(DragFsm* fsm, bool (State::*handler)(Event*), Event* event)
{
    // The member pointer still calls the current state's override. Without a machine, during setup
    // and destruction, the event simply goes on to QLineEdit.
    return !fsm || (fsm->state()->*handler)(event);
}

LineEditExt::LineEditExt(QWidget* parent)
    : QLineEdit(parent)
{
    // Qt style sheets write the :: of a namespace as two dashes. The background must be
    // transparent, or the line edit would cover the bar painted before its text.
    setStyleSheet(QStringLiteral("Ple--LineEditExt { background-color: transparent; }"));
}

void LineEditExt::mousePressEvent(QMouseEvent* event)
{
    if (passesOn(fsm_, &State::mousePressEvent, event)) {
        QLineEdit::mousePressEvent(event);
    }
}

void LineEditExt::mouseReleaseEvent(QMouseEvent* event)
{
    if (passesOn(fsm_, &State::mouseReleaseEvent, event)) {
        QLineEdit::mouseReleaseEvent(event);
    }
}

void LineEditExt::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (passesOn(fsm_, &State::mouseDoubleClickEvent, event)) {
        QLineEdit::mouseDoubleClickEvent(event);
    }
}

void LineEditExt::mouseMoveEvent(QMouseEvent* event)
{
    if (passesOn(fsm_, &State::mouseMoveEvent, event)) {
        QLineEdit::mouseMoveEvent(event);
    }
}

void LineEditExt::focusInEvent(QFocusEvent* event)
{
    if (passesOn(fsm_, &State::focusInEvent, event)) {
        QLineEdit::focusInEvent(event);
    }
}

void LineEditExt::focusOutEvent(QFocusEvent* event)
{
    if (passesOn(fsm_, &State::focusOutEvent, event)) {
        QLineEdit::focusOutEvent(event);
    }
}

void LineEditExt::paintEvent(QPaintEvent* event)
{
    if (fsm_) {
        fsm_->paintProgress();
    }
    QLineEdit::paintEvent(event);
}

} // namespace Ple

#include "moc_drag_spin_box.cpp"
