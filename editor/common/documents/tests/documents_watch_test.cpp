// What an open project hears of another editor working on the same files, in a process of its own:
// renames, moves, removals and replacements made as this editor's write begins, between its check
// of the file and the file's placing, as it ends and just after it, each told and followed (or
// asked about), never written back under the old name; and what became of the project's folder or
// its project file, told as it happened.
//
// Sections and their suites:
//   1. Races with another editor  WriteRaces
//   2. The project's own files    ProjectFilesGone

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/testing/documents_fixture.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/temp_dir.h"

#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"

#include <QStringList>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Races with another editor ----
// Another editor renames, moves, removes or replaces the effect open here with unsaved changes, or
// renames, moves or removes the folder that holds it, alone or with a new file or folder made at
// once under the old name, as this editor's auto-save, save or "Save all" begins, between its check
// of the file and the final rename of its write, as it ends and just after it. Each is told and
// followed as at any other time, the effect open under the name it went to with its history: a
// move where the effect went, by the identity of its file whatever took its name, a removal or a
// replacement by its question; nothing is written back under the old name, nothing another editor
// made is overwritten, no folder is made again, and no copy is left behind.

namespace WriteRacesTests {

namespace fs = boost::filesystem;
using namespace DocumentsTesting;

// The notices that tell a move outside this editor.
QStringList movesTold(const RecordingNotifier& notifier)
{
    QStringList told;
    for (const RecordingNotifier::Entry& entry : notifier.entries) {
        if (entry.text.contains(" outside this editor, which follows ")) {
            told.append(entry.text);
        }
    }
    return told;
}

// A project with the effect "Fireworks" in the folder "show", open in the windows as the program's
// (an edit made there, its history and its auto-save copy), a folder "other" beside "show" with
// the effect "Comet", and the other editor.
struct Stage {
    Stage()
    {
        Ple::Project* opened = fixture.createAndOpen();
        if (!opened) {
            throw std::runtime_error("the project did not open");
        }
        project = opened;
        fixture.windowsAsTheProgram();
        resources = project->projectModel()->rootFolder().path();
        show = fixture.addFolder("show");
        const fs::path other = fixture.addFolder("other");
        const auto comet = project->projectModel()->createSystemResource("Comet", other);
        const auto handler = project->projectModel()->createSystemResource("Fireworks", show);
        if (!handler || !comet) {
            throw std::runtime_error("the effects were not made");
        }
        effect = handler->path();
        fixture.projectWnd->activateResource(effect);
        if (fixture.windows.current != effect) {
            throw std::runtime_error("the effect did not open");
        }
        savedFps = fixture.fpsOf(effect);
        project->pushHistoryState(effect);
        fixture.edit(effect, 45.f);
        project->pushHistoryState(effect);
        project->autoSaveResource(effect);
        // The refresh follows a notice at once: what the test waits for comes sooner.
        project->autoRefreshHandler()->setDebounceInterval(1);
        waitForTheWatch(*project);
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path resources;
    fs::path show;
    fs::path effect;
    float savedFps = 0.f;
    PeerEditor peer{QStringLiteral(DOCUMENTS_PEER_EDITOR)};
    // What the other editor put under the old name, as it put it there.
    std::vector<uint8_t> theirs;
};

struct Act {
    const char* what;
    std::function<void(Stage&)> act;
    // Below the resources folder: where the effect went (empty when it is gone; its own path when
    // another effect replaced its file), and the folder that went with it, from and to (empty when
    // it stayed).
    std::string effectTo;
    std::string folderFrom;
    std::string folderTo;
    // Whether the folder "show" is there afterwards.
    bool showStays = true;
    // What the other editor put under the old name at once: another file (the effect's own bytes,
    // as a copy saved under the old name, or another effect's), or a new folder.
    enum class OldName { Free, NewFile, NewFolder, AnotherEffect };
    OldName oldName = OldName::Free;
};

using OldName = Act::OldName;

// The other editor makes a file at the path with the bytes of the source, and the stage notes them.
void makeTheirs(Stage& s, const fs::path& path, const fs::path& source)
{
    s.peer.replace(path, source);
    s.theirs = bytesOf(path);
}

const std::vector<Act>& acts()
{
    static const std::vector<Act> all = {
        {"the effect renamed", [](Stage& s) { s.peer.rename(s.effect, s.show / "Renamed.cved"); }, "show/Renamed.cved",
         "", ""},
        {"the effect moved into another folder",
         [](Stage& s) { s.peer.rename(s.effect, s.resources / "other" / "Fireworks.cved"); }, "other/Fireworks.cved",
         "", ""},
        {"the effect removed", [](Stage& s) { s.peer.remove(s.effect); }, "", "", ""},
        {"its folder renamed", [](Stage& s) { s.peer.rename(s.show, s.resources / "shown"); }, "shown/Fireworks.cved",
         "show", "shown", false},
        {"its folder moved into another folder",
         [](Stage& s) { s.peer.rename(s.show, s.resources / "other" / "show"); }, "other/show/Fireworks.cved", "show",
         "other/show", false},
        {"its folder removed", [](Stage& s) { s.peer.removeAll(s.show); }, "", "", "", false},
        {"the effect renamed, and a copy saved under its old name",
         [](Stage& s) {
             s.peer.rename(s.effect, s.show / "Renamed.cved");
             makeTheirs(s, s.effect, s.show / "Renamed.cved");
         },
         "show/Renamed.cved", "", "", true, OldName::NewFile},
        {"the effect moved into another folder, and a copy saved under its old name",
         [](Stage& s) {
             s.peer.rename(s.effect, s.resources / "other" / "Fireworks.cved");
             makeTheirs(s, s.effect, s.resources / "other" / "Fireworks.cved");
         },
         "other/Fireworks.cved", "", "", true, OldName::NewFile},
        {"its folder renamed, and a new folder made under its old name",
         [](Stage& s) {
             s.peer.rename(s.show, s.resources / "shown");
             s.peer.makeFolders(s.show);
         },
         "shown/Fireworks.cved", "show", "shown", true, OldName::NewFolder},
        {"the effect replaced by a copy of another effect",
         [](Stage& s) { makeTheirs(s, s.effect, s.resources / "other" / "Comet.cved"); }, "show/Fireworks.cved", "",
         "", true, OldName::AnotherEffect},
    };
    return all;
}

enum class Moment { WriteBegins, PutInPlace, WriteEnds, JustAfter };

const char* nameOf(Moment moment)
{
    switch (moment) {
    case Moment::WriteBegins: return "as the write begins";
    case Moment::PutInPlace: return "between the check and the final rename";
    case Moment::WriteEnds: return "as the write ends";
    case Moment::JustAfter: return "just after the write";
    }
    return "";
}

// A question the race asks: its title and its text's first line, the path on the second; a save's
// question keeps what is on disk on Return.
struct Question {
    QString title;
    QString line;
    bool asksToWrite = false;
};

// The questions the act asks, in order, when the write saves (or only auto-saves) and the act
// comes before the write's check; the user's answer keeps the unsaved changes (a removal: closes
// the effect; another effect in its place: keeps it there).
std::vector<Question> questionsOf(const Act& a, bool saves, bool savedFirst)
{
    if (a.effectTo.empty()) {
        std::vector<Question> asked;
        if (saves && savedFirst) {
            asked.push_back({"Deleted from disk", "Resource was deleted from disk since it was read\n", true});
        }
        asked.push_back({"Deleted from disk", "Effect was deleted from disk.\n"});
        return asked;
    }
    if (a.oldName != OldName::AnotherEffect) {
        return {};
    }
    std::vector<Question> asked;
    if (saves && savedFirst) {
        asked.push_back(
            {"File replaced on disk", "Resource was replaced on disk by another effect since it was read\n", true});
    }
    asked.push_back({"Replaced on disk", "Effect was replaced on disk by another effect.\n"});
    return asked;
}

// The act at the moment around the write, on a stage of its own.
void raceOnce(const std::function<void(Stage&)>& write, bool saves, const Act& a, Moment moment)
{
    Stage s;
    Ple::Project& project = *s.project;
    Ple::AutoRefreshHandler& watch = *project.autoRefreshHandler();
    const fs::path from = s.effect;
    const fs::path copy = autosaveOf(from);
    const bool gone = a.effectTo.empty();
    const bool stays = a.oldName == OldName::AnotherEffect;
    const fs::path to = gone ? fs::path() : s.resources / a.effectTo;
    // The act, once, at its moment.
    bool acted = false;
    const auto actOnce = [&] {
        if (!std::exchange(acted, true)) {
            a.act(s);
        }
    };
    watch.setWriteHooks(moment == Moment::WriteBegins ? std::function<void()>(actOnce) : nullptr,
                        moment == Moment::WriteEnds ? std::function<void()>(actOnce) : nullptr);
    // The effect's file, or its copy, written and about to be put in place.
    const boost::optional<utils::FileIdentity> showFolder = utils::fileIdentity(s.show);
    const auto placing = utils::hookPlacing([&](const fs::path& path) {
        if (moment == Moment::PutInPlace && (path.filename() == from.filename() || path.filename() == copy.filename())
            && utils::fileIdentity(path.parent_path()) == showFolder) {
            actOnce();
        }
    });

    // A removal is asked about, and the effect goes; another effect in its place is asked about,
    // and the effect stays with its changes. A save that finds its file gone or replaced asks
    // first. A move is no question.
    ModalAnswers answers;
    const bool savedFirst = saves && (moment == Moment::WriteBegins || moment == Moment::PutInPlace);
    const std::vector<Question> expected = questionsOf(a, saves, savedFirst);
    for (size_t asked = 0; asked < expected.size(); ++asked) {
        answers.push(QMessageBox::No);
    }
    write(s);
    if (moment == Moment::JustAfter) {
        actOnce();
    }
    ASSERT_TRUE(acted);
    ASSERT_TRUE(waitForTheWatch(project));
    watch.setWriteHooks(nullptr, nullptr);

    const Plm::Project& model = *project.projectModel();
    EXPECT_EQ(answers.pending(), 0u) << "a question was not asked";
    ASSERT_EQ(answers.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(answers.seen[i].title, expected[i].title);
        EXPECT_EQ(answers.seen[i].text, expected[i].line + textOf(from));
        if (expected[i].asksToWrite) {
            EXPECT_EQ(answers.seen[i].defaultButton, QMessageBox::No);
        }
    }
    for (const RecordingNotifier::Entry& entry : s.fixture.notifier.entries) {
        EXPECT_NE(entry.type, Ple::INotifier::Error) << entry.text.toStdString();
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> underOldName = model.findHandler(from);
    if (gone || stays) {
        EXPECT_TRUE(movesTold(s.fixture.notifier).isEmpty());
    } else {
        EXPECT_EQ(underOldName != nullptr, a.oldName == OldName::NewFile) << "another editor's file is another effect";
        ASSERT_NE(model.findHandler(to), nullptr) << "followed where it went";
        EXPECT_NE(model.findHandler(to), underOldName);
        const QStringList told = movesTold(s.fixture.notifier);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        const bool renamed = (a.folderFrom.empty()
                                  ? from.parent_path() == to.parent_path()
                                  : fs::path(a.folderFrom).parent_path() == fs::path(a.folderTo).parent_path());
        const QString how = renamed ? " was renamed to " : " was moved to ";
        const QString move = a.folderFrom.empty()
                                 ? "<b>" + textOf(from) + "</b>" + how + "<b>" + textOf(to)
                                       + "</b> outside this editor, which follows it there."
                                 : "The folder <b>" + textOf(s.resources / a.folderFrom) + "</b>" + how + "<b>"
                                       + textOf(s.resources / a.folderTo)
                                       + "</b> outside this editor, which follows the effects in it there.";
        EXPECT_TRUE(told[0].startsWith(move)) << told[0].toStdString();
        // A save that followed the effect first wrote it there; one before the move left nothing unsaved.
        const bool unsavedWhenTold = !saves || savedFirst;
        EXPECT_EQ(told[0].contains(" unsaved changes are kept and are saved "), unsavedWhenTold) << told[0].toStdString();
        EXPECT_EQ(told[0].contains("The new file under its old name is another effect of the project."),
                  a.oldName == OldName::NewFile)
            << told[0].toStdString();
        EXPECT_EQ(told[0].contains("The new folder under its old name is another folder of the project."),
                  a.oldName == OldName::NewFolder)
            << told[0].toStdString();
    }
    if (!gone) {
        // Still open in its windows under the name it went to, with its history.
        EXPECT_EQ(s.fixture.projectWnd->active, boost::make_optional(to)) << "the open effect follows it";
        EXPECT_EQ(s.fixture.windows.current, boost::make_optional(to)) << "and stays open";
        EXPECT_TRUE(project.canUndo(to));
        project.undo(to);
        EXPECT_EQ(s.fixture.fpsOf(to), s.savedFps) << "its undo history is whole";
        project.redo(to);
        EXPECT_EQ(s.fixture.fpsOf(to), 45.f);
        EXPECT_EQ(s.fixture.windows.current, boost::make_optional(to));
    }
    if (underOldName && !stays) {
        EXPECT_FALSE(underOldName->isLoaded() && underOldName->isModified());
    }
    const bool unsaved = s.fixture.isModified(stays ? from : to);
    EXPECT_EQ(fs::exists(copy), stays && unsaved) << "no copy is left under the old name, but for the changes kept there";
    EXPECT_EQ(fs::exists(Plm::ProjectResourceHandler::autosaveLockOf(copy)), stays && unsaved);

    // "Save all" writes the effect where it went, and nothing where it was; the effect another
    // effect replaced is asked about again and stays unsaved.
    if (stays && unsaved) {
        answers.push(QMessageBox::No);
    }
    EXPECT_EQ(project.saveAllResources(), !(stays && unsaved));
    EXPECT_TRUE(waitForTheWatch(project));
    EXPECT_EQ(answers.pending(), 0u);
    if (a.oldName == OldName::NewFile || stays) {
        EXPECT_EQ(bytesOf(from), s.theirs) << "what the other editor made under the old name stays";
    } else {
        EXPECT_FALSE(fs::exists(from));
    }
    EXPECT_EQ(fs::exists(s.show), a.showStays) << "the old folder is not made again";
    if (a.oldName == OldName::NewFolder) {
        EXPECT_TRUE(fs::is_directory(s.show) && fs::is_empty(s.show))
            << "nothing is written into the other editor's new folder, which stays";
    }
    if (!gone) {
        EXPECT_EQ(s.fixture.fpsOf(to), 45.f);
        EXPECT_EQ(s.fixture.isModified(to), stays && unsaved);
        EXPECT_EQ(fs::exists(autosaveOf(to)), stays && unsaved) << "the unsaved changes stay on disk in their copy";
    }
    EXPECT_TRUE(project.autoRefreshHandler()->isIdle());
}

// Runs every act at every moment around the write.
void race(const std::function<void(Stage&)>& write, bool saves)
{
    for (const Act& a : acts()) {
        for (const Moment moment : {Moment::WriteBegins, Moment::PutInPlace, Moment::WriteEnds, Moment::JustAfter}) {
            SCOPED_TRACE(std::string(a.what) + ", " + nameOf(moment));
            raceOnce(write, saves, a, moment);
        }
    }
}

TEST(WriteRaces, AroundAnAutoSave)
{
    race([](Stage& s) { s.project->autoSaveResource(s.effect); }, false);
}

TEST(WriteRaces, AroundASave)
{
    race([](Stage& s) { s.project->saveResource(s.effect); }, true);
}

TEST(WriteRaces, AroundSaveAll)
{
    race([](Stage& s) { s.project->saveAllResources(); }, true);
}

// Two effects with unsaved changes in the folder another editor renames as "Save all" begins (each
// save finds its file gone) or as it ends (the refresh finds the folder gone): the move is told
// once, and both effects are saved where they went.
TEST(WriteRaces, AFolderMovedWithTwoEditedEffectsIsToldOnce)
{
    for (const Moment moment : {Moment::WriteBegins, Moment::WriteEnds}) {
        SCOPED_TRACE(nameOf(moment));
        Stage s;
        Ple::Project& project = *s.project;
        const auto comet = project.projectModel()->createSystemResource("Comet", s.show);
        ASSERT_NE(comet, nullptr);
        const fs::path cometFrom = comet->path();
        s.fixture.edit(cometFrom, 50.f);
        project.pushHistoryState(cometFrom);
        bool acted = false;
        const auto act = [&] {
            if (!std::exchange(acted, true)) {
                s.peer.rename(s.show, s.resources / "shown");
            }
        };
        project.autoRefreshHandler()->setWriteHooks(moment == Moment::WriteBegins ? std::function<void()>(act)
                                                                                  : nullptr,
                                                    moment == Moment::WriteEnds ? std::function<void()>(act) : nullptr);
        EXPECT_TRUE(project.saveAllResources());
        ASSERT_TRUE(waitForTheWatch(project));
        project.autoRefreshHandler()->setWriteHooks(nullptr, nullptr);

        const QStringList told = movesTold(s.fixture.notifier);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].startsWith("The folder <b>" + textOf(s.show) + "</b> was renamed to <b>"
                                       + textOf(s.resources / "shown") + "</b>"))
            << told[0].toStdString();
        EXPECT_TRUE(project.saveAllResources());
        EXPECT_FALSE(fs::exists(s.show));
        EXPECT_EQ(s.fixture.fpsOf(s.resources / "shown" / "Fireworks.cved"), 45.f);
        EXPECT_EQ(s.fixture.fpsOf(s.resources / "shown" / "Comet.cved"), 50.f);
        EXPECT_FALSE(s.fixture.isModified(s.resources / "shown" / "Comet.cved"));
    }
}

// The names in the folder that start with a dot: a temporary file of a write left behind.
std::vector<std::string> hiddenNamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        if (it->path().filename().string().front() == '.') {
            names.push_back(it->path().filename().string());
        }
    }
    return names;
}

// Another editor's save replaces the effect's file, or makes one where the user chose to write a
// removed effect again, between this editor's check and the final rename of its save: the save
// never replaces what the other wrote unasked; it asks as it would have before the write, and
// writes only what the user agreed to. An effect that is a link is saved through it and stays one.
TEST(WriteRaces, AFileReplacedOrMadeAsTheSaveIsPutInPlaceIsAskedAbout)
{
    struct Row {
        const char* what;
        // The effect's file a link to "store.bin" beside it.
        bool link;
        // Removed by the other editor before the save, which asks whether to write it again.
        bool removedFirst;
        // Whether the other editor puts its own version in place as the save puts its file.
        bool replaced;
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<QString> asked;
        bool saved;
    };
    const Row rows[] = {
        {"replaced, the user overwrites it", false, false, true, {QMessageBox::Yes}, {"File changed on disk"}, true},
        {"replaced, the user keeps it",
         false,
         false,
         true,
         {QMessageBox::No, QMessageBox::No},
         {"File changed on disk", "Changed on disk"},
         false},
        {"removed, written again, and made anew by the other meanwhile",
         false,
         true,
         true,
         {QMessageBox::Yes, QMessageBox::Yes},
         {"Deleted from disk", "File changed on disk"},
         true},
        {"a link", true, false, false, {}, {}, true},
        {"a link, what it leads to replaced", true, false, true, {QMessageBox::Yes}, {"File changed on disk"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Stage s;
        Ple::Project& project = *s.project;
        // The other editor's version: the file as first written. This editor then saves another.
        TestFiles::TempDir theirs;
        const std::vector<uint8_t> theirBytes = bytesOf(s.effect);
        TestFiles::writeFile(theirs / "theirs.cved", theirBytes.data(), theirBytes.size());
        s.fixture.edit(s.effect, 30.f);
        ASSERT_TRUE(project.saveResource(s.effect));
        s.fixture.edit(s.effect, 45.f);
        project.autoSaveResource(s.effect);
        const fs::path store = s.show / "store.bin";
        if (row.link) {
            const auto unwatched = project.autoRefreshHandler()->scopedSuspension();
            TestFiles::rename(s.effect, store);
            TestFiles::makeLink(store.filename(), s.effect);
        }
        ASSERT_TRUE(waitForTheWatch(project));

        // The file the save writes, about to be put in place.
        const fs::path written = row.link ? store : s.effect;
        const boost::optional<utils::FileIdentity> showFolder = utils::fileIdentity(s.show);
        bool acted = false;
        const auto placing = utils::hookPlacing([&](const fs::path& path) {
            if (row.replaced && !acted && path.filename() == written.filename()
                && utils::fileIdentity(path.parent_path()) == showFolder) {
                acted = true;
                s.peer.replace(written, theirs / "theirs.cved");
            }
        });
        ModalAnswers answers;
        for (const QMessageBox::StandardButton answer : row.answers) {
            answers.push(answer);
        }
        bool saved = false;
        {
            const auto unwatched = project.autoRefreshHandler()->scopedSuspension();
            if (row.removedFirst) {
                s.peer.remove(s.effect);
            }
            saved = project.saveResource(s.effect);
        }
        ASSERT_TRUE(waitForTheWatch(project));

        EXPECT_EQ(acted, row.replaced);
        EXPECT_EQ(saved, row.saved);
        EXPECT_EQ(answers.pending(), 0u) << "a question was not asked";
        std::vector<QString> asked;
        for (const auto& seen : answers.seen) {
            asked.push_back(seen.title);
        }
        EXPECT_EQ(asked, row.asked);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project.projectModel()->findHandler(s.effect);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->isModified(), !row.saved);
        EXPECT_EQ(bytesOf(s.effect), row.saved ? handler->fileBytes() : theirBytes);
        EXPECT_EQ(s.fixture.fpsOf(s.effect), 45.f) << "the unsaved changes stay";
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(s.effect)), row.link);
        EXPECT_EQ(fs::exists(autosaveOf(s.effect)), !row.saved);
        EXPECT_TRUE(hiddenNamesIn(s.show).empty()) << "no temporary file left";
        for (const RecordingNotifier::Entry& entry : s.fixture.notifier.entries) {
            EXPECT_NE(entry.type, Ple::INotifier::Error) << entry.text.toStdString();
        }
    }
}

} // namespace WriteRacesTests

// ---- The project's own files ----
// The project's folder moved by another editor is the first thing told, with where it went; its
// project file removed is told as removed, and written again only when the user says so; renamed,
// it is told as renamed, and followed when the user says so.

namespace ProjectFilesGoneTests {

namespace fs = boost::filesystem;
using namespace DocumentsTesting;

TEST(ProjectFilesGone, AMovedProjectFolderIsToldAtOnceWithWhereItWent)
{
    struct Row {
        const char* what;
        // Below the temporary folder, where the project's folder "home/proj" went.
        std::function<void(PeerEditor&, const fs::path& dir)> move;
        const char* movedTo;
    };
    const Row rows[] = {
        {"renamed", [](PeerEditor& p, const fs::path& d) { p.rename(d / "home" / "proj", d / "home" / "renamed"); },
         "home/renamed"},
        {"moved into a folder beside it",
         [](PeerEditor& p, const fs::path& d) { p.rename(d / "home" / "proj", d / "home" / "elsewhere" / "proj"); },
         "home/elsewhere/proj"},
        {"moved with the folder that held it",
         [](PeerEditor& p, const fs::path& d) { p.rename(d / "home", d / "moved home"); }, "moved home/proj"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlmTest::TempDir dir;
        TestFiles::makeFolders(dir / "home" / "elsewhere");
        ProjectFixture fixture(dir / "home");
        ASSERT_TRUE(fixture.createAndOpen());
        Ple::Project& project = *fixture.project;
        OpenEffect fx(fixture);
        fx.edit(45.f);
        ASSERT_TRUE(waitForTheWatch(project));
        const size_t noticed = fixture.notifier.entries.size();

        PeerEditor peer(QStringLiteral(DOCUMENTS_PEER_EDITOR));
        ModalAnswers answers;
        answers.push(QMessageBox::Ignore);
        row.move(peer, dir.path());
        ASSERT_TRUE(waitForTheWatch(project));
        ASSERT_EQ(answers.seen.size(), 1u) << "told without a save or a refresh";
        EXPECT_EQ(fixture.notifier.entries.size(), noticed) << "nothing told before";
        EXPECT_EQ(answers.seen[0].title, "Project folder gone");
        EXPECT_EQ(answers.seen[0].text, "The project's folder \"" + textOf(dir / "home" / "proj") + "\" was moved to \""
                                            + textOf(dir / row.movedTo)
                                            + "\" while the project was open: nothing is written for the project "
                                              "any longer.");
        EXPECT_TRUE(fixture.isModified(fx.path)) << "the changes stay with the editor";
    }
}

// A project file removed while its folder stays: the refresh tells it as removed and asks once;
// "Save all" never writes it again unasked.
TEST(ProjectFilesGone, ARemovedProjectFileIsToldAsRemovedAndWrittenAgainOnlyWhenTheUserSaysSo)
{
    for (const bool writeAtOnce : {false, true}) {
        SCOPED_TRACE(writeAtOnce ? "written again when told" : "left removed when told");
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        Ple::Project& project = *fixture.project;
        const fs::path file = project.projectModel()->path();
        project.autoRefreshHandler()->setDebounceInterval(1);
        OpenEffect fx(fixture);
        fx.edit(45.f);
        ASSERT_TRUE(waitForTheWatch(project));

        PeerEditor peer(QStringLiteral(DOCUMENTS_PEER_EDITOR));
        ModalAnswers answers;
        answers.push(writeAtOnce ? QMessageBox::Save : QMessageBox::Ignore);
        peer.remove(file);
        ASSERT_TRUE(waitForTheWatch(project));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Project file removed");
        EXPECT_EQ(answers.seen[0].text, "The project file \"" + textOf(file) + "\" was removed outside this editor.");
        EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::Ignore) << "Return leaves it removed";
        EXPECT_EQ(fs::exists(file), writeAtOnce);
        if (writeAtOnce) {
            EXPECT_FALSE(project.projectModel()->isChangedOnDisk());
            continue;
        }
        project.refreshProject();
        ASSERT_TRUE(waitForTheWatch(project));
        EXPECT_EQ(answers.seen.size(), 1u) << "asked once while it stays removed";

        // "Save all" asks again: Ignore leaves it removed and says that not all was saved.
        answers.push({QMessageBox::Ignore, QMessageBox::Save});
        EXPECT_FALSE(project.saveAllResources());
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(answers.seen[1].title, "Project file removed");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fixture.isModified(fx.path)) << "the effects are saved";
        EXPECT_TRUE(project.saveAllResources());
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(project.projectModel()->isChangedOnDisk());
        EXPECT_EQ(answers.pending(), 0u);
    }
}

// A project file another editor renamed in its folder: the refresh tells it as renamed, with its new
// name, and offers to follow it; followed, the project is that file, and "Save all" writes it there;
// not followed, nothing is written under either name, and "Save all" offers it again.
TEST(ProjectFilesGone, ARenamedProjectFileIsToldAsRenamedAndFollowedWhenTheUserSaysSo)
{
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "followed" : "not followed at once");
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.createAndOpen());
        Ple::Project& project = *fixture.project;
        const fs::path file = project.projectModel()->path();
        const fs::path renamed = file.parent_path() / "renamed.cvproj";
        project.autoRefreshHandler()->setDebounceInterval(1);
        OpenEffect fx(fixture);
        fx.edit(45.f);
        ASSERT_TRUE(waitForTheWatch(project));
        int pathChanges = 0;
        QObject::connect(&project, &Ple::IProject::pathChanged, &project, [&pathChanges] { ++pathChanges; });

        PeerEditor peer(QStringLiteral(DOCUMENTS_PEER_EDITOR));
        ModalAnswers answers;
        answers.push(follow ? QMessageBox::Yes : QMessageBox::Ignore);
        peer.rename(file, renamed);
        ASSERT_TRUE(waitForTheWatch(project));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Project file renamed");
        EXPECT_EQ(answers.seen[0].text, "The project file \"" + textOf(file) + "\" was renamed to \""
                                            + textOf(renamed) + "\" outside this editor.");
        EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::Yes) << "Return follows it";
        EXPECT_EQ(project.path(), follow ? renamed : file);
        EXPECT_EQ(project.projectModel()->path(), follow ? renamed : file);
        EXPECT_EQ(pathChanges, follow ? 1 : 0);
        if (!follow) {
            project.refreshProject();
            ASSERT_TRUE(waitForTheWatch(project));
            EXPECT_EQ(answers.seen.size(), 1u) << "asked once while it keeps the new name";
            // "Save all" offers it again, and writes nothing for the project file unless followed.
            answers.push(QMessageBox::Ignore);
            EXPECT_FALSE(project.saveAllResources());
            ASSERT_EQ(answers.seen.size(), 2u);
            EXPECT_EQ(answers.seen[1].title, "Project file renamed");
            EXPECT_FALSE(fs::exists(file)) << "no second project file";
            answers.push(QMessageBox::Yes);
        }
        EXPECT_TRUE(project.saveAllResources());
        EXPECT_TRUE(waitForTheWatch(project));
        EXPECT_EQ(answers.pending(), 0u);
        EXPECT_EQ(project.path(), renamed);
        EXPECT_FALSE(fs::exists(file)) << "no second project file";
        EXPECT_TRUE(fs::exists(renamed));
        EXPECT_FALSE(project.projectModel()->isChangedOnDisk());
        EXPECT_FALSE(fixture.isModified(fx.path));
        for (const RecordingNotifier::Entry& entry : fixture.notifier.entries) {
            EXPECT_FALSE(entry.text.contains("removed")) << entry.text.toStdString();
        }
    }
}

} // namespace ProjectFilesGoneTests

} // namespace
