/*
 * Turns a rate, given as a percentage of the capacity per second, into a random number of bursts
 * scattered over each step. create and measure walk the same record in the same order, one to
 * build the generator and the other to add up its size. initEmitterData has to run before
 * generate, because it stores the pointer through which the rate is read.
 */
#include "particle_system/gen/generator_approx_rate.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/random_generator.h"

namespace Ps {

GeneratorApproxRate* GeneratorApproxRate::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    const auto fixedTime = generation::readOptionalFloat(loader);
    const InputDesc<float>* rate = context.readInput<float>(loader, allocator);
    float startDelay = 0.0f;
    uint32_t burst = 0;
    uint32_t capacity = 0;
    loader.readFloat(&startDelay);
    loader.readUInt32(&burst);
    loader.readUInt32(&capacity);
    return allocator.construct<GeneratorApproxRate>(allocator, fixedTime, rate, startDelay, burst, capacity);
}

uint32_t GeneratorApproxRate::measure(Sl::Loader& loader)
{
    loader.skipGroup();
    const uint32_t input = EmitterBuildContext::measureInput(loader);
    loader.skipFloat();
    loader.skipUInt32();
    loader.skipUInt32();
    return input + roundUpToGranularity(sizeof(GeneratorApproxRate)) + outputsSize(2);
}

GeneratorApproxRate::GeneratorApproxRate(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
    const InputDesc<float>* rate, float startDelay, uint32_t burst, uint32_t capacity)
    : BurstGenerator(allocator)
    , fixedTime_(fixedTime)
    , rate_(rate)
    , startDelay_(startDelay)
    , burst_(burst)
    , capacity_(capacity)
{
}

void GeneratorApproxRate::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    d.rate = rate_->data(inst);
    d.shots = 0;
    d.burstPosition = 0.0f;
    d.burstSize = 0.0f;
}

void GeneratorApproxRate::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    auto& d = inst.emitterRecord<Data>(*this);
    const float t = inst.time();
    const glm::vec3 p0 = inst.previousPosition();
    const glm::quat r0 = inst.previousRotation();
    if (t >= startDelay_) {
        const float r = *d.rate;
        // The time tested is that of the step's start, so a step that crosses the fixed time still
        // fires and a later one stops.
        if (fixedTime_ && t > *fixedTime_) {
            inst.stopGenerating();
        } else if (r > generation::epsilon && capacity_ != 0) {
            // The expected number of bursts in this step: capacity 200, rate 50 and dt 0.1 give
            // 200 * 50 / 100 * 0.1 = 10.
            const float x = static_cast<float>(capacity_) * r / 100.0f * dt;
            RandomGenerator& random = inst.randomGenerator();
            const float u = random.drawFloat();
            const uint32_t n = generation::roundedCount(x, u, generation::shotLimit(inst));
            d.burstSize = static_cast<float>(burst_);
            for (uint32_t i = 0; i < n; ++i) {
                const float f = random.drawFloat();
                generation::moveToFractionForShot(inst, p0, r0, position, rotation, f);
                // A burst at fraction f has the rest of the step left to live through: f = 0.25
                // and dt = 0.1 leave 0.075.
                inst.spawn(burst_, (1.0f - f) * dt, &d.burstPosition);
                d.shots += 1;
            }
        }
    }
    inst.setTime(t + dt);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
