// The emitter guide panel's widgets, from the reflected-value frame up: the value editors of
// numbers and of generated blocks, the value kind switcher, the value list editor, the custom
// values section, and the panel that holds the sections.
//
// Sections and their suites:
//   1. Reflected-value frame              ReflectedWidget
//   2. Value editors of numbers           ValueWidgets, ReflectedValueWidgets
//   3. Value editors of generated blocks  BlockWidgets, BlockWidgetsReflected
//   4. Value kind switcher                Switcher, SwitcherReflected
//   5. Value list editor                  MultiValueEditor, MultiValueReflected
//   6. Custom values section              CustomValuesSection, CustomValuesSectionReflected
//   7. Panel                              GuidePanel, GuideFixture

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/sections/custom_values.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_area.h"
#include "common/guide/values/value_color.h"
#include "common/guide/values/value_custom_value.h"
#include "common/guide/values/value_emitter_property.h"
#include "common/guide/values/value_fixed.h"
#include "common/guide/values/value_graphs.h"
#include "common/guide/values/value_point_between_paths.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/guide/values/value_positions.h"
#include "common/guide/values/value_radius.h"
#include "common/guide/values/value_random.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/accessible_walk.h"

#include "guide_fixture.h"
#include "ui_custom_value.h"
#include "ui_custom_values.h"
#include "ui_emitter_guide.h"
#include "ui_multi_value.h"
#include "ui_multi_value_row.h"
#include "ui_multi_value_single.h"
#include "ui_value.h"
#include "ui_value_area.h"
#include "ui_value_circle.h"
#include "ui_value_custom_value.h"
#include "ui_value_emitter_position.h"
#include "ui_value_emitter_property.h"
#include "ui_value_fixed.h"
#include "ui_value_graphs.h"
#include "ui_value_particle_position.h"
#include "ui_value_point_between_paths.h"
#include "ui_value_point_from_path.h"
#include "ui_value_random.h"
#include "ui_value_sphere.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

// ---- Reflected-value frame ----
// The frame of a reflected value: its "overridden" mark, the discard button on its corner while
// the pointer is over it, the button's hide delay and its single discarded() per click.

namespace ReflectedWidgetTests {

using namespace GuideTest;
using Ple::Eg::ReflectedWidget;
using Ple::Eg::ReflectedWidgetDiscardButton;

// Counts the polish calls of the widgets styled with it.
struct CountingStyle : QProxyStyle {
    // Qt calls polish() on a widget when a style takes charge of it, so the counter shows how
    // often the frame has itself restyled. The call to the base keeps the proxied style's own
    // work. The using-declaration below is needed because overriding one overload hides the
    // palette and application overloads of the base.
    void polish(QWidget* widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;
    int polishes = 0;
};

// Delivers an enter event straight to the widget, so no real pointer has to move. sendEvent()
// returns after the widget has handled the event, which lets a test check the effect on its next
// line. The same point serves as local and scene position, and the screen position is derived from
// it.
void enter(QWidget& widget)
{
    const QPointF at(1.0, 1.0);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

// The counterpart of enter(). The event is handled before the call returns, so a hide delay that
// it starts is already running when the test looks for it.
void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// A shown window holding a frame.
struct FrameWindow : TestApp {
    // The base TestApp is constructed before the members, so what it sets up is there before the
    // first QWidget is made; Qt allows no widget without an application object.
    FrameWindow()
        : frame(new ReflectedWidget(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        // The margins leave room around the frame for the discard button, which the window holds
        // and which rises above the frame: it is 24 pixels high and overlaps the frame by one row,
        // so it needs 23 pixels over the frame's top edge.
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(frame);
        frame->setMinimumSize(120, 30);
        window.resize(220, 120);
        window.show();
        // Runs the layout and the show events, so that the frame has its final geometry before a
        // test compares positions with it.
        QApplication::processEvents();
    }

    // The frame shows an overridden value and the pointer enters it.
    void overrideAndEnter()
    {
        // The override is in the record before the frame gets it, and the pointer enters last:
        // entering a frame without an overridden value brings up no button, so another order would
        // test something else.
        refl.setOverride(2.0f);
        frame->setRefl(&refl);
        enter(*frame);
    }

    // Declared before frame, since the initialiser list passes its address to the new frame as
    // parent. As the parent it also owns the frame and deletes it, unless a test has deleted it or
    // moved it elsewhere first.
    QWidget window;
    ReflectedWidget* frame;
    // The source value is 1; overrideAndEnter() lays the override 2 over it. Being a member, the
    // record lives as long as the window that holds the frame pointing at it.
    Plm::Eg::Refl<float> refl{1.0f};
};

// Restyling is measured by the polish count. It goes 1 for the first null record, stays 1 for a
// second null record and for a record without override, since both mean "not overridden", and goes
// to 2 when the override appears. Handing the same overridden record again leaves it at 2.
TEST(ReflectedWidget, OverriddenFollowsTheRecordAndRepolishesOnlyOnAChange)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    CountingStyle style;
    frame.setStyle(&style);
    // setStyle() polishes the widget by itself, so the count starts over here and what follows
    // counts just the repolishing caused by setRefl().
    style.polishes = 0;

    frame.setRefl(nullptr);
    EXPECT_FALSE(frame.property("overridden").toBool());
    EXPECT_EQ(style.polishes, 1); // the property was unset before
    frame.setRefl(nullptr);
    EXPECT_EQ(style.polishes, 1);

    Plm::Eg::Refl<float> refl(1.0f);
    frame.setRefl(&refl);
    EXPECT_FALSE(frame.isOverridden());
    EXPECT_EQ(style.polishes, 1);
    // The override alone does not tell the frame anything in this test; the record is handed over
    // again so that the frame reads its new state.
    refl.setOverride(2.0f);
    frame.setRefl(&refl);
    EXPECT_TRUE(frame.property("overridden").toBool());
    EXPECT_EQ(style.polishes, 2);
    frame.setRefl(&refl);
    EXPECT_EQ(style.polishes, 2);
    frame.setRefl(nullptr);
    EXPECT_FALSE(frame.isOverridden());
}

// The button is a child of the window, not of the frame, because a child is clipped to its
// parent's rectangle and this button lies mostly above the frame. Its position therefore has to be
// mapped from the frame to the window.
TEST(ReflectedWidget, EnteringAnOverriddenFrameShowsTheButtonOnItsUpperRightCorner)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    ReflectedWidgetDiscardButton* button = frame.discardButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), &shown.window);
    EXPECT_EQ(button->size(), QSize(24, 24));
    EXPECT_EQ(button->toolTip(), "Discard changes in reflection");
    EXPECT_FALSE(button->icon().isNull());

    enter(frame);
    EXPECT_FALSE(button->isVisible());

    shown.overrideAndEnter();
    ASSERT_TRUE(button->isVisible());
    // Worked example: for a frame 140 pixels wide the button stands at x = 140 - 24 = 116 and y =
    // 1 - 24 = -23 in the frame's coordinates. It covers the rows -23 to 0, so it shares row 0
    // with the frame and the pointer can cross from one to the other without a gap.
    EXPECT_EQ(button->pos(), frame.mapTo(&shown.window, QPoint(frame.width() - 24, 1 - 24)));
    // Its bottom row lies on the frame's top row.
    EXPECT_EQ(button->geometry().bottom(), frame.geometry().top());
    EXPECT_EQ(button->geometry().right(), frame.geometry().right());
}

// The delay is not waited for: the helpers read the intervals of the button's running timers and
// fire them by hand, so the result does not depend on the clock. The number returned by
// fireTimers() shows that exactly one timer was pending.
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
    // The timer fires while the pointer counts as being over the button: the button stays, and the
    // delay is over rather than restarted. From here on it takes a new leave event, sent to the
    // button itself, to hide it.
    EXPECT_EQ(WidgetTesting::fireTimers(button, 200), 1);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isHideTimerActive());

    // It leaves the button too.
    button->setAttribute(Qt::WA_UnderMouse, false);
    leave(*button);
    EXPECT_EQ(WidgetTesting::fireTimers(button, 200), 1);
    EXPECT_FALSE(button->isVisible());
    // No timer may remain after the button has hidden, or it would fire again later on a button
    // that a new entry has just brought up.
    EXPECT_TRUE(WidgetTesting::timerIntervals(button).isEmpty());

    // Entering the frame again stops a running delay.
    enter(frame);
    // The leave between the two entries starts the delay. If the second entry did not stop it, the
    // button would vanish 200 ms later under a pointer resting on the frame.
    leave(frame);
    enter(frame);
    EXPECT_FALSE(button->isHideTimerActive());
    EXPECT_TRUE(button->isVisible());
}

// No enter event is sent here: the pointer is already over the frame when the override arises, so
// the frame must notice that by itself. repaint() paints before it returns, so no event loop is
// needed before the check.
TEST(ReflectedWidget, AnOverrideArisingUnderTheRestingPointerBringsTheButtonUp)
{
    FrameWindow shown;
    ReflectedWidget& frame = *shown.frame;
    frame.setAttribute(Qt::WA_UnderMouse, true);
    frame.repaint();
    EXPECT_FALSE(frame.discardButton()->isVisible());
    Plm::Eg::Refl<float> refl(1.0f);
    refl.setOverride(2.0f);
    frame.setRefl(&refl);
    frame.repaint();
    EXPECT_TRUE(frame.discardButton()->isVisible());
}

// One click has to give exactly one discarded(), because the value editors answer that signal with
// a commit and an update; a second emission would make a second undo step out of one action. The
// button hides with the click, so it cannot be pressed twice.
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

// A frame without parent is its own window, so there is no other widget to hold the button. As a
// child the button is then deleted together with the frame, which here lives on the stack.
TEST(ReflectedWidget, WithoutParentTheButtonIsTheFramesOwnChild)
{
    TestApp app;
    ReflectedWidget frame(nullptr);
    EXPECT_EQ(frame.discardButton()->parentWidget(), &frame);
}

// The button belongs to a window, and the frame may move to another one or outlive the one holding
// the button. Both cases are played through: first the frame is moved into a second window, then
// the button's parent is destroyed while the frame lives on.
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
    // addWidget() gives the frame the new window as parent. The button is not moved by the test;
    // it is expected in the new window once the pointer enters the frame again.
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
    // A QPointer turns null when its object is destroyed, so it can tell that the button went
    // without touching the freed memory.
    QPointer<ReflectedWidgetDiscardButton> old(button);
    {
        // Stands for a window that is closed for good: leaving the scope destroys it together with
        // its child, the button. The frame must not use its old pointer afterwards, and the next
        // entry has to make a button in the frame's current window.
        QWidget gone;
        button->setParent(&gone);
    }
    EXPECT_TRUE(old.isNull());
    enter(frame);
    ASSERT_NE(frame.discardButton(), nullptr);
    EXPECT_EQ(frame.discardButton()->parentWidget(), &other);
    // Gives the frame back to the window that FrameWindow expects to own it. Left with the local
    // window, the frame would be deleted with that one at the end of the test.
    frame.setParent(&shown.window);
}

// Deleting the frame only schedules the deletion of its button, so the button is still alive
// directly afterwards. Code that runs inside the button's own click can thus return to a living
// object even if the frame went meanwhile.
TEST(ReflectedWidget, AFrameDeletesItsButtonLater)
{
    FrameWindow shown;
    QPointer<ReflectedWidgetDiscardButton> button(shown.frame->discardButton());
    delete shown.frame;
    EXPECT_FALSE(button.isNull());
    // Carries out the pending deferred deletions at once. Without this call the button would stay
    // until control got back to an event loop, which the test does not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

} // namespace ReflectedWidgetTests

// ---- Value editors of numbers ----
// The value editors of numbers: fixed, colour (swatch and dialog), random, emitter property; and
// what every value editor does without a model or with a kind object of another class.

namespace ValueWidgetsTests {

using namespace GuideTest;
using Plm::Eg::Value;
using Plm::Eg::ValueKind;

class ValueWidgets : public GuideFixture {
protected:
    // Brings the value to the given kind and returns its kind object. setKind() is skipped when
    // the kind is already right, so the expectation on its result covers a real change only. Fetch
    // the pointer again after a later kind change, as the value then has another kind object.
    Value::ValuesBase* kindOf(Value& value, ValueKind kind)
    {
        if (value.kind() != kind) {
            EXPECT_TRUE(value.setKind(kind));
        }
        return value.kindObject();
    }
    // Each editor gets a container of its own, so several can live side by side in one test
    // without sharing a form's parent. The extra arguments, such as the limits, are passed on
    // after the three that the editors have in common.
    template <typename W, typename... Extra>
    std::unique_ptr<W> make(Value::ValuesBase* object, Extra... extra)
    {
        return std::make_unique<W>(panel.get(), addContainer(), object, extra...);
    }
    // A click of the button: its press and its release.
    void press(QWidget& widget, Qt::MouseButton button)
    {
        // The position (5, 5) lies inside the 20 by 20 pixel swatch that the tests press. On a
        // press the pressed button is also in the set of buttons held down; on the release below
        // that set is empty, as Qt reports it for a real mouse.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), button,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &up);
    }
    // Reads the indices 0 to 2, so it may be used on a value of three components such as the
    // colour, not on the one-component opacity.
    static std::array<float, 3> components(const Value::FixedBase& fixed)
    {
        return {fixed.value(0), fixed.value(1), fixed.value(2)};
    }
};

// A panel over the guide of an emitter that reflects another.
class ReflectedValueWidgets : public testing::Test, private TestApp {
protected:
    ReflectedValueWidgets()
    {
        // The panel shows the reflecting emitter's guide, and an update refreshes the panel. The
        // editors under test are made outside the panel's sections, so a test still calls their
        // updateFromModel() itself.
        panel.setGuide(&reflected.guide());
        host->onUpdate = [this] { panel.refreshFromModel(); };
    }
    // The list in the emitter that is reflected. A change made here, such as another kind, shows
    // in opacity() after reflected.sync(); an override made through opacity() stays in the
    // reflection.
    Plm::Eg::MultiValue& sourceOpacity() const { return *reflected.source.guide->transparency()->value(); }
    Plm::Eg::MultiValue& opacity() const { return *reflected.guide().transparency()->value(); }

    // Declared before the panel and hence destroyed after it, because the panel is given a pointer
    // to this emitter's guide.
    GuideTesting::ReflectingEmitter reflected;
    std::shared_ptr<GuideTesting::RecordingHost> host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel{nullptr, host};
    QWidget container;
};

// Two rules shared by the editors are checked on one table: a null model is taken quietly and
// turns the controls into ones that edit nothing, while a kind object of another class is refused
// with std::bad_cast, by setModel() and by the constructor alike.
TEST_F(ValueWidgets, EveryEditorStoresANullModelWithoutRefreshAndRefusesAnotherClass)
{
    using Make = std::function<std::unique_ptr<Ple::Eg::ValueBase>(Ple::EmitterGuide*, QWidget*, Value::ValuesBase*)>;
    struct Case {
        const char* name;
        Plm::Eg::MultiValue& list;
        ValueKind kind;
        Make make;
    };
    // The factories in the table capture these limits by reference, so they are declared before
    // the table and outlive it.
    const Ple::Eg::ValueLimits limits;
    // The kinds that give points in space are tried on the colour, since a one-component value
    // such as the opacity is not offered them. The kinds for numbers use the opacity, apart from
    // the colour editor, which needs the three components.
    const Case cases[] = {
        {"fixed", opacity(), ValueKind::Fixed,
         [&](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueFixed>(p, c, o, limits); }},
        {"colour", colour(), ValueKind::Fixed,
         [&](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueColor>(p, c, o, limits); }},
        {"random", opacity(), ValueKind::Random,
         [&](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueRandom>(p, c, o, limits); }},
        {"graphs", opacity(), ValueKind::OverEmitterTime,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueGraphs>(p, c, o); }},
        {"emitter property", opacity(), ValueKind::EmitterProperty,
         [&](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueEmitterProperty>(p, c, o, limits); }},
        {"area", colour(), ValueKind::Area,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueArea>(p, c, o); }},
        {"point from path", colour(), ValueKind::PointFromPath,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValuePointFromPath>(p, c, o); }},
        {"point between paths", colour(), ValueKind::PointBetweenPaths,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValuePointBetweenPaths>(p, c, o); }},
        {"sphere", colour(), ValueKind::Sphere,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueSphere>(p, c, o); }},
        {"circle", colour(), ValueKind::Circle,
         [](auto p, auto c, auto o) { return std::make_unique<Ple::Eg::ValueCircle>(p, c, o); }},
    };
    // A kind object of a class none of them but the random editor takes, and one for that one.
    Value& other = startPosition().valueAt(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value& value = c.list.valueAt(0);
        std::unique_ptr<Ple::Eg::ValueBase> widget = c.make(panel.get(), addContainer(), kindOf(value, c.kind));
        EXPECT_NO_THROW(widget->setModel(nullptr));
        EXPECT_NO_THROW(widget->updateFromModel());
        // Its controls now edit nothing.
        for (auto* spin : widget->findChildren<Ple::QDoubleSpinBoxExt*>()) {
            // The signal is emitted directly, so the spin box's own delay plays no part. The
            // handlers run with a null model here and must neither dereference it nor commit.
            // Editors without spin boxes simply have nothing to loop over.
            Q_EMIT spin->delayedValueChanged(spin->value() + 1.0);
        }
        EXPECT_TRUE(host->log.empty());
        // The object of the wrong class comes from the start position, so the value under test
        // keeps its own kind. Random serves against the other editors; the random editor itself
        // would accept it, so that one gets a fixed value instead.
        Value::ValuesBase* wrong = kindOf(other, c.kind == ValueKind::Random ? ValueKind::Fixed : ValueKind::Random);
        EXPECT_THROW(widget->setModel(wrong), std::bad_cast);
        EXPECT_THROW(c.make(panel.get(), addContainer(), wrong), std::bad_cast);
        // Several cases share the same list element. Putting it back to the fixed kind lets the
        // next case start from the same state.
        kindOf(value, ValueKind::Fixed);
    }
}

// The spin boxes are judged by three things: how many are visible for the number of components,
// what the limits do to them, and that a commit follows an edit only when the value really
// differs. A refresh goes the other way, from the model to the boxes, and must stay silent.
TEST_F(ValueWidgets, AFixedValueShowsOneSpinBoxPerComponentAndCommitsOnlyAChange)
{
    Value& value = opacity().valueAt(0);
    auto widget = make<Ple::Eg::ValueFixed>(value.kindObject(), Ple::Eg::ValueLimits().setMinimum(0).setMaximum(10));
    const Ui_EmitterGuide_ValueFixed& form = widget->form();
    settle();
    EXPECT_TRUE(form.fixed0->isVisible());
    EXPECT_FALSE(form.fixed1->isVisible());
    EXPECT_FALSE(form.fixed2->isVisible());
    EXPECT_EQ(form.fixed0->maximum(), 10.0);
    EXPECT_TRUE(form.fixed0->showProgress());
    // A set locale keeps the decimal point and the digit grouping the same on each system, so the
    // text a user types is read alike everywhere.
    EXPECT_EQ(form.fixed0->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    // Without keyboard tracking Qt does not report a value for each key typed, so a half-typed
    // number is not stored as an intermediate value.
    EXPECT_FALSE(form.fixed0->keyboardTracking());
    EXPECT_EQ(form.fixed0->stepType(), QAbstractSpinBox::AdaptiveDecimalStepType);
    EXPECT_EQ(form.fixed0->value(), fixedOf(value).value(0));

    edit(form.fixed0, 0.25);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FLOAT_EQ(fixedOf(value).value(0), 0.25f);
    host->clearLog();
    // The value is 0.25 already, so neither a commit nor an update may follow; otherwise an edit
    // that changes nothing would leave an undo step behind.
    edit(form.fixed0, 0.25);
    EXPECT_TRUE(host->log.empty());

    // A refresh writes the spin boxes and nothing back.
    ASSERT_TRUE(fixedOf(value).setValue(0, 0.75f));
    widget->updateFromModel();
    EXPECT_EQ(form.fixed0->value(), 0.75);
    EXPECT_TRUE(host->log.empty());

    // Three components show three boxes; a refresh leaves a value without override as it is.
    Value& three = colour().valueAt(0);
    // Starts from a value without override. If the refresh below wrote the shown numbers back into
    // the model, an override would appear although the user changed nothing.
    fixedOf(three).resetOverrides();
    auto shown = make<Ple::Eg::ValueFixed>(three.kindObject(), Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(shown->form().fixed1->isVisible());
    EXPECT_TRUE(shown->form().fixed2->isVisible());
    shown->updateFromModel();
    EXPECT_FALSE(fixedOf(three).valuesRefl().hasOverride());
    edit(shown->form().fixed2, 0.5);
    EXPECT_FLOAT_EQ(fixedOf(three).value(2), 0.5f);
}

// What the user types in a field is theirs until Return or Escape: a refresh meanwhile (any
// window's update brings the guide up to date) leaves it, a value changed elsewhere is shown.
TEST_F(ValueWidgets, ARefreshWhileTheUserTypesKeepsTheTypingUnlessTheValueChangedElsewhere)
{
    Value& value = opacity().valueAt(0);
    fixedOf(value).setValue(0, 0.5f);
    auto widget = make<Ple::Eg::ValueFixed>(value.kindObject(), Ple::Eg::ValueLimits().setMinimum(0).setMaximum(10));
    Ple::QDoubleSpinBoxExt* field = widget->form().fixed0;
    settle();
    // The shortcut reason makes Qt select the text of the field on focus, so the typed digit
    // replaces the old number instead of being inserted into it. The assertion after the typing
    // checks that this holds.
    field->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(field, QStringLiteral("3"));
    ASSERT_EQ(field->text(), QStringLiteral("3"));
    widget->updateFromModel();
    EXPECT_EQ(field->text(), QStringLiteral("3")) << "a refresh threw the typing away";
    EXPECT_TRUE(host->log.empty());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(fixedOf(value).value(0), 3.0f) << "Return keeps what was typed";

    // Typing over a value changed elsewhere (an undo, another window): the refresh shows it.
    QTest::keyClicks(field, QStringLiteral("4"));
    ASSERT_TRUE(fixedOf(value).setValue(0, 0.75f));
    widget->updateFromModel();
    EXPECT_EQ(field->value(), 0.75);
    // The expected text comes from the field's own formatting, so the test does not depend on how
    // many decimals the field shows. Comparing the text as well as the value proves that the typed
    // 4 is gone from the field.
    EXPECT_EQ(field->text(), field->textFromValue(0.75));
}

// Each component has a lower and an upper bound in one row. With one component the second and
// third rows and the axis letter are hidden, as a letter means nothing there; with three
// components the rows appear with their letters.
TEST_F(ValueWidgets, ARandomValueShowsAPairPerComponentAndCommitsOnlyAChange)
{
    auto* random = dynamic_cast<Value::Random*>(kindOf(opacity().valueAt(0), ValueKind::Random));
    auto widget = make<Ple::Eg::ValueRandom>(random, Ple::Eg::ValueLimits().setDecimals(3));
    const Ui_EmitterGuide_ValueRandom& form = widget->form();
    settle();
    EXPECT_EQ(form.groupBox->title(), "Random");
    EXPECT_FALSE(form.labelX->isVisible());
    EXPECT_FALSE(form.random1Parent->isVisible());
    EXPECT_FALSE(form.random2Parent->isVisible());
    EXPECT_EQ(form.randomMin0->value(), random->minValue(0));
    EXPECT_EQ(form.randomMax0->value(), random->maxValue(0));
    EXPECT_EQ(form.randomMax0->decimals(), 3);

    edit(form.randomMin0, 0.125);
    edit(form.randomMax0, 2.5);
    // The bounds are stored one at a time: two edits give two pairs of commit and update. Setting
    // the same upper bound again and refreshing, further down, add nothing to the log.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update", "commit", "update"}));
    EXPECT_FLOAT_EQ(random->minValue(0), 0.125f);
    EXPECT_FLOAT_EQ(random->maxValue(0), 2.5f);
    host->clearLog();
    edit(form.randomMax0, 2.5);
    widget->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    auto* three = dynamic_cast<Value::Random*>(kindOf(colour().valueAt(0), ValueKind::Random));
    auto lettered = make<Ple::Eg::ValueRandom>(three, Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(lettered->form().labelX->isVisible());
    EXPECT_EQ(lettered->form().label_4->text(), "Y");
    EXPECT_TRUE(lettered->form().random2Parent->isVisible());
    edit(lettered->form().randomMax2, 0.5);
    EXPECT_FLOAT_EQ(three->maxValue(2), 0.5f);
}

TEST_F(ValueWidgets, TheSwatchShowsTheComponentsClampedAsAColour)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    fixed.setValue(0, 0.5f);
    fixed.setValue(1, 1.2f);
    fixed.setValue(2, -0.3f);
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    EXPECT_EQ(widget->swatch().colour(), QColor(127, 255, 0));
    EXPECT_EQ(widget->swatch().size(), QSize(20, 20));
    EXPECT_EQ(widget->swatch().cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(widget->form().horizontalLayout_9->indexOf(&widget->swatch()), 3);

    // Values that are not finite need a defined colour too, because converting them to an integer
    // directly is undefined in C++. NaN shows as 0 and infinity as 255; the third component is
    // still -0.3 and shows as 0, which makes pure green.
    fixed.setValue(0, std::numeric_limits<float>::quiet_NaN());
    fixed.setValue(1, std::numeric_limits<float>::infinity());
    widget->updateFromModel();
    EXPECT_EQ(widget->swatch().colour(), QColor(0, 255, 0));

    // A spin box edit repaints the swatch with it.
    edit(widget->form().fixed2, 1.0);
    EXPECT_EQ(widget->swatch().colour().blue(), 255);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
}

// A preview writes the colour and sends an update but no commit, so trying out colours leaves no
// undo steps; OK adds the one commit. The log for the whole session is update for the preview,
// then commit and update for the choice.
TEST_F(ValueWidgets, TheColourDialogPreviewsAfterQuietAndCommitsTheChosenColourOnce)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    const QColor initial = widget->swatch().colour();

    press(widget->swatch(), Qt::RightButton);
    EXPECT_EQ(modal.dialogs, 0);

    // The script runs in the place of the user while the dialog is open, and its return value
    // becomes the dialog's result. So the checks of the half-way state, after a preview and before
    // OK, have to stand inside it.
    modal.dialog = [&](QDialog& shown) {
        auto& dialog = dynamic_cast<QColorDialog&>(shown);
        EXPECT_TRUE(dialog.testOption(QColorDialog::ShowAlphaChannel));
        EXPECT_TRUE(dialog.testOption(QColorDialog::DontUseNativeDialog));
        EXPECT_FALSE(dialog.testOption(QColorDialog::NoButtons));
        EXPECT_TRUE(dialog.isModal());
        // Compares with rgb(), which leaves the alpha channel out: the dialog offers alpha, but
        // the value has just three components to open it with.
        EXPECT_EQ(dialog.currentColor().rgb(), initial.rgb());
        auto* timer = dialog.findChild<QTimer*>("previewTimer");
        // An expectation is used rather than an assertion, because Google Test's ASSERT macros
        // return without a value and this lambda has to return an int.
        EXPECT_NE(timer, nullptr);
        dialog.setCurrentColor(QColor(255, 0, 0));
        dialog.setCurrentColor(QColor(0, 0, 255));
        // One pending preview, restarted by each change.
        EXPECT_EQ(WidgetTesting::timerIntervals(timer), QList<int>{300});
        EXPECT_EQ(WidgetTesting::fireTimers(timer, 300), 1);
        // The model already holds the previewed blue here: red was replaced before the 300 ms were
        // over and never reached it. The log shows an update without a commit.
        EXPECT_EQ(components(fixed), (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(widget->swatch().colour(), QColor(0, 0, 255));
        EXPECT_EQ(host->log, (std::vector<std::string>{"update"}));
        // The last change is not previewed before OK.
        dialog.setCurrentColor(QColor(0, 255, 0));
        return int(QDialog::Accepted);
    };
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(modal.dialogs, 1);
    EXPECT_EQ(components(fixed), (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(host->log, (std::vector<std::string>{"update", "commit", "update"}));
    EXPECT_EQ(widget->swatch().colour(), QColor(0, 255, 0));
}

// Four ways to leave the dialog without a new colour. A preview has changed the model in three of
// them, so the old state must be brought back, including whether there was an override at all:
// writing the old numbers back as an override would not be the same.
TEST_F(ValueWidgets, CancelOrAnUnchangedColourLeavesTheValueAsItWasWithoutCommit)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    fixed.resetOverrides();
    const std::array<float, 3> before = components(fixed);
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    // Builds a script that previews one colour, optionally moves on to a last colour, and closes
    // with the given result. An invalid last colour means that the preview was the last change.
    // Result and colour are captured by copy, as the script runs after this call has returned.
    auto previewThen = [&](int result, const QColor& last) {
        return [&, result, last](QDialog& shown) {
            auto& dialog = dynamic_cast<QColorDialog&>(shown);
            dialog.setCurrentColor(QColor(10, 20, 30));
            WidgetTesting::fireTimers(dialog.findChild<QTimer*>("previewTimer"), 300);
            if (last.isValid()) {
                dialog.setCurrentColor(last);
            }
            return result;
        };
    };

    // Cancel after a preview: no override is left where there was none.
    modal.dialog = previewThen(QDialog::Rejected, QColor());
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(components(fixed), before);
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
    EXPECT_EQ(host->count("commit"), 0);
    EXPECT_EQ(widget->swatch().colour(), Ple::Eg::ColorSwatch::colourOf(fixed));

    // OK on the colour it opened with: the same.
    host->clearLog();
    // The dialog ends on the colour it opened with. That counts as unchanged although OK was
    // pressed, so the preview has to be undone and no commit may follow.
    modal.dialog = previewThen(QDialog::Accepted, widget->swatch().colour());
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(components(fixed), before);
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
    EXPECT_EQ(host->count("commit"), 0);

    // OK without touching anything: nothing at all.
    host->clearLog();
    // No colour change means no preview timer and nothing to undo, so the host hears nothing, not
    // even an update.
    modal.dialog = [](QDialog&) { return int(QDialog::Accepted); };
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_TRUE(host->log.empty());

    // Cancel where an override was: its values come back exactly.
    fixed.setValue(0, 0.2f);
    fixed.setValue(1, 0.4f);
    fixed.setValue(2, 0.6f);
    widget->updateFromModel();
    // The same cancelled preview, now over an existing override: the three numbers must return
    // exactly, and the value must still count as overridden.
    modal.dialog = previewThen(QDialog::Rejected, QColor());
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(components(fixed), (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
    EXPECT_TRUE(fixed.valuesRefl().hasOverride());
    EXPECT_EQ(host->count("commit"), 0);
}

// The name is sent when editing ends, the numbers by their spin boxes. Ending the editing of an
// unchanged name commits nothing, so passing through the field with the keyboard leaves no undo
// step.
TEST_F(ValueWidgets, AnEmitterPropertyShowsItsComponentsAndSendsTheNameWhenEditingEnds)
{
    auto* property = dynamic_cast<Value::EmitterProperty*>(kindOf(opacity().valueAt(0), ValueKind::EmitterProperty));
    auto widget = make<Ple::Eg::ValueEmitterProperty>(property, Ple::Eg::ValueLimits());
    const Ui_EmitterGuide_ValueEmitterProperty& form = widget->form();
    settle();
    EXPECT_EQ(form.label_10->text(), "Emitter property");
    EXPECT_EQ(form.emitterPropertyName->text(), QString::fromStdString(property->name()));
    EXPECT_FALSE(form.emitterPropertyValue1->isVisible());
    EXPECT_FALSE(form.emitterPropertyValue2->isVisible());

    Q_EMIT form.emitterPropertyName->editingFinished();
    EXPECT_TRUE(host->log.empty());
    // Setting the text alone does not reach the model, as the next line checks: the name is taken
    // over with editingFinished(), and half-typed names are not stored.
    form.emitterPropertyName->setText("Speed");
    EXPECT_EQ(property->name(), Value::EmitterProperty::DefaultName);
    Q_EMIT form.emitterPropertyName->editingFinished();
    EXPECT_EQ(property->name(), "Speed");
    edit(form.emitterPropertyValue0, 3.0);
    EXPECT_EQ(property->component(0), 3.0f);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update", "commit", "update"}));
    host->clearLog();
    widget->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    // Two and three components, left to right.
    opacity().setExpressionEnabled(true);
    // The opacity's own value has one component and the colour has three. A second list element
    // with two components supplies the case in between.
    opacity().addElement(2);
    auto* two = dynamic_cast<Value::EmitterProperty*>(kindOf(opacity().valueAt(1), ValueKind::EmitterProperty));
    auto pair = make<Ple::Eg::ValueEmitterProperty>(two, Ple::Eg::ValueLimits());
    auto* three = dynamic_cast<Value::EmitterProperty*>(kindOf(colour().valueAt(0), ValueKind::EmitterProperty));
    auto triple = make<Ple::Eg::ValueEmitterProperty>(three, Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(pair->form().emitterPropertyValue1->isVisible());
    EXPECT_FALSE(pair->form().emitterPropertyValue2->isVisible());
    EXPECT_TRUE(triple->form().emitterPropertyValue2->isVisible());
    edit(triple->form().emitterPropertyValue2, 7.0);
    EXPECT_EQ(three->component(2), 7.0f);
}

// The number of frames follows how the value stores its overrides: the fixed value has one record
// for its components together, the random value one for each bound. The discarded() signals are
// emitted by hand, so the hover button is not needed here.
TEST_F(ReflectedValueWidgets, OverriddenNumbersAreMarkedPerFrameAndDiscardedWithOneCommit)
{
    // Fixed: one frame for all components.
    auto fixed = std::make_unique<Ple::Eg::ValueFixed>(&panel, &container, opacity().valueAt(0).kindObject(),
                                                       Ple::Eg::ValueLimits());
    EXPECT_FALSE(fixed->form().fixedGroup->isOverridden());
    edit(fixed->form().fixed0, 4.0);
    fixed->updateFromModel();
    EXPECT_TRUE(fixed->form().fixedGroup->isOverridden());
    host->clearLog();
    Q_EMIT fixed->form().fixedGroup->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    fixed->updateFromModel();
    EXPECT_FALSE(fixed->form().fixedGroup->isOverridden());
    EXPECT_EQ(dynamic_cast<Value::FixedBase&>(*opacity().valueAt(0).kindObject()).value(0),
              dynamic_cast<Value::FixedBase&>(*sourceOpacity().valueAt(0).kindObject()).value(0));
    // The editor goes before the kind does: the sync below gives the value another kind object,
    // and an editor still bound to the old one must not be used any more.
    fixed.reset();

    // Random: a frame and a discard per bound.
    ASSERT_TRUE(sourceOpacity().valueAt(0).setKind(ValueKind::Random));
    reflected.sync();
    auto* random = dynamic_cast<Value::Random*>(opacity().valueAt(0).kindObject());
    ASSERT_NE(random, nullptr);
    QWidget boundsContainer;
    auto bounds = std::make_unique<Ple::Eg::ValueRandom>(&panel, &boundsContainer, random, Ple::Eg::ValueLimits());
    ASSERT_TRUE(random->setMin(0, -1.0f));
    ASSERT_TRUE(random->setMax(0, 9.0f));
    bounds->updateFromModel();
    EXPECT_TRUE(bounds->form().randomMin0Refl->isOverridden());
    EXPECT_TRUE(bounds->form().randomMax0Refl->isOverridden());
    host->clearLog();
    // Just the lower bound is discarded. The upper one keeps its override of 9, which shows that
    // the two records are independent of each other.
    Q_EMIT bounds->form().randomMin0Refl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    bounds->updateFromModel();
    EXPECT_FALSE(bounds->form().randomMin0Refl->isOverridden());
    EXPECT_TRUE(bounds->form().randomMax0Refl->isOverridden());
    EXPECT_FLOAT_EQ(random->maxValue(0), 9.0f);
}

// Name and value have separate records. Both are overridden, then the value's is discarded: the
// number returns to the source's while the name stays "Local". The overrides are set on the model
// directly, so the one commit counted at the end is the discard's.
TEST_F(ReflectedValueWidgets, AnEmitterPropertysValueOverrideIsMarkedAndDiscardedApartFromItsName)
{
    ASSERT_TRUE(sourceOpacity().valueAt(0).setKind(ValueKind::EmitterProperty));
    reflected.sync();
    auto* property = dynamic_cast<Value::EmitterProperty*>(opacity().valueAt(0).kindObject());
    ASSERT_NE(property, nullptr);
    auto widget = std::make_unique<Ple::Eg::ValueEmitterProperty>(&panel, &container, property, Ple::Eg::ValueLimits());
    const float source = property->component(0);
    ASSERT_TRUE(property->setName("Local"));
    ASSERT_TRUE(property->setComponent(0, source + 2.0f));
    widget->updateFromModel();
    EXPECT_TRUE(widget->form().emitterPropertyValueRefl->isOverridden());
    EXPECT_TRUE(widget->form().emitterPropertyNameRefl->isOverridden());
    Q_EMIT widget->form().emitterPropertyValueRefl->discarded();
    widget->updateFromModel();
    EXPECT_FALSE(widget->form().emitterPropertyValueRefl->isOverridden());
    EXPECT_EQ(property->component(0), source);
    EXPECT_EQ(property->name(), "Local");
    EXPECT_EQ(host->count("commit"), 1);
}

} // namespace ValueWidgetsTests

// ---- Value editors of generated blocks ----
// The value editors of kinds that generate blocks edited elsewhere (curves, area, paths): their
// edit buttons, the "editing" mark, the reflected frames; the nested editors of the curve shift,
// the path distribution and the sphere and circle radius; the custom value and position labels.

namespace ValueBlockWidgetsTests {

using namespace GuideTest;
using Plm::Eg::Value;
using Plm::Eg::ValueKind;

class BlockWidgets : public GuideFixture {
protected:
    // Like the helper of the number editors, but it returns the kind object as its own class. The
    // cast to a reference throws when the class does not fit, so a wrong pair of type and kind
    // ends the test here instead of handing on a null pointer.
    template <typename T>
    T& kindOf(Value& value, ValueKind kind)
    {
        if (value.kind() != kind) {
            EXPECT_TRUE(value.setKind(kind));
        }
        return dynamic_cast<T&>(*value.kindObject());
    }
    template <typename W>
    std::unique_ptr<W> make(Value::ValuesBase& object)
    {
        return std::make_unique<W>(panel.get(), addContainer(), &object);
    }
    bool editing(const QWidget* button) const { return button->property("editing").toBool(); }
    // The properties panel reports the block, then the panel refreshes the editor.
    void edited(const boost::optional<boost::uuids::uuid>& id, Ple::Eg::ValueBase& widget)
    {
        // The panel is told first and the editor refreshes second, because the editor compares its
        // block with what the panel holds at that moment. Without the refresh the button would
        // keep its old mark. An empty id stands for no block being edited.
        panel->onBlockIsBeingEdited(id);
        widget.updateFromModel();
    }
};

// Makes a painted area whose pixels share one value: square(4, 255) has 4 times 4, that is 16
// pixels of 255.
Plm::Area square(uint32_t side, uint8_t value)
{
    const std::vector<uint8_t> pixels(side * side, value);
    return Plm::Area(0, 0, side, side, pixels.data());
}

// The button selects the block in the scheme and changes nothing in the model, so no commit may
// appear. The first click finds the block missing from the scheme and does nothing. Two clicks
// afterwards still leave one selected block, since each selection begins with a clear.
TEST_F(BlockWidgets, TheAreaButtonSelectsTheAreaBlockOnlyWhenTheSchemeHoldsItAndIsMarkedWhileEdited)
{
    auto& area = kindOf<Plm::Eg::Area>(colour().valueAt(0), ValueKind::Area);
    auto widget = make<Ple::Eg::ValueArea>(area);
    const Ui_EmitterGuide_ValueArea& form = widget->form();
    EXPECT_EQ(form.editButton->text(), "Painted Area");

    form.editButton->click();
    EXPECT_TRUE(host->log.empty());
    host->editable.insert(area.areaBlockId());
    form.editButton->click();
    form.editButton->click();
    EXPECT_EQ(host->log,
              (std::vector<std::string>{"clear", "add", "apply", "update", "clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{area.areaBlockId()});
    EXPECT_EQ(host->count("commit"), 0);

    edited(area.areaBlockId(), *widget);
    EXPECT_TRUE(editing(form.editButton));
    // A random id stands for some other block. The mark has to go as soon as a block different
    // from the editor's own is reported.
    edited(Plm::randomUuid(), *widget);
    EXPECT_FALSE(editing(form.editButton));
}

// The distribution along the path is an ordinary value list, shown by a nested list editor inside
// the group box. The test checks that this editor gets the limits of a position along the path, 0
// to 1 with three decimals, and survives a change of the point.
TEST_F(BlockWidgets, APointFromPathEditsItsDistributionInPlaceWithItsLimits)
{
    auto& point = kindOf<Plm::Eg::PointFromPath>(colour().valueAt(0), ValueKind::PointFromPath);
    auto widget = make<Ple::Eg::ValuePointFromPath>(point);
    const Ui_EmitterGuide_ValuePointFromPath& form = widget->form();
    EXPECT_EQ(form.buttonEditPath->text(), "Point from path");
    EXPECT_EQ(form.distribGroup->title(), "Distribution");
    Ple::Eg::MultiValue& distribution = widget->distribution();
    EXPECT_EQ(distribution.model(), point.parameter());
    EXPECT_EQ(distribution.container(), form.distribGroup);
    // The default distribution is random from 0 to 1.
    auto* min = form.distribGroup->findChild<Ple::QDoubleSpinBoxExt*>("randomMin0");
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(min->minimum(), 0.0);
    EXPECT_EQ(min->maximum(), 1.0);
    EXPECT_EQ(min->decimals(), 3);
    EXPECT_TRUE(min->showProgress());

    host->editable.insert(point.pathBlockId());
    form.buttonEditPath->click();
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{point.pathBlockId()});
    edited(point.pathBlockId(), *widget);
    EXPECT_TRUE(editing(form.buttonEditPath));

    // Another point: the same distribution editor, bound to its distribution.
    auto& other = kindOf<Plm::Eg::PointFromPath>(startPosition().valueAt(0), ValueKind::PointFromPath);
    // Handing over another point binds the nested editor anew instead of replacing it, so the
    // reference taken above stays valid. The editing mark is off again, because the block reported
    // before belongs to the first point.
    widget->setModel(&other);
    EXPECT_EQ(&widget->distribution(), &distribution);
    EXPECT_EQ(distribution.model(), other.parameter());
    EXPECT_FALSE(editing(form.buttonEditPath));
}

TEST_F(BlockWidgets, APointBetweenPathsSelectsAndMarksEachPath)
{
    auto& point = kindOf<Plm::Eg::PointBetweenPaths>(colour().valueAt(0), ValueKind::PointBetweenPaths);
    auto widget = make<Ple::Eg::ValuePointBetweenPaths>(point);
    const Ui_EmitterGuide_ValuePointBetweenPaths& form = widget->form();
    EXPECT_EQ(form.buttonEditPath0->text(), "Point between path #1...");
    EXPECT_EQ(form.buttonEditPath1->text(), "... and path#2");
    // Both paths can be selected, so the id in the selection shows which one the clicked button
    // stands for. If either button were wired to the wrong path, this would give the other id.
    host->editable = {point.firstPathBlockId(), point.secondPathBlockId()};
    form.buttonEditPath1->click();
    form.buttonEditPath1->click();
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{point.secondPathBlockId()});
    edited(point.firstPathBlockId(), *widget);
    EXPECT_TRUE(editing(form.buttonEditPath0));
    EXPECT_FALSE(editing(form.buttonEditPath1));
}

// One editor class serves seven curve kinds. It holds a frame for each kind and shows the one that
// fits the model. The loop puts the value through the kinds and checks for each the visible frame,
// the button's text, the block it selects and the editing mark.
TEST_F(BlockWidgets, ACurveKindShowsTheFrameOfItsKindAndSelectsItsCurvesBlock)
{
    // The kind over a custom value needs a custom value to refer to, so one is added before the
    // table of kinds is gone through.
    ASSERT_TRUE(guide().customValues()->add());
    Plm::Eg::CustomValue& custom = guide().customValues()->at(0);
    Value& value = opacity().valueAt(0);
    auto widget = make<Ple::Eg::ValueGraphs>(kindOf<Value::GraphBase>(value, ValueKind::Curve));
    const Ui_EmitterGuide_ValueGraphs& form = widget->form();
    struct KindFrame {
        ValueKind kind;
        QWidget* frame;
        QPushButton* button;
        const char* text;
    };
    const KindFrame frames[] = {
        {ValueKind::Curve, form.graphGroup, form.graphEditGraph, "Random from graph"},
        {ValueKind::OverParticleLife, form.overParticleLifeGroup, form.overParticleLife_EditGraph,
         "Over particle life"},
        {ValueKind::OverParticleTime, form.overParticleTimeGroup, form.overParticleTime_EditGraph,
         "Over particle time"},
        {ValueKind::OverParticleSpeed, form.overParticleSpeedGroup, form.overParticleSpeed_EditGraph,
         "Over particle speed"},
        {ValueKind::OverEmitterTime, form.overEmitterTimeGroup, form.overEmitterTime_EditGraph, "Over emitter time"},
        {ValueKind::OverSystemTime, form.overSystemTimeGroup, form.overSystemTime_EditGraph, "Over system time"},
        {ValueKind::OverCustomValue, form.overCustomValueGroup, form.overCustomValue_EditGraph, "Over \"CustomValue\""},
    };
    for (const KindFrame& shown : frames) {
        SCOPED_TRACE(shown.text);
        // This kind cannot be set by its name alone: it has to be bound to the id of a custom
        // value, which does the kind change as well.
        if (shown.kind == ValueKind::OverCustomValue) {
            ASSERT_TRUE(value.bindToCustomValueCurve(custom.id()));
        } else {
            kindOf<Value::GraphBase>(value, shown.kind);
        }
        auto& graph = dynamic_cast<Value::GraphBase&>(*value.kindObject());
        // The kind change has given the value a new object, so the editor must be handed it before
        // it is refreshed or clicked again.
        widget->setModel(&graph);
        for (const KindFrame& other : frames) {
            // Exactly one frame may be visible. isVisibleTo() asks whether the frame would show if
            // its parent did, so the result does not depend on a window being on the screen.
            EXPECT_EQ(other.frame->isVisibleTo(widget->form().graphGroup->parentWidget()), &other == &shown);
        }
        EXPECT_EQ(shown.button->text(), shown.text);
        EXPECT_EQ(shown.button->toolTip(), "Click to edit the graph.");
        // Assigned rather than inserted, so the block of the current kind is the only one the
        // scheme holds and a button selecting the block of an earlier kind would leave the log
        // empty.
        host->editable = {graph.curvesBlockId()};
        host->clearLog();
        shown.button->click();
        EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
        edited(graph.curvesBlockId(), *widget);
        EXPECT_TRUE(editing(shown.button));
        edited(boost::none, *widget);
        EXPECT_FALSE(editing(shown.button));
    }
    // A renamed custom value renames the button.
    custom.rename("Heat");
    // The loop has ended on the kind over the custom value, so the editor still shows that value's
    // name and the rename can be seen on its button.
    widget->updateFromModel();
    EXPECT_EQ(form.overCustomValue_EditGraph->text(), "Over \"Heat\"");
}

// The shift is a value of its own inside the curve's value, with its own kind. Its editor is made
// when the shift is first switched on and kept from then on: switching off lets go of the model,
// switching on again binds the same editor to the new shift value.
TEST_F(BlockWidgets, TheShiftIsSwitchedOnAndOffWithOneCommitAndItsEditorIsKept)
{
    Value& value = opacity().valueAt(0);
    auto& graph = kindOf<Value::GraphBase>(value, ValueKind::OverEmitterTime);
    auto widget = make<Ple::Eg::ValueGraphs>(graph);
    // The host's update refreshes the editor, as it happens in the running panel. A click on the
    // box therefore changes the model, commits and comes back to the widget before click()
    // returns.
    host->onUpdate = [&] { widget->updateFromModel(); };
    const Ui_EmitterGuide_ValueGraphs& form = widget->form();
    QWidget* parent = form.shiftGroup->parentWidget();
    ASSERT_TRUE(graph.canShift());
    settle();
    EXPECT_TRUE(form.shift->isVisibleTo(parent));
    EXPECT_FALSE(form.shift->isChecked());
    EXPECT_FALSE(form.shiftGroup->isVisibleTo(parent));
    EXPECT_EQ(widget->shiftEditor(), nullptr);

    form.shift->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    EXPECT_TRUE(form.shiftGroup->isVisibleTo(parent));
    Ple::Eg::Value* editor = widget->shiftEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model(), graph.shiftValue());
    EXPECT_NE(form.shiftGroup->findChild<QWidget*>("randomGroup"), nullptr);

    // Off: the group hides and the editor lets go of the shift value, which went.
    host->clearLog();
    form.shift->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(graph.shiftValue(), nullptr);
    EXPECT_FALSE(form.shiftGroup->isVisibleTo(parent));
    // The shift value was destroyed with the switch, so an editor that kept its pointer would read
    // freed memory at the next refresh.
    EXPECT_EQ(editor->model(), nullptr);

    form.shift->click();
    EXPECT_EQ(widget->shiftEditor(), editor);
    EXPECT_EQ(editor->model(), graph.shiftValue());

    // The shift value itself takes no shift.
    ASSERT_TRUE(graph.shiftValue()->setKind(ValueKind::Curve));
    widget->updateFromModel();
    auto* nested = dynamic_cast<Ple::Eg::ValueGraphs*>(editor->kindWidget());
    ASSERT_NE(nested, nullptr);
    settle();
    EXPECT_FALSE(nested->form().shift->isVisibleTo(nested->form().shiftGroup->parentWidget()));
    EXPECT_FALSE(nested->form().shiftGroup->isVisibleTo(nested->form().shiftGroup->parentWidget()));
}

TEST_F(BlockWidgets, ACustomValueEditorShowsItsNameOrNothingOnceItIsGone)
{
    ASSERT_TRUE(guide().customValues()->add());
    Plm::Eg::CustomValue& custom = guide().customValues()->at(0);
    Value& value = opacity().valueAt(0);
    ASSERT_TRUE(value.bindToCustomValue(custom.id()));
    auto widget = make<Ple::Eg::ValueCustomValue>(*value.kindObject());
    EXPECT_EQ(widget->form().customValue_Label->text(), "CustomValue");
    custom.rename("Heat");
    widget->updateFromModel();
    EXPECT_EQ(widget->form().customValue_Label->text(), "Heat");

    // A kind object made by hand with an id that belongs to no custom value, as remains when the
    // custom value was removed. The label goes empty instead of keeping the last name.
    Value::CustomValue orphan(guide(), value.level(), 1, Plm::randomUuid());
    widget->setModel(&orphan);
    EXPECT_EQ(widget->form().customValue_Label->text(), "");
}

// The radius is a value list with its own nested editor. Changing the radius kind runs through
// commit and update while the click is still being handled inside that nested editor, so the
// refresh must keep the editor: replacing it would delete widgets that are still at work.
TEST_F(BlockWidgets, ASphereAndACircleEditTheirRadiusInANestedEditorTheyKeep)
{
    Value& value = colour().valueAt(0);
    auto& sphere = kindOf<Plm::Eg::Sphere>(value, ValueKind::Sphere);
    auto widget = make<Ple::Eg::ValueSphere>(sphere);
    host->onUpdate = [&] { widget->updateFromModel(); };
    EXPECT_EQ(widget->form().sphereGroup->title(), "Sphere / 3D vector");
    Ple::Eg::MultiValue& radius = widget->radius();
    EXPECT_EQ(radius.model(), sphere.radius());
    EXPECT_EQ(radius.container(), widget->form().sphereGroup);

    // The radius kind changes in the nested editor: the sphere editor and its radius editor stay.
    Ple::Eg::Value* radiusEditor = radius.singleEditor();
    ASSERT_NE(radiusEditor, nullptr);
    // The answer to the menu has to be set before the click, because the click opens the menu and
    // comes back after it has closed.
    modal.choose("Random value");
    radiusEditor->form().type->click();
    EXPECT_EQ(sphere.radius()->valueAt(0).kind(), ValueKind::Random);
    EXPECT_EQ(&widget->radius(), &radius);
    EXPECT_EQ(radius.singleEditor(), radiusEditor);
    EXPECT_NE(widget->form().sphereGroup->findChild<QWidget*>("randomGroup"), nullptr);

    auto& circle = kindOf<Plm::Eg::ValueCircle>(startPosition().valueAt(0), ValueKind::Circle);
    auto round = make<Ple::Eg::ValueCircle>(circle);
    EXPECT_EQ(round->form().circleGroup->title(), "Circle / 2D vector");
    EXPECT_EQ(round->radius().model(), circle.radius());
}

// These two kinds have nothing to edit, so the editors take no kind object in their constructors.
// The tool tip sits on the container and thus covers its whole area; the blank at the end of the
// emitter's text is part of the expected string.
TEST_F(BlockWidgets, ThePositionEditorsAreLabelsWithTheirToolTipsOnTheContainer)
{
    QWidget* particleHost = addContainer();
    Ple::Eg::ValueParticlePosition particle(panel.get(), particleHost);
    EXPECT_EQ(particleHost->toolTip(), "The value equals to the current particle's position.");
    EXPECT_EQ(particleHost->findChild<QLabel*>("label")->text(), "Particle's position");
    QWidget* emitterHost = addContainer();
    Ple::Eg::ValueEmitterPosition emitter(panel.get(), emitterHost);
    EXPECT_EQ(emitterHost->toolTip(), "The value equals to current emitter's position. ");
    EXPECT_EQ(emitterHost->findChild<QLabel*>("label")->text(), "Emitter's position");
    EXPECT_NO_THROW(emitter.setModel(nullptr));
}

// Here the overrides lie in the blocks that a kind generates, not in the guide's own values. The
// blocks are changed directly in the reflecting emitter, the guide is told by onEmitterChanged(),
// and the refreshed editor has to mark just the frame whose block differs from the source.
TEST(BlockWidgetsReflected, OverriddenBlocksAreMarkedPerFrameAndDiscardedOnTheirOwn)
{
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    Value& source = reflected.source.guide->color()->value()->valueAt(0);
    ASSERT_TRUE(source.setKind(ValueKind::PointBetweenPaths));
    reflected.sync();
    // The value stays the same through the syncs below, while its kind object is another one after
    // each change of kind. So the reference is kept and the kind object is fetched anew each time.
    Value& mine = reflected.guide().color()->value()->valueAt(0);
    auto& point = dynamic_cast<Plm::Eg::PointBetweenPaths&>(*mine.kindObject());
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.setGuide(&reflected.guide());
    QWidget container;
    Ple::Eg::ValuePointBetweenPaths widget(&panel, &container, &point);
    const Ui_EmitterGuide_ValuePointBetweenPaths& form = widget.form();
    EXPECT_FALSE(form.path1Refl->isOverridden());

    // The second path is drawn anew in the reflection.
    auto* second = dynamic_cast<Plm::BlockFuncPath*>(reflected.emitter().findBlock(point.secondPathBlockId()));
    ASSERT_NE(second, nullptr);
    second->setPath(Plm::Eg::linearPath(glm::vec2(0.0f, 0.0f), glm::vec2(50.0f, 50.0f)));
    // The block was altered behind the guide's back. Without this notice the guide would not know
    // of the override, and the refresh would have nothing to show.
    reflected.guide().onEmitterChanged();
    widget.updateFromModel();
    EXPECT_FALSE(form.path0Refl->isOverridden());
    EXPECT_TRUE(form.path1Refl->isOverridden());
    Q_EMIT form.path1Refl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    widget.updateFromModel();
    EXPECT_FALSE(form.path1Refl->isOverridden());
    // The discard has to clear the override in the block itself, not merely the mark on the frame.
    EXPECT_FALSE(second->pathProp().hasOverride());

    // A painted area, and the curves of a curve kind, the same way.
    ASSERT_TRUE(source.setKind(ValueKind::Area));
    reflected.sync();
    auto& area = dynamic_cast<Plm::Eg::Area&>(*mine.kindObject());
    QWidget areaContainer;
    Ple::Eg::ValueArea areaWidget(&panel, &areaContainer, &area);
    dynamic_cast<Plm::BlockFuncArea*>(reflected.emitter().findBlock(area.areaBlockId()))->setArea(square(4, 255));
    reflected.guide().onEmitterChanged();
    areaWidget.updateFromModel();
    EXPECT_TRUE(areaWidget.form().refl->isOverridden());
    host->clearLog();
    Q_EMIT areaWidget.form().refl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    areaWidget.updateFromModel();
    EXPECT_FALSE(areaWidget.form().refl->isOverridden());

    ASSERT_TRUE(source.setKind(ValueKind::OverSystemTime));
    reflected.sync();
    auto& graph = dynamic_cast<Value::GraphBase&>(*mine.kindObject());
    QWidget graphContainer;
    Ple::Eg::ValueGraphs graphWidget(&panel, &graphContainer, &graph);
    // Switching the shift on or off would change the structure of the value, which a reflecting
    // emitter takes from its source, so the box is disabled here.
    EXPECT_FALSE(graphWidget.form().shift->isEnabled());
    auto* curves = dynamic_cast<Plm::BlockFuncCurves*>(reflected.emitter().findBlock(graph.curvesBlockId()));
    curves->setTrack(0, Plm::Eg::linearCurve(1.0f, 0.0f));
    reflected.guide().onEmitterChanged();
    graphWidget.updateFromModel();
    EXPECT_TRUE(graphWidget.form().overSystemTimeGroup->isOverridden());
    host->clearLog();
    Q_EMIT graphWidget.form().overSystemTimeGroup->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    graphWidget.updateFromModel();
    EXPECT_FALSE(graphWidget.form().overSystemTimeGroup->isOverridden());
}

} // namespace ValueBlockWidgetsTests

// ---- Value kind switcher ----
// The value kind switcher: its menu of allowed kinds and usable custom values, the kind editor it
// keeps or rebuilds, the highlight after a kind that edits a generated block, "OnInit".

namespace ValueSwitcherTests {

using namespace GuideTest;
using Plm::Eg::ValueKind;

class Switcher : public GuideFixture {
protected:
    // Replaces the editor of an earlier call. The update callback goes through the member and not
    // through a captured pointer, so it refreshes whichever editor is current. It needs one to
    // exist: after a reset of the member an update would dereference null.
    Ple::Eg::Value& editorOf(Plm::Eg::Value& value, Ple::Eg::ValueLimits limits = {})
    {
        editor = std::make_unique<Ple::Eg::Value>(panel.get(), addContainer(), limits);
        editor->setModel(&value);
        host->onUpdate = [this] { editor->updateFromModel(); };
        return *editor;
    }
    // Picks the entry from the "..." menu.
    void choose(const QString& text)
    {
        // Sets the answer first, then clicks: the menu runs inside click(), and the choice has
        // been applied, committed and refreshed when the call returns.
        modal.choose(text);
        editor->form().type->click();
    }
    std::vector<QString> menuTexts()
    {
        // With an empty script no entry is chosen, so opening the menu to read it leaves the value
        // alone. The entries come from the record of the menu shown last, with separators written
        // as "-".
        modal.menu = nullptr;
        editor->form().type->click();
        std::vector<QString> texts;
        for (const GuideTesting::MenuEntry& entry : modal.menus.back()) {
            texts.push_back(entry.separator ? QStringLiteral("-") : entry.text);
        }
        return texts;
    }
    // Looks in the menu shown last, so a menu must have been opened before. Its check marks are
    // those of that moment: open the menu again, as menuTexts() does, to see the effect of a
    // choice.
    const GuideTesting::MenuEntry* entry(const QString& text) const
    {
        for (const GuideTesting::MenuEntry& e : modal.menus.back()) {
            if (e.text == text) {
                return &e;
            }
        }
        return nullptr;
    }
    QTimer* highlightTimer() const { return editor->findChild<QTimer*>("highlightTimer"); }

    std::unique_ptr<Ple::Eg::Value> editor;
};

// typeid of a dereferenced pointer gives the class of the actual object, which tells the editors
// apart. A null pointer is mapped to the type void, equal to no editor class, so a missing editor
// fails a comparison instead of throwing.
std::type_index typeOf(const Ple::Eg::ValueBase* widget)
{
    return widget ? std::type_index(typeid(*widget)) : std::type_index(typeid(void));
}

struct KindCase {
    const char* text;
    ValueKind kind;
    std::type_index widget;
    // The editor opens the generated block 100 ms after the choice.
    bool highlights;
};

// The colour has three components and is offered 17 entries. The opacity has one and gets 9: the
// colour form and the seven kinds that give points or directions in space are missing. Opening the
// menu alone commits nothing, as the empty log at the end shows.
TEST_F(Switcher, TheMenuOffersTheAllowedKindsInItsOrder)
{
    editorOf(colour().valueAt(0));
    EXPECT_EQ(menuTexts(),
              (std::vector<QString>{"Fixed value", "Fixed color value", "Random value", "Random from graph",
                                    "Point from path", "Point between paths", "Painted Area",
                                    "Circle (Random 2D vector)", "Sphere (Random 3D vector)", "Over particle life",
                                    "Over particle time", "Over particle speed", "Over emitter time",
                                    "Over system time", "Emitter property", "Particle position", "Emitter position"}));
    // The colour is shown with a picker.
    EXPECT_TRUE(entry("Fixed color value")->checked);
    // Both entries stand for the fixed kind. The check mark follows the form in which the value is
    // shown, so just one of them is checked.
    EXPECT_FALSE(entry("Fixed value")->checked);
    EXPECT_TRUE(entry("Random value")->checkable);
    EXPECT_EQ(entry("Fixed value")->toolTip, "Constant number.");
    EXPECT_EQ(entry("Painted Area")->toolTip, "You draw the area for the resulting point by your mouse pointer.");
    EXPECT_EQ(modal.lastMenuParent, editor->form().type);

    // One component: no colour, no points in space.
    editorOf(opacity().valueAt(0));
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Fixed value", "Random value", "Random from graph",
                                                 "Over particle life", "Over particle time", "Over particle speed",
                                                 "Over emitter time", "Over system time", "Emitter property"}));
    EXPECT_TRUE(entry("Fixed value")->checked);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(Switcher, UsableCustomValuesFollowOneSeparator)
{
    ASSERT_TRUE(guide().customValues()->add());
    const Plm::Eg::CustomValue& custom = guide().customValues()->at(0);
    editorOf(opacity().valueAt(0));
    std::vector<QString> texts = menuTexts();
    ASSERT_GE(texts.size(), 3u);
    // Reads the last three entries, which the size check above makes sure exist. A custom value
    // adds two of them, a curve over it and the value itself, and one separator sets them apart
    // from the built-in kinds.
    EXPECT_EQ(std::vector<QString>(texts.end() - 3, texts.end()),
              (std::vector<QString>{"-", "Over \"CustomValue\"", "CustomValue"}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 1);
    EXPECT_TRUE(entry("CustomValue")->toolTip.startsWith("The custom particle property."));

    choose("Over \"CustomValue\"");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().valueAt(0).kind(), ValueKind::OverCustomValue);
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueGraphs)));
    // Opens the menu again without choosing, so that the checks below look at the entries as they
    // are after the change.
    menuTexts();
    EXPECT_TRUE(entry("Over \"CustomValue\"")->checked);
    EXPECT_FALSE(entry("CustomValue")->checked);

    host->clearLog();
    choose("CustomValue");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().valueAt(0).kind(), ValueKind::CustomValue);
    // The kind alone does not say which custom value is meant, so the binding is checked by id.
    EXPECT_EQ(opacity().valueAt(0).kindObject()->boundCustomValueId(), custom.id());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueCustomValue)));

    // A three-component value may run a curve over it, not take it.
    editorOf(colour().valueAt(0));
    texts = menuTexts();
    EXPECT_EQ(texts.back(), "Over \"CustomValue\"");
    EXPECT_EQ(entry("CustomValue"), nullptr);
}

// Goes through 16 menu entries on one value. Each choice must give one commit, the right kind, the
// matching editor class and, for kinds with a generated block, a running highlight timer. Choosing
// the same entry again must leave the log empty.
TEST_F(Switcher, EveryKindIsChosenWithOneCommitAndGetsItsEditor)
{
    const KindCase cases[] = {
        {"Random value", ValueKind::Random, typeid(Ple::Eg::ValueRandom), false},
        {"Random from graph", ValueKind::Curve, typeid(Ple::Eg::ValueGraphs), true},
        {"Point from path", ValueKind::PointFromPath, typeid(Ple::Eg::ValuePointFromPath), true},
        {"Point between paths", ValueKind::PointBetweenPaths, typeid(Ple::Eg::ValuePointBetweenPaths), true},
        {"Painted Area", ValueKind::Area, typeid(Ple::Eg::ValueArea), true},
        {"Circle (Random 2D vector)", ValueKind::Circle, typeid(Ple::Eg::ValueCircle), false},
        {"Sphere (Random 3D vector)", ValueKind::Sphere, typeid(Ple::Eg::ValueSphere), false},
        {"Over particle life", ValueKind::OverParticleLife, typeid(Ple::Eg::ValueGraphs), true},
        {"Over particle time", ValueKind::OverParticleTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Over particle speed", ValueKind::OverParticleSpeed, typeid(Ple::Eg::ValueGraphs), true},
        {"Over emitter time", ValueKind::OverEmitterTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Over system time", ValueKind::OverSystemTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Emitter property", ValueKind::EmitterProperty, typeid(Ple::Eg::ValueEmitterProperty), false},
        {"Particle position", ValueKind::ParticlePosition, typeid(Ple::Eg::ValueParticlePosition), false},
        {"Emitter position", ValueKind::EmitterPosition, typeid(Ple::Eg::ValueEmitterPosition), false},
        {"Fixed value", ValueKind::Fixed, typeid(Ple::Eg::ValueFixed), false},
    };
    Plm::Eg::Value& value = colour().valueAt(0);
    editorOf(value);
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueColor)));
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        host->clearLog();
        // The timer may still run from the entry before. Stopped here, it can be active after the
        // choice only if this choice started it.
        highlightTimer()->stop();
        choose(c.text);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        EXPECT_EQ(value.kind(), c.kind);
        EXPECT_EQ(typeOf(editor->kindWidget()), c.widget);
        EXPECT_EQ(highlightTimer()->isActive(), c.highlights);
        // The same kind again changes nothing.
        host->clearLog();
        choose(c.text);
        EXPECT_TRUE(host->log.empty());
    }
    // The effect with the colour's last kind still exports and runs.
    EXPECT_GT(effect.aliveAfter(1.0f), 0u);
}

// The fixed kind has two forms, number and colour, told apart by a flag on the value. Changing the
// form counts as a change with its own commit although the kind stays the same; choosing the form
// already shown does not.
TEST_F(Switcher, TheColourFormSwitchesWithOneCommitAndOnlyOnAChange)
{
    Plm::Eg::Value& value = colour().valueAt(0);
    editorOf(value);
    ASSERT_TRUE(value.showAsColour());
    // The colour shown already: nothing.
    choose("Fixed color value");
    EXPECT_TRUE(host->log.empty());

    // "Fixed value" drops the colour form only; the number editor follows.
    choose("Fixed value");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_FALSE(value.showAsColour());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueFixed)));

    // From another kind, kind and form in one step.
    choose("Random value");
    // Drops the log of the detour through the random kind, so the single commit below belongs to
    // the step that sets kind and form together.
    host->clearLog();
    choose("Fixed color value");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(value.showAsColour());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueColor)));
}

// The editor is tied to the kind object: a refresh with the same object keeps the widget, and with
// it focus and typing, while another object needs a new widget. The tracked pointers turn null
// without events being processed, so the old editor goes at once.
TEST_F(Switcher, TheKindEditorIsKeptWhileTheKindObjectIsAndRebuiltOtherwise)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    QPointer<Ple::Eg::ValueBase> fixed(editor->kindWidget());
    ASSERT_TRUE(fixedOf(value).setValue(0, 0.5f));
    editor->updateFromModel();
    EXPECT_EQ(editor->kindWidget(), fixed.data());

    choose("Random value");
    EXPECT_TRUE(fixed.isNull());
    QPointer<Ple::Eg::ValueBase> random(editor->kindWidget());
    choose("Fixed value");
    EXPECT_TRUE(random.isNull());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueFixed)));

    // Let go and handed the same value again: a new editor.
    QPointer<Ple::Eg::ValueBase> before(editor->kindWidget());
    editor->setModel(nullptr);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(editor->kindWidget(), nullptr);
    editor->setModel(&value);
    EXPECT_NE(editor->kindWidget(), nullptr);
}

// Choosing a kind that generates a block opens that block shortly afterwards, in a single shot
// after 100 ms. Firing the timer by hand must give one highlight signal and one selection of the
// curves block, without a further commit.
TEST_F(Switcher, ACurveKindOpensItsBlockAHundredMillisecondsAfterTheChoice)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    QSignalSpy highlighted(editor.get(), &Ple::Eg::Value::highlightButton);
    choose("Over particle life");
    QTimer* timer = highlightTimer();
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isSingleShot());
    const auto& graph = dynamic_cast<const Plm::Eg::Value::GraphBase&>(*value.kindObject());
    // The curves block comes into being with the kind, so its id can be made known to the host
    // only after the choice.
    host->editable.insert(graph.curvesBlockId());
    host->clearLog();

    EXPECT_EQ(WidgetTesting::fireTimers(timer, 100), 1);
    EXPECT_EQ(highlighted.count(), 1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{graph.curvesBlockId()});

    // Not after a kind without a generated block to edit.
    choose("Random value");
    EXPECT_FALSE(timer->isActive());
}

// Three states are told apart: visible but disabled for the fixed kind, visible and usable for a
// kind that leaves the choice to the user, and hidden where the question does not arise, as with a
// start position.
TEST_F(Switcher, OnInitIsShownWhereTheValueOffersItAndEditableForTheKindsThatLetTheUserChoose)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    QCheckBox* onInit = editor->form().storedOnInit;
    EXPECT_EQ(onInit->text(), "OnInit");
    settle();
    ASSERT_TRUE(value.exposureApplies());
    EXPECT_TRUE(onInit->isVisibleTo(editor->form().storedOnInit->parentWidget()));
    EXPECT_FALSE(onInit->isEnabled()); // fixed
    choose("Emitter property");
    EXPECT_TRUE(onInit->isEnabled());
    // The test compares with the state before the click instead of assuming it, so it does not
    // depend on how a new emitter property starts out.
    const bool exposed = value.isExposed();
    host->clearLog();
    onInit->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_NE(value.isExposed(), exposed);
    EXPECT_EQ(onInit->isChecked(), value.isExposed());
    // The refresh writes the box without a model call.
    host->clearLog();
    editor->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    // A start position is evaluated once anyway: no box.
    editorOf(startPosition().valueAt(0));
    settle();
    EXPECT_FALSE(startPosition().valueAt(0).exposureApplies());
    EXPECT_FALSE(editor->form().storedOnInit->isVisibleTo(editor->form().storedOnInit->parentWidget()));
}

// An open menu runs its own event loop, so the model or even the switcher can go before the choice
// arrives. The scripts take something away and return an entry all the same; the value must stay
// fixed and the host must hear nothing.
TEST_F(Switcher, AChoiceAppliesOnlyToTheValueStillShownWhenTheMenuCloses)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    modal.menu = [&](QMenu& menu) {
        editor->setModel(nullptr);
        return GuideTesting::actionNamed(menu, "Random value");
    };
    editor->form().type->click();
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(host->log.empty());

    // The switcher itself goes while its menu is open.
    editor->setModel(&value);
    modal.menu = [&](QMenu& menu) {
        // The entry is looked up before the switcher is destroyed, because the menu hangs on the
        // switcher's button and may not be read afterwards.
        QAction* action = GuideTesting::actionNamed(menu, "Random value");
        editor.reset();
        return action;
    };
    // The button is taken out first, since the member is null once the script has run. After the
    // click the pointer is stale and is not used again.
    auto* type = editor->form().type;
    type->click();
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(host->log.empty());
}

// The kind of a reflected value comes from the source emitter, so the button is disabled. A
// disabled Qt button ignores click(), and thus no menu may appear in the record.
TEST(SwitcherReflected, TheKindOfAReflectingEmittersValueCannotBeChanged)
{
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.setGuide(&reflected.guide());
    QWidget container;
    Ple::Eg::Value editor(&panel, &container, {});
    editor.setModel(&reflected.guide().transparency()->value()->valueAt(0));
    EXPECT_FALSE(editor.form().type->isEnabled());
    GuideTesting::ScriptedModal modal;
    editor.form().type->click();
    EXPECT_TRUE(modal.menus.empty());
}

} // namespace ValueSwitcherTests

// ---- Value list editor ----
// The value list editor: the single form and its "∑", the combined form's rows kept by element id,
// the add and dimension menus, the expression and its "valid" mark, a reflecting emitter.

namespace MultiValueTests {

using namespace GuideTest;

class MultiValueEditor : public GuideFixture {
protected:
    // Binds a new editor to the list and refreshes it on each update. The container is kept in a
    // member because the tests ask for visibility relative to it.
    Ple::Eg::MultiValue& editorOf(Plm::Eg::MultiValue& model, Ple::Eg::ValueLimits limits = {})
    {
        container = addContainer();
        editor = std::make_unique<Ple::Eg::MultiValue>(panel.get(), container, limits);
        editor->setModel(&model);
        // The update pass refreshes the editor, as the panel's refresh does through its section.
        host->onUpdate = [this] { editor->updateFromModel(); };
        return *editor;
    }
    // The model combined with n elements of one component, and the editor showing it.
    Ple::Eg::MultiValue& combinedOf(Plm::Eg::MultiValue& model, size_t n)
    {
        // The expression is enabled before elements are added, and the additions go to the model
        // directly, so they leave no trace in the host's log. Keep n within
        // MultiValue::MaxElements: the loop ends when the list has reached that size.
        model.setExpressionEnabled(true);
        while (model.size() < n) {
            model.addElement(1);
        }
        return editorOf(model);
    }
    void setExpression(const QString& text)
    {
        QLineEdit* field = editor->combinedForm()->expression;
        // Setting the text from code does not make a line edit report the end of editing, so the
        // signal is sent by hand. The combined form must be shown, since the single form has no
        // expression field.
        field->setText(text);
        Q_EMIT field->editingFinished();
    }

    QWidget* container = nullptr;
    std::unique_ptr<Ple::Eg::MultiValue> editor;
};

std::vector<QString> labels(const Ple::Eg::MultiValue& editor)
{
    std::vector<QString> texts;
    for (size_t i = 0; i < editor.rowCount(); ++i) {
        texts.push_back(editor.rowForm(i)->label->text());
    }
    return texts;
}

// Without a model the container is hidden and the forms are dropped. The old widgets go by
// deferred deletion: the form pointer is null at once, while the button itself disappears when the
// pending deletions are carried out. A model set again gets newly built forms.
TEST_F(MultiValueEditor, ANullModelHidesTheContainerAndANewModelRebuildsTheForms)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity());
    ASSERT_NE(shown.singleForm(), nullptr);
    EXPECT_TRUE(container->isVisible());
    QPointer<QToolButton> sum(shown.singleForm()->makeMulti);

    shown.setModel(nullptr);
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(shown.singleForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sum.isNull());

    shown.setModel(&opacity());
    EXPECT_TRUE(container->isVisible());
    ASSERT_NE(shown.singleForm(), nullptr);
    EXPECT_EQ(shown.singleEditor()->model(), &opacity().valueAt(0));
}

// The limits given to the list editor must arrive at the spin box of its single value: three
// decimals and a maximum of 5. The character 0x2211 is the summation sign on the button.
TEST_F(MultiValueEditor, TheSingleFormShowsSumAndAnEditorWithTheOwnersLimits)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity(), Ple::Eg::ValueLimits().setMinimum(0).setMaximum(5).setDecimals(3));
    const Ui_EmitterGuide_MultiValueSingle& form = *shown.singleForm();
    EXPECT_EQ(form.makeMulti->text(), QString(QChar(0x2211)));
    EXPECT_TRUE(form.makeMulti->toolTip().contains("Make a combined value."));
    EXPECT_TRUE(form.makeMulti->isEnabled());
    auto* spin = form.value->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->decimals(), 3);
    EXPECT_EQ(spin->maximum(), 5.0);
    EXPECT_TRUE(spin->showProgress());
}

// The click replaces the form that holds the clicked button, through commit, update and refresh,
// while the click is still running. With one element the row offers "S" to go back to a single
// value and hides the remove button, so that the list cannot become empty.
TEST_F(MultiValueEditor, SumMakesTheValueCombinedAndTheRefreshShowsItsOneRow)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity());
    shown.singleForm()->makeMulti->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_TRUE(opacity().isExpressionEnabled());
    ASSERT_NE(shown.combinedForm(), nullptr);
    EXPECT_EQ(shown.singleForm(), nullptr);
    ASSERT_EQ(shown.rowCount(), 1u);
    settle();
    const Ui_EmitterGuide_MultiValueRow& row = *shown.rowForm(0);
    EXPECT_EQ(row.label->text(), "a");
    EXPECT_EQ(row.type->text(), "1");
    EXPECT_TRUE(row.single->isVisibleTo(container));
    EXPECT_FALSE(row.remove->isVisibleTo(container));
    // The new expression is just the name of the one element, so the combined value gives the same
    // result as the single one did.
    EXPECT_EQ(shown.combinedForm()->expression->text(), "a");
    EXPECT_TRUE(shown.combinedForm()->expression->property("valid").toBool());

    // "S" turns it back into a single value.
    host->clearLog();
    row.single->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FALSE(opacity().isExpressionEnabled());
    EXPECT_NE(shown.singleForm(), nullptr);
}

// The add button's menu asks for the number of components. With a second row the buttons change
// places: both rows can now be removed, and "S" is hidden because one value could no longer stand
// for the list.
TEST_F(MultiValueEditor, TheAddMenuAppendsARowOfTheChosenDimensions)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 1);
    modal.choose("2D");
    shown.combinedForm()->add->click();
    ASSERT_EQ(modal.menus.size(), 1u);
    const auto& entries = modal.menus[0];
    ASSERT_EQ(entries.size(), 3u);
    const char* const texts[] = {"1D", "2D", "3D"};
    const char* const tips[] = {"Add one-dimensional value", "Add two-dimensional value",
                                "Add three-dimensional value"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].text, texts[i]);
        EXPECT_EQ(entries[i].toolTip, tips[i]);
    }
    EXPECT_EQ(modal.lastMenuParent, shown.combinedForm()->add);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(shown.rowCount(), 2u);
    EXPECT_EQ(labels(shown), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(shown.rowForm(1)->type->text(), "2");
    EXPECT_EQ(opacity().dimensionsAt(1), 2u);
    settle();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(shown.rowForm(i)->remove->isVisibleTo(container));
        EXPECT_FALSE(shown.rowForm(i)->single->isVisibleTo(container));
    }

    // Nothing chosen, or a full list: no commit.
    host->clearLog();
    modal.menu = nullptr;
    shown.combinedForm()->add->click();
    // Filled up in the model to reach the limit quickly. The choice of "1D" that follows must
    // neither lengthen the list nor commit.
    while (opacity().size() < Plm::Eg::MultiValue::MaxElements) {
        opacity().addElement(1);
    }
    modal.choose("1D");
    shown.combinedForm()->add->click();
    EXPECT_EQ(opacity().size(), Plm::Eg::MultiValue::MaxElements);
    EXPECT_TRUE(host->log.empty());
}

// Rows are matched to elements by id, not by place. After "b" is removed from "a", "b", "c", the
// third row moves up with its editor and its label "c"; the letter belongs to the element, so an
// expression using "c" keeps its meaning.
TEST_F(MultiValueEditor, RemovingAMiddleRowKeepsTheOtherRowsAndTheirEditors)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 3);
    ASSERT_EQ(labels(shown), (std::vector<QString>{"a", "b", "c"}));
    Ple::Eg::Value* first = shown.rowEditor(0);
    Ple::Eg::Value* last = shown.rowEditor(2);
    const boost::uuids::uuid lastId = shown.rowId(2);
    QPointer<QWidget> middle(shown.rowForm(1)->label);

    shown.rowForm(1)->remove->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(shown.rowCount(), 2u);
    EXPECT_EQ(labels(shown), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(shown.rowEditor(0), first);
    EXPECT_EQ(shown.rowEditor(1), last);
    EXPECT_EQ(shown.rowId(1), lastId);
    // The removed row is hidden at once but deleted later, because the click that removes it comes
    // from a button inside that very row.
    EXPECT_FALSE(middle->isVisibleTo(container));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(middle.isNull());
}

// An expression is stored even if it cannot be used, so the user's text is not lost, and the field
// is marked instead. Here "a + q" is unusable because the list has just the elements "a" and "b".
TEST_F(MultiValueEditor, TheExpressionCommitsOnlyAChangeAndMarksAnUnusableOne)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 2);
    QLineEdit* field = shown.combinedForm()->expression;
    // Two elements are in the list, but the expression still names the first one alone: adding an
    // element does not change the expression.
    EXPECT_EQ(field->text(), "a");
    setExpression("a");
    EXPECT_TRUE(host->log.empty());

    setExpression("a + 2 * b");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().expression(), "a + 2 * b");
    EXPECT_TRUE(field->property("valid").toBool());

    setExpression("a + q");
    EXPECT_EQ(opacity().expression(), "a + q");
    EXPECT_FALSE(field->property("valid").toBool());
    setExpression("a");
    EXPECT_TRUE(field->property("valid").toBool());
}

TEST_F(MultiValueEditor, TheDimensionMenuOffersTheCountsTheValueAcceptsAndCommitsAChange)
{
    Plm::Eg::MultiValue& point = startPosition();
    Ple::Eg::MultiValue& shown = combinedOf(point, 2);
    ASSERT_TRUE(point.valueAt(0).setKind(Plm::Eg::ValueKind::PointFromPath));
    // The kind was changed past the editor, so the editor is brought up to date and the log
    // emptied before the menu is tested.
    shown.updateFromModel();
    host->clearLog();

    // A point on a path has three components only; choosing the current count changes nothing.
    modal.choose("3");
    shown.rowForm(0)->type->click();
    ASSERT_EQ(modal.menus.size(), 1u);
    ASSERT_EQ(modal.menus[0].size(), 1u);
    EXPECT_EQ(modal.menus[0][0].text, "3");
    EXPECT_TRUE(modal.menus[0][0].checked);
    EXPECT_EQ(modal.lastMenuParent, shown.rowForm(0)->type);
    // The one entry offered is the count the element has already. Choosing it is no change and
    // hence no commit.
    EXPECT_TRUE(host->log.empty());

    // The added fixed element offers all three, its own count checked.
    modal.choose("2");
    shown.rowForm(1)->type->click();
    ASSERT_EQ(modal.menus.size(), 2u);
    ASSERT_EQ(modal.menus[1].size(), 3u);
    EXPECT_TRUE(modal.menus[1][0].checked);
    EXPECT_FALSE(modal.menus[1][1].checked);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(point.dimensionsAt(1), 2u);
    EXPECT_EQ(shown.rowForm(1)->type->text(), "2");
}

// The model changes while a menu is open, so the row index known at the click may be out of date
// when the choice arrives. The choice must find its element by id, or be dropped if the element or
// the model is gone.
TEST_F(MultiValueEditor, AMenuChoiceAppliesOnlyToWhatIsStillShownWhenTheMenuCloses)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 2);
    const boost::uuids::uuid second = shown.rowId(1);
    // While the dimension menu is open the element goes.
    modal.menu = [&](QMenu& menu) {
        opacity().removeAt(1);
        return GuideTesting::actionNamed(menu, "3");
    };
    shown.rowForm(1)->type->click();
    EXPECT_FALSE(opacity().findIndex(second));
    // After the removal the place of the first element is the only one left. Its count must still
    // be 1: the "3" chosen for the removed element may not be applied to a neighbour.
    EXPECT_EQ(opacity().dimensionsAt(0), 1u);
    EXPECT_TRUE(host->log.empty());

    // While the add menu is open the editor is handed another model.
    modal.menu = [&](QMenu& menu) {
        shown.setModel(nullptr);
        return GuideTesting::actionNamed(menu, "1D");
    };
    // The element was removed without an update, so the editor still shows its row. The refresh
    // brings it in line with the model before the add menu is opened.
    shown.updateFromModel();
    shown.combinedForm()->add->click();
    EXPECT_EQ(opacity().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

// In a reflecting emitter the structure, that is the number of elements, their kinds and their
// dimensions, belongs to the source, so those controls are disabled. The expression may be
// overridden and discarded like a number.
TEST(MultiValueReflected, StructuralControlsAreDisabledAndTheExpressionOverrideIsDiscarded)
{
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    Plm::Eg::MultiValue& source = *reflected.source.guide->transparency()->value();
    source.setExpressionEnabled(true);
    source.addElement(1);
    reflected.sync();
    Plm::Eg::MultiValue& mine = *reflected.guide().transparency()->value();
    ASSERT_TRUE(mine.isExpressionEnabled());
    ASSERT_EQ(mine.size(), 2u);

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.setGuide(&reflected.guide());
    QWidget container;
    Ple::Eg::MultiValue editor(&panel, &container, {});
    editor.setModel(&mine);
    host->onUpdate = [&] { editor.updateFromModel(); };
    const Ui_EmitterGuide_MultiValue& form = *editor.combinedForm();
    // Disabled buttons are the way the editor keeps the structure as the source has it; the loop
    // below checks the same for the buttons of each row.
    EXPECT_FALSE(form.add->isEnabled());
    for (size_t i = 0; i < editor.rowCount(); ++i) {
        EXPECT_FALSE(editor.rowForm(i)->type->isEnabled());
        EXPECT_FALSE(editor.rowForm(i)->remove->isEnabled());
        EXPECT_FALSE(editor.rowForm(i)->single->isEnabled());
    }
    EXPECT_TRUE(form.expression->isEnabled());
    EXPECT_FALSE(form.expressionRefl->isOverridden());

    form.expression->setText("a + b");
    Q_EMIT form.expression->editingFinished();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_TRUE(form.expressionRefl->isOverridden());

    host->clearLog();
    Q_EMIT form.expressionRefl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // After the discard the list reads the source's expression again, and the field has to show it
    // too, not merely lose its mark.
    EXPECT_EQ(mine.expression(), source.expression());
    EXPECT_FALSE(form.expressionRefl->isOverridden());
    EXPECT_EQ(form.expression->text(), QString::fromStdString(source.expression()));

    // A single value of the reflection cannot be combined here.
    Plm::Eg::MultiValue& colour = *reflected.guide().color()->value();
    Ple::Eg::MultiValue single(&panel, &container, {});
    single.setModel(&colour);
    EXPECT_FALSE(single.singleForm()->makeMulti->isEnabled());
}

} // namespace MultiValueTests

// ---- Custom values section ----
// The custom values section: values added with a name the user gives, renamed and removed; rows
// that follow the list by value id; the folded title with the count.

namespace CustomValuesTests {

using namespace GuideTest;

class CustomValuesSection : public GuideFixture {
protected:
    Ple::Eg::CustomValues& section() const
    {
        // The section under test is the one the fixture's panel made, found by its id, so the
        // tests run through the panel's real wiring.
        return controllerOf<Ple::Eg::CustomValues, Plm::Eg::CustomValueList>(Ple::Eg::SectionId::CustomValues);
    }
    Plm::Eg::CustomValueList& list() const { return *guide().customValues(); }
    // at() throws for a missing row, so a wrong index ends the test instead of reading past the
    // end.
    const Ple::Eg::CustomValues::Row& row(size_t i) const { return *section().rows().at(i); }
    // The name dialog's answer: a name with OK, or Cancel; the dialogs' texts are kept.
    void answer(std::optional<QString> name)
    {
        // The script stays in place for later dialogs until another answer is set, and the name is
        // captured by copy because it is used after this call has returned. The dialog's texts are
        // recorded before the name is filled in, so the proposal can be checked.
        modal.dialog = [this, name](QDialog& shown) {
            auto& input = dynamic_cast<QInputDialog&>(shown);
            asked.push_back({input.windowTitle(), input.labelText(), input.textValue()});
            if (!name) {
                return int(QDialog::Rejected);
            }
            input.setTextValue(*name);
            return int(QDialog::Accepted);
        };
    }
    void addNamed(const QString& name)
    {
        answer(name);
        section().form().add->click();
    }
    // Reads the names from the model in list order. The rows are checked separately, so a row that
    // fails to follow the list is noticed.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (size_t i = 0; i < list().size(); ++i) {
            result.push_back(list().at(i).name());
        }
        return result;
    }

    struct Asked {
        QString title;
        QString label;
        QString proposed;
    };
    std::vector<Asked> asked;
};

// The new value is added before the name is asked, and one commit covers both steps. The proposal
// uses the value's index: 0 in an empty list, 3 for the fourth value. Names need not be unique, as
// the values are identified by id.
TEST_F(CustomValuesSection, AddAsksTheNameProposingTheNextIndexAndCommitsOnce)
{
    EXPECT_EQ(section().form().add->text(), "Add custom property");
    addNamed("Heat");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Edit");
    EXPECT_EQ(asked[0].label, "Custom property name:");
    EXPECT_EQ(asked[0].proposed, "MyProperty0");
    EXPECT_EQ(names(), std::vector<std::string>{"Heat"});
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 1u);
    EXPECT_EQ(row(0).form->value->title(), "Heat");
    EXPECT_EQ(row(0).id, list().at(0).id());
    EXPECT_EQ(row(0).editor->model(), &list().at(0).value());

    // A name already used is accepted; the fourth value is proposed as MyProperty3.
    addNamed("Heat");
    addNamed("Spin");
    addNamed("Glow");
    EXPECT_EQ(asked[3].proposed, "MyProperty3");
    EXPECT_EQ(names(), (std::vector<std::string>{"Heat", "Heat", "Spin", "Glow"}));
    EXPECT_EQ(section().rows().size(), 4u);
}

TEST_F(CustomValuesSection, CancelOrAnEmptyNameRemovesTheNewValueAndStillCommitsOnce)
{
    // The two answers are a Cancel, given as no name at all, and an OK with an empty name. Both
    // take the value added in advance away again, and the one commit comes after that.
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(QString())}) {
        host->clearLog();
        answer(name);
        section().form().add->click();
        EXPECT_EQ(list().size(), 0u);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        EXPECT_TRUE(section().rows().empty());
    }
}

TEST_F(CustomValuesSection, AFullListAddsNothing)
{
    // add() gives an empty result when the list is full, which ends the loop.
    while (list().add()) {
    }
    ASSERT_EQ(list().size(), Plm::Eg::CustomValueList::MaxEntries);
    answer(QStringLiteral("More"));
    section().form().add->click();
    // The limit is found before the user is asked: no dialog opens for a value that could not be
    // added.
    EXPECT_EQ(modal.dialogs, 0);
    EXPECT_EQ(list().size(), Plm::Eg::CustomValueList::MaxEntries);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, RemovingTheFirstOfThreeDropsItsRowAndKeepsTheOthers)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    host->clearLog();
    // Tracks the widget of the row that is about to go. The widgets of the other two rows are kept
    // as plain pointers, since they are expected to live on.
    const QPointer<QWidget> first = row(0).widget;
    QWidget* second = row(1).widget;
    QWidget* third = row(2).widget;
    Ple::Eg::MultiValue* secondEditor = row(1).editor.get();
    row(0).form->remove->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 2u);
    EXPECT_EQ(row(0).widget, second);
    EXPECT_EQ(row(0).editor.get(), secondEditor);
    EXPECT_EQ(row(1).widget, third);
    // The clicked row goes once its click is over.
    EXPECT_FALSE(first.isNull());
    settle();
    EXPECT_TRUE(first.isNull());
    // The buttons report the rows' new places.
    row(1).form->remove->click();
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
}

// With one value in the list 0 is the only valid index, so -1, 1 and 7 lie just below, just above
// and well above the range. The one dialog counted is that of adding "A"; the bad indices must not
// open another.
TEST_F(CustomValuesSection, RemoveIndicesOutsideTheListAreIgnored)
{
    addNamed("A");
    host->clearLog();
    for (int index : {-1, 1, 7}) {
        section().removeRowPressed(index);
        section().editValuePressed(index);
    }
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(modal.dialogs, 1);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, TheEditButtonRenamesTheValueAfterItsTitle)
{
    addNamed("Heat");
    QToolButton& button = *row(0).editButton;
    EXPECT_EQ(button.objectName(), "EditCustomValueNameButton");
    EXPECT_EQ(button.text(), "..");
    EXPECT_EQ(button.toolTip(), "Edit name.");
    const QGroupBox& box = *row(0).form->value;
    // The button stands directly after the title text: the width of "Heat" in the box's font plus
    // 15 pixels. The width is measured rather than fixed, so the test holds with whatever font the
    // system provides.
    EXPECT_EQ(button.pos(), QPoint(QFontMetrics(box.font()).horizontalAdvance("Heat") + 15, 0));

    host->clearLog();
    answer(QStringLiteral("Temperature"));
    button.click();
    EXPECT_EQ(asked.back().proposed, "Heat");
    EXPECT_EQ(names(), std::vector<std::string>{"Temperature"});
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // The reference taken before the rename is still valid: the row is updated in place, and its
    // button moves along with the longer title.
    EXPECT_EQ(box.title(), "Temperature");
    EXPECT_EQ(button.pos().x(), QFontMetrics(box.font()).horizontalAdvance("Temperature") + 15);
    // Cancel renames nothing.
    host->clearLog();
    answer(std::nullopt);
    button.click();
    EXPECT_EQ(names(), std::vector<std::string>{"Temperature"});
    EXPECT_TRUE(host->log.empty());
}

// The dialog is open while the list shrinks from three to two. The value "C" moves from index 2 to
// 1, so the index from the click would be out of range; the name has to find its value by id.
TEST_F(CustomValuesSection, TheNameGoesToTheValueAskedForWhereverItMovedMeanwhile)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    host->clearLog();
    modal.dialog = [this](QDialog& shown) {
        // The first value goes while the dialog is open.
        list().removeAt(0);
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Renamed"));
        return int(QDialog::Accepted);
    };
    row(2).editButton->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "Renamed"}));
    EXPECT_EQ(host->count("commit"), 1);
}

// The panel switches to another guide while the name is being asked. The value added in advance
// stays in the first list under its default name, the other list stays empty, and nothing is
// committed, since the answer belongs to a list no longer shown.
TEST_F(CustomValuesSection, ANameForAListNoLongerShownChangesNothing)
{
    GuideTesting::GuidedEffect other;
    modal.dialog = [&](QDialog& shown) {
        panel->setGuide(other.guide.get());
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Late"));
        return int(QDialog::Accepted);
    };
    section().form().add->click();
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(list().at(0).name(), Plm::Eg::CustomValue::DefaultName);
    EXPECT_EQ(other.guide->customValues()->size(), 0u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, TheFoldedTitleShowsTheCount)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    ASSERT_TRUE(list().collapsed());
    EXPECT_EQ(form().customValues->title(), "Custom particle properties (3)");
    host->clearLog();
    // The group box's signal is sent by hand. The section writes the folded state to the model and
    // rebuilds the title: the count appears while the rows are hidden. Folding is no edit, so the
    // log stays empty.
    Q_EMIT form().customValues->collapsed(false);
    EXPECT_FALSE(list().collapsed());
    EXPECT_EQ(form().customValues->title(), "Custom particle properties");
    Q_EMIT form().customValues->collapsed(true);
    EXPECT_EQ(form().customValues->title(), "Custom particle properties (3)");
    EXPECT_TRUE(host->log.empty());
}

TEST(CustomValuesSectionReflected, AddAndRenameAreDisabledWhileRemoveStaysEnabled)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Plm::Eg::CustomValueList& source = *reflected.source.guide->customValues();
    // add() gives the index of the new value, which is read without a check because an empty list
    // has room. The value is made in the source and arrives in the reflection with the sync.
    source.at(*source.add()).rename("Heat");
    reflected.sync();
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    auto* content = panel.form()->customValuesContent;
    EXPECT_FALSE(content->findChild<QPushButton*>("add")->isEnabled());
    auto* edit = content->findChild<QToolButton*>("EditCustomValueNameButton");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(content->findChild<QToolButton*>("remove")->isEnabled());
}

} // namespace CustomValuesTests

// ---- Panel ----
// The panel: its form built on first need, "N/A" without a guide, the section groups, the
// controllers plugged into it, the appearance button, the wheel guard.

namespace PanelTests {

using namespace GuideTest;
using Ple::Eg::SectionId;

// A controller that logs what the panel asks of it.
template <typename Section>
class LoggingSection {
public:
    // The section slot is a template over the controller's class, so this class only has to offer
    // setModel() and updateFromModel(). The log is held by reference and must outlive the panel,
    // because the destructor writes to it as well.
    LoggingSection(std::vector<std::string>& log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
        log_.push_back(name_ + " made");
    }
    ~LoggingSection() { log_.push_back(name_ + " deleted"); }

    void setModel(Section* section) { log_.push_back(name_ + (section ? " model" : " null")); }
    void updateFromModel() { log_.push_back(name_ + " refresh"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Wraps a logging controller in a slot. The section type is deduced from the return type of the
// accessor, the guide's member function through which the slot gets the section to hand to the
// controller.
template <typename Section>
std::unique_ptr<Ple::Eg::SectionSlot> logging(std::vector<std::string>& log, const char* name,
                                              Section* (Plm::EmitterGuide::*accessor)() const)
{
    return Ple::Eg::makeSectionSlot(std::make_unique<LoggingSection<Section>>(log, name), accessor);
}

Ple::EmitterGuide::SectionFactory loggingSections(std::vector<std::string>& log)
{
    return [&log](SectionId id, Ple::EmitterGuide&) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        using G = Plm::EmitterGuide;
        // There is no default label, so a compiler can warn when a new section id is not handled
        // here. The return after the switch satisfies the function's return type.
        switch (id) {
        case SectionId::CustomValues:
            return logging(log, "customValues", &G::customValues);
        case SectionId::Generation:
            return logging(log, "generation", &G::generation);
        case SectionId::Termination:
            return logging(log, "termination", &G::termination);
        case SectionId::PositionStart:
            return logging(log, "positionStart", &G::positionStart);
        case SectionId::PositionChange:
            return logging(log, "positionChange", &G::positionChange);
        case SectionId::Rotation:
            return logging(log, "rotation", &G::rotation);
        case SectionId::Size:
            return logging(log, "size", &G::size);
        case SectionId::Color:
            return logging(log, "color", &G::color);
        case SectionId::Transparency:
            return logging(log, "transparency", &G::transparency);
        case SectionId::TexMapping:
            return logging(log, "texMapping", &G::texMapping);
        }
        return nullptr;
    };
}

// Only the colour and transparency sections' controllers: the other groups stay disabled.
Ple::EmitterGuide::SectionFactory valueSections()
{
    return [](SectionId id, Ple::EmitterGuide& panel) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        // Gives these two sections their real controllers. For other ids the null result tells the
        // panel that there is none.
        if (id == SectionId::Color || id == SectionId::Transparency) {
            return Ple::Eg::createSection(id, panel);
        }
        return nullptr;
    };
}

struct GroupRow {
    const char* objectName;
    const char* title;
};

// The ten groups in the panel's order; a new guide's custom values are folded, with their count
// in the title.
const GroupRow Groups[] = {
    {"generation", "Generation"},
    {"customValues", "Custom particle properties (0)"},
    {"termination", "Termination"},
    {"startPosition", "Starting position"},
    {"changePosition", "Movement"},
    {"size", "Size"},
    {"rotation", "Rotation"},
    {"color", "Color"},
    {"transparency", "Transparency"},
    {"textureGrid", "Texture Grid"},
};

// The panel has no child widgets until something needs the form. A null guide counts as such a
// need: the form is built and the page for "no guide" is shown, without a call to the host.
TEST(GuidePanel, ANullGuideBeforeAnyShowBuildsTheFormAndShowsNA)
{
    WidgetTesting::ensureTestApp();
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
    panel.setGuide(nullptr);
    EXPECT_EQ(panel.objectName(), "EmitterGuide");
    EXPECT_EQ(panel.windowTitle(), "Form");
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_EQ(form.pages->currentWidget(), form.pageNotAvailable);
    EXPECT_EQ(form.label_2->text(), "N/A");
    EXPECT_EQ(form.label_2->font().pointSize(), 32);
    EXPECT_EQ(form.label_2->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(host->log.empty());
}

TEST(GuidePanel, ARefreshWithoutGuideBuildsTheFormAndChangesNothingElse)
{
    WidgetTesting::ensureTestApp();
    std::vector<std::string> log;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>(), loggingSections(log));
    panel.refreshFromModel();
    ASSERT_NE(panel.form()->pages, nullptr);
    EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageNotAvailable);
    // Made in creation order, neither bound nor refreshed.
    EXPECT_EQ(log, (std::vector<std::string>{"customValues made", "generation made", "termination made",
                                             "positionStart made", "positionChange made", "rotation made", "size made",
                                             "color made", "transparency made", "texMapping made"}));
    // A second set-up makes nothing.
    panel.refreshFromModel();
    EXPECT_EQ(log.size(), 10u);
}

TEST(GuidePanel, TheFirstShowBuildsTheFormBetweenItsStartUpMarks)
{
    WidgetTesting::ensureTestApp();
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    // The timer is one object shared by the program and may hold marks from earlier tests, so the
    // new marks are counted from here on. The blanks at the start of the names are part of the
    // expected text.
    const size_t before = StartupTimer::instance().marks().size();
    panel.show();
    const auto& marks = StartupTimer::instance().marks();
    ASSERT_EQ(marks.size(), before + 2);
    EXPECT_EQ(marks[before].name, "    EmitterGuide::showEvent start");
    EXPECT_EQ(marks[before + 1].name, "    EmitterGuide::showEvent done");
    EXPECT_NE(panel.form()->pages, nullptr);
}

TEST_F(GuideFixture, TheTenSectionGroupsInOrderWithTheirTitles)
{
    const Ui_EmitterGuide& form = *panel->form();
    EXPECT_EQ(form.appearProps->text(), "Appearance properties...");
    std::vector<Ple::CollapsibleGroupBox*> shown;
    for (int i = 0; i < form.verticalLayout_9->count(); ++i) {
        // A layout item that is a spacer or a nested layout has no widget. The cast below then
        // gets null and yields null, so such items are skipped along with widgets of other
        // classes.
        QWidget* widget = form.verticalLayout_9->itemAt(i)->widget();
        if (auto* group = qobject_cast<Ple::CollapsibleGroupBox*>(widget)) {
            shown.push_back(group);
        }
    }
    ASSERT_EQ(shown.size(), std::size(Groups));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(Groups[i].objectName);
        EXPECT_EQ(shown[i]->objectName(), Groups[i].objectName);
        EXPECT_EQ(shown[i]->title(), Groups[i].title);
        // A screen reader hears a group (and the texture grid's check box) by its title.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown[i])->text(QAccessible::Name), Groups[i].title);
        EXPECT_FALSE(shown[i]->toolTip().isEmpty());
        // True for the last group only, the texture grid: checking that group is what switches the
        // feature on, while the other nine are plain sections.
        EXPECT_EQ(shown[i]->isCheckable(), i + 1 == shown.size());
        // Every section has its controller: the groups of a new guide are enabled.
        EXPECT_TRUE(shown[i]->isEnabled());
    }
    EXPECT_EQ(form.customValues->toolTip(),
              "<html><head/><body><p><span style=\" font-weight:600;\">Allows to assign additional properties to a "
              "particle.</span></p><p>After added this properties will be available in a list of value "
              "types.</p></body></html>");
    EXPECT_EQ(form.generationContent->font().pointSize(), 8);
    EXPECT_EQ(form.termination_AddTerminator->text(), "Add terminator...");
    // A new guide moves steadily.
    EXPECT_TRUE(form.changePosition_Steady->isChecked());
    EXPECT_EQ(form.changePositionForces_AddForce->text(), "Add Force...");
    EXPECT_EQ(form.pages->currentWidget(), form.pageAvailable);
    EXPECT_EQ(panel->group(SectionId::TexMapping), form.textureGrid);
}

// By keys the guide reads as it shows: Tab goes through the controls from the top of the panel
// down, left to right within a row, passes folded sections by, and every control it reaches is
// heard by a real name (a number field by its group and component, "..." and "∑" by what they
// do for that group).
TEST_F(GuideFixture, TabReadsThePanelTopDownPassesFoldedSectionsAndEveryStopIsNamed)
{
    panel->resize(420, 2600);
    panel->show();
    settle();
    QApplication::setActiveWindow(panel.get());
    // Follows Qt's focus chain, which is a ring, from the panel until it comes back to it. A
    // widget counts as a stop if it accepts focus by Tab, does not pass it to a proxy, and is
    // visible and enabled inside the panel.
    const auto stops = [this] {
        std::vector<QWidget*> found;
        for (QWidget* w = panel->nextInFocusChain(); w && w != panel.get(); w = w->nextInFocusChain()) {
            if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
                && w->isVisibleTo(panel.get()) && w->isEnabledTo(panel.get())) {
                found.push_back(w);
            }
        }
        return found;
    };
    const std::vector<QWidget*> open = stops();
    // Guards the loops below: with an empty list, or one that is much too short, they would pass
    // without having checked anything.
    ASSERT_GT(open.size(), 20u);
    EXPECT_EQ(open.front(), form().appearProps) << "the first control on top comes first";
    const QWidget* previous = nullptr;
    for (QWidget* w : open) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        EXPECT_EQ(WidgetTesting::namelessReason(name), "") << w->metaObject()->className();
        if (previous) {
            // Never back up the panel by more than a row's own height.
            const int y = w->mapTo(panel.get(), QPoint(0, 0)).y();
            const int before = previous->mapTo(panel.get(), QPoint(0, 0)).y();
            // Controls in one row may start at slightly different heights, so a small step up is
            // allowed. For a previous control at y = 100 with a height of 22, the next may start
            // at 78 or lower; a jump to a row further up fails.
            EXPECT_GE(y, before - previous->height()) << previous->objectName().toStdString();
        }
        previous = w;
    }
    // The colour's number fields are its channels, named after the section.
    QStringList colours;
    for (QWidget* w : open) {
        if (form().colorContent->isAncestorOf(w) && qobject_cast<QAbstractSpinBox*>(w)) {
            colours << w->accessibleName();
        }
    }
    EXPECT_EQ(colours, (QStringList{"Color red", "Color green", "Color blue"}));

    // Folded by keys, a section's controls are no stops.
    Ple::CollapsibleGroupBox* size = panel->group(SectionId::Size);
    ASSERT_FALSE(size->isCollapsed());
    size->setFocus(Qt::TabFocusReason);
    // The Left key folds the focused group. The timer involved is fired by hand, and the pending
    // events are run before the state is checked.
    QTest::keyClick(size, Qt::Key_Left);
    WidgetTesting::fireTimers(size, 100);
    settle();
    ASSERT_TRUE(size->isCollapsed());
    const std::vector<QWidget*> folded = stops();
    EXPECT_LT(folded.size(), open.size());
    for (QWidget* w : folded) {
        // The folded group's own title must remain reachable, or the section could not be opened
        // again by keys; what lies inside it must not be.
        EXPECT_TRUE(w == size || !size->isAncestorOf(w)) << w->objectName().toStdString();
    }
    EXPECT_NE(std::find(folded.begin(), folded.end(), size), folded.end()) << "the folded section itself stays a stop";
}

// The colour's swatch is a stop after its channels; Space, Return and Enter open its dialog as a
// click does, and a screen reader hears it by its section and what it does, its colour as its
// description.
TEST_F(GuideFixture, TheColourSwatchIsReachedAndPressedByKeysAndNamedByItsSection)
{
    panel->resize(420, 2600);
    panel->show();
    settle();
    QApplication::setActiveWindow(panel.get());
    const QList<Ple::Eg::ColorSwatch*> swatches = form().colorContent->findChildren<Ple::Eg::ColorSwatch*>();
    ASSERT_EQ(swatches.size(), 1);
    Ple::Eg::ColorSwatch* swatch = swatches.front();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(swatch);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), "Color: Choose the colour");
    EXPECT_EQ(reader->text(QAccessible::Description), Ple::Eg::ColorSwatch::colourText(swatch->colour()));

    QAbstractSpinBox* blue = nullptr;
    for (QAbstractSpinBox* spin : form().colorContent->findChildren<QAbstractSpinBox*>()) {
        if (spin->accessibleName() == "Color blue") {
            blue = spin;
        }
    }
    ASSERT_NE(blue, nullptr);
    blue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(blue, Qt::Key_Tab);
    EXPECT_EQ(panel->focusWidget(), swatch) << "the swatch follows the blue channel";

    // The dialog is cancelled each time, so the colour stays as it is and the number of dialogs
    // tells how many of the three keys worked.
    modal.dialog = [](QDialog&) { return int(QDialog::Rejected); };
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(swatch, key);
    }
    EXPECT_EQ(modal.dialogs, 3);
    // An unhandled key would be passed on to the parent widgets, where the surrounding group box
    // reacts to keys by folding. The swatch must therefore take these keys itself.
    EXPECT_FALSE(panel->group(SectionId::Color)->isCollapsed()) << "the keys are the swatch's, not its section's";
}

// The order matters to controllers: the sections are handed out to them all before the first one
// is refreshed, so no refresh meets a controller still holding an older guide. Dropping the guide
// sends null to each and refreshes none.
TEST(GuidePanel, PluggedControllersAreHandedTheirSectionsInOrderAndDeletedInReverse)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::GuidedEffect effect;
    std::vector<std::string> log;
    {
        Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>(), loggingSections(log));
        panel.setGuide(effect.guide.get());
        EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageAvailable);
        EXPECT_TRUE(panel.group(SectionId::Generation)->isEnabled());
        // The first ten entries are the creations, checked in another test; they are skipped so
        // that the comparison begins with the binding.
        const std::vector<std::string> handed(log.begin() + 10, log.end());
        EXPECT_EQ(handed,
                  (std::vector<std::string>{"customValues model",   "generation model",      "termination model",
                                            "positionStart model",  "positionChange model",  "rotation model",
                                            "size model",           "color model",           "transparency model",
                                            "texMapping model",     "customValues refresh",  "generation refresh",
                                            "termination refresh",  "positionStart refresh", "positionChange refresh",
                                            "rotation refresh",     "size refresh",          "color refresh",
                                            "transparency refresh", "texMapping refresh"}));

        log.clear();
        panel.setGuide(nullptr);
        EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageNotAvailable);
        EXPECT_EQ(log, (std::vector<std::string>{"customValues null", "generation null", "termination null",
                                                 "positionStart null", "positionChange null", "rotation null",
                                                 "size null", "color null", "transparency null", "texMapping null"}));
        // Emptied before the closing brace, where the panel is destroyed. What the log holds
        // afterwards are the destructors alone, in the reverse of the order of creation.
        log.clear();
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{"texMapping deleted", "transparency deleted", "color deleted", "size deleted",
                                        "rotation deleted", "positionChange deleted", "positionStart deleted",
                                        "termination deleted", "generation deleted", "customValues deleted"}));
}

TEST_F(GuideFixture, TheAppearanceButtonFollowsTheConstructBlockAndSelectsIt)
{
    const Ui_EmitterGuide& form = *panel->form();
    const boost::uuids::uuid construct = guide().constructBlockId();
    ASSERT_TRUE(guide().hasConstructBlock());
    EXPECT_TRUE(form.appearProps->isEnabled());

    // Without an emitter in the scheme, or with one that lacks the block, the click does nothing.
    host->emitterShown = false;
    host->editable.insert(construct);
    form.appearProps->click();
    EXPECT_TRUE(host->log.empty());
    host->emitterShown = true;
    form.appearProps->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{construct});
    // Selecting the block does not mark the button by itself. The mark depends on the report that
    // the block is being edited, and it shows with the refresh after that report.
    EXPECT_FALSE(form.appearProps->property("editing").toBool());

    // The properties panel reports the block; the next refresh marks the button.
    panel->onBlockIsBeingEdited(construct);
    EXPECT_FALSE(form.appearProps->property("editing").toBool());
    panel->refreshFromModel();
    EXPECT_TRUE(form.appearProps->property("editing").toBool());
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(form.appearProps->property("editing").toBool());

    // A guide whose constructor block went.
    effect.emitter.removeBlock(construct);
    guide().onEmitterChanged();
    ASSERT_FALSE(guide().hasConstructBlock());
    panel->refreshFromModel();
    EXPECT_FALSE(form.appearProps->isEnabled());
}

// Counts the wheel events that reach the object it watches.
struct WheelRecorder : QObject {
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // The comparison adds 1 for a wheel event and 0 for another. Returning false lets the
        // event go on to its target, so watching changes nothing.
        wheels += event->type() == QEvent::Wheel;
        return false;
    }
    int wheels = 0;
};

// The panel's spin boxes, combo boxes and disabled widgets leave the wheel to their parents (the
// scroll area): the event never reaches them and stays ignored, and Qt hands an ignored wheel on.
TEST_F(GuideFixture, TheWheelOverASpinBoxOrADisabledWidgetIsLeftToTheScrollArea)
{
    // Replaces the fixture's panel by one with two controllers, so the other groups are disabled.
    // This gives both cases in one form: a live spin box in the colour section and a disabled
    // button in the termination section.
    panel = std::make_unique<Ple::EmitterGuide>(nullptr, host, valueSections());
    panel->show();
    panel->setGuide(effect.guide.get());
    const Ui_EmitterGuide& form = *panel->form();
    auto* spin = form.colorContent->findChild<Ple::QDoubleSpinBoxExt*>();
    ASSERT_NE(spin, nullptr);
    // Watchers installed before the panel's guard are asked after it.
    WheelRecorder atSpin;
    WheelRecorder atDisabled;
    WheelRecorder atButton;
    spin->installEventFilter(&atSpin);
    form.termination_AddTerminator->installEventFilter(&atDisabled);
    form.appearProps->installEventFilter(&atButton);
    // Qt asks the filter installed last first, so a refresh that puts the guard in place again
    // puts it before the watchers. Refreshing twice also checks that doing so repeatedly does not
    // disturb the result.
    panel->refreshFromModel();
    panel->refreshFromModel();

    auto wheel = [](QWidget* target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The event starts out accepted, so a false result means that it was ignored on its way.
        // The delta of -120 is one notch of an ordinary mouse wheel, turned towards the user.
        event.accept();
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // Strong focus takes in Tab and click but not the wheel; with wheel focus, scrolling across
    // the panel could move the keyboard focus into a number field.
    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(wheel(spin));
    EXPECT_EQ(atSpin.wheels, 0);
    EXPECT_FALSE(form.termination_AddTerminator->isEnabledTo(panel.get()));
    EXPECT_FALSE(wheel(form.termination_AddTerminator));
    EXPECT_EQ(atDisabled.wheels, 0);
    // An enabled push button gets the wheel.
    wheel(form.appearProps);
    EXPECT_EQ(atButton.wheels, 1);
}

// An undo that takes away the section holding the keyboard focus (here the path of the movement)
// leaves the panel where the user had scrolled it; the scroll area would follow the focus to the
// next widget, sideways too.
TEST_F(GuideFixture, ARefreshThatHidesTheFocusedWidgetLeavesThePanelWhereItWasScrolled)
{
    // The window is kept small on purpose, so that the sections do not fit in either direction and
    // a scroll bar that moves would be noticed. The assertion on the horizontal range checks that
    // this is so.
    panel->resize(240, 360);
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(guide().positionChange()->setType(Plm::Eg::PositionChange::Path));
    panel->refreshFromModel();
    settle();
    auto* area = panel->findChild<QScrollArea*>("scrollArea");
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 0) << "the panel is narrower than its sections";
    auto* check = panel->findChild<QCheckBox*>("changePosition_Path_ApplyEmitterRot");
    ASSERT_TRUE(check && check->isVisible());
    check->setFocus();
    ASSERT_TRUE(check->hasFocus());
    area->ensureWidgetVisible(check);
    // Making the check box visible may have scrolled sideways as well. The bar is put back to 0,
    // so a later sideways movement stands out; the vertical place is remembered as it is.
    area->horizontalScrollBar()->setValue(0);
    const int top = area->verticalScrollBar()->value();

    // The undo: the guide read back as it was before the path, the panel refreshed.
    ASSERT_TRUE(guide().positionChange()->setType(Plm::Eg::PositionChange::Steady));
    panel->refreshFromModel();
    settle();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), top);
}

// The whole way from a spin box in a plugged section to the model: the edit passes through the
// section, the list editor, the switcher and the number editor, and arrives as one commit and one
// update.
TEST_F(GuideFixture, APluggedSectionEditsItsValuesThroughTheHost)
{
    panel = std::make_unique<Ple::EmitterGuide>(nullptr, host, valueSections());
    panel->setGuide(effect.guide.get());
    auto* spin = panel->form()->transparencyContent->findChild<Ple::QDoubleSpinBoxExt*>();
    ASSERT_NE(spin, nullptr);
    spin->setValue(0.25);
    // The spin box reports its value after a delay; sending the signal by hand spares the wait.
    // The number 0.25 is exact in both double and float.
    Q_EMIT spin->delayedValueChanged(0.25);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FLOAT_EQ(fixedOf(opacity().valueAt(0)).value(0), 0.25f);
}

// The answer has to follow the guide currently set, so it is asked in four states: without a
// guide, with the source's guide, with the reflection's guide and after the guide was taken away.
// Only the third one counts as reflected.
TEST(GuidePanel, AReflectingEmittersGuideIsReportedAsReflected)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    EXPECT_FALSE(panel.isEmitterReflected());
    panel.setGuide(reflected.source.guide.get());
    EXPECT_FALSE(panel.isEmitterReflected());
    panel.setGuide(&reflected.guide());
    EXPECT_TRUE(panel.isEmitterReflected());
    panel.setGuide(nullptr);
    EXPECT_FALSE(panel.isEmitterReflected());
}

} // namespace PanelTests

} // namespace
