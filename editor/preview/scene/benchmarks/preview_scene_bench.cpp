// The scene tree over a scene of 200 objects: the refresh pass of an update when nothing changed,
// and adding a picture with its row's activation. Runs in the real preview (xcb under Xvfb).
#include "preview/scene/tree2_wnd.h"

#include "common/properties/testing/modal_answers.h"
#include "preview/editors/scene_object_editors.h"
#include "preview/scene/tree_widget_rows.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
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

    WindowTesting::PreviewProject project{WindowTesting::PreviewProject::Compile::No, &Tree2Wnd::make};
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
    // The picker that the new row's "Image path" opens is the user's next step: it is answered
    // outside the measured time.
    PropertiesTesting::ModalAnswers answers;
    Plm::Preview2::Scene& scene = f.project.scene(f.effect);
    for (auto _ : state) {
        // What the click and the activation that follows it run, up to the rows built with the
        // path row's editor open; the picker itself opens from the next event-loop pass.
        f.tree().addPicture();
        f.project.layout().syncScene();
        const Tree2Wnd::ObjectRow* row = f.tree().findRow(scene.order().ids().front());
        f.tree().activateRow(*row);
        dynamic_cast<Ple::Preview::TreeWidgetObject&>(*row->widget).objectEditor()->focusProperty();
        state.PauseTiming();
        const size_t seen = answers.seen.size();
        answers.push(PropertiesTesting::ModalAnswers::reject());
        if (!QTest::qWaitFor([&] { return answers.seen.size() > seen; }, 5000)) {
            state.SkipWithError("the new row opened no picker");
        }
        scene.removeObject(scene.order().ids().front());
        f.project.layout().syncScene();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPictureAndActivate200)->Unit(benchmark::kMillisecond);

} // namespace
