/*
 * Gathers two or three float inputs into one vector output. create reads the inputs in component
 * order, initEmitterData stores a pointer to each input's value in the per-emitter record, and
 * evaluate copies through these pointers, so it relies on the binding having been done.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/output_desc.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>

namespace Ps {

// A vector made of separate floats (inputs valueX, valueY and, for vec3, valueZ).
template <typename T>
class FuncJoinVec final : public Operation {
public:
    static constexpr uint32_t componentCount = T::length();
    // Any type that is not two components long gets 63, so a further vector size would share the
    // id of vec3.
    static constexpr uint8_t operationTypeId() { return componentCount == 2 ? 62 : 63; }

    struct Data {
        const float* components[componentCount];
        T output;
    };

    FuncJoinVec(InputDesc<float>* const* components, BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , output_(this, offsetof(Data, output))
    {
        // The pointers are copied one by one because create passes a local array that is gone once
        // it returns.
        for (uint32_t c = 0; c < componentCount; ++c) {
            components_[c] = components[c];
        }
        addOutput(&output_);
    }

    // Record: input references "valueX", "valueY" and for vec3 "valueZ".
    static FuncJoinVec* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<float>* components[componentCount];
        for (uint32_t c = 0; c < componentCount; ++c) {
            components[c] = context.readInput<float>(loader, allocator);
        }
        return allocator.construct<FuncJoinVec>(components, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // The 1 matches the single output added by the constructor; the loop then adds what each
        // component's input needs, in the order create reads them.
        uint32_t size = operationSize<FuncJoinVec>(1);
        for (uint32_t c = 0; c < componentCount; ++c) {
            size = addSizes(size, EmitterBuildContext::measureInput(loader));
        }
        return size;
    }

    void initEmitterData(EmitterInst& inst) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        for (uint32_t c = 0; c < componentCount; ++c) {
            data.components[c] = components_[c]->data(inst);
        }
    }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        for (uint32_t c = 0; c < componentCount; ++c) {
            // Component c comes from input c: values 1, 2 and 3 give the vector (1, 2, 3).
            data.output[c] = *data.components[c];
        }
    }

private:
    InputDesc<float>* components_[componentCount];
    StaticOutputDesc<T, Data> output_;
};

using FuncJoinVec2 = FuncJoinVec<glm::vec2>;
using FuncJoinVec3 = FuncJoinVec<glm::vec3>;
using FuncJoinVec2Factory = OperationFactoryTyped<FuncJoinVec2>;
using FuncJoinVec3Factory = OperationFactoryTyped<FuncJoinVec3>;

} // namespace Ps
