/*
 * Gives expression tests a common input table, a reader for expected bytes and a runner for
 * compiled code. evaluate sizes its memory from the code, prepares the program, sets the inputs,
 * runs it and copies the result out before it checks the guard bytes around the working memory.
 */
#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace Ps {
std::ostream& operator<<(std::ostream& out, ExpressionValueType type)
{
    // The cast prints a number even if the enum's underlying type is a character type.
    return out << "ExpressionValueType(" << static_cast<int>(type) << ")";
}
} // namespace Ps

namespace ExprTest {

const std::vector<Ps::ExpressionInput>& standardInputs()
{
    using T = Ps::ExpressionValueType;
    // Order matters, because evaluate matches values to inputs by position and not by name: a is
    // 0, v is 3, dt is 8.
    static const std::vector<Ps::ExpressionInput> inputs = {
        {"a", T::Float}, {"b", T::Float}, {"c", T::Float}, {"v", T::Vec3}, {"w", T::Vec3},
        {"p", T::Vec2},  {"q", T::Quat},  {"r", T::Quat},  {"dt", T::Float},
    };
    return inputs;
}

std::vector<uint8_t> hexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        // isxdigit is undefined for negative values, hence the cast to unsigned char.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // Pairs are formed after filtering, so a separator may even split one: "0A|1 F" gives 0x0A and
    // 0x1F. A last digit without a partner is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<float> evaluate(const Ps::CompiledExpression& compiled, const std::vector<std::vector<float>>& inputs)
{
    EXPECT_TRUE(compiled.isValid());
    // EXPECT_TRUE records a failure but does not return, so invalid code has to be stopped here.
    if (!compiled.isValid()) {
        return {};
    }
    const uint32_t size = Ps::expressionDataSize(compiled.code());
    // uint64 storage is 8-byte aligned; starting 4 bytes in gives the weakest alignment a
    // block allocator hands out.
    std::vector<uint64_t> storage(size / 8 + 2, 0xCDCDCDCDCDCDCDCDull);
    // The two extra words leave 4 guard bytes in front and at least 5 behind. A size of 20 gives
    // 32 bytes of storage, with bytes 24 to 31 as the rear guard.
    auto* memory = reinterpret_cast<uint8_t*>(storage.data()) + 4;

    Ps::ExpressionProgram program;
    program.prepare(memory, compiled.code());
    EXPECT_EQ(program.numInputs(), inputs.size());
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        const uint32_t bytes = Ps::expressionValueSize(program.inputType(i));
        EXPECT_EQ(bytes, inputs[i].size() * sizeof(float)) << "input " << i;
        program.setInput(i, inputs[i].data(), bytes);
    }
    program.run();
    std::vector<float> result(Ps::expressionValueSize(program.resultType()) / sizeof(float));
    std::memcpy(result.data(), program.result(), result.size() * sizeof(float));
    // Nothing outside the working memory was touched.
    const auto* guard = reinterpret_cast<const uint8_t*>(storage.data());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(guard[i], 0xCD);
    }
    for (size_t i = 4 + size; i < storage.size() * 8; ++i) {
        EXPECT_EQ(guard[i], 0xCD) << "byte " << i;
    }
    return result;
}

} // namespace ExprTest
