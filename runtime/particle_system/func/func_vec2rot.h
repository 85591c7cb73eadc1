#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// The angle of a 2D vector in degrees.
// Record: input reference "input".
class FuncVec2Rot final : public FuncPure<FuncVec2Rot, float, glm::vec2> {
public:
    static constexpr uint8_t operationTypeId() { return 80; }

    using FuncPure::FuncPure;

    static float apply(const glm::vec2& input);
};

using FuncVec2RotFactory = OperationFactoryTyped<FuncVec2Rot>;

} // namespace Ps
