#pragma once

#include <QString>

#include <functional>

class QObject;

namespace Ple {

// The editor's notification service: every message becomes a pop-up over the main window, which
// screen readers read out as it appears, and an entry of the notification history, where keys
// reach it. Nothing is deleted through this interface.
class INotifier {
public:
    enum Type : int { Info = 0, Success = 1, Error = 2 };
    enum Duration : int { Short = 0, Normal = 1, Long = 2 };

    // A message whose links become buttons that report their link to onLinkActivated (which may
    // be empty: the links are then plain text); the context, which may be null, bounds the
    // callback's life.
    virtual void notify(Type type, Duration duration, const QString& text, QObject* context,
                        std::function<void(QString)> onLinkActivated) = 0;
    // A message without link handling.
    virtual void notify(Type type, Duration duration, const QString& text) = 0;

protected:
    INotifier() = default;
    INotifier(const INotifier&) = default;
    INotifier& operator=(const INotifier&) = default;
    ~INotifier() = default;
};

} // namespace Ple
