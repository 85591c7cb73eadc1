#pragma once

#include "particle_system/gen/burst_generator.h"

#include <boost/optional.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// The per-emitter record of GeneratorPeriodic. The linked settings (null while constant) are read
// at every step; a linked start phase is taken at the first step after a restart.
struct GeneratorPeriodicData {
    const float* rate;
    const float* startDelay;
    const float* startPhase;
    const float* fixedTime;
    const float* fixedShots;
    const float* burst;
    uint32_t shots;
    float phase;
    bool phasePending;
    float burstPosition;
    float burstSize;
};

// The settings that a linked periodic generator reads from inputs: null for a constant one.
struct GeneratorPeriodicLinks {
    const InputDesc<float>* startDelay = nullptr;
    const InputDesc<float>* startPhase = nullptr;
    const InputDesc<float>* fixedTime = nullptr;
    const InputDesc<float>* fixedShots = nullptr;
    const InputDesc<float>* burst = nullptr;
};

// Fires bursts at a rate in shots per second, carrying the phase between steps; optionally
// stops after an emitter time or a number of shots. Outputs: 0 burstPosition, 1 burstSize.
class GeneratorPeriodic : public BurstGenerator<GeneratorPeriodicData> {
public:
    static constexpr uint8_t operationTypeId() { return 0; }

    using Data = GeneratorPeriodicData;

    // Record: optional float "fixed_time"; optional uint32 "fixed_shots"; input "rate";
    // float "start_delay"; float "start_phase"; uint32 "burst".
    static GeneratorPeriodic* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorPeriodic(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
        const boost::optional<uint32_t>& fixedShots, const InputDesc<float>* rate, float startDelay,
        float startPhase, uint32_t burst, const GeneratorPeriodicLinks& links = {});

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

protected:
    ~GeneratorPeriodic() = default;

private:
    GeneratorPeriodicLinks links_;
    boost::optional<float> fixedTime_;
    boost::optional<uint32_t> fixedShots_;
    const InputDesc<float>* rate_;
    float startDelay_;
    float startPhase_;
    uint32_t burst_;
};

// The periodic generator whose settings are all inputs, each a constant or a link: what a
// generator with a linked delay, phase, time, shot count or burst is written as.
class GeneratorPeriodicLinked final : public GeneratorPeriodic {
public:
    static constexpr uint8_t operationTypeId() { return 81; }

    // Record: bool "fixed_time_enabled", input "fixed_time" when enabled; bool
    // "fixed_shots_enabled", input "fixed_shots" when enabled; inputs "rate", "start_delay",
    // "start_phase", "burst" (floats; the shot count and the burst are cut to whole numbers).
    static GeneratorPeriodicLinked* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    using GeneratorPeriodic::GeneratorPeriodic;
};

} // namespace Ps
