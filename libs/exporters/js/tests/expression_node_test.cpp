// Every converted formula of the tables runs in node against a stub of the runtime's "ctx" helpers
// and gives the value that the CPU runtime computes for the same formula and inputs.
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/formula_table.h"
#include "exporters/js/testing/node_runner.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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
        // Ends the whole test: a formula left out here would shift codes against formulas, which
        // are paired by index below.
        ASSERT_TRUE(result) << formula.text;
        codes.emplace_back(result->code, formula.set);
    }
    // One call runs all the codes; lines[i] is the result of codes[i].
    const std::vector<std::string> lines = JsTest::runInNode(codes);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const JsTest::Formula& formula = formulas[i];
        SCOPED_TRACE(formula.text);
        // A formula may carry a text of its own for the runtime; without one both sides get the
        // same text.
        const std::string runtimeText = formula.runtimeText ? formula.runtimeText : formula.text;
        const std::vector<Ps::ExpressionInput> inputs = JsTest::runtimeInputs(formula.set);
        const Ps::CompiledExpression compiled(runtimeText, inputs.data(), static_cast<uint32_t>(inputs.size()));
        // Leaves the formula before the output type of an invalid expression is dereferenced.
        if (!compiled.isValid()) {
            ADD_FAILURE() << "the runtime refuses " << runtimeText;
            continue;
        }
        EXPECT_EQ(*compiled.outputType(), formula.type);
        std::vector<std::vector<float>> values;
        for (const JsTest::InputValue& input : JsTest::inputValues(formula.set)) {
            values.push_back(input.value);
        }
        const std::vector<float> expected = ExprTest::evaluate(compiled, values);
        // A line that begins with "error" holds a message in place of numbers; rfind at position 0
        // tests the prefix alone.
        if (lines[i].rfind("error", 0) == 0) {
            ADD_FAILURE() << codes[i].first << ": " << lines[i];
            continue;
        }
        const std::vector<double> actual = JsTest::numbers(lines[i]);
        // Guards the loop below, which indexes both lists up to the expected size.
        ASSERT_EQ(actual.size(), expected.size()) << codes[i].first << " printed " << lines[i];
        for (size_t c = 0; c < expected.size(); ++c) {
            // The tolerance is absolute up to 1 and relative above it: 1e-5 for an expected 0.5,
            // but 0.02 for 2000. JavaScript computes in doubles while the expected values are
            // floats, so exact equality would be too strict.
            EXPECT_NEAR(actual[c], expected[c], 1e-5 * std::max(1.0, std::fabs(double(expected[c]))))
                << codes[i].first << " component " << c;
        }
    }
}

TEST(JsExpressionNode, NumbersThatAreNotFiniteRunAsSuch)
{
    // The results are compared as printed text, because NaN never equals itself as a number. "--3"
    // has to run as two negations and not as a decrement, and both "sign" cases reach 0 through
    // the "|| 0" in their code.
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

} // namespace
