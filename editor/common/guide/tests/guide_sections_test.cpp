// The section controllers of the emitter guide panel over real guides, in the panel's order:
// generation, termination, starting position, movement with its forces and start velocity,
// rotation, size, colour and transparency, texture grid; then edits made in the panel run: the
// effect is written as the runtime's description and its particles follow.
//
// Sections and their suites:
//    1. Generation                                      GenerationSection, GenerationSectionReflected
//    2. Termination                                     TerminationSection, TerminationSectionReflected
//    3. Starting position, movement and start velocity  MotionFixture, StartPositionReflected, MovementReflected,
//                                                       StartVelocityReflected
//    4. Forces of the movement                          ForcesFixture, ForcesReflected
//    5. Rotation                                        RotationFixture, RotationReflected
//    6. Size                                            SizeSection, SizeSectionReflected
//    7. Colour, transparency and folding                ValueSections
//    8. Texture grid                                    TexMappingSection, TexMappingSectionReflected
//    9. Runs: the emission rate                         RateEdits
//   10. Runs: motion                                    MotionRun
//   11. Runs: every section                             SectionEdits

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/color.h"
#include "common/guide/sections/custom_values.h"
#include "common/guide/sections/generation.h"
#include "common/guide/sections/generation_kinds.h"
#include "common/guide/sections/noise_from_position.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/position_change_steady.h"
#include "common/guide/sections/position_path.h"
#include "common/guide/sections/rotation_change.h"
#include "common/guide/sections/rotation_controlled.h"
#include "common/guide/sections/rotation_velocity_faced.h"
#include "common/guide/sections/rotation_velocity_free.h"
#include "common/guide/sections/size.h"
#include "common/guide/sections/termination.h"
#include "common/guide/sections/termination_path.h"
#include "common/guide/sections/tex_mapping.h"
#include "common/guide/sections/tex_mapping_grid.h"
#include "common/guide/sections/transparency.h"
#include "common/guide/sections/velocity_start.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_fixed.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "guide_fixture.h"
#include "motion_fixture.h"
#include "ui_custom_values.h"
#include "ui_emitter_guide.h"
#include "ui_force_row.h"
#include "ui_generation.h"
#include "ui_multi_value.h"
#include "ui_multi_value_row.h"
#include "ui_multi_value_single.h"
#include "ui_noise_from_position.h"
#include "ui_rotation.h"
#include "ui_size.h"
#include "ui_termination_path.h"
#include "ui_terminator_template.h"
#include "ui_texgrid.h"
#include "ui_value.h"
#include "ui_value_fixed.h"
#include "ui_value_point_from_path.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/noise_from_position.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/size_change.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "particle_system/runtime_math.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QToolButton>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Generation ----
// The Generation section: six kinds by their buttons, each with its settings in its own group, and
// the button that hands the kind's generator block to the properties panel.

namespace GenerationTests {

using namespace GuideTest;
using Form = Ui_EmitterGuide_Generation;
using GenerationModel = Plm::Eg::Generation;

// Ties one generation kind's model type to its widgets and expected texts. Member pointers let the
// table be a constant: they are resolved against a fixture's form with `.*` when a test runs. A
// row's position counts too, since tests pass the same index to `section().kind(i)`; a row moved
// without its controller would compare the wrong pair.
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
    // Expected `showProgress()` of the kind's spin box. It is true in the two rows whose maximum
    // is 100, where the value is a percentage of the capacity, and false where the form's own wide
    // bound stays.
    bool progress;
};

// Forms' own bound when the kind sets none.
constexpr double FormMaximum = 999999.0;

// The periodic row stands first because a new guide already generates periodically. The switch
// test clicks the rows in this order and expects silence from the periodic click and a commit from
// the other five, so with periodic further down its click would be a real change and the
// expectation would fail.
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

// Reaches the controller, its form and the model behind one panel section. The helpers look their
// objects up on each call instead of keeping them, so they stay right after a kind switch has
// replaced what `current()` returns.
class GenerationSection : public GuideFixture {
protected:
    Ple::Eg::Generation& section() const
    {
        // The cast inside `controllerOf` is to a reference, so a section id paired with the wrong
        // controller or section type throws `std::bad_cast` and fails the test at once instead of
        // handing out a null.
        return controllerOf<Ple::Eg::Generation, Plm::Eg::Generation>(Ple::Eg::SectionId::Generation);
    }
    Form& sectionForm() const { return section().form(); }
    GenerationModel& model() const { return *guide().generation(); }
    QRadioButton* button(const KindRow& row) const { return sectionForm().*row.button; }
    QGroupBox* group(const KindRow& row) const { return sectionForm().*row.group; }
    // The spin box of the current kind's fixed value.
    Ple::QDoubleSpinBoxExt* rateSpin(const KindRow& row) const
    {
        // The search starts at the kind's own group because the value editors of different kinds
        // use the same object name; from the whole form it could find another kind's box. It gives
        // null while no such box exists in the group, which is why the switch test asserts on it
        // before reading the bounds.
        return group(row)->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    }
};

TEST_F(GenerationSection, TheKindsButtonsGroupsAndTheirTexts)
{
    for (const KindRow& row : Kinds) {
        // Six kinds pass through the same lines, so the trace adds the button text to a failure;
        // the line number alone would not tell which kind broke.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(button(row)->text(), row.text);
        EXPECT_EQ(button(row)->toolTip(), row.toolTip);
        EXPECT_EQ(group(row)->title(), row.title);
        EXPECT_EQ(group(row)->toolTip(), row.groupToolTip);
        // Only the current kind's group shows, with its button checked.
        EXPECT_EQ(button(row)->isChecked(), row.type == GenerationModel::Periodic);
        // `isVisibleTo` asks whether the group would show if the panel did, so the answer depends
        // on the section's own hiding and not on whether the panel is on screen.
        EXPECT_EQ(group(row)->isVisibleTo(panel.get()), row.type == GenerationModel::Periodic);
    }
    EXPECT_EQ(sectionForm().properties->text(), "Other generator's properties...");
    EXPECT_TRUE(sectionForm().properties->toolTip().contains("Tune other generator's properties."));
    EXPECT_TRUE(form().generation->isEnabled());
}

// Walks through the kinds one after another on one panel, so each click leaves the binding of the
// row before it. Checking all six controllers after every click shows both that the new kind is
// bound and that the previous one let go.
TEST_F(GenerationSection, EachKindSwitchCommitsOnceAndTheRefreshBindsOnlyTheNewKind)
{
    for (const KindRow& row : Kinds) {
        SCOPED_TRACE(row.text);
        // Empties the log before the click, so that the comparison below sees the calls of this
        // click alone and the exact order can be checked: first the commit of the changed model,
        // then the update pass that refreshes the panel.
        host->clearLog();
        button(row)->click();
        EXPECT_EQ(model().type(), row.type);
        // For the periodic row the kind is already current and the click must leave no trace. For
        // the other rows exactly one commit and one update are expected; a second pair would mean
        // that the refresh's own writing to the buttons was taken for a click.
        const std::vector<std::string> expected = row.type == GenerationModel::Periodic
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"commit", "update"};
        EXPECT_EQ(host->log, expected);
        for (size_t i = 0; i < std::size(Kinds); ++i) {
            const bool current = Kinds[i].type == row.type;
            // Kinds not current hold nothing the model may have deleted.
            EXPECT_EQ(section().kind(i).model(), current ? model().current() : nullptr);
            EXPECT_EQ(group(Kinds[i])->isVisibleTo(panel.get()), current);
            EXPECT_EQ(button(Kinds[i])->isChecked(), current);
        }
        // The kind's value with its bounds.
        Ple::QDoubleSpinBoxExt* spin = rateSpin(row);
        // The lines after this one dereference the box, so a missing editor has to end the test
        // here rather than crash it.
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), 0.0);
        EXPECT_EQ(spin->maximum(), row.maximum);
        EXPECT_EQ(spin->showProgress(), row.progress);
    }
}

TEST_F(GenerationSection, TheKindSwitchBindsTheNewKindOnceAndLaterRefreshesKeepItsEditor)
{
    // Index 4 is the even periodic row of `Kinds`. It has been neither current nor bound yet, so
    // it starts without a model and without a form, and whatever appears later comes from the
    // click below.
    Ple::Eg::GenerationKind& even = section().kind(4);
    EXPECT_EQ(even.model(), nullptr);
    EXPECT_EQ(even.editor().singleForm(), nullptr);
    // The switch's own refresh binds it (setModel builds the editor's form)...
    sectionForm().evenPeriodic->click();
    // The form's address serves as the witness: if a later refresh rebuilt the editor, the pointer
    // compared after the two refreshes would differ. A rebuild would take the focus and half-typed
    // text from the user, so keeping the form is part of the behaviour.
    Ui_EmitterGuide_MultiValueSingle* bound = even.editor().singleForm();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(even.model(), model().current());
    // ...and the next refreshes only refresh it.
    panel->refreshFromModel();
    panel->refreshFromModel();
    EXPECT_EQ(even.editor().singleForm(), bound);
    // Switching back restores the periodic kind's settings from the kind cache.
    sectionForm().periodic->click();
    // 20 is the rate of a new guide and nothing in this test edits it, so finding it again after
    // the trip through another kind shows that the settings were kept and not made anew from an
    // unrelated value.
    EXPECT_EQ(rateSpin(Kinds[0])->value(), 20.0);
    EXPECT_EQ(even.model(), nullptr);
}

TEST_F(GenerationSection, ClickingTheCurrentKindCommitsNothing)
{
    // A radio button that is already checked still emits `clicked` when it is clicked. The handler
    // therefore runs here and has to notice by itself that the kind does not change, otherwise an
    // empty step would land in the history.
    sectionForm().periodic->click();
    EXPECT_TRUE(host->log.empty());
    EXPECT_EQ(model().type(), GenerationModel::Periodic);
}

TEST_F(GenerationSection, AnUnknownTypeShowsNoGroupAndRefreshesThePeriodicKind)
{
    // Starts from the distance kind rather than the default one. Afterwards the checked button and
    // the refreshed controller can be told apart: the button stays at distance while the periodic
    // controller is the one bound.
    sectionForm().distance->click();
    // A type read from a file that the table does not know: the model keeps a periodic kind.
    ASSERT_TRUE(model().setType(7));
    panel->refreshFromModel();
    for (const KindRow& row : Kinds) {
        EXPECT_FALSE(group(row)->isVisibleTo(panel.get())) << row.text;
    }
    // No button stands for type 7, so the refresh has none to check and the last one stays as it
    // was. The groups are no guide to the bound kind in this state; the two checks below look at
    // the controllers themselves.
    EXPECT_TRUE(sectionForm().distance->isChecked());
    EXPECT_EQ(section().kind(0).model(), model().current());
    EXPECT_EQ(section().kind(1).model(), nullptr);
}

TEST_F(GenerationSection, PropertiesSelectsTheGeneratorBlockAndIsMarkedWhileItIsEdited)
{
    const boost::uuids::uuid generator = model().current()->generatorBlockId();
    // The block is entered as editable before the click, because the click asks the host to select
    // it within the same call and the log is compared right after.
    host->editable.insert(generator);
    sectionForm().properties->click();
    // There is no "commit" among the four calls: handing a block to the properties panel changes
    // the selection and leaves the effect as it is, so it makes no history step.
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{generator});
    // The click by itself does not mark the button. The mark follows the report that a block is
    // being edited and shows on the refresh after it, as the next lines do in that order.
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());

    panel->onBlockIsBeingEdited(generator);
    panel->refreshFromModel();
    EXPECT_TRUE(sectionForm().properties->property("editing").toBool());
    // A fresh random id stands for some block other than the generator. The mark has to go because
    // the edited block differs, though a block is still being edited.
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());
    // The kind's own block after a switch.
    panel->onBlockIsBeingEdited(generator);
    sectionForm().distance->click();
    EXPECT_FALSE(sectionForm().properties->property("editing").toBool());
}

TEST_F(GenerationSection, AnInvalidSectionOrNoGuideDisablesTheGroup)
{
    // Three steps are needed to see the damage: the block is taken from the emitter,
    // `onEmitterChanged` lets the guide compare itself with its blocks again, and the refresh
    // carries the invalid state to the group.
    effect.emitter.removeBlock(model().current()->generatorBlockId());
    guide().onEmitterChanged();
    ASSERT_FALSE(model().isValid());
    panel->refreshFromModel();
    EXPECT_FALSE(form().generation->isEnabled());
    // Taking the guide away needs no separate refresh: the group and the six kinds are checked
    // directly after `setGuide`. A kind that kept its model here would refer into a guide the
    // panel no longer shows.
    panel->setGuide(nullptr);
    EXPECT_FALSE(form().generation->isEnabled());
    for (size_t i = 0; i < std::size(Kinds); ++i) {
        EXPECT_EQ(section().kind(i).model(), nullptr);
    }
}

TEST(GenerationSectionReflected, TheKindButtonsAreDisabledWhileTheValueStaysEditable)
{
    // A plain `TEST` has no fixture whose `TestApp` base creates the application, and Qt needs one
    // before the first widget is made. This has to stay the first statement.
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    auto* content = panel.form()->generationContent;
    for (QRadioButton* button : content->findChildren<QRadioButton*>()) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    auto* spin = content->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    // `isEnabledTo(&panel)` also fails when a parent between the box and the panel is disabled.
    // That matters here, since the kind buttons are switched off and doing it by disabling a
    // shared parent would lock the value as well.
    EXPECT_TRUE(spin->isEnabledTo(&panel));
    EXPECT_EQ(spin->value(), 20.0);
}

} // namespace GenerationTests

// ---- Termination ----
// The Termination section: its rows, the add menu, the question before the values over the
// particle's life lose their maximum life, the path rows' block selection and reflection frames.

namespace TerminationTests {

using namespace GuideTest;
using Terminator = Plm::Eg::TerminationBase;

// Adds to the fixture the script for the confirmation question. `answer` installs a function that
// runs while the box is open, copies what the box showed into the three members below and returns
// the chosen button; tests read the copies afterwards, when the box itself is gone.
class TerminationSection : public GuideFixture {
protected:
    Ple::Eg::Termination& section() const
    {
        return controllerOf<Ple::Eg::Termination, Plm::Eg::Termination>(Ple::Eg::SectionId::Termination);
    }
    Plm::Eg::Termination& model() const { return *guide().termination(); }
    const Ple::Eg::Termination::Row& row(size_t i) const { return *section().rows().at(i); }
    // Answers the question with the button; keeps the box's texts.
    void answer(QMessageBox::StandardButton button)
    {
        // The capture of `this` is sound because `modal` and the members written here belong to
        // the same fixture. Casting to a reference makes any dialog other than a message box fail
        // with `std::bad_cast` instead of being answered by mistake.
        modal.dialog = [this, button](QDialog& shown) {
            auto& box = dynamic_cast<QMessageBox&>(shown);
            question = {box.windowTitle(), box.text()};
            // Compares button pointers, so it tells whether Cancel is what the Enter key would
            // press. In a box with neither a default nor a Cancel button both sides would be null
            // and equal, so the test that reads this flag also checks which buttons the box had.
            defaultButton = box.defaultButton() == box.button(QMessageBox::Cancel);
            buttons = box.standardButtons();
            return int(button);
        };
    }
    void addThroughMenu(const QString& entry)
    {
        // The choice has to be scripted before the click: the button opens the menu and acts on
        // its answer within the same call, and tests look at the result as soon as `click()`
        // returns.
        modal.choose(entry);
        form().termination_AddTerminator->click();
    }

    std::pair<QString, QString> question;
    bool defaultButton = false;
    QMessageBox::StandardButtons buttons;
};

TEST_F(TerminationSection, TheMaxLifeRowOfANewGuide)
{
    ASSERT_EQ(section().rows().size(), 1u);
    const Ui_EmitterGuide_TerminatorTemplate& rowForm = *row(0).form;
    EXPECT_EQ(rowForm.groupBox->title(), "Max Lifetime");
    EXPECT_EQ(rowForm.groupBox->toolTip(),
              "Particle will be terminated if it's lifetime is bigger than the value specified.");
    EXPECT_EQ(rowForm.removeTerminator->text(), " - ");
    EXPECT_EQ(rowForm.removeTerminator->toolTip(), "Remove the terminator.");
    auto* spin = rowForm.terminatorParent->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    // Half a second is the life of a new guide's particles. The run tests further down build on
    // it: 20 particles a second times 0.5 seconds gives the ten alive they expect.
    EXPECT_EQ(spin->value(), 0.5);
    EXPECT_EQ(spin->minimum(), 0.0);
    EXPECT_TRUE(form().termination_AddTerminator->isEnabled());
}

TEST_F(TerminationSection, ThePathEntryOfTheMenuAddsAPathRowWithoutAsking)
{
    addThroughMenu("Path");
    ASSERT_EQ(modal.menus.size(), 1u);
    // The menu offers two entries, a maximum life and a path. Adding a path leaves the maximum
    // life in place, so no question comes up, as the dialog count of zero below confirms.
    EXPECT_EQ(modal.menus[0].size(), 2u);
    EXPECT_EQ(modal.menus[0][0].text, "Max Life Time");
    EXPECT_EQ(modal.menus[0][1].text, "Path");
    EXPECT_EQ(modal.lastMenuParent, form().termination_AddTerminator);
    EXPECT_EQ(modal.dialogs, 0);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 2u);
    const Ui_EmitterGuide_TerminatorTemplate& rowForm = *row(1).form;
    EXPECT_EQ(rowForm.groupBox->title(), "Path");
    EXPECT_EQ(rowForm.groupBox->toolTip(), "Particle will be terminated when it crosses the path.");
    auto* edit = rowForm.terminatorParent->findChild<QPushButton*>("buttonEditPath");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Edit path...");
    EXPECT_TRUE(qobject_cast<Ple::Eg::ReflectedWidget*>(edit->parentWidget()));
    // No choice, no change.
    host->clearLog();
    // An empty script stands for a menu closed without a choice. The handler then gets no action
    // and has to leave the list and the history alone.
    modal.menu = nullptr;
    form().termination_AddTerminator->click();
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, ASecondMaxLifeAsksFirstAndCancelChangesNothing)
{
    // The same request runs twice, first cancelled and then confirmed. The list keeps its size of
    // 1 and the log stays empty after the first pass, so the single commit checked after the
    // second belongs to the confirmed one.
    answer(QMessageBox::Cancel);
    addThroughMenu("Max Life Time");
    EXPECT_EQ(modal.dialogs, 1);
    EXPECT_EQ(question.first, "Operation confirmation");
    EXPECT_EQ(question.second, "Please keep in mind you won't be able to use Over Particle Life values.");
    EXPECT_TRUE(defaultButton);
    EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(model().size(), 1u);
    EXPECT_TRUE(host->log.empty());

    answer(QMessageBox::Ok);
    addThroughMenu("Max Life Time");
    // Two maximum lives side by side are allowed. The question is a warning about the values over
    // the particle's life and does not forbid the second one.
    EXPECT_EQ(model().countOfType(Terminator::MaxLifeType), 2u);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(section().rows().size(), 2u);
}

TEST_F(TerminationSection, OnlyRemovingTheLastMaxLifeAsks)
{
    // Filling the list straight through the model goes round the menu and so round its question,
    // which keeps the dialog count for the removals alone. The panel hears nothing of such a
    // change until it is refreshed.
    ASSERT_TRUE(model().addTerminator(Terminator::PathType));
    ASSERT_TRUE(model().addTerminator(Terminator::MaxLifeType));
    panel->refreshFromModel();
    // Rows: max life, path, max life.
    struct Case {
        int index;
        int questions;
        size_t left;
    };
    // The cases run in order on one list, and an index counts in the list the previous case left.
    // From life, path, life, removing 1 gives life, life; removing 1 again gives life; removing 0
    // empties it. Reordering the rows would aim the indices at other terminators.
    const Case cases[] = {
        {1, 0, 2}, // a path never asks
        {1, 0, 1}, // one of two maximum lives
        {0, 1, 0}, // the only one
    };
    // The answer is in place for all three removals although two of them must not ask. An unwanted
    // question would be confirmed and the list would still shrink, so it is the dialog count that
    // shows it.
    answer(QMessageBox::Ok);
    for (const Case& c : cases) {
        modal.dialogs = 0;
        host->clearLog();
        // The button and a guarded pointer to the row's widget are taken before the click.
        // Afterwards the rows are rebuilt and the same index names a different row, or none after
        // the last removal.
        QToolButton* remove = row(static_cast<size_t>(c.index)).form->removeTerminator;
        const QPointer<QWidget> widget = row(static_cast<size_t>(c.index)).widget;
        remove->click();
        EXPECT_EQ(modal.dialogs, c.questions);
        EXPECT_EQ(model().size(), c.left);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        // The clicked row goes once its click is over.
        EXPECT_FALSE(widget.isNull());
        // The row is deleted by the event loop and not during the click, because its button is
        // still emitting the signal that led to the removal; destroying it there would leave Qt
        // returning into a deleted object.
        settle();
        EXPECT_TRUE(widget.isNull());
    }
    EXPECT_TRUE(section().rows().empty());
}

TEST_F(TerminationSection, RefusingToRemoveTheLastMaxLifeKeepsIt)
{
    answer(QMessageBox::Cancel);
    row(0).form->removeTerminator->click();
    EXPECT_EQ(model().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, TheQuestionRemovesTheTerminatorItWasAskedForWhereverItMovedMeanwhile)
{
    // Rows: a path, then the only maximum life.
    ASSERT_TRUE(model().addTerminator(Terminator::PathType));
    // The list goes from life to life, path, then to life, path, life, and dropping the first
    // entry leaves path, life. This roundabout way puts the only maximum life at index 1 with a
    // path before it.
    ASSERT_TRUE(model().addTerminator(Terminator::MaxLifeType));
    ASSERT_TRUE(model().removeAt(0));
    panel->refreshFromModel();
    ASSERT_EQ(model().at(1).type(), Terminator::MaxLifeType);
    modal.dialog = [this](QDialog&) {
        // The path goes while the question is open: the maximum life moves to index 0.
        model().removeAt(0);
        return int(QMessageBox::Ok);
    };
    // The click is on index 1, but when the question returns the list has one entry, at index 0. A
    // handler that used the index it started with would miss, so the terminator must be found
    // again by what it is. An empty list proves that the right one went.
    row(1).form->removeTerminator->click();
    EXPECT_EQ(model().size(), 0u);
    // The path was removed by the script straight on the model, without the host. The one commit
    // is therefore that of the confirmed removal.
    EXPECT_EQ(host->count("commit"), 1);
}

TEST_F(TerminationSection, AMenuChoiceForAListNoLongerShownAddsNothing)
{
    GuideTesting::GuidedEffect other;
    // The script swaps the guide while the menu is open and then still returns the path entry. It
    // plays the case of a document changed under an open menu, where the choice arrives for a list
    // the section no longer shows.
    modal.menu = [&](QMenu& shown) {
        panel->setGuide(other.guide.get());
        return GuideTesting::actionNamed(shown, "Path");
    };
    form().termination_AddTerminator->click();
    // Both lists are checked, because the handler could go wrong in two ways: by writing to the
    // list it had when the menu opened, or by writing to the one shown now, for which the user
    // chose nothing.
    EXPECT_EQ(model().size(), 1u);
    EXPECT_EQ(other.guide->termination()->size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, RemoveIndicesOutsideTheListAreIgnored)
{
    // The list holds one terminator, so 0 is its one valid index. The values tried are the one
    // before it, the first past the end and one well past it; the slot is called directly since no
    // button would send them.
    for (int index : {-1, 1, 5}) {
        section().removeTerminatorPressed(index);
    }
    EXPECT_EQ(model().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, RefreshesWithoutStructuralChangeKeepTheRowsAndAnAddRebuildsThem)
{
    // The address of the first row's widget tells a refresh from a rebuild. Values may change
    // without new rows, so that a spin box being edited survives its own commit; a change in the
    // number or kinds of terminators has to replace them.
    const QWidget* built = row(0).widget;
    panel->refreshFromModel();
    // A value edit refreshes the row in place.
    edit(row(0).form->terminatorParent->findChild<Ple::QDoubleSpinBoxExt*>("fixed0"), 2.0);
    EXPECT_EQ(host->count("commit"), 1);
    EXPECT_EQ(row(0).widget, built);
    addThroughMenu("Path");
    EXPECT_NE(row(0).widget, built);
    EXPECT_EQ(section().rows().size(), 2u);
}

TEST_F(TerminationSection, EditPathSelectsThePathBlockAndIsMarkedWhileItIsEdited)
{
    // Two paths are added so that the mark can be seen on one row and missed on the other. The
    // maximum life keeps index 0, which puts the paths at 1 and 2.
    addThroughMenu("Path");
    addThroughMenu("Path");
    host->clearLog();
    const boost::uuids::uuid block = model().at(1).blockId();
    host->editable.insert(block);
    // The button is looked up afresh by row on each use, so that the helper does not hold on to a
    // widget that a rebuild of the rows would replace.
    auto editButton = [this](size_t i) {
        return row(i).form->terminatorParent->findChild<QPushButton*>("buttonEditPath");
    };
    editButton(1)->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{block});

    panel->onBlockIsBeingEdited(block);
    panel->refreshFromModel();
    EXPECT_TRUE(editButton(1)->property("editing").toBool());
    EXPECT_FALSE(editButton(2)->property("editing").toBool());
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(editButton(1)->property("editing").toBool());
}

TEST(TerminationSectionReflected, AddAndRemoveAreDisabledAndALocalPathIsDiscardedWithOneCommit)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    // The path is added to the source, since a reflection takes its list of terminators from there
    // and its own add button is disabled. `sync` then brings the new terminator over before a
    // panel is made.
    ASSERT_TRUE(reflected.source.guide->termination()->addTerminator(Terminator::PathType));
    reflected.sync();
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    // Outside the fixture the host's update pass has to be joined to the panel by hand. Without it
    // the discard below would commit, but the frame would go on showing the override that is gone.
    host->onUpdate = [&panel] { panel.refreshFromModel(); };
    panel.setGuide(&reflected.guide());
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_FALSE(form.termination_AddTerminator->isEnabled());
    const auto removes = form.termination_ListParent->findChildren<QToolButton*>("removeTerminator");
    ASSERT_EQ(removes.size(), 2);
    for (const QToolButton* remove : removes) {
        EXPECT_FALSE(remove->isEnabled());
    }

    // The reflection's own path.
    Plm::Eg::Termination& termination = *reflected.guide().termination();
    // Index 1, after the maximum life that a new guide already has. The reference cast fails
    // loudly if the order of the list ever changes.
    auto& pathTerminator = dynamic_cast<Plm::Eg::TerminationPath&>(termination.at(1));
    auto* block = dynamic_cast<Plm::BlockTermPath*>(reflected.emitter().findBlock(pathTerminator.blockId()));
    ASSERT_NE(block, nullptr);
    Path<glm::vec2> local = block->path();
    // One more point is enough to make the reflection's path differ from its source. `local` is a
    // copy, so the block changes only when `setPath` hands it back, and the guide learns of it
    // through `onEmitterChanged`.
    local.pushBackLinear({false, glm::vec2(3.0f, 4.0f)});
    block->setPath(local);
    reflected.guide().onEmitterChanged();
    ASSERT_TRUE(pathTerminator.pathRefl().hasOverride());
    panel.refreshFromModel();
    auto* frame = form.termination_ListParent->findChild<Ple::Eg::ReflectedWidget*>("pathRefl");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isOverridden());
    // Emits the frame's signal directly, as the frame does when the user drops an override, so
    // that the test depends on the section's answer to it and not on how the frame offers the
    // command.
    Q_EMIT frame->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FALSE(pathTerminator.pathRefl().hasOverride());
    EXPECT_FALSE(frame->isOverridden());
}

} // namespace TerminationTests

// ---- Starting position, movement and start velocity ----
// The starting position, movement and start velocity controllers in the panel over real guides:
// what they bind, what a click commits, what a refresh writes back without committing.

namespace PositionSectionsTests {

using namespace GuideTest;
using Movement = Plm::Eg::PositionChange;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

TEST_F(MotionFixture, TheMotionSectionsHaveTheirControllersInThePanel)
{
    for (auto id :
         {Ple::Eg::SectionId::PositionStart, Ple::Eg::SectionId::PositionChange, Ple::Eg::SectionId::Rotation}) {
        ASSERT_NE(panel->section(id), nullptr);
        EXPECT_TRUE(panel->group(id)->isEnabled());
    }
    // A new guide moves steadily.
    EXPECT_TRUE(form().changePosition_Steady->isChecked());
    EXPECT_FALSE(form().changePosition_VelocityGroup->isHidden());

    panel->setGuide(nullptr);
    for (auto id :
         {Ple::Eg::SectionId::PositionStart, Ple::Eg::SectionId::PositionChange, Ple::Eg::SectionId::Rotation}) {
        EXPECT_FALSE(panel->group(id)->isEnabled());
    }
    // The sections also own nested editors with bindings of their own. Disabling the group would
    // not be enough: the start point and the start velocity must let go of the old guide's parts
    // as well, or a later refresh would read them.
    EXPECT_EQ(positionStartOf(*panel).point().model(), nullptr);
    EXPECT_EQ(movementOf(*panel).velocityStart().model(), nullptr);
}

TEST_F(MotionFixture, TheStartPositionsFlagCommitsOnlyOnAChangeAndIsWrittenBackWithoutOne)
{
    Plm::Eg::PositionStart& section = *guide().positionStart();
    QCheckBox* box = form().startPosition_ApplyEmitterRotation;
    EXPECT_EQ(box->text(), "Apply emitter's rotation");
    const bool before = section.applyEmitterRotation();
    EXPECT_EQ(box->isChecked(), before);

    box->click();
    EXPECT_EQ(section.applyEmitterRotation(), !before);
    EXPECT_EQ(host->log, Committed);

    // The model changed elsewhere: the refresh ticks the box and calls nothing back.
    host->clearLog();
    // The setter reports whether it changed anything, so the assertion also proves that the model
    // really differs from the box before the refresh. Writing the box emits its signal too, and
    // the empty log shows that the section does not take that for the user's tick.
    ASSERT_TRUE(section.setApplyEmitterRotation(before));
    panel->refreshFromModel();
    EXPECT_EQ(box->isChecked(), before);
    EXPECT_TRUE(host->log.empty());

    // A section whose block went takes no change: the tick commits nothing.
    effect.emitter.removeBlock(section.positionBlockId());
    guide().onEmitterChanged();
    panel->refreshFromModel();
    EXPECT_FALSE(form().startPosition->isEnabled());
    // `toggle()` is used because `click()` does nothing on a disabled button. It changes the tick
    // and emits the signal all the same, so the handler is reached and has to cope with a section
    // that refuses the change.
    box->toggle();
    EXPECT_EQ(section.applyEmitterRotation(), before);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MotionFixture, TheStartPointIsBoundOnceAndRefreshedAfterwards)
{
    Ple::Eg::Point& point = positionStartOf(*panel).point();
    EXPECT_EQ(point.model(), guide().positionStart()->point());
    EXPECT_EQ(point.values().model(), &startPosition());
    // Keeping the editor's address and comparing it after two refreshes shows that the point is
    // bound once. Binding it on each refresh would build new spin boxes under the user's hands.
    Ple::Eg::Value* editor = point.values().singleEditor();
    ASSERT_NE(editor, nullptr);
    panel->refreshFromModel();
    panel->refreshFromModel();
    EXPECT_EQ(point.values().singleEditor(), editor);
    EXPECT_EQ(point.values().container(), form().startPosition_ValueGroup);
}

TEST_F(MotionFixture, CollapsingAMotionSectionStoresTheFlagWithoutAnEdit)
{
    // The signal is emitted as the group does when the user folds it. Folding is written to the
    // model without a commit, as it changes how the panel looks and not the effect, so it should
    // not become something to undo.
    Q_EMIT form().startPosition->collapsed(true);
    Q_EMIT form().changePosition->collapsed(true);
    Q_EMIT form().rotation->collapsed(true);
    EXPECT_TRUE(guide().positionStart()->collapsed());
    EXPECT_TRUE(movementModel().collapsed());
    EXPECT_TRUE(rotationModel().collapsed());
    EXPECT_TRUE(host->log.empty());
    // The refresh folds the groups as the model says.
    panel->refreshFromModel();
    // The group does not fold at once but leaves the change pending, so the test asks for the
    // pending toggle instead of the folded state, which would still be the old one here.
    EXPECT_TRUE(form().startPosition->isTogglePending());
    EXPECT_TRUE(form().changePosition->isTogglePending());
    EXPECT_TRUE(form().rotation->isTogglePending());
}

TEST(StartPositionReflected, TheFlagsOverrideIsMarkedAndItsDiscardAlwaysCommits)
{
    ReflectedPanel fx;
    Plm::Eg::PositionStart& section = *fx.guide().positionStart();
    QCheckBox* box = fx.form().startPosition_ApplyEmitterRotation;
    Ple::Eg::ReflectedWidget* frame = fx.form().startPosition_ApplyEmitterRotationRefl;
    // The source's value is read before anything is clicked, because it is what the flag must fall
    // back to when the override is dropped.
    const bool source = fx.source().positionStart()->applyEmitterRotation();
    EXPECT_FALSE(frame->isOverridden());

    box->click();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_TRUE(section.isApplyEmitterRotationOverridden());
    EXPECT_TRUE(frame->isOverridden());

    fx.host->clearLog();
    Q_EMIT frame->discarded();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_FALSE(frame->isOverridden());
    EXPECT_EQ(section.applyEmitterRotation(), source);
    EXPECT_EQ(box->isChecked(), source);
    // A discard reports nothing: it commits even with nothing to drop.
    fx.host->clearLog();
    Q_EMIT frame->discarded();
    EXPECT_EQ(fx.host->log, Committed);
}

TEST_F(MotionFixture, EachMovementKindShowsItsGroupsAndCommitsOnce)
{
    struct Case {
        const char* name;
        QRadioButton* Ui_EmitterGuide::*radio;
        int32_t kind;
        bool path;
        bool velocity;
        bool forces;
    };
    // Neighbouring rows differ, and the first differs from the steady motion of a new guide, so
    // each first click is a real change with one commit. None comes back at the end to show that
    // the two groups opened for the forces kind are hidden again, not just never opened.
    const Case cases[] = {
        {"None", &Ui_EmitterGuide::changePosition_None, Movement::None, false, false, false},
        {"Move along path", &Ui_EmitterGuide::changePosition_Path, Movement::Path, true, false, false},
        {"Steady motion", &Ui_EmitterGuide::changePosition_Steady, Movement::Steady, false, true, false},
        {"Motion with forces", &Ui_EmitterGuide::changePosition_Forces, Movement::Forces, false, true, true},
        {"None", &Ui_EmitterGuide::changePosition_None, Movement::None, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRadioButton* radio = form().*c.radio;
        EXPECT_EQ(radio->text(), c.name);
        host->clearLog();
        radio->click();
        EXPECT_EQ(movementModel().mode(), c.kind);
        EXPECT_EQ(host->log, Committed);
        EXPECT_TRUE(radio->isChecked());
        // `isHidden` reads whether the group itself was hidden, independent of whether the panel
        // is on screen. Steady motion and motion with forces both show the velocity group, as the
        // two kinds share it.
        EXPECT_EQ(!form().changePosition_PathGroup->isHidden(), c.path);
        EXPECT_EQ(!form().changePosition_VelocityGroup->isHidden(), c.velocity);
        EXPECT_EQ(!form().changePosition_ForcesGroup->isHidden(), c.forces);

        // The current kind once more: nothing.
        host->clearLog();
        radio->click();
        EXPECT_TRUE(host->log.empty());
        EXPECT_TRUE(radio->isChecked());
    }
}

TEST_F(MotionFixture, AfterAKindSwitchOnlyTheNewKindsControllerIsBound)
{
    Ple::Eg::PositionChange& movement = movementOf(*panel);
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    EXPECT_EQ(movement.steady().model(), &steady);
    EXPECT_EQ(movement.velocityStart().model(), steady.velocityStart());

    form().changePosition_Forces->click();
    // The kind is fetched anew after the click, since the switch replaced the one `steady` refers
    // to. From here on the old reference is not used again.
    auto& forces = dynamic_cast<Plm::Eg::PositionChangeForces&>(*movementModel().kind());
    EXPECT_EQ(movement.forces().model(), &forces);
    EXPECT_EQ(movement.steady().model(), nullptr);
    EXPECT_EQ(movement.path().valueWidget(), nullptr);
    // The one start velocity group, bound to the forces kind's start velocity.
    EXPECT_EQ(movement.velocityStart().model(), forces.velocityStart());
    EXPECT_EQ(movement.velocityStart().point().model(), forces.velocityStart()->point());

    form().changePosition_Path->click();
    auto& path = dynamic_cast<Plm::Eg::PositionChangePath&>(*movementModel().kind());
    EXPECT_EQ(movement.forces().model(), nullptr);
    // Being unbound also means that the rows are gone. They hold controllers for single forces,
    // which would otherwise outlast their binding to a kind that is no longer current.
    EXPECT_EQ(movement.forces().rows().size(), 0u);
    EXPECT_EQ(movement.forces().airResistance().model(), nullptr);
    ASSERT_NE(movement.path().valueWidget(), nullptr);
    EXPECT_EQ(movement.path().valueWidget()->distribution().model(), path.pathValue()->parameter());
    // No kind of a start velocity: the group and its point let go of the one that went.
    EXPECT_EQ(movement.velocityStart().model(), nullptr);
    EXPECT_EQ(movement.velocityStart().point().model(), nullptr);
    EXPECT_FALSE(form().changePosition_VelocityGroup->isEnabled());

    form().changePosition_None->click();
    EXPECT_EQ(movement.path().valueWidget(), nullptr);
    // The path editor is given up at once but its widgets are deleted by the event loop, so the
    // parent is found empty only after the loop has run.
    settle();
    EXPECT_TRUE(form().changePosition_PathGroupParent->findChildren<QWidget*>().isEmpty());
}

TEST_F(MotionFixture, AMovementSectionThatIsNotValidIsDisabled)
{
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    auto* move = dynamic_cast<Plm::BlockFuncMove*>(effect.emitter.findBlock(steady.moveBlockId()));
    ASSERT_NE(move, nullptr);
    // Overriding the move block's type by hand makes it something the section does not recognise
    // as its own. The connectors are updated to fit the new type first, then the guide compares
    // its sections with the blocks and this one turns invalid.
    move->typeProp().setOverride(Plm::EnumConnectorType::Vec2);
    move->updateConnectors();
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(movementModel().isValid());
    EXPECT_FALSE(form().changePosition->isEnabled());
    // A kind the section does not take: the radio goes back to the model's kind.
    form().changePosition_Forces->setChecked(true);
    // In a disabled group `click()` would do nothing, so the radio is checked and its signal
    // emitted by hand. The section cannot take the kind and must put the check back to steady, or
    // the buttons would claim a motion the model does not have.
    Q_EMIT form().changePosition_Forces->clicked();
    EXPECT_TRUE(host->log.empty());
    EXPECT_TRUE(form().changePosition_Steady->isChecked());
}

TEST(MovementReflected, TheKindRadiosAreDisabledWhileTheGroupsFollowTheKind)
{
    ReflectedPanel fx;
    EXPECT_TRUE(fx.panel.isEmitterReflected());
    EXPECT_FALSE(fx.form().changePosition_RadioParent->isEnabled());
    // Just the parent of the kind buttons is disabled; the section around it stays enabled so that
    // a reflection can still override the values inside.
    EXPECT_TRUE(fx.form().changePosition->isEnabled());
    EXPECT_FALSE(fx.form().changePosition_VelocityGroup->isHidden());
    EXPECT_TRUE(fx.form().changePosition_ForcesGroup->isHidden());
}

TEST_F(MotionFixture, ThePathKindsEditorIsMadeOnceReboundForAnotherPathAndDeletedWhenUnbound)
{
    auto& path = switchMovement<Plm::Eg::PositionChangePath>(Movement::Path);
    Ple::Eg::PositionPath& controller = movementOf(*panel).path();
    // A guarded pointer becomes null when the widget is deleted, which lets the test see the
    // deletion later without touching a widget that is gone.
    QPointer<QWidget> shown = form().changePosition_PathGroupParent->findChild<QWidget*>("pathRefl");
    Ple::Eg::ValuePointFromPath* widget = controller.valueWidget();
    ASSERT_NE(widget, nullptr);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(widget->distribution().model(), path.pathValue()->parameter());

    // The path kind of another guide: the same editor, re-bound; its button selects that path.
    GuideTesting::GuidedEffect other;
    ASSERT_TRUE(other.guide->positionChange()->setType(Movement::Path));
    auto& otherPath = dynamic_cast<Plm::Eg::PositionChangePath&>(*other.guide->positionChange()->kind());
    // Sets the model on the controller itself, past the panel, to pass directly from one path to
    // another. Through the panel a null binding could come between the two and a new editor would
    // go unnoticed.
    controller.setModel(&otherPath);
    EXPECT_EQ(controller.valueWidget(), widget);
    EXPECT_EQ(widget->distribution().model(), otherPath.pathValue()->parameter());
    host->editable.insert(otherPath.pathValue()->pathBlockId());
    widget->form().buttonEditPath->click();
    // The button has to select the block of the path bound now. An editor that had taken the
    // block's id when it was built would still select the path of the first guide.
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{otherPath.pathValue()->pathBlockId()});

    // Unbound: the editor goes and its parent is emptied.
    controller.setModel(nullptr);
    EXPECT_EQ(controller.valueWidget(), nullptr);
    settle();
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(form().changePosition_PathGroupParent->findChildren<QWidget*>().isEmpty());
    // The layout has to go along with the widgets. A widget that already has a layout does not
    // accept another, so a leftover would keep the next editor from being laid out.
    EXPECT_EQ(form().changePosition_PathGroupParent->layout(), nullptr);

    // Bound again: a new editor.
    controller.setModel(&path);
    // Binding the first path again proves that the emptied parent can be filled once more. It also
    // means that the controller no longer refers to `other`, which is destroyed at the end of this
    // test, before the fixture's panel.
    ASSERT_NE(controller.valueWidget(), nullptr);
    EXPECT_EQ(controller.valueWidget()->distribution().model(), path.pathValue()->parameter());
}

TEST_F(MotionFixture, ThePathsRotationFlagCommitsOnAChangeAndIsWrittenBackWithoutOne)
{
    auto& path = switchMovement<Plm::Eg::PositionChangePath>(Movement::Path);
    QCheckBox* box = form().changePosition_Path_ApplyEmitterRot;
    EXPECT_EQ(box->text(), "Apply emitter's rotation");
    EXPECT_EQ(box->isChecked(), path.appliesEmitterRotation());
    const bool before = path.appliesEmitterRotation();
    host->clearLog();
    box->click();
    EXPECT_EQ(path.appliesEmitterRotation(), !before);
    EXPECT_EQ(host->log, Committed);

    host->clearLog();
    ASSERT_TRUE(path.setApplyEmitterRotation(before));
    panel->refreshFromModel();
    EXPECT_EQ(box->isChecked(), before);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MotionFixture, TheStartVelocityFlagsCommitOnAChangeAndAreTickedByARefreshWithoutOne)
{
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    Plm::Eg::VelocityStart& start = *steady.velocityStart();
    EXPECT_EQ(form().changePosition_VelocityGroup->title(), "Start velocity");
    EXPECT_EQ(form().startVelocity_AddEmitter->text(), "Add emitter's velocity");
    EXPECT_EQ(form().startVelocity_ApplyEmitterRotation->text(), "Apply emitter's rotation");
    EXPECT_TRUE(form().changePosition_VelocityGroup->isEnabled());

    const bool addVel = start.addVel();
    const bool applyRot = start.applyRot();
    // The flags are clicked one after the other with the log emptied in between, so each click is
    // shown to change its own flag and to commit once. Starting from the values read above keeps
    // the test independent of the defaults.
    form().startVelocity_AddEmitter->click();
    EXPECT_EQ(start.addVel(), !addVel);
    EXPECT_EQ(host->log, Committed);
    host->clearLog();
    form().startVelocity_ApplyEmitterRotation->click();
    EXPECT_EQ(start.applyRot(), !applyRot);
    EXPECT_EQ(host->log, Committed);

    host->clearLog();
    ASSERT_TRUE(start.setAddVel(addVel));
    ASSERT_TRUE(start.setApplyRot(applyRot));
    panel->refreshFromModel();
    EXPECT_EQ(form().startVelocity_AddEmitter->isChecked(), addVel);
    EXPECT_EQ(form().startVelocity_ApplyEmitterRotation->isChecked(), applyRot);
    EXPECT_TRUE(host->log.empty());

    // The velocity's block went: the group is disabled and a tick commits nothing.
    effect.emitter.removeBlock(start.velocityBlockId());
    // Only the block of the velocity was taken away. The start velocity notices it on its own, so
    // its group is disabled by its own validity; the tick below again uses `toggle()` to get past
    // the disabled box.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(start.isValid());
    EXPECT_FALSE(form().changePosition_VelocityGroup->isEnabled());
    form().startVelocity_AddEmitter->toggle();
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MotionFixture, TheStartVelocityGroupIsSharedByTheSteadyAndForcesKinds)
{
    Ple::Eg::VelocityStart& group = movementOf(*panel).velocityStart();
    // `group` and `values` stay the same controllers through both switches below; only the models
    // they point to change. This is what lets one group in the form serve two kinds of movement.
    Ple::Eg::MultiValue& values = group.point().values();
    EXPECT_EQ(values.container(), form().startVelocity_ValueGroup);
    Ple::Eg::Value* editor = values.singleEditor();
    panel->refreshFromModel();
    EXPECT_EQ(values.singleEditor(), editor);

    auto& forces = switchMovement<Plm::Eg::PositionChangeForces>(Movement::Forces);
    EXPECT_EQ(group.model(), forces.velocityStart());
    EXPECT_EQ(values.model(), forces.velocityStart()->point()->values());
    auto& steady = switchMovement<Plm::Eg::PositionChangeSteady>(Movement::Steady);
    EXPECT_EQ(group.model(), steady.velocityStart());
    EXPECT_EQ(values.model(), steady.velocityStart()->point()->values());
}

TEST(StartVelocityReflected, EachDiscardTouchesItsOwnFlagAndANullBindingClearsTheFrames)
{
    ReflectedPanel fx;
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*fx.guide().positionChange()->kind());
    Plm::Eg::VelocityStart& start = *steady.velocityStart();
    const Ui_EmitterGuide& form = fx.form();
    const bool sourceAddVel = start.addVel();
    const bool applyRot = start.applyRot();

    // An override of "Add emitter's velocity" only.
    form.startVelocity_AddEmitter->click();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_TRUE(form.startVelocity_AddEmitterRefl->isOverridden());
    EXPECT_FALSE(form.startVelocity_ApplyEmitterRotationRefl->isOverridden());

    fx.host->clearLog();
    // Drops the flag that has no override while the other one has. The commit comes regardless,
    // but the override of the emitter's velocity must survive, which would fail if both frames led
    // to the same discard.
    Q_EMIT form.startVelocity_ApplyEmitterRotationRefl->discarded();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_TRUE(start.addVelRefl().hasOverride());
    EXPECT_EQ(start.applyRot(), applyRot);

    fx.host->clearLog();
    Q_EMIT form.startVelocity_AddEmitterRefl->discarded();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_FALSE(start.addVelRefl().hasOverride());
    EXPECT_EQ(start.addVel(), sourceAddVel);
    EXPECT_EQ(form.startVelocity_AddEmitter->isChecked(), sourceAddVel);
    EXPECT_FALSE(form.startVelocity_AddEmitterRefl->isOverridden());

    // Overridden again, then unbound: the group is disabled and both frames are plain.
    form.startVelocity_AddEmitter->click();
    ASSERT_TRUE(form.startVelocity_AddEmitterRefl->isOverridden());
    // Unbinds the controller directly while an override is marked. A frame keeps its last look
    // unless it is told otherwise, so the null binding has to clear both frames itself.
    movementOf(fx.panel).velocityStart().setModel(nullptr);
    EXPECT_FALSE(form.changePosition_VelocityGroup->isEnabled());
    EXPECT_FALSE(form.startVelocity_AddEmitterRefl->isOverridden());
    EXPECT_FALSE(form.startVelocity_ApplyEmitterRotationRefl->isOverridden());
}

// A start velocity stored in the second form, whose velocity type 2 held a sphere; the model
// reads the sphere into a point value.
std::unique_ptr<Plm::Eg::VelocityStart> storedSphereVelocity(Plm::EmitterGuide& guide)
{
    // The record is written by hand in the order the loader reads it: the validity flag, the type,
    // an id, the body of the shape, then two flags that each carry a nested override group. The
    // reading is sequential, so moving one line would make the loader take a value for its
    // neighbour.
    const auto sphere = Plm::Eg::Sphere::create(guide, 4, 40.0f, 1.0f, 2.0f, Plot());
    const auto bytes = SlTest::bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 2);
        Sl::saveUuid(nullptr, saver, boost::uuids::uuid{});
        sphere->saveBody(saver);
        // Both flag records have the same layout, hence the loop. The groups are closed by scope:
        // the inner override group ends before the flag's group, and the outer one after the last
        // flag.
        for (const bool flag : {false, false}) {
            Sl::SaverGroup flagGroup(saver, 0);
            saver.writeBool("source", flag);
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, false);
        }
    });
    std::unique_ptr<Plm::Eg::VelocityStart> loaded;
    SlTest::readAll(bytes,
                    [&](Sl::Loader& loader) { loaded = std::make_unique<Plm::Eg::VelocityStart>(guide, loader); });
    // The loader lives only inside the callback, so the object is built there and handed out
    // through the outer pointer. The caller owns the result.
    return loaded;
}

TEST_F(MotionFixture, AStoredShapeVelocityLeavesThePointEditorUnbound)
{
    const std::unique_ptr<Plm::Eg::VelocityStart> stored = storedSphereVelocity(guide());
    // The stored type remains 2 although a point was made from the sphere. The controller
    // therefore cannot rely on the point alone and has to look at the type to know that the
    // point's editor does not apply.
    ASSERT_EQ(stored->type(), 2);
    ASSERT_NE(stored->point(), nullptr);
    Ple::Eg::VelocityStart& group = movementOf(*panel).velocityStart();
    ASSERT_NE(group.point().model(), nullptr);

    group.setModel(stored.get());
    EXPECT_EQ(group.point().model(), nullptr);
    EXPECT_TRUE(group.point().values().container()->isHidden());
    // A refresh after the binding must come to the same result as the binding itself; if it bound
    // whatever point it found, the hidden editor would come back to life with the first update
    // pass.
    group.updateFromModel();
    EXPECT_EQ(group.point().model(), nullptr);

    // Back to a start velocity of today's form: the point is bound again.
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    // Returns the group to a start velocity that the guide owns. `stored` is destroyed when this
    // test ends, before the fixture's panel, and the group should not still refer to it then.
    group.setModel(steady.velocityStart());
    EXPECT_EQ(group.point().model(), steady.velocityStart()->point());
}

} // namespace PositionSectionsTests

// ---- Forces of the movement ----
// The forces kind of the movement section: its rows, the add menu and the removes, the rebuild
// only after a change of the list, the air resistance, and the turbulence editor in its row.

namespace ForcesTests {

using namespace GuideTest;
using Forces = Plm::Eg::PositionChangeForces;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

// The panel showing the forces kind, with its one directed force.
class ForcesFixture : public MotionFixture {
protected:
    // The switch to the forces kind happens while `model` is initialised, which works because the
    // base class has already built the guide and the panel. The log is emptied afterwards so that
    // tests start without the calls of the switch.
    ForcesFixture()
        : model(switchMovement<Forces>(Plm::Eg::PositionChange::Forces))
    {
        host->clearLog();
    }
    Ple::Eg::PositionChangeForces& forces() const { return movementOf(*panel).forces(); }
    const Ple::Eg::PositionChangeForces::Row& row(size_t i) const { return *forces().rows().at(i); }
    // Reads the titles from the group boxes as shown, in row order. Comparing whole lists checks
    // the number of rows, their kinds and their numbering in one step.
    std::vector<QString> titles() const
    {
        std::vector<QString> texts;
        for (size_t i = 0; i < forces().rows().size(); ++i) {
            texts.push_back(row(i).form->groupBox->title());
        }
        return texts;
    }
    // Returns the widgets' addresses for comparison before and after a refresh: an equal list
    // means that the rows were kept, a different one that they were rebuilt.
    std::vector<QWidget*> rowWidgets() const
    {
        std::vector<QWidget*> widgets;
        for (size_t i = 0; i < forces().rows().size(); ++i) {
            widgets.push_back(row(i).widget);
        }
        return widgets;
    }
    void addFromMenu(const QString& entry)
    {
        modal.choose(entry);
        form().changePositionForces_AddForce->click();
    }
    Plm::BlockFuncForceMove<glm::vec3>& move() const
    {
        // Reaches the block behind the kind, for changes made past the guide as someone editing
        // the graph would make them. The guide does not hear of these until `onEmitterChanged` is
        // called.
        return dynamic_cast<Plm::BlockFuncForceMove<glm::vec3>&>(*effect.emitter.findBlock(model.forceMoveId()));
    }
    Ple::Eg::NoiseFromPosition& turbulenceRow(size_t i) const
    {
        return dynamic_cast<Ple::Eg::NoiseFromPosition&>(*row(i).controller);
    }

    // Refers to the forces kind inside the guide, so it can be used as long as the guide keeps
    // that kind. The tests here take the guide from the panel or unbind controllers, but none
    // switches the movement away.
    Forces& model;
};

TEST_F(ForcesFixture, TheRowsAreNumberedFromZeroAndTheMenuOffersDirectedAndTurbulence)
{
    EXPECT_EQ(form().changePositionForces_AddForce->text(), "Add Force...");
    EXPECT_EQ(form().changePositionForces_ListParent->layout()->spacing(), 0);
    ASSERT_EQ(titles(), std::vector<QString>{"#0: Directed"});
    const Ui_EmitterGuide_ForceTemplate& rowForm = *row(0).form;
    EXPECT_EQ(rowForm.removeForce->text(), " - ");
    EXPECT_EQ(rowForm.removeForce->toolTip(), "Remove force");
    EXPECT_EQ(row(0).widget->parentWidget(), form().changePositionForces_ListParent);
    EXPECT_EQ(row(0).widget->objectName(), "EmitterGuide_ForceTemplate");

    addFromMenu("Directed");
    EXPECT_EQ(host->log, Committed);
    addFromMenu("Turbulence");
    EXPECT_EQ(host->count("commit"), 2);
    ASSERT_EQ(modal.menus.size(), 2u);
    std::vector<QString> offered;
    for (const GuideTesting::MenuEntry& entry : modal.menus[0]) {
        offered.push_back(entry.text);
    }
    EXPECT_EQ(offered, (std::vector<QString>{"Directed", "Turbulence"}));
    EXPECT_EQ(modal.lastMenuParent, form().changePositionForces_AddForce);

    EXPECT_EQ(titles(), (std::vector<QString>{"#0: Directed", "#1: Directed", "#2: Turbulence"}));
    ASSERT_EQ(model.numForces(), 3u);
    EXPECT_EQ(model.forceKindAt(2), Forces::TurbulenceForce);
    // Compares addresses and not values: the second row's editor must be bound to the second force
    // itself. With two directed forces of equal values, a wrong index would go unnoticed in any
    // other way.
    EXPECT_EQ(dynamic_cast<Ple::Eg::Point&>(*row(1).controller).model(), &model.forceAt(1));
    EXPECT_EQ(turbulenceRow(2).scale().model(), dynamic_cast<Plm::Eg::NoiseFromPosition&>(model.forceAt(2)).scale());

    // A menu closed without a choice adds nothing.
    host->clearLog();
    modal.menu = nullptr;
    form().changePositionForces_AddForce->click();
    EXPECT_EQ(model.numForces(), 3u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(ForcesFixture, AChoiceMadeAfterTheSectionWentAddsNothing)
{
    modal.menu = [this](QMenu& menu) {
        // Takes the guide from the panel while the menu is open and still returns a choice. When
        // the menu closes the controller has no model any more, so it must look again instead of
        // going on with what it had before.
        panel->setGuide(nullptr);
        return GuideTesting::actionNamed(menu, "Turbulence");
    };
    form().changePositionForces_AddForce->click();
    EXPECT_EQ(model.numForces(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(ForcesFixture, ARemoveRebuildsTheRowsWithTheirNewNumbersAndIndices)
{
    // Builds a list whose kinds alternate, directed, turbulence, directed, so that after removing
    // the first one the new order can be read from the titles and not merely from their count.
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    ASSERT_TRUE(model.addForce(Forces::DirectedForce));
    panel->refreshFromModel();
    ASSERT_EQ(titles(), (std::vector<QString>{"#0: Directed", "#1: Turbulence", "#2: Directed"}));
    QPointer<QWidget> removed = row(0).widget;

    row(0).form->removeForce->click();
    EXPECT_EQ(host->log, Committed);
    ASSERT_EQ(model.numForces(), 2u);
    EXPECT_EQ(titles(), (std::vector<QString>{"#0: Turbulence", "#1: Directed"}));
    // The remove buttons send their index through a signal mapper. After a rebuild index 0 has to
    // lead to the new first button; with mappings left from before, a click would remove the
    // neighbour of the force meant.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(forces().removeMapper().mapping(i), row(static_cast<size_t>(i)).form->removeForce);
    }
    // The row's widget goes once the event loop runs.
    ASSERT_FALSE(removed.isNull());
    // The old row is hidden at once and deleted later by the event loop. Without the hiding it
    // would stand next to the new rows until then.
    EXPECT_TRUE(removed->isHidden());
    settle();
    EXPECT_TRUE(removed.isNull());

    row(1).form->removeForce->click();
    EXPECT_EQ(titles(), std::vector<QString>{"#0: Turbulence"});
    EXPECT_EQ(model.forceKindAt(0), Forces::TurbulenceForce);
}

TEST_F(ForcesFixture, ARemoveIndexOutsideTheListIsIgnored)
{
    // One force leaves 0 as the valid index, so 1 is the first past the end. The slot takes a
    // plain int, and a negative number turned into an unsigned index would become very large,
    // which is why -1 belongs to the cases.
    for (int index : {1, 5, -1}) {
        forces().removeForcePressed(index);
    }
    EXPECT_EQ(model.numForces(), 1u);
    EXPECT_TRUE(host->log.empty());
    // The slot that asks for a point force adds a directed one.
    forces().addPointForce();
    EXPECT_EQ(host->log, Committed);
    ASSERT_EQ(model.numForces(), 2u);
    EXPECT_EQ(model.forceKindAt(1), Forces::DirectedForce);
}

TEST_F(ForcesFixture, ValueEditsRefreshTheRowsInPlaceAndOnlyAChangedListRebuildsThem)
{
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    panel->refreshFromModel();
    const std::vector<QWidget*> built = rowWidgets();
    auto& directed = dynamic_cast<Ple::Eg::Point&>(*row(0).controller);
    Ple::Eg::Value* switcher = directed.values().singleEditor();
    ASSERT_NE(switcher, nullptr);
    panel->refreshFromModel();
    EXPECT_EQ(rowWidgets(), built);

    // An edit of the directed force's value: one commit, the same rows showing the new value.
    auto& fixed = dynamic_cast<Ple::Eg::ValueFixed&>(*switcher->kindWidget());
    // The edit goes through the whole circle: the spin box reports it, the model takes it, the
    // host commits and its update pass refreshes the very rows the edit came from. That they are
    // the same afterwards is what makes editing several values in a row possible.
    edit(fixed.form().fixed0, 250.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(rowWidgets(), built);
    EXPECT_EQ(directed.values().singleEditor(), switcher);
    const auto& value = dynamic_cast<const Plm::Eg::Value::FixedBase&>(
        *dynamic_cast<Plm::Eg::Point&>(model.forceAt(0)).values()->valueAt(0).kindObject());
    EXPECT_EQ(value.value(0), 250.0f);

    // The list changed: new rows.
    ASSERT_TRUE(model.addForce(Forces::DirectedForce));
    panel->refreshFromModel();
    ASSERT_EQ(forces().rows().size(), 3u);
    // The first force did not change, yet its widget is new: once the list differs all rows are
    // made again, so that numbers, indices and bindings cannot drift apart.
    EXPECT_NE(row(0).widget, built[0]);
}

TEST_F(ForcesFixture, AListThatWasNotValidIsShownAgainOnceItIs)
{
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    panel->refreshFromModel();
    ASSERT_EQ(forces().rows().size(), 2u);

    // A hand-made change of the force block, and its undoing.
    move().setNumForces(3u);
    // The block now claims three forces while the kind holds two, so the section is invalid and
    // shows no rows at all instead of rows that might belong to the wrong force.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(model.isValid());
    EXPECT_EQ(forces().rows().size(), 0u);
    move().setNumForces(2u);
    guide().onEmitterChanged();
    // The list is back at exactly the two forces shown before it broke. A controller that compared
    // it just with the last valid list would find no change and leave the rows empty, so becoming
    // invalid must also forget what was shown.
    panel->refreshFromModel();
    ASSERT_TRUE(model.isValid());
    EXPECT_EQ(titles(), (std::vector<QString>{"#0: Directed", "#1: Turbulence"}));
}

TEST_F(ForcesFixture, TheAirResistanceCannotGoBelowZero)
{
    EXPECT_EQ(form().airResistanceParent->title(), "Air resistance");
    Ple::Eg::MultiValue& air = forces().airResistance();
    EXPECT_EQ(air.model(), model.airResistance());
    EXPECT_EQ(air.container(), form().airResistanceParent);
    auto& fixed = dynamic_cast<Ple::Eg::ValueFixed&>(*air.singleEditor()->kindWidget());
    EXPECT_EQ(fixed.form().fixed0->minimum(), 0.0);
    // Only a lower bound is set for the air resistance. Any maximum of at least 100000 passes, so
    // the form's own limit may change without touching this test.
    EXPECT_FALSE(fixed.form().fixed0->maximum() < 1e5);

    // The kind unbound: the editor lets go, the start velocity group keeps its binding.
    Ple::Eg::VelocityStart& start = movementOf(*panel).velocityStart();
    // Unbinds the forces controller alone. The start velocity group is shared with the steady kind
    // and belongs to the movement section, so it must keep its model when this controller lets go
    // of its own.
    forces().setModel(nullptr);
    EXPECT_EQ(air.model(), nullptr);
    EXPECT_EQ(forces().rows().size(), 0u);
    EXPECT_EQ(start.model(), model.velocityStart());
}

TEST_F(ForcesFixture, TheTurbulenceEditorSendsFinishedEditsWithinItsRanges)
{
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    panel->refreshFromModel();
    auto& noise = dynamic_cast<Plm::Eg::NoiseFromPosition&>(model.forceAt(1));
    Ple::Eg::NoiseFromPosition& editor = turbulenceRow(1);
    const Ui_EmitterGuide_NoiseFromPosition& noiseForm = editor.form();
    EXPECT_EQ(noiseForm.scaleParent->title(), "Scale");
    EXPECT_EQ(noiseForm.smoothness->minimum(), 0.0);
    EXPECT_EQ(noiseForm.smoothness->maximum(), 999999.0);
    for (Ple::QDoubleSpinBoxExt* spin : {noiseForm.smoothness, noiseForm.animX, noiseForm.animY, noiseForm.animZ}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        // Without keyboard tracking a spin box does not report each keystroke, so typing 25 does
        // not send a 2 first. The fixed locale keeps the point as the decimal sign whatever the
        // system's settings are.
        EXPECT_FALSE(spin->keyboardTracking());
        EXPECT_EQ(spin->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        if (spin != noiseForm.smoothness) {
            EXPECT_EQ(spin->minimum(), -999999.0);
            EXPECT_EQ(spin->maximum(), 999999.0);
        }
    }
    // Only a finished edit is sent.
    noiseForm.smoothness->setValue(noise.smoothness() + 2.0);
    EXPECT_TRUE(host->log.empty());
    edit(noiseForm.smoothness, noise.smoothness() + 2.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noiseForm.smoothness->value(), noise.smoothness());
    // The same value again: nothing.
    host->clearLog();
    // Sends the finished-edit signal with the number the model already has. The handler must
    // compare with the model, since ending the typing without a change, for example by leaving the
    // field, would otherwise add an empty history step.
    Q_EMIT noiseForm.smoothness->delayedValueChanged(noiseForm.smoothness->value());
    EXPECT_TRUE(host->log.empty());

    // One component changed: the whole vector goes, x and z unchanged.
    ASSERT_TRUE(noise.setAnimation(glm::vec3(1.0f, 2.0f, 3.0f)));
    panel->refreshFromModel();
    EXPECT_TRUE(host->log.empty());
    edit(noiseForm.animY, 7.5);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noise.animation(), glm::vec3(1.0f, 7.5f, 3.0f));
    host->clearLog();
    Q_EMIT noiseForm.animX->delayedValueChanged(noiseForm.animX->value());
    EXPECT_TRUE(host->log.empty());

    // The scale's value list cannot go below zero.
    auto& scale = dynamic_cast<Ple::Eg::ValueFixed&>(*editor.scale().singleEditor()->kindWidget());
    EXPECT_EQ(scale.form().fixed0->minimum(), 0.0);
}

TEST_F(ForcesFixture, AnUnboundTurbulenceEditorEmptiesItsScaleAndKeepsItsFields)
{
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    panel->refreshFromModel();
    auto& noise = dynamic_cast<Plm::Eg::NoiseFromPosition&>(model.forceAt(1));
    ASSERT_TRUE(noise.setSmoothness(3.0f));
    panel->refreshFromModel();
    Ple::Eg::NoiseFromPosition& editor = turbulenceRow(1);
    // Unbound, the editor treats its parts differently: the nested value list is emptied and
    // hidden, as it would refer to the force's scale, while the plain fields just keep the last
    // numbers shown.
    editor.setModel(nullptr);
    EXPECT_EQ(editor.scale().model(), nullptr);
    EXPECT_TRUE(editor.form().scaleParent->isHidden());
    EXPECT_EQ(editor.form().smoothness->value(), 3.0);
    // Unbound, its fields send nothing.
    edit(editor.form().smoothness, 5.0);
    Q_EMIT editor.form().smoothnessRefl->discarded();
    EXPECT_TRUE(host->log.empty());
    EXPECT_EQ(noise.smoothness(), 3.0f);
    // A row controller of the other kind is refused.
    EXPECT_THROW(editor.setModel(&model.forceAt(0)), std::bad_cast);
}

TEST(ForcesReflected, AddAndRemoveAreDisabledAndTheTurbulenceDiscardsRestoreTheSource)
{
    // The source moves with a directed and a turbulence force; the reflection takes it over, and
    // its movement section binds the new kind.
    ReflectedPanel fx;
    // Everything is set up on the source, because a reflection cannot change the kind of movement
    // or its list of forces itself. `sync` carries it over, and the panel's section then finds a
    // different kind and binds it.
    Plm::EmitterGuide& source = fx.source();
    ASSERT_TRUE(source.positionChange()->setType(Plm::Eg::PositionChange::Forces));
    auto& sourceForces = dynamic_cast<Forces&>(*source.positionChange()->kind());
    ASSERT_TRUE(sourceForces.addForce(Forces::TurbulenceForce));
    auto& sourceNoise = dynamic_cast<Plm::Eg::NoiseFromPosition&>(sourceForces.forceAt(1));
    ASSERT_TRUE(sourceNoise.setSmoothness(4.0f));
    ASSERT_TRUE(sourceNoise.setAnimation(glm::vec3(1.0f, 2.0f, 3.0f)));
    fx.sync();

    auto& host = fx.host;
    Ple::Eg::PositionChangeForces& forces = movementOf(fx.panel).forces();
    const Ui_EmitterGuide& form = fx.form();
    ASSERT_EQ(forces.rows().size(), 2u);
    EXPECT_FALSE(form.changePositionForces_AddForce->isEnabled());
    for (const auto& row : forces.rows()) {
        EXPECT_FALSE(row->form->removeForce->isEnabled());
    }

    auto& noise = dynamic_cast<Ple::Eg::NoiseFromPosition&>(*forces.rows().at(1)->controller);
    const Ui_EmitterGuide_NoiseFromPosition& noiseForm = noise.form();
    EXPECT_FALSE(noiseForm.smoothnessRefl->isOverridden());
    // Two edits make two separate overrides: the smoothness, and the animation vector as a whole
    // although only its z was typed. Each has its own frame, which the discards below drop one at
    // a time.
    edit(noiseForm.smoothness, 9.0);
    edit(noiseForm.animZ, 8.0);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_TRUE(noiseForm.smoothnessRefl->isOverridden());
    EXPECT_TRUE(noiseForm.animationRefl->isOverridden());

    host->clearLog();
    Q_EMIT noiseForm.smoothnessRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noiseForm.smoothness->value(), 4.0);
    EXPECT_FALSE(noiseForm.smoothnessRefl->isOverridden());
    // The discard of the smoothness must leave the animation alone; with one shared discard this
    // override would be gone too and the next step would prove nothing.
    EXPECT_TRUE(noiseForm.animationRefl->isOverridden());
    host->clearLog();
    Q_EMIT noiseForm.animationRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noiseForm.animZ->value(), 3.0);
    EXPECT_FALSE(noiseForm.animationRefl->isOverridden());
}

} // namespace ForcesTests

// ---- Rotation ----
// The rotation section and its kind controllers in the panel over real guides: the four kinds,
// the controlled rotation's angle, axis and change, the velocity kinds' axes.

namespace RotationTests {

using namespace GuideTest;
using Section = Plm::Eg::Rotation;
using Controlled = Plm::Eg::RotationControlled;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

class RotationFixture : public MotionFixture {
protected:
    Ple::Eg::Rotation& section() const { return rotationOf(*panel); }
    const Ui_EmitterGuide_Rotation& rotationForm() const { return section().form(); }
    // Works only while the section has its controlled kind; with one of the velocity kinds current
    // the cast throws.
    Controlled& controlled() const { return dynamic_cast<Controlled&>(*rotationModel().controlled()); }
    template <typename Kind>
    Kind& kind() const
    {
        // The model's `controlled()` returns whichever kind is current, the velocity kinds
        // included, so the same call is cast to the kind a test expects. A failed switch shows up
        // here as `std::bad_cast`.
        return dynamic_cast<Kind&>(*rotationModel().controlled());
    }
};

TEST_F(RotationFixture, TheFormSitsInTheSectionWithItsFourKinds)
{
    const Ui_EmitterGuide_Rotation& f = rotationForm();
    EXPECT_EQ(form().rotationContent->objectName(), "rotationContent");
    EXPECT_EQ(f.radioParent->parentWidget(), form().rotationContent);
    // The buttons are listed with their texts, so a button wired to the wrong name is reported by
    // its text; the tool tips are checked just for being there.
    const std::pair<QRadioButton*, const char*> radios[] = {{f.faced, "Faced"},
                                                            {f.free, "Free"},
                                                            {f.velocityFaced, "By velocity faced"},
                                                            {f.velocityFree, "By velocity free"}};
    for (const auto& [radio, text] : radios) {
        EXPECT_EQ(radio->text(), text);
        EXPECT_FALSE(radio->toolTip().isEmpty());
    }
    EXPECT_EQ(f.facedStartAngle->title(), "Starting angle");
    EXPECT_EQ(f.axisRandom->text(), "Random");
    EXPECT_EQ(f.axisCustom->text(), "Custom");
    EXPECT_EQ(f.changeAngle_None->text(), "None");
    EXPECT_EQ(f.changeAngle_Steady->text(), "Steady");
    EXPECT_EQ(f.changeAngle_Graph->text(), "By value");
    EXPECT_EQ(f.velocityAxisY->text(), "Y");
    EXPECT_EQ(f.velocityAxisX->text(), "X");

    // A new guide: controlled and faced, without axis.
    EXPECT_TRUE(form().rotation->isEnabled());
    EXPECT_TRUE(f.faced->isChecked());
    EXPECT_FALSE(f.controlledParent->isHidden());
    EXPECT_TRUE(f.axis->isHidden());
    EXPECT_TRUE(f.velocityFacedGroup->isHidden());
    EXPECT_TRUE(f.velocityFreeGroup->isHidden());
    EXPECT_TRUE(f.changeAngle_None->isChecked());
    EXPECT_EQ(section().controlled().startAngle().model(), controlled().angleValue());
    EXPECT_EQ(section().controlled().startAngle().container(), f.facedStartAngle);
}

TEST_F(RotationFixture, FreeOnAFacedSectionChangesOnlyTheModeWithOneCommit)
{
    // Faced and free are two modes of one and the same kind. The handlers must therefore compare
    // the mode as well as the type: with the type alone, a click on "Free" would look like no
    // change.
    rotationForm().faced->click();
    EXPECT_TRUE(host->log.empty());

    rotationForm().free->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(rotationModel().mode(), Section::ControlledType);
    EXPECT_EQ(controlled().mode(), Controlled::FreeMode);
    EXPECT_TRUE(rotationForm().free->isChecked());
    EXPECT_FALSE(rotationForm().axis->isHidden());

    host->clearLog();
    rotationForm().free->click();
    EXPECT_TRUE(host->log.empty());
    rotationForm().faced->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(controlled().mode(), Controlled::FacedMode);

    // From a velocity kind, "Free" brings the controlled kind back in the free mode: one commit.
    rotationForm().velocityFaced->click();
    host->clearLog();
    rotationForm().free->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(rotationModel().mode(), Section::ControlledType);
    EXPECT_EQ(controlled().mode(), Controlled::FreeMode);
}

TEST_F(RotationFixture, WithoutMovementTheVelocityKindsAreDisabled)
{
    EXPECT_TRUE(rotationForm().velocityFaced->isEnabled());
    EXPECT_TRUE(rotationForm().velocityFree->isEnabled());
    // The rotation section depends on another one: without movement there is no velocity to turn
    // by. The click is made in the movement section, and its update pass has to reach the
    // rotation's buttons as well.
    form().changePosition_None->click();
    ASSERT_FALSE(rotationModel().hasVelocitySource());
    EXPECT_FALSE(rotationForm().velocityFaced->isEnabled());
    EXPECT_FALSE(rotationForm().velocityFree->isEnabled());
    EXPECT_TRUE(rotationForm().faced->isEnabled());
}

TEST_F(RotationFixture, ReturningToAVelocityKindBindsItsControllerAnew)
{
    rotationForm().velocityFaced->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(section().velocityFaced().model(), &kind<Plm::Eg::RotationVelocityFaced>());
    EXPECT_FALSE(rotationForm().velocityFacedGroup->isHidden());
    EXPECT_TRUE(rotationForm().controlledParent->isHidden());
    EXPECT_EQ(section().controlled().model(), nullptr);

    rotationForm().velocityFree->click();
    EXPECT_EQ(section().velocityFree().model(), &kind<Plm::Eg::RotationVelocityFree>());
    EXPECT_EQ(section().velocityFaced().model(), nullptr);
    EXPECT_FALSE(rotationForm().velocityFreeGroup->isHidden());

    // On the way back the controller is compared with the kind that is current now. It must not
    // keep the model from the first visit, because it let go of it when the free kind came in
    // between.
    rotationForm().velocityFaced->click();
    EXPECT_EQ(section().velocityFaced().model(), &kind<Plm::Eg::RotationVelocityFaced>());
    EXPECT_TRUE(rotationForm().velocityFaced->isChecked());
}

TEST_F(RotationFixture, FacedOnAVelocityKindTheSectionDoesNotLeaveCommitsNothing)
{
    rotationForm().velocityFaced->click();
    auto& faced = kind<Plm::Eg::RotationVelocityFaced>();
    auto* axes = dynamic_cast<Plm::BlockFuncRotationFromAxes*>(effect.emitter.findBlock(faced.axesBlockId()));
    ASSERT_NE(axes, nullptr);
    // The vector is close to the z axis but is not one the section accepts, so after the guide has
    // looked at its blocks again the section counts as invalid and refuses to change its kind.
    axes->setFirstAxis(glm::vec3(0.0f, 0.0f, 0.999f));
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(rotationModel().isValid());
    EXPECT_FALSE(form().rotation->isEnabled());

    host->clearLog();
    for (QRadioButton* radio : {rotationForm().faced, rotationForm().free}) {
        radio->setChecked(true);
        // Setting faced or free needs the controlled kind, and here the section stays on the
        // velocity kind. A handler that went on to the mode without looking whether the switch had
        // worked would meet the wrong kind, so the absence of an exception is part of the check.
        EXPECT_NO_THROW(Q_EMIT radio->clicked());
        EXPECT_TRUE(host->log.empty());
        EXPECT_EQ(rotationModel().mode(), Section::VelocityFacedType);
        EXPECT_TRUE(rotationForm().velocityFaced->isChecked());
    }
}

TEST(RotationReflected, TheKindRadiosAreDisabledWhileTheSectionStaysEnabled)
{
    ReflectedPanel fx;
    const Ui_EmitterGuide_Rotation& f = rotationOf(fx.panel).form();
    EXPECT_FALSE(f.radioParent->isEnabled());
    // The three groups of radio buttons choose a structure, which a reflection takes from its
    // source. The starting angle is a value, so it stays open for an override.
    EXPECT_FALSE(f.changeAngle_RadioParent->isEnabled());
    EXPECT_FALSE(f.axisRadioParent->isEnabled());
    EXPECT_TRUE(fx.form().rotation->isEnabled());
    EXPECT_TRUE(f.facedStartAngle->isEnabled());
}

TEST_F(RotationFixture, TheCustomAxisIsShownAndBoundOnlyWhileChosen)
{
    rotationForm().free->click();
    ASSERT_EQ(controlled().axisType(), Controlled::RandomAxis);
    Ple::Eg::Point& axis = section().controlled().customAxis();
    EXPECT_TRUE(rotationForm().axisRandom->isChecked());
    EXPECT_TRUE(rotationForm().axisCustomGroup->isHidden());
    // With a random axis there is no vector to edit, so the editor is unbound besides being
    // hidden. Binding follows the choice in both directions, as the clicks below go through it.
    EXPECT_EQ(axis.model(), nullptr);

    host->clearLog();
    rotationForm().axisCustom->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(controlled().axisType(), Controlled::CustomAxis);
    EXPECT_FALSE(rotationForm().axisCustomGroup->isHidden());
    EXPECT_EQ(axis.model(), controlled().axisPart());
    EXPECT_EQ(axis.values().container(), rotationForm().axisCustomGroup);

    rotationForm().axisRandom->click();
    EXPECT_TRUE(rotationForm().axisCustomGroup->isHidden());
    EXPECT_EQ(axis.model(), nullptr);
    rotationForm().axisCustom->click();
    EXPECT_EQ(axis.model(), controlled().axisPart());

    // Faced drops the axis: the editor lets go of it.
    rotationForm().faced->click();
    // Going to faced takes away the whole axis, not just the choice of a custom one. The editor
    // was bound a moment ago and must not keep a part that the mode no longer has.
    EXPECT_EQ(axis.model(), nullptr);
    EXPECT_TRUE(rotationForm().axis->isHidden());
}

TEST_F(RotationFixture, TheChangeTypeShowsItsGroupAndBindsItsEditor)
{
    Ple::Eg::RotationChange& change = section().controlled().change();
    const Ui_EmitterGuide_Rotation& f = rotationForm();
    EXPECT_TRUE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_TRUE(f.changeAngle_GraphGroup->isHidden());

    f.changeAngle_Steady->click();
    EXPECT_EQ(host->log, Committed);
    auto& steady = dynamic_cast<Plm::Eg::RotationChangeSteady&>(*controlled().changePart());
    EXPECT_FALSE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_TRUE(f.changeAngle_GraphGroup->isHidden());
    EXPECT_EQ(change.speed().model(), steady.value());

    f.changeAngle_Graph->click();
    auto& graph = dynamic_cast<Plm::Eg::RotationChangeGraph&>(*controlled().changePart());
    EXPECT_TRUE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_FALSE(f.changeAngle_GraphGroup->isHidden());
    EXPECT_EQ(change.value().model(), graph.value());
    // One editor serves the steady speed and another the graph. The one left behind is unbound, as
    // the part it showed belongs to the change type that was replaced.
    EXPECT_EQ(change.speed().model(), nullptr);
    EXPECT_TRUE(f.changeAngle_Graph->isChecked());

    host->clearLog();
    f.changeAngle_Graph->click();
    EXPECT_TRUE(host->log.empty());
    f.changeAngle_None->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(change.value().model(), nullptr);
    EXPECT_TRUE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_TRUE(f.changeAngle_GraphGroup->isHidden());
}

TEST_F(RotationFixture, TheVelocityFacedAxisIsChosenWithOneCommit)
{
    rotationForm().velocityFaced->click();
    auto& faced = kind<Plm::Eg::RotationVelocityFaced>();
    EXPECT_TRUE(rotationForm().velocityAxisX->isChecked());
    host->clearLog();
    // X is stored as 0 and is the choice at the start, so Y comes first here to make a real change
    // to 1. The second click on Y checks that the current axis is compared with the model before
    // anything is written.
    rotationForm().velocityAxisY->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(faced.velocityAxis(), 1);
    host->clearLog();
    rotationForm().velocityAxisY->click();
    EXPECT_TRUE(host->log.empty());
    rotationForm().velocityAxisX->click();
    EXPECT_EQ(faced.velocityAxis(), 0);
    EXPECT_EQ(host->log, Committed);
}

TEST_F(RotationFixture, TheVelocityFreeAxesAreSelectedByARefreshAndWrittenByTheUser)
{
    rotationForm().velocityFree->click();
    auto& free = kind<Plm::Eg::RotationVelocityFree>();
    QComboBox* axes = rotationForm().velocityFree_Axes;
    // The six entries are the ordered pairs of two different axes: three choices for the first
    // times two for the second. The item data equals the position, and the model stores that
    // number, so a new order of the entries would change what saved pairs mean.
    const std::vector<QString> texts{"X + Y", "X + Z", "Y + X", "Y + Z", "Z + X", "Z + Y"};
    ASSERT_EQ(axes->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(axes->itemText(i), texts[static_cast<size_t>(i)]);
        EXPECT_EQ(axes->itemData(i).toInt(), i);
    }
    EXPECT_EQ(axes->currentIndex(), free.axes());

    // The model changed: the refresh selects the pair and writes nothing.
    host->clearLog();
    ASSERT_TRUE(free.setAxes(3));
    // A combo box reports a change of its index no matter who made it. The refresh therefore has
    // to keep its own selection from being heard, while the same call made as the user's choice
    // two steps below must commit.
    panel->refreshFromModel();
    EXPECT_EQ(axes->currentIndex(), 3);
    EXPECT_TRUE(host->log.empty());

    axes->setCurrentIndex(4);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(free.axes(), 4);
}

TEST_F(RotationFixture, TheSoftAxisIsWrittenWholeAndOnlyWhenItChanged)
{
    rotationForm().velocityFree->click();
    auto& free = kind<Plm::Eg::RotationVelocityFree>();
    const Ui_EmitterGuide_Rotation& f = rotationForm();
    for (Ple::QDoubleSpinBoxExt* spin : {f.velocityFree_X, f.velocityFree_Y, f.velocityFree_Z}) {
        EXPECT_EQ(spin->minimum(), -1.0);
        EXPECT_EQ(spin->maximum(), 1.0);
        EXPECT_FALSE(spin->keyboardTracking());
        EXPECT_EQ(spin->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Quarters and halves are exact as floats, so the vectors can be compared with `EXPECT_EQ`
    // after the trip through the spin boxes' doubles. Changing y from 0.5 to -0.5 leaves x and z
    // as they are.
    ASSERT_TRUE(free.setSoftAxis(glm::vec3(0.25f, 0.5f, 0.75f)));
    panel->refreshFromModel();
    EXPECT_EQ(f.velocityFree_Z->value(), 0.75);

    host->clearLog();
    edit(f.velocityFree_Y, -0.5);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(free.softAxis(), glm::vec3(0.25f, -0.5f, 0.75f));
    host->clearLog();
    Q_EMIT f.velocityFree_X->delayedValueChanged(f.velocityFree_X->value());
    EXPECT_TRUE(host->log.empty());
}

TEST(RotationReflected, TheSoftAxisDiscardRestoresTheSourceVector)
{
    ReflectedPanel fx;
    Plm::Eg::Rotation& sourceRotation = *fx.source().rotation();
    // The source can take a velocity kind straight away because a new guide moves steadily, which
    // gives the rotation a velocity to follow.
    ASSERT_TRUE(sourceRotation.setType(Section::VelocityFreeType));
    auto& sourceFree = dynamic_cast<Plm::Eg::RotationVelocityFree&>(*sourceRotation.controlled());
    ASSERT_TRUE(sourceFree.setSoftAxis(glm::vec3(0.0f, 0.5f, 0.5f)));
    fx.sync();

    auto& host = fx.host;
    const Ui_EmitterGuide_Rotation& f = rotationOf(fx.panel).form();
    EXPECT_FALSE(f.velocityFree_Axes->isEnabled());
    EXPECT_FALSE(f.velocityFreeRefl->isOverridden());

    edit(f.velocityFree_X, 1.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_TRUE(f.velocityFreeRefl->isOverridden());
    host->clearLog();
    Q_EMIT f.velocityFreeRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    EXPECT_FALSE(f.velocityFreeRefl->isOverridden());
    // All three components are checked though only x was typed: the override covers the whole
    // vector, so the discard has to bring back (0, 0.5, 0.5) as one.
    EXPECT_EQ(f.velocityFree_X->value(), 0.0);
    EXPECT_EQ(f.velocityFree_Y->value(), 0.5);
    EXPECT_EQ(f.velocityFree_Z->value(), 0.5);
}

} // namespace RotationTests

// ---- Size ----
// The Size section: square or rectangular particles, their starting size, and the multiplier that
// changes it over the particle's life.

namespace SizeTests {

using namespace GuideTest;
using SizeModel = Plm::Eg::Size;

class SizeSection : public GuideFixture {
protected:
    Ple::Eg::Size& section() const { return controllerOf<Ple::Eg::Size, Plm::Eg::Size>(Ple::Eg::SectionId::Size); }
    Ui_EmitterGuide_Size& sizeForm() const { return section().form(); }
    SizeModel& model() const { return *guide().size(); }
    Ple::QDoubleSpinBoxExt* startSpin(int i) const
    {
        // The components of a value are found by name, "fixed0" for the first and "fixed1" for the
        // second. `findChild` also finds hidden widgets, so the second box can be asked for its
        // visibility while the particles are square.
        return sizeForm().startGroup->findChild<Ple::QDoubleSpinBoxExt*>(QStringLiteral("fixed%1").arg(i));
    }
};

TEST_F(SizeSection, TheFormShowsASquareWithoutChange)
{
    EXPECT_EQ(sizeForm().square->text(), "Square");
    EXPECT_EQ(sizeForm().rectangle->toolTip(), "You can control width and height of the particle separately.");
    EXPECT_EQ(sizeForm().startGroup->title(), "Starting size");
    EXPECT_EQ(sizeForm().changeMultiplierGroup->title(), "Multiplier");
    EXPECT_TRUE(sizeForm().square->isChecked());
    EXPECT_TRUE(sizeForm().changeNone->isChecked());
    EXPECT_FALSE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    ASSERT_NE(startSpin(0), nullptr);
    EXPECT_EQ(startSpin(0)->value(), 30.0);
    // The second component has its spin box from the start and is merely hidden for a square. That
    // is why switching the shape can show it without building a new editor.
    EXPECT_FALSE(startSpin(1)->isVisibleTo(panel.get()));
    EXPECT_TRUE(form().size->isEnabled());
}

TEST_F(SizeSection, RectangleCommitsOnceAndTheStartingSizeShowsTwoComponents)
{
    sizeForm().rectangle->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(model().sizeType(), SizeModel::Rect);
    EXPECT_TRUE(sizeForm().rectangle->isChecked());
    EXPECT_TRUE(startSpin(1)->isVisibleTo(panel.get()));
    // The same choice again changes nothing.
    sizeForm().rectangle->click();
    // The log is not emptied in this test, so the count runs on: still 1 after the repeated
    // choice, then 2 after the square.
    EXPECT_EQ(host->count("commit"), 1);
    sizeForm().square->click();
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(model().sizeType(), SizeModel::Quad);
    EXPECT_FALSE(startSpin(1)->isVisibleTo(panel.get()));
}

TEST_F(SizeSection, TheMultiplierShowsItsGroupWithItsValueAndNoneLetsGoOfIt)
{
    sizeForm().changeMultiplier->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(model().changeType(), SizeModel::MultiplierType);
    // This reference is used only until "None" is clicked, as the model may drop the change part
    // then. After the return to the multiplier the part is fetched again instead.
    const auto& graph = dynamic_cast<const Plm::Eg::SizeChangeGraph&>(*model().changePart());
    EXPECT_TRUE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    EXPECT_EQ(section().multiplierEditor().model(), graph.multiplier());
    EXPECT_NE(section().multiplierEditor().singleForm(), nullptr);

    // None hides the group; the editor holds nothing of the change the model dropped.
    sizeForm().changeNone->click();
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_FALSE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    EXPECT_EQ(section().multiplierEditor().model(), nullptr);
    // Back to the multiplier: the cached change, bound anew.
    sizeForm().changeMultiplier->click();
    EXPECT_EQ(section().multiplierEditor().model(),
              dynamic_cast<const Plm::Eg::SizeChangeGraph&>(*model().changePart()).multiplier());
}

TEST_F(SizeSection, WithoutAGuideTheGroupIsDisabledAndTheEditorsUnbound)
{
    panel->setGuide(nullptr);
    EXPECT_FALSE(form().size->isEnabled());
    EXPECT_EQ(section().startSizeEditor().model(), nullptr);
    EXPECT_EQ(section().multiplierEditor().model(), nullptr);
    sizeForm().rectangle->click();
    EXPECT_TRUE(host->log.empty());
}

TEST(SizeSectionReflected, TheShapeAndChangeButtonsAreDisabledWhileTheSizeStaysEditable)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    auto* content = panel.form()->sizeContent;
    EXPECT_FALSE(content->findChild<QWidget*>("radioParent")->isEnabled());
    EXPECT_FALSE(content->findChild<QWidget*>("changeRadioParent")->isEnabled());
    // Narrows the search to the starting size first, since other value editors in this section
    // name their boxes alike and a search from the content could return one of those.
    auto* spin = content->findChild<QGroupBox*>("startGroup")->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->isEnabledTo(&panel));
}

} // namespace SizeTests

// ---- Colour, transparency and folding ----
// The colour and transparency sections, and what every section of this panel does with its
// group's folding.

namespace ValueSectionsTests {

using namespace GuideTest;

// Describes one section edited by a single value list. Member pointers name its widgets in the
// form, and the function finds its list in a guide; captureless lambdas convert to that plain
// pointer.
struct ValueSectionRow {
    const char* name;
    Ple::CollapsibleGroupBox* Ui_EmitterGuide::*group;
    QWidget* Ui_EmitterGuide::*content;
    Plm::Eg::MultiValue* (*list)(const Plm::EmitterGuide& guide);
};

const ValueSectionRow QuadsSections[] = {
    {"colour", &Ui_EmitterGuide::color, &Ui_EmitterGuide::colorContent, [](auto& g) { return g.color()->value(); }},
    {"transparency", &Ui_EmitterGuide::transparency, &Ui_EmitterGuide::transparencyContent,
     [](auto& g) { return g.transparency()->value(); }},
};

class ValueSections : public GuideFixture {};

TEST_F(ValueSections, EachValueIsEditedBetweenZeroAndOneWithThreeDecimals)
{
    for (const ValueSectionRow& row : QuadsSections) {
        SCOPED_TRACE(row.name);
        host->clearLog();
        QWidget* content = form().*row.content;
        auto* spin = content->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), 0.0);
        EXPECT_EQ(spin->maximum(), 1.0);
        EXPECT_EQ(spin->decimals(), 3);
        EXPECT_TRUE(spin->showProgress());
        edit(spin, 0.25);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        // Reads the number back from the model and not from the spin box, so it shows that the
        // edit arrived. For the colour this is the first of three components; the transparency has
        // just the one.
        EXPECT_FLOAT_EQ(fixedOf(firstValue(*row.list(guide()))).value(0), 0.25f);
        EXPECT_TRUE((form().*row.group)->isEnabled());
    }
}

TEST_F(ValueSections, TheDragStepsAreHundredthsAndThousandths)
{
    auto& colourSection = controllerOf<Ple::Eg::Color, Plm::Eg::Color>(Ple::Eg::SectionId::Color);
    auto& transparencySection = controllerOf<Ple::Eg::Transparency, Plm::Eg::Transparency>(
        Ple::Eg::SectionId::Transparency);
    // Both controllers share a base class that holds the editor, so one loop over base pointers
    // can check their limits. A fine step of 0.001 is also the smallest one that three decimals
    // can show.
    for (Ple::Eg::QuadsValueSection* section :
         std::initializer_list<Ple::Eg::QuadsValueSection*>{&colourSection, &transparencySection}) {
        ASSERT_NE(section->editor().singleEditor(), nullptr);
        const Ple::Eg::ValueLimits& limits = section->editor().singleEditor()->limits();
        EXPECT_EQ(limits.dragStep, 0.01);
        EXPECT_EQ(limits.fineDragStep, 0.001);
    }
}

TEST_F(ValueSections, ASectionThatNoLongerMatchesItsBlocksOrNoGuideDisablesTheGroup)
{
    // Without the quads block the two values drive nothing.
    effect.emitter.removeBlock(guide().constructBlockId());
    // The two sections draw through the same block, so removing it once is enough to make both
    // invalid when the guide looks at its blocks again.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    for (const ValueSectionRow& row : QuadsSections) {
        EXPECT_FALSE((form().*row.group)->isEnabled()) << row.name;
    }
    panel->setGuide(nullptr);
    for (const ValueSectionRow& row : QuadsSections) {
        EXPECT_FALSE((form().*row.group)->isEnabled()) << row.name;
        // Taking the guide away goes further than an invalid section: the group is disabled and
        // its content is not shown either, since there is no value left to show.
        EXPECT_FALSE((form().*row.content)->isVisibleTo(panel.get())) << row.name;
    }
}

// Folding a group writes the section's flag, without history step or refresh; the section's
// flag folds the group on the next refresh.
TEST_F(ValueSections, FoldingAnyGroupWritesOnlyTheSectionsFlag)
{
    // Getter and setter are kept per section because the sections are of different classes; the
    // table gives them one shape, and the loop can then treat their folding alike.
    struct Row {
        const char* name;
        Ple::CollapsibleGroupBox* Ui_EmitterGuide::*group;
        std::function<bool(const Plm::EmitterGuide&)> flag;
        std::function<void(Plm::EmitterGuide&, bool)> setFlag;
    };
    const Row rows[] = {
        {"custom values", &Ui_EmitterGuide::customValues, [](auto& g) { return g.customValues()->collapsed(); },
         [](auto& g, bool v) { g.customValues()->setCollapsed(v); }},
        {"generation", &Ui_EmitterGuide::generation, [](auto& g) { return g.generation()->collapsed(); },
         [](auto& g, bool v) { g.generation()->setCollapsed(v); }},
        {"size", &Ui_EmitterGuide::size, [](auto& g) { return g.size()->collapsed(); },
         [](auto& g, bool v) { g.size()->setCollapsed(v); }},
        {"colour", &Ui_EmitterGuide::color, [](auto& g) { return g.color()->collapsed(); },
         [](auto& g, bool v) { g.color()->setCollapsed(v); }},
        {"transparency", &Ui_EmitterGuide::transparency, [](auto& g) { return g.transparency()->collapsed(); },
         [](auto& g, bool v) { g.transparency()->setCollapsed(v); }},
        {"texture grid", &Ui_EmitterGuide::textureGrid, [](auto& g) { return g.texMapping()->collapsed(); },
         [](auto& g, bool v) { g.texMapping()->setCollapsed(v); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ple::CollapsibleGroupBox& group = *(form().*row.group);
        // Ends with false, so the flag is known to be off when the second half sets it to true on
        // the model. The log is checked after both signals, as neither folding nor unfolding is an
        // edit.
        for (bool state : {true, false}) {
            Q_EMIT group.collapsed(state);
            EXPECT_EQ(row.flag(guide()), state);
        }
        EXPECT_TRUE(host->log.empty());

        row.setFlag(guide(), true);
        panel->refreshFromModel();
        // A group carries out the fold on a timer. The timers are run by hand, so the state read
        // next is the new one and the test need not wait.
        WidgetTesting::fireTimers(&group, 100);
        EXPECT_TRUE(group.isCollapsed());
        row.setFlag(guide(), false);
        panel->refreshFromModel();
        WidgetTesting::fireTimers(&group, 100);
        EXPECT_FALSE(group.isCollapsed());
    }
}

} // namespace ValueSectionsTests

// ---- Texture grid ----
// The Texture Grid section: the group's check box switches to a grid of frames, whose size and
// frame index the group then shows; a reflected emitter cannot switch and marks its own counts.

namespace TexMappingTests {

using namespace GuideTest;
using TexMappingModel = Plm::Eg::TexMapping;

class TexMappingSection : public GuideFixture {
protected:
    Ple::Eg::TexMapping& section() const
    {
        return controllerOf<Ple::Eg::TexMapping, Plm::Eg::TexMapping>(Ple::Eg::SectionId::TexMapping);
    }
    TexMappingModel& model() const { return *guide().texMapping(); }
    // Usable only while the model is in grid mode; in the mode without a grid the cast to a
    // reference fails.
    Plm::Eg::TexMappingGrid& grid() const { return dynamic_cast<Plm::Eg::TexMappingGrid&>(*model().current()); }
    // The grid's page exists just as long as the grid does: the section has none before the group
    // is ticked and drops it when the tick goes. Tests call this after they have switched to the
    // grid.
    Ui_EmitterGuide_Texgrid& gridForm() const { return section().grid()->form(); }
};

TEST_F(TexMappingSection, TickingTheGroupSwitchesToTheGridAndTheRefreshShowsIt)
{
    EXPECT_TRUE(form().textureGrid->isCheckable());
    EXPECT_FALSE(form().textureGrid->isChecked());
    EXPECT_FALSE(form().textureGridContent->isVisibleTo(panel.get()));
    EXPECT_EQ(section().grid(), nullptr);

    // `setChecked` emits the same toggle signal as the user's click on the group's box, so the
    // section's handler runs. The refresh that follows in the same call builds the page, which is
    // why it can be asked for right away.
    form().textureGrid->setChecked(true);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(model().mode(), TexMappingModel::Grid);
    ASSERT_NE(section().grid(), nullptr);
    EXPECT_EQ(section().grid()->model(), &grid());
    EXPECT_TRUE(form().textureGridContent->isVisibleTo(panel.get()));
    EXPECT_EQ(gridForm().label->text(), "Grid size:");
    EXPECT_EQ(gridForm().label_2->text(), " X ");
    EXPECT_EQ(gridForm().frameIndex->title(), "Frame Index");
    // Whole numbers of frames from 1 to 10000.
    for (Ple::QDoubleSpinBoxExt* spin : {gridForm().gridWidth, gridForm().gridHeight}) {
        EXPECT_EQ(spin->value(), 1.0);
        EXPECT_EQ(spin->minimum(), 1.0);
        EXPECT_EQ(spin->maximum(), 10000.0);
        EXPECT_EQ(spin->decimals(), 0);
        EXPECT_FALSE(spin->showProgress());
    }
    // The frame index from 0, its value in the model.
    Ple::Eg::MultiValue& index = section().grid()->frameIndexEditor();
    EXPECT_EQ(index.model(), grid().value());
    ASSERT_NE(index.singleEditor(), nullptr);
    // A missing minimum would read as -1 and fail the comparison with 0, so the check covers both
    // whether the limit is set and what it is.
    EXPECT_EQ(index.singleEditor()->limits().minimum.value_or(-1.0), 0.0);
    EXPECT_FALSE(index.singleEditor()->limits().maximum);

    // Unticking drops the grid's settings.
    const QPointer<QWidget> page = gridForm().gridWidth;
    form().textureGrid->setChecked(false);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(model().mode(), TexMappingModel::None);
    EXPECT_EQ(section().grid(), nullptr);
    EXPECT_FALSE(form().textureGridContent->isVisibleTo(panel.get()));
    settle();
    EXPECT_TRUE(page.isNull());
}

TEST_F(TexMappingSection, TheCountsAreWholeFramesAndCommitOnlyAChange)
{
    form().textureGrid->setChecked(true);
    host->clearLog();
    // The spin box keeps whole numbers.
    edit(gridForm().gridWidth, 4.2);
    // With no decimals the box rounds the typed 4.2 to 4 before it reports it, so the model
    // receives a whole count.
    EXPECT_EQ(grid().columns(), 4u);
    edit(gridForm().gridHeight, 3.0);
    EXPECT_EQ(grid().rows(), 3u);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(gridForm().gridWidth->value(), 4.0);
    // The value the grid has already.
    edit(gridForm().gridHeight, 3.0);
    // The count stays at 2, one commit for the width and one for the height. Typing 3 into a
    // height that is already 3 is compared with the grid and goes no further.
    EXPECT_EQ(host->count("commit"), 2);
}

TEST_F(TexMappingSection, ARefreshWritesTheControlsWithoutCallingASetter)
{
    form().textureGrid->setChecked(true);
    // The model is changed behind the panel's back, so the spin box still shows the old count. The
    // refresh writes 6 into it, and the empty log shows that this writing is not mistaken for
    // typing.
    grid().setColumns(6);
    host->clearLog();
    panel->refreshFromModel();
    panel->refreshFromModel();
    EXPECT_EQ(gridForm().gridWidth->value(), 6.0);
    EXPECT_TRUE(form().textureGrid->isChecked());
    EXPECT_TRUE(host->log.empty());
    EXPECT_FALSE(grid().rowsRefl().hasOverride());
}

TEST_F(TexMappingSection, AGridChosenOutsideTheSectionIsBuiltOnTheNextRefresh)
{
    ASSERT_TRUE(model().setType(TexMappingModel::Grid));
    panel->refreshFromModel();
    ASSERT_NE(section().grid(), nullptr);
    EXPECT_TRUE(form().textureGrid->isChecked());
    ASSERT_TRUE(model().setType(TexMappingModel::None));
    panel->refreshFromModel();
    EXPECT_EQ(section().grid(), nullptr);
    EXPECT_FALSE(form().textureGrid->isChecked());
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TexMappingSection, MakingTheGroupCheckableAgainWritesNothing)
{
    GuideTesting::ReflectingEmitter reflected;
    // A reflection cannot switch its grid, so the group loses its check box. Going there and back
    // is what makes the group checkable again, the moment this test is about.
    panel->setGuide(&reflected.guide());
    EXPECT_FALSE(form().textureGrid->isCheckable());
    // Qt checks a group made checkable: the section must not take that for the user's tick.
    panel->setGuide(effect.guide.get());
    EXPECT_TRUE(form().textureGrid->isCheckable());
    EXPECT_FALSE(form().textureGrid->isChecked());
    EXPECT_EQ(model().mode(), TexMappingModel::None);
    EXPECT_TRUE(host->log.empty());
}

TEST(TexMappingSectionReflected, TheGroupCannotBeSwitchedAndOwnCountsAreMarkedAndDiscarded)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    ASSERT_TRUE(reflected.source.guide->texMapping()->setType(TexMappingModel::Grid));
    reflected.sync();
    // Taken after `sync`, since the reflection has its grid only from then on. Setting the columns
    // here makes an override in the reflection and leaves the source, whose rows and columns stay
    // at 1, as it was.
    auto& grid = dynamic_cast<Plm::Eg::TexMappingGrid&>(*reflected.guide().texMapping()->current());
    ASSERT_TRUE(grid.setColumns(5));

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    host->onUpdate = [&panel] { panel.refreshFromModel(); };
    panel.setGuide(&reflected.guide());
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_FALSE(form.textureGrid->isCheckable());
    EXPECT_TRUE(form.textureGridContent->isVisibleTo(&panel));
    auto* width = form.textureGridContent->findChild<Ple::Eg::ReflectedWidget*>("gridWidthRefl");
    auto* height = form.textureGridContent->findChild<Ple::Eg::ReflectedWidget*>("gridHeightRefl");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_TRUE(width->isOverridden());
    EXPECT_FALSE(height->isOverridden());
    Q_EMIT width->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // With the override dropped the count falls back from 5 to the source's 1, while the frame of
    // the height has had nothing to show throughout.
    EXPECT_EQ(grid.columns(), 1u);
    EXPECT_FALSE(width->isOverridden());
}

} // namespace TexMappingTests

// ---- Runs: the emission rate ----
// Edits made through the editors reach the effect: it is written as the runtime's description and
// run, and the particles alive follow the edited emission rate.

namespace EditsRunTests {

using namespace GuideTest;

// The generation rate's editor, refreshed by the update pass.
class RateEdits : public GuideFixture {
protected:
    RateEdits()
    {
        // Builds an editor of its own in the test page, bound to the same value list that the
        // panel's generation section edits, so that the value editor can be driven without going
        // through the section.
        editor = std::make_unique<Ple::Eg::MultiValue>(panel.get(), addContainer(),
                                                       Ple::Eg::ValueLimits().setMinimum(0));
        editor->setModel(&rate());
        // Replaces the update pass the fixture had set up: from here on it refreshes this editor.
        // Without that, a click that changes the kind or the number of rows would not show in
        // `editor`, and the tests read its widgets right after the click.
        host->onUpdate = [this] { editor->updateFromModel(); };
    }
    Plm::Eg::MultiValue& rate() const { return guide().generation()->current()->value(); }
    template <typename T>
    static T& kindWidget(Ple::Eg::Value& switcher)
    {
        return dynamic_cast<T&>(*switcher.kindWidget());
    }

    std::unique_ptr<Ple::Eg::MultiValue> editor;
};

TEST_F(RateEdits, AFixedRateEditedInItsSpinBoxDrivesTheRunningEffect)
{
    // 20 particles a second living half a second.
    const uint32_t before = effect.aliveAfter(3.0f);
    // Twenty a second times half a second makes ten alive. Three seconds are six lifetimes, so
    // births and deaths have long balanced; the margin allows for where a birth or death falls
    // relative to the last step.
    EXPECT_GE(before, 8u);
    EXPECT_LE(before, 11u);
    auto& fixed = kindWidget<Ple::Eg::ValueFixed>(*editor->singleEditor());
    edit(fixed.form().fixed0, 40.0);
    EXPECT_EQ(host->count("commit"), 1);
    const uint32_t after = effect.aliveAfter(3.0f);
    // Doubling the rate doubles the count: with 10 before, 18 to 22 pass. Measuring against the
    // first run instead of a fixed 20 takes up whatever offset that run had.
    EXPECT_GE(after, 2 * before - 2);
    EXPECT_LE(after, 2 * before + 2);
}

TEST_F(RateEdits, ARateMadeAnEmitterPropertyThroughTheSwitcherRunsWithItsDefault)
{
    const uint32_t before = effect.aliveAfter(3.0f);
    Ple::Eg::Value& switcher = *editor->singleEditor();
    modal.choose("Emitter property");
    switcher.form().type->click();
    ASSERT_EQ(rate().valueAt(0).kind(), Plm::Eg::ValueKind::EmitterProperty);
    auto* value = switcher.form().implParent->findChild<Ple::QDoubleSpinBoxExt*>("emitterPropertyValue0");
    ASSERT_NE(value, nullptr);
    edit(value, 40.0);
    // Two commits, one for the switch to an emitter property and one for its default value. The
    // effect then runs on that default, as nothing gives the property another value.
    EXPECT_EQ(host->count("commit"), 2);
    const uint32_t alive = effect.aliveAfter(3.0f);
    EXPECT_GE(alive, 2 * before - 2);
    EXPECT_LE(alive, 2 * before + 2);
}

TEST_F(RateEdits, ACombinedRateRunsItsExpression)
{
    editor->singleForm()->makeMulti->click();
    modal.choose("1D");
    editor->combinedForm()->add->click();
    ASSERT_EQ(editor->rowCount(), 2u);
    // The first row keeps the rate of 20 and the new second row gets 3. The expression names the
    // rows a and b, so it comes to 60 particles a second and, at half a second of life, about 30
    // alive.
    edit(kindWidget<Ple::Eg::ValueFixed>(*editor->rowEditor(1)).form().fixed0, 3.0);
    QLineEdit* expression = editor->combinedForm()->expression;
    expression->setText("a * b");
    // Setting the text by program does not end an edit, so the signal that Enter or leaving the
    // field would send is emitted by hand.
    Q_EMIT expression->editingFinished();
    // The four steps are making the value combined, adding the row, editing its number and
    // finishing the expression. Each is one commit, so each can be undone by itself.
    EXPECT_EQ(host->count("commit"), 4);
    EXPECT_TRUE(expression->property("valid").toBool());
    const uint32_t alive = effect.aliveAfter(3.0f);
    EXPECT_GE(alive, 25u);
    EXPECT_LE(alive, 31u);
}

} // namespace EditsRunTests

// ---- Runs: motion ----
// Motion edited in the panel reaches the effect: it is written as the runtime's description and
// run, and the particles move and turn as the edits say.

namespace MotionRunTests {

using namespace GuideTest;

// The mean centre of the quads.
glm::vec3 meanCentre(const std::vector<GuideTesting::GuidedEffect::Quad>& quads)
{
    glm::vec3 sum(0.0f);
    for (const auto& quad : quads) {
        sum += quad.centre();
    }
    // Needs at least one quad, as it divides by their number. The caller asserts on a minimum
    // count before it comes here.
    return sum / static_cast<float>(quads.size());
}

// How far, on average, the particles' x axes turn away from the way they moved from the
// emitter at the origin, seen along z: the sine of the angle between the two (0 along the
// motion or against it, 1 across it). Particles near the origin are left out.
float meanTurnFromMotion(const std::vector<GuideTesting::GuidedEffect::Quad>& quads)
{
    float sum = 0.0f;
    int counted = 0;
    for (const auto& quad : quads) {
        const glm::vec2 motion(quad.centre());
        const glm::vec2 axis(quad.xAxis());
        // Close to the origin the direction of travel says little, and a vector of no length
        // cannot be normalised: it would give values that are not numbers and spoil the whole
        // mean. The axis is tested too because its part in the xy plane can vanish.
        if (glm::length(motion) < 5.0f || glm::length(axis) < 1e-3f) {
            continue;
        }
        const glm::vec2 m = glm::normalize(motion);
        const glm::vec2 a = glm::normalize(axis);
        // The cross product of two unit vectors in the plane is the sine of the angle between
        // them. For m = (1, 0) an axis of (0, 1) gives 1 and one of (-1, 0) gives 0; the absolute
        // value makes a turn to the left count like one to the right.
        sum += std::abs(m.x * a.y - m.y * a.x);
        ++counted;
    }
    // A mean over very few particles could come out right by chance. With none left the function
    // returns 1, the value for axes across the motion, which avoids a division by zero and cannot
    // pass for particles that follow their path.
    EXPECT_GE(counted, 5);
    return counted > 0 ? sum / static_cast<float>(counted) : 1.0f;
}

class MotionRun : public MotionFixture {
protected:
    // The particles drawn where the guide moves them, from the start position at the origin.
    MotionRun()
    {
        // By itself the positioner would not draw the particles where the movement puts them. Its
        // position is made external and joined to the movement's position connector; then the
        // guide and the panel are brought up to date with a link that was made past them.
        auto* positioner = dynamic_cast<Plm::BlockPositioner*>(effect.emitter.findBlock(guide().positionerBlockId()));
        positioner->positionProp().setExternal(true);
        effect.emitter.connectToBlock(*movementModel().positionConnector(), *positioner,
                                      Plm::BlockPositioner::PositionKey);
        guide().onEmitterChanged();
        panel->refreshFromModel();
    }
    // The fixed value editor of a value list shown in the panel.
    static Ple::Eg::ValueFixed& fixedEditor(Ple::Eg::MultiValue& values)
    {
        // Takes the widget from the editor on each call, since a change of kind replaces it. A
        // value of another kind makes the cast throw, so a start velocity has to be turned into a
        // fixed value before its numbers can be typed.
        return dynamic_cast<Ple::Eg::ValueFixed&>(*values.singleEditor()->kindWidget());
    }
    void editVector(Ple::Eg::MultiValue& values, const glm::vec3& v)
    {
        // The form is fetched once for all three components. This holds because an edited value
        // refreshes its widget in place; the commits in between do not replace the boxes.
        const Ui_EmitterGuide_ValueFixed& fixed = fixedEditor(values).form();
        edit(fixed.fixed0, v.x);
        edit(fixed.fixed1, v.y);
        edit(fixed.fixed2, v.z);
    }
    // The start velocity made a fixed vector through its kind switcher.
    void fixStartVelocity(const glm::vec3& v)
    {
        Ple::Eg::MultiValue& values = movementOf(*panel).velocityStart().point().values();
        modal.choose("Fixed value");
        values.singleEditor()->form().type->click();
        // Asks the panel for the value list again after the switch of kind and only then types the
        // numbers, so they go into the widget that the switch has built.
        editVector(movementOf(*panel).velocityStart().point().values(), v);
    }
};

TEST_F(MotionRun, ADirectedForceMovesTheParticlesTheWayItPoints)
{
    form().changePosition_Forces->click();
    // Without a start velocity the force alone moves the particles, so the way they have gone can
    // be compared with the force's direction. New particles would otherwise fly off in random
    // directions.
    fixStartVelocity(glm::vec3(0.0f));
    Ple::Eg::PositionChangeForces& forces = movementOf(*panel).forces();
    ASSERT_EQ(forces.rows().size(), 1u);
    auto& directed = dynamic_cast<Ple::Eg::Point&>(*forces.rows().at(0)->controller);

    // The second push goes along another axis and in the negative direction, which would show
    // swapped components or a lost sign. It replaces the first one in the same force, so x must be
    // back at 0 as well.
    const glm::vec3 pushes[] = {{2000.0f, 0.0f, 0.0f}, {0.0f, -2000.0f, 0.0f}};
    for (const glm::vec3& push : pushes) {
        host->clearLog();
        editVector(directed.values(), push);
        // At least one commit is asked for, not an exact number, because that depends on how many
        // of the three components differ from what the force had before.
        EXPECT_GE(host->count("commit"), 1);
        const auto quads = effect.quadsAfter(3.0f);
        ASSERT_GE(quads.size(), 8u);
        // Half a second of life at most: a mean age near a quarter second, a mean way of about
        // F t² / 2 over the ages.
        const glm::vec3 mean = meanCentre(quads);
        // Splits the mean way into the part along the push and the rest. By the estimate above,
        // 2000 · 0.25² / 2 is 62.5, so more than 40 along it is a loose lower bound, while less
        // than 1 beside it shows that nothing else pulls.
        const glm::vec3 along = glm::normalize(push);
        EXPECT_GT(glm::dot(mean, along), 40.0f);
        EXPECT_LT(glm::length(mean - glm::dot(mean, along) * along), 1.0f);
    }

    // A turbulence force added from the menu keeps the effect running.
    modal.choose("Turbulence");
    form().changePositionForces_AddForce->click();
    ASSERT_EQ(forces.rows().size(), 2u);
    EXPECT_GE(effect.quadsAfter(3.0f).size(), 8u);
}

TEST_F(MotionRun, VelocityFacedParticlesTurnWithTheirMotion)
{
    // Steady motion from the origin in random directions: each particle moves along the line
    // from the origin to its centre.
    ASSERT_EQ(movementModel().mode(), Plm::Eg::PositionChange::Steady);
    // Measured before the switch as the counter-check: particles that face without regard to their
    // motion must give a clearly larger value, or the small one below would prove nothing.
    const float faced = meanTurnFromMotion(effect.quadsAfter(3.0f));
    // Random directions: about 2/π on average.
    EXPECT_GT(faced, 0.4f);

    rotationOf(*panel).form().velocityFaced->click();
    EXPECT_EQ(host->count("commit"), 1);
    EXPECT_LT(meanTurnFromMotion(effect.quadsAfter(3.0f)), 0.05f);
}

} // namespace MotionRunTests

// ---- Runs: every section ----
// Edits made in the panel's sections reach the effect: it is written as the runtime's description
// and run, and the particles alive, their quads' size, colour and texture cells follow.

namespace SectionsRunTests {

using namespace GuideTest;
using Sid = Ple::Eg::SectionId;

class SectionEdits : public GuideFixture {
protected:
    // A fixed capacity turns the kinds that count in percent of it into known rates. With 100 it
    // also lies above the largest count these tests expect, 60, so it does not cut any of them
    // short.
    SectionEdits() { effect.emitter.setMaxNumParticles(Capacity); }

    Ple::Eg::Generation& generation() const
    {
        return controllerOf<Ple::Eg::Generation, Plm::Eg::Generation>(Sid::Generation);
    }
    Ple::Eg::Termination& termination() const
    {
        return controllerOf<Ple::Eg::Termination, Plm::Eg::Termination>(Sid::Termination);
    }
    Ple::Eg::Size& size() const { return controllerOf<Ple::Eg::Size, Plm::Eg::Size>(Sid::Size); }
    Ple::Eg::TexMapping& texMapping() const
    {
        return controllerOf<Ple::Eg::TexMapping, Plm::Eg::TexMapping>(Sid::TexMapping);
    }
    static Ple::QDoubleSpinBoxExt* spin(QWidget* in, const char* name)
    {
        auto* found = in->findChild<Ple::QDoubleSpinBoxExt*>(name);
        // The function returns a value, and the fatal assertions of the test library work only in
        // functions that return nothing. So a missing box is reported here by name and the null is
        // passed on.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The first quad's width and height, the smaller first.
    glm::vec2 quadSize()
    {
        const auto quad = effect.firstQuadAfter(0.5f);
        EXPECT_TRUE(quad.has_value());
        // The check above does not end the function, so an empty result is replaced by a size of
        // zero and not dereferenced; the comparison in the test then fails as well.
        const glm::vec2 extent = quad ? quad->extent() : glm::vec2(0.0f);
        return {std::min(extent.x, extent.y), std::max(extent.x, extent.y)};
    }

    static constexpr uint32_t Capacity = 100;
};

// Within two particles of the expected count.
void expectAlive(uint32_t alive, uint32_t expected)
{
    // The margin is added to the left side because the counts are unsigned: with an expected 0,
    // subtracting 2 would wrap round to a huge number and no count could pass.
    EXPECT_GE(alive + 2, expected);
    EXPECT_LE(alive, expected + 2);
}

TEST_F(SectionEdits, AGenerationKindSwitchChangesTheParticlesAsTheKindSays)
{
    struct Case {
        QRadioButton* Ui_EmitterGuide_Generation::*button;
        uint32_t alive;
    };
    // Half the capacity of 100 is 50 a second, and at half a second of life 25 are alive, hence
    // the quarter. The second periodic row checks that the count returns to 10 after two other
    // kinds, so that the rate was kept and not replaced by theirs.
    const Case cases[] = {
        // 20 a second living half a second.
        {&Ui_EmitterGuide_Generation::periodic, 10},
        // By distance: the emitter stands still.
        {&Ui_EmitterGuide_Generation::distance, 0},
        // Half the capacity a second.
        {&Ui_EmitterGuide_Generation::evenPeriodic, Capacity / 4},
        // The periodic kind's rate comes back from the kind cache.
        {&Ui_EmitterGuide_Generation::periodic, 10},
    };
    for (const Case& c : cases) {
        (generation().form().*c.button)->click();
        SCOPED_TRACE(guide().generation()->type());
        expectAlive(effect.aliveAfter(3.0f), c.alive);
    }
    // Four clicks and three commits: the first one is on the kind the guide already has.
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, WithoutMaxLifeParticlesLiveOnAndANewOneEndsThemAtItsDefault)
{
    // The same answer serves both steps of this test. It confirms the question that removing the
    // last maximum life brings up, and it checks that the dialog is the message box and no other.
    modal.dialog = [](QDialog& shown) {
        EXPECT_TRUE(dynamic_cast<QMessageBox*>(&shown));
        return int(QMessageBox::Ok);
    };
    termination().rows().at(0)->form->removeTerminator->click();
    ASSERT_EQ(guide().termination()->size(), 0u);
    // Nothing dies any more, so three seconds at 20 a second leave 60. That is below the capacity
    // of 100, which would otherwise end the growth and hide the rate.
    expectAlive(effect.aliveAfter(3.0f), 60);

    modal.choose("Max Life Time");
    form().termination_AddTerminator->click();
    ASSERT_EQ(guide().termination()->size(), 1u);
    // A new maximum life is 2 seconds.
    expectAlive(effect.aliveAfter(3.0f), 40);
    EXPECT_EQ(host->count("commit"), 2);
}

TEST_F(SectionEdits, ARectangleTakesItsSecondSizeAndTheMultiplierShrinksTheParticles)
{
    // The size of a new guide, both sides 30. Only the second component is edited below, so the
    // smaller side must stay at 30 while the other becomes 60.
    EXPECT_EQ(quadSize(), glm::vec2(30.0f, 30.0f));
    size().form().rectangle->click();
    edit(spin(size().form().startGroup, "fixed1"), 60.0);
    EXPECT_EQ(quadSize(), glm::vec2(30.0f, 60.0f));
    // The default multiplier goes from 1 to 0 over the particle's life.
    size().form().changeMultiplier->click();
    const glm::vec2 shrunk = quadSize();
    // The exact size depends on the age of the particle looked at, so the test brackets it:
    // smaller than the full 60, as the multiplier has started to fall, and above 0, as the
    // particle is not at its end yet.
    EXPECT_LT(shrunk.y, 60.0f);
    EXPECT_GT(shrunk.y, 0.0f);
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, TheColourAndTransparencyColourTheQuads)
{
    const double colour[] = {1.0, 0.5, 0.0};
    for (int i = 0; i < 3; ++i) {
        // The three colour boxes are named by component. The character data belongs to a temporary
        // that lives until the end of this statement, which is long enough for the search but not
        // for keeping the pointer.
        edit(spin(form().colorContent, QStringLiteral("fixed%1").arg(i).toLatin1().constData()), colour[i]);
    }
    edit(spin(form().transparencyContent, "fixed0"), 0.25);
    const auto quad = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(quad.has_value());
    // The expected colour goes through the runtime's own packing, with the transparency as its
    // fourth component, so the test does not have to repeat the order or the rounding of the
    // channels.
    EXPECT_EQ(quad->colour, Ps::rgbaFromColor(glm::vec4(1.0f, 0.5f, 0.0f, 0.25f)));
}

TEST_F(SectionEdits, ATextureGridMapsOneCellPerQuad)
{
    const auto whole = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->textureExtent(), glm::vec2(1.0f, 1.0f));
    // One commit for the tick and one for each count make the three checked at the end. The page
    // with the two boxes exists once this call returns, as the refresh has built it.
    form().textureGrid->setChecked(true);
    ASSERT_NE(texMapping().grid(), nullptr);
    edit(texMapping().grid()->form().gridWidth, 4.0);
    edit(texMapping().grid()->form().gridHeight, 2.0);
    const auto cell = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(cell.has_value());
    // Four columns give each cell a quarter of the width and two rows half of the height. Both
    // fractions are exact as floats, and the different counts would show an exchange of columns
    // and rows.
    EXPECT_EQ(cell->textureExtent(), glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, AnEffectWithACustomValueRunsAsBefore)
{
    modal.dialog = [](QDialog& shown) {
        // Plays the user typing a name: the text has to be set while the dialog is open, since the
        // section reads it once the dialog was accepted.
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Heat"));
        return int(QDialog::Accepted);
    };
    auto& values = controllerOf<Ple::Eg::CustomValues, Plm::Eg::CustomValueList>(Sid::CustomValues);
    values.form().add->click();
    ASSERT_EQ(guide().customValues()->size(), 1u);
    // Ten alive is the count of an untouched guide. No section uses the custom value yet, so
    // having it in the written description must not change how the effect runs.
    expectAlive(effect.aliveAfter(3.0f), 10);
}

} // namespace SectionsRunTests

} // namespace
