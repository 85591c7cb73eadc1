#include "particle_system/func/func_rotate3.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"

#include <cstddef>

namespace Ps {

FuncRotate3::FuncRotate3(InputDesc<glm::quat>* input, InputDesc<glm::quat>* rotation, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , input_(input)
    , rotation_(rotation)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncRotate3* FuncRotate3::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::quat>* input = context.readInput<glm::quat>(loader, allocator);
    InputDesc<glm::quat>* rotation = context.readInput<glm::quat>(loader, allocator);
    return allocator.construct<FuncRotate3>(input, rotation, allocator);
}

uint32_t FuncRotate3::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncRotate3>(1);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncRotate3::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.input = input_->data(inst);
    data.rotation = rotation_->data(inst);
}

void FuncRotate3::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = *data.input * *data.rotation;
}

} // namespace Ps
