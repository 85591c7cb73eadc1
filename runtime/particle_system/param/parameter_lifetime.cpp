/*
 * Sets a particle's age to zero at birth and adds the step time at each evaluation. The batch path
 * does the same addition straight on the records, so a change to one path must be made in the
 * other.
 */
#include "particle_system/param/parameter_lifetime.h"

#include "particle_system/particle_batch.h"

#include <cstddef>

namespace Ps {

ParameterLifetime* ParameterLifetime::create(Sl::Loader&, EmitterBuildContext&, BlockAllocator& allocator)
{
    return allocator.construct<ParameterLifetime>(allocator);
}

uint32_t ParameterLifetime::measure(Sl::Loader&)
{
    // The record is empty, so the loader stays where it is.
    return roundUpToGranularity(sizeof(ParameterLifetime)) + outputsSize(1);
}

ParameterLifetime::ParameterLifetime(BlockAllocator& allocator)
    : Operation(0, particleRecordSize(sizeof(DynData)), 1, allocator)
    , output_(this, offsetof(DynData, age))
{
    addOutput(&output_);
}

void ParameterLifetime::initParticleData(EmitterInst& inst)
{
    inst.particleRecord<DynData>(*this).age = 0.0f;
}

void ParameterLifetime::evaluate(EmitterInst& inst, float dt)
{
    inst.particleRecord<DynData>(*this).age += dt;
}

void ParameterLifetime::evaluateBatch(EmitterInst&, float dt, const ParticleBatch& batch)
{
    // The lambda takes auto because stepped passes a strided cursor for a dense batch and a
    // gathered one otherwise.
    batch.stepped(
        [&](auto age) {
            // A batch of 6 particles is handled as one group with k from 0 to 3 and one
            // advance(4), then two single visits, each with k = 0 and advance(1).
            forEachParticle(
                batch,
                [&](uint32_t k) __attribute__((always_inline)) { *reinterpret_cast<float*>(age.address(k)) += dt; },
                [&](uint32_t k) __attribute__((always_inline)) { age.advance(k); });
        },
        batch.recordsAt(particleDataOffset() + static_cast<uint32_t>(offsetof(DynData, age))));
}

} // namespace Ps
