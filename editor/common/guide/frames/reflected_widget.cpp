/*
 * Marks a frame whose value carries a local override and floats a discard button over its
 * upper-right corner. Entering or repainting an overridden frame places and shows the button;
 * leaving the frame or the button starts a timer, whose end hides the button unless the pointer
 * rests on it. A click hides the button and emits discarded(), leaving the model to the listener.
 * The button is a child of the window, not of the frame, so it can stick out above the frame.
 */
#include "common/guide/frames/reflected_widget.h"

#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/guide/core/refl.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/qt_ext/repolish.h"

#include <QIcon>
#include <QTimerEvent>

namespace Ple::Eg {

ReflectedWidgetDiscardButton::ReflectedWidgetDiscardButton(QWidget* parent)
    : QToolButton(parent)
{
    setIcon(QIcon(PixmapCache::instance().get(":/editor/images/prop_browser_revert.png")));
    setAttribute(Qt::WA_MouseTracking);
    setFixedSize(Size, Size);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setToolTip(tr("Discard changes in reflection"));
}

ReflectedWidgetDiscardButton::~ReflectedWidgetDiscardButton() = default;

void ReflectedWidgetDiscardButton::popup()
{
    show();
    raise();
    stopHideTimer();
}

void ReflectedWidgetDiscardButton::startHideTimer()
{
    // The running timer is killed first, so the delay counts from the latest leave and no timer
    // with a lost id keeps firing.
    if (hideTimerActive_) {
        killTimer(hideTimerId_);
    }
    hideTimerId_ = startTimer(HideDelayMs, Qt::CoarseTimer);
    hideTimerActive_ = true;
}

void ReflectedWidgetDiscardButton::stopHideTimer()
{
    if (hideTimerActive_) {
        killTimer(hideTimerId_);
        hideTimerActive_ = false;
    }
}

void ReflectedWidgetDiscardButton::timerEvent(QTimerEvent* /*event*/)
{
    // With the pointer on the button it stays; leaving it later starts a new timer.
    if (!underMouse()) {
        hide();
    }
    // Qt timers repeat until killed, so this makes it fire once.
    stopHideTimer();
}

void ReflectedWidgetDiscardButton::enterEvent(QEnterEvent* /*event*/)
{
    // Entering the button neither shows it nor stops its timer: the timer's end looks at the pointer.
}

void ReflectedWidgetDiscardButton::leaveEvent(QEvent* /*event*/)
{
    startHideTimer();
}

ReflectedWidget::ReflectedWidget(QWidget* parent)
    : QFrame(parent)
{
    // Hidden explicitly, since a child that was never hidden would appear together with its
    // window.
    buttonInWindow().hide();
}

ReflectedWidget::~ReflectedWidget()
{
    // The pointer is null if the window was destroyed first and took the button along.
    if (button_) {
        button_->deleteLater();
    }
}

void ReflectedWidget::setRefl(const Plm::Eg::ReflBase* refl)
{
    overridden_ = refl && refl->hasOverride();
    QtExt::setPropertyIfChanged(this, "overridden", QVariant(overridden_));
}

void ReflectedWidget::discardPressed()
{
    if (button_) {
        button_->hide();
    }
    Q_EMIT discarded();
}

void ReflectedWidget::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (overridden_) {
        showDiscardButton();
    }
}

void ReflectedWidget::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (button_) {
        button_->startHideTimer();
    }
}

void ReflectedWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // A re-polish repaints: an override that arises under the resting pointer shows the button.
    if (overridden_ && underMouse()) {
        showDiscardButton();
    }
}

void ReflectedWidget::showDiscardButton()
{
    ReflectedWidgetDiscardButton& button = buttonInWindow();
    // A frame 300 wide with the 24 pixel button gives (276, -23): right edges aligned, and one
    // pixel row overlapping the frame, so the pointer can cross without a gap.
    const QPoint corner(width() - button.width(), 1 - button.height());
    button.move(mapTo(button.parentWidget(), corner));
    button.popup();
}

ReflectedWidgetDiscardButton& ReflectedWidget::buttonInWindow()
{
    // Asked anew each time, as the frame may have moved to another window. mapTo() in the caller
    // needs the button's parent to be an ancestor of the frame.
    QWidget* top = window();
    if (!button_) {
        button_ = new ReflectedWidgetDiscardButton(top);
        QT_CHECKED_CONNECT(button_, SIGNAL(clicked(bool)), this, SLOT(discardPressed()));
    } else if (button_->parentWidget() != top) {
        button_->setParent(top);
    }
    return *button_;
}

} // namespace Ple::Eg

#include "moc_reflected_widget.cpp"
