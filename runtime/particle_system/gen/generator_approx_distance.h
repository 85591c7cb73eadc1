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

// The per-emitter record of GeneratorApproxDistance.
struct GeneratorApproxDistanceData {
    const float* distance;
    float burstPosition;
    float burstSize;
};

// Fires a random number of one-particle shots per step at random moments, averaging the capacity
// per distance travelled. Outputs: 0 burstPosition, 1 burstSize.
class GeneratorApproxDistance final : public BurstGenerator<GeneratorApproxDistanceData> {
public:
    static constexpr uint8_t operationTypeId() { return 3; }

    using Data = GeneratorApproxDistanceData;

    // Record: input "distance"; uint32 "capacity".
    static GeneratorApproxDistance* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorApproxDistance(BlockAllocator& allocator, const InputDesc<float>* distance, uint32_t capacity);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    const InputDesc<float>* distance_;
    uint32_t capacity_;
};

} // namespace Ps
