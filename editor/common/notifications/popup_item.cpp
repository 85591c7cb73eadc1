#include "common/notifications/popup_item.h"

#include "ui_notifier_popup.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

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
        QObject::connect(animation, &QAbstractAnimation::finished, finishedContext, std::move(onFinished));
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

Item::Item(QWidget* parent, const QString& styleSheet, const QString& text, int timeout, QObject* context,
           std::function<void(QString)> onLinkActivated)
    : QWidget(parent)
    , parent_(parent)
    , ui_(new Ui::NotifierPopup)
{
    setAttribute(Qt::WA_MouseTracking);
    ui_->setupUi(this);
    ui_->label->setOpenExternalLinks(false);

    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    startFade(opacity_, 0.0, 1.0, nullptr, {});

    if (onLinkActivated) {
        connect(ui_->label, &QLabel::linkActivated, context ? context : this,
                [callback = std::move(onLinkActivated)](const QString& link) { callback(link); });
    }

    ui_->label->setStyleSheet(styleSheet);
    ui_->label->setText(text);
    adjustSize();

    lifetime_ = new QTimer(this);
    lifetime_->setSingleShot(true);
    connect(lifetime_, &QTimer::timeout, this, &Item::readyToClose);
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

void Item::placePopup(int y)
{
    if (!parent_) {
        return;
    }
    const int parentWidth = parent_->width();
    const int maxWidth = static_cast<int>(static_cast<float>(parentWidth) * 0.7f);
    QLabel* label = ui_->label;
    label->setWordWrap(false);
    label->setMaximumWidth(maxWidth);
    label->adjustSize();
    if (label->width() == maxWidth) {
        label->setWordWrap(true);
    }
    adjustSize();
    move(parentWidth / 2 - width() / 2, y);
}

void Item::startClosing()
{
    startFade(opacity_, 1.0, 0.0, this, [this] { Q_EMIT finished(); });
}

void Item::lock()
{
    if (locked_) {
        return;
    }
    locked_ = true;
    // A coarse timer may report more than its interval; a pause never lengthens the lifetime.
    remaining_ = std::min(lifetime_->remainingTime(), lifetime_->interval());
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
    followPointer();
}

void Item::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followPointer();
}

void Item::followPointer()
{
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        lock();
    } else {
        unlock();
    }
}

} // namespace notifier::popups
