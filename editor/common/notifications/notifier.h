#pragma once

#include "common/notifications/i_notifier.h"

#include <QObject>

class QWidget;

namespace notifier {
class Notifier;
class Popups;
} // namespace notifier

Q_DECLARE_INTERFACE(Ple::INotifier, "INotifier")

namespace Ple {

class NotificationHistory;

// The editor's notification service: each message goes to the pop-ups over the pop-up parent
// first and to the notification history second.
class Notifier : public QObject, public INotifier {
    Q_OBJECT
    Q_INTERFACES(Ple::INotifier)

public:
    // The pop-up parent owns the pop-ups; the hub and the history are children of this.
    Notifier(QObject* parent, QWidget* popupParent);

    void notify(Type type, Duration duration, const QString& text, QObject* context,
                std::function<void(QString)> onLinkActivated) override;
    void notify(Type type, Duration duration, const QString& text) override;

    NotificationHistory* history() const { return history_; }
    notifier::Popups* popups() const { return popups_; }

    // The pop-up level of a type: Info 1, Success 2, Error 3; an unknown type is Info.
    static int levelOf(Type type);
    // The lifetime of a duration: Short 2000 ms, Normal 4000 ms, Long 6000 ms; unknown 2000 ms.
    static int millisecondsOf(Duration duration);

private:
    notifier::Notifier* hub_;
    notifier::Popups* popups_;
    NotificationHistory* history_;
};

} // namespace Ple
