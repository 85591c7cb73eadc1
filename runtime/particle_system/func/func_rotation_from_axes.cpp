/*
 * Builds a quaternion from two axis inputs, with a stored type choosing how they are used. Both
 * measure and create begin with readType, so the type byte is checked on either path before the
 * inputs are read. After initEmitterData has linked the axes, evaluate recomputes the rotation
 * from their current values.
 */
#include "particle_system/func/func_rotation_from_axes.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <cstddef>

namespace Ps {

FuncRotationFromAxes::FuncRotationFromAxes(
    EnumType type, InputDesc<glm::vec3>* firstAxis, InputDesc<glm::vec3>* secondAxis, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , type_(type)
    , firstAxis_(firstAxis)
    , secondAxis_(secondAxis)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncRotationFromAxes::EnumType FuncRotationFromAxes::readType(Sl::Loader& loader)
{
    uint8_t type = 0;
    loader.readUInt8(&type);
    // Checked before the cast, so an out of range byte never becomes an EnumType: 5 passes, 6
    // throws.
    if (type >= rotationFromAxesTypeCount) {
        throw Sl::CorruptedDataException();
    }
    return static_cast<EnumType>(type);
}

FuncRotationFromAxes* FuncRotationFromAxes::create(
    Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    const EnumType type = readType(loader);
    InputDesc<glm::vec3>* firstAxis = context.readInput<glm::vec3>(loader, allocator);
    InputDesc<glm::vec3>* secondAxis = context.readInput<glm::vec3>(loader, allocator);
    return allocator.construct<FuncRotationFromAxes>(type, firstAxis, secondAxis, allocator);
}

uint32_t FuncRotationFromAxes::measure(Sl::Loader& loader)
{
    // The value is not needed for the size, but the byte must be consumed so that the inputs are
    // read from the right place.
    readType(loader);
    const uint32_t inputs
        = addSizes(EmitterBuildContext::measureInput(loader), EmitterBuildContext::measureInput(loader));
    return addSizes(inputs, operationSize<FuncRotationFromAxes>(1));
}

void FuncRotationFromAxes::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.firstAxis = firstAxis_->data(inst);
    data.secondAxis = secondAxis_->data(inst);
}

void FuncRotationFromAxes::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = rotationFromAxes(type_, *data.firstAxis, *data.secondAxis);
}

} // namespace Ps
