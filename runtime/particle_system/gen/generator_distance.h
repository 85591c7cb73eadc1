#pragma once

#include "particle_system/gen/burst_generator.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// The per-emitter record of GeneratorDistance.
struct GeneratorDistanceData {
    const float* distance;
    float phase;
    float burstPosition;
    float burstSize;
};

// Fires one burst per distance travelled by the emitter, carrying the phase between steps.
// Outputs: 0 burstPosition, 1 burstSize.
class GeneratorDistance final : public BurstGenerator<GeneratorDistanceData> {
public:
    static constexpr uint8_t operationTypeId() { return 1; }

    using Data = GeneratorDistanceData;

    // Record: input "distance"; float "start_phase"; uint32 "burst".
    static GeneratorDistance* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorDistance(BlockAllocator& allocator, const InputDesc<float>* distance, float startPhase, uint32_t burst);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    const InputDesc<float>* distance_;
    float startPhase_;
    uint32_t burst_;
};

} // namespace Ps
