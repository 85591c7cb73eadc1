/*
 * Tests how a project refresh deals with files that were changed or deleted outside the editor.
 * Outside builds a project and alters its files without going through the project; the tests then
 * queue button answers in ModalAnswers, call refreshProject and check which boxes appeared, in
 * what order, and what state is left. The frame rate tells which state won: 12 is the file written
 * from outside, 30 the effect as saved and 45 an unsaved edit. Answers are queued before the
 * refresh, since it does not return while a box is open. WhileABoxAsks runs an action during that
 * time, for the tests of overlapping work.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/process_project_refresh.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// Runs the action once, from the event loop of the first box that shows up.
class WhileABoxAsks {
public:
    explicit WhileABoxAsks(std::function<void()> action)
        : action_(std::move(action))
    {
        // An interval of 0 fires whenever an event loop is turning. A modal box runs a loop of its
        // own, so the timer also fires while the tested call is still blocked in the box.
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The flag is set before the action runs, because the action may open a box itself.
            // That box's loop could fire the timer again, and the action must not start a second
            // time.
            if (!ran_ && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ran_ = true;
                action_();
            }
        });
        timer_.start();
    }

    bool ran() const { return ran_; }

private:
    std::function<void()> action_;
    QTimer timer_;
    bool ran_ = false;
};

// A project whose files the test changes behind the editor's back.
struct Outside {
    Outside()
    {
        fixture.createAndOpen();
        project = fixture.project;
        model = project->projectModel();
        resources = model->settings().resourcesDir();
        // The bytes of an effect at 12 frames per second, for files changed outside.
        const fs::path donor = fixture.addEffect("donor");
        fixture.edit(donor, 12.0f);
        project->saveResource(donor);
        donorBytes = utils::readWholeFile(donor).value();
        // Once its bytes are taken the donor leaves the project, so the refreshes under test deal
        // with the effects that the test itself adds.
        project->releaseHeldResources();
        model->remove(donor);
    }

    // A saved effect at 30 frames per second.
    fs::path addEffect(const std::string& name, const fs::path& folder = {})
    {
        // An empty folder stands for the resources directory of the project.
        const fs::path dir = folder.empty() ? resources : folder;
        const fs::path path = model->createSystemResource(name, dir)->path();
        // The edit is saved right away, so the effect starts without unsaved changes. A test that
        // needs some edits it again, usually to 45.
        fixture.edit(path, 30.0f);
        project->saveResource(path);
        return path;
    }
    fs::path addFolder(const std::string& name) { return fixture.addFolder(name); }
    // Writes 12 frames per second to the file while the loaded effect keeps its own value, so a
    // later 12 from fps proves that the file was read again.
    void changeOnDisk(const fs::path& path) const { utils::writeFileAtomically(path, donorBytes.data(), donorBytes.size()); }
    // Sets the active path directly, without going through activateResource.
    void open(const fs::path& path) const { fixture.projectWnd->active = path; }
    // The project file as another program writes it: the GPU renderer.
    void changeProjectFile() const
    {
        // The change is made on a clone, so the loaded settings keep renderer 0 while the file
        // says 1. A test can then tell whether the file was read.
        std::unique_ptr<Plm::ProjectSettings> settings = model->settings().clone();
        settings->setRendererType(1);
        const std::vector<uint8_t> bytes = Plm::Project::projectFileBytes(*settings);
        utils::writeFileAtomically(model->path(), bytes.data(), bytes.size());
    }
    bool known(const fs::path& path) const { return model->findHandler(path) != nullptr; }
    float fps(const fs::path& path) const { return fixture.fpsOf(path); }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    Plm::Project* model = nullptr;
    fs::path resources;
    std::vector<uint8_t> donorBytes;
};

} // namespace

TEST(Refresh, NothingChangedAsksNothing)
{
    Outside o;
    o.addEffect("fx");
    o.fixture.windows.log.clear();
    ModalAnswers answers; // a box would fail the test
    o.project->refreshProject();
    EXPECT_TRUE(answers.seen.empty());
    // The windows are updated twice even when there is nothing to ask.
    EXPECT_EQ(o.fixture.windows.count("updateAllWindows"), 2u);
    EXPECT_FALSE(o.project->isRefreshing());
}

// The open effect first, then the deleted resources, the vanished folders, the changed ones and
// last the project file.
TEST(Refresh, QuestionsComeInTheirOrderAndEachAnswerIsSettled)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    const fs::path gone = o.addEffect("gone");
    const fs::path edited = o.addEffect("edited");
    const fs::path fx = o.addFolder("fx");
    const fs::path inFx = o.addEffect("a", fx);
    // These three get unsaved changes. The open effect gets none and is asked about all the same.
    for (const fs::path& path : {gone, edited, inFx}) {
        o.fixture.edit(path, 45.0f);
    }
    o.open(open);
    o.changeOnDisk(open);
    o.changeOnDisk(edited);
    fs::remove(gone);
    fs::remove_all(fx);
    o.changeProjectFile();
    QSignalSpy statusChanged(o.project, &Ple::IProject::projectSaveStatusChanged);

    ModalAnswers answers;
    // Yes does not mean the same in each question: for the open effect and the project file it
    // reloads from disk, for an unsaved resource it keeps the changes in memory. So these answers
    // keep the open effect, drop the one in fx, keep gone and edited, and leave the project
    // settings as they are.
    answers.push({QMessageBox::No, QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No});
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 5u);
    const std::vector<std::pair<QString, QString>> expected = {
        {"Effect was changed on disk.\n" + textOf(open), "Do you want to reload it?"},
        {"Unsaved resource was deleted on a disk\n" + textOf(inFx), "Do you want to keep your changes?"},
        {"Unsaved resource was deleted on a disk\n" + textOf(gone), "Do you want to keep your changes?"},
        {"Unsaved resource was changed on a disk\n" + textOf(edited), "Do you want to keep your changes?"},
        {"Project file changed on disk.", "Do you want to reload it?"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(answers.seen[i].text, expected[i].first);
        EXPECT_EQ(answers.seen[i].informative, expected[i].second);
        EXPECT_EQ(answers.seen[i].icon, QMessageBox::Question);
    }
    EXPECT_EQ(o.fps(open), 30.0f) << "the open effect keeps what it showed";
    EXPECT_FALSE(o.known(inFx));
    EXPECT_EQ(o.model->rootFolder().findFolder(fx), nullptr) << "nothing kept in it";
    // A kept resource whose file is gone counts as modified, so a save can write it again.
    EXPECT_TRUE(o.fixture.isModified(gone));
    EXPECT_EQ(o.fps(edited), 45.0f);
    EXPECT_EQ(statusChanged.size(), 1);
    EXPECT_EQ(o.model->settings().rendererType(), 0);
    EXPECT_FALSE(o.project->isRefreshing());

    // What was kept is asked about again, the project file too.
    answers.push({QMessageBox::No, QMessageBox::No, QMessageBox::No, QMessageBox::No});
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 9u);
    // The first refresh showed boxes 0 to 4. The second starts at 5 with the open effect, so box 6
    // is the question about gone, which was third (index 2) in the first round. The dropped effect
    // in fx is missing now, which leaves four questions. This time No takes gone out of the
    // project.
    EXPECT_EQ(answers.seen[6].text, expected[2].first);
    EXPECT_FALSE(o.known(gone));
}

TEST(Refresh, AnswersAboutTheOpenEffect)
{
    struct Case {
        const char* name;
        bool deleted;
        QMessageBox::StandardButton answer;
        int expected;
    };
    // NoButton stands for closing the box with Escape. It takes the answer that loses nothing,
    // which is No for a changed file but Yes for a deleted one.
    const Case cases[] = {
        {"changed, reload", false, QMessageBox::Yes, Ple::ProcessProjectRefresh::Reload},
        {"changed, keep", false, QMessageBox::No, Ple::ProcessProjectRefresh::KeepChanged},
        {"changed, Escape keeps", false, QMessageBox::NoButton, Ple::ProcessProjectRefresh::KeepChanged},
        {"deleted, continue", true, QMessageBox::Yes, Ple::ProcessProjectRefresh::ContinueDeleted},
        {"deleted, close", true, QMessageBox::No, Ple::ProcessProjectRefresh::CloseDeleted},
        {"deleted, Escape keeps it open", true, QMessageBox::NoButton, Ple::ProcessProjectRefresh::ContinueDeleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outside o;
        const fs::path open = o.addEffect("open");
        o.fixture.edit(open, 45.0f);
        o.fixture.projectWnd->activateResource(open);
        if (c.deleted) {
            fs::remove(open);
        } else {
            o.changeOnDisk(open);
        }
        // Opening the effect has written to the log too. It is cleared here so that front() below
        // is the first thing the refresh did.
        o.fixture.log.clear();
        ModalAnswers answers;
        answers.push(c.answer);
        o.project->refreshProject();
        // The effect is both open and unsaved, yet one box covers it: it is not asked about again
        // among the unsaved resources.
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text,
                  (c.deleted ? "Effect was deleted from disk.\n" : "Effect was changed on disk.\n") + textOf(open));
        EXPECT_EQ(answers.seen[0].informative, c.deleted ? "Do you want to continue editing?" : "Do you want to reload it?");

        switch (c.expected) {
        case Ple::ProcessProjectRefresh::Reload:
            // The reload replaces the unsaved 45 with the 12 from the file. The windows are closed
            // before that and the effect is opened again after it.
            EXPECT_EQ(o.fps(open), 12.0f);
            EXPECT_FALSE(o.fixture.isModified(open));
            EXPECT_EQ(o.fixture.log.front(), "wnd.closeAllResources");
            EXPECT_EQ(o.fixture.projectWnd->active, boost::make_optional(open)) << "opened again";
            break;
        case Ple::ProcessProjectRefresh::KeepChanged: EXPECT_EQ(o.fps(open), 45.0f); break;
        case Ple::ProcessProjectRefresh::ContinueDeleted:
            EXPECT_TRUE(o.known(open));
            EXPECT_TRUE(o.fixture.isModified(open));
            EXPECT_EQ(o.fixture.projectWnd->active, boost::make_optional(open));
            break;
        case Ple::ProcessProjectRefresh::CloseDeleted:
            // Closing does more than shut the window: the resource leaves the project as well.
            EXPECT_FALSE(o.known(open));
            EXPECT_FALSE(o.fixture.projectWnd->active);
            break;
        }
    }
}

TEST(Refresh, AnOpenEffectWithoutUnsavedChangesIsAskedAboutToo)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    o.open(open);
    fs::remove(open);
    ModalAnswers answers;
    // Yes continues editing. As the file is missing, the effect becomes modified although nothing
    // in it was edited.
    answers.push(QMessageBox::Yes);
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(o.fixture.isModified(open)) << "written again by the next save";
    ASSERT_TRUE(o.project->saveResource(open));
    EXPECT_TRUE(fs::exists(open));
}

TEST(Refresh, ToAllAnswersHoldForTheirOwnListOnly)
{
    Outside o;
    std::vector<fs::path> deleted;
    for (const char* name : {"a", "b", "c"}) {
        deleted.push_back(o.addEffect(name));
        o.fixture.edit(deleted.back(), 45.0f);
        fs::remove(deleted.back());
    }
    const fs::path changed = o.addEffect("d");
    o.fixture.edit(changed, 45.0f);
    o.changeOnDisk(changed);

    ModalAnswers answers;
    // No drops a. YesToAll on b also keeps c without a box, but does not reach the list of changed
    // files, so d gets a question of its own.
    answers.push({QMessageBox::No, QMessageBox::YesToAll, QMessageBox::No});
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 3u) << "a, then b for all that follow, then d";
    EXPECT_TRUE(answers.seen[2].text.startsWith("Unsaved resource was changed on a disk\n"));
    EXPECT_FALSE(o.known(deleted[0]));
    EXPECT_TRUE(o.known(deleted[1]));
    EXPECT_TRUE(o.known(deleted[2]));
    EXPECT_EQ(o.fps(changed), 12.0f) << "No reads the file again";
    EXPECT_FALSE(o.fixture.isModified(changed));

    // b and c still have no file, so they come up again, and NoToAll on b settles both with one
    // box. d is not asked about, since it now matches its file.
    answers.push(QMessageBox::NoToAll);
    o.project->refreshProject();
    EXPECT_EQ(answers.seen.size(), 4u);
    EXPECT_FALSE(o.known(deleted[1]));
    EXPECT_FALSE(o.known(deleted[2]));
}

// The folder names matter: "fx" is the beginning of "fx2", so comparing paths as plain text would
// wrongly find the kept fx2/b inside fx.
TEST(Refresh, AVanishedFolderIsKeptOnlyForWhatWasKeptInsideIt)
{
    Outside o;
    const fs::path fx = o.addFolder("fx");
    const fs::path fx2 = o.addFolder("fx2");
    const fs::path removed = o.addEffect("a", fx);
    const fs::path kept = o.addEffect("b", fx2);
    o.fixture.edit(removed, 45.0f);
    o.fixture.edit(kept, 45.0f);
    fs::remove_all(fx);
    fs::remove_all(fx2);

    ModalAnswers answers;
    // The first answer drops the effect in fx, the second keeps the one in fx2.
    answers.push({QMessageBox::No, QMessageBox::Yes});
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(o.model->rootFolder().findFolder(fx), nullptr) << "fx is not kept for fx2";
    EXPECT_NE(o.model->rootFolder().findFolder(fx2), nullptr);
    EXPECT_TRUE(o.known(kept));
}

TEST(Refresh, NoSecondRefreshStartsWhileOneAsks)
{
    Outside o;
    const fs::path edited = o.addEffect("edited");
    o.fixture.edit(edited, 45.0f);
    o.changeOnDisk(edited);
    Ple::AutoRefreshHandler& watch = *o.project->autoRefreshHandler();
    // The watch has to be running again before the test starts. While it is suspended, the absence
    // of a second box would say nothing about the refresh in progress.
    fireResumeTimers(watch); // the saves of the set-up are over
    ASSERT_FALSE(watch.isSuspended());

    bool wasRefreshing = false;
    const WhileABoxAsks meanwhile([&] {
        wasRefreshing = o.project->isRefreshing();
        // Calls the timeout directly instead of waiting for the timer, so that it falls inside the
        // open box.
        watch.onDebounceTimeout(); // the watch's quiet period ends while the box is open
    });
    ModalAnswers answers;
    // One answer is queued, so a box from a second refresh would find none left.
    answers.push(QMessageBox::Yes);
    o.project->refreshProject();
    ASSERT_TRUE(meanwhile.ran());
    EXPECT_TRUE(wasRefreshing);
    EXPECT_EQ(answers.seen.size(), 1u) << "the second refresh did not ask";
    EXPECT_TRUE(watch.debounceTimer()->isActive()) << "it follows the next quiet period";
    EXPECT_FALSE(o.project->isRefreshing());
}

TEST(Refresh, EachRefreshActsOnItsOwnAnswers)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    o.fixture.edit(open, 45.0f);
    o.fixture.projectWnd->activateResource(open);
    o.changeOnDisk(open);

    // A move refreshes without asking about the open effect while the first refresh asks.
    const WhileABoxAsks meanwhile([&] { o.project->moveRename({}, [](const Ple::Project::PathMap&) {}); });
    // Yes reloads in the first refresh; the move's refresh asks about the unsaved resource and
    // keeps it, and knows of no open effect.
    ModalAnswers answers;
    // Both answers are Yes, so it does not matter which of the two nested boxes takes the first
    // one. Their effects are opposite: the move's refresh keeps 45, the outer one reloads 12.
    // Ending at 45 would mean that the outer refresh had lost its own answer.
    answers.push({QMessageBox::Yes, QMessageBox::Yes});
    o.project->refreshProject();
    ASSERT_TRUE(meanwhile.ran());
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(o.fps(open), 12.0f) << "reloaded as answered, although the later refresh had no such answer";
}

TEST(Refresh, WhatLeftTheProjectWhileABoxAskedIsNotAskedAbout)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    const fs::path gone = o.addEffect("gone");
    o.fixture.edit(gone, 45.0f);
    o.open(open);
    o.changeOnDisk(open);
    fs::remove(gone);

    // Another window takes the deleted resource out of the project while the first box asks.
    const WhileABoxAsks meanwhile([&] {
        // The shared pointer keeps the handler alive during the call, which receives references to
        // the handler and to its folder.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = o.model->findHandler(gone);
        o.model->removeHandler(*handler->folder(), *handler);
    });
    ModalAnswers answers;
    // The single answer is for the open effect. The unsaved, deleted one would need a second
    // answer if it were still asked about.
    answers.push(QMessageBox::No);
    o.project->refreshProject();
    ASSERT_TRUE(meanwhile.ran());
    ASSERT_EQ(answers.seen.size(), 1u) << "nothing asked about what is gone";
    EXPECT_FALSE(o.known(gone));
}

TEST(Refresh, AChangedProjectFileIsAlwaysAskedAboutAndYesReadsIt)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    o.fixture.projectWnd->activateResource(open);
    o.changeProjectFile();
    // The watch's directory notices do not take the changed file as the editor's own.
    o.project->autoRefreshHandler()->onDirectoryChanged(textOf(o.resources));

    QSignalSpy statusChanged(o.project, &Ple::IProject::projectSaveStatusChanged);
    ModalAnswers answers;
    answers.push(QMessageBox::No);
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Project file changed on disk.");
    EXPECT_EQ(statusChanged.size(), 1) << "raised whatever the answer";
    EXPECT_EQ(o.model->settings().rendererType(), 0);

    o.fixture.log.clear();
    answers.push(QMessageBox::Yes);
    o.project->refreshProject();
    ASSERT_EQ(answers.seen.size(), 2u);
    // Yes merely schedules the reading. The old settings stay in place until the event loop runs,
    // which processEvents does below.
    EXPECT_EQ(o.model->settings().rendererType(), 0) << "read 0 ms later";
    processEvents();
    EXPECT_EQ(o.model->settings().rendererType(), 1);
    EXPECT_FALSE(o.model->isModified());
    EXPECT_EQ(o.fixture.log.front(), "wnd.closeAllResources");
    // Unlike a reload of the open effect, reading the project file leaves no effect active, though
    // the resource is still known to the project.
    EXPECT_FALSE(o.fixture.projectWnd->active);
    // The first refresh raised the signal once, so the one answered with Yes, together with the
    // delayed reading, adds two.
    EXPECT_EQ(statusChanged.size(), 3);
    EXPECT_TRUE(o.known(open));

    // After No the same change was asked about again. After Yes it is settled, and this refresh
    // needs no answer.
    o.project->refreshProject();
    EXPECT_EQ(answers.seen.size(), 2u) << "the file read is the file recorded";
}

TEST(Refresh, AnUnreadableProjectFileKeepsTheSettingsAndSaysSo)
{
    Outside o;
    // The size 7 is the length of the text without its terminating zero.
    utils::writeFileAtomically(o.model->path(), "damaged", 7);
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::Ok});
    o.project->refreshProject();
    // The error box comes from the delayed reading, after refreshProject has returned, so the test
    // runs events until both answers are used.
    processEventsUntil([&] { return answers.pending() == 0; });
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].title, "Error opening project");
    EXPECT_TRUE(answers.seen[1].text.startsWith("Can't open project file " + textOf(o.model->path())));
    EXPECT_EQ(o.model->settings().resourcesDir(), o.resources);
}

// "Re-read" of a file that changed on disk into something the editor cannot read says so; the
// effect keeps what it showed as unsaved changes, for the open effect (prompt A) as for another
// edited one (prompt D).
TEST(Refresh, AChangedFileThatCannotBeReadIsToldAndTheEffectKeepsItsState)
{
    for (const bool isOpen : {true, false}) {
        SCOPED_TRACE(isOpen ? "the open effect" : "an edited effect");
        Outside o;
        const fs::path fx = o.addEffect("fx");
        o.fixture.edit(fx, 45.0f);
        if (isOpen) {
            o.open(fx);
        }
        const std::string damaged = "damaged";
        utils::writeFileAtomically(fx, damaged.data(), damaged.size());

        ModalAnswers answers;
        // The two prompts ask opposite things: "reload it?" for the open effect, "keep your
        // changes?" for the other. Yes in the first case and No in the second therefore both
        // request the file, and Ok closes the error box that follows.
        answers.push({isOpen ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok});
        o.project->refreshProject();
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(answers.seen[1].title, "Error reading file");
        EXPECT_TRUE(answers.seen[1].text.endsWith(textOf(fx))) << answers.seen[1].text.toStdString();
        EXPECT_EQ(o.fps(fx), 45.0f);
        EXPECT_TRUE(o.fixture.isModified(fx));
        // The failed reading leaves the file alone: the kept state is not written over it until
        // something saves the effect.
        EXPECT_EQ(utils::readWholeFile(fx).value(), std::vector<uint8_t>(damaged.begin(), damaged.end()));
    }
}
