#include "particle_system/operation_registry.h"

#include "particle_system/block_allocator.h"
#include "particle_system/construct/constructor_quads.h"
#include "particle_system/construct/constructor_strip.h"
#include "particle_system/construct/mesh_factory_quads.h"
#include "particle_system/construct/mesh_factory_strip.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/func/func_area.h"
#include "particle_system/func/func_axis_from_rotation.h"
#include "particle_system/func/func_conv2to3.h"
#include "particle_system/func/func_curves.h"
#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/func/func_force_move.h"
#include "particle_system/func/func_join_vec.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_move.h"
#include "particle_system/func/func_noise3.h"
#include "particle_system/func/func_path.h"
#include "particle_system/func/func_random.h"
#include "particle_system/func/func_random_vec.h"
#include "particle_system/func/func_rot2vec.h"
#include "particle_system/func/func_rotate3.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/func/func_rotation_from_axes.h"
#include "particle_system/func/func_split_vec.h"
#include "particle_system/func/func_store.h"
#include "particle_system/func/func_transfer3.h"
#include "particle_system/func/func_transform.h"
#include "particle_system/func/func_vec2rot.h"
#include "particle_system/gen/generator_approx_distance.h"
#include "particle_system/gen/generator_approx_manual.h"
#include "particle_system/gen/generator_approx_rate.h"
#include "particle_system/gen/generator_distance.h"
#include "particle_system/gen/generator_periodic.h"
#include "particle_system/glob/glob_value.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter.h"
#include "particle_system/param/parameter_emitter.h"
#include "particle_system/param/parameter_emitter_initer.h"
#include "particle_system/param/parameter_emitter_param.h"
#include "particle_system/param/parameter_lifetime.h"
#include "particle_system/param/parameter_position_initer.h"
#include "particle_system/param/parameter_position_updater.h"
#include "particle_system/param/parameter_updater.h"
#include "particle_system/param/parameter_velocity_initer.h"
#include "particle_system/random_generator.h"
#include "particle_system/term/terminator_less.h"
#include "particle_system/term/terminator_path.h"

#include "utils/geometry/noise_lattice.h"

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

// The entry of one value type of a typed family, at the id its class reports.
template <template <typename> class Op, typename T>
constexpr FactoryEntry typed()
{
    return operation<Op<T>>(Op<T>::operationTypeId());
}

// Operation factories by type id; ids without a line are refused when an effect is loaded.
// To add a family: include its header above and add one line per type id, `operation<Op>(id)`
// or, for a typed family, `typed<FuncCurves, float>()`. The class provides
//     static Op* create(Sl::Loader&, EmitterBuildContext&, BlockAllocator&);
//     static uint32_t measure(Sl::Loader&);
// (they read the contents of the operation's group) and its role follows from its base class
// (Generator, Terminator, Constructor). The id must be the one that the effect writer writes.
const FactoryEntry operationTable[] = {
    operation<GeneratorPeriodic>(0),
    operation<GeneratorDistance>(1),
    operation<GeneratorApproxRate>(2),
    operation<GeneratorApproxDistance>(3),
    operation<GeneratorApproxManual>(4),
    operation<TerminatorLess>(5),
    operation<TerminatorPath>(6),
    operation<ConstructorQuads>(7),
    operation<ConstructorStrip>(8),
    typed<GlobParam, float>(),
    typed<GlobParam, glm::vec2>(),
    typed<GlobParam, glm::vec3>(),
    typed<GlobParam, glm::quat>(),
    operation<GlobEmitterPos>(13),
    operation<GlobEmitterDir>(14),
    operation<GlobEmitterRot>(15),
    operation<GlobTime>(16),
    operation<GlobSystemTime>(17),
    operation<GlobNumParticles>(18),
    operation<GlobCameraDir>(19),
    operation<GlobEmitterTraveledDist>(20),
    operation<ParameterPositionIniter>(21),
    operation<ParameterPositionUpdater>(22),
    operation<ParameterVelocityIniter>(23),
    typed<Parameter, float>(),
    typed<Parameter, glm::vec2>(),
    typed<Parameter, glm::vec3>(),
    typed<Parameter, glm::quat>(),
    operation<ParameterLifetime>(28),
    operation<ParameterEmitter>(29),
    operation<ParameterEmitterIniter>(30),
    typed<ParameterEmitterParam, float>(),
    typed<ParameterEmitterParam, glm::vec2>(),
    typed<ParameterEmitterParam, glm::vec3>(),
    typed<ParameterEmitterParam, glm::quat>(),
    typed<ParameterUpdater, float>(),
    typed<ParameterUpdater, glm::vec2>(),
    typed<ParameterUpdater, glm::vec3>(),
    typed<ParameterUpdater, glm::quat>(),
    typed<FuncDistrib, float>(),
    typed<FuncDistrib, glm::vec2>(),
    typed<FuncDistrib, glm::vec3>(),
    typed<FuncDistrib, glm::quat>(),
    typed<FuncDirection, glm::vec2>(),
    typed<FuncDirection, glm::vec3>(),
    typed<FuncLerp, float>(),
    typed<FuncLerp, glm::vec2>(),
    typed<FuncLerp, glm::vec3>(),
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
    typed<FuncStore, float>(),
    typed<FuncStore, glm::vec2>(),
    typed<FuncStore, glm::vec3>(),
    typed<FuncStore, glm::quat>(),
    operation<FuncTransform>(FuncTransform::operationTypeId()),
    operation<FuncVec2Rot>(FuncVec2Rot::operationTypeId()),
    operation<GeneratorPeriodicLinked>(GeneratorPeriodicLinked::operationTypeId()),
    operation<GeneratorApproxManualLinked>(GeneratorApproxManualLinked::operationTypeId()),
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
