#include "common/shell/keyboard_navigation.h"

#include "common/shell/dock_manager.h"
#include "common/shell/tool_docks.h"

#include "qt_ext/container_keys.h"
#include "qt_ext/tab_focus.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <utility>

namespace Ple {

KeyboardNavigation::KeyboardNavigation(DockManager& docks, std::function<DockWidget*()> projectDock)
    : QObject(docks.window())
    , docks_(docks)
    , projectDock_(std::move(projectDock))
{
    qApp->installEventFilter(this);
    // A group box or a scroll area acts on a key only when it holds the focus: Space in a control
    // inside a group never toggles the group, an arrow in a field never scrolls its dock.
    QtExt::passOnChildKeysOfGroupsAndScrollAreas();
}

void KeyboardNavigation::addDockActions(QMenu* windowsMenu)
{
    QMainWindow* window = docks_.window();
    connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { revealFocusWidget(now); });
    windowsMenu->addSeparator();
    auto* next = windowsMenu->addAction(tr("&Next window"), this, [this] { focusNextDock(true); });
    next->setShortcut(QKeySequence(Qt::Key_F6));
    next->setShortcutContext(Qt::ApplicationShortcut);
    auto* previous = windowsMenu->addAction(tr("Previous &window"), this, [this] { focusNextDock(false); });
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    previous->setShortcutContext(Qt::ApplicationShortcut);
    window->addAction(next);
    window->addAction(previous);
    windowsMenu->addSeparator();
    for (const ToolDock& entry : ToolDocks) {
        const DockId id = entry.id;
        QAction* action = windowsMenu->addAction(dockMenuText(id), this, [this, id] {
            noteDockKey();
            DockWidget* dock = id == DockId::Project ? projectDock_() : docks_.findDockWidget(dockObjectName(id));
            if (dock) {
                dock->focusContent();
            }
        });
        action->setShortcut(dockShortcut(id));
        action->setShortcutContext(Qt::ApplicationShortcut);
        window->addAction(action);
        dockActions_.append(action);
    }
}

QList<DockWidget*> KeyboardNavigation::dockCycle() const
{
    QList<DockWidget*> docked;
    QList<DockWidget*> floating;
    for (DockWidget* d : docks_.dockWidgets()) {
        if (!d->isOnScreen()) {
            continue;
        }
        (d->isFloating() ? floating : docked).append(d);
    }
    std::stable_sort(docked.begin(), docked.end(), [](const DockWidget* a, const DockWidget* b) {
        const QPoint pa = a->geometry().topLeft();
        const QPoint pb = b->geometry().topLeft();
        return pa.x() != pb.x() ? pa.x() < pb.x() : pa.y() < pb.y();
    });
    return docked + floating;
}

DockWidget* KeyboardNavigation::focusedDock() const
{
    const QList<DockWidget*> docks = docks_.dockWidgets();
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* d = qobject_cast<DockWidget*>(w); d && docks.contains(d)) {
            return d;
        }
    }
    return nullptr;
}

void KeyboardNavigation::focusNextDock(bool forward)
{
    const QList<DockWidget*> cycle = dockCycle();
    if (cycle.isEmpty()) {
        return;
    }
    const qsizetype n = cycle.size();
    const qsizetype at = cycle.indexOf(focusedDock());
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    cycle[next]->focusContent();
}

bool KeyboardNavigation::isCovered(const QWidget* widget) const
{
    const QWidget* window = docks_.window();
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (auto* d = qobject_cast<const DockWidget*>(w); d && !d->isOnScreen()) {
            return true;
        }
    }
    return false;
}

namespace {

// A tab bar the window keeps without tabs (none of its docks share a place any more).
bool isEmptyTabBar(const QWidget* w)
{
    const auto* bar = qobject_cast<const QTabBar*>(w);
    return bar && bar->count() == 0;
}

} // namespace

bool KeyboardNavigation::focusNextPrevChild(bool next)
{
    // Qt's chain holds the controls of docks behind another tab: they are passed over without
    // taking the focus on the way, which would announce each to a screen reader and leave the
    // last of them as its dock's remembered focus.
    QWidget* window = docks_.window();
    QWidget* start = QApplication::focusWidget();
    if (!start || start->window() != window) {
        start = window;
    }
    QWidget* stop = QtExt::nextTabStop(*start, next,
                                       [this](const QWidget& w) { return !isCovered(&w) && !isEmptyTabBar(&w); });
    if (!stop) {
        return false;
    }
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void KeyboardNavigation::revealFocusWidget(QWidget* widget)
{
    // The least scroll that shows the widget: sideways only when none of it shows (a widget wider
    // than the area leaves the area where it is).
    constexpr int Margin = 8;
    const auto reveal = [](QScrollBar* bar, int start, int length, int shown) {
        const int first = bar->value();
        if (start + length <= first || start >= first + shown) {
            bar->setValue(start - Margin);
        } else if (length <= shown && start < first) {
            bar->setValue(start - Margin);
        } else if (length <= shown && start + length > first + shown) {
            bar->setValue(start + length - shown + Margin);
        }
    };
    for (QWidget* w = widget && !widget->isWindow() ? widget->parentWidget() : nullptr; w;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) {
            continue;
        }
        const QRect place(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        const QSize shown = area->viewport()->size();
        const int left = area->horizontalScrollBar()->value();
        if (place.right() < left || place.left() >= left + shown.width()) {
            reveal(area->horizontalScrollBar(), place.left(), place.width(), shown.width());
        }
        reveal(area->verticalScrollBar(), place.top(), place.height(), shown.height());
    }
}

bool KeyboardNavigation::openFocusContextMenu()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isEnabled()) {
        return false;
    }
    // Where the Menu key puts it: the cursor or current item, else the middle of the widget.
    const QRect cursor = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint pos = cursor.isValid() && focus->rect().contains(cursor.center()) ? cursor.center() : focus->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, focus->mapToGlobal(pos), Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &event);
    return event.isAccepted();
}

void KeyboardNavigation::noteDockKey()
{
    // Keys of Qt's tests come without a time: only the window system's are kept.
    dockKeyAltTime_ = altGestureOpen_ ? altPressTime_ : 0;
}

bool KeyboardNavigation::keepsFromMenuBar(const QKeyEvent& event)
{
    const bool alt = event.key() == Qt::Key_Alt || event.key() == Qt::Key_Meta;
    if (!alt) {
        // A key without Alt ends the gesture; one with it (the dock's digit) goes on with it. A key
        // a reader's bridge hands on was pressed before: it leaves the gesture as it is.
        if (event.spontaneous()) {
            altGestureOpen_ = altGestureOpen_ && event.modifiers().testFlag(Qt::AltModifier);
        }
        return false;
    }
    if (dockKeyAltTime_ != 0 && event.timestamp() <= dockKeyAltTime_) {
        return true;
    }
    // A new Alt press.
    dockKeyAltTime_ = 0;
    altPressTime_ = event.timestamp();
    altGestureOpen_ = true;
    return false;
}

bool KeyboardNavigation::waitsForTheReader(const QKeyEvent& event) const
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return false;
    default:
        return event.spontaneous() && QAccessible::isActive() && !event.modifiers().testFlag(Qt::AltModifier);
    }
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    // A key's override goes to the focus widget first and up to the window, whose menu bar hears
    // it last: kept at the first, it never reaches the menu bar.
    if (event->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keepsFromMenuBar(*key)) {
            event->accept();
            return true;
        }
        // Taken here, the override leaves the key to its press.
        if (waitsForTheReader(*key)) {
            waitingKey_ = key->key();
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && waitingKey_ != 0
        && static_cast<QKeyEvent*>(event)->key() == waitingKey_) {
        waitingKey_ = 0;
        // Handed on by the reader's bridge: the press tries the shortcuts on its way.
        if (!event->spontaneous()) {
            return QObject::eventFilter(watched, event);
        }
        // Straight from the window system, held by no bridge: the press tries them now, as one
        // handed on does, on its way to the widget and up (the press itself goes no further).
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                        key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        press.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(watched, &press);
        event->accept();
        return true;
    }
    // Shift+F10 that no control took opens the focus widget's context menu, as the Menu key does:
    // the key press reaches the window only when the controls under it left it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier && !key->isAutoRepeat()) {
            openFocusContextMenu();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Ple

#include "moc_keyboard_navigation.cpp"
