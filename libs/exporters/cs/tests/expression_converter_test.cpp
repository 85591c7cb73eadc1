/*
 * Checks the C# code that formulas convert to and the place where reading stops when a text is not
 * an expression. An outcome is either converted code with its type or a stopping offset, so one
 * comparison covers both. The typed tests run once for each format version, first on whole
 * formulas, then on the nodes and steps a formula is built from. A plain test at the end feeds the
 * same texts to both versions and compares their outcomes.
 */
#include "exporters/cs/expression_converter.h"
#include "exporters/cs/testing/formula_table.h"
#include "exporters/expression/script_tables.h"
#include "exporters/expression/testing/formula_outcome.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using CsTest::InputSet;
using Plm::Expression::BinaryOperator;
using Type = Ps::ExpressionValueType;
using Inputs = std::vector<Plm::ExprInput>;

constexpr BinaryOperator Operators[] = {BinaryOperator::Add, BinaryOperator::Subtract, BinaryOperator::Multiply,
                                        BinaryOperator::Divide};

using FormulaTest::converted;
using FormulaTest::Outcome;
using FormulaTest::stopped;

// Every behaviour holds for both format versions.
template <class Converter>
class CsExpressionConverter : public ::testing::Test {
protected:
    // Static, so that lambdas without a capture can call it through TestFixture.
    static Outcome convert(const std::string& text, const Inputs& inputs)
    {
        return FormulaTest::outcomeOf<Converter>(text, inputs);
    }
    // Takes one of the shared input sets instead of a list; the letters are the default.
    static Outcome convert(const std::string& text, InputSet set = InputSet::Letters)
    {
        return convert(text, FormulaTest::converterInputs(set));
    }
};

using ConverterVersions = ::testing::Types<Plm::Cs::V1_0::ExpressionConverter, Plm::Cs::V1_1::ExpressionConverter>;
// Instantiates every typed test for both converters. The base class depends on the type parameter,
// so tests reach its members through this-> or TestFixture.
TYPED_TEST_SUITE(CsExpressionConverter, ConverterVersions);

TYPED_TEST(CsExpressionConverter, TheTablesFormulasConvertToTheirCSharp)
{
    for (const FormulaTest::Formula& formula : CsTest::convertedFormulas()) {
        SCOPED_TRACE(formula.text);
        EXPECT_EQ(this->convert(formula.text, formula.set), converted(formula.code, formula.type));
    }
}

TYPED_TEST(CsExpressionConverter, RefusedFormulasWriteNothing)
{
    // Each text is refused twice: by the whole conversion, and by parse, which gets a stream of
    // the caller's.
    const auto refuses = [](const char* text, InputSet set) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TestFixture::convert(text, set).converted);
        const std::string formula = text;
        std::string::const_iterator first = formula.begin();
        std::ostringstream out;
        EXPECT_FALSE(TypeParam::parse(first, formula.end(), out, FormulaTest::converterInputs(set)));
        // Nothing may reach the stream on failure, not even code for a part that could be read.
        EXPECT_TRUE(out.str().empty());
    };
    for (const char* text : FormulaTest::refusedFormulas()) {
        refuses(text, InputSet::Tables);
    }
    for (const char* text : CsTest::refusedLetterFormulas()) {
        refuses(text, InputSet::Letters);
    }
}

TYPED_TEST(CsExpressionConverter, ReadingStopsWhereTheTextStopsBeingAnExpression)
{
    // q is a quaternion here, which no operator takes.
    const Inputs inputs = {{"a", Type::Float, "a"}, {"b", Type::Float, "b"}, {"q", Type::Quat, "q"},
                           {"v", Type::Vec2, "v"}};
    struct Case {
        const char* text;
        // The byte offset of the first text that was not taken.
        int offset;
    };
    // What was read before the failing part is kept: "a + q" takes "a" and its blank and stops at
    // 2. A group or a minus is given up whole, so "(a + b" and "-a + q" stop at 0. In "abs(v)" the
    // call is refused for a vector, and the input "a" then takes one letter. The bytes C2 A0, a
    // no-break space in UTF-8, do not count as a blank.
    const Case cases[] = {
        {"", 0},         {"   ", 0},       {"a + q", 2},  {"a + b * q", 6}, {"1e5x", 3},   {"2ex", 2},
        {"2 + 1e3x", 7}, {"1 +", 2},       {"(a + b", 0}, {"a.x", 1},       {"info", 0},   {"abs(v)", 1},
        {"-q", 0},       {"a\xC2\xA0", 1}, {"2a", 1},     {"a b", 2},       {"-a + q", 0}, {"b * -a * q", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(this->convert(c.text, inputs), stopped(c.offset));
    }
}

TYPED_TEST(CsExpressionConverter, InputNamesAreMatchedByTheirBytes)
{
    // The longest name wins; a word is no number, a name that begins with digits is no name, and a
    // name holding a delimiter of the runtime's names is none either.
    const Inputs names = {{"a", Type::Float, "A"},     {"ab", Type::Vec2, "AB"},    {"nanScale", Type::Float, "N"},
                          {"", Type::Float, "EMPTY"},  {"f(x)", Type::Float, "FX"}, {"abs", Type::Float, "ABS"},
                          {"1e5x", Type::Float, "BIG"}};
    EXPECT_EQ(this->convert("ab", names), converted("AB", Type::Vec2));
    // "ab" is taken as the longest matching name, and the "c" is left over.
    EXPECT_EQ(this->convert("abc", names), stopped(2));
    EXPECT_EQ(this->convert("nanScale", names), converted("N"));
    // The number 1e5 is read first, so the input of this name is never reached.
    EXPECT_EQ(this->convert("1e5x", names), stopped(3));
    EXPECT_EQ(this->convert("f(x) * 2", names), stopped(0));
    // Followed by a parenthesis "abs" is the function, alone it is the input.
    EXPECT_EQ(this->convert("abs(abs)", names), converted("(float)Math.Abs(ABS)"));
    // Names are matched with their case, and "A" is only the code of input "a", not a name.
    EXPECT_EQ(this->convert("A", names), stopped(0));
    // The first of two inputs of one name wins: a block input named like the time step hides it.
    const Inputs dt = {{"dt", Type::Vec2, "dt"}, {"dt", Type::Float, "dt"}};
    EXPECT_EQ(this->convert("dt", dt), converted("dt", Type::Vec2));
}

TYPED_TEST(CsExpressionConverter, NumbersThatAreNotFiniteAreFloatConstants)
{
    // 1e39 is beyond the range of a float. A minus directly before the digits belongs to the
    // number and picks the negative constant; with a blank between them it is a negation around
    // the positive one.
    const std::pair<const char*, const char*> cases[] = {
        {"1e39", "float.PositiveInfinity"},           {"-1e39", "float.NegativeInfinity"},
        {"- 1e39", "(-float.PositiveInfinity)"},      {"- -1e39", "(-float.NegativeInfinity)"},
        {"a * 1e39", "(a * float.PositiveInfinity)"},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(this->convert(text), converted(code));
    }
}

// "round" takes halves up and "sign" gives 0 for NaN, as the runtime's do: neither Math.Round nor
// Math.Sign does.
TYPED_TEST(CsExpressionConverter, RoundAndSignAreTheRuntimes)
{
    // Adding a half and flooring takes 2.5 to 3 and -2.5 to -2, while Math.Round would give 2 for
    // 2.5.
    EXPECT_EQ(this->convert("round(a)"), converted("(float)Math.Floor((a + 0.5F))"));
    // NaN fails both comparisons and ends at 0F, where Math.Sign would throw. The argument is
    // passed as _s, so it is evaluated once though it is used twice. C# cannot call a bare lambda,
    // hence the cast to Func.
    EXPECT_EQ(this->convert("sign(a - b)"),
              converted("((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))((a - b))"));
}

TYPED_TEST(CsExpressionConverter, NumbersAreWrittenInTheClassicFormUnderAnyLocale)
{
    // Holds for the whole test. With a decimal comma 0.1 would come out as "0,1F", which is not a
    // C# number.
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(this->convert("1000000"), converted("1e+06F"));
    EXPECT_EQ(this->convert("0.00001"), converted("1e-05F"));
    EXPECT_EQ(this->convert("0.1"), converted("0.1F"));
    EXPECT_EQ(this->convert("a * 1234567.5 + 0.125"), converted("((a * 1234567.5F) + 0.125F)"));
    // The digits must be enough to give the same float again: pi needs eight here, and 1234567
    // keeps all seven.
    EXPECT_EQ(this->convert("3.14159265 - 1234567"), converted("(3.1415927F - 1234567F)"));
    EXPECT_EQ(this->convert("1e38"), converted("1e+38F"));
    EXPECT_EQ(this->convert("1e-45"), converted("1.4013e-45F"));
    // Also on a stream of the caller's that carries the comma locale.
    std::ostringstream out;
    // The node must write a point whatever locale the stream has, and leave no comma as in "2,5F".
    typename TypeParam::OperationConstant(2.5f).write(out);
    EXPECT_EQ(out.str(), "2.5F");
}

TYPED_TEST(CsExpressionConverter, DeepNestingFailsLikeUnreadableText)
{
    const auto parens = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    // 256 levels are the deepest that convert, and one more fails at offset 0. The parentheses
    // themselves leave no trace in the code. A chain of minus signs counts as nesting too.
    EXPECT_EQ(this->convert(parens(256)), converted("a"));
    EXPECT_EQ(this->convert(parens(257)), stopped(0));
    EXPECT_EQ(this->convert(std::string(257, '-') + "a"), stopped(0));
    // The call fails; the input "a" then reads the first letter of its name.
    EXPECT_EQ(this->convert("abs(" + parens(300) + ")"), stopped(1));
}

TYPED_TEST(CsExpressionConverter, NodesWriteTheirForms)
{
    using C = TypeParam;
    // Writes a single node, without reading any text, so the forms are checked apart from the
    // parser.
    const auto text = [](const typename C::Operation& node) {
        std::ostringstream out;
        node.write(out);
        return out.str();
    };
    // Name and code differ, so the expected texts show that the code is what gets written.
    const typename C::OperationPtr v = std::make_shared<typename C::OperationInput>(Plm::ExprInput{"v", Type::Vec3, "V"});
    const typename C::OperationPtr minusV =
        std::make_shared<typename C::OperationInput>(Plm::ExprInput{"m", Type::Vec3, "-V"});
    EXPECT_EQ(text(typename C::OperationFunction("f", {}, Type::Float)), "f()");
    // The last argument puts parentheses around the whole call.
    EXPECT_EQ(text(typename C::OperationFunction("f", {v, v}, Type::Float, true)), "(f(V, V))");
    EXPECT_EQ(text(typename C::OperationMember("z", v, Type::Float)), "V.z");
    // A method without arguments keeps its empty parentheses, unlike the member above.
    EXPECT_EQ(text(typename C::OperationMethod("zyx", v, {}, Type::Vec3)), "V.zyx()");
    EXPECT_EQ(text(typename C::OperationMethod("f", v, {v, v}, Type::Vec3)), "V.f(V, V)");
    // The blank keeps two minus signs from joining into C#'s decrement operator. Negative infinity
    // needs none, as its code begins with "float".
    EXPECT_EQ(text(typename C::OperationUnary("-", C::makeConstant(-0.0f), Type::Float)), "(- -0F)");
    EXPECT_EQ(text(typename C::OperationUnary("-", C::makeConstant(-INFINITY), Type::Float)),
              "(-float.NegativeInfinity)");
    // A component of a vector whose code begins with a minus sign begins with it too.
    EXPECT_EQ(text(typename C::OperationUnary(
                  "-", std::make_shared<typename C::OperationMember>("x", minusV, Type::Float), Type::Float)),
              "(- -V.x)");
}

TYPED_TEST(CsExpressionConverter, StepsRefuseWithoutARow)
{
    using C = TypeParam;
    const typename C::OperationPtr f = C::makeConstant(1.0f);
    const typename C::OperationPtr q = std::make_shared<typename C::OperationInput>(Plm::ExprInput{"q", Type::Quat, "q"});
    const typename C::OperationPtr v = std::make_shared<typename C::OperationInput>(Plm::ExprInput{"v", Type::Vec2, "v"});
    const typename C::OperationPtr p = std::make_shared<typename C::OperationInput>(Plm::ExprInput{"p", Type::Vec3, "p"});
    // A refused step returns a null pointer, so callers have to test the result before using it.
    EXPECT_FALSE(C::makeNegation(q));
    // A quaternion is refused on either side, and so are vectors of different sizes in both
    // orders.
    for (const auto& [left, right] : std::vector<std::pair<typename C::OperationPtr, typename C::OperationPtr>>{
             {q, q}, {f, q}, {q, f}, {v, p}, {p, v}}) {
        for (const BinaryOperator op : Operators) {
            EXPECT_FALSE(C::makeBinary(op, left, right));
        }
    }
    // A float divided by a vector has the vector's type, as the other operators give it.
    EXPECT_EQ(C::makeBinary(BinaryOperator::Divide, f, v)->type, Type::Vec2);
    EXPECT_EQ(C::makeBinary(BinaryOperator::Divide, f, p)->type, Type::Vec3);
    // Function names are matched with their case, so "Abs" finds no row.
    EXPECT_TRUE(C::makeCall({"abs", {f}}));
    EXPECT_FALSE(C::makeCall({"Abs", {f}}));
    const Type floatType[] = {Type::Float};
    using Call = typename C::FuncDesc;
    // A match needs the name, the number of arguments and their types: the second call has no
    // argument, the third a vector instead of a float.
    EXPECT_TRUE(Plm::Expression::matchesSignature(Call{"abs", {f}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Call{"abs", {}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Call{"abs", {v}}, "abs", floatType));
}

// The two versions agree on every text: the same code and type, or the same stopping place.
TEST(CsExpressionVersions, AgreeOnEveryText)
{
    // Each text keeps the input set it was written for, since the same text could read differently
    // with other inputs.
    std::vector<std::pair<std::string, InputSet>> texts;
    for (const FormulaTest::Formula& formula : CsTest::convertedFormulas()) {
        texts.emplace_back(formula.text, formula.set);
    }
    for (const char* text : FormulaTest::refusedFormulas()) {
        texts.emplace_back(text, InputSet::Tables);
    }
    for (const char* text : CsTest::refusedLetterFormulas()) {
        texts.emplace_back(text, InputSet::Letters);
    }
    // Adds texts that break off or fail part of the way, where the stopping offset is what has to
    // agree.
    for (const char* text : {"inf", "-nan", "- -2", "1e39x", "a + r", "x(zyx(", "((((a", "-a + b * c"}) {
        texts.emplace_back(text, InputSet::Letters);
    }
    for (const auto& [text, set] : texts) {
        const Inputs inputs = FormulaTest::converterInputs(set);
        // Neither outcome is compared with a fixed expectation here; the tests above do that for
        // each version.
        EXPECT_EQ(FormulaTest::outcomeOf<Plm::Cs::V1_0::ExpressionConverter>(text, inputs),
                  FormulaTest::outcomeOf<Plm::Cs::V1_1::ExpressionConverter>(text, inputs))
            << text;
    }
}

} // namespace
