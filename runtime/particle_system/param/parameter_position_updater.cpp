#include "particle_system/param/parameter_position_updater.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/particle.h"
#include "particle_system/particle_batch.h"

#include <cstddef>

namespace Ps {

ParameterPositionUpdater* ParameterPositionUpdater::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    const InputDesc<glm::vec3>* position = context.readInput<glm::vec3>(loader, allocator);
    return allocator.construct<ParameterPositionUpdater>(allocator, position);
}

uint32_t ParameterPositionUpdater::measure(Sl::Loader& loader)
{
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
    const BatchInput position = batch.input(inst.emitterRecord<Data>(*this).position);
    if (!batch.dense() && position.bases == batch.rows) {
        // A position in the rows is found by their stride.
        const uintptr_t base = batch.rowsBase + position.offset;
        const BatchInput out = batch.recordsAt(batch.particleOffset + static_cast<uint32_t>(offsetof(Particle, position)));
        for (uint32_t j = 0; j < batch.count; ++j) {
            *reinterpret_cast<glm::vec3*>(out.bases[j] + out.offset) =
                *reinterpret_cast<const glm::vec3*>(base + j * batch.rowStride);
        }
        return;
    }
    const uint32_t count = batch.count;
    batch.addressed(
        [&](auto to, auto from) {
            for (uint32_t j = 0; j < count; ++j) {
                *reinterpret_cast<glm::vec3*>(to(j)) = *reinterpret_cast<const glm::vec3*>(from(j));
            }
        },
        batch.recordsAt(batch.particleOffset + static_cast<uint32_t>(offsetof(Particle, position))), position);
}

} // namespace Ps
