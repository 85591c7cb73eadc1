#pragma once

#include "common/notifications/i_notifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Keeps every notification with its link handler, so that a test can follow the links.
class RecordingNotifier : public Ple::INotifier {
public:
    struct Entry {
        Type type;
        Duration duration;
        QString text;
        bool hasContext = false;
        std::function<void(QString)> onLinkActivated;
    };

    void notify(Type type, Duration duration, const QString& text, QObject* context,
                std::function<void(QString)> onLinkActivated) override
    {
        entries.append({type, duration, text, context != nullptr, std::move(onLinkActivated)});
    }
    void notify(Type type, Duration duration, const QString& text) override
    {
        entries.append({type, duration, text, false, {}});
    }

    // Follows a link of the notification at the index.
    void activate(qsizetype index, const QString& link) const { entries.at(index).onLinkActivated(link); }

    QList<Entry> entries;
};
