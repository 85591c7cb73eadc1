/*
 * Copies an input value into the emitter's own record each time it runs. create reads the input
 * and builds the operation, initEmitterData stores the address of the source, and evaluate takes
 * the copy that the output exposes.
 */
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

// Keeps a copy of its input as it was when the operation ran. Output 0 is the copy.
template <typename T>
class FuncStore final : public Operation {
public:
    // One id for each value type, counted up from 75: index 0 gives 75 and index 3 gives 78. The
    // next id, 79, is used by FuncTransform.
    static constexpr uint8_t operationTypeId() { return 75 + valueTypeIndex<T>(); }

    struct Data {
        const T* value;
        T copy;
    };

    // Record: input "value".
    static FuncStore* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        const InputDesc<T>* value = context.readInput<T>(loader, allocator);
        return allocator.construct<FuncStore>(allocator, value);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        return EmitterBuildContext::measureInput(loader) + roundUpToGranularity(sizeof(FuncStore)) + outputsSize(1);
    }

    FuncStore(BlockAllocator& allocator, const InputDesc<T>* value)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , value_(value)
        , output_(this, offsetof(Data, copy))
    {
        addOutput(&output_);
    }

    void initEmitterData(EmitterInst& inst) override { data(inst).value = value_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& d = data(inst);
        // A copy by value, so later changes to the source do not show in the output until this
        // runs again.
        d.copy = *d.value;
    }

private:
    Data& data(EmitterInst& inst) const { return inst.emitterRecord<Data>(*this); }

    const InputDesc<T>* value_;
    StaticOutputDesc<T, Data> output_;
};

} // namespace Ps
