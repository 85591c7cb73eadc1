// Start-up of the editor program up to its main window shown and its event loop, as its own
// timing report measures it: with no project, and reopening a project of a hundred effects.
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int ProjectEffects = 100;
constexpr int EmittersPerEffect = 3;

// The milliseconds of a mark in the report, or -1.
double markMs(const QString& report, const QString& mark)
{
    const QRegularExpression line("\\[(\\d+) ms\\] \\(\\+\\d+ ms\\) " + QRegularExpression::escape(mark) + "\n");
    const auto match = line.match(report);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// A project of effects with a few emitters each, written through the model as the editor writes
// them; the path of its project file, empty when it could not be written.
QString writeProject(const QString& folder, const std::string& name, int effects)
{
    QtTestFiles::makeFolders(folder + "/" + QString::fromStdString(name));
    const boost::filesystem::path dir = folder.toStdString() + "/" + name;
    const std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / (name + ".cvproj"));
    if (!project) {
        return {};
    }
    for (int i = 0; i < effects; ++i) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler =
            project->createSystemResource("Effect " + std::to_string(i), project->rootFolder().path());
        if (!handler || !handler->ensureLoaded()) {
            return {};
        }
        Plm::System& effect = handler->resource()->asSystemResource()->system();
        for (int e = 0; e < EmittersPerEffect; ++e) {
            auto emitter = std::make_unique<Plm::Emitter>("Emitter " + std::to_string(e));
            emitter->addBlock(Plm::BlockGenPeriodic::create());
            emitter->addBlock(PlmTest::EffectBuilder::fixedPositioner());
            effect.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
        }
        if (!handler->save()) {
            return {};
        }
    }
    return QString::fromStdString(project->path().string());
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "startup_benchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The report of one start of the program, read up to its end; the program is then closed as
// its window's close button does, so that it writes its settings and layout.
QString startOnce(const QProcessEnvironment& env, double* wallMs = nullptr, benchmark::State* state = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(CORVANE_EDITOR_PROGRAM, {});
    QString out;
    while (!out.contains("============================================\n") && process.waitForReadyRead(60000)) {
        out += QString::fromUtf8(process.readAllStandardOutput());
    }
    if (wallMs) {
        *wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    if (state) {
        state->PauseTiming();
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    process.waitForFinished(60000);
    if (state) {
        state->ResumeTiming();
    }
    return out;
}

// A configuration folder that the seed fills, and the environment that starts the program with
// it; the program has run once in it, so that later starts find the layout it saved.
struct Home {
    explicit Home(const std::function<void(QSettings&, const QString& home)>& seed)
    {
        application();
        QtTestFiles::makeFolders(dir.path() + "/.corvaneeditor");
        {
            QtTestFiles::IniSettings settings(dir.path() + "/.corvaneeditor/config_1_1_0.ini");
            settings.setValue("acceptedEulaVersion", 2);
            seed(settings, dir.path());
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        if (!env.contains("QT_QPA_PLATFORM")) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        firstReport = startOnce(env);
    }

    QtTestFiles::TemporaryDir dir;
    QProcessEnvironment env;
    QString firstReport;
};

// Starts the program once per iteration and reports the marks up to the main window shown and
// the event loop.
void runStartup(benchmark::State& state, const Home& home, const QString& expectedMark)
{
    if (!expectedMark.isEmpty() && !home.firstReport.contains(expectedMark)) {
        state.SkipWithError(("no \"" + expectedMark + "\" in the report:\n" + home.firstReport).toStdString().c_str());
        return;
    }
    double toWindow = 0;
    double toLoop = 0;
    double qapp = 0;
    double wall = 0;
    QString out;
    for (auto _ : state) {
        double wallMs = 0;
        out = startOnce(home.env, &wallMs, &state);
        wall += wallMs;
        qapp += markMs(out, "QApplication created");
        toWindow += markMs(out, "MainWnd created");
        toLoop += markMs(out, "Entering event loop");
    }
    // The whole report of the last start, to see where the time goes.
    if (qEnvironmentVariableIsSet("STARTUP_BENCHMARK_REPORTS")) {
        std::fputs(out.toUtf8().constData(), stderr);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["QApplication_ms"] = qapp / n;
    // The main window is shown inside its constructor.
    state.counters["window_shown_ms"] = toWindow / n;
    state.counters["event_loop_ms"] = toLoop / n;
    // From the process start (loading of the libraries included) to the report read.
    state.counters["wall_ms"] = wall / n;
}

void BM_StartupWithNoProject(benchmark::State& state)
{
    static const Home home([](QSettings&, const QString&) {});
    runStartup(state, home, {});
    // Goal: the main window shown within 500 ms of start.
    state.counters["goal_ratio"] = state.counters["window_shown_ms"] / 500.0;
}
BENCHMARK(BM_StartupWithNoProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

void BM_StartupReopeningAProjectOfAHundredEffects(benchmark::State& state)
{
    static const Home home([](QSettings& settings, const QString& dir) {
        const QString projectFile = writeProject(dir, "Hundred", ProjectEffects);
        settings.setValue("projects", QStringList{projectFile});
        settings.beginGroup("recents");
        settings.setValue("quantity", 1);
        settings.setValue("path0", projectFile);
        settings.endGroup();
    });
    runStartup(state, home, ") Project opened: Hundred\n");
    // Goal: the main window shown within 1 s of start.
    state.counters["goal_ratio"] = state.counters["window_shown_ms"] / 1000.0;
}
BENCHMARK(BM_StartupReopeningAProjectOfAHundredEffects)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace
