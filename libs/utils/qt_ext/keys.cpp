#include "qt_ext/keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>

namespace QtExt {

bool choosesAnItem(int key, bool ctrl)
{
    return key == Qt::Key_Home || key == Qt::Key_End || (ctrl && (key == Qt::Key_Left || key == Qt::Key_Right));
}

std::optional<size_t> itemChosenByKey(int key, bool ctrl, std::optional<size_t> focused, size_t count)
{
    if (!choosesAnItem(key, ctrl) || count == 0) {
        return std::nullopt;
    }
    const size_t last = count - 1;
    if (focused && *focused > last) {
        focused.reset();
    }
    switch (key) {
    case Qt::Key_Right:
        return focused ? std::min(*focused + 1, last) : 0;
    case Qt::Key_Left:
        return focused ? (*focused > 0 ? *focused - 1 : 0) : last;
    case Qt::Key_End:
        return last;
    default:
        return 0;
    }
}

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
