// The block property editors, from the editors' base up: the base that stays valid while its
// accessor yields its block, the rows every kind shows and their edits through the panel, the
// editors of their own (the quads constructor with its origin picker, the curves block with the
// curve editor), and the editor factory's table by kind.
//
// Sections and their suites:
//   1. Editors' base                            BlockPropsEditorTest, BlockPropsEditor
//   2. Rows of every kind                       RowTables
//   3. Row edits                                RowEdits
//   4. Quads constructor and its origin picker  QuadsEditorTest, OriginDialogTest
//   5. Curves block and the curve editor        CurvesTrackLook, CurvesEditorTest
//   6. Editor factory                           EditorFactory

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/construct/construct_quads2d.h"
#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/func/func_curves.h"
#include "common/block_editors/param/param_emitter.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/properties/editors/editor_rows.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editor_wnd.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"

#include "editors_fixture.h"

#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/hash/hashed_string.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/test_files.h"

#include "serializer/loader_bin_array.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// ---- Editors' base ----
// The base of the block editors: valid while its accessor yields the block it recorded, its
// revision, reflections, and one commit per user edit.

namespace BlockPropsEditorTests {

using Random = Plm::BlockFuncRandom;

// Yields the block the test sets, as undo and reloads hand out new objects for one id.
class SwitchingAccessor : public Ple::BlockAccessor {
public:
    // Validity follows the pointer, so a test makes the accessor invalid by setting current to
    // null.
    bool isValid() const override { return current != nullptr; }
    Plm::Block* block() const override { return current; }

    // Not owned. The tests point it at the fixture's blocks or at one they build themselves.
    Plm::Block* current = nullptr;
};

// The editor of a random block with one row, "start".
class RandomEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    using BlockPropsEditor::fetchBlock;

    // The block is fetched through the base, which records it as the edited one. The changer joins
    // the property to its setter, so a change of the row ends in Random::setStart.
    void initPropertiesImpl(Ple::PropertyBrowser*) override
    {
        Random* random = fetchBlockAs<Random>();
        start = addFloatProp(nullptr, "start", Plm::makePropChanger(random->startProp(), *random, &Random::setStart),
                             true, -1e6f, 1e6f, 6);
    }
    bool startEditImpl() override { return showInPanel(); }

    // Null until the rows are built, which happens when the editor is shown in the panel.
    QtProperty* start = nullptr;
};

// Two separate blocks stand for the objects an accessor may yield over time. The editor is
// declared last and so is destroyed first, while its accessor, its blocks and the window still
// exist.
class BlockPropsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<RandomEditor>(nullptr, &window.mainWnd());
        accessor = std::make_shared<SwitchingAccessor>();
        accessor->current = &a;
        editor->setAccessor(accessor);
    }

    BeTest::EditorWindow window;
    Random a;
    Random b;
    std::shared_ptr<SwitchingAccessor> accessor;
    std::unique_ptr<RandomEditor> editor;
};

// Walks through the editor's states with one accessor. Before the first fetch, whatever block is
// yielded counts as valid. After b is fetched only b does: a makes the editor invalid, null does
// too, and b makes it valid again, so the record outlives a mismatch. Without an accessor the
// editor is invalid.
TEST_F(BlockPropsEditorTest, StaysValidWhileTheAccessorYieldsTheRecordedObject)
{
    EXPECT_TRUE(editor->isValid()) << "nothing recorded yet";
    accessor->current = &b;
    EXPECT_TRUE(editor->isValid());
    // This fetch is what records the block. Asking isValid() does not, or the switch from a to b
    // above would already have failed.
    EXPECT_EQ(editor->fetchBlock(), &b);
    EXPECT_TRUE(editor->isValid());
    EXPECT_EQ(editor->editedBlockId(), b.id());

    // The model rebuilt the block as a new object.
    accessor->current = &a;
    EXPECT_FALSE(editor->isValid());
    // While another object is yielded there is no revision and no edited id, so a caller cannot
    // take the new object's values for those of the recorded one.
    EXPECT_EQ(editor->objectRevision(), boost::none);
    EXPECT_EQ(editor->editedBlockId(), boost::none);

    accessor->current = nullptr;
    EXPECT_FALSE(editor->isValid());
    // With no block the id is the nil uuid rather than an error.
    EXPECT_EQ(editor->blockId(), boost::uuids::uuid{}) << "no block, no id";
    accessor->current = &b;
    EXPECT_TRUE(editor->isValid());

    editor->setAccessor(nullptr);
    EXPECT_FALSE(editor->isValid());
    EXPECT_FALSE(editor->isReflection());
}

// The revision is read from the block at each call, not kept from the fetch. touchUnchanged()
// gives the block a new revision, which the editor has to report at once.
TEST_F(BlockPropsEditorTest, TheRevisionFollowsEveryTouch)
{
    editor->fetchBlock();
    const boost::optional<boost::uuids::uuid> first = editor->objectRevision();
    EXPECT_EQ(first, a.revision());
    a.touchUnchanged();
    EXPECT_NE(editor->objectRevision(), first);
    EXPECT_EQ(editor->objectRevision(), a.revision());
}

// Two separate paths lead to a reflection: a source set on the block itself, and a block that
// belongs to a reflecting emitter. Both are tried on one editor, by changing the block and then by
// changing what the accessor yields.
TEST_F(BlockPropsEditorTest, AReflectionIsAReflectedBlockOrOneWithASource)
{
    EXPECT_FALSE(editor->isReflection());
    a.setReflSource(Plm::ReflSource{boost::none, Plm::randomUuid()});
    EXPECT_TRUE(editor->isReflection());

    // A block of an emitter that reflects another emitter.
    Plm::Emitter source("source");
    source.addBlock(std::make_unique<Random>());
    auto reflection = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    // The sync brings the source's single block into the reflection; the two asserts below make
    // sure there is a reflected block to test with.
    reflection->syncReflection(nullptr, &source, Plm::ResourceMap{});
    ASSERT_EQ(reflection->allBlocks().size(), 1u);
    Plm::Block* reflected = &reflection->allBlocks().get(0);
    ASSERT_TRUE(reflected->isReflected());
    accessor->current = reflected;
    EXPECT_TRUE(editor->isReflection());
}

// Follows one edit from the property manager to the block and to the log. The log is compared as a
// whole, so a second commit, a second update or the reverse order fails. The undo afterwards
// replaces the model's objects, which makes the editor invalid and leaves the panel without an
// object.
TEST(BlockPropsEditor, OneUserEditCommitsOnceThenUpdatesOnceAndUndoDropsTheEditor)
{
    BeTest::EditorWindow window;
    Random& block = window.add(std::make_unique<Random>());
    // Adding the block was a model change without a commit, so a history state is pushed by hand
    // for the edit below to be undone from.
    window.project().pushHistoryState(window.effectPath());
    QObject owner;
    // Owned by owner, which is declared after the window and so is destroyed before it.
    auto* editor = new RandomEditor(&owner, &window.mainWnd());
    editor->setAccessor(Ple::makeBlockAccessor(block));
    editor->setProject(&window.project());
    window.mainWnd().setCurrentObjectPropsEditor(editor);
    ASSERT_EQ(window.browser().object(), editor);
    ASSERT_NE(editor->start, nullptr);
    // Showing the editor may log as well; only the edit below is to be counted.
    window.log.clear();

    window.browser().doubleManager()->setValue(editor->start, 2.5);
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    // 2.5 has an exact float form, so plain equality holds after the way from double to float.
    EXPECT_EQ(block.start(), 2.5f);
    EXPECT_EQ(editor->objectRevision(), block.revision());

    // Undo hands out new objects: the editor no longer edits the shown block.
    window.project().undo(window.effectPath());
    // The old block reference is not used from here on, since undo has replaced the object it
    // named.
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(window.browser().object(), nullptr);
}

} // namespace BlockPropsEditorTests

// ---- Rows of every kind ----
// The rows every block editor shows for a new block of its kind, with their kinds, ranges and link
// icons, and the descriptions they carry.

namespace RowTablesTests {

using BeTest::EditorsTest;
using BeTest::Lines;
using glm::quat;
using glm::vec2;
using glm::vec3;

// One block and the rows its editor must show, written as EditorPanel::rowTable() prints them. The
// kind is the factory name, and a word after a space tells variants of one kind apart, as in
// "func_move vec2".
struct TableCase {
    const char* kind;
    std::function<std::unique_ptr<Plm::Block>()> make;
    Lines rows;
};

// Makes a block by its default constructor. Kinds that need an argument, such as func_move with
// its connector type, have a lambda of their own in the table.
template <typename T>
std::function<std::unique_ptr<Plm::Block>()> blockOf()
{
    return [] { return std::make_unique<T>(); };
}

// The rows describe a new block. "link on disabled" is a value that comes from an input, so its
// constant cannot be edited, while a bare "link" can be switched. The emitter choice lists
// DefaultEmitter because the fixture's effect has that emitter beside the one the block is in.
const TableCase Tables[] = {
    {"param_user_float",
     blockOf<Plm::BlockParamUserTyped<float>>(),
     {"Name: text", "Shared burst: bool", "Init value: float -max..max link on disabled"}},
    {"param_user_vec2",
     blockOf<Plm::BlockParamUserTyped<vec2>>(),
     {"Name: text", "Shared burst: bool", "Init value: vec2 -max..max link on disabled"}},
    {"param_user_vec3",
     blockOf<Plm::BlockParamUserTyped<vec3>>(),
     {"Name: text", "Shared burst: bool", "Init value: vec3 -max..max link on disabled"}},
    {"param_user_quat",
     blockOf<Plm::BlockParamUserTyped<quat>>(),
     {"Name: text", "Shared burst: bool", "Init value: quat -max..max link on disabled"}},
    {"param_velocity",
     blockOf<Plm::BlockParamVelocity>(),
     {"Apply emitter's rotation: bool", "Add emitter's velocity: bool", "Name: text", "Shared burst: bool",
      "Init value: vec3 -max..max link on disabled"}},
    {"param_position",
     blockOf<Plm::BlockParamPosition>(),
     {"Apply emitter's rotation: bool", "Name: text", "Shared burst: bool",
      "Init value: vec3 -max..max link on disabled"}},
    {"positioner", blockOf<Plm::BlockPositioner>(), {"Position: vec3 -max..max link on disabled"}},
    {"param_emitter",
     blockOf<Plm::BlockParamEmitter>(),
     {"Connected emitter: choice [None, DefaultEmitter]", "On terminate: bool",
      "Draw order: choice [After parent, Before parent]"}},
    {"glob_param_float", blockOf<Plm::BlockGlobParamTyped<float>>(), {"Name: text", "Default value: float -max..max"}},
    {"glob_param_vec2", blockOf<Plm::BlockGlobParamTyped<vec2>>(), {"Name: text", "Default value: vec2 -max..max"}},
    {"glob_param_vec3", blockOf<Plm::BlockGlobParamTyped<vec3>>(), {"Name: text", "Default value: vec3 -max..max"}},
    {"glob_param_quat", blockOf<Plm::BlockGlobParamTyped<quat>>(), {"Name: text", "Default value: quat -max..max"}},
    {"func_distrib_float", blockOf<Plm::BlockFuncDistrib<float>>(), {"X: float -max..max link"}},
    {"func_distrib_vec2",
     blockOf<Plm::BlockFuncDistrib<vec2>>(),
     {"X: float -max..max link", "Y: float -max..max link"}},
    {"func_distrib_vec3",
     blockOf<Plm::BlockFuncDistrib<vec3>>(),
     {"X: float -max..max link", "Y: float -max..max link", "Z: float -max..max link"}},
    {"func_direction_vec2",
     blockOf<Plm::BlockFuncDirection<vec2>>(),
     {"From: vec2 -max..max link on disabled", "To: vec2 -max..max link on disabled", "Length: float -max..max link"}},
    {"func_direction_vec3",
     blockOf<Plm::BlockFuncDirection<vec3>>(),
     {"From: vec3 -max..max link on disabled", "To: vec3 -max..max link on disabled", "Length: float -max..max link"}},
    {"func_lerp_float",
     blockOf<Plm::BlockFuncLerp<float>>(),
     {"A: float -max..max link on disabled", "B: float -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_lerp_vec2",
     blockOf<Plm::BlockFuncLerp<vec2>>(),
     {"A: vec2 -max..max link on disabled", "B: vec2 -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_lerp_vec3",
     blockOf<Plm::BlockFuncLerp<vec3>>(),
     {"A: vec3 -max..max link on disabled", "B: vec3 -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_force_move2",
     blockOf<Plm::BlockFuncForceMove<vec2>>(),
     {"Air resistance: float 0..max link", "Num. forces: int 0..255", "Num. forces/force #0: vec2 -max..max link",
      "Num. winds: int 0..255"}},
    {"func_force_move3",
     blockOf<Plm::BlockFuncForceMove<vec3>>(),
     {"Air resistance: float 0..max link", "Num. forces: int 0..255", "Num. forces/force #0: vec3 -max..max link",
      "Num. winds: int 0..255"}},
    {"func_expression",
     blockOf<Plm::BlockFuncExpression>(),
     {"Inputs number: int 1..20", "Expression: text", "Input 0: group", "Input 0/Name: text",
      "Input 0/Type: choice [Float, Vector2, Vector3, Rotation]", "Input 1: group", "Input 1/Name: text",
      "Input 1/Type: choice [Float, Vector2, Vector3, Rotation]"}},
    {"func_random", blockOf<Plm::BlockFuncRandom>(), {"Start: float -max..max link", "End: float -max..max link"}},
    {"func_random_vec",
     [] { return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2); },
     {"Radius: float 0..max link"}},
    {"func_rotation_axis",
     blockOf<Plm::BlockFuncRotationAxis>(),
     {"Axis: vec3 -max..max link", "Angle: float -max..max link"}},
    {"func_rotation_from_axes",
     blockOf<Plm::BlockFuncRotationFromAxes>(),
     {"Type: choice [X + Y, X + Z, Y + X, Y + Z, Z + X, Z + Y]", "X (fixed): vec3 -max..max link",
      "Y: vec3 -max..max link"}},
    {"func_rot2vec",
     blockOf<Plm::BlockFuncRot2Vec>(),
     {"Angle: float -max..max link on disabled", "Length: float 0..max link"}},
    {"func_vec2rot", blockOf<Plm::BlockFuncVec2Rot>(), {"Vector: vec2 -max..max link on disabled"}},
    {"func_transform",
     [] { return Plm::BlockFuncTransform::create(false); },
     {"Translation: vec2 -max..max", "Rotation: float -max..max", "Scale: float -max..max"}},
    {"func_conv2to3", blockOf<Plm::BlockFuncConv2to3>(), {"Z: float -max..max link"}},
    {"func_move float",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Float); },
     {"Speed (per sec.): float -max..max link"}},
    {"func_move vec2",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec2); },
     {"Speed (per sec.): vec2 -max..max link"}},
    {"func_move vec3",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3); },
     {"Speed (per sec.): vec3 -max..max link"}},
    {"func_noise",
     blockOf<Plm::BlockFuncNoise>(),
     {"Additive: bool", "Type: choice [Linear, Cubic]", "Smoothness: float 1..max link",
      "Animation speed: vec3 -max..max", "Output range: group", "Output range/Scale: float -max..max link",
      "Output range/Low: vec3 -max..max", "Output range/High: vec3 -max..max"}},
    {"func_transform3",
     blockOf<Plm::BlockFuncTransform3>(),
     {"Start position: vec3 -max..max link", "Start rotation: quat -max..max link", "Num. operations: int 1..20",
      "Operation0: choice [Shift, Rotation]", "Operation0/Rotation: quat -max..max link"}},
    {"term_less",
     blockOf<Plm::BlockTermLess>(),
     {"Less. value: float -max..max link on disabled", "Great. value: float -max..max link"}},
    {"construct_quads",
     blockOf<Plm::BlockConstructQuads>(),
     {"Generate geometry: bool", "Texture: file", "Quad origin: vec2 -max..max link",
      "Rotation type: choice [Faced, Free]", "Rotation type/Angle: float -max..max link",
      "Size type: choice [Quad, Rect]", "Size type/Size: float -max..max link", "Color: vec3 0..1 link",
      "Alpha: float 0..1 link", "Texture mapping: choice [Whole texture, Grid]"}},
    {"func_curves",
     blockOf<Plm::BlockFuncCurves>(),
     {"Output type: choice [Float, Vector2, Vector3]", "Curves: group", "Curves/X (R): group"}},
    {"construct_strip",
     blockOf<Plm::BlockConstructStrip>(),
     {"Exportable: bool", "Texture: file", "Free rotation: bool", "Size: float 0..max link", "Color: vec3 0..1 link",
      "Alpha: float 0..1 link", "Tex. repeat dist.: float 0..max link"}},
    {"gen_periodic",
     blockOf<Plm::BlockGenPeriodic>(),
     {"Generating rate: float 0..max link", "Fixed time: bool", "Fixed shots: bool", "Start delay: float 0..max link",
      "Start phase: float 0..1", "Burst: int 1..max"}},
    {"gen_distance",
     blockOf<Plm::BlockGenDistance>(),
     {"Distance: float 0.001..max link", "Start phase: float 0..1", "Burst: int 1..max"}},
    {"gen_approx_rate",
     blockOf<Plm::BlockGenApproxRate>(),
     {"Rate per second (%): float 0..max link", "Rate per second (%)/Particle average life (sec.): float 0..max",
      "Enable time limit: bool"}},
    {"gen_approx_distance",
     blockOf<Plm::BlockGenApproxDistance>(),
     {"Distance for 100% of part.: float 0.001..max link"}},
    {"gen_even_periodic",
     blockOf<Plm::BlockGenEvenPeriodic>(),
     {"Generating rate (per sec.) (%): float 0..max link",
      "Generating rate (per sec.) (%)/Particle max. life (sec.): float 0..max", "Enable time limit: bool",
      "Enable shots limit: bool", "Delay (sec): float 0..max link", "Start Phase: float 0..1 link",
      "Burst: float 1..max link"}},
    {"gen_approx_manual",
     blockOf<Plm::BlockGenApproxManual>(),
     {"Delay (sec.)(const): float 0..max link", "Period (sec.)(const): float 0..max link",
      "Interval (sec.)(const): float 0..max link", "Looped: bool", "Shots: int 0..255",
      "Shots/Time #0 (const): float -max..max link", "Shots/Amount #0 (%)(const): float -max..max link"}},
};

class RowTables : public EditorsTest {};

// Compares the rows of each case and then checks the table itself against the factory. The kinds
// met are gathered in a set, each factory row with an editor takes its name out, and what is left
// over has no editor in the factory. A new editor without a case fails here, and so does a case
// whose editor was removed.
TEST_F(RowTables, EveryKindShowsItsRowsInOrderWithTheirRangesAndLinkIcons)
{
    std::set<std::string> kinds;
    for (const TableCase& test : Tables) {
        SCOPED_TRACE(test.kind);
        show(test.make());
        EXPECT_EQ(panel.rowTable(), test.rows);
        const std::string kind = test.kind;
        // Without a space find() gives npos and substr() keeps the whole name. The three func_move
        // cases all become "func_move", which the set holds once.
        kinds.insert(kind.substr(0, kind.find(' ')));
    }
    // A case for every kind whose editor this library makes, and none for another.
    for (const Ple::Be::EditorRow& row : Ple::Be::editorRows()) {
        // Rows without a maker are passed over, as this library makes no editor for them. erase()
        // returns 0 for a name not in the set, which means the kind has no case.
        if (row.make) {
            EXPECT_EQ(kinds.erase(row.factoryName().text()), 1u) << "no case for " << row.factoryName().text();
        }
    }
    for (const std::string& kind : kinds) {
        ADD_FAILURE() << "a case of no kind with an editor: " << kind;
    }
}

// Every number row, components included, shows 6 decimals in the panel.
TEST_F(RowTables, EveryNumberShowsSixDecimals)
{
    const Ple::PropertyBrowser& browser = window.browser();
    // An optional minus, digits, a point and exactly six digits: "0.001000" matches, while "0.001"
    // and "1e+06" do not.
    const QRegularExpression sixDecimals(QStringLiteral("^-?[0-9]+\\.[0-9]{6}$"));
    for (const TableCase& test : Tables) {
        SCOPED_TRACE(test.kind);
        show(test.make());
        // Goes into vector components as well, which rowTable() leaves out, so their paths end in
        // names such as "/x".
        std::function<void(const QList<QtProperty*>&, const std::string&)> walk = [&](const QList<QtProperty*>& level,
                                                                                      const std::string& prefix) {
            for (QtProperty* p : level) {
                const std::string path = prefix + p->propertyName().toStdString();
                if (p->propertyManager() == browser.doubleManager()) {
                    // Two checks: the precision set on the property, and the text that reaches the
                    // cell. A formatting step between them could break the second alone.
                    EXPECT_EQ(browser.doubleManager()->decimals(p), 6) << path;
                    EXPECT_TRUE(sixDecimals.match(panel.shownText(path)).hasMatch())
                        << path << " shows " << panel.shownText(path).toStdString();
                }
                walk(p->subProperties(), path + "/");
            }
        };
        walk(browser.properties(), "");
    }
}

// One row's tool tip. The path is the full one from the top, so a child row is written "Output
// range/Low".
struct DescriptionCase {
    const char* kind;
    std::function<std::unique_ptr<Plm::Block>()> make;
    const char* path;
    const char* text;
};

// The texts are compared whole, markup, spelling and double spaces included, so a changed wording
// in an editor needs the same change here. An empty text states that the row has no description.
const DescriptionCase Descriptions[] = {
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Name",
     "<p>Label on the block. The label has no any influence on effect. Only decoration."},
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Shared burst",
     "<p>If generator shoots bursts of particles, all particles in a burst will have the same initial value for the "
     "block."},
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Init value",
     "<p>The value to initialize this particle property block when a particle is created."},
    {"param_velocity", blockOf<Plm::BlockParamVelocity>(), "Apply emitter's rotation",
     "<p>Initial value of the block is considered as a vector and additionally rotated accordingly to emitter's "
     "rotation."},
    {"param_velocity", blockOf<Plm::BlockParamVelocity>(), "Add emitter's velocity",
     "<p>Velocity of the emitter is added to inital value of the block."},
    {"param_position", blockOf<Plm::BlockParamPosition>(), "Apply emitter's rotation",
     "<p>Initial position will be rotated accordingly to the emitter's rotation."},
    {"glob_param_float", blockOf<Plm::BlockGlobParamTyped<float>>(), "Default value", ""},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Air resistance",
     "<p>Usually, good values are between 0 and 7"},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Num. forces", "<p>Number of forces."},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Num. winds", "<p>Number of winds."},
    {"func_rot2vec", blockOf<Plm::BlockFuncRot2Vec>(), "Angle", "Angle in degrees."},
    {"func_rot2vec", blockOf<Plm::BlockFuncRot2Vec>(), "Length", "Length of resulting vector."},
    {"func_transform", [] { return Plm::BlockFuncTransform::create(false); }, "Rotation", "Rotation in degrees."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Additive",
     "<p>If additive, the result will be position + noise, otherwise only noise."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Type",
     "<p>Type of interpolation for the noise. Linear will produce less smooth noise texture, but with much less "
     "calculations."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Smoothness",
     "<p>Size of noise texture in the space. Making it bigger will lead to more smooth changes of the noise when "
     "moving over the space."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Animation speed",
     "Velocity vector for noise texture in the space."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range",
     "<p>Output range allows to re-map noise to desired values."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/Scale", "<p>Scale of resulting vector."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/Low",
     "Low limits for the noise texture. By default {-1; -1; -1}."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/High",
     "High limits for the noise texture. By default {1; 1; 1}."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Start position", "<p>Start position to transform."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Start rotation", "<p>Start rotation to transform."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Num. operations",
     "<p>Number of operation to perform on starting position/rotation."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Operation0/Rotation", ""},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Generating rate", "Number of shots made per second."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Fixed time",
     "If enabled, you can specify shooting time limit.<p>The generator is enabled since emitter started till the "
     "time limit. Then generating is stopped."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Fixed shots",
     "If enabled, you can specify shots limit.<p>The generator is enabled since emitter started until it made "
     "specified amount of shots.  Then generating is stopped."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Start delay",
     "Delay in seconds before the generator starts producing particles."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Start phase",
     "Start phase is defined in range from 0 to 1. It assumes that time between shots is 1 and defines delay before "
     "first shot.<p>Thus if the value is 1, the first shot will go immidiately. If the value is 0, the generator will "
     "wait the period of time based on 'Generating rate' property."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Burst", "Amount of particles generated by one shot."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Distance",
     "<p>New shot is made when emitter passes this distance."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Start phase",
     "<p>Start phase is defined in range from 0 to 1. It assumes that Distance above is 1 and defines how much of "
     "that distance the emitter already run before first shot.<p>Thus if the value is 1, the first shot will go "
     "immidiately. If the value is 0, the emitter need to pass a distance according to Distance property."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Burst", "<p>Amount of particles generated by one shot."},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Rate per second (%)",
     "Approximate amount of particles generated per second in percent of the emitter's capacity."},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Rate per second (%)/Particle average life (sec.)",
     "Helper field to calculate correct generating rate from average particle life time"},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Enable time limit",
     "If enabled, you can specify generating time limit. After that the generator stops."},
    {"gen_approx_distance", blockOf<Plm::BlockGenApproxDistance>(), "Distance for 100% of part.",
     "<p>100% of the emitter's capacity will be generated over this distance."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Generating rate (per sec.) (%)",
     "Amount of particles generated per second in percent of the emitter's capacity."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(),
     "Generating rate (per sec.) (%)/Particle max. life (sec.)",
     "Helper field to calculate correct generating rate from maximum particle life time (including float precision "
     "gap)"},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Enable shots limit",
     "If enabled, you can specify shots limit.<p>The generator is enabled since emitter started until it made "
     "specified amount of shots.  Then generating is stopped."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Delay (sec)",
     "Delay to start generate in seconds. All other parameters operate after this delay is completed."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Start Phase",
     "The start phase is defined in a range from 0 to 1. It assumes that the time between shots is 1 and defines "
     "the delay before the first shot.<p>Thus if the value is 1, the first shot will go immediately. If the value is "
     "0, the generator will wait a period based on the 'Generating rate' property."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Burst", "Amount of particles generated by one shot."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Delay (sec.)(const)",
     "<p>Start delay before working periods. <p>Keep it constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Period (sec.)(const)",
     "<p>Working period length. <p>It is on your responsibility to keep all keys in ranges of this period. <p>Keep it "
     "constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Interval (sec.)(const)",
     "<p>Interval between end of previous working period and start of the next one. <p>Keep it constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Looped",
     "<p>If enabled, working periods will be repeated with \"Periods interval\" delay."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots", "<p>Number of shots in working period."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots/Time #0 (const)",
     "<p>Time inside working period. <p>It's up to you to keep this value inside \"Period Length\", otherwise it "
     "will be ignored."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots/Amount #0 (%)(const)",
     "<p>Amount of particles to shoot. In percents of total amount of particles in the emitter."},
    {"param_emitter", blockOf<Plm::BlockParamEmitter>(), "Draw order",
     "<p>Controls whether attached emitter renders before or after parent particles."},
};

// The block and its editor are made anew for each case, even when the kind repeats, so no case
// depends on rows an earlier one left behind.
TEST_F(RowTables, RowsCarryTheirDescriptions)
{
    for (const DescriptionCase& test : Descriptions) {
        SCOPED_TRACE(std::string(test.kind) + " " + test.path);
        show(test.make());
        // The path lookup throws when the row is missing, so a renamed row ends the test here with
        // its path in the message.
        EXPECT_EQ(panel.description(test.path), QString::fromUtf8(test.text));
    }
}

} // namespace RowTablesTests

// ---- Row edits ----
// Edits of the rows through the panel reach the block's setters as one commit each; rows that
// follow a list, a switch or a mode of the block follow changes made elsewhere.

namespace RowEditsTests {

using BeTest::EditorsTest;
using BeTest::Lines;
using BeTest::OneCommit;
using glm::vec3;
using Ple::MaxFloat;

// Adds a filter over the row table to the shared editors' fixture, for tests that look at a whole
// branch of rows.
class RowEdits : public EditorsTest {
protected:
    // Paths of the rows whose path starts with prefix.
    Lines rowsUnder(const std::string& prefix) const
    {
        Lines rows;
        for (const std::string& line : panel.rowTable()) {
            // A table line is "path: kind", so the path ends at the first colon followed by a
            // space.
            const std::string path = line.substr(0, line.find(": "));
            // rfind() from position 0 can only match at the start. The prefix "Input " with its
            // space takes "Input 0/Name" but not "Inputs number".
            if (path.rfind(prefix, 0) == 0) {
                rows.push_back(path);
            }
        }
        return rows;
    }
};

// One edit of a row by the user's hand, and what the block must hold after it.
struct EditCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    std::function<std::unique_ptr<Plm::Block>()> make;
    std::function<void(BeTest::EditorPanel&)> edit;
    // Gets the block by its base type; check() below turns a test of the real type into this form.
    std::function<bool(Plm::Block&)> holds;
};

// Wraps a test of a T so that it takes a plain block. T has to be given by the caller, because it
// cannot be deduced from a lambda. The cast is not checked at run time, so T must be the type that
// the same case's make returns.
template <typename T>
std::function<bool(Plm::Block&)> check(std::function<bool(T&)> test)
{
    return [test](Plm::Block& block) { return test(static_cast<T&>(block)); };
}

// The typed numbers, among them 2.5, -9.5 and 0.25, have exact float forms, so the stored values
// can be compared with ==. A toggle is judged against the new block's state: "looped" expects
// false, because a new block of that kind starts looped.
const EditCase Edits[] = {
    {"random start", [] { return std::make_unique<Plm::BlockFuncRandom>(); },
     [](BeTest::EditorPanel& p) { p.type("Start", "2.5"); },
     check<Plm::BlockFuncRandom>([](auto& b) { return b.start() == 2.5f; })},
    {"air resistance", [] { return std::make_unique<Plm::BlockFuncForceMove<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.type("Air resistance", "3"); },
     check<Plm::BlockFuncForceMove<vec3>>([](auto& b) { return b.drag() == 3.0f; })},
    {"force component", [] { return std::make_unique<Plm::BlockFuncForceMove<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.type("Num. forces/force #0/y", "-9.5"); },
     check<Plm::BlockFuncForceMove<vec3>>([](auto& b) { return b.force(0).y == -9.5f; })},
    {"global parameter name", [] { return std::make_unique<Plm::BlockGlobParamTyped<float>>(); },
     [](BeTest::EditorPanel& p) { p.type("Name", "wind"); },
     check<Plm::BlockGlobParamTyped<float>>([](auto& b) { return b.name() == "wind"; })},
    {"shared burst", [] { return std::make_unique<Plm::BlockParamUserTyped<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.toggle("Shared burst"); },
     check<Plm::BlockParamUserTyped<vec3>>([](auto& b) { return b.sharedBurst(); })},
    {"noise type", [] { return std::make_unique<Plm::BlockFuncNoise>(); },
     [](BeTest::EditorPanel& p) { p.choose("Type", 1); },
     check<Plm::BlockFuncNoise>([](auto& b) { return b.type() == Plm::EnumFuncNoise3Type::Cubic; })},
    {"looped", [] { return std::make_unique<Plm::BlockGenApproxManual>(); },
     [](BeTest::EditorPanel& p) { p.toggle("Looped"); },
     check<Plm::BlockGenApproxManual>([](auto& b) { return !b.looped(); })},
    {"shot amount", [] { return std::make_unique<Plm::BlockGenApproxManual>(); },
     [](BeTest::EditorPanel& p) { p.type("Shots/Amount #0 (%)(const)", "40"); },
     check<Plm::BlockGenApproxManual>([](auto& b) { return b.keyValue(0) == 40.0f; })},
    {"less value", [] { return std::make_unique<Plm::BlockTermLess>(); },
     [](BeTest::EditorPanel& p) { p.type("Great. value", "0.25"); },
     check<Plm::BlockTermLess>([](auto& b) { return b.greater() == 0.25f; })},
    {"strip size", [] { return std::make_unique<Plm::BlockConstructStrip>(); },
     [](BeTest::EditorPanel& p) { p.type("Size", "4"); },
     check<Plm::BlockConstructStrip>([](auto& b) { return b.size() == 4.0f; })},
    {"periodic burst", [] { return std::make_unique<Plm::BlockGenPeriodic>(); },
     [](BeTest::EditorPanel& p) { p.type("Burst", "7"); },
     check<Plm::BlockGenPeriodic>([](auto& b) { return b.burst() == 7u; })},
};

// The edit goes through the cell editor, the property manager and the changer to the block's
// setter. The block reference stays usable afterwards because an edit changes the object in place,
// unlike undo. Comparing the whole log also catches an edit that commits twice.
TEST_F(RowEdits, EachEditReachesTheBlockAsOneCommit)
{
    for (const EditCase& test : Edits) {
        SCOPED_TRACE(test.name);
        Plm::Block& block = show(test.make());
        test.edit(panel);
        EXPECT_TRUE(test.holds(block));
        EXPECT_EQ(window.log, OneCommit);
    }
}

// Counts typed in the panel add rows at the end, counts lowered in the model remove them there,
// and the rows that stay keep their values. The 5 typed into force #0 is the marker: it must still
// be shown after the list grows from one to three and after it shrinks back to one.
TEST_F(RowEdits, ForceAndWindRowsFollowTheCountsAtTheTail)
{
    auto& block = show(std::make_unique<Plm::BlockFuncForceMove<vec3>>());
    panel.type("Num. forces/force #0/x", "5");
    // The marker edit above has logged its own commit; the log is emptied so that the count edit
    // is judged alone.
    window.log.clear();
    panel.type("Num. forces", "3");
    EXPECT_EQ(block.numForces(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    panel.type("Num. winds", "2");
    EXPECT_EQ(panel.childrenOf("Num. forces"), Lines({"force #0", "force #1", "force #2"}));
    EXPECT_EQ(panel.childrenOf("Num. winds"), Lines({"wind #0", "wind #1"}));
    // The kept row still shows and edits its force.
    EXPECT_EQ(panel.shownNumber("Num. forces/force #0/x"), 5.0);
    // The last of the new rows is edited to see that a row made later is tied to its own index and
    // not to the first force.
    panel.type("Num. forces/force #2/z", "1.5");
    EXPECT_EQ(block.force(2).z, 1.5f);

    // Another window shrinks the lists: the rows follow before the re-read, nothing freed is read.
    block.setNumForces(1u);
    block.setNumVels(0u);
    // The setters above tell the panel nothing. This pass is where the editor compares its rows
    // with the counts and drops the surplus.
    updateAllWindows();
    EXPECT_EQ(panel.childrenOf("Num. forces"), Lines({"force #0"}));
    EXPECT_TRUE(panel.childrenOf("Num. winds").empty());
    EXPECT_EQ(panel.shownNumber("Num. forces/force #0/x"), 5.0);
    // Zero is inside the row's range of 0 to 255 and leaves the count row without children.
    panel.type("Num. forces", "0");
    EXPECT_TRUE(panel.childrenOf("Num. forces").empty());
}

// Growing from two inputs to four must keep the name typed for input 1, and shrinking to one must
// remove the groups of inputs 1 to 3 together with their rows.
TEST_F(RowEdits, ExpressionInputGroupsGrowAndShrinkAtTheEnd)
{
    auto& block = show(std::make_unique<Plm::BlockFuncExpression>());
    panel.type("Input 1/Name", "speed");
    window.log.clear();
    panel.type("Inputs number", "4");
    EXPECT_EQ(block.numInputs(), 4u);
    EXPECT_EQ(window.log, OneCommit);
    // The filter leaves out "Inputs number" and "Expression", so the list holds just the groups
    // and their rows, in tree order.
    EXPECT_EQ(rowsUnder("Input "),
              Lines({"Input 0", "Input 0/Name", "Input 0/Type", "Input 1", "Input 1/Name", "Input 1/Type", "Input 2",
                     "Input 2/Name", "Input 2/Type", "Input 3", "Input 3/Name", "Input 3/Type"}));
    EXPECT_EQ(panel.shownText("Input 1/Name"), "speed");
    // The choices are Float, Vector2, Vector3 and Rotation, so index 2 is Vector3. Input 3 is one
    // of the two just added, which shows that new rows write to the right input.
    panel.choose("Input 3/Type", 2);
    EXPECT_EQ(block.inputType(3), Plm::EnumConnectorType::Vec3);

    block.setNumInputs(1u);
    updateAllWindows();
    EXPECT_EQ(rowsUnder("Input "), Lines({"Input 0", "Input 0/Name", "Input 0/Type"}));
}

// An operation has one child row that depends on its type, Shift or Rotation, so a change of type
// has to replace the child and a change of count has to add or remove whole operations.
TEST_F(RowEdits, TransformOperationsFollowCountAndType)
{
    using Op = Plm::BlockFuncTransform3::EnumOperType;
    auto& block = show(std::make_unique<Plm::BlockFuncTransform3>());
    panel.type("Num. operations", "3");
    EXPECT_EQ(block.numOpers(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf(""),
              Lines({"Start position", "Start rotation", "Num. operations", "Operation0", "Operation1", "Operation2"}));
    // Index 0 of Shift and Rotation is Shift. Until then the new operation has a rotation row, so
    // this changes the child.
    panel.choose("Operation1", 0);
    EXPECT_EQ(block.operType(1), Op::Shift);
    EXPECT_EQ(panel.childrenOf("Operation1"), Lines({"Shift"}));
    panel.type("Operation1/Shift/z", "2");
    EXPECT_EQ(block.operShift(1).z, 2.0f);

    // Elsewhere: a type changes and the list shrinks.
    block.setOperType(0, Op::Shift);
    // Type and count both change before a single update pass, so the editor has to take in the two
    // differences at once.
    block.setNumOpers(2u);
    updateAllWindows();
    EXPECT_EQ(panel.childrenOf("Operation0"), Lines({"Shift"}));
    EXPECT_EQ(panel.childrenOf(""),
              Lines({"Start position", "Start rotation", "Num. operations", "Operation0", "Operation1"}));
}

// Each shot has two rows, a time and an amount, so three shots give six rows in pairs. Editing the
// time of the last shot shows that the pairs are tied to their index.
TEST_F(RowEdits, ManualShotsFollowTheCount)
{
    auto& block = show(std::make_unique<Plm::BlockGenApproxManual>());
    panel.type("Shots", "3");
    EXPECT_EQ(block.numKeys(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf("Shots"), Lines({"Time #0 (const)", "Amount #0 (%)(const)", "Time #1 (const)",
                                                "Amount #1 (%)(const)", "Time #2 (const)", "Amount #2 (%)(const)"}));
    panel.type("Shots/Time #2 (const)", "0.5");
    EXPECT_EQ(block.keyTime(2), 0.5f);

    // No shots at all: the count row stays and its children go.
    block.setNumKeys(0u);
    updateAllWindows();
    EXPECT_TRUE(panel.childrenOf("Shots").empty());
}

// The type decides which axes the two vector rows stand for, and only their labels change with it.
// A value typed before the change must show under the new label.
TEST_F(RowEdits, TwoAxesRowsAreRelabelledByType)
{
    auto& block = show(std::make_unique<Plm::BlockFuncRotationFromAxes>());
    panel.type("Y/x", "1");
    window.log.clear();
    // The choices are X + Y, X + Z, Y + X, Y + Z, Z + X and Z + Y. Index 3 is Y + Z, so "X
    // (fixed)" becomes "Y (fixed)" and the second row turns from "Y" into "Z".
    panel.choose("Type", 3);
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf(""), Lines({"Type", "Y (fixed)", "Z"}));
    // The same properties under new labels.
    EXPECT_EQ(panel.shownNumber("Z/x"), 1.0);
    // The path is looked up by the new label, and the edit still lands in the second axis.
    panel.type("Z/y", "2");
    EXPECT_EQ(block.secondAxis().y, 2.0f);
}

// A life row under a rate: rate = factor / life either way, never a division by zero.
struct LifeCase {
    const char* name;
    std::function<std::unique_ptr<Plm::Block>()> make;
    // Reads the stored rate back from the block, as the two kinds share no base method for it.
    std::function<float(Plm::Block&)> rate;
    const char* rateRow;
    const char* lifeRow;
    // Typed into the rate row; shownLife is the life that has to appear for it.
    const char* typedRate;
    double shownLife;
    // Typed into the life row; storedRate is what the block has to hold afterwards.
    const char* typedLife;
    float storedRate;
};

// The approximate rate has the factor 100: a rate of 20 shows a life of 100 / 20 = 5, and a life
// of 4 stores 100 / 4 = 25. The even periodic one works with 98: 98 / 196 = 0.5 and 98 / 4 = 24.5.
const LifeCase Lives[] = {
    {"approximate rate", [] { return std::make_unique<Plm::BlockGenApproxRate>(); },
     [](Plm::Block& b) { return static_cast<Plm::BlockGenApproxRate&>(b).fixedRate(); }, "Rate per second (%)",
     "Rate per second (%)/Particle average life (sec.)", "20", 5.0, "4", 25.0f},
    {"even periodic", [] { return std::make_unique<Plm::BlockGenEvenPeriodic>(); },
     [](Plm::Block& b) { return static_cast<Plm::BlockGenEvenPeriodic&>(b).fixedRate(); },
     "Generating rate (per sec.) (%)", "Generating rate (per sec.) (%)/Particle max. life (sec.)", "196", 0.5, "4",
     24.5f},
};

// Types into both rows in turn, since each one recomputes the other: a rate shows its life, and a
// life stores its rate. The life is a helper and not a value of its own, so editing it has to end
// as one commit of the rate.
TEST_F(RowEdits, LifeRowsConvertRateAndLifeWithoutDividingByZero)
{
    for (const LifeCase& test : Lives) {
        SCOPED_TRACE(test.name);
        Plm::Block& block = show(test.make());
        panel.type(test.rateRow, test.typedRate);
        EXPECT_EQ(window.log, OneCommit);
        EXPECT_DOUBLE_EQ(panel.shownNumber(test.lifeRow), test.shownLife);

        window.log.clear();
        panel.type(test.lifeRow, test.typedLife);
        // The rate comes out of a float division, so it is compared within a few units in the last
        // place.
        EXPECT_FLOAT_EQ(test.rate(block), test.storedRate);
        EXPECT_EQ(window.log, OneCommit);
        EXPECT_FLOAT_EQ(static_cast<float>(panel.shownNumber(test.rateRow)), test.storedRate);

        // A life of 0 would make the rate infinite; the largest float is stored instead.
        panel.type(test.lifeRow, "0");
        EXPECT_EQ(test.rate(block), MaxFloat);
        // The other way round, a rate of 0 is stored as it is and the life shows the largest
        // float.
        panel.type(test.rateRow, "0");
        EXPECT_EQ(test.rate(block), 0.0f);
        EXPECT_EQ(panel.shownNumber(test.lifeRow), static_cast<double>(MaxFloat));
    }
}

// The limit row exists only while its switch is on, but the limit is stored apart from the switch.
// The 7 set before the panel opens must appear with the first toggle, and the 3 typed later must
// come back after the switch goes off and on.
TEST_F(RowEdits, LimitRowsFollowTheirSwitchesAndKeepTheStoredLimit)
{
    // Added without showing it, so that the limit can be set before the rows are built.
    auto& block = add(std::make_unique<Plm::BlockGenPeriodic>());
    block.setFixedTime(7.0f);
    panel.show(block);
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    panel.toggle("Fixed time");
    EXPECT_TRUE(block.fixedTimeEnabled());
    // Turning the switch on is a single commit although it also makes a row.
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf("Fixed time"), Lines({"Time limit"}));
    EXPECT_EQ(panel.shownNumber("Fixed time/Time limit"), 7.0);
    panel.type("Fixed time/Time limit", "3");
    EXPECT_EQ(block.fixedTime(), 3.0f);

    panel.toggle("Fixed time");
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    panel.toggle("Fixed time");
    EXPECT_EQ(panel.shownNumber("Fixed time/Time limit"), 3.0);

    // Switched off and on elsewhere.
    block.setFixedTimeEnabled(false);
    block.setFixedShotsEnabled(true);
    updateAllWindows();
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    EXPECT_EQ(panel.childrenOf("Fixed shots"), Lines({"Shots limit"}));
}

// The offer leaves out the block's own emitter and emitters that would attach each other in a
// circle. Item 0 of the choice is "None", so the offered emitters start at index 1.
TEST_F(RowEdits, EmitterParameterOffersOnlyEmittersItMayAttach)
{
    Plm::Emitter& own = window.emitter();
    const Plm::Emitter* other = nullptr;
    // The effect holds two emitters, so this finds the one that is not the block's.
    for (const Plm::Emitter& e : window.effect().emitterList()) {
        if (&e != &own) {
            other = &e;
        }
    }
    ASSERT_NE(other, nullptr);
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    EXPECT_EQ(Ple::Be::ParamEmitter::offeredEmitters(block), std::vector<boost::uuids::uuid>({other->id()}));
    panel.choose("Connected emitter", 1);
    EXPECT_TRUE(block.emitterId() == other->id());
    EXPECT_EQ(window.log, OneCommit);
    panel.choose("Connected emitter", 0);
    EXPECT_FALSE(block.emitterId());

    // The other emitter attaching this one: it is offered no more.
    block.setEmitterId(boost::optional<boost::uuids::uuid>(other->id()));
    // Looked up again through the effect, because the pointer found above is to a const emitter
    // and a block has to be added.
    Plm::Emitter& otherEmitter = *window.effect().findEmitter(other->id());
    auto attaching = std::make_unique<Plm::BlockParamEmitter>();
    attaching->setEmitterId(boost::optional<boost::uuids::uuid>(own.id()));
    otherEmitter.addBlock(std::move(attaching));
    // The block's own choice is cleared, so what remains is the other emitter's attachment to this
    // one. Offering that emitter now would close a circle.
    block.setEmitterId(boost::optional<boost::uuids::uuid>());
    // The effect has no third emitter, so nothing is left to offer.
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(block).empty());
}

// Reflections are followed over several steps and in both directions. First two emitters descend
// from the block's emitter by reflection and are left out. Then the block's emitter is made to
// reflect the remaining one, which drops out as well.
TEST_F(RowEdits, EmitterParameterLeavesOutEmittersOnAChainOfReflectionsWithItsEmitter)
{
    Plm::System& effect = window.effect();
    Plm::Emitter& own = window.emitter();
    const Plm::Emitter* other = nullptr;
    for (const Plm::Emitter& e : effect.emitterList()) {
        // Keeps the last emitter that is not the block's own; with two in the effect there is just
        // one.
        other = &e != &own ? &e : other;
    }
    ASSERT_NE(other, nullptr);
    // A reflection of the block's emitter, and a reflection of that reflection.
    Plm::Emitter* reflection = effect.addEmitterReflection(own);
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(effect.addEmitterReflection(*reflection), nullptr);
    // The two of the fixture and the two reflections made above. One of the four may be offered.
    ASSERT_EQ(effect.emitterList().size(), 4u);

    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    EXPECT_EQ(Ple::Be::ParamEmitter::offeredEmitters(block), std::vector<boost::uuids::uuid>({other->id()}));
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None, " + other->name() + "]");

    // The block's emitter reflecting the other one: that one is left out as well.
    Plm::ReflSource source;
    source.id = other->id();
    // Now the chain runs from the block's emitter up to the other one, against the direction of
    // the reflections above.
    own.setReflectionSource(source);
    // Shown again so that the choice is built from the changed emitters.
    panel.show(block);
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(block).empty());
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None]");
}

// The emitter is a project resource of its own here and not part of an effect, so its system() is
// null and there is no list of emitters to offer. The editor must still open and show "None".
TEST_F(RowEdits, EmitterParameterInAnEmitterWithoutAnEffectOffersOnlyNone)
{
    Plm::Project& model = *window.project().projectModel();
    std::unique_ptr<Plm::ProjectResource> resource =
        std::make_unique<Plm::ProjectResourceEmitter>(Plm::createEmitter("Solo", model.settings().rendererType()));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("solo", resource);
    ASSERT_TRUE(handler);
    model.afterTreeChange();
    window.project().holdResource(handler->path());
    Plm::Emitter& solo = *handler->resource()->asEmitterResource()->emitter();
    ASSERT_EQ(solo.system(), nullptr);
    auto block = std::make_unique<Plm::BlockParamEmitter>();
    // Taken before the move below, as the pointer gives up the block when the emitter takes it.
    Plm::BlockParamEmitter& added = *block;
    solo.addBlock(std::move(block));

    ASSERT_NE(panel.show(added), nullptr);
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(added).empty());
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None]");
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
}

// The property is an optional inside an optional: the outer one says whether there is an override,
// the inner one which emitter it names. "None" sets an override that holds no emitter, and revert
// removes the override. emitterId() is empty in both cases, so only hasOverride() tells them
// apart.
TEST_F(RowEdits, ChoosingNoneKeepsAnOverrideWithoutAnEmitterAndRevertDropsIt)
{
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    // A new block has no override, which is the state revert has to bring back.
    ASSERT_FALSE(block.emitterIdProp().hasOverride());
    panel.choose("Connected emitter", 1);
    ASSERT_TRUE(block.emitterId());
    window.log.clear();

    panel.choose("Connected emitter", 0);
    EXPECT_TRUE(block.emitterIdProp().hasOverride()) << "\"None\" is a value of its own";
    EXPECT_FALSE(block.emitterId());
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
    EXPECT_EQ(window.log, OneCommit);
    window.log.clear();

    // The shown text stays "None", yet the block changes, so this counts as a commit too.
    panel.revert("Connected emitter");
    EXPECT_FALSE(block.emitterIdProp().hasOverride());
    EXPECT_FALSE(block.emitterId());
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
    EXPECT_EQ(window.log, OneCommit);
}

// Tests the changer behind the choice on its own. It turns an index into an emitter id, with 0 for
// "None" and n for entry n - 1 of its list.
TEST_F(RowEdits, EmitterChangerIgnoresAnIndexBeyondItsList)
{
    auto& block = add(std::make_unique<Plm::BlockParamEmitter>());
    const boost::uuids::uuid id = (*window.effect().emitterList().begin()).id();
    // A list of one id, so the indexes it accepts are 0 and 1.
    Ple::Be::ParamEmitter::EmitterChanger changer(
        Plm::makePropChanger(
            block.emitterIdProp(),
            [&block](const boost::optional<boost::optional<boost::uuids::uuid>>& value) { block.setEmitterId(value); }),
        {id});
    changer.setOverride(1);
    EXPECT_EQ(*changer.value(), 1);
    // 2 is the first index past the end and 100 is far beyond it. Both must leave the emitter
    // chosen by index 1 in place.
    changer.setOverride(2);
    changer.setOverride(100);
    EXPECT_TRUE(block.emitterId() == id);
    changer.setOverride(0);
    EXPECT_EQ(*changer.value(), 0);
}

// Under the second renderer type the draw order is not supported, but a block that already holds
// "Before parent" must remain editable to get back to "After parent". Once it is back, the row is
// disabled. The description differs between the two states and is checked in each.
TEST_F(RowEdits, DrawOrderFollowsThePreviewRenderer)
{
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    EXPECT_TRUE(panel.property("Draw order")->isEnabled());
    panel.choose("Draw order", 1);
    EXPECT_EQ(block.drawOrder(), Plm::BlockParamEmitter::EnumDrawOrder::BeforeParent);
    EXPECT_EQ(window.log, OneCommit);

    constexpr int Gpu33Renderer = 1;
    window.project().projectModel()->settings().setRendererType(Gpu33Renderer);
    // Another block is shown in between and then the first one again, so its rows are built anew
    // under the changed renderer.
    show(std::make_unique<Plm::BlockParamEmitter>());
    panel.show(block);
    // "Before parent" stays editable so that it can be changed back.
    EXPECT_TRUE(panel.property("Draw order")->isEnabled());
    EXPECT_TRUE(panel.description("Draw order").contains("\"Before parent\" is not supported"));
    panel.choose("Draw order", 0);
    EXPECT_EQ(block.drawOrder(), Plm::BlockParamEmitter::EnumDrawOrder::AfterParent);
    // The value is "After parent" again, so nothing is left to change and the same row turns
    // disabled without being shown anew.
    EXPECT_FALSE(panel.property("Draw order")->isEnabled());
    EXPECT_TRUE(panel.description("Draw order").contains("Draw order is not supported"));
}

// Vector rows are groups of the sheet's own; the editor's groups (expression inputs, the noise's
// output range) go with it too.
TEST_F(RowEdits, GroupRowsAreDeletedWhenTheEditorStops)
{
    const Ple::PropertyBrowser& browser = window.browser();
    // Counted before an editor is shown, so the checks below measure only what the editors add.
    const auto groups = browser.groupManager()->properties().size();
    show(std::make_unique<Plm::BlockFuncExpression>());
    panel.type("Inputs number", "5");
    // One group for each of the five inputs. An exact count also catches groups that are made
    // again and leaked when the number changes.
    EXPECT_EQ(browser.groupManager()->properties().size(), groups + 5);
    show(std::make_unique<Plm::BlockFuncRandom>());
    // The editor was replaced rather than hidden; its groups have to go on that path as well as on
    // hide() below.
    EXPECT_EQ(browser.groupManager()->properties().size(), groups);
    show(std::make_unique<Plm::BlockFuncNoise>());
    EXPECT_GT(browser.groupManager()->properties().size(), groups);
    panel.hide();
    EXPECT_EQ(browser.groupManager()->properties().size(), groups);
}

// A picture of the panel per family, kept for review.
struct FamilyCase {
    // Goes into the picture's file name, as in "block_editor_gen".
    const char* family;
    std::function<std::unique_ptr<Plm::Block>()> make;
};

// One block stands for each family of kinds; the tables above cover the rows of the others.
const FamilyCase Families[] = {
    {"param", [] { return std::make_unique<Plm::BlockParamEmitter>(); }},
    {"func", [] { return std::make_unique<Plm::BlockFuncNoise>(); }},
    {"glob", [] { return std::make_unique<Plm::BlockGlobParamTyped<vec3>>(); }},
    {"gen", [] { return std::make_unique<Plm::BlockGenEvenPeriodic>(); }},
    {"term", [] { return std::make_unique<Plm::BlockTermLess>(); }},
    {"construct", [] { return std::make_unique<Plm::BlockConstructStrip>(); }},
};

// Only checks that a picture with content was written. How it looks is not compared with anything.
TEST_F(RowEdits, PanelPicturePerFamily)
{
    for (const FamilyCase& test : Families) {
        SCOPED_TRACE(test.family);
        show(test.make());
        const QString path = panel.screenshot(QStringLiteral("block_editor_") + QString::fromLatin1(test.family));
        EXPECT_TRUE(QFileInfo(path).size() > 0);
    }
}

} // namespace RowEditsTests

// ---- Quads constructor and its origin picker ----
// The quads constructor's editor: its rows and the mode rows they rebuild, and the origin picker
// with its texture view, snapping, zoom, frames, debounce and undo, opened from the origin row.

namespace ConstructQuadsTests {

using Quads = Plm::BlockConstructQuads;

std::vector<std::string> namesOf(const std::vector<QtProperty*>& rows)
{
    std::vector<std::string> names;
    for (const QtProperty* row : rows) {
        names.push_back(row->propertyName().toStdString());
    }
    return names;
}

// Runs the quads editor made by the factory against a block of a real project. The editor has no
// parent, so the unique_ptr is its only owner, and being the last member it is destroyed before
// the accessor and the window.
class QuadsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quads = &window.add(Quads::create());
        // Finds the block by its id through the resource, so it yields null once the block is
        // removed, where the raw quads pointer would dangle.
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), quads->id());
        // The cast gives null when the factory returns nothing or another type of editor, and the
        // assert below reports both.
        editor.reset(dynamic_cast<Ple::Be::ConstructQuads2d*>(
            Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the factory's row makes the quads editor";
        ASSERT_TRUE(editor->startEdit());
        window.log.clear();
    }

    // The block as the project holds it now.
    Quads* block() const { return dynamic_cast<Quads*>(accessor->block()); }
    Ple::PropertyBrowser& browser() const { return window.browser(); }
    QtProperty* row(const char* path) const { return PropertiesTesting::propertyNamed(browser(), path); }
    // Sets the index in the property manager, which skips the cell editor but takes the same way
    // on to the block.
    void chooseMode(QtProperty* modeRow, int index) const { browser().enumManager()->setValue(modeRow, index); }

    // Clicks the origin row's action; while the dialog runs, act is called with it once shown.
    void pickOrigin(const std::function<void(Ple::OriginPickerDialog&)>& act)
    {
        // Stays false when no dialog comes up, in which case act never runs and its checks would
        // be passed over in silence.
        bool ran = false;
        // The click below does not return until the dialog closes. The timer is set beforehand and
        // fires inside the dialog's own event loop, which is the only place where the test can act
        // on it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Ple::OriginPickerDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            act(*dialog);
            if (QPointer<Ple::OriginPickerDialog>(dialog)) {
                // Closes the dialog, and with that lets the signal below return.
                dialog->accept();
            }
        });
        // Stands for a click on the icon of the origin row and blocks until the dialog is done.
        Q_EMIT browser().propertyActionIconClicked(editor->originRow());
        EXPECT_TRUE(ran);
    }

    BeTest::EditorWindow window;
    Quads* quads = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Ple::Be::ConstructQuads2d> editor;
};

// The eight top rows in their order, each with a description, and the items of the three choices.
// The tests below choose by index, so the order of the items matters to them: Free, Rect and Grid
// are index 1.
TEST_F(QuadsEditorTest, ShowsItsEightRowsWithDescriptions)
{
    std::vector<std::string> names;
    for (QtProperty* top : browser().properties()) {
        names.push_back(top->propertyName().toStdString());
        EXPECT_FALSE(top->descriptionToolTip().isEmpty()) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Generate geometry", "Texture", "Quad origin", "Rotation type",
                                               "Size type", "Color", "Alpha", "Texture mapping"}));
    EXPECT_EQ(browser().enumManager()->enumNames(editor->rotationTypeRow()), (QStringList{"Faced", "Free"}));
    EXPECT_EQ(browser().enumManager()->enumNames(editor->sizeTypeRow()), (QStringList{"Quad", "Rect"}));
    EXPECT_EQ(browser().enumManager()->enumNames(editor->texMappingRow()), (QStringList{"Whole texture", "Grid"}));
}

// Each of the three modes owns child rows that are deleted and made again when it changes. Row
// pointers taken before a change are stale after it, so the editor is asked for its rows again
// after each switch.
TEST_F(QuadsEditorTest, ModeRowsRebuildTheirChildren)
{
    // Faced rotation has its angle; free rotation none.
    quads->setRotationType(Ps::EnumConstructorQuadsRotationOp::Faced);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(namesOf(editor->rotationRows()), std::vector<std::string>{"Angle"});
    EXPECT_EQ(editor->rotationTypeRow()->subProperties().size(), 1);
    chooseMode(editor->rotationTypeRow(), 1);
    EXPECT_EQ(block()->rotationType(), Ps::EnumConstructorQuadsRotationOp::Free);
    // Checked in the editor's own list and in the property tree, because a row could be dropped
    // from one and stay in the other.
    EXPECT_TRUE(editor->rotationRows().empty());
    EXPECT_TRUE(editor->rotationTypeRow()->subProperties().isEmpty());

    // The size as one number or as a vector.
    chooseMode(editor->sizeTypeRow(), 0);
    ASSERT_EQ(editor->sizeRows().size(), 1u);
    QtProperty* size = editor->sizeRows()[0];
    EXPECT_EQ(size->propertyName(), "Size");
    // The manager tells the two size rows apart, as both are named "Size": one is a number of the
    // double manager, the other a vector group with two components.
    ASSERT_EQ(size->propertyManager(), browser().doubleManager());
    browser().doubleManager()->setValue(size, 2.5);
    EXPECT_FLOAT_EQ(block()->size(), 2.5f);
    chooseMode(editor->sizeTypeRow(), 1);
    ASSERT_EQ(editor->sizeRows().size(), 1u);
    EXPECT_EQ(editor->sizeRows()[0]->propertyName(), "Size");
    // The same name as before but another property, since the mode changed from one number to a
    // vector.
    EXPECT_NE(editor->sizeRows()[0]->propertyManager(), browser().doubleManager());
    EXPECT_EQ(editor->sizeRows()[0]->subProperties().size(), 2) << "width and height";

    // A grid has its columns and rows, 1 to 255.
    chooseMode(editor->texMappingRow(), 1);
    ASSERT_EQ(namesOf(editor->gridRows()), (std::vector<std::string>{"Columns", "Rows"}));
    for (QtProperty* grid : editor->gridRows()) {
        // The lower end is 1, so the panel cannot set a grid without columns or rows.
        EXPECT_EQ(browser().intManager()->minimum(grid), 1);
        EXPECT_EQ(browser().intManager()->maximum(grid), 255);
    }
    browser().intManager()->setValue(editor->gridRows()[0], 4);
    EXPECT_EQ(block()->texOpGridCols(), 4u);
    chooseMode(editor->texMappingRow(), 0);
    EXPECT_TRUE(editor->gridRows().empty());
    EXPECT_GT(window.count("commit"), 0u) << "each row edit commits";
}

// Changes the mode in the model, past the editor. The rows have to follow at the next update pass,
// both when they appear and when they go.
TEST_F(QuadsEditorTest, AModeChangedElsewhereRebuildsItsRowsOnTheNextUpdate)
{
    quads->setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(namesOf(editor->gridRows()), (std::vector<std::string>{"Columns", "Rows"}));
    quads->setTexOp(Ps::EnumConstructorQuadsTexOp::WholeTexture);
    window.mainWnd().updateAllWindows();
    EXPECT_TRUE(editor->gridRows().empty());
}

// While the dialog is open each pick goes straight to the block and refreshes the windows, but
// commits nothing. When the dialog closes, the block is committed once if its origin differs from
// the one at the start. In the second half a pick is undone inside the dialog, so there is no
// difference and no commit.
TEST_F(QuadsEditorTest, TheOriginPickerSetsTheOriginLiveAndOneCommitFollowsTheDialog)
{
    quads->setOrigin(glm::vec2(0.5f, 0.5f));
    std::vector<glm::vec2> seen;
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select Quad Origin");
        // The block maps the whole texture, so there are no frames to step through and no label
        // for them.
        EXPECT_EQ(dialog.frameLabel(), nullptr) << "no grid";
        dialog.resize(500, 500);
        QApplication::processEvents();
        Ple::OriginTextureWidget* texture = dialog.textureWidget();
        ASSERT_FALSE(texture->imageRect().isEmpty());
        // Two picks, each a press and a release: both reach the block at once.
        for (const glm::vec2 target : {glm::vec2(0.25f, 0.75f), glm::vec2(0.8f, 0.1f)}) {
            // Counted before the click, so the check after it sees this pick's update and not one
            // from the pick before.
            const size_t updates = window.count("update");
            QTest::mouseClick(texture, Qt::LeftButton, Qt::NoModifier, texture->widgetPoint(target));
            seen.push_back(block()->origin());
            // The target is turned into a whole pixel and back, so the origin comes out near it
            // and not equal to it.
            EXPECT_NEAR(seen.back().x, target.x, 0.02f);
            EXPECT_NEAR(seen.back().y, target.y, 0.02f);
            EXPECT_GT(window.count("update"), updates) << "the preview follows";
        }
        EXPECT_EQ(window.count("commit"), 0u) << "no commit while the dialog is open";
    });
    EXPECT_EQ(window.count("commit"), 1u);
    // Two picks were made; the last one is what stays.
    EXPECT_EQ(block()->origin(), seen.back());

    // Picks that end at the origin the dialog started with: no commit.
    window.log.clear();
    const glm::vec2 start = block()->origin();
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        dialog.resize(500, 500);
        QApplication::processEvents();
        QTest::mouseClick(dialog.textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog.textureWidget()->widgetPoint(glm::vec2(0.3f, 0.3f)));
        // Undo inside the dialog also writes to the block, which is checked while the dialog is
        // still open.
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(block()->origin(), start);
    });
    EXPECT_EQ(window.count("commit"), 0u);
}

// The dialog runs its own event loop, so the block or the editor can disappear before it closes.
// In the first half the block is removed and a pick follows; in the second the editor is deleted
// instead. In both the pick and the accept must commit nothing.
TEST_F(QuadsEditorTest, ABlockOrEditorThatGoesDuringTheDialogIsSkipped)
{
    // The block goes: the emitter loses it while the dialog is open.
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        // From here the accessor yields no block, and the quads pointer must not be used again.
        window.emitter().removeBlock(quads->id());
        dialog.resize(400, 400);
        QApplication::processEvents();
        QTest::mouseClick(dialog.textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog.textureWidget()->widgetPoint(glm::vec2(0.1f, 0.1f)));
    });
    EXPECT_EQ(window.count("commit"), 0u);

    // The editor goes.
    Quads& other = window.add(Quads::create());
    // A second block with an editor of its own, because the first one has lost its block.
    accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), other.id());
    editor.reset(dynamic_cast<Ple::Be::ConstructQuads2d*>(
        Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
    ASSERT_TRUE(editor->startEdit());
    window.log.clear();
    const glm::vec2 before = other.origin();
    // Taken now, since the editor that knows the row is deleted while the dialog is open.
    QtProperty* originRow = editor->originRow();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Ple::OriginPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The editor is destroyed while the signal it answered is still being handled further up
        // the stack. The code after the dialog must not touch it.
        editor.reset();
        dialog->resize(400, 400);
        QApplication::processEvents();
        QTest::mouseClick(dialog->textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog->textureWidget()->widgetPoint(glm::vec2(0.9f, 0.9f)));
        dialog->accept();
    });
    Q_EMIT browser().propertyActionIconClicked(originRow);
    EXPECT_EQ(window.count("commit"), 0u);
    // The pick at 0.9, 0.9 would show here if it had been written.
    EXPECT_EQ(other.origin(), before) << "nothing writes through an editor that went";
}

// The dialog on its own.

class OriginDialogTest : public ::testing::Test {
protected:
    // Makes and shows a dialog without a project, with a grid of the given size; 1 by 1 means no
    // grid. The spy is attached after the showing, so its count starts with the test's first pick.
    void open(int columns, int rows, const glm::vec2& origin = glm::vec2(0.5f))
    {
        dialog = std::make_unique<Ple::OriginPickerDialog>(nullptr, nullptr, "missing.png", origin, columns, rows);
        dialog->resize(500, 520);
        dialog->show();
        QApplication::processEvents();
        spy = std::make_unique<QSignalSpy>(dialog.get(), &Ple::OriginPickerDialog::originChanged);
    }
    Ple::OriginTextureWidget& texture() const { return *dialog->textureWidget(); }
    void click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // A full press and release, which settles the pick at once without the wait that a drag
        // has.
        QTest::mouseClick(&texture(), Qt::LeftButton, modifiers, at);
    }

    BeTest::EditorWindow window;
    std::unique_ptr<Ple::OriginPickerDialog> dialog;
    // Declared after the dialog it listens to, so it is destroyed first.
    std::unique_ptr<QSignalSpy> spy;
};

// The texture's name leads to no file, so the checker picture of 64 by 64 is shown in its place.
// The origin may lie outside the picture, so the dialog starts zoomed out a little and accepts
// picks beside the frame.
TEST_F(OriginDialogTest, AMissingTextureShowsThePlaceholder)
{
    open(1, 1);
    const QImage placeholder = Ple::OriginPickerDialog::checkerImage();
    EXPECT_EQ(placeholder.size(), QSize(64, 64));
    EXPECT_EQ(texture().framePixmap().size(), QSize(64, 64));
    EXPECT_EQ(dialog->coordsLabel()->text(), "Origin: (0.50, 0.50)");
    // 1 / 1.2 is about 0.83, so the frame takes up five sixths of the room it could fill.
    EXPECT_FLOAT_EQ(texture().zoom(), 1.0f / 1.2f) << "room around the frame for the origin";

    // Left of the frame: a negative x.
    const QRect r = texture().imageRect();
    // A quarter of the picture's width left of its edge, so x is -0.25. The division drops a
    // fraction of a pixel, hence the tolerance below.
    click(QPoint(r.left() - r.width() / 4, r.center().y()));
    EXPECT_NEAR(dialog->currentOrigin().x, -0.25f, 0.01f);
    EXPECT_TRUE(dialog->coordsLabel()->text().startsWith("Origin: (-0.25, ")) << dialog->coordsLabel()->text().toStdString();
}

// The second click on the same pixel gives the origin that is already settled. It must neither be
// announced nor add a step to the undo stack.
TEST_F(OriginDialogTest, ClickingTheCommittedSpotAnnouncesNothing)
{
    open(1, 1, glm::vec2(0.5f));
    click(texture().widgetPoint(glm::vec2(0.2f, 0.2f)));
    EXPECT_EQ(spy->count(), 1);
    click(texture().widgetPoint(glm::vec2(0.2f, 0.2f)));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(dialog->undoStack().size(), 1u);
}

// With Shift held, a pick near a marked point takes that point exactly. The snapping offsets are
// about 12.8, 8.5, 12.7 and 10 pixels long and the last is about 28.3, so the cases lie on both
// sides of the limit of 15.
TEST_F(OriginDialogTest, ShiftSnapsToTheMarkedPointsWithinFifteenPixels)
{
    open(1, 1);
    const QRect r = texture().imageRect();
    // At this width the tested points, half a picture apart, are at least 50 pixels from each
    // other, so an offset cannot bring a pick near the wrong one.
    ASSERT_GT(r.width(), 100);
    struct Case {
        QPoint offset; // from the point's widget place
        glm::vec2 point;
        bool snaps;
    };
    const Case cases[] = {
        {QPoint(10, -8), glm::vec2(0.0f, 0.0f), true},   {QPoint(-6, 6), glm::vec2(1.0f, 1.0f), true},
        {QPoint(9, 9), glm::vec2(0.5f, 0.5f), true},      {QPoint(-10, 0), glm::vec2(0.5f, 1.0f), true},
        {QPoint(20, 20), glm::vec2(0.5f, 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        // The key goes to the dialog, which switches the snapping on. The click carries the
        // modifier too, as a real one with Shift held would.
        QTest::keyPress(dialog.get(), Qt::Key_Shift);
        EXPECT_TRUE(texture().isSnapping());
        click(texture().widgetPoint(c.point) + c.offset, Qt::ShiftModifier);
        QTest::keyRelease(dialog.get(), Qt::Key_Shift);
        EXPECT_FALSE(texture().isSnapping());
        if (c.snaps) {
            // Exact equality, because a snapped origin is the point's own value and is not
            // computed back from the pixel.
            EXPECT_EQ(dialog->currentOrigin(), c.point);
        } else {
            EXPECT_NE(dialog->currentOrigin(), c.point);
        }
    }
    // Without Shift nothing snaps.
    click(texture().widgetPoint(glm::vec2(0.0f)) + QPoint(5, -5));
    EXPECT_NE(dialog->currentOrigin(), glm::vec2(0.0f));
}

// Turns the wheel in both directions until the zoom no longer changes and checks that it stopped
// at the limit on that side. The limits are also compared with 10 and 0.1, so a change of the
// constants is noticed.
TEST_F(OriginDialogTest, TheWheelZoomsBetweenATenthAndTenfold)
{
    open(1, 1);
    // Until the zoom stops changing.
    const auto wheel = [&](int delta, int times) {
        // No zoom is negative, so the loop runs at least once. It ends early when a step leaves
        // the zoom as it was, and times is only an upper bound.
        float last = -1.0f;
        for (int i = 0; i < times && last != texture().zoom(); ++i) {
            last = texture().zoom();
            // 120 is one notch of a common wheel in Qt's units; the sign is the direction.
            QWheelEvent event(QPointF(50, 50), texture().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&texture(), &event);
        }
    };
    const float start = texture().zoom();
    wheel(120, 1);
    EXPECT_GT(texture().zoom(), start);
    wheel(120, 100);
    EXPECT_FLOAT_EQ(texture().zoom(), Ple::OriginTextureWidget::MaxZoom);
    EXPECT_FLOAT_EQ(Ple::OriginTextureWidget::MaxZoom, 10.0f);
    wheel(-120, 100);
    EXPECT_FLOAT_EQ(texture().zoom(), Ple::OriginTextureWidget::MinZoom);
    EXPECT_FLOAT_EQ(Ple::OriginTextureWidget::MinZoom, 0.1f);
}

// A grid of 4 by 2 gives 8 frames, counted from 0 in the code and from 1 in the label. One cell of
// the 64 by 64 placeholder is 64 / 4 = 16 wide and 64 / 2 = 32 high.
TEST_F(OriginDialogTest, GridFramesStepWithTheButtons)
{
    open(4, 2);
    ASSERT_NE(dialog->frameLabel(), nullptr);
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 1 / 8");
    EXPECT_EQ(texture().framePixmap().size(), QSize(16, 32)) << "one cell of the placeholder";
    QTest::mouseClick(dialog->prevButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->currentFrame(), 0) << "no frame before the first";
    // Three clicks more than the seven steps to the last frame, so the end is tried as well.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog->currentFrame(), 7);
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 8 / 8");
    QTest::mouseClick(dialog->prevButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 7 / 8");
    // The texture view has to follow the dialog's frame; the label alone would not show that it
    // did.
    EXPECT_EQ(texture().frame(), 6);
}

// During a drag the origin is announced only after the pointer has rested for the debounce time,
// or at the release, whichever comes first. Here the rest comes first, so the release at the same
// point has nothing new to announce.
TEST_F(OriginDialogTest, ADragIsAnnouncedAfterItsRestAndAtTheRelease)
{
    open(1, 1);
    const QPoint a = texture().widgetPoint(glm::vec2(0.2f, 0.2f));
    const QPoint b = texture().widgetPoint(glm::vec2(0.7f, 0.6f));
    QTest::mousePress(&texture(), Qt::LeftButton, Qt::NoModifier, a);
    // A move has no button of its own, but the left one has to be listed as held for this to count
    // as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(b), texture().mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // Sent directly, so it is handled before the next line. The timer cannot fire in between,
    // which makes the check for no announcement certain.
    QApplication::sendEvent(&texture(), &move);
    EXPECT_EQ(spy->count(), 0) << "nothing announced during the move";
    EXPECT_TRUE(dialog->debounceTimer().isActive());
    EXPECT_EQ(dialog->debounceTimer().interval(), Ple::OriginPickerDialog::DebounceMs);
    EXPECT_EQ(Ple::OriginPickerDialog::DebounceMs, 300);
    // Runs the event loop until the timer fires. The guard time only ends a test that hangs and is
    // not part of what is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy->count() == 1; }, utils::testing::HangGuardMs));
    EXPECT_NEAR(spy->at(0).at(0).value<glm::vec2>().x, 0.7f, 0.02f);
    // The release at the rested point announces nothing new.
    QTest::mouseRelease(&texture(), Qt::LeftButton, Qt::NoModifier, b);
    EXPECT_EQ(spy->count(), 1);
    // The release stops the timer, so no late announcement can follow it.
    EXPECT_FALSE(dialog->debounceTimer().isActive());
}

// Steps back through two picks to the start and forward again, with one step too many at the
// start. The announcements add up to six: two picks, two undos and two redos, while the undo at
// the empty end adds none.
TEST_F(OriginDialogTest, CtrlZAndCtrlYStepThroughTheSettledOrigins)
{
    open(1, 1, glm::vec2(0.5f));
    click(texture().widgetPoint(glm::vec2(0.1f, 0.1f)));
    const glm::vec2 first = dialog->currentOrigin();
    click(texture().widgetPoint(glm::vec2(0.9f, 0.9f)));
    const glm::vec2 second = dialog->currentOrigin();
    EXPECT_EQ(spy->count(), 2);
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), first);
    // The dialog and its texture view each hold an origin, and an undo has to set both.
    EXPECT_EQ(texture().origin(), first);
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), glm::vec2(0.5f));
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), glm::vec2(0.5f)) << "nothing left to undo";
    QTest::keyClick(dialog.get(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(dialog.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), second);
    EXPECT_EQ(spy->count(), 6) << "each step announced, none past the ends";
    EXPECT_EQ(spy->last().at(0).value<glm::vec2>(), second);
    // A new pick clears what could be redone.
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    // The undo before this leaves one origin to redo. A pick from there starts a new branch, so
    // that one must go.
    click(texture().widgetPoint(glm::vec2(0.3f, 0.6f)));
    EXPECT_TRUE(dialog->redoStack().empty());
}

// The texture is read as a regular file only: a FIFO (or its link) shows the placeholder and is
// never opened, where reading it would hold the dialog for good; a picture file shows itself.
TEST_F(OriginDialogTest, ATextureIsReadOnlyFromARegularFile)
{
    const boost::filesystem::path textures = window.project().projectModel()->settings().texturesDir();
    // 8 by 6, so that a frame's size tells this picture from the 64 by 64 placeholder.
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    UtilsTesting::FifoGuard fifo(textures / "pipe.png", png.toStdString());
    // The link ends at the FIFO, so a check of the link's own type alone would not be enough.
    TestFiles::makeLink(textures / "pipe.png", textures / "pipe-link.png");
    ASSERT_TRUE(QtTestFiles::savePicture(picture, QString::fromStdString((textures / "green.png").string()), "PNG"));
    struct Case {
        const char* texture;
        QSize shown;
    };
    for (const Case& c : {Case{"pipe.png", QSize(64, 64)}, Case{"pipe-link.png", QSize(64, 64)},
                          Case{"green.png", QSize(8, 6)}}) {
        SCOPED_TRACE(c.texture);
        // The texture is loaded by the constructor, so the dialog need not be shown.
        Ple::OriginPickerDialog picker(nullptr, &window.project(), c.texture, glm::vec2(0.5f), 1, 1);
        EXPECT_EQ(picker.textureWidget()->framePixmap().size(), c.shown);
    }
    // The size alone does not prove this: a dialog could open the FIFO, fail to read it and still
    // show the placeholder.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

// A grid with its second frame showing, so the picture includes the frame label and buttons.
// Loading the file back checks that it is a readable image.
TEST_F(OriginDialogTest, Screenshot)
{
    open(4, 2, glm::vec2(0.25f, 0.75f));
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    const QString path = WidgetTesting::saveScreenshot(dialog.get(), "origin_picker");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace ConstructQuadsTests

// ---- Curves block and the curve editor ----
// The curves block's editor: its output type and track rows, the curve editor in the graph editor's
// dock, previews and commits of curve edits, and the curve view kept in the block.

namespace FuncCurvesTests {

using Curves = Plm::BlockFuncCurves;

// The block is made in SetUp() but the editor only in start(), so a test can give the block tracks
// or view bytes first. A test may call start() again after resetting the editor, to see what a new
// one reads from the same block.
class CurvesEditorTest : public ::testing::Test {
protected:
    void SetUp() override { curves = &window.add(Curves::create()); }

    void start()
    {
        // Looks the block up by id, so block() is null once the emitter has lost it.
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), curves->id());
        editor.reset(dynamic_cast<Ple::Be::FuncCurves*>(
            Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the factory's row makes the curves editor";
        ASSERT_TRUE(editor->startEdit());
        ASSERT_NE(editor->curveEditor(), nullptr);
        // Opening the editor can log updates of its own; the tests count from here.
        window.log.clear();
    }

    Curves* block() const { return dynamic_cast<Curves*>(accessor->block()); }
    Ple::PropertyBrowser& browser() const { return window.browser(); }
    PlotEdWidget& curveEditor() const { return *editor->curveEditor(); }
    // The names of the track rows in the editor's order, for comparing them with the tracks
    // expected.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const QtProperty* row : editor->curveRows()) {
            names.push_back(row->propertyName().toStdString());
        }
        return names;
    }

    BeTest::EditorWindow window;
    Curves* curves = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Ple::Be::FuncCurves> editor;
};

// Tracks 0 to 3 have names of their own; from track 4 on the name is the index plus one, so 4 is
// "Track 5" and 40 is "Track 41". From track 3 on the colour is the same grey.
TEST(CurvesTrackLook, NamedTracksThenNumberedGreyOnes)
{
    struct Case {
        size_t track;
        const char* name;
        QRgb color;
    };
    const Case cases[] = {{0, "X (R)", 0xFF0000}, {1, "Y (G)", 0x00BB00}, {2, "Z (B)", 0x0000FF},
                          {3, "Alpha", 0x808080}, {4, "Track 5", 0x808080}, {40, "Track 41", 0x808080}};
    for (const Case& c : cases) {
        const Ple::Be::FuncCurves::TrackLook look = Ple::Be::FuncCurves::trackLook(c.track);
        EXPECT_EQ(look.name.toStdString(), c.name);
        // The mask drops the alpha byte, which QColor::rgb() sets to 0xFF.
        EXPECT_EQ(look.color.rgb() & 0xFFFFFF, c.color) << c.name;
    }
}

// The output type fixes the number of tracks, and the rows in the panel and the curves in the
// graph editor both have to match it. It is changed through the row first and then in the model,
// where the editor learns of it only at the update pass.
TEST_F(CurvesEditorTest, OutputTypeChoosesTheTrackRowsAndCurves)
{
    start();
    QtProperty* output = PropertiesTesting::propertyNamed(browser(), "Output type");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(browser().enumManager()->enumNames(output), (QStringList{"Float", "Vector2", "Vector3"}));
    ASSERT_NE(editor->curvesGroupRow(), nullptr);
    EXPECT_EQ(editor->curvesGroupRow()->propertyName(), "Curves");
    EXPECT_EQ(rowNames().size(), block()->numTracks());
    EXPECT_EQ(curveEditor().plotCount(), block()->numTracks());
    EXPECT_EQ(window.mainWnd().editorWnd()->innerEditor(), &curveEditor()) << "in the Graph Editor dock";

    // Index 2 is Vector3, which means three tracks. The single commit counted below covers the
    // type and the tracks together.
    browser().enumManager()->setValue(output, 2);
    EXPECT_EQ(block()->numTracks(), 3u);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"X (R)", "Y (G)", "Z (B)"}));
    EXPECT_EQ(curveEditor().plotCount(), 3u);
    EXPECT_EQ(window.count("commit"), 1u);
    browser().enumManager()->setValue(output, 0);
    EXPECT_EQ(rowNames(), std::vector<std::string>{"X (R)"});
    EXPECT_EQ(curveEditor().plotCount(), 1u);

    // A track count changed elsewhere: the rows follow at the next update, never reading past the
    // block's tracks.
    curves->setNumTracks(2);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"X (R)", "Y (G)"}));
    EXPECT_EQ(curveEditor().plotCount(), 2u);
}

// A preview copies the curves to the block and refreshes the windows without a commit. A finished
// edit commits once, either for all curves as a batch or for one curve by its index. The curve
// editor's signals are emitted by hand after its curve is changed, in place of a mouse drag.
TEST_F(CurvesEditorTest, PreviewsReachTheBlockWithoutACommitAndFinishedEditsCommitOnce)
{
    curves->setNumTracks(2);
    start();
    // The count before the edit, as the number of keys in a new track is not fixed here.
    const uint32_t keys = block()->track(0).numKeys();

    curveEditor().plot(0)->appendKeyAtTime(5.0f, glm::vec2(1.0f));
    Q_EMIT curveEditor().allPlotsPreviewChanged();
    EXPECT_EQ(block()->track(0).numKeys(), keys + 1);
    EXPECT_EQ(window.count("commit"), 0u);
    EXPECT_GT(window.count("update"), 0u) << "the preview follows";

    Q_EMIT curveEditor().allPlotsEditedBatched();
    EXPECT_EQ(window.count("commit"), 1u) << "a batch is one commit";
    // The batch writes all tracks, so both rows are marked as modified although only the first
    // curve was changed.
    for (const QtProperty* row : editor->curveRows()) {
        EXPECT_TRUE(row->isModified()) << row->propertyName().toStdString();
    }

    curveEditor().plot(1)->appendKeyAtTime(6.0f, glm::vec2(1.0f));
    // Names a single curve, so that one has to reach the block; the key counts of the two sides
    // are compared below.
    Q_EMIT curveEditor().plotEdited(1);
    EXPECT_EQ(block()->track(1).numKeys(), curveEditor().plot(1)->numKeys());
    EXPECT_EQ(window.count("commit"), 2u);
    // The block has two tracks, so index 7 is out of range and has to be ignored, without a
    // commit.
    Q_EMIT curveEditor().plotEdited(7);
    EXPECT_EQ(window.count("commit"), 2u) << "no track 8";
}

// Position and size of the curve view are kept in the block as bytes, outside the undo history.
// They are written when the editor opens and when the view changes, and read back by the next
// editor.
TEST_F(CurvesEditorTest, TheCurveViewIsStoredInTheBlockWithoutACommit)
{
    start();
    ASSERT_NE(block()->curveEdSave(), nullptr) << "the fitted view is stored at once";
    curveEditor().setViewPos(glm::vec2(3.0f, 4.0f));
    curveEditor().setViewSize(glm::vec2(2.0f, 8.0f));
    // Emitted by hand, so that the view just set is stored whether or not the setters signal it.
    Q_EMIT curveEditor().viewChanged();
    EXPECT_EQ(window.count("commit"), 0u);

    // The next editor shows the stored view.
    editor.reset();
    // A new editor on the same block: the values can only have come from the stored bytes.
    start();
    EXPECT_EQ(curveEditor().viewPos(), glm::vec2(3.0f, 4.0f));
    EXPECT_EQ(curveEditor().viewSize(), glm::vec2(2.0f, 8.0f));
}

// The stored bytes come from a file and may be damaged. Whatever they hold, the editor must open
// with a view of finite, positive size and replace the bytes with that view, without a commit.
TEST_F(CurvesEditorTest, DamagedViewBytesFitTheViewToTheCurvesAndStoreIt)
{
    // Byte rows of three lengths, 1, 7 and 64, none of which is a view that can be restored.
    const std::vector<std::vector<uint8_t>> damaged = {{0x01}, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13, 0x37},
                                                       std::vector<uint8_t>(64, 0xFF)};
    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        curves->setCurveEdSave(bytes);
        // The editor of the round before goes first, so start() opens a new one that has to read
        // the damaged bytes.
        editor.reset();
        start();
        const glm::vec2 size = curveEditor().viewSize();
        // Infinity and NaN are ruled out as well as zero, since a scale computed from such a size
        // could not be used.
        EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0.0f && size.y > 0.0f);
        ASSERT_NE(block()->curveEdSave(), nullptr);
        EXPECT_NE(*block()->curveEdSave(), bytes) << "the fitted view replaces them";
        EXPECT_EQ(window.count("commit"), 0u);
    }
}

// An update pass normally replaces the editor's curves with the block's. During a mouse edit that
// would pull the curve from under the user's hand, so the pass leaves it alone until the editor is
// idle again.
TEST_F(CurvesEditorTest, AnEditInProgressKeepsItsCurvesThroughAnUpdatePass)
{
    start();
    curveEditor().resize(400, 300);
    curveEditor().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&curveEditor(), utils::testing::HangGuardMs));
    // Renders the canvas once before the mouse is used on it.
    curveEditor().canvas()->grab();
    // Holding the curve keeps its address from being used again, so a comparison of pointers
    // really tells whether it was replaced.
    const std::shared_ptr<Plot> shown = curveEditor().plot(0);

    // The block's curve changes during a rectangle selection: the pass leaves the editor's curve.
    QTest::mousePress(curveEditor().canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A null result means that the current state is not Idle: the press has started the selection.
    ASSERT_EQ(curveEditor().stateMachine().currentAs<PlotEdStates::Idle>(), nullptr);
    // A copy, since the block's track is changed by setting a whole curve.
    Plot changed = block()->track(0);
    changed.appendKeyAtTime(4.0f, glm::vec2(1.0f));
    block()->setTrack(0, changed);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(curveEditor().plot(0), shown) << "the curve under the edit stays";
    QTest::mouseRelease(curveEditor().canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // The release ends the selection. Only in this state may the next pass replace the curve.
    ASSERT_NE(curveEditor().stateMachine().currentAs<PlotEdStates::Idle>(), nullptr);

    // Idle again: a change reaches the editor.
    changed.appendKeyAtTime(6.0f, glm::vec2(1.0f));
    block()->setTrack(0, changed);
    window.mainWnd().updateAllWindows();
    // Another object with the block's values. The copy still has the key at 4, so both changes
    // made in the model arrive together.
    EXPECT_NE(curveEditor().plot(0), shown);
    EXPECT_EQ(*curveEditor().plot(0), changed);
}

// The block is removed while its curve editor stays open. The four signals then have no block to
// write to and must pass without a commit.
TEST_F(CurvesEditorTest, ABlockThatWentLeavesTheEditorInert)
{
    start();
    window.emitter().removeBlock(curves->id());
    // Changes the curve editor's own curve, which still exists, so that the signals below have
    // something to deliver.
    curveEditor().plot(0)->appendKeyAtTime(5.0f, glm::vec2(1.0f));
    Q_EMIT curveEditor().allPlotsPreviewChanged();
    Q_EMIT curveEditor().allPlotsEditedBatched();
    Q_EMIT curveEditor().plotEdited(0);
    Q_EMIT curveEditor().viewChanged();
    EXPECT_EQ(window.count("commit"), 0u);
}

// The curve editor's errors, a refused paste among them, are told as the editor's notices are:
// an entry of the notification history and a pop-up whose alert says the refusal.
TEST_F(CurvesEditorTest, ARefusedPasteIsToldAsAnErrorNotice)
{
    start();
    // The window hands out the interface; the history belongs to the concrete class.
    auto* notifier = dynamic_cast<Ple::Notifier*>(window.mainWnd().notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();
    // Made before the paste, so that it is listening when the alert is raised.
    WidgetTesting::BusRecorder bus;
    // Plain text that is not a set of keys, so the paste is refused.
    QGuiApplication::clipboard()->setText("no keys");
    QTest::keyClick(&curveEditor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(notifier->history()->count(), before + 1);
    // Entry 0 is the newest one.
    EXPECT_EQ(notifier->history()->entry(0).text, "Clipboard does not contain valid plot keys");
    EXPECT_EQ(notifier->history()->entry(0).level, Ple::Notifier::levelOf(Ple::INotifier::Error));
    // Other events may be recorded around the alert, so the one wanted is searched for. On failure
    // the whole record is printed.
    EXPECT_TRUE(std::any_of(bus.events().begin(), bus.events().end(), [](const auto& event) {
        return event.type == QAccessible::Alert && event.name == "Error"
               && event.description == "Clipboard does not contain valid plot keys";
    })) << bus.dump().toStdString();
}

} // namespace FuncCurvesTests

// ---- Editor factory ----
// The factory's table by kind: one row per kind of the list in its order, found by the kind's saved
// name; an editor is made exactly for the rows that have one, with its parent, accessor and project.

namespace CreateEditorTests {

// Makes a block from its saved kind name through the registry, as opposed to a constructor call.
std::unique_ptr<Plm::Block> blockOfKind(const char* kind)
{
    return Plm::BlockRegistry::instance().create(utils::HashedString(kind));
}

// The least an editor needs: it shows itself in the panel and adds no rows.
class TestEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    bool startEditImpl() override { return showInPanel(); }
};

// The factory's table and the list of kinds run in parallel, entry by entry. For each kind the
// lookup must return that very row, and a kind with properties must have an editor made here or be
// marked as edited above this library, but not both.
TEST(EditorFactory, EachKindFindsItsOwnRowInTheListsOrder)
{
    const std::span<const Ple::Be::EditorRow> rows = Ple::Be::editorRows();
    const std::span<const PlmTest::KindEntry> kinds = PlmTest::everyKind();
    // Asserted before the loop, as both lists are read with the same index.
    ASSERT_EQ(rows.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        EXPECT_EQ(rows[i].factoryName().text(), kinds[i].name);
        const std::unique_ptr<Plm::Block> block = kinds[i].make();
        // Compares addresses, so a second row with the same name further up the table would be
        // found first and fail.
        EXPECT_EQ(Ple::Be::findEditorRow(*block), &rows[i]);
        // A kind with settings has an editor, here or above this library.
        if (!block->props().empty()) {
            EXPECT_TRUE(rows[i].make || rows[i].editedAbove);
        }
        EXPECT_FALSE(rows[i].make && rows[i].editedAbove);
    }
    // A kind that is not in the list, so the lookup has to return null.
    PlmTest::TestFunc unknown;
    EXPECT_EQ(Ple::Be::findEditorRow(unknown), nullptr);
}

// Goes through all kinds and expects an editor just where the row has a maker. It also covers the
// calls that cannot give one: no accessor at all, and an accessor that yields no block.
TEST(EditorFactory, MakesAnEditorExactlyForTheRowsThatHaveOne)
{
    // There is no fixture window here to make the application that widgets need.
    BrTest::ensureRendererApp();
    QObject parent;
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Plm::Block> block = kind.make();
        const Ple::Be::EditorRow* row = Ple::Be::findEditorRow(*block);
        const auto accessor = std::make_shared<Ple::BlockAccessorDirect>(block.get());
        // Window and project are null, which has to be enough for making an editor without
        // starting it.
        Ple::BlockPropsEditor* editor = Ple::Be::createEditor(&parent, nullptr, nullptr, accessor);
        EXPECT_EQ(editor != nullptr, row && row->make);
        // Deleted in each round, so the editor does not outlive the block its accessor points to.
        // Deleting null does nothing.
        delete editor;
    }
    EXPECT_EQ(Ple::Be::createEditor(&parent, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Ple::Be::createEditor(&parent, nullptr, nullptr, std::make_shared<Ple::BlockAccessorDirect>(nullptr)),
              nullptr);
}

// Uses the form of the factory that takes a table, with a single row made here, so the test does
// not depend on a real editor. It checks what the factory passes on to the new editor and that it
// does not start the editing itself.
TEST(EditorFactory, AnEditorIsAChildOfTheParentWithTheAccessorAndTheProject)
{
    BeTest::EditorWindow window;
    const Ple::Be::EditorRow rows[] = {
        {[]() -> const utils::HashedString& {
             // Static, because the function returns a reference to it.
             static const utils::HashedString name("func_random");
             return name;
         },
         [](QObject* parent, Ple::MainWnd* wnd) -> Ple::BlockPropsEditor* { return new TestEditor(parent, wnd); }}};
    QObject parent;
    std::unique_ptr<Plm::Block> func = blockOfKind("func_random");
    std::unique_ptr<Plm::Block> glob = blockOfKind("glob_time");
    const auto accessor = std::make_shared<Ple::BlockAccessorDirect>(func.get());
    Ple::BlockPropsEditor* editor =
        Ple::Be::createEditor(rows, &parent, &window.mainWnd(), &window.project(), accessor);
    ASSERT_NE(dynamic_cast<TestEditor*>(editor), nullptr);
    EXPECT_EQ(editor->parent(), &parent);
    EXPECT_EQ(editor->accessor(), accessor);
    EXPECT_EQ(editor->project(), &window.project());
    EXPECT_EQ(editor->blockId(), func->id());
    EXPECT_FALSE(editor->isEditing());
    // The table has no row for this kind, so there is no editor, even though the kind itself
    // exists.
    EXPECT_EQ(Ple::Be::createEditor(rows, &parent, &window.mainWnd(), &window.project(),
                                    std::make_shared<Ple::BlockAccessorDirect>(glob.get())),
              nullptr);
}

} // namespace CreateEditorTests

} // namespace
