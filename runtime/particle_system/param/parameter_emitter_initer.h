#pragma once

#include "particle_system/param/parameter_emitter.h"

#include <cstdint>

namespace Ps {

// Lays the attached emitter instance out afresh at the particle's birth, at its position; with
// on_term the instance does not generate until the particle dies.
class ParameterEmitterIniter final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 30; }

    static ParameterEmitterIniter* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ParameterEmitterIniter(BlockAllocator& allocator, const AttachedEmitterRecord& record);

    void validate(const Emitter& emitter) const override;
    bool needsParticle() const override { return true; }
    void evaluate(EmitterInst& inst, float dt) override;

private:
    AttachedEmitterRecord record_;
};

using ParameterEmitterIniterFactory = OperationFactoryTyped<ParameterEmitterIniter>;

} // namespace Ps
