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

// The per-emitter record of GeneratorPeriodic.
struct GeneratorPeriodicData {
    const float* rate;
    uint32_t shots;
    float phase;
    float burstPosition;
    float burstSize;
};

// Fires bursts at a rate in shots per second, carrying the phase between steps; optionally
// stops after an emitter time or a number of shots. Outputs: 0 burstPosition, 1 burstSize.
class GeneratorPeriodic final : public BurstGenerator<GeneratorPeriodicData> {
public:
    static constexpr uint8_t operationTypeId() { return 0; }

    using Data = GeneratorPeriodicData;

    // Record: optional float "fixed_time"; optional uint32 "fixed_shots"; input "rate";
    // float "start_delay"; float "start_phase"; uint32 "burst".
    static GeneratorPeriodic* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorPeriodic(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
        const boost::optional<uint32_t>& fixedShots, const InputDesc<float>* rate, float startDelay,
        float startPhase, uint32_t burst);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    boost::optional<float> fixedTime_;
    boost::optional<uint32_t> fixedShots_;
    const InputDesc<float>* rate_;
    float startDelay_;
    float startPhase_;
    uint32_t burst_;
};

} // namespace Ps
