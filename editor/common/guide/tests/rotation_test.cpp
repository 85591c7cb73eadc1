// The rotation section and its kind controllers in the panel over real guides: the four kinds,
// the controlled rotation's angle, axis and change, the velocity kinds' axes.

#include "motion_fixture.h"
#include "ui_rotation.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/rotation_change.h"
#include "common/guide/sections/rotation_controlled.h"
#include "common/guide/sections/rotation_velocity_faced.h"
#include "common/guide/sections/rotation_velocity_free.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"
#include "particle_layout_model/guide/values/point.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace GuideTest {

namespace {

using Section = Plm::Eg::Rotation;
using Controlled = Plm::Eg::RotationControlled;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

// Shortcuts from the panel to the rotation section's controller and form, and from the guide to
// the model object of the current kind. The casts are to references, so a test that expects the
// wrong kind ends with std::bad_cast instead of reading a null pointer. Each call looks the object
// up again, which matters after a change of type.
class RotationFixture : public MotionFixture {
protected:
    Ple::Eg::Rotation& section() const { return rotationOf(*panel); }
    const Ui_EmitterGuide_Rotation& rotationForm() const { return section().form(); }
    Controlled& controlled() const { return dynamic_cast<Controlled&>(*rotationModel().controlled()); }
    template <typename Kind>
    Kind& kind() const
    {
        // Fetch this anew after a click that changes the kind: a reference kept from before need
        // not be the object the section holds now.
        return dynamic_cast<Kind&>(*rotationModel().controlled());
    }
};

} // namespace

TEST_F(RotationFixture, TheFormSitsInTheSectionWithItsFourKinds)
{
    const Ui_EmitterGuide_Rotation& f = rotationForm();
    EXPECT_EQ(form().rotationContent->objectName(), "rotationContent");
    EXPECT_EQ(f.radioParent->parentWidget(), form().rotationContent);
    // Pairs each radio with the text the user reads. The loop also demands a tooltip on each,
    // without fixing its wording.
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
    // Compares addresses: the editor must work on the model's own angle value, not on another one
    // with equal contents.
    EXPECT_EQ(section().controlled().startAngle().model(), controlled().angleValue());
    EXPECT_EQ(section().controlled().startAngle().container(), f.facedStartAngle);
}

TEST_F(RotationFixture, FreeOnAFacedSectionChangesOnlyTheModeWithOneCommit)
{
    // A click on a radio that is already checked still emits clicked(), so the handler runs and
    // has to see for itself that nothing would change.
    rotationForm().faced->click();
    EXPECT_TRUE(host->log.empty());

    rotationForm().free->click();
    // The whole log is compared, so a missing commit and a second one both fail.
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
    // Drops the commit of the velocity click. What follows is then the log of "Free" alone, which
    // changes both the section's type and the controlled mode and still may commit only once.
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
    // Taking the movement away leaves the section without a velocity source, which both velocity
    // kinds need. The faced and free kinds do not, so "Faced" stays available.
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
    // The kind is looked up after the click, so this checks that the controller holds the object
    // the section has now. The cast inside also fails if the section has another type.
    EXPECT_EQ(section().velocityFaced().model(), &kind<Plm::Eg::RotationVelocityFaced>());
    EXPECT_FALSE(rotationForm().velocityFacedGroup->isHidden());
    EXPECT_TRUE(rotationForm().controlledParent->isHidden());
    // The controller of the kind just left must hold no model, or it would keep pointing at an
    // object the section may have dropped.
    EXPECT_EQ(section().controlled().model(), nullptr);

    rotationForm().velocityFree->click();
    EXPECT_EQ(section().velocityFree().model(), &kind<Plm::Eg::RotationVelocityFree>());
    EXPECT_EQ(section().velocityFaced().model(), nullptr);
    EXPECT_FALSE(rotationForm().velocityFreeGroup->isHidden());

    // Second visit to this kind: the binding has to be made again, because the controller was
    // released when the section went over to the free velocity kind.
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
    // Changes the block directly and not through the section, to a first axis with which the
    // section no longer counts as valid.
    axes->setFirstAxis(glm::vec3(0.0f, 0.0f, 0.999f));
    // The guide takes in the changed block first and the panel is refreshed after it. In the other
    // order the panel would show the state from before the change.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(rotationModel().isValid());
    EXPECT_FALSE(form().rotation->isEnabled());

    host->clearLog();
    for (QRadioButton* radio : {rotationForm().faced, rotationForm().free}) {
        // The section is disabled, and click() does nothing on a disabled button. So the radio is
        // checked by hand and its clicked() signal, which setChecked() does not send, is emitted
        // separately.
        radio->setChecked(true);
        EXPECT_NO_THROW(Q_EMIT radio->clicked());
        EXPECT_TRUE(host->log.empty());
        EXPECT_EQ(rotationModel().mode(), Section::VelocityFacedType);
        // The line that checked the radio took the mark off "By velocity faced", so the handler
        // must put it back to match the model, which refused the change.
        EXPECT_TRUE(rotationForm().velocityFaced->isChecked());
    }
}

// In a reflected panel the choice of kind belongs to the source, so the groups of radios are
// disabled through their parent widgets. The section itself must stay enabled, because a disabled
// parent would also disable the starting angle, which remains editable.
TEST(RotationReflected, TheKindRadiosAreDisabledWhileTheSectionStaysEnabled)
{
    ReflectedPanel fx;
    const Ui_EmitterGuide_Rotation& f = rotationOf(fx.panel).form();
    EXPECT_FALSE(f.radioParent->isEnabled());
    EXPECT_FALSE(f.changeAngle_RadioParent->isEnabled());
    EXPECT_FALSE(f.axisRadioParent->isEnabled());
    EXPECT_TRUE(fx.form().rotation->isEnabled());
    EXPECT_TRUE(f.facedStartAngle->isEnabled());
}

TEST_F(RotationFixture, TheCustomAxisIsShownAndBoundOnlyWhileChosen)
{
    // The axis belongs to the free mode only. A newly freed rotation starts with the random axis,
    // so the custom editor has nothing to edit yet.
    rotationForm().free->click();
    ASSERT_EQ(controlled().axisType(), Controlled::RandomAxis);
    Ple::Eg::Point& axis = section().controlled().customAxis();
    EXPECT_TRUE(rotationForm().axisRandom->isChecked());
    EXPECT_TRUE(rotationForm().axisCustomGroup->isHidden());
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
    // Choosing the custom axis again must bind the part that the model returns now, whatever the
    // editor held the first time.
    rotationForm().axisCustom->click();
    EXPECT_EQ(axis.model(), controlled().axisPart());

    // Faced drops the axis: the editor lets go of it.
    rotationForm().faced->click();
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
    // The cast doubles as a check: it throws unless the click has put a steady change into the
    // model.
    auto& steady = dynamic_cast<Plm::Eg::RotationChangeSteady&>(*controlled().changePart());
    EXPECT_FALSE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_TRUE(f.changeAngle_GraphGroup->isHidden());
    EXPECT_EQ(change.speed().model(), steady.value());

    f.changeAngle_Graph->click();
    auto& graph = dynamic_cast<Plm::Eg::RotationChangeGraph&>(*controlled().changePart());
    EXPECT_TRUE(f.changeAngle_SteadyGroup->isHidden());
    EXPECT_FALSE(f.changeAngle_GraphGroup->isHidden());
    EXPECT_EQ(change.value().model(), graph.value());
    // The steady editor lets go when the graph takes over, so at most one of the two editors is
    // bound at a time.
    EXPECT_EQ(change.speed().model(), nullptr);
    EXPECT_TRUE(f.changeAngle_Graph->isChecked());

    // A click on the type already chosen must leave the log empty. The log is not cleared again
    // before "None", so the commit found there is that click's own.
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
    // X is the starting axis. The model stores the choice as a number, 0 for X and 1 for Y, as the
    // checks below show.
    EXPECT_TRUE(rotationForm().velocityAxisX->isChecked());
    host->clearLog();
    rotationForm().velocityAxisY->click();
    EXPECT_EQ(host->log, Committed);
    EXPECT_EQ(faced.velocityAxis(), 1);
    // Cleared once for two clicks: the repeated Y adds nothing, so the commit checked at the end
    // comes from the return to X.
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
    // The order matters, because the model's number for a pair is used as the index in the list: 3
    // selects "Y + Z" and 4 selects "Z + X". Each item's data must equal its index too.
    const std::vector<QString> texts{"X + Y", "X + Z", "Y + X", "Y + Z", "Z + X", "Z + Y"};
    ASSERT_EQ(axes->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(axes->itemText(i), texts[static_cast<size_t>(i)]);
        EXPECT_EQ(axes->itemData(i).toInt(), i);
    }
    EXPECT_EQ(axes->currentIndex(), free.axes());

    // The model changed: the refresh selects the pair and writes nothing.
    host->clearLog();
    // Written straight into the model, so only the refresh can move the combo box to "Y + Z".
    ASSERT_TRUE(free.setAxes(3));
    panel->refreshFromModel();
    EXPECT_EQ(axes->currentIndex(), 3);
    EXPECT_TRUE(host->log.empty());

    // An index set from code sends the same change signal as a user's choice, and here it must be
    // written. The refresh above also moved the index, so it has to keep that change from reaching
    // the model as an edit.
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
        // Without keyboard tracking a half-typed number such as "-0." is not reported as a value
        // of its own.
        EXPECT_FALSE(spin->keyboardTracking());
        // A fixed locale keeps the decimal point the same whatever the system's language is.
        EXPECT_EQ(spin->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Quarters and halves are exact in binary, so the float in the model and the double in the
    // spin box can be compared with ==.
    ASSERT_TRUE(free.setSoftAxis(glm::vec3(0.25f, 0.5f, 0.75f)));
    panel->refreshFromModel();
    EXPECT_EQ(f.velocityFree_Z->value(), 0.75);

    host->clearLog();
    edit(f.velocityFree_Y, -0.5);
    EXPECT_EQ(host->log, Committed);
    // Editing Y writes the full vector: X and Z must come through as 0.25 and 0.75 and not be
    // reset.
    EXPECT_EQ(free.softAxis(), glm::vec3(0.25f, -0.5f, 0.75f));
    host->clearLog();
    // Sends the signal with the value already shown. The handler must compare with the model and
    // commit nothing.
    Q_EMIT f.velocityFree_X->delayedValueChanged(f.velocityFree_X->value());
    EXPECT_TRUE(host->log.empty());
}

TEST(RotationReflected, TheSoftAxisDiscardRestoresTheSourceVector)
{
    ReflectedPanel fx;
    Plm::Eg::Rotation& sourceRotation = *fx.source().rotation();
    // The type and the vector are set on the source, and sync() carries them over to the
    // reflection that the panel shows.
    ASSERT_TRUE(sourceRotation.setType(Section::VelocityFreeType));
    auto& sourceFree = dynamic_cast<Plm::Eg::RotationVelocityFree&>(*sourceRotation.controlled());
    ASSERT_TRUE(sourceFree.setSoftAxis(glm::vec3(0.0f, 0.5f, 0.5f)));
    fx.sync();

    auto& host = fx.host;
    const Ui_EmitterGuide_Rotation& f = rotationOf(fx.panel).form();
    // The pair of axes cannot be changed in a reflection, while the soft axis can be overridden,
    // as the edit below does.
    EXPECT_FALSE(f.velocityFree_Axes->isEnabled());
    EXPECT_FALSE(f.velocityFreeRefl->isOverridden());

    edit(f.velocityFree_X, 1.0);
    EXPECT_EQ(host->log, Committed);
    EXPECT_TRUE(f.velocityFreeRefl->isOverridden());
    host->clearLog();
    // Emits the frame's signal directly, which stands for a click on its discard button.
    Q_EMIT f.velocityFreeRefl->discarded();
    EXPECT_EQ(host->log, Committed);
    EXPECT_FALSE(f.velocityFreeRefl->isOverridden());
    // The edit had overridden the vector with (1, 0.5, 0.5). Discarding returns it to the source's
    // (0, 0.5, 0.5), and the spin boxes must show this without a separate refresh.
    EXPECT_EQ(f.velocityFree_X->value(), 0.0);
    EXPECT_EQ(f.velocityFree_Y->value(), 0.5);
    EXPECT_EQ(f.velocityFree_Z->value(), 0.5);
}

} // namespace GuideTest
