/*
 * Accumulates rate times dt into a phase and fires a burst each time the phase reaches one,
 * placing the instance and both clocks at the exact moment of the shot. The plain and the linked
 * generator share initEmitterData and generate; they differ in the record they load and in whether
 * a setting comes from a member or from a bound input. initEmitterData must run before generate,
 * as it fills the pointers and the starting phase in the emitter's record.
 */
#include "particle_system/gen/generator_periodic.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/system_inst.h"

#include <cmath>
#include <limits>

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

namespace {

// Null stands for a setting without an input; generate then falls back to the member that holds
// the constant.
const float* bound(const InputDesc<float>* input, EmitterInst& inst)
{
    return input ? input->data(inst) : nullptr;
}

} // namespace

GeneratorPeriodicLinked* GeneratorPeriodicLinked::create(Sl::Loader& loader, EmitterBuildContext& context,
    BlockAllocator& allocator)
{
    GeneratorPeriodicLinks links;
    bool timeEnabled = false;
    loader.readBool(&timeEnabled);
    if (timeEnabled) {
        links.fixedTime = context.readInput<float>(loader, allocator);
    }
    bool shotsEnabled = false;
    loader.readBool(&shotsEnabled);
    if (shotsEnabled) {
        links.fixedShots = context.readInput<float>(loader, allocator);
    }
    const InputDesc<float>* rate = context.readInput<float>(loader, allocator);
    links.startDelay = context.readInput<float>(loader, allocator);
    links.startPhase = context.readInput<float>(loader, allocator);
    links.burst = context.readInput<float>(loader, allocator);
    // The constant settings are unused: every setting is read from its input.
    return allocator.construct<GeneratorPeriodicLinked>(allocator,
        timeEnabled ? boost::make_optional(0.0f) : boost::none,
        shotsEnabled ? boost::make_optional(uint32_t{0}) : boost::none, rate, 0.0f, 0.0f, 0u, links);
}

// The two flags are read rather than skipped, because they decide whether an input follows in the
// record. The order has to match create, or the later inputs would be measured from the wrong
// place.
uint32_t GeneratorPeriodicLinked::measure(Sl::Loader& loader)
{
    uint32_t size = 0;
    bool timeEnabled = false;
    loader.readBool(&timeEnabled);
    if (timeEnabled) {
        size = addSizes(size, EmitterBuildContext::measureInput(loader));
    }
    bool shotsEnabled = false;
    loader.readBool(&shotsEnabled);
    if (shotsEnabled) {
        size = addSizes(size, EmitterBuildContext::measureInput(loader));
    }
    // The four inputs that are present in every record: rate, start delay, start phase and burst.
    for (int i = 0; i < 4; ++i) {
        size = addSizes(size, EmitterBuildContext::measureInput(loader));
    }
    return addSizes(size, roundUpToGranularity(sizeof(GeneratorPeriodicLinked)) + outputsSize(2));
}

GeneratorPeriodic::GeneratorPeriodic(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
    const boost::optional<uint32_t>& fixedShots, const InputDesc<float>* rate, float startDelay, float startPhase,
    uint32_t burst, const GeneratorPeriodicLinks& links)
    : BurstGenerator(allocator)
    , links_(links)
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
    d.startDelay = bound(links_.startDelay, inst);
    d.startPhase = bound(links_.startPhase, inst);
    d.fixedTime = bound(links_.fixedTime, inst);
    d.fixedShots = bound(links_.fixedShots, inst);
    d.burst = bound(links_.burst, inst);
    d.shots = 0;
    d.phase = startPhase_;
    // A linked start phase is not read here but left for the first generate; until then the phase
    // holds the constant.
    d.phasePending = d.startPhase != nullptr;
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
    const float startDelay = d.startDelay ? *d.startDelay : startDelay_;
    const boost::optional<float> fixedTime =
        d.fixedTime ? boost::make_optional(*d.fixedTime) : fixedTime_;
    const boost::optional<uint32_t> fixedShots =
        d.fixedShots ? boost::make_optional(generation::wholeCount(*d.fixedShots)) : fixedShots_;
    const uint32_t burst = d.burst ? generation::wholeCount(*d.burst) : burst_;
    // Taken once, even while the start delay is still running. Without clearing the flag, each
    // step would reset the phase and lose the progress carried over. A start phase that is not
    // finite counts as 0.
    if (d.phasePending) {
        d.phase = std::isfinite(*d.startPhase) ? *d.startPhase : 0.0f;
        d.phasePending = false;
    }

    // The phase stands still during the delay and at a rate near zero; only the time moves on.
    if (t < startDelay || r <= generation::epsilon) {
        t += dt;
    } else {
        float g = d.phase + r * dt;
        // A NaN or infinite sum, for example from a bad rate, fires nothing and keeps the old
        // phase, so the generator recovers once the rate is finite again.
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
                // Time from the previous shot, or from the step's start, to this one. Phase 0.25,
                // rate 10 and dt 0.2 give g = 2.25: the first shot comes after 0.075 and the
                // second 0.1 later, which leaves 0.025 of the step and a phase of 0.25.
                const float l = (1.0f - f) / r;
                remaining -= l;
                t += l;
                s += l;
                // A shot that falls exactly on the fixed time still fires. The break comes before
                // g is reduced and before anything is spawned.
                if (fixedTime && t > *fixedTime) {
                    inst.stopGenerating();
                    break;
                }
                inst.setTime(t);
                system.setTime(s);
                if (dt > generation::epsilon) {
                    // The transforms are passed end first because the fraction is counted back
                    // from the end of the step: 0.125 remaining of 0.2 is 0.625 back from the
                    // target. A tiny dt takes the other branch, which avoids the division and uses
                    // the target itself.
                    generation::moveToFractionForShot(inst, position, rotation, p0, r0, remaining / dt);
                } else {
                    inst.setPosition(position);
                    inst.setRotation(rotation);
                }
                d.burstSize = static_cast<float>(burst);
                inst.spawn(burst, remaining, &d.burstPosition);
                d.phase = 0.0f;
                g -= 1.0f;
                if (fixedShots) {
                    d.shots += 1;
                    // Tested after the burst, so a limit of 3 stops generation with the third
                    // shot.
                    if (d.shots >= *fixedShots) {
                        inst.stopGenerating();
                        break;
                    }
                }
                f = 0.0f;
                if (++fired >= limit) {
                    // Drops the whole shots beyond the limit and keeps the fraction, so that they
                    // do not pile up in the next step: 5.25 becomes 0.25.
                    g -= std::floor(g);
                    break;
                }
            }
            d.phase = g;
            // Every shot moved t forward by what it took from remaining, so adding the rest lands
            // on the step's end after each way out of the loop, up to float rounding.
            t += remaining;
        }
    }
    inst.setTime(t);
    inst.setPosition(position);
    inst.setRotation(rotation);
}

} // namespace Ps
