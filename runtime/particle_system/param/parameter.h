/*
 * Gives each particle its own copy of an input value. Starting an instance binds the input to an
 * address in the emitter record, and each evaluation reads through that address into the
 * particle's record, which output 0 exposes. Classes derived from it replace only the evaluation
 * and reuse the binding, the storage and the output.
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

// A per-particle value set from its "init" input when evaluated; output 0 is the value, the first
// field of the particle's record (where a ParameterUpdater writes).
template <typename T>
class Parameter : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 24 + valueTypeIndex<T>(); }

    // One pointer per emitter instance, as the input's place depends on the instance.
    struct Data {
        const T* init;
    };
    struct DynData {
        T value;
    };

    // Record: input "init".
    static Parameter* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        const InputDesc<T>* init = context.readInput<T>(loader, allocator);
        return allocator.construct<Parameter>(allocator, init);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // The input is counted too, because create passes the allocator to readInput; measureInput
        // also moves the loader past it.
        return EmitterBuildContext::measureInput(loader) + roundUpToGranularity(sizeof(Parameter)) + outputsSize(1);
    }

    Parameter(BlockAllocator& allocator, const InputDesc<T>* init)
        : Operation(roundUpToGranularity(sizeof(Data)), particleRecordSize(sizeof(DynData)), 1, allocator)
        , init_(init)
        , output_(this, offsetof(DynData, value))
    {
        addOutput(&output_);
    }

    // Must run before evaluate, which reads through the pointer stored here.
    void initEmitterData(EmitterInst& inst) override { data(inst).init = init_->data(inst); }
    void evaluate(EmitterInst& inst, float) override { value(inst) = inst.input(data(inst).init); }
    bool worksInPlace() const override { return true; }

protected:
    // Protected, so that code outside the class hierarchy can neither delete a Parameter nor hold
    // one as a local variable.
    ~Parameter() = default;

    Data& data(EmitterInst& inst) const { return inst.emitterRecord<Data>(*this); }
    T& value(EmitterInst& inst) const { return inst.particleRecord<DynData>(*this).value; }

private:
    const InputDesc<T>* init_;
    DynamicOutputDesc<T, DynData> output_;
};

template <typename T>
using ParameterFactory = OperationFactoryTyped<Parameter<T>>;

} // namespace Ps
