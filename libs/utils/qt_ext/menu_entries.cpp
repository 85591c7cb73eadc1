#include "qt_ext/menu_entries.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcutEvent>
#include <QWidget>

namespace QtExt {
namespace {

class MenuEntry : public QAction {
public:
    MenuEntry(QAction& action, QMenu& menu)
        : QAction(&menu)
        , action_(&action)
    {
        follow();
        connect(&action, &QAction::changed, this, &MenuEntry::follow);
        // The action is the context object, so Qt drops this connection when the action is
        // destroyed.
        connect(this, &QAction::triggered, &action, [this] {
            if (action_) {
                action_->trigger();
            }
        });
        // The deletion waits for the event loop, so the entry can outlive its action for a while;
        // action_ is null by then, which the checks on it allow for.
        connect(&action, &QObject::destroyed, this, &QObject::deleteLater);
    }

    // Whether a widget of the action can be seen: shown, and not parked outside its parent (as a
    // dock behind another's tab is) or covered by it wholly.
    bool inSight() const
    {
        if (!action_ || !action_->isEnabled()) {
            return false;
        }
        for (QObject* object : action_->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(object);
            // Menus listing the action are passed over: an open one is visible but says nothing
            // about the widget the action belongs to.
            if (widget && !qobject_cast<QMenu*>(widget) && widget->isVisible() && !widget->visibleRegion().isEmpty()) {
                return true;
            }
        }
        return false;
    }

protected:
    bool event(QEvent* event) override
    {
        // An ambiguous event is consumed even when no entry is in sight, so QAction's own
        // handling, which would only warn, is not reached.
        if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            if (MenuEntry* entry = entryInSight(shortcut())) {
                entry->trigger();
            }
            return true;
        }
        return QAction::event(event);
    }

private:
    void follow()
    {
        if (!action_) {
            return;
        }
        setText(action_->text());
        setIcon(action_->icon());
        setToolTip(action_->toolTip());
        setStatusTip(action_->statusTip());
        setShortcuts(action_->shortcuts());
        setShortcutContext(action_->shortcutContext());
        setEnabled(action_->isEnabled());
        setVisible(action_->isVisible());
    }

    // The entries reached from the menu bar that holds the focus, the first of the keys in sight.
    static MenuEntry* entryInSight(const QKeySequence& keys)
    {
        const QMenuBar* bar = nullptr;
        for (QWidget* w = QApplication::focusWidget(); w && !bar; w = w->parentWidget()) {
            bar = qobject_cast<QMenuBar*>(w);
        }
        // With no menu bar among the focus widget and its parents, nothing is triggered.
        return bar ? entryInSight(bar->actions(), keys) : nullptr;
    }

    // Goes depth first in menu order. An action with a submenu is searched rather than matched,
    // and actions that are not a MenuEntry fail the cast.
    static MenuEntry* entryInSight(const QList<QAction*>& actions, const QKeySequence& keys)
    {
        for (QAction* action : actions) {
            if (QMenu* menu = action->menu()) {
                if (MenuEntry* found = entryInSight(menu->actions(), keys)) {
                    return found;
                }
            } else if (auto* entry = dynamic_cast<MenuEntry*>(action);
                       entry && entry->shortcuts().contains(keys) && entry->inSight()) {
                return entry;
            }
        }
        return nullptr;
    }

    QPointer<QAction> action_;
};

} // namespace

QAction* addEntryFor(QMenu& menu, QAction& action)
{
    auto* entry = new MenuEntry(action, menu);
    menu.addAction(entry);
    return entry;
}

} // namespace QtExt
