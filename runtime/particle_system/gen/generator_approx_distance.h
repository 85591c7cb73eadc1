#pragma once

#include "particle_system/generator.h"
#include "particle_system/output_desc.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// Fires a random number of one-particle shots per step at random moments, averaging the capacity
// per distance travelled. Outputs: 0 burstPosition, 1 burstSize.
class GeneratorApproxDistance final : public Generator {
public:
    static constexpr uint8_t operationTypeId() { return 3; }

    struct Data {
        const float* distance;
        float burstPosition;
        float burstSize;
    };

    // Record: input "distance"; uint32 "capacity".
    static GeneratorApproxDistance* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorApproxDistance(BlockAllocator& allocator, const InputDesc<float>* distance, uint32_t capacity);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    const InputDesc<float>* distance_;
    uint32_t capacity_;
    StaticOutputDesc<float, Data> burstPosition_;
    StaticOutputDesc<float, Data> burstSize_;
};

} // namespace Ps
