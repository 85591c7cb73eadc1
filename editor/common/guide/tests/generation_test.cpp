// The Generation section: six kinds by their buttons, each with its settings in its own group, and
// the button that hands the kind's generator block to the properties panel.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"
#include "ui_generation.h"
#include "ui_multi_value_single.h"

#include "common/guide/sections/generation.h"
#include "common/guide/sections/generation_kinds.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace GuideTest {

namespace {

using Form = Ui_EmitterGuide_Generation;
using GenerationModel = Plm::Eg::Generation;

// One generation kind and what its controls must show. The member pointers name a button and a
// group without a form at hand; the fixture applies them to the section's own form.
struct KindRow {
    int32_t type;
    QRadioButton* Form::*button;
    QGroupBox* Form::*group;
    const char* text;
    const char* toolTip;
    const char* title;
    const char* groupToolTip;
    // The main value's bounds.
    double maximum;
    // The expected showProgress of the spin box; in the table it goes with a maximum of 100.
    bool progress;
};

// Forms' own bound when the kind sets none.
constexpr double FormMaximum = 999999.0;

// The order matters: entry i is compared with section().kind(i), and tests use fixed places such
// as 0 for Periodic and 4 for EvenPeriodic. Periodic also has to come first because the section
// starts with it, and the switch test expects its click to change nothing.
const KindRow Kinds[] = {
    {GenerationModel::Periodic, &Form::periodic, &Form::periodicGroup, "Periodic",
     "Generate particles periodically (absolute rate).", "Rate (particles per second)",
     "Defines how many particles per second will be generated.", FormMaximum, false},
    {GenerationModel::Distance, &Form::distance, &Form::distanceGroup, "By distance",
     "Generate particles by distance which emitter passes (absolute).", "Distance interval",
     "Defines a distance after which a particle will be generated.", FormMaximum, false},
    {GenerationModel::ApproxRate, &Form::approxRate, &Form::approxRateGroup, "Approx Rate",
     "Generate particles periodically (rate as % of emitter capacity). GPU33 compatible.",
     "Approximate rate per second (% of emitter capacity)",
     "Defines rate as percentage of emitter capacity per second.", 100.0, true},
    {GenerationModel::ApproxDistance, &Form::approxDistance, &Form::approxDistanceGroup, "Approx Distance",
     "Generate particles by distance (distance for 100% capacity). GPU33 compatible.",
     "Approximate distance for 100% of capacity", "Defines distance for 100% of emitter capacity.", FormMaximum, false},
    {GenerationModel::EvenPeriodic, &Form::evenPeriodic, &Form::evenPeriodicGroup, "Even Periodic",
     "Enhanced periodic with start delay, fixed time/shots. GPU33 compatible.", "Rate (% of emitter capacity)",
     "Defines rate as percentage of emitter capacity per second.", 100.0, true},
    {GenerationModel::ApproxManual, &Form::approxManual, &Form::approxManualGroup, "Manual Keys",
     "Manual key-based generation curve. GPU33 compatible.", "Start time",
     "Defines start time for the generation period.", FormMaximum, false},
};

class GenerationSection : public GuideFixture {
protected:
    Ple::Eg::Generation& section() const
    {
        return controllerOf<Ple::Eg::Generation, Plm::Eg::Generation>(Ple::Eg::SectionId::Generation);
    }
    Form& sectionForm() const { return section().form(); }
    GenerationModel& model() const { return *guide().generation(); }
    QRadioButton* button(const KindRow& row) const { return sectionForm().*row.button; }
    QGroupBox* group(const KindRow& row) const { return sectionForm().*row.group; }
    // The spin box of the current kind's fixed value.
    Ple::QDoubleSpinBoxExt* rateSpin(const KindRow& row) const
    {
        // Gives null when the group has no box of that name; a kind that was never bound has no
        // editor form yet.
        return group(row)->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    }
};

} // namespace

TEST_F(GenerationSection, TheKindsButtonsGroupsAndTheirTexts)
{
    for (const KindRow& row : Kinds) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(button(row)->text(), row.text);
        EXPECT_EQ(button(row)->toolTip(), row.toolTip);
        EXPECT_EQ(group(row)->title(), row.title);
        EXPECT_EQ(group(row)->toolTip(), row.groupToolTip);
        // Only the current kind's group shows, with its button checked.
        EXPECT_EQ(button(row)->isChecked(), row.type == GenerationModel::Periodic);
        // isVisibleTo asks whether the group would show if the panel were shown, so the panel
        // itself need not be on screen.
        EXPECT_EQ(group(row)->isVisibleTo(panel.get()), row.type == GenerationModel::Periodic);
    }
    EXPECT_EQ(sectionForm().properties->text(), "Other generator's properties...");
    EXPECT_TRUE(sectionForm().properties->toolTip().contains("Tune other generator's properties."));
    EXPECT_TRUE(form().generation->isEnabled());
}

TEST_F(GenerationSection, EachKindSwitchCommitsOnceAndTheRefreshBindsOnlyTheNewKind)
{
    for (const KindRow& row : Kinds) {
        SCOPED_TRACE(row.text);
        host->clearLog();
        button(row)->click();
        EXPECT_EQ(model().type(), row.type);
        // The loop starts on Periodic, which is already current, so its click logs nothing. Each
        // later click starts from the kind before it and must give exactly one commit followed by
        // one update.
        const std::vector<std::string> expected = row.type == GenerationModel::Periodic
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"commit", "update"};
        EXPECT_EQ(host->log, expected);
        // After each click the whole table is checked: one kind bound, shown and checked, the five
        // others released and hidden.
        for (size_t i = 0; i < std::size(Kinds); ++i) {
            const bool current = Kinds[i].type == row.type;
            // Kinds not current hold nothing the model may have deleted.
            EXPECT_EQ(section().kind(i).model(), current ? model().current() : nullptr);
            EXPECT_EQ(group(Kinds[i])->isVisibleTo(panel.get()), current);
            EXPECT_EQ(button(Kinds[i])->isChecked(), current);
        }
        // The kind's value with its bounds.
        Ple::QDoubleSpinBoxExt* spin = rateSpin(row);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), 0.0);
        // 100 for the two kinds whose rate is a percentage of capacity, the form's own bound for
        // the others.
        EXPECT_EQ(spin->maximum(), row.maximum);
        EXPECT_EQ(spin->showProgress(), row.progress);
    }
}

TEST_F(GenerationSection, TheKindSwitchBindsTheNewKindOnceAndLaterRefreshesKeepItsEditor)
{
    // Index 4 is EvenPeriodic. It has not been current yet, so it has neither a model nor an
    // editor form.
    Ple::Eg::GenerationKind& even = section().kind(4);
    EXPECT_EQ(even.model(), nullptr);
    EXPECT_EQ(even.editor().singleForm(), nullptr);
    // The switch's own refresh binds it (setModel builds the editor's form)...
    sectionForm().evenPeriodic->click();
    // A second setModel would build the form anew, so an unchanged pointer after later refreshes
    // shows that the kind was bound once.
    Ui_EmitterGuide_MultiValueSingle* bound = even.editor().singleForm();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(even.model(), model().current());
    // ...and the next refreshes only refresh it.
    panel->refreshFromModel();
    panel->refreshFromModel();
    EXPECT_EQ(even.editor().singleForm(), bound);
    // Switching back restores the periodic kind's settings from the kind cache.
    sectionForm().periodic->click();
    EXPECT_EQ(rateSpin(Kinds[0])->value(), 20.0);
    EXPECT_EQ(even.model(), nullptr);
}

TEST_F(GenerationSection, ClickingTheCurrentKindCommitsNothing)
{
    // A click on a radio button that is already checked still emits clicked, so the section must
    // not take each click for a change of kind.
    sectionForm().periodic->click();
    EXPECT_TRUE(host->log.empty());
    EXPECT_EQ(model().type(), GenerationModel::Periodic);
}

TEST_F(GenerationSection, AnUnknownTypeShowsNoGroupAndRefreshesThePeriodicKind)
{
    // Starting from Distance makes the fallback visible: kind 0 has to be bound anew and kind 1
    // released, which could not be seen from Periodic.
    sectionForm().distance->click();
    // A type read from a file that the table does not know: the model keeps a periodic kind.
    ASSERT_TRUE(model().setType(7));
    panel->refreshFromModel();
    for (const KindRow& row : Kinds) {
        // Type 7 matches no row, so even the periodic group stays hidden while its kind is bound.
        EXPECT_FALSE(group(row)->isVisibleTo(panel.get())) << row.text;
    }
    // No button stands for type 7, so none is newly checked, and Distance, the last one clicked,
    // stays checked although its kind is no longer bound.
    EXPECT_TRUE(sectionForm().distance->isChecked());
    EXPECT_EQ(section().kind(0).model(), model().current());
    EXPECT_EQ(section().kind(1).model(), nullptr);
}

TEST_F(GenerationSection, PropertiesSelectsTheGeneratorBlockAndIsMarkedWhileItIsEdited)
{
    // The id is kept now, because after the switch of kind at the end the current generator block
    // is another one.
    const boost::uuids::uuid generator = model().current()->generatorBlockId();
    host->editable.insert(generator);
    sectionForm().properties->click();
    // Only the selection changes: it is cleared, filled with the block and applied. There is no
    // commit, since the model is not touched.
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{generator});
    // Selecting the block is not yet editing it; the mark follows onBlockIsBeingEdited.
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());

    panel->onBlockIsBeingEdited(generator);
    panel->refreshFromModel();
    EXPECT_TRUE(sectionForm().properties->property("editing").toBool());
    // A new random id belongs to no block here, so the mark must go.
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());
    // The kind's own block after a switch.
    panel->onBlockIsBeingEdited(generator);
    // The click's own update refreshes the panel. The block being edited is still the periodic
    // kind's, while the button now stands for the block of Distance.
    sectionForm().distance->click();
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());
}

TEST_F(GenerationSection, AnInvalidSectionOrNoGuideDisablesTheGroup)
{
    // The block is removed from the emitter directly, so the guide has to be told before the
    // section can see that it is invalid.
    effect.emitter.removeBlock(model().current()->generatorBlockId());
    guide().onEmitterChanged();
    ASSERT_FALSE(model().isValid());
    panel->refreshFromModel();
    EXPECT_FALSE(form().generation->isEnabled());
    panel->setGuide(nullptr);
    EXPECT_FALSE(form().generation->isEnabled());
    // No kind may keep a pointer to a model once the panel has no guide.
    for (size_t i = 0; i < std::size(Kinds); ++i) {
        EXPECT_EQ(section().kind(i).model(), nullptr);
    }
}

TEST(GenerationSectionReflected, TheKindButtonsAreDisabledWhileTheValueStaysEditable)
{
    // This test has no GuideFixture, and a QWidget needs the application object to exist first.
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    // Declared after the reflecting emitter and therefore destroyed before it, so the panel does
    // not outlive the guide it points to.
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    // The search stays within the generation content, so radio buttons of other sections are not
    // met.
    auto* content = panel.form()->generationContent;
    for (QRadioButton* button : content->findChildren<QRadioButton*>()) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    auto* spin = content->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    // isEnabledTo also looks at the parents below the panel, so a disabled group around the box
    // would fail here.
    EXPECT_TRUE(spin->isEnabledTo(&panel));
    EXPECT_EQ(spin->value(), 20.0);
}

} // namespace GuideTest
