/*
 * Scripts the answers to the "unsaved changes" boxes and checks the order of the callbacks, the
 * texts asked and which effects stay modified. Unsaved builds a project with edited effects and
 * records save hooks and callbacks in one list, so that their relative order can be compared.
 * Answers are pushed before a process starts, because the boxes can open inside start(). The later
 * tests move on to whole projects and folders, whose outcome arrives as Qt signals; the spies must
 * therefore exist before start().
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/process_save_projects_with_resources.h"
#include "common/documents/process_save_resources.h"
#include "common/documents/process_save_resources_in_folders.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// Compared for equality with the text of the box, so the line break and the full path must match
// exactly.
QString unsavedText(const fs::path& path)
{
    return "You have unsaved resource\n" + QString::fromStdString(path.string());
}

// A project with modified effects, each opened and edited as the windows do.
struct Unsaved {
    ProjectFixture fixture;
    std::vector<fs::path> effects;
    // Hooks and callbacks write here through lambdas that capture this, so an Unsaved must stay in
    // place and outlive the processes it starts.
    std::vector<std::string> calls;

    explicit Unsaved(const std::string& name, int count, bool unsavedSettings = false)
    {
        fixture.createAndOpen(name);
        for (int i = 0; i < count; ++i) {
            const fs::path path = fixture.addEffect("fx" + std::to_string(i));
            // Each effect gets its own value: three effects are edited to 45, 46 and 47.
            fixture.edit(path, 45.f + static_cast<float>(i));
            fixture.project->pushHistoryState(path);
            effects.push_back(path);
        }
        if (unsavedSettings) {
            // The change is made on a clone and handed to the model without saving, which leaves
            // the project with unsaved settings beside its modified effects.
            auto settings = fixture.project->projectModel()->settings().clone();
            settings->setRendererType(1);
            fixture.project->projectModel()->applySettings(*settings);
        }
    }

    // The queue is taken by value, so passing effects leaves the fixture's own list intact for the
    // checks after the run.
    std::shared_ptr<Ple::ProcessSaveResources> process(std::vector<fs::path> queue)
    {
        auto p = std::make_shared<Ple::ProcessSaveResources>(fixture.mainWnd.get(), fixture.project->projectModel(),
                                                             std::move(queue));
        p->setSaveHooks([this] { calls.push_back("before"); }, [this] { calls.push_back("after"); });
        p->setOnDiscarded([this](const fs::path& path) { calls.push_back("discarded " + path.filename().string()); });
        return p;
    }

    // "each" follows a resource that was saved or discarded; a run then ends in either "finished"
    // or "cancelled".
    void start(const std::shared_ptr<Ple::ProcessSaveResources>& p)
    {
        p->start([this] { calls.push_back("each"); }, [this] { calls.push_back("finished"); },
                 [this] { calls.push_back("cancelled"); });
    }

    // The index follows the order of creation, so 0 is fx0; it is not range-checked.
    bool modified(size_t i) const { return fixture.isModified(effects[i]); }
};

} // namespace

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
    // An autosave file is made first, so that the last check of this test proves that saving
    // removes it.
    u.fixture.project->autoSaveResource(u.effects[0]);
    ModalAnswers answers;
    // One answer serves three resources; a second box would show up in the count of boxes seen.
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
    // replace_extension changes the path it is called on, so it works on a copy here and fx0.cved
    // stays as it is in effects.
    EXPECT_FALSE(fs::exists(fs::path(u.effects[0]).replace_extension(".autosave")));
}

TEST(ProcessSaveResources, CancelOnTheThirdLeavesTheFirstTwoSettled)
{
    Unsaved u("p", 4);
    ModalAnswers answers;
    // Used in order: fx0 is saved, fx1 discarded, and the run stops at fx2. fx3 is never asked
    // about, hence three boxes for four effects.
    answers.push({QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel});
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "discarded fx1.cved", "each", "cancelled"}));
    EXPECT_FALSE(u.modified(0));
    // Answering No also clears the modified state: the edit is dropped, not left pending.
    EXPECT_FALSE(u.modified(1));
    EXPECT_TRUE(u.modified(2));
    EXPECT_TRUE(u.modified(3));
    EXPECT_EQ(answers.seen.size(), 3u);
}

TEST(ProcessSaveResources, EscapeCancelsAndNoToAllDiscardsTheRest)
{
    Unsaved u("p", 3);
    ModalAnswers answers;
    // NoButton plays the part of closing the box with Escape.
    answers.push(QMessageBox::NoButton);
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"cancelled"}));

    // The cancelled run settled nothing, so the same queue can be run again once the record is
    // empty.
    u.calls.clear();
    // Two answers cover three effects: fx0 is saved, and NoToAll on fx1 discards fx2 as well
    // without another box.
    answers.push({QMessageBox::Yes, QMessageBox::NoToAll});
    u.start(u.process(u.effects));
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "discarded fx1.cved", "each",
                                                 "discarded fx2.cved", "each", "finished"}));
    EXPECT_FALSE(u.modified(2));
}

TEST(ProcessSaveResources, AResourceThatLeftTheProjectDuringThePromptsIsSkipped)
{
    Unsaved u("p", 2);
    // The queue is fixed with both effects before the first prompt; the second is removed only
    // after the first has been saved.
    auto process = u.process(u.effects);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    bool removed = false;
    process->start(
        [&] {
            if (!removed) {
                removed = true;
                u.fixture.project->releaseHeldResources();
                // A failed ASSERT_TRUE leaves only this lambda, not the test; "each" would then be
                // missing from the record below.
                ASSERT_TRUE(u.fixture.project->projectModel()->remove(u.effects[1]));
            }
            u.calls.push_back("each");
        },
        [&] { u.calls.push_back("finished"); }, {});
    // The removed effect gets no box, no hooks and no "each", yet the run still finishes normally.
    EXPECT_EQ(u.calls, (std::vector<std::string>{"before", "after", "each", "finished"}));
    EXPECT_EQ(answers.seen.size(), 1u);
}

TEST(ProcessSaveProjects, NothingUnsavedSucceedsBeforeStartReturns)
{
    Unsaved u("p", 0);
    // Covers both ways of having nothing to do: a project without changes, and no project at all.
    for (bool withProject : {true, false}) {
        Ple::ProcessSaveProjectsWithResources process(nullptr, u.fixture.mainWnd.get());
        QSignalSpy succeeded(&process, &Ple::ProcessSaveProjectsWithResources::succeeded);
        process.start(withProject ? std::vector<Ple::Project*>{u.fixture.project} : std::vector<Ple::Project*>{});
        // No events are processed in between, so the signal must have been emitted inside start().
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
    // In order: save the settings of first, keep those of second unsaved, discard the effect of
    // first, save that of second. The crossed choices would expose an answer applied to the wrong
    // project.
    answers.push({QMessageBox::Yes, QMessageBox::No, QMessageBox::No, QMessageBox::Yes});
    process.start({first.fixture.project, second.fixture.project});
    // The result may come after start() returns, so events are run until it does.
    ASSERT_TRUE(processEventsUntil([&] { return succeeded.count() == 1; }));
    ASSERT_EQ(answers.seen.size(), 4u);
    EXPECT_EQ(answers.seen[0].text, "Project \"first\" has unsaved settings.");
    EXPECT_EQ(answers.seen[0].informative, "Do you want to save them?");
    EXPECT_EQ(answers.seen[1].text, "Project \"second\" has unsaved settings.");
    EXPECT_EQ(answers.seen[2].text, unsavedText(first.effects[0]));
    EXPECT_EQ(answers.seen[3].text, unsavedText(second.effects[0]));
    EXPECT_FALSE(first.fixture.project->hasUnsavedSettings());
    // No on a settings question leaves the change in place and unsaved, whereas No on an effect
    // drops its edit.
    EXPECT_TRUE(second.fixture.project->hasUnsavedSettings());
    EXPECT_FALSE(first.modified(0));
    EXPECT_FALSE(second.modified(0));
    // Two updates in all, although four questions were answered.
    EXPECT_EQ(updates.count(), 2);
    ASSERT_EQ(discarded.count(), 1);
    // The spy stores arguments as QVariant; [0][0] is the first argument of the first emission.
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
    // Runs whatever is still queued, so that a late succeeded signal would be counted too.
    processEvents();
    EXPECT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(succeeded.count(), 0);
    // Settings saved before the cancel stay saved; nothing is rolled back.
    EXPECT_FALSE(first.fixture.project->hasUnsavedSettings());
    EXPECT_TRUE(first.modified(0));
}

TEST(ProcessSaveResourcesInFolders, CollectsModifiedResourcesBelowFoldersAndDeletesItselfWhenAsked)
{
    Unsaved u("p", 2);
    const fs::path root = u.fixture.project->projectModel()->rootFolder().path();
    // Both runs share one project, so their order matters: the first saves the two effects and
    // leaves the second nothing to ask about.
    for (bool deleteWhenDone : {true, false}) {
        auto* process = new Ple::ProcessSaveResourcesInFolders(nullptr, u.fixture.mainWnd.get(), u.fixture.project,
                                                               deleteWhenDone);
        // Turns null when the object is destroyed, which makes the deletion visible without
        // touching a dangling pointer.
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
        // Lets a deferred deletion take place before the pointer is tested.
        processEvents();
        EXPECT_EQ(alive == nullptr, deleteWhenDone);
        // Does nothing after the first run, where the pointer is already null; in the second it
        // frees the process, which has no parent to do so.
        delete alive;
    }
}
