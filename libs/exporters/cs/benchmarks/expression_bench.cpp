// Converting the test tables' formulas to C# (both versions) against the CPU runtime compiling the
// same formulas (goal: at most 3 times; the versions within noise of each other).
#include "exporters/cs/expression_converter.h"
#include "exporters/cs/testing/formula_table.h"

#include "particle_system/expression/compiled_expression.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using CsTest::InputSet;

// Inputs is deduced from the function passed in, so one helper serves both the runtime's and the
// converter's input types. The set list must cover each set the formulas use, because the
// benchmarks look sets up with at(), which throws std::out_of_range for a missing key.
template <class Inputs>
std::map<InputSet, std::vector<Inputs>> inputsBySet(std::vector<Inputs> (*inputs)(InputSet))
{
    std::map<InputSet, std::vector<Inputs>> sets;
    for (const InputSet set : {InputSet::Tree, InputSet::Tables, InputSet::Letters}) {
        sets[set] = inputs(set);
    }
    return sets;
}

void BM_RuntimeCompile(benchmark::State& state)
{
    // Built ahead of the state loop, so preparing the inputs is not part of the measured time.
    const auto sets = inputsBySet(FormulaTest::runtimeInputs);
    for (auto _ : state) {
        for (const FormulaTest::Formula& formula : CsTest::convertedFormulas()) {
            const std::vector<Ps::ExpressionInput>& inputs = sets.at(formula.set);
            // A non-null runtimeText replaces text here, while BM_CsConvert always passes text.
            // The inputs go in as pointer and count, borrowed from sets, which outlives the
            // compiled object.
            const Ps::CompiledExpression compiled(formula.runtimeText ? formula.runtimeText : formula.text,
                                                  inputs.data(), static_cast<uint32_t>(inputs.size()));
            benchmark::DoNotOptimize(compiled.code());
        }
    }
}
BENCHMARK(BM_RuntimeCompile);

template <class Converter>
void BM_CsConvert(benchmark::State& state)
{
    const auto sets = inputsBySet(FormulaTest::converterInputs);
    for (auto _ : state) {
        for (const FormulaTest::Formula& formula : CsTest::convertedFormulas()) {
            // One iteration converts the whole formula list, the same list BM_RuntimeCompile
            // walks, so the per-iteration times compare directly.
            auto converted = Converter::convert(formula.text, sets.at(formula.set));
            benchmark::DoNotOptimize(converted);
        }
    }
}
BENCHMARK(BM_CsConvert<Plm::Cs::V1_0::ExpressionConverter>)->Name("BM_CsConvert/v1.0");
BENCHMARK(BM_CsConvert<Plm::Cs::V1_1::ExpressionConverter>)->Name("BM_CsConvert/v1.1");

} // namespace
