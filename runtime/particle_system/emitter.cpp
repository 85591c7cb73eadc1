/*
 * Loads an emitter description in two matching passes, one that measures its storage and one that
 * builds it, and runs its operations afterwards. Loading creates the operations, sorts them into
 * roles and chains, resolves attached emitters and then constructs the Emitter. The Emitter
 * constructor gives each operation its data offsets and derives instance sizes and run flags from
 * the finished tables. At run time the run methods evaluate one chain each and then hand over to
 * the generator or constructor where one is involved. An emitter must be bound to its system
 * before textures are looked up.
 */
#include "particle_system/emitter.h"

#include "particle_system/block_allocator.h"
#include "particle_system/constructor.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/generator.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/particle.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_build_context.h"
#include "particle_system/terminator.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <algorithm>

namespace Ps {

namespace {

constexpr uint64_t maxSize32 = 0xFFFFFFFFull;

// Sizes are summed in 64 bits and narrowed here, so an oversized description is rejected instead
// of wrapping to a small allocation.
uint32_t checked32(uint64_t value)
{
    if (value > maxSize32) {
        throw Sl::CorruptedDataException();
    }
    return static_cast<uint32_t>(value);
}

const OperationFactory& factoryFor(const OperationRegistry& registry, uint8_t typeId)
{
    const OperationFactory* factory = registry.factory(typeId);
    if (factory == nullptr) {
        throw Sl::CorruptedDataException();
    }
    return *factory;
}

// The role comes from the factory, so the created object's real type is checked before it is used
// in that role.
template <typename Role>
Role* roleCast(Operation* op)
{
    auto* result = dynamic_cast<Role*>(op);
    if (result == nullptr) {
        throw Sl::CorruptedDataException();
    }
    return result;
}

} // namespace

Emitter::Emitter(const Description& description)
    : d_(description)
{
    uint64_t emitterData = 0;
    uint64_t particleData = 0;
    for (uint32_t i = 0; i < d_.operationCount; ++i) {
        Operation& op = *d_.operations[i];
        // An operation without emitter data is given no offset and takes no space.
        if (op.emitterDataSize() != 0) {
            op.setEmitterDataOffset(checked32(emitterData));
            emitterData += op.emitterDataSize();
        }
        if (op.particleDataSize() != 0) {
            // A record of a multiple of 8 bytes may hold an 8-byte member.
            if (op.particleDataSize() % 8 == 0) {
                // With records of 4 and then 16 bytes, the offsets are 0 and 8 and the total is
                // 24.
                particleData = roundUpToGranularity64(particleData);
            }
            op.setParticleDataOffset(checked32(particleData));
            particleData += op.particleDataSize();
        }
    }
    // The particle's fixed part, child table and attached instances follow at a multiple of 8.
    particleData = roundUpToGranularity64(particleData);
    emitterDataSize_ = checked32(emitterData);
    particleDataSize_ = checked32(particleData);
    // Must run before the sizes below, because evaluatesBatches_ adds bytes per slot and the alive
    // bits.
    deriveRunFlags();

    uint64_t slot = particleData + sizeof(Particle) + Particle::tailSize(d_.connectedCount);
    uint64_t nested = 0;
    for (uint32_t i = 0; i < d_.connectedCount; ++i) {
        // Attached instances are stored inside the particle's slot, so their full size, header
        // included, counts for each particle. The attached emitters must therefore already be
        // constructed.
        slot += d_.connected[i].emitter->instanceSize();
        nested += d_.connected[i].emitter->maxParticlesNested();
    }
    particleSlotSize_ = checked32(slot);
    // Only an emitter that draws particles or has attached instances orders its particles.
    hasOrder_ = d_.constructor != nullptr || d_.connectedCount != 0;
    // Emitters that update in batches keep each slot's previous alive slot and an alive bit.
    const uint64_t perParticle = slot + sizeof(uint32_t) + (hasOrder_ ? sizeof(EmitterInst::OrderEntry) : 0)
                                 + (evaluatesBatches_ ? sizeof(uint32_t) : 0);
    const uint64_t max = d_.maxParticles;
    // Dividing avoids a product that could overflow; a capacity of zero skips the division and
    // needs no check.
    if (max != 0 && perParticle > maxSize32 / max) {
        throw Sl::CorruptedDataException();
    }
    // One bit per slot in whole 64-bit words: 65 particles need 2 words, or 16 bytes.
    const uint64_t aliveBits = evaluatesBatches_ ? aliveWords(d_.maxParticles) * sizeof(uint64_t) : 0;
    instanceBodySize_ = checked32(roundUpToGranularity64(max * perParticle + aliveBits + emitterData + particleData));
    instanceSize_ = checked32(uint64_t{instanceBodySize_} + sizeof(EmitterInst));
    if (max != 0 && nested > maxSize32 / max) {
        throw Sl::CorruptedDataException();
    }
    // With 10 particles and one attached emitter whose nested count is 5, this is 10 + 10 * 5 =
    // 60. The test above bounds the product, and checked32 catches the added term.
    maxParticlesNested_ = checked32(max + max * nested);

    // Instances recurse once per level of attachment: bound the depth so that a crafted
    // description cannot exhaust the stack.
    for (uint32_t i = 0; i < d_.connectedCount; ++i) {
        nestingDepth_ = std::max(nestingDepth_, d_.connected[i].emitter->nestingDepth() + 1);
    }
    // A depth of 64 is accepted and 65 is rejected.
    if (nestingDepth_ > maxNestingDepth) {
        throw Sl::CorruptedDataException();
    }
}

// Derives what the run methods and the size calculation need to know about the operations. The
// flags start from the emitter's own structure, and one operation that lacks a capability clears
// the flag for the whole emitter.
void Emitter::deriveRunFlags()
{
    worksInPlace_ = true;
    for (uint32_t i = 0; i < d_.operationCount; ++i) {
        worksInPlace_ = worksInPlace_ && d_.operations[i]->worksInPlace();
    }
    hasParticleUpdate_ = chain(EnumChain::Update).count != 0 || chain(EnumChain::Term).count != 0
        || d_.terminatorCount != 0;
    // An emitter with nothing to update is not batched, so it does not pay for the extra slot
    // data.
    evaluatesBatches_ = hasParticleUpdate_ && d_.connectedCount == 0;
    for (const EnumChain c : {EnumChain::Update, EnumChain::Term}) {
        for (uint32_t i = 0; i < chain(c).count; ++i) {
            evaluatesBatches_ = evaluatesBatches_ && chain(c).operations[i]->evaluatesBatches();
        }
    }
    for (uint32_t i = 0; i < d_.terminatorCount; ++i) {
        evaluatesBatches_ = evaluatesBatches_ && d_.terminators[i]->evaluatesBatches();
    }
    // The bit sets hold 4 * 64 = 256 operations; a larger table would index past their words.
    if (d_.operationCount > OperationSet::wordCount * 64) {
        throw Sl::CorruptedDataException();
    }
    initOperations_ = {};
    finalizeOperations_ = {};
    for (uint32_t i = 0; i < d_.operationCount; ++i) {
        // Operation 70 becomes bit 6 of word 1, which sets used to 2. Because i ascends, the last
        // assignment to used covers the highest word in use.
        const uint64_t bit = uint64_t{1} << (i % 64);
        if (d_.operations[i]->initsParticles()) {
            initOperations_.words[i / 64] |= bit;
            initOperations_.used = i / 64 + 1;
        }
        if (d_.operations[i]->finalizesParticles()) {
            finalizeOperations_.words[i / 64] |= bit;
            finalizeOperations_.used = i / 64 + 1;
        }
    }
    // A batched update frees its terminated particles without finalizing them in list order.
    evaluatesBatches_ = evaluatesBatches_ && finalizeOperations_.used == 0;
}

// Needed before constructorTextureTransform, which looks up styles and transforms through system_.
void Emitter::bind(const System* system, uint32_t index)
{
    system_ = system;
    index_ = index;
}

EnumSorting Emitter::sorting() const
{
    // Stored values above 2 are not rejected but fall back to list order.
    return d_.sorting <= 2 ? static_cast<EnumSorting>(d_.sorting) : EnumSorting::ListOrder;
}

void Emitter::initEmitterData(EmitterInst& inst) const
{
    // Runs for every operation in table order, including those in no chain.
    for (uint32_t i = 0; i < d_.operationCount; ++i) {
        d_.operations[i]->initEmitterData(inst);
    }
}

void Emitter::runGenerator(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) const
{
    // The chain runs once per call, before generate, so its results are ready when particles are
    // generated.
    runChain(EnumChain::Generator, inst, dt);
    d_.generator->generate(inst, position, rotation, dt);
}

void Emitter::runInit(EmitterInst& inst, bool first) const
{
    // Per-particle data is initialised before the chain, whose operations may rely on it. The bit
    // set visits only operations that asked for this, in table order.
    forEachIn(initOperations_, [&](Operation& op) { op.initParticleData(inst); });
    runChain(first ? EnumChain::Init : EnumChain::InitBurst, inst, 0.0f);
}

// Requires an emitter with a constructor. The construct chain runs here, so a particle prepared
// this way can later go through runConstructPrepared without evaluating the chain again.
void Emitter::runPrepare(EmitterInst& inst, const glm::mat3& camera) const
{
    runChain(EnumChain::Construct, inst, 0.0f);
    d_.constructor->prepare(inst, camera);
}

void Emitter::runConstruct(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera) const
{
    runChain(EnumChain::Construct, inst, 0.0f);
    runConstructPrepared(inst, mesh, camera);
}

void Emitter::runConstructPrepared(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera) const
{
    d_.constructor->buildMesh(inst, mesh, camera, constructorTextureTransform());
}

const TextureTransform& Emitter::constructorTextureTransform() const
{
    // Static because a reference is returned and has to stay valid after the call.
    static const TextureTransform identity;
    const RenderStyle& style = system_->renderStyle(d_.constructor->renderStyle());
    // Only the first texture of the style determines the transform.
    return style.textureCount == 0 ? identity : system_->textureTransform(style.textureIndices[0]);
}

// Walks the same fields as loadEmitter and adds up what that function allocates. A change to the
// stored fields or to an allocation in one must be mirrored in the other.
uint32_t loadEmitterMeasure(Sl::Loader& loader, const OperationRegistry& registry)
{
    uint8_t operationCount = 0;
    uint16_t terminatorCount = 0;
    loader.readUInt8(&operationCount);
    loader.skipUInt16();
    loader.readUInt16(&terminatorCount);
    loader.skipUInt16();
    uint32_t size = tableSize(terminatorCount, sizeof(Terminator*)) + tableSize(operationCount, sizeof(Operation*));
    for (uint32_t i = 0; i < operationCount; ++i) {
        uint8_t typeId = 0;
        loader.readUInt8(&typeId);
        const OperationFactory& factory = factoryFor(registry, typeId);
        Sl::LoaderGroup group(loader, 0);
        // Each factory measures its own record, leaving the loader ready for the next type id.
        size = addSizes(size, factory.measure(loader));
    }
    for (uint32_t c = 0; c < chainCount; ++c) {
        Sl::LoaderGroup group(loader, 0);
        uint8_t count = 0;
        loader.readUInt8(&count);
        for (uint32_t i = 0; i < count; ++i) {
            loader.skipUInt8();
        }
        size = addSizes(size, tableSize(count, sizeof(Operation*)));
    }
    // The skipped fields are the standalone flag, particle limit, sorting, blending flag and
    // material index; they are stored inside the Emitter and need no table.
    loader.skipBool();
    loader.skipUInt32();
    loader.skipUInt8();
    loader.skipBool();
    loader.skipUInt16();
    uint32_t connectedCount = 0;
    loader.readUInt32(&connectedCount);
    for (uint32_t i = 0; i < connectedCount; ++i) {
        // The contents of a connection do not affect the size; only the number of entries does.
        loader.skipGroup();
    }
    size = addSizes(size, tableSize(connectedCount, sizeof(ConnectedEmitter)));
    return addSizes(size, roundUpToGranularity(sizeof(Emitter)));
}

// Builds the tables in the order of the stream. Operations come first, since chains refer to them
// by index, and the Emitter is constructed last from the completed description.
Emitter* loadEmitter(EmitterBuildContext& context, Sl::Loader& loader, const OperationRegistry& registry,
    BlockAllocator& allocator)
{
    Emitter::Description d;
    uint8_t operationCount = 0;
    uint16_t terminatorCount = 0;
    loader.readUInt8(&operationCount);
    loader.skipUInt16();
    loader.readUInt16(&terminatorCount);
    loader.skipUInt16();
    d.terminators = allocator.allocateTable<Terminator*>(terminatorCount);
    d.operations = allocator.allocateTable<Operation*>(operationCount);
    d.operationCount = operationCount;
    // The context receives the table before any factory runs, and each operation is added as soon
    // as it is created.
    context.setOperationTable(d.operations, operationCount);

    for (uint32_t i = 0; i < operationCount; ++i) {
        uint8_t typeId = 0;
        loader.readUInt8(&typeId);
        const OperationFactory& factory = factoryFor(registry, typeId);
        Operation* op = nullptr;
        {
            Sl::LoaderGroup group(loader, 0);
            op = factory.create(loader, context, allocator);
        }
        context.addOperation(op);
        // An operation whose factory has no role is reached through the table and the chains only.
        if (const auto role = factory.role()) {
            switch (*role) {
            case OperationRole::Generator:
                d.generator = roleCast<Generator>(op);
                break;
            case OperationRole::Terminator:
                // Guards the table, which was sized from the stored count. With a count of 2, a
                // third terminator throws here, while a single one is caught after the loop.
                if (d.terminatorCount >= terminatorCount) {
                    throw Sl::CorruptedDataException();
                }
                d.terminators[d.terminatorCount++] = roleCast<Terminator>(op);
                break;
            case OperationRole::Constructor:
                d.constructor = roleCast<Constructor>(op);
                break;
            }
        }
    }
    if (d.terminatorCount != terminatorCount) {
        throw Sl::CorruptedDataException();
    }
    // The roles are published in the context only once all operations exist.
    context.generator = d.generator;
    context.terminators = d.terminators;
    context.terminatorCount = d.terminatorCount;
    context.constructor = d.constructor;

    for (uint32_t c = 0; c < chainCount; ++c) {
        Sl::LoaderGroup group(loader, 0);
        uint8_t count = 0;
        loader.readUInt8(&count);
        Emitter::Chain& chain = d.chains[c];
        chain.operations = allocator.allocateTable<Operation*>(count);
        chain.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t index = 0;
            loader.readUInt8(&index);
            // Chains point at the operations of the table and do not own copies, so one operation
            // can appear in several chains.
            chain.operations[i] = &context.operation(index);
            // The generator chain runs before generate and not for a particular particle, so an
            // operation that needs one is refused.
            if (c == static_cast<uint32_t>(EnumChain::Generator) && chain.operations[i]->needsParticle()) {
                throw Sl::CorruptedDataException();
            }
        }
    }

    loader.readBool(&d.standalone);
    loader.readUInt32(&d.maxParticles);
    uint8_t sorting = 0;
    loader.readUInt8(&sorting);
    d.sorting = sorting;
    loader.readBool(&d.propagateBlending);
    uint16_t material = 0;
    loader.readUInt16(&material);
    d.resolvedMaterialIndex = material;

    uint32_t connectedCount = 0;
    loader.readUInt32(&connectedCount);
    d.connected = allocator.allocateTable<ConnectedEmitter>(connectedCount);
    d.connectedCount = connectedCount;
    for (uint32_t i = 0; i < connectedCount; ++i) {
        Sl::LoaderGroup group(loader, 0);
        uint32_t index = 0;
        loader.readUInt32(&index);
        loader.readBool(&d.connected[i].drawBefore);
        // The emitter's sizes and nesting depth are read during construction below, so the index
        // has to resolve to a finished emitter.
        d.connected[i].emitter = &context.emitter(index);
    }

    // The description is copied, but its tables stay shared in the allocator's memory.
    Emitter* emitter = allocator.construct<Emitter>(d);
    for (uint32_t i = 0; i < operationCount; ++i) {
        // Validation waits until the Emitter exists, because by then data offsets are assigned and
        // the run flags and sizes are known.
        d.operations[i]->validate(*emitter);
    }
    return emitter;
}

} // namespace Ps
