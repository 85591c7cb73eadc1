#include "common/block_editors/create_editor.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/construct/construct_quads2d.h"
#include "common/block_editors/func/func_curves.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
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
#include "particle_layout_model/blocks/term/block_term_path.h"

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

// The velocity and position blocks are vec3 user parameters: their rows come first. The editors
// of every kind come with their own changes, each filling the second argument of its row.
const EditorRow Rows[] = {
    row<Plm::BlockConstructQuads, ConstructQuads2d>(),
    row<Plm::BlockConstructStrip>(),
    row<Plm::BlockFuncDistrib<float>>(),
    row<Plm::BlockFuncDistrib<vec2>>(),
    row<Plm::BlockFuncDistrib<vec3>>(),
    row<Plm::BlockFuncDirection<vec2>>(),
    row<Plm::BlockFuncDirection<vec3>>(),
    row<Plm::BlockFuncLerp<float>>(),
    row<Plm::BlockFuncLerp<vec2>>(),
    row<Plm::BlockFuncLerp<vec3>>(),
    row<Plm::BlockFuncArea>(),
    row<Plm::BlockFuncCurves, FuncCurves>(),
    row<Plm::BlockFuncExpression>(),
    row<Plm::BlockFuncPath>(),
    row<Plm::BlockFuncRandom>(),
    row<Plm::BlockFuncRotationAxis>(),
    row<Plm::BlockFuncRotationFromAxes>(),
    row<Plm::BlockFuncRandomVec>(),
    row<Plm::BlockFuncForceMove<vec2>>(),
    row<Plm::BlockFuncForceMove<vec3>>(),
    row<Plm::BlockFuncTransform>(),
    row<Plm::BlockFuncConv2to3>(),
    row<Plm::BlockFuncMove>(),
    row<Plm::BlockFuncRot2Vec>(),
    row<Plm::BlockFuncVec2Rot>(),
    row<Plm::BlockFuncNoise>(),
    row<Plm::BlockFuncTransform3>(),
    row<Plm::BlockTermLess>(),
    row<Plm::BlockTermPath>(),
    row<Plm::BlockGenPeriodic>(),
    row<Plm::BlockGenDistance>(),
    row<Plm::BlockGenApproxRate>(),
    row<Plm::BlockGenApproxDistance>(),
    row<Plm::BlockGenEvenPeriodic>(),
    row<Plm::BlockGenApproxManual>(),
    row<Plm::BlockGlobParamTyped<float>>(),
    row<Plm::BlockGlobParamTyped<vec2>>(),
    row<Plm::BlockGlobParamTyped<vec3>>(),
    row<Plm::BlockGlobParamTyped<quat>>(),
    row<Plm::BlockParamEmitter>(),
    row<Plm::BlockParamVelocity>(),
    row<Plm::BlockParamPosition>(),
    row<Plm::BlockParamUserTyped<float>>(),
    row<Plm::BlockParamUserTyped<vec2>>(),
    row<Plm::BlockParamUserTyped<vec3>>(),
    row<Plm::BlockParamUserTyped<quat>>(),
    row<Plm::BlockPositioner>(),
};

} // namespace

std::span<const EditorRow> editorRows()
{
    return Rows;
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
