#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QMimeData;
class QTimer;

namespace Plm {
class Block;
}

namespace Ple {

class MainWnd;
class ThinProgressBar;
class WidgetsList;

namespace Pal {
class BlockWidget;
}

// A tree widget that lets the palette tell it that a row's height changed.
class ResizableTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;
    ~ResizableTreeWidget() override;

    using QTreeWidget::indexFromItem;
};

// The block palette, the content of the "Blocks Palette" dock: every block kind that an emitter
// can take, grouped under headers, each shown as the picture the scheme draws of it and dragged
// into the scheme as one serialized block ("application/corvane.serialized_block"). The palette is
// built once; its pictures are rendered one per pass of the event loop afterwards, with a thin
// progress bar while some are pending. The entry records (caption, help text, picture, bytes) are
// what the block picker lists.
class PaletteWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor blocksBackgroundColor READ blocksBackgroundColor WRITE setBlocksBackgroundColor NOTIFY
                   stylePropertyChanged)

public:
    // One palette entry. Caption, help text and picture are filled when the picture is rendered;
    // the bytes, a copy of the block with ids of its own, when the entry is added.
    struct Entry {
        QString caption;
        QString helpText;
        QPixmap pixmap;
        std::vector<uint8_t> serializedBlock;
    };
    // Runs a drag that the palette starts; replaceable for tests.
    using DragRunner = std::function<void(QDrag& drag)>;

    explicit PaletteWnd(QWidget* parent);
    ~PaletteWnd() override;

    // The palette of the main window's "Blocks Palette" dock; null when it holds none.
    static PaletteWnd* of(const MainWnd* wnd);

    const std::vector<Entry>& entries() const { return entries_; }
    // The bytes of the serialized-block format when the data offers it, else none. Reads nothing
    // of any palette.
    static std::vector<uint8_t> serializedBlockFromMime(const QMimeData* data);

    QColor blocksBackgroundColor() const { return blocksBackgroundColor_; }
    // Emits stylePropertyChanged when the colour changes; pictures already rendered stay.
    void setBlocksBackgroundColor(const QColor& color);

    // One tick of the render timer: the next pending picture, or, with none left, the timer
    // stopped and the progress bar hidden.
    void renderNextEntry();
    size_t pendingPictures() const { return renderQueue_.size(); }
    ResizableTreeWidget* tree() const { return tree_; }
    ThinProgressBar* progressBar() const { return progressBar_; }
    QTimer* renderTimer() const { return renderTimer_; }

    // Drags a fresh copy of the block (new ids) from source with the copy action; returns when
    // the drop is over.
    void startBlockDrag(QObject* source, const Plm::Block& block);
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    // A copy of the block, with ids of its own, into the emitter the scheme shows, where a block
    // picked by keys lands (EmitterWnd::insertionPoint); a message says why when none is shown.
    bool insertIntoScheme(const Plm::Block& block);

    // Keys among the entries: the palette is one Tab stop, its entry last focused (the first at
    // the start); the arrows go from entry to entry, each scrolled into view when it takes the
    // focus.
    const std::vector<Pal::BlockWidget*>& entryWidgets() const { return entryWidgets_; }
    // Gives the focus to the entry step places after (before, for a negative step) that one, when
    // there is one.
    void focusNeighbour(const Pal::BlockWidget* entry, int step);
    // Makes the entry the palette's Tab stop and scrolls it into view.
    void entryFocused(Pal::BlockWidget* entry);

Q_SIGNALS:
    void stylePropertyChanged();
    // After every rendered picture.
    void blockEntryRendered();

private:
    void buildTree();
    // A group header under parent, or at the top level without one.
    QTreeWidgetItem* addGroup(QTreeWidgetItem* parent, const QString& text);
    // The row under the group that holds the group's entries.
    WidgetsList* addEntriesContainer(QTreeWidgetItem* group);
    void addEntry(WidgetsList* container, std::unique_ptr<Plm::Block> block);

    QWidget* context_;
    ResizableTreeWidget* tree_ = nullptr;
    QColor blocksBackgroundColor_ = Qt::transparent;
    std::deque<Pal::BlockWidget*> renderQueue_;
    QTimer* renderTimer_ = nullptr;
    ThinProgressBar* progressBar_ = nullptr;
    size_t renderTotal_ = 0;
    std::vector<Entry> entries_;
    // By entry index.
    std::vector<Pal::BlockWidget*> entryWidgets_;
    DragRunner dragRunner_;
};

} // namespace Ple
