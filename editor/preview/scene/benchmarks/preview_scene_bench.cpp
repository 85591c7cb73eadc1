// The scene tree over a scene of 200 objects: the refresh pass of an update when nothing changed,
// and adding a picture with its row's activation. Runs in the real preview (xcb under Xvfb).
#include "preview/scene/tree2_wnd.h"

#include "preview/window/layout2_wnd.h"
#include "window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

namespace {

using Ple::Preview::Tree2Wnd;

struct SceneFixture {
    SceneFixture()
    {
        effect = project.addEffect("fx");
        project.open(effect);
        Plm::Preview2::Scene& scene = project.scene(effect);
        for (int i = 0; i < 199; ++i) {
            const QString name = QString("p%1.png").arg(i);
            scene.addObject(std::make_unique<Plm::Preview2::ScenePicture>(name.toStdString(), glm::vec2(8.0f)));
        }
        project.layout().syncScene();
    }
    Tree2Wnd& tree() { return *dynamic_cast<Tree2Wnd*>(project.layout().sceneTree()); }

    bool registered = (Ple::Preview::Layout2Wnd::setSceneTreeMaker(&Tree2Wnd::make), true);
    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

void BM_RefreshPassNothingChanged200(benchmark::State& state)
{
    SceneFixture f;
    for (auto _ : state) {
        f.tree().removeStaleItems();
    }
    state.counters["rows"] = static_cast<double>(f.tree().rows().size());
}
BENCHMARK(BM_RefreshPassNothingChanged200)->Unit(benchmark::kMicrosecond);

void BM_AddPictureAndActivate200(benchmark::State& state)
{
    SceneFixture f;
    Plm::Preview2::Scene& scene = f.project.scene(f.effect);
    for (auto _ : state) {
        f.tree().addPicture();
        QApplication::processEvents();
        state.PauseTiming();
        scene.removeObject(scene.order().ids().front());
        f.project.layout().syncScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPictureAndActivate200)->Unit(benchmark::kMillisecond);

} // namespace
