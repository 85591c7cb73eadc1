/*
 * Builds the emitter instance attached to a new particle, in the place that the particle's child
 * table gives. The description comes from the emitter's connected emitters under the same index as
 * the child entry, so both must agree. With on_term the new instance is stopped at once, and
 * ParameterEmitter::finalize starts it at the particle's death.
 */
#include "particle_system/param/parameter_emitter_initer.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"

#include <glm/gtc/quaternion.hpp>

namespace Ps {

ParameterEmitterIniter* ParameterEmitterIniter::create(Sl::Loader& loader, EmitterBuildContext&,
    BlockAllocator& allocator)
{
    return allocator.construct<ParameterEmitterIniter>(allocator, AttachedEmitterRecord::read(loader));
}

uint32_t ParameterEmitterIniter::measure(Sl::Loader& loader)
{
    AttachedEmitterRecord::skip(loader);
    return roundUpToGranularity(sizeof(ParameterEmitterIniter));
}

ParameterEmitterIniter::ParameterEmitterIniter(BlockAllocator& allocator, const AttachedEmitterRecord& record)
    : Operation(0, 0, 0, allocator)
    , record_(record)
{
}

void ParameterEmitterIniter::validate(const Emitter& emitter) const
{
    // evaluate uses this index twice, for the description and for the child table, with no check
    // of its own.
    record_.validate(emitter);
}

void ParameterEmitterIniter::evaluate(EmitterInst& inst, float)
{
    Particle& particle = *inst.currentParticle();
    const Emitter* description = inst.description()->connected(record_.connected).emitter;
    EmitterInst* attached = EmitterInst::initAt(particle.child(record_.connected), inst.systemInst(), description,
        particle.position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Comes after initAt, since the stop applies to the instance that initAt returns.
    if (record_.onTerm) {
        attached->stopGenerating();
    }
}

} // namespace Ps
