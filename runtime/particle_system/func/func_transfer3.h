#pragma once

#include "particle_system/func/func_pure.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

template <typename Op>
class OperationFactoryTyped;

// A position moved by a shift turned by a rotation.
// Record: input reference "position"; input reference "rotation"; input reference "shift".
class FuncTransfer3 final : public FuncPure<FuncTransfer3, glm::vec3, glm::vec3, glm::quat, glm::vec3> {
public:
    static constexpr uint8_t operationTypeId() { return 73; }

    using FuncPure::FuncPure;

    static glm::vec3 apply(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& shift);
};

using FuncTransfer3Factory = OperationFactoryTyped<FuncTransfer3>;

} // namespace Ps
