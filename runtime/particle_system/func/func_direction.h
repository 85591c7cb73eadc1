#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include <glm/geometric.hpp>

#include <cstddef>
#include <cstdint>

namespace Ps {

// A vector of the given length pointing from `from` to `to` (against it for a negative length);
// the zero vector when the two points coincide. Output 0 is the result.
template <typename T>
class FuncDirection final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 43 + valueTypeIndex<T>() - 1; }

    struct Data {
        const T* from;
        const T* to;
        const float* length;
        T result;
    };

    // Record: input "from"; input "to"; input "length" (float).
    static FuncDirection* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        const InputDesc<T>* from = context.readInput<T>(loader, allocator);
        const InputDesc<T>* to = context.readInput<T>(loader, allocator);
        const InputDesc<float>* length = context.readInput<float>(loader, allocator);
        return allocator.construct<FuncDirection>(allocator, from, to, length);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        uint32_t size = EmitterBuildContext::measureInput(loader);
        size += EmitterBuildContext::measureInput(loader);
        size += EmitterBuildContext::measureInput(loader);
        return size + roundUpToGranularity(sizeof(FuncDirection)) + outputsSize(1);
    }

    FuncDirection(BlockAllocator& allocator, const InputDesc<T>* from, const InputDesc<T>* to,
        const InputDesc<float>* length)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , from_(from)
        , to_(to)
        , length_(length)
        , output_(this, offsetof(Data, result))
    {
        addOutput(&output_);
    }

    void initEmitterData(EmitterInst& inst) override
    {
        Data& d = data(inst);
        d.from = from_->data(inst);
        d.to = to_->data(inst);
        d.length = length_->data(inst);
    }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& d = data(inst);
        const T difference = *d.to - *d.from;
        const float distance = glm::length(difference);
        d.result = distance > 0.0f ? difference * (1.0f / distance) * *d.length : T(0.0f);
    }

private:
    Data& data(EmitterInst& inst) const { return inst.emitterRecord<Data>(*this); }

    const InputDesc<T>* from_;
    const InputDesc<T>* to_;
    const InputDesc<float>* length_;
    StaticOutputDesc<T, Data> output_;
};

template <typename T>
using FuncDirectionFactory = OperationFactoryTyped<FuncDirection<T>>;

} // namespace Ps
