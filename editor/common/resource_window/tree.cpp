/*
 * Shows the emitters of the opened effect as a flat list of rows above a footer, and turns clicks,
 * keys and menu actions into edits of the project. refresh() drops the rows of emitters that are
 * gone, and placeRows() brings the others into the effect's order. A lone selected row travels
 * through pendingSelection_ and a zero timer to announceSelection(), which key presses, mouse
 * presses and row edits call early so that no choice is lost. suppressSelection_ silences changes
 * the code makes itself, and keepSelection_ holds the selection while a menu or a rename takes the
 * focus. New emitters come back through showAdded(), which selects the row and opens its name.
 */
#include "common/resource_window/tree.h"

#include "common/documents/project.h"
#include "common/properties/object_props_editor.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/tree_item_widget.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/emitter/emitter.h"
#include "qt_ext/accessible_events.h"
#include "qt_ext/qt_ext_signals.h"
#include "qt_ext/repolish.h"
#include "utils/scope/scope_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace Ple::Sw {

Tree::Tree(System* system)
    : QTreeWidget(system->resourceWnd())
    , system_(system)
{
    setObjectName(QStringLiteral("EffectTree"));
    setAccessibleName(tr("Emitters"));
    setColumnCount(1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHeaderHidden(true);
    setIndentation(0);
    setRootIsDecorated(false);
    // Tab and the dock's key reach the list.
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::CopyAction);

    QT_CHECKED_CONNECT(this, SIGNAL(itemSelectionChanged()), this, SLOT(itemSelectionChangedImpl()));
    QT_CHECKED_CONNECT(this, SIGNAL(itemClicked(QTreeWidgetItem*, int)), this,
                       SLOT(itemClickedImpl(QTreeWidgetItem*, int)));
    QT_CHECKED_CONNECT(this, SIGNAL(itemActivated(QTreeWidgetItem*, int)), this,
                       SLOT(itemClickedImpl(QTreeWidgetItem*, int)));
    // Unlike itemSelectionChangedImpl(), this slot does not look at suppressSelection_: the marks
    // follow the view even when a change is not announced.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &Tree::updateSelectionMarks);

    // An action's shortcut works once a widget holds the action, which is what "added" is for.
    // "Separate" has no key and is not added; it is reached through the context menu.
    const auto make = [this](const QString& text, const char* slot, const QKeySequence& keys, bool added) {
        auto* action = new QAction(text, this);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The keys work with the focus in the list or in a control of a row, and stay free for
            // other parts of the window.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        if (added) {
            addAction(action);
        }
        QT_CHECKED_CONNECT(action, SIGNAL(triggered()), this, slot);
        return action;
    };
    separate_ = make(tr("Separate"), SLOT(actionSeparate()), QKeySequence(), false);
    delete_ = make(tr("Delete"), SLOT(actionDelete()), QKeySequence(QKeySequence::Delete), true);
    reflect_ = make(tr("Reflect"), SLOT(actionReflect()), QKeySequence(), true);
    rename_ = make(tr("Rename"), SLOT(actionRename()), QKeySequence(Qt::Key_F2), true);
    copy_ = make(tr("Copy"), SLOT(actionCopy()), QKeySequence(QKeySequence::Copy), true);
    paste_ = make(tr("Paste"), SLOT(actionPaste()), QKeySequence(QKeySequence::Paste), true);
    create_ = make(tr("Add new emitter"), SLOT(actionCreate()), QKeySequence(), true);
    // The rows' switches by keys; a name being edited takes its letters first.
    geometry_ = make(tr("Preview geometry"), SLOT(actionSwitchGeometry()), QKeySequence(Qt::Key_G), true);
    wireframe_ = make(tr("Preview wireframe"), SLOT(actionSwitchWireframe()), QKeySequence(Qt::Key_W), true);
    for (QAction* action : {geometry_, wireframe_}) {
        action->setCheckable(true);
    }

    // The footer goes in before the rows. placeRows() inserts by index from 0 up, which pushes the
    // footer down and keeps it last.
    footerItem_ = new WidgetRowItem();
    addTopLevelItem(footerItem_);
    setItemWidget(footerItem_, 0, new FooterWidget(this));
    placeRows();
}

Tree::~Tree()
{
    // Removing the rows reports no selection.
    suppressSelection_ = true;
    // The base class takes its items down after the members of Tree are gone; a signal sent then
    // must not reach slots that read them.
    disconnect(this, nullptr, this, nullptr);
}

Project* Tree::project() const
{
    return system_->project();
}

MainWnd* Tree::mainWnd() const
{
    return system_->resourceWnd()->mainWnd();
}

FooterWidget* Tree::footer() const
{
    return qobject_cast<FooterWidget*>(itemWidget(footerItem_, 0));
}

// ---------------------------------------------------------------------------------------------
// Rows

TreeWidgetEmitter* Tree::rowWidget(const Uuid& id) const
{
    // The footer is not in rows_, so an id or item without an emitter's row gives null here and in
    // the lookups below.
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&id](const Row& r) { return r.id == id; });
    return found != rows_.end() ? found->widget : nullptr;
}

QTreeWidgetItem* Tree::itemOf(const Uuid& id) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&id](const Row& r) { return r.id == id; });
    return found != rows_.end() ? found->item : nullptr;
}

// The pointer leads into rows_. Do not hold it over a refresh(), which may add or erase rows.
Tree::Row* Tree::rowOfItem(const QTreeWidgetItem* item)
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [item](const Row& r) { return r.item == item; });
    return found != rows_.end() ? &*found : nullptr;
}

boost::optional<Tree::Uuid> Tree::emitterOf(const QTreeWidgetItem* item) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [item](const Row& r) { return r.item == item; });
    if (!item || found == rows_.end()) {
        return boost::none;
    }
    return found->id;
}

// Each row widget is made here, for new rows and moved ones alike, so that it starts with the
// compilers set earlier.
TreeWidgetEmitter* Tree::makeRowWidget(const Plm::Emitter& emitter)
{
    auto* widget = new TreeWidgetEmitter(this, emitter);
    widget->setExportCompilers(compilers_);
    return widget;
}

// Walks the effect's order and puts each row at its index; what lies before the index is already
// right. With rows A, B, C and the order B, C, A, B moves to 0 (B, A, C), C moves to 1 (B, C, A),
// and A is found in place. It removes nothing, so refresh() drops stale rows first. Returns
// whether a row was added or moved.
bool Tree::placeRows()
{
    const Plm::System* effect = system_->system();
    if (!effect) {
        return false;
    }
    bool changed = false;
    // Ids that name no emitter get no row: the view's index counts the rows placed.
    int index = 0;
    for (const Uuid& id : effect->emitters().ids()) {
        const Plm::Emitter* emitter = effect->findEmitter(id);
        if (!emitter) {
            continue;
        }
        const auto found = std::find_if(rows_.begin(), rows_.end(), [&id](const Row& r) { return r.id == id; });
        if (found == rows_.end()) {
            auto* item = new WidgetRowItem();
            insertTopLevelItem(index, item);
            // The item is inserted before it gets its widget: the view can hold a widget just for
            // an item it contains.
            TreeWidgetEmitter* widget = makeRowWidget(*emitter);
            setItemWidget(item, 0, widget);
            rows_.push_back(Row{id, item, widget});
            changed = true;
        } else if (indexOfTopLevelItem(found->item) != index) {
            // Taking the item out drops its widget: the row gets a new one. The row keeps its
            // selection, which the move reports to nobody.
            const bool selected = found->item->isSelected();
            const utils::ScopedValue<bool> suppressed(suppressSelection_, true);
            takeTopLevelItem(indexOfTopLevelItem(found->item));
            insertTopLevelItem(index, found->item);
            found->widget = makeRowWidget(*emitter);
            setItemWidget(found->item, 0, found->widget);
            // Comes after the row has its new widget, because the change of selection runs
            // updateSelectionMarks(), which marks the widget the row holds at that moment.
            found->item->setSelected(selected);
            changed = true;
        }
        ++index;
    }
    if (changed) {
        orderTabStops();
    }
    return changed;
}

void Tree::orderTabStops()
{
    // A row's widget made after the footer's, or made again for a moved row, would otherwise be
    // reached by Tab after the rows below it.
    QWidget* last = this;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QWidget* widget = itemWidget(topLevelItem(i), 0);
        if (!widget) {
            continue;
        }
        for (QWidget* control : widget->findChildren<QWidget*>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(last, control);
                last = control;
            }
        }
    }
}

// The order matters: stale rows go first, so that placeRows() counts just live ones, and then
// every remaining widget is refreshed, new ones included.
void Tree::refresh()
{
    const Plm::System* effect = system_->system();
    {
        // Deleting one of two selected rows leaves a lone selection. Without this, the remaining
        // row would be announced as if the user had chosen it.
        const utils::ScopedValue<bool> suppressed(suppressSelection_, true);
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (effect && effect->emitters().contains(it->id) && effect->findEmitter(it->id)) {
                ++it;
                continue;
            }
            // The list holds bare pointers. The item leaves it before it is deleted, since the
            // marks are updated on a change of selection and would still find this row, with its
            // widget on the way out.
            previousSelection_.removeAll(it->item);
            delete it->item;
            it = rows_.erase(it);
        }
    }
    bool changed = placeRows();
    for (const Row& row : rows_) {
        // The operator |= does not short-circuit, so each row is refreshed even when a change is
        // already known.
        changed |= row.widget->refresh();
    }
    // One timer serves all changes up to the next turn of the event loop: ten refreshes in a row
    // cost one layout.
    if (changed && !relayoutPending_) {
        relayoutTimer_ = startTimer(0, Qt::CoarseTimer);
        relayoutPending_ = true;
    }
}

void Tree::timerEvent(QTimerEvent* event)
{
    if (relayoutPending_ && event->timerId() == relayoutTimer_) {
        // A started timer repeats, so it is stopped at its first shot. The flag falls before the
        // layout, so that a refresh() during it can ask for another.
        killTimer(relayoutTimer_);
        relayoutTimer_ = 0;
        relayoutPending_ = false;
        // The rows take their new heights.
        scheduleDelayedItemsLayout();
        executeDelayedItemsLayout();
        return;
    }
    // The view runs timers of its own, which have to reach the base class.
    QTreeWidget::timerEvent(event);
}

void Tree::setExportCompilers(const ExportCompilers& compilers)
{
    // Kept for the widgets that makeRowWidget() makes later, as well as handed to those that
    // exist.
    compilers_ = compilers;
    for (const Row& row : rows_) {
        row.widget->setExportCompilers(compilers_);
    }
}

void Tree::startRename(const Uuid& id)
{
    if (TreeWidgetEmitter* widget = rowWidget(id)) {
        widget->startRename();
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

std::vector<Tree::Uuid> Tree::selectedIds() const
{
    // The footer is left out. The ids come as selectedItems() lists them, which need not be the
    // order of the rows.
    std::vector<Uuid> ids;
    for (const QTreeWidgetItem* item : selectedItems()) {
        if (const boost::optional<Uuid> id = emitterOf(item)) {
            ids.push_back(*id);
        }
    }
    return ids;
}

void Tree::itemSelectionChangedImpl()
{
    if (suppressSelection_) {
        return;
    }
    // A selection of several rows, or of none, selects no emitter.
    const QList<QTreeWidgetItem*> selection = selectedItems();
    // The footer alone counts as no emitter too. Storing none here also cancels an earlier choice
    // whose timer has not fired yet.
    pendingSelection_ = selection.size() == 1 ? emitterOf(selection.front()) : boost::none;
    if (pendingSelection_) {
        // Not from inside the view's handler: the opened effect's announcement updates the
        // windows, this tree's rows included.
        QTimer::singleShot(0, this, &Tree::announceSelection);
    }
}

// Taking the id out first makes this run once for a choice, however often it is called. If a key
// press announces the row before the timer fires, the timer finds none and returns. The row is
// looked up again because it may have gone in the meantime.
void Tree::announceSelection()
{
    const boost::optional<Uuid> id = std::exchange(pendingSelection_, boost::none);
    if (!id || !itemOf(*id)) {
        return;
    }
    system_->selectEmitter(*id);
    refresh();
}

// Touches just the rows that differ from the last selection. Going from {1} to {0, 2} unmarks row
// 1 and marks 0 and 2; a row selected before and after is left alone. The footer has no Row and is
// skipped.
void Tree::updateSelectionMarks()
{
    const QList<QTreeWidgetItem*> selection = selectedItems();
    for (QTreeWidgetItem* item : previousSelection_) {
        if (!selection.contains(item)) {
            if (Row* row = rowOfItem(item)) {
                QtExt::setPropertyIfChanged(row->widget, "selected", false);
            }
        }
    }
    for (QTreeWidgetItem* item : selection) {
        if (!previousSelection_.contains(item)) {
            if (Row* row = rowOfItem(item)) {
                QtExt::setPropertyIfChanged(row->widget, "selected", true);
            }
        }
    }
    previousSelection_ = selection;
}

// Serves both a click and an activation, so a row activated by key shows its properties as well.
// The footer has none and leaves the current editor in place.
void Tree::itemClickedImpl(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    Row* row = rowOfItem(item);
    MainWnd* wnd = mainWnd();
    if (!row || !wnd) {
        return;
    }
    wnd->setCurrentObjectPropsEditor(row->widget->propsEditor());
    wnd->updateAllWindows();
}

void Tree::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    // The focus going into a row (its check box, its name editor) stays in the tree.
    const QWidget* focus = QApplication::focusWidget();
    if (!keepSelection_ && !(focus && isAncestorOf(focus))) {
        // This empties the view and announces nothing, so the opened effect keeps the emitter it
        // had.
        clearSelection();
        // Without the focus no row is current: no row tells a screen reader it holds the focus.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

// ---------------------------------------------------------------------------------------------
// Context menu and actions

void Tree::contextMenuEvent(QContextMenuEvent* event)
{
    // Set before the popup takes the focus, or focusOutEvent() would clear the selection the menu
    // is about.
    keepSelection_ = true;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the guard can end just when the menu hides. deleteLater() lets
    // the hiding finish before the menu is deleted; its actions belong to the tree and live on.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        keepSelection_ = false;
        menu->deleteLater();
    });
    fillContextMenu(*menu);
    menu->popup(event->globalPos());
    event->accept();
}

void Tree::fillContextMenu(QMenu& menu)
{
    const QList<QTreeWidgetItem*> selection = selectedItems();
    const Plm::System* effect = system_->system();
    const auto resourceOf = [this, effect](const QTreeWidgetItem* item) -> Plm::SystemResource* {
        const boost::optional<Uuid> id = emitterOf(item);
        return id && effect ? effect->findSystemResource(*id) : nullptr;
    };
    const bool allRows =
        !selection.isEmpty() && std::all_of(selection.begin(), selection.end(), [this](const QTreeWidgetItem* i) {
            return emitterOf(i).has_value();
        });
    // Within an effect that is itself a reflection no row can be separated. Elsewhere each
    // selected emitter must be a reflection of its own, and a single ordinary emitter among them
    // withdraws the entry.
    const bool separable =
        allRows && effect && !effect->reflectionSourcePath() &&
        std::all_of(selection.begin(), selection.end(), [&resourceOf](const QTreeWidgetItem* i) {
            const Plm::SystemResource* resource = resourceOf(i);
            return resource && resource->isReflection() && !resource->isReflected();
        });
    // Also decides on "Delete" at the end of the menu: an emitter reflected along with its effect
    // offers neither.
    const bool copyable = allRows && std::all_of(selection.begin(), selection.end(), [&resourceOf](const QTreeWidgetItem* i) {
        const Plm::SystemResource* resource = resourceOf(i);
        return resource && !resource->isReflected();
    });
    if (allRows) {
        menu.addAction(reflect_);
    }
    if (separable) {
        menu.addAction(separate_);
    }
    if (selection.size() == 1 && allRows) {
        menu.addAction(rename_);
    }
    if (copyable) {
        menu.addAction(copy_);
    }
    // Keeps the menu from opening with a separator when no row entry was added.
    if (!menu.actions().isEmpty()) {
        menu.addSeparator();
    }
    bool switches = false;
    for (const auto& [action, offers, on] :
         {std::tuple(geometry_, &TreeWidgetEmitter::offersGeometrySwitch, &TreeWidgetEmitter::isGeometryShown),
          std::tuple(wireframe_, &TreeWidgetEmitter::offersWireframeSwitch, &TreeWidgetEmitter::isWireframeShown)}) {
        // markSwitch() stands first so that it runs for each switch: it sets the check mark even
        // when the footer in the selection keeps the entry out.
        if (markSwitch(action, offers, on) && allRows) {
            menu.addAction(action);
            switches = true;
        }
    }
    if (switches) {
        menu.addSeparator();
    }
    menu.addAction(create_);
    if (pasteFromText(QApplication::clipboard()->text(), true)) {
        menu.addAction(paste_);
    }
    if (copyable) {
        menu.addSeparator();
        menu.addAction(delete_);
    }
}

// Returns whether a selected row offers the switch, and checks the action when all the rows that
// offer it are on. With one row on, one off and one that does not offer it, the switch is offered
// and unchecked.
bool Tree::markSwitch(QAction* action, bool (TreeWidgetEmitter::*offers)() const, bool (TreeWidgetEmitter::*on)() const)
{
    bool offered = false;
    bool allOn = true;
    for (const QTreeWidgetItem* item : selectedItems()) {
        const boost::optional<Uuid> id = emitterOf(item);
        const TreeWidgetEmitter* row = id ? rowWidget(*id) : nullptr;
        if (row && (row->*offers)()) {
            offered = true;
            allOn = allOn && (row->*on)();
        }
    }
    // With no row offering the switch, allOn is still true from its start, so offered has to be
    // tested as well.
    action->setChecked(offered && allOn);
    return offered;
}

// Rows that do not offer the switch are passed over. The flip is called on each of the others
// without a target state, so a row's result depends on its own state and not on the check mark.
void Tree::switchSelected(bool (TreeWidgetEmitter::*offers)() const, void (TreeWidgetEmitter::*flip)())
{
    bool switched = false;
    for (const Uuid& id : selectedIds()) {
        TreeWidgetEmitter* row = rowWidget(id);
        if (row && (row->*offers)()) {
            (row->*flip)();
            switched = true;
        }
    }
    if (!switched) {
        return;
    }
    // Tells a screen reader to read the name of the current row again. Without an accessible
    // interface, or without a current child, nothing is sent.
    if (QAccessibleInterface* view = QAccessible::queryAccessibleInterface(this)) {
        if (QAccessibleInterface* current = view->focusChild()) {
            QAccessibleEvent event(current, QAccessible::NameChanged);
            QtExt::sendAccessibleEvent(event);
        }
    }
}

void Tree::actionSwitchGeometry()
{
    switchSelected(&TreeWidgetEmitter::offersGeometrySwitch, &TreeWidgetEmitter::switchGeometry);
}

void Tree::actionSwitchWireframe()
{
    switchSelected(&TreeWidgetEmitter::offersWireframeSwitch, &TreeWidgetEmitter::switchWireframe);
}

void Tree::createEmitter(const std::string& name)
{
    Project* owner = project();
    if (!owner) {
        return;
    }
    // The callback may run after the tree is gone; the guarded pointer turns it into a no-op then.
    QPointer<Tree> self(this);
    owner->createEmitterSystemResource(system_->resourcePath(), name, [self](const Uuid& id) {
        if (self) {
            self->showAdded(id);
        }
    });
}

// Each step needs the one before: the effect selects the emitter, refresh() makes its row,
// selectRow() can then find the item, and the rename needs the row's widget.
void Tree::showAdded(const Uuid& id)
{
    system_->selectEmitter(id);
    refresh();
    selectRow(id);
    startRename(id);
}

void Tree::selectRow(const Uuid& id)
{
    // The opened effect's own choice comes after every row selected before it.
    pendingSelection_.reset();
    QTreeWidgetItem* item = itemOf(id);
    // Nothing to do for an emitter without a row, or one that is already the lone selection. The
    // pending choice above is dropped in either case.
    if (!item || (selectedItems().size() == 1 && selectedItems().front() == item)) {
        return;
    }
    {
        // The opened effect has selected the emitter already: the view only shows it.
        const utils::ScopedValue<bool> suppressed(suppressSelection_, true);
        clearSelection();
        item->setSelected(true);
        // The keys start from it once the list has the focus; until then no row is current, so
        // that no row tells a screen reader it holds the focus.
        if (hasFocus()) {
            // NoUpdate moves just the current row; the selection was set above and stays as it is.
            setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    updateSelectionMarks();
}

void Tree::keyPressEvent(QKeyEvent* event)
{
    // A key can move the selection before the zero timer fires. Announcing first makes sure that
    // the choice already made reaches the opened effect and is not replaced unseen.
    announceSelection();
    QTreeWidget::keyPressEvent(event);
}

void Tree::mousePressEvent(QMouseEvent* event)
{
    // The same for a press, which may select another row.
    announceSelection();
    QTreeWidget::mousePressEvent(event);
}

void Tree::focusInEvent(QFocusEvent* event)
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // focusOutEvent() and selectRow() can leave the list without a current row. The first selected
    // row becomes current before the base class handles the focus, and NoUpdate keeps a selection
    // of several rows whole.
    if (!selected.isEmpty() && !(currentItem() && currentItem()->isSelected())) {
        setCurrentItem(selected.front(), 0, QItemSelectionModel::NoUpdate);
    }
    QTreeWidget::focusInEvent(event);
}

void Tree::actionCreate()
{
    // Settles a choice still waiting for its timer before the new emitter is made and selected.
    announceSelection();
    createEmitter("NewEmitter");
}

// Runs one edit after another over the emitters selected at the start, and stops as soon as the
// tree or its project is gone.
void Tree::forEachSelected(const std::function<void(Project&, const boost::filesystem::path&, const Uuid&)>& edit)
{
    announceSelection();
    // Each edit runs an update pass, which may take the tree down: it is checked before each one.
    QPointer<Tree> self(this);
    // A copy of the path, since system_ cannot be reached for it once an edit has taken the tree
    // down.
    const boost::filesystem::path path = system_->resourcePath();
    // The ids are collected once, before the first edit. What the edits do to the rows and the
    // selection does not change which emitters the loop visits.
    for (const Uuid& id : selectedIds()) {
        Project* owner = self ? project() : nullptr;
        if (!owner) {
            return;
        }
        edit(*owner, path, id);
    }
}

void Tree::actionReflect()
{
    QPointer<Tree> self(this);
    forEachSelected([self](Project& owner, const boost::filesystem::path& path, const Uuid& id) {
        // The reflection goes directly above its source.
        owner.reflectSystemResource(path, id, id, [self](const Uuid& created) {
            if (self) {
                self->showAdded(created);
            }
        });
    });
}

void Tree::actionDelete()
{
    forEachSelected([](Project& owner, const boost::filesystem::path& path, const Uuid& id) {
        // One id for each call, so that forEachSelected() can check the tree between two
        // deletions.
        owner.del(path, std::vector<Uuid>{id});
    });
}

void Tree::actionSeparate()
{
    forEachSelected([](Project& owner, const boost::filesystem::path& path, const Uuid& id) {
        owner.separateFromReflection(path, std::vector<Uuid>{id});
    });
}

void Tree::actionRename()
{
    announceSelection();
    const QList<QTreeWidgetItem*> selection = selectedItems();
    // A rename needs exactly one row: with several selected, or the footer, there is no single
    // name to edit.
    Row* row = selection.size() == 1 ? rowOfItem(selection.front()) : nullptr;
    if (!row) {
        return;
    }
    // The name editor takes the focus from the list while it opens. The guard covers just that
    // moment and ends with this method.
    const utils::ScopedValue<bool> kept(keepSelection_, true);
    row->widget->startRename();
}

// ---------------------------------------------------------------------------------------------
// Footer

FooterWidget::FooterWidget(Tree* tree)
    : QFrame(nullptr)
    , tree_(tree)
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("SwFooter"));
    }
    resize(400, 49);
    setAutoFillBackground(true);
    setWindowTitle(QCoreApplication::translate("SwFooter", "Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* add = new QPushButton(QCoreApplication::translate("SwFooter", "Add new emitter"), this);
    add->setObjectName(QStringLiteral("add"));
    // The row's cell carries the button's text for screen readers.
    setAccessibleName(add->text());
    layout->addWidget(add);
    QT_CHECKED_CONNECT(add, SIGNAL(clicked()), this, SLOT(createEmitterClicked()));
}

void FooterWidget::createEmitterClicked()
{
    // The button takes the same way as the menu's entry: the new emitter returns through
    // showAdded() and opens its name for editing.
    tree_->createEmitter("New Emitter");
}

} // namespace Ple::Sw

#include "moc_tree.cpp"
