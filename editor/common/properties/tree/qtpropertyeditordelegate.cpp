/*
 * Paints the cells of the property tree and creates, names and tracks the editors of its value
 * column. createEditor asks the browser for a widget and records it in three maps, along with the
 * row and widget of the latest editor; slotEditorDestroyed removes these records. The view reads
 * them to decide whether a press opens an editor and whether an editor still belongs to a cell.
 * Properties and colours come from the browser's private part, so without it no editor is created
 * and names and backgrounds are painted plainly.
 */
#include "common/properties/tree/qtpropertyeditordelegate.h"

#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/properties/tree/qtreftreepropertybrowser_p.h"

#include "common/widgets/accessible_widgets.h"

#include "property_browser/qtproperty.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QPainter>
#include <QPen>
#include <QTreeWidgetItem>

namespace {

namespace Column = QtRefTreeColumns;
// Extra room around a cell's own size hint.
constexpr int ExtraCellWidth = 3;
constexpr int ExtraCellHeight = 4;

// Names the editor and the controls it hands its focus to after the row, unless they have names
// of their own: a screen reader hears the row's name, never a check box's "True" alone (a combo box
// is labelled by it and named by its value).
void nameAfterRow(QWidget* editor, const QString& name)
{
    for (QWidget* w = editor; w; w = w->focusProxy()) {
        if (w->accessibleName().isEmpty()) {
            w->setAccessibleName(name);
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            Ple::labelComboByItsName(combo);
        }
        // A widget that is its own focus proxy would keep the loop going for ever.
        if (w->focusProxy() == w) {
            break;
        }
    }
}

} // namespace

QtPropertyEditorDelegate::QtPropertyEditorDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QtPropertyEditorDelegate::~QtPropertyEditorDelegate() = default;

QWidget* QtPropertyEditorDelegate::editorOfProperty(QtProperty* property) const
{
    const auto it = editorOfProperty_.find(property);
    return it == editorOfProperty_.end() ? nullptr : it->second;
}

QModelIndex QtPropertyEditorDelegate::indexOfEditor(QWidget* editor) const
{
    const auto it = indexOfEditor_.find(editor);
    return it == indexOfEditor_.end() ? QModelIndex() : QModelIndex(it->second);
}

// A null result means that no editor opens: for a column other than the value, a disabled row, or
// a property for which the browser creates no widget. Recording starts after the last of these
// exits, so a refused cell leaves no entry in the maps.
QWidget* QtPropertyEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != Column::Value || !browserPrivate_) {
        return nullptr;
    }
    QtProperty* property = browserPrivate_->propertyOfIndex(index);
    QTreeWidgetItem* row = browserPrivate_->treeWidget->itemFromIndex(index);
    if (!property || !row || !(row->flags() & Qt::ItemIsEnabled)) {
        return nullptr;
    }
    QWidget* editor = browserPrivate_->q->createEditor(property, parent);
    if (!editor) {
        return nullptr;
    }
    editor->setAutoFillBackground(true);
    nameAfterRow(editor, property->propertyName());
    // Installing a filter needs a non-const object, though the interface makes this method const.
    editor->installEventFilter(const_cast<QtPropertyEditorDelegate*>(this));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    editorOfProperty_[property] = editor;
    propertyOfEditor_[editor] = property;
    // Kept as a persistent index, which follows its row when others are inserted above and turns
    // invalid when the row is removed.
    indexOfEditor_[editor] = index;
    editedRow_ = row;
    editedEditor_ = editor;
    return editor;
}

void QtPropertyEditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The grid line under the row stays visible.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

void QtPropertyEditorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    QtBrowserItem* item = browserPrivate_ ? browserPrivate_->itemOfIndex(index) : nullptr;
    if (index.column() == Column::Name && browserPrivate_) {
        if (QtProperty* property = browserPrivate_->propertyOfIndex(index); property && property->isModified()) {
            opt.font.setWeight(QFont::Bold);
            // Keeps the metrics in step with the bold font, so that measuring and drawing agree.
            opt.fontMetrics = QFontMetrics(opt.font);
        }
    }
    QColor color = browserPrivate_ ? browserPrivate_->effectiveBackgroundColor(item) : QColor();
    if (color.isValid() && (opt.features & QStyleOptionViewItem::Alternate)) {
        color = color.lighter(AlternateRowLighter);
    }
    if (color.isValid()) {
        // Filled before the base class paints, so that text and icon land on top of the colour.
        painter->fillRect(option.rect, color);
    }
    // Only a button cell shows the focus, framed: the arrows reach it and Space presses it.
    const bool button = index.column() == Column::Action || index.column() == Column::Link;
    const bool focused = button && (opt.state & QStyle::State_HasFocus);
    // Without this flag the base class draws no focus frame of its own.
    opt.state &= ~QStyle::State_HasFocus;
    QItemDelegate::paint(painter, opt, index);
    if (focused) {
        painter->save();
        painter->setPen(QPen(opt.palette.color(QPalette::HighlightedText), 1.0, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen ends one pixel beyond the rectangle's width. For a
        // cell with x from 0 to 22 the frame runs from 1 to 21, leaving one pixel free on each
        // side.
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

QSize QtPropertyEditorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A base hint of 40 by 16 becomes 43 by 20.
    return QItemDelegate::sizeHint(option, index) + QSize(ExtraCellWidth, ExtraCellHeight);
}

bool QtPropertyEditorDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Switching to another window leaves the editor open and commits nothing.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
        // The editor still receives the event, but the base class, which would commit and close on
        // a loss of focus, does not see it.
        return false;
    }
    return QItemDelegate::eventFilter(object, event);
}

void QtPropertyEditorDelegate::slotEditorDestroyed(QObject* object)
{
    // Only the QObject part is left: the stored widgets are compared through it.
    for (auto it = propertyOfEditor_.begin(); it != propertyOfEditor_.end(); ++it) {
        if (static_cast<QObject*>(it->first) != object) {
            continue;
        }
        const auto byProperty = editorOfProperty_.find(it->second);
        // A newer editor may have taken over the property's entry before the old one was
        // destroyed, so the entry goes only if it still names the dying widget.
        if (byProperty != editorOfProperty_.end() && byProperty->second == it->first) {
            editorOfProperty_.erase(byProperty);
        }
        // Reads its key through the iterator, so it has to come before the erase that invalidates
        // it.
        indexOfEditor_.erase(it->first);
        propertyOfEditor_.erase(it);
        break;
    }
    if (editedEditor_ && static_cast<QObject*>(editedEditor_) == object) {
        editedEditor_ = nullptr;
        editedRow_ = nullptr;
    }
}

#include "moc_qtpropertyeditordelegate.cpp"
