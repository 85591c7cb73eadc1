#pragma once

#include "particle_system/connection.h"
#include "particle_system/func/noise_sampling.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
template <typename Op>
class OperationFactoryTyped;

// Smooth 3D noise of the registry's lattice, sampled at a position and animated over system time.
class FuncNoise3 final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 51; }

    struct Data {
        const glm::vec3* input;
        const float* smoothness;
        const float* rangeScale;
        glm::vec3 output;
    };

    FuncNoise3(InputDesc<glm::vec3>* input, InputDesc<float>* smoothness, InputDesc<float>* rangeScale,
        const NoiseSettings& settings, const NoiseLattice* lattice, BlockAllocator& allocator);

    // Record: link "input"; input reference "smoothness"; uint8 "type" (0 linear, else cubic);
    // input reference "range_scale"; vec3 groups "range_low", "range_high", "animation"; bool
    // "additive".
    static FuncNoise3* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

    const NoiseSettings& settings() const { return settings_; }

private:
    InputDesc<glm::vec3>* input_;
    InputDesc<float>* smoothness_;
    InputDesc<float>* rangeScale_;
    NoiseSettings settings_;
    const NoiseLattice* lattice_;
    StaticOutputDesc<glm::vec3, Data> output_;
};

using FuncNoise3Factory = OperationFactoryTyped<FuncNoise3>;

} // namespace Ps
