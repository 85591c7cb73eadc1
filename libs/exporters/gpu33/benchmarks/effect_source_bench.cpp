// Writing the GPU33 effect source, which the preview does (minified, without the clean-up) after
// every compile of a GPU33 effect. Goals: the minified text of 40 emitters within 12 times that of
// 4 emitters (BM_EffectSource 40 against 4), and the minified text within 3 times the unminified
// text of the same effect (BM_EffectSource form 1 against form 0). Form 2 adds the clean-up.
#include "exporters/gpu33/benchmarks/bench_effects.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/testing/effect_builder.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

// Form 0: unminified; 1: minified, as the preview writes it; 2: cleaned and minified.
void BM_EffectSource(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    const auto emitters = static_cast<int>(state.range(0));
    Gpu33Bench::buildEffect(builder, emitters);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    if (compiler->numEmitters() != static_cast<uint32_t>(emitters)) {
        state.SkipWithError("an emitter was refused");
        return;
    }
    const int64_t form = state.range(1);
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, form == 0, form != 2);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Arguments: emitters, form.
BENCHMARK(BM_EffectSource)
    ->Args({4, 1})
    ->Args({40, 1})
    ->Args({4, 0})
    ->Args({40, 0})
    ->Args({4, 2})
    ->Args({40, 2})
    ->Unit(benchmark::kMicrosecond);
