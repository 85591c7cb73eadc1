#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include <glm/fwd.hpp>

#include <type_traits>

namespace Plm {

// The connector value type of a value type: float, vec2, vec3, quat.
template <typename T>
constexpr EnumConnectorType connectorTypeOf()
{
    if constexpr (std::is_same_v<T, float>) {
        return EnumConnectorType::Float;
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return EnumConnectorType::Vec2;
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return EnumConnectorType::Vec3;
    } else {
        static_assert(std::is_same_v<T, glm::quat>, "no connector type for this value type");
        return EnumConnectorType::Quat;
    }
}

} // namespace Plm
