#include "qt_ext/keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace QtExt {

bool pressOnReturn(QAbstractButton& button, QKeyEvent& event)
{
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || !plain) {
        return false;
    }
    button.click();
    event.accept();
    return true;
}

} // namespace QtExt
