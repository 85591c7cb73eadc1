#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace notifier {

// A receiver of transient messages: a short rich text with an integer level.
class Listener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A message whose links are reported to onLinkActivated (which may be empty); links stop
    // working when context (which may be null) is destroyed.
    virtual void notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated) = 0;
    // A message without link handling.
    virtual void notify(int level, const QString& text) = 0;
};

} // namespace notifier
