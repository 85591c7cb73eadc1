// The clean-up passes per byte on a megabyte against 50 KB of exporter-like text: they scan, so the
// cost per byte should not grow with the text (goal: at most twice).
#include "exporters/gpu33/glsl_cleanup.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Cleanup(benchmark::State& state)
{
    const std::string text = GPU33::Testing::syntheticGlsl(static_cast<size_t>(state.range(0)) * 1024);
    for (auto _ : state) {
        std::string cleaned =
            Plm::GPU33::collapseBlankLines(GPU33::removeUnusedGlslFunctions(Plm::GPU33::stripGlslComments(text)));
        benchmark::DoNotOptimize(cleaned.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Cleanup)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
