// Building and first showing the project settings dialog (all four export families) and the
// create-project wizard; the goal is under 100 ms each.
#include "common/documents/project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"

#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_exporters.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// Made on the first call and shared by both benchmarks, since a process can have just one
// QApplication. QApplication keeps references to argc and argv, so they are static and outlive
// this call.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "project_dialogs_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Shown and painted once, as the user first sees it.
void showOnce(QDialog& dialog)
{
    dialog.show();
    // Lets the pending layout and paint events run; grab then renders the whole dialog, so
    // painting is part of the measured time.
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.grab());
    dialog.hide();
}

// The project is made once, outside the timed loop, so each round measures building, showing and
// destroying the dialog. The project is declared after the directory and so is destroyed before
// it.
void BM_SettingsDialogFirstShow(benchmark::State& state)
{
    app();
    Plm::ExporterRegistryScope registry;
    PlmTest::registerTestExporters();
    PlmTest::TempDir dir;
    std::unique_ptr<Ple::Project> project(
        Ple::Project::create(nullptr, nullptr, nullptr, nullptr, nullptr, dir / "Bench.cvproj", nullptr));
    for (auto _ : state) {
        Ple::DialogProjectSettings dialog(project.get(), nullptr);
        showOnce(dialog);
    }
}
BENCHMARK(BM_SettingsDialogFirstShow)->Unit(benchmark::kMillisecond);

// Needs no project, because the wizard makes its own settings; their construction is timed with
// the dialog.
void BM_CreateProjectWizardFirstShow(benchmark::State& state)
{
    app();
    Plm::ExporterRegistryScope registry;
    PlmTest::registerTestExporters();
    for (auto _ : state) {
        Ple::DialogCreateProject dialog(nullptr);
        showOnce(dialog);
    }
}
BENCHMARK(BM_CreateProjectWizardFirstShow)->Unit(benchmark::kMillisecond);

} // namespace
