// The value editors of kinds that generate blocks edited elsewhere (curves, area, paths): their
// edit buttons, the "editing" mark, the reflected frames; the nested editors of the curve shift,
// the path distribution and the sphere and circle radius; the custom value and position labels.

#include "guide_fixture.h"
#include "ui_value.h"
#include "ui_value_area.h"
#include "ui_value_circle.h"
#include "ui_value_custom_value.h"
#include "ui_value_emitter_position.h"
#include "ui_value_graphs.h"
#include "ui_value_particle_position.h"
#include "ui_value_point_between_paths.h"
#include "ui_value_point_from_path.h"
#include "ui_value_random.h"
#include "ui_value_sphere.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_area.h"
#include "common/guide/values/value_custom_value.h"
#include "common/guide/values/value_graphs.h"
#include "common/guide/values/value_point_between_paths.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/guide/values/value_positions.h"
#include "common/guide/values/value_radius.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value_defaults.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace GuideTest {

namespace {

using Plm::Eg::Value;
using Plm::Eg::ValueKind;

// Works on the kind editors one at a time, without the kind switcher around them: kindOf() puts a
// model value into the wanted kind, make() builds the editor directly on the resulting kind
// object, and edited() plays the part of the properties panel. Because no switcher stands in
// between, a test that changes the kind of a value has to hand the new kind object to the editor
// itself.
class BlockWidgets : public GuideFixture {
protected:
    // The cast is to a reference, so a kind object of another type throws std::bad_cast here
    // instead of giving a null that fails later. The reference is to the object of the present
    // kind; fetch it again after the kind changes.
    template <typename T>
    T& kindOf(Value& value, ValueKind kind)
    {
        // Asking for the kind the value already has skips setKind(), so its result is checked just
        // for a real change. EXPECT is used because the ASSERT macros return without a value and
        // do not compile in a function that returns one.
        if (value.kind() != kind) {
            EXPECT_TRUE(value.setKind(kind));
        }
        return dynamic_cast<T&>(*value.kindObject());
    }
    // The caller owns the editor, while its container comes from the fixture. W cannot be deduced
    // and is named at the call; the object may be passed as any type derived from ValuesBase.
    template <typename W>
    std::unique_ptr<W> make(Value::ValuesBase& object)
    {
        return std::make_unique<W>(panel.get(), addContainer(), &object);
    }
    // A dynamic property that was never set reads as an invalid QVariant, which toBool() turns
    // into false, so an editor that has not yet marked its button counts as not editing.
    bool editing(const QWidget* button) const { return button->property("editing").toBool(); }
    // The properties panel reports the block, then the panel refreshes the editor.
    void edited(const boost::optional<boost::uuids::uuid>& id, Ple::Eg::ValueBase& widget)
    {
        // The panel has to know the id before the editor refreshes, otherwise the refresh would
        // still mark by the previous id. boost::none means that no block is being edited.
        panel->onBlockIsBeingEdited(id);
        widget.updateFromModel();
    }
};

// Fills a square with one value: square(4, 255) passes 16 bytes of 255. The product is taken in
// uint32_t, so the side has to stay below 65536.
Plm::Area square(uint32_t side, uint8_t value)
{
    const std::vector<uint8_t> pixels(side * side, value);
    return Plm::Area(0, 0, side, side, pixels.data());
}

} // namespace

// Goes through the button's two independent duties: a click selects the block through the host,
// and the "editing" mark follows the id that the panel was last told.
TEST_F(BlockWidgets, TheAreaButtonSelectsTheAreaBlockOnlyWhenTheSchemeHoldsItAndIsMarkedWhileEdited)
{
    auto& area = kindOf<Plm::Eg::Area>(colour().valueAt(0), ValueKind::Area);
    auto widget = make<Ple::Eg::ValueArea>(area);
    const Ui_EmitterGuide_ValueArea& form = widget->form();
    EXPECT_EQ(form.editButton->text(), "Painted Area");

    // The area's id is not yet in host->editable, so this click must not even clear the present
    // selection: the log stays empty.
    form.editButton->click();
    EXPECT_TRUE(host->log.empty());
    host->editable.insert(area.areaBlockId());
    // Two clicks log the four steps twice, eight entries, yet the selection ends with a single id,
    // because each round clears before it adds.
    form.editButton->click();
    form.editButton->click();
    EXPECT_EQ(host->log,
              (std::vector<std::string>{"clear", "add", "apply", "update", "clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{area.areaBlockId()});
    // Selecting a block changes nothing in the model, so it must not leave a history step.
    EXPECT_EQ(host->count("commit"), 0);

    edited(area.areaBlockId(), *widget);
    EXPECT_TRUE(editing(form.editButton));
    // A random id stands for some other block. The mark has to compare ids; checking merely that
    // something is being edited would leave the button marked here.
    edited(Plm::randomUuid(), *widget);
    EXPECT_FALSE(editing(form.editButton));
}

// The distribution is a MultiValue editor living inside the point's own group box. The test checks
// what it is bound to, the limits it passes down to its spin boxes, and that it outlives a change
// of model.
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
    // Stops the test on a missing spin box, since the lines below dereference it. The name also
    // shows that the random editor was built, as a fixed one would have "fixed0".
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(min->minimum(), 0.0);
    EXPECT_EQ(min->maximum(), 1.0);
    EXPECT_EQ(min->decimals(), 3);
    EXPECT_TRUE(min->showProgress());

    // The id has to be known to the host before the click; an unknown block is not selected, as
    // the area test shows.
    host->editable.insert(point.pathBlockId());
    form.buttonEditPath->click();
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{point.pathBlockId()});
    edited(point.pathBlockId(), *widget);
    EXPECT_TRUE(editing(form.buttonEditPath));

    // Another point: the same distribution editor, bound to its distribution.
    auto& other = kindOf<Plm::Eg::PointFromPath>(startPosition().valueAt(0), ValueKind::PointFromPath);
    // The second point sits on another value, so the first one stays intact and the two parameters
    // can be told apart by address.
    widget->setModel(&other);
    EXPECT_EQ(&widget->distribution(), &distribution);
    EXPECT_EQ(distribution.model(), other.parameter());
    // The panel still holds the path of the first point as the edited block. Rebinding alone must
    // compare it with the new point's path and drop the mark, without a further report from the
    // panel.
    EXPECT_FALSE(editing(form.buttonEditPath));
}

// Two buttons share one editor, so the risk is mixing up the ids: the test selects the second path
// and then marks the first.
TEST_F(BlockWidgets, APointBetweenPathsSelectsAndMarksEachPath)
{
    auto& point = kindOf<Plm::Eg::PointBetweenPaths>(colour().valueAt(0), ValueKind::PointBetweenPaths);
    auto widget = make<Ple::Eg::ValuePointBetweenPaths>(point);
    const Ui_EmitterGuide_ValuePointBetweenPaths& form = widget->form();
    EXPECT_EQ(form.buttonEditPath0->text(), "Point between path #1...");
    EXPECT_EQ(form.buttonEditPath1->text(), "... and path#2");
    host->editable = {point.firstPathBlockId(), point.secondPathBlockId()};
    // Clicked twice so that a selection which adds without clearing would show up as two ids.
    form.buttonEditPath1->click();
    form.buttonEditPath1->click();
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{point.secondPathBlockId()});
    // The second path is the selected one here, but the first is reported as edited: the mark
    // follows the report and not the selection.
    edited(point.firstPathBlockId(), *widget);
    EXPECT_TRUE(editing(form.buttonEditPath0));
    EXPECT_FALSE(editing(form.buttonEditPath1));
}

// One ValueGraphs editor serves all the curve kinds and shows a single frame out of seven. The
// same editor is kept through the whole loop, so frames left visible by an earlier kind would be
// found.
TEST_F(BlockWidgets, ACurveKindShowsTheFrameOfItsKindAndSelectsItsCurvesBlock)
{
    // The custom value has to exist before the last row can bind to it. Its initial name,
    // "CustomValue", is what the text of that row expects.
    ASSERT_TRUE(guide().customValues()->add());
    Plm::Eg::CustomValue& custom = guide().customValues()->at(0);
    Value& value = opacity().valueAt(0);
    auto widget = make<Ple::Eg::ValueGraphs>(kindOf<Value::GraphBase>(value, ValueKind::Curve));
    const Ui_EmitterGuide_ValueGraphs& form = widget->form();
    // Ties a kind to the frame that must be visible for it, and to the button and text inside that
    // frame. The pointers lead into the form of the one editor under test.
    struct KindFrame {
        ValueKind kind;
        QWidget* frame;
        QPushButton* button;
        const char* text;
    };
    // The custom value row comes last on purpose: the loop leaves the value bound to it, and the
    // renaming check after the loop needs that binding.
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
        // This kind needs to know which custom value it runs over, so it is set by binding to an
        // id and not by kindOf().
        if (shown.kind == ValueKind::OverCustomValue) {
            ASSERT_TRUE(value.bindToCustomValueCurve(custom.id()));
        } else {
            kindOf<Value::GraphBase>(value, shown.kind);
        }
        // Fetched anew on each pass, since the kind object of the previous row no longer belongs
        // to the value.
        auto& graph = dynamic_cast<Value::GraphBase&>(*value.kindObject());
        widget->setModel(&graph);
        for (const KindFrame& other : frames) {
            // isVisibleTo() tells whether the frame would show if its parent did, so no window has
            // to be open. On the Curve pass graphGroup must give true and the other six false.
            EXPECT_EQ(other.frame->isVisibleTo(widget->form().graphGroup->parentWidget()), &other == &shown);
        }
        EXPECT_EQ(shown.button->text(), shown.text);
        EXPECT_EQ(shown.button->toolTip(), "Click to edit the graph.");
        // Assigned and not inserted, so the block of an earlier row does not stay selectable and
        // hide a button that uses a stale id.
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
    // Renaming in the model sends nothing to this editor; the text is read again on refresh.
    widget->updateFromModel();
    EXPECT_EQ(form.overCustomValue_EditGraph->text(), "Over \"Heat\"");
}

// Follows the shift through off, on, off and on again. The shift value in the model comes and
// goes, while its nested editor is created once and then merely bound and unbound.
TEST_F(BlockWidgets, TheShiftIsSwitchedOnAndOffWithOneCommitAndItsEditorIsKept)
{
    Value& value = opacity().valueAt(0);
    auto& graph = kindOf<Value::GraphBase>(value, ValueKind::OverEmitterTime);
    auto widget = make<Ple::Eg::ValueGraphs>(graph);
    // Plays the panel's refresh: when a click makes the host log "update", the editor reads the
    // model again. Without this hook the group would keep its old visibility after the click.
    host->onUpdate = [&] { widget->updateFromModel(); };
    const Ui_EmitterGuide_ValueGraphs& form = widget->form();
    QWidget* parent = form.shiftGroup->parentWidget();
    ASSERT_TRUE(graph.canShift());
    settle();
    EXPECT_TRUE(form.shift->isVisibleTo(parent));
    EXPECT_FALSE(form.shift->isChecked());
    EXPECT_FALSE(form.shiftGroup->isVisibleTo(parent));
    // The nested editor is not built in advance; it is null until the shift is first switched on.
    EXPECT_EQ(widget->shiftEditor(), nullptr);

    form.shift->click();
    // Creating the shift value and its default Random kind is one history step, so a single undo
    // entry covers the whole switch.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    EXPECT_TRUE(form.shiftGroup->isVisibleTo(parent));
    // Kept as a raw pointer to compare with later. It stays usable after the shift is switched off
    // because the editor is hidden and not deleted.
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
    // Reads through the pointer taken earlier, so the editor must still be alive. A null model
    // keeps it from touching a shift value that has been removed.
    EXPECT_EQ(editor->model(), nullptr);

    form.shift->click();
    // The second switching on gives a new shift value but the same editor, which has to be bound
    // to it again.
    EXPECT_EQ(widget->shiftEditor(), editor);
    EXPECT_EQ(editor->model(), graph.shiftValue());

    // The shift value itself takes no shift.
    ASSERT_TRUE(graph.shiftValue()->setKind(ValueKind::Curve));
    widget->updateFromModel();
    auto* nested = dynamic_cast<Ple::Eg::ValueGraphs*>(editor->kindWidget());
    ASSERT_NE(nested, nullptr);
    settle();
    // Both the box and its group must be hidden in the nested editor; otherwise a shift could be
    // given a shift of its own.
    EXPECT_FALSE(nested->form().shift->isVisibleTo(nested->form().shiftGroup->parentWidget()));
    EXPECT_FALSE(nested->form().shiftGroup->isVisibleTo(nested->form().shiftGroup->parentWidget()));
}

// The label is looked up by the bound id on each refresh, so the test covers a name, a changed
// name and an id that leads nowhere.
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

    // Made by hand with a random id that no custom value in the list has. The label must become
    // empty and not keep "Heat" from the model shown before.
    Value::CustomValue orphan(guide(), value.level(), 1, Plm::randomUuid());
    widget->setModel(&orphan);
    EXPECT_EQ(widget->form().customValue_Label->text(), "");
}

// The radius is a full value with a kind of its own, edited by a MultiValue inside the shape's
// group box. Changing the radius kind must leave both the shape editor and the radius editor in
// place.
TEST_F(BlockWidgets, ASphereAndACircleEditTheirRadiusInANestedEditorTheyKeep)
{
    Value& value = colour().valueAt(0);
    auto& sphere = kindOf<Plm::Eg::Sphere>(value, ValueKind::Sphere);
    auto widget = make<Ple::Eg::ValueSphere>(sphere);
    // The nested editor reports its change through the same host, so the refresh enters at the
    // sphere editor and has to reach the radius from there.
    host->onUpdate = [&] { widget->updateFromModel(); };
    EXPECT_EQ(widget->form().sphereGroup->title(), "Sphere / 3D vector");
    Ple::Eg::MultiValue& radius = widget->radius();
    EXPECT_EQ(radius.model(), sphere.radius());
    EXPECT_EQ(radius.container(), widget->form().sphereGroup);

    // The radius kind changes in the nested editor: the sphere editor and its radius editor stay.
    Ple::Eg::Value* radiusEditor = radius.singleEditor();
    ASSERT_NE(radiusEditor, nullptr);
    // The choice is scripted before the click, because the click opens the menu and needs its
    // answer at once.
    modal.choose("Random value");
    radiusEditor->form().type->click();
    EXPECT_EQ(sphere.radius()->valueAt(0).kind(), ValueKind::Random);
    // Compares addresses: a rebuilt editor with the same contents would fail here. The new
    // "randomGroup" below shows that only the inner kind editor was exchanged.
    EXPECT_EQ(&widget->radius(), &radius);
    EXPECT_EQ(radius.singleEditor(), radiusEditor);
    EXPECT_NE(widget->form().sphereGroup->findChild<QWidget*>("randomGroup"), nullptr);

    // Put on another value, so the sphere above keeps its kind object while its editor is alive.
    auto& circle = kindOf<Plm::Eg::ValueCircle>(startPosition().valueAt(0), ValueKind::Circle);
    auto round = make<Ple::Eg::ValueCircle>(circle);
    EXPECT_EQ(round->form().circleGroup->title(), "Circle / 2D vector");
    EXPECT_EQ(round->radius().model(), circle.radius());
}

// These two editors have no model data to show; their text is fixed, and the tool tip is set on
// the container handed to them and not on the label.
TEST_F(BlockWidgets, ThePositionEditorsAreLabelsWithTheirToolTipsOnTheContainer)
{
    QWidget* particleHost = addContainer();
    Ple::Eg::ValueParticlePosition particle(panel.get(), particleHost);
    EXPECT_EQ(particleHost->toolTip(), "The value equals to the current particle's position.");
    EXPECT_EQ(particleHost->findChild<QLabel*>("label")->text(), "Particle's position");
    QWidget* emitterHost = addContainer();
    Ple::Eg::ValueEmitterPosition emitter(panel.get(), emitterHost);
    // The comparison is exact, including the space at the end of the text.
    EXPECT_EQ(emitterHost->toolTip(), "The value equals to current emitter's position. ");
    EXPECT_EQ(emitterHost->findChild<QLabel*>("label")->text(), "Emitter's position");
    EXPECT_NO_THROW(emitter.setModel(nullptr));
}

// A plain TEST with its own panel and host, because the guide under test reflects another emitter.
// The same round is run for a path, an area and a curve: change the block in the reflection, see
// its frame marked, discard, see the mark and the override go.
TEST(BlockWidgetsReflected, OverriddenBlocksAreMarkedPerFrameAndDiscardedOnTheirOwn)
{
    // Declared first so that it is destroyed last: Qt widgets need the application object for as
    // long as they live.
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    Value& source = reflected.source.guide->color()->value()->valueAt(0);
    // The kind is set on the source and carried over by sync(), since a reflecting emitter's own
    // kinds cannot be switched.
    ASSERT_TRUE(source.setKind(ValueKind::PointBetweenPaths));
    reflected.sync();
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
    reflected.guide().onEmitterChanged();
    widget.updateFromModel();
    // The override belongs to one block, so the frame of the first path must stay unmarked.
    EXPECT_FALSE(form.path0Refl->isOverridden());
    EXPECT_TRUE(form.path1Refl->isOverridden());
    // Emits the frame's signal directly, in place of the user's click. No refresh hook is set on
    // this host, which is why updateFromModel() follows by hand.
    Q_EMIT form.path1Refl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    widget.updateFromModel();
    EXPECT_FALSE(form.path1Refl->isOverridden());
    // Looks at the block itself: a frame that merely dropped its mark would pass the check above
    // but not this one.
    EXPECT_FALSE(second->pathProp().hasOverride());

    // A painted area, and the curves of a curve kind, the same way.
    ASSERT_TRUE(source.setKind(ValueKind::Area));
    reflected.sync();
    auto& area = dynamic_cast<Plm::Eg::Area&>(*mine.kindObject());
    QWidget areaContainer;
    Ple::Eg::ValueArea areaWidget(&panel, &areaContainer, &area);
    // Sixteen pixels of 255 make an area of the reflection's own, which is what the frame has to
    // report as an override.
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
    // A reflection takes its structure from the source, so the shift can be seen here but not
    // switched.
    EXPECT_FALSE(graphWidget.form().shift->isEnabled());
    auto* curves = dynamic_cast<Plm::BlockFuncCurves*>(reflected.emitter().findBlock(graph.curvesBlockId()));
    curves->setTrack(0, Plm::Eg::linearCurve(1.0f, 0.0f));
    reflected.guide().onEmitterChanged();
    graphWidget.updateFromModel();
    // The override is shown on the frame of the present kind, since the seven kinds do not share
    // one frame.
    EXPECT_TRUE(graphWidget.form().overSystemTimeGroup->isOverridden());
    host->clearLog();
    Q_EMIT graphWidget.form().overSystemTimeGroup->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    graphWidget.updateFromModel();
    EXPECT_FALSE(graphWidget.form().overSystemTimeGroup->isOverridden());
}

} // namespace GuideTest
