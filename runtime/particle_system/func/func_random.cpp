/*
 * Draws a float between two inputs on every evaluation. The class's measure and create walk the
 * same record, one to add up sizes and the other to build the object. initEmitterData then stores
 * the input addresses in the emitter's record, so it has to run before evaluate reads through
 * them.
 */
#include "particle_system/func/func_random.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"

#include <cstddef>

namespace Ps {

FuncRandom::FuncRandom(InputDesc<float>* start, InputDesc<float>* end, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , start_(start)
    , end_(end)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncRandom* FuncRandom::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    // Separate statements keep the reads in record order; as arguments of one call their order
    // would be unspecified.
    InputDesc<float>* start = context.readInput<float>(loader, allocator);
    InputDesc<float>* end = context.readInput<float>(loader, allocator);
    return allocator.construct<FuncRandom>(start, end, allocator);
}

uint32_t FuncRandom::measure(Sl::Loader& loader)
{
    const uint32_t inputs
        = addSizes(EmitterBuildContext::measureInput(loader), EmitterBuildContext::measureInput(loader));
    return addSizes(inputs, operationSize<FuncRandom>(1));
}

void FuncRandom::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.start = start_->data(inst);
    data.end = end_->data(inst);
}

void FuncRandom::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    const float a = *data.start;
    // With start 2, end 6 and a draw of 0.25 the output is 0.25 * 4 + 2 = 3.
    data.output = inst.random() * (*data.end - a) + a;
}

} // namespace Ps
