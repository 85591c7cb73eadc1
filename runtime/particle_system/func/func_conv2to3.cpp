#include "particle_system/func/func_conv2to3.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"

#include <cstddef>

namespace Ps {

FuncConv2to3::FuncConv2to3(InputDesc<glm::vec2>* input, InputDesc<float>* z, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , input_(input)
    , z_(z)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncConv2to3* FuncConv2to3::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec2>* input = context.readConnection<glm::vec2>(loader);
    InputDesc<float>* z = context.readInput<float>(loader, allocator);
    return allocator.construct<FuncConv2to3>(input, z, allocator);
}

uint32_t FuncConv2to3::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncConv2to3>(1);
    EmitterBuildContext::skipConnection(loader);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncConv2to3::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.input = input_->data(inst);
    data.z = z_->data(inst);
}

void FuncConv2to3::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = glm::vec3(data.input->x, data.input->y, *data.z);
}

} // namespace Ps
