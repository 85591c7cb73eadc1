#include "qt_ext/tool_bar_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <QWidgetAction>

#include <algorithm>
#include <utility>
#include <vector>

namespace QtExt {

namespace {

constexpr const char* KeysProperty = "qtExtToolBarKeys";

// The button a tool bar shows for the actions it has no room for.
QToolButton* extensionButton(const QToolBar& bar)
{
    return bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
}

// What a control is called in a menu: its accessible name, else its text, else its tool tip.
QString entryText(const QWidget& control)
{
    if (!control.accessibleName().isEmpty()) {
        return control.accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control); button && !button->text().isEmpty()) {
        return button->text();
    }
    return control.toolTip();
}

// Gives a tool bar its keys and its menu, and keeps them as actions come and go.
class ToolBarKeys : public QObject {
public:
    explicit ToolBarKeys(QToolBar& bar)
        : QObject(&bar)
        , bar_(&bar)
        , barObject_(&bar)
        , menu_(new QMenu(bar.windowTitle(), &bar))
    {
        bar.installEventFilter(this);
        connect(menu_, &QMenu::aboutToShow, this, &ToolBarKeys::fillMenu);
        if (QToolButton* more = extensionButton(bar)) {
            more->setAccessibleName(QCoreApplication::translate("QtExt::ToolBar", "More actions"));
            more->installEventFilter(this);
        }
        giveButtonsTabFocus();
    }

    QMenu* menu() const { return menu_; }

    QAction* entryFor(const QAction* action)
    {
        fillMenu();
        for (const auto& [shown, entry] : entries_) {
            if (shown == action) {
                return entry;
            }
        }
        return nullptr;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != barObject_) {
            // More actions, about to show the menu of what the bar has no room for.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
                listHiddenWidgetsIn(static_cast<QToolButton*>(watched)->menu());
            }
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::ActionAdded) {
            // The bar makes the action's button after this event.
            QTimer::singleShot(0, this, &ToolBarKeys::giveButtonsTabFocus);
        } else if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            // Once laid out beside what it serves.
            if (!placePending_) {
                placePending_ = true;
                QTimer::singleShot(0, this, &ToolBarKeys::placeInReadingOrder);
            }
        } else if (event->type() == QEvent::ContextMenu) {
            // Also the Menu key on a button of the bar, which leaves the event to it.
            menu_->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void giveButtonsTabFocus()
    {
        if (!bar_) {
            return;
        }
        QWidget* last = nullptr;
        for (QAction* action : bar_->actions()) {
            QWidget* control = bar_->widgetForAction(action);
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                button->setFocusPolicy(Qt::TabFocus);
            }
            if (control && control->focusPolicy() & Qt::TabFocus) {
                last = control;
            }
        }
        // "More actions" comes after the bar's controls, as it shows.
        if (QToolButton* more = extensionButton(*bar_)) {
            more->setFocusPolicy(Qt::TabFocus);
            if (last) {
                QWidget::setTabOrder(last, more);
            }
        }
    }

    // The bar's Tab stops, in the order they show.
    std::vector<QWidget*> tabStops() const
    {
        std::vector<QWidget*> stops;
        for (QAction* action : bar_->actions()) {
            QWidget* control = bar_->widgetForAction(action);
            if (control && control->focusPolicy() & Qt::TabFocus) {
                stops.push_back(control);
            }
        }
        if (QToolButton* more = extensionButton(*bar_); more && more->focusPolicy() & Qt::TabFocus) {
            stops.push_back(more);
        }
        return stops;
    }

    // The bar's controls come in the Tab order where the bar is read: before the first control of
    // its dock (or window) that Tab reaches and that lies below the bar, or right of it on its
    // row. Made after the controls it serves, the bar
    // would otherwise be reached only after them.
    void placeInReadingOrder()
    {
        placePending_ = false;
        const std::vector<QWidget*> stops = bar_ ? tabStops() : std::vector<QWidget*>{};
        if (stops.empty()) {
            return;
        }
        QWidget* around = bar_->parentWidget();
        while (around && !around->isWindow() && !qobject_cast<QDockWidget*>(around)) {
            around = around->parentWidget();
        }
        QWidget* next = around ? firstReadAfterBar(*around) : nullptr;
        if (!next) {
            return;
        }
        const auto ours = [&stops](const QWidget* w) { return std::find(stops.begin(), stops.end(), w) != stops.end(); };
        // Qt orders only after a widget that takes the focus.
        QWidget* anchor = next->previousInFocusChain();
        while (ours(anchor) || anchor->focusPolicy() == Qt::NoFocus) {
            anchor = anchor->previousInFocusChain();
        }
        for (QWidget* stop : stops) {
            if (anchor->nextInFocusChain() != stop) {
                QWidget::setTabOrder(anchor, stop);
            }
            anchor = stop;
        }
    }

    // Of the controls within `around` outside the bar, the first that Tab reaches and that is
    // read after the bar; null when none is.
    QWidget* firstReadAfterBar(QWidget& around) const
    {
        const QRect place(bar_->mapTo(&around, QPoint(0, 0)), bar_->size());
        const auto readAfter = [&](const QWidget& w) {
            const QRect r(w.mapTo(&around, QPoint(0, 0)), w.size());
            const bool sameRow = r.top() < place.bottom() && place.top() < r.bottom();
            return r.top() >= place.bottom() || (sameRow && r.left() >= place.right());
        };
        QWidget* w = &around;
        do {
            w = w->nextInFocusChain();
            if (w != &around && around.isAncestorOf(w) && !bar_->isAncestorOf(w) && !w->focusProxy()
                && (w->focusPolicy() & Qt::TabFocus) && readAfter(*w)) {
                return w;
            }
        } while (w != &around);
        return nullptr;
    }

    // Qt's menu of the actions the bar has no room for holds its buttons only: the boxes and
    // buttons that are widgets of the bar join it, each time it shows.
    void listHiddenWidgetsIn(QMenu* overflow)
    {
        if (!overflow || hooked_.contains(overflow)) {
            return;
        }
        hooked_ << overflow;
        connect(overflow, &QMenu::aboutToShow, this, [this, overflow] {
            clearMade(overflowMade_);
            if (!bar_) {
                return;
            }
            QAction* separator = nullptr;
            for (QAction* action : bar_->actions()) {
                QWidget* control = qobject_cast<QWidgetAction*>(action) ? bar_->widgetForAction(action) : nullptr;
                if (!control || control->isVisible() || !action->isVisible()) {
                    continue;
                }
                if (!separator) {
                    separator = overflow->addSeparator();
                    overflowMade_.emplace_back(separator);
                }
                entryForWidget(*control, *overflow, overflowMade_);
            }
        });
    }

    static void clearMade(std::vector<QPointer<QObject>>& made)
    {
        for (QPointer<QObject>& object : made) {
            delete object.data();
        }
        made.clear();
    }

    // Lists the bar's actions as they are now.
    void fillMenu()
    {
        menu_->clear();
        entries_.clear();
        clearMade(made_);
        if (!bar_) {
            return;
        }
        menu_->setTitle(menu_->title().isEmpty() ? bar_->windowTitle() : menu_->title());
        for (QAction* action : bar_->actions()) {
            if (action->isSeparator()) {
                menu_->addSeparator();
                continue;
            }
            QWidget* control = qobject_cast<QWidgetAction*>(action) ? bar_->widgetForAction(action) : nullptr;
            if (!control) {
                menu_->addAction(action);
                entries_.emplace_back(action, action);
            } else if (QAction* entry = entryForWidget(*control, *menu_, made_)) {
                entry->setVisible(action->isVisible());
                entries_.emplace_back(action, entry);
            }
        }
    }

    // Adds the entry of a widget of the bar to the menu: a combo box's items, a button's press;
    // what it makes joins `made`.
    static QAction* entryForWidget(QWidget& control, QMenu& menu, std::vector<QPointer<QObject>>& made)
    {
        if (auto* combo = qobject_cast<QComboBox*>(&control)) {
            auto* submenu = new QMenu(entryText(*combo), &menu);
            made.emplace_back(submenu);
            auto* group = new QActionGroup(submenu);
            for (int i = 0; i < combo->count(); ++i) {
                QAction* item = submenu->addAction(combo->itemText(i));
                item->setCheckable(true);
                item->setChecked(i == combo->currentIndex());
                group->addAction(item);
                connect(item, &QAction::triggered, combo, [combo = QPointer<QComboBox>(combo), i] {
                    if (combo) {
                        // As the user's choice in the box itself.
                        combo->setCurrentIndex(i);
                        Q_EMIT combo->activated(i);
                        Q_EMIT combo->textActivated(combo->itemText(i));
                    }
                });
            }
            submenu->setEnabled(combo->isEnabled());
            menu.addMenu(submenu);
            return submenu->menuAction();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
            QAction* entry = menu.addAction(entryText(*button));
            made.emplace_back(entry);
            entry->setEnabled(button->isEnabled());
            entry->setCheckable(button->isCheckable());
            entry->setChecked(button->isChecked());
            connect(entry, &QAction::triggered, button, [button = QPointer<QAbstractButton>(button)] {
                if (button) {
                    button->click();
                }
            });
            return entry;
        }
        return nullptr;
    }

    QPointer<QToolBar> bar_;
    bool placePending_ = false;
    // The bar as its events name it, only compared: the bar's last events (its layout removed as a
    // child) come while it is destroyed, when it is no longer a QToolBar that bar_ may be read as.
    const QObject* barObject_;
    QMenu* menu_;
    // Each action of the bar with its entry, as the menu was last filled.
    std::vector<std::pair<QPointer<QAction>, QPointer<QAction>>> entries_;
    // The submenus and entries the last filling made, of the bar's menu and of Qt's menu of what
    // the bar has no room for.
    std::vector<QPointer<QObject>> made_;
    std::vector<QPointer<QObject>> overflowMade_;
    QList<QPointer<QMenu>> hooked_;
};

ToolBarKeys* keysOf(const QToolBar& bar)
{
    return dynamic_cast<ToolBarKeys*>(bar.property(KeysProperty).value<QObject*>());
}

} // namespace

void reachToolBarByKeys(QToolBar& bar)
{
    if (!keysOf(bar)) {
        bar.setProperty(KeysProperty, QVariant::fromValue<QObject*>(new ToolBarKeys(bar)));
    }
}

QMenu* toolBarMenu(const QToolBar& bar)
{
    ToolBarKeys* keys = keysOf(bar);
    return keys ? keys->menu() : nullptr;
}

QAction* toolBarMenuEntry(const QToolBar& bar, const QAction* action)
{
    ToolBarKeys* keys = keysOf(bar);
    return keys ? keys->entryFor(action) : nullptr;
}

} // namespace QtExt
