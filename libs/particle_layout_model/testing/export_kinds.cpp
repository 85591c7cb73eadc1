#include "particle_layout_model/testing/export_kinds.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"

#include <string>

namespace PlmTest {

namespace {

const char* const KindNames[] = {
    "positioner", "param_user_updater", "construct_quads", "term_path", "term_less", "param_velocity",
    "param_position", "param_user_quat", "param_user_vec3", "param_user_vec2", "param_user_float",
    "param_lifetime", "param_emitter", "glob_emitter_traveled_dist", "glob_camera_dir", "glob_num_particles",
    "glob_emitter_rot", "glob_emitter_dir", "glob_emitter_pos", "glob_system_time", "glob_time",
    "glob_param_quat", "glob_param_vec3", "glob_param_vec2", "glob_param_float", "gen_approx_manual",
    "gen_even_periodic", "gen_approx_distance", "gen_approx_rate", "gen_distance", "gen_periodic",
    "construct_strip", "func_transform3", "func_vec2rot", "func_rot2vec", "func_move", "func_conv2to3",
    "func_noise", "func_transform", "func_force_move3", "func_force_move2", "func_area", "func_curves",
    "func_lerp_vec3", "func_lerp_vec2", "func_lerp_float", "func_direction_vec3", "func_direction_vec2",
    "func_distrib_vec3", "func_distrib_vec2", "func_distrib_float", "func_path", "func_axis_from_rotation",
    "func_rotation_from_axes", "func_rotation_axis", "func_random", "func_random_vec", "func_split_vec3",
    "func_split_vec2", "func_expression",
};

} // namespace

std::span<const char* const> exportKindNames()
{
    return KindNames;
}

std::unique_ptr<Plm::BlockFuncExpression> expressionBlock(
    const char* text, const std::vector<std::pair<const char*, Plm::EnumConnectorType>>& inputs)
{
    auto block = Plm::BlockFuncExpression::create();
    block->setNumInputs(static_cast<unsigned int>(inputs.size()));
    for (unsigned int i = 0; i < inputs.size(); ++i) {
        block->setInputName(i, std::string(inputs[i].first));
        block->setInputType(i, inputs[i].second);
    }
    block->setExpression(std::string(text));
    return block;
}

} // namespace PlmTest
