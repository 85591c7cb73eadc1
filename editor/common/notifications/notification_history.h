#pragma once

#include "common/notifications/popup_listener.h"

#include <QDateTime>
#include <QPointer>

#include <deque>
#include <memory>

namespace Ple {

// The last messages, newest first.
class NotificationHistory : public notifier::Listener {
    Q_OBJECT

public:
    static constexpr int MaxEntries = 50;

    struct Entry {
        int level = 0;
        QString text;
        QDateTime time;
        // Null when none was given or when it was destroyed.
        QPointer<QObject> context;
        // Null for messages without link handling; copies of an entry share it.
        std::shared_ptr<std::function<void(QString)>> onLinkActivated;
    };

    explicit NotificationHistory(QObject* parent);

    void notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated) override;
    void notify(int level, const QString& text) override;

    // Puts the entry in front, dropping the oldest beyond MaxEntries.
    void add(int level, const QString& text, QObject* context, std::shared_ptr<std::function<void(QString)>> callback);
    void clear();

    int count() const { return static_cast<int>(entries_.size()); }
    // Entry 0 is the newest; index < count().
    const Entry& entry(int index) const { return entries_[static_cast<size_t>(index)]; }

Q_SIGNALS:
    void notificationAdded();
    void historyCleared();

private:
    std::deque<Entry> entries_;
};

} // namespace Ple
