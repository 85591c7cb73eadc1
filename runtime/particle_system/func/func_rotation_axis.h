#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// The rotation by an angle in degrees about an axis.
// Record: input reference "axis"; input reference "angle".
class FuncRotationAxis final : public FuncPure<FuncRotationAxis, glm::quat, glm::vec3, float> {
public:
    static constexpr uint8_t operationTypeId() { return 57; }

    using FuncPure::FuncPure;

    static glm::quat apply(const glm::vec3& axis, float angle);
};

using FuncRotationAxisFactory = OperationFactoryTyped<FuncRotationAxis>;

} // namespace Ps
