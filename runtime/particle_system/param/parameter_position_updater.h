/*
 * Declares the operation that moves particles by overwriting their stored position with an input.
 * It has no output and no particle record: its only run-time state is the bound input address in
 * the emitter record, which initEmitterData must fill before any evaluation, batch or copiedInput
 * call.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/operation.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// Writes the particle's position from its "position" input.
class ParameterPositionUpdater final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 22; }

    struct Data {
        const glm::vec3* position;
    };

    // Record: input "position" (vec3).
    static ParameterPositionUpdater* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ParameterPositionUpdater(BlockAllocator& allocator, const InputDesc<glm::vec3>* position);

    void initEmitterData(EmitterInst& inst) override;
    // evaluate writes through currentParticle(), so a current particle must be set.
    bool needsParticle() const override { return true; }
    void evaluate(EmitterInst& inst, float dt) override;
    bool worksInPlace() const override { return true; }
    bool evaluatesBatches() const override { return true; }
    void evaluateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch) override;
    CopiedInput copiedInput(EmitterInst& inst) const override;

private:
    // Asked for an address once per emitter instance; evaluations use the stored address instead.
    const InputDesc<glm::vec3>* position_;
};

} // namespace Ps
