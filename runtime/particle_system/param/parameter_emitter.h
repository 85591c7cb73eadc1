#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"

#include <cstdint>

namespace Ps {

class EmitterBuildContext;

// The record shared by the two operations that drive an attached emitter: which connected
// emitter, and whether it starts at the particle's death instead of at its birth.
struct AttachedEmitterRecord {
    uint32_t connected = 0;
    bool onTerm = false;

    // Record: uint32 "conn_emitter_index"; bool "on_term".
    static AttachedEmitterRecord read(Sl::Loader& loader);
    static void skip(Sl::Loader& loader);
    // Throws Sl::CorruptedDataException when the emitter has no such connected emitter.
    void validate(const Emitter& emitter) const;
};

// Moves the attached emitter instance with its particle every step; at the particle's death it
// stops it (its particles live on), or with on_term starts it once at the particle's last place.
class ParameterEmitter final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 29; }

    static ParameterEmitter* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ParameterEmitter(BlockAllocator& allocator, const AttachedEmitterRecord& record);

    void validate(const Emitter& emitter) const override;
    bool needsParticle() const override { return true; }
    void evaluate(EmitterInst& inst, float dt) override;
    void finalize(EmitterInst& inst) override;
    bool finalizesParticles() const override { return true; }

private:
    AttachedEmitterRecord record_;
};

using ParameterEmitterFactory = OperationFactoryTyped<ParameterEmitter>;

} // namespace Ps
