/*
 * Checks how numbers and vectors are spelled as GLSL literals. A table fixes the spelling of
 * chosen floats, and a pseudo-random sweep then parses literals back and compares their bits. The
 * remaining tests cover unsigned integers, vectors built from float literals, and independence
 * from the program's locale.
 */
#include "exporters/gpu33/glsl_literals.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using namespace Plm::GPU33;

TEST(GlslLiterals, Floats)
{
    struct Case {
        float value;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A whole number gets ".0", as a bare "1" would be an int in GLSL. 1000000 fits in six digits
    // and its exponent of 6 switches to "1e+06", while 1234567 needs seven digits and stays in
    // plain notation.
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {-2.0f, "-2.0"},
        // The fewest digits from six up that read back as the same float.
        {3.14159265f, "3.1415927"},
        {1234567.0f, "1234567.0"},
        {16777216.0f, "16777216.0"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {3e38f, "3e+38"},
        {1e-45f, "1.4013e-45"},
        {0.00001f, "1e-05"},
        {100000.0f, "100000.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1000000.0f, "1e+06"},
        {0.0001f, "0.0001"},
        {0.25f, "0.25"},
        {inf, "uintBitsToFloat(0x7F800000u)"},
        {-inf, "uintBitsToFloat(0xFF800000u)"},
        {std::numeric_limits<float>::quiet_NaN(), "uintBitsToFloat(0x7FC00000u)"},
        {-std::numeric_limits<float>::quiet_NaN(), "uintBitsToFloat(0x7FC00000u)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(floatLiteral(c.value), c.text);
    }
}

// Every float's literal reads back as that float.
TEST(GlslLiterals, FloatsReadBackExactly)
{
    // A fixed start value gives the same sequence on each run, and unsigned overflow simply wraps
    // modulo 2^32.
    uint32_t bits = 0x3F800000u;
    for (int i = 0; i < 100000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(bits);
        // Infinities and NaN are written as a uintBitsToFloat call, which from_chars cannot parse.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = floatLiteral(value);
        float back = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Comparing bits tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::bit_cast<uint32_t>(back), bits) << text;
    }
}

TEST(GlslLiterals, Unsigned)
{
    EXPECT_EQ(uintLiteral(uint32_t{0}), "0u");
    EXPECT_EQ(uintLiteral(uint32_t{4294967295u}), "4294967295u");
    EXPECT_EQ(uintLiteral(static_cast<uint32_t>(int32_t{-1})), "4294967295u");
    // An 8-bit value has to come out as a number, not as a character.
    EXPECT_EQ(uintLiteral(uint8_t{255}), "255u");
    EXPECT_EQ(uintLiteral(uint16_t{65535}), "65535u");
    EXPECT_EQ(uintLiteral(std::numeric_limits<uint64_t>::max()), "18446744073709551615u");
}

TEST(GlslLiterals, Vectors)
{
    EXPECT_EQ(vec2Literal(glm::vec2(1.0f, -0.5f)), "vec2(1.0, -0.5)");
    EXPECT_EQ(vec3Literal(glm::vec3(1.0f, 0.5f, 0.0f)), "vec3(1.0, 0.5, 0.0)");
    EXPECT_EQ(vec4Literal(glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)), "vec4(1.0, 2.0, 3.0, 4.0)");
    // A quaternion's components in the order x, y, z, w.
    EXPECT_EQ(vec4Literal(glm::quat(4.0f, 1.0f, 2.0f, 3.0f)), "vec4(1.0, 2.0, 3.0, 4.0)");
}

// A decimal comma and digit grouping in the program's locale change nothing.
TEST(GlslLiterals, GlobalLocaleChangesNothing)
{
    // The locale object has to be alive during both checks.
    const ::GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(floatLiteral(1234.5f), "1234.5");
    EXPECT_EQ(uintLiteral(uint32_t{1234567}), "1234567u");
}

} // namespace
