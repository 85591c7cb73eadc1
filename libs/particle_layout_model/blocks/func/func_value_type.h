#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <type_traits>

namespace Plm {

// The number of float components of a function block's value type (float, vec2, vec3).
template <typename T>
constexpr unsigned int dimensionOf()
{
    if constexpr (std::is_same_v<T, float>) {
        return 1;
    } else {
        return static_cast<unsigned int>(T::length());
    }
}

} // namespace Plm
