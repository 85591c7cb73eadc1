/*
 * Checks a tree row that carries a panel of buttons, and the tree item that passes its row
 * widget's text to screen readers. The fixture shows a parentless 200 by 24 row and feeds it
 * synthetic enter and leave events, so the hover state changes without a real pointer; geometry
 * and visibility are then read back directly. The last test puts widgets into the cells of a
 * QTreeWidget and reads those cells through Qt's accessibility interface. Qt needs an application
 * object before the first widget, so the fixture and the standalone test both begin with
 * ensureTestApp.
 */
#include "common/widgets/tree_item_widget.h"

#include "common/widgets/testing/widget_testing.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;

namespace {

// A row with a name and a red frame as its decoration.
class Row : public Ple::TreeItemWidget {
public:
    explicit Row(QWidget* parent)
        : TreeItemWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Sparks"), this));
    }
    int decorations = 0;

protected:
    void paintDecoration(QPainter& painter) override
    {
        ++decorations;
        painter.setPen(Qt::red);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the 200
        // by 24 row is framed with 199 by 23 to keep the right and bottom lines inside it.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The label starts without a parent. A test hands it to the row through addButton and deletes it
// itself once removeButton has cleared its parent again.
QWidget* button(const QColor& color, QSize size = QSize(16, 16))
{
    auto* widget = new QLabel;
    QPixmap pixmap(size);
    pixmap.fill(color);
    widget->setPixmap(pixmap);
    widget->resize(size);
    return widget;
}

class TreeItemWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        row = std::make_unique<Row>(nullptr);
        row->resize(200, 24);
        row->show();
    }
    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row.get(), &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(row.get(), &event);
    }

    std::unique_ptr<Row> row;
};

// A row that says what it shows.
class SpokenRow : public Row {
public:
    using Row::Row;
    QString rowName() const override { return QStringLiteral("Sparks"); }
    QString rowDescription() const override { return QStringLiteral("No generator"); }
};

// The name or description of each row's cell, as screen readers hear them.
QStringList spokenRows(QTreeWidget& tree, QAccessible::Text text)
{
    QStringList spoken;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&tree);
    // A missing interface ends the loop before its first pass and gives an empty list. Children
    // with another role than TreeItem are skipped, so the result has one entry for each cell.
    for (int i = 0; view && i < view->childCount(); ++i) {
        QAccessibleInterface* cell = view->child(i);
        if (cell && cell->role() == QAccessible::TreeItem) {
            spoken.append(cell->text(text));
        }
    }
    return spoken;
}

TEST_F(TreeItemWidgetTest, AlwaysShownButtonsSitRightOfHoverOnlyOnes)
{
    QWidget* a = button(Qt::red);
    QWidget* b = button(Qt::green);
    QWidget* c = button(Qt::blue);
    QWidget* d = button(Qt::yellow);
    row->addButton(a, true, true);
    row->addButton(b, false, true);
    row->addButton(c, true, true);
    row->addButton(d, false, true);
    enter();
    // From the right end leftwards: B, D, A, C.
    EXPECT_GT(b->x(), d->x());
    EXPECT_GT(d->x(), a->x());
    EXPECT_GT(a->x(), c->x());
    const QRect panel = row->buttonsPanel()->geometry();
    // QRect::right() is the last column inside the rectangle: a gap of 5 in a row 200 wide puts it
    // at 194.
    EXPECT_EQ(panel.right(), 200 - 5 - 1);
    saveScreenshot(row.get(), QStringLiteral("tree_item_hovered"));
    EXPECT_GT(row->decorations, 0);
}

TEST_F(TreeItemWidgetTest, HoverOnlyButtonsShowWhileThePointerIsOverTheRow)
{
    QWidget* hoverOnly = button(Qt::red);
    QWidget* unwanted = button(Qt::blue);
    QWidget* always = button(Qt::green);
    row->addButton(hoverOnly, true, true);
    row->addButton(unwanted, false, false);
    row->addButton(always, false, true);
    EXPECT_FALSE(hoverOnly->isVisible());
    EXPECT_TRUE(always->isVisible());
    enter();
    EXPECT_TRUE(hoverOnly->isVisible());
    EXPECT_FALSE(unwanted->isVisible());
    leave();
    EXPECT_FALSE(hoverOnly->isVisible());

    row->setButtonVisibilityMode(unwanted, true);
    EXPECT_TRUE(unwanted->isVisible());
    row->removeButton(always);
    EXPECT_EQ(always->parent(), nullptr);
    delete always;
    QLabel stranger;
    row->setButtonVisibilityMode(&stranger, true); // never added: ignored
    row->removeButton(&stranger);
    EXPECT_FALSE(stranger.isVisible());
}

TEST_F(TreeItemWidgetTest, PanelKeepsFivePixelsFromTheRightEdge)
{
    row->addButton(button(Qt::green, QSize(40, 16)), false, true);
    // The panel takes its button's 40 by 16, so x is 200 - 5 - 40 = 155 and y is (24 - 16) / 2 =
    // 4. After the resize to 300 by 30 the same sums give 255 and 7.
    EXPECT_EQ(row->buttonsPanel()->geometry(), QRect(155, 4, 40, 16));
    row->resize(300, 30);
    EXPECT_EQ(row->buttonsPanel()->pos(), QPoint(255, 7));
    row->addButton(button(Qt::blue, QSize(20, 16)), false, true);
    EXPECT_EQ(row->buttonsPanel()->geometry().right(), 300 - 5 - 1);

    row->setButtonsRightMargin(std::nullopt);
    row->setButtonsTop(2);
    row->placeButtonsPanel(row->size());
    const QRect panel = row->buttonsPanel()->geometry();
    EXPECT_EQ(panel.x(), (300 - panel.width()) / 2);
    EXPECT_EQ(panel.y(), 2);
}

// Rows shown by widgets carry the widget's text to screen readers: a row's own name and
// description, a plain widget's accessible name; text set on the item wins; a plain item says
// nothing.
TEST(WidgetRowItem, TheRowsCellIsNamedByItsWidget)
{
    ensureTestApp();
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    auto* spoken = new Ple::WidgetRowItem(&tree);
    tree.setItemWidget(spoken, 0, new SpokenRow(nullptr));
    auto* plain = new Ple::WidgetRowItem(&tree);
    auto* label = new QLabel(QStringLiteral("Trail"));
    label->setAccessibleName(QStringLiteral("Trail"));
    tree.setItemWidget(plain, 0, label);
    auto* own = new Ple::WidgetRowItem(&tree);
    own->setData(0, Qt::AccessibleTextRole, QStringLiteral("Burst"));
    tree.setItemWidget(own, 0, new SpokenRow(nullptr));
    auto* unnamed = new QTreeWidgetItem(&tree);
    tree.setItemWidget(unnamed, 0, new SpokenRow(nullptr));
    tree.show();

    // The third item sets the name role alone, so "Burst" replaces the widget's name while the
    // description still comes from its SpokenRow.
    EXPECT_EQ(spokenRows(tree, QAccessible::Name), QStringList({"Sparks", "Trail", "Burst", ""}));
    EXPECT_EQ(spokenRows(tree, QAccessible::Description), QStringList({"No generator", "", "No generator", ""}));
}

} // namespace
