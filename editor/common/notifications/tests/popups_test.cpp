/*
 * Checks pop-ups on their own, without a history: where they stack, how long they live, how they
 * react to the pointer and when their links work. Most tests follow one path: a lifetime timer
 * fires, the pop-up fades out and leaves the list, and a restack timer moves the remaining ones up
 * in 15-pixel steps. Timers and animations are driven by hand, so a test can look at the stack
 * between two steps. The last test covers the hub that passes messages on to listeners, using a
 * shared log to show the order of delivery.
 */
#include "common/notifications/popup_hub.h"
#include "common/notifications/popup_item.h"
#include "common/notifications/popups.h"

#include "common/widgets/testing/widget_testing.h"

#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using notifier::Popups;
using notifier::popups::Item;
using namespace WidgetTesting;

namespace {

// Has to be wider than 420 pixels, 70 percent of the fixture's 600-pixel parent. The tests also
// rely on the height of its wrapped lines to leave a gap that takes several restack steps to
// close.
const QString LongText = QStringLiteral(
    "A message long enough to need more than seventy percent of the parent's width, so that it wraps "
    "onto a second line inside the pop-up instead of running past the edge of the window.");

QTimer* lifetimeTimer(Item* item)
{
    return item->findChild<QTimer*>();
}

// The search includes nested children, so a second timer anywhere below Popups would make the
// result ambiguous.
QTimer* restackTimer(Popups* popups)
{
    return popups->findChild<QTimer*>();
}

// The pointer rests far from the pop-ups unless a test moves it.
const QPoint PointerAway(790, 590);

// The 600 by 400 parent sets the numbers used below: pop-ups are centred on x = 300 and their
// labels may be 420 pixels wide.
class PopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        QCursor::setPos(PointerAway);
        parent = std::make_unique<QWidget>();
        parent->setGeometry(0, 0, 600, 400);
        parent->show();
        popups = new Popups(parent.get());
    }

    // Lets the pop-up's lifetime run out and its fade-out (350 ms) finish; the animation clock
    // counts from the tick after an animation starts.
    void expire(Item* item)
    {
        // The interval is read from the timer, so this works for whatever lifetime the pop-up was
        // given.
        fireTimers(lifetimeTimer(item), lifetimeTimer(item)->interval());
        animations.advance(400);
    }
    // One restack tick; false when the restack timer was not running.
    bool restackTick() { return fireTimers(restackTimer(popups), 15) > 0; }

    // Declared before the parent so that it outlives the widgets whose animations it drives.
    ManualAnimationDriver animations;
    std::unique_ptr<QWidget> parent;
    Popups* popups = nullptr;
};

TEST_F(PopupsTest, PopUpsStackDownwardsCentredAndWrapBeyondSeventyPercent)
{
    popups->notify(1, QStringLiteral("Short"));
    popups->notify(1, LongText);
    ASSERT_EQ(popups->items().size(), 2u);
    Item* first = popups->items()[0];
    Item* second = popups->items()[1];

    EXPECT_EQ(first->y(), 0);
    // 300 is half the parent's width of 600; halving the pop-up's width in integers matches the
    // rounding of the placement.
    EXPECT_EQ(first->x(), 300 - first->width() / 2);
    EXPECT_FALSE(first->label()->wordWrap());
    EXPECT_EQ(first->width(), first->label()->width() + 10); // the form's margins

    // The next pop-up starts exactly where the first one ends, with no gap.
    EXPECT_EQ(second->y(), first->height());
    EXPECT_EQ(second->x(), 300 - second->width() / 2);
    EXPECT_TRUE(second->label()->wordWrap());
    EXPECT_LE(second->label()->width(), 420);
    EXPECT_GT(second->height(), first->height());

    for (int i = 0; i < 10; ++i) {
        animations.advance(35);
    }
    saveScreenshot(parent.get(), QStringLiteral("popups_stack"));
}

TEST_F(PopupsTest, LifetimeComesFromNextTimeoutThenLevelThenDefault)
{
    // An empty lifetime gives the level a style only, so its messages fall back to the default
    // lifetime.
    popups->setLevelStyle(1, QStringLiteral("QLabel { background: #27405a; }"), std::nullopt);
    popups->setLevelStyle(2, QStringLiteral("QLabel { background: #2d5a27; }"), 3000);
    // Applies to one message: "first" gets 6000 ms and "second", of the same level, is back at the
    // default of 4000.
    popups->setNextTimeout(6000);
    popups->notify(1, QStringLiteral("first"));
    popups->notify(1, QStringLiteral("second"));
    popups->notify(2, QStringLiteral("third"));
    // Changes later messages only: "second" keeps the 4000 ms it started with and the unknown
    // level 7 gets 5000.
    popups->setDefaultTimeout(5000);
    popups->notify(7, QStringLiteral("unknown level"));

    const auto& items = popups->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(lifetimeTimer(items[0])->interval(), 6000);
    EXPECT_EQ(lifetimeTimer(items[1])->interval(), 4000);
    EXPECT_EQ(lifetimeTimer(items[2])->interval(), 3000);
    EXPECT_EQ(lifetimeTimer(items[3])->interval(), 5000);
    EXPECT_EQ(items[2]->label()->styleSheet(), QStringLiteral("QLabel { background: #2d5a27; }"));
    EXPECT_EQ(items[3]->label()->styleSheet(), popups->levelStyle(7).styleSheet);
    EXPECT_TRUE(items[3]->label()->styleSheet().contains(QStringLiteral("#FFFFFF")));
}

TEST_F(PopupsTest, OlderPopUpClosingLetsNewerSlideUpInStepsWithoutClosingSignal)
{
    QSignalSpy closing(popups, &Popups::notificationClosing);
    popups->notify(1, LongText);
    popups->notify(1, QStringLiteral("newer"));
    Item* older = popups->items()[0];
    // A guarded pointer, because the test goes on to check that the pop-up has been deleted.
    QPointer<Item> newer = popups->items()[1];
    const int start = newer->y();
    // Above 30, the first step at the end of the fade-out leaves more than 15 pixels, so the timer
    // has at least two more steps to make.
    ASSERT_GT(start, 30);

    expire(older);
    // Closing is announced only for the newest pop-up, and "newer" is still there.
    EXPECT_EQ(closing.count(), 0);
    ASSERT_EQ(popups->items().size(), 1u);
    // The finished fade-out ran one restack step at once.
    EXPECT_EQ(newer->y(), start - 15);
    // Follows the slide step by step, with the last step cut short at the top: from a start of 50
    // the positions are 35, 20, 5 and 0. A tick that finds the pop-up already at 0 moves nothing
    // and ends the loop.
    int y = newer->y();
    while (restackTick()) {
        const int expected = y >= 15 ? y - 15 : 0;
        ASSERT_EQ(newer->y(), expected);
        if (expected == y) {
            break;
        }
        y = expected;
    }
    EXPECT_EQ(newer->y(), 0);
    EXPECT_FALSE(restackTimer(popups)->isActive());

    expire(newer);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(popups->items().empty());
    // The pop-up leaves the list first and is deleted later; that deletion has to be delivered by
    // hand, as no event loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(newer.isNull());
}

TEST_F(PopupsTest, HoveredPopUpKeepsPlaceAndRemainingTimeAndLaterOnesStackUnderIt)
{
    popups->notify(1, QStringLiteral("first"));
    popups->notify(1, QStringLiteral("hovered"));
    popups->notify(1, QStringLiteral("third"));
    Item* first = popups->items()[0];
    Item* hovered = popups->items()[1];
    Item* third = popups->items()[2];
    const int hoveredY = hovered->y();

    // Sending an enter event does not move the pointer, so both are set to tell the same story.
    QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    EXPECT_TRUE(hovered->isLocked());
    EXPECT_FALSE(lifetimeTimer(hovered)->isActive());

    expire(first);
    // Ends only when the restack timer stops, so a locked pop-up with free space above it must not
    // keep the timer running.
    while (restackTick()) {
    }
    EXPECT_EQ(hovered->y(), hoveredY);
    // The third pop-up stacks under the locked one and not in the gap that "first" left at the
    // top.
    EXPECT_EQ(third->y(), hoveredY + hovered->height());

    // The hovered pop-up outlives its lifetime while the pointer stays.
    fireTimers(lifetimeTimer(hovered), 4000);
    // The lock stopped the lifetime timer, so asking it to fire closes nothing: "hovered" and
    // "third" remain.
    EXPECT_EQ(popups->items().size(), 2u);

    QCursor::setPos(PointerAway);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(hovered, &leave);
    EXPECT_FALSE(hovered->isLocked());
    EXPECT_TRUE(lifetimeTimer(hovered)->isActive());
    // Leaving restarts the timer with the time that was left, at most the default of 4000 ms.
    EXPECT_LE(lifetimeTimer(hovered)->interval(), 4000);
    // Unlocking also sets the stack moving again, and the gap at the top closes.
    while (restackTick()) {
    }
    EXPECT_EQ(hovered->y(), 0);
}

TEST_F(PopupsTest, PopUpSlidingUnderRestingPointerLocksItself)
{
    popups->notify(1, LongText);
    popups->notify(1, QStringLiteral("slides up"));
    Item* older = popups->items()[0];
    Item* sliding = popups->items()[1];
    // The pointer rests where the sliding pop-up's top edge passes on its way up.
    const QPoint pointer = parent->mapToGlobal(QPoint(300, sliding->y() - 20));
    QCursor::setPos(pointer);

    expire(older);
    while (restackTick()) {
    }
    // No enter event was sent, so the pop-up has to notice the pointer while it is being moved.
    EXPECT_TRUE(sliding->isLocked());
    EXPECT_GT(sliding->y(), 0);
    EXPECT_TRUE(sliding->geometry().contains(parent->mapFromGlobal(pointer)));
}

TEST_F(PopupsTest, ResizingTheParentRecentresAndReappliesTheWidthLimit)
{
    popups->notify(1, LongText);
    Item* item = popups->items()[0];
    EXPECT_LE(item->label()->width(), 420);
    EXPECT_EQ(item->label()->maximumWidth(), 420);
    // The new limit is 280, 70 percent of 400, and the new centre is x = 200. Both must reach a
    // pop-up that is already showing.
    parent->resize(400, 400);
    EXPECT_LE(item->label()->width(), 280);
    EXPECT_EQ(item->label()->maximumWidth(), 280);
    EXPECT_TRUE(item->label()->wordWrap());
    EXPECT_EQ(item->x(), 200 - item->width() / 2);
}

TEST_F(PopupsTest, LinksWorkWhileTheirContextLives)
{
    QStringList links;
    auto context = std::make_unique<QObject>();
    popups->notify(1, QStringLiteral("<a href=\"download\">Download</a>"), context.get(),
                   [&links](const QString& link) { links << link; });
    popups->notify(1, QStringLiteral("<a href=\"notes\">Notes</a>"), nullptr,
                   [&links](const QString& link) { links << link; });
    Item* withContext = popups->items()[0];
    Item* withoutContext = popups->items()[1];

    Q_EMIT withContext->label()->linkActivated(QStringLiteral("download"));
    Q_EMIT withoutContext->label()->linkActivated(QStringLiteral("notes"));
    EXPECT_EQ(links, QStringList({QStringLiteral("download"), QStringLiteral("notes")}));

    context.reset();
    Q_EMIT withContext->label()->linkActivated(QStringLiteral("download"));
    // Still the two links from before: the handler is not called once its context is gone,
    // although the pop-up and its label live on.
    EXPECT_EQ(links.size(), 2);
    // A label that opens external links itself would not emit linkActivated, and the handlers
    // would never run.
    EXPECT_FALSE(withContext->label()->openExternalLinks());
}

TEST(PopupsWithoutParent, PlaceNothingAndStillLiveTheirLifetime)
{
    ManualAnimationDriver animations;
    QCursor::setPos(PointerAway);
    Popups popups(nullptr);
    popups.notify(1, QStringLiteral("nowhere"));
    ASSERT_EQ(popups.items().size(), 1u);
    // Without a parent widget the test takes ownership of the pop-up. Declared after popups, it is
    // destroyed before it.
    std::unique_ptr<Item> item(popups.items()[0]);
    EXPECT_EQ(item->pos(), QPoint(0, 0));
    QSignalSpy ready(item.get(), &Item::readyToClose);
    fireTimers(item->findChild<QTimer*>(), 4000);
    // The lifetime runs its default 4000 ms and ends in one request to close, even though the
    // pop-up was never placed.
    EXPECT_EQ(ready.count(), 1);
}

// Records what reaches it.
class RecordingListener : public notifier::Listener {
public:
    // The log is borrowed and has to outlive the listener. Several listeners write to the same
    // one, which makes the order between them visible.
    RecordingListener(QStringList* log, QString name)
        : log_(log)
        , name_(std::move(name))
    {
    }
    void notify(int level, const QString& text, QObject*, std::function<void(QString)> callback) override
    {
        *log_ << QStringLiteral("%1:%2:%3:%4").arg(name_).arg(level).arg(text).arg(callback ? "cb" : "-");
    }
    // Writes three fields where the overload with a callback writes four, so the log also tells
    // which overload the hub called.
    void notify(int level, const QString& text) override { *log_ << QStringLiteral("%1:%2:%3").arg(name_).arg(level).arg(text); }

private:
    QStringList* log_;
    QString name_;
};

TEST(PopupHub, DeliversInRegistrationOrderOnceAndForgetsDestroyedListeners)
{
    ensureTestApp();
    QStringList log;
    notifier::Notifier hub(nullptr);
    auto a = std::make_unique<RecordingListener>(&log, QStringLiteral("a"));
    RecordingListener b(&log, QStringLiteral("b"));
    notifier::Notifier inner(nullptr);
    RecordingListener c(&log, QStringLiteral("c"));
    // A hub is itself a listener, so hubs can be chained: what reaches the outer one is passed on
    // to c.
    inner.addListener(&c);

    hub.addListener(a.get());
    hub.addListener(&b);
    // Adding a listener again changes nothing: a keeps its first place and hears each message
    // once.
    hub.addListener(a.get());
    hub.addListener(&inner);
    hub.notify(2, QStringLiteral("x"));
    hub.notify(3, QStringLiteral("y"), nullptr, [](QString) {});
    EXPECT_EQ(log, QStringList({"a:2:x", "b:2:x", "c:2:x", "a:3:y:cb", "b:3:y:cb", "c:3:y:cb"}));

    log.clear();
    // Destroying the listener is enough to take it out of the hub; no explicit removal comes
    // before the next message.
    a.reset();
    hub.notify(1, QStringLiteral("z"));
    EXPECT_EQ(log, QStringList({"b:1:z", "c:1:z"}));
}

} // namespace
