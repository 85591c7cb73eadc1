// The live preview in the running window at 1920 x 1080: one tick and paint with an effect of
// 10k and 100k particles over a picture and a video, an edit drawn by the next frame, and a tick
// without a scene change.
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "program_window.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "utils/testing/test_files.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace fs = boost::filesystem;

namespace {

// Emitters of quads spread over the view, particles living for good.
std::vector<std::unique_ptr<Plm::Emitter>> quadEmitters(uint32_t particles, const glm::vec3& colour)
{
    PreviewTesting::QuadEmitter quads;
    quads.size = 4.0f;
    quads.colour = colour;
    quads.maxParticles = particles;
    quads.rate = static_cast<float>(particles) * 10.0f;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quads.build("quads"));
    return emitters;
}

struct Scene {
    explicit Scene(uint32_t particles)
    {
        if (!program.isOpen()) {
            return;
        }
        project = program.project;
        preview = program.preview;
        Plm::Project& model = *project->projectModel();
        PreviewTesting::writeImage(model.settings().texturesDir() / "white.png", Qt::white);
        effect = model.createSystemResource("bench", model.rootFolder().path())->path();
        const fs::path folder = effect.parent_path();
        PreviewTesting::writeImage(folder / "back.png", Qt::darkBlue, 256, 256);
        TestFiles::copyFile(fs::path(CORVANE_MEDIA_TEST_DATA) / "clip.webm", folder / "clip.webm");
        resource = model.findHandler(effect)->resource();
        PreviewTesting::setEmitters(resource->asSystemResource()->system(), quadEmitters(particles, {1, 0, 0}));
        Plm::Preview2::Scene& s = resource->asSystemResource()->scene();
        s.addObject(std::make_unique<Plm::Preview2::ScenePicture>("back.png", glm::vec2(800.0f, 600.0f)));
        s.setObjectOrder(s.order().size() - 1, boost::none);
        auto video = std::make_unique<Plm::Preview2::SceneVideo>("clip.webm", glm::vec2(0.0f));
        video->setPosition({300.0f, 0.0f, 0.0f});
        s.addObject(std::move(video));
        resource->notifyChanged(true);
        program.open(effect);
        program.resizeView(QSize(1920, 1080));
        // Past the warm-up, with the particles born.
        ready = QTest::qWaitFor(
            [this] {
                frame();
                return !layout().isWaitingForMedia() && layout().elapsedTime() > 0.5f;
            },
            30000);
    }

    // The effect's 10k particles turned red or green, as an edit changes the model.
    void edit(bool red)
    {
        PreviewTesting::setEmitters(resource->asSystemResource()->system(),
                                    quadEmitters(10000, red ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
        resource->notifyChanged(true);
    }

    // The renderable of the effect being edited.
    const Ple::Preview::Renderable* currentRenderable() const
    {
        for (const auto& [id, object] : layout().renderObjects()) {
            if (object->asParticles() && object->asParticles()->particles) {
                return object->asParticles()->particles.get();
            }
        }
        return nullptr;
    }

    Ple::Preview::Layout2Wnd& layout() const { return *preview->layoutWnd()->asLayout2Wnd(); }

    void frame() { program.frame(); }

    EditorBench::ProgramWindow program;
    Ple::Project* project = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    fs::path effect;
    Plm::ProjectResource* resource = nullptr;
    bool ready = false;
};

Scene& sceneOf(uint32_t particles)
{
    static std::map<uint32_t, Scene*> scenes;
    Scene*& s = scenes[particles];
    if (!s) {
        s = new Scene(particles);
    }
    return *s;
}

void BM_TickAndPaint(benchmark::State& state)
{
    Scene& s = sceneOf(static_cast<uint32_t>(state.range(0)));
    // Argument 1: 0 without the statistics, clock and cursor position drawn over the view.
    s.resource->asSystemResource()->scene().setShowStats(state.range(1) != 0);
    s.preview->syncScene();
    if (!s.ready) {
        state.SkipWithError("the scene's media never became ready");
        return;
    }
    for (auto _ : state) {
        s.frame();
    }
    state.counters["renderObjects"] = static_cast<double>(s.layout().renderObjects().size());
    state.counters["width"] = s.layout().view()->width();
    for (const auto& [id, object] : s.layout().renderObjects()) {
        if (object->asParticles() && object->asParticles()->particles) {
            const auto& counts = object->asParticles()->particles->renderer()->particleCounts();
            state.counters["particles"] = counts ? counts->current : 0;
        }
    }
}

// The user's edit committed: the compile, the rebuilt resource, a new render object.
void BM_EditToNewRenderObject(benchmark::State& state)
{
    Scene& s = sceneOf(10000);
    if (!s.ready) {
        state.SkipWithError("the scene's media never became ready");
        return;
    }
    Ple::MainWnd& wnd = *s.program.wnd;
    bool red = true;
    for (auto _ : state) {
        red = !red;
        s.edit(red);
        wnd.updateAllWindows();
        QApplication::processEvents();
    }
}

// The same edit from the model change to the new render object: the compile cache's rebuild and
// the preview's reaction to it, without the other windows' refresh and paint.
void BM_RebuildToNewRenderObject(benchmark::State& state)
{
    Scene& s = sceneOf(10000);
    if (!s.ready) {
        state.SkipWithError("the scene's media never became ready");
        return;
    }
    bool red = true;
    for (auto _ : state) {
        red = !red;
        s.edit(red);
        s.project->updateViews();
        s.preview->onResourceChanged(s.effect);
    }
    const Ple::Preview::Renderable* before = s.currentRenderable();
    s.edit(!red);
    s.project->updateViews();
    s.preview->onResourceChanged(s.effect);
    if (s.currentRenderable() == before || !s.currentRenderable()) {
        state.SkipWithError("the edit made no new render object");
    }
    QApplication::processEvents();
}

// No scene change: the tick and the refresh pass re-read the view state only.
void BM_TickWithoutSceneChange(benchmark::State& state)
{
    Scene& s = sceneOf(10000);
    const uint64_t passes = s.layout().objectPassCount();
    for (auto _ : state) {
        s.preview->syncScene();
        s.preview->frameTick();
    }
    if (s.layout().objectPassCount() != passes) {
        state.SkipWithError("a tick without scene change ran an object pass");
    }
}

} // namespace

BENCHMARK(BM_TickAndPaint)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditToNewRenderObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildToNewRenderObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithoutSceneChange)->Unit(benchmark::kMicrosecond);
