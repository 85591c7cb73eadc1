/*
 * Shows tool tips in a label that the pointer can enter. The application-wide filter turns a
 * widget's tool-tip event into showTooltip, which tracks one current label in tooltip_ and its
 * owner in target_. The label runs a single timer, long after showing and short after a leave, and
 * deletes itself when it fires. Its destroyed signal then clears the filter's pointers, so the
 * next request builds a new label.
 */
#include "common/widgets/tooltip.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>

namespace Ple {

namespace {

constexpr int MsPerCharacter = 40;
constexpr int MinCharacters = 100;
constexpr int LeaveHideMs = 300;

} // namespace

Tooltip::Tooltip(const QString& text, QWidget* parent)
    : QLabel(text, parent, Qt::ToolTip)
{
    setWordWrap(true);
    setOpenExternalLinks(true);
    restartHideTimer();
}

Tooltip::~Tooltip() = default;

void Tooltip::stopHideTimer()
{
    if (hideTimerActive_) {
        killTimer(hideTimerId_);
        hideTimerActive_ = false;
    }
}

void Tooltip::restartHideTimer()
{
    stopHideTimer();
    // The cap keeps the product within int: 40 * 2^24 is 671,088,640. A 50-character text counts
    // as 100 and gets 4000 ms; 250 characters get 10,000 ms.
    const auto length = static_cast<int>(std::min<qsizetype>(text().size(), 1 << 24));
    hideTimerId_ = startTimer(MsPerCharacter * std::max(length, MinCharacters), Qt::CoarseTimer);
    hideTimerActive_ = true;
    leaveHideArmed_ = true;
}

void Tooltip::scheduleHide()
{
    // Further leaves while the short timer runs are ignored, so they cannot put off the closing;
    // restartHideTimer and enterEvent arm it again.
    if (!leaveHideArmed_) {
        return;
    }
    stopHideTimer();
    hideTimerId_ = startTimer(LeaveHideMs, Qt::CoarseTimer);
    hideTimerActive_ = true;
    leaveHideArmed_ = false;
}

bool Tooltip::showText(const QPoint& globalPos, const QString& text, QObject* owner)
{
    return TooltipFilter::instance()->showTooltip(globalPos, text, owner);
}

void Tooltip::hideText()
{
    TooltipFilter::instance()->scheduleHide();
}

void Tooltip::timerEvent(QTimerEvent* event)
{
    if (hideTimerActive_ && event->timerId() == hideTimerId_) {
        stopHideTimer();
        deleteLater();
    }
}

void Tooltip::mouseReleaseEvent(QMouseEvent* event)
{
    // Deletion is deferred, so QLabel's handler below still runs on a live object.
    deleteLater();
    QLabel::mouseReleaseEvent(event);
}

void Tooltip::enterEvent(QEnterEvent* event)
{
    if (hideTimerActive_) {
        stopHideTimer();
        leaveHideArmed_ = true;
    }
    QLabel::enterEvent(event);
}

void Tooltip::leaveEvent(QEvent* event)
{
    scheduleHide();
    QLabel::leaveEvent(event);
}

TooltipFilter* TooltipFilter::instance()
{
    static TooltipFilter* filter = new TooltipFilter;
    return filter;
}

TooltipFilter::~TooltipFilter() = default;

void TooltipFilter::scheduleHide()
{
    if (tooltip_) {
        tooltip_->scheduleHide();
    }
}

bool TooltipFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_ && event->type() == QEvent::HoverLeave) {
        scheduleHide();
    }
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto* help = static_cast<QHelpEvent*>(event);
        // A handled request is consumed here, which keeps Qt's own tool tip from appearing as
        // well.
        if (showTooltip(help->globalPos(), widget->toolTip(), widget)) {
            return true;
        }
    }
    return false;
}

bool TooltipFilter::showTooltip(const QPoint& pos, const QString& text, QObject* owner)
{
    if (text.isEmpty()) {
        return false;
    }
    if (owner == target_ && tooltip_) {
        tooltip_->restartHideTimer();
        return true;
    }
    if (tooltip_) {
        tooltip_->deleteLater();
    }
    target_ = owner;
    owner->installEventFilter(this);
    // One watch per target: the previous target's watch goes.
    disconnect(targetDestroyed_);
    targetDestroyed_ = connect(owner, &QObject::destroyed, this, [this](QObject* object) {
        if (target_ == object) {
            target_ = nullptr;
            // tooltip_ is cleared at once, so the label's own destroyed handler, which runs later,
            // finds no match and leaves a newer label's state alone.
            if (tooltip_) {
                tooltip_->deleteLater();
            }
            tooltip_ = nullptr;
        }
    });

    auto* tooltip = new Tooltip(text, nullptr);
    tooltip_ = tooltip;
    const QSize size = tooltip->sizeHint();
    if (QScreen* screen = QGuiApplication::screenAt(pos)) {
        const QRect area = screen->availableGeometry();
        // Right of the pointer if it fits, else left. With a width of 200 and a right edge of
        // 1919, a pointer at 100 gives x = 120 and one at 1800 gives 1580.
        const int x = pos.x() + 20 + size.width() < area.right() ? pos.x() + 20 : pos.x() - size.width() - 20;
        const int y = pos.y() + 15 + size.height() < area.bottom() ? pos.y() + 20 : pos.y() - size.height() - 15;
        tooltip->move(x, y);
        tooltip->show();
    } else {
        tooltip->deleteLater();
    }
    // A replaced label dies after its successor is stored, so only the current label may clear the
    // pointers.
    connect(tooltip, &QObject::destroyed, this, [this, tooltip](QObject*) {
        if (tooltip_ == tooltip) {
            target_ = nullptr;
            tooltip_ = nullptr;
        }
    });
    return true;
}

void installTooltipFilter()
{
    QCoreApplication::instance()->installEventFilter(TooltipFilter::instance());
}

} // namespace Ple

#include "moc_tooltip.cpp"
