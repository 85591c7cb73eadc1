/*
 * Computes a particle's starting velocity from an input, optionally turned with the emitter and
 * increased by the emitter's velocity. The inherited Parameter code binds the input and exposes
 * the result as output 0.
 */
#include "particle_system/param/parameter_velocity_initer.h"

#include <glm/gtc/quaternion.hpp>

namespace Ps {

ParameterVelocityIniter* ParameterVelocityIniter::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    const InputDesc<glm::vec3>* init = context.readInput<glm::vec3>(loader, allocator);
    uint32_t addVelocity = 0;
    uint32_t applyRotation = 0;
    loader.readUInt32(&addVelocity);
    loader.readUInt32(&applyRotation);
    return allocator.construct<ParameterVelocityIniter>(allocator, init, addVelocity != 0, applyRotation != 0);
}

uint32_t ParameterVelocityIniter::measure(Sl::Loader& loader)
{
    // Measured before the two skips because the input comes first in the record and measureInput
    // moves the loader past it.
    const uint32_t input = EmitterBuildContext::measureInput(loader);
    loader.skipUInt32();
    loader.skipUInt32();
    return input + roundUpToGranularity(sizeof(ParameterVelocityIniter)) + outputsSize(1);
}

ParameterVelocityIniter::ParameterVelocityIniter(BlockAllocator& allocator, const InputDesc<glm::vec3>* init,
    bool addVelocity, bool applyRotation)
    : Parameter<glm::vec3>(allocator, init)
    , addVelocity_(addVelocity)
    , applyRotation_(applyRotation)
{
}

void ParameterVelocityIniter::evaluate(EmitterInst& inst, float)
{
    // Taken as a copy, since the steps below change it and the input must stay as it is.
    glm::vec3 v = inst.input(data(inst).init);
    if (applyRotation_) {
        v = inst.rotation() * v;
    }
    // Added after the turn, so that the emitter's velocity is not turned. For input (1, 0, 0), a
    // quarter turn about z and emitter velocity (0, 0, 2), the result is (0, 1, 2).
    if (addVelocity_) {
        v += inst.velocity();
    }
    value(inst) = v;
}

} // namespace Ps
