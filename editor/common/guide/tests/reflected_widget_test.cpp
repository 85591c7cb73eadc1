// The frame of a reflected value: its "overridden" mark, the discard button on its corner while
// the pointer is over it, the button's hide delay and its single discarded() per click.

#include "guide_fixture.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/core/refl.h"

#include <QApplication>
#include <QEnterEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace GuideTest {

namespace {

using Ple::Eg::ReflectedWidget;
using Ple::Eg::ReflectedWidgetDiscardButton;

// Counts the polish calls of the widgets styled with it.
struct CountingStyle : QProxyStyle {
    // Counts before it forwards, so the widget is still polished as usual. Overriding this one
    // overload would hide the base's polish() for palettes and the application, hence the using
    // declaration after it.
    void polish(QWidget* widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;
    int polishes = 0;
};

// Delivers a made-up enter event at once: sendEvent returns only after the widget has handled it,
// so the tests can check the result on the next line. The real pointer does not move.
void enter(QWidget& widget)
{
    const QPointF at(1.0, 1.0);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// A shown window holding a frame.
struct FrameWindow : TestApp {
    // The margins of 40 leave room above the frame for the 24 pixel high button, which is a child
    // of the window and would be cut off at its edge. Without the event processing at the end the
    // layout might not have placed the frame yet, and the position checks would read early
    // geometry.
    FrameWindow()
        : frame(new ReflectedWidget(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(frame);
        frame->setMinimumSize(120, 30);
        window.resize(220, 120);
        window.show();
        QApplication::processEvents();
    }

    // The frame shows an overridden value and the pointer enters it.
    void overrideAndEnter()
    {
        // The override comes before setRefl(), because the frame takes up the state of a record
        // when it is handed over. The frame must be marked overridden before the enter event, or
        // the button stays hidden.
        refl.setOverride(2.0f);
        frame->setRefl(&refl);
        enter(*frame);
    }

    // Declared before the frame pointer, since the constructor's initializer passes its address as
    // the parent. The window owns the frame and deletes it unless a test has deleted or moved it.
    QWidget window;
    ReflectedWidget* frame;
    Plm::Eg::Refl<float> refl{1.0f};
};

} // namespace

TEST(ReflectedWidget, OverriddenFollowsTheRecordAndRepolishesOnlyOnAChange)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    CountingStyle style;
    frame.setStyle(&style);
    // Setting the style has already polished the frame, so the count starts again from zero here.
    style.polishes = 0;

    frame.setRefl(nullptr);
    EXPECT_FALSE(frame.property("overridden").toBool());
    EXPECT_EQ(style.polishes, 1); // the property was unset before
    frame.setRefl(nullptr);
    EXPECT_EQ(style.polishes, 1);

    Plm::Eg::Refl<float> refl(1.0f);
    frame.setRefl(&refl);
    EXPECT_FALSE(frame.isOverridden());
    // A record without an override gives the same false as no record, so nothing is polished
    // again.
    EXPECT_EQ(style.polishes, 1);
    refl.setOverride(2.0f);
    // The same record is handed over a second time so that the frame reads its new override. The
    // property goes from false to true, which costs one polish: 1 becomes 2.
    frame.setRefl(&refl);
    EXPECT_TRUE(frame.property("overridden").toBool());
    EXPECT_EQ(style.polishes, 2);
    frame.setRefl(&refl);
    EXPECT_EQ(style.polishes, 2);
    frame.setRefl(nullptr);
    EXPECT_FALSE(frame.isOverridden());
}

TEST(ReflectedWidget, EnteringAnOverriddenFrameShowsTheButtonOnItsUpperRightCorner)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    ReflectedWidgetDiscardButton* button = frame.discardButton();
    ASSERT_NE(button, nullptr);
    // The button belongs to the window and not to the frame, because a child widget is clipped to
    // its parent and this one lies almost wholly above the frame.
    EXPECT_EQ(button->parentWidget(), &shown.window);
    EXPECT_EQ(button->size(), QSize(24, 24));
    EXPECT_EQ(button->toolTip(), "Discard changes in reflection");
    EXPECT_FALSE(button->icon().isNull());

    // The frame has no record yet, so the enter event alone must not bring the button up.
    enter(frame);
    EXPECT_FALSE(button->isVisible());

    shown.overrideAndEnter();
    ASSERT_TRUE(button->isVisible());
    // With a frame 140 wide at (40, 40), x is 40 + 140 - 24 = 156 and y is 40 + 1 - 24 = 17. The
    // button then covers the rows 17 to 40, and row 40 is the frame's first.
    EXPECT_EQ(button->pos(), frame.mapTo(&shown.window, QPoint(frame.width() - 24, 1 - 24)));
    // Its bottom row lies on the frame's top row.
    EXPECT_EQ(button->geometry().bottom(), frame.geometry().top());
    EXPECT_EQ(button->geometry().right(), frame.geometry().right());
}

TEST(ReflectedWidget, LeavingStartsTheHideDelayThatTheButtonSurvivesUnderThePointer)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    shown.overrideAndEnter();
    ReflectedWidgetDiscardButton* button = frame.discardButton();
    ASSERT_TRUE(button->isVisible());

    leave(frame);
    EXPECT_TRUE(button->isHideTimerActive());
    EXPECT_EQ(WidgetTesting::timerIntervals(button), QList<int>{200});
    // The pointer reached the button meanwhile.
    button->setAttribute(Qt::WA_UnderMouse, true);
    // The timeout finds the pointer on the button and keeps it visible, but the timer ends all the
    // same. Only another leave event can start the delay again.
    EXPECT_EQ(WidgetTesting::fireTimers(button, 200), 1);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isHideTimerActive());

    // It leaves the button too.
    button->setAttribute(Qt::WA_UnderMouse, false);
    // This time the leave event goes to the button itself, which must start the same 200 ms delay
    // as the frame does.
    leave(*button);
    EXPECT_EQ(WidgetTesting::fireTimers(button, 200), 1);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(WidgetTesting::timerIntervals(button).isEmpty());

    // Entering the frame again stops a running delay.
    enter(frame);
    leave(frame);
    enter(frame);
    EXPECT_FALSE(button->isHideTimerActive());
    EXPECT_TRUE(button->isVisible());
}

TEST(ReflectedWidget, AnOverrideArisingUnderTheRestingPointerBringsTheButtonUp)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    // A pointer that already rests on the frame causes no new enter event, so the attribute is set
    // by hand and no event is sent. Painting is then the occasion on which the frame notices the
    // override.
    frame.setAttribute(Qt::WA_UnderMouse, true);
    // repaint() paints before it returns, unlike update(), so the button's state can be checked
    // directly.
    frame.repaint();
    EXPECT_FALSE(frame.discardButton()->isVisible());
    Plm::Eg::Refl<float> refl(1.0f);
    refl.setOverride(2.0f);
    frame.setRefl(&refl);
    frame.repaint();
    EXPECT_TRUE(frame.discardButton()->isVisible());
}

TEST(ReflectedWidget, AClickHidesTheButtonAndSendsDiscardedOnce)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    shown.overrideAndEnter();
    QSignalSpy discarded(&frame, &ReflectedWidget::discarded);
    frame.discardButton()->click();
    EXPECT_EQ(discarded.count(), 1);
    EXPECT_FALSE(frame.discardButton()->isVisible());
}

TEST(ReflectedWidget, WithoutParentTheButtonIsTheFramesOwnChild)
{
    // Comes first because a QWidget cannot be built without an application object.
    TestApp app;
    ReflectedWidget frame(nullptr);
    EXPECT_EQ(frame.discardButton()->parentWidget(), &frame);
}

TEST(ReflectedWidget, TheButtonFollowsTheFramesCurrentWindow)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    Plm::Eg::Refl<float> refl(1.0f);
    refl.setOverride(2.0f);
    frame.setRefl(&refl);

    // The frame's part of the window floats off, as a dock does.
    QWidget floating;
    floating.setLayout(new QVBoxLayout);
    // Adding the frame to this layout moves it under the floating window, while its button still
    // belongs to the old one. The enter event below has to bring the button over.
    floating.layout()->addWidget(&frame);
    floating.show();
    QApplication::processEvents();
    enter(frame);
    ReflectedWidgetDiscardButton* button = frame.discardButton();
    EXPECT_EQ(button->parentWidget(), &floating);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->pos(), frame.mapTo(&floating, QPoint(frame.width() - 24, 1 - 24)));

    // The window the button was in goes: a new button comes with the next entry.
    floating.layout()->removeWidget(&frame);
    QWidget other;
    frame.setParent(&other);
    QPointer<ReflectedWidgetDiscardButton> old(button);
    {
        // Takes the button with it at the end of the block, as a closing window would. The frame
        // must notice that its button is gone and not use the old pointer.
        QWidget gone;
        button->setParent(&gone);
    }
    EXPECT_TRUE(old.isNull());
    enter(frame);
    ASSERT_NE(frame.discardButton(), nullptr);
    EXPECT_EQ(frame.discardButton()->parentWidget(), &other);
    // Gives the frame back to the fixture's window, as "other" is destroyed before it and would
    // delete the frame along with itself.
    frame.setParent(&shown.window);
}

TEST(ReflectedWidget, AFrameDeletesItsButtonLater)
{
    FrameWindow shown;
    QPointer<ReflectedWidgetDiscardButton> button(shown.frame->discardButton());
    // Deleting a child also takes it off its parent's list, so the window does not delete the
    // frame again. The button is the window's child and outlives the frame for a moment.
    delete shown.frame;
    EXPECT_FALSE(button.isNull());
    // No event loop runs here, so the pending deletion is delivered by asking for this event type
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

} // namespace GuideTest
