#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/sampled_curve.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Sl {
class Loader;
}

namespace Ps {

// Reads one stored sampled curve into the allocator: group "curve" {float "time_start", float
// "time_end", bool "left_looped", bool "right_looped", uint32 "num_segs", that many groups "seg"
// {float "time_start", float "time_end", uint32 "num_values", that many float "val"}}. A row
// without values is refused with Sl::CorruptedDataException.
void readSampledCurve(Sl::Loader& loader, BlockAllocator& allocator, SampledCurve& curve);
// Skips what readSampledCurve reads and returns the bytes it allocates.
uint32_t measureSampledCurve(Sl::Loader& loader);

// One sampled curve per component of T, all driven by the same float input.
template <typename T>
class FuncCurves final : public Operation {
public:
    static constexpr uint32_t curveCount = sizeof(T) / sizeof(float);
    static constexpr uint8_t operationTypeId() { return 48 + valueTypeIndex<T>(); }

    struct Data {
        const float* input;
        T result;
    };

    FuncCurves(InputDesc<float>* input, const SampledCurve* curves, BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , input_(input)
        , curves_(curves)
        , result_(this, offsetof(Data, result))
    {
        addOutput(&result_);
    }

    // Record: link "input", then one stored curve per component.
    static FuncCurves* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<float>* input = context.readConnection<float>(loader);
        SampledCurve* curves = allocator.allocateTable<SampledCurve>(curveCount);
        for (uint32_t c = 0; c < curveCount; ++c) {
            readSampledCurve(loader, allocator, curves[c]);
        }
        return allocator.construct<FuncCurves>(input, curves, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        EmitterBuildContext::skipConnection(loader);
        uint32_t size = tableSize(curveCount, sizeof(SampledCurve));
        for (uint32_t c = 0; c < curveCount; ++c) {
            size = addSizes(size, measureSampledCurve(loader));
        }
        return addSizes(size, operationSize<FuncCurves>(1));
    }

    void initEmitterData(EmitterInst& inst) override { inst.emitterRecord<Data>(*this).input = input_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        const float x = *data.input;
        if constexpr (std::is_same_v<T, float>) {
            data.result = evaluateSampledCurve(curves_[0], x);
        } else {
            for (uint32_t c = 0; c < curveCount; ++c) {
                data.result[c] = evaluateSampledCurve(curves_[c], x);
            }
        }
    }

    const SampledCurve& curve(uint32_t c) const { return curves_[c]; }

private:
    InputDesc<float>* input_;
    const SampledCurve* curves_;
    StaticOutputDesc<T, Data> result_;
};

template <typename T>
using FuncCurvesFactory = OperationFactoryTyped<FuncCurves<T>>;

} // namespace Ps
