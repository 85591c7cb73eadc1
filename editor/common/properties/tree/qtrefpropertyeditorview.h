#pragma once

#include <QColor>
#include <QTreeWidget>

class QTreeWidgetItem;

class QtRefTreePropertyBrowserPrivate;

// The four-column tree of a QtRefTreePropertyBrowser ("PropertyEditorView"): rows over their
// inherited background colour with a grid line under each, a value editor opened by a single
// click or by Return, Enter and Space, clicks on the button columns reported as the browser's
// signals, and the name and value columns sharing the width. Left and Right go from cell to cell
// of the current row; Return, Enter and Space on a button cell press it as a click does.
class QtRefPropertyEditorView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QColor gridLineColor READ gridLineColor WRITE setGridLineColor NOTIFY stylePropertyChanged)

public:
    // Together the two button columns take this width, each half of it.
    static constexpr int ButtonColumnsWidth = 46;
    // The name and value columns never get narrower.
    static constexpr int MinValueColumnWidth = 50;
    // A press left of this x toggles a marked value-less row.
    static constexpr int ToggleZoneWidth = 20;

    explicit QtRefPropertyEditorView(QWidget* parent = nullptr);

    // Null until the browser sets it; without it the view behaves as a plain tree.
    void setBrowserPrivate(QtRefTreePropertyBrowserPrivate* browserPrivate) { browserPrivate_ = browserPrivate; }

    // Opens the value editor of an editable, enabled row: an editor left open on another cell is
    // committed and closed first, and a cell whose editor is open keeps it.
    void openValueEditor(QTreeWidgetItem* row);
    // Closes the editor as the view closes one, without committing it, and deletes it later; the
    // view holds no editor it is deleting.
    void dropEditor(QWidget* editor);

    QColor gridLineColor() const { return gridLineColor_; }
    // Emits stylePropertyChanged only for a different colour.
    void setGridLineColor(const QColor& color);

Q_SIGNALS:
    void stylePropertyChanged();

protected Q_SLOTS:
    // A commit or close that comes for an editor the view no longer holds (Return queues them,
    // and the row can go or the editor close before they arrive) does nothing.
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Whether the editor is the open editor of its cell; any editor without the browser.
    bool holdsEditor(QWidget* editor) const;
    // Reports a press on the row's action or link cell as the browser's signal; whether it was one.
    bool pressButtonCell(QTreeWidgetItem* row, int column);

    QtRefTreePropertyBrowserPrivate* browserPrivate_ = nullptr;
    QColor gridLineColor_{Qt::red};
};
