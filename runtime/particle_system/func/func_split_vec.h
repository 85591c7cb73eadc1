/*
 * Exposes the components of one vector input as separate float outputs. The constructor makes one
 * output descriptor for each component, each pointing at its own element of the array in the Data
 * record. Once initEmitterData has linked the input, evaluate copies the vector into that array,
 * where the outputs find it.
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
#include <utility>

namespace Ps {

// The components of a vector as separate floats (outputs x, y and, for vec3, z).
template <typename T>
class FuncSplitVec final : public Operation {
public:
    // Sizes the array, the output table and the index sequence together, so they cannot disagree.
    static constexpr uint32_t componentCount = T::length();
    static constexpr uint8_t operationTypeId() { return componentCount == 2 ? 60 : 61; }

    struct Data {
        const T* input;
        float components[componentCount];
    };

    FuncSplitVec(InputDesc<T>* input, BlockAllocator& allocator)
        : FuncSplitVec(input, allocator, std::make_index_sequence<componentCount>())
    {
    }

    // Record: link "input".
    static FuncSplitVec* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<T>* input = context.readConnection<T>(loader);
        return allocator.construct<FuncSplitVec>(input, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // The link must still be stepped over, but it adds no bytes: create reads it without using
        // the allocator.
        EmitterBuildContext::skipConnection(loader);
        return operationSize<FuncSplitVec>(componentCount);
    }

    void initEmitterData(EmitterInst& inst) override { inst.emitterRecord<Data>(*this).input = input_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        for (uint32_t c = 0; c < componentCount; ++c) {
            data.components[c] = (*data.input)[c];
        }
    }

private:
    using ComponentOutput = StaticOutputDesc<float, Data>;

    // The pack C expands to one descriptor per component, with the offset worked out from the
    // index. With 4 byte floats, C = 2 lies 8 bytes past the first component, which is z.
    template <size_t... C>
    FuncSplitVec(InputDesc<T>* input, BlockAllocator& allocator, std::index_sequence<C...>)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, componentCount, allocator)
        , input_(input)
        , outputs_{ComponentOutput(this, offsetof(Data, components) + C * sizeof(float))...}
    {
        // Registered in component order: x, y, then z. The descriptors are members, so the
        // registered addresses last as long as the operation.
        for (ComponentOutput& output : outputs_) {
            addOutput(&output);
        }
    }

    InputDesc<T>* input_;
    ComponentOutput outputs_[componentCount];
};

using FuncSplitVec2 = FuncSplitVec<glm::vec2>;
using FuncSplitVec3 = FuncSplitVec<glm::vec3>;
using FuncSplitVec2Factory = OperationFactoryTyped<FuncSplitVec2>;
using FuncSplitVec3Factory = OperationFactoryTyped<FuncSplitVec3>;

} // namespace Ps
