// The project tree of a large project: 10,000 effects in 500 folders. The progressive build should
// keep every pass of the event loop under 16 ms (a frame) and finish within a few seconds; an
// update pass over the built tree with nothing changed (a walk of the model, a refresh per row)
// should stay under 10 ms. Walking the model alone, as the update pass does before refreshing
// the rows, is the update's baseline.
//
// Runs on the platform the environment names (QT_QPA_PLATFORM; xcb under Xvfb for real painting).

#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "utils/testing/test_files.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace fs = boost::filesystem;

namespace {

constexpr int Folders = 500;
constexpr int EffectsPerFolder = 20;
constexpr double FrameMs = 16.0;

// The large project, written once per run, opened with its project window shown.
struct LargeProject {
    LargeProject()
    {
        Ple::Project* project = fixture.createAndOpen("large");
        Plm::Project& model = *project->projectModel();
        const fs::path resources = model.rootFolder().path();
        const fs::path seed = model.createSystemResource("seed", resources)->path();
        for (int f = 0; f < Folders; ++f) {
            const fs::path folder = resources / ("folder " + std::to_string(f));
            TestFiles::makeFolders(folder);
            for (int e = 0; e < EffectsPerFolder; ++e) {
                TestFiles::copyFile(seed, folder / ("effect " + std::to_string(e) + ".cved"));
            }
        }
        TestFiles::remove(seed);
        model.rescan();
        wnd = std::make_unique<Ple::ProjectWnd>(nullptr, project, &fixture.notifier);
        wnd->resize(320, 900);
        wnd->show();
        DocumentsTesting::processEvents();
    }

    static LargeProject& instance()
    {
        static LargeProject* large = new LargeProject();
        return *large;
    }

    Ple::Project& project() const { return *fixture.project; }
    Ple::Pw::Tree& tree() const { return *wnd->tree(); }

    struct Build {
        double longestPassMs = 0.0;
        int passes = 0;
        int slowPasses = 0;
    };

    // Builds the tree anew, timing each pass of the event loop.
    Build build()
    {
        // The rows of the previous build go first: their deletion is no part of a build.
        tree().setProjectModel(nullptr);
        DocumentsTesting::processEvents();
        tree().setProjectModel(project().projectModel());
        double longest = 0.0;
        int passes = 0;
        int slow = 0;
        QElapsedTimer pass;
        while (tree().isLoading()) {
            pass.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, pass.nsecsElapsed() / 1e6);
            slow += pass.nsecsElapsed() / 1e6 > FrameMs ? 1 : 0;
            ++passes;
        }
        QCoreApplication::processEvents();
        return {longest, passes, slow};
    }

    DocumentsTesting::ProjectFixture fixture;
    std::unique_ptr<Ple::ProjectWnd> wnd;
};

void BM_ProgressiveBuild(benchmark::State& state)
{
    LargeProject& large = LargeProject::instance();
    LargeProject::Build worst;
    for (auto _ : state) {
        const LargeProject::Build build = large.build();
        worst.longestPassMs = std::max(worst.longestPassMs, build.longestPassMs);
        worst.slowPasses = std::max(worst.slowPasses, build.slowPasses);
        worst.passes = build.passes;
    }
    state.counters["longest_pass_ms"] = worst.longestPassMs;
    state.counters["passes_over_16ms"] = worst.slowPasses;
    state.counters["passes"] = worst.passes;
    state.counters["rows"] = static_cast<double>(large.tree().resourceRows().size() + large.tree().folderRows().size());
}
BENCHMARK(BM_ProgressiveBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UpdateWithNothingChanged(benchmark::State& state)
{
    LargeProject& large = LargeProject::instance();
    if (large.tree().resourceRows().empty() || large.tree().isLoading()) {
        large.build();
    }
    for (auto _ : state) {
        large.wnd->refresh();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(large.tree().resourceRows().size());
}
BENCHMARK(BM_UpdateWithNothingChanged)->Unit(benchmark::kMillisecond);

// Baseline of the update: the walk over the model's folders and handlers alone.
void BM_ModelWalk(benchmark::State& state)
{
    LargeProject& large = LargeProject::instance();
    const Ple::Pw::Tree& tree = large.tree();
    for (auto _ : state) {
        size_t found = 0;
        std::vector<const Plm::ProjectFolder*> level{&large.project().projectModel()->rootFolder()};
        while (!level.empty()) {
            std::vector<const Plm::ProjectFolder*> next;
            for (const Plm::ProjectFolder* folder : level) {
                found += tree.folderRows().count(folder->path());
                for (size_t i = 0; i < folder->numHandlers(); ++i) {
                    found += tree.resourceRows().count(folder->handler(i)->path());
                }
                for (size_t i = 0; i < folder->numFolders(); ++i) {
                    next.push_back(&folder->folder(i));
                }
            }
            level = std::move(next);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ModelWalk)->Unit(benchmark::kMillisecond);

} // namespace
