/*
 * Checks the application's own tool tips, the link colours taken from the style sheet and the
 * pixmap cache. For the tool tips, hover() sends a help event to a widget, the application-wide
 * TooltipFilter opens a Tooltip or keeps the one it has, and the cases look at that window, its
 * target and its timers. A tip closes through a deferred delete, so a case has to flush those
 * events before the window is really gone.
 */
#include "common/widgets/links_style.h"
#include "common/widgets/pixmap_cache.h"
#include "common/widgets/tooltip.h"

#include "common/widgets/testing/widget_testing.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;
using Ple::Tooltip;
using Ple::TooltipFilter;

namespace {

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        Ple::installTooltipFilter();
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 300, 200);
        widget = new QWidget(window.get());
        widget->setGeometry(10, 10, 100, 40);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, because deleting a tip's target closes the tip. The flush then
        // removes it, as no event loop runs between tests to do so, and the next test starts
        // without one.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Asks for the widget's tool tip at a global position; true when the event was consumed.
    static bool hover(QWidget* target, QPoint global)
    {
        // Sent straight to the target, so the global position does not have to lie inside the
        // widget.
        QHelpEvent event(QEvent::ToolTip, target->mapFromGlobal(global), global);
        return QApplication::sendEvent(target, &event);
    }
    static Tooltip* shown() { return TooltipFilter::instance()->tooltip(); }
    static void deleteLaterObjects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<QWidget> window;
    QWidget* widget = nullptr;
};

TEST_F(TooltipTest, LifetimeGrowsWithTheTextLength)
{
    const struct {
        int length;
        int ms;
    } cases[] = {{50, 4000}, {100, 4000}, {250, 10000}};
    for (const auto& c : cases) {
        widget->setToolTip(QString(c.length, QLatin1Char('x')));
        hover(widget, QPoint(150, 150));
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(timerIntervals(shown()), QList<int>({c.ms})) << c.length;
        // A QPointer turns null when its object is deleted, so it can be tested after the tip is
        // gone.
        QPointer<Tooltip> tooltip = shown();
        EXPECT_EQ(fireTimers(tooltip, c.ms), 1);
        deleteLaterObjects();
        EXPECT_TRUE(tooltip.isNull());
        EXPECT_EQ(shown(), nullptr);
    }
}

TEST_F(TooltipTest, AskingAgainKeepsTheWindowAndRestartsItsTimer)
{
    widget->setToolTip(QStringLiteral("<b>Rate</b>: particles per second"));
    EXPECT_TRUE(hover(widget, QPoint(150, 150)));
    Tooltip* tooltip = shown();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->isVisible());
    // The tip opens 20 px to the right of the pointer and 20 px below it.
    EXPECT_EQ(tooltip->pos(), QPoint(170, 170));
    EXPECT_TRUE(tooltip->wordWrap());
    EXPECT_TRUE(tooltip->openExternalLinks());
    saveScreenshot(tooltip, QStringLiteral("tooltip"));

    widget->setToolTip(QStringLiteral("changed"));
    EXPECT_TRUE(hover(widget, QPoint(160, 160)));
    // The same target keeps its window as it is: neither the new text nor the pointer's 10 px move
    // is taken over.
    EXPECT_EQ(shown(), tooltip);
    EXPECT_EQ(tooltip->text(), QStringLiteral("<b>Rate</b>: particles per second"));
    EXPECT_EQ(tooltip->pos(), QPoint(170, 170));
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({4000}));
}

TEST_F(TooltipTest, PlacementAvoidsTheRightAndBottomEdges)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    widget->setToolTip(QStringLiteral("A tool tip"));
    const QPoint nearRight(area.right() - 30, 150);
    hover(widget, nearRight);
    ASSERT_NE(shown(), nullptr);
    const QSize size = shown()->sizeHint();
    // The pointer is 30 px from the edge and the offset uses 20 of them, so a tip this wide no
    // longer fits on the right and flips to the left.
    ASSERT_GE(size.width(), 10);
    EXPECT_EQ(shown()->pos(), QPoint(nearRight.x() - size.width() - 20, nearRight.y() + 20));

    // Needs a second widget, because asking again for the same target would keep the tip where it
    // is.
    auto* other = new QWidget(window.get());
    other->setToolTip(QStringLiteral("Another"));
    const QPoint nearBottom(200, area.bottom() - 5);
    hover(other, nearBottom);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(TooltipFilter::instance()->target(), other);
    // Only the vertical side flips, with a gap of 15 px above the pointer; x keeps its usual
    // offset of 20.
    EXPECT_EQ(shown()->pos(), QPoint(220, nearBottom.y() - shown()->sizeHint().height() - 15));
}

TEST_F(TooltipTest, LeavingClosesAfterAShortDelayUnlessThePointerEntersTheTip)
{
    widget->setToolTip(QStringLiteral("Leave me"));
    hover(widget, QPoint(150, 150));
    QPointer<Tooltip> tooltip = shown();

    QEvent leaveWidget(QEvent::HoverLeave);
    QCoreApplication::sendEvent(widget, &leaveWidget);
    // The short delay takes the place of the lifetime timer: one timer is left, not two.
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({300}));
    // The id is compared because a restarted timer would show the same interval of 300 ms.
    const auto first = QAbstractEventDispatcher::instance()->registeredTimers(tooltip).first().timerId;
    QCoreApplication::sendEvent(widget, &leaveWidget); // a second leave does not restart it
    EXPECT_EQ(QAbstractEventDispatcher::instance()->registeredTimers(tooltip).first().timerId, first);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(tooltip, &enter);
    // With the pointer on the tip no timer runs at all, so it stays open for as long as the user
    // reads it or aims at a link.
    EXPECT_TRUE(timerIntervals(tooltip).isEmpty());
    QEvent leaveTip(QEvent::Leave);
    QCoreApplication::sendEvent(tooltip, &leaveTip);
    EXPECT_EQ(timerIntervals(tooltip), QList<int>({300}));
    QCoreApplication::sendEvent(tooltip, &enter); // back within 300 ms
    EXPECT_TRUE(timerIntervals(tooltip).isEmpty());
    QCoreApplication::sendEvent(tooltip, &leaveTip);
    fireTimers(tooltip, 300);
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
}

TEST_F(TooltipTest, ClickingTheTipOrDeletingTheTargetClosesIt)
{
    widget->setToolTip(QStringLiteral("<a href=\"https://example.org\">docs</a>"));
    hover(widget, QPoint(150, 150));
    QPointer<Tooltip> tooltip = shown();
    QTest::mouseClick(tooltip, Qt::LeftButton, {}, QPoint(200, 200));
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
    EXPECT_EQ(shown(), nullptr);

    hover(widget, QPoint(150, 150));
    tooltip = shown();
    ASSERT_FALSE(tooltip.isNull());
    delete widget;
    // The filter forgets the target at once, while the tip itself is gone only after the deferred
    // delete. A deleted widget also leaves its parent's list of children, so TearDown does not
    // delete it again.
    EXPECT_EQ(TooltipFilter::instance()->target(), nullptr);
    deleteLaterObjects();
    EXPECT_TRUE(tooltip.isNull());
}

TEST_F(TooltipTest, ChildWithoutTipShowsTheParentsAndItemViewsKeepTheToolkitsTip)
{
    widget->setToolTip(QStringLiteral("Parent tip"));
    auto* child = new QWidget(widget);
    child->setGeometry(5, 5, 20, 20);
    child->show();
    EXPECT_TRUE(hover(child, QPoint(120, 120)));
    ASSERT_NE(shown(), nullptr);
    // The target is the widget that supplied the text, not the child under the pointer.
    EXPECT_EQ(TooltipFilter::instance()->target(), widget);
    EXPECT_EQ(shown()->text(), QStringLiteral("Parent tip"));

    Tooltip* before = shown();
    auto* list = new QListWidget(window.get());
    list->setGeometry(120, 10, 150, 100);
    list->show();
    auto* item = new QListWidgetItem(QStringLiteral("entry"), list);
    item->setToolTip(QStringLiteral("entry tip"));
    // visualItemRect() is in viewport coordinates, and the viewport is also the widget that
    // receives an item view's help events.
    const QPoint inItem = list->viewport()->mapToGlobal(list->visualItemRect(item).center());
    hover(list->viewport(), inItem);
    // The filter leaves the event to the view, which shows the item's tip itself, so the filter's
    // tip and target stay as they were.
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(TooltipFilter::instance()->target(), widget);
}

TEST(LinksStyle, StyleSheetColoursReachTheApplicationPalette)
{
    ensureTestApp();
    qApp->setStyleSheet(QStringLiteral("Ple--LinksStyle { qproperty-linksColor: #148CD2; qproperty-visitedLinksColor: #148CD2; }"));
    Ple::LinksStyle* style = Ple::LinksStyle::instance();
    EXPECT_EQ(Ple::LinksStyle::instance(), style);
    EXPECT_EQ(style->linksColor(), QColor(0x14, 0x8c, 0xd2));
    // The palette stores a colour for each group, so setting one group would leave links in
    // inactive or disabled windows as they were.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(QApplication::palette().color(group, QPalette::Link), QColor(0x14, 0x8c, 0xd2));
        EXPECT_EQ(QApplication::palette().color(group, QPalette::LinkVisited), QColor(0x14, 0x8c, 0xd2));
    }

    QSignalSpy changed(style, &Ple::StaticStyle::stylePropertyChanged);
    style->setLinksColor(QColor(0x14, 0x8c, 0xd2));
    // Setting the colour it already has sends no signal, as only real changes do.
    EXPECT_EQ(changed.count(), 0);
    style->setLinksColor(Qt::green);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Link), QColor(Qt::green));
    // The style sheet belongs to the application, which the other tests in the process share.
    qApp->setStyleSheet(QString());
}

TEST(PixmapCache, LoadsEachPathOnceAndKeepsMisses)
{
    ensureTestApp();
    Ple::PixmapCache& cache = Ple::PixmapCache::instance();
    const QPixmap first = cache.get(":/images/win/textbold.png");
    const QPixmap second = cache.get(":/images/win/textbold.png");
    ASSERT_FALSE(first.isNull());
    // Copies of a QPixmap share its cache key, so equal keys mean that both calls returned the
    // same pixmap.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    // The path is misspelt on purpose: a missing image gives a null pixmap, on the first request
    // and on the repeated one.
    EXPECT_TRUE(cache.get(":/images/win/textblod.png").isNull());
    EXPECT_TRUE(cache.get(":/images/win/textblod.png").isNull());
    EXPECT_EQ(&Ple::PixmapCache::instance(), &cache);
}

} // namespace
