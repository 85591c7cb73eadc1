/*
 * Exercises the writing of auto-save copies beside effect files, their recovery at the next
 * opening and their removal. The scheduling tests share one path: a fixture project is created,
 * editedEffect leaves an unsaved change, cache->reportRebuilt starts a timer for the effect, and
 * fireAutoSaves runs the waiting timers at once instead of sitting out the delay. The recovery
 * tests call autoSaveResource directly, drop or close the project and open it again from the same
 * files. Message boxes are answered from a ModalAnswers queue, which has to be filled before the
 * call that shows the box.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_save_handler.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// Opens an effect, edits it once and commits the edit.
fs::path editedEffect(ProjectFixture& fixture, const std::string& name, float fps)
{
    // History is pushed on both sides of the edit, so it holds the effect before and after the fps
    // change. Nothing is saved here: the file on disk keeps the old fps, which lets a test tell a
    // recovered copy from the file.
    const fs::path path = fixture.addEffect(name);
    fixture.project->holdResource(path);
    fixture.project->pushHistoryState(path);
    fixture.edit(path, fps);
    fixture.project->pushHistoryState(path);
    return path;
}

// Returns how many timers fired, so a test can compare it with the number of resources it reported
// as rebuilt.
int fireAutoSaves(ProjectFixture& fixture)
{
    return WidgetTesting::fireTimers(fixture.project->autoSaveHandler(), Ple::AutoSaveHandler::DelayMs);
}

} // namespace

TEST(AutoSave, ARebuildSchedulesOneCopyAndEachRebuildPushesItFurther)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    const fs::path a = editedEffect(fixture, "a", 45.f);
    const fs::path b = editedEffect(fixture, "b", 46.f);
    QSignalSpy rebuilt(fixture.project.data(), &Ple::IProject::resourceRebuilt);

    // Three reports for a and one for b give four rebuilt signals but two timers, because a
    // further report for a resource restarts its timer.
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
    // This one is never edited, so its timer finds no change worth a copy.
    const fs::path clean = fixture.addEffect("clean");
    fixture.cache->reportRebuilt(saved);
    fixture.cache->reportRebuilt(gone);
    fixture.cache->reportRebuilt(clean);

    ASSERT_TRUE(fixture.project->saveResource(saved));
    fixture.project->releaseHeldResources();
    ASSERT_TRUE(fixture.project->projectModel()->remove(gone));

    // All three timers still fire although nothing is left to write: whether a copy is due is
    // decided when the timer runs, not by cancelling it at the save or the removal.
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
    // Leaves a timer waiting as well, so the close meets both a written copy and one that is still
    // scheduled.
    fixture.cache->reportRebuilt(path);
    // QPointer turns null when its QObject is destroyed, which is how the last line sees that the
    // handler went with the project.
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
    fs::copy_file(autosaveOf(path), kept);
    // A copy of the copy: the project object removes its own copies when it goes.
    delete fixture.project;
    fs::copy_file(kept, autosaveOf(path), fs::copy_options::overwrite_existing);

    fixture.openExisting(projectFile);
    ASSERT_NE(fixture.project, nullptr);
    // The effect's file was never saved with this value, so 45 can come from the copy alone.
    EXPECT_EQ(fixture.fpsOf(path), 45.f);
    EXPECT_TRUE(fixture.isModified(path));
    EXPECT_TRUE(fs::exists(autosaveOf(path))) << "the copy stays until a save, discard or close";

    // A copy without its resource file becomes a new effect in its folder.
    delete fixture.project;
    fs::copy_file(kept, path.parent_path() / "orphan.autosave");
    fixture.openExisting(projectFile);
    ASSERT_NE(fixture.project, nullptr);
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
    // Dropping the last 20 bytes makes the file unreadable while it still exists under its name.
    PlmTest::writeFile(path, whole.substr(0, whole.size() - 20));

    ModalAnswers answers;
    answers.push(QMessageBox::No);
    ASSERT_NE(fixture.openExisting(projectFile), nullptr);
    // The question comes from the event loop after openExisting has returned, so events are run
    // until the queued answer is used up.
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
    // The damaged fx.cved still holds its name, so the restored effect takes the next free one.
    const fs::path restored = path.parent_path() / "fx (1).cved";
    ASSERT_TRUE(fixture.project->projectModel()->findHandler(restored));
    EXPECT_EQ(fixture.fpsOf(restored), 45.f);
    EXPECT_TRUE(fixture.isModified(restored));
    EXPECT_FALSE(fs::exists(autosaveOf(path)));
    // The restored effect is itself unsaved. Its state moves to a copy beside the new path, so it
    // stays on disk until a save.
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
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Error reading file");
    EXPECT_TRUE(answers.seen[0].text.endsWith("\n" + QString::fromStdString(path.string())));
    EXPECT_EQ(fixture.fpsOf(path), 45.f);
    // The effect was saved just before, yet it counts as modified again: its content in memory is
    // now the one good state.
    EXPECT_TRUE(fixture.isModified(path));
}
