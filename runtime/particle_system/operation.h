#pragma once

#include <cstdint>

namespace Ps {

class BlockAllocator;
class Connection;
class Emitter;
class EmitterInst;
struct ParticleBatch;

// What an emitter does with an operation besides running it in chains.
enum class OperationRole : uint8_t { Generator = 0, Terminator = 1, Constructor = 2 };

// Bytes a particle record of n bytes takes: particle records are packed at 4 bytes (a slot is
// read and written every step); one whose size is a multiple of 8, as every record with an
// 8-byte member is, starts at a multiple of 8 (Emitter lays them out).
constexpr uint32_t particleRecordSize(uint32_t n)
{
    return (n + 3u) & ~3u;
}

// Base of every operation. Operations are immutable once loaded: their state lives in a record
// per emitter instance (`Data`, emitterDataSize bytes) and a record per particle (`DynData`,
// particleDataSize bytes), which they reach through EmitterInst::emitterData and particleData.
class Operation {
public:
    // Allocates the output table for outputCount outputs (nothing when 0).
    Operation(uint32_t emitterDataSize, uint32_t particleDataSize, uint32_t outputCount,
        BlockAllocator& allocator);

    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Once per instance set-up or restart, in table order: binds inputs and writes initial values.
    virtual void initEmitterData(EmitterInst& inst);
    // When a particle is born, before its init chain runs.
    virtual void initParticleData(EmitterInst& inst);
    // When the operation's turn comes in a chain; dt is 0 in the init and construct chains.
    virtual void evaluate(EmitterInst& inst, float dt);
    // When a particle dies, with it as the current particle.
    virtual void finalize(EmitterInst& inst);
    // Whether initParticleData, or finalize, does anything: an emitter calls each only on the
    // operations that answer true (an override of either must override its question too).
    virtual bool initsParticles() const;
    virtual bool finalizesParticles() const;
    // After its emitter is loaded: throws Sl::CorruptedDataException when a stored index does not
    // fit the emitter (connected emitters are read after the operations).
    virtual void validate(const Emitter& emitter) const;
    // Whether evaluate works on the current particle; such an operation cannot run in the
    // generator chain, which runs for the emitter alone.
    virtual bool needsParticle() const;
    // Whether the operation reaches the current particle only through EmitterInst::particleData
    // (or particleRecord) and reads every bound input through EmitterInst::input, so that its
    // emitter may evaluate particles in their slots instead of in the scratch copy.
    virtual bool worksInPlace() const;
    // Whether evaluateBatch does for a batch what evaluate does for each of its particles in turn:
    // the operation draws no random numbers, keeps nothing across particles but its outputs,
    // reaches the particles through the batch and resolves every bound input through
    // ParticleBatch::input, and every output it keeps in the emitter record through
    // ParticleBatch::output, before its first particle (an emitter plans a batch by running its
    // operations over none).
    virtual bool evaluatesBatches() const;
    // The batched evaluate (nothing, as evaluate, unless overridden). An output kept in the
    // emitter record is written for each particle where ParticleBatch::output places it.
    virtual void evaluateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch);
    // For an operation whose batched evaluate only copies one bound input into each particle's
    // slot: that input, its size and the offset in the slot it lands at, so that a batch may have
    // the operation that computes the input write it there at once. No input for any other.
    struct CopiedInput {
        const void* input = nullptr;
        uint32_t size = 0;
        uint32_t slotOffset = 0;
    };
    virtual CopiedInput copiedInput(EmitterInst& inst) const;

    uint32_t emitterDataSize() const { return emitterDataSize_; }
    uint32_t particleDataSize() const { return particleDataSize_; }
    bool hasEmitterData() const { return hasEmitterData_; }
    bool hasParticleData() const { return hasParticleData_; }
    uint32_t emitterDataOffset() const { return emitterDataOffset_; }
    uint32_t particleDataOffset() const { return particleDataOffset_; }
    void setEmitterDataOffset(uint32_t offset);
    void setParticleDataOffset(uint32_t offset);

    // Registers the next output; outputs are numbered in registration order.
    void addOutput(Connection* connection);
    // Output i, or null when the operation has no such output.
    Connection* output(uint32_t i) const { return i < outputCount_ ? outputs_[i] : nullptr; }
    uint32_t outputCount() const { return outputCount_; }

    // Rounded bytes of an output table of n entries, for measure routines.
    static uint32_t outputsSize(uint32_t n);

protected:
    ~Operation() = default;

private:
    uint32_t emitterDataSize_;
    uint32_t particleDataSize_;
    bool hasEmitterData_ = false;
    uint32_t emitterDataOffset_ = 0;
    bool hasParticleData_ = false;
    uint32_t particleDataOffset_ = 0;
    uint32_t outputCount_ = 0;
    uint32_t declaredOutputs_;
    Connection** outputs_;
};

} // namespace Ps
