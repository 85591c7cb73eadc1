/*
 * Checks how the auto-refresh handler picks the paths to watch and turns notices of disk changes
 * into project refreshes. The tests call the handler's notice methods directly and fire its timers
 * by hand, so they wait neither for the file system nor for the real delays. A notice starts a
 * debounce timer, whose timeout refreshes the project. Suspensions are counted, and each ends only
 * when its own resume timer fires, so what a test sees depends on the order of suspend, notice,
 * resume and firing.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QFileSystemWatcher>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// An open project with an empty "sub" folder and one effect. Both are made after the project
// opens, so the constructor ends with a rebuild to have them in the watch list. The handler
// pointer is good only until the project closes.
struct Watched {
    ProjectFixture fixture;
    Ple::AutoRefreshHandler* handler = nullptr;
    fs::path resources;
    fs::path effect;

    Watched()
    {
        fixture.createAndOpen();
        resources = fixture.project->projectModel()->settings().resourcesDir();
        fs::create_directories(resources / "sub");
        effect = fixture.addEffect("fx");
        handler = fixture.project->autoRefreshHandler();
        handler->rebuildWatchList();
    }
};

} // namespace

TEST(AutoRefresh, WatchesTheProjectFileFoldersAndResourceFilesOnly)
{
    Watched w;
    PlmTest::writeFile(w.resources / "sub" / "deep.cved", "x");
    PlmTest::writeFile(w.resources / "notes.txt", "x");
    // The suffix alone does not decide: a name with a leading dot stays out although it ends in
    // .cved.
    PlmTest::writeFile(w.resources / ".hidden.cved", "x");
    w.handler->rebuildWatchList();
    EXPECT_TRUE(w.handler->isWatched(w.fixture.project->projectModel()->path()));
    EXPECT_TRUE(w.handler->isWatchedDirectory(w.resources));
    EXPECT_TRUE(w.handler->isWatchedDirectory(w.resources / "sub"));
    EXPECT_TRUE(w.handler->isWatched(w.effect));
    EXPECT_TRUE(w.handler->isWatched(w.resources / "sub" / "deep.cved"));
    EXPECT_FALSE(w.handler->isWatched(w.resources / "notes.txt"));
    EXPECT_FALSE(w.handler->isWatched(w.resources / ".hidden.cved"));
    EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "a rebuild schedules nothing";

    // A link back up adds nothing and does not loop.
    const int watched = w.handler->numWatched();
    // Five are the project file, the resources folder, "sub", the fixture's effect and deep.cved.
    EXPECT_EQ(watched, 5);
    fs::create_directory_symlink(w.resources, w.resources / "sub" / "up");
    w.handler->rebuildWatchList();
    EXPECT_EQ(w.handler->numWatched(), watched);
}

TEST(AutoRefresh, WithAutoRefreshOffNothingIsWatchedOrRefreshed)
{
    Watched w;
    auto settings = w.fixture.project->projectModel()->settings().clone();
    settings->setAutoRefresh(false);
    w.fixture.project->projectModel()->applySettings(*settings);
    // The list already has entries from the Watched constructor, so this rebuild must empty it and
    // not merely add nothing.
    w.handler->rebuildWatchList();
    EXPECT_EQ(w.handler->numWatched(), 0);

    // A directory notice rebuilds the list too, and that path must obey the setting as well.
    w.handler->onDirectoryChanged(textOf(w.resources));
    EXPECT_EQ(w.handler->numWatched(), 0);
    w.fixture.windows.log.clear();
    w.handler->onDebounceTimeout();
    EXPECT_EQ(w.fixture.windows.count("updateAllWindows"), 0u);
}

TEST(AutoRefresh, NotificationsRestartOneDebounceWhoseTimeoutRefreshes)
{
    Watched w;
    w.handler->onFileChanged(textOf(w.effect));
    ASSERT_TRUE(w.handler->debounceTimer()->isActive());
    EXPECT_EQ(w.handler->debounceTimer()->interval(), 1000);
    EXPECT_TRUE(w.handler->debounceTimer()->isSingleShot());
    // The second notice reuses the running timer, so the firing further down counts one timer for
    // two notices.
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_FALSE(w.handler->isIdle());

    // A file made outside the editor shows up with the refresh.
    const fs::path outside = w.resources / "outside.cved";
    fs::copy_file(w.effect, outside);
    // Clearing the log makes the count cover this refresh alone.
    w.fixture.windows.log.clear();
    EXPECT_EQ(WidgetTesting::fireTimers(w.handler->debounceTimer(), 1000), 1);
    EXPECT_EQ(w.fixture.windows.count("updateAllWindows"), 2u) << "after the answers, and after the project-file check";
    EXPECT_TRUE(w.fixture.project->projectModel()->findHandler(outside));
    EXPECT_TRUE(w.handler->isIdle());
}

TEST(AutoRefresh, AReplacedFileIsWatchedAgainAndAVanishedOneOnlyRestartsTheTimer)
{
    Watched w;
    QFileSystemWatcher* watcher = w.handler->findChild<QFileSystemWatcher*>();
    ASSERT_NE(watcher, nullptr);
    // QFileSystemWatcher drops a file that is removed or replaced, so the handler has to add the
    // path again when the notice comes and the file exists.
    watcher->removePath(textOf(w.effect)); // as when a save replaces the file
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_TRUE(w.handler->isWatched(w.effect));

    fs::remove(w.effect);
    // The earlier notice left the timer running. Without this stop, the last check would pass even
    // if the notice for the missing file did nothing.
    w.handler->debounceTimer()->stop();
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_TRUE(w.handler->debounceTimer()->isActive());
}

TEST(AutoRefresh, SuspensionsNestAndDropNotificationsButDirectoryChangesStillRebuild)
{
    Watched w;
    w.handler->suspend();
    w.handler->suspend();
    // resumeLater only starts a delay, so the handler stays suspended through the notices below,
    // until both resume timers have fired.
    w.handler->resumeLater();
    w.handler->resumeLater();

    PlmTest::writeFile(w.resources / "sub" / "new.cved", "x");
    // The rebuild can't wait for the resume: the notice is dropped, and new.cved would otherwise
    // stay unwatched.
    w.handler->onDirectoryChanged(textOf(w.resources / "sub"));
    EXPECT_TRUE(w.handler->isWatched(w.resources / "sub" / "new.cved"));
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_FALSE(w.handler->debounceTimer()->isActive());

    EXPECT_EQ(fireResumeTimers(*w.handler), 2);
    EXPECT_FALSE(w.handler->isSuspended());
    EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "resuming starts nothing";
    EXPECT_TRUE(w.handler->isIdle());
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_TRUE(w.handler->debounceTimer()->isActive());
}

// Another program's change noticed just before the editor writes (an auto-save, a save) is not
// lost to the write's suspension: its refresh comes when the last suspension ends.
TEST(AutoRefresh, AChangeNoticedBeforeASuspensionIsRefreshedAfterIt)
{
    // In the first case a debounce is already running when the suspension begins; in the second it
    // runs out during one. Both must keep the refresh pending, unlike a file notice that first
    // arrives while suspended, which is dropped.
    for (const std::string c : {"suspended while the refresh waits", "the refresh falls due while suspended"}) {
        SCOPED_TRACE(c);
        Watched w;
        if (c == "suspended while the refresh waits") {
            w.handler->onFileChanged(textOf(w.effect));
            w.handler->suspend();
        } else {
            // A refresh asked for while a write runs (one refresh at a time) falls due meanwhile.
            w.handler->suspend();
            w.handler->triggerRefresh();
            // Stopping the timer and calling its handler stands for the delay running out.
            w.handler->debounceTimer()->stop();
            w.handler->onDebounceTimeout();
        }
        w.handler->suspend();
        EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "no refresh during the write";
        // A refresh held back by a suspension still counts as work, so the handler is not idle
        // although no debounce runs.
        EXPECT_FALSE(w.handler->isIdle());
        w.handler->resumeLater();
        w.handler->resumeLater();
        EXPECT_EQ(fireResumeTimers(*w.handler), 2);
        EXPECT_TRUE(w.handler->debounceTimer()->isActive()) << "the refresh follows the last resume";
        // A debounce still running here would be carried over by the next suspension, and the
        // "once" check would fail. With it stopped, the extra round shows that the held refresh
        // was used up.
        w.handler->debounceTimer()->stop();
        w.handler->suspend();
        w.handler->resumeLater();
        EXPECT_EQ(fireResumeTimers(*w.handler), 1);
        EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "once";
    }
}

TEST(AutoRefresh, TheEditorsOwnSaveStartsNoRefresh)
{
    Watched w;
    w.fixture.project->holdResource(w.effect);
    w.fixture.project->pushHistoryState(w.effect);
    // The edit makes the resource modified, so the save has something to write.
    w.fixture.edit(w.effect, 45.f);
    ASSERT_TRUE(w.fixture.project->saveResource(w.effect));
    // The watcher's notice of the write arrives while the watcher is still suspended.
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_FALSE(w.handler->debounceTimer()->isActive());
}

TEST(AutoRefresh, ASaveThatThrowsStillResumesTheWatch)
{
    Watched w;
    Ple::Project& project = *w.fixture.project;
    PlmTest::TestFunc& block = w.fixture.addTestBlock(w.effect);
    project.pushHistoryState(w.effect);
    block.failSave = true;

    // Three routes to a failing save. Each must let the exception reach the caller and still
    // schedule the resume.
    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"save", [&] { project.saveResource(w.effect); }},
        {"save all", [&] { project.saveAllResources(); }},
        {"save prompt", [&] {
             // The answer is queued before the prompt opens because the box is modal and blocks
             // this call until a timer clicks Yes.
             ModalAnswers answers;
             answers.push(QMessageBox::Yes);
             project.askToSaveResources(w.fixture.mainWnd.get());
         }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        EXPECT_THROW(save(), std::runtime_error);
        EXPECT_TRUE(w.handler->isSuspended()) << "until the resume delay";
        // Exactly one resume for each failed save: with none the watch would stay suspended, and
        // the next round relies on starting unsuspended.
        EXPECT_EQ(fireResumeTimers(*w.handler), 1);
        EXPECT_FALSE(w.handler->isSuspended());
    }
    block.failSave = false;
}

TEST(AutoRefresh, ClosingStopsEveryTimerAndClearsTheWatchBeforeTheModelGoes)
{
    Watched w;
    // The QPointer turns null when the handler is deleted, which the last check relies on.
    QPointer<Ple::AutoRefreshHandler> handler = w.handler;
    w.handler->suspend();
    // Leaves a resume timer pending, so that closing has one to stop.
    w.handler->resumeLater();
    w.handler->onDirectoryChanged(textOf(w.resources));
    Ple::Project* project = w.fixture.project;
    bool checked = false;
    // The lambda uses the handler, so it must still exist when closed is emitted. The flag shows
    // that the checks ran at all, since a signal that never came would otherwise pass unnoticed.
    QObject::connect(project, &Ple::IProject::closed, [&] {
        EXPECT_EQ(handler->numWatched(), 0);
        EXPECT_TRUE(handler->isIdle());
        EXPECT_TRUE(handler->findChildren<QTimer*>("resume").isEmpty());
        checked = true;
    });
    w.fixture.close();
    EXPECT_TRUE(checked);
    EXPECT_EQ(handler, nullptr);
}
