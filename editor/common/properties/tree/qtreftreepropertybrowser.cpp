/*
 * Keeps a tree of rows in step with the items of a property browser. The base class reports
 * inserted, removed and changed items; the private part turns these into rows and keeps itemOfRow
 * and rowOfItem as exact opposites, so lookups work from either side. Cell contents have one
 * source, updateItem, which combines the property with the row state stored per item, so a setter
 * changes the state first and the cells are written from it. The current item travels both ways
 * between tree and base, with a flag and a signal blocker stopping the echo. Disabling a row also
 * closes the editors open in its subtree.
 */
#include "common/properties/tree/qtreftreepropertybrowser.h"

#include "common/properties/tree/qtpropertyeditordelegate.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/properties/tree/qtreftreepropertybrowser_p.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtproperty.h"
#include "utils/scope/scope_guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTreeWidgetItem>

namespace {

namespace Column = QtRefTreeColumns;

// The style's branch indicator, closed in the off state and open in the on state.
QIcon drawBranchIcon(const QWidget& widget)
{
    // The 9 by 9 indicator starts at 2,2 and so covers pixels 2 to 10, which leaves two
    // transparent pixels at the left and top and three at the right and bottom of the 14 by 14
    // pixmap.
    QPixmap pixmap(14, 14);
    QStyleOption option;
    option.rect = QRect(2, 2, 9, 9);
    option.palette = widget.palette();
    option.state = QStyle::State_Children;

    QIcon icon;
    // A new QPixmap has undefined contents, so it is cleared before the style draws on it.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap goes to the icon and is filled again;
        // a pixmap cannot be filled while a painter is active on it.
        QPainter painter(&pixmap);
        widget.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, &widget);
    }
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    // The same picture is given for the selected mode, otherwise QIcon would derive a tinted one
    // for selected rows.
    icon.addPixmap(pixmap, QIcon::Selected, QIcon::Off);

    // Item views ask for the On state of an icon when the row is expanded, so the open indicator
    // is stored under On.
    option.state |= QStyle::State_Open;
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        widget.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, &widget);
    }
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
    icon.addPixmap(pixmap, QIcon::Selected, QIcon::On);
    return icon;
}

bool isRowEnabled(const QTreeWidgetItem* row)
{
    return row->flags() & Qt::ItemIsEnabled;
}

// Changes just the enabled bit and keeps the others, such as the editable flag set in insertRow.
// Setting the flags also makes the tree pass the enabled state on to the child rows.
void setRowEnabled(QTreeWidgetItem* row, bool enabled)
{
    row->setFlags(enabled ? row->flags() | Qt::ItemIsEnabled : row->flags() & ~Qt::ItemIsEnabled);
}

} // namespace

QtRefTreePropertyBrowserPrivate::QtRefTreePropertyBrowserPrivate(QtRefTreePropertyBrowser* browser)
    : q(browser)
{
}

// Builds the view, the delegate and the icons. The signals are connected last, so nothing done
// during the setup reaches the browser's slots.
void QtRefTreePropertyBrowserPrivate::init()
{
    auto* layout = new QHBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);

    treeWidget = new QtRefPropertyEditorView(q);
    treeWidget->setBrowserPrivate(this);
    treeWidget->setIconSize(QSize(18, 18));
    layout->addWidget(treeWidget);

    treeWidget->setColumnCount(4);
    treeWidget->setHeaderLabels({QtRefTreePropertyBrowser::tr("Property"), QtRefTreePropertyBrowser::tr("Value"),
                                 QString(), QString()});
    treeWidget->setAlternatingRowColors(true);
    // Clicks, Return, Enter and Space open editors through the view's own handlers.
    treeWidget->setEditTriggers(QAbstractItemView::EditKeyPressed);

    // setItemDelegate does not take ownership; the delegate lives as a child of the browser
    // widget.
    delegate = new QtPropertyEditorDelegate(q);
    delegate->setBrowserPrivate(this);
    treeWidget->setItemDelegate(delegate);

    // The view sets the column widths on every resize.
    QHeaderView* header = treeWidget->header();
    header->setSectionsMovable(false);
    // With the style's own minimum the narrow button columns could not shrink to their share,
    // which is 46 / 2 = 23 pixels each.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);

    branchIcon = drawBranchIcon(*q);
    revertIcon = QIcon(QStringLiteral(":/editor/images/prop_browser_revert.png"));
    connEnabledIcon = QIcon(QStringLiteral(":/editor/images/prop_browser_conn_enabled.png"));
    connDisabledIcon = QIcon(QStringLiteral(":/editor/images/prop_browser_conn_disabled.png"));

    // The string form finds the private slots by name at run time, so a renamed slot or changed
    // parameter still compiles but no longer connects.
    QObject::connect(treeWidget, SIGNAL(collapsed(QModelIndex)), q, SLOT(slotCollapsed(QModelIndex)));
    QObject::connect(treeWidget, SIGNAL(expanded(QModelIndex)), q, SLOT(slotExpanded(QModelIndex)));
    QObject::connect(treeWidget, SIGNAL(currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)), q,
                     SLOT(slotCurrentTreeItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)));
}

// An index of any column leads to the same row. An invalid index gives a null row, which is never
// a key of the map, so the result is null.
QtBrowserItem* QtRefTreePropertyBrowserPrivate::itemOfIndex(const QModelIndex& index) const
{
    const auto it = itemOfRow.find(treeWidget->itemFromIndex(index));
    return it == itemOfRow.end() ? nullptr : it->second;
}

QtProperty* QtRefTreePropertyBrowserPrivate::propertyOfIndex(const QModelIndex& index) const
{
    QtBrowserItem* item = itemOfIndex(index);
    return item ? item->property() : nullptr;
}

// Walks from the item up through its parents and stops at the first stored colour. With red on a
// group and none on its child, the child gets red; once the child has blue of its own, it gets
// blue. A null item gives an invalid colour.
QColor QtRefTreePropertyBrowserPrivate::effectiveBackgroundColor(QtBrowserItem* item) const
{
    for (; item; item = item->parent()) {
        const auto it = backgroundColors.find(item);
        if (it != backgroundColors.end()) {
            return it->second;
        }
    }
    return QColor();
}

// A linear search, because the states are keyed by item and one property can be shown by several
// items; the first match wins. The returned pointer leads into rowStates and is valid only until
// removeRow erases that entry.
std::pair<QtBrowserItem*, QtRefTreeRowState*> QtRefTreePropertyBrowserPrivate::rowStateOf(QtProperty* property)
{
    for (auto& [item, state] : rowStates) {
        if (item->property() == property) {
            return {item, &state};
        }
    }
    return {nullptr, nullptr};
}

QTreeWidgetItem* QtRefTreePropertyBrowserPrivate::editedRow() const
{
    return delegate->editedRow();
}

// A parent or predecessor that is null or has no row counts as absent; without a parent row the
// new row becomes a top-level one.
void QtRefTreePropertyBrowserPrivate::insertRow(QtBrowserItem* item, QtBrowserItem* afterItem)
{
    const auto afterIt = rowOfItem.find(afterItem);
    QTreeWidgetItem* afterRow = afterItem && afterIt != rowOfItem.end() ? afterIt->second : nullptr;
    const auto parentIt = rowOfItem.find(item->parent());
    QTreeWidgetItem* parentRow = item->parent() && parentIt != rowOfItem.end() ? parentIt->second : nullptr;

    // Without a row to follow, the new row comes first among its siblings.
    auto* row = parentRow ? new QTreeWidgetItem(parentRow, afterRow) : new QTreeWidgetItem(treeWidget, afterRow);
    // Both maps are filled before the calls below: updateItem looks the row up with at(), which
    // throws for an unknown row, and an expanded signal is translated to its item through
    // itemOfRow.
    itemOfRow[row] = item;
    rowOfItem[item] = row;

    // Tree widget items are not editable by default, and the value editor opens only on editable
    // rows.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setExpanded(true);
    updateItem(row);
}

// An item without a row passes through harmlessly: deleting null does nothing and the erase calls
// find no entry. The current row is cleared before the deletion, because the view would otherwise
// make a neighbouring row current while this one is being removed.
void QtRefTreePropertyBrowserPrivate::removeRow(QtBrowserItem* item)
{
    const auto it = rowOfItem.find(item);
    QTreeWidgetItem* row = it == rowOfItem.end() ? nullptr : it->second;
    if (row && treeWidget->currentItem() == row) {
        // Reaches the base through slotCurrentTreeItemChanged: no current item either.
        treeWidget->setCurrentItem(nullptr);
    }
    delete row;

    if (it != rowOfItem.end()) {
        rowOfItem.erase(it);
    }
    itemOfRow.erase(row);
    // The state and colour go with the item; left behind, they would be picked up by a later item
    // allocated at the same address.
    rowStates.erase(item);
    backgroundColors.erase(item);
}

// Rewrites the cells of a row from its property and its row state, then brings its enabled flag in
// line. It can be repeated at will, so callers use it after any change. The row must be in
// itemOfRow.
void QtRefTreePropertyBrowserPrivate::updateItem(QTreeWidgetItem* row)
{
    QtBrowserItem* item = itemOfRow.at(row);
    QtProperty* property = item->property();
    // The first call for an item creates its default state here, and since insertRow ends with
    // this call, rowStateOf finds the item of any inserted row.
    const QtRefTreeRowState& state = rowStates[item];

    // The cells a screen reader meets: each says what it is and what a press on it does.
    const QString name = property->propertyName();
    QString actionName;
    // The action cell has an order of precedence: text, then action icon, then the revert icon of
    // a modified property, then nothing. A modified property "Width" without an action shows the
    // revert icon and is read as "Revert Width"; unmodified, it has no icon and is read as "Width:
    // not changed".
    if (!state.actionText.isEmpty()) {
        row->setText(Column::Action, state.actionText);
        row->setIcon(Column::Action, QIcon());
        actionName = state.actionName.isEmpty() ? state.actionText : state.actionName;
    } else {
        row->setText(Column::Action, QString());
        row->setIcon(Column::Action, !state.actionIcon.isNull() ? state.actionIcon
                                   : property->isModified()   ? revertIcon
                                                              : QIcon());
        actionName = !state.actionIcon.isNull() ? (state.actionName.isEmpty() ? name : state.actionName)
                   : property->isModified()     ? QtRefTreePropertyBrowser::tr("Revert %1").arg(name)
                                                : QtRefTreePropertyBrowser::tr("%1: not changed").arg(name);
    }
    row->setData(Column::Action, Qt::AccessibleTextRole, actionName);

    QIcon linkIcon;
    QString linkName = QtRefTreePropertyBrowser::tr("%1: no link").arg(name);
    // The value is compared with 1 and 0 rather than tested as a boolean, so a visible state with
    // enabled 2 falls through both branches and keeps the empty icon and the "no link" name.
    if (state.icon2State.visible && state.icon2State.enabled == 1) {
        linkIcon = connEnabledIcon;
        linkName = QtRefTreePropertyBrowser::tr("%1: linked, press to use the value").arg(name);
    } else if (state.icon2State.visible && state.icon2State.enabled == 0) {
        linkIcon = connDisabledIcon;
        linkName = QtRefTreePropertyBrowser::tr("%1: not linked, press to link").arg(name);
    }
    row->setIcon(Column::Link, linkIcon);
    row->setData(Column::Link, Qt::AccessibleTextRole, linkName);

    if (property->hasValue()) {
        const QString toolTip = property->valueToolTip();
        // Without a tool tip of its own the cell offers the full value text, which helps when the
        // column is too narrow for it.
        row->setToolTip(Column::Value, toolTip.isEmpty() ? property->valueText() : toolTip);
        row->setIcon(Column::Value, property->valueIcon());
        row->setText(Column::Value, property->valueText());
        // A value shown only as a picture (a colour's swatch) is read by its tool tip; the cell
        // says whose value it is.
        const QString value = !property->valueText().isEmpty() ? property->valueText() : toolTip;
        // For "Width" with the text "12" this gives "Width: 12", and with neither text nor tool
        // tip "Width value". Passing both strings to one arg call replaces the markers in a single
        // pass, so a "%2" inside a property name is not taken for a marker.
        const QString valueName = value.isEmpty() ? QtRefTreePropertyBrowser::tr("%1 value").arg(name)
                                                  : QtRefTreePropertyBrowser::tr("%1: %2").arg(name, value);
        row->setData(Column::Value, Qt::AccessibleTextRole, valueName);
        // Removes the branch icon a row may carry from a time when its property had no value.
        row->setIcon(0, QIcon());
    } else {
        row->setData(Column::Value, Qt::AccessibleTextRole, QtRefTreePropertyBrowser::tr("%1: group").arg(name));
        // A decorated root already draws the tree's own indicators, so the marker would be a
        // second one.
        const bool marked = propertiesWithoutValueMarked && !treeWidget->rootIsDecorated();
        row->setIcon(0, marked ? branchIcon : QIcon());
    }

    const QString description = property->descriptionToolTip();
    row->setToolTip(0, description.isEmpty() ? property->propertyName() : description);
    row->setStatusTip(0, property->statusTip());
    row->setWhatsThis(0, property->whatsThis());
    row->setText(0, property->propertyName());

    QTreeWidgetItem* parentRow = row->parent();
    // An enabled property under a disabled row stays disabled, whatever it says itself. When the
    // parent row is enabled later, enableItem reaches this row and enables it too.
    const bool shouldBeEnabled = property->isEnabled() && (!parentRow || isRowEnabled(parentRow));
    if (isRowEnabled(row) != shouldBeEnabled) {
        if (shouldBeEnabled) {
            enableItem(row);
        } else {
            disableItem(row);
        }
    }
    treeWidget->viewport()->update();
}

// The branch marker depends on browser-wide settings, so a change of these must rewrite the rows
// without a value. updateItem adds nothing to itemOfRow, so the iteration stays valid.
void QtRefTreePropertyBrowserPrivate::updateValuelessRows()
{
    for (const auto& [row, item] : itemOfRow) {
        if (!item->property()->hasValue()) {
            updateItem(row);
        }
    }
}

// Enables the row and, recursively, the children whose property is enabled. For a group with
// children A (enabled) and B (disabled), the group and A end up enabled while B and the rows under
// it stay disabled.
void QtRefTreePropertyBrowserPrivate::enableItem(QTreeWidgetItem* row)
{
    // The parent comes first, because the tree does not enable a child whose parent is still
    // disabled.
    setRowEnabled(row, true);
    // The tree re-enables every child that was not disabled on its own; children whose property
    // is disabled are disabled again.
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem* child = row->child(i);
        const auto it = itemOfRow.find(child);
        if (it != itemOfRow.end() && it->second->property()->isEnabled()) {
            enableItem(child);
        } else if (isRowEnabled(child)) {
            setRowEnabled(child, false);
        }
    }
}

void QtRefTreePropertyBrowserPrivate::disableItem(QTreeWidgetItem* row)
{
    // For a row that is already disabled there is nothing to pass on, so the subtree is not walked
    // again.
    if (!isRowEnabled(row)) {
        return;
    }
    // The tree disables the rows below with it.
    setRowEnabled(row, false);
    closeEditorsBelow(row);
}

// Starts with the row itself, then goes through its descendants, collapsed or not. The editors are
// dropped, so a value being typed is not committed to a property that has just been disabled.
void QtRefTreePropertyBrowserPrivate::closeEditorsBelow(QTreeWidgetItem* row)
{
    const auto it = itemOfRow.find(row);
    if (it != itemOfRow.end()) {
        if (QWidget* editor = delegate->editorOfProperty(it->second->property())) {
            treeWidget->dropEditor(editor);
        }
    }
    for (int i = 0; i < row->childCount(); ++i) {
        closeEditorsBelow(row->child(i));
    }
}

QtRefTreePropertyBrowser::QtRefTreePropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent)
    , d_(std::make_unique<QtRefTreePropertyBrowserPrivate>(this))
{
    // Runs after d_ has been set rather than inside the private constructor, because the slots
    // connected in it reach their data through d_.
    d_->init();
    connect(this, SIGNAL(currentItemChanged(QtBrowserItem*)), this, SLOT(slotCurrentBrowserItemChanged(QtBrowserItem*)));
}

// The body runs before d_ is released, so both pointers are cleared while the object still exists;
// the base class deletes the two children only afterwards.
QtRefTreePropertyBrowser::~QtRefTreePropertyBrowser()
{
    // The view and the delegate outlive the private part as children of the widget.
    d_->treeWidget->setBrowserPrivate(nullptr);
    d_->delegate->setBrowserPrivate(nullptr);
}

int QtRefTreePropertyBrowser::indentation() const
{
    return d_->treeWidget->indentation();
}

void QtRefTreePropertyBrowser::setIndentation(int indentation)
{
    d_->treeWidget->setIndentation(indentation);
}

bool QtRefTreePropertyBrowser::rootIsDecorated() const
{
    return d_->treeWidget->rootIsDecorated();
}

void QtRefTreePropertyBrowser::setRootIsDecorated(bool decorated)
{
    d_->treeWidget->setRootIsDecorated(decorated);
    // Must follow the change above, as updateItem reads the new decoration setting back from the
    // tree to decide on the marker.
    d_->updateValuelessRows();
}

bool QtRefTreePropertyBrowser::alternatingRowColors() const
{
    return d_->treeWidget->alternatingRowColors();
}

void QtRefTreePropertyBrowser::setAlternatingRowColors(bool enable)
{
    d_->treeWidget->setAlternatingRowColors(enable);
}

bool QtRefTreePropertyBrowser::isHeaderVisible() const
{
    // Answers from the stored flag, since a header widget does not count as visible while the
    // browser itself is not shown.
    return d_->headerVisible;
}

void QtRefTreePropertyBrowser::setHeaderVisible(bool visible)
{
    if (d_->headerVisible == visible) {
        return;
    }
    d_->headerVisible = visible;
    d_->treeWidget->header()->setVisible(visible);
}

QtRefTreePropertyBrowser::ResizeMode QtRefTreePropertyBrowser::resizeMode() const
{
    return d_->resizeMode;
}

void QtRefTreePropertyBrowser::setResizeMode(ResizeMode mode)
{
    if (d_->resizeMode == mode) {
        return;
    }
    d_->resizeMode = mode;
    // Stretch is the starting value, so both the Stretch case and a value outside the enum end up
    // with it.
    QHeaderView::ResizeMode headerMode = QHeaderView::Stretch;
    switch (mode) {
    case Interactive:
        headerMode = QHeaderView::Interactive;
        break;
    case Fixed:
        headerMode = QHeaderView::Fixed;
        break;
    case ResizeToContents:
        headerMode = QHeaderView::ResizeToContents;
        break;
    case Stretch:
        break;
    }
    d_->treeWidget->header()->setSectionResizeMode(headerMode);
}

int QtRefTreePropertyBrowser::splitterPosition() const
{
    return d_->treeWidget->header()->sectionSize(0);
}

void QtRefTreePropertyBrowser::setSplitterPosition(int position)
{
    d_->treeWidget->header()->resizeSection(0, position);
}

bool QtRefTreePropertyBrowser::propertiesWithoutValueMarked() const
{
    return d_->propertiesWithoutValueMarked;
}

void QtRefTreePropertyBrowser::setPropertiesWithoutValueMarked(bool mark)
{
    if (d_->propertiesWithoutValueMarked == mark) {
        return;
    }
    d_->propertiesWithoutValueMarked = mark;
    d_->updateValuelessRows();
    d_->treeWidget->viewport()->update();
}

void QtRefTreePropertyBrowser::editItem(QtBrowserItem* item)
{
    const auto it = d_->rowOfItem.find(item);
    if (it == d_->rowOfItem.end()) {
        return;
    }
    // The row becomes current first, which also moves the browser's current item through
    // slotCurrentTreeItemChanged before the editor opens.
    d_->treeWidget->setCurrentItem(it->second, Column::Value);
    d_->treeWidget->openValueEditor(it->second);
}

void QtRefTreePropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded)
{
    const auto it = d_->rowOfItem.find(item);
    if (it != d_->rowOfItem.end()) {
        it->second->setExpanded(expanded);
    }
}

// Reports the row's own flag: an expanded row inside a collapsed parent still counts as expanded.
bool QtRefTreePropertyBrowser::isExpanded(QtBrowserItem* item) const
{
    const auto it = d_->rowOfItem.find(item);
    return it != d_->rowOfItem.end() && it->second->isExpanded();
}

void QtRefTreePropertyBrowser::setItemVisible(QtBrowserItem* item, bool visible)
{
    const auto it = d_->rowOfItem.find(item);
    if (it != d_->rowOfItem.end()) {
        it->second->setHidden(!visible);
    }
}

// Tells only whether the row itself was hidden. A row under a hidden or collapsed parent still
// counts as visible.
bool QtRefTreePropertyBrowser::isItemVisible(QtBrowserItem* item) const
{
    const auto it = d_->rowOfItem.find(item);
    return it != d_->rowOfItem.end() && !it->second->isHidden();
}

void QtRefTreePropertyBrowser::setBackgroundColor(QtBrowserItem* item, const QColor& color)
{
    // Colours are stored only for items with a row, because removeRow is what erases them again.
    if (d_->rowOfItem.find(item) == d_->rowOfItem.end()) {
        return;
    }
    if (color.isValid()) {
        d_->backgroundColors[item] = color;
    } else {
        d_->backgroundColors.erase(item);
    }
    // The colour is not part of the tree item, so the tree does not notice the change and has to
    // be told to repaint.
    d_->treeWidget->viewport()->update();
}

// Looks at the item's own colour only; effectiveBackgroundColor also asks the ancestors.
QColor QtRefTreePropertyBrowser::backgroundColor(QtBrowserItem* item) const
{
    const auto it = d_->backgroundColors.find(item);
    return it == d_->backgroundColors.end() ? QColor() : it->second;
}

QColor QtRefTreePropertyBrowser::effectiveBackgroundColor(QtBrowserItem* item) const
{
    return d_->effectiveBackgroundColor(item);
}

QtRefTreePropertyBrowser::IconState QtRefTreePropertyBrowser::iconState(QtProperty* property) const
{
    const QtRefTreeRowState* state = d_->rowStateOf(property).second;
    // The default state is not visible with enabled 0, the same as that of a row whose link was
    // never set.
    return state ? state->icon2State : IconState{};
}

void QtRefTreePropertyBrowser::setIconState(QtProperty* property, IconState state)
{
    d_->changeRowState(property, [state](QtRefTreeRowState& row) { row.icon2State = state; });
}

void QtRefTreePropertyBrowser::setPropertyActionText(QtProperty* property, const QString& text,
                                                     const QString& accessibleName)
{
    d_->changeRowState(property, [&text, &accessibleName](QtRefTreeRowState& row) {
        row.actionText = text;
        row.actionName = accessibleName;
        // Dropping the icon keeps text and icon exclusive; otherwise an old icon would come back
        // once the text was emptied.
        row.actionIcon = QIcon();
    });
}

void QtRefTreePropertyBrowser::setPropertyActionIcon(QtProperty* property, const QIcon& icon,
                                                     const QString& accessibleName)
{
    d_->changeRowState(property, [&icon, &accessibleName](QtRefTreeRowState& row) {
        row.actionIcon = icon;
        row.actionName = accessibleName;
        row.actionText.clear();
    });
}

// With text and icon both empty, updateItem falls back to the revert button of a modified
// property. The stored accessible name remains but is not read in that state.
void QtRefTreePropertyBrowser::clearPropertyActionIcon(QtProperty* property)
{
    d_->changeRowState(property, [](QtRefTreeRowState& row) { row.actionIcon = QIcon(); });
}

void QtRefTreePropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem)
{
    d_->insertRow(item, afterItem);
}

void QtRefTreePropertyBrowser::itemRemoved(QtBrowserItem* item)
{
    d_->removeRow(item);
}

void QtRefTreePropertyBrowser::itemChanged(QtBrowserItem* item)
{
    const auto it = d_->rowOfItem.find(item);
    if (it != d_->rowOfItem.end()) {
        d_->updateItem(it->second);
    }
}

// Translates the tree's index to the browser item; an index that leads to no row emits nothing.
void QtRefTreePropertyBrowser::slotCollapsed(const QModelIndex& index)
{
    if (d_->treeWidget->itemFromIndex(index)) {
        Q_EMIT collapsed(d_->itemOfIndex(index));
    }
}

void QtRefTreePropertyBrowser::slotExpanded(const QModelIndex& index)
{
    if (d_->treeWidget->itemFromIndex(index)) {
        Q_EMIT expanded(d_->itemOfIndex(index));
    }
}

// Carries a current item set on the browser over to the tree. Null, or an item without a row,
// clears the current row.
void QtRefTreePropertyBrowser::slotCurrentBrowserItemChanged(QtBrowserItem* item)
{
    // The change started in the tree, which already has the right current row.
    if (d_->settingCurrentFromTree) {
        return;
    }
    const auto currentIt = d_->itemOfRow.find(d_->treeWidget->currentItem());
    if ((currentIt == d_->itemOfRow.end() ? nullptr : currentIt->second) == item) {
        return;
    }
    const auto rowIt = d_->rowOfItem.find(item);
    // With the tree's signals blocked, the call below does not come back through
    // slotCurrentTreeItemChanged and set the current item again.
    const QSignalBlocker blocker(d_->treeWidget);
    d_->treeWidget->setCurrentItem(rowIt == d_->rowOfItem.end() ? nullptr : rowIt->second);
}

// Carries a row chosen in the tree over to the browser; no current row becomes a null item.
void QtRefTreePropertyBrowser::slotCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    const auto it = d_->itemOfRow.find(current);
    QtBrowserItem* item = current && it != d_->itemOfRow.end() ? it->second : nullptr;
    // While the flag is set, the currentItemChanged signal raised by setCurrentItem finds
    // slotCurrentBrowserItemChanged returning at once. It therefore has to be set before that
    // call.
    const utils::ScopedValue<bool> fromTree(d_->settingCurrentFromTree, true);
    setCurrentItem(item);
}

#include "moc_qtreftreepropertybrowser.cpp"
