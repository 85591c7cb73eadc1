/*
 * Records each message passed to it as a listener, with the time it arrived, and signals every
 * change. Both notify overloads end in add. The signals go out after the list has changed, so a
 * connected slot can read the new state at once.
 */
#include "common/notifications/notification_history.h"

namespace Ple {

NotificationHistory::NotificationHistory(QObject* parent)
    : notifier::Listener(parent)
{
}

void NotificationHistory::notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated)
{
    // The wrapper is created even around an empty function, so a non-null pointer does not prove
    // that there is something to call.
    add(level, text, context, std::make_shared<std::function<void(QString)>>(std::move(onLinkActivated)));
}

void NotificationHistory::notify(int level, const QString& text)
{
    add(level, text, nullptr, nullptr);
}

void NotificationHistory::add(int level, const QString& text, QObject* context,
                              std::shared_ptr<std::function<void(QString)>> callback)
{
    entries_.push_front(Entry{level, text, QDateTime::currentDateTime(), context, std::move(callback)});
    // Each call adds one entry, so removing one is enough: the 51st message drops the first.
    if (entries_.size() > static_cast<size_t>(MaxEntries)) {
        entries_.pop_back();
    }
    Q_EMIT notificationAdded();
}

void NotificationHistory::clear()
{
    entries_.clear();
    Q_EMIT historyCleared();
}

} // namespace Ple

#include "moc_notification_history.cpp"
