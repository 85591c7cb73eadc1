#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

// (1 - t) * from + t * to, without clamping t. Output 0 is the result.
template <typename T>
class FuncLerp final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 45 + valueTypeIndex<T>(); }

    struct Data {
        const T* from;
        const T* to;
        const float* interp;
        T result;
    };

    // Record: input "from"; input "to"; input "interp" (float).
    static FuncLerp* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        const InputDesc<T>* from = context.readInput<T>(loader, allocator);
        const InputDesc<T>* to = context.readInput<T>(loader, allocator);
        const InputDesc<float>* interp = context.readInput<float>(loader, allocator);
        return allocator.construct<FuncLerp>(allocator, from, to, interp);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        uint32_t size = EmitterBuildContext::measureInput(loader);
        size += EmitterBuildContext::measureInput(loader);
        size += EmitterBuildContext::measureInput(loader);
        return size + roundUpToGranularity(sizeof(FuncLerp)) + outputsSize(1);
    }

    FuncLerp(BlockAllocator& allocator, const InputDesc<T>* from, const InputDesc<T>* to, const InputDesc<float>* interp)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , from_(from)
        , to_(to)
        , interp_(interp)
        , output_(this, offsetof(Data, result))
    {
        addOutput(&output_);
    }

    void initEmitterData(EmitterInst& inst) override
    {
        Data& d = data(inst);
        d.from = from_->data(inst);
        d.to = to_->data(inst);
        d.interp = interp_->data(inst);
    }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& d = data(inst);
        const float t = inst.input(d.interp);
        d.result = inst.input(d.from) * (1.0f - t) + inst.input(d.to) * t;
    }
    bool worksInPlace() const override { return true; }

private:
    Data& data(EmitterInst& inst) const { return inst.emitterRecord<Data>(*this); }

    const InputDesc<T>* from_;
    const InputDesc<T>* to_;
    const InputDesc<float>* interp_;
    StaticOutputDesc<T, Data> output_;
};

template <typename T>
using FuncLerpFactory = OperationFactoryTyped<FuncLerp<T>>;

} // namespace Ps
