/*
 * Keeps containers from acting on keys that the controls inside them left unused. A key event that
 * reaches a filtered container while a descendant has the focus is ignored yet reported as
 * handled, so the container's own handler is skipped and Qt offers the key to the parent. One
 * filter serves a single container; the other sits on the application and picks out group boxes
 * and scroll areas. A dynamic property keeps either from being installed twice.
 */
#include "qt_ext/container_keys.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QAbstractScrollArea>
#include <QVariant>
#include <QWidget>

namespace QtExt {

namespace {

constexpr const char* PassesOn = "passesOnChildKeys";

bool isKey(const QEvent& event)
{
    return event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
}

// Handled here and left unaccepted, the event goes on to the parent as one that nobody used.
bool passOn(QEvent* event)
{
    event->ignore();
    return true;
}

class ChildKeys : public QObject {
public:
    explicit ChildKeys(QWidget& container)
        : QObject(&container)
    {
        container.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (isKey(*event) && watched->isWidgetType() && !holdsKeysItself(*static_cast<QWidget*>(watched))) {
            return passOn(event);
        }
        return QObject::eventFilter(watched, event);
    }
};

class GroupAndScrollKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (isKey(*event) && (qobject_cast<QGroupBox*>(watched) || qobject_cast<QAbstractScrollArea*>(watched))
            && !holdsKeysItself(*static_cast<QWidget*>(watched))) {
            return passOn(event);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool holdsKeysItself(const QWidget& container)
{
    const QWidget* focus = QApplication::focusWidget();
    // A focus proxy inside the container is a descendant too, so hasFocus() has to be asked before
    // isAncestorOf() can count it as a child control.
    return container.hasFocus() || !focus || !container.isAncestorOf(focus);
}

void passOnChildKeys(QWidget& container)
{
    if (!container.property(PassesOn).toBool()) {
        container.setProperty(PassesOn, true);
        // The container owns the filter as its parent, so nothing deletes it here.
        new ChildKeys(container);
    }
}

void passOnChildKeysOfGroupsAndScrollAreas()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object yet nothing is marked, so a later call can still install the
    // filter.
    if (app && !app->property(PassesOn).toBool()) {
        app->setProperty(PassesOn, true);
        app->installEventFilter(new GroupAndScrollKeys(app));
    }
}

} // namespace QtExt
