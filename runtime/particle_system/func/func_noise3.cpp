/*
 * Builds and runs an operation that turns a position into a noise vector. create takes fixed
 * settings from the record and the lattice from the registry, initEmitterData binds the three
 * varying inputs for an emitter, and evaluate hands all of it to evaluateNoise. The bound pointers
 * are dereferenced there, so binding comes first.
 */
#include "particle_system/func/func_noise3.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/operation_registry.h"
#include "particle_system/system_inst.h"

#include "serializer/loader.h"
#include "serializer/vector_serializers.h"

#include <cstddef>

namespace Ps {

FuncNoise3::FuncNoise3(InputDesc<glm::vec3>* input, InputDesc<float>* smoothness, InputDesc<float>* rangeScale,
    const NoiseSettings& settings, const NoiseLattice* lattice, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , input_(input)
    , smoothness_(smoothness)
    , rangeScale_(rangeScale)
    , settings_(settings)
    , lattice_(lattice)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncNoise3* FuncNoise3::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec3>* input = context.readConnection<glm::vec3>(loader);
    InputDesc<float>* smoothness = context.readInput<float>(loader, allocator);
    // The type byte lies between two input references, so the reads cannot be regrouped by kind.
    uint8_t type = 0;
    loader.readUInt8(&type);
    InputDesc<float>* rangeScale = context.readInput<float>(loader, allocator);
    NoiseSettings settings;
    settings.cubic = type != 0;
    Sl::loadVec3(loader, settings.rangeLow);
    Sl::loadVec3(loader, settings.rangeHigh);
    Sl::loadVec3(loader, settings.animation);
    loader.readBool(&settings.additive);
    // The operation keeps a plain pointer to the registry's lattice, so the lattice has to outlive
    // it.
    return allocator.construct<FuncNoise3>(
        input, smoothness, rangeScale, settings, context.registry().noiseLattice(), allocator);
}

uint32_t FuncNoise3::measure(Sl::Loader& loader)
{
    EmitterBuildContext::skipConnection(loader);
    uint32_t size = EmitterBuildContext::measureInput(loader);
    loader.skipUInt8();
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    // These are the low range, high range and animation vectors, which sit inline in settings_ and
    // so add nothing to the size.
    loader.skipGroup();
    loader.skipGroup();
    loader.skipGroup();
    loader.skipBool();
    return addSizes(size, operationSize<FuncNoise3>(1));
}

void FuncNoise3::initEmitterData(EmitterInst& inst)
{
    Data& data = inst.emitterRecord<Data>(*this);
    data.input = input_->data(inst);
    data.smoothness = smoothness_->data(inst);
    data.rangeScale = rangeScale_->data(inst);
}

void FuncNoise3::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    // The time comes from the system instance, not from the step argument, so this operation keeps
    // no clock of its own.
    data.output = evaluateNoise(
        *lattice_, settings_, *data.input, *data.smoothness, *data.rangeScale, inst.systemInst()->time());
}

} // namespace Ps
