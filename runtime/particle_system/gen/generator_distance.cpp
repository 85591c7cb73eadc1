/*
 * Converts the emitter's movement in a step into multiples of the firing distance and fires a
 * burst at each whole crossing, with time and transform interpolated to that point. The phase in
 * the emitter's record keeps the progress towards the next burst. initEmitterData must run first,
 * since it seeds that phase and binds the distance that generate reads.
 */
#include "particle_system/gen/generator_distance.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/system_inst.h"

#include <glm/geometric.hpp>

#include <cfloat>
#include <cmath>

namespace Ps {

GeneratorDistance* GeneratorDistance::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    const InputDesc<float>* distance = context.readInput<float>(loader, allocator);
    float startPhase = 0.0f;
    uint32_t burst = 0;
    loader.readFloat(&startPhase);
    loader.readUInt32(&burst);
    return allocator.construct<GeneratorDistance>(allocator, distance, startPhase, burst);
}

uint32_t GeneratorDistance::measure(Sl::Loader& loader)
{
    const uint32_t input = EmitterBuildContext::measureInput(loader);
    loader.skipFloat();
    loader.skipUInt32();
    return input + roundUpToGranularity(sizeof(GeneratorDistance)) + outputsSize(2);
}

GeneratorDistance::GeneratorDistance(BlockAllocator& allocator, const InputDesc<float>* distance, float startPhase,
    uint32_t burst)
    : BurstGenerator(allocator)
    , distance_(distance)
    , startPhase_(startPhase)
    , burst_(burst)
{
}

void GeneratorDistance::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    d.distance = distance_->data(inst);
    d.phase = startPhase_;
    d.burstPosition = 0.0f;
    d.burstSize = 0.0f;
}

void GeneratorDistance::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    auto& d = inst.emitterRecord<Data>(*this);
    SystemInst& system = *inst.systemInst();
    d.burstSize = static_cast<float>(burst_);
    const glm::vec3 p0 = inst.previousPosition();
    const glm::quat r0 = inst.previousRotation();
    const float t0 = inst.time();
    const float t1 = t0 + dt;
    const float s = system.time();

    const float m = glm::length(position - p0);
    const float distance = *d.distance;
    // A zero distance gives infinity or NaN here; the test below rejects it before the phase is
    // touched.
    const float l = m / distance;
    if (m > generation::epsilon && distance > generation::epsilon && std::isfinite(l)) {
        // The step fraction of the first burst. Phase 0.25, a move of 5 and distance 2 give l =
        // 2.5 and t = 0.75 / 2.5 = 0.3; the second burst falls at 0.7, and phase 0.75 is carried
        // over.
        float t = l < FLT_MIN ? 1.0f - d.phase : (1.0f - d.phase) / l;
        d.phase += l;
        const uint64_t limit = generation::shotLimit(inst);
        uint64_t fired = 0;
        while (d.phase >= 1.0f) {
            inst.setTime(t0 * (1.0f - t) + t1 * t);
            generation::moveToFractionForShot(inst, p0, r0, position, rotation, t);
            system.setTime(s + t * dt);
            inst.spawn(burst_, (1.0f - t) * dt, &d.burstPosition);
            d.phase -= 1.0f;
            t += 1.0f / l;
            if (++fired >= limit) {
                // At the shot limit the whole shots still owed are dropped and the fraction is
                // kept, so 3.4 becomes 0.4.
                d.phase -= std::floor(d.phase);
                break;
            }
        }
    }
    inst.setTime(t1);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
