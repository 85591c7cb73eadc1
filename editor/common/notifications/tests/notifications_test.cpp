// Notifications, from the pop-ups up: a notice's actions, the pop-ups and their hub, then the
// notifier with its history, history dialog, status widget and style.
//
// Sections and their suites:
//   1. A notice's actions                    NoticeActions
//   2. Pop-ups and the pop-up hub            PopupsTest, PopupsWithoutParent, PopupHub
//   3. The notifier, its history and status  NotifierTest, NotificationStyle, NotificationHistoryTest,
//                                            NotificationStatusWidgetTest

#include "common/notifications/notice_actions.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notification_status_widget.h"
#include "common/notifications/notification_style.h"
#include "common/notifications/notifier.h"
#include "common/notifications/popup_hub.h"
#include "common/notifications/popup_item.h"
#include "common/notifications/popups.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QKeySequence>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// ---- A notice's actions ----

namespace NoticeActionsTests {

// The links of the editor's notices become actions; their text keeps the rest.
TEST(NoticeActions, LinksBecomeActionsAndLeaveTheirTextWithoutThem)
{
    struct Case {
        const char* text;
        const char* without;
        std::vector<std::pair<const char*, const char*>> actions; // key, label
    };
    // The cases cover what surrounds a link as well as the link: the bar between two links goes,
    // as does a space, paragraph or line break left before one, while enclosing tags stay. Tag and
    // attribute names match in either case, the href may stand in double quotes, single quotes or
    // none, and a label loses its markup and has its entities decoded.
    const Case cases[] = {
        {"New version <b>1.5.0</b> available (2026-01-02). <a href=\"download\">Download</a>"
         " | <a href=\"release_notes\">Release Notes</a>",
         "New version <b>1.5.0</b> available (2026-01-02).",
         {{"download", "Download"}, {"release_notes", "Release Notes"}}},
        {"Version <b>1.5.0</b> downloaded. <a href=\"install\">Update now</a> | <a href=\"release_notes\">Release "
         "Notes</a>",
         "Version <b>1.5.0</b> downloaded.",
         {{"install", "Update now"}, {"release_notes", "Release Notes"}}},
        {"Can't copy texture <b>../evil.png</b>. <a href=\"details\">Details...</a>",
         "Can't copy texture <b>../evil.png</b>.",
         {{"details", "Details..."}}},
        {"GPU33 renderer error: bad shader<p><a href=\"ref\">Open shader</a>",
         "GPU33 renderer error: bad shader",
         {{"ref", "Open shader"}}},
        {"<big><center><b>Video tutorial available.</b><br><a href=\"link\">https://v.example/1</a></center></big>",
         "<big><center><b>Video tutorial available.</b></center></big>",
         {{"link", "https://v.example/1"}}},
        {"<A HREF='x' target=_blank>X &amp; <i>Y</i></A>", "", {{"x", "X & Y"}}},
        {"Bare <a href=y>link</a>", "Bare", {{"y", "link"}}},
        {"No link at all", "No link at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Ple::NoticeParts parts = Ple::splitActions(QString::fromUtf8(c.text));
        EXPECT_EQ(parts.text, QString::fromUtf8(c.without));
        // Stops the test on a differing count, since the loop indexes parts.actions by the
        // expected size.
        ASSERT_EQ(parts.actions.size(), c.actions.size());
        for (size_t i = 0; i < c.actions.size(); ++i) {
            EXPECT_EQ(parts.actions[i].key, c.actions[i].first);
            EXPECT_EQ(parts.actions[i].label, c.actions[i].second);
        }
    }
    // Without a handler the links stay as their text.
    EXPECT_EQ(Ple::withoutLinks("Read <a href=\"x\">more</a> | <a href='y'>less</a>."), "Read more | less.");
}

// A screen reader hears a notice's text and, when it offers actions, their labels and the key
// that reaches them.
TEST(NoticeActions, ANoticeIsSpokenWithItsActionsAndTheirKey)
{
    // Pins the key itself; the expected text below uses historyKey() in its native form, whose
    // spelling differs between platforms.
    EXPECT_EQ(Ple::historyKey(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    // Without links there is neither an actions line nor the key, just the text without markup.
    EXPECT_EQ(Ple::spokenNotice(Ple::splitActions("Compile <b>error</b>")), "Compile error");
    EXPECT_EQ(
        Ple::spokenNotice(Ple::splitActions(
            "Version <b>1.5</b> downloaded. <a href=\"install\">Update now</a> | <a href=\"n\">Release Notes</a>")),
        "Version 1.5 downloaded.\nActions: Update now, Release Notes; "
            + Ple::historyKey().toString(QKeySequence::NativeText) + " opens the notifications.");
}

} // namespace NoticeActionsTests

// ---- Pop-ups and the pop-up hub ----

namespace PopupsTests {

using notifier::Popups;
using notifier::popups::Item;
using namespace WidgetTesting;

// Over the fixture's 600 px parent a label may take 420 px, so this text wraps and makes a pop-up
// taller than one line.
const QString LongText = QStringLiteral(
    "A message long enough to need more than seventy percent of the parent's width, so that it wraps "
    "onto a second line inside the pop-up instead of running past the edge of the window.");

// Finds the timer by type alone, so it depends on the lifetime timer being the first QTimer found
// below the item.
QTimer* lifetimeTimer(Item* item)
{
    return item->findChild<QTimer*>();
}

// Popups creates one QTimer as its child, in its constructor, so the search by type yields
// restackTimer_.
QTimer* restackTimer(Popups* popups)
{
    return popups->findChild<QTimer*>();
}

// The pointer rests far from the pop-ups unless a test moves it.
const QPoint PointerAway(790, 590);

// Runs Popups over a shown 600 by 400 parent, with timers fired by hand and animations moved by a
// manual driver, so that lifetimes and fades pass without real waiting. The numbers in the tests
// follow from that width: the centre is at x 300 and seventy percent is 420 px.
class PopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        // The pointer moves away before a pop-up appears, as one that turns up under it could lock
        // itself and keep its place.
        QCursor::setPos(PointerAway);
        parent = std::make_unique<QWidget>();
        parent->setGeometry(0, 0, 600, 400);
        parent->show();
        // The parent owns the pop-ups object, so the raw pointer is valid until the fixture drops
        // parent.
        popups = new Popups(parent.get());
    }

    // Lets the pop-up's lifetime run out and its fade-out (350 ms) finish; the animation clock
    // counts from the tick after an animation starts.
    void expire(Item* item)
    {
        // Firing by the timer's own interval suits whatever lifetime the item got. Afterwards the
        // item has left items() and waits for its deferred deletion, so callers should not go on
        // using it.
        fireTimers(lifetimeTimer(item), lifetimeTimer(item)->interval());
        animations.advance(400);
    }
    // One restack tick; false when the restack timer was not running.
    bool restackTick() { return fireTimers(restackTimer(popups), 15) > 0; }

    // Declared before parent and so destroyed after it: the driver outlives the widgets whose
    // animations it moves.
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

    // An empty stack starts at the top edge; the next pop-up starts at the bottom of the last one,
    // which is checked below as the first one's height.
    EXPECT_EQ(first->y(), 0);
    // Centring uses integer halves: a pop-up 101 px wide would start at 300 - 50 = 250.
    EXPECT_EQ(first->x(), 300 - first->width() / 2);
    EXPECT_FALSE(first->label()->wordWrap());
    EXPECT_EQ(first->width(), first->label()->width() + 10); // the form's margins

    EXPECT_EQ(second->y(), first->height());
    EXPECT_EQ(second->x(), 300 - second->width() / 2);
    EXPECT_TRUE(second->label()->wordWrap());
    EXPECT_LE(second->label()->width(), 420);
    EXPECT_GT(second->height(), first->height());

    // Ten steps of 35 ms move the animation clock on by 350 ms, so that the screenshot is not of
    // the first frame.
    for (int i = 0; i < 10; ++i) {
        animations.advance(35);
    }
    saveScreenshot(parent.get(), QStringLiteral("popups_stack"));
}

TEST_F(PopupsTest, LifetimeComesFromNextTimeoutThenLevelThenDefault)
{
    // No lifetime of its own, so level 1 falls through to the default timeout.
    popups->setLevelStyle(1, QStringLiteral("QLabel { background: #27405a; }"), std::nullopt);
    popups->setLevelStyle(2, QStringLiteral("QLabel { background: #2d5a27; }"), 3000);
    // Applies to "first" alone: the first notify() spends it, so "second" on the same level gets
    // 4000 again.
    popups->setNextTimeout(6000);
    popups->notify(1, QStringLiteral("first"));
    popups->notify(1, QStringLiteral("second"));
    popups->notify(2, QStringLiteral("third"));
    // Changed after three pop-ups exist: the second keeps its 4000 ms, and the one made afterwards
    // gets 5000.
    popups->setDefaultTimeout(5000);
    popups->notify(7, QStringLiteral("unknown level"));

    const auto& items = popups->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(lifetimeTimer(items[0])->interval(), 6000);
    EXPECT_EQ(lifetimeTimer(items[1])->interval(), 4000);
    EXPECT_EQ(lifetimeTimer(items[2])->interval(), 3000);
    EXPECT_EQ(lifetimeTimer(items[3])->interval(), 5000);
    EXPECT_EQ(items[2]->label()->styleSheet(), QStringLiteral("QLabel { background: #2d5a27; }"));
    // Level 7 was given no style, so levelStyle() returns the default one, recognised by its white
    // background.
    EXPECT_EQ(items[3]->label()->styleSheet(), popups->levelStyle(7).styleSheet);
    EXPECT_TRUE(items[3]->label()->styleSheet().contains(QStringLiteral("#FFFFFF")));
}

TEST_F(PopupsTest, OlderPopUpClosingLetsNewerSlideUpInStepsWithoutClosingSignal)
{
    QSignalSpy closing(popups, &Popups::notificationClosing);
    // The long message makes the older pop-up more than 30 px high, so the newer one has several
    // steps to slide.
    popups->notify(1, LongText);
    popups->notify(1, QStringLiteral("newer"));
    Item* older = popups->items()[0];
    // A QPointer turns null when the item is deleted, which the last check needs.
    QPointer<Item> newer = popups->items()[1];
    const int start = newer->y();
    ASSERT_GT(start, 30);

    expire(older);
    // The signal belongs to the last item in the list. The older one closed while the newer came
    // after it, so nothing was emitted.
    EXPECT_EQ(closing.count(), 0);
    ASSERT_EQ(popups->items().size(), 1u);
    // The finished fade-out ran one restack step at once.
    EXPECT_EQ(newer->y(), start - 15);
    int y = newer->y();
    // Each tick takes 15 px off until less is left: from 40 the stops are 25, 10 and 0. One more
    // tick then moves nothing, which stops the restack timer and ends the loop through the break.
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

    // Now the last item in the list, so its closing is signalled.
    expire(newer);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(popups->items().empty());
    // deleteLater() takes effect when the deferred deletion is delivered; no event loop runs here,
    // so the test delivers it.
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

    // The cursor really moves and the enter event is sent besides: the event locks the pop-up now,
    // and the cursor's position counts again when restacking places it.
    QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    EXPECT_TRUE(hovered->isLocked());
    EXPECT_FALSE(lifetimeTimer(hovered)->isActive());

    // The space above the hovered pop-up is now free, but a locked item keeps its y and sets the
    // target for the next one. Both remaining pop-ups are thus in place already, nothing moves and
    // the ticks end.
    expire(first);
    while (restackTick()) {
    }
    EXPECT_EQ(hovered->y(), hoveredY);
    EXPECT_EQ(third->y(), hoveredY + hovered->height());

    // The hovered pop-up outlives its lifetime while the pointer stays.
    fireTimers(lifetimeTimer(hovered), 4000);
    EXPECT_EQ(popups->items().size(), 2u);

    // The cursor leaves before the event is sent, so that the restacking which the unlocking
    // starts does not find it over the pop-up and lock it again.
    QCursor::setPos(PointerAway);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(hovered, &leave);
    EXPECT_FALSE(hovered->isLocked());
    EXPECT_TRUE(lifetimeTimer(hovered)->isActive());
    // The timer resumes with what was left of the 4000 ms, so that is the upper bound of its
    // interval.
    EXPECT_LE(lifetimeTimer(hovered)->interval(), 4000);
    while (restackTick()) {
    }
    // Unlocked, it slides into the space that the first one left.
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
    // x 300 is the parent's centre, which centred pop-ups cover. From a start at s the top edge
    // goes to s - 15, still below the pointer at s - 20, and then to s - 30, which passes it.
    QCursor::setPos(pointer);

    expire(older);
    // The lock comes from inside a restacking step and restarts the restacking; the locked item
    // then counts as in place, so the ticks run out.
    while (restackTick()) {
    }
    EXPECT_TRUE(sliding->isLocked());
    // It stopped under the pointer, short of the top edge it was heading for.
    EXPECT_GT(sliding->y(), 0);
    EXPECT_TRUE(sliding->geometry().contains(parent->mapFromGlobal(pointer)));
}

TEST_F(PopupsTest, ResizingTheParentRecentresAndReappliesTheWidthLimit)
{
    popups->notify(1, LongText);
    Item* item = popups->items()[0];
    EXPECT_LE(item->label()->width(), 420);
    EXPECT_EQ(item->label()->maximumWidth(), 420);
    // The resize reaches Popups through its event filter, which restacks. The pop-up is already at
    // y 0 but is placed anyway, and that brings the new limit of 280 px, seventy percent of 400,
    // and the new centre at 200.
    parent->resize(400, 400);
    EXPECT_LE(item->label()->width(), 280);
    EXPECT_EQ(item->label()->maximumWidth(), 280);
    EXPECT_TRUE(item->label()->wordWrap());
    EXPECT_EQ(item->x(), 200 - item->width() / 2);
}

TEST_F(PopupsTest, LinksAreButtonsThatWorkWhileTheirContextLives)
{
    QStringList links;
    // Held by a unique_ptr so that the test can end the context while its pop-up is still shown.
    auto context = std::make_unique<QObject>();
    popups->notify(1, QStringLiteral("Ready. <a href=\"download\">Download</a>"), context.get(),
                   [&links](const QString& link) { links << link; });
    // Without a context there is no other object whose end could cut the link off.
    popups->notify(1, QStringLiteral("<a href=\"notes\">Notes</a>"), nullptr,
                   [&links](const QString& link) { links << link; });
    // This overload passes on an empty handler, so the link has nothing to call and stays as text.
    popups->notify(1, QStringLiteral("<a href=\"plain\">No handler</a>"));
    Item* withContext = popups->items()[0];
    Item* withoutContext = popups->items()[1];
    Item* withoutHandler = popups->items()[2];

    ASSERT_EQ(withContext->actionButtons().size(), 1u);
    EXPECT_EQ(withContext->actionButtons()[0]->text(), QStringLiteral("Download"));
    EXPECT_EQ(withContext->label()->text(), QStringLiteral("Ready."));
    // Links become buttons, without a handler their text.
    EXPECT_TRUE(withoutHandler->actionButtons().empty());
    EXPECT_EQ(withoutHandler->label()->text(), QStringLiteral("No handler"));

    withContext->actionButtons()[0]->click();
    ASSERT_EQ(withoutContext->actionButtons().size(), 1u);
    withoutContext->actionButtons()[0]->click();
    EXPECT_EQ(links, QStringList({QStringLiteral("download"), QStringLiteral("notes")}));

    // The button outlives the context, but its click no longer reaches the handler: the list stays
    // at two.
    context.reset();
    withContext->actionButtons()[0]->click();
    EXPECT_EQ(links.size(), 2);
}

// A pop-up is an alert to screen readers, named by its level and described by its text and
// actions; its buttons never take the focus from the work.
TEST_F(PopupsTest, APopUpIsAnAlertNamedByItsLevelAndDescribedByItsText)
{
    // Level 3 gets its name here; level 1 has no style and so takes the default name,
    // "Notification".
    popups->setLevelStyle(3, QStringLiteral("QLabel { background: #6b2a2a; }"), std::nullopt, QStringLiteral("Error"));
    const struct {
        int level;
        const char* text;
        const char* name;
        const char* description;
    } cases[] = {
        {3, "Can't paste: <b>no keys</b>", "Error", "Can't paste: no keys"},
        {1, "Recovered unsaved changes", "Notification", "Recovered unsaved changes"},
        {3, "Can't copy texture <b>a.png</b>. <a href=\"details\">Details...</a>", "Error",
         "Can't copy texture a.png.\nActions: Details...; Ctrl+Shift+M opens the notifications."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh recorder for each case, so that one pop-up's events are counted alone.
        BusRecorder bus;
        // The handler does nothing but must not be empty, or the third case's link would become
        // text rather than an action.
        popups->notify(c.level, QString::fromUtf8(c.text), nullptr, [](const QString&) {});
        Item* item = popups->items().back();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
        // The table spells the key one way; the platform's own form replaces it before the
        // comparison.
        EXPECT_EQ(accessible->text(QAccessible::Description),
                  QString::fromUtf8(c.description)
                      .replace("Ctrl+Shift+M", Ple::historyKey().toString(QKeySequence::NativeText)));
        // Exactly one alert: a second could make a screen reader repeat the message.
        ASSERT_EQ(bus.events().size(), 1u) << bus.dump().toStdString();
        EXPECT_EQ(bus.events()[0].type, QAccessible::Alert);
        EXPECT_EQ(bus.events()[0].object, item);
        EXPECT_EQ(bus.events()[0].description, accessible->text(QAccessible::Description));
        for (QPushButton* button : item->actionButtons()) {
            // With this policy neither Tab nor a click moves the focus to the button.
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        }
    }
}

TEST(PopupsWithoutParent, PlaceNothingAndStillLiveTheirLifetime)
{
    ManualAnimationDriver animations;
    QCursor::setPos(PointerAway);
    // With no parent there is no widget to watch for resizes and none to place against; notify()
    // must still build the item and start its lifetime.
    Popups popups(nullptr);
    popups.notify(1, QStringLiteral("nowhere"));
    ASSERT_EQ(popups.items().size(), 1u);
    // No parent widget deletes this item, and the fade-out is not advanced, so finished does not
    // come and Popups does not delete it either: the test takes it over. Declared after popups, it
    // is destroyed first.
    std::unique_ptr<Item> item(popups.items()[0]);
    EXPECT_EQ(item->pos(), QPoint(0, 0));
    QSignalSpy ready(item.get(), &Item::readyToClose);
    // The default timeout of 4000 ms, as neither the level nor a next timeout sets another.
    fireTimers(item->findChild<QTimer*>(), 4000);
    EXPECT_EQ(ready.count(), 1);
}

// Records what reaches it.
class RecordingListener : public notifier::Listener {
public:
    // No QObject parent is given, so the test decides when the listener dies.
    RecordingListener(QStringList* log, QString name)
        : log_(log)
        , name_(std::move(name))
    {
    }
    // The fourth field shows whether a usable callback arrived. The overload below writes three
    // fields, so the log also tells which overload was called.
    void notify(int level, const QString& text, QObject*, std::function<void(QString)> callback) override
    {
        *log_ << QStringLiteral("%1:%2:%3:%4").arg(name_).arg(level).arg(text).arg(callback ? "cb" : "-");
    }
    void notify(int level, const QString& text) override { *log_ << QStringLiteral("%1:%2:%3").arg(name_).arg(level).arg(text); }

private:
    // Borrowed, and shared by the listeners of a test, which makes the order between them visible.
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
    // inner is a hub and a listener at once, so c hears through it what hub is told.
    inner.addListener(&c);

    hub.addListener(a.get());
    hub.addListener(&b);
    // Registered a second time: a still hears each message once and keeps its first place.
    hub.addListener(a.get());
    hub.addListener(&inner);
    hub.notify(2, QStringLiteral("x"));
    hub.notify(3, QStringLiteral("y"), nullptr, [](QString) {});
    // Both overloads pass through the nested hub as they came: c's "cb" shows that the callback
    // survives the second hop.
    EXPECT_EQ(log, QStringList({"a:2:x", "b:2:x", "c:2:x", "a:3:y:cb", "b:3:y:cb", "c:3:y:cb"}));

    log.clear();
    // Destroyed without being removed from the hub; the next message must skip it and still reach
    // the others in order.
    a.reset();
    hub.notify(1, QStringLiteral("z"));
    EXPECT_EQ(log, QStringList({"b:1:z", "c:1:z"}));
}

} // namespace PopupsTests

// ---- The notifier, its history and status ----

namespace NotifierTests {

using namespace WidgetTesting;
using Ple::INotifier;
using Ple::NotificationHistory;

// Runs the notifier over a shown window, together with its pop-ups and history, again with timers
// fired by hand and a manual animation clock.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        // Away from the pop-ups, which could otherwise lock under the pointer and not expire.
        QCursor::setPos(790, 590);
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 640, 360);
        window->setStyleSheet(QStringLiteral("QWidget { background: #19232D; }"));
        window->show();
        notifier = new Ple::Notifier(window.get(), window.get());
    }

    // The index is into the pop-ups shown now, oldest first, so it shifts when one closes: after
    // expire(0) the former popup(1) is popup(0).
    notifier::popups::Item* popup(int i) const { return notifier->popups()->items()[static_cast<size_t>(i)]; }
    int lifetime(int i) const { return popup(i)->findChild<QTimer*>()->interval(); }
    void expire(int i)
    {
        QTimer* timer = popup(i)->findChild<QTimer*>();
        fireTimers(timer, timer->interval());
        // The 400 ms cover the fade-out, whose end takes the pop-up off the list.
        animations.advance(400);
    }

    // Declared first and so destroyed after window, which keeps the driver alive while the window
    // goes.
    ManualAnimationDriver animations;
    std::unique_ptr<QWidget> window;
    Ple::Notifier* notifier = nullptr;
};

TEST_F(NotifierTest, TypesBecomeLevelsAndDurationsBecomeLifetimes)
{
    struct Case {
        int type;
        int duration;
        int level;
        int ms;
    };
    // Three known pairs and one out of range: type 7 with duration 9 falls back to level 1 and
    // 2000 ms.
    const Case cases[] = {
        {INotifier::Info, INotifier::Short, 1, 2000},   {INotifier::Success, INotifier::Normal, 2, 4000},
        {INotifier::Error, INotifier::Long, 3, 6000},   {7, 9, 1, 2000},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The casts let the table hold values that are no enumerators.
        notifier->notify(static_cast<INotifier::Type>(c.type), static_cast<INotifier::Duration>(c.duration),
                         QStringLiteral("message %1").arg(i));
        EXPECT_EQ(lifetime(i), c.ms) << i;
        EXPECT_EQ(popup(i)->label()->styleSheet(), Ple::notificationStyleSheet(c.level)) << i;
        // Entry 0 is the newest, so each pass looks at the message it has just sent, while
        // popup(i) counts from the oldest.
        EXPECT_EQ(notifier->history()->entry(0).level, c.level) << i;
        EXPECT_EQ(notifier->history()->entry(0).text, QStringLiteral("message %1").arg(i)) << i;
        ++i;
    }
    EXPECT_EQ(notifier->history()->count(), 4);
    // A message without an explicit duration override uses the default lifetime again.
    notifier->popups()->notify(1, QStringLiteral("direct"));
    // Sent to the pop-ups directly, past the notifier, and after a message that got 2000 ms:
    // nothing of that lifetime lingers.
    EXPECT_EQ(lifetime(4), 4000);

    // The cast starts from QObject and so works through the meta-object: it gives null if the
    // class does not declare INotifier to Qt as an interface.
    INotifier* asInterface = qobject_cast<INotifier*>(static_cast<QObject*>(notifier));
    EXPECT_EQ(asInterface, static_cast<INotifier*>(notifier));

    for (int t = 0; t < 10; ++t) {
        animations.advance(35);
    }
    saveScreenshot(window.get(), QStringLiteral("notifier_popups"));
}

TEST(NotificationStyle, LevelStyleSheetsCarryBaseAndBorderColours)
{
    // The border is the background darkened by a factor of 1.3, which takes the largest channel,
    // 0x6b or 107, to about 82. It is computed here, so the test follows Qt's own rounding.
    EXPECT_EQ(Ple::notificationStyleSheet(3),
              QStringLiteral("QLabel { margin: 1px; border-radius: 2px; border-width: 1px; border-style: solid; "
                             "border-color: %1; padding: 5px; background-color: #6b2a2a; color: #cccccc; }")
                  .arg(QColor(0x6b, 0x2a, 0x2a).darker(130).name()));
    EXPECT_TRUE(Ple::notificationStyleSheet(2).contains(QStringLiteral("background-color: #2d5a27;")));
    // Level 0 has no colours of its own and shares those of level 1.
    EXPECT_EQ(Ple::notificationStyleSheet(0), Ple::notificationStyleSheet(1));
    EXPECT_TRUE(Ple::notificationStyleSheet(1).contains(QStringLiteral("background-color: #27405a;")));
}

TEST(NotificationHistoryTest, KeepsTheNewestFiftyNewestFirst)
{
    ensureTestApp();
    NotificationHistory history(nullptr);
    QSignalSpy added(&history, &NotificationHistory::notificationAdded);
    // One more than the history holds: message 1 falls out, which leaves message 51 at entry 0 and
    // message 2 at entry 49.
    for (int i = 1; i <= 51; ++i) {
        history.notify(1, QStringLiteral("message %1").arg(i));
    }
    // Counts additions, not entries, so the message that pushed out the first one counts too.
    EXPECT_EQ(added.count(), 51);
    ASSERT_EQ(history.count(), 50);
    EXPECT_EQ(history.entry(0).text, QStringLiteral("message 51"));
    EXPECT_EQ(history.entry(49).text, QStringLiteral("message 2"));
    // Null here means that the message came without link handling. The longer overload stores a
    // function even when it is empty, so the checks below tell a missing function from an empty
    // one.
    EXPECT_EQ(history.entry(0).onLinkActivated, nullptr);

    history.notify(2, QStringLiteral("with link"), nullptr, {});
    ASSERT_NE(history.entry(0).onLinkActivated, nullptr);
    EXPECT_FALSE(*history.entry(0).onLinkActivated);

    QSignalSpy cleared(&history, &NotificationHistory::historyCleared);
    history.clear();
    EXPECT_EQ(history.count(), 0);
    EXPECT_EQ(cleared.count(), 1);
}

TEST(NotificationStatusWidgetTest, PlainSummaryIsTheFirstLineWithoutMarkup)
{
    // The first line ends at a line break tag, in either case and with or without its slash, or at
    // a newline. An escaped angle bracket is text: the 1 in brackets survives in the third case
    // instead of vanishing as a tag. Outer spaces are trimmed, and an empty text gives an empty
    // summary.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>Update</b> downloaded<br/>Press <i>Update now</i> &amp; restart", "Update downloaded"},
        {"First<BR>second", "First"},
        {"  Value &lt;1&gt; &amp; more&nbsp;text  ", "Value <1> & more text"},
        {"<a href=\"x\">Link</a> only", "Link only"},
        {"line one\nline two", "line one"},
        {"", ""},
    };
    for (const auto& [text, summary] : cases) {
        EXPECT_EQ(Ple::NotificationStatusWidget::plainSummary(QString::fromUtf8(text)), QString::fromUtf8(summary)) << text;
    }
}

TEST_F(NotifierTest, StatusWidgetShowsTheNewestEntryWhenTheNewestPopUpStartsToClose)
{
    // A child of the window but on the stack: it is destroyed at the end of the test, before the
    // fixture's window, and so is not deleted twice.
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    // The test itself makes the connection that lets a closing pop-up reach the field.
    QObject::connect(notifier->popups(), &notifier::Popups::notificationClosing, &status,
                     &Ple::NotificationStatusWidget::onPopupClosing);
    QSignalSpy sizeUpdated(&status, &Ple::NotificationStatusWidget::sizeUpdated);
    EXPECT_TRUE(status.isHidden());

    notifier->notify(INotifier::Info, INotifier::Normal, QStringLiteral("older"));
    notifier->notify(INotifier::Error, INotifier::Normal, QStringLiteral("<b>newer</b> failure<br>details"));
    EXPECT_TRUE(status.isHidden());

    // "older" closes while "newer" is last in the list, so no signal comes and the field stays
    // hidden.
    expire(0);
    EXPECT_TRUE(status.isHidden());
    EXPECT_EQ(sizeUpdated.count(), 0);

    // Index 0 again, but that is now "newer", the last one left, whose closing is signalled.
    expire(0);
    EXPECT_FALSE(status.isHidden());
    // Of the message the field takes the first line without markup; the level comes from the same
    // history entry.
    EXPECT_EQ(status.text(), QStringLiteral("newer failure"));
    EXPECT_EQ(status.level(), 3);
    EXPECT_EQ(sizeUpdated.count(), 1);

    // Whichever pop-up closes last, the field shows the newest entry.
    notifier->notify(INotifier::Success, INotifier::Short, QStringLiteral("third"));
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("fourth"));
    // Index 1 is "fourth", so the newest closes first and "third" stays behind.
    expire(1);
    EXPECT_EQ(status.text(), QStringLiteral("fourth"));
    EXPECT_EQ(status.level(), 1);
    expire(0);
    // The older pop-up is the newest one left when it closes: the field repeats the newest entry.
    EXPECT_EQ(status.text(), QStringLiteral("fourth"));
    // One update for each signal: "newer", "fourth" and "third".
    EXPECT_EQ(sizeUpdated.count(), 3);

    status.move(10, 10);
    // The offer of 400 px is an upper limit, not a size: the field takes its preferred width.
    status.setAvailableWidth(400);
    EXPECT_EQ(status.width(), status.preferredWidth());
    saveScreenshot(&status, QStringLiteral("notification_status"));
}

TEST_F(NotifierTest, StatusWidgetElidesToTheOfferedWidth)
{
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    notifier->notify(INotifier::Success, INotifier::Normal,
                     QStringLiteral("Effects copied to the clipboard, all seven of them, with their textures"));
    // Called directly, in place of a pop-up running out; the field finds the newest entry in the
    // history.
    status.onPopupClosing();
    status.setAvailableWidth(120);
    EXPECT_EQ(status.width(), 120);
    QCoreApplication::processEvents();
    status.setAvailableWidth(120);
    // The ellipsis character shows that the text itself was shortened to fit, not just clipped by
    // the label.
    EXPECT_TRUE(status.label()->text().endsWith(QChar(0x2026))) << status.label()->text().toStdString();
    saveScreenshot(&status, QStringLiteral("notification_status_elided"));

    // An offer of nothing is ignored, and the last width stays.
    status.setAvailableWidth(0);
    EXPECT_EQ(status.width(), 120);

    QSignalSpy clicked(&status, &Ple::NotificationStatusWidget::clicked);
    // The right button must not count, so the two clicks give one signal.
    QTest::mouseClick(&status, Qt::RightButton);
    QTest::mouseClick(&status, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Tab reaches the field, whose keys ask for the history as a click does; a screen reader hears
// what it opens, and the newest message as its description.
TEST_F(NotifierTest, StatusWidgetAsksForTheHistoryByKeys)
{
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    notifier->notify(INotifier::Error, INotifier::Normal, QStringLiteral("Texture <b>a.png</b> not copied"));
    status.onPopupClosing();
    // Tab gives the field the focus but a mouse click does not, so clicking leaves the focus where
    // it was.
    EXPECT_EQ(status.focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&status, &Ple::NotificationStatusWidget::clicked);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&status, key);
    }
    EXPECT_EQ(clicked.count(), 3);
    // A key without a meaning here must not ask for the history: the count stays at 3.
    QTest::keyClick(&status, Qt::Key_A);
    EXPECT_EQ(clicked.count(), 3);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&status);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Notification history"));
    EXPECT_EQ(reader->text(QAccessible::Description), QStringLiteral("Texture a.png not copied"));
}

// The messages of the dialog's list, newest first.
QStringList dialogMessages(QDialog& dialog)
{
    // Delivers pending deferred deletions first, so that the walk meets no widget already marked
    // for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList texts;
    auto* contents = dialog.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    auto* layout = contents->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and are passed over.
        if (!widget) {
            continue;
        }
        const QList<QLabel*> labels = widget->findChildren<QLabel*>();
        // A label placed directly in the layout, such as the empty list's "No notifications", is
        // read as it is. In a row with two labels the second is the message; rows of another shape
        // are left out without a failure.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (labels.size() == 2) {
            texts << labels[1]->text();
        }
    }
    return texts;
}

// The action buttons of the dialog's row, newest first.
QList<QPushButton*> dialogButtons(QDialog& dialog, int index)
{
    // Looks the list up by object name, so renaming that widget in the dialog breaks this helper
    // and the one above.
    auto* contents = dialog.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    // index counts layout items from the top and must be that of an existing row.
    return contents->layout()->itemAt(index)->widget()->findChildren<QPushButton*>();
}

TEST_F(NotifierTest, HistoryDialogListsNewestFirstFollowsChangesAndClearsAll)
{
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    notifier->notify(INotifier::Info, INotifier::Normal, QStringLiteral("Downloading version 1.5.0..."));
    notifier->notify(INotifier::Success, INotifier::Normal, QStringLiteral("Update <b>downloaded</b>"));
    // Brings the field up first, so that its hiding on clearing can be seen.
    status.onPopupClosing();
    ASSERT_FALSE(status.isHidden());

    // Created after two messages, the dialog must list what the history already holds; the third
    // message, sent below, tests that it follows additions. Its labels keep the markup, unlike the
    // status field.
    Ple::NotificationHistoryDialog dialog(notifier->history(), window.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notification History"));
    EXPECT_EQ(dialogMessages(dialog),
              QStringList({QStringLiteral("Update <b>downloaded</b>"), QStringLiteral("Downloading version 1.5.0...")}));

    notifier->notify(INotifier::Error, INotifier::Long, QStringLiteral("Update failed: disk full"));
    EXPECT_EQ(dialogMessages(dialog).first(), QStringLiteral("Update failed: disk full"));
    dialog.show();
    saveScreenshot(&dialog, QStringLiteral("notification_history_dialog"));

    // One click empties the history, and both views follow it: the field hides and the dialog
    // shows its placeholder.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("clearAllButton")), Qt::LeftButton);
    EXPECT_EQ(notifier->history()->count(), 0);
    EXPECT_TRUE(status.isHidden());
    EXPECT_EQ(dialogMessages(dialog), QStringList({QStringLiteral("No notifications")}));
    // Widgets added to a shown layout appear on the next pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    auto* contents = dialog.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    EXPECT_TRUE(contents->layout()->itemAt(0)->widget()->isVisible());
    saveScreenshot(&dialog, QStringLiteral("notification_history_dialog_empty"));

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(NotifierTest, HistoryDialogActionsWorkOnlyWhileTheirContextLives)
{
    QStringList links;
    // One recorder serves two notices; the link's key tells them apart.
    auto record = [&links](const QString& link) { links << link; };
    auto context = std::make_unique<QObject>();
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"download\">Download</a>"), context.get(), record);
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"plain\">No handler</a>"));
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"orphan\">No context</a>"), nullptr, record);

    Ple::NotificationHistoryDialog dialog(notifier->history(), nullptr);
    // Rows: 0 "No context", 1 "No handler", 2 "Download": only the row whose sender lives offers it.
    EXPECT_TRUE(dialogButtons(dialog, 0).isEmpty());
    EXPECT_TRUE(dialogButtons(dialog, 1).isEmpty());
    EXPECT_EQ(dialog.messageLabel(1)->text(), QStringLiteral("No handler"));
    ASSERT_EQ(dialogButtons(dialog, 2).size(), 1);
    EXPECT_EQ(dialogButtons(dialog, 2)[0]->text(), QStringLiteral("Download"));
    dialogButtons(dialog, 2)[0]->click();
    EXPECT_EQ(links, QStringList({QStringLiteral("download")}));

    // In the pop-up, the link without a context works (the pop-up is its context).
    popup(2)->actionButtons()[0]->click();
    EXPECT_EQ(links.last(), QStringLiteral("orphan"));

    // Taken while the context lives, so that the click below hits a button that was already
    // offered.
    QPushButton* download = dialogButtons(dialog, 2)[0];
    context.reset();
    links.clear();
    download->click();
    // popup(0) is "Download" as well: pop-ups count from the oldest, while the dialog's rows start
    // with the newest.
    popup(0)->actionButtons()[0]->click();
    EXPECT_TRUE(links.isEmpty());
}

// A keyboard user opens the history by its key, hears the newest notice first, and installs an
// offered update or reads why a texture was not copied with Tab and Space; Escape closes.
TEST_F(NotifierTest, TheHistoryKeyOpensTheNoticesWithTheNewestFocusedAndItsActionsByKeys)
{
    QStringList chosen;
    auto context = std::make_unique<QObject>();
    // The prefix records which notice's handler was called, as both write to one list.
    notifier->notify(INotifier::Error, INotifier::Long,
                     QStringLiteral("Can't copy texture <b>a.png</b>. <a href=\"details\">Details...</a>"),
                     context.get(), [&chosen](const QString& link) { chosen << "copy:" + link; });
    notifier->notify(INotifier::Success, INotifier::Long,
                     QStringLiteral("Version <b>1.5.0</b> downloaded. <a href=\"install\">Update now</a> | "
                                    "<a href=\"release_notes\">Release Notes</a>"),
                     context.get(), [&chosen](const QString& link) { chosen << "update:" + link; });
    QAction* open = Ple::NotificationHistoryDialog::createOpenAction(notifier->history(), window.get());
    // With the action added to the window, its shortcut fires while that window is active.
    window->addAction(open);
    EXPECT_EQ(open->shortcut(), Ple::historyKey());
    EXPECT_EQ(open->text(), QStringLiteral("Notifications..."));
    window->activateWindow();
    // Shortcuts and keyboard focus need an active window, and activation may come later than the
    // request, so the test waits, up to a limit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), utils::testing::HangGuardMs));

    // The shortcut opens a modal dialog without blocking here: the test goes on and finds it as
    // the active modal widget.
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    auto* dialog = qobject_cast<Ple::NotificationHistoryDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Turns null when the dialog is deleted, which the last check needs; the plain pointer must
    // not be used after that.
    const QPointer<Ple::NotificationHistoryDialog> guard(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, utils::testing::HangGuardMs));
    QWidget* newest = dialog->focusWidget();
    // The focus starts on the newest message, and the Tab steps below count from there.
    ASSERT_EQ(newest, dialog->messageLabel(0));
    // The name leaves the actions out, as they follow as buttons; the description starts with the
    // name of the level.
    EXPECT_EQ(newest->accessibleName(), QStringLiteral("Version 1.5.0 downloaded."));
    EXPECT_TRUE(newest->accessibleDescription().startsWith(QStringLiteral("Success, ")));

    // Tab: the newest notice's actions, then the older notice and its action.
    const auto tab = [dialog] {
        // The key goes to whatever has the focus now, and the widget that has it afterwards is
        // returned, so each call is one step.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        return dialog->focusWidget();
    };
    QWidget* update = tab();
    ASSERT_TRUE(qobject_cast<QPushButton*>(update));
    EXPECT_EQ(qobject_cast<QPushButton*>(update)->text(), QStringLiteral("Update now"));
    // Space chooses the action and leaves the dialog open, so the walk goes on from this button.
    QTest::keyClick(update, Qt::Key_Space);
    EXPECT_EQ(chosen, QStringList({QStringLiteral("update:install")}));
    EXPECT_EQ(qobject_cast<QPushButton*>(tab())->text(), QStringLiteral("Release Notes"));
    QWidget* older = tab();
    EXPECT_EQ(older, dialog->messageLabel(1));
    EXPECT_EQ(older->accessibleName(), QStringLiteral("Can't copy texture a.png."));
    QWidget* details = tab();
    ASSERT_TRUE(qobject_cast<QPushButton*>(details));
    // Return works on a focused action as Space does, and it does not close the dialog.
    QTest::keyClick(details, Qt::Key_Return);
    EXPECT_EQ(chosen.last(), QStringLiteral("copy:details"));

    // A notice that comes meanwhile rebuilds the list under the focus, which goes to it.
    notifier->notify(INotifier::Info, INotifier::Short, QStringLiteral("Another editor's copy is kept"));
    // messageLabel(0) is asked for anew, since the widget pointers collected above belong to the
    // list before the rebuild.
    EXPECT_EQ(dialog->focusWidget(), dialog->messageLabel(0));
    EXPECT_EQ(dialog->focusWidget()->accessibleName(), QStringLiteral("Another editor's copy is kept"));

    // The key again brings back the same dialog; Escape closes it.
    open->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(dialog->focusWidget(), dialog->messageLabel(0));
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    // Closing leaves the dialog to a deferred deletion, delivered here so that guard can turn
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

} // namespace NotifierTests

} // namespace
