#include "common/widgets/collapsible_group_box.h"

#include "common/widgets/accessible_widgets.h"

#include "qt_ext/container_keys.h"
#include "qt_ext/keys.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTimerEvent>

#include <utility>

namespace Ple {

namespace {

constexpr int ToggleDelayMs = 100;
constexpr int MaxWidgetSize = 16777215;

} // namespace

CollapsibleGroupBox::CollapsibleGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Heard by its title as what its keys do: a check box, or a button that folds it.
    installCollapsibleGroupBoxAccessibility();
    // The keys fold the box only while its title holds the focus: Return in a field inside it
    // goes on to the field's dialog, Space on a button inside it never reaches the check box.
    QtExt::passOnChildKeys(*this);
}

void CollapsibleGroupBox::setCollapsible(bool collapsible)
{
    collapsible_ = collapsible;
    if (!isCheckable()) {
        setFocusPolicy(collapsible ? Qt::StrongFocus : Qt::NoFocus);
    }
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
    // Folded, the contents are hidden: the band keeps the height it had.
    return isCollapsed_ ? foldedBand_ : childrenRect().top();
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
        requestToggle();
    }
}

void CollapsibleGroupBox::requestToggle()
{
    Q_EMIT collapsed(!isCollapsed_);
    startToggle();
}

bool CollapsibleGroupBox::event(QEvent* event)
{
    // A group box takes Space for its check box even without one: a plain box folds with it.
    // A key the box leaves goes on as it came: left ignored, Tab would move the focus here and
    // again in the parent it goes on to, passing the next control by.
    if (event->type() == QEvent::KeyPress && !isCheckable()) {
        const bool accepted = event->isAccepted();
        event->ignore();
        keyPressEvent(static_cast<QKeyEvent*>(event));
        if (event->isAccepted()) {
            return true;
        }
        event->setAccepted(accepted);
    }
    return QGroupBox::event(event);
}

void CollapsibleGroupBox::keyPressEvent(QKeyEvent* event)
{
    const bool plain = QtExt::withoutModifiers(*event);
    const bool toggles = !isCheckable() && QtExt::isPressKey(*event);
    const bool folds = plain && event->key() == Qt::Key_Left && !isCollapsed_;
    const bool opens = plain && event->key() == Qt::Key_Right && isCollapsed_;
    if (collapsible_ && (toggles || folds || opens)) {
        event->accept();
        if (!toggleTimerActive_) {
            requestToggle();
        }
        return;
    }
    QGroupBox::keyPressEvent(event);
}

void CollapsibleGroupBox::paintEvent(QPaintEvent* event)
{
    QGroupBox::paintEvent(event);
    // A box without a check box shows the focus around its title.
    if (!hasFocus() || isCheckable()) {
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox box;
    initStyleOption(&box);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, this).adjusted(-2, 0, 2, 0);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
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
        isCollapsed_ = false;
        for (const QPointer<QWidget>& child : std::exchange(hiddenByFold_, {})) {
            if (child) {
                child->show();
            }
        }
        setMinimumHeight(0);
        setMaximumHeight(MaxWidgetSize);
        setAccessibleDescription(QString());
    } else {
        foldedBand_ = titleBandBottom();
        isCollapsed_ = true;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && !child->isHidden()) {
                hiddenByFold_.append(child);
                child->hide();
            }
        }
        setMinimumHeight(foldedBand_);
        setMaximumHeight(foldedBand_);
        setAccessibleDescription(tr("Folded"));
    }
    Q_EMIT foldChanged(isCollapsed_);
}

} // namespace Ple

#include "moc_collapsible_group_box.cpp"
