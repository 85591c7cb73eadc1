// Minifying an exporter-sized text against copying it through the same streams.
#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

const std::string& sampleText()
{
    static const std::string text = GPU33::Testing::syntheticGlsl(200 * 1024);
    return text;
}

// Baseline: the text copied character by character from one string stream into another.
void BM_CopyThroughStreams(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        std::istringstream input(text);
        std::ostringstream output;
        for (int c = input.get(); c != std::char_traits<char>::eof(); c = input.get()) {
            output.put(static_cast<char>(c));
        }
        benchmark::DoNotOptimize(output.tellp());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyThroughStreams);

// Goal: at most 15 times the baseline.
void BM_Minify(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        std::istringstream input(text);
        std::ostringstream output;
        Plm::GPU33::GlslMinifier minifier;
        minifier.addReservedWord("makeFragColor");
        minifier.minify(input, output);
        benchmark::DoNotOptimize(output.tellp());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Minify);

} // namespace
