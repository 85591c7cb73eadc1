/*
 * Offsets an input value by a speed over the time step. The constructor keeps the descriptors,
 * initEmitterData turns them into value pointers in the per-emitter record, and evaluate reads
 * through those, so it must run after the binding.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

// Motion at constant speed: input + speed x dt.
template <typename T>
class FuncMove final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 69 + valueTypeIndex<T>(); }

    struct Data {
        const T* input;
        const T* speed;
        T result;
    };

    FuncMove(InputDesc<T>* input, InputDesc<T>* speed, BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , input_(input)
        , speed_(speed)
        , result_(this, offsetof(Data, result))
    {
        addOutput(&result_);
    }

    // Record: link "input"; input reference "speed".
    static FuncMove* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<T>* input = context.readConnection<T>(loader);
        InputDesc<T>* speed = context.readInput<T>(loader, allocator);
        return allocator.construct<FuncMove>(input, speed, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        EmitterBuildContext::skipConnection(loader);
        // The link adds no bytes, since create resolves it without the allocator; only the speed
        // input and the operation itself count.
        return addSizes(EmitterBuildContext::measureInput(loader), operationSize<FuncMove>(1));
    }

    void initEmitterData(EmitterInst& inst) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        data.input = input_->data(inst);
        data.speed = speed_->data(inst);
    }
    void evaluate(EmitterInst& inst, float dt) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        // Nothing accumulates here: the result is computed anew from the input. Input 2, speed 3
        // and dt 0.5 give 3.5, and a dt of 0 gives the input back.
        data.result = *data.input + *data.speed * dt;
    }

private:
    InputDesc<T>* input_;
    InputDesc<T>* speed_;
    StaticOutputDesc<T, Data> result_;
};

template <typename T>
using FuncMoveFactory = OperationFactoryTyped<FuncMove<T>>;

} // namespace Ps
