/*
 * Copies a vec3 input into the position in the fixed part of the particle. The input's address is
 * bound once per emitter instance; evaluate then copies for the current particle and evaluateBatch
 * for a whole batch. copiedInput describes the same copy as source, size and destination, so all
 * three must keep naming the same place.
 */
#include "particle_system/param/parameter_position_updater.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/particle.h"
#include "particle_system/particle_batch.h"

#include <cstddef>
#include <cstring>

namespace Ps {

ParameterPositionUpdater* ParameterPositionUpdater::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    const InputDesc<glm::vec3>* position = context.readInput<glm::vec3>(loader, allocator);
    return allocator.construct<ParameterPositionUpdater>(allocator, position);
}

uint32_t ParameterPositionUpdater::measure(Sl::Loader& loader)
{
    // Nothing is added for outputs, as the constructor declares none.
    return EmitterBuildContext::measureInput(loader) + roundUpToGranularity(sizeof(ParameterPositionUpdater));
}

ParameterPositionUpdater::ParameterPositionUpdater(BlockAllocator& allocator, const InputDesc<glm::vec3>* position)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 0, allocator)
    , position_(position)
{
}

void ParameterPositionUpdater::initEmitterData(EmitterInst& inst)
{
    inst.emitterRecord<Data>(*this).position = position_->data(inst);
}

void ParameterPositionUpdater::evaluate(EmitterInst& inst, float)
{
    inst.currentParticle()->position = inst.input(inst.emitterRecord<Data>(*this).position);
}

void ParameterPositionUpdater::evaluateBatch(EmitterInst& inst, float, const ParticleBatch& batch)
{
    // The bound address is turned into a place per particle: an address in the scratch record
    // becomes the same offset in each particle's record, a batched output is found in the row or
    // slot, and anything else is one shared value with stride 0.
    const BatchInput position = batch.input(inst.emitterRecord<Data>(*this).position);
    batch.stepped(
        [&](auto to, auto from) {
            forEachParticle(
                batch,
                [&](uint32_t k) __attribute__((always_inline)) {
                    // The cursors give plain integer addresses, so the vector is copied as bytes.
                    std::memcpy(reinterpret_cast<void*>(to.address(k)), reinterpret_cast<const void*>(from.address(k)),
                                sizeof(glm::vec3));
                },
                [&](uint32_t k) __attribute__((always_inline)) {
                    // Both cursors move by the same k; otherwise a particle would receive another
                    // one's position.
                    to.advance(k);
                    from.advance(k);
                });
        },
        batch.recordsAt(batch.particleOffset + static_cast<uint32_t>(offsetof(Particle, position))), position);
}

Operation::CopiedInput ParameterPositionUpdater::copiedInput(EmitterInst& inst) const
{
    // The destination is counted from the start of the particle's record, and the fixed part
    // follows the operation data. With 32 bytes of operation data and position at offset 4, it is
    // byte 36.
    return {inst.emitterRecord<Data>(*this).position, static_cast<uint32_t>(sizeof(glm::vec3)),
            inst.description()->particleDataSize() + static_cast<uint32_t>(offsetof(Particle, position))};
}

} // namespace Ps
