// The preview's road from a compiled effect to a runtime model: writing the effect source
// (minified, without the clean-up; BM_WriteEffectSource) against building the model of that text on
// the GPU33 runtime (BM_CreateModel, the baseline: reading the text and compiling its programs).
// Goal: the writing at most 5 % of the building. Runs under Xvfb with QT_QPA_PLATFORM=xcb. Mesa's
// shader cache is off: the preview builds a new text after each edit, which no cache holds.
#include "exporters/gpu33/benchmarks/bench_effects.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"

#include "gl/testing/gl_context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Before any OpenGL context is made.
const bool shaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// Four emitters of a dozen blocks each, drawn as quads and sorted by depth.
struct RoadBench {
    RoadBench()
    {
        if (!shaderCacheOff || !gl.isValid()) {
            throw std::runtime_error(gl.error());
        }
        if (context->init(GPU33::Context::OpenGL33Core, false)) {
            throw std::runtime_error("the context could not be made");
        }
        builder.effect().setSortingOverride(Plm::SystemSorting::DepthCorrect);
        Gpu33Bench::buildEffect(builder, 4);
        // Drawn: the render and depth layer programs are built too.
        for (Plm::Emitter& e : builder.effect().emitters()) {
            e.constructBlocks().get(0).asConstructQuads()->setTexture(std::string("quad.png"));
        }
        compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
        if (compiler->numEmitters() != 4) {
            throw std::runtime_error("an emitter was refused");
        }
        text = write();
    }

    std::string write() const
    {
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, false, true);
        return out.str();
    }

    gl::testing::GlContext gl;
    std::shared_ptr<GPU33::Context> context = std::make_shared<GPU33::Context>();
    PlmTest::EffectBuilder builder;
    std::shared_ptr<Plm::GPU33::SystemExportCompiler> compiler;
    std::string text;
};

RoadBench& bench()
{
    static RoadBench* shared = new RoadBench;
    return *shared;
}

void BM_WriteEffectSource(benchmark::State& state)
{
    const RoadBench& b = bench();
    for (auto _ : state) {
        const std::string text = b.write();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(b.text.size());
}
BENCHMARK(BM_WriteEffectSource)->Unit(benchmark::kMillisecond);

void BM_CreateModel(benchmark::State& state)
{
    RoadBench& b = bench();
    for (auto _ : state) {
        const std::shared_ptr<GPU33::EffectSource> source = GPU33::EffectSource::fromText(b.text);
        GPU33::EffectModel::Created created = GPU33::EffectModel::create(b.context, source);
        if (!created.model) {
            state.SkipWithError(created.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(created.model.get());
    }
}
BENCHMARK(BM_CreateModel)->Unit(benchmark::kMillisecond);

} // namespace
