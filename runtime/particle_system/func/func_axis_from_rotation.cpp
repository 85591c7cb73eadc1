/*
 * Splits a linked rotation into its three axes, each offered as a separate output. create reads
 * the link, initEmitterData stores the address of the rotation in the emitter's record, and
 * evaluate writes the axes beside it. The output descriptors find them there by offset.
 */
#include "particle_system/func/func_axis_from_rotation.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/rotation_math.h"

#include <cstddef>

namespace Ps {

// The count of 3 given to Operation must match the addOutput calls below and the 3 in measure.
FuncAxisFromRotation::FuncAxisFromRotation(InputDesc<glm::quat>* rotation, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 3, allocator)
    , rotation_(rotation)
    , x_(this, offsetof(Data, x))
    , y_(this, offsetof(Data, y))
    , z_(this, offsetof(Data, z))
{
    addOutput(&x_);
    addOutput(&y_);
    addOutput(&z_);
}

FuncAxisFromRotation* FuncAxisFromRotation::create(
    Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::quat>* rotation = context.readConnection<glm::quat>(loader);
    return allocator.construct<FuncAxisFromRotation>(rotation, allocator);
}

uint32_t FuncAxisFromRotation::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncAxisFromRotation>(3);
    // Adds nothing to the size; it only moves the loader past the link, as create does.
    EmitterBuildContext::skipConnection(loader);
    return size;
}

void FuncAxisFromRotation::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    // evaluate follows this pointer, so it must be set first.
    data.rotation = rotation_->data(inst);
}

void FuncAxisFromRotation::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    axesOfRotation(*data.rotation, data.x, data.y, data.z);
}

} // namespace Ps
