/*
 * Turns a message's type and duration into a level and a lifetime and sends it through one hub to
 * the pop-ups and the history. The hub carries only the level, so the lifetime takes a separate
 * path straight to the pop-ups.
 */
#include "common/notifications/notifier.h"

#include "common/notifications/notification_history.h"
#include "common/notifications/notification_style.h"
#include "common/notifications/popup_hub.h"
#include "common/notifications/popups.h"

namespace Ple {

Notifier::Notifier(QObject* parent, QWidget* popupParent)
    : QObject(parent)
{
    hub_ = new notifier::Notifier(this);
    popups_ = new notifier::Popups(popupParent);
    // These are the levels levelOf can return, styled before the first message can arrive.
    for (int level : {2, 3, 1}) {
        popups_->setLevelStyle(level, notificationStyleSheet(level), std::nullopt, notificationLevelName(level));
    }
    // The hub calls listeners in the order they were added, so the pop-ups must be registered
    // before the history.
    hub_->addListener(popups_);
    history_ = new NotificationHistory(this);
    hub_->addListener(history_);
}

int Notifier::levelOf(Type type)
{
    switch (type) {
    case Success:
        return 2;
    case Error:
        return 3;
    default:
        return 1;
    }
}

int Notifier::millisecondsOf(Duration duration)
{
    switch (duration) {
    case Normal:
        return 4000;
    case Long:
        return 6000;
    default:
        return 2000;
    }
}

void Notifier::notify(Type type, Duration duration, const QString& text, QObject* context,
                      std::function<void(QString)> onLinkActivated)
{
    // The timeout must be set before the hub passes the message on, since the hub's call has no
    // argument for it.
    popups_->setNextTimeout(millisecondsOf(duration));
    hub_->notify(levelOf(type), text, context, std::move(onLinkActivated));
}

void Notifier::notify(Type type, Duration duration, const QString& text)
{
    popups_->setNextTimeout(millisecondsOf(duration));
    hub_->notify(levelOf(type), text);
}

} // namespace Ple

#include "moc_notifier.cpp"
