#include "particle_system/func/func_rotation_axis.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/rotation_math.h"

#include <cstddef>

namespace Ps {

FuncRotationAxis::FuncRotationAxis(InputDesc<glm::vec3>* axis, InputDesc<float>* angle, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , axis_(axis)
    , angle_(angle)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncRotationAxis* FuncRotationAxis::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec3>* axis = context.readInput<glm::vec3>(loader, allocator);
    InputDesc<float>* angle = context.readInput<float>(loader, allocator);
    return allocator.construct<FuncRotationAxis>(axis, angle, allocator);
}

uint32_t FuncRotationAxis::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncRotationAxis>(1);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncRotationAxis::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.axis = axis_->data(inst);
    data.angle = angle_->data(inst);
}

void FuncRotationAxis::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = rotationFromAxisAngle(*data.axis, *data.angle);
}

} // namespace Ps
