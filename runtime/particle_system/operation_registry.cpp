/*
 * Builds the catalogue of operation and mesh factories inside one allocator block, driven by a
 * constant table with one row per operation class. The registry is placed first, and its
 * constructor then takes the random generator, the factory slots, the pointer table and the noise
 * lattice from the same allocator. The table's length sets the number of type ids, so a new row
 * enlarges both the tables and the measured block. After construction, lookups only read the
 * filled tables, while drawing a seed still advances the generator.
 */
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

#include <cstddef>
#include <ctime>
#include <iterator>
#include <new>
#include <stdexcept>

namespace Ps {

// Constructs a factory in the slot of its type id and records its address, so factories need no
// allocation of their own. It stands outside the unnamed namespace because the friend declaration
// in the registry names this template in Ps; moved inside, it would be a different function
// without access to the private slots.
template <typename Factory>
void placeFactory(OperationRegistry& registry, uint32_t typeId)
{
    // Slots are raw bytes of one fixed size, so a factory that outgrows them must stop the build
    // rather than overwrite its neighbour.
    static_assert(sizeof(Factory) <= OperationRegistry::factorySlotSize, "factory too large for its slot");
    // The duplicate test takes a non-null pointer as a used id, so the entries must be null before
    // the first placement. The range test comes first to keep the read inside the table.
    if (typeId >= OperationRegistry::typeIdCount || registry.factories_[typeId] != nullptr) {
        throw std::logic_error("operation table: type id out of range or used twice");
    }
    // The registry is still inside its constructor at this point. The typed factory only stores
    // the pointer and must not call through it yet.
    registry.factories_[typeId] = new (registry.slots_[typeId].bytes) Factory(&registry, static_cast<int32_t>(typeId));
}

namespace {

// One table row. The plain function pointer hides the concrete factory type, so rows for unrelated
// operation classes fit in one array and a single loop can place them all.
struct FactoryEntry {
    uint32_t typeId;
    void (*place)(OperationRegistry&, uint32_t);
};

// The entry of an operation class at the id it reports: its factory reads records through
// Op::create and Op::measure.
template <typename Op>
constexpr FactoryEntry operation()
{
    // Taking the address instantiates the typed factory, so a class lacking create or measure
    // fails to compile here. Nothing is constructed until the registry calls the pointer.
    return {Op::operationTypeId(), &placeFactory<OperationFactoryTyped<Op>>};
}

// Every operation, one line each: `operation<Op>()`, a typed family once per value type
// (`operation<FuncLerp<float>>()`). The class provides
//     static constexpr uint8_t operationTypeId();   its id in effect descriptions, never reused
//     static Op* create(Sl::Loader&, EmitterBuildContext&, BlockAllocator&);
//     static uint32_t measure(Sl::Loader&);
// (create and measure read the contents of the operation's group), and its role follows from its
// base class (Generator, Terminator, Constructor). The ids are 0 to the table's size - 1, each
// once: a new operation takes the next one (the build fails otherwise).
constexpr FactoryEntry operationTable[] = {
    operation<GeneratorPeriodic>(),
    operation<GeneratorDistance>(),
    operation<GeneratorApproxRate>(),
    operation<GeneratorApproxDistance>(),
    operation<GeneratorApproxManual>(),
    operation<TerminatorLess>(),
    operation<TerminatorPath>(),
    operation<ConstructorQuads>(),
    operation<ConstructorStrip>(),
    operation<GlobParam<float>>(),
    operation<GlobParam<glm::vec2>>(),
    operation<GlobParam<glm::vec3>>(),
    operation<GlobParam<glm::quat>>(),
    operation<GlobEmitterPos>(),
    operation<GlobEmitterDir>(),
    operation<GlobEmitterRot>(),
    operation<GlobTime>(),
    operation<GlobSystemTime>(),
    operation<GlobNumParticles>(),
    operation<GlobCameraDir>(),
    operation<GlobEmitterTraveledDist>(),
    operation<ParameterPositionIniter>(),
    operation<ParameterPositionUpdater>(),
    operation<ParameterVelocityIniter>(),
    operation<Parameter<float>>(),
    operation<Parameter<glm::vec2>>(),
    operation<Parameter<glm::vec3>>(),
    operation<Parameter<glm::quat>>(),
    operation<ParameterLifetime>(),
    operation<ParameterEmitter>(),
    operation<ParameterEmitterIniter>(),
    operation<ParameterEmitterParam<float>>(),
    operation<ParameterEmitterParam<glm::vec2>>(),
    operation<ParameterEmitterParam<glm::vec3>>(),
    operation<ParameterEmitterParam<glm::quat>>(),
    operation<ParameterUpdater<float>>(),
    operation<ParameterUpdater<glm::vec2>>(),
    operation<ParameterUpdater<glm::vec3>>(),
    operation<ParameterUpdater<glm::quat>>(),
    operation<FuncDistrib<float>>(),
    operation<FuncDistrib<glm::vec2>>(),
    operation<FuncDistrib<glm::vec3>>(),
    operation<FuncDistrib<glm::quat>>(),
    operation<FuncDirection<glm::vec2>>(),
    operation<FuncDirection<glm::vec3>>(),
    operation<FuncLerp<float>>(),
    operation<FuncLerp<glm::vec2>>(),
    operation<FuncLerp<glm::vec3>>(),
    operation<FuncCurves<float>>(),
    operation<FuncCurves<glm::vec2>>(),
    operation<FuncCurves<glm::vec3>>(),
    operation<FuncNoise3>(),
    operation<FuncPath<glm::vec2>>(),
    operation<FuncPath<glm::vec3>>(),
    operation<FuncExpression>(),
    operation<FuncArea>(),
    operation<FuncRandom>(),
    operation<FuncRotationAxis>(),
    operation<FuncRotationFromAxes>(),
    operation<FuncAxisFromRotation>(),
    operation<FuncSplitVec2>(),
    operation<FuncSplitVec3>(),
    operation<FuncJoinVec2>(),
    operation<FuncJoinVec3>(),
    operation<FuncRandomVec2>(),
    operation<FuncRandomVec3>(),
    operation<FuncForceMove<glm::vec2>>(),
    operation<FuncForceMove<glm::vec3>>(),
    operation<FuncConv2to3>(),
    operation<FuncMove<float>>(),
    operation<FuncMove<glm::vec2>>(),
    operation<FuncMove<glm::vec3>>(),
    operation<FuncRot2Vec>(),
    operation<FuncTransfer3>(),
    operation<FuncRotate3>(),
    operation<FuncStore<float>>(),
    operation<FuncStore<glm::vec2>>(),
    operation<FuncStore<glm::vec3>>(),
    operation<FuncStore<glm::quat>>(),
    operation<FuncTransform>(),
    operation<FuncVec2Rot>(),
    operation<GeneratorPeriodicLinked>(),
    operation<GeneratorApproxManualLinked>(),
};

// Whether the table's ids are 0 to its size - 1, each once.
constexpr bool idsAreDense()
{
    constexpr size_t count = std::size(operationTable);
    bool seen[count] = {};
    for (const FactoryEntry& entry : operationTable) {
        // With as many rows as ids, being in range and unrepeated is enough to prove that no id is
        // missing. Three rows with ids 0, 1, 3 fail because 3 is not below 3, and 0, 2, 2 fail at
        // the second 2. The order of the tests keeps the read of seen in bounds.
        if (entry.typeId >= count || seen[entry.typeId]) {
            return false;
        }
        seen[entry.typeId] = true;
    }
    return true;
}
// Density lets a type id index the slots and pointers directly, without gaps. Rows may stand in
// any order, since each carries its own id.
static_assert(idsAreDense(), "operation table: type ids out of range or used twice");

} // namespace

// Defined here because the table is visible only in this file. The value is a constant expression,
// so it is set before any dynamic initialisation reads it.
const uint32_t OperationRegistry::typeIdCount = static_cast<uint32_t>(std::size(operationTable));

// Adds up what build and the constructor allocate, so a new allocation there needs its term here.
// With 83 rows the slots alone take 83 * 64 = 5312 bytes before rounding. The mesh factory slots
// need no term, being members of the registry itself.
uint32_t OperationRegistry::requiredBlockSize()
{
    return RandomGenerator::requiredSize() + roundUpToGranularity(sizeof(NoiseLattice))
           + roundUpToGranularity(sizeof(OperationRegistry)) + tableSize(typeIdCount, sizeof(FactorySlot))
           + tableSize(typeIdCount, sizeof(const OperationFactory*));
}

OperationRegistry* OperationRegistry::build(BlockAllocator& allocator)
{
    void* at = allocator.allocate(sizeof(OperationRegistry));
    return new (at) OperationRegistry(allocator);
}

// The slots and the pointer table must exist before the body runs, because placing a factory
// writes to both through this unfinished object.
OperationRegistry::OperationRegistry(BlockAllocator& allocator)
    : generator_(RandomGenerator::make(allocator))
    , slots_(allocator.allocateTable<FactorySlot>(typeIdCount))
    , factories_(allocator.allocateTable<const OperationFactory*>(typeIdCount))
{
    // The cast keeps the low 32 bits of the clock, the part that changes between runs close in
    // time.
    generator_->seed(static_cast<uint32_t>(std::time(nullptr)));
    for (const FactoryEntry& entry : operationTable) {
        entry.place(*this, entry.typeId);
    }
    // The mesh kind serves as the index of both slot and pointer, so it must stay below
    // meshKindCount. A further kind needs that count raised and its own statement here, or its
    // pointer stays null.
    meshFactoryFactories_[MeshFactoryQuads::meshKind]
        = new (meshSlots_[MeshFactoryQuads::meshKind].bytes) MeshFactoryFactoryTyped<MeshFactoryQuads>();
    meshFactoryFactories_[MeshFactoryStrip::meshKind]
        = new (meshSlots_[MeshFactoryStrip::meshKind].bytes) MeshFactoryFactoryTyped<MeshFactoryStrip>();
    // The member defaults already describe a lattice of 6 bits, side 64 and mask 63, leaving just
    // the slab pointer to set.
    noiseLattice_ = allocator.construct<NoiseLattice>();
    // Reads the pointer once, at construction. The slabs lie outside the registry block and are
    // not counted in its size.
    noiseLattice_->slabs = utils::NoiseLattice::slabs();
}

const OperationFactory* OperationRegistry::factory(uint32_t typeId) const
{
    // Ids come from effect descriptions, so one past the table yields null instead of a stray
    // read: with 83 rows, 82 is the last id found and 83 gives null.
    return typeId < typeIdCount ? factories_[typeId] : nullptr;
}

const MeshFactoryFactory* OperationRegistry::meshFactoryFactory(uint32_t kind) const
{
    return kind < meshKindCount ? meshFactoryFactories_[kind] : nullptr;
}

uint32_t OperationRegistry::drawSeed() const
{
    // This can be const because it changes the generator behind the pointer, not the registry's
    // members. Callers share one sequence, so each draw affects what the next caller gets.
    return generator_->draw();
}

} // namespace Ps
