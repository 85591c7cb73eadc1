#include "particle_system/func/func_vec2rot.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/rotation_math.h"

#include <cstddef>

namespace Ps {

FuncVec2Rot::FuncVec2Rot(InputDesc<glm::vec2>* input, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , input_(input)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncVec2Rot* FuncVec2Rot::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec2>* input = context.readInput<glm::vec2>(loader, allocator);
    return allocator.construct<FuncVec2Rot>(input, allocator);
}

uint32_t FuncVec2Rot::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncVec2Rot>(1);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncVec2Rot::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.input = input_->data(inst);
}

void FuncVec2Rot::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = angleOfVector(*data.input);
}

} // namespace Ps
