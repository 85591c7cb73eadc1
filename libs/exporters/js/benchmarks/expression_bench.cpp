// Converting the test tables' formulas to JavaScript against the CPU runtime compiling the same
// formulas (goal: at most 3 times).
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/formula_table.h"

#include "particle_system/expression/compiled_expression.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RuntimeCompile(benchmark::State& state)
{
    // Both input lists are built before the timed loop, so only compiling is measured.
    const std::vector<Ps::ExpressionInput> tree = JsTest::runtimeInputs(JsTest::InputSet::Tree);
    const std::vector<Ps::ExpressionInput> tables = JsTest::runtimeInputs(JsTest::InputSet::Tables);
    for (auto _ : state) {
        for (const JsTest::Formula& formula : JsTest::convertedFormulas()) {
            const std::vector<Ps::ExpressionInput>& inputs = formula.set == JsTest::InputSet::Tree ? tree : tables;
            // A formula may carry a separate text for the runtime; when that pointer is null, both
            // benchmarks read the same text.
            const Ps::CompiledExpression compiled(formula.runtimeText ? formula.runtimeText : formula.text,
                                                  inputs.data(), static_cast<uint32_t>(inputs.size()));
            // Uses the result, so that the optimizer cannot drop the compilation as dead work.
            benchmark::DoNotOptimize(compiled.code());
        }
    }
}
BENCHMARK(BM_RuntimeCompile);

// One iteration converts the whole table, just as one iteration of BM_RuntimeCompile compiles it,
// so the two times per iteration can be divided directly to get the ratio.
void BM_JsConvert(benchmark::State& state)
{
    const std::vector<Plm::ExprInput> tree = JsTest::converterInputs(JsTest::InputSet::Tree);
    const std::vector<Plm::ExprInput> tables = JsTest::converterInputs(JsTest::InputSet::Tables);
    for (auto _ : state) {
        for (const JsTest::Formula& formula : JsTest::convertedFormulas()) {
            auto converted = Plm::Js::V1_0::ExpressionConverter::convert(
                formula.text, formula.set == JsTest::InputSet::Tree ? tree : tables);
            benchmark::DoNotOptimize(converted);
        }
    }
}
BENCHMARK(BM_JsConvert);

} // namespace
