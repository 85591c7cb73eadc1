// Expressions, from their text up: tokens, the compiler, the stored program and its checks, the
// evaluation, and the expression operation in an effect.
//
// Sections and their suites:
//   1. Expression text           ExpressionText
//   2. Compiling an expression   ExpressionCompile
//   3. Expression programs       ExpressionProgram
//   4. Evaluating an expression  ExpressionEval
//   5. The expression operation  FuncExpression

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/expression_text.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/testing/expression_test_support.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- Expression text ----

namespace ExpressionTextTests {

// Tokens are cut by character alone, with no regard to whether the token means anything to the
// compiler.
TEST(ExpressionText, TokenEnds)
{
    struct Case {
        std::string text;
        size_t length;
    };
    // An operator, bracket, comma or blank at the start is a token of one character. "%" is
    // different: it neither ends a name nor stands alone, so "a%b" is one token of 3 characters
    // and "%b c" starts with the token "%b". A tab does not end a token either, which makes "a\tb"
    // one name.
    const Case cases[] = {
        {"abc+d", 3}, {"+abc", 1}, {"(", 1},      {" x", 1},  {"a%b", 3},       {"%", 1},
        {"%b c", 2},  {"1.5e3)", 5}, {"a\tb c", 3}, {"name", 4}, {"", 0},        {"x,y", 1},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        // The token is measured as a distance from the start, so the empty text gives 0 rather
        // than a special value.
        EXPECT_EQ(static_cast<size_t>(Ps::tokenEnd(begin, begin + c.text.size()) - begin), c.length) << c.text;
    }
    const std::string blanks = "  \tx";
    // The two spaces are skipped and the tab is not, so the result points at the tab.
    EXPECT_EQ(Ps::skipSpaces(blanks.data(), blanks.data() + blanks.size()), blanks.data() + 2);
}

TEST(ExpressionText, Numbers)
{
    struct Case {
        std::string text;
        double value;
        size_t consumed;
    };
    // The consumed length shows where the compiler would go on: after "-2.5)" it is 4, which
    // leaves the bracket. Of "1.2.3" the number takes "1.2", as a second point ends it. In the
    // case of 42 there are 22 leading zeros. If they counted as significant, the 18 digits would
    // be used up before the 4 and the value would be 0.
    const Case cases[] = {
        {"5", 5, 1},
        {"+5", 5, 2},
        {"-2.5)", -2.5, 4},
        {"1.5e3", 1500, 5},
        {"2E-2+", 0.02, 4},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {"1.2.3", 1.2, 3},
        {" \t\n7", 7, 4},
        // An exponent marker without digits is consumed and counts as 0.
        {"1e", 1, 2},
        {"1e+x", 1, 3},
        {"12a", 12, 2},
        // No digits: nothing consumed.
        {".", 0, 0},
        {"-", 0, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"e5", 0, 0},
        // Only the first 18 significant digits count; leading zeros are not significant.
        {"12345678901234567890", 12345678901234567800.0, 20},
        {"0.0000000000000000000000001234567890123456789", 1.23456789012345678e-25, 45},
        {"000000000000000000000042", 42, 24},
        {"0000000000000000000.5", 0.5, 21},
        {"000.000", 0, 7},
        {"1e-400", 0, 6},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        const char* end = nullptr;
        const double value = Ps::parseNumber(begin, begin + c.text.size(), &end);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        // The length tells a parsed zero from no number at all: "000.000" and "abc" both give 0,
        // but the first consumes 7 characters and the second none.
        EXPECT_EQ(static_cast<size_t>(end - begin), c.consumed) << c.text;
    }
}

TEST(ExpressionText, HugeExponentsSaturate)
{
    for (const std::string text : {"1e600", "1e99999999999999999999999", "9e511"}) {
        // Library functions do not reset errno, so it is cleared before the call.
        errno = 0;
        const char* end = nullptr;
        const double value = Ps::parseNumber(text.data(), text.data() + text.size(), &end);
        // All three exponents lie far above the range of a double, which ends near 1.8e308. The
        // second one has more digits than a 64-bit integer can hold, so collecting it without a
        // limit would overflow.
        EXPECT_TRUE(std::isinf(value)) << text;
        // The whole exponent is consumed even when its value is cut off. Digits left over would be
        // read as the next token and make the expression invalid.
        EXPECT_EQ(end, text.data() + text.size());
    }
    // Cleared again, so that the ERANGE checked below can come only from the underflow that
    // follows.
    errno = 0;
    const std::string clamped = "1e-99999999999999999999";
    const char* end = nullptr;
    EXPECT_EQ(Ps::parseNumber(clamped.data(), clamped.data() + clamped.size(), &end), 0.0);
    EXPECT_EQ(errno, ERANGE);
}

} // namespace ExpressionTextTests

// ---- Compiling an expression ----

namespace ExpressionCompileTests {

using Ps::CompiledExpression;
using Ps::ExpressionInput;
using Ps::ExpressionValueType;
using ExprTest::hexBytes;
using ExprTest::standardInputs;

using T = ExpressionValueType;

// An invalid expression gives an empty vector, which differs from every code expected in the
// tables, so it shows up there as a plain mismatch.
std::vector<uint8_t> codeOf(const CompiledExpression& compiled)
{
    if (!compiled.isValid()) {
        return {};
    }
    return std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize());
}

// The empty optional stands for a text that does not compile, so a single comparison checks both
// validity and type.
boost::optional<T> typeOf(const std::string& text, const std::vector<ExpressionInput>& inputs = standardInputs())
{
    return CompiledExpression(text, inputs.data(), static_cast<uint32_t>(inputs.size())).outputType();
}

// `count` groups "(1+1+...)" of `perGroup` literals, summed. Without inputs its data area holds
// 2 * count * perGroup - 1 float slots.
std::string sumOfGroups(int count, int perGroup)
{
    // Both counts must be at least 1. For two groups of three the text is "(1+1+1)+(1+1+1)": 6
    // literals and 5 sums, so 11 slots. The grouping matters because one expression level takes at
    // most 256 operands, while each pair of brackets starts a new level.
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

TEST(ExpressionCompile, CodeOfSumWithConstantMatchesTheFormat)
{
    // The code starts with the input count (1 byte), then the instruction count, the operand count
    // and the data area size (2 bytes each, low byte first). Then follow the inputs with type and
    // slot, the instructions, the constants after their count, and the type and slot of the
    // result. Here that is 7 + 3 + 9 + 8 + 3 = 30 bytes.
    const ExpressionInput inputs[] = {{"a", T::Float}};
    const CompiledExpression compiled("a + 1", inputs, 1);
    ASSERT_TRUE(compiled.isValid());
    EXPECT_EQ(compiled.outputType(), T::Float);
    EXPECT_EQ(codeOf(compiled), hexBytes("01 0100 0200 0C00 | 00 0000 | 01 00 00 0800 0000 0400 |"
                                         "0100 0400 0000803F | 00 0800"));
    EXPECT_EQ(compiled.codeSize(), 30u);
    // This is the size of the working memory, not of the data area, which has 12 bytes. The rest
    // is taken by the records and pointers of the prepared program.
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
        uint32_t numInputs;
        const char* code;
    };
    // Inputs take the first slots, then each literal and each result gets a new one. For "a + b *
    // c" the inputs are at 0, 4 and 8, the product goes to 0x0C and the sum to 0x10, so the area
    // has 0x14 = 20 bytes. The operand count in the header covers all instructions: 4 for the two
    // binary ones here. An instruction starts with its kind: 00 for the unary minus, 01 for a
    // binary operator, 02 for a function.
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
        // Comparing the whole code pins the order of emission and the slot numbers as well. A
        // change to the compiler that still computes the right value but numbers slots differently
        // fails here.
        const CompiledExpression compiled(c.text, c.inputs, c.numInputs);
        EXPECT_EQ(codeOf(compiled), hexBytes(c.code)) << c.text;
    }
}

TEST(ExpressionCompile, ResultTypesAndInvalidTexts)
{
    // Default-constructed, so it is empty and equals the type reported for a text that does not
    // compile.
    const boost::optional<T> invalid;
    struct Case {
        const char* text;
        boost::optional<T> type;
    };
    // Several rows follow from the way tokens are cut. "a%b" and "a %b" fail because "%" sticks to
    // the name after it, while "a %(b)" works because the bracket ends the token. Text after a
    // complete outermost expression is ignored when it starts with ")" or ",", so "(a))" and "a,
    // b" are valid, but "a b" is not. Inside brackets a comma is accepted only between function
    // arguments, so "(a, b)" fails.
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
        const CompiledExpression compiled(c.text, standardInputs().data(),
                                          static_cast<uint32_t>(standardInputs().size()));
        // A valid text must have code and an invalid one must have none. Callers may therefore
        // test the pointer, the size or the type and get the same answer.
        EXPECT_EQ(compiled.code() == nullptr, !c.type) << c.text;
        EXPECT_EQ(compiled.codeSize() == 0, !c.type) << c.text;
    }
}

TEST(ExpressionCompile, InputNamesThatAreFunctionNamesCannotBeUsed)
{
    // Declaring such an input does no harm in itself: "k * 2" still compiles. The name is taken as
    // a function wherever it appears in the text, and without the bracket after it the expression
    // is invalid.
    const std::vector<ExpressionInput> inputs = {{"x", T::Float}, {"k", T::Float}, {"length", T::Vec2}};
    EXPECT_EQ(typeOf("k * 2", inputs), T::Float);
    EXPECT_EQ(typeOf("x", inputs), boost::none);
    EXPECT_EQ(typeOf("k + x", inputs), boost::none);
    EXPECT_EQ(typeOf("length + k", inputs), boost::none);
    // A duplicate name refers to its first declaration.
    const std::vector<ExpressionInput> twice = {{"k", T::Vec2}, {"k", T::Float}};
    EXPECT_EQ(typeOf("k", twice), T::Vec2);
}

TEST(ExpressionCompile, OperandAndOperatorLimits)
{
    // Gives `operands` literals joined by one operator fewer, so 256 operands come with 255
    // operators.
    auto sum = [](int operands) {
        std::string text = "1";
        for (int i = 1; i < operands; ++i) {
            text += " + 1";
        }
        return text;
    };
    EXPECT_EQ(typeOf(sum(256)), T::Float);
    EXPECT_EQ(typeOf(sum(257)), boost::none);
    // Parentheses start a new expression with its own limits.
    std::string nested = "(";
    // The bracket holds the full 256 operands. For the level outside it counts as one operand, so
    // the 255 that follow bring that level to exactly 256 as well. The text has 511 literals in
    // all, which shows that the limit applies to each level and not to the whole text.
    nested += sum(256);
    nested += ") + ";
    nested += sum(255);
    EXPECT_EQ(typeOf(nested), T::Float);
}

TEST(ExpressionCompile, DataAreaBeyondSixteenBitsIsInvalid)
{
    // 128 groups of 64 literals: 16383 float slots, 65532 bytes: the largest area that fits.
    const std::string text = sumOfGroups(128, 64);
    // 8192 literals and 8191 sums make 16383 slots of 4 bytes. With 128 groups of 64, no level
    // comes near its limit of 256 operands, so the size of the data area is the only limit at
    // work.
    const CompiledExpression fits(text, nullptr, 0);
    ASSERT_TRUE(fits.isValid());
    const std::vector<uint8_t> code = codeOf(fits);
    // Bytes 5 and 6 hold the size of the data area, low byte first. 65532 is the largest multiple
    // of 4 that fits in 16 bits.
    EXPECT_EQ(code[5] | (code[6] << 8), 65532);
    // Each literal is 1, so the sum is the number of literals. A slot offset that wrapped would
    // overwrite another value and very likely change it.
    EXPECT_EQ(ExprTest::evaluate(fits, {}), std::vector<float>{8192.0f});

    // One more slot, whether from the text or from an input, would wrap the 16-bit fields.
    const CompiledExpression longer(text + "+1", nullptr, 0);
    // The added "+1" needs a slot for the literal and one for the new sum, which makes 65540
    // bytes.
    EXPECT_FALSE(longer.isValid());
    EXPECT_EQ(longer.code(), nullptr);
    EXPECT_EQ(longer.outputType(), boost::none);
    // An input takes its slot even if the text does not use it. The area grows to 65536 bytes,
    // which would be stored as 0 in 16 bits.
    const ExpressionInput unused[] = {{"a", T::Float}};
    EXPECT_FALSE(CompiledExpression(text, unused, 1).isValid());
}

TEST(ExpressionCompile, MoreThan255InputsIsInvalid)
{
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) {
        names.push_back(std::string(1, 'i'));
        names.back() += std::to_string(i);
    }
    // The names are all in place before any pointer to them is taken. Growing the vector can move
    // the strings, and pointers taken earlier would then dangle.
    std::vector<ExpressionInput> inputs;
    for (const std::string& name : names) {
        inputs.push_back({name.c_str(), T::Float});
    }
    // With 255 inputs the last one is i254, so the text also proves that the highest index can be
    // used.
    const CompiledExpression fits("i254 * 2", inputs.data(), 255);
    ASSERT_TRUE(fits.isValid());
    // The input count is a single byte, the first of the code. 256 would be stored there as 0.
    EXPECT_EQ(fits.code()[0], 255);
    // i0 is declared and the text is valid by itself, so the number of inputs is the only reason
    // for the refusal.
    EXPECT_FALSE(CompiledExpression("i0", inputs.data(), 256).isValid());
}

TEST(ExpressionCompile, DeepNestingIsInvalidNotACrash)
{
    // Each level is one pair of brackets around the literal: a depth of 2 gives "((1))".
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(typeOf(nested(255)), T::Float);
    EXPECT_EQ(typeOf(nested(256)), boost::none);
    // Far beyond the limit, the compiler must still return an answer. Recursing once per bracket
    // with no limit could exhaust the stack before the end of the text is reached.
    EXPECT_EQ(typeOf(nested(200000)), boost::none);

    // The minus nests as well, since each one takes the whole rest as its operand. The depth limit
    // therefore has to cover it and not just brackets.
    std::string minuses;
    for (int i = 0; i < 200000; ++i) {
        minuses += "-";
    }
    EXPECT_EQ(typeOf(minuses + "1"), boost::none);
    // Function arguments are a third way to nest. The brackets stay open, so what matters here is
    // that the call returns at all.
    std::string calls;
    for (int i = 0; i < 200000; ++i) {
        calls += "abs(";
    }
    EXPECT_EQ(typeOf(calls + "1"), boost::none);
}

} // namespace ExpressionCompileTests

// ---- Expression programs ----

namespace ExpressionProgramTests {

using Ps::CompiledExpression;
using Ps::expressionCodeWellFormed;
using ExprTest::hexBytes;
using ExprTest::standardInputs;

// Turns a text into bytes the tests can copy, cut and change. The copy is needed because the
// compiled expression, which provides the code, is gone when this returns.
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

TEST(ExpressionProgram, CompiledCodeIsWellFormedAndEveryTruncationIsNot)
{
    // Together the texts cover a lone input without instructions, the unary minus, binary
    // operators, functions with one to three arguments, quaternions and literals, so the cuts fall
    // into each kind of record.
    for (const char* text : {"a", "a * -b + c", "lerp(v, w, dt) + cross(v, w) * 2", "q * r", "x(vec2(1, 2)) % 1",
                             "length2(zyx(v)) - 1.5e3"}) {
        const std::vector<uint8_t> code = compile(text);
        EXPECT_TRUE(wellFormed(code)) << text;
        for (size_t size = 0; size < code.size(); ++size) {
            // The bytes after the stated size are still in the buffer. The check has to refuse
            // because of the size and must not take its answer from what follows.
            EXPECT_FALSE(expressionCodeWellFormed(code.data(), static_cast<uint32_t>(size))) << text << " " << size;
        }
        std::vector<uint8_t> longer = code;
        longer.push_back(0);
        // The added byte changes no field, so the refusal shows that the check also requires the
        // contents to end exactly at the stated size.
        EXPECT_FALSE(wellFormed(longer)) << text;
    }
}

TEST(ExpressionProgram, DamagedCodeIsNotWellFormed)
{
    // a + 1 with the float input a.
    const std::vector<uint8_t> sound = hexBytes("01 0100 0200 0C00 | 00 0000 | 01 00 00 0800 0000 0400 |"
                                                "0100 0400 0000803F | 00 0800");
    // Without this, a mistake in the bytes above would make every damaged copy below pass the test
    // for the wrong reason.
    ASSERT_TRUE(wellFormed(sound));
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets into the 30 bytes: the header is at 0 to 6, the input at 7, the instruction at 10,
    // the constant count at 19, the constant at 21 and the result at 27. Overload 7 exists for
    // "*", where it multiplies quaternions, but not for the "+" used here, so the limit depends on
    // the operator. An operand count of 3 is refused although nothing lies outside the code,
    // because the single instruction has two operands.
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
        // Each case starts from a fresh copy, so damages do not add up and a refusal belongs to
        // the one byte that was changed.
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
    // 16 bytes for the input record, 24 for the instruction, 16 for the two operand pointers and
    // 12 for the data area.
    ASSERT_EQ(memory.size(), 68u);
    Ps::ExpressionProgram program;
    program.prepare(memory.data(), code.data());
    uint8_t* const data = memory.data() + 16 + 24 + 16;
    // The result is a fixed place in the block, slot 8, and is known before the first run. What it
    // holds is the sum only after run().
    EXPECT_EQ(program.result(), data + 8);
    float one;
    // Slot 4 holds the constant. It is read before the first run, so it must have been stored by
    // prepare().
    std::memcpy(&one, data + 4, sizeof(one));
    EXPECT_EQ(one, 1.0f);
    const float a = 41;
    program.setInput(0, &a, sizeof(a));
    // The input's value is in slot 0 as soon as it is set, without a run in between.
    EXPECT_EQ(std::memcmp(data, &a, sizeof(a)), 0);
    program.run();
    // 41 from slot 0 and 1 from slot 4, added into slot 8.
    EXPECT_EQ(*static_cast<const float*>(program.result()), 42.0f);
}

} // namespace ExpressionProgramTests

// ---- Evaluating an expression ----

namespace ExpressionEvalTests {

using Ps::CompiledExpression;
using ExprTest::evaluate;
using ExprTest::standardInputs;

using Values = std::vector<std::vector<float>>;

// a, b, c, v, w, p, q, r, dt; q and r are the quaternions i and j (x, y, z, w).
const Values StandardValues = {{2}, {3}, {5}, {1, 2, 3}, {4, 5, 6}, {7, 8}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0.25f}};

// Compiles against the standard inputs and evaluates with one list of floats for each of them. The
// lists are matched by position, so the order of the defaults above must follow the order of the
// inputs.
std::vector<float> run(const char* text, const Values& values = StandardValues)
{
    const CompiledExpression compiled(text, standardInputs().data(), static_cast<uint32_t>(standardInputs().size()));
    return evaluate(compiled, values);
}

TEST(ExpressionEval, ResultsTable)
{
    struct Case {
        const char* text;
        std::vector<float> result;
    };
    // Some rows in steps: "8 / 2 / 2" is (8 / 2) / 2 = 2, where grouping from the right would give
    // 8. "-1 + 2" negates the sum 3. "lerp(v, w, 2)" goes past w, as the factor is not limited to
    // 1: 1 + 2 * (4 - 1) = 7. In "7 % -3" the sign of the divisor has no effect and the result is
    // 1.
    const Case cases[] = {
        // Precedence and associativity.
        {"a + b * c", {17}},
        {"1 - 2 - 3", {-4}},
        {"8 / 2 / 2", {2}},
        {"a - b + c * 2 / 5 % 3", {1}},
        // Unary minus negates everything up to the next unmatched ")" or "," or the end.
        {"-1 + 2", {-3}},
        {"(-1) + 2", {1}},
        {"a * -b + c", {-16}},
        {"vec2(-1, 2)", {-1, 2}},
        {"-p", {-7, -8}},
        {"-v", {-1, -2, -3}},
        // Vector arithmetic, component by component or with a float on either side.
        {"2 * v", {2, 4, 6}},
        {"v * 2", {2, 4, 6}},
        {"v / 2", {0.5f, 1, 1.5f}},
        {"12 / v", {12, 6, 4}},
        {"v - w", {-3, -3, -3}},
        {"v + w", {5, 7, 9}},
        {"p * p", {49, 64}},
        {"1 - p", {-6, -7}},
        {"p - 1", {6, 7}},
        {"p / vec2(7, 2)", {1, 4}},
        // Hamilton product, left operand first: i j = k, j i = -k.
        {"q * r", {0, 0, 1, 0}},
        {"r * q", {0, 0, -1, 0}},
        // Remainder keeps the dividend's sign.
        {"a % b", {2}},
        {"(-7) % 3", {-1}},
        {"7 % -3", {1}},
        {"7.5 % 2", {1.5f}},
        // Numbers and text after the outermost expression.
        {"+5", {5}},
        {"1.5e3", {1500}},
        {"a + b) * c", {5}},
        {"a, b", {2}},
        {"dt * 4", {1}},
        // Functions.
        {"abs(-3)", {3}},
        {"abs (a - c)", {3}},
        {"cross(v, w)", {-3, 6, -3}},
        {"dot(p, p)", {113}},
        {"dot(v, w)", {32}},
        {"norm(vec2(3, 4))", {0.6f, 0.8f}},
        {"norm(vec3(0, 0, 2))", {0, 0, 1}},
        {"length(vec2(3, 4))", {5}},
        {"length(vec3(2, 3, 6))", {7}},
        {"length2(p)", {113}},
        {"length2(v)", {14}},
        {"vec2(a, b)", {2, 3}},
        {"vec3(a, b, c)", {2, 3, 5}},
        {"round(2.5)", {3}},
        {"round(-2.5)", {-2}},
        {"round(-2.6)", {-3}},
        {"floor(-1.5)", {-2}},
        {"ceil(-1.5)", {-1}},
        {"ceil(1.2)", {2}},
        {"sign(-3)", {-1}},
        {"sign(0)", {0}},
        {"sign(a)", {1}},
        {"lerp(a, c, 0.25)", {2.75f}},
        {"lerp(p, vec2(1, 2), 0.5)", {4, 5}},
        {"lerp(v, w, 2)", {7, 8, 9}},
        {"x(vec3(1, 2, 3))", {1}},
        {"x(p)", {7}},
        {"y(p)", {8}},
        {"x(v)", {1}},
        {"y(v)", {2}},
        {"z(v)", {3}},
        {"xy(v)", {1, 2}},
        {"yx(p)", {8, 7}},
        {"yx(v)", {2, 1}},
        {"xz(v)", {1, 3}},
        {"zx(v)", {3, 1}},
        {"yz(v)", {2, 3}},
        {"zy(v)", {3, 2}},
        {"xzy(v)", {1, 3, 2}},
        {"yxz(v)", {2, 1, 3}},
        {"yzx(v)", {2, 3, 1}},
        {"zyx(v)", {3, 2, 1}},
        {"zxy(v)", {3, 1, 2}},
        {"length(cross(xzy(v), w)) * 0 + x(v * -(2))", {-2}},
    };
    for (const Case& c : cases) {
        const std::vector<float> result = run(c.text);
        // Stops the test when the sizes differ, since the loop below indexes both vectors by the
        // size of the first.
        ASSERT_EQ(result.size(), c.result.size()) << c.text;
        for (size_t i = 0; i < result.size(); ++i) {
            // Allows a few units in the last place, which results such as 0.6 and 0.8 need because
            // they have no exact float value.
            EXPECT_FLOAT_EQ(result[i], c.result[i]) << c.text << " component " << i;
        }
    }
}

TEST(ExpressionEval, MinusFlipsTheSignBit)
{
    const std::vector<float> negativeZero = run("-0");
    ASSERT_EQ(negativeZero.size(), 1u);
    // An ordinary comparison cannot tell -0 from 0, so the table above could not hold this case.
    EXPECT_TRUE(std::signbit(negativeZero[0]));
    // abs has to clear the sign bit. A version that negates only when the value is below 0 would
    // return the -0 unchanged.
    EXPECT_FALSE(std::signbit(run("abs(-0)")[0]));
}

TEST(ExpressionEval, EveryRunRecomputesFromTheCurrentInputs)
{
    const CompiledExpression compiled("a * v + lerp(w, v, dt)", standardInputs().data(),
                                      static_cast<uint32_t>(standardInputs().size()));
    ASSERT_TRUE(compiled.isValid());
    std::vector<uint8_t> memory(Ps::expressionDataSize(compiled.code()) + 4);
    Ps::ExpressionProgram program;
    // The program works at an address 4 bytes into the buffer, and the buffer is 4 bytes longer to
    // make up for it.
    program.prepare(memory.data() + 4, compiled.code());
    ASSERT_EQ(program.resultType(), Ps::ExpressionValueType::Vec3);
    const float v[] = {1, 2, 3};
    const float w[] = {5, 6, 7};
    // The indices follow the standard inputs: a is 0, v is 3, w is 4 and dt is 8. v and w keep
    // their values through all three runs.
    program.setInput(3, v, sizeof(v));
    program.setInput(4, w, sizeof(w));
    // The first component becomes 5, then 11, then 8. The values go up and down again, so a run
    // that added to the old result or skipped the work would be noticed.
    for (float t : {0.0f, 1.0f, 0.5f}) {
        const float a = 10 * t;
        program.setInput(0, &a, sizeof(a));
        program.setInput(8, &t, sizeof(t));
        program.run();
        const auto* result = static_cast<const float*>(program.result());
        for (int i = 0; i < 3; ++i) {
            // The expected value spells out lerp(w, v, t): w at t = 0 and v at t = 1.
            EXPECT_FLOAT_EQ(result[i], a * v[i] + (1 - t) * w[i] + t * v[i]) << "t " << t << " component " << i;
        }
    }
}

TEST(ExpressionEval, ProgramReportsItsInputs)
{
    // A lone input compiles to no instruction, so this also covers a program whose result is the
    // input's own slot.
    const CompiledExpression compiled("q", standardInputs().data(), static_cast<uint32_t>(standardInputs().size()));
    std::vector<uint8_t> memory(Ps::expressionDataSize(compiled.code()));
    Ps::ExpressionProgram program;
    program.prepare(memory.data(), compiled.code());
    const std::vector<Ps::ExpressionValueType> expected = {
        Ps::ExpressionValueType::Float, Ps::ExpressionValueType::Float, Ps::ExpressionValueType::Float,
        Ps::ExpressionValueType::Vec3,  Ps::ExpressionValueType::Vec3,  Ps::ExpressionValueType::Vec2,
        Ps::ExpressionValueType::Quat,  Ps::ExpressionValueType::Quat,  Ps::ExpressionValueType::Float};
    // Checked first, so that the loop asks only for inputs the program has.
    ASSERT_EQ(program.numInputs(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(program.inputType(i), expected[i]) << i;
    }
    EXPECT_EQ(program.resultType(), Ps::ExpressionValueType::Quat);
    // The program's own figure must agree with the size computed from the code, which is what the
    // block was allocated with.
    EXPECT_EQ(program.workingMemorySize(), memory.size());
}

} // namespace ExpressionEvalTests

// ---- The expression operation ----

namespace FuncExpressionTests {

using namespace PsTest;
using Type = Ps::ExpressionValueType;

// Code of the text over the inputs and the trailing "dt", as the effect writer stores it.
std::vector<uint8_t> program(const char* text, std::vector<Ps::ExpressionInput> inputs = {})
{
    // Appended after the caller's inputs, so the linked inputs keep the indices 0, 1 and so on, in
    // the order of the links in the record.
    inputs.push_back({"dt", Type::Float});
    const Ps::CompiledExpression compiled(text, inputs.data(), static_cast<uint32_t>(inputs.size()));
    EXPECT_TRUE(compiled.isValid()) << text;
    // The failed expectation does not end the function, so the invalid text is given up here with
    // an empty result.
    if (!compiled.isValid()) {
        return {};
    }
    return std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize());
}

// The components of output 0 of operation `op` in the root emitter instance `emitter`.
std::vector<float> outputOf(const Running& r, uint8_t op, uint32_t components, uint32_t emitter = 0)
{
    Ps::EmitterInst& inst = r.root(emitter);
    // Reads through the description to find the output and through the instance to find its value.
    // The pointer is untyped, so the caller has to know the number of components.
    const void* value = inst.description()->operation(op)->output(0)->value(inst);
    std::vector<float> result(components);
    std::memcpy(result.data(), value, components * sizeof(float));
    return result;
}

// An emitter that spawns one particle at the start of every 0.1 s step.
Emitter& spawningEmitter(System& sys)
{
    Emitter& e = sys.addEmitter(50);
    // One particle is due every 1 / 10 = 0.1 s.
    e.generator(op::periodic().rate(10.0f).startPhase(1.0f));
    return e;
}

TEST(FuncExpression, StepTimeIsZeroOnlyInTheInitChain)
{
    struct Case {
        Chain chain;
        float expected;
    };
    // The step is 0.1, so three chains give 7 + 0.1, while the init chain gives exactly 7. The
    // added 7 makes this differ from memory that was never written but holds zeros.
    const Case cases[] = {
        {InitChain, 7.0f},
        {UpdateChain, 7.1f},
        {TermChain, 7.1f},
        {GeneratorChain, 7.1f},
    };
    for (const Case& c : cases) {
        System sys;
        // No linked inputs: the step time is the program's input 0.
        const uint8_t op = spawningEmitter(sys).add(op::expression(program("dt + 7")), {c.chain});
        Running r(sys);
        r.step(0.1f);
        r.step(0.1f);
        ASSERT_GT(r.root().aliveCount(), 0u);
        EXPECT_FLOAT_EQ(outputOf(r, op, 1)[0], c.expected) << "chain " << c.chain;
    }
}

TEST(FuncExpression, Vec3ResultFeedsAVec3Input)
{
    System sys;
    Emitter& e = spawningEmitter(sys);
    const uint8_t half = e.add(op::constant(0.5f));
    // This has to come before the operation that reads it, because the link needs its index. One
    // step is enough for the reader to see the new value.
    const uint8_t vector = e.add(op::expression(program("vec3(1, 2, 3) * (dt * 10)")), {UpdateChain});
    // Its inputs are v, a and then dt, which the text does not use but the program still declares.
    // The two links fill the first two in the same order.
    const uint8_t digits = e.add(op::expression(program("x(v) + y(v) * 10 + z(v) * 100 + a",
                                                        {{"v", Type::Vec3}, {"a", Type::Float}}))
                                     .input({vector, 0})
                                     .input({half, 0}),
                                 {UpdateChain});
    Running r(sys);
    r.step(0.2f);
    EXPECT_EQ(outputOf(r, vector, 3), (std::vector<float>{2, 4, 6}));
    EXPECT_FLOAT_EQ(outputOf(r, digits, 1)[0], 2 + 40 + 600 + 0.5f);
}

TEST(FuncExpression, OutputHasTheResultType)
{
    struct Case {
        const char* text;
        std::vector<float> value;
    };
    // q is the quaternion i; i * i = -1.
    const Case cases[] = {
        {"dt * 2", {0.5f}},
        {"vec2(dt, 2)", {0.25f, 2}},
        {"yzx(vec3(1, 2, dt))", {2, 0.25f, 1}},
        {"q * q", {0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        // glm takes w as the first constructor argument, so the 1 goes to x and this is i.
        const uint8_t i = e.add(op::constant(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)));
        // The link for q is made in all cases, also where the text does not use it, because the
        // program declares the input either way.
        const uint8_t op = e.add(op::expression(program(c.text, {{"q", Type::Quat}})).input({i, 0}), {UpdateChain});
        Running r(sys);
        r.step(0.25f);
        Ps::EmitterInst& inst = r.root();
        const Ps::Connection* output = inst.description()->operation(op)->output(0);
        // A connection shows its type only through its dynamic class, so each possible type is
        // tried and the list must have exactly one hit.
        const bool typed[] = {dynamic_cast<const Ps::InputDesc<float>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::vec2>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::vec3>*>(output) != nullptr,
                              dynamic_cast<const Ps::InputDesc<glm::quat>*>(output) != nullptr};
        // Types in code order float, vec2, vec3, quat have 1 to 4 components.
        for (size_t t = 0; t < 4; ++t) {
            EXPECT_EQ(typed[t], t + 1 == c.value.size()) << c.text << " type " << t;
        }
        EXPECT_EQ(outputOf(r, op, static_cast<uint32_t>(c.value.size())), c.value) << c.text;
    }
}

TEST(FuncExpression, InstancesKeepTheirOwnOutputs)
{
    System sys;
    const uint8_t op = spawningEmitter(sys).add(op::expression(program("dt + 7")), {UpdateChain});
    // Loaded once for both instances. Loading twice would give each its own description and hide
    // an output stored there.
    const auto shell = load(sys);
    Running first(shell);
    Running second(shell);
    first.step(0.1f);
    second.step(0.3f);
    // Another step of the first instance after the second one's, so the two results at the end
    // must come from separate storage.
    first.step(0.1f);
    EXPECT_FLOAT_EQ(outputOf(first, op, 1)[0], 7.1f);
    EXPECT_FLOAT_EQ(outputOf(second, op, 1)[0], 7.3f);
}

TEST(FuncExpression, LoadsWithExactlyTheMeasuredBlock)
{
    // The shell refuses a load whose construct pass does not use exactly the measured bytes.
    for (size_t links : {0u, 1u, 3u}) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        std::vector<Ps::ExpressionInput> inputs;
        // String literals, so the pointers kept by the inputs stay valid while the code is
        // compiled.
        const char* names[] = {"a", "b", "c"};
        std::string text = "dt";
        auto record = op::Expression{};
        const uint8_t one = e.add(op::constant(1.0f));
        for (size_t i = 0; i < links; ++i) {
            inputs.push_back({names[i], Type::Float});
            text += std::string(" + ") + names[i];
            record.input({one, 0});
        }
        record.code_ = program(text.c_str(), inputs);
        const uint8_t op = e.add(record, {UpdateChain});
        // The refusal described above would appear as an exception from this load. The later
        // Running starts from the system again and steps it, to show that the loaded operation
        // also computes the right sum.
        const std::vector<uint8_t> bytes = sys.bytes();
        ASSERT_NO_THROW(load(bytes)) << links;
        Running r(sys);
        r.step(0.5f);
        EXPECT_FLOAT_EQ(outputOf(r, op, 1)[0], 0.5f + static_cast<float>(links));
    }
}

TEST(FuncExpression, RecordsThatDoNotFitTheirCodeAreRefused)
{
    const std::vector<uint8_t> sum = program("a + dt", {{"a", Type::Float}});
    struct Case {
        const char* what;
        // Receives the indices of a float constant and of a vec2 constant, and picks the one its
        // case needs as a link.
        std::function<Op(uint8_t constant, uint8_t vector)> record;
    };
    const Case cases[] = {
        {"working memory one byte short",
         [&](uint8_t c, uint8_t) {
             // The exact size would be accepted, so this is the tightest case.
             return op::expression(sum).input({c, 0}).poolSize(Ps::expressionDataSize(sum.data()) - 1);
         }},
        {"fewer links than program inputs", [&](uint8_t, uint8_t) { return op::expression(sum); }},
        {"a link of another type than the input",
         [&](uint8_t, uint8_t v) {
             return op::expression(sum).input({v, 0});
         }},
        {"damaged code",
         [&](uint8_t c, uint8_t) {
             std::vector<uint8_t> code = sum;
             // Changes the operator index at 7 + 6 + 1 = 14. The links, the sizes and the
             // instruction kind stay right, so the check of the code itself has to catch it.
             code[7 + 2 * 3 + 1] = 9; // operator index of the only instruction
             return op::expression(code).input({c, 0});
         }},
        {"step time that is not a float",
         [&](uint8_t c, uint8_t) {
             // dt is declared as vec2 but not used in the text, so compiling succeeds and the code
             // itself is sound. What does not fit is the type of the input that receives the step
             // time.
             const Ps::ExpressionInput inputs[] = {{"a", Type::Float}, {"dt", Type::Vec2}};
             const Ps::CompiledExpression compiled("a", inputs, 2);
             return op::expression(std::vector<uint8_t>(compiled.code(), compiled.code() + compiled.codeSize()))
                 .input({c, 0});
         }},
        {"blob shorter than its stated size",
         [&](uint8_t c, uint8_t) {
             return op::raw(Ps::FuncExpression::operationTypeId(), [&sum, c](Sl::Saver& s) {
                 // States one byte more than the blob written next contains. The pool size and the
                 // single link are sufficient for this program, so they give no other reason to
                 // refuse.
                 s.writeUInt32("expr_data_size", static_cast<uint32_t>(sum.size()) + 1);
                 s.writeBlob("expr_data", sum.data(), static_cast<uint32_t>(sum.size()));
                 s.writeUInt32("expr_pool_size", 1000);
                 s.writeUInt32("num_inputs", 1);
                 writeLink(s, "input", {c, 0});
             });
         }},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = spawningEmitter(sys);
        const uint8_t constant = e.add(op::constant(1.0f));
        const uint8_t vector = e.add(op::constant(glm::vec2(1.0f, 2.0f)));
        e.add(c.record(constant, vector), {UpdateChain});
        EXPECT_THROW(load(sys), Sl::CorruptedDataException) << c.what;
    }
    // The sound record loads.
    System sys;
    // Control case: the same emitter, constant and program as above, with nothing wrong in the
    // record, must load.
    Emitter& e = spawningEmitter(sys);
    const uint8_t constant = e.add(op::constant(1.0f));
    e.add(op::expression(sum).input({constant, 0}), {UpdateChain});
    EXPECT_NO_THROW(load(sys));
}

} // namespace FuncExpressionTests

} // namespace
