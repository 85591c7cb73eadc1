#include "particle_system/operation_registry.h"

#include "particle_system/block_allocator.h"
#include "particle_system/constructors/mesh_factory_quads.h"
#include "particle_system/constructors/mesh_factory_strip.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/functions/func_area.h"
#include "particle_system/functions/func_axis_from_rotation.h"
#include "particle_system/functions/func_conv2to3.h"
#include "particle_system/functions/func_curves.h"
#include "particle_system/functions/func_distrib.h"
#include "particle_system/functions/func_force_move.h"
#include "particle_system/functions/func_join_vec.h"
#include "particle_system/functions/func_move.h"
#include "particle_system/functions/func_noise3.h"
#include "particle_system/functions/func_path.h"
#include "particle_system/functions/func_random.h"
#include "particle_system/functions/func_random_vec.h"
#include "particle_system/functions/func_rot2vec.h"
#include "particle_system/functions/func_rotate3.h"
#include "particle_system/functions/func_rotation_axis.h"
#include "particle_system/functions/func_rotation_from_axes.h"
#include "particle_system/functions/func_split_vec.h"
#include "particle_system/functions/func_transfer3.h"
#include "particle_system/functions/func_transform.h"
#include "particle_system/functions/func_vec2rot.h"
#include "particle_system/generators/generator_approx_distance.h"
#include "particle_system/generators/generator_approx_manual.h"
#include "particle_system/generators/generator_approx_rate.h"
#include "particle_system/generators/generator_distance.h"
#include "particle_system/generators/generator_periodic.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/random_generator.h"

#include "utils/noise_lattice.h"

#include <glm/gtc/quaternion.hpp>

#include <ctime>
#include <new>
#include <stdexcept>

namespace Ps {

template <typename Factory>
void placeFactory(OperationRegistry& registry, uint32_t typeId)
{
    static_assert(sizeof(Factory) <= OperationRegistry::factorySlotSize, "factory too large for its slot");
    if (typeId >= OperationRegistry::typeIdCount || registry.factories_[typeId] != nullptr) {
        throw std::logic_error("operation table: type id out of range or used twice");
    }
    registry.factories_[typeId] = new (registry.slots_[typeId].bytes) Factory(&registry, static_cast<int32_t>(typeId));
}

namespace {

struct FactoryEntry {
    uint32_t typeId;
    void (*place)(OperationRegistry&, uint32_t);
};

// The entry of an operation class: its factory reads records through Op::create and Op::measure.
template <typename Op>
constexpr FactoryEntry operation(uint32_t typeId)
{
    return {typeId, &placeFactory<OperationFactoryTyped<Op>>};
}

// Operation factories by type id; ids without a line are refused when an effect is loaded.
// To add a family: include its header above and add one line per type id,
//     operation<FuncCurves<float>>(FuncCurves<float>::operationTypeId()),
// with the class providing `static Op* create(Sl::Loader&, EmitterBuildContext&, BlockAllocator&)`
// and `static uint32_t measure(Sl::Loader&)`; its role follows from its base class (Generator,
// Terminator, Constructor). The id must be the one that the effect writer writes.
const FactoryEntry operationTable[] = {
    operation<GeneratorPeriodic>(0),
    operation<GeneratorDistance>(1),
    operation<GeneratorApproxRate>(2),
    operation<GeneratorApproxDistance>(3),
    operation<GeneratorApproxManual>(4),
    operation<FuncDistrib<float>>(FuncDistrib<float>::operationTypeId()),
    operation<FuncDistrib<glm::vec2>>(FuncDistrib<glm::vec2>::operationTypeId()),
    operation<FuncDistrib<glm::vec3>>(FuncDistrib<glm::vec3>::operationTypeId()),
    operation<FuncDistrib<glm::quat>>(FuncDistrib<glm::quat>::operationTypeId()),
    operation<FuncCurves<float>>(FuncCurves<float>::operationTypeId()),
    operation<FuncCurves<glm::vec2>>(FuncCurves<glm::vec2>::operationTypeId()),
    operation<FuncCurves<glm::vec3>>(FuncCurves<glm::vec3>::operationTypeId()),
    operation<FuncNoise3>(FuncNoise3::operationTypeId()),
    operation<FuncPath<glm::vec2>>(FuncPath<glm::vec2>::operationTypeId()),
    operation<FuncPath<glm::vec3>>(FuncPath<glm::vec3>::operationTypeId()),
    operation<FuncExpression>(FuncExpression::operationTypeId()),
    operation<FuncArea>(FuncArea::operationTypeId()),
    operation<FuncRandom>(FuncRandom::operationTypeId()),
    operation<FuncRotationAxis>(FuncRotationAxis::operationTypeId()),
    operation<FuncRotationFromAxes>(FuncRotationFromAxes::operationTypeId()),
    operation<FuncAxisFromRotation>(FuncAxisFromRotation::operationTypeId()),
    operation<FuncSplitVec2>(FuncSplitVec2::operationTypeId()),
    operation<FuncSplitVec3>(FuncSplitVec3::operationTypeId()),
    operation<FuncJoinVec2>(FuncJoinVec2::operationTypeId()),
    operation<FuncJoinVec3>(FuncJoinVec3::operationTypeId()),
    operation<FuncRandomVec2>(FuncRandomVec2::operationTypeId()),
    operation<FuncRandomVec3>(FuncRandomVec3::operationTypeId()),
    operation<FuncForceMove<glm::vec2>>(FuncForceMove<glm::vec2>::operationTypeId()),
    operation<FuncForceMove<glm::vec3>>(FuncForceMove<glm::vec3>::operationTypeId()),
    operation<FuncConv2to3>(FuncConv2to3::operationTypeId()),
    operation<FuncMove<float>>(FuncMove<float>::operationTypeId()),
    operation<FuncMove<glm::vec2>>(FuncMove<glm::vec2>::operationTypeId()),
    operation<FuncMove<glm::vec3>>(FuncMove<glm::vec3>::operationTypeId()),
    operation<FuncRot2Vec>(FuncRot2Vec::operationTypeId()),
    operation<FuncTransfer3>(FuncTransfer3::operationTypeId()),
    operation<FuncRotate3>(FuncRotate3::operationTypeId()),
    operation<FuncTransform>(FuncTransform::operationTypeId()),
    operation<FuncVec2Rot>(FuncVec2Rot::operationTypeId()),
};

} // namespace

uint32_t OperationRegistry::requiredBlockSize()
{
    return RandomGenerator::requiredSize() + roundUpToGranularity(sizeof(NoiseLattice))
        + roundUpToGranularity(sizeof(OperationRegistry));
}

OperationRegistry* OperationRegistry::build(BlockAllocator& allocator)
{
    void* at = allocator.allocate(sizeof(OperationRegistry));
    return new (at) OperationRegistry(allocator);
}

OperationRegistry::OperationRegistry(BlockAllocator& allocator)
    : generator_(RandomGenerator::make(allocator))
{
    generator_->seed(static_cast<uint32_t>(std::time(nullptr)));
    for (const FactoryEntry& entry : operationTable) {
        entry.place(*this, entry.typeId);
    }
    meshFactoryFactories_[MeshFactoryQuads::meshKind]
        = new (meshSlots_[MeshFactoryQuads::meshKind].bytes) MeshFactoryFactoryTyped<MeshFactoryQuads>();
    meshFactoryFactories_[MeshFactoryStrip::meshKind]
        = new (meshSlots_[MeshFactoryStrip::meshKind].bytes) MeshFactoryFactoryTyped<MeshFactoryStrip>();
    noiseLattice_ = allocator.construct<NoiseLattice>();
    noiseLattice_->slabs = utils::NoiseLattice::slabs();
}

const OperationFactory* OperationRegistry::factory(uint32_t typeId) const
{
    return typeId < typeIdCount ? factories_[typeId] : nullptr;
}

const MeshFactoryFactory* OperationRegistry::meshFactoryFactory(uint32_t kind) const
{
    return kind < meshKindCount ? meshFactoryFactories_[kind] : nullptr;
}

uint32_t OperationRegistry::drawSeed() const
{
    return generator_->draw();
}

} // namespace Ps
