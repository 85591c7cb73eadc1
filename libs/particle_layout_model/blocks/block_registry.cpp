#include "particle_layout_model/blocks/block_registry.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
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
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"

namespace Plm {

const BlockRegistry& BlockRegistry::instance()
{
    static const BlockRegistry registry;
    return registry;
}

// Kinds are registered in the catalogue order of the block kinds.
BlockRegistry::BlockRegistry()
{
    registerBlock<BlockFuncTransform>();
    registerBlock<BlockFuncCurves>();
    registerBlock<BlockFuncNoise>();
    registerBlock<BlockFuncTransform3>();
    registerBlock<BlockFuncArea>();
    registerBlock<BlockFuncDistrib<float>>();
    registerBlock<BlockFuncDistrib<glm::vec2>>();
    registerBlock<BlockFuncDistrib<glm::vec3>>();
    registerBlock<BlockFuncDirection<glm::vec2>>();
    registerBlock<BlockFuncDirection<glm::vec3>>();
    registerBlock<BlockFuncLerp<float>>();
    registerBlock<BlockFuncLerp<glm::vec2>>();
    registerBlock<BlockFuncLerp<glm::vec3>>();
    registerBlock<BlockFuncSplitVec<glm::vec2>>();
    registerBlock<BlockFuncSplitVec<glm::vec3>>();
    registerBlock<BlockFuncForceMove<glm::vec2>>();
    registerBlock<BlockFuncForceMove<glm::vec3>>();
    registerBlock<BlockFuncRandom>();
    registerBlock<BlockFuncRandomVec>();
    registerBlock<BlockFuncRotationAxis>();
    registerBlock<BlockFuncRotationFromAxes>();
    registerBlock<BlockFuncAxisFromRotation>();
    registerBlock<BlockFuncMove>();
    registerBlock<BlockFuncConv2to3>();
    registerBlock<BlockFuncRot2Vec>();
    registerBlock<BlockFuncVec2Rot>();
    registerBlock<BlockTermLess>();
    registerBlock<BlockTermPath>();
    registerBlock<BlockFuncExpression>();
    registerBlock<BlockFuncPath>();
    registerBlock<BlockGenPeriodic>();
    registerBlock<BlockGenDistance>();
    registerBlock<BlockGenApproxRate>();
    registerBlock<BlockGenApproxDistance>();
    registerBlock<BlockGenEvenPeriodic>();
    registerBlock<BlockGenApproxManual>();
    registerBlock<BlockGlobParamTyped<float>>();
    registerBlock<BlockGlobParamTyped<glm::vec2>>();
    registerBlock<BlockGlobParamTyped<glm::vec3>>();
    registerBlock<BlockGlobParamTyped<glm::quat>>();
    registerBlock<BlockGlobTime>();
    registerBlock<BlockGlobSystemTime>();
    registerBlock<BlockGlobEmitterPos>();
    registerBlock<BlockGlobEmitterDir>();
    registerBlock<BlockGlobEmitterRot>();
    registerBlock<BlockGlobNumParticles>();
    registerBlock<BlockGlobCameraDir>();
    registerBlock<BlockGlobEmitterTraveledDist>();
    registerBlock<BlockParamEmitter>();
    registerBlock<BlockParamLifetime>();
    registerBlock<BlockParamUserTyped<float>>();
    registerBlock<BlockParamUserTyped<glm::vec2>>();
    registerBlock<BlockParamUserTyped<glm::vec3>>();
    registerBlock<BlockParamUserTyped<glm::quat>>();
    registerBlock<BlockParamPosition>();
    registerBlock<BlockParamVelocity>();
    registerBlock<BlockParamUserUpdater>();
    registerBlock<BlockPositioner>();
    registerBlock<BlockConstructQuads>();
    registerBlock<BlockConstructStrip>();
}

template <typename T>
void BlockRegistry::registerBlock()
{
    // A second kind under a name already present leaves the first in place.
    creators_.emplace(T::staticFactoryName(), []() -> Block* { return new T(Block::LoadTag{}); });
}

std::unique_ptr<Block> BlockRegistry::create(const utils::HashedString& name) const
{
    const auto it = creators_.find(name);
    if (it == creators_.end()) {
        return nullptr;
    }
    return std::unique_ptr<Block>(it->second());
}

std::unique_ptr<Block> loadBlock(Sl::RevisionLoader& loader)
{
    utils::HashedString name;
    Sl::loadHashedString(loader, name);
    std::unique_ptr<Block> block = BlockRegistry::instance().create(name);
    if (!block) {
        throw Sl::OldLoaderVersionException();
    }
    block->load(loader);
    return block;
}

std::unique_ptr<Block> loadBlockFromBytes(const std::vector<uint8_t>& bytes)
{
    auto loader = Sl::makeRevisionLoader(bytes.data(), bytes.size());
    return loadBlock(*loader);
}

} // namespace Plm
