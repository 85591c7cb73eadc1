/*
 * Forwards each message to a list of borrowed listeners, synchronously and in order of
 * registration.
 */
#include "common/notifications/popup_hub.h"

#include <algorithm>

namespace notifier {

Notifier::Notifier(QObject* parent)
    : Listener(parent)
{
}

bool Notifier::isRegistered(const Listener* listener) const
{
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Notifier::addListener(Listener* listener)
{
    // A second registration is ignored; otherwise the listener would receive each message twice.
    if (isRegistered(listener)) {
        return;
    }
    listeners_.push_back(listener);
    // Only the address is compared here, as the listener is already being destroyed.
    connect(listener, &QObject::destroyed, this, [this, listener] {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    });
}

void Notifier::notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated)
{
    // A listener may add or destroy listeners meanwhile: walk a copy, skipping those gone.
    const std::vector<Listener*> listeners = listeners_;
    for (Listener* listener : listeners) {
        // The copied pointer may be dangling by now; the check compares addresses without touching
        // the object.
        if (isRegistered(listener)) {
            // The handler is copied for each listener, not moved, because the next one needs it
            // too.
            listener->notify(level, text, context, onLinkActivated);
        }
    }
}

void Notifier::notify(int level, const QString& text)
{
    const std::vector<Listener*> listeners = listeners_;
    for (Listener* listener : listeners) {
        if (isRegistered(listener)) {
            listener->notify(level, text);
        }
    }
}

} // namespace notifier

#include "moc_popup_hub.cpp"
