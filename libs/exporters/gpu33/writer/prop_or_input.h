#pragma once

#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/props/prop.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <ostream>

namespace Plm::GPU33 {

// A value printed as its GLSL literal: float, vec2, vec3, a quaternion as vec4 (x, y, z, w), or a
// 64-bit unsigned value.
template <typename T>
struct Literal {
    T value;
};

template <typename T>
Literal(T) -> Literal<T>;

template <typename T>
std::ostream& operator<<(std::ostream& out, const Literal<T>& literal)
{
    if constexpr (std::is_same_v<T, float>) {
        return out << floatLiteral(literal.value);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return out << vec2Literal(literal.value);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return out << vec3Literal(literal.value);
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        return out << vec4Literal(literal.value);
    } else {
        static_assert(std::is_same_v<T, uint64_t>, "a value type with a GLSL literal");
        return out << uintLiteral(literal.value);
    }
}

// A block property printed as the expression of the link that feeds it when it is external, else
// as the literal of its effective value. Made on the stack right before it is printed.
template <typename T>
struct PropOrInput {
    const EmitterExportWriter& writer;
    const PropBaseTyped<T>& property;
    const Block& block;
    int32_t connectorKey;
};

template <typename T>
std::ostream& operator<<(std::ostream& out, const PropOrInput<T>& item)
{
    if (item.property.isExternal()) {
        return out << item.writer.inputExpr(item.block, item.connectorKey);
    }
    return out << Literal<T>{item.property.value()};
}

} // namespace Plm::GPU33
