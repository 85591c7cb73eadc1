/*
 * Runs one pop-up from its fade-in to its fade-out. The constructor splits the text into a message
 * and action buttons and starts both the fade and the lifetime timer. When the timer fires,
 * readyToClose is emitted and nothing else happens: the owner must call startClosing, whose fade
 * ends in finished. While the pointer is over the pop-up the timer is stopped and its rest kept in
 * remaining_.
 */
#include "common/notifications/popup_item.h"

#include "common/notifications/notice_actions.h"

#include "ui_notifier_popup.h"

#include "qt_ext/notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace notifier::popups {

namespace {

constexpr int FadeMs = 350;

void startFade(QGraphicsOpacityEffect* effect, qreal from, qreal to, QObject* finishedContext,
               std::function<void()> onFinished)
{
    auto* animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(FadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    if (onFinished) {
        // The connection ends with the context object, so the callback is not run once that object
        // is gone.
        QObject::connect(animation, &QAbstractAnimation::finished, finishedContext, std::move(onFinished));
    }
    // The animation has no parent and deletes itself when it stops.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A pop-up is an alert to screen readers, not a plain client area.
QAccessibleInterface* popupInterface(const QString& className, QObject* object)
{
    // A null result for other classes lets Qt go on to its other factories.
    if (className == QLatin1String(Item::staticMetaObject.className()) && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    }
    return nullptr;
}

} // namespace

Item::Item(QWidget* parent, const QString& styleSheet, const QString& text, int timeout, QObject* context,
           std::function<void(QString)> onLinkActivated, const QString& name)
    : QWidget(parent)
    , parent_(parent)
    , ui_(new Ui::NotifierPopup)
{
    // The factory applies to the whole process, so the static initialiser installs it once, with
    // the first pop-up.
    static const bool installed = [] {
        QAccessible::installFactory(&popupInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_MouseTracking);
    ui_->setupUi(this);
    ui_->label->setOpenExternalLinks(false);

    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    startFade(opacity_, 0.0, 1.0, nullptr, {});

    const Ple::NoticeParts parts = onLinkActivated ? Ple::splitActions(text)
                                                   : Ple::NoticeParts{Ple::withoutLinks(text), {}};
    // The handler is moved only after the test above has used it. All buttons share the one copy.
    const auto callback = std::make_shared<std::function<void(QString)>>(std::move(onLinkActivated));
    for (const Ple::NoticeAction& action : parts.actions) {
        auto* button = new QPushButton(action.label, this);
        // Keys reach a notice's actions in the history; a pop-up never takes the focus from the work.
        button->setFocusPolicy(Qt::NoFocus);
        // With the context as receiver, its destruction cuts the connection, and a later click
        // calls nothing.
        connect(button, &QPushButton::clicked, context ? context : this,
                [callback, key = action.key] { (*callback)(key); });
        ui_->horizontalLayout->addWidget(button);
        actionButtons_.push_back(button);
    }

    ui_->label->setStyleSheet(styleSheet);
    ui_->label->setText(parts.text);
    ui_->label->setHidden(parts.text.isEmpty());
    spoken_ = Ple::spokenNotice(parts);
    setAccessibleName(name);
    adjustSize();

    lifetime_ = new QTimer(this);
    lifetime_->setSingleShot(true);
    connect(lifetime_, &QTimer::timeout, this, &Item::readyToClose);
    // The lifetime counts from construction, not from the moment the pop-up is shown.
    lifetime_->start(timeout);
}

Item::~Item()
{
    delete ui_;
}

QLabel* Item::label() const
{
    return ui_->label;
}

void Item::showAndTell()
{
    show();
    QtExt::announce(this, spoken_);
}

void Item::placePopup(int y)
{
    if (!parent_) {
        return;
    }
    const int parentWidth = parent_->width();
    const int maxWidth = static_cast<int>(static_cast<float>(parentWidth) * 0.7f);
    QLabel* label = ui_->label;
    // Wrapping is switched off first so that the text's natural width can be measured again at
    // each placement. Over a parent 1000 pixels wide the limit is 700; a label that reaches it is
    // taken as too long for one line and wraps.
    label->setWordWrap(false);
    label->setMaximumWidth(maxWidth);
    label->adjustSize();
    if (label->width() == maxWidth) {
        label->setWordWrap(true);
    }
    adjustSize();
    // A pop-up 300 pixels wide over a parent of 1000 starts at 500 - 150 = 350.
    move(parentWidth / 2 - width() / 2, y);
}

void Item::startClosing()
{
    // The pop-up is the receiver, so finished is not emitted if it is destroyed during the fade.
    startFade(opacity_, 1.0, 0.0, this, [this] { Q_EMIT finished(); });
}

void Item::lock()
{
    // Enter, move and resize events can each ask for the lock. A second pass would read -1 from
    // the stopped timer and lose the remaining time.
    if (locked_) {
        return;
    }
    locked_ = true;
    // A coarse timer may report more than its interval; a pause never lengthens the lifetime.
    remaining_ = std::min(lifetime_->remainingTime(), lifetime_->interval());
    // The timer is stopped only after its remaining time has been read. A pause 500 ms into a
    // lifetime of 2000 ms keeps about 1500 ms.
    lifetime_->stop();
    Q_EMIT lockedChanged(true);
}

void Item::unlock()
{
    if (!locked_) {
        return;
    }
    locked_ = false;
    // -1: the timer had already fired, nothing remains.
    if (remaining_ >= 0) {
        // Starting with the rest also makes it the timer's new interval, so the next pause is
        // capped by that value.
        lifetime_->start(remaining_);
    }
    Q_EMIT lockedChanged(false);
}

void Item::enterEvent(QEnterEvent* event)
{
    lock();
    QWidget::enterEvent(event);
}

void Item::leaveEvent(QEvent* event)
{
    unlock();
    QWidget::leaveEvent(event);
}

void Item::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moving or resizing can put the pop-up under a resting pointer or take it away from there, so
    // the lock is worked out again from the actual position.
    followPointer();
}

void Item::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followPointer();
}

void Item::followPointer()
{
    // The pointer's position is global and must be mapped into the pop-up's own coordinates to
    // compare with rect().
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        lock();
    } else {
        unlock();
    }
}

} // namespace notifier::popups

#include "moc_popup_item.cpp"
