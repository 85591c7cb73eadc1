#include "particle_system/operation_registry.h"

#include "particle_system/block_allocator.h"
#include "particle_system/constructors/mesh_factory_quads.h"
#include "particle_system/constructors/mesh_factory_strip.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/functions/func_distrib.h"
#include "particle_system/generators/generator_approx_distance.h"
#include "particle_system/generators/generator_approx_manual.h"
#include "particle_system/generators/generator_approx_rate.h"
#include "particle_system/generators/generator_distance.h"
#include "particle_system/generators/generator_periodic.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/noise_lattice.h"
#include "particle_system/operation_factory.h"
#include "particle_system/random_generator.h"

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
    operation<FuncExpression>(FuncExpression::operationTypeId()),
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
