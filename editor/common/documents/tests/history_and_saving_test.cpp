#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// An effect opened as the resource window opens it: held, with its first generation.
struct OpenEffect {
    explicit OpenEffect(ProjectFixture& f, const std::string& name = "fx")
        : fixture(f)
        , path(f.addEffect(name))
    {
        f.project->holdResource(path);
        f.project->pushHistoryState(path);
    }

    // One edit as a window makes it: the change, then the undo step.
    void edit(float fps)
    {
        fixture.edit(path, fps);
        fixture.project->pushHistoryState(path);
    }

    ProjectFixture& fixture;
    fs::path path;
};

} // namespace

TEST(ProjectHistory, UndoRedoAndAnEditAfterUndoCutsTheRedoBranch)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    OpenEffect fx(fixture);
    const float initial = fixture.fpsOf(fx.path);
    EXPECT_FALSE(fixture.project->canUndo(fx.path)) << "nothing to undo before the first edit";

    fx.edit(45.f);
    fx.edit(55.f);
    EXPECT_TRUE(fixture.project->canUndo(fx.path));
    EXPECT_FALSE(fixture.project->canRedo(fx.path));

    fixture.windows.log.clear();
    fixture.project->undo(fx.path);
    EXPECT_EQ(fixture.fpsOf(fx.path), 45.f);
    EXPECT_TRUE(fixture.project->canRedo(fx.path));
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 1u) << "undo ends with the update pass";
    fixture.project->redo(fx.path);
    EXPECT_EQ(fixture.fpsOf(fx.path), 55.f);

    fixture.project->undo(fx.path);
    fixture.project->undo(fx.path);
    EXPECT_EQ(fixture.fpsOf(fx.path), initial);
    EXPECT_FALSE(fixture.project->canUndo(fx.path));
    fixture.project->undo(fx.path); // nothing left: no change
    EXPECT_EQ(fixture.fpsOf(fx.path), initial);

    fixture.project->redo(fx.path);
    fx.edit(65.f);
    EXPECT_FALSE(fixture.project->canRedo(fx.path)) << "the edit cut the redo branch";
    fixture.project->undo(fx.path);
    EXPECT_EQ(fixture.fpsOf(fx.path), 45.f);

    // Unknown paths answer false and change nothing.
    EXPECT_FALSE(fixture.project->canUndo(fixture.root / "none.cved"));
    fixture.project->undo(fixture.root / "none.cved");
}

// The view states come from the history, never from the view of the moment: an undo keeps the
// view in which the undone edit was made, a second undo brings the earlier one back.
TEST(ProjectHistory, UndoAndRedoRestoreViewStatesStoredWithTheHistory)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path path = fixture.addEffect("fx");
    const float initial = fixture.fpsOf(path);
    fixture.windows.current = path;
    fixture.windows.view = {1};
    fixture.project->holdResource(path);
    fixture.project->pushHistoryState(path);
    EXPECT_EQ(fixture.windows.log.back(), "updateActions");
    for (const auto& [fps, view] : {std::pair<float, uint8_t>{45.f, 2}, {55.f, 4}}) {
        fixture.edit(path, fps);
        fixture.windows.view = {view};
        fixture.project->pushHistoryState(path);
    }
    fixture.windows.view = {9}; // the view of the moment

    fixture.project->undo(path);
    EXPECT_EQ(fixture.windows.loaded, (std::vector<uint8_t>{4}));
    fixture.project->undo(path);
    EXPECT_EQ(fixture.windows.loaded, (std::vector<uint8_t>{2}));
    EXPECT_EQ(fixture.fpsOf(path), initial);
    fixture.project->redo(path);
    EXPECT_EQ(fixture.fpsOf(path), 45.f);
    EXPECT_EQ(fixture.windows.count("saveViewData"), 3u) << "undo and redo store no view";

    // The resource window shows another resource: its view is neither stored nor loaded.
    fixture.windows.current = fixture.root / "other.cved";
    fixture.windows.loaded.clear();
    fixture.project->undo(path);
    EXPECT_TRUE(fixture.windows.loaded.empty());
}

TEST(ProjectSaving, SaveWritesTheFileRemovesTheCopyAndAlwaysUpdates)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    OpenEffect fx(fixture);
    fx.edit(45.f);
    fixture.project->autoSaveResource(fx.path);
    ASSERT_TRUE(fs::exists(autosaveOf(fx.path)));

    fixture.windows.log.clear();
    EXPECT_TRUE(fixture.project->saveResource(fx.path));
    EXPECT_FALSE(fixture.isModified(fx.path));
    EXPECT_FALSE(fs::exists(autosaveOf(fx.path)));
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 1u);
    EXPECT_TRUE(fixture.project->autoRefreshHandler()->isSuspended()) << "the watcher resumes after a delay";

    // Saving again writes nothing but still runs the update pass.
    const auto stamp = utils::fileStamp(fx.path);
    EXPECT_TRUE(fixture.project->saveResource(fx.path));
    EXPECT_TRUE(utils::fileStamp(fx.path) == stamp);
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 2u);

    // The saved state is what a fresh read gives.
    fixture.project->releaseHeldResources();
    fixture.project->projectModel()->findHandler(fx.path)->unload();
    EXPECT_EQ(fixture.fpsOf(fx.path), 45.f);
}

TEST(ProjectSaving, SaveAllWritesProjectFileAndEveryModifiedResource)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    OpenEffect a(fixture, "a");
    OpenEffect b(fixture, "b");
    a.edit(45.f);
    b.edit(46.f);
    auto settings = fixture.project->projectModel()->settings().clone();
    settings->setRendererType(1);
    fixture.project->projectModel()->applySettings(*settings);
    ASSERT_TRUE(fixture.project->hasUnsavedSettings());
    QSignalSpy status(fixture.project.data(), &Ple::IProject::projectSaveStatusChanged);

    EXPECT_TRUE(fixture.project->saveAllResources());
    EXPECT_FALSE(fixture.isModified(a.path));
    EXPECT_FALSE(fixture.isModified(b.path));
    EXPECT_FALSE(fixture.project->hasUnsavedSettings());
    EXPECT_EQ(status.count(), 1);
}

TEST(ProjectSaving, DiscardRevertsModifiedResourcesAndSkipsUnknownPaths)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    OpenEffect fx(fixture);
    const float initial = fixture.fpsOf(fx.path);
    fx.edit(45.f);
    fixture.project->autoSaveResource(fx.path);
    fixture.project->discardResources({fixture.root / "gone.cved", fx.path});
    EXPECT_EQ(fixture.fpsOf(fx.path), initial);
    EXPECT_FALSE(fixture.isModified(fx.path));
    EXPECT_FALSE(fs::exists(autosaveOf(fx.path)));
    // Separating a resource without sources makes an undo step and nothing else.
    fixture.project->separateResources({fx.path, fixture.root / "gone.cved"});
    EXPECT_FALSE(fixture.isModified(fx.path));
}

// Saves that cannot be written: the resource stays modified with its auto-save copy and a box
// names the file. The file systems are small tmpfs mounts (the tests need the right to mount).
class FailingSaves : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        fs_ = std::make_unique<SmallFileSystem>(2 * 1024 * 1024);
        if (!fs_->available()) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        fixture_ = std::make_unique<ProjectFixture>(fs_->path());
        ASSERT_NE(fixture_->createAndOpen(), nullptr);
        fx_ = std::make_unique<OpenEffect>(*fixture_);
        fx_->edit(45.f);
        fixture_->project->autoSaveResource(fx_->path);
        ASSERT_TRUE(fs::exists(autosaveOf(fx_->path)));
        if (std::string(GetParam()) == "read-only") {
            ASSERT_TRUE(fs_->remountReadOnly());
        } else {
            fs_->fill();
        }
    }

    void TearDown() override
    {
        fx_.reset();
        fixture_.reset();
        fs_.reset();
    }

    void expectUnsaved()
    {
        EXPECT_TRUE(fixture_->isModified(fx_->path));
        EXPECT_TRUE(fs::exists(autosaveOf(fx_->path)));
    }

    std::unique_ptr<SmallFileSystem> fs_;
    std::unique_ptr<ProjectFixture> fixture_;
    std::unique_ptr<OpenEffect> fx_;
};

TEST_P(FailingSaves, AreReportedAndNeverCountedAsSaved)
{
    Ple::Project& project = *fixture_->project;
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_FALSE(project.saveResource(fx_->path));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answers.seen[0].text, "Can't save file\n" + QString::fromStdString(fx_->path.string()));
    expectUnsaved();

    // Save all: the project file and the resource, each named.
    answers.push({QMessageBox::Ok, QMessageBox::Ok});
    EXPECT_FALSE(project.saveAllResources());
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_TRUE(answers.seen[2].text.endsWith(QString::fromStdString(fx_->path.string())));
    expectUnsaved();

    // Closing with "Yes": the failed save abandons the close.
    answers.push({QMessageBox::Yes, QMessageBox::Ok});
    bool closed = false;
    bool cancelled = false;
    project.saveWithConfirmation([&] { closed = true; }, [&] { cancelled = true; });
    processEvents();
    processEvents();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(answers.seen.size(), 5u);
    EXPECT_EQ(answers.seen[3].text, "You have unsaved resource\n" + QString::fromStdString(fx_->path.string()));
    EXPECT_EQ(answers.seen[4].icon, QMessageBox::Critical);
    ASSERT_NE(fixture_->project, nullptr);
    expectUnsaved();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FailingSaves, ::testing::Values("read-only", "full"));

TEST(ProjectHolds, HeldResourcesStayLoadedAndAReleasedCleanOneStartsANewHistory)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path path = fixture.addEffect("fx");
    Plm::Project& model = *fixture.project->projectModel();
    const auto handler = model.findHandler(path);

    fixture.project->holdResource(path);
    EXPECT_TRUE(handler->isLoaded());
    fixture.project->pushHistoryState(path);
    fixture.edit(path, 45.f);
    fixture.project->pushHistoryState(path);
    ASSERT_TRUE(fixture.project->saveResource(path));
    EXPECT_TRUE(fixture.project->canUndo(path));

    // The preview's hold keeps it loaded after the edit hold is gone.
    fixture.project->holdPreviewResource(path);
    fixture.windows.log.clear();
    fixture.project->releaseResource(path);
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 1u);
    EXPECT_TRUE(handler->isLoaded());
    fixture.project->releasePreviewResource(path);
    EXPECT_FALSE(handler->isLoaded());

    fixture.project->holdResource(path);
    EXPECT_FALSE(fixture.project->canUndo(path)) << "the history went with the unloaded resource";

    // A modified resource stays loaded without holds.
    fixture.edit(path, 55.f);
    fixture.project->releaseHeldResources();
    EXPECT_TRUE(handler->isLoaded());

    // Unknown paths are refused before they reach the model.
    fixture.project->holdResource(fixture.root / "none.cved");
    fixture.project->holdPreviewResource(fixture.root / "none.cved");
    fixture.project->releaseResource(fixture.root / "none.cved");
    fixture.project->releasePreviewResource(fixture.root / "none.cved");
}

TEST(ProjectHolds, AStepThatThrowsLeavesNoHoldBehind)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    OpenEffect fx(fixture);
    Plm::Project& model = *fixture.project->projectModel();
    fixture.addTestBlock(fx.path).failSave = true;
    // Separating commits an undo step, which saves the block.
    EXPECT_THROW(fixture.project->separateResources({fx.path}), std::runtime_error);
    EXPECT_EQ(model.findEntry(fx.path)->holdMask, fixture.project->editHoldBit()) << "the temporary hold is gone";
    const boost::optional<uint32_t> next = model.allocChangeBit();
    EXPECT_EQ(next, boost::optional<uint32_t>(4u)) << "the temporary bit is free again";
    model.clearChangeFlags(*next);
}

namespace {

// An effect and a second effect file that reflects it.
struct Reflected {
    explicit Reflected(ProjectFixture& f)
        : source(f, "source")
    {
        const fs::path folder = source.path.parent_path();
        f.project->reflectSystemToFolder(source.path, folder);
        // Named like its source with the first free number.
        mirror = folder / "source (1).cved";
        EXPECT_TRUE(f.project->projectModel()->findHandler(mirror));
    }

    OpenEffect source;
    fs::path mirror;
};

} // namespace

TEST(ProjectReflections, SavingASourceWritesTheFilesThatReflectItUnlessTheyHaveUnsavedChanges)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    Reflected r(fixture);
    ASSERT_TRUE(fixture.project->projectModel()->findHandler(r.mirror));
    // The model writes the new file before it brings it in step: it starts with unsaved changes.
    ASSERT_TRUE(fixture.project->saveResource(r.mirror));
    fixture.project->projectModel()->syncHandlerStates();
    ASSERT_FALSE(fixture.isModified(r.mirror));

    r.source.edit(45.f);
    ASSERT_TRUE(fixture.project->saveResource(r.source.path));
    EXPECT_FALSE(fixture.isModified(r.mirror));
    auto mirror = fixture.project->projectModel()->findHandler(r.mirror);
    mirror->unload();
    EXPECT_EQ(fixture.fpsOf(r.mirror), 45.f) << "the mirror's file follows its source";

    // A mirror with unsaved changes is brought in step in memory only.
    fixture.project->holdResource(r.mirror);
    fixture.project->pushHistoryState(r.mirror);
    mirror->resource()->asSystemResource()->system().setPresimTimeOverride(1.f);
    const auto stamp = utils::fileStamp(r.mirror);
    r.source.edit(55.f);
    ASSERT_TRUE(fixture.project->saveResource(r.source.path));
    EXPECT_TRUE(utils::fileStamp(r.mirror) == stamp);
    EXPECT_TRUE(fixture.isModified(r.mirror));
    EXPECT_EQ(fixture.fpsOf(r.mirror), 55.f);
}

TEST(ProjectReflections, OpeningBringsOutdatedReflectionsInLineAndSaysSo)
{
    ProjectFixture fixture;
    const fs::path projectFile = fixture.createAndOpen()->projectModel()->path();
    fs::path mirrorPath;
    fs::path sourcePath;
    {
        Reflected r(fixture);
        mirrorPath = r.mirror;
        sourcePath = r.source.path;
        r.source.edit(45.f);
        // Written behind the project's back: the mirror is not brought in step.
        ASSERT_TRUE(fixture.project->projectModel()->findHandler(r.source.path)->saveAndRemoveAutosave());
    }
    delete fixture.project;

    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    fixture.openExisting(projectFile);
    ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Some files were synced with their reflection sources.\nThis files left in unsaved state.");
    EXPECT_EQ(fixture.fpsOf(mirrorPath), 45.f);
    EXPECT_TRUE(fixture.isModified(mirrorPath));
}
