#include "common/widgets/collapsible_group_box.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTimerEvent>

namespace Ple {

namespace {

constexpr int ToggleDelayMs = 100;
constexpr int MaxWidgetSize = 16777215;

} // namespace

CollapsibleGroupBox::CollapsibleGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setMouseTracking(true);
}

CollapsibleGroupBox::~CollapsibleGroupBox() = default;

void CollapsibleGroupBox::startToggle()
{
    if (!toggleTimerActive_) {
        toggleTimerId_ = startTimer(ToggleDelayMs, Qt::CoarseTimer);
        toggleTimerActive_ = true;
    }
}

void CollapsibleGroupBox::stopToggle()
{
    if (toggleTimerActive_) {
        killTimer(toggleTimerId_);
        toggleTimerActive_ = false;
    }
}

void CollapsibleGroupBox::setCollapsed(bool collapsed)
{
    if (collapsed == isCollapsed_) {
        stopToggle();
    } else {
        startToggle();
    }
}

int CollapsibleGroupBox::titleBandBottom() const
{
    return childrenRect().top();
}

bool CollapsibleGroupBox::isOnTitle(const QPoint& p) const
{
    if (!collapsible_) {
        return false;
    }
    if (p.y() < 0 || p.y() >= titleBandBottom() || p.x() >= width()) {
        return false;
    }
    if (isCheckable()) {
        return fontMetrics().horizontalAdvance(title()) + 30 < p.x();
    }
    return p.x() >= 0;
}

void CollapsibleGroupBox::updateTitleCursor(const QPoint& p)
{
    if (isOnTitle(p)) {
        setCursor(Qt::PointingHandCursor);
        grabMouse();
    } else {
        setCursor(Qt::ArrowCursor);
        releaseMouse();
    }
}

void CollapsibleGroupBox::mouseMoveEvent(QMouseEvent* event)
{
    updateTitleCursor(event->position().toPoint());
    QGroupBox::mouseMoveEvent(event);
}

void CollapsibleGroupBox::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QGroupBox::leaveEvent(event);
}

void CollapsibleGroupBox::mousePressEvent(QMouseEvent* event)
{
    QGroupBox::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    updateTitleCursor(p);
    if (isOnTitle(p)) {
        Q_EMIT collapsed(!isCollapsed_);
        startToggle();
    }
}

void CollapsibleGroupBox::timerEvent(QTimerEvent* event)
{
    if (!toggleTimerActive_ || event->timerId() != toggleTimerId_) {
        QGroupBox::timerEvent(event);
        return;
    }
    stopToggle();
    // The minimum height follows too: the contents' own minimum would keep the box open.
    if (isCollapsed_) {
        setMinimumHeight(0);
        setMaximumHeight(MaxWidgetSize);
        isCollapsed_ = false;
    } else {
        const int band = titleBandBottom();
        setMinimumHeight(band);
        setMaximumHeight(band);
        isCollapsed_ = true;
    }
}

} // namespace Ple
