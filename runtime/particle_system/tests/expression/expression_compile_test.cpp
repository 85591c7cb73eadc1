/*
 * Compiles expression texts against lists of typed inputs and checks the exact bytes of the code,
 * the type of the result and the limits past which a text is rejected. A rejected text yields a
 * CompiledExpression without a type, with a null code pointer and a code size of zero. The helpers
 * turn that state into an empty vector or an empty optional, so valid and invalid cases go through
 * the same comparison. Several limits are tested on both sides, with the largest accepted text
 * next to the smallest rejected one.
 */
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Ps::CompiledExpression;
using Ps::ExpressionInput;
using Ps::ExpressionValueType;
using ExprTest::hexBytes;
using ExprTest::standardInputs;

namespace {

using T = ExpressionValueType;

// An invalid expression gives an empty vector, because its code pointer is null and must not be
// read. A table row that fails to compile then shows up as a plain mismatch.
std::vector<uint8_t> codeOf(const CompiledExpression& compiled)
{
    if (!compiled.isValid()) {
        return {};
    }
    return std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize());
}

// The result is empty when the text does not compile, so a single comparison covers both validity
// and type.
boost::optional<T> typeOf(const std::string& text, const std::vector<ExpressionInput>& inputs = standardInputs())
{
    return CompiledExpression(text, inputs.data(), static_cast<uint32_t>(inputs.size())).outputType();
}

// `count` groups "(1+1+...)" of `perGroup` literals, summed. Without inputs its data area holds
// 2 * count * perGroup - 1 float slots.
std::string sumOfGroups(int count, int perGroup)
{
    // For example, count 2 and perGroup 3 give "(1+1+1)+(1+1+1)". The parentheses matter: each
    // group has its own operand limit, which allows far more literals than one flat sum.
    std::string group = "(1";
    for (int i = 1; i < perGroup; ++i) {
        group += "+1";
    }
    group += ")";
    std::string text = group;
    for (int i = 1; i < count; ++i) {
        text += "+" + group;
    }
    return text;
}

} // namespace

TEST(ExpressionCompile, CodeOfSumWithConstantMatchesTheFormat)
{
    const ExpressionInput inputs[] = {{"a", T::Float}};
    const CompiledExpression compiled("a + 1", inputs, 1);
    ASSERT_TRUE(compiled.isValid());
    EXPECT_EQ(compiled.outputType(), T::Float);
    // Spaces and bars only group the hex digits; the digit pairs add up to the 30 bytes checked
    // below.
    EXPECT_EQ(codeOf(compiled), hexBytes("01 0100 0200 0C00 | 00 0000 | 01 00 00 0800 0000 0400 |"
                                         "0100 0400 0000803F | 00 0800"));
    EXPECT_EQ(compiled.codeSize(), 30u);
    // Only the code pointer is passed, so the size has to follow from the code itself.
    EXPECT_EQ(Ps::expressionDataSize(compiled.code()), 68u);
}

TEST(ExpressionCompile, ByteCodeTable)
{
    const ExpressionInput abc[] = {{"a", T::Float}, {"b", T::Float}, {"c", T::Float}};
    const ExpressionInput vw[] = {{"v", T::Vec3}, {"w", T::Vec3}};
    const ExpressionInput qr[] = {{"q", T::Quat}, {"r", T::Quat}};
    const ExpressionInput p[] = {{"p", T::Vec2}};
    struct Case {
        const char* text;
        const ExpressionInput* inputs;
        // How many entries of the array are declared to the compiler. A declared input takes up
        // data slots even when the text does not use it, so another count would change the
        // expected bytes.
        uint32_t numInputs;
        const char* code;
    };
    const Case cases[] = {
        // A lone input: no instruction, the result is the input's slot.
        {"a", abc, 1, "01 0000 0000 0400 | 00 0000 | 0000 | 00 0000"},
        {"-a", abc, 1, "01 0100 0100 0800 | 00 0000 | 00 00 00 0400 0000 | 0000 | 00 0400"},
        // (float, vec3) is the sixth arithmetic overload.
        {"2 * v", vw, 1, "01 0100 0200 1C00 | 02 0000 | 01 02 05 1000 0C00 0000 | 0100 0C00 00000040 | 02 1000"},
        {"vec3(1, 2, 3)", nullptr, 0,
         "00 0100 0300 1800 | 02 07 00 0C00 0000 0400 0800 |"
         "0300 0000 0000803F 0400 00000040 0800 00004040 | 02 0C00"},
        // The product is emitted first; slots follow emission order.
        {"a + b * c", abc, 3,
         "03 0200 0400 1400 | 00 0000 00 0400 00 0800 | 01 02 00 0C00 0400 0800 | 01 00 00 1000 0000 0C00 |"
         "0000 | 00 1000"},
        // Unary minus takes the whole rest: a * -(b + c).
        {"a * -b + c", abc, 3,
         "03 0300 0500 1800 | 00 0000 00 0400 00 0800 | 01 00 00 0C00 0400 0800 | 00 00 00 1000 0C00 |"
         "01 02 00 1400 0000 1000 | 0000 | 00 1400"},
        {"q * r", qr, 2, "02 0100 0200 3000 | 03 0000 03 1000 | 01 02 07 2000 0000 1000 | 0000 | 03 2000"},
        {"dot(p, p) % 2", p, 1,
         "01 0200 0400 1400 | 01 0000 | 02 02 00 0800 0000 0000 | 01 04 00 1000 0800 0C00 |"
         "0100 0C00 00000040 | 00 1000"},
        {"lerp(v, w, 0.5)", vw, 2,
         "02 0100 0300 2800 | 02 0000 02 0C00 | 02 0C 02 1C00 0000 0C00 1800 | 0100 1800 0000003F | 02 1C00"},
    };
    for (const Case& c : cases) {
        const CompiledExpression compiled(c.text, c.inputs, c.numInputs);
        EXPECT_EQ(codeOf(compiled), hexBytes(c.code)) << c.text;
    }
}

TEST(ExpressionCompile, ResultTypesAndInvalidTexts)
{
    // An empty optional, which is what outputType returns for a text that does not compile.
    const boost::optional<T> invalid;
    struct Case {
        const char* text;
        boost::optional<T> type;
    };
    // Some rows fix rules that are easy to break. A stray ')' or a ',' outside parentheses does
    // not make a text invalid, but a ',' inside plain parentheses does. '%' is accepted with a
    // blank before it and a blank or '(' after it, while "a%b" and "a %b" fail. Components are
    // read with functions, as in x(v), not with a suffix.
    const Case cases[] = {
        {"a + b * c", T::Float},
        {"1 - 2 - 3", T::Float},
        {"2 * v", T::Vec3},
        {"v * 2", T::Vec3},
        {"v / 2 - w", T::Vec3},
        {"vec2(1, 2) * 2", T::Vec2},
        {"p + v", invalid},
        {"q * r", T::Quat},
        {"q + r", invalid},
        {"q * 2", invalid},
        {"-q", invalid},
        {"-p", T::Vec2},
        {"x(vec3(1, 2, 3))", T::Float},
        {"vec3(1, 2, 3).x", invalid},
        {"a % b", T::Float},
        {"a %(b)", T::Float},
        {"a%b", invalid},
        {"a %b", invalid},
        {"p % 2", invalid},
        {"+5", T::Float},
        {"1.5e3", T::Float},
        {"1e", T::Float},
        {"a + b) * c", T::Float},
        {"a, b", T::Float},
        {"(a))", T::Float},
        {"((a))", T::Float},
        {"", invalid},
        {"   ", invalid},
        {"()", invalid},
        {"(a, b)", invalid},
        {"(a", invalid},
        {"a +", invalid},
        {"a + )", invalid},
        {"a b", invalid},
        {"2a", invalid},
        {"1 2", invalid},
        {"unknown", invalid},
        {"-", invalid},
        {"dot(p, v)", invalid},
        {"dot(v, w)", T::Float},
        {"cross(v, w)", T::Vec3},
        {"cross(p, p)", invalid},
        {"vec2()", invalid},
        {"vec2(1)", invalid},
        {"vec2(1, 2", invalid},
        {"abs a", invalid},
        {"abs (a)", T::Float},
        {"abs(p)", invalid},
        {"norm(p)", T::Vec2},
        {"length(v)", T::Float},
        {"yx(v)", T::Vec2},
        {"zyx(v)", T::Vec3},
        {"lerp(p, p, a)", T::Vec2},
        {"lerp(p, p, p)", invalid},
        {"sign(a, b)", invalid},
        {"x", invalid},
        {"dt * 2", T::Float},
        // Only ' ' is blank: a tab sticks to the name before it, but a number skips it.
        {"a\t+ b", invalid},
        {"a +\tb", invalid},
        {"a +\t1", T::Float},
        {"a\n", invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typeOf(c.text), c.type) << '"' << c.text << '"';
        // typeOf keeps only the type, so the text is compiled again to check that code and size
        // are absent exactly when the type is.
        const CompiledExpression compiled(c.text, standardInputs().data(),
                                          static_cast<uint32_t>(standardInputs().size()));
        EXPECT_EQ(compiled.code() == nullptr, !c.type) << c.text;
        EXPECT_EQ(compiled.codeSize() == 0, !c.type) << c.text;
    }
}

TEST(ExpressionCompile, InputNamesThatAreFunctionNamesCannotBeUsed)
{
    // The function meaning of x and length wins over the input. Declaring them does no harm to k,
    // so a clash affects only the texts that use the clashing name.
    const std::vector<ExpressionInput> inputs = {{"x", T::Float}, {"k", T::Float}, {"length", T::Vec2}};
    EXPECT_EQ(typeOf("k * 2", inputs), T::Float);
    EXPECT_EQ(typeOf("x", inputs), boost::none);
    EXPECT_EQ(typeOf("k + x", inputs), boost::none);
    EXPECT_EQ(typeOf("length + k", inputs), boost::none);
    // A duplicate name refers to its first declaration.
    const std::vector<ExpressionInput> twice = {{"k", T::Vec2}, {"k", T::Float}};
    // The two declarations differ in type, so the result tells which one was taken.
    EXPECT_EQ(typeOf("k", twice), T::Vec2);
}

TEST(ExpressionCompile, OperandAndOperatorLimits)
{
    auto sum = [](int operands) {
        std::string text = "1";
        for (int i = 1; i < operands; ++i) {
            text += " + 1";
        }
        return text;
    };
    // 256 operands, joined by 255 operators, are the most that one expression holds.
    EXPECT_EQ(typeOf(sum(256)), T::Float);
    EXPECT_EQ(typeOf(sum(257)), boost::none);
    // Parentheses start a new expression with its own limits.
    std::string nested = "(";
    // The inner sum has 256 operands, and so has the outer one: the group and 255 literals. As one
    // flat sum the 511 literals would be rejected.
    nested += sum(256);
    nested += ") + ";
    nested += sum(255);
    EXPECT_EQ(typeOf(nested), T::Float);
}

// Each of the 8192 literals and each of the 8191 additions takes one float slot, which makes 16383
// slots of 4 bytes.
TEST(ExpressionCompile, DataAreaBeyondSixteenBitsIsInvalid)
{
    // 128 groups of 64 literals: 16383 float slots, 65532 bytes: the largest area that fits.
    const std::string text = sumOfGroups(128, 64);
    const CompiledExpression fits(text, nullptr, 0);
    ASSERT_TRUE(fits.isValid());
    const std::vector<uint8_t> code = codeOf(fits);
    // The size of the data area is stored in bytes 5 and 6 of the code, low byte first.
    EXPECT_EQ(code[5] | (code[6] << 8), 65532);
    // Every literal is 1, so the value is their number, 128 * 64. Evaluating also exercises the
    // slots at the far end of the area.
    EXPECT_EQ(ExprTest::evaluate(fits, {}), std::vector<float>{8192.0f});

    // One more slot, whether from the text or from an input, would wrap the 16-bit fields.
    const CompiledExpression longer(text + "+1", nullptr, 0);
    EXPECT_FALSE(longer.isValid());
    EXPECT_EQ(longer.code(), nullptr);
    EXPECT_EQ(longer.outputType(), boost::none);
    // The text never names this input, yet its slot brings the area to 65536 bytes, which 16 bits
    // would store as 0.
    const ExpressionInput unused[] = {{"a", T::Float}};
    EXPECT_FALSE(CompiledExpression(text, unused, 1).isValid());
}

TEST(ExpressionCompile, MoreThan255InputsIsInvalid)
{
    // Filled completely before the next loop takes c_str(): a growing vector can move its strings
    // and leave earlier pointers dangling.
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) {
        names.push_back(std::string(1, 'i'));
        names.back() += std::to_string(i);
    }
    std::vector<ExpressionInput> inputs;
    for (const std::string& name : names) {
        inputs.push_back({name.c_str(), T::Float});
    }
    // With 255 inputs the names run from i0 to i254, so the text uses the last one declared.
    const CompiledExpression fits("i254 * 2", inputs.data(), 255);
    ASSERT_TRUE(fits.isValid());
    // The first byte of the code is the number of inputs, and one byte cannot hold 256.
    EXPECT_EQ(fits.code()[0], 255);
    EXPECT_FALSE(CompiledExpression("i0", inputs.data(), 256).isValid());
}

// Nesting is accepted down to 255 levels. At 200000 levels a parser that recursed without a bound
// would run out of stack, so the limit has to apply while parsing, not afterwards.
TEST(ExpressionCompile, DeepNestingIsInvalidNotACrash)
{
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(typeOf(nested(255)), T::Float);
    EXPECT_EQ(typeOf(nested(256)), boost::none);
    EXPECT_EQ(typeOf(nested(200000)), boost::none);

    // Unary minus nests without any parenthesis, so it needs a bound as well.
    std::string minuses;
    for (int i = 0; i < 200000; ++i) {
        minuses += "-";
    }
    EXPECT_EQ(typeOf(minuses + "1"), boost::none);
    // The calls are left open, so the parser meets the whole depth before it could miss a ')'.
    std::string calls;
    for (int i = 0; i < 200000; ++i) {
        calls += "abs(";
    }
    EXPECT_EQ(typeOf(calls + "1"), boost::none);
}
