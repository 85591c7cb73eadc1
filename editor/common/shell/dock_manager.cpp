#include "common/shell/dock_manager.h"

#include "qt_ext/mnemonic.h"
#include "qt_ext/tab_focus.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QMainWindow>
#include <QRect>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

namespace Ple {

DockWidget::DockWidget(const QString& title, QWidget* parent)
    : QDockWidget(title, parent)
{
    setFeature(DockWidgetClosable, true);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        onScreen_ = visible;
        if (!visible && isAncestorOf(QApplication::focusWidget())) {
            // A covered dock keeps no focus, where keys would type unseen: the tab shown in its
            // place takes it.
            QTimer::singleShot(0, this, [this] {
                QWidget* focus = QApplication::focusWidget();
                if (isOnScreen() || !isAncestorOf(focus)) {
                    return;
                }
                if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) {
                    for (QDockWidget* tab : window->tabifiedDockWidgets(this)) {
                        auto* shown = qobject_cast<DockWidget*>(tab);
                        if (shown && shown->isOnScreen()) {
                            shown->focusContent();
                            return;
                        }
                    }
                }
                focus->clearFocus();
            });
        }
    });
}

void DockWidget::setFeature(Feature feature, bool on)
{
    features_ = on ? (features_ | feature) : (features_ & ~feature);
    QDockWidget::DockWidgetFeatures qtFeatures = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    if (features_ & DockWidgetClosable) {
        qtFeatures |= QDockWidget::DockWidgetClosable;
    }
    setFeatures(qtFeatures);
    setAttribute(Qt::WA_DeleteOnClose, (features_ & DockWidgetDeleteOnClose) != 0);
}

void DockWidget::setWidget(QWidget* widget, InsertMode mode)
{
    content_ = widget;
    if (mode == AutoScrollArea) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName("dockWidgetScrollArea");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The content takes the focus and scrolls itself into view: the area is no Tab stop.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setAccessibleName(windowTitle());
        scroll->setWidget(widget);
        QDockWidget::setWidget(scroll);
    } else {
        QDockWidget::setWidget(widget);
    }
}

void DockWidget::setTabToolTip(const QString& text)
{
    tabToolTip_ = text;
}

void DockWidget::toggleView(bool open)
{
    setVisible(open);
    if (open) {
        raise();
    }
}

void DockWidget::focusContent()
{
    toggleView(true);
    QWidget* content = widget();
    if (!content) {
        return;
    }
    QWidget* target = nullptr;
    QWidget* last = content->focusWidget();
    if (QWidget* proxy = content->focusProxy(); proxy && QtExt::isTabStop(*proxy)) {
        // The content names the control its dock's key always reaches.
        target = proxy;
    } else if (last && content->isAncestorOf(last) && QtExt::isTabStop(*last)) {
        target = last;
    } else if (QtExt::isTabStop(*content)) {
        target = content;
    } else {
        // The first control of the content in the window's Tab order past its tool bars, which
        // come first as they are read: the key reaches where the dock's work is done.
        const auto onToolBar = [content](const QWidget& w) {
            for (const QWidget* p = &w; p && p != content; p = p->parentWidget()) {
                if (qobject_cast<const QToolBar*>(p)) {
                    return true;
                }
            }
            return false;
        };
        target = QtExt::nextTabStop(*content, true,
                                    [&](const QWidget& w) { return content->isAncestorOf(&w) && !onToolBar(w); });
        if (!target) {
            target = QtExt::nextTabStop(*content, true, [content](const QWidget& w) { return content->isAncestorOf(&w); });
        }
    }
    if (!target) {
        target = content;
    }
    target->setFocus(Qt::ShortcutFocusReason);
    if (!isAncestorOf(QApplication::focusWidget())) {
        // Nothing in it takes the focus now (its content is disabled while it has nothing to
        // show): the dock holds it, so that the next F6 goes on from here.
        setFocus(Qt::ShortcutFocusReason);
    }
}

void DockWidget::closeEvent(QCloseEvent* event)
{
    if (features_ & CustomCloseHandling) {
        event->ignore();
        Q_EMIT closeRequested();
        return;
    }
    QDockWidget::closeEvent(event);
}

DockManager::DockManager(QMainWindow* window)
    : QObject(window)
    , window_(window)
{
    // No grouped dragging: a tab group dragged by its title would go into a window of Qt's own,
    // which the layout keeps as a dock without a name (saved as such) and paints on after its
    // native window has gone. A dragged title or tab moves its own dock alone.
    window_->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks
                            | QMainWindow::AllowTabbedDocks);
    window_->setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    window_->setDocumentMode(true);
    window_->installEventFilter(this);
}

QString DockManager::tabBarName(const QStringList& titles)
{
    return titles.isEmpty() ? tr("Dock tabs") : tr("Dock tabs: %1").arg(titles.join(QStringLiteral(", ")));
}

void DockManager::nameTabBar(QTabBar& bar) const
{
    QStringList titles;
    for (int i = 0; i < bar.count(); ++i) {
        titles.append(QtExt::shownText(bar.tabText(i)));
    }
    // Each naming is told on the accessibility bus: only a new name is given.
    if (const QString name = tabBarName(titles); bar.accessibleName() != name) {
        bar.setAccessibleName(name);
    }
}

void DockManager::nameTabBars() const
{
    for (QTabBar* bar : window_->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        nameTabBar(*bar);
    }
}

bool DockManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        if (event->type() == QEvent::ChildPolished) {
            if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child())) {
                bar->installEventFilter(this);
                nameTabBar(*bar);
            }
        } else if (event->type() == QEvent::LayoutRequest && !namingPosted_) {
            // The layout sets the bars' tabs as it handles the request: they are named after it.
            namingPosted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    namingPosted_ = false;
                    nameTabBars();
                },
                Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::Show) {
        if (auto* bar = qobject_cast<QTabBar*>(watched)) {
            nameTabBar(*bar);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DockManager::addDockWidget(Qt::DockWidgetArea area, DockWidget* dock)
{
    window_->addDockWidget(area, dock);
}

void DockManager::splitDockWidget(DockWidget* first, DockWidget* second, Qt::Orientation orientation)
{
    window_->splitDockWidget(first, second, orientation);
}

void DockManager::insertDockBefore(DockWidget* target, DockWidget* dock, Qt::Orientation orientation)
{
    // Splitting puts the new dock after the target; splitting again the other way round
    // moves the target after the new dock.
    // The target's tabs go with it.
    const QList<QDockWidget*> tabs = window_->tabifiedDockWidgets(target);
    window_->splitDockWidget(target, dock, orientation);
    window_->splitDockWidget(dock, target, orientation);
    for (QDockWidget* tab : tabs) {
        window_->tabifyDockWidget(target, tab);
    }
    if (!tabs.isEmpty()) {
        target->raise();
    }
}

void DockManager::addDockAsTab(DockWidget* existing, DockWidget* dock)
{
    window_->tabifyDockWidget(existing, dock);
}

void DockManager::removeDockWidget(DockWidget* dock)
{
    window_->removeDockWidget(dock);
}

void DockManager::resizeDocks(const QList<DockWidget*>& docks, const QList<int>& proportions, Qt::Orientation orientation)
{
    QList<QDockWidget*> list;
    int extent = 0;
    for (DockWidget* d : docks) {
        list.append(d);
        extent += orientation == Qt::Horizontal ? d->width() : d->height();
    }
    qint64 total = 0;
    for (int p : proportions) {
        total += p;
    }
    if (total <= 0) {
        return;
    }
    if (extent <= docks.size()) {
        extent = orientation == Qt::Horizontal ? window_->width() : window_->height();
    }
    QList<int> sizes;
    for (int p : proportions) {
        sizes.append(static_cast<int>(extent * static_cast<qint64>(p) / total));
    }
    window_->resizeDocks(list, sizes, orientation);
}

bool DockManager::hasDockArea(const DockWidget* dock) const
{
    return dock && !dock->isFloating()
        && window_->dockWidgetArea(const_cast<DockWidget*>(dock)) != Qt::NoDockWidgetArea;
}

QList<DockWidget*> DockManager::dockWidgets() const
{
    return window_->findChildren<DockWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<DockWidget*> DockManager::floatingWidgets() const
{
    QList<DockWidget*> result;
    for (DockWidget* d : dockWidgets()) {
        if (d->isFloating()) {
            result.append(d);
        }
    }
    return result;
}

DockWidget* DockManager::findDockWidget(const QString& objectName) const
{
    for (DockWidget* d : dockWidgets()) {
        if (d->objectName() == objectName) {
            return d;
        }
    }
    return nullptr;
}

QByteArray DockManager::saveState(int version) const
{
    return window_->saveState(version);
}

bool DockManager::restoreState(const QByteArray& state, int version)
{
    const bool ok = window_->restoreState(state, version);
    floatGroupedDocks();
    refreshTabToolTips();
    return ok;
}

void DockManager::floatGroupedDocks()
{
    // A layout saved with a tab group floating holds it in a window of Qt's own: each of its docks
    // comes back to the window and floats alone where the group was, shown or closed as it was.
    for (QWidget* group : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!group->inherits("QDockWidgetGroupWindow")) {
            continue;
        }
        const QRect place = group->geometry();
        for (DockWidget* dock : group->findChildren<DockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const bool closed = dock->isHidden();
            window_->addDockWidget(Qt::RightDockWidgetArea, dock);
            dock->setFloating(true);
            dock->setGeometry(place);
            dock->setVisible(!closed);
        }
    }
}

void DockManager::refreshTabToolTips()
{
    const QList<DockWidget*> docks = dockWidgets();
    for (QTabBar* bar : window_->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (int i = 0; i < bar->count(); ++i) {
            // The window's dock tabs carry the dock's address as their data.
            auto* dock = reinterpret_cast<QDockWidget*>(bar->tabData(i).value<quintptr>());
            for (DockWidget* d : docks) {
                if (d == dock || (!dock && d->windowTitle() == bar->tabText(i))) {
                    bar->setTabToolTip(i, d->tabToolTip());
                }
            }
        }
    }
}

} // namespace Ple

#include "moc_dock_manager.cpp"
