/*
 * Shows the palette entries that have pictures as selectable tiles and turns the chosen one into
 * an inserted or dragged block. Typing leads to applyFilter, which rebuilds shownEntries_ and
 * items_ in step, so that a tile's index also leads to its palette entry, from which tileBlock
 * reads a copy. The filter field holds the keyboard focus, and the event filter on it handles the
 * keys that select, insert or close. Insertion and drags close the picker first and then check a
 * QPointer before touching it again, since it may be gone by then.
 */
#include "common/scheme/palette/block_picker_popup.h"

#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/graph/block.h"
#include "qt_ext/accessible_events.h"
#include "qt_ext/notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Ple {

namespace {

const char* const PickerStyle = "BlockPickerPopup { background: #2b2b2b; border: 1px solid #555; }"
                                "QLineEdit { background: #3c3c3c; color: #ddd; border: 1px solid #555; padding: 4px; "
                                "font-size: 12px; }";
const QColor SelectedTileColor(0x33, 0x99, 0xff);
constexpr int Margin = 4;
// Room for the selection border around the picture.
constexpr int TileMargin = 2;
// The room kept around the selected tile when it is scrolled into view.
constexpr int VisibleMargin = 50;

// A tile as a screen reader meets it: an item of the picker's list, named by its entry's caption,
// selected and focused while Return would add it.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(BlockPickerPopup::BlockItem* tile)
        : QAccessibleWidget(tile, QAccessible::ListItem)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* tile = static_cast<const BlockPickerPopup::BlockItem*>(widget());
        // Tiles refuse real keyboard focus, so the base state would not report it. These flags are
        // derived from the selection, and the active-window test keeps a tile from claiming focus
        // while another window has it.
        s.focusable = true;
        s.selectable = true;
        s.selected = tile->isSelected();
        s.focused = tile->isSelected() && tile->window()->isActiveWindow();
        return s;
    }
};

// A tile has no meta object of its own: it is asked for as a plain widget.
QAccessibleInterface* tileFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget")) {
        return nullptr;
    }
    // Plain widgets of other kinds arrive under the same class name, so the cast picks out the
    // tiles. Returning null leaves the object to Qt's other factories.
    if (auto* tile = dynamic_cast<BlockPickerPopup::BlockItem*>(object)) {
        return new TileAccessible(tile);
    }
    return nullptr;
}

} // namespace

// Tiles

BlockPickerPopup::BlockItem::BlockItem(BlockPickerPopup* picker, int index, QWidget* parent)
    : QWidget(parent)
    , picker_(picker)
    , index_(index)
    , label_(new QLabel(this))
{
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(TileMargin, TileMargin, TileMargin, TileMargin);
    layout->addWidget(label_);
    setCursor(Qt::OpenHandCursor);
    // A click on a tile must not take the keyboard from the filter field, where the arrow keys and
    // Return are handled.
    setFocusPolicy(Qt::NoFocus);
    // Qt keeps one of each factory however often it is installed.
    QAccessible::installFactory(&tileFactory);
}

BlockPickerPopup::BlockItem::~BlockItem() = default;

void BlockPickerPopup::BlockItem::setSelected(bool selected)
{
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void BlockPickerPopup::BlockItem::setPicture(const QPixmap& picture)
{
    // Pixmaps sharing the same data have the same cache key, so a filter pass that reuses the tile
    // does not set an unchanged picture again.
    if (picture.cacheKey() != pictureKey_) {
        pictureKey_ = picture.cacheKey();
        label_->setPixmap(picture);
    }
}

void BlockPickerPopup::BlockItem::paintEvent(QPaintEvent*)
{
    if (!selected_) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(SelectedTileColor, TileMargin, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. With a width of 2, moving the rectangle in by 1 lays the
    // stroke over the outer 2 pixels, just the margin the layout leaves around the picture.
    painter.drawRect(QRectF(rect()).adjusted(TileMargin / 2.0, TileMargin / 2.0, -TileMargin / 2.0, -TileMargin / 2.0));
}

void BlockPickerPopup::BlockItem::mousePressEvent(QMouseEvent* event)
{
    picker_->selectTile(index_);
    pressPosition_ = event->position().toPoint();
    pressed_ = true;
    QWidget::mousePressEvent(event);
}

void BlockPickerPopup::BlockItem::mouseMoveEvent(QMouseEvent* event)
{
    // The travel is horizontal plus vertical: 6 pixels across and 4 down count as 10.
    if (pressed_ && (event->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag because the release that ends it may go to the drag's loop and
        // not to this tile. A flag left set would start another drag on a later move.
        pressed_ = false;
        // The drag's loop may delete the picker and its tiles.
        const QPointer<BlockItem> self(this);
        picker_->dragTile(index_);
        if (!self) {
            return;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void BlockPickerPopup::BlockItem::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

// The picker

BlockPickerPopup::BlockPickerPopup(EmitterWnd* view, MainWnd* mainWnd, PaletteWnd* palette, const glm::vec2& position)
    : QFrame(view, Qt::Popup | Qt::FramelessWindowHint)
    , view_(view)
    , mainWnd_(mainWnd)
    , palette_(palette)
    , position_(position)
{
    setObjectName(QStringLiteral("BlockPickerPopup"));
    setAccessibleName(tr("Add block"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QString::fromLatin1(PickerStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(Margin);

    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(tr("Type to filter blocks..."));
    filter_->setAccessibleName(tr("Filter blocks"));
    filter_->installEventFilter(this);
    layout->addWidget(filter_);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    tiles_ = new WidgetsList(scrollArea_);
    tiles_->setFocusPolicy(Qt::NoFocus);
    tiles_->setStyleSheet(QStringLiteral("background: transparent;"));
    tiles_->setAccessibleName(tr("Blocks"));
    scrollArea_->setWidget(tiles_);
    layout->addWidget(scrollArea_);

    resize(Width, Height);

    connect(filter_, &QLineEdit::textChanged, this, &BlockPickerPopup::applyFilter);
    // applyFilter passes over entries without a picture, so a newly rendered entry needs another
    // pass to get its tile. That pass also puts the selection back on the first tile.
    if (palette_) {
        connect(palette_, &PaletteWnd::blockEntryRendered, this, [this] { applyFilter(filter_->text()); });
    }
    // Connecting to textChanged does not fire it for the text already there, so the first list is
    // built by hand.
    applyFilter(QString());
}

BlockPickerPopup::~BlockPickerPopup() = default;

void BlockPickerPopup::showCentered()
{
    const QPoint centre = mainWnd_ ? mainWnd_->geometry().center() : QPoint();
    int x = centre.x() - width() / 2;
    int y = centre.y() - height() / 2;
    if (const QScreen* screen = mainWnd_ ? mainWnd_->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        // For an area from 0 to 1919 and a width of 400, a wanted x of 1700 becomes 1519. The
        // outer max wins when the picker is larger than the area, which keeps its left and top
        // edges on the screen.
        x = std::max(area.left(), std::min(area.right() - width(), x));
        y = std::max(area.top(), std::min(area.bottom() - height(), y));
    }
    move(x, y);
    show();
    filter_->setFocus(Qt::OtherFocusReason);
    // The constructor has already made a selection, but announceSelection sends no event while the
    // picker is hidden, so it is repeated once shown.
    announceSelection();
}

// A closed picker stays a child of the view until the view deletes it: it no longer follows the
// palette, so that nothing rebuilds the tiles under a drag that is still running.
void BlockPickerPopup::hideEvent(QHideEvent* event)
{
    if (palette_) {
        disconnect(palette_, nullptr, this, nullptr);
    }
    QFrame::hideEvent(event);
}

void BlockPickerPopup::finish()
{
    close();
    // Escape gets here from inside the filter field's key event. Deleting at once would destroy
    // the field while Qt is still delivering to it.
    deleteLater();
}

// Tiles and filter

void BlockPickerPopup::applyFilter(const QString& text)
{
    std::vector<size_t> byCaption;
    std::vector<size_t> byHelp;
    const std::vector<PaletteWnd::Entry>* entries = palette_ ? &palette_->entries() : nullptr;
    for (size_t i = 0; entries && i < entries->size(); ++i) {
        const PaletteWnd::Entry& entry = (*entries)[i];
        if (entry.pixmap.isNull()) {
            continue;
        }
        // Help text is looked at only when the caption does not match, so an entry matching both
        // ways is listed once. If entry 0 matches by help, 1 by caption and 2 by both, the order
        // is 1, 2, 0.
        if (text.isEmpty() || entry.caption.contains(text, Qt::CaseInsensitive)) {
            byCaption.push_back(i);
        } else if (entry.helpText.contains(text, Qt::CaseInsensitive)) {
            byHelp.push_back(i);
        }
    }
    shownEntries_ = std::move(byCaption);
    shownEntries_.insert(shownEntries_.end(), byHelp.begin(), byHelp.end());

    for (BlockItem* item : items_) {
        // Tiles are reused through tileOf, so the old ones are hidden rather than deleted; those
        // that still match are shown again below.
        item->hide();
    }
    items_.clear();
    std::vector<QWidget*> widgets;
    for (const size_t e : shownEntries_) {
        BlockItem* item = tileOf(e);
        // A reused tile may stand at another place than before. Its index has to follow, because
        // updateSelection compares it with selected_ and mouse presses hand it back to selectTile.
        item->setIndex(static_cast<int>(items_.size()));
        item->show();
        items_.push_back(item);
        widgets.push_back(item);
    }
    tiles_->setWidgets(std::move(widgets));
    selected_ = 0;
    updateSelection();
}

BlockPickerPopup::BlockItem* BlockPickerPopup::tileOf(size_t entry)
{
    // Sized to the whole palette, which covers entry because applyFilter takes it from the same
    // list. That also means palette_ is set whenever this is called.
    if (tilesByEntry_.size() <= entry) {
        tilesByEntry_.resize(palette_->entries().size(), nullptr);
    }
    BlockItem*& item = tilesByEntry_[entry];
    const PaletteWnd::Entry& record = palette_->entries()[entry];
    if (!item) {
        item = new BlockItem(this, 0, tiles_);
        // Tool tip and names are taken once, when the tile is made; later calls refresh only the
        // picture.
        item->setToolTip(record.helpText.isEmpty() ? record.caption : record.helpText);
        item->setAccessibleName(record.caption);
        item->setAccessibleDescription(record.helpText);
    }
    item->setPicture(record.pixmap);
    return item;
}

bool BlockPickerPopup::isTile(int index) const
{
    // False for index 0 too when the list is empty, which is the state applyFilter leaves when
    // nothing matches. Check it before indexing items_ or shownEntries_, which have equal lengths.
    return index >= 0 && static_cast<size_t>(index) < items_.size();
}

void BlockPickerPopup::updateSelection()
{
    for (BlockItem* item : items_) {
        item->setSelected(item->index() == selected_);
    }
    if (isTile(selected_)) {
        scrollArea_->ensureWidgetVisible(items_[static_cast<size_t>(selected_)], VisibleMargin, VisibleMargin);
    }
    announceSelection();
}

void BlockPickerPopup::announceSelection()
{
    const QString none = tr("No block matches");
    const QString chosen = isTile(selected_) ? items_[static_cast<size_t>(selected_)]->accessibleName() : none;
    // Set even while the picker is hidden, so the description is in place when the field takes the
    // focus; only the events below need a visible picker.
    filter_->setAccessibleDescription(isTile(selected_) ? tr("Return adds %1").arg(chosen) : none);
    if (!isVisible()) {
        return;
    }
    if (isTile(selected_)) {
        QAccessibleEvent event(items_[static_cast<size_t>(selected_)], QAccessible::Focus);
        QtExt::sendAccessibleEvent(event);
    } else {
        QAccessibleEvent event(filter_, QAccessible::DescriptionChanged);
        QtExt::sendAccessibleEvent(event);
    }
}

void BlockPickerPopup::selectTile(int index)
{
    if (isTile(index)) {
        selected_ = index;
        updateSelection();
    }
}

// Keys

bool BlockPickerPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != filter_ || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    // Returning true consumes the key, so the arrows move the selection and not the text cursor.
    // Other keys go on to the field, where a changed text runs the filter.
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
        finish();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        insertSelectedBlock();
        return true;
    case Qt::Key_Left:
        moveSelection(-1);
        return true;
    case Qt::Key_Right:
        moveSelection(1);
        return true;
    case Qt::Key_Up:
        moveSelectionRow(-1);
        return true;
    case Qt::Key_Down:
        moveSelectionRow(1);
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void BlockPickerPopup::moveSelection(int delta)
{
    if (items_.empty()) {
        return;
    }
    // Held at both ends without wrapping: with 5 tiles, Right on index 4 stays at 4.
    selected_ = std::max(0, std::min(selected_ + delta, static_cast<int>(items_.size()) - 1));
    updateSelection();
}

// Rows are found from the tiles' places, not from a stored grid.
void BlockPickerPopup::moveSelectionRow(int delta)
{
    if (!isTile(selected_)) {
        return;
    }
    const QPoint origin = items_[static_cast<size_t>(selected_)]->pos();
    const int count = static_cast<int>(items_.size());
    const int step = delta < 1 ? -1 : 1;
    int row = -1;
    // Walks away from the selection to the first tile with a different y, which only tells where
    // the target row lies. In the first or last row none is found, and the selection stays.
    for (int i = selected_ + step; i >= 0 && i < count; i += step) {
        if (items_[static_cast<size_t>(i)]->pos().y() != origin.y()) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        return;
    }
    const int rowY = items_[static_cast<size_t>(row)]->pos().y();
    int best = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        const QPoint p = items_[static_cast<size_t>(i)]->pos();
        // Takes the tile nearest in x, the lower index on a tie because the comparison is strict.
        // From x = 200, tiles at 0, 150 and 260 are 200, 50 and 60 away, so the one at 150 wins.
        // The tile that gave rowY qualifies itself, so best is always set.
        if (p.y() == rowY && std::abs(p.x() - origin.x()) < bestDistance) {
            best = i;
            bestDistance = std::abs(p.x() - origin.x());
        }
    }
    selected_ = best;
    updateSelection();
}

// Insertion and drags

std::unique_ptr<Plm::Block> BlockPickerPopup::tileBlock(int index) const
{
    if (!isTile(index) || !palette_) {
        return nullptr;
    }
    const size_t entry = shownEntries_[static_cast<size_t>(index)];
    // shownEntries_ holds entry numbers from the last filter pass, so the number is checked
    // against the palette's present size.
    if (entry >= palette_->entries().size()) {
        return nullptr;
    }
    const std::vector<uint8_t>& bytes = palette_->entries()[entry].serializedBlock;
    std::unique_ptr<Plm::Block> read = SchemeDrag::readSerializedBlock(bytes);
    // Every insertion gets ids of its own.
    return read ? read->clone() : nullptr;
}

void BlockPickerPopup::insertSelectedBlock()
{
    EditableEmitter* editable = view_ ? view_->editableEmitter() : nullptr;
    // Each of these conditions leaves the picker open and does nothing. An entry whose bytes exist
    // but cannot be read goes further: the picker closes and a message is shown.
    if (!isTile(selected_) || !editable || !view_->shownModelEmitter() || !palette_ ||
        palette_->entries()[shownEntries_[static_cast<size_t>(selected_)]].serializedBlock.empty()) {
        return;
    }
    std::unique_ptr<Plm::Block> block = tileBlock(selected_);
    const QPointer<BlockPickerPopup> self(this);
    // The picker is gone before a message box shows: a pop-up would keep the box from the mouse.
    close();
    if (!block) {
        QtExt::tell(mainWnd_, QtExt::Gravity::Information, tr("Block error"), tr("The chosen block cannot be read."));
        if (self) {
            deleteLater();
        }
        return;
    }
    view_->insertBlock(std::move(block), position_);
    if (self) {
        deleteLater();
        // Emitted last, so no member is touched after a slot has run, even if that slot deletes
        // the picker.
        Q_EMIT blockInserted();
    }
}

void BlockPickerPopup::dragTile(int index)
{
    // Held by this function and not by the tile, so the block stays alive through the drag even if
    // the picker is deleted meanwhile.
    const std::unique_ptr<Plm::Block> block = tileBlock(index);
    if (!block || !palette_) {
        return;
    }
    const QPointer<BlockPickerPopup> self(this);
    // An open pop-up takes the mouse for itself, so it has to be closed before the drag begins.
    close();
    palette_->startBlockDrag(view_, *block);
    if (self) {
        deleteLater();
    }
}

} // namespace Ple

#include "moc_block_picker_popup.cpp"
