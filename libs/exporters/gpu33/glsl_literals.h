#pragma once

#include <glm/fwd.hpp>

#include <cstdint>
#include <string>

namespace Plm::GPU33 {

// Every number a GPU33 writer puts into GLSL goes through these, so the whole effect text follows
// one format, whatever the program's locale is.

// Decimal digits and "u": 0u, 4294967295u. A 32-bit value held as a signed integer is printed as
// its unsigned reading.
std::string uintLiteral(uint8_t value);
std::string uintLiteral(uint16_t value);
std::string uintLiteral(uint32_t value);
std::string uintLiteral(uint64_t value);

// printf's "%g" with the fewest digits from six up that read back as the same float, and ".0"
// appended when that has neither a point nor an exponent: 1.0, 0.5, 1e-05, 1234567.0, 1e+06,
// 3.1415927, -0.0. Infinities and NaN, which have no GLSL literal, are written as the float of
// their bits: uintBitsToFloat(0x7F800000u), uintBitsToFloat(0xFF800000u), uintBitsToFloat(0x7FC00000u).
std::string floatLiteral(float value);

// "vec2(x, y)" and so on, each component by floatLiteral. A quaternion is written as a vec4 of its
// components x, y, z, w.
std::string vec2Literal(const glm::vec2& v);
std::string vec3Literal(const glm::vec3& v);
std::string vec4Literal(const glm::vec4& v);
std::string vec4Literal(const glm::quat& q);

} // namespace Plm::GPU33
