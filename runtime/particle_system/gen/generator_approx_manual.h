#pragma once

#include "particle_system/generator.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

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

// The manual generator whose settings are all inputs, each a constant or a link, read at every
// step: what a generator with a linked start time, period, interval, key time or key value is
// written as. No outputs.
class GeneratorApproxManualLinked final : public Generator {
public:
    static constexpr uint8_t operationTypeId() { return 82; }

    // Record: inputs "start_time", "period_length", "periods_interval"; bool "looped"; uint32
    // "capacity"; uint32 "num_keys"; per key inputs "key_time", "key_value" (all floats).
    static GeneratorApproxManualLinked* create(Sl::Loader& loader, EmitterBuildContext& context,
        BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    // inputs: start time, period length, periods interval, then time and value of each key.
    GeneratorApproxManualLinked(BlockAllocator& allocator, const InputDesc<float>* const* inputs, bool looped,
        uint32_t capacity, uint32_t keyCount);

    void initEmitterData(EmitterInst& inst) override;
    void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) override;

private:
    const InputDesc<float>* const* inputs_;
    bool looped_;
    uint32_t capacity_;
    uint32_t keyCount_;
};

} // namespace Ps
