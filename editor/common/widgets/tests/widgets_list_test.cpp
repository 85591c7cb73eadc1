/*
 * Checks a list that lays its widgets out in wrapping rows, and two free helpers used with such
 * panels. The fixture fixes the list at 100 pixels wide and attaches a spy to the height signal
 * before any tile is added, so the signal counts start from an empty list. Tiles report a fixed
 * size hint, which makes each expected position a plain sum. The helper tests then look at the
 * order of detaching and deleting children, and at how often a style is asked to polish a widget.
 */
#include "common/widgets/widgets_list.h"

#include "common/widgets/testing/widget_testing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;

namespace {

// A block button stand-in with a fixed size hint.
class Tile : public QWidget {
public:
    Tile(QWidget* parent, QSize hint, QColor color)
        : QWidget(parent)
        , hint_(hint)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
    }
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

class WidgetsListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        list = std::make_unique<Ple::WidgetsList>(nullptr);
        // The owner (a tree item) keeps the list's width.
        list->setFixedWidth(100);
        heights = std::make_unique<QSignalSpy>(list.get(), &Ple::WidgetsList::heightHintChanged);
    }
    Tile* add(int w, int h, QColor color = Qt::gray)
    {
        auto* tile = new Tile(list.get(), QSize(w, h), color);
        list->addWidget(tile);
        return tile;
    }

    std::unique_ptr<Ple::WidgetsList> list;
    std::unique_ptr<QSignalSpy> heights;
};

TEST_F(WidgetsListTest, WidgetsFlowIntoRowsLikeWords)
{
    EXPECT_EQ(list->contentSize(), QSize(0, 0));
    QList<int> contentHeights;
    QObject::connect(list.get(), &Ple::WidgetsList::heightHintChanged,
                     [&] { contentHeights << list->contentSize().height(); });
    Tile* a = add(40, 20, QColor(0x32, 0x41, 0x4b));
    Tile* b = add(50, 30, QColor(0x14, 0x8c, 0xd2));
    Tile* c = add(30, 20, QColor(0xb3, 0xaf, 0x3e));
    EXPECT_EQ(a->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(40, 0, 50, 30));
    // 40 + 50 fills 90 of the 100 pixels, so a third tile 30 wide starts a new row. That row
    // begins at y 30, the height of the tallest tile above it, and the content becomes 90 by 30 +
    // 20 = 50.
    EXPECT_EQ(c->geometry(), QRect(0, 30, 30, 20));
    EXPECT_EQ(list->contentSize(), QSize(90, 50));
    EXPECT_EQ(list->minimumHeight(), 50);
    EXPECT_EQ(contentHeights, QList<int>({20, 30, 50}));

    add(60, 10); // fits into the last row without raising it
    EXPECT_EQ(heights->count(), 3);
    list->show();
    saveScreenshot(list.get(), QStringLiteral("widgets_list"));
}

TEST_F(WidgetsListTest, NarrowingWrapsAndRaisesTheMinimumHeight)
{
    add(40, 20);
    add(50, 20);
    list->show();
    ASSERT_EQ(list->minimumHeight(), 20);
    const int before = heights->count();
    list->setFixedWidth(60);
    // At 60 pixels the tiles of 40 and 50 no longer share a row, so two rows of 20 replace one.
    // The rise is reported by a single signal.
    EXPECT_EQ(list->minimumHeight(), 40);
    EXPECT_EQ(heights->count(), before + 1);
}

TEST_F(WidgetsListTest, SortsStablyOnlyWithAComparator)
{
    Tile* a = add(30, 20);
    Tile* b = add(20, 20);
    list->sort();
    EXPECT_EQ(list->widgets(), (std::vector<QWidget*>{a, b}));
    list->removeWidget(a);
    EXPECT_EQ(list->widgets(), (std::vector<QWidget*>{b}));
    list->removeWidget(a); // not in the list any more: ignored

    Ple::WidgetsList sorted(nullptr, [](QWidget* l, QWidget* r) { return l->sizeHint().width() < r->sizeHint().width(); });
    Tile wide(nullptr, QSize(30, 10), Qt::gray), narrow(nullptr, QSize(10, 10), Qt::gray), same(nullptr, QSize(30, 10), Qt::gray);
    sorted.addWidget(&wide);
    sorted.addWidget(&narrow);
    sorted.addWidget(&same);
    sorted.sort();
    // "wide" and "same" are both 30 wide and compare equal, so a stable sort has to leave them in
    // the order they were added.
    EXPECT_EQ(sorted.widgets(), (std::vector<QWidget*>{&narrow, &wide, &same}));
}

TEST(WidgetsListHelpers, DeleteChildWidgetsEmptiesAtOnceAndDeletesLater)
{
    ensureTestApp();
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    QPointer<QWidget> first = new QWidget(&panel);
    QPointer<QWidget> second = new QWidget(&panel);
    layout->addWidget(first);
    layout->addWidget(second);
    Ple::deleteChildWidgets(&panel);
    EXPECT_EQ(panel.layout(), nullptr);
    EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parent(), nullptr);
    // Deferred deletes are delivered by hand here because no event loop runs in the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST(WidgetsListHelpers, EditingPropertyRepolishesOnlyOnChange)
{
    ensureTestApp();
    struct CountingStyle : QProxyStyle {
        CountingStyle()
            : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
        {
        }
        void polish(QWidget* widget) override
        {
            ++polished;
            QProxyStyle::polish(widget);
        }
        using QProxyStyle::polish;
        int polished = 0;
    };
    auto* style = new CountingStyle;
    QWidget button;
    button.setStyle(style);
    // Setting the style may itself polish the button, so the count is cleared afterwards and
    // measures the property change alone.
    style->polished = 0;
    Ple::setEditingProperty(&button, true);
    EXPECT_EQ(button.property("editing"), QVariant(true));
    const int afterChange = style->polished;
    EXPECT_GT(afterChange, 0);
    Ple::setEditingProperty(&button, true);
    EXPECT_EQ(style->polished, afterChange);
    button.setStyle(nullptr);
    delete style;
}

} // namespace
