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

// The per-emitter record of GeneratorApproxRate.
struct GeneratorApproxRateData {
    const float* rate;
    uint32_t shots;
    float burstPosition;
    float burstSize;
};

// Fires a random number of bursts per step at random moments, averaging a percentage of the
// capacity per second. Outputs: 0 burstPosition, 1 burstSize.
class GeneratorApproxRate final : public BurstGenerator<GeneratorApproxRateData> {
public:
    static constexpr uint8_t operationTypeId() { return 2; }

    using Data = GeneratorApproxRateData;

    // Record: optional float "fixed_time"; input "rate"; float "start_delay"; uint32 "burst";
    // uint32 "capacity".
    static GeneratorApproxRate* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorApproxRate(BlockAllocator& allocator, const boost::optional<float>& fixedTime,
        const InputDesc<float>* rate, float startDelay, uint32_t burst, uint32_t capacity);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    boost::optional<float> fixedTime_;
    const InputDesc<float>* rate_;
    float startDelay_;
    uint32_t burst_;
    uint32_t capacity_;
};

} // namespace Ps
