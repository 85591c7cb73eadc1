#pragma once

#include "particle_system/constructor.h"
#include "particle_system/operation.h"
#include "particle_system/terminator.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <bit>
#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class Emitter;
class EmitterBuildContext;
class EmitterInst;
class Generator;
class Mesh;
class OperationRegistry;
class System;

// Particle ordering of an emitter.
enum class EnumSorting : uint32_t { ListOrder = 0, OldestFirst = 1, ByDepth = 2 };

// The chains an emitter runs, in stream order.
enum class EnumChain : uint32_t { Generator = 0, Init, InitBurst, Update, Term, Construct };
inline constexpr uint32_t chainCount = 6;

// An emitter attached to every particle of its owner.
struct ConnectedEmitter {
    const Emitter* emitter;
    bool drawBefore;
};

// The loaded, immutable description of one emitter: its operations, their roles, six chains,
// data sizes and attached emitters. Lives in the system block.
class Emitter {
public:
    struct Chain {
        Operation** operations = nullptr;
        uint32_t count = 0;
    };
    struct Description {
        Operation** operations = nullptr;
        uint32_t operationCount = 0;
        Generator* generator = nullptr;
        Terminator** terminators = nullptr;
        uint32_t terminatorCount = 0;
        Constructor* constructor = nullptr;
        Chain chains[chainCount];
        bool standalone = false;
        uint32_t maxParticles = 0;
        uint32_t sorting = 0;
        bool propagateBlending = false;
        uint32_t resolvedMaterialIndex = 0;
        ConnectedEmitter* connected = nullptr;
        uint32_t connectedCount = 0;
    };

    // Assigns the operations' data offsets in table order and derives the instance sizes;
    // throws Sl::CorruptedDataException when they exceed 32 bits.
    explicit Emitter(const Description& description);

    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    const System* system() const { return system_; }
    uint32_t index() const { return index_; }
    void bind(const System* system, uint32_t index);

    uint32_t operationCount() const { return d_.operationCount; }
    Operation* operation(uint32_t i) const { return d_.operations[i]; }
    Generator* generator() const { return d_.generator; }
    uint32_t terminatorCount() const { return d_.terminatorCount; }
    Terminator* terminator(uint32_t i) const { return d_.terminators[i]; }
    Terminator* const* terminators() const { return d_.terminators; }
    Constructor* constructor() const { return d_.constructor; }
    const Chain& chain(EnumChain c) const { return d_.chains[static_cast<uint32_t>(c)]; }
    uint32_t emitterDataSize() const { return emitterDataSize_; }
    uint32_t particleDataSize() const { return particleDataSize_; }
    uint32_t maxParticles() const { return d_.maxParticles; }
    EnumSorting sorting() const;
    bool standalone() const { return d_.standalone; }
    bool propagateBlending() const { return d_.propagateBlending; }
    uint32_t resolvedMaterialIndex() const { return d_.resolvedMaterialIndex; }
    uint32_t connectedCount() const { return d_.connectedCount; }
    const ConnectedEmitter& connected(uint32_t i) const { return d_.connected[i]; }

    // Bytes of one particle slot: its data, fixed part, child table and child instances.
    uint32_t particleSlotSize() const { return particleSlotSize_; }
    // Bytes of an instance behind its header, rounded up to the allocation granularity.
    uint32_t instanceBodySize() const { return instanceBodySize_; }
    // Bytes of an instance with its header.
    uint32_t instanceSize() const { return instanceSize_; }
    // Particles of one instance together with those of all instances attached to them.
    uint32_t maxParticlesNested() const { return maxParticlesNested_; }
    // 1 for an emitter without connected emitters, else one more than its deepest connected one.
    uint32_t nestingDepth() const { return nestingDepth_; }
    static constexpr uint32_t maxNestingDepth = 64;
    // Whether its instances hold an order array (EmitterInst::order): it has a constructor or
    // connected emitters.
    bool hasOrder() const { return hasOrder_; }

    // Whether every operation works in place (Operation::worksInPlace): its particles may be
    // evaluated in their slots.
    bool worksInPlace() const { return worksInPlace_; }
    // Whether updating a particle runs anything: an update or termination chain or a terminator.
    bool hasParticleUpdate() const { return hasParticleUpdate_; }
    // Whether its particles may be updated in batches: it has no attached emitters, no operation
    // finalizes particles, and every operation of the update and termination chains and every
    // terminator evaluates batches. Its instances keep an alive bit and the previous alive slot
    // of each slot.
    bool evaluatesBatches() const { return evaluatesBatches_; }
    // 64-bit words of an alive bit per slot.
    static constexpr uint64_t aliveWords(uint64_t maxParticles) { return (maxParticles + 63) / 64; }

    void initEmitterData(EmitterInst& inst) const;
    void runGenerator(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) const;
    void runInit(EmitterInst& inst, bool first) const;
    void runUpdate(EmitterInst& inst, float dt) const { runChain(EnumChain::Update, inst, dt); }
    // True at the first terminator that answers true.
    bool runTermination(EmitterInst& inst, float dt) const
    {
        runChain(EnumChain::Term, inst, dt);
        for (uint32_t i = 0; i < d_.terminatorCount; ++i) {
            if (d_.terminators[i]->isTerminated(inst, dt)) {
                return true;
            }
        }
        return false;
    }
    void runFinalize(EmitterInst& inst) const
    {
        forEachIn(finalizeOperations_, [&](Operation& op) { op.finalize(inst); });
    }
    void runPrepare(EmitterInst& inst, const glm::mat3& camera) const;
    void runConstruct(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera) const;
    void runConstructPrepared(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera) const;
    // The texture transform runConstructPrepared hands the constructor.
    const TextureTransform& constructorTextureTransform() const;
    // The construct chain and the constructor's buildMesh with a transform looked up before.
    void runConstructWith(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform,
        bool prepared) const
    {
        if (!prepared) {
            runChain(EnumChain::Construct, inst, 0.0f);
        }
        d_.constructor->buildMesh(inst, mesh, camera, transform);
    }

private:
    void runChain(EnumChain c, EmitterInst& inst, float dt) const
    {
        const Chain& ch = d_.chains[static_cast<uint32_t>(c)];
        for (uint32_t i = 0; i < ch.count; ++i) {
            ch.operations[i]->evaluate(inst, dt);
        }
    }
    void deriveRunFlags();

    // Operations with work when a particle is born or dies, as bits in table order (a stored
    // table holds at most 255 operations).
    struct OperationSet {
        static constexpr uint32_t wordCount = 4;
        uint64_t words[wordCount] = {};
        // Words up to the last that holds an operation.
        uint32_t used = 0;
    };
    template <typename Call>
    void forEachIn(const OperationSet& set, Call&& call) const
    {
        for (uint32_t w = 0; w < set.used; ++w) {
            for (uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1) {
                call(*d_.operations[w * 64 + static_cast<uint32_t>(std::countr_zero(bits))]);
            }
        }
    }

    const System* system_ = nullptr;
    uint32_t index_ = 0;
    Description d_;
    uint32_t emitterDataSize_ = 0;
    uint32_t particleDataSize_ = 0;
    uint32_t particleSlotSize_ = 0;
    uint32_t instanceBodySize_ = 0;
    uint32_t instanceSize_ = 0;
    uint32_t maxParticlesNested_ = 0;
    uint32_t nestingDepth_ = 1;
    bool worksInPlace_ = false;
    bool hasOrder_ = false;
    bool hasParticleUpdate_ = false;
    bool evaluatesBatches_ = false;
    OperationSet initOperations_;
    OperationSet finalizeOperations_;
};

// Bytes that loadEmitter allocates for the emitter description at the loader's position.
uint32_t loadEmitterMeasure(Sl::Loader& loader, const OperationRegistry& registry);
// Reads one emitter description into the allocator.
Emitter* loadEmitter(EmitterBuildContext& context, Sl::Loader& loader, const OperationRegistry& registry,
    BlockAllocator& allocator);

} // namespace Ps
