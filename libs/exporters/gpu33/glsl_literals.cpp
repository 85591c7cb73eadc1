/*
 * Turns C++ numbers, vectors and quaternions into GLSL source text. The vector forms build on
 * floatLiteral, so its handling of special values and whole numbers applies to each component.
 */
#include "exporters/gpu33/glsl_literals.h"

#include "exporters/expression/float_text.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace Plm::GPU33 {

std::string uintLiteral(uint8_t value)
{
    return fmt::format("{}u", value);
}

std::string uintLiteral(uint16_t value)
{
    return fmt::format("{}u", value);
}

std::string uintLiteral(uint32_t value)
{
    return fmt::format("{}u", value);
}

std::string uintLiteral(uint64_t value)
{
    return fmt::format("{}u", value);
}

std::string floatLiteral(float value)
{
    if (std::isnan(value)) {
        // GLSL has no literal for NaN or infinity, so they are built from their bit patterns.
        // Every NaN becomes this one pattern, losing its sign and payload.
        return "uintBitsToFloat(0x7FC00000u)";
    }
    if (std::isinf(value)) {
        return value > 0 ? "uintBitsToFloat(0x7F800000u)" : "uintBitsToFloat(0xFF800000u)";
    }
    std::string text = Expression::floatText(value);
    // Without a point or exponent GLSL would read an integer: "3" becomes "3.0", while "1e9" is
    // already a float.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string vec2Literal(const glm::vec2& v)
{
    return "vec2(" + floatLiteral(v.x) + ", " + floatLiteral(v.y) + ")";
}

std::string vec3Literal(const glm::vec3& v)
{
    return "vec3(" + floatLiteral(v.x) + ", " + floatLiteral(v.y) + ", " + floatLiteral(v.z) + ")";
}

std::string vec4Literal(const glm::vec4& v)
{
    return "vec4(" + floatLiteral(v.x) + ", " + floatLiteral(v.y) + ", " + floatLiteral(v.z) + ", " + floatLiteral(v.w) +
           ")";
}

std::string vec4Literal(const glm::quat& q)
{
    // Components are taken by name, with w last, whatever order glm stores them in.
    return vec4Literal(glm::vec4(q.x, q.y, q.z, q.w));
}

} // namespace Plm::GPU33
