// The export dialog's work per item against running the exporter program alone: 100 items
// through a program that prints at once (run beside the dialog's event loop), the dialog's
// one-second hand-over timers fired at once, the exported texts taken by a target that keeps them
// in memory (writing export files is the export handler's work). Goal: the dialog takes at most 1.5 times as long as 100 runs of the
// program with utils::Exec.
#include "common/export/export_dialog.h"
#include "common/export/export_queue.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "utils/io/exec.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>

namespace fs = boost::filesystem;

namespace {

constexpr int Items = 100;
constexpr double GoalRatio = 1.5;

// The test text target, whose export only counts the texts it is given.
class CountingExportHandler : public PlmTest::TestTextExportHandler {
public:
    using TestTextExportHandler::TestTextExportHandler;

    std::string exportSystem(const Plm::ProjectResourceHandler&, std::vector<uint8_t> text,
                             Plm::ExportSupervisor* = nullptr) override
    {
        exported += !text.empty();
        return {};
    }

    int exported = 0;
};

void registerCountingTarget()
{
    Plm::ExporterRegistry::instance().registerExporter(
        PlmTest::TestTextExportHandler::Id,
        [](Plm::Project& project) { return std::unique_ptr<Plm::ExportHandler>(new CountingExportHandler(project)); },
        [] { return std::unique_ptr<Plm::ExportSettings>(new Plm::Js::V1_0::ExportSettings("export_test")); }, "Test",
        "v1.1");
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Fires the dialog's running hand-over timers as if their second had passed; false when none runs.
bool fireResultTimers(QObject* dialog)
{
    bool fired = false;
    for (QTimer* timer : dialog->findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() == Ple::ExportQueue::ResultDelayMs) {
            QTimerEvent event(timer->timerId());
            QCoreApplication::sendEvent(timer, &event);
            fired = true;
        }
    }
    return fired;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportHundredItemsThroughAProgram(benchmark::State& state)
{
    ensureApp();
    Plm::ExporterRegistryScope registry;
    registerCountingTarget();
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / "Bench.cvproj");
    dynamic_cast<Plm::CommonFileExportSettings*>(project->settings().findExportSettings(PlmTest::TestTextExportHandler::Id))
        ->setEnabled(true);
    project->rescan();
    const fs::path effect = project->createSystemResource("fire", dir / "particles")->path();
    fs::create_directories(dir / "programs");
    const fs::path program = dir / "programs" / PlmTest::TestTextExportHandler::Id;
    PlmTest::writeFile(program, "#!/bin/sh\nprintf 'var exported = 1;\\n'\n");
    fs::permissions(program, fs::owner_all);
    const std::string command = program.string() + " --effect=" + effect.string();

    double dialogSeconds = 0;
    double execSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Items; ++i) {
            benchmark::DoNotOptimize(utils::Exec::exec(command.c_str()));
        }
        execSeconds += secondsSince(start);

        auto& target = dynamic_cast<CountingExportHandler&>(*project->exportHandlers().at(PlmTest::TestTextExportHandler::Id));
        target.exported = 0;
        std::vector<Ple::ExportQueueItem> queue(Items, Ple::ExportQueueItem{PlmTest::TestTextExportHandler::Id, effect});
        start = std::chrono::steady_clock::now();
        Ple::ExportDialog dialog(nullptr, nullptr, *project, std::move(queue),
                                 QString::fromStdString((dir / "programs").string()));
        // Each program runs beside the event loop; its text waits for a hand-over timer.
        while (!dialog.isFinished()) {
            if (!fireResultTimers(&dialog)) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        dialogSeconds += secondsSince(start);
        if (!dialog.isFinished() || dialog.hadErrors() || target.exported != Items) {
            state.SkipWithError("the export did not finish cleanly");
            break;
        }
    }
    const double ratio = execSeconds > 0 ? dialogSeconds / execSeconds : 0;
    state.counters["ms_per_item"] = 1000 * dialogSeconds / Items / static_cast<double>(state.iterations());
    state.counters["ms_per_exec"] = 1000 * execSeconds / Items / static_cast<double>(state.iterations());
    state.counters["ratio"] = ratio;
    state.counters["goal_ratio"] = ratio / GoalRatio;
}

} // namespace

BENCHMARK(BM_ExportHundredItemsThroughAProgram)->Unit(benchmark::kMillisecond)->Iterations(3);
