#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// The product input x rotation of two rotations (not normalised).
// Record: input reference "input"; input reference "rotation".
class FuncRotate3 final : public FuncPure<FuncRotate3, glm::quat, glm::quat, glm::quat> {
public:
    static constexpr uint8_t operationTypeId() { return 74; }

    using FuncPure::FuncPure;

    static glm::quat apply(const glm::quat& input, const glm::quat& rotation);
};

using FuncRotate3Factory = OperationFactoryTyped<FuncRotate3>;

} // namespace Ps
