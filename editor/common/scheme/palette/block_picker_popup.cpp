#include "common/scheme/palette/block_picker_popup.h"

#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/graph/block.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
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
const char* const SelectedTileStyle = "border: 2px solid #3399ff;";
const char* const TileStyle = "border: 2px solid transparent;";
constexpr int Margin = 4;
constexpr int TileMargin = 1;
// The room kept around the selected tile when it is scrolled into view.
constexpr int VisibleMargin = 50;

} // namespace

// Tiles

BlockPickerPopup::BlockItem::BlockItem(BlockPickerPopup* picker, int index, QWidget* parent)
    : QWidget(parent)
    , picker_(picker)
    , index_(index)
{
}

BlockPickerPopup::BlockItem::~BlockItem() = default;

void BlockPickerPopup::BlockItem::setSelected(bool selected)
{
    selected_ = selected;
    setStyleSheet(QString::fromLatin1(selected ? SelectedTileStyle : TileStyle));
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
    if (pressed_ && (event->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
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
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QString::fromLatin1(PickerStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(Margin);

    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(tr("Type to filter blocks..."));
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
    scrollArea_->setWidget(tiles_);
    layout->addWidget(scrollArea_);

    resize(Width, Height);

    connect(filter_, &QLineEdit::textChanged, this, &BlockPickerPopup::applyFilter);
    if (palette_) {
        connect(palette_, &PaletteWnd::blockEntryRendered, this, [this] { applyFilter(filter_->text()); });
    }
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
        x = std::max(area.left(), std::min(area.right() - width(), x));
        y = std::max(area.top(), std::min(area.bottom() - height(), y));
    }
    move(x, y);
    show();
    filter_->setFocus(Qt::OtherFocusReason);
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
    deleteLater();
}

// Tiles and filter

void BlockPickerPopup::applyFilter(const QString& text)
{
    for (BlockItem* item : items_) {
        tiles_->removeWidget(item);
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    items_.clear();
    shownEntries_.clear();

    const QString f = text.toLower();
    std::vector<size_t> byCaption;
    std::vector<size_t> byHelp;
    const std::vector<PaletteWnd::Entry>* entries = palette_ ? &palette_->entries() : nullptr;
    for (size_t i = 0; entries && i < entries->size(); ++i) {
        const PaletteWnd::Entry& entry = (*entries)[i];
        if (entry.pixmap.isNull()) {
            continue;
        }
        if (f.isEmpty() || entry.caption.toLower().contains(f)) {
            byCaption.push_back(i);
        } else if (entry.helpText.toLower().contains(f)) {
            byHelp.push_back(i);
        }
    }
    addItems(byCaption);
    addItems(byHelp);
    selected_ = 0;
    updateSelection();
}

void BlockPickerPopup::addItems(const std::vector<size_t>& entries)
{
    for (const size_t e : entries) {
        const PaletteWnd::Entry& entry = palette_->entries()[e];
        shownEntries_.push_back(e);
        auto* item = new BlockItem(this, static_cast<int>(items_.size()), tiles_);
        auto* label = new QLabel(item);
        label->setPixmap(entry.pixmap);
        auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, item);
        layout->setContentsMargins(TileMargin, TileMargin, TileMargin, TileMargin);
        layout->addWidget(label);
        item->setCursor(Qt::OpenHandCursor);
        item->setFocusPolicy(Qt::NoFocus);
        item->setToolTip(entry.helpText.isEmpty() ? entry.caption : entry.helpText);
        item->show();
        items_.push_back(item);
        tiles_->addWidget(item);
    }
}

bool BlockPickerPopup::isTile(int index) const
{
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
    if (!isTile(selected_) || !editable || !view_->shownModelEmitter() || !palette_ ||
        palette_->entries()[shownEntries_[static_cast<size_t>(selected_)]].serializedBlock.empty()) {
        return;
    }
    std::unique_ptr<Plm::Block> block = tileBlock(selected_);
    const QPointer<BlockPickerPopup> self(this);
    // The picker is gone before a message box shows: a pop-up would keep the box from the mouse.
    close();
    if (!block) {
        QMessageBox::information(mainWnd_, tr("Block error"), tr("The chosen block cannot be read."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        if (self) {
            deleteLater();
        }
        return;
    }
    view_->insertBlock(std::move(block), position_);
    if (self) {
        deleteLater();
        emit blockInserted();
    }
}

void BlockPickerPopup::dragTile(int index)
{
    const std::unique_ptr<Plm::Block> block = tileBlock(index);
    if (!block || !palette_) {
        return;
    }
    const QPointer<BlockPickerPopup> self(this);
    close();
    palette_->startBlockDrag(view_, *block);
    if (self) {
        deleteLater();
    }
}

} // namespace Ple
