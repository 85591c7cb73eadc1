// Start-up of the editor program up to its event loop, as its own timing report measures it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

namespace {

// The milliseconds of a mark in the report, or -1.
double markMs(const QString& report, const QString& mark)
{
    const QRegularExpression line("\\[(\\d+) ms\\] \\(\\+\\d+ ms\\) " + QRegularExpression::escape(mark) + "\n");
    const auto match = line.match(report);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

void BM_StartupToEventLoop(benchmark::State& state)
{
    int argc = 1;
    char name[] = "startup_benchmark";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    {
        QDir().mkpath(home.path() + "/.corvaneeditor");
        QSettings seed(home.path() + "/.corvaneeditor/config_1_1_0.ini", QSettings::IniFormat);
        seed.setValue("acceptedEulaVersion", 2);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    if (!env.contains("QT_QPA_PLATFORM")) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    double toWindow = 0;
    double toLoop = 0;
    double qapp = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(CORVANE_EDITOR_PROGRAM, {});
        QString out;
        while (!out.contains("============================================\n") && process.waitForReadyRead(60000)) {
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        state.PauseTiming();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(60000);
        state.ResumeTiming();
        qapp += markMs(out, "QApplication created");
        toWindow += markMs(out, "MainWnd created");
        toLoop += markMs(out, "Entering event loop");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["QApplication_ms"] = qapp / n;
    state.counters["MainWnd_created_ms"] = toWindow / n;
    state.counters["event_loop_ms"] = toLoop / n;
    // Goal: the event loop within 500 ms of start with no project.
    state.counters["goal_ratio"] = toLoop / n / 500.0;
}
BENCHMARK(BM_StartupToEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
