// The GPU33 renderer in the running preview at 1920 x 1080: one tick and paint of an effect of
// 100k particles (the GUI thread's time, and the same frame waiting for Mesa to finish drawing),
// and a renderer switch of a project with ten effects in the preview (rebuild and first frame).
#include "program_window.h"

#include "common/shell/main_wnd.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_effects.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/render_objects.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSize>
#include <QTest>

#include <map>
#include <memory>
#include <string>

namespace fs = boost::filesystem;

namespace {

constexpr int Gpu33 = Ple::Preview::Particles::Gpu33Kind;

// Quads of the generator both renderers run, particles living for good.
std::vector<std::unique_ptr<Plm::Emitter>> quadEmitters(uint32_t particles)
{
    PreviewTesting::QuadEmitter quads;
    quads.approxRate = true;
    quads.size = 4.0f;
    quads.colour = {1.0f, 0.5f, 0.0f};
    quads.maxParticles = particles;
    quads.rate = static_cast<float>(particles) * 10.0f;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quads.build("quads"));
    return emitters;
}

// A GPU33 project whose opened effect shows `effects` effects of `particles` each (itself and
// effects - 1 others placed in its scene).
struct Gpu33Scene {
    Gpu33Scene(uint32_t particles, int effects)
    {
        if (!program.isOpen()) {
            return;
        }
        program.model().settings().setRendererType(Gpu33);
        PreviewTesting::writeImage(program.model().settings().texturesDir() / "white.png", Qt::white);
        const fs::path effect = program.addEffect("bench", quadEmitters(particles));
        Plm::ProjectResource* resource = program.model().findHandler(effect)->resource();
        Plm::Preview2::Scene& scene = resource->asSystemResource()->scene();
        for (int i = 1; i < effects; ++i) {
            const fs::path other = program.addEffect("other" + std::to_string(i), quadEmitters(particles));
            auto object = std::make_unique<Plm::Preview2::SceneParticles>(other.filename());
            object->setPosition({100.0f * static_cast<float>(i % 5) - 200.0f, i < 5 ? 100.0f : -100.0f, 0.0f});
            scene.addObject(std::move(object));
        }
        resource->notifyChanged(true);
        program.open(effect);
        program.resizeView(QSize(1920, 1080));
        ready = QTest::qWaitFor(
            [this] {
                program.frame();
                return program.layout().elapsedTime() > 0.5f;
            },
            30000);
    }

    // GPU33 renderables in the layout.
    int gpu33Renderables() const
    {
        int count = 0;
        for (const auto& [id, object] : program.layout().renderObjects()) {
            const auto* particles = object->asParticles();
            count += particles && particles->particles && particles->particles->kind() == Gpu33 ? 1 : 0;
        }
        return count;
    }

    EditorBench::ProgramWindow program;
    bool ready = false;
};

// The GUI thread's time (CPU time) is the measure; real time includes the wait for Mesa with
// argument 1.
void BM_Gpu33TickAndPaint(benchmark::State& state)
{
    static std::map<int64_t, Gpu33Scene*> scenes;
    Gpu33Scene*& scene = scenes[state.range(0)];
    if (!scene) {
        scene = new Gpu33Scene(static_cast<uint32_t>(state.range(0)), 1);
    }
    const bool finish = state.range(1) != 0;
    if (!scene->ready || scene->gpu33Renderables() != 1) {
        state.SkipWithError("the GPU33 effect does not run");
        return;
    }
    for (auto _ : state) {
        scene->program.frame(finish);
    }
    if (scene->gpu33Renderables() != 1) {
        state.SkipWithError("the GPU33 effect failed");
    }
}

// Switching the project's renderer and back: every effect compiled again, new renderables and the
// first frame drawn, once per switch.
void BM_RendererSwitchOfTenEffects(benchmark::State& state)
{
    static Gpu33Scene* scene = new Gpu33Scene(1000, 10);
    if (!scene->ready || scene->gpu33Renderables() != 10) {
        state.SkipWithError("the GPU33 effects do not run");
        return;
    }
    Plm::ProjectSettings& settings = scene->program.model().settings();
    Ple::MainWnd& wnd = *scene->program.wnd;
    int type = Gpu33;
    for (auto _ : state) {
        type = type == Gpu33 ? 0 : Gpu33;
        settings.setRendererType(type);
        wnd.updateAllWindows();
        QApplication::processEvents();
        scene->program.frame();
    }
    settings.setRendererType(Gpu33);
    wnd.updateAllWindows();
    QApplication::processEvents();
    if (scene->gpu33Renderables() != 10) {
        state.SkipWithError("the switch back did not build every GPU33 renderable");
    }
}

} // namespace

BENCHMARK(BM_Gpu33TickAndPaint)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererSwitchOfTenEffects)->Unit(benchmark::kMillisecond)->UseRealTime();
