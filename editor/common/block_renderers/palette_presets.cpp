#include "common/block_renderers/palette_presets.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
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
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "utils/curves/plot.h"

#include <cassert>

namespace Ple::Br {

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;
using Blocks = std::vector<std::unique_ptr<Plm::Block>>;

template <typename T>
void addUserParam(Blocks& blocks, const char* name)
{
    auto block = std::make_unique<Plm::BlockParamUserTyped<T>>();
    block->setName(std::string(name));
    block->setInitExternal(false);
    blocks.push_back(std::move(block));
}

template <typename T>
void addGlobParam(Blocks& blocks, const char* name)
{
    auto block = std::make_unique<Plm::BlockGlobParamTyped<T>>();
    block->setName(std::string(name));
    blocks.push_back(std::move(block));
}

void addExpression(Blocks& blocks, const char* expression, unsigned int inputs)
{
    auto block = Plm::BlockFuncExpression::create();
    block->setExpression(std::string(expression));
    block->setNumInputs(inputs);
    blocks.push_back(std::move(block));
}

void addCurves(Blocks& blocks, unsigned int tracks)
{
    static const float Keys[][2] = {{0.0f, 1.0f}, {0.8f, 0.0f}, {0.3f, 0.7f}};
    auto block = Plm::BlockFuncCurves::create();
    block->setNumTracks(tracks);
    for (unsigned int k = 0; k < tracks; ++k) {
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, Keys[k][0]));
        plot.addKey(PlotKeySmooth(1.0f, Keys[k][1]));
        block->setTrack(k, plot);
    }
    blocks.push_back(std::move(block));
}

} // namespace

std::vector<std::unique_ptr<Plm::Block>> palettePresets()
{
    Blocks blocks;
    // Particle's properties.
    blocks.push_back(Plm::BlockParamLifetime::create());
    auto position = Plm::BlockParamPosition::create();
    position->setName(std::string("Position"));
    blocks.push_back(std::move(position));
    auto velocity = Plm::BlockParamVelocity::create();
    velocity->setName(std::string("Velocity"));
    blocks.push_back(std::move(velocity));
    addUserParam<float>(blocks, "Property");
    addUserParam<vec2>(blocks, "Property2");
    addUserParam<vec3>(blocks, "Property3");
    addUserParam<quat>(blocks, "PropertyR");
    blocks.push_back(Plm::BlockParamEmitter::create());
    // Value providers.
    blocks.push_back(Plm::BlockFuncDistrib<float>::create());
    blocks.push_back(Plm::BlockFuncDistrib<vec2>::create());
    blocks.push_back(Plm::BlockFuncDistrib<vec3>::create());
    blocks.push_back(Plm::BlockFuncDirection<vec2>::create());
    blocks.push_back(Plm::BlockFuncDirection<vec3>::create());
    blocks.push_back(Plm::BlockFuncRotationAxis::create());
    blocks.push_back(Plm::BlockFuncRotationFromAxes::create());
    // Math.
    addExpression(blocks, "a", 1);
    addExpression(blocks, "a + b", 2);
    addExpression(blocks, "a * b", 2);
    addExpression(blocks, "a / b", 2);
    blocks.push_back(Plm::BlockFuncLerp<float>::create());
    blocks.push_back(std::make_unique<Plm::BlockFuncLerp<vec2>>());
    blocks.push_back(std::make_unique<Plm::BlockFuncLerp<vec3>>());
    // Random.
    blocks.push_back(Plm::BlockFuncRandom::create());
    blocks.push_back(Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2));
    blocks.push_back(Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec3));
    // Converters.
    blocks.push_back(Plm::BlockFuncAxisFromRotation::create());
    blocks.push_back(Plm::BlockFuncConv2to3::create());
    blocks.push_back(std::make_unique<Plm::BlockFuncSplitVec<vec2>>());
    blocks.push_back(std::make_unique<Plm::BlockFuncSplitVec<vec3>>());
    blocks.push_back(Plm::BlockFuncRot2Vec::create());
    blocks.push_back(Plm::BlockFuncVec2Rot::create());
    // Curves & Areas.
    addCurves(blocks, 1);
    addCurves(blocks, 2);
    addCurves(blocks, 3);
    blocks.push_back(Plm::BlockFuncArea::create());
    blocks.push_back(Plm::BlockFuncPath::create());
    // Move.
    blocks.push_back(Plm::BlockFuncMove::create(Plm::EnumConnectorType::Float));
    blocks.push_back(Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec2));
    blocks.push_back(Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3));
    blocks.push_back(std::make_unique<Plm::BlockFuncForceMove<vec2>>());
    blocks.push_back(std::make_unique<Plm::BlockFuncForceMove<vec3>>());
    // Transform.
    blocks.push_back(Plm::BlockFuncTransform::create(false));
    blocks.push_back(Plm::BlockFuncTransform::create(true));
    blocks.push_back(Plm::BlockFuncTransform3::create());
    // Noise.
    blocks.push_back(Plm::BlockFuncNoise::create());
    // Emitter's custom properties.
    addGlobParam<float>(blocks, "Property");
    addGlobParam<vec2>(blocks, "Property2");
    addGlobParam<vec3>(blocks, "Property3");
    addGlobParam<quat>(blocks, "PropertyR");
    // Globals.
    blocks.push_back(Plm::BlockGlobTime::create());
    blocks.push_back(Plm::BlockGlobSystemTime::create());
    blocks.push_back(Plm::BlockGlobEmitterPos::create());
    blocks.push_back(Plm::BlockGlobEmitterDir::create());
    blocks.push_back(Plm::BlockGlobEmitterRot::create());
    blocks.push_back(Plm::BlockGlobNumParticles::create());
    blocks.push_back(Plm::BlockGlobCameraDir::create());
    blocks.push_back(Plm::BlockGlobEmitterTraveledDist::create());
    // Generators.
    blocks.push_back(Plm::BlockGenPeriodic::create());
    blocks.push_back(Plm::BlockGenDistance::create());
    blocks.push_back(Plm::BlockGenApproxRate::create());
    blocks.push_back(Plm::BlockGenApproxDistance::create());
    blocks.push_back(Plm::BlockGenEvenPeriodic::create());
    blocks.push_back(Plm::BlockGenApproxManual::create());
    // Terminators.
    blocks.push_back(Plm::BlockTermLess::create());
    blocks.push_back(Plm::BlockTermPath::create());
    // Constructors.
    blocks.push_back(Plm::BlockConstructQuads::create());
    assert(blocks.size() == PalettePresetCount);
    return blocks;
}

} // namespace Ple::Br
