/*
 * Follows changed project settings into an open project. applyProjectSettings deals with unsaved
 * effects inside the call, but the change itself lands in a later event pass, in which the
 * resources are closed and the active effect is opened again. The tests therefore check the state
 * before and after processEvents(), which separates the two steps. The last two also move the
 * resources folder and check that the tree follows.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// A project with an open effect.
struct Settings {
    Settings()
    {
        fixture.createAndOpen();
        project = fixture.project;
        model = project->projectModel();
        open = fixture.addEffect("open");
        fixture.projectWnd->activateResource(open);
        // Both logs are emptied after the setup, so that they hold only the calls a test causes.
        fixture.log.clear();
        fixture.windows.log.clear();
    }

    // Returns a changed copy owned by the caller; the model keeps its settings until the copy is
    // applied.
    std::unique_ptr<Plm::ProjectSettings> withRenderer(int type) const
    {
        std::unique_ptr<Plm::ProjectSettings> settings = model->settings().clone();
        settings->setRendererType(type);
        return settings;
    }

    // Owns what the raw pointers below refer to, so they are valid only as long as it lives.
    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    Plm::Project* model = nullptr;
    fs::path open;
};

} // namespace

TEST(SettingsChange, AppliedOnTheNextPassWithEveryResourceClosedThenTheOpenEffectReopens)
{
    Settings s;
    QSignalSpy statusChanged(s.project, &Ple::IProject::projectSaveStatusChanged);
    QSignalSpy activated(s.project, &Ple::IProject::resourceActivated);
    ModalAnswers answers; // nothing unsaved: nothing asked
    s.project->applyProjectSettings(*s.withRenderer(1));
    EXPECT_EQ(s.model->settings().rendererType(), 0) << "applied 0 ms later";
    processEvents();

    EXPECT_TRUE(answers.seen.empty());
    EXPECT_EQ(s.model->settings().rendererType(), 1);
    // Applying does not save: the model counts as modified until the project file is written.
    EXPECT_TRUE(s.model->isModified());
    EXPECT_EQ(s.fixture.log, (std::vector<std::string>{"wnd.closeAllResources", "wnd.activateResource open.cved"}));
    EXPECT_EQ(statusChanged.size(), 1);
    EXPECT_EQ(s.fixture.windows.count("updateAllWindows"), 1u);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(s.fixture.projectWnd->active, boost::make_optional(s.open));
}

TEST(SettingsChange, TheRendererSwitchOfTheMainWindowTakesTheSameRoad)
{
    Settings s;
    s.fixture.edit(s.open, 45.0f);
    // Here the settings come from the editor's interface rather than from the model, and the cast
    // below calls through the matching base interface.
    std::unique_ptr<Ple::IProjectSettings> switched = s.project->settings().clone();
    switched->setRendererType(1);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    static_cast<Ple::IProject*>(s.project)->applyProjectSettings(*switched);
    ASSERT_EQ(answers.seen.size(), 1u) << "the save prompt first";
    // The box was answered inside the call, so the effect is already saved while the renderer is
    // still 0.
    EXPECT_FALSE(s.fixture.isModified(s.open));
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    processEvents();
    EXPECT_EQ(s.model->settings().rendererType(), 1);
    // The edited 45 survives the closing because it was saved first.
    EXPECT_EQ(s.fixture.fpsOf(s.open), 45.0f);
}

TEST(SettingsChange, CancellingTheSavePromptDropsTheChange)
{
    Settings s;
    s.fixture.edit(s.open, 45.0f);
    QSignalSpy statusChanged(s.project, &Ple::IProject::projectSaveStatusChanged);
    ModalAnswers answers;
    answers.push(QMessageBox::Cancel);
    s.project->applyProjectSettings(*s.withRenderer(1));
    // Events run even after the cancel, so that a change queued regardless would show in the
    // checks.
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "You have unsaved resource\n" + textOf(s.open));
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    EXPECT_FALSE(s.model->isModified());
    // Cancel neither saves nor discards the effect.
    EXPECT_TRUE(s.fixture.isModified(s.open));
    EXPECT_EQ(statusChanged.size(), 0);
    EXPECT_TRUE(s.fixture.log.empty()) << "nothing closed";
}

TEST(SettingsChange, ANewResourcesFolderGetsItsTreeAndItsWatch)
{
    Settings s;
    const fs::path effects = s.fixture.root / "proj" / "effects";
    fs::create_directories(effects / "sub");
    // Copied before the settings are applied, so that the file is there when the new folder is
    // read; the original stays in the old folder.
    fs::copy_file(s.open, effects / "sub" / "moved.cved");
    std::unique_ptr<Plm::ProjectSettings> settings = s.model->settings().clone();
    settings->setResourcesPath("effects");
    // A relative path is resolved against the folder of the project: "effects" becomes
    // proj/effects below the fixture's root.
    ASSERT_EQ(settings->resourcesDir(), effects);
    s.project->applyProjectSettings(*settings);
    processEvents();

    EXPECT_EQ(s.model->rootFolder().path(), effects);
    EXPECT_TRUE(s.model->findHandler(effects / "sub" / "moved.cved"));
    EXPECT_FALSE(s.model->findHandler(s.open));
    EXPECT_FALSE(s.fixture.projectWnd->active) << "the effect is gone with its folder";
    const Ple::AutoRefreshHandler& watch = *s.project->autoRefreshHandler();
    EXPECT_TRUE(watch.isWatchedDirectory(effects / "sub"));
    // Moving the folder must also end the watch on the old one, not just add a new one.
    EXPECT_FALSE(watch.isWatchedDirectory(s.open.parent_path()));
}

TEST(SettingsChange, DiscardingReadsTheProjectFileBackWithItsResourcesFolder)
{
    Settings s;
    // Taken before the change, since the settings name another folder afterwards.
    const fs::path particles = s.model->settings().resourcesDir();
    std::unique_ptr<Plm::ProjectSettings> settings = s.withRenderer(1);
    fs::create_directories(s.fixture.root / "proj" / "effects");
    settings->setResourcesPath("effects");
    // Goes straight to the model, so no prompt or delayed pass is involved; the rescan then moves
    // the tree to the new folder. The discard has to undo both.
    s.model->applySettings(*settings);
    s.model->rescan();
    ASSERT_TRUE(s.model->isModified());

    s.project->discardProjectFileChanges();
    processEvents();
    // The changed settings were never saved, so the project file still holds renderer 0.
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    EXPECT_FALSE(s.model->isModified());
    EXPECT_EQ(s.model->rootFolder().path(), particles) << "the tree follows the folder read back";
    EXPECT_TRUE(s.model->findHandler(s.open));
    EXPECT_EQ(s.fixture.projectWnd->active, boost::make_optional(s.open));
}
