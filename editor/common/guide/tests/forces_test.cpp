// The forces kind of the movement section: its rows, the add menu and the removes, the rebuild
// only after a change of the list, the air resistance, and the turbulence editor in its row.

#include "motion_fixture.h"
#include "ui_force_row.h"
#include "ui_noise_from_position.h"
#include "ui_value_fixed.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/noise_from_position.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/velocity_start.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_fixed.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/noise_from_position.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"

#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QSignalMapper>
#include <QToolButton>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace GuideTest {

namespace {

using Forces = Plm::Eg::PositionChangeForces;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

// The panel showing the forces kind, with its one directed force.
class ForcesFixture : public MotionFixture {
protected:
    // The switch of kind is itself an edit and can write to the host's log, so the log is emptied
    // here. Tests can then compare it with exactly what their own steps cause.
    ForcesFixture()
        : model(switchMovement<Forces>(Plm::Eg::PositionChange::Forces))
    {
        host->clearLog();
    }
    Ple::Eg::PositionChangeForces& forces() const { return movementOf(*panel).forces(); }
    // at throws for an index past the last row, so a missing row fails the test at once.
    const Ple::Eg::PositionChangeForces::Row& row(size_t i) const { return *forces().rows().at(i); }
    std::vector<QString> titles() const
    {
        std::vector<QString> texts;
        for (size_t i = 0; i < forces().rows().size(); ++i) {
            texts.push_back(row(i).form->groupBox->title());
        }
        return texts;
    }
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
    // Finds the force block through the id the model gives, on every call. Tests use it to change
    // the block directly, without going through the model.
    Plm::BlockFuncForceMove<glm::vec3>& move() const
    {
        return dynamic_cast<Plm::BlockFuncForceMove<glm::vec3>&>(*effect.emitter.findBlock(model.forceMoveId()));
    }
    // Only for a row holding a turbulence force; for a directed one the cast throws std::bad_cast.
    Ple::Eg::NoiseFromPosition& turbulenceRow(size_t i) const
    {
        return dynamic_cast<Ple::Eg::NoiseFromPosition&>(*row(i).controller);
    }

    Forces& model;
};

} // namespace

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
    // The log was not cleared after the first add, so both commits are counted.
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
    // A row is tied to its force by position: row 1 must edit the object at index 1, and row 2 the
    // scale of the noise at index 2.
    EXPECT_EQ(dynamic_cast<Ple::Eg::Point&>(*row(1).controller).model(), &model.forceAt(1));
    EXPECT_EQ(turbulenceRow(2).scale().model(), dynamic_cast<Plm::Eg::NoiseFromPosition&>(model.forceAt(2)).scale());

    // A menu closed without a choice adds nothing.
    host->clearLog();
    // Takes away the earlier answer, so that the click ends with no choice.
    modal.menu = nullptr;
    form().changePositionForces_AddForce->click();
    EXPECT_EQ(model.numForces(), 3u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(ForcesFixture, AChoiceMadeAfterTheSectionWentAddsNothing)
{
    // The panel loses its guide while the menu is still open, and the menu then returns a real
    // choice. The code that runs after the menu must notice that its model has gone before it adds
    // a force.
    modal.menu = [this](QMenu& menu) {
        panel->setGuide(nullptr);
        return GuideTesting::actionNamed(menu, "Turbulence");
    };
    form().changePositionForces_AddForce->click();
    // The guide belongs to the effect, not to the panel, so the model can still be read after the
    // panel let go of it.
    EXPECT_EQ(model.numForces(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(ForcesFixture, ARemoveRebuildsTheRowsWithTheirNewNumbersAndIndices)
{
    // Forces added straight to the model send no commit to the host, so the rows need an explicit
    // refresh and the log stays empty until the click below.
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    ASSERT_TRUE(model.addForce(Forces::DirectedForce));
    panel->refreshFromModel();
    ASSERT_EQ(titles(), (std::vector<QString>{"#0: Directed", "#1: Turbulence", "#2: Directed"}));
    // A QPointer turns null when its widget is deleted, which makes the time of deletion visible.
    QPointer<QWidget> removed = row(0).widget;

    row(0).form->removeForce->click();
    EXPECT_EQ(host->log, Committed);
    ASSERT_EQ(model.numForces(), 2u);
    EXPECT_EQ(titles(), (std::vector<QString>{"#0: Turbulence", "#1: Directed"}));
    for (int i = 0; i < 2; ++i) {
        // The mapper turns a button into the index passed to the remove slot. After the rebuild
        // index 0 must belong to the turbulence row's button and 1 to the directed row's, or a
        // click would remove the wrong force.
        EXPECT_EQ(forces().removeMapper().mapping(i), row(static_cast<size_t>(i)).form->removeForce);
    }
    // The row's widget goes once the event loop runs.
    ASSERT_FALSE(removed.isNull());
    // The clicked button lies inside this widget and its signal was still being handled during the
    // rebuild, so the widget is only hidden at first.
    EXPECT_TRUE(removed->isHidden());
    settle();
    EXPECT_TRUE(removed.isNull());

    // This row began as #2 and is now #1. Had it kept index 2, the click would fall outside a list
    // of two and remove nothing.
    row(1).form->removeForce->click();
    EXPECT_EQ(titles(), std::vector<QString>{"#0: Turbulence"});
    EXPECT_EQ(model.forceKindAt(0), Forces::TurbulenceForce);
}

TEST_F(ForcesFixture, ARemoveIndexOutsideTheListIsIgnored)
{
    // With one force only index 0 is valid: 1 is just past the end, 5 is far past it and -1 is
    // negative.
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
    // The widget pointers serve as identities: equal pointers after a refresh mean the rows were
    // kept and not built again.
    const std::vector<QWidget*> built = rowWidgets();
    auto& directed = dynamic_cast<Ple::Eg::Point&>(*row(0).controller);
    Ple::Eg::Value* switcher = directed.values().singleEditor();
    ASSERT_NE(switcher, nullptr);
    panel->refreshFromModel();
    EXPECT_EQ(rowWidgets(), built);

    // An edit of the directed force's value: one commit, the same rows showing the new value.
    auto& fixed = dynamic_cast<Ple::Eg::ValueFixed&>(*switcher->kindWidget());
    edit(fixed.form().fixed0, 250.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(rowWidgets(), built);
    // The value switcher inside the row is kept too, so an edit does not destroy the spin box it
    // came from.
    EXPECT_EQ(directed.values().singleEditor(), switcher);
    // Reads the number back from the model, to show that the edit got past the widget.
    const auto& value = dynamic_cast<const Plm::Eg::Value::FixedBase&>(
        *dynamic_cast<Plm::Eg::Point&>(model.forceAt(0)).values()->valueAt(0).kindObject());
    EXPECT_EQ(value.value(0), 250.0f);

    // The list changed: new rows.
    ASSERT_TRUE(model.addForce(Forces::DirectedForce));
    panel->refreshFromModel();
    ASSERT_EQ(forces().rows().size(), 3u);
    // Row 0 gets a new widget although its force did not change: the rows are rebuilt, not just
    // extended at the end.
    EXPECT_NE(row(0).widget, built[0]);
}

TEST_F(ForcesFixture, AListThatWasNotValidIsShownAgainOnceItIs)
{
    ASSERT_TRUE(model.addForce(Forces::TurbulenceForce));
    panel->refreshFromModel();
    ASSERT_EQ(forces().rows().size(), 2u);

    // A hand-made change of the force block, and its undoing.
    move().setNumForces(3u);
    // The block was changed without the model, so the guide must be told before the refresh. The
    // block now counts three forces where the model had set up two, which makes the section
    // invalid.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(model.isValid());
    EXPECT_EQ(forces().rows().size(), 0u);
    move().setNumForces(2u);
    guide().onEmitterChanged();
    // The count is two again, as it was when the rows were last built. A rebuild decided by
    // comparing only with that earlier list would see no change and leave the section empty.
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
    // Only a lower limit for the maximum is checked: it must be 100000 or more.
    EXPECT_FALSE(fixed.form().fixed0->maximum() < 1e5);

    // The kind unbound: the editor lets go, the start velocity group keeps its binding.
    Ple::Eg::VelocityStart& start = movementOf(*panel).velocityStart();
    forces().setModel(nullptr);
    EXPECT_EQ(air.model(), nullptr);
    // Unbinding also removes the rows, since their controllers point at forces of the model being
    // let go.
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
    // Checks shared by the four boxes. Smoothness has its own bounds, 0 to 999999, checked above;
    // the animation components may also be negative.
    for (Ple::QDoubleSpinBoxExt* spin : {noiseForm.smoothness, noiseForm.animX, noiseForm.animY, noiseForm.animZ}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        // Without keyboard tracking a half-typed number does not count as a change, and the fixed
        // locale keeps the decimal point the same on every machine.
        EXPECT_FALSE(spin->keyboardTracking());
        EXPECT_EQ(spin->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        if (spin != noiseForm.smoothness) {
            EXPECT_EQ(spin->minimum(), -999999.0);
            EXPECT_EQ(spin->maximum(), 999999.0);
        }
    }
    // Only a finished edit is sent.
    noiseForm.smoothness->setValue(noise.smoothness() + 2.0);
    // setValue alone moves the box and leaves the model as it was; the editor acts on
    // delayedValueChanged, which edit emits after setting the value.
    EXPECT_TRUE(host->log.empty());
    // The model still has its old number, so this is the same target the box already shows.
    edit(noiseForm.smoothness, noise.smoothness() + 2.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noiseForm.smoothness->value(), noise.smoothness());
    // The same value again: nothing.
    host->clearLog();
    // The box and the model agree here, so the signal brings no change and no commit.
    Q_EMIT noiseForm.smoothness->delayedValueChanged(noiseForm.smoothness->value());
    EXPECT_TRUE(host->log.empty());

    // One component changed: the whole vector goes, x and z unchanged.
    ASSERT_TRUE(noise.setAnimation(glm::vec3(1.0f, 2.0f, 3.0f)));
    panel->refreshFromModel();
    // Loading the new vector into the three boxes must not be taken for a user's edit and sent
    // back.
    EXPECT_TRUE(host->log.empty());
    edit(noiseForm.animY, 7.5);
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(noise.animation(), glm::vec3(1.0f, 7.5f, 3.0f));
    host->clearLog();
    // animX still holds 1, the x already in the model, so the resulting vector equals the current
    // one and is not sent.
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
    editor.setModel(nullptr);
    EXPECT_EQ(editor.scale().model(), nullptr);
    EXPECT_TRUE(editor.form().scaleParent->isHidden());
    // The field keeps the 3 it last showed; unbinding does not reset it.
    EXPECT_EQ(editor.form().smoothness->value(), 3.0);
    // Unbound, its fields send nothing.
    edit(editor.form().smoothness, 5.0);
    // Both signal paths, a changed value and a discarded override, have to cope with a null model.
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
    Plm::EmitterGuide& source = fx.source();
    ASSERT_TRUE(source.positionChange()->setType(Plm::Eg::PositionChange::Forces));
    auto& sourceForces = dynamic_cast<Forces&>(*source.positionChange()->kind());
    ASSERT_TRUE(sourceForces.addForce(Forces::TurbulenceForce));
    auto& sourceNoise = dynamic_cast<Plm::Eg::NoiseFromPosition&>(sourceForces.forceAt(1));
    ASSERT_TRUE(sourceNoise.setSmoothness(4.0f));
    ASSERT_TRUE(sourceNoise.setAnimation(glm::vec3(1.0f, 2.0f, 3.0f)));
    // The source is set up before this call, so the reflection takes over both forces, with
    // smoothness 4 and animation (1, 2, 3) as inherited values.
    fx.sync();

    auto& host = fx.host;
    Ple::Eg::PositionChangeForces& forces = movementOf(fx.panel).forces();
    const Ui_EmitterGuide& form = fx.form();
    ASSERT_EQ(forces.rows().size(), 2u);
    // A reflection may override values but not change which forces there are, so the add button
    // and the remove button of each row are disabled.
    EXPECT_FALSE(form.changePositionForces_AddForce->isEnabled());
    for (const auto& row : forces.rows()) {
        EXPECT_FALSE(row->form->removeForce->isEnabled());
    }

    auto& noise = dynamic_cast<Ple::Eg::NoiseFromPosition&>(*forces.rows().at(1)->controller);
    const Ui_EmitterGuide_NoiseFromPosition& noiseForm = noise.form();
    EXPECT_FALSE(noiseForm.smoothnessRefl->isOverridden());
    // Two separate overrides: smoothness goes from 4 to 9, and the z of the animation from 3 to 8.
    edit(noiseForm.smoothness, 9.0);
    edit(noiseForm.animZ, 8.0);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_TRUE(noiseForm.smoothnessRefl->isOverridden());
    // Only z was edited, yet the whole vector has a single override mark.
    EXPECT_TRUE(noiseForm.animationRefl->isOverridden());

    host->clearLog();
    Q_EMIT noiseForm.smoothnessRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    // Dropping the override brings back the source's 4 and leaves the animation's override alone.
    EXPECT_EQ(noiseForm.smoothness->value(), 4.0);
    EXPECT_FALSE(noiseForm.smoothnessRefl->isOverridden());
    EXPECT_TRUE(noiseForm.animationRefl->isOverridden());
    host->clearLog();
    Q_EMIT noiseForm.animationRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    // z returns from the overriding 8 to the source's 3.
    EXPECT_EQ(noiseForm.animZ->value(), 3.0);
    EXPECT_FALSE(noiseForm.animationRefl->isOverridden());
}

} // namespace GuideTest
