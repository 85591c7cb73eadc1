#pragma once

#include <cstdint>

namespace Ps {

// Value type of an expression operand; the numbers are stored in programs and match the model's
// connector types.
enum class ExpressionValueType : int32_t {
    Float = 0,
    Vec2 = 1,
    Vec3 = 2,
    Quat = 3,
};

// Bytes a value of the type occupies: 4, 8, 12 or 16; any unknown type counts as vec3.
constexpr uint32_t expressionValueSize(ExpressionValueType type)
{
    switch (type) {
    case ExpressionValueType::Float:
        return 4;
    case ExpressionValueType::Vec2:
        return 8;
    case ExpressionValueType::Quat:
        return 16;
    default:
        return 12;
    }
}

// A named input an expression may refer to; the name is zero-terminated.
struct ExpressionInput {
    const char* name;
    ExpressionValueType type;
};

} // namespace Ps
