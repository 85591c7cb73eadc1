#pragma once

#include <QFrame>
#include <QTreeWidgetItem>

#include <optional>
#include <vector>

class QBoxLayout;
class QPainter;

namespace Ple {

// The base of the tree rows: a row of small buttons floating at the right end over the row's
// content (some shown only while the pointer is over the row) and a paint hook for state
// decorations. Rows publish their state as dynamic properties for the style sheet.
class TreeItemWidget : public QFrame {
    Q_OBJECT

public:
    struct Button {
        QWidget* widget;
        bool hoverOnly;
        bool visible;
    };

    explicit TreeItemWidget(QWidget* parent);
    ~TreeItemWidget() override;

    // Takes a sized button into the panel: always-shown buttons at the right end, hover-only
    // ones left of them, each group in insertion order.
    void addButton(QWidget* widget, bool hoverOnly, bool visible);
    // Wants or drops a button that was added; an unknown widget is ignored.
    void setButtonVisibilityMode(QWidget* widget, bool visible);
    // Gives a button back to the caller (no parent); an unknown widget is ignored.
    void removeButton(QWidget* widget);
    void setButtonsRightMargin(std::optional<int> margin) { buttonsRightMargin_ = margin; }
    void setButtonsTop(std::optional<int> top) { buttonsTop_ = top; }
    void updateButtonsVisibility();
    void placeButtonsPanel(const QSize& itemSize);

    // What a screen reader says of the row: its name (the row's text) and a description; by
    // default the widget's accessible name and description.
    virtual QString rowName() const { return accessibleName(); }
    virtual QString rowDescription() const { return accessibleDescription(); }

    QWidget* buttonsPanel() const { return buttonsPanel_; }
    bool isHovered() const { return hovered_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Draws the row's state decorations under its child widgets.
    virtual void paintDecoration(QPainter& painter) = 0;

private:
    std::vector<Button>::iterator findButton(QWidget* widget);

    QWidget* buttonsPanel_;
    QBoxLayout* buttonsLayout_;
    std::optional<int> buttonsRightMargin_ = 5;
    std::optional<int> buttonsTop_;
    std::vector<Button> buttons_;
    bool hovered_ = false;
};

// The item of a tree row shown by a widget: the tree's accessible cell of the row reports the
// widget's row name and description (a TreeItemWidget's, else the widget's accessible name and
// description), unless the item has its own.
class WidgetRowItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    QVariant data(int column, int role) const override;
};

} // namespace Ple
