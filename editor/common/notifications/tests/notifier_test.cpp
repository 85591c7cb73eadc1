/*
 * Drives one notifier on a shown window and checks what a notify call leaves behind: a pop-up with
 * a lifetime and an entry in the history. Time is moved by hand, through fired timers and an
 * advanced animation clock, so lifetimes and fade-outs end when a test says so. The status widget
 * and the history dialog read the same history; the status widget also has to be told when a
 * pop-up closes, by a connected signal or a direct call. Pop-ups are indexed oldest first and
 * history entries newest first, so the same index can name different messages.
 */
#include "common/notifications/notification_history.h"
#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notification_status_widget.h"
#include "common/notifications/notification_style.h"
#include "common/notifications/notifier.h"
#include "common/notifications/popup_item.h"
#include "common/notifications/popups.h"

#include "common/widgets/testing/widget_testing.h"

#include <QCursor>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;
using Ple::INotifier;
using Ple::NotificationHistory;

namespace {

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Qt allows no widget before the application object exists.
        ensureTestApp();
        // Outside the 640 by 360 window, so no pop-up appears under the pointer and holds its
        // lifetime back.
        QCursor::setPos(790, 590);
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 640, 360);
        window->setStyleSheet(QStringLiteral("QWidget { background: #19232D; }"));
        window->show();
        notifier = new Ple::Notifier(window.get(), window.get());
    }

    // Index 0 is the oldest pop-up still listed. The index is not checked, and it shifts down once
    // an older pop-up has expired.
    notifier::popups::Item* popup(int i) const { return notifier->popups()->items()[static_cast<size_t>(i)]; }
    // Takes the first timer found below the pop-up, so the lifetime timer has to stay the one that
    // findChild meets.
    int lifetime(int i) const { return popup(i)->findChild<QTimer*>()->interval(); }
    // Ends the pop-up's lifetime, then gives its fade-out enough time to finish. Afterwards the
    // pop-up is out of the list, so a second expire(0) acts on the next one.
    void expire(int i)
    {
        QTimer* timer = popup(i)->findChild<QTimer*>();
        fireTimers(timer, timer->interval());
        animations.advance(400);
    }

    // Declared before the window, so it is destroyed after it and the widgets never outlive the
    // animation clock.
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
    // The last row casts values that no other row uses, 7 and 9, and expects what Info and Short
    // give: level 1 and 2000 ms.
    const Case cases[] = {
        {INotifier::Info, INotifier::Short, 1, 2000},   {INotifier::Success, INotifier::Normal, 2, 4000},
        {INotifier::Error, INotifier::Long, 3, 6000},   {7, 9, 1, 2000},
    };
    // Serves as message number and pop-up index at once, which holds because no pop-up expires
    // inside the loop.
    int i = 0;
    for (const Case& c : cases) {
        notifier->notify(static_cast<INotifier::Type>(c.type), static_cast<INotifier::Duration>(c.duration),
                         QStringLiteral("message %1").arg(i));
        EXPECT_EQ(lifetime(i), c.ms) << i;
        EXPECT_EQ(popup(i)->label()->styleSheet(), Ple::notificationStyleSheet(c.level)) << i;
        // Stays at index 0 while the pop-up index grows, since each new message becomes the first
        // history entry.
        EXPECT_EQ(notifier->history()->entry(0).level, c.level) << i;
        EXPECT_EQ(notifier->history()->entry(0).text, QStringLiteral("message %1").arg(i)) << i;
        ++i;
    }
    EXPECT_EQ(notifier->history()->count(), 4);
    // A message without an explicit duration override uses the default lifetime again.
    notifier->popups()->notify(1, QStringLiteral("direct"));
    EXPECT_EQ(lifetime(4), 4000);

    // Starting from a QObject pointer makes this a lookup through the meta-object, as for a caller
    // that doesn't know the concrete class.
    INotifier* asInterface = qobject_cast<INotifier*>(static_cast<QObject*>(notifier));
    EXPECT_EQ(asInterface, static_cast<INotifier*>(notifier));

    // Ten ticks move the animation clock on by 350 ms, so the picture is not taken at the very
    // start of the animations.
    for (int t = 0; t < 10; ++t) {
        animations.advance(35);
    }
    saveScreenshot(window.get(), QStringLiteral("notifier_popups"));
}

TEST(NotificationStyle, LevelStyleSheetsCarryBaseAndBorderColours)
{
    // The border is computed from the background: darker(130) divides the colour's brightness by
    // 1.3, so the red part 0x6b, 107, falls to about 82.
    EXPECT_EQ(Ple::notificationStyleSheet(3),
              QStringLiteral("QLabel { margin: 1px; border-radius: 2px; border-width: 1px; border-style: solid; "
                             "border-color: %1; padding: 5px; background-color: #6b2a2a; color: #cccccc; }")
                  .arg(QColor(0x6b, 0x2a, 0x2a).darker(130).name()));
    EXPECT_TRUE(Ple::notificationStyleSheet(2).contains(QStringLiteral("background-color: #2d5a27;")));
    // Level 0 has no colours of its own and gets those of level 1.
    EXPECT_EQ(Ple::notificationStyleSheet(0), Ple::notificationStyleSheet(1));
    EXPECT_TRUE(Ple::notificationStyleSheet(1).contains(QStringLiteral("background-color: #27405a;")));
}

TEST(NotificationHistoryTest, KeepsTheNewestFiftyNewestFirst)
{
    ensureTestApp();
    NotificationHistory history(nullptr);
    QSignalSpy added(&history, &NotificationHistory::notificationAdded);
    for (int i = 1; i <= 51; ++i) {
        history.notify(1, QStringLiteral("message %1").arg(i));
    }
    // One signal for each message, including the 51st, which pushes the oldest entry out.
    EXPECT_EQ(added.count(), 51);
    ASSERT_EQ(history.count(), 50);
    EXPECT_EQ(history.entry(0).text, QStringLiteral("message 51"));
    // With 51 messages and room for 50, "message 1" is gone and the last index holds "message 2".
    EXPECT_EQ(history.entry(49).text, QStringLiteral("message 2"));
    EXPECT_EQ(history.entry(0).onLinkActivated, nullptr);

    // The longer call stores a handler object even when the function in it is empty. An entry
    // therefore has two states without a usable handler, a null pointer and an empty function, and
    // a reader has to test for both.
    history.notify(2, QStringLiteral("with link"), nullptr, {});
    ASSERT_NE(history.entry(0).onLinkActivated, nullptr);
    EXPECT_FALSE(*history.entry(0).onLinkActivated);

    QSignalSpy cleared(&history, &NotificationHistory::historyCleared);
    history.clear();
    EXPECT_EQ(history.count(), 0);
    // Clearing fifty entries is announced once, not per entry.
    EXPECT_EQ(cleared.count(), 1);
}

TEST(NotificationStatusWidgetTest, PlainSummaryIsTheFirstLineWithoutMarkup)
{
    // The summary ends at the first break, whether a br tag in either case or a newline. In the
    // third row the escaped "<1>" has to survive, so tags must be removed before entities are
    // decoded; the other way round it could be taken for a tag.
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
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    // The widget is built from the history alone, so the link to the closing pop-ups is made here.
    QObject::connect(notifier->popups(), &notifier::Popups::notificationClosing, &status,
                     &Ple::NotificationStatusWidget::onPopupClosing);
    QSignalSpy sizeUpdated(&status, &Ple::NotificationStatusWidget::sizeUpdated);
    EXPECT_TRUE(status.isHidden());

    notifier->notify(INotifier::Info, INotifier::Normal, QStringLiteral("older"));
    notifier->notify(INotifier::Error, INotifier::Normal, QStringLiteral("<b>newer</b> failure<br>details"));
    EXPECT_TRUE(status.isHidden());

    // This is "older". "newer" is still on screen, so no closing is announced and the widget stays
    // hidden.
    expire(0);
    EXPECT_TRUE(status.isHidden());
    EXPECT_EQ(sizeUpdated.count(), 0);

    // Index 0 now means "newer", the newest pop-up, and its closing fills the widget.
    expire(0);
    EXPECT_FALSE(status.isHidden());
    EXPECT_EQ(status.text(), QStringLiteral("newer failure"));
    EXPECT_EQ(status.level(), 3);
    EXPECT_EQ(sizeUpdated.count(), 1);

    // Whichever pop-up closes last, the field shows the newest entry.
    notifier->notify(INotifier::Success, INotifier::Short, QStringLiteral("third"));
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("fourth"));
    // Index 1 is "fourth", which closes before the older "third" and leaves that one as the newest
    // on screen.
    expire(1);
    EXPECT_EQ(status.text(), QStringLiteral("fourth"));
    EXPECT_EQ(status.level(), 1);
    expire(0);
    // The older pop-up is the newest one left when it closes: the field repeats the newest entry.
    EXPECT_EQ(status.text(), QStringLiteral("fourth"));
    // One update for "newer failure" and two for "fourth": showing the same text again still emits
    // the signal.
    EXPECT_EQ(sizeUpdated.count(), 3);

    status.move(10, 10);
    // The offered width is an upper limit: 400 is more than the short text needs, so the widget
    // keeps its preferred width.
    status.setAvailableWidth(400);
    EXPECT_EQ(status.width(), status.preferredWidth());
    saveScreenshot(&status, QStringLiteral("notification_status"));
}

TEST_F(NotifierTest, StatusWidgetElidesToTheOfferedWidth)
{
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    notifier->notify(INotifier::Success, INotifier::Normal,
                     QStringLiteral("Effects copied to the clipboard, all seven of them, with their textures"));
    // Stands in for the pop-up's closing signal, so no lifetime has to run out here.
    status.onPopupClosing();
    status.setAvailableWidth(120);
    EXPECT_EQ(status.width(), 120);
    // Lets the layout settle after the first resize; offering the same width again then elides the
    // text against the settled sizes.
    QCoreApplication::processEvents();
    status.setAvailableWidth(120);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(status.label()->text().endsWith(QChar(0x2026))) << status.label()->text().toStdString();
    saveScreenshot(&status, QStringLiteral("notification_status_elided"));

    // A width of zero is ignored instead of collapsing the widget.
    status.setAvailableWidth(0);
    EXPECT_EQ(status.width(), 120);

    QSignalSpy clicked(&status, &Ple::NotificationStatusWidget::clicked);
    // The right click must add nothing: two clicks, one signal.
    QTest::mouseClick(&status, Qt::RightButton);
    QTest::mouseClick(&status, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// The messages of the dialog's list, newest first.
QStringList dialogMessages(QDialog& dialog)
{
    // Rows dropped with deleteLater stay in the layout until their deferred deletion is delivered,
    // and no event loop does that here. Without this call old rows could be listed too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList texts;
    auto* contents = dialog.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    auto* layout = contents->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // Spacers in the layout have no widget.
        if (!widget) {
            continue;
        }
        // A message row holds two labels, the second with the message, while the "No
        // notifications" placeholder is a bare label. A row of any other shape is left out of the
        // result.
        const QList<QLabel*> labels = widget->findChildren<QLabel*>();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (labels.size() == 2) {
            texts << labels[1]->text();
        }
    }
    return texts;
}

// The index counts layout items, not messages, and the item there must be a message row with two
// labels. Pending deletions are not delivered first, as dialogMessages does.
QLabel* dialogMessageLabel(QDialog& dialog, int index)
{
    auto* contents = dialog.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    return contents->layout()->itemAt(index)->widget()->findChildren<QLabel*>()[1];
}

TEST_F(NotifierTest, HistoryDialogListsNewestFirstFollowsChangesAndClearsAll)
{
    Ple::NotificationStatusWidget status(notifier->history(), window.get());
    notifier->notify(INotifier::Info, INotifier::Normal, QStringLiteral("Downloading version 1.5.0..."));
    notifier->notify(INotifier::Success, INotifier::Normal, QStringLiteral("Update <b>downloaded</b>"));
    // Makes the status widget visible, so that its hiding after the history is cleared proves
    // something.
    status.onPopupClosing();
    ASSERT_FALSE(status.isHidden());

    Ple::NotificationHistoryDialog dialog(notifier->history(), window.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notification History"));
    EXPECT_EQ(dialogMessages(dialog),
              QStringList({QStringLiteral("Update <b>downloaded</b>"), QStringLiteral("Downloading version 1.5.0...")}));

    notifier->notify(INotifier::Error, INotifier::Long, QStringLiteral("Update failed: disk full"));
    EXPECT_EQ(dialogMessages(dialog).first(), QStringLiteral("Update failed: disk full"));
    dialog.show();
    saveScreenshot(&dialog, QStringLiteral("notification_history_dialog"));

    // The button clears the shared history itself, so the status widget hides along with the
    // dialog's rows.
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

TEST_F(NotifierTest, HistoryDialogLinksWorkOnlyWhileTheirContextLives)
{
    QStringList links;
    auto record = [&links](const QString& link) { links << link; };
    auto context = std::make_unique<QObject>();
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"download\">Download</a>"), context.get(), record);
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"plain\">No handler</a>"));
    notifier->notify(INotifier::Info, INotifier::Long, QStringLiteral("<a href=\"orphan\">No context</a>"), nullptr, record);

    Ple::NotificationHistoryDialog dialog(notifier->history(), nullptr);
    // Rows: 0 "No context", 1 "No handler", 2 "Download".
    Q_EMIT dialogMessageLabel(dialog, 0)->linkActivated(QStringLiteral("orphan"));
    Q_EMIT dialogMessageLabel(dialog, 1)->linkActivated(QStringLiteral("plain"));
    Q_EMIT dialogMessageLabel(dialog, 2)->linkActivated(QStringLiteral("download"));
    // Three links were activated and one was recorded: the dialog runs a handler only if the
    // message came with both a handler and a context that still exists.
    EXPECT_EQ(links, QStringList({QStringLiteral("download")}));

    // In the pop-up, the link without a context works (the pop-up is its context).
    Q_EMIT popup(2)->label()->linkActivated(QStringLiteral("orphan"));
    EXPECT_EQ(links.last(), QStringLiteral("orphan"));

    // Destroying the context silences the link in both places. The same message is row 2 in the
    // dialog and pop-up 0, because the two lists run in opposite directions.
    context.reset();
    links.clear();
    Q_EMIT dialogMessageLabel(dialog, 2)->linkActivated(QStringLiteral("download"));
    Q_EMIT popup(0)->label()->linkActivated(QStringLiteral("download"));
    EXPECT_TRUE(links.isEmpty());
}

} // namespace
