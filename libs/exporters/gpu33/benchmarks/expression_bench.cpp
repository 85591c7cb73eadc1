// Converting a formula to GLSL against the CPU runtime compiling it (goal: at most 5 times).
#include "exporters/gpu33/expression_converter.h"

#include "particle_system/expression/compiled_expression.h"

#include <benchmark/benchmark.h>

namespace {

using Type = Ps::ExpressionValueType;

// Mixes vector and scalar arithmetic, nested calls and component access over five inputs. Both
// benchmarks declare the same names and types for them, which keeps the two times comparable; a
// new input has to be added to both lists.
const std::string Formula = "lerp(pos, norm(vel) * speed, 0.25) + vec3(x(pos), 1.5, -z(vel)) * (age / life)";

void BM_RuntimeCompile(benchmark::State& state)
{
    const Ps::ExpressionInput inputs[] = {
        {"pos", Type::Vec3}, {"vel", Type::Vec3}, {"speed", Type::Float}, {"age", Type::Float}, {"life", Type::Float}};
    for (auto _ : state) {
        // The count is written by hand and has to match the length of the inputs array.
        Ps::CompiledExpression compiled(Formula, inputs, 5);
        benchmark::DoNotOptimize(compiled.code());
    }
}
BENCHMARK(BM_RuntimeCompile);

void BM_Gpu33Convert(benchmark::State& state)
{
    const std::vector<Plm::ExprInput> inputs = {{"pos", Type::Vec3, "inPos"},
                                                {"vel", Type::Vec3, "inVel"},
                                                {"speed", Type::Float, "inSpeed"},
                                                {"age", Type::Float, "inAge"},
                                                {"life", Type::Float, "inLife"}};
    for (auto _ : state) {
        auto converted = Plm::GPU33::ExpressionConverter::convert(Formula, inputs);
        // Keeps the result in use, so that the optimizer cannot drop the conversion being timed.
        benchmark::DoNotOptimize(converted);
    }
}
BENCHMARK(BM_Gpu33Convert);

} // namespace
