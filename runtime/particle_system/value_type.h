#pragma once

#include "serializer/loader.h"
#include "serializer/vector_serializers.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <type_traits>

namespace Ps {

// Value type codes of the effect description.
enum class EnumValueType : uint8_t { Float = 0, Vec2 = 1, Vec3 = 2, Quat = 3 };

template <typename T>
constexpr EnumValueType valueTypeOf()
{
    if constexpr (std::is_same_v<T, float>) {
        return EnumValueType::Float;
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return EnumValueType::Vec2;
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return EnumValueType::Vec3;
    } else {
        static_assert(std::is_same_v<T, glm::quat>, "runtime values are float, vec2, vec3 or quat");
        return EnumValueType::Quat;
    }
}

// Position of T in the order float, vec2, vec3, quat; typed families number their ids by it.
template <typename T>
constexpr uint8_t valueTypeIndex()
{
    return static_cast<uint8_t>(valueTypeOf<T>());
}

// Reads a stored value: a float item, or the vector group of x, y, z, w.
template <typename T>
void loadValue(Sl::Loader& loader, T& value)
{
    if constexpr (std::is_same_v<T, float>) {
        loader.readFloat(&value);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        Sl::loadVec2(loader, value);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        Sl::loadVec3(loader, value);
    } else {
        Sl::loadQuat(loader, value);
    }
}

// Skips what loadValue reads.
template <typename T>
void skipValue(Sl::Loader& loader)
{
    if constexpr (std::is_same_v<T, float>) {
        loader.skipFloat();
    } else {
        loader.skipGroup();
    }
}

} // namespace Ps
