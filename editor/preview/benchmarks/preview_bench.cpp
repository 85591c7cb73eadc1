// The preview's two hot roads, run under Xvfb (QT_QPA_PLATFORM=xcb) on Mesa's software renderer:
// - one CPU-path frame of 10k and 100k particles (update, geometry, upload, draw into a 1280 x 720
//   framebuffer): the counters split it into the runtime's update, the renderer's geometry,
//   upload and draw calls, and the wait for the software rasteriser (the goal, 16 ms for 100k,
//   is for the first three); the runtime alone (update and geometry) is the baseline;
// - an edit's road to the preview for a typical effect (four emitters as the editor makes them):
//   the refresh that compiles and loads it, and the new renderable with its running instance
//   (goal under 1 ms); the compile, write and load alone is the baseline.

#include "preview/compile/preview_compile_cache.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/particles/psbin_particle_renderer.h"
#include "preview/render/texture.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "common/documents/project.h"

#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr float FrameTime = 1.0f / 60.0f;
const glm::quat NoRotation(1.0f, 0.0f, 0.0f, 0.0f);

// `count` living quads of 6 units with one texture, spread across the frame, drawn with
// additive blending.
PsTest::System spreadQuads(uint32_t count)
{
    using namespace PsTest;
    System sys;
    sys.materials = {1};
    sys.textures = {"dot.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {Mesh::quads(count)};
    Emitter& e = sys.addEmitter(count);
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f).burst(count));
    const uint8_t burst = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
    const uint8_t at =
        e.add(op::lerp<glm::vec3>(glm::vec3(-600.0f, -330.0f, 0.0f), glm::vec3(600.0f, 330.0f, 0.0f), Link{burst}),
              {InitChain, InitBurstChain});
    e.add(op::positionUpdater(Link{at}), {InitChain, InitBurstChain});
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    e.add(op::quads().angle(Link{age}).size(6.0f).color(glm::vec3(1.0f, 0.5f, 0.2f)).alpha(0.5f));
    return sys;
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A frame of the effect: its texture, its renderable and a 1280 x 720 framebuffer.
struct FrameBench {
    explicit FrameBench(uint32_t count)
        : frame(1280, 720)
    {
        if (!frame.isValid()) {
            return;
        }
        QImage dot(16, 16, QImage::Format_ARGB32);
        dot.fill(QColor(255, 255, 255, 200));
        QtTestFiles::savePicture(dot, QString::fromStdString((dir / "dot.png").string()));
        texture = std::make_shared<Ple::Preview::Texture>(dir / "dot.png", frame.context());
        frame.makeCurrent();
        particles = std::make_unique<Ple::Preview::Particles>(nullptr, 0, PsTest::load(spreadQuads(count)), nullptr,
                                                              std::vector{texture}, glm::vec3(0.0f), NoRotation);
    }

    // False, with the reason given to the benchmark, when there is nothing to draw into.
    bool ready(benchmark::State& state) const
    {
        if (!frame.isValid()) {
            state.SkipWithError(frame.error().toStdString().c_str());
        }
        return frame.isValid();
    }

    PreviewTesting::GlFrame frame;
    PlmTest::TempDir dir;
    std::shared_ptr<Ple::Preview::Texture> texture;
    std::unique_ptr<Ple::Preview::Particles> particles;
};

void BM_CpuFrame(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    FrameBench bench(count);
    if (!bench.ready(state)) {
        return;
    }
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    double update = 0.0;
    double render = 0.0;
    double raster = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bench.particles->update(FrameTime);
        const Clock::time_point updated = Clock::now();
        gl->glClear(GL_COLOR_BUFFER_BIT);
        bench.particles->render(bench.frame.params());
        const Clock::time_point drawn = Clock::now();
        gl->glFinish();
        const Clock::time_point finished = Clock::now();
        update += milliseconds(updated - start);
        render += milliseconds(drawn - updated);
        raster += milliseconds(finished - drawn);
    }
    bench.frame.saveShot("bench_frame_" + QString::number(count));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.counters["update_ms"] = benchmark::Counter(update, benchmark::Counter::kAvgIterations);
    state.counters["render_ms"] = benchmark::Counter(render, benchmark::Counter::kAvgIterations);
    state.counters["finish_ms"] = benchmark::Counter(raster, benchmark::Counter::kAvgIterations);
    const auto* renderer = dynamic_cast<const Ple::Preview::PSBinParticleRenderer*>(bench.particles->renderer());
    state.counters["draw_calls"] = renderer ? renderer->instance()->renderCallCount() : 0;
}
BENCHMARK(BM_CpuFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame without its draw calls: update, geometry and upload. The full frame's time above
// this is the software renderer's share (vertex work in the draw calls and rasterisation).
void BM_CpuFrameWithoutDraws(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    FrameBench bench(count);
    if (!bench.ready(state)) {
        return;
    }
    Ple::Preview::RenderParams params = bench.frame.params();
    params.materials = nullptr;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    for (auto _ : state) {
        bench.particles->update(FrameTime);
        bench.particles->render(params);
        gl->glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_CpuFrameWithoutDraws)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the runtime's own update and geometry build of the same effect.
void BM_CpuFrameRuntimeOnly(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    PsTest::Running running(spreadQuads(count));
    for (auto _ : state) {
        running.step(FrameTime);
        running.inst().buildGeometry({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_CpuFrameRuntimeOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Four emitters as the editor makes them for a new effect.
void makeTypical(Plm::System& effect)
{
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    for (int i = 0; i < 4; ++i) {
        emitters.push_back(Plm::createEmitter("emitter", Plm::RendererType::Cpu));
    }
    PreviewTesting::setEmitters(effect, std::move(emitters));
}

void BM_EditToPreview(benchmark::State& state)
{
    PreviewTesting::GlFrame frame(64, 64);
    if (!frame.isValid()) {
        state.SkipWithError(frame.error().toStdString().c_str());
        return;
    }
    PreviewTesting::CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    Plm::System& effect = project.effect(path);
    makeTypical(effect);
    const std::shared_ptr<const Ple::ExportedResource> compiled = project.cache().exportedResource(path);
    std::unique_ptr<Ple::Preview::Particles> particles;
    float fps = 30.0f;
    for (auto _ : state) {
        state.PauseTiming();
        // An edit of the effect renews its export revision.
        fps = fps == 30.0f ? 31.0f : 30.0f;
        effect.setFpsOverride(fps);
        state.ResumeTiming();
        project.project().updateViews();
        frame.makeCurrent();
        particles = std::make_unique<Ple::Preview::Particles>(nullptr, 0, compiled->content->systemShell, nullptr,
                                                               std::vector<std::shared_ptr<Ple::Preview::Texture>>{},
                                                               glm::vec3(0.0f), NoRotation);
    }
    state.counters["rebuilds"] = static_cast<double>(project.rebuilt.size());
}
BENCHMARK(BM_EditToPreview)->Unit(benchmark::kMicrosecond);

// The baseline: the same effect compiled, written and loaded, and an instance of it made.
void BM_EditCompileOnly(benchmark::State& state)
{
    auto effect = Plm::System::create("fx");
    makeTypical(*effect);
    Ps::MemManagedRegistryShell registry;
    for (auto _ : state) {
        const auto shell = PreviewTesting::loadEffect(*effect, registry);
        Ps::MemManagedSystemInstShell instance(shell->system(), glm::vec3(0.0f), NoRotation);
        benchmark::DoNotOptimize(instance.instance());
    }
}
BENCHMARK(BM_EditCompileOnly)->Unit(benchmark::kMicrosecond);

} // namespace
