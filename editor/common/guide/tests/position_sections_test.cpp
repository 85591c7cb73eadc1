// The starting position, movement and start velocity controllers in the panel over real guides:
// what they bind, what a click commits, what a refresh writes back without committing.

#include "motion_fixture.h"
#include "ui_value_point_from_path.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/point.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/position_change_steady.h"
#include "common/guide/sections/position_path.h"
#include "common/guide/sections/velocity_start.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <string>
#include <vector>

namespace GuideTest {

namespace {

using Movement = Plm::Eg::PositionChange;
using Log = std::vector<std::string>;
using GuideTesting::Committed;

} // namespace

TEST_F(MotionFixture, TheMotionSectionsHaveTheirControllersInThePanel)
{
    for (auto id :
         {Ple::Eg::SectionId::PositionStart, Ple::Eg::SectionId::PositionChange, Ple::Eg::SectionId::Rotation}) {
        ASSERT_NE(panel->section(id), nullptr);
        EXPECT_TRUE(panel->group(id)->isEnabled());
    }
    // A new guide moves steadily.
    EXPECT_TRUE(form().changePosition_Steady->isChecked());
    // isHidden() tells whether the widget itself was hidden, so the check holds even when the
    // panel's window is never shown; isVisible() would be false for every child in that case.
    EXPECT_FALSE(form().changePosition_VelocityGroup->isHidden());

    // Without a guide the groups are disabled, and the controllers must also drop their models. A
    // controller that kept one would go on pointing into a guide the panel no longer shows.
    panel->setGuide(nullptr);
    for (auto id :
         {Ple::Eg::SectionId::PositionStart, Ple::Eg::SectionId::PositionChange, Ple::Eg::SectionId::Rotation}) {
        EXPECT_FALSE(panel->group(id)->isEnabled());
    }
    EXPECT_EQ(positionStartOf(*panel).point().model(), nullptr);
    EXPECT_EQ(movementOf(*panel).velocityStart().model(), nullptr);
}

TEST_F(MotionFixture, TheStartPositionsFlagCommitsOnlyOnAChangeAndIsWrittenBackWithoutOne)
{
    Plm::Eg::PositionStart& section = *guide().positionStart();
    QCheckBox* box = form().startPosition_ApplyEmitterRotation;
    EXPECT_EQ(box->text(), "Apply emitter's rotation");
    // The starting value is read from the model, so the test holds whichever default a new guide
    // has.
    const bool before = section.applyEmitterRotation();
    EXPECT_EQ(box->isChecked(), before);

    box->click();
    EXPECT_EQ(section.applyEmitterRotation(), !before);
    // The whole log is compared, so a second commit or any other call to the host fails here too.
    EXPECT_EQ(host->log, Committed);

    // The model changed elsewhere: the refresh ticks the box and calls nothing back.
    host->clearLog();
    ASSERT_TRUE(section.setApplyEmitterRotation(before));
    // Setting a check box from code emits toggled just as a user's tick does. The refresh has to
    // keep that signal from coming back as an edit, which the empty log below shows.
    panel->refreshFromModel();
    EXPECT_EQ(box->isChecked(), before);
    EXPECT_TRUE(host->log.empty());

    // A section whose block went takes no change: the tick commits nothing.
    effect.emitter.removeBlock(section.positionBlockId());
    // The order matters: the block leaves the emitter, the guide is told so that the section can
    // notice, and only then does the panel read the section's state.
    guide().onEmitterChanged();
    panel->refreshFromModel();
    EXPECT_FALSE(form().startPosition->isEnabled());
    // click() does nothing on a disabled button, so toggle() is used here: it flips the box and
    // emits toggled even while the group is disabled, which lets the signal reach the controller.
    box->toggle();
    EXPECT_EQ(section.applyEmitterRotation(), before);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MotionFixture, TheStartPointIsBoundOnceAndRefreshedAfterwards)
{
    Ple::Eg::Point& point = positionStartOf(*panel).point();
    EXPECT_EQ(point.model(), guide().positionStart()->point());
    EXPECT_EQ(point.values().model(), &startPosition());
    Ple::Eg::Value* editor = point.values().singleEditor();
    ASSERT_NE(editor, nullptr);
    // The editor's address is kept across two refreshes. A refresh that built the editor anew for
    // an unchanged model would be caught by the comparison below.
    panel->refreshFromModel();
    panel->refreshFromModel();
    EXPECT_EQ(point.values().singleEditor(), editor);
    EXPECT_EQ(point.values().container(), form().startPosition_ValueGroup);
}

TEST_F(MotionFixture, CollapsingAMotionSectionStoresTheFlagWithoutAnEdit)
{
    // The signals are emitted by hand in place of a user folding the groups, so the test covers
    // how the controllers react to them: the flag reaches the model, yet nothing is logged as an
    // edit.
    Q_EMIT form().startPosition->collapsed(true);
    Q_EMIT form().changePosition->collapsed(true);
    Q_EMIT form().rotation->collapsed(true);
    EXPECT_TRUE(guide().positionStart()->collapsed());
    EXPECT_TRUE(movementModel().collapsed());
    EXPECT_TRUE(rotationModel().collapsed());
    EXPECT_TRUE(host->log.empty());
    // The refresh folds the groups as the model says.
    panel->refreshFromModel();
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
    // The source guide's value is read before any override exists; it is what the reflected
    // section must fall back to once the override is discarded.
    const bool source = fx.source().positionStart()->applyEmitterRotation();
    EXPECT_FALSE(frame->isOverridden());

    // The click flips the inherited value, so the section now differs from its source and has to
    // hold an override of its own.
    box->click();
    EXPECT_EQ(fx.host->log, Committed);
    EXPECT_TRUE(section.isApplyEmitterRotationOverridden());
    EXPECT_TRUE(frame->isOverridden());

    fx.host->clearLog();
    Q_EMIT frame->discarded();
    EXPECT_EQ(fx.host->log, Committed);
    // The test calls no refreshFromModel() after the discard, so handling the signal must itself
    // bring the frame and the box in line with the source.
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
    // One step of the walk through the kinds: the radio to click, the kind the model must then
    // hold and which of the three groups must show. The radio is a pointer to member, so the table
    // names a field of the form and is applied to this fixture's form later. The name serves both
    // as the expected label and as the trace text.
    struct Case {
        const char* name;
        QRadioButton* Ui_EmitterGuide::*radio;
        int32_t kind;
        bool path;
        bool velocity;
        bool forces;
    };
    // Each row must differ from the kind before it, or its click would commit nothing and the row
    // would fail. The guide starts as Steady, so the first None is already a change. The None at
    // the end follows Forces and shows that the velocity and forces groups are hidden again, not
    // just left hidden.
    const Case cases[] = {
        {"None", &Ui_EmitterGuide::changePosition_None, Movement::None, false, false, false},
        {"Move along path", &Ui_EmitterGuide::changePosition_Path, Movement::Path, true, false, false},
        {"Steady motion", &Ui_EmitterGuide::changePosition_Steady, Movement::Steady, false, true, false},
        {"Motion with forces", &Ui_EmitterGuide::changePosition_Forces, Movement::Forces, false, true, true},
        {"None", &Ui_EmitterGuide::changePosition_None, Movement::None, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Member access binds tighter than the .* operator, so c.radio is read first and then
        // applied to the form.
        QRadioButton* radio = form().*c.radio;
        EXPECT_EQ(radio->text(), c.name);
        host->clearLog();
        radio->click();
        EXPECT_EQ(movementModel().mode(), c.kind);
        EXPECT_EQ(host->log, Committed);
        EXPECT_TRUE(radio->isChecked());
        EXPECT_EQ(!form().changePosition_PathGroup->isHidden(), c.path);
        EXPECT_EQ(!form().changePosition_VelocityGroup->isHidden(), c.velocity);
        EXPECT_EQ(!form().changePosition_ForcesGroup->isHidden(), c.forces);

        // The current kind once more: nothing.
        host->clearLog();
        // Qt emits clicked even for a radio that is already checked, so the controller has to
        // compare the kind with the model's and cannot commit on the signal alone.
        radio->click();
        EXPECT_TRUE(host->log.empty());
        EXPECT_TRUE(radio->isChecked());
    }
}

TEST_F(MotionFixture, AfterAKindSwitchOnlyTheNewKindsControllerIsBound)
{
    Ple::Eg::PositionChange& movement = movementOf(*panel);
    // A dynamic_cast to a reference throws when the kind is another one, so a wrong kind ends the
    // test here and no member is read through a wrong type.
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    EXPECT_EQ(movement.steady().model(), &steady);
    EXPECT_EQ(movement.velocityStart().model(), steady.velocityStart());

    // After each switch the kind is fetched from the model again, and the reference to the
    // previous kind is not used any more, as that object may be gone.
    form().changePosition_Forces->click();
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
    // Unbinding the forces controller has to reach what it holds: its rows are dropped and the air
    // resistance editor loses its model, so nothing below it still refers to the old kind.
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
    // The controller forgets its editor at once, but a widget removed with deleteLater() stays a
    // child of its parent until the event loop handles it. The children are therefore looked for
    // only after settle().
    settle();
    EXPECT_TRUE(form().changePosition_PathGroupParent->findChildren<QWidget*>().isEmpty());
}

TEST_F(MotionFixture, AMovementSectionThatIsNotValidIsDisabled)
{
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    auto* move = dynamic_cast<Plm::BlockFuncMove*>(effect.emitter.findBlock(steady.moveBlockId()));
    ASSERT_NE(move, nullptr);
    // The section is made invalid through the emitter, not through the guide: the move block gets
    // another type, its connectors are rebuilt to match, and onEmitterChanged() lets the guide see
    // the result.
    move->typeProp().setOverride(Plm::EnumConnectorType::Vec2);
    move->updateConnectors();
    guide().onEmitterChanged();
    panel->refreshFromModel();
    // This is the precondition of the rest. If the type change left the section valid, the checks
    // below would say nothing about an invalid one.
    ASSERT_FALSE(movementModel().isValid());
    EXPECT_FALSE(form().changePosition->isEnabled());
    // A kind the section does not take: the radio goes back to the model's kind.
    form().changePosition_Forces->setChecked(true);
    // The group is disabled, so click() would do nothing. setChecked() moves the mark without
    // emitting clicked, and the signal is then sent by hand to run the controller's handler.
    Q_EMIT form().changePosition_Forces->clicked();
    EXPECT_TRUE(host->log.empty());
    // Checking Forces took the mark off Steady, as the radios exclude each other, so a checked
    // Steady means the controller put it back.
    EXPECT_TRUE(form().changePosition_Steady->isChecked());
}

TEST(MovementReflected, TheKindRadiosAreDisabledWhileTheGroupsFollowTheKind)
{
    ReflectedPanel fx;
    EXPECT_TRUE(fx.panel.isEmitterReflected());
    // Just the parent of the radios is disabled, not the whole section: the kind comes from the
    // source, while the fields within the kind can still be overridden.
    EXPECT_FALSE(fx.form().changePosition_RadioParent->isEnabled());
    EXPECT_TRUE(fx.form().changePosition->isEnabled());
    EXPECT_FALSE(fx.form().changePosition_VelocityGroup->isHidden());
    EXPECT_TRUE(fx.form().changePosition_ForcesGroup->isHidden());
}

TEST_F(MotionFixture, ThePathKindsEditorIsMadeOnceReboundForAnotherPathAndDeletedWhenUnbound)
{
    auto& path = switchMovement<Plm::Eg::PositionChangePath>(Movement::Path);
    Ple::Eg::PositionPath& controller = movementOf(*panel).path();
    // A QPointer turns null when its widget is destroyed. That lets the end of the test tell a
    // deleted editor from one that was merely hidden or taken out of its parent.
    QPointer<QWidget> shown = form().changePosition_PathGroupParent->findChild<QWidget*>("pathRefl");
    Ple::Eg::ValuePointFromPath* widget = controller.valueWidget();
    ASSERT_NE(widget, nullptr);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(widget->distribution().model(), path.pathValue()->parameter());

    // The path kind of another guide: the same editor, re-bound; its button selects that path.
    GuideTesting::GuidedEffect other;
    // The second guide has no panel, so its kind is set on the model directly. The controller is
    // then handed that model while the panel still shows the fixture's guide.
    ASSERT_TRUE(other.guide->positionChange()->setType(Movement::Path));
    auto& otherPath = dynamic_cast<Plm::Eg::PositionChangePath&>(*other.guide->positionChange()->kind());
    controller.setModel(&otherPath);
    EXPECT_EQ(controller.valueWidget(), widget);
    EXPECT_EQ(widget->distribution().model(), otherPath.pathValue()->parameter());
    // The block is entered in the host's editable set before the click. The selection checked
    // afterwards must hold the second path's block, which shows that the button follows the
    // current model and not the one it was made for.
    host->editable.insert(otherPath.pathValue()->pathBlockId());
    widget->form().buttonEditPath->click();
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{otherPath.pathValue()->pathBlockId()});

    // Unbound: the editor goes and its parent is emptied.
    controller.setModel(nullptr);
    EXPECT_EQ(controller.valueWidget(), nullptr);
    settle();
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(form().changePosition_PathGroupParent->findChildren<QWidget*>().isEmpty());
    // Qt refuses to set a layout on a widget that already has one, so the old layout has to go as
    // well before an editor can be laid out here again.
    EXPECT_EQ(form().changePosition_PathGroupParent->layout(), nullptr);

    // Bound again: a new editor.
    controller.setModel(&path);
    // The unbinding removed the editor but left the path model alone, so the same path can be
    // bound again. It also means the controller no longer refers to the second guide when that one
    // is destroyed at the end of the test.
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
    // Switching the kind is an edit as well, so the log is emptied to leave only what the click
    // below causes.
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
    form().startVelocity_AddEmitter->click();
    EXPECT_EQ(start.addVel(), !addVel);
    EXPECT_EQ(host->log, Committed);
    // The log is emptied between the two clicks so that each flag has to produce its own commit.
    host->clearLog();
    form().startVelocity_ApplyEmitterRotation->click();
    EXPECT_EQ(start.applyRot(), !applyRot);
    EXPECT_EQ(host->log, Committed);

    host->clearLog();
    // Both flags go back to their first values in the model while the boxes still show the flipped
    // ones, so the refresh has something to write into each box.
    ASSERT_TRUE(start.setAddVel(addVel));
    ASSERT_TRUE(start.setApplyRot(applyRot));
    panel->refreshFromModel();
    EXPECT_EQ(form().startVelocity_AddEmitter->isChecked(), addVel);
    EXPECT_EQ(form().startVelocity_ApplyEmitterRotation->isChecked(), applyRot);
    EXPECT_TRUE(host->log.empty());

    // The velocity's block went: the group is disabled and a tick commits nothing.
    effect.emitter.removeBlock(start.velocityBlockId());
    guide().onEmitterChanged();
    panel->refreshFromModel();
    ASSERT_FALSE(start.isValid());
    EXPECT_FALSE(form().changePosition_VelocityGroup->isEnabled());
    // As the group is disabled, toggle() is needed to get the signal out at all; the controller
    // then has to turn the change down because the start velocity is not valid.
    form().startVelocity_AddEmitter->toggle();
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MotionFixture, TheStartVelocityGroupIsSharedByTheSteadyAndForcesKinds)
{
    Ple::Eg::VelocityStart& group = movementOf(*panel).velocityStart();
    Ple::Eg::MultiValue& values = group.point().values();
    EXPECT_EQ(values.container(), form().startVelocity_ValueGroup);
    Ple::Eg::Value* editor = values.singleEditor();
    panel->refreshFromModel();
    EXPECT_EQ(values.singleEditor(), editor);

    auto& forces = switchMovement<Plm::Eg::PositionChangeForces>(Movement::Forces);
    EXPECT_EQ(group.model(), forces.velocityStart());
    EXPECT_EQ(values.model(), forces.velocityStart()->point()->values());
    // Back from Forces to Steady, the group must be bound to the start velocity the kind has now.
    // It is fetched after the switch, so a binding left over from the start of the test would not
    // match.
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
    // This flag has no override, so its discard changes no value but still commits. Were the two
    // frames wired to the same flag, the override of the other one would be lost here.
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
    // Only the controller is unbound; the model still holds its override. The frames therefore
    // have to be cleared by the null binding itself, since no discard has taken place.
    movementOf(fx.panel).velocityStart().setModel(nullptr);
    EXPECT_FALSE(form.changePosition_VelocityGroup->isEnabled());
    EXPECT_FALSE(form.startVelocity_AddEmitterRefl->isOverridden());
    EXPECT_FALSE(form.startVelocity_ApplyEmitterRotationRefl->isOverridden());
}

} // namespace GuideTest

namespace GuideTest {

namespace {

// A start velocity stored in the second form, whose velocity type 2 held a sphere; the model
// reads the sphere into a point value.
std::unique_ptr<Plm::Eg::VelocityStart> storedSphereVelocity(Plm::EmitterGuide& guide)
{
    const auto sphere = Plm::Eg::Sphere::create(guide, 4, 40.0f, 1.0f, 2.0f, Plot());
    // The bytes are written by hand in the order the loader reads them, so the fields must not be
    // moved: the validity, the type, the id, the sphere's body, then the two flags.
    const auto bytes = SlTest::bytesOf([&](Sl::Saver& saver) {
        // The 2 given to the group selects the second stored form. The groups close in their
        // destructors, so this one stays open until the lambda ends and encloses everything
        // written below.
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 2);
        Sl::saveUuid(nullptr, saver, boost::uuids::uuid{});
        sphere->saveBody(saver);
        for (const bool flag : {false, false}) {
            // Each flag is a group with a source value and a nested override group. Both are
            // scoped to one pass of the loop, and the inner one, declared last, closes first, so
            // the nesting comes out right.
            Sl::SaverGroup flagGroup(saver, 0);
            saver.writeBool("source", flag);
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, false);
        }
    });
    // The loader exists only within the callback, so the object is built there and handed out
    // through this pointer; the caller then owns it.
    std::unique_ptr<Plm::Eg::VelocityStart> loaded;
    SlTest::readAll(bytes,
                    [&](Sl::Loader& loader) { loaded = std::make_unique<Plm::Eg::VelocityStart>(guide, loader); });
    return loaded;
}

} // namespace

TEST_F(MotionFixture, AStoredShapeVelocityLeavesThePointEditorUnbound)
{
    const std::unique_ptr<Plm::Eg::VelocityStart> stored = storedSphereVelocity(guide());
    ASSERT_EQ(stored->type(), 2);
    // The loaded model does have a point, so an unbound editor further down follows from the
    // stored type and not from a missing point.
    ASSERT_NE(stored->point(), nullptr);
    Ple::Eg::VelocityStart& group = movementOf(*panel).velocityStart();
    // The point is bound before the switch, so the null after it is the work of setModel() and not
    // the state the group started in.
    ASSERT_NE(group.point().model(), nullptr);

    group.setModel(stored.get());
    EXPECT_EQ(group.point().model(), nullptr);
    EXPECT_TRUE(group.point().values().container()->isHidden());
    // A plain refresh must not bring the point back either, although the model's point() is not
    // null.
    group.updateFromModel();
    EXPECT_EQ(group.point().model(), nullptr);

    // Back to a start velocity of today's form: the point is bound again.
    auto& steady = dynamic_cast<Plm::Eg::PositionChangeSteady&>(*movementModel().kind());
    // This also releases the stored velocity, which the test owns and destroys when it ends, while
    // the group belongs to the fixture's panel and outlives it.
    group.setModel(steady.velocityStart());
    EXPECT_EQ(group.point().model(), steady.velocityStart()->point());
}

} // namespace GuideTest
