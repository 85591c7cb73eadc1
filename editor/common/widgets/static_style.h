#pragma once

#include <QStyle>
#include <QWidget>

namespace Ple {

// An invisible widget whose properties the application style sheet sets (qproperty-...), so
// that self-painting views take their colours and fonts from the style sheet. Each subclass is
// used through one lazily created instance that polishes itself; it deletes itself when the
// application is about to quit.
class StaticStyle : public QWidget {
    Q_OBJECT

public:
    StaticStyle();

    // Creates T, polishes it with its own style (applying the style sheet) and returns it.
    template <typename T>
    static T* createPolished()
    {
        T* holder = new T;
        holder->style()->polish(holder);
        return holder;
    }

Q_SIGNALS:
    // A style property changed its value.
    void stylePropertyChanged();

protected:
    // Stores value and emits stylePropertyChanged only when it differs from member.
    template <typename T>
    void setStyleProperty(T& member, const T& value)
    {
        if (member == value) {
            return;
        }
        member = value;
        Q_EMIT stylePropertyChanged();
    }
};

} // namespace Ple
