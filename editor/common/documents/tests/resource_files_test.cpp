/*
 * Runs the project's file operations (new folder, new effect, delete, duplicate, move) against a
 * real directory tree and checks what they leave behind. Each test builds its own Files, which
 * creates a project on disk, saves it and empties the window log, so later counts belong to the
 * operation under test. After a call the tests compare three views that have to agree: the files
 * on disk, the handlers the model knows, and the paths passed to the callback. Message boxes are
 * answered by a ModalAnswers object whose answer has to be queued before the call, because the box
 * opens inside it. Operations also suspend the auto-refresh watch, so the tests end many of them
 * by checking that it runs again.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/io/file_io.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// A failed read becomes an empty vector, so equal results mean equal content only where the files
// exist.
std::vector<uint8_t> bytesOf(const fs::path& path)
{
    return utils::readWholeFile(path).value_or(std::vector<uint8_t>{});
}

// A project with the effects fire, taken and fx/smoke, an empty folder and a folder other.
struct Files {
    // The order matters: the resources path comes from the model, which is there only after
    // createAndOpen, and the folder fx is made before the effect that goes into it.
    Files()
    {
        fixture.createAndOpen();
        project = fixture.project;
        resources = project->projectModel()->settings().resourcesDir();
        fire = fixture.addEffect("fire");
        taken = fixture.addEffect("taken");
        fixture.addFolder("fx");
        smoke = project->projectModel()->createSystemResource("smoke", resources / "fx")->path();
        fixture.addFolder("other");
        fixture.addFolder("empty");
        // With everything saved, a move or delete meets no unsaved effect unless the test edits
        // one itself, and the bytes on disk are the ones to compare with later.
        project->saveAllResources();
        // Drops whatever the setup logged, so that a count of 1 in a test means one update by the
        // tested call.
        fixture.windows.log.clear();
    }

    // Asks the model, not the disk. The two can differ, so tests that care about both also call
    // fs::exists.
    bool known(const fs::path& path) const { return project->projectModel()->findHandler(path) != nullptr; }
    // Every way out of an operation resumes the watch.
    void expectWatchResumed() const
    {
        Ple::AutoRefreshHandler& watch = *project->autoRefreshHandler();
        // The watch comes back through timers. Firing them by hand avoids waiting, and a
        // suspension that was never ended still shows in the next check.
        fireResumeTimers(watch);
        EXPECT_FALSE(watch.isSuspended());
    }

    ProjectFixture fixture;
    // A copy of the fixture's pointer, not owned here and valid only as long as the fixture.
    Ple::Project* project = nullptr;
    fs::path resources;
    fs::path fire;
    fs::path taken;
    fs::path smoke;
};

// One row of the move table. Paths are known only once a project has been built, so pairs and
// moved are functions that get the fresh Files of their case. The expected map lists files, not
// folders: moving fx yields one entry, for the smoke effect inside it. It is empty where the pair
// has to be skipped.
struct MoveCase {
    const char* name;
    std::function<Ple::Project::MovePairs(const Files&)> pairs;
    bool replaceExisting;
    std::function<Ple::Project::PathMap(const Files&)> moved;
    std::function<void(const Files&)> check;
};

} // namespace

TEST(ResourceFiles, ANewFolderTakesTheFirstFreeNameAndAFailureIsShown)
{
    Files f;
    fs::create_directory(f.resources / "Folder");
    // A regular file occupies a name just as a folder does: "Folder" and "Folder (1)" are both
    // taken, so the new one becomes "Folder (2)".
    utils::writeFileAtomically(f.resources / "Folder (1)", "x", 1);
    std::vector<fs::path> created;
    f.project->createFolderClicked(f.project->projectModel()->rootFolder(),
                                   [&](const fs::path& path) { created.push_back(path); });
    // Has to be an ASSERT, since the lines below index created[0].
    ASSERT_EQ(created, std::vector<fs::path>{f.resources / "Folder (2)"});
    EXPECT_TRUE(fs::is_directory(created[0]));
    EXPECT_NE(f.project->projectModel()->rootFolder().findFolder(created[0]), nullptr) << "known when reported";
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);
    f.expectWatchResumed();

    // The model still knows a folder that is gone on disk: nothing can be made in it.
    const fs::path gone = f.fixture.addFolder("gone");
    // Removed on disk only, behind the model's back, so findFolder below still returns a folder to
    // pass in.
    fs::remove(gone);
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    f.project->createFolderClicked(*f.project->projectModel()->rootFolder().findFolder(gone),
                                   [&](const fs::path& path) { created.push_back(path); });
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Create folder");
    EXPECT_EQ(answers.seen[0].text, "Can't complete operation");
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
    // The one entry is from the successful creation above; the vector is shared by both calls.
    EXPECT_EQ(created.size(), 1u) << "no callback after a failure";
    f.expectWatchResumed();
}

TEST(ResourceFiles, NewEffectsAreNamedAfterTheRequestInFoldersOfTheProjectOnly)
{
    Files f;
    std::vector<fs::path> created;
    const auto report = [&](const fs::path& path) { created.push_back(path); };
    // The same request twice gives "New System.cved" and then "New System (1).cved". The third
    // call names the project root, which is not a resource folder, so it ends without a callback
    // and without a window update: two paths, two updates.
    f.project->createSystem("New System", f.resources / "fx", report);
    f.project->createSystem("New System", f.resources / "fx", report);
    f.project->createSystem("New System", f.fixture.root, report);
    EXPECT_EQ(created, (std::vector<fs::path>{f.resources / "fx" / "New System.cved", f.resources / "fx" / "New System (1).cved"}));
    for (const fs::path& path : created) {
        EXPECT_TRUE(f.known(path));
    }
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 2u);
    f.expectWatchResumed();
}

TEST(ResourceFiles, DeleteAsksOnceAndRemovesWhatTheUserAgreedTo)
{
    Files f;
    f.project->del(std::vector<fs::path>{}); // nothing to ask about: a box would fail the test

    {
        ModalAnswers answers;
        answers.push(QMessageBox::No);
        f.project->del(f.fire);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text, "Do you really want to delete selected resources?");
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Question);
        EXPECT_TRUE(fs::exists(f.fire));
        // After the answer No nothing is refreshed either, which also leaves the count at zero for
        // the second half of the test.
        EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 0u);
    }

    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    // Four kinds of entry in one list: a file, a folder with an effect in it, a path that does not
    // exist and the resources folder itself. A single Yes is queued, so one question has to cover
    // them all. The last two entries are skipped without stopping the others.
    f.project->del({f.fire, f.resources / "fx", f.resources / "nothing.cved", f.resources});
    EXPECT_FALSE(fs::exists(f.fire));
    EXPECT_FALSE(fs::exists(f.resources / "fx"));
    EXPECT_FALSE(f.known(f.fire));
    // The smoke effect was not listed; it goes because its folder fx does.
    EXPECT_FALSE(f.known(f.smoke));
    EXPECT_TRUE(fs::is_directory(f.resources)) << "the resources folder stays";
    EXPECT_TRUE(f.known(f.taken));
    // One update for the whole list, not one for each removed entry.
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);
    f.expectWatchResumed();
}

TEST(ResourceFiles, ADuplicateIsTheFileUnderTheNextFreeNumber)
{
    Files f;
    // The name already ends in a number, yet it is not counted up to "Fire (2)". The suffix is
    // appended to the whole name, which gives "Fire (1) (1)".
    const fs::path original = f.fixture.addEffect("Fire (1)");
    std::vector<fs::path> copies;
    f.project->duplicateResource(original, [&](const fs::path& path) { copies.push_back(path); });
    ASSERT_EQ(copies, std::vector<fs::path>{f.resources / "Fire (1) (1).cved"});
    EXPECT_EQ(bytesOf(copies[0]), bytesOf(original));
    EXPECT_TRUE(f.known(copies[0]));
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);

    // A missing source is skipped without a callback, so copies keeps its single entry.
    f.project->duplicateResource(f.resources / "nothing.cved", [&](const fs::path& path) { copies.push_back(path); });
    EXPECT_EQ(copies.size(), 1u);
    f.expectWatchResumed();

    // A file that became a FIFO is not read (it would hold the editor): nothing is made.
    fs::remove(original);
    // Counts the direct entries on disk instead of asking the model, so a partly written copy or a
    // leftover temporary file would show up too.
    const auto files = [&f] {
        std::vector<fs::path> found;
        for (fs::directory_iterator it(f.resources), end; it != end; ++it) {
            found.push_back(it->path());
        }
        return found.size();
    };
    {
        UtilsTesting::FifoGuard fifo(original);
        // Taken once the FIFO is in place, so the FIFO itself is part of both counts.
        const size_t before = files();
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        f.project->duplicateResource(original, [&](const fs::path& path) { copies.push_back(path); });
        EXPECT_EQ(files(), before);
        EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
        // The user is told, with the file and why.
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Warning);
        EXPECT_EQ(answers.seen[0].title, "Duplicate");
        EXPECT_EQ(answers.seen[0].text, "Can't duplicate\n" + QString::fromStdString(original.string()));
        EXPECT_EQ(answers.seen[0].informative, "Not a regular file");
    }
    EXPECT_EQ(copies.size(), 1u);
}

TEST(ResourceFiles, MovesSkipPairsTheyMustNotMakeAndReportWhatTheyMoved)
{
    // Each row has a name for the trace, the requested pairs, the moves expected to be reported,
    // whether an existing target may be replaced, and a check of its own. Skipped pairs are
    // expected to give an empty map, not a missing callback.
    const std::vector<MoveCase> cases = {
        {"rename a file", [](const Files& f) { return Ple::Project::MovePairs{{f.fire, f.resources / "flame.cved"}}; },
         false, [](const Files& f) { return Ple::Project::PathMap{{f.fire, f.resources / "flame.cved"}}; },
         [](const Files& f) {
             EXPECT_FALSE(fs::exists(f.fire));
             EXPECT_FALSE(f.known(f.fire));
         }},
        {"move a folder", [](const Files& f) { return Ple::Project::MovePairs{{f.resources / "fx", f.resources / "other" / "fx"}}; },
         false, [](const Files& f) { return Ple::Project::PathMap{{f.smoke, f.resources / "other" / "fx" / "smoke.cved"}}; },
         [](const Files& f) { EXPECT_EQ(f.project->projectModel()->rootFolder().findFolder(f.resources / "fx"), nullptr); }},
        {"out of the project", [](const Files& f) { return Ple::Project::MovePairs{{f.fire, f.fixture.root / "fire.cved"}}; },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::exists(f.fire)); }},
        {"onto another file", [](const Files& f) { return Ple::Project::MovePairs{{f.fire, f.taken}}; }, false,
         [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) {
             // Without replaceExisting the source stays where it was and the target keeps its
             // handler. The next row makes the same request with the flag set and goes through.
             EXPECT_TRUE(fs::exists(f.fire));
             EXPECT_TRUE(f.known(f.taken));
         }},
        {"onto another file, agreed", [](const Files& f) { return Ple::Project::MovePairs{{f.fire, f.taken}}; }, true,
         [](const Files& f) { return Ple::Project::PathMap{{f.fire, f.taken}}; },
         [](const Files& f) { EXPECT_FALSE(fs::exists(f.fire)); }},
        {"onto an empty folder", [](const Files& f) { return Ple::Project::MovePairs{{f.resources / "fx", f.resources / "empty"}}; },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) {
             // On POSIX a plain rename of a directory onto an empty one succeeds and replaces it,
             // so an empty target has to be refused explicitly. Both folders are still there
             // afterwards.
             EXPECT_TRUE(fs::exists(f.smoke));
             EXPECT_TRUE(fs::is_directory(f.resources / "empty"));
         }},
        {"onto itself", [](const Files& f) { return Ple::Project::MovePairs{{f.fire, f.fire}}; }, false,
         [](const Files&) { return Ple::Project::PathMap{}; }, [](const Files& f) { EXPECT_TRUE(f.known(f.fire)); }},
        {"the resources folder", [](const Files& f) { return Ple::Project::MovePairs{{f.resources, f.resources / "other" / "r"}}; },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::is_directory(f.resources)); }},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for every row, so no move can influence the next one.
        Files f;
        const std::vector<uint8_t> fireBytes = bytesOf(f.fire);
        std::vector<Ple::Project::PathMap> reported;
        f.project->moveRename(c.pairs(f), [&](const Ple::Project::PathMap& moved) {
            reported.push_back(moved);
            // The callback comes after the refresh: the moved files are known under their new paths.
            for (const auto& [from, to] : moved) {
                EXPECT_TRUE(f.known(to)) << to;
            }
        }, c.replaceExisting);
        // The callback comes exactly once, also when every pair was skipped; the map is then
        // empty. The lines below rely on reported[0].
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], c.moved(f));
        for (const auto& [from, to] : reported[0]) {
            EXPECT_TRUE(fs::exists(to));
        }
        // Applies only to rows that move the fire effect itself. In the agreed replacement the
        // target path must now hold fire's bytes and not those of the file it replaced.
        if (reported[0].count(f.fire)) {
            EXPECT_EQ(bytesOf(reported[0].at(f.fire)), fireBytes);
        }
        c.check(f);
        f.expectWatchResumed();
    }
}

TEST(ResourceFiles, TheActiveResourceFollowsItsMove)
{
    Files f;
    f.fixture.projectWnd->activateResource(f.smoke);
    ASSERT_EQ(f.fixture.projectWnd->active, boost::make_optional(f.smoke));
    // Attached after the first activation, so the single signal expected below can only come from
    // the move.
    QSignalSpy activated(f.project, &Ple::IProject::resourceActivated);
    const fs::path moved = f.resources / "other" / "fx" / "smoke.cved";
    ModalAnswers answers; // after a move nothing is asked about the open effect
    // Only the folder is named in the request. The active effect lies inside it, so its new path
    // has to be worked out from the folder's move.
    f.project->moveRename({{f.resources / "fx", f.resources / "other" / "fx"}});
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_EQ(f.fixture.projectWnd->active, boost::make_optional(moved));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].value<fs::path>(), moved);
}

TEST(ResourceFiles, UnsavedResourcesAreSettledBeforeTheMoveAndCancelMovesNothing)
{
    Files f;
    // Leaves fire modified in memory only; taken remains saved. The value 45 is looked for again
    // after the second move.
    f.fixture.edit(f.fire, 45.0f);
    bool called = false;
    {
        ModalAnswers answers;
        answers.push(QMessageBox::Cancel);
        // Only fire needs a question, but Cancel stops the whole request, so the saved file taken
        // stays as well. No callback follows, unlike for skipped pairs, which report an empty map.
        f.project->moveRename({{f.fire, f.resources / "flame.cved"}, {f.taken, f.resources / "kept.cved"}},
                              [&](const Ple::Project::PathMap&) { called = true; });
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text, "You have unsaved resource\n" + textOf(f.fire));
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(fs::exists(f.fire));
    EXPECT_TRUE(fs::exists(f.taken)) << "nothing moves, also what was saved";
    // Cancel neither saves nor discards the edit, which lets the second half repeat the move with
    // the same unsaved change.
    EXPECT_TRUE(f.fixture.isModified(f.fire));
    f.expectWatchResumed();

    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    f.project->moveRename({{f.fire, f.resources / "flame.cved"}}, [&](const Ple::Project::PathMap&) { called = true; });
    EXPECT_TRUE(called);
    // Reading 45 under the new path shows that the edit was written and went along with the file.
    EXPECT_EQ(f.fixture.fpsOf(f.resources / "flame.cved"), 45.0f) << "saved, then moved";
    f.expectWatchResumed();
}
