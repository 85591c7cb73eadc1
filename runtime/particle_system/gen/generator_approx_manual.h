#pragma once

#include "particle_system/generator.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;

// Fires bursts at keys (time in the period, percentage of the capacity) of a single or repeating
// period. Each key fires once per pass of the period: the window of a step is half-open,
// (start, end]. No outputs.
class GeneratorApproxManual final : public Generator {
public:
    static constexpr uint8_t operationTypeId() { return 4; }

    struct Key {
        float time;
        float value;
    };

    // Record: float "start_time"; float "period_length"; float "periods_interval"; bool "looped";
    // uint32 "capacity"; uint32 "num_keys"; per key float "key_time", float "key_value".
    static GeneratorApproxManual* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    GeneratorApproxManual(BlockAllocator& allocator, float startTime, float periodLength, float periodsInterval,
        bool looped, uint32_t capacity, const Key* keys, uint32_t keyCount);

    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    float startTime_;
    float periodLength_;
    float periodsInterval_;
    bool looped_;
    uint32_t capacity_;
    const Key* keys_;
    uint32_t keyCount_;
};

} // namespace Ps
