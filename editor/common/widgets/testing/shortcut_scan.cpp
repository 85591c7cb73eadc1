#include "common/widgets/testing/shortcut_scan.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QWidget>

#include <map>
#include <set>
#include <vector>

namespace WidgetTesting {

namespace {

// One key, of one stroke or more, of an action or a shortcut object.
struct Binding {
    QKeySequence key;
    QString text;
    Qt::ShortcutContext context;
    // The widgets it is answered from: the action's widgets, or the shortcut's parent.
    QList<QObject*> owners;
};

bool isModalShadowed(const QWidget* w)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && w->window() != modal && !modal->isAncestorOf(w);
}

// Qt's test of a widget's shortcut context, for the focus widget of the active window.
bool widgetContext(Qt::ShortcutContext context, const QWidget* w, const QWidget* focus, const QWidget* active)
{
    if (!w->isVisible() || !w->isEnabled()) {
        return false;
    }
    switch (context) {
    case Qt::ApplicationShortcut:
        return !isModalShadowed(w);
    case Qt::WidgetShortcut:
        return w == focus;
    case Qt::WidgetWithChildrenShortcut: {
        const QWidget* f = focus;
        while (f && f != w
               && (f->windowType() == Qt::Widget || f->windowType() == Qt::Popup || f->windowType() == Qt::SubWindow)) {
            f = f->parentWidget();
        }
        return f == w;
    }
    case Qt::WindowShortcut:
        return w->window() == active;
    }
    return false;
}

bool answers(Qt::ShortcutContext context, const QList<QObject*>& owners, const QWidget* focus, const QWidget* active,
             int depth = 0)
{
    for (QObject* owner : owners) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            // A menu's entry is answered where the menu's own entry is.
            if (depth < 8 && menu->menuAction()
                && answers(context, menu->menuAction()->associatedObjects(), focus, active, depth + 1)) {
                return true;
            }
        } else if (auto* w = qobject_cast<QWidget*>(owner); w && widgetContext(context, w, focus, active)) {
            return true;
        }
    }
    return false;
}

std::vector<Binding> bindings()
{
    std::vector<Binding> found;
    std::set<const QObject*> seen;
    const auto add = [&found](const QList<QKeySequence>& keys, const QString& text, Qt::ShortcutContext context,
                              const QList<QObject*>& owners) {
        for (const QKeySequence& key : keys) {
            if (!key.isEmpty()) {
                found.push_back({key, QString(text).remove(QLatin1Char('&')), context, owners});
            }
        }
    };
    // Every action and shortcut, enabled or not: one disabled now may be enabled on the same key later.
    for (QWidget* w : QApplication::allWidgets()) {
        for (QAction* action : w->actions()) {
            if (seen.insert(action).second) {
                add(action->shortcuts(), action->text(), action->shortcutContext(), action->associatedObjects());
            }
        }
        for (QShortcut* shortcut : w->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
            add(shortcut->keys(), shortcut->objectName().isEmpty() ? QStringLiteral("a shortcut") : shortcut->objectName(),
                shortcut->context(), {w});
        }
    }
    return found;
}

bool takesFocus(const QWidget* w, const QWidget* window)
{
    return w->focusPolicy() != Qt::NoFocus && !w->focusProxy() && w->isVisibleTo(window) && w->isEnabled();
}

// Whether the control (or a parent on the way up) takes the key before the shortcuts.
bool overrides(QWidget* control, QKeyCombination key)
{
    QKeyEvent event(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
    event.ignore();
    QApplication::sendEvent(control, &event);
    return event.isAccepted();
}

// The actions and shortcuts disabled now, enabled for the life of the object (their signals held):
// a control that takes a key for an action of its own while that action is enabled is asked as it
// will be once the action is.
class EnabledForTheScan {
public:
    EnabledForTheScan()
    {
        std::set<QObject*> seen;
        for (QWidget* w : QApplication::allWidgets()) {
            for (QAction* action : w->actions()) {
                if (seen.insert(action).second && !action->isEnabled()) {
                    const QSignalBlocker blocker(action);
                    action->setEnabled(true);
                    actions_.emplace_back(action);
                }
            }
            for (QShortcut* shortcut : w->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!shortcut->isEnabled()) {
                    const QSignalBlocker blocker(shortcut);
                    shortcut->setEnabled(true);
                    shortcuts_.emplace_back(shortcut);
                }
            }
        }
    }
    ~EnabledForTheScan()
    {
        for (const QPointer<QAction>& action : actions_) {
            if (action) {
                const QSignalBlocker blocker(action.data());
                action->setEnabled(false);
            }
        }
        for (const QPointer<QShortcut>& shortcut : shortcuts_) {
            if (shortcut) {
                const QSignalBlocker blocker(shortcut.data());
                shortcut->setEnabled(false);
            }
        }
    }
    EnabledForTheScan(const EnabledForTheScan&) = delete;
    EnabledForTheScan& operator=(const EnabledForTheScan&) = delete;

private:
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QShortcut>> shortcuts_;
};

} // namespace

ShortcutScan scanShortcuts(QWidget* window)
{
    ShortcutScan scan;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    const EnabledForTheScan enabled;
    const std::vector<Binding> all = bindings();
    std::vector<QWidget*> controls;
    if (takesFocus(window, window)) {
        controls.push_back(window);
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() == window && takesFocus(w, window)) {
            controls.push_back(w);
        }
    }
    std::set<QString> told;
    for (QWidget* control : controls) {
        control->setFocus(Qt::OtherFocusReason);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus != control) {
            continue;
        }
        ++scan.controls;
        std::vector<const Binding*> answering;
        for (const Binding& binding : all) {
            if (answers(binding.context, binding.owners, focus, window)) {
                answering.push_back(&binding);
            }
        }
        // Each key with the bindings it meets: those of the same strokes, and those it begins.
        std::map<QString, std::pair<QKeySequence, QStringList>> meeting;
        for (const Binding* binding : answering) {
            auto& [key, texts] = meeting[binding->key.toString()];
            if (!texts.isEmpty()) {
                continue;
            }
            key = binding->key;
            for (const Binding* other : answering) {
                const bool begins = other->key.count() > key.count() && key.matches(other->key) == QKeySequence::PartialMatch;
                if (other->key == key || begins) {
                    texts.append(other->text);
                }
            }
        }
        for (auto& [name, entry] : meeting) {
            auto& [key, texts] = entry;
            texts.sort();
            if (texts.size() < 2 || overrides(focus, key[0])) {
                continue;
            }
            const QString line = QStringLiteral("%1 on %2 %3: %4")
                                     .arg(name, QString::fromLatin1(focus->metaObject()->className()), focus->objectName(),
                                          texts.join(QStringLiteral(", ")));
            if (told.insert(line).second) {
                scan.faults.append(line);
            }
        }
    }
    return scan;
}

} // namespace WidgetTesting
