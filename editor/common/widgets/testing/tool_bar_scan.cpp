/*
 * Looks through the tool bars under a widget for visible actions the keyboard can't reach.
 * scanToolBars leaves an action as soon as it finds a way to it, first a shortcut and then a menu,
 * so an action that gets to the end of the loop is a fault.
 */
#include "common/widgets/testing/tool_bar_scan.h"

#include "qt_ext/tool_bar_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

namespace WidgetTesting {

namespace {

// Whether some menu holds the action.
bool inAMenu(const QAction& action)
{
    for (QObject* holder : action.associatedObjects()) {
        if (qobject_cast<QMenu*>(holder)) {
            return true;
        }
    }
    return false;
}

// What a user acts on: a button, or a widget that takes the focus.
bool takesInput(const QWidget& control)
{
    // A button counts even when its focus policy is Qt::NoFocus, since it can still be clicked.
    return qobject_cast<const QAbstractButton*>(&control) || control.focusPolicy() != Qt::NoFocus;
}

// The first text that isn't empty wins: the action's, then the control's accessible name, button
// text and tool tip, with the class name last.
QString nameOf(const QAction& action, const QWidget* control)
{
    if (!action.text().isEmpty() || !control) {
        return action.text();
    }
    if (!control->accessibleName().isEmpty()) {
        return control->accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control); button && !button->text().isEmpty()) {
        return button->text();
    }
    return control->toolTip().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->toolTip();
}

} // namespace

ToolBarScan scanToolBars(QWidget* root)
{
    ToolBarScan scan;
    QList<QToolBar*> bars = root->findChildren<QToolBar*>();
    // findChildren leaves out the root itself, so a root that is a tool bar is added by hand.
    if (auto* bar = qobject_cast<QToolBar*>(root)) {
        bars.prepend(bar);
    }
    for (QToolBar* bar : bars) {
        ++scan.bars;
        const QString title = bar->windowTitle().isEmpty() ? bar->objectName() : bar->windowTitle();
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
        if (more && !(more->focusPolicy() & Qt::TabFocus)) {
            scan.faults << QStringLiteral("%1: More actions takes no focus").arg(title);
        }
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            // Stays null for a plain action, although the bar shows a button for it; such an
            // action is judged by itself.
            QWidget* control = qobject_cast<QWidgetAction*>(action) ? bar->widgetForAction(action) : nullptr;
            if (control && !takesInput(*control)) {
                continue;
            }
            ++scan.actions;
            if (!action->shortcuts().isEmpty()) {
                continue;
            }
            // Also fills the bar's menu, which its actions join as it shows.
            const QAction* entry = QtExt::toolBarMenuEntry(*bar, action);
            // A widget can't be in a menu, so its entry stands for it; a widget without an entry
            // is a fault.
            const QAction* listed = control ? entry : action;
            if (listed && inAMenu(*listed)) {
                continue;
            }
            scan.faults << QStringLiteral("%1: %2 in no menu and without a key").arg(title, nameOf(*action, control));
        }
    }
    return scan;
}

} // namespace WidgetTesting
