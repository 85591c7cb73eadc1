// Saving a project's work and opening it again, from the save prompts up: the prompts, the
// history with saves and failed saves, auto-save copies, two editors on one project, opening,
// creating and closing a project, a change of its settings, the listings and clean-ups that
// follow, and a project whose folder goes while it is open.
//
// Sections and their suites:
//   1. Save prompts                ProcessSaveResources, ProcessSaveProjects, ProcessSaveResourcesInFolders
//   2. History and saving          ProjectHistory, ProjectSaving, FileSystems/FailingSaves, ProjectHolds,
//                                  ProjectReflections
//   3. Auto save                   AutoSave
//   4. Two editors on one project  TwoEditors, ChangedOnDisk
//   5. Project open                ProjectOpen, ProjectCreate, ProjectClose, ProjectExecModal
//   6. Settings change             SettingsChange
//   7. Listings and cleaning       Relistings, CleanExports
//   8. The project's folder gone   GoneFolder

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/auto_save_handler.h"
#include "common/documents/process_save_projects_with_resources.h"
#include "common/documents/process_save_resources.h"
#include "common/documents/process_save_resources_in_folders.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"

#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

// ---- Save prompts ----

namespace SavePromptsTests {

using namespace DocumentsTesting;

QString unsavedText(const fs::path& path)
{
    return "You have unsaved resource\n" + QString::fromStdString(path.string());
}

// A project with modified effects, each opened and edited as the windows do.
struct Unsaved {
    ProjectFixture fixture;
    std::vector<fs::path> effects;
    std::vector<std::string> calls;

    explicit Unsaved(const std::string& name, int count, bool unsavedSettings = false)
    {
        fixture.createAndOpen(name);
        for (int i = 0; i < count; ++i) {
            const fs::path path = fixture.addEffect("fx" + std::to_string(i));
            fixture.edit(path, 45.f + static_cast<float>(i));
            fixture.project->pushHistoryState(path);
            effects.push_back(path);
        }
        if (unsavedSettings) {
            auto settings = fixture.project->projectModel()->settings().clone();
            settings->setRendererType(1);
            fixture.project->projectModel()->applySettings(*settings);
        }
    }

    std::shared_ptr<Ple::ProcessSaveResources> process(std::vector<fs::path> queue)
    {
        auto p = std::make_shared<Ple::ProcessSaveResources>(fixture.mainWnd.get(), fixture.project->projectModel(),
                                                             std::move(queue));
        p->setSaveHooks([this] { calls.push_back("before"); }, [this] { calls.push_back("after"); });
        p->setOnDiscarded([this](const fs::path& path) { calls.push_back("discarded " + path.filename().string()); });
        return p;
    }

    void start(const std::shared_ptr<Ple::ProcessSaveResources>& p)
    {
        p->start([this] { calls.push_back("each"); }, [this] { calls.push_back("finished"); },
                 [this] { calls.push_back("cancelled"); });
    }

    bool modified(size_t i) const { return fixture.isModified(effects[i]); }
};

TEST(ProcessSaveResources, AnEmptyQueueFinishesAtOnce)
{
    Unsaved u("p", 0);
    ModalAnswers answers;
    u.start(u.process({}));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"finished"}));
    EXPECT_TRUE(answers.seen.empty());
}

TEST(ProcessSaveResources, YesToAllSavesEveryResourceWithHooksAroundEach)
{
    Unsaved u("p", 3);
    u.fixture.project->autoSaveResource(u.effects[0]);
    ModalAnswers answers;
    answers.push(QMessageBox::YesToAll);
    u.start(u.process(u.effects));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, unsavedText(u.effects[0]));
    EXPECT_EQ(answers.seen[0].informative, "Do you want to save it?");
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "before", "after", "each", "before",
                                                 "after", "each", "finished"}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(u.modified(i));
    }
    EXPECT_FALSE(fs::exists(fs::path(u.effects[0]).replace_extension(".autosave")));
}

TEST(ProcessSaveResources, CancelOnTheThirdLeavesTheFirstTwoSettled)
{
    Unsaved u("p", 4);
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel});
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls,
              (std::vector<std::string>{"before", "after", "each", "discarded fx1.cved", "each", "cancelled"}));
    EXPECT_FALSE(u.modified(0));
    EXPECT_FALSE(u.modified(1));
    EXPECT_TRUE(u.modified(2));
    EXPECT_TRUE(u.modified(3));
    EXPECT_EQ(answers.seen.size(), 3u);
}

TEST(ProcessSaveResources, EscapeCancelsAndNoToAllDiscardsTheRest)
{
    Unsaved u("p", 3);
    ModalAnswers answers;
    answers.push(QMessageBox::NoButton);
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"cancelled"}));

    u.calls.clear();
    answers.push({QMessageBox::Yes, QMessageBox::NoToAll});
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "discarded fx1.cved", "each",
                                                 "discarded fx2.cved", "each", "finished"}));
    EXPECT_FALSE(u.modified(2));
}

TEST(ProcessSaveResources, AResourceThatLeftTheProjectDuringThePromptsIsSkipped)
{
    Unsaved u("p", 2);
    auto process = u.process(u.effects);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    bool removed = false;
    process->start(
        [&] {
            if (!removed) {
                removed = true;
                u.fixture.project->releaseHeldResources();
                ASSERT_TRUE(u.fixture.project->projectModel()->remove(u.effects[1]));
            }
            u.calls.push_back("each");
        },
        [&] { u.calls.push_back("finished"); }, {});
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "finished"}));
    EXPECT_EQ(answers.seen.size(), 1u);
}

TEST(ProcessSaveProjects, NothingUnsavedSucceedsBeforeStartReturns)
{
    Unsaved u("p", 0);
    for (bool withProject : {true, false}) {
        Ple::ProcessSaveProjectsWithResources process(nullptr, u.fixture.mainWnd.get());
        QSignalSpy succeeded(&process, &Ple::ProcessSaveProjectsWithResources::succeeded);
        process.start(withProject ? std::vector<Ple::Project*>{u.fixture.project} : std::vector<Ple::Project*>{});
        EXPECT_EQ(succeeded.count(), 1);
    }
}

TEST(ProcessSaveProjects, SettingsOfEveryProjectFirstThenTheResourcesOfEach)
{
    Unsaved first("first", 1, true);
    Unsaved second("second", 1, true);
    Ple::ProcessSaveProjectsWithResources process(nullptr, first.fixture.mainWnd.get());
    QSignalSpy succeeded(&process, &Ple::ProcessSaveProjectsWithResources::succeeded);
    QSignalSpy updates(&process, &Ple::ProcessSaveProjectsWithResources::updateViewRequested);
    QSignalSpy discarded(&process, &Ple::ProcessSaveProjectsWithResources::discardRequested);
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::No, QMessageBox::No, QMessageBox::Yes});
    process.start({first.fixture.project, second.fixture.project});
    ASSERT_TRUE(processEventsUntil([&] { return succeeded.count() == 1; }));
    ASSERT_EQ(answers.seen.size(), 4u);
    EXPECT_EQ(answers.seen[0].text, "Project \"first\" has unsaved settings.");
    EXPECT_EQ(answers.seen[0].informative, "Do you want to save them?");
    EXPECT_EQ(answers.seen[1].text, "Project \"second\" has unsaved settings.");
    EXPECT_EQ(answers.seen[2].text, unsavedText(first.effects[0]));
    EXPECT_EQ(answers.seen[3].text, unsavedText(second.effects[0]));
    EXPECT_FALSE(first.fixture.project->hasUnsavedSettings());
    EXPECT_TRUE(second.fixture.project->hasUnsavedSettings());
    EXPECT_FALSE(first.modified(0));
    EXPECT_FALSE(second.modified(0));
    EXPECT_EQ(updates.count(), 2);
    ASSERT_EQ(discarded.count(), 1);
    EXPECT_EQ(discarded[0][0].value<fs::path>(), first.effects[0]);
}

TEST(ProcessSaveProjects, CancelOnASettingsQuestionStopsBeforeAnyResource)
{
    Unsaved first("first", 1, true);
    Unsaved second("second", 1, true);
    Ple::ProcessSaveProjectsWithResources process(nullptr, first.fixture.mainWnd.get());
    QSignalSpy failed(&process, &Ple::ProcessSaveProjectsWithResources::failed);
    QSignalSpy succeeded(&process, &Ple::ProcessSaveProjectsWithResources::succeeded);
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::Cancel});
    process.start({first.fixture.project, second.fixture.project});
    ASSERT_TRUE(processEventsUntil([&] { return failed.count() == 1; }));
    processEvents();
    EXPECT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(succeeded.count(), 0);
    EXPECT_FALSE(first.fixture.project->hasUnsavedSettings());
    EXPECT_TRUE(first.modified(0));
}

TEST(ProcessSaveResourcesInFolders, CollectsModifiedResourcesBelowFoldersAndDeletesItselfWhenAsked)
{
    Unsaved u("p", 2);
    const fs::path root = u.fixture.project->projectModel()->rootFolder().path();
    for (bool deleteWhenDone : {true, false}) {
        auto* process = new Ple::ProcessSaveResourcesInFolders(nullptr, u.fixture.mainWnd.get(), u.fixture.project,
                                                               deleteWhenDone);
        QPointer<Ple::ProcessSaveResourcesInFolders> alive(process);
        QSignalSpy succeeded(process, &Ple::ProcessSaveResourcesInFolders::succeeded);
        QSignalSpy finished(process, &Ple::ProcessSaveResourcesInFolders::finished);
        QSignalSpy updates(process, &Ple::ProcessSaveResourcesInFolders::updateViewRequested);
        ModalAnswers answers;
        answers.push({QMessageBox::Yes, QMessageBox::Yes});
        // The folder and a file inside it name the same resources once each.
        process->start({root, u.effects[1]});
        EXPECT_EQ(succeeded.count(), 1);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(updates.count(), deleteWhenDone ? 2 : 0) << "the second run finds nothing unsaved";
        EXPECT_EQ(answers.seen.size(), deleteWhenDone ? 2u : 0u);
        processEvents();
        EXPECT_EQ(alive == nullptr, deleteWhenDone);
        delete alive;
    }
}

} // namespace SavePromptsTests

// ---- History and saving ----

namespace HistoryAndSavingTests {

using namespace DocumentsTesting;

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

    // What the system says about a write on the file system.
    static QString reason()
    {
        return QString::fromLocal8Bit(std::strerror(std::string(GetParam()) == "full" ? ENOSPC : EROFS));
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
    EXPECT_EQ(answers.seen[0].informative, reason()) << "the system's reason";
    expectUnsaved();

    // Save all: the project file and the resource, each named with the reason.
    answers.push({QMessageBox::Ok, QMessageBox::Ok});
    EXPECT_FALSE(project.saveAllResources());
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[1].informative, reason());
    EXPECT_TRUE(answers.seen[2].text.endsWith(QString::fromStdString(fx_->path.string())));
    EXPECT_EQ(answers.seen[2].informative, reason());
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
    EXPECT_EQ(answers.seen[4].informative, reason());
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
    EXPECT_EQ(answers.seen[0].text,
              "Some files were synced with their reflection sources.\nThis files left in unsaved state.");
    EXPECT_EQ(fixture.fpsOf(mirrorPath), 45.f);
    EXPECT_TRUE(fixture.isModified(mirrorPath));
}

} // namespace HistoryAndSavingTests

// ---- Auto save ----

namespace AutoSaveTests {

using namespace DocumentsTesting;

// Opens an effect, edits it once and commits the edit.
fs::path editedEffect(ProjectFixture& fixture, const std::string& name, float fps)
{
    const fs::path path = fixture.addEffect(name);
    fixture.project->holdResource(path);
    fixture.project->pushHistoryState(path);
    fixture.edit(path, fps);
    fixture.project->pushHistoryState(path);
    return path;
}

int fireAutoSaves(ProjectFixture& fixture)
{
    return WidgetTesting::fireTimers(fixture.project->autoSaveHandler(), Ple::AutoSaveHandler::DelayMs);
}

TEST(AutoSave, ARebuildSchedulesOneCopyAndEachRebuildPushesItFurther)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path a = editedEffect(fixture, "a", 45.f);
    const fs::path b = editedEffect(fixture, "b", 46.f);
    QSignalSpy rebuilt(fixture.project.data(), &Ple::IProject::resourceRebuilt);

    for (int i = 0; i < 3; ++i) {
        fixture.cache->reportRebuilt(a);
    }
    fixture.cache->reportRebuilt(b);
    EXPECT_EQ(rebuilt.count(), 4);
    EXPECT_EQ(fixture.project->autoSaveHandler()->numPending(), 2u) << "one timer per resource";
    EXPECT_EQ(WidgetTesting::timerIntervals(fixture.project->autoSaveHandler()), (QList<int>{2000, 2000}));
    EXPECT_FALSE(fs::exists(autosaveOf(a)));

    EXPECT_EQ(fireAutoSaves(fixture), 2);
    EXPECT_TRUE(fs::exists(autosaveOf(a)));
    EXPECT_TRUE(fs::exists(autosaveOf(b)));
    EXPECT_EQ(fixture.project->autoSaveHandler()->numPending(), 0u) << "every timer fires once";
    EXPECT_EQ(fireAutoSaves(fixture), 0);
}

TEST(AutoSave, NothingIsWrittenAfterASaveOrForAResourceThatIsGone)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path saved = editedEffect(fixture, "saved", 45.f);
    const fs::path gone = editedEffect(fixture, "gone", 46.f);
    const fs::path clean = fixture.addEffect("clean");
    fixture.cache->reportRebuilt(saved);
    fixture.cache->reportRebuilt(gone);
    fixture.cache->reportRebuilt(clean);

    ASSERT_TRUE(fixture.project->saveResource(saved));
    fixture.project->releaseHeldResources();
    ASSERT_TRUE(fixture.project->projectModel()->remove(gone));

    EXPECT_EQ(fireAutoSaves(fixture), 3);
    EXPECT_FALSE(fs::exists(autosaveOf(saved)));
    EXPECT_FALSE(fs::exists(autosaveOf(gone)));
    EXPECT_FALSE(fs::exists(autosaveOf(clean)));
    EXPECT_EQ(fixture.project->autoSaveHandler()->numPending(), 0u);
}

TEST(AutoSave, ClosingWritesNothingAndRemovesTheCopies)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path path = editedEffect(fixture, "fx", 45.f);
    fixture.project->autoSaveResource(path);
    ASSERT_TRUE(fs::exists(autosaveOf(path)));
    fixture.cache->reportRebuilt(path);
    QPointer<Ple::AutoSaveHandler> handler = fixture.project->autoSaveHandler();

    ModalAnswers answers;
    answers.push(QMessageBox::No); // discard the unsaved effect
    fixture.close();
    EXPECT_FALSE(fs::exists(autosaveOf(path)));
    EXPECT_EQ(handler, nullptr);
}

TEST(AutoSave, ACopyLeftByACrashIsAppliedAtTheNextOpenAndStays)
{
    ProjectFixture fixture;
    Ple::Project* project = fixture.createAndOpen();
    const fs::path projectFile = project->projectModel()->path();
    const fs::path path = editedEffect(fixture, "fx", 45.f);
    fixture.project->autoSaveResource(path);
    const fs::path kept = fixture.root / "kept.autosave";
    TestFiles::copyFile(autosaveOf(path), kept);
    // A copy of the copy: the project object removes its own copies when it goes.
    delete fixture.project;
    TestFiles::copyFile(kept, autosaveOf(path));

    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    fixture.openExisting(projectFile);
    ASSERT_NE(fixture.project, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; })) << "the recovery is told";
    EXPECT_EQ(fixture.fpsOf(path), 45.f);
    EXPECT_TRUE(fixture.isModified(path));
    EXPECT_TRUE(fs::exists(autosaveOf(path))) << "the copy stays until a save, discard or close";

    // A copy without its resource file becomes a new effect in its folder.
    delete fixture.project;
    TestFiles::copyFile(kept, path.parent_path() / "orphan.autosave");
    answers.push(QMessageBox::YesToAll);
    fixture.openExisting(projectFile);
    ASSERT_NE(fixture.project, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
    EXPECT_TRUE(fixture.project->projectModel()->findHandler(path.parent_path() / "orphan.cved"));
}

// A good copy of an effect whose file was damaged since: the user is asked at opening; the copy
// stays, also through a close, until it is restored into a new effect.
TEST(AutoSave, AGoodCopyOfAnEffectWhoseFileIsDamagedIsOfferedAndKept)
{
    ProjectFixture fixture;
    const fs::path projectFile = fixture.createAndOpen()->projectModel()->path();
    const fs::path path = editedEffect(fixture, "fx", 45.f);
    fixture.project->autoSaveResource(path);
    delete fixture.project; // the editor ends with the change unsaved
    ASSERT_TRUE(fs::exists(autosaveOf(path)));
    const std::string whole = PlmTest::readFile(path);
    PlmTest::writeFile(path, whole.substr(0, whole.size() - 20));

    ModalAnswers answers;
    answers.push(QMessageBox::No);
    ASSERT_NE(fixture.openExisting(projectFile), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Auto-save copy");
    EXPECT_EQ(answers.seen[0].text, "The file cannot be read. Its unsaved changes are kept in an auto-save copy.\n"
                                        + QString::fromStdString(path.string()));
    fixture.close();
    EXPECT_TRUE(fs::exists(autosaveOf(path))) << "closing keeps the only good state";

    answers.push(QMessageBox::Yes);
    ASSERT_NE(fixture.openExisting(projectFile), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
    const fs::path restored = path.parent_path() / "fx (1).cved";
    ASSERT_TRUE(fixture.project->projectModel()->findHandler(restored));
    EXPECT_EQ(fixture.fpsOf(restored), 45.f);
    EXPECT_TRUE(fixture.isModified(restored));
    EXPECT_FALSE(fs::exists(autosaveOf(path)));
    EXPECT_TRUE(fs::exists(autosaveOf(restored)));
    EXPECT_EQ(PlmTest::readFile(path), whole.substr(0, whole.size() - 20)) << "the damaged file is left alone";
}

TEST(AutoSave, AHeldEffectWhoseFileTurnsUnreadableKeepsItsContentAndTheUserIsTold)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path path = fixture.addEffect("fx");
    fixture.edit(path, 45.f);
    ASSERT_TRUE(fixture.project->saveResource(path));
    PlmTest::writeFile(path, PlmTest::readFile(path).substr(0, 100));

    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    fixture.project->refreshProject();
    ASSERT_TRUE(waitForRefresh(fixture.project));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Error reading file");
    EXPECT_TRUE(answers.seen[0].text.endsWith("\n" + QString::fromStdString(path.string())));
    EXPECT_EQ(fixture.fpsOf(path), 45.f);
    EXPECT_TRUE(fixture.isModified(path));
}

// The claim on an auto-save copy is a new lock file put in place: a lock file that is a second
// name (a hard link) of a file outside the project is replaced, and that file keeps what it held.
TEST(AutoSave, TheClaimOnACopyNeverWritesThroughALockFileThatIsAHardLink)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    OpenEffect fx(fixture);
    const fs::path victim = fixture.root / "victim.txt";
    PlmTest::writeFile(victim, "the user's own");
    const fs::path lock = Plm::ProjectResourceHandler::autosaveLockOf(autosaveOf(fx.path));
    TestFiles::makeHardLink(victim, lock);

    fx.edit(45.f);
    fixture.project->autoSaveResource(fx.path);
    EXPECT_TRUE(fs::exists(autosaveOf(fx.path)));
    EXPECT_EQ(PlmTest::readFile(victim), "the user's own");
    EXPECT_FALSE(fs::equivalent(victim, lock));
    EXPECT_TRUE(utils::FileClaim::holder(lock) == boost::make_optional(utils::ClaimOwner::self()));
    ModalAnswers answers;
    answers.push(QMessageBox::No); // the unsaved effect is discarded
    fixture.close();
    EXPECT_EQ(PlmTest::readFile(victim), "the user's own");
}

// The folder's permissions, as Boost names them.
void setPermissions(const fs::path& folder, fs::perms permissions)
{
    TestFiles::setPermissions(folder, static_cast<std::filesystem::perms>(permissions & fs::perms_mask));
}

// Whether a file can be made in the folder now.
bool canWriteIn(const fs::path& folder)
{
    const fs::path probe = folder / ".probe";
    try {
        TestFiles::writeFile(probe, "");
    } catch (const std::runtime_error&) {
        return false;
    }
    TestFiles::remove(probe);
    return true;
}

// An auto-save that cannot be written is told with the system's reason, naming the copy and its
// effect: once while it keeps failing, again after one was written and a later one fails. The
// full and read-only file systems are small tmpfs mounts (they need the right to mount); the
// folder without write permission bites only without the right to bypass it. Each environment
// runs the rows it can.
TEST(AutoSave, AFailedCopyIsToldOnceWithItsReasonUntilOneIsWrittenAgain)
{
    // Makes writes in the effect's folder fail; false when that cannot be done here.
    using Step = std::function<bool(SmallFileSystem*, const fs::path& folder)>;
    struct Row {
        const char* what;
        int code;
        bool mounted;
        Step fail;
        Step heal;
    };
    const fs::perms writable = fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe;
    const std::vector<Row> rows = {
        {"full", ENOSPC, true,
         [](SmallFileSystem* small, const fs::path&) {
             small->fill();
             return true;
         },
         [](SmallFileSystem* small, const fs::path&) {
             TestFiles::remove(small->path() / "filler");
             return true;
         }},
        {"read-only", EROFS, true, [](SmallFileSystem* small, const fs::path&) { return small->remountReadOnly(); },
         [](SmallFileSystem* small, const fs::path&) { return small->remountWritable(); }},
        {"a folder without write permission", EACCES, false,
         [writable](SmallFileSystem*, const fs::path& folder) {
             setPermissions(folder, writable & ~(fs::owner_write | fs::group_write | fs::others_write));
             if (canWriteIn(folder)) {
                 setPermissions(folder, writable);
                 return false;
             }
             return true;
         },
         [writable](SmallFileSystem*, const fs::path& folder) {
             setPermissions(folder, writable);
             return true;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<SmallFileSystem> small;
        if (row.mounted) {
            small = std::make_unique<SmallFileSystem>(2 * 1024 * 1024);
            if (!small->available()) {
                std::cout << "cannot mount a tmpfs here: \"" << row.what << "\" is left out\n";
                continue;
            }
        }
        ProjectFixture fixture(small ? small->path() : fs::path());
        ASSERT_TRUE(fixture.createAndOpen());
        OpenEffect fx(fixture);
        const fs::path folder = fx.path.parent_path();
        const fs::path copy = autosaveOf(fx.path);
        const auto failures = [&] {
            return std::count_if(fixture.notifier.entries.begin(), fixture.notifier.entries.end(), [](const auto& entry) {
                return entry.type == Ple::INotifier::Error && entry.text.contains("was not written");
            });
        };
        fx.edit(45.f);
        if (!row.fail(small.get(), folder)) {
            std::cout << "permissions do not bite here: \"" << row.what << "\" is left out\n";
            ModalAnswers answers;
            answers.push(QMessageBox::No);
            fixture.close();
            continue;
        }
        fixture.project->autoSaveResource(fx.path);
        EXPECT_FALSE(fs::exists(copy));
        ASSERT_EQ(failures(), 1);
        const QString text = fixture.notifier.entries.back().text;
        EXPECT_TRUE(text.contains(textOf(copy).toHtmlEscaped())) << text.toStdString();
        EXPECT_TRUE(text.contains(textOf(fx.path).toHtmlEscaped())) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(row.code)))) << text.toStdString();

        fx.edit(46.f);
        fixture.project->autoSaveResource(fx.path);
        EXPECT_EQ(failures(), 1) << "told once while it keeps failing";

        ASSERT_TRUE(row.heal(small.get(), folder));
        fixture.project->autoSaveResource(fx.path);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(failures(), 1);

        fx.edit(47.f);
        ASSERT_TRUE(row.fail(small.get(), folder));
        fixture.project->autoSaveResource(fx.path);
        EXPECT_EQ(failures(), 2) << "a failure after a written copy is told again";
        ASSERT_TRUE(row.heal(small.get(), folder));
        ModalAnswers answers;
        answers.push(QMessageBox::No); // the unsaved effect is discarded
        fixture.close();
    }
}

} // namespace AutoSaveTests

// ---- Two editors on one project ----

namespace TwoEditorsTests {

using namespace DocumentsTesting;

// An effect with an unsaved edit whose auto-save copy is on disk, the project closed since: the
// copy as an editor that is gone left it.
struct LeftCopy {
    LeftCopy()
    {
        Ple::Project* project = fixture.createAndOpen();
        projectFile = project->projectModel()->path();
        OpenEffect fx(fixture);
        path = fx.path;
        saved = bytesOf(path);
        fx.edit(45.f);
        fixture.project->autoSaveResource(path);
        copy = autosaveOf(path);
        const std::vector<uint8_t> bytes = bytesOf(copy);
        // The project object removes its own copies when it goes.
        delete fixture.project;
        TestFiles::replaceFile(copy, bytes.data(), bytes.size());
    }

    ProjectFixture fixture;
    fs::path projectFile;
    fs::path path;
    fs::path copy;
    std::vector<uint8_t> saved;
};

// Editor A edits an effect without saving; editor B opens the project meanwhile. B neither applies
// A's copy nor counts it as its own change, says whose it is, and leaves it on closing. Once A has
// ended, the copy is stale and comes back, told, with a way to drop it.
TEST(TwoEditors, ARunningEditorsCopyStaysWithItAndAStaleOneIsRecoveredAndToldWithAWayToDropIt)
{
    LeftCopy left;
    const std::vector<uint8_t> copyBytes = bytesOf(left.copy);
    const fs::path lock = Plm::ProjectResourceHandler::autosaveLockOf(left.copy);
    // Editor A's claim, as a live editor of another host holds it.
    const utils::ClaimOwner editorA{"elsewhere", 4242, "boot:17"};
    std::optional<utils::FileClaim::Taking> claimOfA = TestFiles::takeClaim(lock, editorA);
    ASSERT_EQ(claimOfA->outcome, utils::FileClaim::Outcome::Taken) << claimOfA->error;

    {
        ModalAnswers none;
        ASSERT_TRUE(left.fixture.openExisting(left.projectFile));
        processEvents();
        EXPECT_TRUE(none.seen.empty()) << "nothing recovered";
        EXPECT_NE(left.fixture.fpsOf(left.path), 45.f) << "A's edit is not applied";
        EXPECT_FALSE(left.fixture.isModified(left.path)) << "nor counted as B's change";
        ASSERT_FALSE(left.fixture.notifier.entries.empty());
        const QString told = left.fixture.notifier.entries.back().text;
        EXPECT_TRUE(told.contains(textOf(left.path).toHtmlEscaped())) << told.toStdString();
        EXPECT_TRUE(told.contains("another editor that is running (process 4242 on elsewhere)")) << told.toStdString();

        // B's auto-save of its own edit leaves A's copy, and closing asks nothing and writes nothing.
        left.fixture.project->holdResource(left.path);
        left.fixture.project->pushHistoryState(left.path);
        left.fixture.edit(left.path, 30.f);
        left.fixture.project->pushHistoryState(left.path);
        left.fixture.project->autoSaveResource(left.path);
        EXPECT_EQ(bytesOf(left.copy), copyBytes);
        left.fixture.project->discardResources({left.path});
        left.fixture.close();
        EXPECT_TRUE(none.seen.empty());
        EXPECT_EQ(bytesOf(left.path), left.saved);
        EXPECT_EQ(bytesOf(left.copy), copyBytes) << "A's copy stays A's";
    }

    // A ends without saving: its claim is stale.
    claimOfA.reset();
    const std::vector<std::pair<QMessageBox::StandardButton, bool>> answers = {{QMessageBox::Yes, true},
                                                                               {QMessageBox::Discard, false}};
    for (const auto& [answer, kept] : answers) {
        SCOPED_TRACE(kept ? "kept" : "dropped");
        ModalAnswers told;
        told.push(answer);
        ASSERT_TRUE(left.fixture.openExisting(left.projectFile));
        ASSERT_TRUE(processEventsUntil([&] { return told.pending() == 0; }));
        ASSERT_EQ(told.seen.size(), 1u);
        EXPECT_EQ(told.seen[0].title, "Recovered unsaved changes");
        EXPECT_EQ(told.seen[0].text, "Recovered unsaved changes from\n" + textOf(left.copy));
        EXPECT_EQ(told.seen[0].defaultButton, QMessageBox::Yes) << "Return keeps them";
        EXPECT_EQ(left.fixture.fpsOf(left.path) == 45.f, kept);
        EXPECT_EQ(left.fixture.isModified(left.path), kept);
        EXPECT_EQ(fs::exists(left.copy), kept) << "dropping removes the copy";
        EXPECT_EQ(fs::exists(lock), kept) << "and its claim";
        EXPECT_EQ(bytesOf(left.path), left.saved) << "the file is as it was";
        if (kept) {
            // Closing the project behind the user's back: the copy is put back as a crash leaves it.
            delete left.fixture.project;
            TestFiles::replaceFile(left.copy, copyBytes.data(), copyBytes.size());
        }
    }
    EXPECT_FALSE(left.fixture.isModified(left.path));
}

// Editor B holds unsaved changes of Fireworks (its auto-save copy and the claim on it, B's); this
// editor renames, moves or deletes the effect or its folder. B's copy stays where B keeps it, under
// the old name, with B's claim, and this editor says that B holds unsaved changes of the effect.
// A copy nobody holds (its editor ended) still goes with its effect.
TEST(TwoEditors, ARenameMoveOrDeleteLeavesAnotherEditorsCopyWhereItIsAndSaysSo)
{
    struct Row {
        const char* what;
        // The effect's folder below the resources folder.
        fs::path folder;
        std::function<void(Ple::Project&, const fs::path& resources, const fs::path& fx)> act;
        // Where the effect went (none: deleted).
        boost::optional<fs::path> movedTo;
        // Whether the copy's editor still runs.
        bool running = true;
    };
    const auto yes = [] {
        auto answers = std::make_shared<ModalAnswers>();
        answers->push(QMessageBox::Yes);
        return answers;
    };
    const std::vector<Row> rows = {
        {"rename", "",
         [](Ple::Project& p, const fs::path& r, const fs::path& fx) { p.moveRename({{fx, r / "Renamed.cved"}}); },
         fs::path("Renamed.cved")},
        {"move into a folder", "",
         [](Ple::Project& p, const fs::path& r, const fs::path& fx) {
             TestFiles::makeFolders(r / "sub");
             p.projectModel()->rescan();
             p.moveRename({{fx, r / "sub" / "Fireworks.cved"}});
         },
         fs::path("sub/Fireworks.cved")},
        {"move of its folder", "group",
         [](Ple::Project& p, const fs::path& r, const fs::path&) { p.moveRename({{r / "group", r / "moved"}}); },
         fs::path("moved/Fireworks.cved")},
        {"delete", "",
         [yes](Ple::Project& p, const fs::path&, const fs::path& fx) {
             const auto answers = yes();
             p.del(fx);
         },
         boost::none},
        {"delete of its folder", "group",
         [yes](Ple::Project& p, const fs::path& r, const fs::path&) {
             const auto answers = yes();
             p.del(r / "group");
         },
         boost::none},
        {"rename of an effect whose copy nobody holds", "",
         [](Ple::Project& p, const fs::path& r, const fs::path& fx) { p.moveRename({{fx, r / "Renamed.cved"}}); },
         fs::path("Renamed.cved"), false},
    };
    const utils::ClaimOwner editorB{"elsewhere", 4242, "boot:17"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        const fs::path resources = fixture.project->projectModel()->rootFolder().path();
        const fs::path folder = resources / row.folder;
        const fs::path fx = fixture.project->projectModel()->createSystemResource("Fireworks", [&] {
            TestFiles::makeFolders(folder);
            fixture.project->projectModel()->rescan();
            return folder;
        }())->path();
        const fs::path copy = autosaveOf(fx);
        const fs::path lock = Plm::ProjectResourceHandler::autosaveLockOf(copy);
        PlmTest::writeFile(copy, "B's unsaved state");
        std::optional<utils::FileClaim::Taking> claimOfB = TestFiles::takeClaim(lock, editorB);
        ASSERT_EQ(claimOfB->outcome, utils::FileClaim::Outcome::Taken) << claimOfB->error;
        if (!row.running) {
            claimOfB.reset();
        }
        const size_t told = fixture.notifier.entries.size();

        row.act(*fixture.project, resources, fx);
        ASSERT_TRUE(waitForRefresh(fixture.project));
        if (row.movedTo) {
            EXPECT_TRUE(fs::exists(resources / *row.movedTo));
        }
        EXPECT_FALSE(fs::exists(fx));
        if (!row.running) {
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_EQ(PlmTest::readFile(autosaveOf(resources / *row.movedTo)), "B's unsaved state") << "it went along";
            EXPECT_EQ(fixture.notifier.entries.size(), told);
            continue;
        }
        EXPECT_EQ(PlmTest::readFile(copy), "B's unsaved state") << "B's copy stays under its old name";
        EXPECT_TRUE(utils::FileClaim::holder(lock) == boost::make_optional(editorB)) << "with B's claim";
        if (row.movedTo) {
            const fs::path moved = autosaveOf(resources / *row.movedTo);
            EXPECT_FALSE(fs::exists(moved));
            EXPECT_FALSE(fs::exists(Plm::ProjectResourceHandler::autosaveLockOf(moved)));
        }
        EXPECT_EQ(fixture.notifier.entries.size(), told + 1);
        if (fixture.notifier.entries.size() != told + 1) {
            continue; // the other rows still run
        }
        const QString text = fixture.notifier.entries.back().text;
        EXPECT_TRUE(text.contains(textOf(fx).toHtmlEscaped())) << text.toStdString();
        EXPECT_TRUE(text.contains("another editor that is running (process 4242 on elsewhere)")) << text.toStdString();
    }
}

// Two editors on one project: once the user answered the question about an effect changed or
// deleted on disk (and kept the unsaved changes), a later refresh does not ask it again for the
// same version of the file; a new change is asked about anew.
TEST(TwoEditors, AQuestionAnsweredAboutAChangedOrDeletedFileIsNotAskedAgain)
{
    struct Row {
        const char* what;
        bool open;
        bool deleted;
        QString question;
    };
    const std::vector<Row> rows = {
        {"the open effect changed", true, false, "Effect was changed on disk.\n"},
        {"the open effect deleted", true, true, "Effect was deleted from disk.\n"},
        {"an unsaved effect changed", false, false, "Unsaved resource was changed on a disk\n"},
        {"an unsaved effect deleted", false, true, "Unsaved resource was deleted on a disk\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        OpenEffect fx(fixture);
        if (row.open) {
            fixture.projectWnd->activateResource(fx.path);
        }
        fx.edit(45.f);
        const std::vector<uint8_t> saved = bytesOf(fx.path);
        // The other editor's save, or its delete.
        const auto change = [&](uint8_t mark) {
            std::vector<uint8_t> other = saved;
            other.push_back(mark);
            TestFiles::replaceFile(fx.path, other.data(), other.size());
        };
        if (row.deleted) {
            TestFiles::remove(fx.path);
        } else {
            change(1);
        }

        ModalAnswers answers;
        // Keep the unsaved changes: No to reloading the open effect, Yes to the others.
        answers.push(row.open && !row.deleted ? QMessageBox::No : QMessageBox::Yes);
        fixture.project->refreshProject();
        ASSERT_TRUE(waitForRefresh(fixture.project));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text, row.question + textOf(fx.path));
        EXPECT_TRUE(fixture.isModified(fx.path));

        // A further change in the folder (the other editor's auto-save) starts another refresh. (The
        // answer stays unused: a question asked again takes it rather than waiting for one.)
        PlmTest::writeFile(fx.path.parent_path() / "other.txt", "x");
        answers.push(row.open && !row.deleted ? QMessageBox::No : QMessageBox::Yes);
        fixture.project->refreshProject();
        ASSERT_TRUE(waitForRefresh(fixture.project));
        EXPECT_EQ(answers.seen.size(), 1u) << "not asked again";
        ASSERT_EQ(answers.pending(), 1u);
        EXPECT_TRUE(fixture.isModified(fx.path));

        if (!row.deleted) {
            // A new change of the file is a new question: it takes the answer left.
            change(2);
            fixture.project->refreshProject();
            ASSERT_TRUE(waitForRefresh(fixture.project));
            EXPECT_EQ(answers.seen.size(), 2u);
            EXPECT_EQ(answers.seen.back().text, row.question + textOf(fx.path));
        }
    }
}

// A save over a file that changed on disk since the editor read or wrote it asks first, naming the
// file and the unsaved changes that would replace it; No keeps the file on disk and the changes.
TEST(ChangedOnDisk, ASaveOverAFileChangedOnDiskAsksBeforeReplacingIt)
{
    using Save = std::function<bool(Ple::Project&, const fs::path&)>;
    const std::vector<std::pair<const char*, Save>> saves = {
        {"save", [](Ple::Project& project, const fs::path& path) { return project.saveResource(path); }},
        {"save all", [](Ple::Project& project, const fs::path&) { return project.saveAllResources(); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        OpenEffect fx(fixture);
        const fs::path path = fx.path;
        // Another editor's save: the file holds what this editor never read.
        const std::vector<uint8_t> other = bytesOf(path);
        fx.edit(30.f);
        ASSERT_TRUE(fixture.project->saveResource(path));
        const auto unwatched = fixture.project->autoRefreshHandler()->scopedSuspension();
        TestFiles::replaceFile(path, other.data(), other.size());
        fx.edit(45.f);

        ModalAnswers answers;
        answers.push(QMessageBox::NoButton);
        EXPECT_FALSE(save(*fixture.project, path));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "File changed on disk");
        EXPECT_EQ(answers.seen[0].text, "Resource was changed on disk since it was read\n" + textOf(path));
        EXPECT_TRUE(answers.seen[0].informative.contains("your unsaved changes"))
            << answers.seen[0].informative.toStdString();
        EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(bytesOf(path), other) << "Escape keeps the file on disk";
        EXPECT_TRUE(fixture.isModified(path));

        answers.push(QMessageBox::Yes);
        EXPECT_TRUE(save(*fixture.project, path));
        EXPECT_EQ(answers.seen.size(), 2u);
        EXPECT_FALSE(fixture.isModified(path));
        EXPECT_NE(bytesOf(path), other);
        EXPECT_TRUE(fixture.project->saveResource(path)) << "written by this editor: asked no more";
        EXPECT_EQ(answers.seen.size(), 2u);
        fixture.close();
    }

    // Closing with "Yes" to the save prompt: No to replacing the file abandons the close.
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    OpenEffect fx(fixture);
    const std::vector<uint8_t> other = bytesOf(fx.path);
    fx.edit(30.f);
    ASSERT_TRUE(fixture.project->saveResource(fx.path));
    const auto unwatched = fixture.project->autoRefreshHandler()->scopedSuspension();
    TestFiles::replaceFile(fx.path, other.data(), other.size());
    fx.edit(45.f);
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::No});
    bool closed = false;
    bool cancelled = false;
    fixture.project->saveWithConfirmation([&] { closed = true; }, [&] { cancelled = true; });
    ASSERT_TRUE(processEventsUntil([&] { return closed || cancelled; }));
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].title, "File changed on disk");
    EXPECT_EQ(bytesOf(fx.path), other);
    EXPECT_TRUE(fixture.isModified(fx.path));
}

// Another editor renames or moves an effect this editor holds (open, or with unsaved changes), and
// leaves this editor's copy and its claim under the old name. The editor follows the effect to its
// new name and says so: the unsaved changes stay and save there, the copy and its claim go along,
// and nothing is written under the old name. A deletion beside an older copy of the effect stays a
// deletion.
TEST(TwoEditors, AnEffectMovedByAnotherEditorIsFollowedToItsNewNameAndSaysSo)
{
    struct Row {
        const char* what;
        bool open;
        bool edited;
        // Moves the effect as another editor does; where it went (empty: deleted).
        std::function<fs::path(Ple::Project&, const fs::path& resources, const fs::path& fx)> move;
        const char* told;
    };
    const auto rename = [](Ple::Project&, const fs::path& r, const fs::path& fx) {
        TestFiles::rename(fx, r / "Renamed.cved");
        return r / "Renamed.cved";
    };
    const std::vector<Row> rows = {
        {"renamed, open with unsaved changes", true, true, rename, "renamed to"},
        {"renamed, open without changes", true, false, rename, "renamed to"},
        {"moved into a folder, with unsaved changes, not open", false, true,
         [](Ple::Project&, const fs::path& r, const fs::path& fx) {
             TestFiles::makeFolders(r / "sub");
             TestFiles::rename(fx, r / "sub" / "Fireworks.cved");
             return r / "sub" / "Fireworks.cved";
         },
         "moved to"},
        {"renamed and written again", true, true,
         [](Ple::Project&, const fs::path& r, const fs::path& fx) {
             const std::vector<uint8_t> bytes = bytesOf(fx);
             TestFiles::rename(fx, r / "Renamed.cved");
             TestFiles::replaceFile(r / "Renamed.cved", bytes.data(), bytes.size());
             return r / "Renamed.cved";
         },
         "renamed to"},
        {"deleted beside an older copy", true, true,
         [](Ple::Project& p, const fs::path&, const fs::path& fx) {
             p.duplicateResource(fx);
             TestFiles::remove(fx);
             return fs::path();
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        Ple::Project& project = *fixture.project;
        const fs::path resources = project.projectModel()->rootFolder().path();
        OpenEffect fx(fixture, "Fireworks");
        const float savedFps = fixture.fpsOf(fx.path);
        const fs::path copy = autosaveOf(fx.path);
        if (row.edited) {
            fx.edit(45.f);
            project.autoSaveResource(fx.path);
            ASSERT_TRUE(fs::exists(copy));
        }
        if (row.open) {
            fixture.projectWnd->active = fx.path;
        }
        const fs::path to = row.move(project, resources, fx.path);
        const size_t told = fixture.notifier.entries.size();
        ModalAnswers answers;
        if (to.empty()) {
            answers.push(QMessageBox::Yes);
        }
        project.refreshProject();
        ASSERT_TRUE(waitForRefresh(fixture.project));
        if (to.empty()) {
            ASSERT_EQ(answers.seen.size(), 1u);
            EXPECT_EQ(answers.seen[0].text, "Effect was deleted from disk.\n" + textOf(fx.path));
            EXPECT_EQ(fixture.notifier.entries.size(), told);
            continue;
        }
        EXPECT_TRUE(answers.seen.empty()) << "a move is no question";
        const Plm::Project& model = *project.projectModel();
        EXPECT_EQ(model.findHandler(fx.path), nullptr);
        ASSERT_NE(model.findHandler(to), nullptr);
        EXPECT_EQ(fixture.isModified(to), row.edited);
        EXPECT_EQ(fixture.fpsOf(to), row.edited ? 45.f : savedFps);
        if (row.open) {
            EXPECT_EQ(fixture.projectWnd->active, boost::make_optional(to)) << "the open effect follows it";
        }
        ASSERT_EQ(fixture.notifier.entries.size(), told + 1);
        const QString text = fixture.notifier.entries.back().text;
        EXPECT_TRUE(text.contains(textOf(fx.path).toHtmlEscaped() + "</b> was " + row.told + " <b>"
                                  + textOf(to).toHtmlEscaped()))
            << text.toStdString();
        EXPECT_EQ(text.contains("unsaved changes are kept"), row.edited) << text.toStdString();
        if (!row.edited) {
            continue;
        }
        // The copy and its claim went along.
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(Plm::ProjectResourceHandler::autosaveLockOf(copy)));
        EXPECT_TRUE(fs::exists(autosaveOf(to)));
        EXPECT_TRUE(utils::FileClaim::holder(Plm::ProjectResourceHandler::autosaveLockOf(autosaveOf(to)))
                    == boost::make_optional(utils::ClaimOwner::self()));
        // Saved under the new name only: one effect in the project.
        EXPECT_TRUE(project.saveResource(to));
        EXPECT_FALSE(fs::exists(fx.path));
        EXPECT_FALSE(fixture.isModified(to));
        EXPECT_FALSE(fs::exists(autosaveOf(to)));
    }
}

} // namespace TwoEditorsTests

// ---- Project open ----

namespace ProjectOpenTests {

using namespace DocumentsTesting;

// Exposes the model factory worker, so that exceptions of any kind can be thrown through it.
class ProjectAccess : public Ple::Project {
public:
    using Ple::Project::_makeProjectModel;
};

std::vector<uint8_t> projectFileWithVersion(uint32_t version)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32(nullptr, 0xABCDEF98);
    {
        Sl::SaverGroup group("project", saver, version);
        saver.writeUInt32(nullptr, 7);
    }
    return saver.bytes();
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    PlmTest::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct OpenErrorCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    // The fixed paragraph, when there is one; the model's reason follows it.
    QString fixed;
    std::string reason;
};

TEST(ProjectOpen, FilesThatCannotBeOpenedShowOneBoxThatSaysWhyAndYieldNull)
{
    const std::vector<OpenErrorCase> cases = {
        {"newer version", [](const fs::path& p) { writeBytes(p, projectFileWithVersion(9)); },
         "\n\nThe file is created with newer version of the editor.", " was written by a newer version of the editor."},
        {"wrong magic", [](const fs::path& p) { PlmTest::writeFile(p, std::string("\x04\x01\x02\x03", 4)); },
         "\n\nCorrupted data.", " is not a project file."},
        {"truncated", [](const fs::path& p) { writeBytes(p, {0x04}); }, "\n\nUnexpected end of file.",
         " is not a project file."},
        {"missing", [](const fs::path&) {}, "", " does not exist."},
        // Reading a folder fails outside the serializer; that must not end the editor.
        {"a folder", [](const fs::path& p) { TestFiles::makeFolders(p); }, "", " cannot be read: Is a directory."},
    };
    for (const OpenErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture;
        const fs::path file = fixture.root / "p" / "p.cvproj";
        TestFiles::makeFolders(file.parent_path());
        c.prepare(file);
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        EXPECT_EQ(fixture.openExisting(file), nullptr);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Error opening project");
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
        const QString name = QString::fromStdString(file.string());
        EXPECT_EQ(answers.seen[0].text, "Can't open project file " + name + c.fixed + "\n\nThe file " + name
                                            + QString::fromStdString(c.reason));
        EXPECT_EQ(fixture.projectWnd, nullptr);
    }
}

TEST(ProjectOpen, ExceptionsFromOutsideTheSerializerShowTheSameBox)
{
    ProjectFixture fixture;
    ModalAnswers answers;
    answers.push({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    const fs::path file("/nowhere/p.cvproj");
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(
        fixture.mainWnd.get(), file,
        [](const fs::path&) -> std::unique_ptr<Plm::Project> { throw std::runtime_error("cannot read"); }));
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(fixture.mainWnd.get(), file,
                                                  [](const fs::path&) -> std::unique_ptr<Plm::Project> { throw 42; }));
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(
        fixture.mainWnd.get(), file,
        [](const fs::path&) -> std::unique_ptr<Plm::Project> { throw Sl::WrongTypeException(); }));
    ASSERT_EQ(answers.seen.size(), 3u);
    for (const ModalAnswers::Seen& seen : answers.seen) {
        EXPECT_EQ(seen.title, "Error opening project");
        EXPECT_TRUE(seen.text.startsWith("Can't open project file /nowhere/p.cvproj\n\n")) << seen.text.toStdString();
    }
    EXPECT_TRUE(answers.seen[0].text.contains("cannot read"));
    EXPECT_TRUE(answers.seen[1].text.endsWith("Unknown exception occured."));
    EXPECT_TRUE(answers.seen[2].text.endsWith("Unknown exception occured."));
}

TEST(ProjectOpen, ConstructionRecordsItsMarksTakesTwoHoldBitsAndWatches)
{
    ProjectFixture fixture;
    StartupTimer::instance().start();
    Ple::Project* project = fixture.createAndOpen();
    ASSERT_NE(project, nullptr);
    std::vector<std::string> marks;
    for (const StartupTimer::Mark& m : StartupTimer::instance().marks()) {
        if (m.name.rfind("    ", 0) == 0) {
            marks.push_back(m.name);
        }
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"    _openProjectModel start", "    Plm::Project::open start",
                                               "    Plm::Project::open done", "    Project constructor start",
                                               "    Loading auto-saves", "    Creating ProjectWnd",
                                               "    Syncing reflections", "    Project constructor done"}));
    EXPECT_EQ(project->editHoldBit(), 1u);
    EXPECT_EQ(project->previewHoldBit(), 2u);
    EXPECT_EQ(project->projectWnd(), fixture.projectWnd);
    EXPECT_EQ(fixture.projectWnd->parentWidget(), fixture.mainWnd.get());
    EXPECT_TRUE(project->autoRefreshHandler()->isWatched(project->projectModel()->path()));
    EXPECT_TRUE(project->autoRefreshHandler()->isWatchedDirectory(project->projectModel()->settings().resourcesDir()));
}

TEST(ProjectOpen, FillsTheProjectMenuInOrder)
{
    ProjectFixture fixture;
    QMenu menu;
    const fs::path file = fixture.root / "m" / "m.cvproj";
    TestFiles::makeFolders(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, &menu, file,
                                         fixture.services());
    ASSERT_NE(fixture.project, nullptr);
    QStringList entries;
    for (QAction* a : menu.actions()) {
        entries.append(a->isSeparator() ? "-" : a->text());
    }
    EXPECT_EQ(entries, (QStringList{"Save all", "Export all", "Refresh from disk", "-", "Open project folder",
                                    "Open particles folder", "Open textures folder", "Clean obsolete export files", "-",
                                    "Settings", "-", "Close"}));

    // "Export all" runs the dialog even over nothing outdated, then the update pass.
    menu.actions()[1]->trigger();
    EXPECT_EQ(fixture.log.back(), "runExports 0");
    EXPECT_EQ(fixture.windows.log.back(), "updateAllWindows");
    menu.actions()[9]->trigger();
    EXPECT_EQ(fixture.log.back(), "showSettings");

    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Export directory is clean: 0 files deleted.");
}

TEST(ProjectOpen, CleaningThatFailsSaysSoInsteadOfReportingACleanFolder)
{
    PlmTest::registerTestTextExporter();
    ProjectFixture fixture;
    const fs::path file = fixture.root / "c" / "c.cvproj";
    TestFiles::makeFolders(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                         fixture.services());
    ASSERT_TRUE(fixture.project);
    auto* handler = dynamic_cast<PlmTest::TestTextExportHandler*>(
        fixture.project->projectModel()->exportHandlers().at(PlmTest::TestTextExportHandler::Id).get());
    ASSERT_TRUE(handler);
    handler->settings()->setEnabled(true);

    // Never exported: no folder, and nothing to clean.
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Export directory is clean: 0 files deleted.");

    // The export path names a file: the folder can't be read, which the box says.
    PlmTest::writeFile(handler->outputPath(), "not a folder");
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_TRUE(answers.seen[1].text.startsWith("Cleaning the export directory failed:\n"))
        << answers.seen[1].text.toStdString();
}

TEST(ProjectOpen, CreateWritesTheProjectAndFailuresShowTheOpenBox)
{
    ProjectFixture fixture;
    const fs::path file = fixture.root / "new" / "new.cvproj";
    TestFiles::makeFolders(file.parent_path());
    auto settings = std::make_unique<Plm::ProjectSettings>(file.parent_path());
    settings->setRendererType(1);
    fixture.project = Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                           std::move(settings), fixture.services());
    ASSERT_NE(fixture.project, nullptr);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fixture.project->settings().rendererType(), 1);

    // A project file in a folder that is a file cannot be written.
    PlmTest::writeFile(fixture.root / "blocked", "x");
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr,
                                   fixture.root / "blocked" / "b.cvproj", nullptr, fixture.services()),
              nullptr);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Error opening project");
    EXPECT_EQ(answers.seen[0].text, "Can't open project file " + text(fixture.root / "blocked" / "b.cvproj")
                                        + "\n\nThe folder " + text(fixture.root / "blocked" / "particles")
                                        + " cannot be created: Not a directory.");
}

// A new project's first effect draws a particle: its textures folder starts with a soft round
// "default.png" (a file of that name already there is kept); a project opened without one stays
// without it.
TEST(ProjectCreate, ANewProjectsTexturesFolderStartsWithASoftRoundDefaultTexture)
{
    struct Case {
        const char* name;
        const char* texturesPath;
        // The bytes of a default.png that is there before the project is made; none when empty.
        std::string existing;
    };
    const Case cases[] = {
        {"default folders", "", ""},
        {"textures in a folder of their own", "art/tex", ""},
        {"a default.png of the user's", "", "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture;
        const fs::path file = fixture.root / "new" / "new.cvproj";
        auto settings = std::make_unique<Plm::ProjectSettings>(file.parent_path());
        if (*c.texturesPath) {
            settings->setTexturesPath(c.texturesPath);
        }
        const fs::path texture = settings->texturesDir() / "default.png";
        if (!c.existing.empty()) {
            PlmTest::writeFile(texture, c.existing);
        }
        fixture.project = Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                               std::move(settings), fixture.services());
        ASSERT_NE(fixture.project, nullptr);
        ASSERT_TRUE(fs::is_regular_file(texture));
        if (!c.existing.empty()) {
            EXPECT_EQ(PlmTest::readFile(texture), c.existing);
            continue;
        }
        const QImage image(text(texture));
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.hasAlphaChannel());
        const int side = image.width();
        ASSERT_EQ(image.height(), side);
        ASSERT_GE(side, 32);
        const auto alphaAt = [&image](int x, int y) { return qAlpha(image.pixel(x, y)); };
        EXPECT_GE(alphaAt(side / 2, side / 2), 240) << "opaque at the centre";
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)}) {
            EXPECT_EQ(alphaAt(corner.x(), corner.y()), 0) << "transparent outside the circle";
        }
        // Round: the same at the same distance in the four directions; soft: fading outwards.
        int previous = 256;
        for (int r = 0; r < side / 2; r += 4) {
            const int a = alphaAt(side / 2 + r, side / 2);
            EXPECT_LE(a, previous);
            EXPECT_NEAR(alphaAt(side / 2 - 1 - r, side / 2), a, 1);
            EXPECT_NEAR(alphaAt(side / 2, side / 2 + r), a, 1);
            EXPECT_NEAR(alphaAt(side / 2, side / 2 - 1 - r), a, 1);
            previous = a;
        }
        EXPECT_GT(alphaAt(side * 3 / 4, side / 2), 40) << "a soft edge, no hard disc";
        EXPECT_LT(alphaAt(side * 3 / 4, side / 2), 200);
        EXPECT_EQ(qRed(image.pixel(side / 2, side / 2)), 255) << "white, the quads give the colour";
    }

    // A project made elsewhere without one is opened as it is.
    ProjectFixture fixture;
    const fs::path file = fixture.root / "old" / "old.cvproj";
    TestFiles::makeFolders(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    ASSERT_NE(fixture.openExisting(file), nullptr);
    EXPECT_FALSE(fs::exists(fixture.project->projectModel()->settings().texturesDir() / "default.png"));
}

TEST(ProjectClose, ClosingReleasesTheResourceFirstThenTheModelAndSignalsOnce)
{
    ProjectFixture fixture;
    Ple::Project* project = fixture.createAndOpen();
    const fs::path effect = fixture.addEffect("fx");
    fixture.projectWnd->active = effect;
    std::vector<std::string> order;
    QObject::connect(project, &Ple::IProject::allResourcesClosed, [&] {
        order.push_back(project->projectModel() ? "allResourcesClosed with model" : "allResourcesClosed");
    });
    QObject::connect(project, &Ple::IProject::closed,
                     [&] { order.push_back(project->projectModel() ? "closed with model" : "closed"); });
    bool onClosed = false;
    project->saveWithConfirmation([&] { onClosed = true; }, {});
    processEvents();
    processEvents();
    EXPECT_TRUE(onClosed);
    EXPECT_EQ(order, (std::vector<std::string>{"allResourcesClosed with model", "closed"}));
    EXPECT_EQ(fixture.project, nullptr); // deleted later
    const auto detach = std::find(fixture.log.begin(), fixture.log.end(), "wnd.detachModel");
    EXPECT_NE(detach, fixture.log.end());
}

TEST(ProjectClose, CancellingKeepsProjectWindowAndMenu)
{
    ProjectFixture fixture;
    QMenu menu;
    const fs::path file = fixture.root / "c" / "c.cvproj";
    TestFiles::makeFolders(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, &menu, file,
                                         fixture.services());
    const fs::path effect = fixture.addEffect("fx");
    fixture.edit(effect, 47.f);
    fixture.project->pushHistoryState(effect);
    QSignalSpy closed(fixture.project.data(), &Ple::IProject::closed);

    ModalAnswers answers;
    answers.push(QMessageBox::Cancel);
    bool cancelled = false;
    fixture.project->saveWithConfirmation({}, [&] { cancelled = true; });
    processEvents();
    processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(closed.count(), 0);
    ASSERT_NE(fixture.project, nullptr);
    EXPECT_NE(fixture.project->projectModel(), nullptr);
    EXPECT_TRUE(fixture.isModified(effect));
    EXPECT_EQ(menu.actions().size(), 12);

    // Asked again, the project closes once.
    answers.push(QMessageBox::No);
    fixture.project->saveWithConfirmation({}, {});
    processEvents();
    processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(fixture.project, nullptr);
}

TEST(ProjectClose, EntryPointsDoNothingOnceTheModelIsGone)
{
    ProjectFixture fixture;
    Ple::Project* project = fixture.createAndOpen();
    const fs::path effect = fixture.addEffect("fx");
    QPointer<Ple::Project> alive(project);
    project->saveWithConfirmation({}, {});
    processEvents(); // the close steps ran; the deletion is still pending
    QCoreApplication::sendPostedEvents(nullptr, 0);
    if (alive) {
        EXPECT_EQ(alive->projectModel(), nullptr);
        alive->holdResource(effect);
        alive->undo(effect);
        alive->pushHistoryState(effect);
        EXPECT_FALSE(alive->saveResource(effect));
        EXPECT_FALSE(alive->saveAllResources());
        alive->discardResources({effect});
        alive->separateResources({effect});
        alive->autoSaveResource(effect);
        alive->refreshProject();
        alive->saveWithConfirmation({}, {});
        EXPECT_EQ(alive->autoRefreshHandler()->numWatched(), 0);
    }
    processEvents();
}

TEST(ProjectExecModal, KeepsAnOwnModalityAndRestoresNonModal)
{
    WidgetTesting::ensureTestApp();
    for (Qt::WindowModality initial : {Qt::NonModal, Qt::WindowModal}) {
        QDialog dialog;
        dialog.setWindowModality(initial);
        Qt::WindowModality during = Qt::NonModal;
        QTimer::singleShot(0, &dialog, [&] {
            during = dialog.windowModality();
            dialog.done(7);
        });
        EXPECT_EQ(Ple::Project::execModal(&dialog), 7);
        EXPECT_EQ(during, initial == Qt::NonModal ? Qt::ApplicationModal : Qt::WindowModal);
        EXPECT_EQ(dialog.windowModality(), initial);
    }
}

TEST(ProjectOpen, AMissingTexturesFolderIsAskedAboutAfterOpening)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        ProjectFixture fixture;
        const fs::path file = fixture.root / "t" / "t.cvproj";
        TestFiles::makeFolders(file.parent_path());
        ASSERT_TRUE(Plm::Project::create(file));
        TestFiles::removeAll(file.parent_path() / "textures");
        ModalAnswers answers;
        answers.push(answer);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                             fixture.services());
        EXPECT_TRUE(answers.seen.empty()) << "asked after the constructor returned";
        ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
        processEvents();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Textures folder");
        EXPECT_EQ(answers.seen[0].text, "Textures directory for project's root folder doesn't exist.\n"
                                        "Open folder settings, so you could select/create one?");
        const bool settingsShown = std::find(fixture.log.begin(), fixture.log.end(), "showSettings")
                                   != fixture.log.end();
        EXPECT_EQ(settingsShown, answer == QMessageBox::Yes);
    }
}

// A project p whose settings name the resources path, beside a folder "outside" holding one effect.
fs::path projectWithResources(ProjectFixture& fixture, const std::string& resources)
{
    const fs::path file = fixture.root / "p" / "p.cvproj";
    TestFiles::makeFolders(file.parent_path());
    auto model = Plm::Project::create(file);
    EXPECT_TRUE(model);
    TestFiles::makeFolders(fixture.root / "outside");
    auto settings = model->settings().clone();
    settings->setResourcesPath(resources);
    model->applySettings(*settings);
    // Its maker writes there: for this model alone, as a user who confirmed it.
    model->allowResourcesFolder();
    model->rescan();
    EXPECT_TRUE(model->createSystemResource("fx", model->settings().resourcesDir()));
    EXPECT_TRUE(model->save());
    return file;
}

// Waits (with a deadline) until the project's background listing of its resources folder has ended.
bool waitForResourcesScan(Ple::Project* project)
{
    if (!project->isScanningResources()) {
        return true;
    }
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    return finished.wait(60000);
}

// 40 folders of 30 copies of the effect, and a chain of 20 folders (past the depth bound) with one
// at its end; the number of effects within the bounds.
size_t widenResources(const fs::path& resources)
{
    const fs::path effect = resources / "fx.cved";
    for (int f = 0; f < 40; ++f) {
        const fs::path folder = resources / ("f" + std::to_string(f));
        TestFiles::makeFolders(folder);
        for (int e = 0; e < 30; ++e) {
            TestFiles::copyFile(effect, folder / ("e" + std::to_string(e) + ".cved"));
        }
    }
    fs::path deep = resources / "deep";
    for (int level = 0; level < 20; ++level) {
        deep /= "d" + std::to_string(level);
    }
    TestFiles::makeFolders(deep);
    TestFiles::copyFile(effect, deep / "end.cved");
    return 1 + 40 * 30;
}

// A received project may name any folder as its resources folder: one outside its own folder is
// shown only once the user allowed it, asked once per project and folder.
TEST(ProjectOpen, AResourcesFolderOutsideTheProjectIsShownOnlyOnceAllowed)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    const auto effects = [&] { return fixture.project->projectModel()->handlers().size(); };
    const auto open = [&](std::initializer_list<QMessageBox::StandardButton> buttons) {
        ModalAnswers answers;
        answers.push(buttons);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                             fixture.services());
        EXPECT_EQ(effects(), 0u) << "nothing of the folder is read before the answer";
        EXPECT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
        processEvents();
        return answers.seen;
    };

    // No: the tree stays empty, and the user is told why.
    std::vector<ModalAnswers::Seen> seen = open({QMessageBox::No});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Resources folder");
    // Named as it resolves, not as the project writes it.
    EXPECT_TRUE(
        seen[0].text.contains(textOf(fs::canonical(fixture.project->projectModel()->settings().resourcesDir()))))
        << seen[0].text.toStdString();
    EXPECT_EQ(effects(), 0u);
    EXPECT_TRUE(fixture.project->projectModel()->isResourcesFolderHeld());
    EXPECT_FALSE(fixture.project->autoRefreshHandler()->isWatchedDirectory(
        fixture.project->projectModel()->settings().resourcesDir()))
        << "a held folder is not walked by the watch either";
    ASSERT_FALSE(fixture.notifier.entries.empty());
    EXPECT_TRUE(fixture.notifier.entries.back().text.contains("are not shown"));
    EXPECT_TRUE(fixture.allowedFolders.empty());
    fixture.close();

    // Yes: the folder is scanned and the answer kept for this project and folder.
    seen = open({QMessageBox::Yes});
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(waitForResourcesScan(fixture.project));
    EXPECT_EQ(effects(), 1u);
    EXPECT_EQ(fixture.allowedFolders.size(), 1u);
    fixture.close();

    // Kept: no question again.
    seen = open({});
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(waitForResourcesScan(fixture.project));
    EXPECT_EQ(effects(), 1u);
    fixture.close();
}

// An allowed resources folder (any folder, the root of the file system among them) is listed in
// the background: the opening returns at once, and the tree fills in batch by batch while the
// listing goes on; a bound that cuts it is told, and the watch follows what was found.
TEST(ProjectOpen, AnAllowedResourcesFolderFillsInWhileItIsListed)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    const fs::path outside = fs::canonical(fixture.root / "outside");
    const size_t total = widenResources(outside);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                         fixture.services());
    ASSERT_TRUE(fixture.project);
    Ple::Project* project = fixture.project;
    const auto effects = [project] { return project->projectModel()->handlers().size(); };
    QSignalSpy progressed(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    size_t atFirstBatch = 0;
    bool finishedAtFirstBatch = true;
    QObject::connect(project, &Ple::Project::resourcesScanProgressed, project, [&] {
        if (progressed.count() == 1) {
            atFirstBatch = effects();
            finishedAtFirstBatch = finished.count() > 0;
        }
    });
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(answers.pending(), 0u);
    ASSERT_GE(progressed.count(), 1);
    EXPECT_FALSE(finishedAtFirstBatch) << "the first batch comes before the listing ends";
    EXPECT_GT(atFirstBatch, 0u);
    EXPECT_LT(atFirstBatch, total) << "the tree fills in as it goes";
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.front().front().toBool()) << "the chain passes the depth bound";
    EXPECT_EQ(effects(), total);
    EXPECT_FALSE(project->isScanningResources());
    ASSERT_FALSE(fixture.notifier.entries.empty());
    EXPECT_TRUE(fixture.notifier.entries.back().text.contains("holds more than the editor lists"));
    const Ple::AutoRefreshHandler& watch = *project->autoRefreshHandler();
    EXPECT_TRUE(watch.isWatchedDirectory(project->projectModel()->settings().resourcesDir() / "f7"));
    EXPECT_TRUE(watch.isWatched(project->projectModel()->settings().resourcesDir() / "f7" / "e3.cved"));
    fixture.close();
}

// A newer listing drops the batches of the older one; a project closed while its folder is listed
// gets no batch after, and nothing waits for the listing.
TEST(ProjectOpen, ANewerListingOrACloseDropsTheBatchesOfTheOlderOne)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    const size_t total = widenResources(fs::canonical(fixture.root / "outside"));
    ModalAnswers answers;
    const auto open = [&](std::initializer_list<QMessageBox::StandardButton> buttons) {
        answers.push(buttons);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                             fixture.services());
        return fixture.project;
    };

    // A refresh while the tree fills in starts the listing again: one end, the whole tree.
    Ple::Project* project = open({QMessageBox::Yes});
    ASSERT_TRUE(project);
    QSignalSpy progressed(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    ASSERT_TRUE(progressed.wait(60000));
    if (finished.isEmpty()) {
        project->refreshProject();
        EXPECT_TRUE(project->isScanningResources());
    }
    ASSERT_TRUE(waitForResourcesScan(project));
    processEvents();
    EXPECT_EQ(finished.count(), 1) << "the first listing's end was dropped";
    EXPECT_EQ(project->projectModel()->handlers().size(), total);
    fixture.close();

    // Closed while its folder is listed: nothing more comes, nothing crashes.
    project = open({});
    ASSERT_TRUE(project);
    QPointer<Ple::Project> alive(project);
    QSignalSpy progressedAgain(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finishedAgain(project, &Ple::Project::resourcesScanFinished);
    int batches = -1;
    int ends = -1;
    QObject::connect(project, &Ple::IProject::closed, [&] {
        batches = progressedAgain.count();
        ends = finishedAgain.count();
    });
    ASSERT_TRUE(progressedAgain.wait(60000));
    fixture.close();
    EXPECT_TRUE(processEventsUntil([&] { return alive.isNull(); }));
    ASSERT_GE(batches, 1) << "closed";
    EXPECT_EQ(progressedAgain.count(), batches);
    EXPECT_EQ(finishedAgain.count(), ends);

    // Gone with the editor while batches wait in the queue: they are dropped, nothing crashes.
    project = open({});
    ASSERT_TRUE(project);
    QSignalSpy progressedLast(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finishedLast(project, &Ple::Project::resourcesScanFinished);
    ASSERT_TRUE(progressedLast.wait(60000));
    // The wait may deliver more than one batch on a busy machine; none comes after the delete.
    const qsizetype delivered = progressedLast.count();
    const bool listing = project->isScanningResources();
    delete project;
    fixture.project = nullptr;
    processEvents();
    processEvents();
    EXPECT_EQ(progressedLast.count(), delivered);
    if (listing) {
        EXPECT_TRUE(finishedLast.isEmpty());
    }
}

// An effect file over the read limit is not in the tree: the user is told, naming it, once per
// version of the file.
TEST(ProjectOpen, AnEffectFileOverTheReadLimitIsToldOnce)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    const fs::path large = fixture.project->projectModel()->settings().resourcesDir() / "large.cved";
    fixture.close();
    PlmTest::writeFile(large, "x");
    TestFiles::resize(large, utils::MaxReadFileBytes + 1);
    fixture.notifier.entries.clear();
    ASSERT_TRUE(fixture.openExisting(fixture.root / "proj" / "proj.cvproj"));
    processEvents();
    const auto told = [&] {
        std::vector<QString> texts;
        for (const auto& entry : fixture.notifier.entries) {
            if (entry.text.contains("large.cved")) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    };
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0], "Effect file <b>" + textOf(large).toHtmlEscaped()
                             + "</b> is not in the project tree: Larger than "
                             + QString::number(utils::MaxReadFileBytes) + " bytes.");
    EXPECT_EQ(fixture.notifier.entries.back().type, Ple::INotifier::Error);
    fixture.project->refreshProject();
    ASSERT_TRUE(waitForRefresh(fixture.project));
    processEvents();
    EXPECT_EQ(told().size(), 1u) << "told once per version of the file";
}

// The first listing of a resources folder inside the project runs in the background as any
// other: the opening returns before the tree is listed, auto-save copies come back once it is,
// and a listing cut by its bound is told, at opening as at a refresh.
TEST(ProjectOpen, TheFirstListingRunsInTheBackgroundAndABoundThatCutsItIsTold)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    const fs::path resources = fixture.project->projectModel()->settings().resourcesDir();
    const fs::path fx = fixture.addEffect("fx");
    fixture.close();
    const size_t total = widenResources(resources);
    PlmTest::writeFile(autosaveOf(resources / "ghost.cved"), "the state of an effect");
    const auto bounded = [&] {
        return std::count_if(fixture.notifier.entries.begin(), fixture.notifier.entries.end(),
                             [](const auto& entry) { return entry.text.contains("holds more than the editor lists"); });
    };

    ModalAnswers answers;
    answers.push(QMessageBox::Yes); // the recovered copy is kept
    Ple::Project* project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr,
                                               fixture.root / "proj" / "proj.cvproj", fixture.services());
    fixture.project = project;
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->projectModel()->handlers().empty()) << "nothing listed on the GUI thread while opening";
    EXPECT_TRUE(project->isListingResources());
    ASSERT_TRUE(waitForListing(project));
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_EQ(project->projectModel()->handlers().size(), total + 1) << "the effects and the restored copy";
    EXPECT_TRUE(project->projectModel()->findHandler(resources / "ghost.cved"));
    EXPECT_EQ(bounded(), 1) << "the chain passes the depth bound";

    // Told again once a listing was whole and one is cut anew.
    TestFiles::removeAll(resources / "deep");
    project->refreshProject();
    ASSERT_TRUE(waitForRefresh(project));
    processEvents();
    EXPECT_EQ(bounded(), 1);
    TestFiles::makeFolders(resources / "deep" / "d0" / "d1" / "d2" / "d3" / "d4" / "d5" / "d6" / "d7" / "d8" / "d9"
                           / "d10" / "d11" / "d12" / "d13" / "d14" / "d15" / "d16" / "d17");
    project->refreshProject();
    ASSERT_TRUE(waitForRefresh(project));
    processEvents();
    EXPECT_EQ(bounded(), 2) << "a refresh tells it too";
    fixture.close();
}

// A folder of the resources folder that links out of the project's folder is not entered until
// the user confirms where it leads: asked once at opening, naming that folder; a yes lists it and
// is kept for the project.
TEST(ProjectOpen, AFolderLinkingOutOfTheProjectIsListedOnlyOnceConfirmed)
{
    ProjectFixture fixture;
    const FolderOutside linked(fixture);
    const fs::path& resources = linked.resources;
    const fs::path& outside = linked.outside;
    const fs::path& file = linked.projectFile;

    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        ModalAnswers answers;
        answers.push(answer);
        ASSERT_TRUE(fixture.openExisting(file));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Folder outside the project");
        EXPECT_TRUE(answers.seen[0].text.contains(textOf(fs::canonical(outside))))
            << answers.seen[0].text.toStdString();
        const bool listed = fixture.project->projectModel()->findHandler(resources / "sub" / "away.cved") != nullptr;
        EXPECT_EQ(listed, answer == QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            ASSERT_FALSE(fixture.notifier.entries.empty());
            EXPECT_TRUE(fixture.notifier.entries.back().text.contains("leads outside the project's folder"));
            EXPECT_TRUE(fixture.allowedFolders.empty());
        } else {
            EXPECT_EQ(fixture.allowedFolders.count({file, fs::canonical(outside)}), 1u) << "kept as it resolves";
        }
        fixture.close();
    }
    // Kept: not asked again.
    ModalAnswers none;
    ASSERT_TRUE(fixture.openExisting(file));
    EXPECT_TRUE(none.seen.empty());
    EXPECT_TRUE(fixture.project->projectModel()->findHandler(resources / "sub" / "away.cved"));
    fixture.close();
}

} // namespace ProjectOpenTests

// ---- Settings change ----

namespace SettingsChangeTests {

using namespace DocumentsTesting;

// A project with an open effect.
struct Settings {
    Settings()
    {
        fixture.createAndOpen();
        project = fixture.project;
        model = project->projectModel();
        open = fixture.addEffect("open");
        fixture.projectWnd->activateResource(open);
        fixture.log.clear();
        fixture.windows.log.clear();
    }

    std::unique_ptr<Plm::ProjectSettings> withRenderer(int type) const
    {
        std::unique_ptr<Plm::ProjectSettings> settings = model->settings().clone();
        settings->setRendererType(type);
        return settings;
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    Plm::Project* model = nullptr;
    fs::path open;
};

TEST(SettingsChange, AppliedOnTheNextPassWithEveryResourceClosedThenTheOpenEffectReopens)
{
    Settings s;
    QSignalSpy statusChanged(s.project, &Ple::IProject::projectSaveStatusChanged);
    QSignalSpy activated(s.project, &Ple::IProject::resourceActivated);
    ModalAnswers answers; // nothing unsaved: nothing asked
    s.project->applyProjectSettings(*s.withRenderer(1));
    EXPECT_EQ(s.model->settings().rendererType(), 0) << "applied 0 ms later";
    processEvents();
    EXPECT_EQ(s.model->settings().rendererType(), 1);
    EXPECT_EQ(s.fixture.windows.count("updateAllWindows"), 1u) << "at once, for the compile cache";
    // The tree is listed again in the background; the open effect opens again after it.
    ASSERT_TRUE(waitForRefresh(s.project));

    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(s.model->isModified());
    EXPECT_EQ(s.fixture.log, (std::vector<std::string>{"wnd.closeAllResources", "wnd.activateResource open.cved"}));
    EXPECT_EQ(statusChanged.size(), 1);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(s.fixture.projectWnd->active, boost::make_optional(s.open));
}

TEST(SettingsChange, TheRendererSwitchOfTheMainWindowTakesTheSameRoad)
{
    Settings s;
    s.fixture.edit(s.open, 45.0f);
    std::unique_ptr<Ple::IProjectSettings> switched = s.project->settings().clone();
    switched->setRendererType(1);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    static_cast<Ple::IProject*>(s.project)->applyProjectSettings(*switched);
    ASSERT_EQ(answers.seen.size(), 1u) << "the save prompt first";
    EXPECT_FALSE(s.fixture.isModified(s.open));
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    processEvents();
    EXPECT_EQ(s.model->settings().rendererType(), 1);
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
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "You have unsaved resource\n" + textOf(s.open));
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    EXPECT_FALSE(s.model->isModified());
    EXPECT_TRUE(s.fixture.isModified(s.open));
    EXPECT_EQ(statusChanged.size(), 0);
    EXPECT_TRUE(s.fixture.log.empty()) << "nothing closed";
}

TEST(SettingsChange, ANewResourcesFolderGetsItsTreeAndItsWatch)
{
    Settings s;
    const fs::path effects = s.fixture.root / "proj" / "effects";
    TestFiles::makeFolders(effects / "sub");
    TestFiles::copyFile(s.open, effects / "sub" / "moved.cved");
    std::unique_ptr<Plm::ProjectSettings> settings = s.model->settings().clone();
    settings->setResourcesPath("effects");
    ASSERT_EQ(settings->resourcesDir(), effects);
    s.project->applyProjectSettings(*settings);
    processEvents();
    ASSERT_TRUE(waitForRefresh(s.project));

    EXPECT_EQ(s.model->rootFolder().path(), effects);
    EXPECT_TRUE(s.model->findHandler(effects / "sub" / "moved.cved"));
    EXPECT_FALSE(s.model->findHandler(s.open));
    EXPECT_FALSE(s.fixture.projectWnd->active) << "the effect is gone with its folder";
    const Ple::AutoRefreshHandler& watch = *s.project->autoRefreshHandler();
    EXPECT_TRUE(watch.isWatchedDirectory(effects / "sub"));
    EXPECT_FALSE(watch.isWatchedDirectory(s.open.parent_path()));
}

TEST(SettingsChange, DiscardingReadsTheProjectFileBackWithItsResourcesFolder)
{
    Settings s;
    const fs::path particles = s.model->settings().resourcesDir();
    std::unique_ptr<Plm::ProjectSettings> settings = s.withRenderer(1);
    TestFiles::makeFolders(s.fixture.root / "proj" / "effects");
    settings->setResourcesPath("effects");
    s.model->applySettings(*settings);
    s.model->rescan();
    ASSERT_TRUE(s.model->isModified());

    s.project->discardProjectFileChanges();
    processEvents();
    ASSERT_TRUE(waitForRefresh(s.project));
    EXPECT_EQ(s.model->settings().rendererType(), 0);
    EXPECT_FALSE(s.model->isModified());
    EXPECT_EQ(s.model->rootFolder().path(), particles) << "the tree follows the folder read back";
    EXPECT_TRUE(s.model->findHandler(s.open));
    EXPECT_EQ(s.fixture.projectWnd->active, boost::make_optional(s.open));
}

} // namespace SettingsChangeTests

// ---- Listings and cleaning ----

namespace ListingsTests {

using namespace DocumentsTesting;

// After the first listing every listing of the resources folder runs in the background too (the
// refresh, a settings change, a move): the operation returns before anything is listed, and a
// file made on disk meanwhile joins the tree once the listing has ended. A bound that cuts a
// listing the user started is told each time. "Create folder" and "Duplicate" list nothing again:
// the tree takes what they made.
TEST(Relistings, EveryListingRunsInTheBackgroundAndTellsItsCutAndNewEntriesListNothing)
{
    struct Row {
        const char* what;
        std::function<void(Ple::Project&, QMenu& menu, const fs::path& resources)> act;
        // Whether it lists the folder again.
        bool lists;
    };
    const std::vector<Row> rows = {
        {"refresh from disk",
         [](Ple::Project&, QMenu& menu, const fs::path&) {
             const QList<QAction*> actions = menu.actions();
             const auto refresh = std::find_if(actions.begin(), actions.end(),
                                               [](QAction* a) { return a->text() == "Refresh from disk"; });
             ASSERT_NE(refresh, actions.end());
             (*refresh)->trigger();
         },
         true},
        {"a settings change",
         [](Ple::Project& project, QMenu&, const fs::path&) {
             std::unique_ptr<Plm::ProjectSettings> settings = project.projectModel()->settings().clone();
             settings->setRendererType(1);
             project.applyProjectSettings(*settings);
             ASSERT_TRUE(processEventsUntil([&] { return project.projectModel()->settings().rendererType() == 1; }));
         },
         true},
        {"a move",
         [](Ple::Project& project, QMenu&, const fs::path& resources) {
             project.moveRename({{resources / "fx.cved", resources / "moved.cved"}});
         },
         true},
        {"create folder",
         [](Ple::Project& project, QMenu&, const fs::path&) {
             project.createFolderClicked(project.projectModel()->rootFolder(), {});
             EXPECT_TRUE(project.projectModel()->rootFolder().findFolder(
                 project.projectModel()->rootFolder().path() / "Folder"));
         },
         false},
        {"duplicate",
         [](Ple::Project& project, QMenu&, const fs::path& resources) {
             project.duplicateResource(resources / "fx.cved");
             EXPECT_TRUE(project.projectModel()->findHandler(resources / "fx (1).cved"));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        const fs::path file = fixture.project->projectModel()->path();
        const fs::path resources = fixture.project->projectModel()->rootFolder().path();
        fixture.addEffect("fx");
        fixture.close();
        // Deeper than a listing goes: every listing is cut.
        TestFiles::makeFolders(resources / "deep" / "d0" / "d1" / "d2" / "d3" / "d4" / "d5" / "d6" / "d7" / "d8"
                                  / "d9" / "d10" / "d11" / "d12" / "d13" / "d14" / "d15" / "d16" / "d17");
        QMenu menu;
        Ple::Project* project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, &menu,
                                                   file, fixture.services());
        fixture.project = project;
        ASSERT_TRUE(project);
        ASSERT_TRUE(waitForListing(project));
        const auto cuts = [&] {
            return std::count_if(fixture.notifier.entries.begin(), fixture.notifier.entries.end(), [](const auto& entry) {
                return entry.text.contains("holds more than the editor lists");
            });
        };
        ASSERT_EQ(cuts(), 1);

        // Made by someone else since the tree was listed.
        TestFiles::copyFile(resources / "fx.cved", resources / "other.cved");
        ModalAnswers answers;
        row.act(*project, menu, resources);
        EXPECT_FALSE(project->projectModel()->findHandler(resources / "other.cved")) << "nothing listed meanwhile";
        EXPECT_EQ(project->isScanningResources(), row.lists);
        ASSERT_TRUE(waitForRefresh(project));
        EXPECT_TRUE(answers.seen.empty());
        EXPECT_EQ(project->projectModel()->findHandler(resources / "other.cved") != nullptr, row.lists);
        EXPECT_EQ(cuts(), row.lists ? 2 : 1) << "the cut of a listing the user started is told";
    }
}

// "Clean obsolete export files" removes what its question listed, no more: an export file that
// turns obsolete while the question is open stays for the next clean.
TEST(CleanExports, RemoveExactlyWhatTheirQuestionListed)
{
    const Plm::ExporterRegistryScope registry;
    PlmTest::registerTestTextExporter();
    ProjectFixture fixture;
    const fs::path file = fixture.root / "c" / "c.cvproj";
    const fs::path outside = fixture.root / "outside";
    TestFiles::makeFolders(file.parent_path());
    TestFiles::makeFolders(outside);
    {
        const std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
        auto* exported = dynamic_cast<Plm::CommonFileExportSettings*>(
            model->settings().findExportSettings(PlmTest::TestTextExportHandler::Id));
        ASSERT_TRUE(exported);
        exported->setEnabled(true);
        exported->setExportPath("../outside");
        ASSERT_TRUE(model->save());
    }
    const std::string header = "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\n\n";
    PlmTest::writeFile(outside / "other.txt", header + "obsolete");
    PlmTest::writeFile(outside / "game" / "level.txt", header + "obsolete");
    ASSERT_TRUE(fixture.openExisting(file));

    // While the question is open, another export file turns obsolete; then the answer.
    ModalAnswers answers;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) && answers.seen.empty()
            && answers.pending() == 0) {
            PlmTest::writeFile(outside / "late.txt", header + "obsolete");
            answers.push({QMessageBox::Yes, QMessageBox::Ok});
        }
    });
    meanwhile.start();
    EXPECT_EQ(fixture.project->cleanExportFiles(), 2);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_TRUE(answers.seen[0].informative.contains("other.txt")) << answers.seen[0].informative.toStdString();
    EXPECT_FALSE(answers.seen[0].informative.contains("late.txt"));
    EXPECT_FALSE(fs::exists(outside / "other.txt"));
    EXPECT_FALSE(fs::exists(outside / "game" / "level.txt"));
    EXPECT_TRUE(fs::exists(outside / "late.txt")) << "not listed: not removed";
}

} // namespace ListingsTests

// ---- The project's folder gone ----

namespace GoneFolderTests {

using namespace DocumentsTesting;

// The project's folder removed or moved away while an effect with unsaved changes is open: the
// user is asked once what to do, each save asks again, every other write says why it is refused,
// and nothing is written at the old place or in the folder where the project went.
TEST(GoneFolder, NothingIsWrittenAtTheOldPlaceAndTheUserIsAskedWhatToDo)
{
    struct Row {
        const char* what;
        // Takes the folder away; where it went (empty: nowhere).
        std::function<fs::path(const fs::path& folder)> away;
    };
    const Row rows[] = {
        {"removed", [](const fs::path& folder) {
             TestFiles::removeAll(folder);
             return fs::path();
         }},
        {"renamed", [](const fs::path& folder) {
             TestFiles::rename(folder, folder.parent_path() / "renamed");
             return folder.parent_path() / "renamed";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        Ple::Project& project = *fixture.project;
        Plm::Project& model = *project.projectModel();
        const fs::path folder = model.dir();
        const fs::path resources = model.rootFolder().path();
        OpenEffect fx(fixture);
        fx.edit(45.f);
        fixture.projectWnd->active = fx.path;
        const fs::path where = row.away(folder);
        const auto before = where.empty() ? std::map<std::string, std::string>() : PlmTest::contentsOf(where);
        const QString gone =
            QString::fromStdString(Plm::PathGate::goneText(folder, *model.gate().folderGone())) + ".";
        EXPECT_TRUE(gone.contains(where.empty() ? QString("was removed") : "was moved to \"" + textOf(where) + "\""))
            << gone.toStdString();

        // Found by the refresh: asked once, neither the reload nor the deletion questions.
        ModalAnswers answers;
        answers.push(QMessageBox::Ignore);
        project.refreshProject();
        ASSERT_TRUE(waitForRefresh(fixture.project));
        project.refreshProject();
        ASSERT_TRUE(waitForRefresh(fixture.project));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Project folder gone");
        EXPECT_EQ(answers.seen[0].text, gone);
        EXPECT_TRUE(answers.seen[0].informative.startsWith("An effect with unsaved changes"))
            << answers.seen[0].informative.toStdString();
        EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::Save) << "Return keeps what would be lost";
        EXPECT_TRUE(project.isFolderGoneAsked());

        // Saves ask again and report nothing saved; an auto-save writes nothing and asks nothing.
        answers.push({QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore});
        EXPECT_FALSE(project.saveResource(fx.path));
        EXPECT_FALSE(project.saveAllResources());
        EXPECT_FALSE(project.saveProjectFile());
        project.exportAll();
        project.autoSaveResource(fx.path);
        EXPECT_EQ(answers.pending(), 0u);
        ASSERT_EQ(answers.seen.size(), 5u);
        for (size_t i = 1; i < answers.seen.size(); ++i) {
            EXPECT_EQ(answers.seen[i].text, gone);
        }
        // Other writes are refused with the reason.
        answers.push({QMessageBox::Ok, QMessageBox::Ok});
        project.createSystem("new", resources);
        project.createFolderClicked(model.rootFolder(), {});
        ASSERT_EQ(answers.seen.size(), 7u);
        EXPECT_EQ(answers.seen[5].title, "Error saving file");
        EXPECT_EQ(answers.seen[6].title, "Create folder");
        for (size_t i = 5; i < 7; ++i) {
            EXPECT_EQ(answers.seen[i].informative + ".", gone);
        }
        EXPECT_FALSE(fs::exists(folder)) << "nothing is made again at the old place";
        if (!where.empty()) {
            EXPECT_EQ(PlmTest::contentsOf(where), before) << "nor written where the project went";
        }
        EXPECT_TRUE(fixture.isModified(fx.path)) << "the changes stay with the editor";
        EXPECT_EQ(fixture.fpsOf(fx.path), 45.f);
    }
}

// "Save copies..." writes each unsaved effect into the folder the user picks, and the question
// comes back; "Close project" closes it asking nothing more.
TEST(GoneFolder, CopiesOfTheUnsavedEffectsGoWhereTheUserPicksThenTheProjectCloses)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    Ple::Project& project = *fixture.project;
    const fs::path folder = project.projectModel()->dir();
    OpenEffect fx(fixture);
    fx.edit(45.f);
    PlmTest::TempDir picked;
    PlmTest::writeFile(picked / "fx.cved", "the user's own");
    TestFiles::removeAll(folder);
    QSignalSpy closed(&project, &Ple::IProject::closed);

    ModalAnswers answers;
    answers.push(QMessageBox::Save);
    answers.chooseFolder(picked.path());
    answers.push({QMessageBox::Ok, QMessageBox::Close});
    bool cancelled = false;
    project.saveWithConfirmation({}, [&] { cancelled = true; });
    ASSERT_TRUE(processEventsUntil([&] { return closed.size() == 1; }));
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(answers.seen.size(), 4u);
    EXPECT_EQ(answers.seen[1].title, "Save copies of the unsaved effects");
    EXPECT_EQ(answers.seen[2].text, "Copies of the unsaved effects were written into " + textOf(picked.path()) + ".");
    EXPECT_EQ(answers.seen[3].title, "Project folder gone");

    EXPECT_EQ(PlmTest::readFile(picked / "fx.cved"), "the user's own") << "a name taken stays";
    const std::vector<uint8_t> bytes = bytesOf(picked / "fx (1).cved");
    ASSERT_FALSE(bytes.empty());
    const std::shared_ptr<Plm::ProjectResourceHandler> copy = Plm::ProjectResourceHandler::readBytes(bytes);
    EXPECT_EQ(copy->resource()->asSystemResource()->system().fps(), 45.f);
    EXPECT_FALSE(fs::exists(folder));
}

// A folder that comes back lets the project write again.
TEST(GoneFolder, AFolderThatComesBackIsWrittenAgain)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    Ple::Project& project = *fixture.project;
    const fs::path folder = project.projectModel()->dir();
    OpenEffect fx(fixture);
    fx.edit(45.f);
    TestFiles::rename(folder, folder.parent_path() / "away");
    {
        ModalAnswers answers;
        answers.push(QMessageBox::Ignore);
        EXPECT_FALSE(project.saveResource(fx.path));
        EXPECT_EQ(answers.pending(), 0u);
    }
    TestFiles::rename(folder.parent_path() / "away", folder);
    ModalAnswers none;
    EXPECT_TRUE(project.saveResource(fx.path));
    EXPECT_FALSE(project.isFolderGoneAsked());
    EXPECT_FALSE(fixture.isModified(fx.path));
    EXPECT_TRUE(none.seen.empty());
}

} // namespace GoneFolderTests

} // namespace
