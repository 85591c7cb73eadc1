// Runs the editor program itself: start-up report, options, settings and log file on disk.
#include "exporters/registry/standard_exporters.h"
#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        configDir = home.path() + "/.corvaneeditor";
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // The X server when the tests have one (as scripts/test.sh gives them), else offscreen.
        env.insert("QT_QPA_PLATFORM", env.value("DISPLAY").isEmpty() ? "offscreen" : "xcb");
        return env;
    }

    // Runs with arguments to its end (options that end it before the window).
    ProgramRun runToEnd(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(CORVANE_EDITOR_PROGRAM, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    // Starts the editor and reads its output until the text has appeared (or the output ends).
    QString startAndReadUntil(QProcess& process, const QString& text, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment());
        process.start(CORVANE_EDITOR_PROGRAM, arguments);
        QString out;
        while (!out.contains(text) && process.waitForReadyRead(60000)) {
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return out;
    }

    // Starts the editor, waits for its start-up report (and, given a name, for the screen grab
    // <build>/screenshots/<name>.png on an X server), then ends it as the system does.
    ProgramRun runUntilReportThenTerminate(const QStringList& arguments = {}, const QString& screenshot = {})
    {
        QProcess process;
        QString out = startAndReadUntil(process, "============================================\n", arguments);
        if (!screenshot.isEmpty() && !environment().value("DISPLAY").isEmpty()) {
            QtTestFiles::makeFolders(CORVANE_SCREENSHOT_DIR);
            QProcess grab;
            grab.setProcessEnvironment(environment());
            grab.start(CORVANE_SCREEN_GRAB, {QString(CORVANE_SCREENSHOT_DIR) + "/" + screenshot + ".png"});
            EXPECT_TRUE(grab.waitForFinished(60000));
            EXPECT_EQ(grab.exitCode(), 0);
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(60000));
        out += QString::fromUtf8(process.readAllStandardOutput());
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out};
    }

    // The text of the one file of the configuration folder whose name the pattern matches; empty
    // (and a failure) when there is not exactly one.
    QString onlyFile(const QString& pattern) const
    {
        const QStringList names = QDir(configDir).entryList({pattern}, QDir::Files);
        EXPECT_EQ(names.size(), 1) << pattern.toStdString();
        QFile file(configDir + "/" + names.value(0));
        return names.size() == 1 && file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList logFiles() const
    {
        return QDir(configDir).entryList({"editor.g3log.*.log"}, QDir::Files);
    }

    void seedSettings(const std::function<void(QSettings&)>& fill)
    {
        QtTestFiles::makeFolders(configDir);
        QtTestFiles::IniSettings settings(configDir + "/config_1_1_0.ini");
        fill(settings);
    }

    // The value of the settings file as it is on disk (read from a copy: the settings of one file
    // share what they hold within a process).
    QVariant storedValue(const QString& key)
    {
        const QString copy = home.filePath(QStringLiteral("stored%1.ini").arg(++reads));
        QtTestFiles::copyFile(configDir + "/config_1_1_0.ini", copy);
        return QtTestFiles::IniSettings(copy).value(key);
    }

    QtTestFiles::TemporaryDir home;
    QString configDir;
    int reads = 0;
};

TEST_F(Program, HelpPrintsTheOptionsExitsWithOneAndKeepsTheLog)
{
    const ProgramRun run = runToEnd({"--help"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("Available options")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Produces help message."));
    EXPECT_FALSE(run.out.contains("STARTUP TIMING REPORT"));
    EXPECT_EQ(logFiles().size(), 1);
}

TEST_F(Program, AnOptionWithoutItsValueIsReportedWithTheOptionsAndExitsNonZero)
{
    const ProgramRun run = runToEnd({"--exportServer"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("exportServer")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Available options"));
    EXPECT_FALSE(run.out.contains("STARTUP TIMING REPORT"));
}

TEST_F(Program, StartsShowsTheReportAndOnTerminationWritesSettingsAndDeletesItsLog)
{
    const QString recent = home.filePath("Recent.cvproj");
    QtTestFiles::writeFile(recent, {});
    seedSettings([&](QSettings& s) {
        s.setValue("acceptedEulaVersion", 2);
        s.beginGroup("recents");
        s.setValue("quantity", 1);
        s.setValue("path0", recent);
        s.endGroup();
    });

    const ProgramRun first = runUntilReportThenTerminate({"--unknownOption", "x"}, "program_first_start");
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
    const QString report = first.out;
    EXPECT_TRUE(report.contains("\n========== STARTUP TIMING REPORT ==========\n[0 ms] (+0 ms) Start\n")) << report.toStdString();
    EXPECT_TRUE(report.contains(") MainWnd created\n[")) << report.toStdString();
    EXPECT_TRUE(report.contains(") Entering event loop\n============================================\n\n"));
    EXPECT_TRUE(report.contains("showMaximized (no saved layout)"));
    EXPECT_TRUE(logFiles().isEmpty());

    QtTestFiles::IniSettings written(configDir + "/config_1_1_0.ini");
    EXPECT_FALSE(written.value("geometry").toByteArray().isEmpty());
    EXPECT_FALSE(written.value("dockManagerState").toByteArray().isEmpty());
    EXPECT_EQ(written.value("recents/quantity").toInt(), 1);
    EXPECT_EQ(written.value("recents/path0").toString(), recent);
    EXPECT_EQ(written.value("acceptedEulaVersion").toInt(), 2);

    // The second start restores the layout it wrote.
    const ProgramRun second = runUntilReportThenTerminate();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains("restoreWindowsLayout start"));
    EXPECT_TRUE(second.out.contains("  dockManager_->restoreState done"));
    EXPECT_FALSE(second.out.contains("showMaximized (no saved layout)"));
    QtTestFiles::IniSettings again(configDir + "/config_1_1_0.ini");
    EXPECT_EQ(again.value("recents/path0").toString(), recent);
    EXPECT_EQ(again.value("dockManagerState").toByteArray(), written.value("dockManagerState").toByteArray());
}

TEST_F(Program, AConfigurationFolderThatCannotBeWrittenStillStartsAndLogsToStandardError)
{
    // A file stands where the configuration folder belongs: nothing can be written there.
    QtTestFiles::writeFile(configDir, {});
    QProcess process;
    const QString out = startAndReadUntil(process, "============================================\n");
    EXPECT_TRUE(out.contains(") Entering event loop\n")) << out.toStdString();
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(errors.count("No log file: "), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Logging to standard error.")) << errors.toStdString();
    // Closing would ask about the settings that cannot be written; nothing more to see here.
    process.kill();
    EXPECT_TRUE(process.waitForFinished(60000));
}

TEST_F(Program, AProjectOnDiskOpensAndComesBackAfterARestart)
{
    // A project as the create command writes it; the program was left with it open.
    const QString projectFile = home.filePath("Fireworks/Fireworks.cvproj");
    QtTestFiles::makeFolders(home.filePath("Fireworks"));
    ASSERT_TRUE(Plm::Project::create(projectFile.toStdString()));
    seedSettings([&](QSettings& s) {
        s.setValue("acceptedEulaVersion", 2);
        s.setValue("projects", QStringList{projectFile});
        s.beginGroup("recents");
        s.setValue("quantity", 1);
        s.setValue("path0", projectFile);
        s.endGroup();
    });

    for (const char* screenshot : {"program_with_project", "program_with_project_restarted"}) {
        SCOPED_TRACE(screenshot);
        const ProgramRun run = runUntilReportThenTerminate({}, screenshot);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(") Opening project: Fireworks\n")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(")     Project constructor done\n"));
        EXPECT_TRUE(run.out.contains(") Project opened: Fireworks\n"));
        EXPECT_FALSE(run.out.contains("Error opening project"));
        QtTestFiles::IniSettings written(configDir + "/config_1_1_0.ini");
        EXPECT_EQ(written.value("projects").toStringList(), QStringList{projectFile});
        EXPECT_EQ(written.value("recents/quantity").toInt(), 1);
        EXPECT_EQ(written.value("recents/path0").toString(), projectFile);
    }
}

// The program knows the standard export targets: a project's stored JavaScript, C# and GPU33
// settings are read, not reported as an unknown target.
TEST_F(Program, AProjectsJavaScriptCSharpAndGpu33ExportSettingsAreKnown)
{
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    const QString projectFile = home.filePath("Web/Web.cvproj");
    QtTestFiles::makeFolders(home.filePath("Web"));
    {
        std::unique_ptr<Plm::Project> project = Plm::Project::create(projectFile.toStdString());
        ASSERT_TRUE(project);
        auto* js = project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
        ASSERT_TRUE(js);
        js->setEnabled(true);
        js->setExportType(Plm::Js::V1_0::ExportSettings::Es6);
        auto* unity = project->settings().findExportSettingsOfType<Plm::Cs::V1_1::ExportSettingsUnity>();
        ASSERT_TRUE(unity);
        unity->setEnabled(true);
        auto* gpu33 = project->settings().findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>();
        ASSERT_TRUE(gpu33);
        gpu33->setEnabled(true);
        ASSERT_TRUE(project->save());
    }
    seedSettings([&](QSettings& s) {
        s.setValue("acceptedEulaVersion", 2);
        s.setValue("projects", QStringList{projectFile});
    });
    const ProgramRun run = runUntilReportThenTerminate();
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(") Project opened: Web\n")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("Unknown export settings id")) << run.out.toStdString();
}

TEST_F(Program, ACrashWritesABacktraceBesideTheKeptLog)
{
    seedSettings([](QSettings& s) { s.setValue("acceptedEulaVersion", 2); });
    QProcess process;
    startAndReadUntil(process, "Entering event loop");
    // A fault of the GUI thread (its thread id is the process id).
    const auto pid = static_cast<pid_t>(process.processId());
    ::syscall(SYS_tgkill, pid, pid, SIGSEGV);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    const QString text = onlyFile("crash.*.txt");
    EXPECT_TRUE(text.contains("Corvane Editor crash report"));
    EXPECT_TRUE(text.contains("signal: 11"));
    EXPECT_TRUE(text.contains("editor.g3log."));
    EXPECT_TRUE(text.contains(" 0# ")) << text.toStdString();
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_EQ(QDir(configDir).entryList({"crash.*.log"}, QDir::Files).size(), 1);

    // The next start tells where the report is, once: the settings record it as told.
    const ProgramRun next = runUntilReportThenTerminate();
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString();
    EXPECT_EQ(QtTestFiles::IniSettings(configDir + "/config_1_1_0.ini").value("crashReports/lastTold").toString(),
              QDir(configDir).entryList({"crash.*.txt"}, QDir::Files).value(0));
}

// What a run changes in the settings reaches their file while it runs: killed (no close, no
// normal exit) once the agreement was answered and a project opened, the next start asks nothing
// again and has the project open and first among the recent ones.
TEST_F(Program, TheAgreementAndAProjectOpenedOutliveAKill)
{
    QtTestFiles::makeFolders(configDir);
    const QString settings = configDir + "/config_1_1_0.ini";
    const QString project = home.filePath("Kept/Kept.cvproj");
    QProcess change;
    change.setProcessEnvironment(environment());
    change.start(CORVANE_SETTINGS_PROBE, {settings, "change", project});
    ASSERT_TRUE(change.waitForFinished(utils::testing::HangGuardMs));
    EXPECT_EQ(change.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(QString::fromUtf8(change.readAllStandardOutput()), "agreement asked\nkept\n");

    QProcess report;
    report.setProcessEnvironment(environment());
    report.start(CORVANE_SETTINGS_PROBE, {settings, "report"});
    ASSERT_TRUE(report.waitForFinished(utils::testing::HangGuardMs));
    EXPECT_EQ(report.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(report.readAllStandardOutput()), "project " + project + "\nrecent " + project + "\n");
}

// The layout of a first start reaches the settings while the program runs: killed then, the next
// start restores it.
TEST_F(Program, TheLayoutOfAKilledRunComesBackAtTheNextStart)
{
    seedSettings([](QSettings& s) { s.setValue("acceptedEulaVersion", 2); });
    QProcess process;
    EXPECT_TRUE(startAndReadUntil(process, "showMaximized (no saved layout)").contains("showMaximized (no saved layout)"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !storedValue("dockManagerState").toByteArray().isEmpty(); },
                                utils::testing::HangGuardMs))
        << "the layout is written while the program runs";
    process.kill();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_FALSE(storedValue("geometry").toByteArray().isEmpty());

    const ProgramRun next = runUntilReportThenTerminate();
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString();
    EXPECT_TRUE(next.out.contains("restoreWindowsLayout start")) << next.out.toStdString();
    EXPECT_FALSE(next.out.contains("showMaximized (no saved layout)"));
}

// A fault after a normal shutdown has deleted the log (a destructor that runs late): the report
// still holds the log's last lines, and the whole log is kept beside it.
TEST_F(Program, AFaultAfterTheLogWasDeletedKeepsTheLogWithTheReport)
{
    QtTestFiles::makeFolders(configDir);
    QProcess probe;
    probe.start(CORVANE_CRASH_PROBE, {configDir});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QDir(configDir).entryList({"probe.g3log.*.log"}, QDir::Files).isEmpty()) << "the shutdown deleted the log";
    const QString text = onlyFile("crash.*.txt");
    EXPECT_TRUE(text.contains("signal: 11"));
    EXPECT_TRUE(text.contains("last lines of the log:\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("probe line 499")) << text.toStdString();
    EXPECT_TRUE(text.contains("the last line before the shutdown")) << text.toStdString();
    const QString kept = onlyFile("crash.*.log");
    EXPECT_TRUE(kept.contains("probe line 0\n")) << "the whole log";
    EXPECT_TRUE(kept.contains("the last line before the shutdown"));
}

} // namespace
