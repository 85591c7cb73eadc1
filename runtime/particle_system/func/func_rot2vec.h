#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// The 2D vector of a length at an angle in degrees.
// Record: input reference "angle"; input reference "length".
class FuncRot2Vec final : public FuncPure<FuncRot2Vec, glm::vec2, float, float> {
public:
    static constexpr uint8_t operationTypeId() { return 72; }

    using FuncPure::FuncPure;

    static glm::vec2 apply(float angle, float length);
};

using FuncRot2VecFactory = OperationFactoryTyped<FuncRot2Vec>;

} // namespace Ps
