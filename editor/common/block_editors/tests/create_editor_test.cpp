/*
 * Checks the table that leads from a block to its properties editor, and the factory function that
 * builds editors from that table. The registry makes a block from its kind name, findEditorRow
 * picks the row that fits the block, and createEditor goes on from there to an editor with its
 * parent, accessor and project set. Two tests run a list of 60 kinds against the real table. The
 * last one brings a table with a single row, so it can check the building step with an editor
 * class of its own.
 */
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/block_renderers/testing/renderer_test_app.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "utils/hash/hashed_string.h"

#include <gtest/gtest.h>

#include <QObject>

#include <set>
#include <string>

namespace {

// Every kind of the registry and the row its editor comes from; "" for the kinds without one.
struct KindCase {
    const char* kind;
    // Compared with the text of the found row's factory name. An empty string means that
    // findEditorRow must return null.
    const char* row;
};

// 47 kinds with a row and 13 without. A new kind or row needs an entry here and new totals in the
// first test.
const KindCase Kinds[] = {
    {"construct_quads", "construct_quads"},
    {"construct_strip", "construct_strip"},
    {"func_distrib_float", "func_distrib_float"},
    {"func_distrib_vec2", "func_distrib_vec2"},
    {"func_distrib_vec3", "func_distrib_vec3"},
    {"func_direction_vec2", "func_direction_vec2"},
    {"func_direction_vec3", "func_direction_vec3"},
    {"func_lerp_float", "func_lerp_float"},
    {"func_lerp_vec2", "func_lerp_vec2"},
    {"func_lerp_vec3", "func_lerp_vec3"},
    {"func_area", "func_area"},
    {"func_curves", "func_curves"},
    {"func_expression", "func_expression"},
    {"func_path", "func_path"},
    {"func_random", "func_random"},
    {"func_rotation_axis", "func_rotation_axis"},
    {"func_rotation_from_axes", "func_rotation_from_axes"},
    {"func_random_vec", "func_random_vec"},
    {"func_force_move2", "func_force_move2"},
    {"func_force_move3", "func_force_move3"},
    {"func_transform", "func_transform"},
    {"func_conv2to3", "func_conv2to3"},
    {"func_move", "func_move"},
    {"func_rot2vec", "func_rot2vec"},
    {"func_vec2rot", "func_vec2rot"},
    {"func_noise", "func_noise"},
    {"func_transform3", "func_transform3"},
    {"term_less", "term_less"},
    {"term_path", "term_path"},
    {"gen_periodic", "gen_periodic"},
    {"gen_distance", "gen_distance"},
    {"gen_approx_rate", "gen_approx_rate"},
    {"gen_approx_distance", "gen_approx_distance"},
    {"gen_even_periodic", "gen_even_periodic"},
    {"gen_approx_manual", "gen_approx_manual"},
    {"glob_param_float", "glob_param_float"},
    {"glob_param_vec2", "glob_param_vec2"},
    {"glob_param_vec3", "glob_param_vec3"},
    {"glob_param_quat", "glob_param_quat"},
    {"param_emitter", "param_emitter"},
    // Vec3 user parameters, each with a row of its own before the plain one.
    {"param_velocity", "param_velocity"},
    {"param_position", "param_position"},
    {"param_user_float", "param_user_float"},
    {"param_user_vec2", "param_user_vec2"},
    {"param_user_vec3", "param_user_vec3"},
    {"param_user_quat", "param_user_quat"},
    {"positioner", "positioner"},
    // The kinds without settings to edit.
    {"func_axis_from_rotation", ""},
    {"func_split_vec2", ""},
    {"func_split_vec3", ""},
    {"glob_camera_dir", ""},
    {"glob_emitter_dir", ""},
    {"glob_emitter_pos", ""},
    {"glob_emitter_rot", ""},
    {"glob_emitter_traveled_dist", ""},
    {"glob_num_particles", ""},
    {"glob_system_time", ""},
    {"glob_time", ""},
    {"param_lifetime", ""},
    {"param_user_updater", ""},
};

// The caller owns the block. It belongs to no emitter, which is enough for finding a row.
std::unique_ptr<Plm::Block> blockOfKind(const char* kind)
{
    return Plm::BlockRegistry::instance().create(utils::HashedString(kind));
}

class TestEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    bool startEditImpl() override { return showInPanel(); }
};

TEST(EditorFactory, EachKindFindsTheRowOfItsOwnClass)
{
    size_t withEditor = 0;
    std::set<std::string> rowNames;
    for (const Ple::Be::EditorRow& row : Ple::Be::editorRows()) {
        // The set drops repeated names, so a set as large as the table proves that no two rows
        // share a name.
        rowNames.insert(row.factoryName().text());
    }
    EXPECT_EQ(Ple::Be::editorRows().size(), 47u);
    EXPECT_EQ(rowNames.size(), 47u) << "one row per kind";
    for (const KindCase& c : Kinds) {
        SCOPED_TRACE(c.kind);
        const std::unique_ptr<Plm::Block> block = blockOfKind(c.kind);
        ASSERT_NE(block, nullptr);
        const Ple::Be::EditorRow* row = Ple::Be::findEditorRow(*block);
        // Looks at the first character: for an empty string that is the terminating zero, which
        // counts as false.
        if (*c.row) {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->factoryName().text(), c.row);
            ++withEditor;
        } else {
            EXPECT_EQ(row, nullptr);
        }
    }
    // The list names 47 different rows and each was found by its own kind, so no row of the table
    // is hidden behind an earlier one.
    EXPECT_EQ(withEditor, 47u);
    EXPECT_EQ(std::size(Kinds), 60u);
}

TEST(EditorFactory, MakesAnEditorExactlyForTheRowsThatHaveOne)
{
    // This test opens no editor window, so it has to set up the application before it builds
    // editors.
    BrTest::ensureRendererApp();
    QObject parent;
    for (const KindCase& c : Kinds) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Plm::Block> block = blockOfKind(c.kind);
        const Ple::Be::EditorRow* row = Ple::Be::findEditorRow(*block);
        // The accessor gets a plain pointer while the block stays with the local unique_ptr, so
        // the block must outlive the editor made from it.
        const auto accessor = std::make_shared<Ple::BlockAccessorDirect>(block.get());
        Ple::BlockPropsEditor* editor = Ple::Be::createEditor(&parent, nullptr, nullptr, accessor);
        // A row may exist without a make function. The factory then returns null, just as it does
        // for a kind without a row.
        EXPECT_EQ(editor != nullptr, row && row->make);
        // Deletes the editor while its block still exists. Deleting a QObject takes it off its
        // parent's list, so the parent will not delete it again, and a null editor is fine for
        // delete.
        delete editor;
    }
    // Two ways to have no block: no accessor, and an accessor that yields null. Both give a null
    // editor.
    EXPECT_EQ(Ple::Be::createEditor(&parent, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Ple::Be::createEditor(&parent, nullptr, nullptr, std::make_shared<Ple::BlockAccessorDirect>(nullptr)),
              nullptr);
}

TEST(EditorFactory, AnEditorIsAChildOfTheParentWithTheAccessorAndTheProject)
{
    BeTest::EditorWindow window;
    // A row consists of a function for the name, a test on the block and a function that makes the
    // editor.
    const Ple::Be::EditorRow rows[] = {
        {[]() -> const utils::HashedString& {
             // Static because the function returns a reference, which has to stay valid after the
             // call.
             static const utils::HashedString name("test_editor");
             return name;
         },
         [](const Plm::Block& block) { return block.asFunc() != nullptr; },
         [](QObject* parent, Ple::MainWnd* wnd) -> Ple::BlockPropsEditor* { return new TestEditor(parent, wnd); }}};
    QObject parent;
    std::unique_ptr<Plm::Block> func = blockOfKind("func_random");
    // The counterpart for the end of the test: it is not a func block, so the table's one row
    // rejects it.
    std::unique_ptr<Plm::Block> glob = blockOfKind("glob_time");
    const auto accessor = std::make_shared<Ple::BlockAccessorDirect>(func.get());
    // This overload takes the table as its first argument; the other one works without it.
    Ple::BlockPropsEditor* editor =
        Ple::Be::createEditor(rows, &parent, &window.mainWnd(), &window.project(), accessor);
    ASSERT_NE(dynamic_cast<TestEditor*>(editor), nullptr);
    EXPECT_EQ(editor->parent(), &parent);
    EXPECT_EQ(editor->accessor(), accessor);
    EXPECT_EQ(editor->project(), &window.project());
    EXPECT_EQ(editor->blockId(), func->id());
    // Making an editor does not open it. That is left to the caller, through startEdit.
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(Ple::Be::createEditor(rows, &parent, &window.mainWnd(), &window.project(),
                                    std::make_shared<Ple::BlockAccessorDirect>(glob.get())),
              nullptr);
}

} // namespace
