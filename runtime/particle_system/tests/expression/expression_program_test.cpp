/*
 * Checks the stored form of compiled expressions: which byte sequences the well-formedness check
 * accepts, and how a program lays out its working memory. Compiled code must pass, while
 * shortened, lengthened or damaged copies must not. The layout test works on hand-written bytes,
 * prepares a program in a block of the computed size, and follows the constant, the input and the
 * result to their places in the data area.
 */
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Ps::CompiledExpression;
using Ps::expressionCodeWellFormed;
using ExprTest::hexBytes;
using ExprTest::standardInputs;

namespace {

std::vector<uint8_t> compile(const char* text)
{
    const CompiledExpression compiled(text, standardInputs().data(), static_cast<uint32_t>(standardInputs().size()));
    EXPECT_TRUE(compiled.isValid()) << text;
    return std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize());
}

bool wellFormed(const std::vector<uint8_t>& code)
{
    return expressionCodeWellFormed(code.data(), static_cast<uint32_t>(code.size()));
}

} // namespace

TEST(ExpressionProgram, CompiledCodeIsWellFormedAndEveryTruncationIsNot)
{
    for (const char* text : {"a", "a * -b + c", "lerp(v, w, dt) + cross(v, w) * 2", "q * r", "x(vec2(1, 2)) % 1",
                             "length2(zyx(v)) - 1.5e3"}) {
        const std::vector<uint8_t> code = compile(text);
        EXPECT_TRUE(wellFormed(code)) << text;
        // Starts at 0, so empty code is refused as well. The buffer keeps its full contents and
        // only the stated size shrinks, so the check has to go by the size.
        for (size_t size = 0; size < code.size(); ++size) {
            EXPECT_FALSE(expressionCodeWellFormed(code.data(), static_cast<uint32_t>(size))) << text << " " << size;
        }
        std::vector<uint8_t> longer = code;
        // A single byte after the end is refused, so the size must match the contents exactly.
        longer.push_back(0);
        EXPECT_FALSE(wellFormed(longer)) << text;
    }
}

TEST(ExpressionProgram, DamagedCodeIsNotWellFormed)
{
    // a + 1 with the float input a.
    const std::vector<uint8_t> sound = hexBytes("01 0100 0200 0C00 | 00 0000 | 01 00 00 0800 0000 0400 |"
                                                "0100 0400 0000803F | 00 0800");
    // Each damage below changes one byte of this code, so a refusal proves something only if the
    // undamaged code passes.
    ASSERT_TRUE(wellFormed(sound));
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Slots count as beyond the area by their end: a float at 0x0A ends at 14, and the area has 12
    // bytes. A quaternion at slot 0 needs 16.
    const Damage damages[] = {
        {"unknown instruction kind", 10, 3},
        {"operator index beyond the table", 11, 5},
        {"overload index beyond the entry", 12, 7},
        {"result slot beyond the data area", 13, 0x0A},
        {"operand slot beyond the data area", 17, 0x0C},
        {"input slot beyond the data area", 8, 0x0A},
        {"input of a larger type than its slot", 7, 3},
        {"constant slot beyond the data area", 21, 0x0A},
        {"expression result beyond the data area", 28, 0x0A},
        {"operand count not matching the instructions", 3, 3},
        {"more instructions than stored", 1, 2},
        {"more constants than stored", 19, 2},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> code = sound;
        code[d.at] = d.value;
        EXPECT_FALSE(wellFormed(code)) << d.what;
    }
}

TEST(ExpressionProgram, WorkingMemoryLayout)
{
    // a + 1: one input record, one instruction record, two operand pointers, then the data area.
    const std::vector<uint8_t> code = hexBytes("01 0100 0200 0C00 | 00 0000 | 01 00 00 0800 0000 0400 |"
                                               "0100 0400 0000803F | 00 0800");
    std::vector<uint8_t> memory(Ps::expressionDataSize(code.data()));
    ASSERT_EQ(memory.size(), 68u);
    Ps::ExpressionProgram program;
    program.prepare(memory.data(), code.data());
    // The records take 16 + 24 + 16 = 56 bytes, and the 12 bytes of the data area make up the 68.
    uint8_t* const data = memory.data() + 16 + 24 + 16;
    EXPECT_EQ(program.result(), data + 8);
    float one;
    // The constant is in its slot before the first run, so preparing the program must have put it
    // there.
    std::memcpy(&one, data + 4, sizeof(one));
    EXPECT_EQ(one, 1.0f);
    const float a = 41;
    program.setInput(0, &a, sizeof(a));
    EXPECT_EQ(std::memcmp(data, &a, sizeof(a)), 0);
    program.run();
    EXPECT_EQ(*static_cast<const float*>(program.result()), 42.0f);
}
