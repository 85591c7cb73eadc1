/*
 * Spawns single particles at random moments of a step, in a number that on average follows the
 * distance moved. Loading measures the record's memory with measure and builds the object with
 * create; initEmitterData then prepares the per-emitter record that generate reads and writes.
 */
#include "particle_system/gen/generator_approx_distance.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/random_generator.h"

#include <glm/geometric.hpp>

namespace Ps {

GeneratorApproxDistance* GeneratorApproxDistance::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    const InputDesc<float>* distance = context.readInput<float>(loader, allocator);
    uint32_t capacity = 0;
    loader.readUInt32(&capacity);
    return allocator.construct<GeneratorApproxDistance>(allocator, distance, capacity);
}

// Must consume the same fields as create and count what it allocates, the two outputs of the base
// class included.
uint32_t GeneratorApproxDistance::measure(Sl::Loader& loader)
{
    const uint32_t input = EmitterBuildContext::measureInput(loader);
    loader.skipUInt32();
    return input + roundUpToGranularity(sizeof(GeneratorApproxDistance)) + outputsSize(2);
}

GeneratorApproxDistance::GeneratorApproxDistance(BlockAllocator& allocator, const InputDesc<float>* distance,
    uint32_t capacity)
    : BurstGenerator(allocator)
    , distance_(distance)
    , capacity_(capacity)
{
}

void GeneratorApproxDistance::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    d.distance = distance_->data(inst);
    d.burstPosition = 0.0f;
    d.burstSize = 0.0f;
}

void GeneratorApproxDistance::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    auto& d = inst.emitterRecord<Data>(*this);
    const glm::vec3 p0 = inst.previousPosition();
    const glm::quat r0 = inst.previousRotation();
    const float t = inst.time();
    const float m = glm::length(position - p0);
    const float distance = *d.distance;
    if (m > generation::epsilon && distance > generation::epsilon && capacity_ != 0) {
        // Moving 3 with distance 10 and capacity 4 gives x = 1.2: one shot, and a second when u is
        // below 0.2.
        const float x = m / distance * static_cast<float>(capacity_);
        RandomGenerator& random = inst.randomGenerator();
        const float u = random.drawFloat();
        const uint32_t n = generation::roundedCount(x, u, generation::shotLimit(inst));
        d.burstSize = 1.0f;
        for (uint32_t i = 0; i < n; ++i) {
            // Shots are drawn independently, so they do not come in order of time within the step.
            const float f = random.drawFloat();
            generation::moveToFractionForShot(inst, p0, r0, position, rotation, f);
            inst.spawn(1, (1.0f - f) * dt, &d.burstPosition);
        }
    }
    // Runs even when nothing was fired, and after the loop, because the shots leave the instance
    // at an intermediate transform.
    inst.setTime(t + dt);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
