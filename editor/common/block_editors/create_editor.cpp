#include "common/block_editors/create_editor.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/construct/construct_quads2d.h"
#include "common/block_editors/func/func_curves.h"
#include "common/block_editors/func/func_expression.h"
#include "common/block_editors/func/func_force_move.h"
#include "common/block_editors/func/func_rotation_from_axes.h"
#include "common/block_editors/func/func_transform3.h"
#include "common/block_editors/gen/gen_approx_manual.h"
#include "common/block_editors/gen/gen_approx_rate.h"
#include "common/block_editors/gen/gen_even_periodic.h"
#include "common/block_editors/gen/gen_periodic.h"
#include "common/block_editors/param/param_emitter.h"
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/block_kinds.h"

#include "utils/hash/hashed_string.h"

#include <type_traits>

namespace Ple::Be {

// The rows of every kind that KindEditor edits, each defined beside its kind's other editors
// (func/func_lerp.cpp): a kind edited so without its definition fails to link.
#define PLE_KIND_ROWS_DECLARATION(Name, ...)                                                                           \
    void addKindRows(RowsEditor& editor, PLM_BLOCK_KIND_CLASS(__VA_ARGS__) & block);
PLM_BLOCK_KINDS(PLE_KIND_ROWS_DECLARATION)
#undef PLE_KIND_ROWS_DECLARATION

// The declarations below are read by decltype only, never called: they have no definitions, in a
// namespace of their own since an unnamed one would call them unused.
namespace KindEditors {

// The editor of each kind, by the kind's class: KindEditor, whose rows are the kind's addKindRows,
// unless a line below names another: the editor's own class, EditedAbove for a kind whose editor
// lives above this library (areas and paths, drawn in the preview: the program fills their rows of
// its copy of the table, setEditorMaker), NoSettings for a kind without settings.
struct EditedAbove {};
struct NoSettings {};
template <typename EditorT>
using Is = std::type_identity<EditorT>;
template <typename Kind>
using Of = std::type_identity<Kind>;

template <typename Kind>
Is<KindEditor<Kind>> editorOf(Of<Kind>);
Is<NoSettings> editorOf(Of<Plm::BlockParamUserUpdater>);
Is<ConstructQuads2d> editorOf(Of<Plm::BlockConstructQuads>);
Is<EditedAbove> editorOf(Of<Plm::BlockTermPath>);
Is<NoSettings> editorOf(Of<Plm::BlockParamLifetime>);
Is<ParamEmitter> editorOf(Of<Plm::BlockParamEmitter>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobEmitterTraveledDist>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobCameraDir>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobNumParticles>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobEmitterRot>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobEmitterDir>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobEmitterPos>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobSystemTime>);
Is<NoSettings> editorOf(Of<Plm::BlockGlobTime>);
Is<GenApproxManual> editorOf(Of<Plm::BlockGenApproxManual>);
Is<GenEvenPeriodic> editorOf(Of<Plm::BlockGenEvenPeriodic>);
Is<GenApproxRate> editorOf(Of<Plm::BlockGenApproxRate>);
Is<GenPeriodic> editorOf(Of<Plm::BlockGenPeriodic>);
Is<FuncTransform3> editorOf(Of<Plm::BlockFuncTransform3>);
template <typename T>
Is<FuncForceMove<T>> editorOf(Of<Plm::BlockFuncForceMove<T>>);
Is<EditedAbove> editorOf(Of<Plm::BlockFuncArea>);
Is<FuncCurves> editorOf(Of<Plm::BlockFuncCurves>);
Is<EditedAbove> editorOf(Of<Plm::BlockFuncPath>);
Is<NoSettings> editorOf(Of<Plm::BlockFuncAxisFromRotation>);
Is<FuncRotationFromAxes> editorOf(Of<Plm::BlockFuncRotationFromAxes>);
template <typename T>
Is<NoSettings> editorOf(Of<Plm::BlockFuncSplitVec<T>>);
Is<FuncExpression> editorOf(Of<Plm::BlockFuncExpression>);

} // namespace KindEditors

namespace {

// The row of a kind.
template <typename Kind>
constexpr EditorRow row()
{
    namespace K = KindEditors;
    using EditorT = typename decltype(K::editorOf(K::Of<Kind>{}))::type;
    constexpr bool editedAbove = std::is_same_v<EditorT, K::EditedAbove>;
    BlockPropsEditor* (*make)(QObject*, MainWnd*) = nullptr;
    if constexpr (!editedAbove && !std::is_same_v<EditorT, K::NoSettings>) {
        make = [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new EditorT(parent, mainWnd); };
    }
    return {&Kind::staticFactoryName, make, editedAbove};
}

// One row per kind, in the list's order (block_kinds.h).
const EditorRow Rows[] = {
#define PLM_EDITOR_ROW(Name, ...) row<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>(),
    PLM_BLOCK_KINDS(PLM_EDITOR_ROW)
#undef PLM_EDITOR_ROW
};

} // namespace

std::span<const EditorRow> editorRows()
{
    return Rows;
}

bool setEditorMaker(std::span<EditorRow> rows, const utils::HashedString& factoryName,
                    BlockPropsEditor* (*make)(QObject*, MainWnd*))
{
    for (EditorRow& candidate : rows) {
        if (candidate.factoryName() == factoryName) {
            candidate.make = make;
            return true;
        }
    }
    return false;
}

const EditorRow* findEditorRow(const Plm::Block& block, std::span<const EditorRow> rows)
{
    const utils::HashedString& name = block.factoryName();
    for (const EditorRow& candidate : rows) {
        if (candidate.factoryName() == name) {
            return &candidate;
        }
    }
    return nullptr;
}

BlockPropsEditor* createEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                               const std::shared_ptr<BlockAccessor>& accessor)
{
    return createEditor(editorRows(), parent, mainWnd, project, accessor);
}

BlockPropsEditor* createEditor(std::span<const EditorRow> rows, QObject* parent, MainWnd* mainWnd, Project* project,
                               const std::shared_ptr<BlockAccessor>& accessor)
{
    const Plm::Block* block = accessor ? accessor->block() : nullptr;
    const EditorRow* found = block ? findEditorRow(*block, rows) : nullptr;
    if (!found || !found->make) {
        return nullptr;
    }
    BlockPropsEditor* editor = found->make(parent, mainWnd);
    editor->setAccessor(accessor);
    editor->setProject(project);
    return editor;
}

} // namespace Ple::Be
