#include "particle_system/gen/generator_periodic.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/system_inst.h"

#include <cmath>

namespace Ps {

GeneratorPeriodic* GeneratorPeriodic::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    const auto fixedTime = generation::readOptionalFloat(loader);
    const auto fixedShots = generation::readOptionalUInt32(loader);
    const InputDesc<float>* rate = context.readInput<float>(loader, allocator);
    float startDelay = 0.0f;
    float startPhase = 0.0f;
    uint32_t burst = 0;
    loader.readFloat(&startDelay);
    loader.readFloat(&startPhase);
    loader.readUInt32(&burst);
    return allocator.construct<GeneratorPeriodic>(allocator, fixedTime, fixedShots, rate, startDelay, startPhase, burst);
}

uint32_t GeneratorPeriodic::measure(Sl::Loader& loader)
{
    loader.skipGroup();
    loader.skipGroup();
    const uint32_t input = EmitterBuildContext::measureInput(loader);
    loader.skipFloat();
    loader.skipFloat();
    loader.skipUInt32();
    return input + roundUpToGranularity(sizeof(GeneratorPeriodic)) + outputsSize(2);
}

GeneratorPeriodic::GeneratorPeriodic(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
    const boost::optional<uint32_t>& fixedShots, const InputDesc<float>* rate, float startDelay, float startPhase,
    uint32_t burst)
    : BurstGenerator(allocator)
    , fixedTime_(fixedTime)
    , fixedShots_(fixedShots)
    , rate_(rate)
    , startDelay_(startDelay)
    , startPhase_(startPhase)
    , burst_(burst)
{
}

void GeneratorPeriodic::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    d.rate = rate_->data(inst);
    d.shots = 0;
    d.phase = startPhase_;
    d.burstPosition = 0.0f;
    d.burstSize = 0.0f;
}

void GeneratorPeriodic::generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt)
{
    auto& d = inst.emitterRecord<Data>(*this);
    SystemInst& system = *inst.systemInst();
    const glm::vec3 p0 = inst.previousPosition();
    const glm::quat r0 = inst.previousRotation();
    float t = inst.time();
    float s = system.time();
    const float r = *d.rate;

    if (t < startDelay_ || r <= generation::epsilon) {
        t += dt;
    } else {
        float g = d.phase + r * dt;
        if (g < 1.0f || !std::isfinite(g)) {
            if (std::isfinite(g)) {
                d.phase = g;
            }
            t += dt;
        } else {
            float f = d.phase;
            float remaining = dt;
            const uint64_t limit = generation::shotLimit(inst);
            uint64_t fired = 0;
            while (g >= 1.0f) {
                const float l = (1.0f - f) / r;
                remaining -= l;
                t += l;
                s += l;
                if (fixedTime_ && t > *fixedTime_) {
                    inst.stopGenerating();
                    break;
                }
                inst.setTime(t);
                system.setTime(s);
                if (dt > generation::epsilon) {
                    generation::moveToFractionForShot(inst, position, rotation, p0, r0, remaining / dt);
                } else {
                    inst.setPosition(position);
                    inst.setRotation(rotation);
                }
                d.burstSize = static_cast<float>(burst_);
                inst.spawn(burst_, remaining, &d.burstPosition);
                d.phase = 0.0f;
                g -= 1.0f;
                if (fixedShots_) {
                    d.shots += 1;
                    if (d.shots >= *fixedShots_) {
                        inst.stopGenerating();
                        break;
                    }
                }
                f = 0.0f;
                if (++fired >= limit) {
                    g -= std::floor(g);
                    break;
                }
            }
            d.phase = g;
            t += remaining;
        }
    }
    inst.setTime(t);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
