/*
 * Computes a particle's starting position from its spawn point and an offset input. The input is
 * bound by the inherited Parameter::initEmitterData, and the result goes into the parameter's
 * record, leaving the particle's own position as it was.
 */
#include "particle_system/param/parameter_position_initer.h"

#include <glm/gtc/quaternion.hpp>

namespace Ps {

ParameterPositionIniter* ParameterPositionIniter::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    // The flag precedes the input in the record, so measure has to skip it first as well.
    uint32_t applyRotation = 0;
    loader.readUInt32(&applyRotation);
    const InputDesc<glm::vec3>* init = context.readInput<glm::vec3>(loader, allocator);
    return allocator.construct<ParameterPositionIniter>(allocator, init, applyRotation != 0);
}

uint32_t ParameterPositionIniter::measure(Sl::Loader& loader)
{
    loader.skipUInt32();
    return EmitterBuildContext::measureInput(loader) + roundUpToGranularity(sizeof(ParameterPositionIniter))
        + outputsSize(1);
}

ParameterPositionIniter::ParameterPositionIniter(BlockAllocator& allocator, const InputDesc<glm::vec3>* init,
    bool applyRotation)
    : Parameter<glm::vec3>(allocator, init)
    , applyRotation_(applyRotation)
{
}

void ParameterPositionIniter::evaluate(EmitterInst& inst, float)
{
    const glm::vec3& offset = inst.input(data(inst).init);
    // Only the offset is turned, not the spawn point. With spawn point (1, 0, 0), offset (0, 1, 0)
    // and a quarter turn about z, the offset becomes (-1, 0, 0) and the result (0, 0, 0).
    value(inst) = inst.currentParticle()->position + (applyRotation_ ? inst.rotation() * offset : offset);
}

} // namespace Ps
