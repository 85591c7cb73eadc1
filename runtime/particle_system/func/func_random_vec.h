/*
 * Outputs a random vector whose length is set by a radius input, as one template for two and three
 * dimensions. The record is read by measure for the size and by create for the object;
 * initEmitterData then links the radius, and evaluate draws a new direction and scales it. The two
 * versions differ only in their type id and in how they draw the direction.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/output_desc.h"
#include "particle_system/random_generator.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Ps {

// A random point at distance "radius" from the origin: on the circle for vec2, uniform over the
// sphere for vec3.
template <typename T>
class FuncRandomVec final : public Operation {
public:
    // Any T other than glm::vec2 would get id 65, so the template suits just the two aliases
    // below.
    static constexpr uint8_t operationTypeId() { return std::is_same_v<T, glm::vec2> ? 64 : 65; }

    struct Data {
        const float* radius;
        T output;
    };

    FuncRandomVec(InputDesc<float>* radius, BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , radius_(radius)
        , output_(this, offsetof(Data, output))
    {
        addOutput(&output_);
    }

    // Record: input reference "radius".
    static FuncRandomVec* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<float>* radius = context.readInput<float>(loader, allocator);
        return allocator.construct<FuncRandomVec>(radius, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        return addSizes(EmitterBuildContext::measureInput(loader), operationSize<FuncRandomVec>(1));
    }

    void initEmitterData(EmitterInst& inst) override { inst.emitterRecord<Data>(*this).radius = radius_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        // The choice is made at compile time, so the vec2 assignment is never compiled for a vec3
        // output.
        if constexpr (std::is_same_v<T, glm::vec2>) {
            // One draw becomes an angle in radians: 0.25 gives about 1.5708, which with radius 2
            // puts the point near (0, 2).
            const float angle = inst.random() * 6.283185f;
            data.output = *data.radius * glm::vec2(std::cos(angle), std::sin(angle));
        } else {
            data.output = *data.radius * randomDirection(inst.randomGenerator());
        }
    }

private:
    InputDesc<float>* radius_;
    StaticOutputDesc<T, Data> output_;
};

using FuncRandomVec2 = FuncRandomVec<glm::vec2>;
using FuncRandomVec3 = FuncRandomVec<glm::vec3>;
using FuncRandomVec2Factory = OperationFactoryTyped<FuncRandomVec2>;

} // namespace Ps
