/*
 * Checks the JavaScript expression converter by comparing what it makes of formula texts with the
 * expected code and type, or with the offset at which reading stops. The two convert helpers
 * reduce a conversion to one Outcome, so a test can compare it in a single step with
 * converted(...) or stopped(...). The expected results come partly from the shared formula tables
 * and partly from cases written here. The last two tests go past the text: they build operation
 * nodes and call the converter's steps directly, to reach single forms and type pairs.
 */
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/formula_table.h"
#include "exporters/expression/script_tables.h"
#include "exporters/expression/testing/formula_outcome.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using JsTest::InputSet;
using Plm::Expression::BinaryOperator;
using Plm::Js::V1_0::ExpressionConverter;
using Type = Ps::ExpressionValueType;

using FormulaTest::converted;
using FormulaTest::Outcome;
using FormulaTest::stopped;

// StepsRefuseWithoutARow tries these four with each of its refused operand pairs.
constexpr BinaryOperator Operators[] = {BinaryOperator::Add, BinaryOperator::Subtract, BinaryOperator::Multiply,
                                        BinaryOperator::Divide};

// Takes an explicit input list, for the tests about how names are matched; the other overload ends
// here too.
Outcome convert(const std::string& text, const std::vector<ExpressionConverter::Input>& inputs)
{
    return FormulaTest::outcomeOf<ExpressionConverter>(text, inputs);
}

// Cases written in this file rely on the default set, in which "a" and "b" are inputs.
Outcome convert(const std::string& text, InputSet set = InputSet::Tables)
{
    return convert(text, JsTest::converterInputs(set));
}

TEST(JsExpressionConverter, TheTablesFormulasConvertToTheirJavaScript)
{
    for (const JsTest::Formula& formula : JsTest::convertedFormulas()) {
        SCOPED_TRACE(formula.text);
        // The type is compared along with the code, so the right text with a wrong type fails as
        // well.
        EXPECT_EQ(convert(formula.text, formula.set), converted(formula.code, formula.type));
    }
}

TEST(JsExpressionConverter, RefusedFormulasWriteNothing)
{
    for (const char* text : JsTest::refusedFormulas()) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(convert(text).converted);
        const std::string formula = text;
        std::string::const_iterator first = formula.begin();
        std::ostringstream out;
        // An outcome does not show what was written on the way, so parse gets a stream of the
        // test's own, which must hold no partial JavaScript after a refusal.
        EXPECT_FALSE(ExpressionConverter::parse(first, formula.end(), out, JsTest::converterInputs(InputSet::Tables)));
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(JsExpressionConverter, ReadingStopsWhereTheTextStopsBeingAnExpression)
{
    struct Case {
        const char* text;
        int offset;
    };
    // The offset marks the end of what was read as an expression, past the blanks after it: "1 +"
    // gives 2, as the plus has no right operand. "abs(u)" gives 1 because the call is not accepted
    // and the input "a" still matches. A leading minus takes in the whole sum, so "-a + u * p"
    // falls back to 0, while "a + u * p" keeps "a + u " and gives 6. The bytes C2 A0 are a UTF-8
    // no-break space, which is not skipped as a blank.
    const Case cases[] = {
        {"", 0},           {"   ", 0},
        {"1 +", 2},        {"(a + b", 0},
        {"a.x", 1},        {"1 + )", 2},
        {"a + u * p", 6},  {"1e5x", 3},
        {"2 + 1e3x", 7},   {"info", 0},
        {"1ex", 2},        {"1.5.2", 3},
        {"2a", 1},         {"a b", 2},
        {"a * (b + a", 2}, {"abs(u)", 1},
        {"x(a) + b", 0},   {"a[0]", 1},
        {"a^2", 1},        {"a % b", 2},
        {"u + p", 2},      {"-r", 0},
        {"abs(a,)", 1},    {"a\xC2\xA0", 1},
        {"-a + u * p", 0}, {"b * -a + u * p", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert(c.text), stopped(c.offset));
    }
}

TEST(JsExpressionConverter, InputNamesAreMatchedByTheirBytes)
{
    using Input = ExpressionConverter::Input;
    // The longest name wins; a word is no number, a name that begins with digits is no name, and a
    // name holding a delimiter of the runtime's names is none either.
    const std::vector<Input> names = {{"a", Type::Float, "A"},     {"ab", Type::Vec2, "AB"},
                                      {"inf", Type::Float, "INF"}, {"", Type::Float, "EMPTY"},
                                      {"f(x)", Type::Float, "FX"}, {"abs", Type::Float, "ABS"},
                                      {"1e5x", Type::Float, "BIG"}};
    EXPECT_EQ(convert("ab", names), converted("AB", Type::Vec2));
    // A name may match the beginning of a word: "ab" is taken and reading stops at the "c".
    EXPECT_EQ(convert("abc", names), stopped(2));
    EXPECT_EQ(convert("inf", names), converted("INF"));
    // The text reads as the number 1e5 despite the input of that name, which leaves the "x" at
    // offset 3.
    EXPECT_EQ(convert("1e5x", names), stopped(3));
    EXPECT_EQ(convert("f(x) * 2", names), stopped(0));
    EXPECT_EQ(convert("abs", names), converted("ABS"));
    // One word serves as the function before a parenthesis and as the input inside it.
    EXPECT_EQ(convert("abs(abs)", names), converted("Math.abs(ABS)"));
    EXPECT_EQ(convert("A", names), stopped(0));
    // The first of two inputs of one name wins.
    const std::vector<Input> twice = {{"a", Type::Float, "first"}, {"a", Type::Vec3, "second"}};
    EXPECT_EQ(convert("a", twice), converted("first"));
    // A block input named like the time step hides it, as it comes first.
    const std::vector<Input> dt = {{"dt", Type::Vec2, "dt"}, {"dt", Type::Float, "dt"}};
    EXPECT_EQ(convert("dt", dt), converted("dt", Type::Vec2));
}

TEST(JsExpressionConverter, NumbersThatAreNotFiniteAreJavaScriptNames)
{
    // 1e39 is above the largest float, about 3.4e38, so it becomes infinity. A minus directly
    // before the digits belongs to the number, one followed by a blank is a negation in
    // parentheses. Before a longer sum the minus negates all of it, so "-1e39 + 1" becomes
    // -(Infinity + 1).
    const std::pair<const char*, const char*> cases[] = {
        {"1e39", "Infinity"},         {"-1e39", "-Infinity"},         {"- 1e39", "(-Infinity)"},
        {"- -1e39", "(- -Infinity)"}, {"a * 1e39", "(a * Infinity)"}, {"-1e39 + 1", "(-(Infinity + 1))"},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(convert(text), converted(code));
    }
}

// "round" takes halves up and gives 0, never -0, from -0.5 up to 0, as the runtime's floor(x + 0.5)
// does; "sign" gives 0 for NaN and for -0.
TEST(JsExpressionConverter, RoundAndSignAreTheRuntimes)
{
    // At a = -0.5 this gives floor(0) = 0, where Math.round would give -0.
    EXPECT_EQ(convert("round(a)"), converted("Math.floor((a + 0.5))"));
    // NaN and -0 both count as false in JavaScript, so "|| 0" turns them into 0 and leaves 1 and
    // -1 alone.
    EXPECT_EQ(convert("sign(a - b)"), converted("(Math.sign((a - b)) || 0)"));
    // The leading minus covers the sum: for a = 5 the result is -(1 + 1) = -2.
    EXPECT_EQ(convert("-sign(a) + 1"), converted("(-((Math.sign(a) || 0) + 1))"));
}

TEST(JsExpressionConverter, NumbersAreWrittenInTheClassicFormUnderAnyLocale)
{
    // Has to come before the stream below, which takes over the global locale when it is
    // constructed.
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(convert("2.5"), converted("2.5"));
    EXPECT_EQ(convert("a * 1234567.5 + 0.125"), converted("((a * 1234567.5) + 0.125)"));
    // Each constant with the digits its float needs to read back as itself.
    EXPECT_EQ(convert("0.1 + 3.14159265 + 1e-45"), converted("((0.1 + 3.1415927) + 1.4013e-45)"));
    // Also on a stream of the caller's that carries the comma locale.
    std::ostringstream out;
    ExpressionConverter::OperationConstant(2.5f).write(out);
    // An index of four digits would show a thousands separator.
    ExpressionConverter::OperationSwizzle(ExpressionConverter::makeConstant(1.0f), {1002}, Type::Float).write(out);
    EXPECT_EQ(out.str(), "2.51[1002]");
}

// Nesting is bounded by the shared front end; here as the JavaScript target meets it.
TEST(JsExpressionConverter, DeepNestingFailsLikeUnreadableText)
{
    const auto parens = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    // 256 levels are the most that are read, and redundant parentheses leave no trace in the code.
    EXPECT_EQ(convert(parens(256)), converted("a"));
    EXPECT_EQ(convert(parens(257)), stopped(0));
    EXPECT_TRUE(convert(std::string(256, '-') + "a").converted);
    EXPECT_EQ(convert(std::string(257, '-') + "a"), stopped(0));
    EXPECT_EQ(convert(std::string(10000, '(')), stopped(0));
    EXPECT_EQ(convert(parens(10000)), stopped(0));
}

TEST(JsExpressionConverter, NodesWriteTheirForms)
{
    using Converter = ExpressionConverter;
    const Converter::OperationPtr a = std::make_shared<Converter::OperationInput>(Converter::Input{"a", Type::Float, "A"});
    const Converter::OperationPtr v = std::make_shared<Converter::OperationInput>(Converter::Input{"v", Type::Vec3, "V"});
    const auto text = [](const Converter::Operation& node) {
        std::ostringstream out;
        node.write(out);
        return out.str();
    };
    EXPECT_EQ(text(Converter::OperationFunction("f", {}, Type::Float)), "f()");
    EXPECT_EQ(text(Converter::OperationFunction("f", {a, a}, Type::Float, true)), "(f(A, A))");
    EXPECT_EQ(text(Converter::OperationArray({}, Type::Vec2)), "[]");
    // A swizzle to Float writes an index for exactly one component; with two or none it writes a
    // marker name in place of code.
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {2, 0}, Type::Float)), "swizzle_export_error");
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {}, Type::Float)), "swizzle_export_error");
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {1}, Type::Float)), "V[1]");
    // The blank matters: "--0" would be read as a decrement, which JavaScript refuses on a number.
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-0.0f), Type::Float)), "(- -0)");
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(0.0f), Type::Float)), "(-0)");
    EXPECT_EQ(text(Converter::OperationBinary("-", {a, Converter::makeConstant(-1.0f)}, Type::Float)), "(A - -1)");
    // Whatever begins with a minus sign is kept apart from a negation's.
    const Converter::OperationPtr minusA =
        std::make_shared<Converter::OperationInput>(Converter::Input{"m", Type::Float, "-A"});
    const Converter::OperationPtr minusV =
        std::make_shared<Converter::OperationInput>(Converter::Input{"n", Type::Vec2, "-V"});
    const Converter::OperationPtr minusF = std::make_shared<Converter::OperationFunction>(
        "-f", std::vector<Converter::OperationPtr>{}, Type::Float);
    EXPECT_EQ(text(Converter::OperationUnary("-", minusA, Type::Float)), "(- -A)");
    // The swizzle's text begins with that of its operand, so the minus of "-V" has to be noticed
    // through it.
    EXPECT_EQ(text(Converter::OperationUnary(
                  "-", std::make_shared<Converter::OperationSwizzle>(minusV, std::vector<uint32_t>{1}, Type::Float),
                  Type::Float)),
              "(- -V[1])");
    EXPECT_EQ(text(Converter::OperationUnary("-", minusF, Type::Float)), "(- -f())");
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-INFINITY), Type::Float)), "(- -Infinity)");
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-NAN), Type::Float)), "(-NaN)");
    // With its own parentheses the operand begins with "(" and not with the minus, so no blank is
    // written.
    EXPECT_EQ(text(Converter::OperationUnary(
                  "-", std::make_shared<Converter::OperationFunction>("-f", std::vector<Converter::OperationPtr>{}, Type::Float, true),
                  Type::Float)),
              "(-(-f()))");
}

TEST(JsExpressionConverter, StepsRefuseWithoutARow)
{
    using Converter = ExpressionConverter;
    const Converter::OperationPtr f = Converter::makeConstant(1.0f);
    const Converter::OperationPtr q = std::make_shared<Converter::OperationInput>(Converter::Input{"q", Type::Quat, "q"});
    const Converter::OperationPtr u = std::make_shared<Converter::OperationInput>(Converter::Input{"u", Type::Vec2, "u"});
    const Converter::OperationPtr p = std::make_shared<Converter::OperationInput>(Converter::Input{"p", Type::Vec3, "p"});
    EXPECT_EQ(f->type, Type::Float);
    EXPECT_FALSE(Converter::makeNegation(q));
    // Quaternions on either side, and vectors of two lengths in both orders, so that a check of
    // one side alone would be noticed.
    const std::vector<std::pair<Converter::OperationPtr, Converter::OperationPtr>> pairs = {
        {q, q}, {f, q}, {q, f}, {u, p}, {p, u}};
    for (const auto& [left, right] : pairs) {
        for (const BinaryOperator op : Operators) {
            EXPECT_FALSE(Converter::makeBinary(op, left, right));
        }
    }
    Converter::FuncDesc call{"abs", {f}};
    EXPECT_TRUE(Converter::makeCall(call));
    call.name = "Abs";
    EXPECT_FALSE(Converter::makeCall(call));
    const Type floatType[] = {Type::Float};
    // Name, argument count and argument types must all agree; the three refusals below each break
    // one of them.
    EXPECT_TRUE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {f}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {f}}, "ab", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {u}}, "abs", floatType));
}

} // namespace
