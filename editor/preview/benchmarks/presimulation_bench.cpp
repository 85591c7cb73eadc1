// The longest frame of the GUI thread while the preview restarts an effect with a long
// presimulation, on either renderer, run under Xvfb (QT_QPA_PLATFORM=xcb) on Mesa's software
// renderer. A frame is what the preview's frame tick does after the restart action: the restart,
// the update of one frame time, the draw and the wait for the rasteriser. Two effects of 100 quads:
// one at the CPU runtime's limit, 600 s presimulated at 60 steps a second (35,999 steps, which both
// renderers run: the CPU runtime within the restart, the GPU33 renderer over as many frames as it
// needs), and one beyond it, 40 s at a million steps a second (40,000,000 steps, which both refuse:
// the CPU runtime at load, the GPU33 renderer at its first update, before it builds). Counters:
// longest_frame_ms over the restart and the frames until the presimulation is done (at least five),
// frames and restart_ms (from the restart action to the end of the presimulation), refused (1 when
// the renderer refused the effect, which then draws nothing).

#include "preview/compile/preview_compile_cache.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/render/renderer_context.h"
#include "preview/render/texture.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "gpu33/v1.0/runtime/renderer/gl_functions.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

constexpr float PresimFrameTime = 1.0f / 60.0f;
// Frames drawn after the restart at least, the first of which holds it, and at most.
constexpr int FramesAfterRestart = 5;
constexpr int MostFramesAfterRestart = 10000;

struct Presimulation {
    float time;
    float rate;
};

const Presimulation Presimulations[] = {{600.0f, 60.0f}, {40.0f, 1e6f}};

double elapsedMs(BenchClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Arguments: the renderer kind (0 the CPU runtime, 1 GPU33) and the presimulation (0 at the
// limit, 1 beyond it).
void BM_RestartLongestFrame(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const Presimulation presim = Presimulations[state.range(1)];
    PreviewTesting::GlFrame frame(320, 240);
    if (!frame.isValid()) {
        state.SkipWithError(frame.error().toStdString().c_str());
        return;
    }
    PlmTest::TempDir dir;
    PreviewTesting::writeImage(dir / "white.png", Qt::white);
    const auto white = std::make_shared<Ple::Preview::Texture>(dir / "white.png", frame.context());
    frame.makeCurrent();
    if (kind == Ple::Preview::Particles::Gpu33Kind && !GPU33::initGLFunctions()) {
        state.SkipWithError("no GPU33 entry points");
        return;
    }
    PreviewTesting::CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    PreviewTesting::QuadEmitter quad;
    quad.maxParticles = 100;
    quad.rate = 10.0f;
    quad.size = 4.0f;
    quad.approxRate = true;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quad.build());
    Plm::System& effect = project.effect(path);
    PreviewTesting::setEmitters(effect, std::move(emitters));
    effect.setPresimTimeOverride(presim.time);
    effect.setPresimFpsOverride(presim.rate);
    project.setRendererType(kind);
    project.cache().refresh();
    const std::shared_ptr<const Ple::ExportedResource> compiled = project.cache().exportedResource(path);
    const bool loaded = compiled && compiled->content
                        && (kind == Ple::Preview::Particles::Gpu33Kind ? compiled->content->effectSource != nullptr
                                                                       : compiled->content->systemShell != nullptr);
    Ple::Preview::RendererContext context;
    std::unique_ptr<Ple::Preview::Particles> particles;
    frame.makeCurrent();
    if (loaded) {
        particles = std::make_unique<Ple::Preview::Particles>(&context, kind, compiled->content->systemShell,
                                                               compiled->content->effectSource,
                                                               std::vector{white}, glm::vec3(0.0f),
                                                               PreviewTesting::NoRotation);
    }
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    bool refused = !loaded;
    // One frame of the preview: false once the renderer has refused the effect.
    auto drawFrame = [&] {
        frame.makeCurrent();
        frame.clear(PreviewTesting::Background);
        if (!particles) {
            gl->glFinish();
            return;
        }
        particles->update(PresimFrameTime);
        try {
            particles->render(frame.params());
        } catch (const std::runtime_error&) {
            refused = true;
            particles.reset();
        }
        gl->glFinish();
    };
    // The effect built, started and drawn once, as the preview has it before the restart.
    drawFrame();
    auto presimulating = [&] { return particles && particles->renderer()->presimulating(); };
    double longest = 0.0;
    int frames = 0;
    double restart = 0.0;
    for (auto _ : state) {
        const BenchClock::time_point restarted = BenchClock::now();
        if (particles) {
            particles->restart();
        }
        BenchClock::time_point start = restarted;
        frames = 0;
        std::optional<double> done;
        while ((frames < FramesAfterRestart || presimulating()) && frames < MostFramesAfterRestart) {
            drawFrame();
            ++frames;
            const BenchClock::time_point end = BenchClock::now();
            longest = std::max(longest, elapsedMs(end - start));
            start = end;
            if (!presimulating() && !done) {
                done = elapsedMs(end - restarted);
            }
        }
        restart = std::max(restart, done.value_or(elapsedMs(BenchClock::now() - restarted)));
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
    state.counters["restart_ms"] = restart;
    state.counters["refused"] = refused ? 1.0 : 0.0;
    frame.makeCurrent();
    particles.reset();
    context.releaseGL();
}
BENCHMARK(BM_RestartLongestFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"gpu33", "beyond_limit"})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
