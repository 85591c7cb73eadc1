// The value editors of numbers: fixed, colour (swatch and dialog), random, emitter property; and
// what every value editor does without a model or with a kind object of another class.

#include "guide_fixture.h"
#include "ui_value_emitter_property.h"
#include "ui_value_fixed.h"
#include "ui_value_random.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/value_area.h"
#include "common/guide/values/value_color.h"
#include "common/guide/values/value_custom_value.h"
#include "common/guide/values/value_emitter_property.h"
#include "common/guide/values/value_fixed.h"
#include "common/guide/values/value_graphs.h"
#include "common/guide/values/value_point_between_paths.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/guide/values/value_radius.h"
#include "common/guide/values/value_random.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/random.h"

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

namespace GuideTest {

namespace {

using Plm::Eg::Value;
using Plm::Eg::ValueKind;

// Adds what the number editors need to the shared fixture: a value brought to the wanted kind, an
// editor built over its kind object, and a synthetic mouse press.
class ValueWidgets : public GuideFixture {
protected:
    // Switches the kind only when it differs, so a value that already has it keeps its kind
    // object. A refused switch fails the test but still returns the current object, which can then
    // be of another class than the caller expects. The pointer is borrowed from the value.
    Value::ValuesBase* kindOf(Value& value, ValueKind kind)
    {
        if (value.kind() != kind) {
            EXPECT_TRUE(value.setKind(kind));
        }
        return value.kindObject();
    }
    // Every editor takes panel, container and kind object in that order; whatever follows, here
    // the limits, is passed on by copy. Each call asks for another container, so two editors in
    // one test do not share a layout.
    template <typename W, typename... Extra>
    std::unique_ptr<W> make(Value::ValuesBase* object, Extra... extra)
    {
        return std::make_unique<W>(panel.get(), addContainer(), object, extra...);
    }
    // The event is delivered synchronously: whatever the handler does, including running a modal
    // dialog, is over when this returns. So modal.dialog has to be set before the press, and
    // results can be checked right after it.
    void press(QWidget& widget, Qt::MouseButton button)
    {
        // The button is given twice, once as the cause of the event and once as the state of the
        // held buttons.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    // Reads components 0 to 2, so it is for values with three components such as the colour.
    static std::array<float, 3> components(const Value::FixedBase& fixed)
    {
        return {fixed.value(0), fixed.value(1), fixed.value(2)};
    }
};

// A panel over the guide of an emitter that reflects another.
class ReflectedValueWidgets : public testing::Test, private TestApp {
protected:
    // Each update the host receives refreshes the panel from the model.
    ReflectedValueWidgets()
    {
        panel.setGuide(&reflected.guide());
        host->onUpdate = [this] { panel.refreshFromModel(); };
    }
    // The opacity of the emitter being reflected. The tests call reflected.sync() after changing
    // its kind, before they look at opacity().
    Plm::Eg::MultiValue& sourceOpacity() const { return *reflected.source.guide->transparency()->value(); }
    Plm::Eg::MultiValue& opacity() const { return *reflected.guide().transparency()->value(); }

    // Declared before the panel and so destroyed after it, because the panel is given a guide that
    // lives in here.
    GuideTesting::ReflectingEmitter reflected;
    std::shared_ptr<GuideTesting::RecordingHost> host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel{nullptr, host};
    QWidget container;
};

} // namespace

// Takes every editor through the same steps: build it on its own kind, take the model away,
// refresh, poke its controls, then offer it a kind object of another class.
TEST_F(ValueWidgets, EveryEditorStoresANullModelWithoutRefreshAndRefusesAnotherClass)
{
    using Make = std::function<std::unique_ptr<Ple::Eg::ValueBase>(Ple::EmitterGuide*, QWidget*, Value::ValuesBase*)>;
    // One editor to try. The first element of the list is switched to the kind, and the name marks
    // the case in a failure message.
    struct Case {
        const char* name;
        Plm::Eg::MultiValue& list;
        ValueKind kind;
        Make make;
    };
    // The factories capture this by reference, so it has to outlive the table.
    const Ple::Eg::ValueLimits limits;
    // The area, path, sphere and circle kinds are tried on the colour, which has three components.
    // Fixed is tried on both lists, since two different editors take it.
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
        // Null has to be accepted and stored, and the refresh after it must cope with having no
        // model.
        EXPECT_NO_THROW(widget->setModel(nullptr));
        EXPECT_NO_THROW(widget->updateFromModel());
        // Its controls now edit nothing.
        for (auto* spin : widget->findChildren<Ple::QDoubleSpinBoxExt*>()) {
            // The signal is sent by hand with a value one above the shown one, so a handler that
            // did not look for a missing model would try to write it.
            Q_EMIT spin->delayedValueChanged(spin->value() + 1.0);
        }
        EXPECT_TRUE(host->log.empty());
        // The random case asks for a Fixed object here and every other case for a Random one, so
        // the object never has the class the editor takes.
        Value::ValuesBase* wrong = kindOf(other, c.kind == ValueKind::Random ? ValueKind::Fixed : ValueKind::Random);
        // Both ways of handing over an object, setModel and the constructor, must refuse it with
        // the same exception.
        EXPECT_THROW(widget->setModel(wrong), std::bad_cast);
        EXPECT_THROW(c.make(panel.get(), addContainer(), wrong), std::bad_cast);
        // The cases share the two lists, so each leaves its element as Fixed for the next one.
        kindOf(value, ValueKind::Fixed);
    }
}

// The opacity has one component and the colour three, which covers both ends of how many boxes are
// shown.
TEST_F(ValueWidgets, AFixedValueShowsOneSpinBoxPerComponentAndCommitsOnlyAChange)
{
    Value& value = opacity().valueAt(0);
    // The upper limit of 10 has to arrive as the maximum of the spin box.
    auto widget = make<Ple::Eg::ValueFixed>(value.kindObject(), Ple::Eg::ValueLimits().setMinimum(0).setMaximum(10));
    const Ui_EmitterGuide_ValueFixed& form = widget->form();
    // A widget counts as visible only when its ancestors are shown too, so visibility is checked
    // after settling.
    settle();
    EXPECT_TRUE(form.fixed0->isVisible());
    EXPECT_FALSE(form.fixed1->isVisible());
    EXPECT_FALSE(form.fixed2->isVisible());
    EXPECT_EQ(form.fixed0->maximum(), 10.0);
    EXPECT_TRUE(form.fixed0->showProgress());
    // A fixed locale keeps the decimal point the same whatever the system's language is.
    EXPECT_EQ(form.fixed0->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    // Without keyboard tracking a half-typed number is not reported as a new value on each key
    // press.
    EXPECT_FALSE(form.fixed0->keyboardTracking());
    EXPECT_EQ(form.fixed0->stepType(), QAbstractSpinBox::AdaptiveDecimalStepType);
    EXPECT_EQ(form.fixed0->value(), fixedOf(value).value(0));

    edit(form.fixed0, 0.25);
    // An edit is committed first and then updated, once each.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FLOAT_EQ(fixedOf(value).value(0), 0.25f);
    host->clearLog();
    // The same number again is no change, so it must not add an undoable step or an update.
    edit(form.fixed0, 0.25);
    EXPECT_TRUE(host->log.empty());

    // A refresh writes the spin boxes and nothing back.
    ASSERT_TRUE(fixedOf(value).setValue(0, 0.75f));
    widget->updateFromModel();
    // 0.75 has an exact float form, so comparing it with the box's double needs no tolerance.
    EXPECT_EQ(form.fixed0->value(), 0.75);
    EXPECT_TRUE(host->log.empty());

    // Three components show three boxes; a refresh leaves a value without override as it is.
    Value& three = colour().valueAt(0);
    // Starts without an override, so that one found after the refresh could only come from the
    // editor writing its shown numbers back.
    fixedOf(three).resetOverrides();
    auto shown = make<Ple::Eg::ValueFixed>(three.kindObject(), Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(shown->form().fixed1->isVisible());
    EXPECT_TRUE(shown->form().fixed2->isVisible());
    shown->updateFromModel();
    EXPECT_FALSE(fixedOf(three).valuesRefl().hasOverride());
    // The third box has to write component 2 and not the first one.
    edit(shown->form().fixed2, 0.5);
    EXPECT_FLOAT_EQ(fixedOf(three).value(2), 0.5f);
}

// Each component has a lower and an upper bound, edited and committed separately.
TEST_F(ValueWidgets, ARandomValueShowsAPairPerComponentAndCommitsOnlyAChange)
{
    auto* random = dynamic_cast<Value::Random*>(kindOf(opacity().valueAt(0), ValueKind::Random));
    // The 0.125 entered below needs all three decimals; a box with two would round it.
    auto widget = make<Ple::Eg::ValueRandom>(random, Ple::Eg::ValueLimits().setDecimals(3));
    const Ui_EmitterGuide_ValueRandom& form = widget->form();
    settle();
    EXPECT_EQ(form.groupBox->title(), "Random");
    // A lone component needs no axis letter, so the label is hidden along with the second and
    // third pairs.
    EXPECT_FALSE(form.labelX->isVisible());
    EXPECT_FALSE(form.random1Parent->isVisible());
    EXPECT_FALSE(form.random2Parent->isVisible());
    EXPECT_EQ(form.randomMin0->value(), random->minValue(0));
    EXPECT_EQ(form.randomMax0->value(), random->maxValue(0));
    EXPECT_EQ(form.randomMax0->decimals(), 3);

    edit(form.randomMin0, 0.125);
    edit(form.randomMax0, 2.5);
    // Two edits make two separate commits, each followed by its own update.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update", "commit", "update"}));
    EXPECT_FLOAT_EQ(random->minValue(0), 0.125f);
    EXPECT_FLOAT_EQ(random->maxValue(0), 2.5f);
    host->clearLog();
    // Neither repeating the bound nor refreshing may write anything, so one check of the log
    // covers both.
    edit(form.randomMax0, 2.5);
    widget->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    auto* three = dynamic_cast<Value::Random*>(kindOf(colour().valueAt(0), ValueKind::Random));
    auto lettered = make<Ple::Eg::ValueRandom>(three, Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(lettered->form().labelX->isVisible());
    // With three components the pairs carry axis letters; this label belongs to the second.
    EXPECT_EQ(lettered->form().label_4->text(), "Y");
    EXPECT_TRUE(lettered->form().random2Parent->isVisible());
    // The upper box of the third pair has to reach the upper bound of component 2.
    edit(lettered->form().randomMax2, 0.5);
    EXPECT_FLOAT_EQ(three->maxValue(2), 0.5f);
}

// Components may lie outside 0 to 1, while a swatch can only show channels from 0 to 255.
TEST_F(ValueWidgets, TheSwatchShowsTheComponentsClampedAsAColour)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    fixed.setValue(0, 0.5f);
    fixed.setValue(1, 1.2f);
    fixed.setValue(2, -0.3f);
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    // 0.5 times 255 is 127.5, cut to 127; 1.2 is clamped to 1 and gives 255; -0.3 is clamped to 0.
    EXPECT_EQ(widget->swatch().colour(), QColor(127, 255, 0));
    EXPECT_EQ(widget->swatch().size(), QSize(20, 20));
    EXPECT_EQ(widget->swatch().cursor().shape(), Qt::PointingHandCursor);
    // The swatch is the fourth item of the row's layout.
    EXPECT_EQ(widget->form().horizontalLayout_9->indexOf(&widget->swatch()), 3);

    fixed.setValue(0, std::numeric_limits<float>::quiet_NaN());
    fixed.setValue(1, std::numeric_limits<float>::infinity());
    widget->updateFromModel();
    // Not-a-number shows as 0 and infinity as 255, while blue still holds -0.3 and stays at 0.
    EXPECT_EQ(widget->swatch().colour(), QColor(0, 255, 0));

    // A spin box edit repaints the swatch with it.
    edit(widget->form().fixed2, 1.0);
    EXPECT_EQ(widget->swatch().colour().blue(), 255);
    // The single pair comes from the edit; the refresh before it must not have logged anything.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
}

// Follows a pick from opening to OK: changes within the quiet time give one preview, a preview
// updates without a commit, and OK commits the last colour even if it was never previewed.
TEST_F(ValueWidgets, TheColourDialogPreviewsAfterQuietAndCommitsTheChosenColourOnce)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    // Kept from before the press, to compare with the colour the dialog opens on.
    const QColor initial = widget->swatch().colour();

    // Only the left button opens the dialog, so the count of dialogs stays at zero.
    press(widget->swatch(), Qt::RightButton);
    EXPECT_EQ(modal.dialogs, 0);

    // Plays the user while the dialog is up; the returned number is the dialog's result.
    modal.dialog = [&](QDialog& shown) {
        // The cast to a reference throws if any other dialog is shown.
        auto& dialog = dynamic_cast<QColorDialog&>(shown);
        EXPECT_TRUE(dialog.testOption(QColorDialog::ShowAlphaChannel));
        EXPECT_TRUE(dialog.testOption(QColorDialog::DontUseNativeDialog));
        // The buttons must stay, since accepting or cancelling decides what happens to the value.
        EXPECT_FALSE(dialog.testOption(QColorDialog::NoButtons));
        EXPECT_TRUE(dialog.isModal());
        // rgb() leaves the alpha channel out of the comparison.
        EXPECT_EQ(dialog.currentColor().rgb(), initial.rgb());
        auto* timer = dialog.findChild<QTimer*>("previewTimer");
        EXPECT_NE(timer, nullptr);
        // Red is replaced by blue before the timer fires, so red must never reach the model.
        dialog.setCurrentColor(QColor(255, 0, 0));
        dialog.setCurrentColor(QColor(0, 0, 255));
        // One pending preview, restarted by each change.
        EXPECT_EQ(WidgetTesting::timerIntervals(timer), QList<int>{300});
        // Fires the timer by hand instead of waiting 300 ms; exactly one timer may be due.
        EXPECT_EQ(WidgetTesting::fireTimers(timer, 300), 1);
        EXPECT_EQ(components(fixed), (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(widget->swatch().colour(), QColor(0, 0, 255));
        // The preview writes the model and updates the view, but a commit here would make every
        // preview an undoable step.
        EXPECT_EQ(host->log, (std::vector<std::string>{"update"}));
        // The last change is not previewed before OK.
        dialog.setCurrentColor(QColor(0, 255, 0));
        return int(QDialog::Accepted);
    };
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(modal.dialogs, 1);
    // Green was picked after the last preview, so it can only have come from accepting the dialog.
    EXPECT_EQ(components(fixed), (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    // The first update is the preview's; the commit and the update after it come from OK.
    EXPECT_EQ(host->log, (std::vector<std::string>{"update", "commit", "update"}));
    EXPECT_EQ(widget->swatch().colour(), QColor(0, 255, 0));
}

// A preview changes the model while the dialog is open, so each way out without a new colour has
// to undo it: both the numbers and whether there was an override.
TEST_F(ValueWidgets, CancelOrAnUnchangedColourLeavesTheValueAsItWasWithoutCommit)
{
    Value::FixedBase& fixed = fixedOf(colour().valueAt(0));
    // Clears the overrides first, so that the checks below can tell a restored value from one that
    // was written back as an override.
    fixed.resetOverrides();
    const std::array<float, 3> before = components(fixed);
    auto widget = make<Ple::Eg::ValueColor>(colour().valueAt(0).kindObject(), Ple::Eg::ValueLimits());
    // Builds a dialog script that previews one colour, may then pick another, and closes with the
    // given result. An invalid last colour means that nothing more is picked.
    auto previewThen = [&](int result, const QColor& last) {
        // The result and the colour are captured by copy because the script runs after this call
        // has returned, when its parameters are gone.
        return [&, result, last](QDialog& shown) {
            auto& dialog = dynamic_cast<QColorDialog&>(shown);
            dialog.setCurrentColor(QColor(10, 20, 30));
            // Fires the preview for real, so there is a written value to take back.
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
    // Writing the old numbers back would leave an override with equal values, which the comparison
    // of components alone would not notice.
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
    // Only commits are counted, because previewing and restoring may log updates.
    EXPECT_EQ(host->count("commit"), 0);
    EXPECT_EQ(widget->swatch().colour(), Ple::Eg::ColorSwatch::colourOf(fixed));

    // OK on the colour it opened with: the same.
    host->clearLog();
    // The swatch still shows the opening colour, so the preview moves away from it and the last
    // pick returns to it.
    modal.dialog = previewThen(QDialog::Accepted, widget->swatch().colour());
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(components(fixed), before);
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
    EXPECT_EQ(host->count("commit"), 0);

    // OK without touching anything: nothing at all.
    host->clearLog();
    modal.dialog = [](QDialog&) { return int(QDialog::Accepted); };
    press(widget->swatch(), Qt::LeftButton);
    // With no preview there is nothing to restore, so not even an update is expected.
    EXPECT_TRUE(host->log.empty());

    // Cancel where an override was: its values come back exactly.
    fixed.setValue(0, 0.2f);
    fixed.setValue(1, 0.4f);
    fixed.setValue(2, 0.6f);
    // The values were set directly in the model, so the editor has to be refreshed before the
    // dialog opens on them.
    widget->updateFromModel();
    modal.dialog = previewThen(QDialog::Rejected, QColor());
    press(widget->swatch(), Qt::LeftButton);
    EXPECT_EQ(components(fixed), (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
    // Here the override existed before the dialog, so cancelling must keep it as well as its
    // numbers.
    EXPECT_TRUE(fixed.valuesRefl().hasOverride());
    EXPECT_EQ(host->count("commit"), 0);
}

// The name is taken over when editing ends, the components like any other number.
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

    // Ending the edit with the name unchanged must not commit.
    Q_EMIT form.emitterPropertyName->editingFinished();
    EXPECT_TRUE(host->log.empty());
    form.emitterPropertyName->setText("Speed");
    // Changing the text alone leaves the model at its default name.
    EXPECT_EQ(property->name(), Value::EmitterProperty::DefaultName);
    // Sent by hand, because setText() does not emit editingFinished.
    Q_EMIT form.emitterPropertyName->editingFinished();
    EXPECT_EQ(property->name(), "Speed");
    edit(form.emitterPropertyValue0, 3.0);
    EXPECT_EQ(property->component(0), 3.0f);
    // One pair for the name and one for the component.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update", "commit", "update"}));
    host->clearLog();
    widget->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    // Two and three components, left to right.
    opacity().setExpressionEnabled(true);
    // Appends an element of two components, which becomes index 1 beside the existing one.
    opacity().addElement(2);
    auto* two = dynamic_cast<Value::EmitterProperty*>(kindOf(opacity().valueAt(1), ValueKind::EmitterProperty));
    auto pair = make<Ple::Eg::ValueEmitterProperty>(two, Ple::Eg::ValueLimits());
    auto* three = dynamic_cast<Value::EmitterProperty*>(kindOf(colour().valueAt(0), ValueKind::EmitterProperty));
    auto triple = make<Ple::Eg::ValueEmitterProperty>(three, Ple::Eg::ValueLimits());
    settle();
    EXPECT_TRUE(pair->form().emitterPropertyValue1->isVisible());
    // Two components show the second box but not the third.
    EXPECT_FALSE(pair->form().emitterPropertyValue2->isVisible());
    EXPECT_TRUE(triple->form().emitterPropertyValue2->isVisible());
    edit(triple->form().emitterPropertyValue2, 7.0);
    EXPECT_EQ(three->component(2), 7.0f);
}

// Edits a reflected value so that it differs from its source, then discards the difference; the
// frame has to follow both ways and each discard has to commit once.
TEST_F(ReflectedValueWidgets, OverriddenNumbersAreMarkedPerFrameAndDiscardedWithOneCommit)
{
    // Fixed: one frame for all components.
    auto fixed = std::make_unique<Ple::Eg::ValueFixed>(&panel, &container, opacity().valueAt(0).kindObject(),
                                                       Ple::Eg::ValueLimits());
    EXPECT_FALSE(fixed->form().fixedGroup->isOverridden());
    edit(fixed->form().fixed0, 4.0);
    // The test built this editor itself, so it also refreshes it by hand before reading the frame.
    fixed->updateFromModel();
    EXPECT_TRUE(fixed->form().fixedGroup->isOverridden());
    host->clearLog();
    // Stands for the user pressing discard on the frame.
    Q_EMIT fixed->form().fixedGroup->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    fixed->updateFromModel();
    EXPECT_FALSE(fixed->form().fixedGroup->isOverridden());
    // After the discard the number is the source's again, not the 4.0 entered above.
    EXPECT_EQ(dynamic_cast<Value::FixedBase&>(*opacity().valueAt(0).kindObject()).value(0),
              dynamic_cast<Value::FixedBase&>(*sourceOpacity().valueAt(0).kindObject()).value(0));
    // Destroyed before the kind changes, so that no editor is left over the Fixed object.
    fixed.reset();

    // Random: a frame and a discard per bound.
    ASSERT_TRUE(sourceOpacity().valueAt(0).setKind(ValueKind::Random));
    // Carries the source's new kind over to the reflecting emitter, whose kind object is fetched
    // only afterwards.
    reflected.sync();
    auto* random = dynamic_cast<Value::Random*>(opacity().valueAt(0).kindObject());
    ASSERT_NE(random, nullptr);
    // A separate container, as the other one has already been laid out for the fixed editor.
    QWidget boundsContainer;
    auto bounds = std::make_unique<Ple::Eg::ValueRandom>(&panel, &boundsContainer, random, Ple::Eg::ValueLimits());
    ASSERT_TRUE(random->setMin(0, -1.0f));
    ASSERT_TRUE(random->setMax(0, 9.0f));
    // The bounds were set directly in the model, so their frames change only with this refresh.
    bounds->updateFromModel();
    EXPECT_TRUE(bounds->form().randomMin0Refl->isOverridden());
    EXPECT_TRUE(bounds->form().randomMax0Refl->isOverridden());
    host->clearLog();
    // Discards the lower bound alone; the upper one must keep both its mark and its 9.
    Q_EMIT bounds->form().randomMin0Refl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    bounds->updateFromModel();
    EXPECT_FALSE(bounds->form().randomMin0Refl->isOverridden());
    EXPECT_TRUE(bounds->form().randomMax0Refl->isOverridden());
    EXPECT_FLOAT_EQ(random->maxValue(0), 9.0f);
}

// Name and number are overridden together and only the number is discarded, which shows that the
// two overrides are independent.
TEST_F(ReflectedValueWidgets, AnEmitterPropertysValueOverrideIsMarkedAndDiscardedApartFromItsName)
{
    ASSERT_TRUE(sourceOpacity().valueAt(0).setKind(ValueKind::EmitterProperty));
    reflected.sync();
    auto* property = dynamic_cast<Value::EmitterProperty*>(opacity().valueAt(0).kindObject());
    ASSERT_NE(property, nullptr);
    auto widget = std::make_unique<Ple::Eg::ValueEmitterProperty>(&panel, &container, property, Ple::Eg::ValueLimits());
    // Read before anything is overridden, so it is the source's number; adding 2 below makes the
    // override differ from it.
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
    // The local name has to survive the discard of the number.
    EXPECT_EQ(property->name(), "Local");
    // The direct writes to the model commit nothing, so the only commit is the discard's.
    EXPECT_EQ(host->count("commit"), 1);
}

} // namespace GuideTest
