// "Export all" in the editor's own project backend: the export dialog asks the remote export
// service, which asks for a login on demand, and writes the project's JavaScript exports.
#include "common/documents/project.h"
#include "common/export/export_files.h"
#include "common/export/export_server_connection.h"
#include "common/export/testing/export_testing.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/tests/editor_test_steps.h"

#include "exporters/registry/standard_exporters.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::closeWelcomeDialogs;
using EditorTesting::processEvents;

// A project with the JavaScript target on and the effects in its resources folder (the folder of
// each a path below it); their resource files.
std::vector<fs::path> makeJsProject(const fs::path& file, const std::vector<fs::path>& effects)
{
    // The effects are created after the save, so the saved file carries only the enabled target.
    // The model is destroyed when the function returns, and the window under test gets nothing but
    // the file's path.
    std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
    model->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>()->setEnabled(true);
    EXPECT_TRUE(model->save());
    std::vector<fs::path> paths;
    for (const fs::path& effect : effects) {
        // For "fx/fire" this is particles/fx and the resource is named "fire"; "rain" has no
        // parent path and lands in particles itself.
        const fs::path folder = file.parent_path() / "particles" / effect.parent_path();
        fs::create_directories(folder);
        // The folder was made directly on disk, so the model has to look at the disk again before
        // a resource is created in it.
        model->rescan();
        paths.push_back(model->createSystemResource(effect.filename().string(), folder)->path());
    }
    return paths;
}

QAction* exportAllAction(Ple::MainWnd& wnd)
{
    // Needs at least one open project, because front() of an empty list is undefined. With several
    // open, the first one's menu is used.
    return EditorTesting::actionNamed(*wnd.openProjects().front().menu, "Export all");
}

// Runs the action while a timer watches the export dialog: once it has finished it is grabbed,
// and closed by its button when it stays open.
void exportWatching(QAction* action, const QString& screenshot)
{
    // Local to the call, like everything the lambda captures by reference, so no tick can come
    // after the function has returned.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // While the login dialog or no dialog at all is on top, the cast gives null and the tick
        // does nothing. An empty screenshot name turns off the closing as well as the grabbing, so
        // it suits only runs that end by themselves.
        auto* dialog = qobject_cast<Ple::ModalProcess::ExportFiles*>(QApplication::activeModalWidget());
        if (dialog && dialog->isFinished() && !screenshot.isEmpty()) {
            WidgetTesting::saveScreenshot(dialog, screenshot);
            // Stopped before the button is pressed, so later ticks neither grab the dialog again
            // nor press twice.
            watcher.stop();
            // A run without errors gets no press: the dialog has to close on its own.
            if (dialog->hadErrors()) {
                // This sends a press without a release, so a slot on the button's clicked() signal
                // would not run from this alone.
                QTest::mousePress(dialog->findChild<QPushButton*>("buttonCancel"), Qt::LeftButton);
            }
        }
    });
    // Has to start before the trigger: the dialog is modal, and the ticks arrive from the event
    // loop that runs while it is open.
    watcher.start(20);
    action->trigger();
}

// The editor's main window talking to the service with the login "artist" stored in the settings,
// with the project open.
std::unique_ptr<Ple::MainWnd> openWithStoredLogin(const ExportTesting::ExportService& service, QSettings& settings,
                                                  const fs::path& project)
{
    // The settings are filled before the connection and the window are made from them. With the
    // login already stored, exports are expected to show no login dialog.
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    settings.setValue("export_login/login", "artist");
    settings.setValue("export_login/password", "pw");
    // The service's address goes in twice, once to the window and once to the connection behind
    // the backend. The connection is not handed out, so tests that inspect it build their window
    // themselves.
    auto wnd = std::make_unique<Ple::MainWnd>(
        "1.4.11-linux", service.address().toStdString(), settings,
        Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, service.address().toStdString())),
        Ple::makeToolWindows());
    processEvents();
    closeWelcomeDialogs();
    wnd->openProject(project, false);
    processEvents();
    return wnd;
}

// Node's --check parses the script without running it, so this proves valid syntax, not correct
// behaviour. A Node that can't be started, or that takes longer than 60 seconds, counts as a
// rejection too.
bool nodeAccepts(const fs::path& file)
{
    QProcess node;
    node.start(NODE_PROGRAM, {"--check", QString::fromStdString(file.string())});
    return node.waitForFinished(60000) && node.exitCode() == 0;
}

} // namespace

TEST(EditorExports, ExportAllLogsInOnDemandAndWritesEveryOutdatedExport)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QTemporaryDir dir;

    // A project with two effects and the JavaScript target on.
    const fs::path root = fs::path(dir.path().toStdString()) / "Sparks";
    const fs::path file = root / "Sparks.cvproj";
    const std::vector<fs::path> effects = makeJsProject(file, {"fx/fire", "rain"});
    ASSERT_EQ(effects.size(), 2u);

    ExportTesting::ExportService service(QJsonObject{{"accounts", QJsonObject{{"artist", "pw"}}}});
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    // Only the licence is accepted in advance. No login is stored, which is why the connection
    // starts logged out and the first export has to ask.
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    // The program's connection, for the address of the command line: every project exports
    // through it.
    const std::shared_ptr<Ple::ExportServerConnection> connection = Ple::makeExportServerConnection(
        settings, service.address().toStdString());
    EXPECT_EQ(connection->serverAddress(), service.address().toStdString());
    EXPECT_FALSE(connection->isLoggedIn());
    auto wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", service.address().toStdString(), settings,
                                              Ple::makeProjectBackend(connection), Ple::makeToolWindows());
    processEvents();
    closeWelcomeDialogs();

    wnd->openProject(file, false);
    processEvents();
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    auto* project = dynamic_cast<Ple::Project*>(wnd->openProjects().front().project);
    ASSERT_NE(project, nullptr);
    // Compares pointers: the project must use the very connection made above, or the isLoggedIn()
    // check after the export would say nothing about it.
    EXPECT_EQ(project->connection(), connection.get());
    QAction* exportAll = exportAllAction(*wnd);
    ASSERT_NE(exportAll, nullptr);

    // No exporter program stands beside the test: the service exports, after the login dialog.
    ExportTesting::LoginAnswers answers;
    ExportTesting::LoginAnswers::Answer login;
    login.login = "artist";
    login.password = "pw";
    answers.add(login);
    answers.beforeAnswer = [](QWidget* dialog) { WidgetTesting::saveScreenshot(dialog, "export_login_dialog"); };
    exportWatching(exportAll, "export_dialog_done");
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(answers.unanswered, 0);
    EXPECT_FALSE(QApplication::activeModalWidget());

    for (const fs::path& effect : effects) {
        // The folder below particles is kept: particles/fx/fire.cved becomes fx/fire.cved, then
        // export_js/fx/fire.js.
        const fs::path js = root / "export_js" / fs::relative(effect, root / "particles").replace_extension(".js");
        ASSERT_TRUE(fs::exists(js)) << js;
        EXPECT_TRUE(nodeAccepts(js)) << js;
    }
    const std::vector<ExportTesting::ExportService::Request> sent = service.requests();
    // One login request followed by one export for each of the two effects.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/api/export/auth");
    EXPECT_EQ(settings.value("export_login/login").toString(), "artist");
    EXPECT_TRUE(connection->isLoggedIn());

    // Nothing is outdated any more: the next run exports nothing and needs no login.
    exportWatching(exportAll, QString());
    // The count still includes the first run's three requests, so an unchanged 3 means that this
    // run sent none.
    EXPECT_EQ(service.requests().size(), 3u);

    // Destroys the window while the login answers, connection, settings and service still exist;
    // by reverse order of declaration the answers would go first.
    wnd.reset();
}

TEST(EditorExports, FailuresOfTheServiceAreListedAndTheDialogWaitsForTheUser)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "Storm";
    const fs::path file = root / "Storm.cvproj";
    makeJsProject(file, {"lightning", "thunder"});
    // One scripted reply for two effects: lightning receives the error, and thunder gets the
    // service's ordinary answer. This shows that a failed effect doesn't stop the ones after it.
    ExportTesting::ExportService service(QJsonObject{
        {"accounts", QJsonObject{{"artist", "pw"}}},
        {"export", QJsonObject{{"JS", QJsonArray{QJsonObject{{"json", QJsonObject{{"result", "UNKNOWN"},
                                                                                 {"message", "Quota <exceeded>"}}}}}}}}});
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    auto wnd = openWithStoredLogin(service, settings, file);

    QString console;
    QTimer reader;
    // The text is copied while the dialog is open, since the watcher closes it before
    // exportWatching returns. Polling every 5 ms against the watcher's 20 ms gives the copy time
    // to pick up the final text.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Ple::ModalProcess::ExportFiles*>(QApplication::activeModalWidget())) {
            console = dialog->findChild<QTextEdit*>("console")->toPlainText();
        }
    });
    reader.start(5);
    // Stored credentials: no login dialog.
    ExportTesting::LoginAnswers answers;
    exportWatching(exportAllAction(*wnd), "export_dialog_failure");
    EXPECT_TRUE(answers.shown.empty());
    // The angle brackets must survive as plain text; taken as markup, "<exceeded>" would vanish
    // from the console. The successful thunder adds no line.
    EXPECT_EQ(console, "lightning.cved:\nServer returned an error: Quota <exceeded>\n");
    // A login with the stored credentials and one request per effect: the failed export is not
    // tried again.
    EXPECT_EQ(service.requests().size(), 3u);
    EXPECT_TRUE(fs::exists(root / "export_js" / "thunder.js"));
    EXPECT_FALSE(fs::exists(root / "export_js" / "lightning.js"));
    wnd.reset();
}

// The GPU33 target of a project: the service's text for each effect, behind the header line, in
// the target's folder; nothing else is written.
TEST(EditorExports, Gpu33ExportsAreTheReturnedTextBehindTheHeaderLine)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "Glow";
    const fs::path file = root / "Glow.cvproj";
    {
        std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
        model->settings().findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>()->setEnabled(true);
        ASSERT_TRUE(model->save());
        fs::create_directories(root / "particles" / "effects");
        model->rescan();
        model->createSystemResource("fire", root / "particles" / "effects");
    }
    ExportTesting::ExportService service(QJsonObject{{"accounts", QJsonObject{{"artist", "pw"}}}});
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    auto wnd = openWithStoredLogin(service, settings, file);
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    exportWatching(exportAllAction(*wnd), "export_dialog_gpu33");

    const fs::path shader = root / "export_gpu33" / "effects" / "fire.shader";
    const std::string written = PlmTest::readFile(shader);
    // Stops before the line break, so the body taken below begins with the header's own newline.
    const std::string header = written.substr(0, written.find('\n'));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(header.rfind("// ", 0), 0u) << written;
    // The expected ending is 10 characters long: a space, the five of GPU33, another space and the
    // three of 1.0.
    EXPECT_EQ(header.substr(header.size() - 10), " GPU33 1.0") << written;
    // The exporter program's parameters: none.
    const std::string body = written.substr(header.size());
    // The first newline ends the header line and the second leaves an empty line before the
    // service's text.
    EXPECT_EQ(body.rfind("\n\nvar exported = {\"params\": [], ", 0), 0u) << written;
    EXPECT_NE(body.find("\"target\": \"GPU33\", \"version\": \"1.0\"};\n"), std::string::npos) << written;
    std::vector<fs::path> files;
    // The default-constructed iterator marks the end. The walk also visits the effects folder,
    // which the file check leaves out, so the list must hold exactly the one shader.
    for (fs::recursive_directory_iterator it(root / "export_gpu33"), end; it != end; ++it) {
        if (fs::is_regular_file(it->status())) {
            files.push_back(it->path());
        }
    }
    EXPECT_EQ(files, std::vector<fs::path>{shader});
    wnd.reset();
}
