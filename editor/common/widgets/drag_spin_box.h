#pragma once

#include <QColor>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <chrono>
#include <functional>
#include <memory>

namespace Ple {

class DragFsm;

// The editor's field for decimal numbers: no step buttons; changed by vertical drags (finer
// with Ctrl), by dragging the edge of its optional progress bar, by typing and by Up and Down
// however the focus came (a click without a drag selects the text). Escape puts back the value of
// the edit and leaves the field ready for typing. delayedValueChanged reports the value to keep
// when a drag pauses or ends or typing is finished; valueChanged still fires at every change.
class QDoubleSpinBoxExt : public QDoubleSpinBox {
    Q_OBJECT
    Q_PROPERTY(QColor progressColor READ progressColor WRITE setProgressColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor progressBackColor READ progressBackColor WRITE setProgressBackColor NOTIFY stylePropertyChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit QDoubleSpinBoxExt(QWidget* parent = nullptr);
    ~QDoubleSpinBoxExt() override;

    // Paints the range as a progress bar whose edge can be dragged horizontally.
    void setShowProgress(bool show);
    bool showProgress() const { return showProgress_; }
    // Value change of one drag step; the fine step (with Ctrl) is step when 0.
    void setDragStep(double step, double fineStep);
    // Exponent applied to fast drags; the fine one is exponent when 0.
    void setDragAcceleration(double exponent, double fineExponent);
    // The names the settings forms use: the progress bar shown, and the two drag steps.
    void setDecimalsShown(bool shown) { setShowProgress(shown); }
    void setProgressRange(double step, double fineStep) { setDragStep(step, fineStep); }

    QColor progressColor() const { return progressColor_; }
    void setProgressColor(const QColor& color);
    QColor progressBackColor() const { return progressBackColor_; }
    void setProgressBackColor(const QColor& color);

    // The clock that measures drag speed (the steady clock unless replaced).
    void setDragClock(Clock clock);

Q_SIGNALS:
    void delayedValueChanged(double value);
    void stylePropertyChanged();

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DragFsm;

    QColor progressColor_;
    QColor progressBackColor_;
    bool showProgress_ = false;
    // Set while the spin box is destroyed: its owner may be half gone, so nothing is emitted.
    bool destroying_ = false;
    std::unique_ptr<DragFsm> fsm_;
};

// The spin box's line edit: hands every mouse and focus event to the drag state machine first and
// paints the progress bar under the text (the spin box hands it the keys).
class LineEditExt : public QLineEdit {
    Q_OBJECT

public:
    explicit LineEditExt(QWidget* parent);
    void setFsm(DragFsm* fsm) { fsm_ = fsm; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DragFsm* fsm_ = nullptr;
};

// Rounds v to a multiple of step, halves away from zero; v itself when the quotient does not
// fit a finite integer or the step is 0.
double roundToStep(double v, double step);

} // namespace Ple
