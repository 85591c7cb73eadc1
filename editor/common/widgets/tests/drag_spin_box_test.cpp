/*
 * Drives a spin box with synthetic mouse and key events and checks its value, its read-only state
 * and what delayedValueChanged emits. The fixture pairs the box with a line edit that can take the
 * focus away, and replaces the drag clock with a time that move() advances, so drag speeds are
 * exact. Mouse events go straight to the box's inner line edit, and pauses are simulated by firing
 * timers through the shared helpers. The cases outside the fixture cover step rounding,
 * destruction during a drag and style properties.
 */
#include "common/widgets/drag_spin_box.h"

#include "common/widgets/testing/widget_testing.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace WidgetTesting;
using Ple::QDoubleSpinBoxExt;

namespace {

using Clock = std::chrono::steady_clock;

class DragSpinBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        spin = new QDoubleSpinBoxExt(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->setRange(-1000, 1000);
        spin->setDecimals(2);
        spin->setDragClock([this] { return now; });
        window->resize(200, 80);
        window->show();
        QApplication::setActiveWindow(window.get());
        // QAbstractSpinBox keeps its text in a child line edit that covers the text area, so that
        // child is the one to receive the mouse events.
        edit = spin->findChild<QLineEdit*>();
        spy = std::make_unique<QSignalSpy>(spin, &QDoubleSpinBoxExt::delayedValueChanged);
    }

    // sendEvent does no hit testing, so positions may lie outside the line edit, as with the drags
    // that start at y 50. Left is reported as held for every press and move, so a right press
    // arrives as one made during a left drag. A release reports no button held.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, pos, edit->mapToGlobal(pos), button, buttons, modifiers);
        QCoreApplication::sendEvent(edit, &event);
    }
    void press(QPoint pos, Qt::MouseButton button = Qt::LeftButton) { send(QEvent::MouseButtonPress, pos, button); }
    void release(QPoint pos) { send(QEvent::MouseButtonRelease, pos, Qt::LeftButton); }
    // A move after `ms` milliseconds of the drag clock.
    void move(QPoint pos, int ms = 1000, Qt::KeyboardModifiers modifiers = {})
    {
        // The clock advances before the event is sent, so the handler sees ms as the time since
        // the previous move. The default of 1000 ms keeps moves of a few steps too slow to be
        // accelerated.
        now += std::chrono::milliseconds(ms);
        send(QEvent::MouseMove, pos, Qt::NoButton, modifiers);
    }
    QList<double> emitted() const
    {
        QList<double> values;
        for (const QList<QVariant>& args : *spy) {
            values << args.at(0).toDouble();
        }
        return values;
    }

    // Declared before window, so it is destroyed after the spin box, whose drag clock reads it
    // through the captured this.
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
    std::unique_ptr<QWidget> window;
    QDoubleSpinBoxExt* spin = nullptr;
    QLineEdit* other = nullptr;
    QLineEdit* edit = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(DragSpinBoxTest, ClickWithoutDragEditsWithAllTextSelectedAndEscapeRestores)
{
    spin->setValue(5);
    EXPECT_TRUE(spin->isReadOnly());
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    press(QPoint(20, 10));
    // 3 px stays under the 4 px of a vertical step, so the release counts as a click and opens
    // editing.
    move(QPoint(20, 13));
    release(QPoint(20, 13));
    EXPECT_FALSE(spin->isReadOnly());
    EXPECT_EQ(edit->selectedText(), edit->text());

    // All the text is selected, so the typed digit replaces the 5. The value follows the typing at
    // once, but delayedValueChanged stays silent until a commit, and Escape drops the edit without
    // one.
    QTest::keyClicks(spin, "7");
    EXPECT_EQ(spin->value(), 7.0);
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_EQ(spin->value(), 5.0);
    EXPECT_TRUE(spin->isReadOnly());
    EXPECT_TRUE(emitted().isEmpty());
}

TEST_F(DragSpinBoxTest, TabEditsEnterCommitsAndLeavingEndsEditing)
{
    spin->setValue(1);
    // The focus has to be elsewhere first, or setFocus would cause no focus change and the tab
    // reason would never reach the box.
    other->setFocus(Qt::OtherFocusReason);
    spin->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_FALSE(spin->isReadOnly());

    QTest::keyClicks(spin, "12.5");
    QTest::keyClick(spin, Qt::Key_Return);
    // Only the commit is reported, not the values passed through while typing 12.5. Return leaves
    // the box in editing mode.
    EXPECT_EQ(emitted(), QList<double>({12.5}));
    EXPECT_FALSE(spin->isReadOnly());

    // Escape goes back to the value committed last.
    QTest::keyClicks(spin, "3");
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_EQ(spin->value(), 12.5);
    EXPECT_TRUE(spin->isReadOnly());

    other->setFocus(Qt::OtherFocusReason);
    spin->setFocus(Qt::BacktabFocusReason);
    ASSERT_FALSE(spin->isReadOnly());
    QTest::keyClicks(spin, "4");
    // Losing the focus commits the typed 4 as Return would, and also ends editing.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(emitted(), QList<double>({12.5, 4.0}));
    EXPECT_TRUE(spin->isReadOnly());
}

TEST_F(DragSpinBoxTest, VerticalDragStepsSnapToTheStepAndKeepLeftoverPixels)
{
    spin->setValue(0.25);
    press(QPoint(20, 50));
    move(QPoint(20, 46)); // first step: not snapped
    EXPECT_EQ(spin->value(), 1.25);
    // 1.25 plus a step of 1 is 2.25, which snaps to 2.
    move(QPoint(20, 42));
    EXPECT_EQ(spin->value(), 2.0);
    move(QPoint(20, 53)); // 11 px down: two steps, 3 px kept
    EXPECT_EQ(spin->value(), 0.0);
    move(QPoint(20, 54)); // 1 more px completes a step
    EXPECT_EQ(spin->value(), -1.0);
    // The fine step is 0.1, so 4 px up take -1 to -0.9. The next plain step gives 0.1 and snaps to
    // 0.
    move(QPoint(20, 50), 1000, Qt::ControlModifier); // fine step for this move only
    EXPECT_DOUBLE_EQ(spin->value(), -0.9);
    move(QPoint(20, 46));
    EXPECT_DOUBLE_EQ(spin->value(), 0.0);
    move(QPoint(20, 44)); // under 4 px: nothing
    EXPECT_DOUBLE_EQ(spin->value(), 0.0);
    release(QPoint(20, 44));
    // One emission for the whole drag, made by the release; the values in between were not
    // reported, since no timer was fired.
    EXPECT_EQ(emitted(), QList<double>({0.0}));
    EXPECT_TRUE(spin->isReadOnly());
}

TEST_F(DragSpinBoxTest, FastDragsMoveFurtherThanSlowOnes)
{
    spin->setValue(0);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    move(QPoint(20, 38), 1000); // 2 steps slowly
    EXPECT_EQ(spin->value(), 3.0);
    move(QPoint(20, 30), 10); // 2 steps in 10 ms: 200 steps per second, acceleration 2
    // Two steps doubled by the acceleration add 4 to the 3 reached before.
    EXPECT_EQ(spin->value(), 7.0);
    // With these settings the same speed no longer multiplies: 8 px add just 2.
    spin->setDragAcceleration(1.0, 0.0);
    move(QPoint(20, 22), 10);
    EXPECT_EQ(spin->value(), 9.0);
    release(QPoint(20, 22));
}

TEST_F(DragSpinBoxTest, DelayedValueFollowsPausesAndTheEndOfTheDrag)
{
    spin->setValue(0);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    EXPECT_TRUE(emitted().isEmpty());
    // The 700 ms timer stands for a pause in the drag: when it fires, the current value is emitted
    // while the button is still down.
    EXPECT_EQ(fireTimers(spin, 700), 1);
    EXPECT_EQ(emitted(), QList<double>({1.0}));
    // Nothing has changed since the last emission, so another pause adds none.
    fireTimers(spin, 700);
    EXPECT_EQ(emitted().size(), 1);
    move(QPoint(20, 42));
    release(QPoint(20, 42));
    EXPECT_EQ(emitted(), QList<double>({1.0, 2.0}));
    // The release emits the final value itself and leaves no timer behind that could report it
    // again.
    EXPECT_TRUE(timerIntervals(spin).isEmpty());
}

TEST_F(DragSpinBoxTest, RightClickCancelsToTheFirstStepOfAVerticalDrag)
{
    spin->setValue(0.25);
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    // 16 px are four steps: 1.25 becomes 5.25, which snaps to 5.
    move(QPoint(20, 30));
    EXPECT_EQ(spin->value(), 5.0);
    press(QPoint(20, 30), Qt::RightButton);
    // Cancelling goes back to the value after the first step, 1.25, and not to the 0.25 from
    // before the press. It is emitted at once, without waiting for a release.
    EXPECT_EQ(spin->value(), 1.25);
    EXPECT_EQ(emitted(), QList<double>({1.25}));
    EXPECT_TRUE(spin->isReadOnly());
}

TEST_F(DragSpinBoxTest, ProgressEdgeDragsHorizontallyBetweenExactLimits)
{
    spin->setRange(0, 100);
    spin->setValue(50);
    spin->setShowProgress(true);
    const int width = edit->width();
    // The value 50 in a range of 0 to 100 puts the edge of the bar at half the width.
    const int edge = width / 2;
    // The press lands 5 px right of the edge. The drag keeps that offset, which is why the targets
    // below add 5 to the place where the edge should end up.
    press(QPoint(edge + 5, 10));
    move(QPoint(edge + 6, 10)); // under 2 px: nothing yet
    EXPECT_EQ(spin->value(), 50.0);
    move(QPoint(spin->width() - 1 + 5, 10));
    EXPECT_EQ(spin->value(), 100.0);
    // Less the offset of 5, the edge would be at -1, which is held at the minimum.
    move(QPoint(4, 10));
    EXPECT_EQ(spin->value(), 0.0);
    move(QPoint(width / 4 + 5, 10));
    EXPECT_NEAR(spin->value(), 100.0 * (width / 4) / width, 0.01);
    // A pause is 400 ms in a horizontal drag, against 700 ms in a vertical one.
    EXPECT_EQ(fireTimers(spin, 400), 1);
    ASSERT_EQ(emitted().size(), 1);
    press(QPoint(10, 10), Qt::RightButton);
    // Unlike a vertical drag, a cancelled horizontal one returns to the value from before the
    // press.
    EXPECT_EQ(spin->value(), 50.0);
    EXPECT_EQ(emitted().last(), 50.0);

    // Away from the edge a press drags vertically.
    press(QPoint(edge + 20, 50));
    move(QPoint(edge + 20, 46));
    EXPECT_EQ(spin->value(), 51.0);
    release(QPoint(edge + 20, 46));
    spin->setValue(30);
    saveScreenshot(spin, QStringLiteral("drag_spin_box_progress"));
}

TEST_F(DragSpinBoxTest, EmptyRangeHasProgressZero)
{
    spin->setRange(5, 5);
    spin->setShowProgress(true);
    // A range of no width would divide by zero when the value is turned into a progress. Progress
    // counts as 0 here, so the press at x 3 still grabs the edge and the drag leaves the value at
    // 5.
    press(QPoint(3, 10)); // the edge is at 0
    move(QPoint(60, 10));
    EXPECT_EQ(spin->value(), 5.0);
    release(QPoint(60, 10));
    // Painting the bar has to cope with the empty range as well.
    EXPECT_FALSE(spin->grab().isNull());
}

// The settings forms' names: the progress bar shown, and a fine step of 0 taking the step.
TEST_F(DragSpinBoxTest, DecimalsShownAndProgressRangeSetTheBarAndTheDragSteps)
{
    spin->setRange(1, 100);
    spin->setDecimals(0);
    spin->setValue(50);
    spin->setDecimalsShown(true);
    EXPECT_TRUE(spin->showProgress());
    spin->setProgressRange(5, 0);
    // The value 50 puts the edge near the middle, so x 20 is far enough from it for a vertical
    // drag.
    press(QPoint(20, 50));
    move(QPoint(20, 46));
    EXPECT_EQ(spin->value(), 55.0);
    move(QPoint(20, 42), 1000, Qt::ControlModifier);
    EXPECT_EQ(spin->value(), 60.0);
    release(QPoint(20, 42));
    spin->setDecimalsShown(false);
    EXPECT_FALSE(spin->showProgress());
}

// Checks rounding to the nearest multiple of the step: 7.3 / 0.5 is 14.6, which rounds to 15 and
// gives 7.5. The large cases have quotients beyond the integer types or, for 5e300 / 1e-300,
// beyond double itself; the value then comes back as it was, as it does for a step of 0.
TEST(DragSpinBox, StepRoundingSendsHalvesAwayFromZeroWithoutOverflow)
{
    const struct {
        double value, step, expected;
    } cases[] = {
        {-2.5, 1.0, -3.0}, {2.5, 1.0, 3.0}, {2.4, 1.0, 2.0}, {0.0, 1.0, 0.0}, {7.3, 0.5, 7.5},
        {1e12, 0.001, 1e12}, {-3e9, 1.0, -3e9}, {5e300, 1e-300, 5e300}, {1.5, 0.0, 1.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Ple::roundToStep(c.value, c.step), c.expected) << c.value << " / " << c.step;
    }
}

TEST(DragSpinBox, DestroyedWithItsOwnerMidDragEmitsNothing)
{
    ensureTestApp();
    // The owner's slot would run on a half-destroyed owner if the spin box emitted then.
    struct Owner : QWidget {
        // Destroyed before the QWidget base deletes its children, so it is already gone when the
        // spin box's destructor runs.
        QList<double> values;
    };
    auto* owner = new Owner;
    auto* spin = new QDoubleSpinBoxExt(owner);
    QObject::connect(spin, &QDoubleSpinBoxExt::delayedValueChanged, owner, [owner](double v) { owner->values << v; });
    int emissions = 0;
    // Connected without a receiver, so it counts emissions for as long as the spin box exists,
    // whatever happens to the owner's connection.
    QObject::connect(spin, &QDoubleSpinBoxExt::delayedValueChanged, [&emissions] { ++emissions; });
    owner->show();
    auto* edit = spin->findChild<QLineEdit*>();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 50), edit->mapToGlobal(QPointF(10, 50)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 40), edit->mapToGlobal(QPointF(10, 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &move);
    // The first move of a drag makes a single step, even over 10 px. The drag is now under way
    // with a value not yet reported, and no release follows.
    ASSERT_EQ(spin->value(), 1.0);
    delete owner;
    EXPECT_EQ(emissions, 0);
}

TEST(DragSpinBox, ColourPropertiesSignalOnlyChanges)
{
    ensureTestApp();
    QDoubleSpinBoxExt spin;
    QSignalSpy changed(&spin, &QDoubleSpinBoxExt::stylePropertyChanged);
    EXPECT_EQ(spin.progressColor(), QColor(Qt::red));
    spin.setProgressColor(Qt::red);
    spin.setProgressBackColor(Qt::transparent);
    // Both calls set the colour the property already has.
    EXPECT_EQ(changed.count(), 0);
    // Qt style sheets write the :: of a namespace as two dashes. The sheet's properties are
    // applied when the widget is polished, and as this one is never shown, the polish is forced.
    spin.setStyleSheet(QStringLiteral("Ple--QDoubleSpinBoxExt { qproperty-progressColor: #32394b; }"));
    spin.ensurePolished();
    EXPECT_EQ(spin.progressColor(), QColor(0x32, 0x39, 0x4b));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
