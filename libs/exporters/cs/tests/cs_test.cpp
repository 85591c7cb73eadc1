// The C# exporters (formats 1.0 and 1.1), from the formulas up: formulas converted to C# in both
// versions, the converted formulas run under mono, the targets' block rules, and the export
// handlers of the generic and Unity flavours over a project on disk.
//
// Sections and their suites:
//   1. Formulas to C#                     CsExpressionConverter, CsExpressionVersions
//   2. Converted formulas run under mono  CsExpressionMono
//   3. The targets' block rules           CsCompilers
//   4. The export handlers                CsExportHandler

#include "exporters/cs/emitter_export_compiler.h"
#include "exporters/cs/export_handler.h"
#include "exporters/cs/expression_converter.h"
#include "exporters/cs/system_export_compiler.h"
#include "exporters/cs/testing/formula_table.h"
#include "exporters/cs/testing/mono_harness.h"

#include "exporters/expression/script_tables.h"
#include "exporters/expression/testing/formula_outcome.h"
#include "exporters/expression/testing/script_block_checks.h"
#include "exporters/registry/standard_exporters.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_system/testing/expression_test_support.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Formulas to C# ----
// The converters of both versions: the tables' formulas and their C#, refused formulas, where
// reading stops, input names matched by their bytes, numbers that are not finite or written under
// another locale, deep nesting, the forms the nodes write, and the two versions agreeing on every
// text.

namespace ExpressionConverterTests {

using CsTest::InputSet;
using Plm::Expression::BinaryOperator;
using Type = Ps::ExpressionValueType;
using Inputs = std::vector<Plm::ExprInput>;

// The operators that makeBinary is asked for in turn, so that a refused pair of operand types is
// shown to be refused by each of them.
constexpr BinaryOperator Operators[] = {BinaryOperator::Add, BinaryOperator::Subtract, BinaryOperator::Multiply,
                                        BinaryOperator::Divide};

using FormulaTest::converted;
using FormulaTest::Outcome;
using FormulaTest::stopped;

// Every behaviour holds for both format versions.
template <class Converter>
class CsExpressionConverter : public ::testing::Test {
protected:
    // Static, so that lambdas in the tests can reach it through TestFixture without an object. The
    // outcome holds either the code and its type or the offset where reading stopped, which lets a
    // test compare success and failure with one EXPECT_EQ. The overload below takes a named input
    // set, with Letters as the default.
    static Outcome convert(const std::string& text, const Inputs& inputs)
    {
        return FormulaTest::outcomeOf<Converter>(text, inputs);
    }
    static Outcome convert(const std::string& text, InputSet set = InputSet::Letters)
    {
        return convert(text, FormulaTest::converterInputs(set));
    }
};

using ConverterVersions = ::testing::Types<Plm::Cs::V1_0::ExpressionConverter, Plm::Cs::V1_1::ExpressionConverter>;
// Each TYPED_TEST below is compiled and run once per converter. The fixture is then a dependent
// base class, which is why the tests have to write this->convert or TestFixture::convert.
TYPED_TEST_SUITE(CsExpressionConverter, ConverterVersions);

// Compares the exact C# text, parentheses included, together with the result type. A change in how
// a node writes itself therefore shows up here even when the new code means the same; whether the
// code also computes the right value is checked under mono.
TYPED_TEST(CsExpressionConverter, TheTablesFormulasConvertToTheirCSharp)
{
    for (const FormulaTest::Formula& formula : CsTest::convertedFormulas()) {
        SCOPED_TRACE(formula.text);
        EXPECT_EQ(this->convert(formula.text, formula.set), converted(formula.code, formula.type));
    }
}

TYPED_TEST(CsExpressionConverter, RefusedFormulasWriteNothing)
{
    // Refusal is asked twice: convert must report a failure, and parse must return false and leave
    // the caller's stream empty. A parser that wrote while it was still reading would fail the
    // second check, having put the first half of a bad formula into the stream. The text is copied
    // to a named string because the iterators point into it.
    const auto refuses = [](const char* text, InputSet set) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TestFixture::convert(text, set).converted);
        const std::string formula = text;
        std::string::const_iterator first = formula.begin();
        std::ostringstream out;
        EXPECT_FALSE(TypeParam::parse(first, formula.end(), out, FormulaTest::converterInputs(set)));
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
    // The offset counts bytes from zero. In "a + q" the operator has no form for a quaternion, so
    // only "a" is kept and reading stops at the plus sign, at 2. In "a + b * q" the sum "a + b"
    // survives and the stop is at the star, at 6. An unclosed parenthesis gives everything back,
    // hence 0 for "(a + b".
    struct Case {
        const char* text;
        int offset;
    };
    const Case cases[] = {
        {"", 0},         {"   ", 0},       {"a + q", 2},  {"a + b * q", 6}, {"1e5x", 3},   {"2ex", 2},
        {"2 + 1e3x", 7}, {"1 +", 2},       {"(a + b", 0}, {"a.x", 1},       {"info", 0},   {"abs(v)", 1},
        {"-q", 0},       {"a\xC2\xA0", 1}, {"2a", 1},     {"a b", 2},       {"-a + q", 0}, {"b * -a * q", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Some stops need a second look. "abs(v)" gives 1, because the call does not take a vec2
        // and the input "a" then matches the first letter. "2ex" gives 2, since the e is consumed
        // with the number. The two bytes after "a" in the escaped text are a UTF-8 no-break space,
        // which does not count as a blank.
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
    // "ab" is taken as the longest name that fits and the "c" is left, so reading stops at 2
    // instead of failing at 0.
    EXPECT_EQ(this->convert("abc", names), stopped(2));
    EXPECT_EQ(this->convert("nanScale", names), converted("N"));
    EXPECT_EQ(this->convert("1e5x", names), stopped(3));
    EXPECT_EQ(this->convert("f(x) * 2", names), stopped(0));
    // The same word plays both parts: before the parenthesis it is the function, inside it the
    // input, whose code is ABS. An input named like a function must not hide the function.
    EXPECT_EQ(this->convert("abs(abs)", names), converted("(float)Math.Abs(ABS)"));
    // "A" is the code written for the input "a", not a name. Matching is case-sensitive and looks
    // at names alone.
    EXPECT_EQ(this->convert("A", names), stopped(0));
    // The first of two inputs of one name wins: a block input named like the time step hides it.
    const Inputs dt = {{"dt", Type::Vec2, "dt"}, {"dt", Type::Float, "dt"}};
    EXPECT_EQ(this->convert("dt", dt), converted("dt", Type::Vec2));
}

TYPED_TEST(CsExpressionConverter, NumbersThatAreNotFiniteAreFloatConstants)
{
    // 1e39 is above the largest float, about 3.4e38, so it becomes an infinity, which C# can only
    // write by name. A minus sign directly before the digits belongs to the number and yields
    // NegativeInfinity; with a blank between them it is a negation around the positive constant.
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
    // Adding a half and taking the floor sends 2.5 to 3 and -2.5 to -2. Math.Round would send 2.5
    // to 2, since it rounds halves to the even neighbour.
    EXPECT_EQ(this->convert("round(a)"), converted("(float)Math.Floor((a + 0.5F))"));
    // The inline function gets the argument as _s, so the operand is written and evaluated once
    // although it is compared twice. NaN fails both comparisons and falls through to 0F, where
    // Math.Sign would throw.
    EXPECT_EQ(this->convert("sign(a - b)"),
              converted("((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))((a - b))"));
}

TYPED_TEST(CsExpressionConverter, NumbersAreWrittenInTheClassicFormUnderAnyLocale)
{
    // Must stay alive for the whole test, since the conversions below have to run while the comma
    // locale is in force. With a decimal comma, 0.1 would come out as "0,1F", which C# does not
    // read as one number.
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(this->convert("1000000"), converted("1e+06F"));
    EXPECT_EQ(this->convert("0.00001"), converted("1e-05F"));
    EXPECT_EQ(this->convert("0.1"), converted("0.1F"));
    EXPECT_EQ(this->convert("a * 1234567.5 + 0.125"), converted("((a * 1234567.5F) + 0.125F)"));
    // The digits are those of the nearest float, not of the formula's text: 3.14159265 is written
    // 3.1415927. In the same way 1e-45, further down, turns into the smallest positive float,
    // 1.4013e-45.
    EXPECT_EQ(this->convert("3.14159265 - 1234567"), converted("(3.1415927F - 1234567F)"));
    EXPECT_EQ(this->convert("1e38"), converted("1e+38F"));
    EXPECT_EQ(this->convert("1e-45"), converted("1.4013e-45F"));
    // Also on a stream of the caller's that carries the comma locale.
    std::ostringstream out;
    typename TypeParam::OperationConstant(2.5f).write(out);
    EXPECT_EQ(out.str(), "2.5F");
}

TYPED_TEST(CsExpressionConverter, DeepNestingFailsLikeUnreadableText)
{
    // parens(2) gives "((a))". The parentheses leave no trace in the C# text, so at a depth of 256
    // the result is plain "a".
    const auto parens = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    EXPECT_EQ(this->convert(parens(256)), converted("a"));
    // One level more than 256 is refused, and the stop is at 0 as for text that cannot be read at
    // all. Minus signs count as levels too, so a chain of 257 of them fails in the same way. The
    // limit must hold for every kind of nesting, or long input could exhaust the stack.
    EXPECT_EQ(this->convert(parens(257)), stopped(0));
    EXPECT_EQ(this->convert(std::string(257, '-') + "a"), stopped(0));
    // The call fails; the input "a" then reads the first letter of its name.
    EXPECT_EQ(this->convert("abs(" + parens(300) + ")"), stopped(1));
}

TYPED_TEST(CsExpressionConverter, NodesWriteTheirForms)
{
    using C = TypeParam;
    // Renders one node by itself, without the parser, so the nodes can be given children that a
    // formula would seldom produce.
    const auto text = [](const typename C::Operation& node) {
        std::ostringstream out;
        node.write(out);
        return out.str();
    };
    // An ExprInput carries the name, the type and the code to write. The lower-case name and the
    // upper-case code show that nodes write the code and never the name.
    const typename C::OperationPtr v = std::make_shared<typename C::OperationInput>(
        Plm::ExprInput{"v", Type::Vec3, "V"});
    // An input whose code already begins with a minus sign, for the last check of this test.
    const typename C::OperationPtr minusV =
        std::make_shared<typename C::OperationInput>(Plm::ExprInput{"m", Type::Vec3, "-V"});
    EXPECT_EQ(text(typename C::OperationFunction("f", {}, Type::Float)), "f()");
    // The last argument asks for parentheses around the whole call; without it, as in the line
    // above, the call stands bare.
    EXPECT_EQ(text(typename C::OperationFunction("f", {v, v}, Type::Float, true)), "(f(V, V))");
    EXPECT_EQ(text(typename C::OperationMember("z", v, Type::Float)), "V.z");
    EXPECT_EQ(text(typename C::OperationMethod("zyx", v, {}, Type::Vec3)), "V.zyx()");
    EXPECT_EQ(text(typename C::OperationMethod("f", v, {v, v}, Type::Vec3)), "V.f(V, V)");
    // The blank between the signs is needed: C# reads "--" as its decrement operator, which cannot
    // be applied to a literal. It is written only where the operand's code begins with a minus
    // sign, so the infinity below, which begins with "float.", gets none. The constant -0.0f has
    // to keep its sign here although it equals zero.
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
    const typename C::OperationPtr q = std::make_shared<typename C::OperationInput>(
        Plm::ExprInput{"q", Type::Quat, "q"});
    const typename C::OperationPtr v = std::make_shared<typename C::OperationInput>(
        Plm::ExprInput{"v", Type::Vec2, "v"});
    const typename C::OperationPtr p = std::make_shared<typename C::OperationInput>(
        Plm::ExprInput{"p", Type::Vec3, "p"});
    // Steps that have no form for their operands return an empty pointer instead of throwing. The
    // parser relies on that to stop at the operator. The pairs cover a quaternion on either side
    // and two vectors of different size, each with all four operators.
    EXPECT_FALSE(C::makeNegation(q));
    for (const auto& [left, right] : std::vector<std::pair<typename C::OperationPtr, typename C::OperationPtr>>{
             {q, q}, {f, q}, {q, f}, {v, p}, {p, v}}) {
        for (const BinaryOperator op : Operators) {
            EXPECT_FALSE(C::makeBinary(op, left, right));
        }
    }
    // A float divided by a vector has the vector's type, as the other operators give it.
    EXPECT_EQ(C::makeBinary(BinaryOperator::Divide, f, v)->type, Type::Vec2);
    EXPECT_EQ(C::makeBinary(BinaryOperator::Divide, f, p)->type, Type::Vec3);
    EXPECT_TRUE(C::makeCall({"abs", {f}}));
    // Function names are matched with their case, so "Abs" is unknown even though the C# it would
    // write calls Math.Abs.
    EXPECT_FALSE(C::makeCall({"Abs", {f}}));
    // The signature for the three checks below. Name, number of arguments and each argument's type
    // must all agree: an empty argument list and a vec2 in place of the float are both turned
    // down.
    const Type floatType[] = {Type::Float};
    using Call = typename C::FuncDesc;
    EXPECT_TRUE(Plm::Expression::matchesSignature(Call{"abs", {f}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Call{"abs", {}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Call{"abs", {v}}, "abs", floatType));
}

// The two versions agree on every text: the same code and type, or the same stopping place.
TEST(CsExpressionVersions, AgreeOnEveryText)
{
    // Each text is paired with the input set it was written for, because the same text can convert
    // over one set and be refused over another.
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
    // Texts that end early or sit at an edge: words for numbers that are not finite, signs in a
    // row, an overflowing number with a letter after it, and parentheses left open. They probe the
    // stopping place, where two parsers are most likely to drift apart.
    for (const char* text : {"inf", "-nan", "- -2", "1e39x", "a + r", "x(zyx(", "((((a", "-a + b * c"}) {
        texts.emplace_back(text, InputSet::Letters);
    }
    for (const auto& [text, set] : texts) {
        const Inputs inputs = FormulaTest::converterInputs(set);
        // Neither side is compared with a fixed answer here. A change made to one version's
        // converter alone fails this test, even if that version's own expectations were updated
        // along with it.
        EXPECT_EQ(FormulaTest::outcomeOf<Plm::Cs::V1_0::ExpressionConverter>(text, inputs),
                  FormulaTest::outcomeOf<Plm::Cs::V1_1::ExpressionConverter>(text, inputs))
            << text;
    }
}

} // namespace ExpressionConverterTests

// ---- Converted formulas run under mono ----
// Every converted formula of the tables compiles with mcs against a stub of the runtime's types
// and "_math" helpers, runs under mono and gives the value that the CPU runtime computes for the
// same formula and inputs, with the C# type the converter claims.

namespace ExpressionMonoTests {

using CsTest::InputSet;
using Type = Ps::ExpressionValueType;

// Works in two passes. The first converts every formula and runs all the codes in a single mono
// program; the second compiles each formula for the CPU runtime and compares. Since the program is
// shared, one expression that mcs rejects leaves all the values empty. The function returns void
// because the ASSERT macros need that.
template <class Converter>
void expectRuntimeValues()
{
    const std::span<const FormulaTest::Formula> formulas = CsTest::convertedFormulas();
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const FormulaTest::Formula& formula : formulas) {
        const std::optional<typename Converter::Result> result =
            Converter::convert(formula.text, FormulaTest::converterInputs(formula.set));
        // Stops at the first formula that does not convert. Skipping it would shift the later
        // entries, and codes[i], values[i] and formulas[i] have to describe the same formula.
        ASSERT_TRUE(result) << formula.text;
        codes.emplace_back(result->code, formula.set);
    }
    const std::vector<CsTest::PrintedValue> values = CsTest::runExpressions(codes);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const FormulaTest::Formula& formula = formulas[i];
        SCOPED_TRACE(std::string(formula.text) + " as " + codes[i].first);
        // A formula may carry a separate text for the CPU runtime; a null pointer means that both
        // sides read the same one.
        const std::string runtimeText = formula.runtimeText ? formula.runtimeText : formula.text;
        const std::vector<Ps::ExpressionInput> inputs = FormulaTest::runtimeInputs(formula.set);
        const Ps::CompiledExpression compiled(runtimeText, inputs.data(), static_cast<uint32_t>(inputs.size()));
        if (!compiled.isValid()) {
            ADD_FAILURE() << "the runtime refuses " << runtimeText;
            continue;
        }
        EXPECT_EQ(*compiled.outputType(), formula.type);
        // These come from the same list that the harness turns into the arguments of the C#
        // methods, so both sides compute with equal inputs in equal order.
        std::vector<std::vector<float>> inputValues;
        for (const FormulaTest::InputValue& input : FormulaTest::inputValues(formula.set)) {
            inputValues.push_back(input.value);
        }
        const std::vector<float> expected = ExprTest::evaluate(compiled, inputValues);
        const CsTest::PrintedValue& actual = values[i];
        ASSERT_TRUE(actual.error.empty()) << actual.error;
        EXPECT_EQ(actual.kind, CsTest::printedKind(formula.type));
        // Must stop on a mismatch, since the loop below indexes the printed components by the
        // expected count. An expression that printed nothing has none at all and ends here.
        ASSERT_EQ(actual.components.size(), expected.size());
        for (size_t c = 0; c < expected.size(); ++c) {
            // The tolerance is relative above 1 and absolute below it: for an expected 200 it is
            // 0.002, for 0.5 it stays at 0.00001. A purely relative bound would shrink to nothing
            // around zero.
            EXPECT_NEAR(actual.components[c], expected[c], 1e-5 * std::max(1.0, std::fabs(double(expected[c]))))
                << "component " << c;
        }
    }
}

TEST(CsExpressionMono, ConvertedFormulasComputeTheRuntimesValuesV1_0)
{
    expectRuntimeValues<Plm::Cs::V1_0::ExpressionConverter>();
}

TEST(CsExpressionMono, ConvertedFormulasComputeTheRuntimesValuesV1_1)
{
    expectRuntimeValues<Plm::Cs::V1_1::ExpressionConverter>();
}

// Signs and constants that are not finite are C# that compiles and means what the formula says.
TEST(CsExpressionMono, SignsAndNumbersThatAreNotFiniteRunAsSuch)
{
    struct Case {
        const char* text;
        std::vector<double> value;
    };
    // The input a is 1.75 in this set, so "- -0.5 * a" must give 0.875, and dividing it by vec2(0,
    // 1) gives infinity and 1.75. The expected numbers are exact in float, which allows the
    // comparison below to use plain equality. "--2" is a double negation in a formula, although
    // the same characters would be a decrement in C#.
    const Case cases[] = {
        {"1e39", {INFINITY}},       {"-1e39", {-INFINITY}},
        {"- -1e39", {INFINITY}},    {"- 1e39", {-INFINITY}},
        {"a * -1e39", {-INFINITY}}, {"- -2", {2}},
        {"- - -2", {-2}},           {"--2", {2}},
        {"- -0.5 * a", {0.875}},    {"a / vec2(0, 1)", {INFINITY, 1.75}},
        {"sign(0 / 0)", {0}},       {"sign(-0)", {0}},
        {"round(-2.5)", {-2}},      {"round(2.5)", {3}},
    };
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const Case& c : cases) {
        const auto result =
            Plm::Cs::V1_1::ExpressionConverter::convert(c.text, FormulaTest::converterInputs(InputSet::Letters));
        ASSERT_TRUE(result) << c.text;
        codes.emplace_back(result->code, InputSet::Letters);
    }
    // NaN differs from itself, so it cannot stand in the table, where values are compared for
    // equality. It is appended as the last code and tested by itself.
    codes.emplace_back(Plm::Cs::V1_1::ExpressionConverter::convert("0 / 0", {})->code, InputSet::Letters);
    const std::vector<CsTest::PrintedValue> values = CsTest::runExpressions(codes);
    // Runs over the table and not over the codes, which hold one entry more: the NaN.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(values[i].components, cases[i].value) << cases[i].text << " as " << codes[i].first << " "
                                                        << values[i].error;
    }
    // front() on an empty vector is undefined, so the test has to end here if the program printed
    // no value.
    ASSERT_EQ(values.back().components.size(), 1u);
    EXPECT_TRUE(std::isnan(values.back().components.front()));
}

} // namespace ExpressionMonoTests

// ---- The targets' block rules ----
// The system and emitter compilers of both versions: the kinds they accept, strip constructors and
// the generators version 1.0 refuses, areas, attached emitters, expressions that must convert to
// their output type, the fixed order of chains, and compiles without a generator or positioner.

namespace CompilersTests {

using namespace Plm;

using PlmTest::add;
using PlmTest::TestConstruct;
using PlmTest::TestFunc;
using PlmTest::TestParam;
using PlmTest::TestTerminator;
using Uuid = boost::uuids::uuid;

constexpr auto F = EnumConnectorType::Float;

constexpr Cs::FormatVersion V1_0 = Cs::FormatVersion::V1_0;

// The generator kinds that version 1.0 refuses, with their codes and messages.
struct RefusedGenerator {
    // The registry name is used only to label failures. The create pointer makes a fresh block
    // each time, and the code and message are what the error record must carry.
    const char* kind;
    std::unique_ptr<Block> (*create)();
    int32_t code;
    const char* message;
};
template <class Kind>
std::unique_ptr<Block> make()
{
    // Converts the pointer to the concrete kind into a pointer to Block. The create functions
    // differ in their return type, so their addresses would not fit one function pointer type; the
    // addresses of these wrappers do.
    return Kind::create();
}
// The codes run from 0 to 3 in this order. The messages are compared word for word, and they say
// v1.2 for the format that the code calls V1_0.
const RefusedGenerator RefusedGenerators[] = {
    {"gen_approx_rate", make<BlockGenApproxRate>, 0,
     "C# v1.2: 'Approx Rate' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_approx_distance", make<BlockGenApproxDistance>, 1,
     "C# v1.2: 'Approx Distance' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_even_periodic", make<BlockGenEvenPeriodic>, 2,
     "C# v1.2: 'Even Periodic' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_approx_manual", make<BlockGenApproxManual>, 3,
     "C# v1.2: 'Approx Manual' generator is not supported. Use C# v1.3 or change generator type."},
};

// Two ways to ask the rules: "checker" is a compiler that is never compiled and only answers
// checkExport calls, while compile() yields one that has gone through a whole emitter. The emitter
// compiler's version is taken from the system compiler, so the two cannot be mixed.
template <class SystemCompiler>
struct CsCompilers : ::testing::Test {
    using EmitterCompiler = Cs::BasicEmitterExportCompiler<SystemCompiler::Version>;

    // With true, addEmitter gives an emitter that has neither generator nor positioner; with false
    // it comes complete and compiles as it is. The tests below rely on this difference.
    CsCompilers()
        : emitter(builder.addEmitter(true))
        , system(std::make_shared<SystemCompiler>(builder.effect()))
        , checker(std::make_shared<EmitterCompiler>(*system, emitter))
    {
    }

    // A compiled emitter compiler of the version, as the effect's compile makes it.
    std::shared_ptr<EmitterCompiler> compile(Emitter& target)
    {
        // createEmitterCompiler returns the base type and makes a new compiler, already compiled,
        // on each call. The cast confirms that it is the one of this version.
        auto compiler = std::dynamic_pointer_cast<EmitterCompiler>(system->createEmitterCompiler(target));
        EXPECT_TRUE(compiler);
        return compiler;
    }

    // The order of the members matters, as they are initialised in the order of declaration: the
    // emitter lives in the builder's effect, the system compiler is made from that effect, and the
    // checker needs both.
    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<SystemCompiler> system;
    std::shared_ptr<EmitterCompiler> checker;
};

// Gives the tests a Version constant to read from their type parameter, and inherits the
// constructors so that it can be created just like the real compiler.
template <Cs::FormatVersion V>
struct VersionedSystemCompiler : Cs::BasicSystemExportCompiler<V> {
    static constexpr Cs::FormatVersion Version = V;
    using Cs::BasicSystemExportCompiler<V>::BasicSystemExportCompiler;
};

using Versions = ::testing::Types<VersionedSystemCompiler<Cs::FormatVersion::V1_0>,
                                  VersionedSystemCompiler<Cs::FormatVersion::V1_1>>;
TYPED_TEST_SUITE(CsCompilers, Versions);

// A block of the kind as loading makes one (no identity of its own yet).
std::unique_ptr<Block> createKind(const char* name)
{
    return BlockRegistry::instance().create(utils::HashedString(name));
}

struct ExpressionSpec {
    const char* text;
    std::vector<std::pair<const char*, EnumConnectorType>> inputs;
};

std::unique_ptr<BlockFuncExpression> expression(const ExpressionSpec& plan)
{
    return PlmTest::expressionBlock(plan.text, plan.inputs);
}

// Every kind but those the target decides on is accepted as it is.
TYPED_TEST(CsCompilers, EveryOtherKindIsAccepted)
{
    // The kinds whose answers the target decides on.
    const std::set<std::string> decided = {
        "construct_strip",   "func_area",         "param_emitter",       "func_expression",
        "gen_approx_manual", "gen_even_periodic", "gen_approx_distance", "gen_approx_rate",
    };
    // The names come from a shared list, so a kind added there is tested without a change here: it
    // must be accepted, or be listed above and get a test of its own.
    for (const char* name : PlmTest::exportKindNames()) {
        if (decided.count(name)) {
            continue;
        }
        const std::unique_ptr<Block> block = createKind(name);
        ASSERT_TRUE(block) << name;
        EXPECT_TRUE(block->checkExport(*this->checker)) << name;
    }
    EXPECT_TRUE(this->checker->checkEmitter(this->emitter));
    EXPECT_FALSE(this->checker->hasErrors());
}

TYPED_TEST(CsCompilers, StripConstructorsAreRefusedWithoutARecord)
{
    // The same kind is made through its class and through the registry, and both are refused.
    // Since no error is recorded, the return value of checkExport is the only sign of the refusal.
    EXPECT_FALSE(BlockConstructStrip::create()->checkExport(*this->checker));
    EXPECT_FALSE(createKind("construct_strip")->checkExport(*this->checker));
    EXPECT_FALSE(this->checker->hasErrors());
}

TYPED_TEST(CsCompilers, AreasAreAcceptedWhilePainted)
{
    ScriptTest::expectAreasAcceptedWhilePainted(this->emitter, *this->checker);
}

TYPED_TEST(CsCompilers, AttachedEmittersMustBeEnabledEmittersOfTheEffect)
{
    ScriptTest::expectAttachedEmittersOfTheEffect(this->builder, this->emitter, *this->checker);
}

TYPED_TEST(CsCompilers, ExpressionsMustCompileAndConvertToTheirOutputType)
{
    ScriptTest::expectExpressionsConvertedToTheirOutputType(*this->checker, "C#");
    EXPECT_FALSE(this->checker->hasErrors());
}

// Version 1.0 refuses four generator kinds with a record every time it is asked, the block
// listed once; version 1.1 takes them.
TYPED_TEST(CsCompilers, ApproximateAndEvenPeriodicGeneratorsAreAVersionMatter)
{
    const bool refused = TypeParam::Version == V1_0;
    // Counts each question, not each block. Four kinds asked twice make eight records in version
    // 1.0, but only four invalid blocks.
    size_t asked = 0;
    for (const RefusedGenerator& generator : RefusedGenerators) {
        SCOPED_TRACE(generator.kind);
        Block& block = add(this->emitter, generator.create());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(block.checkExport(*this->checker), !refused);
            ++asked;
        }
        if (!refused) {
            continue;
        }
        // The newest record belongs to the second question, which shows that asking again adds a
        // record instead of finding the old one.
        const ExportError& error = this->checker->errors().back();
        EXPECT_EQ(error.kind, ExportErrorKind::TargetOwn);
        EXPECT_EQ(error.code, generator.code);
        EXPECT_EQ(error.target, "C#");
        EXPECT_EQ(error.message, generator.message);
        EXPECT_EQ(error.emitterId, this->emitter.id());
        EXPECT_EQ(error.blockId, block.id());
        EXPECT_EQ(this->checker->invalidBlocks().back(), &block);
    }
    EXPECT_EQ(this->checker->errors().size(), refused ? asked : 0u);
    EXPECT_EQ(this->checker->invalidBlocks().size(), refused ? std::size(RefusedGenerators) : 0u);
}

// The compile asks each generator for its check, so version 1.0's refusals are reachable.
TYPED_TEST(CsCompilers, CompilingAnApproximateGeneratorFollowsTheVersion)
{
    // The emitter starts out empty and gets just this generator and a positioner, so that the
    // generator is the one thing version 1.0 can object to.
    Emitter& target = this->builder.addEmitter(true, "approx");
    BlockGenApproxRate& generator = add(target, BlockGenApproxRate::create());
    add(target, PlmTest::EffectBuilder::fixedPositioner());
    const auto compiler = this->compile(target);
    if (TypeParam::Version == V1_0) {
        EXPECT_TRUE(compiler->hasErrors());
        EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&generator});
        ASSERT_EQ(compiler->errors().size(), 1u);
        EXPECT_EQ(compiler->errors().front().code, 0);
        EXPECT_EQ(compiler->errors().front().blockId, generator.id());
        // The refused block is kept out of the chain as well as reported, so no code would be
        // generated for it.
        EXPECT_FALSE(compiler->generatorChain()->hasOperation(generator, 0));
    } else {
        EXPECT_FALSE(compiler->hasErrors());
        EXPECT_TRUE(compiler->errors().empty());
        EXPECT_TRUE(compiler->generatorChain()->hasOperation(generator, 0));
    }
}

TYPED_TEST(CsCompilers, ChainsFollowTheFixedOrder)
{
    Emitter& target = this->builder.addEmitter(false, "chains");
    // The emitter was made complete and already has a positioner, so this one is the second and
    // must be ignored.
    BlockPositioner& extra = add(target, PlmTest::EffectBuilder::fixedPositioner());
    BlockGlobTime& time = add(target, BlockGlobTime::create());
    TestFunc& f = add<TestFunc>(target);
    TestParam& param = add<TestParam>(target);
    TestTerminator& terminator = add<TestTerminator>(target);
    TestConstruct& construct = add<TestConstruct>(target, 0, "t", true, true);
    // The time feeds f, and f feeds the parameter, the terminator and the constructor. Each chain
    // that holds one of the three must therefore bring in the time and f ahead of it.
    target.connectBlocks(time, 0, f, 0);
    target.connectBlocks(f, TestFunc::OutputKey, param, 0);
    target.connectBlocks(f, TestFunc::OutputKey, terminator, 0);
    target.connectBlocks(f, TestFunc::OutputKey, construct, 0);

    const auto compiler = this->compile(target);
    EXPECT_FALSE(compiler->hasErrors());
    const Block& generator = target.generatorBlocks().get(0);
    const Block& positioner = target.positionerBlocks().get(0);
    // Globals and generators, then init, init burst and update with terminators and
    // constructors; the function and the time, reached from every chain, stand at their first place.
    const std::vector<ExportOperation> expected{{&time, 0},       {&generator, 0},  {&f, 0},       {&param, 0},
                                                {&positioner, 0}, {&terminator, 0}, {&construct, 0}};
    // The overall list is the chains laid end to end with repeats dropped. The generator chain
    // gives time and generator, init adds f, param and positioner, and update adds only terminator
    // and construct. The comparison is of sequences, so a different order fails as much as a
    // missing block.
    EXPECT_EQ(compiler->operations(), expected);
    EXPECT_EQ(compiler->generatorChain()->operations(), (std::vector<ExportOperation>{{&time, 0}, {&generator, 0}}));
    const std::vector<ExportOperation> init{{&time, 0}, {&f, 0}, {&param, 0}, {&positioner, 0}};
    EXPECT_EQ(compiler->initChain()->operations(), init);
    // The burst chain has to equal the init chain: particles born in a burst need the same initial
    // values as the others.
    EXPECT_EQ(compiler->initBurstChain()->operations(), init);
    const std::vector<ExportOperation> update{{&time, 0},       {&f, 0},          {&param, 0},
                                              {&positioner, 0}, {&terminator, 0}, {&construct, 0}};
    EXPECT_EQ(compiler->updateChain()->operations(), update);
    EXPECT_FALSE(compiler->initChain()->hasOperation(extra, 0)); // only the first positioner

    // A new compile starts over.
    EXPECT_TRUE(compiler->compile());
    // Equal to the first result, so compile must clear its lists before filling them. Appending
    // would double every entry.
    EXPECT_EQ(compiler->operations(), expected);
}

TYPED_TEST(CsCompilers, WithoutGeneratorOrPositionerTheCompileFailsWithoutARecord)
{
    Emitter& noPositioner = this->builder.addEmitter(true, "no positioner");
    BlockGenPeriodic& generator = add(noPositioner, BlockGenPeriodic::create());
    auto compiler = this->compile(noPositioner);
    // The compiler was already compiled once inside compile(); asking again has to fail in the
    // same way.
    EXPECT_FALSE(compiler->compile());
    EXPECT_TRUE(compiler->isFailed());
    EXPECT_TRUE(compiler->hasErrors());
    // hasErrors() is true while errors() is empty. Code that looks only at the records would take
    // this emitter for a good one, so failure must be read from isFailed() or hasErrors().
    EXPECT_TRUE(compiler->errors().empty());
    EXPECT_TRUE(compiler->invalidBlocks().empty());
    EXPECT_TRUE(compiler->generatorChain()->hasOperation(generator, 0)); // the chains are still built

    Emitter& noGenerator = this->builder.addEmitter(true, "no generator");
    add(noGenerator, PlmTest::EffectBuilder::fixedPositioner());
    compiler = this->compile(noGenerator);
    EXPECT_TRUE(compiler->isFailed());
    EXPECT_TRUE(compiler->errors().empty());

    EXPECT_TRUE(this->compile(this->builder.addEmitter(false, "complete"))->compile());

    // An object on the stack has no shared_ptr that owns it, and compile asks for one to itself.
    // Emitter compilers therefore have to be created with make_shared, as the fixture does.
    typename TestFixture::EmitterCompiler unowned(*this->system, noGenerator);
    EXPECT_THROW(unowned.compile(), std::bad_weak_ptr);
}

// An attaching emitter compiles its parameter-emitter block only when the effect's compile took
// the attached emitter; otherwise the block is left out without a report.
TYPED_TEST(CsCompilers, AttachedEmittersCountOnlyWhenTaken)
{
    Emitter& parent = this->builder.addEmitter(false, "parent");
    Emitter& child = this->builder.addEmitter(false, "child");
    Emitter& broken = this->builder.addEmitter(true, "broken"); // no generator, no positioner
    BlockParamEmitter& attachChild = add(parent, BlockParamEmitter::create());
    attachChild.setEmitterId(boost::optional<Uuid>(child.id()));
    BlockParamEmitter& attachBroken = add(parent, BlockParamEmitter::create());
    attachBroken.setEmitterId(boost::optional<Uuid>(broken.id()));

    // Uses a system compiler of its own and compiles the whole effect, because the question of
    // which attached emitters were taken can only be answered there. The fixture's system compiler
    // is never compiled as a whole.
    auto effect = std::make_shared<TypeParam>(this->builder.effect());
    effect->compile();
    ASSERT_TRUE(effect->isEmitterCompiled(&parent));
    EXPECT_TRUE(effect->isEmitterCompiled(&child));
    EXPECT_FALSE(effect->isEmitterCompiled(&broken));
    // The cast is to a reference, so a compiler of another version would throw here instead of
    // yielding a null pointer.
    const auto& compiler = dynamic_cast<const typename TestFixture::EmitterCompiler&>(
        *effect->emitterCompiler(effect->emitterIndex(&parent)));
    EXPECT_FALSE(compiler.hasErrors());
    using Attached = EmitterExportCompilerBase::AttachedEmitter;
    // Only the child is listed. The block that points at the broken emitter is missing without the
    // parent counting as failed, as the check above shows.
    EXPECT_EQ(compiler.attachedEmitters(), (std::vector<Attached>{{&attachChild, &child}}));
    // Which of the two chains holds the block is left open; the test only asks that it is in one
    // of them.
    EXPECT_TRUE(compiler.initChain()->hasOperation(attachChild, 0)
                || compiler.updateChain()->hasOperation(attachChild, 0));
    for (const ExportOperation& operation : compiler.operations()) {
        EXPECT_NE(operation.first, &attachBroken);
    }
}

TYPED_TEST(CsCompilers, EmitterCompilersComeCompiledAndNew)
{
    Emitter& target = this->builder.addEmitter(true, "refused");
    add(target, BlockGenPeriodic::create());
    BlockPositioner& positioner = add(target, BlockPositioner::create());
    BlockFuncExpression& formula = add(target, expression({"vec3(a % 2, 0, 0)", {{"a", F}}}));
    target.connectBlocks(formula, BlockFuncExpression::OutputKey, positioner, BlockPositioner::PositionKey);

    const auto first = this->compile(target);
    const auto second = this->compile(target);
    // Two calls give two objects, and each lists the refused formula exactly once. The records
    // belong to the compiler and not to the system, so compiling an emitter again does not pile
    // them up.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->invalidBlocks(), std::vector<const Block*>{&formula});
    EXPECT_EQ(second->invalidBlocks(), std::vector<const Block*>{&formula});
}

} // namespace CompilersTests

// ---- The export handlers ----
// The four handlers ("CsGeneric.v1_x", "CsUnity.v1_x") over a project on disk: their names and
// program parameters, the written file with its command and textures, a file of the other version
// out of date, failures logged while the following steps run, Unity file names, the file compiled
// as a library by mcs, each version's system compiler, and the settings read back.

namespace ExportHandlerTests {

namespace fs = boost::filesystem;
using PlmTest::readFile;
using PlmTest::writeFile;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// exportSystem takes the generated program as bytes, while the tests write it as text.
std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The four C# targets of a project.
struct Target {
    // The id finds both the handler and its settings in the project, the version goes into the
    // header of the written file, and the unity flag selects the flat file names and the other
    // export folder.
    const char* id;
    const char* exporterId;
    const char* version;
    bool unity;
};
const Target Targets[] = {
    {"CsGeneric.v1_0", "cs.v1_0.exporter", "1.0", false},
    {"CsUnity.v1_0", "cs.v1_0.exporter.unity", "1.0", true},
    {"CsGeneric.v1_1", "cs.v1_1.exporter", "1.1", false},
    {"CsUnity.v1_1", "cs.v1_1.exporter.unity", "1.1", true},
};

class CsExportHandler : public ::testing::Test {
protected:
    // The order counts: the standard exporters are registered before the project is created, since
    // the handlers are looked up by their ids. All four targets start enabled, so a test that
    // switches one off must switch it on again before it goes on to the next.
    CsExportHandler()
    {
        Plm::registerStandardExportFactories();
        project = Plm::Project::create(dir / "p.cvproj");
        // The commands are the tests' own.
        project->setCommandApproval([](const std::string&) { return true; });
        for (const Target& target : Targets) {
            settingsOf(target.id).setEnabled(true);
        }
    }

    // at() throws for an unknown id, so a misspelt target fails at once instead of yielding a null
    // handler.
    Plm::ExportHandler& handler(const char* id) const { return *project->exportHandlers().at(id); }
    Plm::CommonFileExportSettings& settingsOf(const char* id) const
    {
        return dynamic_cast<Plm::CommonFileExportSettings&>(*project->settings().findExportSettings(id));
    }

    std::shared_ptr<Plm::ProjectResourceHandler> effect(const std::string& name, const fs::path& folder = {})
    {
        // The folder is created and the project rescanned before the resource is made, so that the
        // project already knows the folder. An empty folder argument places the effect directly
        // under "particles".
        fs::create_directories(dir / "particles" / folder);
        project->rescan();
        return project->createSystemResource(name, dir / "particles" / folder);
    }

    static std::string header(const Plm::ProjectResourceHandler& resource, const char* version)
    {
        // The first line names the effect's revision, the exporter and its version, and a blank
        // line follows. The tests compare whole files, so this must match the written form to the
        // last newline.
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " CS " + version + "\n\n";
    }

    // Members are destroyed in reverse order: first the project, then its directory, then the
    // registry scope. The project must go first because it lives in the one and was built from the
    // other.
    const Plm::ExporterRegistryScope scope;
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
};

TEST_F(CsExportHandler, NamesTheFourTargets)
{
    auto fx = effect("Fire Ball", "fx");
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        Plm::ExportHandler& cs = handler(target.id);
        EXPECT_EQ(cs.exporterKind(), 0);
        EXPECT_EQ(cs.exporterName(), "CS");
        EXPECT_EQ(cs.exporterVersion(), target.version);
        EXPECT_STREQ(cs.exporterId(), target.exporterId);
        EXPECT_EQ(cs.extension(), "cs");
        EXPECT_EQ(cs.className(*fx), "Effect_fx_Fire_Ball");
        // The class name joins folder and name with underscores in both flavours. The Unity file
        // is named after the class and lies flat, while the generic file keeps its folder and even
        // the blank.
        EXPECT_EQ(cs.exportedFileName(*fx), target.unity ? "Effect_fx_Fire_Ball.cs" : "fx/Fire Ball.cs");
        EXPECT_EQ(cs.outputPath(), dir / (target.unity ? "export_unity" : "export_cs"));
        // Each reads the settings of its own row.
        EXPECT_TRUE(cs.isEnabled());
        settingsOf(target.id).setEnabled(false);
        EXPECT_FALSE(cs.isEnabled());
        for (const Target& other : Targets) {
            // Compares addresses: the handler of the very row that was disabled must be off and
            // the other three on. A handler that read the settings of its sibling version would be
            // caught here.
            EXPECT_EQ(handler(other.id).isEnabled(), &other != &target);
        }
        settingsOf(target.id).setEnabled(true);
        // An absolute path is used as it is; a relative one, as below, is resolved against the
        // project's directory.
        settingsOf(target.id).setExportPath("/data/cs");
        EXPECT_EQ(cs.outputPath(), "/data/cs");
        settingsOf(target.id).setExportPath("out/cs");
        EXPECT_EQ(cs.outputPath(), dir / "out" / "cs");
    }
}

TEST_F(CsExportHandler, ParametersNameTheClassTheFlavourAndAScaleBelow100)
{
    auto fx = effect("Fire Ball", "fx");
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        const std::pair<std::string, std::string> type{"type", target.unity ? "unity" : "generic"};
        const std::pair<std::string, std::string> name{"className", "Effect_fx_Fire_Ball"};
        // The scale is a percentage, and 100 means no change, so the parameter is left out. The
        // list is compared as a sequence: className first, then type, then the scale as text.
        const std::pair<uint8_t, Parameters> cases[] = {
            {100, {name, type}},
            {1, {name, type, {"capacityScale", "1"}}},
            {50, {name, type, {"capacityScale", "50"}}},
        };
        for (const auto& [scale, expected] : cases) {
            settingsOf(target.id).setCapacityScale(scale);
            // The scale is an 8-bit integer, which a stream would print as a character, hence the
            // cast for the failure message.
            EXPECT_EQ(handler(target.id).exportParameters(*fx), expected) << int(scale);
        }
    }
}

TEST_F(CsExportHandler, ExportWritesHeaderTextCommandAndTextures)
{
    auto fx = effect("Fire Ball", "fx");
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
    // The script gets the exported file and the export root as arguments. It copies the first into
    // the second and adds the path to a log, so the test can later tell what was passed and what
    // the file held at that moment.
    writeFile(dir / "post.sh", "cp \"$1\" \"$2/copied.cs\"\necho \"$1\" >> post.log\n");
    const std::string text = "public class Effect_fx_Fire_Ball { }\n";
    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        Plm::CommonFileExportSettings& settings = settingsOf(target.id);
        settings.setPostExportCmdEnabled(true);
        // Paths with blanks are quoted by the command, as a shell would need them.
        settings.setPostExportCmd("sh post.sh \"%EFFECT%\" \"%EXPORT_ROOT%\"");
        settings.setTexturesEnabled(true);
        // Each target copies into a folder of its own; with a shared one, the texture left by an
        // earlier target would hide a copy that never happened.
        settings.setTexturesDir(std::string("textures_") + target.id);

        // The script appends to the log, so it has to be removed for each target to leave exactly
        // one line. Removing a file that does not exist is no error.
        fs::remove(dir / "post.log");
        // The returned string is the log of problems, and an empty one means that every step
        // succeeded.
        ASSERT_EQ(handler(target.id).exportSystem(*fx, bytes(text)), "");
        const fs::path root = dir / (target.unity ? "export_unity" : "export_cs");
        const fs::path file = root / (target.unity ? "Effect_fx_Fire_Ball.cs" : "fx/Fire Ball.cs");
        EXPECT_EQ(readFile(file), header(*fx, target.version) + text);
        // The command ran after the file was written, with the file and the export root.
        EXPECT_EQ(readFile(root / "copied.cs"), header(*fx, target.version) + text);
        // Both the script and its log are named by relative paths, so the command must have run in
        // the project's directory.
        EXPECT_EQ(readFile(dir / "post.log"), file.string() + "\n");
        EXPECT_EQ(readFile(dir / (std::string("textures_") + target.id) / "default.png"), "DEFAULT");
        EXPECT_FALSE(handler(target.id).isExportOutdated(*fx));
    }
}

// Both versions of a flavour write the same file; the header tells which one wrote it.
TEST_F(CsExportHandler, AFileOfTheOtherVersionIsOutdated)
{
    auto fx = effect("Fire Ball", "fx");
    for (const bool unity : {false, true}) {
        Plm::ExportHandler& v1_0 = handler(unity ? "CsUnity.v1_0" : "CsGeneric.v1_0");
        Plm::ExportHandler& v1_1 = handler(unity ? "CsUnity.v1_1" : "CsGeneric.v1_1");
        ASSERT_EQ(v1_0.exportSystem(*fx, bytes("class A { }\n")), "");
        // The handler that did not write the file is refreshed before both are asked. It finds a
        // header with the right revision but the other version, which is enough to make the export
        // outdated for it. The second half repeats this with the roles exchanged.
        v1_1.refreshResourceState(*fx);
        EXPECT_FALSE(v1_0.isExportOutdated(*fx));
        EXPECT_TRUE(v1_1.isExportOutdated(*fx));
        ASSERT_EQ(v1_1.exportSystem(*fx, bytes("class A { }\n")), "");
        v1_0.refreshResourceState(*fx);
        EXPECT_TRUE(v1_0.isExportOutdated(*fx));
        EXPECT_FALSE(v1_1.isExportOutdated(*fx));
    }
}

TEST_F(CsExportHandler, FailuresAreLoggedAndTheFollowingStepsStillRun)
{
    auto fx = effect("fx");
    const char* id = "CsUnity.v1_1";
    // A plain file takes the place of the export folder, so the folder cannot be created and the
    // write fails.
    writeFile(dir / "export_unity", "a file where the folder should be");
    Plm::CommonFileExportSettings& settings = settingsOf(id);
    settings.setPostExportCmdEnabled(true);
    // Writes its log first and then exits with 3, which separates "did not run" from "ran and
    // failed": the log file is missing in the first case and present in the second.
    settings.setPostExportCmd("sh -c \"echo ran > ran.log; exit 3\"");
    settings.setTexturesEnabled(true);
    settings.setTexturesDir("copies");
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");

    // The command works on the written file: an export that wrote none runs none, and the copy
    // goes on.
    std::string log = handler(id).exportSystem(*fx, bytes("x"));
    const std::string fileMessage = "Cannot create directory \"" + (dir / "export_unity").string() + "\"";
    EXPECT_EQ(log, fileMessage + "The post-export command \"sh -c \"echo ran > ran.log; exit 3\"\" was not run: the "
                                 "export file was not written.\n");
    EXPECT_FALSE(fs::exists(dir / "ran.log"));
    EXPECT_EQ(readFile(dir / "copies" / "default.png"), "DEFAULT");

    fs::remove(dir / "export_unity");
    // The copy from the first export is removed too, otherwise the last check would pass without a
    // second copy.
    fs::remove(dir / "copies" / "default.png");
    log = handler(id).exportSystem(*fx, bytes("x"));
    // rfind with position 0 tests whether the log starts with this text; what follows it may vary.
    EXPECT_EQ(log.rfind("Error while executing post-export script command", 0), 0u) << log;
    EXPECT_EQ(readFile(dir / "ran.log"), "ran\n");
    EXPECT_EQ(readFile(dir / "copies" / "default.png"), "DEFAULT");
}

// Unity files lie flat, so two effects whose names differ only in other characters than letters
// and digits meet at one file: the later one in the project's order is refused and nothing of its
// export runs. The generic files keep their folders and names apart.
TEST_F(CsExportHandler, UnityFileNamesAreNotSharedBetweenEffects)
{
    auto spaced = effect("a b");
    auto underscored = effect("a_b");
    for (const Target& target : Targets) {
        Plm::CommonFileExportSettings& settings = settingsOf(target.id);
        settings.setPostExportCmdEnabled(true);
        // The command appends a line each time it runs, so the file counts the runs.
        settings.setPostExportCmd("sh -c \"echo ran >> ran.log\"");
    }
    Plm::ExportHandler& unity = handler("CsUnity.v1_1");
    EXPECT_EQ(unity.exportedFileName(*spaced), unity.exportedFileName(*underscored));
    ASSERT_EQ(unity.exportSystem(*spaced, bytes("class A { }\n")), "");
    EXPECT_EQ(unity.exportSystem(*underscored, bytes("class B { }\n")),
              "Export file name \"Effect_a_b.cs\" is already used by \"a b.cved\"");
    // The refused export must leave the first effect's file alone, header and text alike.
    EXPECT_EQ(readFile(dir / "export_unity" / "Effect_a_b.cs"), header(*spaced, "1.1") + "class A { }\n");
    // One line only: the command ran for the first effect and not for the refused one. This has to
    // be read before the generic exports below, whose command appends to the same file.
    EXPECT_EQ(readFile(dir / "ran.log"), "ran\n");
    EXPECT_TRUE(unity.isExportOutdated(*underscored));

    Plm::ExportHandler& generic = handler("CsGeneric.v1_1");
    EXPECT_EQ(generic.exportSystem(*spaced, bytes("class A { }\n")), "");
    EXPECT_EQ(generic.exportSystem(*underscored, bytes("class B { }\n")), "");
    EXPECT_EQ(readFile(dir / "export_cs" / "a_b.cs"), header(*underscored, "1.1") + "class B { }\n");
}

// The written file is C#: the header is a comment, and converted formulas are expressions over
// the runtime's types.
TEST_F(CsExportHandler, TheWrittenFileCompilesAsALibrary)
{
    auto fx = effect("Fire Ball", "fx");
    using Converter = Plm::Cs::V1_1::ExpressionConverter;
    // Each input's code equals its name, so the converted formulas can refer directly to the
    // parameters of the methods written below.
    const std::vector<Converter::Input> inputs = {{"a", Ps::ExpressionValueType::Float, "a"},
                                                  {"u", Ps::ExpressionValueType::Vec2, "u"},
                                                  {"p", Ps::ExpressionValueType::Vec3, "p"},
                                                  {"dt", Ps::ExpressionValueType::Float, "dt"}};
    struct Formula {
        const char* text;
        const char* type;
    };
    // Chosen for the spots where converted code could fail to compile: signs in a row, an
    // infinity, a division of zero by zero, a float divided by a vector, and calls nested in other
    // calls.
    const Formula formulas[] = {
        {"zyx(vec3(a, - -3, x(u))) * dt", "vec3"},
        {"a / u - -u", "vec2"},
        {"- -1e39 + 1e-05 - 0 / 0", "float"},
        {"xy(p) + round(a) * sign(- -a)", "vec2"},
    };
    std::string text = "using System;\n\npublic class Effect_fx_Fire_Ball\n{\n";
    int index = 0;
    for (const Formula& formula : formulas) {
        const std::optional<Converter::Result> converted = Converter::convert(formula.text, inputs);
        ASSERT_TRUE(converted) << formula.text;
        // Every formula becomes the body of its own method, f0 to f3. The declared return type
        // makes mcs check the converter's idea of the type as well.
        text += std::string("    public static ") + formula.type + " f" + std::to_string(index++) +
                "(float a, vec2 u, vec3 p, float dt) { return " + converted->code + "; }\n";
    }
    text += "}\n";
    Plm::ExportHandler& unity = handler("CsUnity.v1_1");
    ASSERT_EQ(unity.exportSystem(*fx, bytes(text)), "");
    const fs::path file = dir / "export_unity" / "Effect_fx_Fire_Ball.cs";
    const utils::Exec::Result check = CsTest::compileLibrary(file);
    EXPECT_EQ(check.exitCode, 0) << check.output << readFile(file);

    // The check itself refuses what is not C#.
    ASSERT_EQ(unity.exportSystem(*fx, bytes("public class B { float f() { return (--2F); } }\n")), "");
    EXPECT_NE(CsTest::compileLibrary(file).exitCode, 0);
}

// Each version's compiler comes compiled and checks by its own rules.
TEST_F(CsExportHandler, SystemCompilersFollowTheirVersion)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("approx");
    // The reference is taken before the emitter is moved into its resource. The object itself
    // stays where it is and the system owns it from then on, so the reference remains usable for
    // the checks below.
    Plm::Emitter& approx = *emitter;
    emitter->addBlock(Plm::BlockGenApproxRate::create());
    emitter->addBlock(PlmTest::EffectBuilder::fixedPositioner());
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));

    for (const Target& target : Targets) {
        SCOPED_TRACE(target.id);
        const auto first = handler(target.id).createSystemCompiler(system);
        const auto second = handler(target.id).createSystemCompiler(system);
        EXPECT_NE(first, second);
        const bool v1_0 = std::string(target.version) == "1.0";
        if (v1_0) {
            EXPECT_TRUE(std::dynamic_pointer_cast<Plm::Cs::V1_0::SystemExportCompiler>(first));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<Plm::Cs::V1_1::SystemExportCompiler>(first));
        }
        // The approximate generator splits the versions: 1.1 compiles the emitter, while 1.0 does
        // not and keeps a failed compiler under the emitter's id. Both flavours of a version must
        // agree.
        EXPECT_EQ(first->isEmitterCompiled(&approx), !v1_0);
        EXPECT_EQ(first->hasFailedEmitterCompiler(approx.id()), v1_0);
    }
}

TEST_F(CsExportHandler, SettingsComeBackFromTheProjectFile)
{
    settingsOf("CsUnity.v1_1").setExportPath("Assets/Effects");
    settingsOf("CsUnity.v1_1").setCapacityScale(40);
    settingsOf("CsGeneric.v1_0").setEnabled(false);
    ASSERT_TRUE(project->save());
    // The first project is closed before the file is opened again, so the values checked below can
    // only come from disk.
    project.reset();

    // The command approval set in the fixture belonged to the old project and is not given to this
    // one; nothing below runs a command.
    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    // The path was saved as it was set and is resolved against the project's directory only when
    // asked for.
    EXPECT_EQ(handler("CsUnity.v1_1").outputPath(), dir / "Assets" / "Effects");
    EXPECT_EQ(settingsOf("CsUnity.v1_1").capacityScale(), 40);
    EXPECT_FALSE(handler("CsGeneric.v1_0").isEnabled());
    // Untouched by this test, so it must come back enabled, as the fixture left it. This shows
    // that the disabled flag is stored for each target and not for the pair.
    EXPECT_TRUE(handler("CsGeneric.v1_1").isEnabled());
}

} // namespace ExportHandlerTests

} // namespace
