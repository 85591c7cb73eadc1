// The live preview in the running window at 1920 x 1080: one tick and paint with an effect of
// 10k and 100k particles over a picture and a video, an edit drawn by the next frame, and a tick
// without a scene change.
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_objects.h"
#include "preview/window/view/view2_wnd.h"

#include "common/documents/project.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/main_wnd.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_effects.h"
#include "window_testing.h"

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

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
    // Ten times the maximum, so the emitter fills up early: for 10000 particles the rate is
    // 100000, and a tenth of a time unit is enough, well within the 0.5 the scene waits for.
    quads.rate = static_cast<float>(particles) * 10.0f;
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(quads.build("quads"));
    return emitters;
}

// A project opened in a real window, with its effect, picture and video in place. The constructor
// does all the setup and runs frames until the media have arrived; whoever uses it for timing
// looks at ready first.
struct Scene {
    explicit Scene(uint32_t particles)
    {
        project = std::make_unique<WindowTesting::PreviewProject>();
        Plm::Project& model = *project->editor().project().projectModel();
        PreviewTesting::writeImage(model.settings().texturesDir() / "white.png", Qt::white);
        effect = project->addEffect("bench");
        const fs::path folder = effect.parent_path();
        PreviewTesting::writeImage(folder / "back.png", Qt::darkBlue, 256, 256);
        // copy_file fails by default when the target exists, so a clip already in the folder is
        // left as it is.
        if (!fs::exists(folder / "clip.webm")) {
            fs::copy_file(fs::path(CORVANE_MEDIA_TEST_DATA) / "clip.webm", folder / "clip.webm");
        }
        resource = project->editor().handler(effect)->resource();
        PreviewTesting::setEmitters(resource->asSystemResource()->system(), quadEmitters(particles, {1, 0, 0}));
        Plm::Preview2::Scene& s = project->scene(effect);
        s.addObject(std::make_unique<Plm::Preview2::ScenePicture>("back.png", glm::vec2(800.0f, 600.0f)));
        s.setObjectOrder(s.order().size() - 1, boost::none);
        auto video = std::make_unique<Plm::Preview2::SceneVideo>("clip.webm", glm::vec2(0.0f));
        video->setPosition({300.0f, 0.0f, 0.0f});
        s.addObject(std::move(video));
        // Sent once, after the emitters, the picture and the video are all in place and before the
        // effect is opened.
        resource->notifyChanged(true);
        project->open(effect);

        Ple::MainWnd& wnd = project->editor().mainWnd();
        Ple::Preview::View2Wnd& view = project->view();
        // The view is smaller than the window around it, so the window grows by what the view
        // lacks. With a view 1000 wide in a window of 1400, the new width is 1400 + 1920 - 1000 =
        // 2320. The layout may settle differently, hence up to ten tries.
        for (int i = 0; i < 10 && view.size() != QSize(1920, 1080); ++i) {
            wnd.resize(wnd.width() + 1920 - view.width(), wnd.height() + 1080 - view.height());
            QApplication::processEvents();
        }
        // Past the warm-up, with the particles born.
        ready = QTest::qWaitFor(
            [this] {
                // The condition runs a frame itself each time it is checked, which moves the
                // preview on while waiting. After 30 seconds without success ready stays false.
                frame();
                return !layout().isWaitingForMedia() && layout().elapsedTime() > 0.5f;
            },
            30000);
    }

    Ple::Preview::Layout2Wnd& layout() const { return project->layout(); }

    // One complete frame, on the processor and the graphics card. repaint draws at once, where
    // update would only queue a paint event, and glFinish waits until the GL commands are done, so
    // their cost is part of the measured time.
    void frame()
    {
        Ple::Preview::View2Wnd& view = project->view();
        project->preview().frameTick();
        view.repaint();
        view.makeCurrent();
        view.context()->functions()->glFinish();
    }

    std::unique_ptr<WindowTesting::PreviewProject> project;
    fs::path effect;
    // Not owned: it belongs to the project above and is valid as long as that lives.
    Plm::ProjectResource* resource = nullptr;
    bool ready = false;
};

Scene& sceneOf(uint32_t particles)
{
    // One scene per particle count, built at first use and shared by the benchmarks. The library
    // may call a benchmark function several times to find its iteration count, and the window is
    // not built anew for each call. The scenes are never deleted, so no window is torn down during
    // static destruction.
    static std::map<uint32_t, Scene*> scenes;
    // A missing key is inserted with a null pointer, and the reference lets the new scene be
    // stored straight into the map.
    Scene*& s = scenes[particles];
    if (!s) {
        s = new Scene(particles);
    }
    return *s;
}

void BM_TickAndPaint(benchmark::State& state)
{
    // Building the scene happens before the loop over state and so is not timed.
    Scene& s = sceneOf(static_cast<uint32_t>(state.range(0)));
    if (!s.ready) {
        state.SkipWithError("the scene's media never became ready");
        return;
    }
    for (auto _ : state) {
        s.frame();
    }
    state.counters["renderObjects"] = static_cast<double>(s.layout().renderObjects().size());
}

// The user's edit committed: the compile, the rebuilt resource, a new render object.
void BM_EditToNewRenderObject(benchmark::State& state)
{
    Scene& s = sceneOf(10000);
    Ple::MainWnd& wnd = s.project->editor().mainWnd();
    bool red = true;
    for (auto _ : state) {
        // Flipped before use, so a newly built scene, which is red, turns green in the first
        // iteration and each later one differs from the one before.
        red = !red;
        PreviewTesting::setEmitters(s.resource->asSystemResource()->system(),
                                    quadEmitters(10000, red ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
        s.resource->notifyChanged(true);
        wnd.updateAllWindows();
        // Handles the events queued by the edit inside the timed loop, so their work counts too.
        QApplication::processEvents();
    }
}

// No scene change: the tick and the refresh pass re-read the view state only.
void BM_TickWithoutSceneChange(benchmark::State& state)
{
    Scene& s = sceneOf(10000);
    // Taken before the loop and compared after it, so the check adds nothing to the timing but
    // still covers each iteration.
    const uint64_t passes = s.layout().objectPassCount();
    for (auto _ : state) {
        s.project->preview().syncScene();
        s.project->preview().frameTick();
    }
    // A single object pass would make the figure meaningless, so the run is reported as an error
    // instead.
    if (s.layout().objectPassCount() != passes) {
        state.SkipWithError("a tick without scene change ran an object pass");
    }
}

} // namespace

// Each argument arrives as range(0) and gets a scene of its own; the one with 10000 particles is
// used again by the two benchmarks below.
BENCHMARK(BM_TickAndPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditToNewRenderObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithoutSceneChange)->Unit(benchmark::kMicrosecond);
