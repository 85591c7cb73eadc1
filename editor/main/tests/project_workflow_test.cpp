// The editor's own project backend behind the main window: a project is created through the
// wizard, found again after a restart, closed, reopened from the recents, and the window is
// grabbed with it open; its settings are changed in the settings dialog and saved; its effects
// are compiled for the preview.
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/project_api/i_project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/services/command_confirmations.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/tests/editor_test_steps.h"
#include "main/startup_steps.h"
#include "preview/compile/exported_resource.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/test_exporters.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::actionNamed;
using EditorTesting::closeWelcomeDialogs;
using EditorTesting::processEvents;

// Holds one editor run: a temporary directory, the settings file inside it and the main window.
// The window and the export server connection are built on *settings, and members are destroyed in
// reverse order, so the window goes first, then the settings, then the directory with all projects
// in it. Keep that order when adding members.
struct Editor {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;

    // Builds a window on config.ini in the temporary directory. The path is the same each time, so
    // a second start reads what the previous run stored there.
    void start()
    {
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        // Stored before the window is constructed, so that the window finds the current version
        // already accepted.
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        // Queued start-up work gets its turn before the welcome dialogs are closed; the tests then
        // click in a main window with nothing in front of it.
        processEvents();
        closeWelcomeDialogs();
    }

    // Closes as the user does (save questions, settings written) and starts again.
    void restart()
    {
        wnd->close();
        processEvents();
        // A close that was refused would leave the window visible. The assertion returns from
        // restart() only, so the old window then stays in place and the calling test carries on
        // with it.
        ASSERT_FALSE(wnd->isVisible());
        // The window goes before the settings it refers to. Destroying the QSettings writes
        // pending changes to config.ini, which start() then reads into a new object.
        wnd.reset();
        settings.reset();
        start();
    }

    // Projects > New, the folder chosen in the wizard's folder dialog and the name typed; the
    // wizard stays on its first page.
    Ple::DialogCreateProject* startWizard(const fs::path& folder, const QString& name)
    {
        auto* dialog = qobject_cast<Ple::DialogCreateProject*>(wnd->showCreateProjectDialog());
        if (!dialog) {
            return nullptr;
        }
        // The folder answer is queued before the click because the folder dialog is modal: the
        // click does not return until that dialog has been closed. done() then shows that the
        // answer was used.
        DialogsTesting::ModalAnswers answers;
        answers.chooseFolder(folder);
        QTest::mouseClick(DialogsTesting::child<QToolButton>(dialog, "folderButton"), Qt::LeftButton);
        EXPECT_TRUE(answers.done());
        auto* nameEdit = DialogsTesting::child<QLineEdit>(dialog, "name");
        // Typing replaces the selection, so the result does not depend on what the field already
        // holds.
        nameEdit->selectAll();
        QTest::keyClicks(nameEdit, name);
        return dialog;
    }
    static void click(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(DialogsTesting::child<QPushButton>(dialog, button), Qt::LeftButton);
    }

    // A new project "<name>/<name>.cvproj" in the folder, opened from the menu's road; null when
    // it did not open.
    Ple::Project* openNewProject(const std::string& name, fs::path* file = nullptr)
    {
        // For example, "Sparks" gives Sparks/Sparks.cvproj inside the temporary directory.
        const fs::path path = fs::path(dir.path().toStdString()) / name / (name + ".cvproj");
        fs::create_directories(path.parent_path());
        // This only puts a project file on disk; the result is dropped, and the window opens the
        // project from the path as it would any existing one.
        if (!Plm::Project::create(path)) {
            return nullptr;
        }
        wnd->openProject(path, false);
        processEvents();
        if (file) {
            *file = path;
        }
        // Takes the last entry of the window's list, which is the new project as long as the
        // editor had none open before. An empty list or an entry of another type gives null.
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
    }

    // Lists the files of the open projects in the window's order. Tests compare the whole vector,
    // so an extra project fails them just as a missing one does.
    std::vector<fs::path> openPaths() const
    {
        std::vector<fs::path> paths;
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            paths.push_back(p.project->path());
        }
        return paths;
    }
};

} // namespace

// Follows one project through three runs of the editor: created in the first, still open in the
// second and closed there, absent from the third until it is picked from the recents.
TEST(EditorProjects, CreatedProjectComesBackAfterARestartAndFromTheRecents)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The style sheet belongs to the application, not to this window, so it is cleared again at
    // the end of the test.
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    Editor editor;
    editor.start();

    const fs::path file = fs::path(editor.dir.path().toStdString()) / "Fireworks" / "Fireworks.cvproj";
    fs::create_directories(file.parent_path());
    // Projects > New: the wizard, through its four pages with their defaults.
    Ple::DialogCreateProject* dialog = editor.startWizard(file.parent_path(), "Fireworks");
    ASSERT_NE(dialog, nullptr);
    // Four pages need three clicks on "next" (0 to 1, 1 to 2, 2 to 3); the last page is finished
    // with "create".
    for (int page = 0; page < 3; ++page) {
        Editor::click(dialog, "next");
    }
    Editor::click(dialog, "create");
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_regular_file(file));
    // The test made only the project's own folder, so "particles" must come from the wizard.
    EXPECT_TRUE(fs::is_directory(file.parent_path() / "particles"));
    // The project enters the recents when it is created, not first when it is closed.
    ASSERT_EQ(editor.wnd->recents()->size(), 1u);

    // The project stays open over a restart.
    editor.restart();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    // Closed through its menu, it comes back from the recents.
    QMenu* menu = editor.wnd->openProjects().front().menu;
    // The action is taken by position, so its text is checked before it is triggered; an entry
    // appended to the menu later fails here instead of being run.
    ASSERT_EQ(menu->actions().back()->text(), "Close");
    menu->actions().back()->trigger();
    processEvents();
    closeWelcomeDialogs();
    EXPECT_TRUE(editor.openPaths().empty());
    // This restart shows that closing is remembered: the project must not reopen by itself, yet
    // the recents still list it, by its name without the extension.
    editor.restart();
    EXPECT_TRUE(editor.openPaths().empty());
    ASSERT_FALSE(editor.wnd->recentsMenu()->actions().isEmpty());
    EXPECT_EQ(editor.wnd->recentsMenu()->actions().front()->text(), "Fireworks");
    editor.wnd->recentsMenu()->actions().front()->trigger();
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    // Size and layout are set just before the grab, so the picture does not depend on what the
    // restarts restored.
    editor.wnd->resize(1280, 800);
    editor.wnd->resetWindowsLayout({});
    processEvents();
    WidgetTesting::saveScreenshot(editor.wnd.get(), "main_window_with_created_project");
    app->setStyleSheet(QString());
}

// A user creates a project through the wizard and changes its folders, preview and export
// settings in the settings dialog; the saved project file holds exactly what the forms showed.
TEST(EditorProjects, WizardAndSettingsDialogEndUpInTheSavedProjectFile)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    // The scope comes before the registrations and before the editor, so it is destroyed after the
    // window that works with those exporters.
    Plm::ExporterRegistryScope registry;
    PlmTest::registerTestExporters();
    Editor editor;
    editor.start();
    const fs::path folder = fs::path(editor.dir.path().toStdString()) / "Comet";
    fs::create_directories(folder / "art");
    const fs::path file = folder / "Comet.cvproj";
    using DialogsTesting::child;

    // The typed name has an extension of its own, which the wizard replaces: "Comet.old" ends up
    // as Comet.cvproj, as the check of the open paths after "create" shows.
    Ple::DialogCreateProject* wizard = editor.startWizard(folder, "Comet.old");
    ASSERT_NE(wizard, nullptr);
    Editor::click(wizard, "next");
    // Folders: the textures folder, kept relative.
    DialogsTesting::ModalAnswers answers;
    // Two answers are queued in the order they are needed: the folder dialog first, then Yes to
    // the question that follows it. The absolute path chosen here shows as "./art" in the field.
    answers.chooseFolder(folder / "art");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(child<QToolButton>(wizard->page(1), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(child<QLineEdit>(wizard->page(1), "texturesPathEdit_")->text(), "./art");
    Editor::click(wizard, "next");
    // Preview: perspective with Y up and a whole angle.
    DialogsTesting::clickButton(child<QRadioButton>(wizard->page(2), "projPerspRadio_"));
    DialogsTesting::clickButton(child<QCheckBox>(wizard->page(2), "flippedYCheck_"));
    // The fraction is typed on purpose: 30.4 is saved as 30. The value is committed by leaving the
    // field, as when a user moves on to the next control.
    DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(wizard->page(2), "projPerspAngle_"), "30.4",
                                    DialogsTesting::Commit::LeaveField);
    Editor::click(wizard, "next");
    // Export: JavaScript as ES6 at half capacity.
    DialogsTesting::clickGroupCheckBox(child<QGroupBox>(wizard->page(3), "exportJs_"));
    // A checkable group box disables its contents while it is unticked, so exportJs_ has to be
    // ticked before the radio button can take a click. The same holds for the command group and
    // its line edit below.
    DialogsTesting::clickButton(child<QRadioButton>(wizard->page(3), "exportJsTypeEs6_"));
    DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(wizard->page(3), "jsCapacityScale_"), "50",
                                    DialogsTesting::Commit::LeaveField);
    DialogsTesting::clickGroupCheckBox(child<QGroupBox>(wizard->page(3), "jsPostExportCmdGroup_"));
    QTest::keyClicks(child<QLineEdit>(wizard->page(3), "jsPostExportCmd_"), "./publish.sh");
    // The previous page does not disappear at once. Waiting until it is hidden keeps it out of the
    // screenshot.
    ASSERT_TRUE(QTest::qWaitFor([wizard] { return !wizard->page(2)->isVisible(); }));
    WidgetTesting::saveScreenshot(wizard, "program_create_project_export");
    Editor::click(wizard, "create");
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_directory(folder / "art"));

    // Settings from the project's menu: the renderer, Z forward, and C# switched to its newer version.
    QMenu* menu = editor.wnd->openProjects().front().menu;
    QAction* settingsAction = actionNamed(*menu, "Settings");
    ASSERT_NE(settingsAction, nullptr);
    bool seen = false;
    // The settings dialog is modal, so trigger() below returns only once it is closed. The timer
    // is therefore armed first, and its function runs inside the dialog's own event loop.
    QTimer::singleShot(0, editor.wnd.get(), [&] {
        auto* dialog = editor.wnd->findChild<Ple::DialogProjectSettings*>();
        ASSERT_NE(dialog, nullptr);
        // An assertion inside the lambda leaves only the lambda. This flag carries the result out,
        // so the test also stops when the dialog was not found or the timer did not fire.
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Comet.cvproj - Project Settings");
        EXPECT_EQ(child<QLineEdit>(dialog, "texturesPathEdit_")->text(), "./art");
        auto* tabs = child<QTabWidget>(dialog, "tabWidget");
        // The tab is switched first because a widget on a hidden page cannot take the keyboard
        // focus that the key press needs.
        tabs->setCurrentIndex(1);
        auto* renderer = child<QComboBox>(dialog, "rendererType_");
        renderer->setFocus();
        // One step down moves from the first renderer to the second, saved as rendererType 1.
        QTest::keyClick(renderer, Qt::Key_Down);
        DialogsTesting::clickButton(child<QCheckBox>(dialog, "flippedZCheck_"));
        tabs->setCurrentIndex(2);
        DialogsTesting::clickGroupCheckBox(child<QGroupBox>(dialog, "exportCs_"));
        // Changing the version brings up a question while the key press is still being handled, so
        // the Yes has to be queued beforehand.
        answers.answer(QMessageBox::Yes);
        auto* csVersion = child<QComboBox>(dialog, "csVersionCombo_");
        csVersion->setFocus();
        QTest::keyClick(csVersion, Qt::Key_Down);
        EXPECT_TRUE(answers.done());
        DialogsTesting::clickGroupCheckBox(child<QGroupBox>(dialog, "csPostExportCmdGroup_"));
        // The spaces around the command are trimmed: both the saved file and the confirmation hold
        // "./deploy.sh %EFFECT%".
        QTest::keyClicks(child<QLineEdit>(dialog, "csPostExportCmd_"), "  ./deploy.sh %EFFECT%  ");
        WidgetTesting::saveScreenshot(dialog, "program_project_settings_export");
        QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox_")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    settingsAction->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(editor.wnd->findChild<Ple::DialogProjectSettings*>(), nullptr);
    processEvents(); // the project applies the settings on the next pass

    // Save all writes the project file.
    QAction* saveAll = actionNamed(*menu, "Save all");
    ASSERT_NE(saveAll, nullptr);
    saveAll->trigger();
    processEvents();
    // The file is read into a separate project, so the checks below see what is on disk and not
    // the open project's memory.
    const std::unique_ptr<Plm::Project> saved = Plm::Project::open(file);
    ASSERT_TRUE(saved);
    const Plm::ProjectSettings& settings = saved->settings();
    // Paths compare element by element, so "./art" would not match here: the form shows the
    // leading dot, the file leaves it out.
    EXPECT_EQ(settings.texturesPath(), fs::path("art"));
    EXPECT_EQ(settings.resourcesPath(), fs::path("particles"));
    EXPECT_EQ(settings.projection(), 1);
    EXPECT_FALSE(settings.flippedY());
    EXPECT_TRUE(settings.flippedZ());
    EXPECT_EQ(settings.perspAngle(), 30.0f);
    EXPECT_EQ(settings.rendererType(), 1);
    const auto& js = dynamic_cast<const Plm::Js::V1_0::ExportSettings&>(*settings.findExportSettings("Js.v1_0"));
    EXPECT_TRUE(js.isEnabled());
    EXPECT_EQ(js.exportType(), Plm::Js::V1_0::ExportSettings::Es6);
    EXPECT_EQ(js.capacityScale(), 50);
    const auto* csOld = dynamic_cast<const Plm::CommonFileExportSettings*>(settings.findExportSettings("CsGeneric.v1_0"));
    const auto* csNew = dynamic_cast<const Plm::CommonFileExportSettings*>(settings.findExportSettings("CsGeneric.v1_1"));
    ASSERT_TRUE(csOld && csNew);
    // Each version has its own settings entry. Switching moves the enabled state from v1_0 to
    // v1_1, and the old entry stays in the file, disabled.
    EXPECT_FALSE(csOld->isEnabled());
    EXPECT_TRUE(csNew->isEnabled());
    EXPECT_TRUE(csNew->isPostExportCmdEnabled());
    EXPECT_EQ(csNew->postExportCmd(), "./deploy.sh %EFFECT%");
    EXPECT_TRUE(js.isPostExportCmdEnabled());
    EXPECT_EQ(js.postExportCmd(), "./publish.sh");
    // Typed by the user, in the wizard and in the settings dialog, the commands are confirmed for
    // the project in the user's settings.
    const Ple::CommandConfirmations confirmations(*editor.settings);
    EXPECT_TRUE(confirmations.isConfirmed(QString::fromStdString(file.string()), "./deploy.sh %EFFECT%"));
    EXPECT_TRUE(confirmations.isConfirmed(QString::fromStdString(file.string()), "./publish.sh"));
    const auto& gpu33 = dynamic_cast<const Plm::GPU33::V1_0::ExportSettings&>(*settings.findExportSettings("GPU33.v1_0"));
    // Neither dialog touched this exporter: it has an entry in the file but stays off.
    EXPECT_FALSE(gpu33.isEnabled());

    editor.wnd->close();
    processEvents();
    app->setStyleSheet(QString());
}

// Compiles a new effect through the project's cache, edits the effect in the model and checks that
// the window's update pass compiles it again.
TEST(EditorProjects, EveryProjectCompilesItsEffectsForThePreview)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    fs::path file;
    Ple::Project* project = editor.openNewProject("Sparks", &file);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    Ple::CompileCache* cache = project->compileCache();
    ASSERT_NE(cache, nullptr) << "the program gives the project the preview's compile cache";
    Plm::Project& model = *project->projectModel();
    const fs::path effect = model.createSystemResource("fx", model.rootFolder().path())->path();
    const std::shared_ptr<const Ple::ExportedResource> compiled = cache->exportedResource(effect);
    ASSERT_TRUE(compiled && compiled->content);
    EXPECT_TRUE(compiled->content->systemShell);

    // The main window's update pass rebuilds it after an edit, and the project reports it.
    std::vector<fs::path> rebuilt;
    // Connected after the first compile, so the list collects only what the update pass rebuilds.
    QObject::connect(project, &Ple::IProject::resourceRebuilt, [&](const fs::path& path) { rebuilt.push_back(path); });
    // Kept for the comparison at the end: the rebuilt effect is read through the same "compiled"
    // pointer and must show a different shell.
    const auto shell = compiled->content->systemShell;
    model.findHandler(effect)->resource()->asSystemResource()->system().setFpsOverride(24.0f);
    editor.wnd->updateAllWindows();
    // Comparing the whole vector also requires that the effect is reported exactly once.
    EXPECT_EQ(rebuilt, std::vector<fs::path>{effect});
    EXPECT_NE(compiled->content->systemShell, shell);
}

// Changes the settings of an open project from two sides, by the window's own action and by a file
// written behind its back, and reads both results from the same model object.
TEST(EditorProjects, TheRendererSwitchAndOutsideChangesReachTheOpenProject)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    fs::path file;
    Ple::Project* project = editor.openNewProject("Embers", &file);
    ASSERT_NE(project, nullptr);
    Plm::Project& model = *project->projectModel();

    // Ctrl+Shift+R: the settings change applies on the next pass, with nothing unsaved to ask about.
    editor.wnd->rendererSwitchAction()->trigger();
    // Still the old value: the trigger only queues the change, and the event pass below applies
    // it.
    EXPECT_EQ(model.settings().rendererType(), 0);
    processEvents();
    EXPECT_EQ(model.settings().rendererType(), 1);

    // Another program writes the project file: "Refresh from disk" asks whether to read it.
    std::unique_ptr<Plm::ProjectSettings> outside = model.settings().clone();
    outside->setRendererType(0);
    outside->setPerspAngle(60.0f);
    const std::vector<uint8_t> bytes = Plm::Project::projectFileBytes(*outside);
    ASSERT_TRUE(utils::writeFileAtomically(file, bytes.data(), bytes.size()));
    QAction* refresh = actionNamed(*editor.wnd->openProjects().front().menu, "Refresh from disk");
    ASSERT_NE(refresh, nullptr);
    DocumentsTesting::ModalAnswers answers;
    // Queued before the trigger, since the question blocks until it is answered.
    answers.push(QMessageBox::Yes);
    refresh->trigger();
    processEvents();
    // Exactly one question: the renderer switch above left no unsaved change to ask about. It also
    // guards the access to seen[0].
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Project file changed on disk.");
    EXPECT_EQ(model.settings().rendererType(), 0);
    EXPECT_EQ(model.settings().perspAngle(), 60.0f);
}
