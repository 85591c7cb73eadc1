// Every converted formula of the tables runs in node against a stub of the runtime's "ctx" helpers
// and gives the value that the CPU runtime computes for the same formula and inputs.
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/formula_table.h"

#include "particle_layout_model/testing/temp_dir.h"
#include "particle_system/testing/expression_test_support.h"

#include "utils/io/exec.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

using JsTest::InputSet;
using Plm::Js::V1_0::ExpressionConverter;
using Type = Ps::ExpressionValueType;

// The helpers a converted formula calls, with the names, argument orders and arities of the
// tables. Each checks what it is given: a number for "f", an array of 2 or 3 numbers for "v2" or
// "v3", so that a swapped or missing argument fails.
const char* const CtxStub = R"(
'use strict';
const isArg = (x, t) => t === 'f' ? typeof x === 'number'
    : Array.isArray(x) && x.length === (t === 'v2' ? 2 : 3) && x.every(c => typeof c === 'number');
const ctx = {};
const def = (name, types, f) => {
    ctx[name] = (...args) => {
        if (args.length !== types.length || !types.every((t, i) => isArg(args[i], t))) {
            throw new Error(name + ' called with ' + JSON.stringify(args));
        }
        return f(...args);
    };
};
const zip = (a, b, f) => a.map((x, i) => f(x, b[i]));
for (const [n, t] of [['v2', 'v2'], ['v3', 'v3']]) {
    def('add' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x + y));
    def('add' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x + s));
    def('sub' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x - y));
    def('subscalar' + n + '_', ['f', t], (s, v) => v.map(x => s - x));
    def('sub' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x - s));
    def('mul' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x * y));
    def('mul' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x * s));
    def('div' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x / y));
    def('div' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x / s));
    def('neg' + n + '_', [t], v => v.map(x => -x));
    def('dot' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x * y).reduce((x, y) => x + y));
    def('length' + n + 'sq_', [t], v => ctx['dot' + n + '_'](v, v));
    def('length' + n + '_', [t], v => Math.sqrt(ctx['dot' + n + '_'](v, v)));
    def('normalize' + n + '_', [t], v => v.map(x => x / ctx['length' + n + '_'](v)));
    def('lerp' + n + '_', [t, t, 'f'], (a, b, s) => zip(a, b, (x, y) => (1 - s) * x + s * y));
}
def('lerp_', ['f', 'f', 'f'], (a, b, s) => (1 - s) * a + s * b);
def('crossv3_', ['v3', 'v3'], (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]);
const show = (i, value) => console.log(i + ':' + [].concat(value).map(String).join(' '));
)";

// A number of the list as node prints it ("1.5", "-1e-7", "Infinity", "NaN").
double parseNumber(const std::string& word)
{
    double value = 0.0;
    const std::from_chars_result end = std::from_chars(word.data(), word.data() + word.size(), value);
    EXPECT_EQ(end.ptr, word.data() + word.size()) << word;
    return value;
}

std::string jsNumber(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    out << value;
    return out.str();
}

// Runs "show(i, <code>)" for each code in node, with the inputs of the set as the function's
// parameters; returns the printed values of each line, or the error text that ended it.
std::vector<std::string> runInNode(const std::vector<std::pair<std::string, InputSet>>& codes)
{
    std::string script = CtxStub;
    for (size_t i = 0; i < codes.size(); ++i) {
        std::string names;
        std::string values;
        for (const JsTest::InputValue& input : JsTest::inputValues(codes[i].second)) {
            names += std::string(names.empty() ? "" : ", ") + input.name;
            std::string value;
            for (float component : input.value) {
                value += (value.empty() ? "" : ", ") + jsNumber(component);
            }
            values += std::string(values.empty() ? "" : ", ") + (input.value.size() == 1 ? value : "[" + value + "]");
        }
        script += "try { show(" + std::to_string(i) + ", (function(" + names + ") { return " + codes[i].first +
                  "; })(" + values + ")); } catch (e) { console.log('" + std::to_string(i) + ":error ' + e.message); }\n";
    }
    const PlmTest::TempDir dir;
    PlmTest::writeFile(dir / "formulas.js", script);
    const utils::Exec::Result run = utils::Exec::exec((std::string(NODE_PROGRAM) + " formulas.js").c_str(),
                                                      dir.path().string().c_str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines(codes.size());
    std::istringstream output(run.output);
    std::string line;
    while (std::getline(output, line)) {
        const size_t colon = line.find(':');
        const size_t index = std::stoul(line.substr(0, colon));
        if (index < lines.size()) {
            lines[index] = line.substr(colon + 1);
        }
    }
    return lines;
}

std::vector<double> numbers(const std::string& line)
{
    std::vector<double> values;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        values.push_back(parseNumber(word));
    }
    return values;
}

TEST(JsExpressionNode, ConvertedFormulasComputeTheRuntimesValues)
{
    const std::span<const JsTest::Formula> formulas = JsTest::convertedFormulas();
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const JsTest::Formula& formula : formulas) {
        const std::optional<ExpressionConverter::Result> result =
            ExpressionConverter::convert(formula.text, JsTest::converterInputs(formula.set));
        ASSERT_TRUE(result) << formula.text;
        codes.emplace_back(result->code, formula.set);
    }
    const std::vector<std::string> lines = runInNode(codes);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const JsTest::Formula& formula = formulas[i];
        SCOPED_TRACE(formula.text);
        const std::string runtimeText = formula.runtimeText ? formula.runtimeText : formula.text;
        const std::vector<Ps::ExpressionInput> inputs = JsTest::runtimeInputs(formula.set);
        const Ps::CompiledExpression compiled(runtimeText, inputs.data(), static_cast<uint32_t>(inputs.size()));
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
        if (lines[i].rfind("error", 0) == 0) {
            ADD_FAILURE() << codes[i].first << ": " << lines[i];
            continue;
        }
        const std::vector<double> actual = numbers(lines[i]);
        ASSERT_EQ(actual.size(), expected.size()) << codes[i].first << " printed " << lines[i];
        for (size_t c = 0; c < expected.size(); ++c) {
            EXPECT_NEAR(actual[c], expected[c], 1e-5 * std::max(1.0, std::fabs(double(expected[c]))))
                << codes[i].first << " component " << c;
        }
    }
}

TEST(JsExpressionNode, NumbersThatAreNotFiniteRunAsSuch)
{
    const std::pair<const char*, const char*> cases[] = {
        {"inf", "Infinity"},     {"-inf", "-Infinity"},   {"nan", "NaN"},   {"- -inf", "Infinity"},
        {"- inf", "-Infinity"}, {"a * -inf", "-Infinity"}, {"- -3", "3"},   {"- - -3", "-3"},
        {"--3", "3"},
    };
    std::vector<std::pair<std::string, InputSet>> codes;
    for (const auto& [text, value] : cases) {
        const std::optional<ExpressionConverter::Result> result =
            ExpressionConverter::convert(text, JsTest::converterInputs(InputSet::Tree));
        ASSERT_TRUE(result) << text;
        codes.emplace_back(result->code, InputSet::Tree);
    }
    const std::vector<std::string> lines = runInNode(codes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i], cases[i].second) << cases[i].first << " as " << codes[i].first;
    }
}

} // namespace
