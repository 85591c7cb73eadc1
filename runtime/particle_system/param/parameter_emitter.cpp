/*
 * Drives the emitter instance attached to a particle through the particle's life. Each evaluation
 * updates the instance at the particle's position, and finalize either stops its generation or
 * starts it, depending on on_term. The connected index is loaded from the record and checked in
 * validate; the later steps use it as an index into the particle's child table without checking
 * again.
 */
#include "particle_system/param/parameter_emitter.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <glm/gtc/quaternion.hpp>

namespace Ps {

namespace {
// glm::quat takes w first, so this is the rotation by nothing.
const glm::quat identityRotation(1.0f, 0.0f, 0.0f, 0.0f);
}

AttachedEmitterRecord AttachedEmitterRecord::read(Sl::Loader& loader)
{
    AttachedEmitterRecord record;
    loader.readUInt32(&record.connected);
    loader.readBool(&record.onTerm);
    return record;
}

void AttachedEmitterRecord::skip(Sl::Loader& loader)
{
    // Skips the fields in the order and sizes that read uses.
    loader.skipUInt32();
    loader.skipBool();
}

void AttachedEmitterRecord::validate(const Emitter& emitter) const
{
    // Valid indices end one below the count: with two connected emitters, index 1 passes and index
    // 2 throws.
    if (connected >= emitter.connectedCount()) {
        throw Sl::CorruptedDataException();
    }
}

ParameterEmitter* ParameterEmitter::create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
{
    return allocator.construct<ParameterEmitter>(allocator, AttachedEmitterRecord::read(loader));
}

uint32_t ParameterEmitter::measure(Sl::Loader& loader)
{
    AttachedEmitterRecord::skip(loader);
    return roundUpToGranularity(sizeof(ParameterEmitter));
}

ParameterEmitter::ParameterEmitter(BlockAllocator& allocator, const AttachedEmitterRecord& record)
    : Operation(0, 0, 0, allocator)
    , record_(record)
{
}

void ParameterEmitter::validate(const Emitter& emitter) const
{
    record_.validate(emitter);
}

void ParameterEmitter::evaluate(EmitterInst& inst, float dt)
{
    Particle& particle = *inst.currentParticle();
    particle.child(record_.connected)->update(&particle.position, &identityRotation, dt);
}

void ParameterEmitter::finalize(EmitterInst& inst)
{
    Particle& particle = *inst.currentParticle();
    EmitterInst& attached = *particle.child(record_.connected);
    if (!record_.onTerm) {
        attached.stopGenerating();
        return;
    }
    // Generation is switched on before the update, so that this single update, with a step of 0
    // seconds, already finds the instance generating.
    attached.startGenerating();
    attached.update(&particle.position, nullptr, 0.0f);
}

} // namespace Ps
