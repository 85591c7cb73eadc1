// The first step of the Fireworks sample on the GPU33 runtime, where a driver that compiles a
// program when it first draws with it (Mesa's llvmpipe) compiles the update programs of its three
// emitters (BM_FirstStep: the model built and stepped once), against building the model alone
// (BM_BuildModel, the baseline: reading the text, compiling and linking every program). The report
// ends with the first step over the baseline. Goal: within 20 times the baseline; it was about
// 2,000 times (157 s) when each update program held its generator's loops seven times over. Runs
// under Xvfb with QT_QPA_PLATFORM=xcb; Mesa's shader cache is off, as for the preview's new text
// after an edit. The first repetition of each also makes Mesa's compilers ready: read the medians.
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/testing/gl_context.h"

#include "utils/io/exec.h"
#include "utils/testing/benchmark_times.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Before any OpenGL context is made.
const bool shaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// The source of the Fireworks sample as the exporter program writes it.
std::string fireworksSource()
{
    const utils::Exec::SeparateResult run =
        utils::Exec::execSeparate({GPU33_EXPORTER_PROGRAM, std::string("--effect=") + FIREWORKS_EFFECT});
    if (run.exitCode != 0) {
        throw std::runtime_error(run.errors);
    }
    return run.output;
}

// The GPU33 context in the OpenGL context, made with Mesa's shader cache off.
std::shared_ptr<GPU33::Context> gpuContext(const gl::testing::GlContext& gl)
{
    if (!shaderCacheOff || !gl.isValid()) {
        throw std::runtime_error(gl.error());
    }
    return GPU33::Testing::sharedGpuContext();
}

struct FireworksBench {
    std::shared_ptr<GPU33::EffectModel> build(benchmark::State& state) const
    {
        GPU33::EffectModel::Created created = GPU33::EffectModel::create(context, GPU33::EffectSource::fromText(text));
        if (!created.model) {
            state.SkipWithError(created.error.c_str());
        }
        return created.model;
    }

    gl::testing::GlContext gl;
    std::shared_ptr<GPU33::Context> context = gpuContext(gl);
    std::string text = fireworksSource();
};

FireworksBench& bench()
{
    static auto* shared = new FireworksBench;
    return *shared;
}

void BM_BuildModel(benchmark::State& state)
{
    const FireworksBench& b = bench();
    for (auto _ : state) {
        const std::shared_ptr<GPU33::EffectModel> model = b.build(state);
        if (!model) {
            return;
        }
        glFinish();
    }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstStep(benchmark::State& state)
{
    const FireworksBench& b = bench();
    const glm::vec3 origin(0.0f);
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        const std::shared_ptr<GPU33::EffectModel> model = b.build(state);
        if (!model) {
            return;
        }
        GPU33::EffectInst effect(model);
        effect.restart(origin, identity, origin);
        b.context->bindTurbulenceTexture();
        effect.update(1.0f / 60.0f, origin, identity);
        glFinish();
    }
}
BENCHMARK(BM_FirstStep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    utils::testing::RatioReporter reporter(utils::testing::TimesReporter::Clock::Real, "over building the model",
                                           {{"first GPU33 step", "BM_FirstStep", "BM_BuildModel"}});
    return utils::testing::runBenchmarks(argc, argv, reporter);
}
