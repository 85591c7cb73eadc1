#include "particle_system/func/func_rot2vec.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/rotation_math.h"

#include <cstddef>

namespace Ps {

FuncRot2Vec::FuncRot2Vec(InputDesc<float>* angle, InputDesc<float>* length, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , angle_(angle)
    , length_(length)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncRot2Vec* FuncRot2Vec::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<float>* angle = context.readInput<float>(loader, allocator);
    InputDesc<float>* length = context.readInput<float>(loader, allocator);
    return allocator.construct<FuncRot2Vec>(angle, length, allocator);
}

uint32_t FuncRot2Vec::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncRot2Vec>(1);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

void FuncRot2Vec::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.angle = angle_->data(inst);
    data.length = length_->data(inst);
}

void FuncRot2Vec::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.output = vectorFromAngle(*data.angle, *data.length);
}

} // namespace Ps
