#include "qt_ext/accessible_role.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace QtExt {

namespace {

// The property that holds the role given to a widget.
constexpr const char* RoleProperty = "QtExt.accessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = widget ? widget->property(RoleProperty) : QVariant();
    return role.isValid() ? new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    // Qt keeps one of each factory however often it is installed.
    QAccessible::installFactory(&roleFactory);
    widget.setProperty(RoleProperty, static_cast<int>(role));
    // An interface made before, with Qt's role, is made again with this one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget); made && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace QtExt
