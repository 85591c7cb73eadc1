// The JavaScript exporter, from the formulas up: formulas converted to JavaScript, the converted
// formulas run in node, the target's block rules, and the export handler over a project on disk.
//
// Sections and their suites:
//   1. Formulas to JavaScript          JsExpressionConverter
//   2. Converted formulas run in node  JsExpressionNode
//   3. The target's block rules        JsCompilers
//   4. The export handler              JsExportHandler

#include "exporters/js/emitter_export_compiler.h"
#include "exporters/js/export_handler.h"
#include "exporters/js/expression_converter.h"
#include "exporters/js/system_export_compiler.h"
#include "exporters/js/testing/formula_table.h"
#include "exporters/js/testing/node_runner.h"

#include "exporters/expression/script_tables.h"
#include "exporters/expression/testing/formula_outcome.h"
#include "exporters/expression/testing/script_block_checks.h"
#include "exporters/registry/standard_exporters.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/temp_project.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_system/testing/expression_test_support.h"
#include "utils/io/exec.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Formulas to JavaScript ----
// The converter of the target: the tables' formulas and their JavaScript, refused formulas, where
// reading stops, input names matched by their bytes, numbers that are not finite or written under
// another locale, deep nesting, and the forms the nodes write.

namespace ExpressionConverterTests {

using JsTest::InputSet;
using Plm::Expression::BinaryOperator;
using Plm::Js::V1_0::ExpressionConverter;
using Type = Ps::ExpressionValueType;

using FormulaTest::converted;
using FormulaTest::Outcome;
using FormulaTest::stopped;

// Crossed with the refused operand pairs in StepsRefuseWithoutARow, which makes 5 * 4 = 20
// refusals.
constexpr BinaryOperator Operators[] = {BinaryOperator::Add, BinaryOperator::Subtract, BinaryOperator::Multiply,
                                        BinaryOperator::Divide};

// Turns one conversion into a value that EXPECT_EQ can compare, either with converted(code, type)
// or with stopped(offset). Tests that need names of their own pass the inputs here directly.
Outcome convert(const std::string& text, const std::vector<ExpressionConverter::Input>& inputs)
{
    return FormulaTest::outcomeOf<ExpressionConverter>(text, inputs);
}

// Picks one of the shared input sets and hands over to the overload above. The table formulas name
// their set; the cases written in this section use the default.
Outcome convert(const std::string& text, InputSet set = InputSet::Tables)
{
    return convert(text, JsTest::converterInputs(set));
}

TEST(JsExpressionConverter, TheTablesFormulasConvertToTheirJavaScript)
{
    for (const JsTest::Formula& formula : JsTest::convertedFormulas()) {
        SCOPED_TRACE(formula.text);
        // Each formula is converted with the input set it names, since the type of an input
        // decides which operations are accepted.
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
        // The formula is parsed a second time, now onto a visible stream: a refusal found late in
        // the text must not leave the code of the earlier part behind, as a caller may be writing
        // into a larger script.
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
    // An incomplete tail is given back and what precedes it is kept: "a * (b + a" ends at 2,
    // before the operator whose right side is never closed. An incomplete beginning leaves
    // nothing, so "(a + b" gives 0. Operators unknown to the language end the text where they
    // stand, as in "a % b" and "a^2". With "b * -a + u * p" the minus takes in the rest of the
    // sum, whose failure loses the whole right operand and leaves offset 2.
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
    // Both "a" and "ab" match here; taking the first listed would stop at offset 1 and give a
    // Float.
    EXPECT_EQ(convert("ab", names), converted("AB", Type::Vec2));
    EXPECT_EQ(convert("abc", names), stopped(2));
    // The word is found as an input and is not read as infinity, which a C style number parser
    // would make of it.
    EXPECT_EQ(convert("inf", names), converted("INF"));
    EXPECT_EQ(convert("1e5x", names), stopped(3));
    // No part of the text can be used: the listed name holds parentheses, and "f" alone is neither
    // an input nor a known function.
    EXPECT_EQ(convert("f(x) * 2", names), stopped(0));
    EXPECT_EQ(convert("abs", names), converted("ABS"));
    EXPECT_EQ(convert("abs(abs)", names), converted("Math.abs(ABS)"));
    // Inputs are looked up by name and with their case; "A" is merely the code that input "a" is
    // written as.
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
    // Without these names a C++ stream would print "inf", which JavaScript takes for an undefined
    // variable. The blank in "(- -Infinity)" keeps the two minus signs from joining into a
    // decrement.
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
    // Math.round is not used because it gives -0 for -0.5, while floor(-0.5 + 0.5) gives 0.
    EXPECT_EQ(convert("round(a)"), converted("Math.floor((a + 0.5))"));
    // Math.sign passes NaN and -0 through, and both are false in JavaScript, so "|| 0" replaces
    // them. The outer parentheses keep the "||" together when the call is part of a larger
    // expression.
    EXPECT_EQ(convert("sign(a - b)"), converted("(Math.sign((a - b)) || 0)"));
    // A leading minus is applied to the whole sum and not to its first term: for a = 5 the code
    // gives -(1 + 1) = -2.
    EXPECT_EQ(convert("-sign(a) + 1"), converted("(-((Math.sign(a) || 0) + 1))"));
}

TEST(JsExpressionConverter, NumbersAreWrittenInTheClassicFormUnderAnyLocale)
{
    // Stays alive to the end of the test so that the conversions and the stream below all meet the
    // comma locale. In that locale a plain stream would write 2.5 as "2,5", which JavaScript reads
    // as two expressions.
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(convert("2.5"), converted("2.5"));
    EXPECT_EQ(convert("a * 1234567.5 + 0.125"), converted("((a * 1234567.5) + 0.125)"));
    // Each constant with the digits its float needs to read back as itself.
    EXPECT_EQ(convert("0.1 + 3.14159265 + 1e-45"), converted("((0.1 + 3.1415927) + 1.4013e-45)"));
    // Also on a stream of the caller's that carries the comma locale.
    std::ostringstream out;
    ExpressionConverter::OperationConstant(2.5f).write(out);
    // The index is an integer with four digits, so a thousands separator would show in it. The "1"
    // before the bracket is the constant operand, written right after the 2.5 of the line above.
    ExpressionConverter::OperationSwizzle(ExpressionConverter::makeConstant(1.0f), {1002}, Type::Float).write(out);
    EXPECT_EQ(out.str(), "2.51[1002]");
}

// Nesting is bounded by the shared front end; here as the JavaScript target meets it.
TEST(JsExpressionConverter, DeepNestingFailsLikeUnreadableText)
{
    // Wraps "a" in the given number of parentheses, so that depth is the only thing that changes
    // between the cases.
    const auto parens = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    EXPECT_EQ(convert(parens(256)), converted("a"));
    // One level more than is accepted gives the same outcome as unreadable text, offset 0, and no
    // failure of its own kind.
    EXPECT_EQ(convert(parens(257)), stopped(0));
    // Negations count against the same limit of 256 as parentheses do.
    EXPECT_TRUE(convert(std::string(256, '-') + "a").converted);
    EXPECT_EQ(convert(std::string(257, '-') + "a"), stopped(0));
    // Unclosed as well as too deep; the parser has to give up by depth before its recursion uses
    // up the stack.
    EXPECT_EQ(convert(std::string(10000, '(')), stopped(0));
    EXPECT_EQ(convert(parens(10000)), stopped(0));
}

TEST(JsExpressionConverter, NodesWriteTheirForms)
{
    using Converter = ExpressionConverter;
    const Converter::OperationPtr a = std::make_shared<Converter::OperationInput>(
        Converter::Input{"a", Type::Float, "A"});
    const Converter::OperationPtr v = std::make_shared<Converter::OperationInput>(
        Converter::Input{"v", Type::Vec3, "V"});
    // Writes a single node, without a parser before it, so that operands can be combined that no
    // formula text would give.
    const auto text = [](const Converter::Operation& node) {
        std::ostringstream out;
        node.write(out);
        return out.str();
    };
    EXPECT_EQ(text(Converter::OperationFunction("f", {}, Type::Float)), "f()");
    // The last argument asks for parentheses around the call, as needed when its code is more than
    // a plain call.
    EXPECT_EQ(text(Converter::OperationFunction("f", {a, a}, Type::Float, true)), "(f(A, A))");
    EXPECT_EQ(text(Converter::OperationArray({}, Type::Vec2)), "[]");
    // Asked for a Float, a swizzle needs exactly one component. Two or none write a name that
    // points to the failure, since there is no index to write.
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {2, 0}, Type::Float)), "swizzle_export_error");
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {}, Type::Float)), "swizzle_export_error");
    EXPECT_EQ(text(Converter::OperationSwizzle(v, {1}, Type::Float)), "V[1]");
    // Negative zero keeps its sign when written, so it needs the blank too; a test of the value
    // with "< 0" would miss it.
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-0.0f), Type::Float)), "(- -0)");
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(0.0f), Type::Float)), "(-0)");
    // The binary form puts blanks around its operator, which already separates it from the sign of
    // the right operand.
    EXPECT_EQ(text(Converter::OperationBinary("-", {a, Converter::makeConstant(-1.0f)}, Type::Float)), "(A - -1)");
    // Whatever begins with a minus sign is kept apart from a negation's.
    const Converter::OperationPtr minusA =
        std::make_shared<Converter::OperationInput>(Converter::Input{"m", Type::Float, "-A"});
    const Converter::OperationPtr minusV =
        std::make_shared<Converter::OperationInput>(Converter::Input{"n", Type::Vec2, "-V"});
    const Converter::OperationPtr minusF = std::make_shared<Converter::OperationFunction>(
        "-f", std::vector<Converter::OperationPtr>{}, Type::Float);
    EXPECT_EQ(text(Converter::OperationUnary("-", minusA, Type::Float)), "(- -A)");
    // The operand is a swizzle, whose text starts with that of its source. The check has to reach
    // through to "-V", as "--V[1]" would be a valid decrement that changes the array.
    EXPECT_EQ(text(Converter::OperationUnary(
                  "-", std::make_shared<Converter::OperationSwizzle>(minusV, std::vector<uint32_t>{1}, Type::Float),
                  Type::Float)),
              "(- -V[1])");
    EXPECT_EQ(text(Converter::OperationUnary("-", minusF, Type::Float)), "(- -f())");
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-INFINITY), Type::Float)), "(- -Infinity)");
    // The sign bit of a NaN is dropped in the text, so the negation has nothing to be kept apart
    // from.
    EXPECT_EQ(text(Converter::OperationUnary("-", Converter::makeConstant(-NAN), Type::Float)), "(-NaN)");
    // Here the operand's own parentheses stand between the two minus signs, so the blank is not
    // written.
    EXPECT_EQ(text(Converter::OperationUnary("-",
                                             std::make_shared<Converter::OperationFunction>(
                                                 "-f", std::vector<Converter::OperationPtr>{}, Type::Float, true),
                                             Type::Float)),
              "(-(-f()))");
}

TEST(JsExpressionConverter, StepsRefuseWithoutARow)
{
    using Converter = ExpressionConverter;
    const Converter::OperationPtr f = Converter::makeConstant(1.0f);
    const Converter::OperationPtr q = std::make_shared<Converter::OperationInput>(
        Converter::Input{"q", Type::Quat, "q"});
    const Converter::OperationPtr u = std::make_shared<Converter::OperationInput>(
        Converter::Input{"u", Type::Vec2, "u"});
    const Converter::OperationPtr p = std::make_shared<Converter::OperationInput>(
        Converter::Input{"p", Type::Vec3, "p"});
    EXPECT_EQ(f->type, Type::Float);
    EXPECT_FALSE(Converter::makeNegation(q));
    // No operator accepts these operands: a quaternion on either side, or vectors of two and three
    // components. Both orders are listed because a lookup by left and right type could allow one
    // and refuse the other.
    const std::vector<std::pair<Converter::OperationPtr, Converter::OperationPtr>> pairs = {
        {q, q}, {f, q}, {q, f}, {u, p}, {p, u}};
    for (const auto& [left, right] : pairs) {
        for (const BinaryOperator op : Operators) {
            // A refused step returns an empty pointer, which the caller has to test before using
            // the node.
            EXPECT_FALSE(Converter::makeBinary(op, left, right));
        }
    }
    Converter::FuncDesc call{"abs", {f}};
    EXPECT_TRUE(Converter::makeCall(call));
    // Only the name changes between the two calls, so the refusal is due to its case alone.
    call.name = "Abs";
    EXPECT_FALSE(Converter::makeCall(call));
    const Type floatType[] = {Type::Float};
    // The signature matches when the full name, the number of arguments and each type agree. The
    // refusals below try a name that is only the beginning of "abs", a missing argument and a Vec2
    // where a Float is expected.
    EXPECT_TRUE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {f}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {f}}, "ab", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {}}, "abs", floatType));
    EXPECT_FALSE(Plm::Expression::matchesSignature(Converter::FuncDesc{"abs", {u}}, "abs", floatType));
}

} // namespace ExpressionConverterTests

// ---- Converted formulas run in node ----
// Every converted formula of the tables runs in node against a stub of the runtime's "ctx" helpers
// and gives the value that the CPU runtime computes for the same formula and inputs.

namespace ExpressionNodeTests {

using JsTest::InputSet;
using Plm::Js::V1_0::ExpressionConverter;
using Type = Ps::ExpressionValueType;

TEST(JsExpressionNode, ConvertedFormulasComputeTheRuntimesValues)
{
    const std::span<const JsTest::Formula> formulas = JsTest::convertedFormulas();
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const JsTest::Formula& formula : formulas) {
        const std::optional<ExpressionConverter::Result> result =
            ExpressionConverter::convert(formula.text, JsTest::converterInputs(formula.set));
        // Must end the test and not just skip the formula: codes and formulas are read with the
        // same index later, and a gap would compare results of different formulas.
        ASSERT_TRUE(result) << formula.text;
        codes.emplace_back(result->code, formula.set);
    }
    // All codes are collected first so that a single call covers them, with one output line for
    // each in the same order.
    const std::vector<std::string> lines = JsTest::runInNode(codes);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const JsTest::Formula& formula = formulas[i];
        SCOPED_TRACE(formula.text);
        // A null runtimeText means that the runtime reads the very text that was converted.
        const std::string runtimeText = formula.runtimeText ? formula.runtimeText : formula.text;
        const std::vector<Ps::ExpressionInput> inputs = JsTest::runtimeInputs(formula.set);
        const Ps::CompiledExpression compiled(runtimeText, inputs.data(), static_cast<uint32_t>(inputs.size()));
        // The output type is dereferenced right after this, so an expression that did not compile
        // is reported and left here; the other formulas still run.
        if (!compiled.isValid()) {
            ADD_FAILURE() << "the runtime refuses " << runtimeText;
            continue;
        }
        EXPECT_EQ(*compiled.outputType(), formula.type);
        // The values are gathered in the order in which the input set lists them, without names,
        // so that order ties them to the compiled inputs.
        std::vector<std::vector<float>> values;
        for (const JsTest::InputValue& input : JsTest::inputValues(formula.set)) {
            values.push_back(input.value);
        }
        const std::vector<float> expected = ExprTest::evaluate(compiled, values);
        // A failing formula yields a line that begins with "error". It is reported with its code,
        // and must not reach the number parser.
        if (lines[i].rfind("error", 0) == 0) {
            ADD_FAILURE() << codes[i].first << ": " << lines[i];
            continue;
        }
        const std::vector<double> actual = JsTest::numbers(lines[i]);
        // A vector result has to print as many numbers as the runtime gives components; a shorter
        // line would be read past its end in the loop below.
        ASSERT_EQ(actual.size(), expected.size()) << codes[i].first << " printed " << lines[i];
        for (size_t c = 0; c < expected.size(); ++c) {
            // Up to a magnitude of 1 the difference may be 1e-5; above it the allowance grows with
            // the value, for example to 0.001 at 100. Float results of the runtime and double
            // results of node differ by rounding in proportion to their size.
            EXPECT_NEAR(actual[c], expected[c], 1e-5 * std::max(1.0, std::fabs(double(expected[c]))))
                << codes[i].first << " component " << c;
        }
    }
}

TEST(JsExpressionNode, NumbersThatAreNotFiniteRunAsSuch)
{
    // Values are compared as text, since a numeric comparison with NaN is never true. The rows
    // with several minus signs check that the converted code runs at all: "- - -3" has to reach
    // node as separate negations. For "a * -1e39" the sign of the result depends on "a" being
    // positive in the Tree set.
    const std::pair<const char*, const char*> cases[] = {
        {"1e39", "Infinity"},    {"-1e39", "-Infinity"},  {"0 / 0", "NaN"},
        {"- -1e39", "Infinity"}, {"- 1e39", "-Infinity"}, {"a * -1e39", "-Infinity"},
        {"- -3", "3"},           {"- - -3", "-3"},        {"--3", "3"},
        {"sign(0 / 0)", "0"},    {"sign(-0)", "0"},
    };
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const auto& [text, value] : cases) {
        const std::optional<ExpressionConverter::Result> result =
            ExpressionConverter::convert(text, JsTest::converterInputs(InputSet::Tree));
        ASSERT_TRUE(result) << text;
        codes.emplace_back(result->code, InputSet::Tree);
    }
    const std::vector<std::string> lines = JsTest::runInNode(codes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i], cases[i].second) << cases[i].first << " as " << codes[i].first;
    }
}

} // namespace ExpressionNodeTests

// ---- The target's block rules ----
// The system and emitter compilers: the kinds the target accepts, strip constructors refused,
// areas accepted while painted, attached emitters, expressions that must convert to their output
// type, and the refused blocks a compiled effect lists.

namespace CompilersTests {

using namespace Plm;

using Js::V1_0::EmitterExportCompiler;
using Js::V1_0::SystemExportCompiler;
using PlmTest::add;

constexpr auto F = EnumConnectorType::Float;
constexpr auto V2 = EnumConnectorType::Vec2;

// Holds one effect with an emitter, and the compilers that judge its blocks. The members are
// initialised in the order of their declaration, and each one uses those before it: the emitter
// comes from the builder, the system compiler from the builder's effect, and the checker from the
// system compiler and the emitter. Reordering the declarations would use members before they
// exist.
struct JsCompilers : ::testing::Test {
    JsCompilers()
        : emitter(builder.addEmitter(true))
        , system(std::make_shared<SystemExportCompiler>(builder.effect()))
        , checker(std::make_shared<EmitterExportCompiler>(*system, emitter))
    {
    }

    // An emitter that exports as it is: a periodic generator and a positioner whose position is
    // the output of the block.
    template <typename T>
    T& positionFrom(Emitter& target, std::unique_ptr<T> block, int32_t outputKey)
    {
        // The generator is needed even where a test is about positions only, as an emitter without
        // generator and positioner does not compile.
        target.addBlock(BlockGenPeriodic::create());
        BlockPositioner& positioner = add(target, BlockPositioner::create());
        // Both blocks are in the emitter before they are connected. Its ownership passes to the
        // emitter here, so the returned reference is what tests compare against later.
        T& added = add(target, std::move(block));
        target.connectBlocks(added, outputKey, positioner, BlockPositioner::PositionKey);
        return added;
    }

    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<SystemExportCompiler> system;
    std::shared_ptr<EmitterExportCompiler> checker;
};

// A formula with its named and typed inputs. Names the runtime provides, such as "dt", are used
// without being listed.
struct ExpressionSpec {
    const char* text;
    std::vector<std::pair<const char*, EnumConnectorType>> inputs;
};

std::unique_ptr<BlockFuncExpression> expression(const ExpressionSpec& plan)
{
    return PlmTest::expressionBlock(plan.text, plan.inputs);
}

// Every kind but the four that the target decides on is accepted as it is.
TEST_F(JsCompilers, EveryOtherKindIsAccepted)
{
    // The kinds whose answers the target decides on.
    const std::set<std::string> decided = {
        "construct_strip", "func_area", "param_emitter", "func_expression",
    };
    // The four skipped kinds are covered by the tests below, because their answer depends on their
    // state or is a refusal. A kind that is newly added to the list is checked here without
    // further work.
    for (const char* name : PlmTest::exportKindNames()) {
        if (decided.count(name)) {
            continue;
        }
        const std::unique_ptr<Block> block = BlockRegistry::instance().create(utils::HashedString(name));
        // An unknown name gives no block, and the next line would dereference it.
        ASSERT_TRUE(block) << name;
        EXPECT_TRUE(block->checkExport(*checker)) << name;
    }
    EXPECT_TRUE(checker->checkEmitter(emitter));
}

TEST_F(JsCompilers, StripConstructorsAreRefused)
{
    auto strip = BlockConstructStrip::create();
    EXPECT_FALSE(strip->checkExport(*checker));
    // The block from the registry has to be refused like the one made directly, as the answer
    // belongs to the kind and not to how the block came about.
    EXPECT_FALSE(BlockRegistry::instance().create(utils::HashedString("construct_strip"))->checkExport(*checker));
}

TEST_F(JsCompilers, AreasAreAcceptedWhilePainted)
{
    // The checks are shared with other script targets; this test only supplies the compiler that
    // answers them.
    ScriptTest::expectAreasAcceptedWhilePainted(emitter, *checker);
}

TEST_F(JsCompilers, AttachedEmittersMustBeEnabledEmittersOfTheEffect)
{
    ScriptTest::expectAttachedEmittersOfTheEffect(builder, emitter, *checker);
}

TEST_F(JsCompilers, ExpressionsMustCompileAndConvertToTheirOutputType)
{
    // The shared check is given the language name along with the compiler to be asked.
    ScriptTest::expectExpressionsConvertedToTheirOutputType(*checker, "JavaScript");
}

// The compile leaves refused blocks out of the chains and records them as invalid.
TEST_F(JsCompilers, CompiledEffectsListTheRefusedBlocks)
{
    // Three emitters in one effect: one that compiles, one with a formula the target cannot
    // convert, and one whose formula is fine but draws on an area without content. A refusal in
    // one must not affect the others.
    Emitter& good = builder.addEmitter(true, "good");
    positionFrom(good, expression({"vec3(dt, 1 / dt, 0)", {}}), BlockFuncExpression::OutputKey);
    Emitter& bad = builder.addEmitter(true, "bad");
    // The formula fails at "%", which the converter does not read, so this block is the one
    // expected in the list of invalid blocks.
    BlockFuncExpression& refused =
        positionFrom(bad, expression({"vec3(a % 2, 0, 0)", {{"a", F}}}), BlockFuncExpression::OutputKey);
    Emitter& unpainted = builder.addEmitter(true, "unpainted");
    BlockFuncExpression& lift =
        positionFrom(unpainted, expression({"vec3(x(p), y(p), 0)", {{"p", V2}}}), BlockFuncExpression::OutputKey);
    BlockFuncArea& area = add(unpainted, BlockFuncArea::create());
    // A default Area holds nothing painted, which is the state in which the target refuses the
    // block.
    area.setArea(Area());
    // Puts the area into the chain that leads to the position: area, expression, positioner.
    unpainted.connectBlocks(area, BlockFuncArea::PointKey, lift, 1);

    // A compiler of its own, made once all three emitters are in place; the one in the fixture was
    // built before they were added.
    auto compiler = std::make_shared<SystemExportCompiler>(builder.effect());
    compiler->compile();
    // Asserted, because the index asked for in the next line is only meaningful for a compiled
    // emitter.
    ASSERT_TRUE(compiler->isEmitterCompiled(&good));
    const EmitterExportCompilerBase* goodCompiler = compiler->emitterCompiler(compiler->emitterIndex(&good));
    // The effect's compiler has to create emitter compilers of this target and not just some base
    // version, or the block rules above would not be applied.
    EXPECT_TRUE(dynamic_cast<const EmitterExportCompiler*>(goodCompiler));
    EXPECT_FALSE(goodCompiler->hasErrors());
    // Emitters that fail are not reached through an index like the good one but through their id.
    const EmitterExportCompilerBase* badCompiler = compiler->failedEmitterCompiler(bad.id());
    ASSERT_TRUE(badCompiler);
    EXPECT_EQ(badCompiler->invalidBlocks(), std::vector<const Block*>{&refused});
    const EmitterExportCompilerBase* areaCompiler = compiler->failedEmitterCompiler(unpainted.id());
    ASSERT_TRUE(areaCompiler);
    // The area alone is listed. The expression it feeds converts, so it is not blamed for the
    // missing input.
    EXPECT_EQ(areaCompiler->invalidBlocks(), std::vector<const Block*>{&area});

    // Each call of the target's emitter compiler gives a new, compiled one.
    const auto first = compiler->createEmitterCompiler(bad);
    const auto second = compiler->createEmitterCompiler(bad);
    // Both results are alive at the same time, so different addresses prove two separate
    // compilers.
    EXPECT_NE(first, second);
    // No compile call is made in between: the refused block is already recorded when the compiler
    // is returned.
    EXPECT_EQ(first->invalidBlocks(), std::vector<const Block*>{&refused});
}

} // namespace CompilersTests

// ---- The export handler ----
// The "Js.v1_0" handler over a project on disk: its names, output path and program parameters,
// the written file with its command and textures, failures logged in step order, the file checked
// by node, cleaning, and the settings read back from the project file.

namespace ExportHandlerTests {

namespace fs = boost::filesystem;
using Plm::Js::V1_0::ExportHandler;
using Plm::Js::V1_0::ExportSettings;
using PlmTest::readFile;
using PlmTest::writeFile;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// exportSystem takes the program as bytes; this lets the tests write it as text.
std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Opens a temporary project with the standard export targets and reaches this target's handler and
// settings in it. Both pointers are borrowed from the project, so they are invalid once a test
// resets or reopens it. The folder, the project and the helper that makes effects come from
// TempProject.
class JsExportHandler : public ::testing::Test, protected PlmTest::TempProject {
protected:
    JsExportHandler()
        : TempProject(Plm::registerStandardExportFactories)
    {
        // The cast gives null if another handler is registered under this id, which NamesTheTarget
        // asserts first.
        handler = dynamic_cast<ExportHandler*>(project->exportHandlers().at("Js.v1_0").get());
        settings = project->settings().findExportSettingsOfType<ExportSettings>();
        // The handler reports itself enabled according to this setting.
        settings->setEnabled(true);
        // The commands are the tests' own.
        project->setCommandApproval([](const std::string&) { return true; });
    }

    // Adds an emitter that draws the texture to the effect, which then lists it.
    static void drawWith(Plm::ProjectResourceHandler& fx, const std::string& texture)
    {
        auto emitter = std::make_unique<Plm::Emitter>("sprites");
        auto quads = Plm::BlockConstructQuads::create();
        // The texture is set before the block is moved into the emitter, as the pointer is empty
        // afterwards.
        quads->setTexture(0, texture);
        emitter->addBlock(std::move(quads));
        fx.resource()->asSystemResource()->system().addEmitterResource(
            std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
        // The list of external files is not kept up to date by the change above; it has to be
        // collected again before an export can copy the texture.
        fx.refreshExternals();
    }

    // The comment that an export puts before the program: the resource's export revision, then the
    // name and version of the target, then an empty line. It reads the revision at the time of the
    // call, so it has to be given the resource whose file is compared.
    std::string header(const Plm::ProjectResourceHandler& resource) const
    {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " JS 1.0\n\n";
    }

    ExportHandler* handler = nullptr;
    ExportSettings* settings = nullptr;
};

TEST_F(JsExportHandler, NamesTheTarget)
{
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->exporterKind(), 1);
    EXPECT_EQ(handler->exporterName(), "JS");
    EXPECT_EQ(handler->exporterVersion(), "1.0");
    EXPECT_STREQ(handler->exporterId(), "js.v1_0.exporter");
    EXPECT_EQ(handler->extension(), "js");
    EXPECT_TRUE(handler->isEnabled());
    // The handler keeps no copy of the switch, so a change in the settings shows at once.
    settings->setEnabled(false);
    EXPECT_FALSE(handler->isEnabled());
    auto fx = effect("fire-big", "fx");
    // The effect's folder becomes a folder of the output, and only the extension changes.
    EXPECT_EQ(handler->exportedFileName(*fx), "fx/fire-big.js");
    // Folder and name are joined to one identifier: the slash and the hyphen of "fx/fire-big" are
    // not allowed in a JavaScript name and become underscores.
    EXPECT_EQ(handler->className(*fx), "fx_fire_big");
}

TEST_F(JsExportHandler, OutputPathIsTheExportPathMadeAbsolute)
{
    // A relative path is taken from the project folder, an empty one gives that folder itself, and
    // an absolute path is used unchanged. The result does not depend on the working directory.
    const std::pair<fs::path, fs::path> cases[] = {
        {"export_js", dir / "export_js"},
        {"", dir.path()},
        {"out/js", dir / "out" / "js"},
        {"/data/js", "/data/js"},
    };
    for (const auto& [exportPath, output] : cases) {
        settings->setExportPath(exportPath);
        EXPECT_EQ(handler->outputPath(), output) << exportPath;
    }
}

TEST_F(JsExportHandler, ParametersFollowTheExportTypeAndCapacityScale)
{
    auto fx = effect("fire-big", "fx");
    struct Case {
        int32_t type;
        uint8_t scale;
        Parameters expected;
    };
    // The type decides the first parameter: the class name for Umd, "ES6" for Es6 and none for Xhr
    // or for the unknown type 7. The scale is added after it only when it differs from 100, so Es6
    // with 50 gives two parameters and Xhr with 100 gives an empty list.
    const Case cases[] = {
        {ExportSettings::Umd, 100, {{"className", "fx_fire_big"}}},
        {ExportSettings::Es6, 50, {{"type", "ES6"}, {"capacityScale", "50"}}},
        {ExportSettings::Xhr, 100, {}},
        {7, 20, {{"capacityScale", "20"}}},
        {ExportSettings::Umd, 1, {{"className", "fx_fire_big"}, {"capacityScale", "1"}}},
    };
    for (const Case& c : cases) {
        settings->setExportType(c.type);
        settings->setCapacityScale(c.scale);
        // The scale is printed as an int because a uint8_t would be streamed as a character.
        EXPECT_EQ(handler->exportParameters(*fx), c.expected) << c.type << " " << int(c.scale);
    }
}

TEST_F(JsExportHandler, ExportWritesTheFileRunsTheCommandAndCopiesTheTextures)
{
    auto fx = effect("fire-big", "fx");
    drawWith(*fx, "sprites/spark.png");
    // A new effect's own emitter draws "default.png".
    ASSERT_EQ(fx->externals().textures, (std::set<fs::path>{"default.png", "sprites/spark.png"}));
    // The two files get different contents, so a copy under the wrong name would be noticed.
    writeFile(project->settings().texturesDir() / "default.png", "DEFAULT");
    writeFile(project->settings().texturesDir() / "sprites" / "spark.png", "PNG");

    // The command runs in the project folder, after the file exists.
    writeFile(dir / "post.sh", "cp \"$1\" \"$2/copied.js\"\necho \"$1\" > post.log\n");
    settings->setPostExportCmdEnabled(true);
    // The first placeholder becomes the path of the written file, the second the root of the
    // output, as the copy and the log written by the script show below.
    settings->setPostExportCmd("sh post.sh %EFFECT% %EXPORT_ROOT%");
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("web/textures");

    const std::string module = "var fx_fire_big = { update: function (ctx, a, u, dt) { return 1; } };\n";
    // The returned text is the log of problems; an empty one means that all steps succeeded.
    EXPECT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    const fs::path file = dir / "export_js" / "fx" / "fire-big.js";
    EXPECT_EQ(readFile(file), header(*fx) + module);
    // The script copied the file while it ran, so an identical copy proves that header and program
    // were complete before the command started.
    EXPECT_EQ(readFile(dir / "export_js" / "copied.js"), header(*fx) + module);
    // The script wrote to a relative name, so finding the log here shows which folder the command
    // ran in.
    EXPECT_EQ(readFile(dir / "post.log"), file.string() + "\n");
    // The subfolder of the texture is kept below the target folder, so equal file names in
    // different folders do not collide.
    EXPECT_EQ(readFile(dir / "web" / "textures" / "sprites" / "spark.png"), "PNG");
    EXPECT_EQ(readFile(dir / "web" / "textures" / "default.png"), "DEFAULT");
    EXPECT_FALSE(handler->isExportOutdated(*fx));

    // Neither step is run when the settings do not ask for it.
    TestFiles::remove(dir / "post.log");
    // What the first export left is removed, since otherwise old files would look like the work of
    // the second.
    TestFiles::removeAll(dir / "web");
    settings->setPostExportCmdEnabled(false);
    settings->setTexturesEnabled(false);
    EXPECT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    EXPECT_FALSE(fs::exists(dir / "post.log"));
    EXPECT_FALSE(fs::exists(dir / "web"));
}

// A project may come from anyone: its stored command runs only when the project approves that
// text; otherwise the file is written, the command is not run and the log says so.
TEST_F(JsExportHandler, ACommandTheProjectDoesNotApproveIsNotRun)
{
    auto fx = effect("fx");
    writeFile(dir / "post.sh", "echo ran >> post.log\n");
    settings->setPostExportCmdEnabled(true);
    // The script appends to its log, so the number of lines in it is the number of times it ran.
    settings->setPostExportCmd("sh post.sh %EFFECT%");
    std::vector<std::string> asked;
    bool approve = false;
    // The callback records the question and reads "approve" by reference, so the answer can be
    // changed later without setting a new callback.
    project->setCommandApproval([&](const std::string& command) {
        asked.push_back(command);
        return approve;
    });

    // The message quotes the stored command, with its placeholders unfilled, just as the callback
    // was asked.
    EXPECT_EQ(handler->exportSystem(*fx, bytes("x")),
              "The post-export command \"sh post.sh %EFFECT%\" was not run: it is not confirmed for this project.\n");
    EXPECT_FALSE(fs::exists(dir / "post.log"));
    EXPECT_FALSE(handler->isExportOutdated(*fx)) << "the file is written all the same";
    // Asked with the text as stored, before its placeholders are filled in.
    EXPECT_EQ(asked, std::vector<std::string>({"sh post.sh %EFFECT%"}));

    approve = true;
    // The project asks again on the next export; the earlier refusal is not remembered.
    EXPECT_EQ(handler->exportSystem(*fx, bytes("x")), "");
    EXPECT_EQ(readFile(dir / "post.log"), "ran\n");

    // A project nobody decides for runs none.
    project->setCommandApproval({});
    EXPECT_NE(handler->exportSystem(*fx, bytes("x")), "");
    // Still one line, so the export with an empty callback did not run the script a second time.
    EXPECT_EQ(readFile(dir / "post.log"), "ran\n");
}

// Every step runs whatever the one before did, but the command, which works on the written file,
// runs only after the file was written; the log holds their messages in order.
TEST_F(JsExportHandler, FailuresAreLoggedInStepOrderAndNeverThrown)
{
    auto fx = effect("fx");
    // This texture is never created on disk, so its copy has to fail.
    drawWith(*fx, "missing.png");
    // A plain file takes the name of the output folder, so the folder cannot be created and
    // writing fails before the file is opened.
    writeFile(dir / "export_js", "a file where the folder should be");
    settings->setPostExportCmdEnabled(true);
    settings->setPostExportCmd("sh -c \"echo failed; exit 3\"");
    settings->setTexturesEnabled(true);
    settings->setTexturesDir("copies");

    std::string log;
    EXPECT_NO_THROW(log = handler->exportSystem(*fx, bytes("x")));
    // This message ends without a line break, so the next one follows it directly in the
    // comparison below.
    const std::string fileMessage = "Cannot create directory \"" + (dir / "export_js").string() + "\"";
    const std::string notRunMessage =
        "The post-export command \"sh -c \"echo failed; exit 3\"\" was not run: the export "
        "file was not written.\n";
    // Exit status and output of the command are both part of the message: the "3" comes from "exit
    // 3" and the last line from its echo.
    const std::string commandMessage =
        "Error while executing post-export script command \"sh -c \"echo failed; exit 3\"\". "
        "Exit status: 3. Output:\nfailed\n";
    // The copy goes on after the effect's own "default.png", which is missing too.
    const std::string copyMessage = "Cannot copy texture \"default.png\" to \""
                                    + (dir / "copies" / "default.png").string() + "\": ";
    // rfind from position 0 compares the beginning only. The log cannot be compared in full
    // because the reason given by the system follows the last colon. The textures come in sorted
    // order, which puts "default.png" before "missing.png".
    EXPECT_EQ(log.rfind(fileMessage + notRunMessage + copyMessage, 0), 0u) << log;
    EXPECT_NE(
        log.find("Cannot copy texture \"missing.png\" to \"" + (dir / "copies" / "missing.png").string() + "\": "),
        std::string::npos)
        << log;

    // Written: the failing command is logged after the file, before the copies.
    TestFiles::remove(dir / "export_js");
    // With the blocking file gone the export is written, so the command now runs and its failure
    // opens the log.
    EXPECT_NO_THROW(log = handler->exportSystem(*fx, bytes("x")));
    EXPECT_EQ(log.rfind(commandMessage + copyMessage, 0), 0u) << log;

    // A program that cannot be found takes another path than one that fails: the message speaks of
    // an exception and has no exit status, and it too ends in the log and is not thrown.
    settings->setPostExportCmd("no-such-program-anywhere");
    EXPECT_NO_THROW(log = handler->exportSystem(*fx, bytes("x")));
    EXPECT_NE(log.find("Exception while executing post-export script command \"no-such-program-anywhere\":\n"),
              std::string::npos)
        << log;
}

// The written file is a valid script: the header is a comment, and converted formulas are
// expressions.
TEST_F(JsExportHandler, TheWrittenFileIsValidJavaScript)
{
    auto fx = effect("fx");
    using Converter = Plm::Js::V1_0::ExpressionConverter;
    const std::vector<Converter::Input> inputs = {{"a", Ps::ExpressionValueType::Float, "a"},
                                                  {"u", Ps::ExpressionValueType::Vec2, "u"},
                                                  {"dt", Ps::ExpressionValueType::Float, "dt"}};
    // A small module in the form a loader would accept, so that the formulas are checked inside
    // functions as in a real export.
    std::string module = "(function (root, factory) { root.fx = factory(); })(this, function () {\n"
                         "    return {\n";
    // Chosen for the forms that could break the syntax: two minus signs in a row, infinity, a
    // small number with an exponent, and the helper code of "sign" and "round".
    for (const char* formula :
         {"zyx(vec3(a, - -3, x(u))) * dt", "a / u - -u", "- -1e39 + 1e-05", "sign(a) - round(a)"}) {
        const std::optional<Converter::Result> converted = Converter::convert(formula, inputs);
        ASSERT_TRUE(converted) << formula;
        // The length of the text so far serves as a unique suffix: it grows with each function, so
        // no two properties share a name.
        module += "        f" + std::to_string(module.size()) + ": function (ctx, a, u, dt) { return " +
                  converted->code + "; },\n";
    }
    module += "    };\n});\n";
    ASSERT_EQ(handler->exportSystem(*fx, bytes(module)), "");
    const fs::path file = handler->exportFilePathForResource(*fx);
    // With --check node parses the file without running it, so the runtime's "ctx" helpers need
    // not exist here.
    const utils::Exec::Result check = utils::Exec::exec(
        (std::string(NODE_PROGRAM) + " --check " + file.string()).c_str());
    EXPECT_EQ(check.exitCode, 0) << check.output << readFile(file);

    // The check itself refuses what is not JavaScript.
    ASSERT_EQ(handler->exportSystem(*fx, bytes("return (--3);")), "");
    // "--3" is a decrement of a number, which is a syntax error. Without this case a check that
    // accepts everything would go unnoticed.
    EXPECT_NE(utils::Exec::exec((std::string(NODE_PROGRAM) + " --check " + file.string()).c_str()).exitCode, 0);
}

TEST_F(JsExportHandler, CleaningRemovesOnlyStaleExportsOfThisTarget)
{
    auto kept = effect("kept");
    auto gone = effect("gone");
    ASSERT_EQ(handler->exportSystem(*kept, bytes("1;")), "");
    ASSERT_EQ(handler->exportSystem(*gone, bytes("2;")), "");
    // The effect file is deleted outside the editor; its export stays behind.
    TestFiles::remove(gone->path());
    // The test's own handle to the effect is released before the refresh, in which the project
    // finds the file missing.
    gone.reset();
    Plm::ProjectFolder::ScanReport report;
    project->refresh(report);
    const fs::path out = dir / "export_js";
    writeFile(out / "tools" / "helper.js", "module.exports = function () {};\n");
    // The same kind of header but with another target's name, in a file with this target's
    // extension; the extension alone must not decide.
    writeFile(out / "other.js", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 CS 1.0\n\nx");
    // Counts the removed files. Just "gone.js" qualifies: it carries this target's header and its
    // effect no longer exists. "helper.js" has no header at all.
    EXPECT_EQ(project->cleanExportDirectories(), 1);
    EXPECT_FALSE(fs::exists(out / "gone.js"));
    EXPECT_TRUE(fs::exists(out / "kept.js"));
    EXPECT_TRUE(fs::exists(out / "tools" / "helper.js"));
    EXPECT_TRUE(fs::exists(out / "other.js"));
}

TEST_F(JsExportHandler, SystemCompilersComeCompiled)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("trail");
    // A strip constructor is refused by this target, and there is neither a generator nor a
    // positioner, so the emitter is sure to fail.
    emitter->addBlock(Plm::BlockConstructStrip::create());
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    const auto first = handler->createSystemCompiler(system);
    const auto second = handler->createSystemCompiler(system);
    ASSERT_TRUE(std::dynamic_pointer_cast<Plm::Js::V1_0::SystemExportCompiler>(first));
    // The handler gives a new compiler for each request, so one caller's compiler is not changed
    // by another's.
    EXPECT_NE(first, second);
    // The emitter without generator and positioner has been tried already.
    EXPECT_EQ(first->failedEmitterCompilers().size(), 1u);
    EXPECT_EQ(second->failedEmitterCompilers().size(), 1u);
    // The compilers of the failed emitters are not shared between the two results either.
    EXPECT_NE(first->failedEmitterCompilers().front(), second->failedEmitterCompilers().front());
}

TEST_F(JsExportHandler, SettingsComeBackFromTheProjectFile)
{
    // The values are chosen to differ from what a new project has, so a setting that is not stored
    // would come back changed.
    settings->setExportType(ExportSettings::Es6);
    settings->setExportPath("site/js");
    settings->setCapacityScale(40);
    settings->setPostExportCmdEnabled(true);
    settings->setPostExportCmd("deploy %EFFECT%");
    ASSERT_TRUE(project->save());
    // Closes the project, so the reopened one can only know what the file holds. The fixture's
    // handler and settings pointers must not be used from here on.
    project.reset();

    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    // Looked up anew, since the settings belong to the project that was just opened.
    const auto* loaded = project->settings().findExportSettingsOfType<ExportSettings>();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEnabled());
    EXPECT_EQ(loaded->exportType(), ExportSettings::Es6);
    EXPECT_EQ(loaded->exportPath(), "site/js");
    EXPECT_EQ(loaded->capacityScale(), 40);
    EXPECT_TRUE(loaded->isPostExportCmdEnabled());
    EXPECT_EQ(loaded->postExportCmd(), "deploy %EFFECT%");
    // The stored path is relative and is resolved against the project folder by the new handler,
    // which shows that the handler reads the loaded settings.
    EXPECT_EQ(project->exportHandlers().at("Js.v1_0")->outputPath(), dir / "site" / "js");
}

} // namespace ExportHandlerTests

} // namespace
