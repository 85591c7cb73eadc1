/*
 * Keeps a floating panel of buttons placed over a tree row and supplies accessible text for rows
 * shown by widgets. Adding, removing or switching a button, and the pointer entering or leaving,
 * all lead to updateButtonsVisibility, which shows or hides the buttons and fits the panel to
 * them. The panel's resize event, caught by the event filter, then moves it back into place, as
 * does a resize of the row itself.
 */
#include "common/widgets/tree_item_widget.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

namespace Ple {

TreeItemWidget::TreeItemWidget(QWidget* parent)
    : QFrame(parent, Qt::WindowFlags())
{
    setMouseTracking(true);
    buttonsPanel_ = new QWidget(this);
    // The layout runs right to left, so index 0 is the right end of the panel.
    buttonsLayout_ = new QBoxLayout(QBoxLayout::RightToLeft);
    buttonsLayout_->setContentsMargins(0, 0, 0, 0);
    buttonsPanel_->setLayout(buttonsLayout_);
    buttonsPanel_->installEventFilter(this);
}

TreeItemWidget::~TreeItemWidget() = default;

std::vector<TreeItemWidget::Button>::iterator TreeItemWidget::findButton(QWidget* widget)
{
    return std::find_if(buttons_.begin(), buttons_.end(), [widget](const Button& b) { return b.widget == widget; });
}

void TreeItemWidget::addButton(QWidget* widget, bool hoverOnly, bool visible)
{
    buttons_.push_back(Button{widget, hoverOnly, visible});
    widget->setParent(buttonsPanel_);
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button's current size is frozen, so the caller must size it before adding it.
    widget->setFixedSize(widget->size());
    int index = buttonsLayout_->count();
    // An always-shown button goes in before the first hover-only one. With A always shown and H
    // hover-only in place, a new always-shown B takes index 1, giving A, B, H from the right.
    if (!hoverOnly) {
        for (int i = 0; i < buttonsLayout_->count(); ++i) {
            QWidget* placed = buttonsLayout_->itemAt(i)->widget();
            const auto it = findButton(placed);
            if (placed && it != buttons_.end() && it->hoverOnly) {
                index = i;
                break;
            }
        }
    }
    buttonsLayout_->insertWidget(index, widget, 0, Qt::AlignVCenter);
    updateButtonsVisibility();
}

void TreeItemWidget::setButtonVisibilityMode(QWidget* widget, bool visible)
{
    const auto it = findButton(widget);
    if (it == buttons_.end()) {
        return;
    }
    it->visible = visible;
    updateButtonsVisibility();
}

void TreeItemWidget::removeButton(QWidget* widget)
{
    const auto it = findButton(widget);
    if (it == buttons_.end()) {
        return;
    }
    // The entry goes before the visibility update: showing a button that has no parent would open
    // it as a window of its own.
    buttons_.erase(it);
    widget->setParent(nullptr);
    updateButtonsVisibility();
}

void TreeItemWidget::updateButtonsVisibility()
{
    for (const Button& button : buttons_) {
        // Both conditions must hold: a button that is not wanted stays hidden even while the row
        // is hovered.
        button.widget->setVisible(button.visible && (!button.hoverOnly || hovered_));
    }
    buttonsPanel_->adjustSize();
    buttonsPanel_->raise();
}

void TreeItemWidget::placeButtonsPanel(const QSize& itemSize)
{
    if (!buttonsPanel_) {
        return;
    }
    const QSize panel = buttonsPanel_->size();
    // A set margin counts from the right edge: a row 300 wide, a panel 40 wide and a margin of 5
    // give x = 255. Without a margin the panel is centred, as it is vertically without a top. A
    // changed margin or top takes effect at the next placement.
    const int x = buttonsRightMargin_ ? itemSize.width() - *buttonsRightMargin_ - panel.width()
                                      : (itemSize.width() - panel.width()) / 2;
    const int y = buttonsTop_ ? *buttonsTop_ : (itemSize.height() - panel.height()) / 2;
    buttonsPanel_->move(x, y);
}

bool TreeItemWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buttonsPanel_ && event->type() == QEvent::Resize) {
        placeButtonsPanel(size());
    }
    return QFrame::eventFilter(watched, event);
}

void TreeItemWidget::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    updateButtonsVisibility();
    QFrame::enterEvent(event);
}

void TreeItemWidget::leaveEvent(QEvent* event)
{
    hovered_ = false;
    updateButtonsVisibility();
    QFrame::leaveEvent(event);
}

void TreeItemWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    paintDecoration(painter);
}

void TreeItemWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtonsPanel(event->size());
}

QVariant WidgetRowItem::data(int column, int role) const
{
    QVariant own = QTreeWidgetItem::data(column, role);
    // Only the two accessibility roles fall back to the widget, and text set on the item itself
    // wins.
    if ((role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole) || !own.toString().isEmpty()) {
        return own;
    }
    QTreeWidget* tree = treeWidget();
    // An item outside a tree has no widget to ask. The cast is needed because itemWidget takes a
    // non-const item.
    const QWidget* widget = tree ? tree->itemWidget(const_cast<WidgetRowItem*>(this), column) : nullptr;
    if (!widget) {
        return own;
    }
    const bool name = role == Qt::AccessibleTextRole;
    if (const auto* row = qobject_cast<const TreeItemWidget*>(widget)) {
        return name ? row->rowName() : row->rowDescription();
    }
    return name ? widget->accessibleName() : widget->accessibleDescription();
}

} // namespace Ple

#include "moc_tree_item_widget.cpp"
