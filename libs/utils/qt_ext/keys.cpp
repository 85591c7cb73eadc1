/*
 * Decides which keys press a button, and lets a button give up its plain arrow keys. An event
 * filter on the button ignores the arrow event yet reports it as handled, so the button does not
 * see it and Qt offers it to the parent. The filter and the press-key test share one rule for what
 * counts as unmodified.
 */
#include "qt_ext/keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QVariant>

namespace QtExt {

namespace {

constexpr const char* LeavesArrows = "leavesArrows";

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

class ArrowsLeft : public QObject {
public:
    explicit ArrowsLeft(QAbstractButton& button)
        : QObject(&button)
    {
        button.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Releases are filtered as well as presses, so the button gets neither half of an arrow
        // stroke.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (isArrow(key->key()) && withoutModifiers(*key)) {
                // Left unaccepted, the key goes on to the parents as one nobody used.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool withoutModifiers(const QKeyEvent& event)
{
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isPressKey(const QKeyEvent& event)
{
    const int key = event.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && withoutModifiers(event);
}

bool pressOnReturn(QAbstractButton& button, QKeyEvent& event)
{
    // Space is left to the button itself; clicking here as well would press it twice.
    if (!isPressKey(event) || event.key() == Qt::Key_Space) {
        return false;
    }
    // click() does nothing on a disabled button, but the key is accepted all the same.
    button.click();
    event.accept();
    return true;
}

void leaveArrows(QAbstractButton& button)
{
    if (!button.property(LeavesArrows).toBool()) {
        button.setProperty(LeavesArrows, true);
        new ArrowsLeft(button);
    }
}

} // namespace QtExt
