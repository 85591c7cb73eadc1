/*
 * Overwrites the value of a Parameter in the current particle's record with the value of an input.
 * Loading finds the target among the operations of the same emitter, and starting an instance
 * binds the input's address. Since the value lands in the target's own record, whatever reads the
 * Parameter's output afterwards sees the new value.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/param/parameter.h"
#include "particle_system/value_type.h"

#include <cstdint>

namespace Ps {

// Writes its input into a particle parameter of the same emitter.
template <typename T>
class ParameterUpdater final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 35 + valueTypeIndex<T>(); }

    // Holds the input's address for one emitter instance; it is set in initEmitterData and read at
    // each evaluation.
    struct Data {
        const T* input;
    };

    // Record: uint8 "parameter" (an earlier Parameter<T> of the emitter); link "input".
    static ParameterUpdater* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        uint8_t index = 0;
        loader.readUInt8(&index);
        // Looked up in this emitter's own context, so target and updater share the same particle
        // record layout.
        const Parameter<T>& target = context.operationOf<Parameter<T>>(index);
        const InputDesc<T>* input = context.readConnection<T>(loader);
        return allocator.construct<ParameterUpdater>(allocator, &target, input);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // The index byte comes before the link, in the order create reads them.
        loader.skipUInt8();
        EmitterBuildContext::skipConnection(loader);
        return roundUpToGranularity(sizeof(ParameterUpdater));
    }

    ParameterUpdater(BlockAllocator& allocator, const Parameter<T>* target, const InputDesc<T>* input)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 0, allocator)
        , target_(target)
        , input_(input)
    {
    }

    void initEmitterData(EmitterInst& inst) override { data(inst).input = input_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        // Treats the start of the target's record as a T, so value must remain the first field of
        // Parameter's DynData.
        inst.particleRecord<T>(*target_) = inst.input(data(inst).input);
    }
    bool worksInPlace() const override { return true; }

private:
    Data& data(EmitterInst& inst) const { return inst.emitterRecord<Data>(*this); }

    const Parameter<T>* target_;
    const InputDesc<T>* input_;
};

template <typename T>
using ParameterUpdaterFactory = OperationFactoryTyped<ParameterUpdater<T>>;

} // namespace Ps
