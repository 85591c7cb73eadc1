#include "common/block_editors/create_editor.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/construct/construct_quads2d.h"
#include "common/block_editors/construct/construct_strip.h"
#include "common/block_editors/func/func_conv2to3.h"
#include "common/block_editors/func/func_curves.h"
#include "common/block_editors/func/func_direction.h"
#include "common/block_editors/func/func_distrib.h"
#include "common/block_editors/func/func_expression.h"
#include "common/block_editors/func/func_force_move.h"
#include "common/block_editors/func/func_lerp.h"
#include "common/block_editors/func/func_move.h"
#include "common/block_editors/func/func_noise.h"
#include "common/block_editors/func/func_random.h"
#include "common/block_editors/func/func_random_vec.h"
#include "common/block_editors/func/func_rot2vec.h"
#include "common/block_editors/func/func_rotation_axis.h"
#include "common/block_editors/func/func_rotation_from_axes.h"
#include "common/block_editors/func/func_transform.h"
#include "common/block_editors/func/func_transform3.h"
#include "common/block_editors/func/func_vec2rot.h"
#include "common/block_editors/gen/gen_approx_distance.h"
#include "common/block_editors/gen/gen_approx_manual.h"
#include "common/block_editors/gen/gen_approx_rate.h"
#include "common/block_editors/gen/gen_distance.h"
#include "common/block_editors/gen/gen_even_periodic.h"
#include "common/block_editors/gen/gen_periodic.h"
#include "common/block_editors/glob/glob_param.h"
#include "common/block_editors/param/param_emitter.h"
#include "common/block_editors/param/param_user.h"
#include "common/block_editors/param/positioner.h"
#include "common/block_editors/term/term_less.h"

#include "particle_layout_model/blocks/block_kinds.h"

#include "utils/hash/hashed_string.h"

#include <glm/gtc/quaternion.hpp>

#include <type_traits>

namespace Ple::Be {

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;

// A row for BlockT whose editor is EditorT; without EditorT, a row whose kind has no editor yet.
template <typename BlockT, typename EditorT = void>
constexpr EditorRow row()
{
    BlockPropsEditor* (*make)(QObject*, MainWnd*) = nullptr;
    if constexpr (!std::is_void_v<EditorT>) {
        make = [](QObject* parent, MainWnd* mainWnd) -> BlockPropsEditor* { return new EditorT(parent, mainWnd); };
    }
    return {&BlockT::staticFactoryName,
            [](const Plm::Block& block) { return dynamic_cast<const BlockT*>(&block) != nullptr; }, make};
}

// The velocity and position blocks are vec3 user parameters: their rows come first. A row without
// an editor is a kind whose editor lives above this library (areas and paths, drawn in the preview)
// and is filled in the program's copy of the table (setEditorMaker).
const EditorRow Rows[] = {
    row<Plm::BlockConstructQuads, ConstructQuads2d>(),
    row<Plm::BlockConstructStrip, ConstructStrip>(),
    row<Plm::BlockFuncDistrib<float>, FuncDistrib<float>>(),
    row<Plm::BlockFuncDistrib<vec2>, FuncDistrib<vec2>>(),
    row<Plm::BlockFuncDistrib<vec3>, FuncDistrib<vec3>>(),
    row<Plm::BlockFuncDirection<vec2>, FuncDirection<vec2>>(),
    row<Plm::BlockFuncDirection<vec3>, FuncDirection<vec3>>(),
    row<Plm::BlockFuncLerp<float>, FuncLerp<float>>(),
    row<Plm::BlockFuncLerp<vec2>, FuncLerp<vec2>>(),
    row<Plm::BlockFuncLerp<vec3>, FuncLerp<vec3>>(),
    row<Plm::BlockFuncArea>(),
    row<Plm::BlockFuncCurves, FuncCurves>(),
    row<Plm::BlockFuncExpression, FuncExpression>(),
    row<Plm::BlockFuncPath>(),
    row<Plm::BlockFuncRandom, FuncRandom>(),
    row<Plm::BlockFuncRotationAxis, FuncRotationAxis>(),
    row<Plm::BlockFuncRotationFromAxes, FuncRotationFromAxes>(),
    row<Plm::BlockFuncRandomVec, FuncRandomVec>(),
    row<Plm::BlockFuncForceMove<vec2>, FuncForceMove<vec2>>(),
    row<Plm::BlockFuncForceMove<vec3>, FuncForceMove<vec3>>(),
    row<Plm::BlockFuncTransform, FuncTransform>(),
    row<Plm::BlockFuncConv2to3, FuncConv2to3>(),
    row<Plm::BlockFuncMove, FuncMove>(),
    row<Plm::BlockFuncRot2Vec, FuncRot2Vec>(),
    row<Plm::BlockFuncVec2Rot, FuncVec2Rot>(),
    row<Plm::BlockFuncNoise, FuncNoise>(),
    row<Plm::BlockFuncTransform3, FuncTransform3>(),
    row<Plm::BlockTermLess, TermLess>(),
    row<Plm::BlockTermPath>(),
    row<Plm::BlockGenPeriodic, GenPeriodic>(),
    row<Plm::BlockGenDistance, GenDistance>(),
    row<Plm::BlockGenApproxRate, GenApproxRate>(),
    row<Plm::BlockGenApproxDistance, GenApproxDistance>(),
    row<Plm::BlockGenEvenPeriodic, GenEvenPeriodic>(),
    row<Plm::BlockGenApproxManual, GenApproxManual>(),
    row<Plm::BlockGlobParamTyped<float>, GlobParam<float>>(),
    row<Plm::BlockGlobParamTyped<vec2>, GlobParam<vec2>>(),
    row<Plm::BlockGlobParamTyped<vec3>, GlobParam<vec3>>(),
    row<Plm::BlockGlobParamTyped<quat>, GlobParam<quat>>(),
    row<Plm::BlockParamEmitter, ParamEmitter>(),
    row<Plm::BlockParamVelocity, ParamVelocity>(),
    row<Plm::BlockParamPosition, ParamPosition>(),
    row<Plm::BlockParamUserTyped<float>, ParamUser<float>>(),
    row<Plm::BlockParamUserTyped<vec2>, ParamUser<vec2>>(),
    row<Plm::BlockParamUserTyped<vec3>, ParamUser<vec3>>(),
    row<Plm::BlockParamUserTyped<quat>, ParamUser<quat>>(),
    row<Plm::BlockPositioner, Positioner>(),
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
    for (const EditorRow& candidate : rows) {
        if (candidate.matches(block)) {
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
