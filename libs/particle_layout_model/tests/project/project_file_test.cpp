/*
 * Runs Project against real files in temporary folders and checks the exceptions, handlers, flags
 * and files that result. Where persistence matters, a first project is changed and destroyed in an
 * inner scope, and a second one from Project::open must find the state on disk. The tree tests
 * work in steps: files or flags are changed, then a call such as rescan, refresh or
 * syncHandlerStates brings the handlers in line, and only then is the outcome checked. The helpers
 * in the unnamed namespaces build projects, reflecting blocks, raw project files and effects with
 * unsaved edits for the tests below them.
 */
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/io/file_io.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <set>

#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <vector>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

std::unique_ptr<Project> newProject(const TempDir& dir)
{
    return Project::create(dir / "p.cvproj");
}

// A shared block that reflects the block of the resource file at the relative path.
std::unique_ptr<ProjectResource> blockReflecting(const fs::path& relative)
{
    auto block = BlockPositioner::create();
    // The path is relative to the resources folder: a resource added to the root folder as "b" is
    // referenced as "b.cved".
    block->setReflSource(ReflSource{relative, boost::none});
    return std::make_unique<ProjectResourceBlock>(std::move(block));
}

} // namespace

TEST(ProjectFile, CreateWritesTheFileAndOpenReadsIt)
{
    // Declared before the project, so that the project is destroyed first and its folder outlives
    // it.
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->isModified());
    EXPECT_EQ(project->dir(), dir.path());
    EXPECT_TRUE(fs::is_directory(dir / "particles"));
    EXPECT_TRUE(fs::is_directory(dir / "textures"));
    const std::string bytes = readFile(dir / "p.cvproj");
    // The same six bytes, with one of them altered, make up the "other magic" case of the failure
    // table below.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x04\x98\xDF\xB7\xDE\x0A", 6));

    project->settings().setAutoRefresh(false);
    ASSERT_TRUE(project->save());
    auto reopened = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->settings().autoRefresh());
    EXPECT_EQ(reopened->rootFolder().path(), dir / "particles");

    // A failed reload keeps the settings.
    writeFile(dir / "p.cvproj", bytes.substr(0, 8));
    // load lets the serializer's exception through, while a failing Project::open throws
    // Project::Exception with the serializer's exception nested in it.
    EXPECT_THROW(reopened->load(), Sl::Exception);
    EXPECT_FALSE(reopened->settings().autoRefresh());
}

namespace {

// The serializer failure nested in the exception; "none" without one.
std::string nestedFailure(const Project::Exception& e)
{
    // std::throw_with_nested throws a type derived from both the given exception and
    // std::nested_exception, so only a dynamic_cast can tell whether a cause is attached. An
    // attached pointer can still be null if nothing was being handled at the throw.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (!nested || !nested->nested_ptr()) {
        return "none";
    }
    try {
        // rethrow_nested calls std::terminate when it holds no exception, so the null case has to
        // be answered before this point.
        nested->rethrow_nested();
    } catch (const Sl::CorruptedDataException&) {
        return "corrupted";
    } catch (const Sl::EndOfBufferException&) {
        return "end of buffer";
    } catch (const Sl::OldLoaderVersionException&) {
        // The loader being too old and the file being too new are the same condition seen from two
        // sides; the string follows the file's side, like Reason::NewerVersion.
        return "newer version";
    } catch (...) {
    }
    return "other";
}

// Builds a small project file in memory with a chosen revision of its "project" group. Revision 0
// serves as the file that gets cut short, revision 9 as one the loader is too old for.
std::string projectFileWithRevision(uint32_t revision)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32(nullptr, 0xABCDEF98);
    {
        // The inner braces destroy the group, and so close it, before the bytes are taken from the
        // saver.
        Sl::SaverGroup group("project", saver, revision);
        saver.writeUInt32(nullptr, 7);
    }
    const std::vector<uint8_t> bytes = saver.bytes();
    // Built from iterators, so zero bytes in the data do not end the string.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Table test: every row prepares the disk, calls open or create, and checks the reason, the path,
// the full text and the nested cause of the exception. An empty file and a cut one both run out of
// data, but only the cut one, whose start is intact, counts as damaged.
TEST(ProjectFile, AFailedOpenOrCreateSaysWhichFileAndWhy)
{
    using Reason = Project::Exception::Reason;
    TempDir dir;
    const std::string whole = projectFileWithRevision(0);
    // A plain file where a folder is needed, and below it a folder where a file is needed. Both
    // stay in place for the whole table, while p.cvproj is made anew per case.
    writeFile(dir / "blocked", "x");
    fs::create_directories(dir / "taken.cvproj");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare; // given the file
        // True calls Project::create, false calls Project::open.
        bool create;
        fs::path file;
        Reason reason;
        // Can differ from the file passed in: creating blocked/b.cvproj fails earlier, at the
        // folder blocked/particles, and that is the path reported.
        fs::path named; // the file or folder the text names
        std::string text; // after the name
        // One of the strings returned by nestedFailure.
        std::string nested;
    } cases[] = {
        {"missing", [](const fs::path&) {}, false, dir / "p.cvproj", Reason::Missing, dir / "p.cvproj",
         " does not exist.", "none"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, false, dir / "p.cvproj", Reason::Unreadable,
         dir / "p.cvproj", " cannot be read: Is a directory.", "none"},
        {"empty", [](const fs::path& p) { writeFile(p, ""); }, false, dir / "p.cvproj", Reason::NotAProjectFile,
         dir / "p.cvproj", " is not a project file.", "end of buffer"},
        {"other magic", [](const fs::path& p) { writeFile(p, std::string("\x04\x97\xDF\xB7\xDE\x0A", 6)); }, false,
         dir / "p.cvproj", Reason::NotAProjectFile, dir / "p.cvproj", " is not a project file.", "corrupted"},
        {"cut short", [&](const fs::path& p) { writeFile(p, whole.substr(0, whole.size() - 1)); }, false,
         dir / "p.cvproj", Reason::Damaged, dir / "p.cvproj", " is damaged: it ends before its data does.",
         "end of buffer"},
        {"newer version", [](const fs::path& p) { writeFile(p, projectFileWithRevision(9)); }, false,
         dir / "p.cvproj", Reason::NewerVersion, dir / "p.cvproj", " was written by a newer version of the editor.",
         "newer version"},
        {"folder below a file", [](const fs::path&) {}, true, dir / "blocked" / "b.cvproj", Reason::FolderNotCreated,
         dir / "blocked" / "particles", " cannot be created: Not a directory.", "none"},
        {"file name taken by a folder", [](const fs::path&) {}, true, dir / "taken.cvproj", Reason::NotWritten,
         dir / "taken.cvproj", " cannot be written: Is a directory.", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a file or a folder under this name; remove_all takes
        // either, and the "missing" case depends on it being gone.
        fs::remove_all(dir / "p.cvproj");
        c.prepare(c.file);
        try {
            c.create ? Project::create(c.file) : Project::open(c.file);
            // Reached only if the call returned. ADD_FAILURE records the failure without throwing,
            // so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const Project::Exception& e) {
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(e.path(), c.named);
            // The wording follows the reason and not what is on disk: a folder that sits at the
            // project file's path is still called "The file".
            const std::string kind = c.reason == Reason::FolderNotCreated ? "The folder " : "The file ";
            EXPECT_EQ(e.what(), kind + c.named.string() + c.text);
            EXPECT_EQ(nestedFailure(e), c.nested);
        }
    }
}

TEST(ProjectFile, ACreateThatFailsTakesAwayTheFoldersItMade)
{
    TempDir dir;
    // The project file's name is taken by a folder; a textures folder was there before.
    fs::create_directories(dir / "taken.cvproj");
    // Also brings the textures folder into being, which makes it older than the create call below.
    writeFile(dir / "textures" / "t.png", "png");
    EXPECT_THROW(Project::create(dir / "taken.cvproj"), Project::Exception);
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        // Relative paths keep the expected set independent of the temporary folder's name.
        left.insert(entry.path().lexically_relative(dir.path()).string());
    }
    // No "particles" here: the failed create made that folder and removed it again, while textures
    // was there before and keeps its content.
    EXPECT_EQ(left, (std::set<std::string>{"taken.cvproj", "textures", "textures/t.png"}));
}

TEST(ProjectFile, OutsideChangesAreSeenWithinTheSameSecond)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->isChangedOnDisk());
    const std::string bytes = readFile(dir / "p.cvproj");
    // Writing identical bytes gives the file a new write but no new content, and that must not
    // count as a change.
    writeFile(dir / "p.cvproj", bytes);
    EXPECT_FALSE(project->isChangedOnDisk());
    // Asked twice, because the first answer must not alter the second.
    EXPECT_FALSE(project->isChangedOnDisk());
    std::string changed = bytes;
    // Flipping one bit of the last byte keeps the length the same, so neither the file size nor a
    // write time in whole seconds would give the change away.
    changed.back() = static_cast<char>(changed.back() ^ 1);
    writeFile(dir / "p.cvproj", changed);
    EXPECT_TRUE(project->isChangedOnDisk());
    fs::remove(dir / "p.cvproj");
    // A file that is gone counts as changed, too.
    EXPECT_TRUE(project->isChangedOnDisk());
}

TEST(ProjectFile, ApplySettingsKeepsOrReplacesTheTree)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    ASSERT_TRUE(project->createSystemResource("fx", dir / "particles"));
    EXPECT_EQ(project->handlers().size(), 1u);

    // Edits go into a clone, so the project's own settings still hold the old values when
    // applySettings receives the new ones.
    auto same = project->settings().clone();
    same->setFlippedZ(true);
    project->applySettings(*same);
    EXPECT_TRUE(project->isModified());
    // A setting that leaves the resources path alone keeps the tree and its handlers.
    EXPECT_EQ(project->handlers().size(), 1u);

    writeFile(dir / "other" / "x.cved", "");
    auto moved = project->settings().clone();
    moved->setResourcesPath("other");
    project->applySettings(*moved);
    // A new resources path drops the old tree: the handler of particles/fx.cved goes, although its
    // file stays on disk and is copied from there below.
    EXPECT_TRUE(project->handlers().empty());
    EXPECT_EQ(project->rootFolder().numHandlers(), 0u);
    fs::copy_file(dir / "particles" / "fx.cved", dir / "other" / "fx.cved");
    // A file copied in behind the project's back has no handler until a scan finds it.
    project->rescan();
    // The empty x.cved is damaged and skipped; fx.cved is registered.
    ASSERT_EQ(project->handlers().size(), 1u);
    EXPECT_TRUE(project->findHandler(dir / "other" / "fx.cved"));
    ASSERT_TRUE(project->save());
    EXPECT_FALSE(project->isModified());
}

TEST(ProjectTree, HolderBitsAreHandedOutLowestFirst)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    // Bits 1, 2, 4 and so on up to 1u << 30 are handed out, 31 in all; the top bit of the uint32_t
    // is not among them, and the next request returns an empty optional.
    for (uint32_t i = 0; i < 31; ++i) {
        EXPECT_EQ(project->allocChangeBit(), boost::optional<uint32_t>(1u << i));
    }
    EXPECT_FALSE(project->allocChangeBit());
    // Frees the bit with the value 4 (the third one). As all others are still taken, the next
    // request must return exactly that one.
    project->clearChangeFlags(4);
    EXPECT_EQ(project->allocChangeBit(), boost::optional<uint32_t>(4u));
}

// The references are a to b, b to a, and c to itself, so a walk that does not remember where it
// has been would never end.
TEST(ProjectTree, HeldResourcesLoadWhatTheyReferenceAndReferenceCyclesEnd)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    ProjectFolder& root = project->rootFolder();
    std::unique_ptr<ProjectResource> a = blockReflecting("b.cved");
    std::unique_ptr<ProjectResource> b = blockReflecting("a.cved");
    std::unique_ptr<ProjectResource> c = blockReflecting("c.cved");
    ASSERT_TRUE(root.addNewResource("a", a));
    ASSERT_TRUE(root.addNewResource("b", b));
    ASSERT_TRUE(root.addNewResource("c", c));
    // Adding a resource puts it into the folder; this call then enters the handlers into the
    // project's map, which the lookups below use.
    project->pruneAndRegisterHandlers();
    ASSERT_EQ(project->handlers().size(), 3u);
    // Nobody holds a path yet, so the sync leaves all three unloaded.
    project->syncHandlerStates();
    for (const auto& [path, entry] : project->handlers()) {
        EXPECT_FALSE(entry.handler->isLoaded()) << path;
    }

    const uint32_t bit = *project->allocChangeBit();
    // Only a is flagged. The sync loads it, follows its reference and loads b, and stops when b
    // leads back to a; c is not reachable from either.
    project->setPathFlags(root.path() / "a.cved", bit);
    project->syncHandlerStates();
    EXPECT_TRUE(project->findHandler(root.path() / "a.cved")->isLoaded());
    EXPECT_TRUE(project->findHandler(root.path() / "b.cved")->isLoaded());
    EXPECT_FALSE(project->findHandler(root.path() / "c.cved")->isLoaded());

    // b gets unsaved changes and stays; a goes.
    auto b2 = project->findHandler(root.path() / "b.cved");
    // Makes b count as modified, and unloading it now would lose its state. It therefore stays
    // loaded after the flag that held it through a is cleared.
    b2->forgetSavedRevision();
    project->clearPathFlags(root.path() / "a.cved", bit);
    project->syncHandlerStates();
    EXPECT_FALSE(project->findHandler(root.path() / "a.cved")->isLoaded());
    EXPECT_TRUE(b2->isLoaded());
    // Gives the bit back. As the lowest free bit is handed out first, the next allocation returns
    // the same value.
    project->clearChangeFlags(bit);

    // A resource referencing itself does not loop either.
    const uint32_t other = *project->allocChangeBit();
    project->setPathFlags(root.path() / "c.cved", other);
    project->syncHandlerStates();
    EXPECT_TRUE(project->findHandler(root.path() / "c.cved")->isLoaded());
}

TEST(ProjectTree, RemovingDeletesFromDiskAndTreeButNeverTheRoot)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    fs::create_directories(dir / "particles" / "sub");
    // Brings the folder just made on disk into the tree, so that resources can be created in it.
    project->rescan();
    ASSERT_TRUE(project->createSystemResource("fx", dir / "particles" / "sub"));
    ASSERT_TRUE(project->createSystemResource("top", dir / "particles"));
    EXPECT_FALSE(project->createSystemResource("fx", dir / "nowhere"));
    // A taken name gets a number.
    auto second = project->createSystemResource("fx", dir / "particles" / "sub");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path(), dir / "particles" / "sub" / "fx (1).cved");

    // The resources folder itself is refused, and neither the disk nor the handlers may change.
    EXPECT_FALSE(project->remove(dir / "particles"));
    EXPECT_TRUE(fs::is_directory(dir / "particles"));
    // The two effects in sub and the one at the top; the refused creation in "nowhere" added none.
    EXPECT_EQ(project->handlers().size(), 3u);

    EXPECT_TRUE(project->remove(dir / "particles" / "top.cved"));
    EXPECT_FALSE(fs::exists(dir / "particles" / "top.cved"));
    // Removing a folder takes along the handlers of the files in it, here fx.cved and fx (1).cved.
    EXPECT_TRUE(project->remove(dir / "particles" / "sub"));
    EXPECT_FALSE(fs::exists(dir / "particles" / "sub"));
    EXPECT_TRUE(project->handlers().empty());
    EXPECT_EQ(project->rootFolder().numFolders(), 0u);
    EXPECT_FALSE(project->remove(dir / "particles" / "unknown.cved"));
}

TEST(ProjectTree, AutosavesAreRestoredIntoTheirResourcesOrNewEffects)
{
    TempDir dir;
    std::vector<uint8_t> snapshot;
    {
        auto project = newProject(dir);
        ASSERT_TRUE(project);
        auto handler = project->createSystemResource("fx", dir / "particles");
        ASSERT_TRUE(handler);
        auto& effect = *handler->resource()->asSystemResource();
        effect.setComments("unsaved");
        // Commit first, then write the copy: the comment has to be in the committed state that the
        // copy and the snapshot are expected to hold.
        effect.commit();
        handler->writeAutosave();
        snapshot = effect.snapshotBytes();
        // A copy whose file is gone, one folder down.
        writeFile(dir / "particles" / "sub" / "lost.autosave", std::string(snapshot.begin(), snapshot.end()));
        // The editor stops without destroying the handler: keep the copy.
        fs::copy_file(handler->autosavePath(), dir / "keep");
    }
    // Puts the copy back next to fx.cved under the name the restore looks for, whatever the end of
    // the first project did to the original.
    fs::rename(dir / "keep", dir / "particles" / "fx.autosave");

    auto project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    // Copies are matched to resources by name: fx.autosave goes into the existing fx.cved, while
    // lost.autosave has no resource and gets a new effect, lost.cved, in the same folder.
    project->restoreAutosaves();
    auto fx = project->findHandler(dir / "particles" / "fx.cved");
    ASSERT_TRUE(fx && fx->isLoaded());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "unsaved");
    // The restored state is not in the resource file yet, so the handler must be modified, or the
    // save below would pass it over.
    EXPECT_TRUE(fx->isModified());
    auto lost = project->findHandler(dir / "particles" / "sub" / "lost.cved");
    ASSERT_TRUE(lost && lost->isLoaded());
    EXPECT_EQ(lost->resource()->asSystemResource()->comments(), "unsaved");
    // The copy outlives the restore and goes once the resource is saved, so that stopping in
    // between loses nothing.
    EXPECT_TRUE(fs::exists(dir / "particles" / "sub" / "lost.autosave"));
    project->saveModifiedResources();
    EXPECT_FALSE(fx->isModified());
    EXPECT_FALSE(fs::exists(dir / "particles" / "fx.autosave"));
    EXPECT_FALSE(fs::exists(dir / "particles" / "sub" / "lost.autosave"));
}

namespace {

// An effect in the project's resources folder with the comment, committed, with its copy.
std::shared_ptr<ProjectResourceHandler> editedEffect(Project& project, const TempDir& dir, const std::string& comment,
                                                     const std::string& name = "fx")
{
    auto handler = project.createSystemResource(name, dir / "particles");
    // ASSERT_TRUE returns without a value and cannot be used in a function with a result. The
    // failure is recorded here, and callers assert on the returned pointer.
    EXPECT_TRUE(handler);
    if (!handler) {
        return nullptr;
    }
    handler->resource()->asSystemResource()->setComments(comment);
    handler->resource()->commit();
    // The handler is not saved, so the comment exists in memory and in the copy, but not in the
    // resource file.
    handler->writeAutosave();
    return handler;
}

} // namespace

// A copy whose resource file cannot be read may hold the only good state of the resource: it is
// reported, kept when the project goes, and restored into a new effect on request.
TEST(ProjectTree, ACopyOfAResourceThatCannotBeReadIsKeptUntilRestoredIntoANewEffect)
{
    TempDir dir;
    const fs::path file = dir / "particles" / "fx.cved";
    const fs::path copy = dir / "particles" / "fx.autosave";
    {
        auto project = newProject(dir);
        ASSERT_TRUE(project);
        ASSERT_TRUE(editedEffect(*project, dir, "unsaved"));
        // The editor stops with the change unsaved: the copy stays.
    }
    ASSERT_TRUE(fs::exists(copy));
    // The effect's file loses its end; its header still reads.
    const std::string whole = readFile(file);
    writeFile(file, whole.substr(0, whole.size() - 20));

    // The second round shows that opening, reporting and closing the project once does not use up
    // the copy.
    for (int opening = 0; opening < 2; ++opening) {
        auto project = Project::open(dir / "p.cvproj");
        ASSERT_TRUE(project);
        // The list names the resource that could not be read, not the copy beside it.
        EXPECT_EQ(project->restoreAutosaves(), std::vector<fs::path>{file});
        ASSERT_TRUE(project->findHandler(file));
        // The damaged file keeps its handler in the tree, just without content.
        EXPECT_FALSE(project->findHandler(file)->isLoaded());
        EXPECT_TRUE(fs::exists(copy));
    }
    EXPECT_TRUE(fs::exists(copy)) << "closing the project keeps it";

    auto project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    project->restoreAutosaves();
    const auto restored = project->restoreAutosaveAsNewEffect(copy);
    ASSERT_TRUE(restored && restored->isLoaded());
    // The damaged fx.cved still occupies its name, so the new effect gets the next free number.
    EXPECT_EQ(restored->path(), dir / "particles" / "fx (1).cved");
    EXPECT_EQ(restored->resource()->asSystemResource()->comments(), "unsaved");
    EXPECT_TRUE(restored->isModified());
    // The state moved to the new effect's copy, which stays until the new effect is saved.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(restored->autosavePath()));
    project->saveModifiedResources();
    EXPECT_FALSE(fs::exists(restored->autosavePath()));
    // Neither the restore nor the save touched the damaged file: it is still the original less its
    // last 20 bytes.
    EXPECT_EQ(readFile(file), whole.substr(0, whole.size() - 20));
}

TEST(ProjectTree, AHeldResourceWhoseFileTurnsUnreadableKeepsItsContentAndIsReported)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    auto fx = project->createSystemResource("fx", dir / "particles");
    ASSERT_TRUE(fx);
    fx->resource()->asSystemResource()->setComments("shown");
    ASSERT_TRUE(fx->save());
    const uint32_t bit = *project->allocChangeBit();
    // The flag marks the resource as held, so the sync keeps it loaded; the refresh below then
    // meets a loaded resource with an unreadable file.
    project->setPathFlags(fx->path(), bit);
    project->syncHandlerStates();

    writeFile(fx->path(), readFile(fx->path()).substr(0, 100));
    ProjectFolder::ScanReport report;
    project->refresh(report);
    EXPECT_EQ(report.unreadableResources, std::vector<fs::path>{fx->path()});
    ASSERT_TRUE(fx->isLoaded());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "shown");
    EXPECT_TRUE(fx->isModified()) << "what it shows is no longer in its file";

    // Once reported, the same version of the file is not read again; saving writes it back.
    ProjectFolder::ScanReport again;
    project->refresh(again);
    EXPECT_TRUE(again.unreadableResources.empty());
    EXPECT_TRUE(fx->save());
    // Reading back from disk proves that the save replaced the cut file with the content kept in
    // memory.
    EXPECT_TRUE(fx->reload());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "shown");
}

TEST(ProjectTree, RemovingOrMovingAResourceTakesItsCopyAlong)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    const auto removed = editedEffect(*project, dir, "unsaved", "removed");
    const auto dropped = editedEffect(*project, dir, "unsaved", "dropped");
    const auto moved = editedEffect(*project, dir, "unsaved", "moved");
    ASSERT_TRUE(removed && dropped && moved);
    ASSERT_TRUE(fs::exists(removed->autosavePath()) && fs::exists(dropped->autosavePath()));

    ASSERT_TRUE(project->remove(removed->path()));
    EXPECT_FALSE(fs::exists(removed->autosavePath()));
    // Gone from disk, and let go of by the user.
    fs::remove(dropped->path());
    // The shared pointer in this test keeps the handler alive after the project lets go of it, so
    // its path can still be asked for below.
    project->removeHandler(*dropped->folder(), *dropped);
    EXPECT_FALSE(fs::exists(dropped->autosavePath()));

    ASSERT_TRUE(project->moveFile(moved->path(), dir / "particles" / "renamed.cved"));
    // The old handler still gives the path from before the move, where no copy may remain; the
    // copy now lies beside renamed.cved.
    EXPECT_FALSE(fs::exists(moved->autosavePath()));
    EXPECT_TRUE(fs::exists(dir / "particles" / "renamed.autosave"));
}

TEST(ProjectTree, TemporaryFilesOfKilledSavesGoWhenTheProjectOpens)
{
    TempDir dir;
    ASSERT_TRUE(newProject(dir));
    // Names of the form dot, target file name, dot, six letters or digits, where the target is the
    // project file, a resource or an autosave copy. They are found in subfolders as well.
    const std::vector<fs::path> left = {dir / ".p.cvproj.a1B2c3", dir / "particles" / ".fx.cved.Zz9Yy8",
                                        dir / "particles" / "sub" / ".fx.autosave.000000"};
    // Near misses, one deviation each: another project's file, a file type that is not the
    // project's, a suffix of four characters, no leading dot, and a hyphen in the suffix.
    std::vector<fs::path> others = {dir / ".other.cvproj.a1B2c3", dir / "particles" / ".notes.txt.a1B2c3",
                                          dir / "particles" / ".fx.cved.a1B2", dir / "particles" / "fx.cved.a1B2c3",
                                          dir / "particles" / ".fx.cved.a1B-c3"};
    // A save of another editor that is writing now.
    const std::vector<fs::path> writing = {dir / "particles" / ".fx.cved.Wr1tng"};
    // An hour back, so that age cannot be what spares the near misses: they stay because of their
    // names alone.
    const std::time_t past = std::time(nullptr) - 3600;
    for (const fs::path& file : left) {
        writeFile(file, "half written");
        // Set after writing, since the write itself moves the time to now.
        fs::last_write_time(file, past);
    }
    for (const fs::path& file : others) {
        writeFile(file, "someone else's");
        fs::last_write_time(file, past);
    }
    // The name matches the pattern in full, but the time is left at now; the recent write alone
    // must protect it.
    writeFile(writing[0], "being written");
    others.push_back(writing[0]);
    ASSERT_TRUE(Project::open(dir / "p.cvproj"));
    for (const fs::path& file : left) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    for (const fs::path& file : others) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

TEST(ProjectTree, RefreshWithoutTheResourcesFolderKeepsOnlyUnsavedAndKeptResources)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    fs::create_directories(dir / "particles" / "sub");
    project->rescan();
    auto unsaved = project->createSystemResource("unsaved", dir / "particles" / "sub");
    auto kept = project->createSystemResource("kept", dir / "particles");
    auto plain = project->createSystemResource("plain", dir / "particles");
    ASSERT_TRUE(unsaved && kept && plain);
    // One resource per rule: this one is modified, kept is unloaded but its path is passed to
    // refresh, and plain is unloaded with nothing to hold it.
    unsaved->forgetSavedRevision();
    kept->unload();
    plain->unload();
    fs::remove_all(dir / "particles");

    ProjectFolder::ScanReport report;
    project->refresh(report, kept->path());
    // The root folder's own resource comes before the one in sub, although it was created later.
    // plain is dropped without being reported.
    EXPECT_EQ(report.missingResources, (std::vector<fs::path>{kept->path(), unsaved->path()}));
    EXPECT_EQ(project->handlers().size(), 2u);
    EXPECT_FALSE(project->findHandler(plain->path()));
    EXPECT_TRUE(unsaved->isLoaded());
}

// A project may name any folder as its resources folder: one outside the project's own folder
// (also through a link inside it, or the root of the file system) is held at opening: neither
// scanned nor walked, so the opening returns at once, until it is allowed.
TEST(ProjectFile, AResourcesFolderOutsideTheProjectIsHeldUntilAllowed)
{
    TempDir dir;
    fs::create_directories(dir / "outside");
    // Serves only to produce a valid effect file that can be copied to where the cases need it.
    auto seed = Project::create(dir / "seed" / "seed.cvproj");
    ASSERT_TRUE(seed);
    ASSERT_TRUE(seed->createSystemResource("fx", seed->settings().resourcesDir()));
    const fs::path effect = seed->settings().resourcesDir() / "fx.cved";
    fs::copy_file(effect, dir / "outside" / "fx.cved");
    fs::create_directories(dir / "p");
    // By its path the link lies inside the project folder; its target does not, and the target
    // decides.
    fs::create_symlink(dir / "outside", dir / "p" / "link");
    fs::create_directories(dir / "p" / "inside");
    fs::copy_file(effect, dir / "p" / "inside" / "fx.cved");

    struct Case {
        const char* resources;
        bool held;
        // Not checked for "/", which is never allowed in this test.
        size_t effects; // once allowed
    };
    // "." holds inside/fx.cved and, through the link, outside/fx.cved.
    for (const Case& c : {Case{"../outside", true, 1}, Case{"link", true, 1}, Case{"/", true, 0},
                          Case{"inside", false, 1}, Case{".", false, 2}}) {
        SCOPED_TRACE(c.resources);
        {
            // The inner scope writes a project file naming the folder and then closes the project,
            // because the hold is decided when the file is opened.
            auto project = Project::create(dir / "p" / "p.cvproj");
            ASSERT_TRUE(project);
            auto settings = project->settings().clone();
            settings->setResourcesPath(c.resources);
            project->applySettings(*settings);
            ASSERT_TRUE(project->save());
        }
        auto project = Project::open(dir / "p" / "p.cvproj");
        ASSERT_TRUE(project);
        EXPECT_EQ(project->isResourcesFolderOutside(), c.held);
        EXPECT_EQ(project->isResourcesFolderHeld(), c.held);
        if (c.held) {
            EXPECT_EQ(project->rootFolder().numFolders(), 0u);
            EXPECT_EQ(project->rootFolder().numHandlers(), 0u);
            project->rescan();
            Plm::ProjectFolder::ScanReport report;
            project->refresh(report);
            EXPECT_EQ(project->rootFolder().numFolders() + project->rootFolder().numHandlers(), 0u)
                << "held through rescans and refreshes";
            EXPECT_TRUE(project->restoreAutosaves().empty());
        }
        // Allowing "/" would start a scan of the whole file system.
        if (std::string(c.resources) != "/") {
            project->allowResourcesFolder();
            EXPECT_FALSE(project->isResourcesFolderHeld());
            // No rescan is called here: allowing the folder scans it. For a folder that was not
            // held, the count from opening simply stays.
            EXPECT_EQ(project->handlers().size(), c.effects) << "scanned once allowed";
        }
        fs::remove(dir / "p" / "p.cvproj");
    }
}

// The scans' refusals reach the editor through the project, each once.
TEST(ProjectFile, EffectFilesThatCannotBeOpenedAreKeptForTheEditorToTell)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    const fs::path large = dir / "particles" / "large.cved";
    writeFile(large, "x");
    // One byte above the read limit. Growing the file by resizing avoids writing that much data.
    fs::resize_file(large, utils::MaxReadFileBytes + 1);
    project->rescan();
    const auto refused = project->takeRefusedResources();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].path, large);
    // Taking the list also empties it, so the editor does not tell the same refusal twice.
    EXPECT_TRUE(project->takeRefusedResources().empty());
    project->rescan();
    EXPECT_TRUE(project->takeRefusedResources().empty()) << "told once per version of the file";
    // A refused file gets no handler, unlike a damaged effect whose header still reads.
    EXPECT_FALSE(project->findHandler(large));
}
