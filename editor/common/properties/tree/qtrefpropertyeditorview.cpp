/*
 * Shows the property rows and turns mouse and key input into value editors, button signals and
 * folding. Button cells go through pressButtonCell for mouse and keyboard alike, while value cells
 * open through openValueEditor on a press and through edit() on a key. Rows are mapped to items
 * and decorations in the browser's private part, whose delegate knows which editor is open and for
 * which cell. With that part set, commits and closes reach the base class only for an editor the
 * view still shows. Code that needs the private part checks for it first.
 */
#include "common/properties/tree/qtrefpropertyeditorview.h"

#include "common/properties/tree/qtpropertyeditordelegate.h"
#include "common/properties/tree/qtreftreepropertybrowser_p.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtproperty.h"

#include "qt_ext/container_keys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

namespace Column = QtRefTreeColumns;

bool isEditableAndEnabled(const QTreeWidgetItem* row)
{
    const Qt::ItemFlags wanted = Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return (row->flags() & wanted) == wanted;
}

} // namespace

QtRefPropertyEditorView::QtRefPropertyEditorView(QWidget* parent)
    : QTreeWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    setObjectName(QStringLiteral("PropertyEditorView"));
    setAccessibleName(tr("Properties"));
    // Keys the open value editor leaves go past the rows: they neither open nor move a cell.
    QtExt::passOnChildKeys(*this);
    connect(header(), SIGNAL(sectionDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
    connect(this, &QtRefPropertyEditorView::stylePropertyChanged, this, [this] { viewport()->update(); });
}

void QtRefPropertyEditorView::setGridLineColor(const QColor& color)
{
    // Setting the same colour again emits nothing and so causes no repaint.
    if (gridLineColor_ == color) {
        return;
    }
    gridLineColor_ = color;
    Q_EMIT stylePropertyChanged();
}

void QtRefPropertyEditorView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the current cell and the selection are up to date before the
    // press is interpreted.
    QTreeWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* row = itemAt(pos);
    if (!row || !browserPrivate_) {
        return;
    }
    const int column = header()->logicalIndexAt(pos.x());
    const bool left = event->button() == Qt::LeftButton;
    const auto itemIt = browserPrivate_->itemOfRow.find(row);
    QtBrowserItem* item = itemIt == browserPrivate_->itemOfRow.end() ? nullptr : itemIt->second;

    // A press on the row being edited is left out, so its open editor is neither closed nor made a
    // second time.
    if (left && row != browserPrivate_->editedRow() && column == Column::Value) {
        openValueEditor(row);
        return;
    }
    if (left && (column == Column::Action || column == Column::Link) && item) {
        pressButtonCell(row, column);
        return;
    }

    // A marked value-less row opens and closes from the left edge of its content.
    if (item && item->property()->hasValue()) {
        return;
    }
    // Adding the header's offset turns the position into one within the scrolled content: a press
    // at x 5 in a view scrolled by 30 counts as 35 and not as the left edge.
    if (browserPrivate_->propertiesWithoutValueMarked && !rootIsDecorated()
        && pos.x() + header()->offset() < ToggleZoneWidth) {
        row->setExpanded(!row->isExpanded());
    }
}

// True when the view shows this widget in the cell it was made for. It is false once the delegate
// has forgotten the editor, its row is gone or the cell holds another widget. Without the private
// part there is nothing to compare with, and the base class decides.
bool QtRefPropertyEditorView::holdsEditor(QWidget* editor) const
{
    if (!browserPrivate_) {
        return true;
    }
    const QModelIndex index = browserPrivate_->delegate->indexOfEditor(editor);
    return index.isValid() && indexWidget(index) == editor;
}

// Does nothing for a row that is not both editable and enabled, or whose value cell already holds
// a widget.
void QtRefPropertyEditorView::openValueEditor(QTreeWidgetItem* row)
{
    if (!browserPrivate_ || !isEditableAndEnabled(row) || indexWidget(indexFromItem(row, Column::Value))) {
        return;
    }
    // The view stops editing when rows go or fold; an editor it still shows elsewhere closes as
    // a click on another row closes it.
    QWidget* open = browserPrivate_->delegate->editedEditor();
    if (open && holdsEditor(open)) {
        // The commit has to come before the close: afterwards the cell no longer holds the widget
        // and holdsEditor would reject it.
        commitData(open);
        closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    // If the view still counts as editing after that, no new editor is started.
    if (state() == EditingState) {
        return;
    }
    editItem(row, Column::Value);
}

// An editor that is still shown is taken out of its cell by the base class; one that belongs to no
// cell is scheduled for deletion directly.
void QtRefPropertyEditorView::dropEditor(QWidget* editor)
{
    if (holdsEditor(editor)) {
        QTreeWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        editor->deleteLater();
    }
}

// A call for an editor whose row has gone meanwhile stops here, as the base class expects an
// editor of its own cells. closeEditor keeps the same rule.
void QtRefPropertyEditorView::commitData(QWidget* editor)
{
    if (holdsEditor(editor)) {
        QTreeWidget::commitData(editor);
    }
}

void QtRefPropertyEditorView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (holdsEditor(editor)) {
        QTreeWidget::closeEditor(editor, hint);
    }
}

// Returns true when a signal was emitted and false for an unknown row or another column. The
// signal does not depend on a visible icon: without an action, the action column reports
// propertyIconClicked even for an unmodified property.
bool QtRefPropertyEditorView::pressButtonCell(QTreeWidgetItem* row, int column)
{
    if (!row || !browserPrivate_) {
        return false;
    }
    const auto itemIt = browserPrivate_->itemOfRow.find(row);
    QtBrowserItem* item = itemIt == browserPrivate_->itemOfRow.end() ? nullptr : itemIt->second;
    if (!item) {
        return false;
    }
    QtRefTreePropertyBrowser* browser = browserPrivate_->q;
    if (column == Column::Action) {
        const auto stateIt = browserPrivate_->rowStates.find(item);
        // An icon or a text alone is enough; a stored state with neither counts as no action.
        const bool hasAction = stateIt != browserPrivate_->rowStates.end()
            && (!stateIt->second.actionIcon.isNull() || !stateIt->second.actionText.isEmpty());
        if (hasAction) {
            Q_EMIT browser->propertyActionIconClicked(item->property());
        } else {
            Q_EMIT browser->propertyIconClicked(item->property());
        }
        return true;
    }
    if (column == Column::Link) {
        Q_EMIT browser->propertyIcon2Clicked(item->property());
        return true;
    }
    return false;
}

void QtRefPropertyEditorView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    bool overButton = false;
    if (const QTreeWidgetItem* row = itemAt(pos)) {
        const int column = header()->logicalIndexAt(pos.x());
        // The hand appears only over a button cell that shows something, although a press on an
        // empty one is reported too.
        overButton = (column == Column::Action && (!row->icon(column).isNull() || !row->text(column).isEmpty()))
            || (column == Column::Link && !row->icon(column).isNull());
    }
    setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QtRefPropertyEditorView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        QTreeWidgetItem* row = currentItem();
        const bool editing = browserPrivate_ && browserPrivate_->editedRow();
        const int column = currentColumn();
        // The button cells are pressed as a click presses them.
        if (!editing && row && (column == Column::Action || column == Column::Link) && (row->flags() & Qt::ItemIsEnabled)
            && event->modifiers() == Qt::NoModifier) {
            event->accept();
            pressButtonCell(row, column);
            return;
        }
        if (!editing && row && row->columnCount() >= 2 && isEditableAndEnabled(row)) {
            event->accept();
            QModelIndex index = currentIndex();
            // From the name, the current cell first moves to the value in the same row, because
            // the delegate creates no editor in other columns.
            if (index.column() == 0) {
                index = index.sibling(index.row(), Column::Value);
                setCurrentIndex(index);
            }
            edit(index);
            return;
        }
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The arrows go from cell to cell of the row; from the name, Left leaves to the parent row
        // and Right opens a closed group, as in any tree.
        QTreeWidgetItem* row = currentItem();
        const int column = currentColumn();
        const bool right = event->key() == Qt::Key_Right;
        const bool opensGroup = right && column == Column::Name && row && row->childCount() > 0 && !row->isExpanded();
        const int next = column + (right ? 1 : -1);
        // Without a current cell the column is -1 and the key goes to the base class, as do Right
        // on the link cell and an arrow with a modifier held.
        if (row && event->modifiers() == Qt::NoModifier && !opensGroup && column >= 0
            && ((right && next <= Column::Link) || (!right && column > Column::Name))) {
            event->accept();
            // NoUpdate moves the current cell without changing the selection.
            setCurrentItem(row, next, QItemSelectionModel::NoUpdate);
            return;
        }
        break;
    }
    default:
        break;
    }
    QTreeWidget::keyPressEvent(event);
}

void QtRefPropertyEditorView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    const int buttonWidth = ButtonColumnsWidth / 2;
    // The width left beside the buttons is halved, rounding down, and raised to the minimum if
    // needed; the columns may then reach beyond the viewport. This runs on each resize and
    // replaces widths set in between.
    const int width = std::max((event->size().width() - ButtonColumnsWidth) / 2, MinValueColumnWidth);
    setColumnWidth(0, width);
    setColumnWidth(Column::Value, width);
    setColumnWidth(Column::Action, buttonWidth);
    setColumnWidth(Column::Link, buttonWidth);
}

void QtRefPropertyEditorView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const QColor color = browserPrivate_ ? browserPrivate_->effectiveBackgroundColor(browserPrivate_->itemOfIndex(index)) : QColor();
    if (color.isValid()) {
        // Fills the whole row, including the indentation before the name, which the delegate's
        // cells do not cover.
        painter->fillRect(option.rect, color);
        // The base class paints alternate rows with this brush over the fill, so it gets the same
        // lightened colour that the delegate gives the cells.
        opt.palette.setBrush(QPalette::AlternateBase, QBrush(color.lighter(AlternateRowLighter)));
    }
    QTreeWidget::drawRow(painter, opt, index);

    painter->save();
    // The line is drawn after the cells, so their backgrounds cannot cover it. It takes the bottom
    // pixel row, which updateEditorGeometry leaves free.
    painter->setPen(QPen(gridLineColor_));
    painter->drawLine(opt.rect.x(), opt.rect.bottom(), opt.rect.right(), opt.rect.bottom());
    painter->restore();
}

#include "moc_qtrefpropertyeditorview.cpp"
