#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// A 2D vector widened by a z component.
// Record: link "input"; input reference "z".
class FuncConv2to3 final : public FuncPure<FuncConv2to3, glm::vec3, glm::vec2, float> {
public:
    static constexpr uint8_t operationTypeId() { return 68; }

    using FuncPure::FuncPure;

    // The input is a link to an output, not an input reference.
    static FuncConv2to3* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    static glm::vec3 apply(const glm::vec2& input, float z);
};

using FuncConv2to3Factory = OperationFactoryTyped<FuncConv2to3>;

} // namespace Ps
