#include "particle_system/func/func_transfer3.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/rotation_math.h"

#include <cstddef>

namespace Ps {

FuncTransfer3::FuncTransfer3(InputDesc<glm::vec3>* position, InputDesc<glm::quat>* rotation,
    InputDesc<glm::vec3>* shift, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , position_(position)
    , rotation_(rotation)
    , shift_(shift)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncTransfer3* FuncTransfer3::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec3>* position = context.readInput<glm::vec3>(loader, allocator);
    InputDesc<glm::quat>* rotation = context.readInput<glm::quat>(loader, allocator);
    InputDesc<glm::vec3>* shift = context.readInput<glm::vec3>(loader, allocator);
    return allocator.construct<FuncTransfer3>(position, rotation, shift, allocator);
}

uint32_t FuncTransfer3::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncTransfer3>(1);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncTransfer3::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.position = position_->data(inst);
    data.rotation = rotation_->data(inst);
    data.shift = shift_->data(inst);
}

void FuncTransfer3::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = transferPoint(*data.position, *data.rotation, *data.shift);
}

} // namespace Ps
