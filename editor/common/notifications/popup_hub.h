#pragma once

#include "common/notifications/popup_listener.h"

#include <vector>

namespace notifier {

// Passes every message to its listeners in registration order. Does not own them; a listener
// that is destroyed leaves the hub by itself. A hub can be a listener of another hub.
class Notifier : public Listener {
    Q_OBJECT

public:
    explicit Notifier(QObject* parent);

    void addListener(Listener* listener);

    void notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated) override;
    void notify(int level, const QString& text) override;

private:
    bool isRegistered(const Listener* listener) const;

    std::vector<Listener*> listeners_;
};

} // namespace notifier
