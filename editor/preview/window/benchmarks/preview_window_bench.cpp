// One frame of the running preview window at 1920 x 1080: the tick (overlays, update, redraw
// request) and the view's paint, with the grid shown against the same frame without it.
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "common/properties/testing/editor_project.h"
#include "common/shell/main_wnd.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <memory>

namespace {

struct Fixture {
    Fixture()
    {
        project = std::make_unique<WindowTesting::PreviewProject>();
        effect = project->addEffect("bench");
        project->open(effect);
        Ple::MainWnd& wnd = project->editor().mainWnd();
        // The view gets 1920 x 1080 however the docks share the window.
        Ple::Preview::View2Wnd& view = project->view();
        for (int i = 0; i < 10 && view.size() != QSize(1920, 1080); ++i) {
            wnd.resize(wnd.width() + 1920 - view.width(), wnd.height() + 1080 - view.height());
            QApplication::processEvents();
        }
    }

    void frame()
    {
        Ple::Preview::View2Wnd& view = project->view();
        project->preview().frameTick();
        view.repaint();
        view.makeCurrent();
        view.context()->functions()->glFinish();
    }

    std::unique_ptr<WindowTesting::PreviewProject> project;
    boost::filesystem::path effect;
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void run(benchmark::State& state, bool grid)
{
    Fixture& f = fixture();
    Ple::Preview::Layout2Wnd& layout = f.project->layout();
    layout.setShowGrid(grid);
    f.frame();
    for (auto _ : state) {
        // A changed view repaints its overlay on every frame: the worst case of a pan.
        layout.setViewCenter(layout.viewCenter() + glm::vec2(1.0f, 0.0f));
        f.frame();
    }
    state.counters["width"] = f.project->view().width();
    state.counters["height"] = f.project->view().height();
}

void BM_FrameWithGrid(benchmark::State& state)
{
    run(state, true);
}

void BM_FrameWithoutGrid(benchmark::State& state)
{
    run(state, false);
}

// Nothing changed: no overlay is repainted, only the view.
void BM_FrameUnchanged(benchmark::State& state)
{
    Fixture& f = fixture();
    f.project->layout().setShowGrid(true);
    f.frame();
    for (auto _ : state) {
        f.frame();
    }
}

} // namespace

BENCHMARK(BM_FrameWithoutGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMillisecond);
