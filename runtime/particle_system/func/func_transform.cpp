/*
 * Applies a fixed 3x3 matrix to a 2D input point. The matrix is loaded once in create and kept in
 * the object, while the point is read through the emitter's record at every evaluate, after
 * initEmitterData has linked it.
 */
#include "particle_system/func/func_transform.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/vector_math.h"

#include "serializer/loader.h"
#include "serializer/vector_serializers.h"

#include <cstddef>

namespace Ps {

FuncTransform::FuncTransform(InputDesc<glm::vec2>* input, const glm::mat3& transform, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , input_(input)
    , transform_(transform)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncTransform* FuncTransform::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec2>* input = context.readConnection<glm::vec2>(loader);
    // Starts as the identity so that it holds defined values before the load.
    glm::mat3 transform(1.0f);
    Sl::loadMat3(loader, transform);
    return allocator.construct<FuncTransform>(input, transform, allocator);
}

uint32_t FuncTransform::measure(Sl::Loader& loader)
{
    EmitterBuildContext::skipConnection(loader);
    // The matrix is stored by value inside the object, so operationSize already counts it and its
    // group is only stepped over.
    loader.skipGroup();
    return operationSize<FuncTransform>(1);
}

void FuncTransform::initEmitterData(EmitterInst& inst)
{
    inst.emitterRecord<Data>(*this).input = input_->data(inst);
}

void FuncTransform::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = transformPoint(transform_, *data.input);
}

} // namespace Ps
