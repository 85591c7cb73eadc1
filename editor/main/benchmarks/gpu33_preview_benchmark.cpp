// The GPU33 renderer in the running preview at 1920 x 1080: one tick and paint of an effect of
// 100k particles (the GUI thread's time, and the same frame waiting for Mesa to finish drawing),
// and a renderer switch of a project with ten effects in the preview (rebuild and first frame).
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"

#include "common/documents/project.h"
#include "common/shell/main_wnd.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_app.h"
#include "preview/testing/test_effects.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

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
#include <string>

namespace fs = boost::filesystem;

namespace {

constexpr int Gpu33 = Ple::Preview::Particles::Gpu33Kind;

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

// A project at the renderer type whose opened effect shows `effects` effects of `particles` each
// (itself and effects - 1 others placed in its scene).
struct Gpu33Scene {
    Gpu33Scene(uint32_t particles, int effects)
    {
        PreviewTesting::ensureApp();
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings, Ple::makeProjectBackend(),
                                             Ple::makeToolWindows());
        EditorTesting::processEvents();
        EditorTesting::closeWelcomeDialogs();
        wnd->show();
        if (!QTest::qWaitForWindowExposed(wnd.get())) {
            return;
        }
        const fs::path file = fs::path(dir.path().toStdString()) / "proj" / "proj.cvproj";
        fs::create_directories(file.parent_path());
        Plm::Project::create(file);
        wnd->openProject(file, false);
        EditorTesting::processEvents();
        project = qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
        preview = dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd());
        Plm::Project& model = *project->projectModel();
        model.settings().setRendererType(Gpu33);
        PreviewTesting::writeImage(model.settings().texturesDir() / "white.png", Qt::white);
        const fs::path effect = addEffect("bench", particles);
        Plm::Preview2::Scene& scene = model.findHandler(effect)->resource()->asSystemResource()->scene();
        for (int i = 1; i < effects; ++i) {
            const fs::path other = addEffect("other" + std::to_string(i), particles);
            auto object = std::make_unique<Plm::Preview2::SceneParticles>(other.filename());
            object->setPosition({100.0f * static_cast<float>(i % 5) - 200.0f, i < 5 ? 100.0f : -100.0f, 0.0f});
            scene.addObject(std::move(object));
        }
        model.findHandler(effect)->resource()->notifyChanged(true);
        project->activateResource(effect);
        EditorTesting::processEvents();

        Ple::Preview::View2Wnd& view = *layout().view();
        for (int i = 0; i < 10 && view.size() != QSize(1920, 1080); ++i) {
            wnd->resize(wnd->width() + 1920 - view.width(), wnd->height() + 1080 - view.height());
            QApplication::processEvents();
        }
        ready = QTest::qWaitFor(
            [this] {
                frame(true);
                return layout().elapsedTime() > 0.5f;
            },
            30000);
    }

    fs::path addEffect(const std::string& name, uint32_t particles)
    {
        Plm::Project& model = *project->projectModel();
        const fs::path effect = model.createSystemResource(name, model.rootFolder().path())->path();
        Plm::ProjectResource* resource = model.findHandler(effect)->resource();
        PreviewTesting::setEmitters(resource->asSystemResource()->system(), quadEmitters(particles));
        resource->notifyChanged(true);
        return effect;
    }

    Ple::Preview::Layout2Wnd& layout() const { return *preview->layoutWnd()->asLayout2Wnd(); }

    // One tick and paint; with `finish`, also the wait for the GL to finish drawing.
    void frame(bool finish)
    {
        Ple::Preview::View2Wnd& view = *layout().view();
        preview->frameTick();
        view.repaint();
        if (finish) {
            view.makeCurrent();
            view.context()->functions()->glFinish();
        }
    }

    // GPU33 renderables in the layout.
    int gpu33Renderables() const
    {
        int count = 0;
        for (const auto& [id, object] : layout().renderObjects()) {
            const auto* particles = object->asParticles();
            count += particles && particles->particles && particles->particles->kind() == Gpu33 ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
    Ple::Project* project = nullptr;
    Ple::PreviewWnd* preview = nullptr;
    bool ready = false;
};

// The GUI thread's time (CPU time) is the measure; real time includes the wait for Mesa.
void BM_Gpu33TickAndPaint(benchmark::State& state)
{
    static std::map<int64_t, Gpu33Scene*> scenes;
    Gpu33Scene*& scene = scenes[state.range(0)];
    if (!scene) {
        scene = new Gpu33Scene(static_cast<uint32_t>(state.range(0)), 1);
    }
    const bool finish = state.range(1) != 0;
    if (!scene->ready || scene->gpu33Renderables() != 1) {
        const std::string why = "the GPU33 effect does not run: ready " + std::to_string(scene->ready) + ", objects "
                                + std::to_string(scene->layout().renderObjects().size()) + ", GPU33 "
                                + std::to_string(scene->gpu33Renderables());
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        scene->frame(finish);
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
    Plm::Project& model = *scene->project->projectModel();
    Ple::MainWnd& wnd = *scene->wnd;
    int type = Gpu33;
    for (auto _ : state) {
        type = type == Gpu33 ? 0 : Gpu33;
        model.settings().setRendererType(type);
        wnd.updateAllWindows();
        QApplication::processEvents();
        scene->frame(true);
    }
    model.settings().setRendererType(Gpu33);
    wnd.updateAllWindows();
    QApplication::processEvents();
    if (scene->gpu33Renderables() != 10) {
        state.SkipWithError("the switch back did not build every GPU33 renderable");
    }
}

} // namespace

BENCHMARK(BM_Gpu33TickAndPaint)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererSwitchOfTenEffects)->Unit(benchmark::kMillisecond)->UseRealTime();
