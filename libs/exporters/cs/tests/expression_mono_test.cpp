// Every converted formula of the tables compiles with mcs against a stub of the runtime's types
// and "_math" helpers, runs under mono and gives the value that the CPU runtime computes for the
// same formula and inputs, with the C# type the converter claims.
#include "exporters/cs/expression_converter.h"
#include "exporters/cs/testing/formula_table.h"
#include "exporters/cs/testing/mono_harness.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CsTest::InputSet;
using Type = Ps::ExpressionValueType;

const char* kindOf(Type type)
{
    // Quat leaves the switch for the final return, so the function returns a string on every path.
    switch (type) {
    case Type::Float: return "f";
    case Type::Vec2: return "v2";
    case Type::Vec3: return "v3";
    case Type::Quat: break;
    }
    return "q";
}

// Works in two passes: it first converts the whole table, then hands every text to a single
// runExpressions call and compares the results by position. Entry i of formulas, codes and values
// must therefore mean the same formula.
template <class Converter>
void expectRuntimeValues()
{
    const std::span<const FormulaTest::Formula> formulas = CsTest::convertedFormulas();
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const FormulaTest::Formula& formula : formulas) {
        const std::optional<typename Converter::Result> result =
            Converter::convert(formula.text, FormulaTest::converterInputs(formula.set));
        // A refused formula ends the function here, before anything runs, since skipping it would
        // shift the later entries of codes against formulas.
        ASSERT_TRUE(result) << formula.text;
        codes.emplace_back(result->code, formula.set);
    }
    const std::vector<CsTest::PrintedValue> values = CsTest::runExpressions(codes);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const FormulaTest::Formula& formula = formulas[i];
        SCOPED_TRACE(std::string(formula.text) + " as " + codes[i].first);
        // A formula may carry a separate spelling for the runtime; without one, both sides read
        // the same text.
        const std::string runtimeText = formula.runtimeText ? formula.runtimeText : formula.text;
        const std::vector<Ps::ExpressionInput> inputs = FormulaTest::runtimeInputs(formula.set);
        const Ps::CompiledExpression compiled(runtimeText, inputs.data(), static_cast<uint32_t>(inputs.size()));
        // outputType is dereferenced below, so an invalid expression is recorded as a failure and
        // skipped, while the remaining formulas are still compared.
        if (!compiled.isValid()) {
            ADD_FAILURE() << "the runtime refuses " << runtimeText;
            continue;
        }
        EXPECT_EQ(*compiled.outputType(), formula.type);
        std::vector<std::vector<float>> inputValues;
        for (const FormulaTest::InputValue& input : FormulaTest::inputValues(formula.set)) {
            inputValues.push_back(input.value);
        }
        const std::vector<float> expected = ExprTest::evaluate(compiled, inputValues);
        const CsTest::PrintedValue& actual = values[i];
        ASSERT_TRUE(actual.error.empty()) << actual.error;
        EXPECT_EQ(actual.kind, kindOf(formula.type));
        // Fatal because the loop below indexes both vectors up to the expected size.
        ASSERT_EQ(actual.components.size(), expected.size());
        for (size_t c = 0; c < expected.size(); ++c) {
            // The tolerance is absolute up to magnitude 1 and relative above it: 0.5 allows 1e-5,
            // 200 allows 0.002.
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
    // 1e39 exceeds the largest float, about 3.4e38, and so becomes infinity. Letter a is 1.75,
    // hence 0.5 * 1.75 = 0.875 and 1.75 / 1 = 1.75. The round cases fix halves as going upward:
    // -2.5 gives -2 and 2.5 gives 3.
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
    // NaN compares unequal even to itself, so this formula stays out of the table and is appended
    // last, where values.back() finds it.
    codes.emplace_back(Plm::Cs::V1_1::ExpressionConverter::convert("0 / 0", {})->code, InputSet::Letters);
    const std::vector<CsTest::PrintedValue> values = CsTest::runExpressions(codes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The comparison is exact, unlike the tolerance used for the formula tables; equal
        // infinities pass it, which a difference of the two would not.
        EXPECT_EQ(values[i].components, cases[i].value) << cases[i].text << " as " << codes[i].first << " "
                                                        << values[i].error;
    }
    // Stops the test before front() is called on an empty list.
    ASSERT_EQ(values.back().components.size(), 1u);
    EXPECT_TRUE(std::isnan(values.back().components.front()));
}

} // namespace
