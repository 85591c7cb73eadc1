// The editor's own project backend behind the main window: a project is created, found again after
// a restart, closed, reopened from the recents, and the window is grabbed with it open.
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/project_api/i_project.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/compile/export_handler.h"
#include "preview/compile/exported_resource.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

namespace fs = boost::filesystem;

namespace {

void processEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void closeWelcomeDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            QObject::disconnect(d, &QDialog::finished, nullptr, nullptr);
            d->hide();
            d->deleteLater();
        }
    }
    processEvents();
}

struct Editor {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;

    void start()
    {
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings, Ple::makeProjectBackend(), Ple::makeToolWindows());
        processEvents();
        closeWelcomeDialogs();
    }

    // Closes as the user does (save questions, settings written) and starts again.
    void restart()
    {
        wnd->close();
        processEvents();
        ASSERT_FALSE(wnd->isVisible());
        wnd.reset();
        settings.reset();
        start();
    }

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

TEST(EditorProjects, CreatedProjectComesBackAfterARestartAndFromTheRecents)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    Editor editor;
    editor.start();

    const fs::path file = fs::path(editor.dir.path().toStdString()) / "Fireworks" / "Fireworks.cvproj";
    fs::create_directories(file.parent_path());
    // Projects > New: the dialog asks for the file; the suffix is added when missing.
    auto* dialog = qobject_cast<QFileDialog*>(editor.wnd->showCreateProjectDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
    dialog->selectFile("Fireworks");
    static_cast<QDialog*>(dialog)->accept();
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_directory(file.parent_path() / "particles"));
    ASSERT_EQ(editor.wnd->recents()->size(), 1u);

    // The project stays open over a restart.
    editor.restart();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    // Closed through its menu, it comes back from the recents.
    QMenu* menu = editor.wnd->openProjects().front().menu;
    ASSERT_EQ(menu->actions().back()->text(), "Close");
    menu->actions().back()->trigger();
    processEvents();
    closeWelcomeDialogs();
    EXPECT_TRUE(editor.openPaths().empty());
    editor.restart();
    EXPECT_TRUE(editor.openPaths().empty());
    ASSERT_FALSE(editor.wnd->recentsMenu()->actions().isEmpty());
    EXPECT_EQ(editor.wnd->recentsMenu()->actions().front()->text(), "Fireworks");
    editor.wnd->recentsMenu()->actions().front()->trigger();
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    editor.wnd->resize(1280, 800);
    editor.wnd->resetWindowsLayout({});
    processEvents();
    WidgetTesting::saveScreenshot(editor.wnd.get(), "main_window_with_created_project");
    app->setStyleSheet(QString());
}

TEST(EditorProjects, EveryProjectCompilesItsEffectsForThePreview)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    const fs::path file = fs::path(editor.dir.path().toStdString()) / "Sparks" / "Sparks.cvproj";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    editor.wnd->openProject(file, false);
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    auto* project = qobject_cast<Ple::Project*>(editor.wnd->openProjects().front().project);
    ASSERT_NE(project, nullptr);
    auto* cache = dynamic_cast<Ple::ExportHandler*>(project->exportHandler());
    ASSERT_NE(cache, nullptr) << "the program gives the project the preview's compile cache";
    Plm::Project& model = *project->projectModel();
    const fs::path effect = model.createSystemResource("fx", model.rootFolder().path())->path();
    const std::shared_ptr<const Ple::ExportedResource> compiled = cache->exportedResource(effect);
    ASSERT_TRUE(compiled && compiled->content);
    EXPECT_TRUE(compiled->content->systemShell);

    // The main window's update pass rebuilds it after an edit, and the project reports it.
    std::vector<fs::path> rebuilt;
    QObject::connect(project, &Ple::IProject::resourceRebuilt, [&](const fs::path& path) { rebuilt.push_back(path); });
    const auto shell = compiled->content->systemShell;
    model.findHandler(effect)->resource()->asSystemResource()->system().setFpsOverride(24.0f);
    editor.wnd->updateAllWindows();
    EXPECT_EQ(rebuilt, std::vector<fs::path>{effect});
    EXPECT_NE(compiled->content->systemShell, shell);
}

TEST(EditorProjects, TheRendererSwitchAndOutsideChangesReachTheOpenProject)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    const fs::path file = fs::path(editor.dir.path().toStdString()) / "Embers" / "Embers.cvproj";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    editor.wnd->openProject(file, false);
    processEvents();
    auto* project = qobject_cast<Ple::Project*>(editor.wnd->openProjects().front().project);
    ASSERT_NE(project, nullptr);
    Plm::Project& model = *project->projectModel();

    // Ctrl+Shift+R: the settings change applies on the next pass, with nothing unsaved to ask about.
    editor.wnd->rendererSwitchAction()->trigger();
    EXPECT_EQ(model.settings().rendererType(), 0);
    processEvents();
    EXPECT_EQ(model.settings().rendererType(), 1);

    // Another program writes the project file: "Refresh from disk" asks whether to read it.
    std::unique_ptr<Plm::ProjectSettings> outside = model.settings().clone();
    outside->setRendererType(0);
    outside->setPerspAngle(60.0f);
    const std::vector<uint8_t> bytes = Plm::Project::projectFileBytes(*outside);
    ASSERT_TRUE(utils::writeFileAtomically(file, bytes.data(), bytes.size()));
    QAction* refresh = nullptr;
    for (QAction* action : editor.wnd->openProjects().front().menu->actions()) {
        if (action->text() == "Refresh from disk") {
            refresh = action;
        }
    }
    ASSERT_NE(refresh, nullptr);
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    refresh->trigger();
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Project file changed on disk.");
    EXPECT_EQ(model.settings().rendererType(), 0);
    EXPECT_EQ(model.settings().perspAngle(), 60.0f);
}
