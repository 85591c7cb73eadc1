#pragma once

#include <glm/vec2.hpp>

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace Plm {
class Block;
}

namespace Ple {

class EmitterWnd;
class MainWnd;
class PaletteWnd;
class WidgetsList;

// The block picker: a frameless pop-up over the main window that lists the palette's rendered
// entries as tiles, filters them as the artist types (caption matches first, then help-text
// matches, each in palette order), moves a selection with the arrow keys by the tiles' places,
// and inserts the selected block with Enter at the scene point it was opened for. A tile can also
// be dragged into the scheme like a palette entry. The picker owns no block data; it follows the
// palette's renders while it is open, and deletes itself after an insertion attempt, a tile drag
// and Escape. For screen readers the picker and its filter are named, the tiles are the items of
// a list, and the selected tile is told as the focus while the keys stay in the filter.
class BlockPickerPopup : public QFrame {
    Q_OBJECT

public:
    // One tile: the entry's picture with a selection border; a press selects it, a move of the
    // start-drag distance drags its block. A screen reader hears it by the entry's caption.
    class BlockItem : public QWidget {
    public:
        BlockItem(BlockPickerPopup* picker, int index, QWidget* parent);
        ~BlockItem() override;

        int index() const { return index_; }
        void setIndex(int index) { index_ = index; }
        bool isSelected() const { return selected_; }
        void setSelected(bool selected);
        // Shows the picture unless it is the one shown.
        void setPicture(const QPixmap& picture);

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        BlockPickerPopup* picker_;
        int index_;
        bool selected_ = false;
        bool pressed_ = false;
        QPoint pressPosition_;
        QLabel* label_;
        qint64 pictureKey_ = 0;
    };

    static constexpr int Width = 400;
    static constexpr int Height = 350;

    // A child of the view, over the palette's entries, inserting at the scene point.
    BlockPickerPopup(EmitterWnd* view, MainWnd* mainWnd, PaletteWnd* palette, const glm::vec2& position);
    ~BlockPickerPopup() override;

    // Centred on the main window within its screen's available area, shown, the filter focused.
    void showCentered();

    QLineEdit* filterField() const { return filter_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    // For each tile, in tile order, the index of its palette entry.
    const std::vector<size_t>& shownEntries() const { return shownEntries_; }
    const std::vector<BlockItem*>& items() const { return items_; }
    int selected() const { return selected_; }
    const glm::vec2& position() const { return position_; }

public Q_SLOTS:
    // Rebuilds the tiles for the text and selects the first.
    void applyFilter(const QString& text);

Q_SIGNALS:
    // Once an insertion attempt with a block read from an entry is over, added or refused.
    void blockInserted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The tile of an entry, made at its first use and kept while the picker lives.
    BlockItem* tileOf(size_t entry);
    void updateSelection();
    // Tells the accessibility bus which tile Return adds.
    void announceSelection();
    void moveSelection(int delta);
    void moveSelectionRow(int delta);
    void insertSelectedBlock();
    void selectTile(int index);
    // Drags a copy of the tile's block from the view; nothing when its entry cannot be read.
    void dragTile(int index);
    // A copy with ids of its own of the block of the tile's entry; null when the tile is no tile,
    // its entry has no bytes or they cannot be read.
    std::unique_ptr<Plm::Block> tileBlock(int index) const;
    bool isTile(int index) const;
    // Closes the picker and deletes it once control is back in the event loop.
    void finish();

    EmitterWnd* view_;
    MainWnd* mainWnd_;
    QLineEdit* filter_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    WidgetsList* tiles_ = nullptr;
    QPointer<PaletteWnd> palette_;
    std::vector<size_t> shownEntries_;
    int selected_ = 0;
    glm::vec2 position_;
    std::vector<BlockItem*> items_;
    // By palette entry; null until the entry is first shown.
    std::vector<BlockItem*> tilesByEntry_;
};

} // namespace Ple
