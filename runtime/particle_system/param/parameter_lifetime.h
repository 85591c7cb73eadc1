/*
 * Declares an operation that accumulates time in a float of the particle's own record, without
 * inputs or an emitter record. The value is only ever added to after birth, so initParticleData
 * has to run before the first evaluation, whether that is done singly or in a batch.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/output_desc.h"

#include <cstdint>

namespace Ps {

class EmitterBuildContext;

// The particle's age in seconds: 0 at birth, grown by the step time of every evaluation.
// Output 0 is the age.
class ParameterLifetime final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 28; }

    // The output and the batch path both find age by its offset here, so other fields may be added
    // around it.
    struct DynData {
        float age;
    };

    // Record: nothing.
    static ParameterLifetime* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    explicit ParameterLifetime(BlockAllocator& allocator);

    void initParticleData(EmitterInst& inst) override;
    bool initsParticles() const override { return true; }
    void evaluate(EmitterInst& inst, float dt) override;
    bool worksInPlace() const override { return true; }
    bool evaluatesBatches() const override { return true; }
    // Needs no input from the instance: the batch gives the records and dt is the same for all its
    // particles.
    void evaluateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch) override;

private:
    DynamicOutputDesc<float, DynData> output_;
};

using ParameterLifetimeFactory = OperationFactoryTyped<ParameterLifetime>;

} // namespace Ps
