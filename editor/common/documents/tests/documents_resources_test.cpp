// A project's resources as the editor acts on them, from the items of one resource up: edits of
// the items in an effect, the files and folders of the tree, reflected blocks, copies between
// projects, the disk watch and the refresh it starts, and projects that name paths outside their
// folder.
//
// Sections and their suites:
//   1. Resource items     ResourceItems
//   2. Resource files     ResourceFiles
//   3. Reflections        Reflections
//   4. Copy resources     CopyResources
//   5. Auto refresh       AutoRefresh
//   6. Refresh            Refresh
//   7. Received projects  ReceivedProjects
//   8. Refused file operations  RefusedFileOperations

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/process_project_refresh.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "utils/io/file_io.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/test_files.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/gtx/io.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// ---- Resource items ----

namespace ResourceItemsTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

using Uuid = boost::uuids::uuid;

// Each call makes a block with an id of its own. Ownership goes to the edit it is passed to, so a
// test that needs the id reads it before the move or takes it from the callback.
std::unique_ptr<Plm::Block> moveBlock()
{
    return std::make_unique<Plm::BlockFuncMove>(Plm::EnumConnectorType::Float);
}

// An effect with two emitters, a function block at (10, 10) in the second, and a whole-effect
// reflection of it that stays loaded; the resource window shows the effect.
struct Edited {
    // The order matters. The second emitter is made before the ids are read, so at(0) is the one
    // the effect came with and at(1) is "Second". The block is in place before the effect is
    // reflected, so the reflection holds it too. The log is cleared last, so update and step
    // counts start at zero for the edit under test.
    Edited()
    {
        fixture.createAndOpen();
        project = fixture.project;
        path = fixture.addEffect("fx");
        project->createEmitterSystemResource(path, "Second");
        const std::vector<Uuid> ids = fixture.emitterIds(path);
        first = ids.at(0);
        second = ids.at(1);
        // The callback runs before createBlockInEmitter returns, so block is set for everything
        // after this call.
        project->createBlockInEmitter(path, second, moveBlock(), glm::vec2(10.0f, 10.0f),
                                      [this](const Uuid& id) { block = id; });
        const fs::path mirrors = fixture.addFolder("mirrors");
        project->reflectSystemToFolder(path, mirrors);
        mirror = mirrors / "fx.cved";
        // The hold keeps the reflection in memory, so the checks can compare it with its source
        // straight after an edit, without a save between them.
        project->holdPreviewResource(mirror);
        fixture.windows.current = path;
        fixture.windows.log.clear();
    }

    // The id has to belong to an emitter of the effect: the pointer is used without a check, so an
    // unknown id would crash the test.
    Plm::Emitter& emitter(const Uuid& id) const { return *fixture.effect(path).findEmitter(id); }
    size_t updates() const { return fixture.windows.count("updateAllWindows"); }
    // Undo steps pushed while the resource window shows the effect.
    size_t steps() const { return fixture.windows.count("updateActions"); }
    // Returns the names in the order of the emitters, so comparing two effects by this list also
    // compares the number and the order of their emitters.
    std::vector<std::string> emitterNames(const fs::path& of) const
    {
        std::vector<std::string> names;
        for (const Plm::Emitter& e : fixture.effect(of).emitters()) {
            names.push_back(e.name());
        }
        return names;
    }
    // No hold of the operation is left: the path is free and the next bit is the first after the
    // project's own two.
    void expectHoldsGivenBack() const
    {
        Plm::Project& model = *project->projectModel();
        // An edit marks its effect with a hold bit while it works. A mask of zero shows that the
        // bit was taken off the path again.
        EXPECT_EQ(model.findEntry(path)->holdMask, 0u);
        // Bits are handed out as single powers of two. The project keeps 1 and 2, so the next free
        // one is 4; a bit leaked by the edit would make it 8.
        const boost::optional<uint32_t> bit = model.allocChangeBit();
        EXPECT_EQ(bit, boost::make_optional(4u));
        // Gives the probe bit back, so the check itself leaves no hold behind.
        model.clearChangeFlags(bit.value_or(0));
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path path;
    fs::path mirror;
    Uuid first{};
    Uuid second{};
    Uuid block{};
    // Ids that an edit passed to its callback. The cases compare them with what the effect holds
    // afterwards.
    std::vector<Uuid> reported;
};

// One edit and what it must leave behind. Both parts take the scene as an argument because a fresh
// one is built for each case.
struct EditCase {
    const char* name;
    std::function<void(Edited&)> edit;
    std::function<void(Edited&)> check;
};

// Runs each kind of edit on a fresh scene and checks the rules they share: one window update, one
// undo step, and no hold left. The check of a case then looks at what is special to it, such as
// the place of the new emitter or the reflection that has to follow.
TEST(ResourceItems, EachEditSyncsReflectionsUpdatesOncePushesOneStepAndGivesItsHoldBack)
{
    const std::vector<EditCase> cases = {
        {"create emitter",
         [](Edited& e) {
             e.project->createEmitterSystemResource(e.path, "Sparks",
                                                    [&e](const Uuid& id) { e.reported.push_back(id); });
         },
         [](Edited& e) {
             const std::vector<Uuid> ids = e.fixture.emitterIds(e.path);
             ASSERT_EQ(ids.size(), 3u);
             // A single id is reported, and it is that of the last emitter, so a new emitter goes
             // to the end.
             EXPECT_EQ(e.reported, std::vector<Uuid>{ids.back()});
             EXPECT_EQ(e.emitterNames(e.path).back(), "Sparks");
             EXPECT_EQ(e.emitterNames(e.mirror), e.emitterNames(e.path)) << "the reflection follows";
         }},
        {"create block",
         [](Edited& e) {
             e.project->createBlockInEmitter(e.path, e.first, moveBlock(), glm::vec2(5.0f, 7.0f),
                                             [&e](const Uuid& id) { e.reported.push_back(id); });
         },
         [](Edited& e) {
             ASSERT_EQ(e.reported.size(), 1u);
             const Plm::Block* added = e.emitter(e.first).findBlock(e.reported.front());
             ASSERT_NE(added, nullptr);
             // The position passed to the edit arrives unchanged, as there is no other block to
             // arrange around.
             EXPECT_EQ(added->asFunc()->position(), glm::vec2(5.0f, 7.0f));
         }},
        {"delete emitter", [](Edited& e) { e.project->del(e.path, {e.second}); },
         [](Edited& e) {
             EXPECT_EQ(e.fixture.emitterIds(e.path), std::vector<Uuid>{e.first});
             EXPECT_EQ(e.emitterNames(e.mirror), e.emitterNames(e.path)) << "the reflection follows";
         }},
        {"delete block", [](Edited& e) { e.project->del(e.path, {e.block}); },
         [](Edited& e) { EXPECT_EQ(e.emitter(e.second).findBlock(e.block), nullptr); }},
        {"move emitter", [](Edited& e) { e.project->moveEmitter(e.path, e.second, e.first); },
         [](Edited& e) {
             // The third argument is the emitter to move in front of, so the order first, second
             // becomes second, first.
             EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.second, e.first}));
             EXPECT_EQ(e.emitterNames(e.mirror), e.emitterNames(e.path)) << "the reflection follows";
         }},
        {"rename emitter", [](Edited& e) { e.project->renameEmitter(e.path, e.second, "Renamed"); },
         [](Edited& e) { EXPECT_EQ(e.emitter(e.second).name(), "Renamed"); }},
        {"reflect emitter",
         [](Edited& e) {
             // Source and target are the same emitter here. The target says what the reflection is
             // placed in front of, so it lands between first and second.
             e.project->reflectSystemResource(e.path, e.second, e.second,
                                              [&e](const Uuid& id) { e.reported.push_back(id); });
         },
         [](Edited& e) {
             ASSERT_EQ(e.reported.size(), 1u);
             EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.first, e.reported.front(), e.second}))
                 << "placed directly above its source";
             const Plm::Emitter& reflection = e.emitter(e.reported.front());
             ASSERT_TRUE(reflection.reflectionSource());
             EXPECT_EQ(reflection.reflectionSource()->id, boost::make_optional(e.second));
             EXPECT_EQ(reflection.allBlocks().size(), e.emitter(e.second).allBlocks().size())
                 << "synced with its source";
             // The source holds blocks, so an empty list here would mean that the reflection was
             // made but not filled.
             EXPECT_FALSE(reflection.reflBlocks().empty());
         }},
        {"reflect blocks",
         [](Edited& e) {
             // The source block lies in the second emitter and its reflection goes to the first,
             // so the edit works across emitters of one effect.
             e.project->reflectBlockInEmitter(e.path, {e.block}, e.first, glm::vec2(0.0f, 0.0f),
                                              [&e](const std::vector<Uuid>& ids) { e.reported = ids; });
         },
         [](Edited& e) {
             ASSERT_EQ(e.reported.size(), 1u);
             const Plm::Block* reflection = e.emitter(e.first).findBlock(e.reported.front());
             ASSERT_NE(reflection, nullptr);
             ASSERT_TRUE(reflection->reflSource());
             EXPECT_EQ(reflection->reflSource()->id, boost::make_optional(e.block));
             EXPECT_EQ(reflection->asFunc()->position(), glm::vec2(0.0f, 0.0f))
                 << "a single source sits at the position";
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps the counts below at one and stops one case from changing
        // the order that another expects.
        Edited e;
        c.edit(e);
        EXPECT_EQ(e.updates(), 1u);
        // One step for the whole edit means that one undo takes it back, including the changes
        // made to reflections.
        EXPECT_EQ(e.steps(), 1u);
        EXPECT_TRUE(e.project->canUndo(e.path));
        // The hold check comes last, after the case's own look at the result, and takes its probe
        // bit from the same model.
        c.check(e);
        e.expectHoldsGivenBack();
    }
}

// An edit that needs a hold bit has to give up before its first change when none is free. The test
// takes all the bits, tries six edits and compares ids, names and block count with what they were.
TEST(ResourceItems, WithEveryHoldBitTakenTheEditsThatHoldDoNothing)
{
    Edited e;
    Plm::Project& model = *e.project->projectModel();
    // The bits are not given back in between, so the loop ends when the model has none left and
    // returns an empty value.
    while (model.allocChangeBit()) {
    }
    const std::vector<Uuid> ids = e.fixture.emitterIds(e.path);
    const std::vector<std::string> names = e.emitterNames(e.path);
    const size_t blocks = e.emitter(e.first).allBlocks().size();
    bool called = false;
    // A generic lambda, because some edits report a single id and the block reflection reports a
    // list.
    const auto report = [&called](const auto&) { called = true; };
    e.project->createEmitterSystemResource(e.path, "Sparks", report);
    e.project->createBlockInEmitter(e.path, e.first, moveBlock(), glm::vec2(1.0f, 1.0f), report);
    e.project->moveEmitter(e.path, e.second, e.first);
    e.project->renameEmitter(e.path, e.second, "Renamed");
    e.project->reflectSystemResource(e.path, e.second, boost::none, report);
    e.project->reflectBlockInEmitter(e.path, {e.block}, e.first, boost::none, report);

    // A callback would tell the caller that something was made, so an edit that gave up must not
    // call it.
    EXPECT_FALSE(called);
    EXPECT_EQ(e.fixture.emitterIds(e.path), ids);
    EXPECT_EQ(e.emitterNames(e.path), names);
    EXPECT_EQ(e.emitter(e.first).allBlocks().size(), blocks);
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);
}

// Checks a delete that has nothing to remove: it updates no window and pushes no step, whether the
// ids are protected, unknown, or belong to an effect that is not loaded.
TEST(ResourceItems, PositionersStayAndNothingRemovedTakesNoStep)
{
    Edited e;
    const Plm::Emitter& emitter = e.emitter(e.first);
    ASSERT_FALSE(emitter.positionerBlocks().empty()) << "a new emitter has its positioner";
    const Uuid positioner = emitter.positionerBlocks().at(0);
    // Two ids that cannot be removed: the positioner that belongs to its emitter, and a nil id
    // that nothing has. Together they leave an empty delete.
    e.project->del(e.path, {positioner, boost::uuids::uuid{}});
    EXPECT_NE(e.emitter(e.first).findBlock(positioner), nullptr);
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);

    // A resource that is not loaded is left alone.
    const fs::path other = e.fixture.addEffect("other");
    const std::vector<Uuid> otherIds = e.fixture.emitterIds(other);
    // Nothing holds the other effect, so bringing the handlers up to date unloads it. The next
    // line makes sure of that, since the test would prove nothing on a loaded effect.
    e.project->projectModel()->syncHandlerStates();
    ASSERT_FALSE(e.project->projectModel()->findHandler(other)->isLoaded());
    e.project->del(other, otherIds);
    EXPECT_EQ(e.fixture.emitterIds(other), otherIds);
    EXPECT_EQ(e.updates(), 0u);
}

// A resource can be a single emitter without an effect around it. Deleting that emitter by its id
// has to be ignored, since the resource would be left without content, while its blocks can be
// deleted as usual.
TEST(ResourceItems, DeleteInAStandAloneEmitterResourceKeepsTheEmitterAndRemovesItsBlocks)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    Plm::Project& model = *fixture.project->projectModel();
    // Held by the base type because addNewResource is given this variable itself, not a temporary.
    std::unique_ptr<Plm::ProjectResource> resource = std::make_unique<Plm::ProjectResourceEmitter>(
        Plm::createEmitter("Solo", 0));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("solo", resource);
    ASSERT_TRUE(handler);
    // The resource was added through the folder, past the editor's own operations, so the model is
    // told of the changed tree before the handler is used.
    model.afterTreeChange();
    const fs::path path = handler->path();
    // The hold keeps the resource loaded. The emitter reference below is used up to the end of the
    // test and would dangle if the resource were unloaded.
    fixture.project->holdResource(path);
    Plm::Emitter& emitter = *handler->resource()->asEmitterResource()->emitter();
    std::unique_ptr<Plm::Block> owned = moveBlock();
    // Read before the move, because owned is empty afterwards.
    const Uuid block = owned->id();
    emitter.addBlock(std::move(owned));
    fixture.windows.log.clear();

    fixture.project->del(path, {emitter.id()});
    // Comparing addresses shows that the emitter is the very same object and was not removed and
    // made again.
    EXPECT_EQ(handler->resource()->asEmitterResource()->emitter(), &emitter) << "an emitter without an effect stays";
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 0u);

    fixture.project->del(path, {block});
    EXPECT_EQ(emitter.findBlock(block), nullptr);
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 1u);
}

TEST(ResourceItems, MovingBeforeItselfKeepsTheOrderAndTheSameNameTakesNoStep)
{
    Edited e;
    // The emitter is its own target. Taking it out first and then looking for the target would
    // fail to find it, so this edge case has to leave the order alone.
    e.project->moveEmitter(e.path, e.first, e.first);
    EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.first, e.second}));
    e.project->moveEmitter(e.path, e.first, boost::none);
    EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.second, e.first})) << "no target: to the end";
    // The moves above logged their own updates and steps; the rename is to be counted from zero.
    e.fixture.windows.log.clear();

    // The emitter already has this name, so there is nothing to undo and no step is taken.
    e.project->renameEmitter(e.path, e.second, "Second");
    EXPECT_EQ(e.steps(), 0u);
    EXPECT_EQ(e.updates(), 0u);
    e.project->renameEmitter(e.path, e.second, "Second ");
    EXPECT_EQ(e.steps(), 1u) << "names compare byte for byte";
    e.expectHoldsGivenBack();
}

// Gives each edit a path or id that does not fit and checks that nothing is reported, updated or
// pushed. The hold check at the end covers edits that take their bit before they find out that the
// id is unknown.
TEST(ResourceItems, UnknownPathsAndIdsChangeNothing)
{
    Edited e;
    // Value initialisation makes the nil id, which no emitter or block in the scene has.
    const Uuid unknown{};
    bool called = false;
    e.project->createEmitterSystemResource(e.fixture.root / "none.cved", "x", [&](const Uuid&) { called = true; });
    e.project->createBlockInEmitter(e.path, unknown, moveBlock(), boost::none, [&](const Uuid&) { called = true; });
    // The id exists in the effect but belongs to a block, so finding the id is not enough: it has
    // to name an emitter.
    e.project->reflectSystemResource(e.path, e.block, boost::none, [&](const Uuid&) { called = true; });
    e.project->moveEmitter(e.path, unknown, e.first);
    e.project->renameEmitter(e.path, unknown, "x");
    EXPECT_FALSE(called) << "a block is no emitter to reflect, and no emitter takes a block";
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);
    e.expectHoldsGivenBack();
}

} // namespace ResourceItemsTests

// ---- Resource files ----

namespace ResourceFilesTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

// A project with the effects fire, taken and fx/smoke, an empty folder and a folder other.
struct Files {
    // Everything is saved at the end of the set-up. A move asks about unsaved resources first, and
    // a test without a queued answer must not run into that question.
    Files()
    {
        fixture.createAndOpen();
        project = fixture.project;
        resources = project->projectModel()->settings().resourcesDir();
        fire = fixture.addEffect("fire");
        taken = fixture.addEffect("taken");
        fixture.addFolder("fx");
        // Made through the model because this effect goes into the sub-folder fx instead of the
        // resources folder itself.
        smoke = project->projectModel()->createSystemResource("smoke", resources / "fx")->path();
        fixture.addFolder("other");
        fixture.addFolder("empty");
        project->saveAllResources();
        fixture.windows.log.clear();
    }

    // Asks the model, not the disk. The tests check both, because a file can be gone while the
    // tree still lists it, and the other way round.
    bool known(const fs::path& path) const { return project->projectModel()->findHandler(path) != nullptr; }
    // Every way out of an operation resumes the watch.
    void expectWatchResumed() const
    {
        Ple::AutoRefreshHandler& watch = *project->autoRefreshHandler();
        // Resuming is delayed by a timer, so the waiting timers are run first; a missing resume
        // would leave the watch suspended for good.
        fireResumeTimers(watch);
        EXPECT_FALSE(watch.isSuspended());
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path resources;
    fs::path fire;
    fs::path taken;
    fs::path smoke;
};

// One call of moveRename with what it has to report. The paths come from functions because each
// case builds its own project. The expected map lists moved files, not folders, and is empty where
// the move is refused or changes nothing.
struct MoveCase {
    const char* name;
    std::function<Ple::Project::MovePairs(const Files&)> pairs;
    bool replaceExisting;
    std::function<Ple::Project::PathMap(const Files&)> moved;
    std::function<void(const Files&)> check;
    // A pair refused before the file system is asked: why, as the warning after the move says it.
    QString refused = {};
};

// Covers both outcomes of making a folder. On success the name is the first free one and the model
// knows the folder before the callback runs; on failure a box gives the system's reason and the
// callback stays silent.
TEST(ResourceFiles, ANewFolderTakesTheFirstFreeNameAndAFailureIsShown)
{
    Files f;
    // Both names are taken on disk without the model knowing of them, one by a folder and one by a
    // plain file. The first free name is therefore "Folder (2)".
    TestFiles::makeFolders(f.resources / "Folder");
    TestFiles::writeFile(f.resources / "Folder (1)", "x");
    std::vector<fs::path> created;
    f.project->createFolderClicked(f.project->projectModel()->rootFolder(),
                                   [&](const fs::path& path) { created.push_back(path); });
    ASSERT_EQ(created, std::vector<fs::path>{f.resources / "Folder (2)"});
    EXPECT_TRUE(fs::is_directory(created[0]));
    EXPECT_NE(f.project->projectModel()->rootFolder().findFolder(created[0]), nullptr) << "known when reported";
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);
    f.expectWatchResumed();

    // The model still knows a folder that is gone on disk: nothing can be made in it.
    const fs::path gone = f.fixture.addFolder("gone");
    // Removed on disk alone, so the model still offers the folder and the system refuses to make
    // anything in it.
    TestFiles::remove(gone);
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    f.project->createFolderClicked(*f.project->projectModel()->rootFolder().findFolder(gone),
                                   [&](const fs::path& path) { created.push_back(path); });
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Create folder");
    EXPECT_EQ(answers.seen[0].text, "Can't complete operation");
    EXPECT_EQ(answers.seen[0].informative, QString::fromLocal8Bit(std::strerror(ENOENT))) << "the system's reason";
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
    // The list still has the one entry from the first part, so the failed call added none.
    EXPECT_EQ(created.size(), 1u) << "no callback after a failure";
    f.expectWatchResumed();
}

// A write the path gate refuses (a folder that leads out of the project, its confirmation
// withdrawn) says why, as a write the system refuses does.
TEST(ResourceFiles, AWriteThatThePathGateRefusesSaysWhy)
{
    // FolderOutside sets up a project in which resources/sub leads to a folder beside it that
    // holds away.cved.
    ProjectFixture fixture;
    const FolderOutside linked(fixture);
    const fs::path& resources = linked.resources;
    const fs::path& outside = linked.outside;
    ModalAnswers answers;
    // Queued before the project is opened, because the question about the outside folder comes up
    // during opening.
    answers.push(QMessageBox::Yes); // the folder outside is confirmed
    ASSERT_TRUE(fixture.openExisting(linked.projectFile));
    ASSERT_EQ(answers.seen.size(), 1u);
    const fs::path away = resources / "sub" / "away.cved";
    ASSERT_TRUE(fixture.project->projectModel()->findHandler(away));
    // Withdrawn after the opening, so the model already lists the effect in sub while the gate
    // refuses writes to it from here on.
    fixture.project->projectModel()->gate().setConfirmedFolders({});
    const std::vector<uint8_t> before = bytesOf(outside / "away.cved");
    // The refusal names the folder as it resolves, not the link through which the project reaches
    // it, so the expected text is built from the canonical path.
    const QString refused = QString::fromStdString(Plm::PathGate::refusedText(fs::canonical(outside)));

    fixture.project->holdResource(away);
    fixture.project->pushHistoryState(away);
    fixture.edit(away, 45.f);
    fixture.project->pushHistoryState(away);
    answers.push(QMessageBox::Ok);
    // The save reports the failure to its caller as well as to the user; the edit stays in memory.
    EXPECT_FALSE(fixture.project->saveResource(away));
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].text, "Can't save file\n" + textOf(away));
    EXPECT_EQ(answers.seen[1].informative, refused);

    answers.push(QMessageBox::Ok);
    // Three kinds of write are tried in a row: saving, making a folder, making an effect. Each
    // adds one box to the same list, which is why the index below goes up by one each time.
    fixture.project->createFolderClicked(*fixture.project->projectModel()->rootFolder().findFolder(resources / "sub"),
                                         {});
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[2].text, "Can't complete operation");
    EXPECT_EQ(answers.seen[2].informative, refused);

    answers.push(QMessageBox::Ok);
    fixture.project->createSystem("New System", resources / "sub", {});
    ASSERT_EQ(answers.seen.size(), 4u);
    EXPECT_EQ(answers.seen[3].text, "Can't save file\n" + textOf(resources / "sub" / "New System.cved"));
    EXPECT_EQ(answers.seen[3].informative, refused);

    EXPECT_EQ(bytesOf(outside / "away.cved"), before);
    // The folder holds away.cved and nothing else, so a count of one rules out a new folder, a new
    // effect and a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing made outside";
    // The refused save left the edit pending. It is dropped here so that the project does not end
    // with an unsaved effect.
    fixture.project->discardResources({away});
}

// Asks for the same name twice in one folder and once outside the project. The second effect gets
// a number, the third request is ignored without a callback, and so two updates are counted for
// three calls.
TEST(ResourceFiles, NewEffectsAreNamedAfterTheRequestInFoldersOfTheProjectOnly)
{
    Files f;
    std::vector<fs::path> created;
    const auto report = [&](const fs::path& path) { created.push_back(path); };
    f.project->createSystem("New System", f.resources / "fx", report);
    f.project->createSystem("New System", f.resources / "fx", report);
    // The fixture's root is a real folder but not one of the project's tree.
    f.project->createSystem("New System", f.fixture.root, report);
    EXPECT_EQ(created, (std::vector<fs::path>{f.resources / "fx" / "New System.cved",
                                              f.resources / "fx" / "New System (1).cved"}));
    for (const fs::path& path : created) {
        EXPECT_TRUE(f.known(path));
    }
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 2u);
    f.expectWatchResumed();
}

// A delete asks one question for the whole selection. No leaves files, model and windows alone;
// Yes removes what can be removed and passes over a path that does not exist and the resources
// folder.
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
        EXPECT_EQ(answers.seen[0].title, "Delete") << "a screen reader hears the question's window by its title";
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Question);
        // It names what goes, and Return keeps it.
        EXPECT_EQ(answers.seen[0].informative, QString::fromStdString(f.fire.filename().string()));
        // The default button is the harmless one, so pressing Return without reading deletes
        // nothing.
        EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(fs::exists(f.fire));
        EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 0u);
    }

    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    // A mixed selection: a file, a folder with an effect in it, a name that nothing has, and the
    // resources folder itself.
    f.project->del({f.fire, f.resources / "fx", f.resources / "nothing.cved", f.resources});
    ASSERT_EQ(answers.seen.size(), 1u);
    // The question lists what was selected by file name, one to a line, with a slash after a
    // folder. The missing file is listed as well, since the list is made from the selection.
    EXPECT_EQ(answers.seen[0].informative, QString::fromStdString(f.fire.filename().string()) + "\nfx/\nnothing.cved\n"
                                               + QString::fromStdString(f.resources.filename().string()) + "/");
    EXPECT_FALSE(fs::exists(f.fire));
    EXPECT_FALSE(fs::exists(f.resources / "fx"));
    EXPECT_FALSE(f.known(f.fire));
    // The effect was not selected itself; it goes because its folder does, in the model as well as
    // on disk.
    EXPECT_FALSE(f.known(f.smoke));
    EXPECT_TRUE(fs::is_directory(f.resources)) << "the resources folder stays";
    EXPECT_TRUE(f.known(f.taken));
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);
    f.expectWatchResumed();
}

TEST(ResourceFiles, ADuplicateIsTheFileUnderTheNextFreeNumber)
{
    Files f;
    // The name already ends in a number. That number is treated as part of the name, so the
    // duplicate is "Fire (1) (1)" and not "Fire (2)".
    const fs::path original = f.fixture.addEffect("Fire (1)");
    std::vector<fs::path> copies;
    f.project->duplicateResource(original, [&](const fs::path& path) { copies.push_back(path); });
    ASSERT_EQ(copies, std::vector<fs::path>{f.resources / "Fire (1) (1).cved"});
    EXPECT_EQ(bytesOf(copies[0]), bytesOf(original));
    EXPECT_TRUE(f.known(copies[0]));
    EXPECT_EQ(f.fixture.windows.count("updateAllWindows"), 1u);

    // A path that the project does not know gives neither a copy nor a callback.
    f.project->duplicateResource(f.resources / "nothing.cved", [&](const fs::path& path) { copies.push_back(path); });
    EXPECT_EQ(copies.size(), 1u);
    f.expectWatchResumed();

    // A file that became a FIFO is not read (it would hold the editor): nothing is made.
    TestFiles::remove(original);
    // Counts the entries of the resources folder, whatever they are called, so a leftover
    // temporary file would show up too.
    const auto files = [&f] {
        std::vector<fs::path> found;
        for (fs::directory_iterator it(f.resources), end; it != end; ++it) {
            found.push_back(it->path());
        }
        return found.size();
    };
    {
        // The guard puts a FIFO at the path the model still lists as an effect. Opening one for
        // reading can block until a writer comes, so the kind of file has to be checked before it
        // is opened.
        UtilsTesting::FifoGuard fifo(original);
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

// Runs moves that are allowed, refused or empty. In each case the callback comes exactly once,
// after the refresh, with the files that really moved; a refused pair is also told in one box with
// its reason.
TEST(ResourceFiles, MovesSkipPairsTheyMustNotMakeAndReportWhatTheyMoved)
{
    const std::vector<MoveCase> cases = {
        {"rename a file",
         [](const Files& f) {
             // A rename is a move within the same folder, so both go through moveRename.
             return Ple::Project::MovePairs{{f.fire, f.resources / "flame.cved"}};
         },
         false,
         [](const Files& f) {
             return Ple::Project::PathMap{{f.fire, f.resources / "flame.cved"}};
         },
         [](const Files& f) {
             EXPECT_FALSE(fs::exists(f.fire));
             EXPECT_FALSE(f.known(f.fire));
         }},
        {"move a folder",
         [](const Files& f) {
             return Ple::Project::MovePairs{{f.resources / "fx", f.resources / "other" / "fx"}};
         },
         false,
         [](const Files& f) {
             // A folder was moved, but the map names the effect inside it with its old and new
             // path. Callers that track single resources need no search of their own.
             return Ple::Project::PathMap{{f.smoke, f.resources / "other" / "fx" / "smoke.cved"}};
         },
         [](const Files& f) {
             EXPECT_EQ(f.project->projectModel()->rootFolder().findFolder(f.resources / "fx"), nullptr);
         }},
        {"out of the project",
         [](const Files& f) {
             return Ple::Project::MovePairs{{f.fire, f.fixture.root / "fire.cved"}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::exists(f.fire)); }, "is outside the project's tree"},
        {"to \"..\"",
         [](const Files& f) {
             // The last part of the target is "..", which would name the parent folder. Both the
             // file and the neighbour in fx have to survive.
             return Ple::Project::MovePairs{{f.fire, f.resources / "fx" / ".."}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) {
             EXPECT_TRUE(fs::exists(f.fire));
             EXPECT_TRUE(fs::exists(f.smoke));
         },
         "\"..\" is no name of a file or folder"},
        {"to \"/\"",
         [](const Files& f) {
             return Ple::Project::MovePairs{{f.resources / "fx", "/"}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::exists(f.smoke)); }, "\"/\" is no name of a file or folder"},
        {"a folder into itself",
         [](const Files& f) {
             // The target lies below the source, so the move would put the folder inside itself.
             return Ple::Project::MovePairs{{f.resources / "fx", f.resources / "fx" / "fx"}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::exists(f.smoke)); }, "A folder does not move into itself"},
        {"onto another file",
         [](const Files& f) {
             return Ple::Project::MovePairs{{f.fire, f.taken}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) {
             EXPECT_TRUE(fs::exists(f.fire));
             EXPECT_TRUE(f.known(f.taken));
         },
         "it was not to be replaced"},
        {"onto another file, agreed",
         [](const Files& f) {
             // The same pair as in the case before. Just the caller's agreement to replace makes
             // the difference between refused and moved.
             return Ple::Project::MovePairs{{f.fire, f.taken}};
         },
         true,
         [](const Files& f) {
             return Ple::Project::PathMap{{f.fire, f.taken}};
         },
         [](const Files& f) { EXPECT_FALSE(fs::exists(f.fire)); }},
        {"onto an empty folder",
         [](const Files& f) {
             // Even an empty folder is not replaced without agreement, although nothing would be
             // lost in it.
             return Ple::Project::MovePairs{{f.resources / "fx", f.resources / "empty"}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) {
             EXPECT_TRUE(fs::exists(f.smoke));
             EXPECT_TRUE(fs::is_directory(f.resources / "empty"));
         },
         "it was not to be replaced"},
        {"onto itself",
         [](const Files& f) {
             // Source and target are equal, so there is nothing to do. This is no refusal: the map
             // is empty and no box comes up.
             return Ple::Project::MovePairs{{f.fire, f.fire}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(f.known(f.fire)); }},
        {"the resources folder",
         [](const Files& f) {
             return Ple::Project::MovePairs{{f.resources, f.resources / "other" / "r"}};
         },
         false, [](const Files&) { return Ple::Project::PathMap{}; },
         [](const Files& f) { EXPECT_TRUE(fs::is_directory(f.resources)); }, "The resources folder itself is not moved"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        // The content is remembered before the move, so the file at the new path can be shown to
        // be the same one.
        const std::vector<uint8_t> fireBytes = bytesOf(f.fire);
        std::vector<Ple::Project::PathMap> reported;
        ModalAnswers answers;
        // A box is expected just for a refused pair. A box in another case would find no queued
        // answer.
        if (!c.refused.isEmpty()) {
            answers.push(QMessageBox::Ok);
        }
        f.project->moveRename(
            c.pairs(f),
            [&](const Ple::Project::PathMap& moved) {
                reported.push_back(moved);
                // The callback comes after the refresh: the moved files are known under their new paths.
                for (const auto& [from, to] : moved) {
                    EXPECT_TRUE(f.known(to)) << to;
                }
            },
            c.replaceExisting);
        // moveRename returns before its refresh is done, and the callback comes with that refresh,
        // so events are run until it ends.
        ASSERT_TRUE(waitForRefresh(f.project));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], c.moved(f));
        // A pair refused is named with why; a move that changes nothing says nothing.
        ASSERT_EQ(answers.seen.size(), c.refused.isEmpty() ? 0u : 1u);
        if (!c.refused.isEmpty()) {
            EXPECT_EQ(answers.seen[0].text, "Can't complete operation");
            // The cases have one pair each, so the first pair is the one the box has to name.
            const fs::path from = c.pairs(f).front().first;
            EXPECT_TRUE(answers.seen[0].informative.startsWith(textOf(from) + ": ")) << answers.seen[0].informative.toStdString();
            EXPECT_TRUE(answers.seen[0].informative.contains(c.refused)) << answers.seen[0].informative.toStdString();
        }
        for (const auto& [from, to] : reported[0]) {
            EXPECT_TRUE(fs::exists(to));
        }
        if (reported[0].count(f.fire)) {
            // For the agreed replacement this shows that the target now holds fire's content and
            // no longer that of the file it replaced.
            EXPECT_EQ(bytesOf(reported[0].at(f.fire)), fireBytes);
        }
        c.check(f);
        f.expectWatchResumed();
    }
}

// Moves the folder around the open effect. The window has to end up with the same effect under its
// new path, with one activation signal and without a question about a file that vanished.
TEST(ResourceFiles, TheActiveResourceFollowsItsMove)
{
    Files f;
    f.fixture.projectWnd->activateResource(f.smoke);
    ASSERT_EQ(f.fixture.projectWnd->active, boost::make_optional(f.smoke));
    // The spy is connected after the first activation, so the one signal counted belongs to the
    // move.
    QSignalSpy activated(f.project, &Ple::IProject::resourceActivated);
    const fs::path moved = f.resources / "other" / "fx" / "smoke.cved";
    ModalAnswers answers; // after a move nothing is asked about the open effect
    f.project->moveRename({{f.resources / "fx", f.resources / "other" / "fx"}});
    ASSERT_TRUE(waitForRefresh(f.project));
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_EQ(f.fixture.projectWnd->active, boost::make_optional(moved));
    ASSERT_EQ(activated.size(), 1);
    // The signal carries the new path, so listeners do not see the old one again.
    EXPECT_EQ(activated[0][0].value<fs::path>(), moved);
}

TEST(ResourceFiles, UnsavedResourcesAreSettledBeforeTheMoveAndCancelMovesNothing)
{
    Files f;
    f.fixture.edit(f.fire, 45.0f);
    bool called = false;
    {
        ModalAnswers answers;
        answers.push(QMessageBox::Cancel);
        // One pair has an unsaved file and the other does not. The question is asked before the
        // first file is touched, so Cancel stops both.
        f.project->moveRename({{f.fire, f.resources / "flame.cved"}, {f.taken, f.resources / "kept.cved"}},
                              [&](const Ple::Project::PathMap&) { called = true; });
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text, "You have unsaved resource\n" + textOf(f.fire));
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(fs::exists(f.fire));
    EXPECT_TRUE(fs::exists(f.taken)) << "nothing moves, also what was saved";
    EXPECT_TRUE(f.fixture.isModified(f.fire));
    f.expectWatchResumed();

    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    f.project->moveRename({{f.fire, f.resources / "flame.cved"}}, [&](const Ple::Project::PathMap&) { called = true; });
    ASSERT_TRUE(waitForRefresh(f.project));
    EXPECT_TRUE(called);
    // The edited value is read from the renamed file's effect, so answering Yes saved the change
    // before the file went to its new name.
    EXPECT_EQ(f.fixture.fpsOf(f.resources / "flame.cved"), 45.0f) << "saved, then moved";
    f.expectWatchResumed();
}

} // namespace ResourceFilesTests

// ---- Reflections ----

namespace ReflectionsTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

using Uuid = boost::uuids::uuid;

// An effect with a source emitter holding function blocks and an empty target emitter.
struct Reflecting {
    // The emitter that comes with a new effect serves as the source and the one added here as the
    // target, which has no function blocks of its own yet.
    Reflecting()
    {
        fixture.createAndOpen();
        project = fixture.project;
        path = fixture.addEffect("fx");
        project->createEmitterSystemResource(path, "Target");
        source = fixture.emitterIds(path).at(0);
        target = fixture.emitterIds(path).at(1);
    }

    // Adds a function block to the source emitter and returns its id. The callback runs within the
    // call, so id is filled by the time it is returned.
    Uuid addBlock(const glm::vec2& position)
    {
        Uuid id{};
        project->createBlockInEmitter(path, source, std::make_unique<Plm::BlockFuncMove>(Plm::EnumConnectorType::Float),
                                      position, [&id](const Uuid& added) { id = added; });
        return id;
    }
    Plm::Emitter& emitter(const Uuid& id) const { return *fixture.effect(path).findEmitter(id); }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path path;
    Uuid source{};
    Uuid target{};
};

// Reflects three function blocks and the positioner around a given point, with an unknown id among
// them. The reflections keep the distances between their sources, and the ids come back in the
// order given.
TEST(Reflections, ReflectedBlocksKeepTheLayoutOfTheirSourcesAroundThePosition)
{
    Reflecting r;
    const std::vector<Uuid> sources = {r.addBlock({10.0f, 10.0f}), r.addBlock({30.0f, 10.0f}),
                                       r.addBlock({20.0f, 40.0f})};
    const Uuid positioner = r.emitter(r.source).positionerBlocks().at(0);
    std::vector<Uuid> reported;
    // Five ids go in and four come out. The nil id is passed over without stopping the others.
    r.project->reflectBlockInEmitter(r.path, {sources[0], Uuid{}, sources[1], positioner, sources[2]}, r.target,
                                     glm::vec2(0.0f, 0.0f), [&](const std::vector<Uuid>& ids) { reported = ids; });

    ASSERT_EQ(reported.size(), 4u) << "unknown ids are skipped; the others in the order given";
    // The sources are centred on their mean: x is (10 + 30 + 20) / 3 = 20 and y is (10 + 10 + 40)
    // / 3 = 20. Taking that off puts the first at (-10, -10), the second at (10, -10) and the
    // third at (0, 20) around the requested origin. The positioner has no part in the mean.
    const std::vector<glm::vec2> expected = {{-10.0f, -10.0f}, {10.0f, -10.0f}, {0.0f, 20.0f}};
    // The positions of the function blocks among the reported ids. Index 2 is the positioner's
    // reflection, which is checked on its own because it has no position to compare.
    const std::vector<size_t> funcs = {0, 1, 3};
    for (size_t i = 0; i < funcs.size(); ++i) {
        const Plm::Block* reflection = r.emitter(r.target).findBlock(reported[funcs[i]]);
        ASSERT_NE(reflection, nullptr);
        EXPECT_EQ(reflection->asFunc()->position(), expected[i]);
        EXPECT_EQ(reflection->reflSource()->id, boost::make_optional(sources[i]));
    }
    const Plm::Block* reflectedPositioner = r.emitter(r.target).findBlock(reported[2]);
    ASSERT_NE(reflectedPositioner, nullptr);
    EXPECT_EQ(reflectedPositioner->reflSource()->id, boost::make_optional(positioner));

    // Without sources the callback still reports, with an empty list.
    bool called = false;
    // The call asks for nothing that exists, yet the caller hears of it, so code waiting for the
    // callback is not left hanging.
    r.project->reflectBlockInEmitter(r.path, {Uuid{}}, r.target, boost::none, [&](const std::vector<Uuid>& ids) {
        called = true;
        EXPECT_TRUE(ids.empty());
    });
    EXPECT_TRUE(called);
}

// Separating turns a reflection into ordinary content. The numbers of blocks and links stay as
// they were, while the marks that tie them to a source go.
TEST(Reflections, SeparatingAnEmitterKeepsItsBlocksAndLinksAsItsOwn)
{
    Reflecting r;
    r.addBlock({10.0f, 10.0f});
    Uuid reflection{};
    r.project->reflectSystemResource(r.path, r.source, boost::none, [&](const Uuid& id) { reflection = id; });
    const Plm::Emitter& reflected = r.emitter(reflection);
    ASSERT_TRUE(reflected.reflectionSource());
    // Counted before the separation, since the same emitter is changed by it.
    const size_t blocks = reflected.allBlocks().size();
    const uint32_t links = reflected.numLinks();
    ASSERT_FALSE(reflected.reflBlocks().empty());
    // Steps are logged while the window shows the effect, so it is made current before the log is
    // cleared.
    r.fixture.windows.current = r.path;
    r.fixture.windows.log.clear();

    // The nil id in the list must neither stop the real one nor add an update or step of its own.
    r.project->separateFromReflection(r.path, {reflection, Uuid{}});
    // The emitter is looked up by its id again, which shows that it kept the id through the
    // separation.
    const Plm::Emitter& separated = r.emitter(reflection);
    EXPECT_FALSE(separated.reflectionSource());
    EXPECT_TRUE(separated.reflBlocks().empty());
    EXPECT_TRUE(separated.reflLinks().empty());
    EXPECT_EQ(separated.allBlocks().size(), blocks);
    EXPECT_EQ(separated.numLinks(), links);
    EXPECT_EQ(r.fixture.windows.count("updateAllWindows"), 1u);
    EXPECT_EQ(r.fixture.windows.count("updateActions"), 1u);

    // A block reflection goes back to being a block of its own.
    std::vector<Uuid> blockReflections;
    r.project->reflectBlockInEmitter(r.path, {r.emitter(r.source).funcBlocks().at(0)}, r.target, boost::none,
                                     [&](const std::vector<Uuid>& ids) { blockReflections = ids; });
    ASSERT_EQ(blockReflections.size(), 1u);
    // The same call takes ids of emitters and of blocks.
    r.project->separateFromReflection(r.path, blockReflections);
    EXPECT_FALSE(r.emitter(r.target).findBlock(blockReflections[0])->reflSource());
}

// A reflection in another file refers to its source by path. Moving the source has to rewrite that
// reference, save it, and leave the link working for later edits.
TEST(Reflections, AMovedSourceKeepsItsReflectionsWorkingUnderTheNewPath)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    Ple::Project& project = *fixture.project;
    const fs::path source = fixture.addEffect("source");
    // Source and mirror are both saved before the move, so the move asks no question and any
    // change found afterwards was made by the move.
    ASSERT_TRUE(project.saveResource(source));
    const fs::path mirrors = fixture.addFolder("mirrors");
    project.reflectSystemToFolder(source, mirrors);
    const fs::path mirror = mirrors / "source.cved";
    ASSERT_TRUE(project.saveResource(mirror));
    const fs::path moved = fixture.addFolder("moved") / "renamed.cved";

    bool finished = false;
    project.moveRename({{source, moved}}, [&](const Ple::Project::PathMap& map) {
        finished = true;
        // The mirror's file is rewritten but not moved, so the map holds the source alone.
        EXPECT_EQ(map.size(), 1u);
    });
    ASSERT_TRUE(waitForRefresh(&project));
    EXPECT_TRUE(finished);
    ASSERT_TRUE(fs::exists(moved));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project.projectModel()->findHandler(mirror);
    ASSERT_EQ(handler->referenceCount(), 1u);
    // The reference is relative to the folder of the file that holds it: from mirrors one step up,
    // then into moved.
    EXPECT_EQ(handler->referencePath(0), fs::path("../moved/renamed.cved"));
    EXPECT_FALSE(fixture.isModified(mirror)) << "the rewritten reference is saved";

    // An edit of the moved source still reaches the reflection.
    project.holdPreviewResource(mirror);
    project.createEmitterSystemResource(moved, "New");
    // The new emitter was added to the moved source alone; equal counts mean that it reached the
    // mirror as well.
    EXPECT_EQ(fixture.emitterIds(mirror).size(), fixture.emitterIds(moved).size());
}

} // namespace ReflectionsTests

// ---- Copy resources ----

namespace CopyResourcesTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

using Entry = RecordingNotifier::Entry;

// Gives an empty string when the file cannot be read, so a missing copy shows up as a failed
// comparison and not as an exception.
std::string contentOf(const fs::path& path)
{
    const std::vector<uint8_t> bytes = utils::readWholeFile(path).value_or(std::vector<uint8_t>{});
    return std::string(bytes.begin(), bytes.end());
}

// A project open in the editor that receives the copies.
struct Receiving {
    // Builds the closed source project first and then opens the target, both below the fixture's
    // root. The folders are taken from the target's settings, so the tests do not depend on their
    // names.
    Receiving()
        : source(fixture.root)
    {
        fixture.createAndOpen("target");
        project = fixture.project;
        resources = project->projectModel()->settings().resourcesDir();
        textures = project->projectModel()->settings().texturesDir();
    }

    const std::vector<Entry>& notes() const { return fixture.notifier.entries; }
    // Runs the link handler of the notification and returns the box it shows.
    ModalAnswers::Seen details(const Entry& entry) const
    {
        // The box behind the link is modal, so its answer is in place before the handler runs. The
        // queue lives for this call alone, which is why one box is expected.
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        EXPECT_TRUE(entry.onLink);
        if (entry.onLink) {
            entry.onLink("details");
        }
        EXPECT_EQ(answers.seen.size(), 1u);
        return answers.seen.empty() ? ModalAnswers::Seen{} : answers.seen[0];
    }

    // Declared before source, whose constructor needs the root of a fixture that already exists.
    ProjectFixture fixture;
    SourceProject source;
    Ple::Project* project = nullptr;
    fs::path resources;
    fs::path textures;
};

// Copies two effects that share a texture. It pins the files, the single window update, the
// wording of the summary and the full report behind its link.
TEST(CopyResources, EffectsComeWithTheirTexturesAndTheSummaryLinksTheReport)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"fire/flame.png"});
    const fs::path b = r.source.addEffect("b", {"fire/flame.png", "smoke.png"});
    r.fixture.windows.log.clear();
    r.project->copyResources(r.resources, r.source.file, {a, b});
    // The watch hears the copy's writes once the event loop has run.
    Ple::AutoRefreshHandler& watch = *r.project->autoRefreshHandler();
    EXPECT_TRUE(watch.isSuspended());
    // The suspension outlasts the copy until one resume timer has fired.
    EXPECT_EQ(fireResumeTimers(watch), 1);
    EXPECT_FALSE(watch.isSuspended());

    EXPECT_EQ(contentOf(r.resources / "a.cved"), contentOf(a));
    EXPECT_TRUE(r.project->projectModel()->findHandler(r.resources / "b.cved")) << "the project knows the copies";
    EXPECT_EQ(contentOf(r.textures / "fire" / "flame.png"), "pixels of fire/flame.png");
    EXPECT_EQ(r.fixture.windows.count("updateAllWindows"), 1u);

    // Every effect also uses the default texture, which the source project does not have.
    const std::vector<Entry>& notes = r.notes();
    ASSERT_FALSE(notes.empty());
    const Entry& summary = notes.back();
    EXPECT_EQ(summary.type, Ple::INotifier::Success);
    EXPECT_EQ(summary.duration, Ple::INotifier::Normal);
    // Of the three uses of a texture by the two effects, two lead to a copy and the second use of
    // the flame finds it in place. The default texture, which could not be found, is told in
    // another notification.
    EXPECT_EQ(summary.text, "2 effects and 2 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
    const ModalAnswers::Seen report = r.details(summary);
    EXPECT_EQ(report.title, "Effects copy result");
    // The report names source and copy of each file in full. The flame appears under copied and
    // under reused, once for each effect that uses it.
    EXPECT_EQ(report.text, "Effects:\n" + textOf(a) + " -> \n" + textOf(r.resources / "a.cved") + "\n\n" + textOf(b)
                               + " -> \n" + textOf(r.resources / "b.cved") + "\n\n" + "\nTextures copied:\n"
                               + textOf(r.source.textures / "fire/flame.png") + " -> \n"
                               + textOf(r.textures / "fire/flame.png") + "\n\n"
                               + textOf(r.source.textures / "smoke.png") + " -> \n" + textOf(r.textures / "smoke.png")
                               + "\n\n" + "Textures reused:\n" + textOf(r.textures / "fire/flame.png") + "\n\n");
}

// Both places in the receiving project are taken: the effect's name by another effect and the
// texture's path by a folder. The effect gets a new name, the folder is left alone.
TEST(CopyResources, NamesTakenAndTexturesInPlaceAreRespected)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"tex.png"});
    r.fixture.addEffect("a");
    TestFiles::makeFolders(r.textures / "tex.png"); // a folder where the texture would go
    r.project->copyResources(r.resources, r.source.file, {a});
    EXPECT_TRUE(fs::exists(r.resources / "a (1).cved"));
    EXPECT_TRUE(fs::is_directory(r.textures / "tex.png"));
    ASSERT_FALSE(r.notes().empty());
    // The occupied texture path is counted as reused, because nothing was written there.
    EXPECT_EQ(r.notes().back().text,
              "1 effects and 0 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
}

// Copying nothing is no error. The summary shows three zeros and its report has a heading and no
// entries.
TEST(CopyResources, AnEmptyListStillSumsUp)
{
    Receiving r;
    r.project->copyResources(r.resources, r.source.file, {});
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].text,
              "0 effects and 0 textures copied. 0 textures reused. <a href=\"details\">Details...</a>");
    EXPECT_EQ(r.details(r.notes()[0]).text, "Effects:\n");
}

// Tries a receiving folder outside the project and then a source project that does not exist. Both
// end before any file is written, with the same general notification.
TEST(CopyResources, FailedPreconditionsGiveOneNotificationAndCopyNothing)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    r.project->copyResources(r.fixture.root, r.source.file, {a}); // no folder of the project
    {
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        // A project that cannot be opened shows its own box in addition to the notification, so an
        // answer is needed for this call alone.
        r.project->copyResources(r.resources, r.fixture.root / "missing.cvproj", {a});
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Error opening project");
    }
    ASSERT_EQ(r.notes().size(), 2u);
    for (const Entry& note : r.notes()) {
        EXPECT_EQ(note.text, "Effects can't be copied by some internal reasons.");
        EXPECT_EQ(note.type, Ple::INotifier::Error);
        EXPECT_EQ(note.duration, Ple::INotifier::Normal);
    }
    EXPECT_FALSE(fs::exists(r.resources / "a.cved"));
}

// The missing effect is put first in the list, so the test would fail if the copy stopped at it.
TEST(CopyResources, AnEffectTheSourceDoesNotHaveIsReportedAndTheOthersGoOn)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    const fs::path missing = r.source.resources / "missing.cved";
    r.project->copyResources(r.resources, r.source.file, {missing, a});
    ASSERT_EQ(r.notes().size(), 3u) << "the missing effect, the default texture, the summary";
    EXPECT_EQ(r.notes()[0].text, "Effect <b>" + textOf(missing) + "</b> can't be copied by some internal reasons.");
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
}

// The names of textures come from the effect's file, so they can hold anything. One with ".." and
// an absolute one have to be refused without a file being made at either place.
TEST(CopyResources, TexturePathsOutsideTheTexturesFolderAreRefused)
{
    Receiving r;
    const fs::path outside = r.fixture.root / "target" / "evil.png";
    const fs::path a = r.source.addEffect("a", {"../evil.png", outside.string()});
    // Puts a readable file where the climbing name leads, so the refusal is about the path and not
    // about a file that is not there.
    PlmTest::writeFile(r.source.textures / ".." / "evil.png", "pixels");
    PlmTest::writeFile(r.fixture.root / "elsewhere.png", "pixels");
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_FALSE(fs::exists(outside));
    std::vector<Entry> refused;
    for (const Entry& note : r.notes()) {
        // Picks the two refusals by the first characters of the texture's name and leaves out the
        // notification about the default texture.
        if (note.text.startsWith("Can't copy texture <b>..") || note.text.startsWith("Can't copy texture <b>/")) {
            refused.push_back(note);
        }
    }
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].text, "Can't copy texture <b>../evil.png</b>. <a href=\"details\">Details...</a>");
    EXPECT_EQ(refused[0].type, Ple::INotifier::Error);
    // An error that the user has to act on stays up longer than the summary does.
    EXPECT_EQ(refused[0].duration, Ple::INotifier::Long);
    const ModalAnswers::Seen details = r.details(refused[0]);
    EXPECT_EQ(details.title, "Can't copy texture");
    EXPECT_TRUE(details.text.startsWith("When copying effect \"" + textOf(a)
                                        + "\"\nCan't copy texture \"../evil.png\" because of following error:\n"))
        << details.text.toStdString();
    EXPECT_TRUE(fs::exists(r.resources / "a.cved")) << "the effect stays copied";
}

// A name can look harmless and still lead out when a folder on its way is a link. The source side
// is tested with a link to read through, the receiving side with one to write through.
TEST(CopyResources, TexturesThatLinksLeadOutOfEitherTexturesFolderAreRefused)
{
    Receiving r;
    // Below the source's textures a link to a system folder; below the receiving one a link to
    // the game's assets.
    const fs::path etc = r.fixture.root / "etc";
    const fs::path assets = r.fixture.root / "assets";
    PlmTest::writeFile(etc / "hostname", "secret");
    TestFiles::makeFolders(assets);
    TestFiles::makeFolders(r.source.textures);
    TestFiles::makeLink(etc, r.source.textures / "link");
    TestFiles::makeFolders(r.textures);
    TestFiles::makeLink(assets, r.textures / "out");
    // Both textures are ordinary files in the source. Just "out" is a link in the receiving
    // project, so the first has to be refused and the second copied.
    const fs::path a = r.source.addEffect("a", {"out/c.png", "sub/d.png"});
    {
        // The effect names the file through the link, as a hostile project would.
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(r.source.file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(a);
        ASSERT_TRUE(handler && handler->ensureLoaded());
        Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
        auto quads = std::make_unique<Plm::BlockConstructQuads>();
        Plm::BlockConstructQuads& added = *quads;
        emitter.addBlock(std::move(quads));
        added.setTexture(0, "link/hostname");
        ASSERT_TRUE(handler->save());
    }
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_FALSE(fs::exists(r.textures / "link")) << "nothing made for the link";
    EXPECT_TRUE(fs::is_empty(assets)) << "nothing written through the receiving project's link";
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png") << "the other texture is copied";
    QStringList refused;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>link") || note.text.startsWith("Can't copy texture <b>out")) {
            refused.append(note.text);
            EXPECT_TRUE(
                r.details(note).text.endsWith("because of following error:\nThe path leaves the textures folder."))
                << note.text.toStdString();
        }
    }
    // The list is compared without sorting, so the order of the two refusals is part of what is
    // tested.
    EXPECT_EQ(refused, QStringList({"Can't copy texture <b>link/hostname</b>. <a href=\"details\">Details...</a>",
                                    "Can't copy texture <b>out/c.png</b>. <a href=\"details\">Details...</a>"}));
}

// A texture that is not a regular file (a FIFO, as an archive can carry one) is refused by name
// and the copy goes on.
TEST(CopyResources, TexturesThatAreNotRegularFilesAreRefusedAndTheOthersCopied)
{
    Receiving r;
    TestFiles::makeFolders(r.source.textures);
    UtilsTesting::FifoGuard fifo(r.source.textures / "pipe.png");
    // A second name for the same FIFO, reached through a link inside the textures folder. The
    // folder check lets it pass, so the kind of the file behind the link is what refuses it.
    TestFiles::makeLink(r.source.textures / "pipe.png", r.source.textures / "pipe-link.png");
    const fs::path a = r.source.addEffect("a", {"sub/d.png"});
    {
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(r.source.file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(a);
        ASSERT_TRUE(handler && handler->ensureLoaded());
        Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
        // Both are added to the effect beside the regular texture, so the copy meets two refusals
        // and one file to bring along.
        for (const char* texture : {"pipe.png", "pipe-link.png"}) {
            auto quads = std::make_unique<Plm::BlockConstructQuads>();
            quads->setTexture(0, texture);
            emitter.addBlock(std::move(quads));
        }
        ASSERT_TRUE(handler->save());
    }
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png") << "the other texture is copied";
    // Looks at the entry itself without following it, so a copied link would not pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "pipe.png")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "pipe-link.png")));
    QStringList refused;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>pipe")) {
            refused.append(note.text);
            EXPECT_TRUE(r.details(note).text.endsWith("because of following error:\nNot a regular file"))
                << note.text.toStdString();
        }
    }
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    // Puts pipe-link.png before pipe.png whatever the order in which they were reported, since "-"
    // sorts before ".".
    refused.sort();
    EXPECT_EQ(refused, QStringList({"Can't copy texture <b>pipe-link.png</b>. <a href=\"details\">Details...</a>",
                                    "Can't copy texture <b>pipe.png</b>. <a href=\"details\">Details...</a>"}));
}

// Source and receiver are the same project here, so textures are where they should be already and
// nothing but the effect is copied.
TEST(CopyResources, WithinOneProjectTexturesAreReused)
{
    Receiving r;
    const fs::path sub = r.fixture.addFolder("sub");
    const fs::path a = r.fixture.addEffect("a");
    // With the default texture present there is no notification about a missing one, and the
    // summary is the first and last entry.
    PlmTest::writeFile(r.textures / "default.png", "pixels");
    r.project->copyResources(sub, r.project->path(), {a});
    EXPECT_TRUE(fs::exists(sub / "a.cved"));
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].text,
              "1 effects and 0 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
}

// Opening a project in the editor deals with the auto-save copies it finds. A project opened just
// to be copied from has to leave them for its next real opening.
TEST(CopyResources, ASourceProjectThatIsNotOpenKeepsItsAutoSaveCopies)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    const fs::path copy = fs::path(a).replace_extension(".autosave");
    // Any file with this extension beside the effect will do; the effect's own bytes make it a
    // readable one.
    TestFiles::copyFile(a, copy);
    r.project->copyResources(r.resources, r.source.file, {a});
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_TRUE(fs::exists(copy));
}

TEST(CopyResources, ASourceProjectOpenInTheEditorIsReadThroughItsModel)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    // A second fixture on the same root plays another window of the editor, with the source
    // project open.
    ProjectFixture other(r.fixture.root);
    ASSERT_TRUE(other.openExisting(r.source.file));
    TestFiles::remove(r.source.file); // only the open model still knows the project
    ModalAnswers answers;      // no box about opening the project
    r.project->copyResources(r.resources, r.source.file, {a});
    // An attempt to open the project file would fail and show a box, so an empty list shows that
    // the open model was used.
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
}

// A copy is bounded as a read is: a sparse texture of 20 GB is refused without a byte written and
// the other files are copied; the copies run beside the event loop, which goes on meanwhile.
TEST(CopyResources, ATextureOverTheReadBoundIsRefusedAndTheEventLoopGoesOn)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"x.png", "sub/d.png"});
    // Changes the size without writing content. The shift is done in a 64-bit type, as 20 << 30 is
    // 21474836480 and too large for a 32-bit int.
    TestFiles::resize(r.source.textures / "x.png", std::uintmax_t(20) << 30);
    bool loopRan = false;
    // Fires just when an event loop runs, and the test runs none itself before the check, so it
    // tells whether copyResources let events through.
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_TRUE(loopRan) << "the GUI thread was held by the copy";
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png");
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "x.png")));
    for (fs::directory_iterator it(r.textures), end; it != end; ++it) {
        // A copy is built under a name that starts with a dot and the texture's name. Position 0
        // restricts the search to the start of the name, so other hidden files do not matter.
        EXPECT_EQ(it->path().filename().string().rfind(".x.png", 0), std::string::npos) << "a temporary copy is left";
    }
    bool refused = false;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>x.png")) {
            refused = true;
            EXPECT_TRUE(r.details(note).text.endsWith("because of following error:\nLarger than "
                                                      + QString::number(utils::MaxReadFileBytes) + " bytes"))
                << r.details(note).text.toStdString();
        }
    }
    EXPECT_TRUE(refused);
}

} // namespace CopyResourcesTests

// ---- Auto refresh ----

namespace AutoRefreshTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

// A project with one effect in the resources folder and an empty sub-folder, and its watch. The
// handler belongs to the project, so the pointer is valid until the project is closed.
struct Watched {
    ProjectFixture fixture;
    Ple::AutoRefreshHandler* handler = nullptr;
    fs::path resources;
    fs::path effect;

    Watched()
    {
        fixture.createAndOpen();
        resources = fixture.project->projectModel()->settings().resourcesDir();
        fixture.addFolder("sub");
        effect = fixture.addEffect("fx");
        handler = fixture.project->autoRefreshHandler();
        // The folder and the effect were added after the project was opened, so the list is
        // rebuilt at once and does not depend on when the watch would do so itself.
        handler->rebuildWatchList();
    }
};

TEST(AutoRefresh, WatchesTheProjectFileFoldersAndResourceFilesOnly)
{
    Watched w;
    // The content is no valid effect. What is watched is decided by the name, so a file that
    // cannot be read is still heard when it gets repaired.
    PlmTest::writeFile(w.resources / "sub" / "deep.cved", "x");
    // Two files that must be left out, one for its extension and one for the leading dot.
    PlmTest::writeFile(w.resources / "notes.txt", "x");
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

    // The project's folder and the two above it, for a move of the project's folder or of the
    // folder that holds it.
    const Plm::Project& model = *w.fixture.project->projectModel();
    EXPECT_TRUE(w.handler->isWatchedDirectory(model.dir()));
    EXPECT_TRUE(w.handler->isWatchedDirectory(model.dir().parent_path()));
    EXPECT_TRUE(w.handler->isWatchedDirectory(model.dir().parent_path().parent_path()));
    EXPECT_FALSE(w.handler->isWatchedDirectory(model.dir() / "textures"));

    // A link back up adds nothing and does not loop.
    const int watched = w.handler->numWatched();
    // Eight entries: the project file, its folder and the two above, the resources folder, sub,
    // fx.cved and deep.cved.
    EXPECT_EQ(watched, 8);
    // The link makes the resources folder its own descendant. The count must stay the same, or the
    // walk would go round in circles or list folders twice.
    TestFiles::makeLink(w.resources, w.resources / "sub" / "up");
    w.handler->rebuildWatchList();
    EXPECT_EQ(w.handler->numWatched(), watched);
}

// The walk of the resources folder stops at its bounds of entries and depth, never at a time: on
// a slow machine a folder left out would never be heard, whatever changed in it.
TEST(AutoRefresh, TheWatchIsBoundedByEntriesAndDepthNeverByTime)
{
    using std::chrono::milliseconds;
    // The limits to set, and whether the effect in the top folder and the sub-folder are still
    // watched under them.
    struct Case {
        const char* name;
        Plm::ScanLimits limits;
        bool effect;
        bool sub;
    };
    // The limits are entries, depth and time. With no time at all everything is still found; depth
    // 0 keeps the files of the resources folder but does not enter sub; 0 entries leave the
    // resources folder alone.
    const Case cases[] = {
        {"no time at all", Plm::ScanLimits{20000, 16, milliseconds(0)}, true, true},
        {"depth", Plm::ScanLimits{20000, 0, milliseconds(60000)}, true, false},
        {"entries", Plm::ScanLimits{0, 16, milliseconds(60000)}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        PlmTest::writeFile(w.resources / "sub" / "deep.cved", "x");
        w.handler->setWatchLimits(c.limits);
        w.handler->rebuildWatchList();
        // The resources folder itself stays watched under all three limits, so a change directly
        // in it is heard in any case.
        EXPECT_TRUE(w.handler->isWatchedDirectory(w.resources));
        EXPECT_EQ(w.handler->isWatched(w.effect), c.effect);
        EXPECT_EQ(w.handler->isWatchedDirectory(w.resources / "sub"), c.sub);
        // A file in a folder that was not entered cannot be known, so it shares the folder's
        // expectation.
        EXPECT_EQ(w.handler->isWatched(w.resources / "sub" / "deep.cved"), c.sub);
    }
}

// Covers the three ways the watch could still act when the setting is off: rebuilding its list,
// hearing a notice, and a timeout that arrives anyway.
TEST(AutoRefresh, WithAutoRefreshOffNothingIsWatchedOrRefreshed)
{
    Watched w;
    // Settings are changed on a clone and then applied as a whole.
    auto settings = w.fixture.project->projectModel()->settings().clone();
    settings->setAutoRefresh(false);
    w.fixture.project->projectModel()->applySettings(*settings);
    w.handler->rebuildWatchList();
    EXPECT_EQ(w.handler->numWatched(), 0);

    // The handler functions are called directly, as the watcher or a timer started earlier might.
    w.handler->onDirectoryChanged(textOf(w.resources));
    EXPECT_EQ(w.handler->numWatched(), 0);
    w.fixture.windows.log.clear();
    w.handler->onDebounceTimeout();
    EXPECT_EQ(w.fixture.windows.count("updateAllWindows"), 0u);
}

// Follows a change from the first notice to the refresh: a notice without a real change is
// dropped, several notices share one timer, and the timeout starts a listing in the background
// that brings in the new file.
TEST(AutoRefresh, NotificationsRestartOneDebounceWhoseTimeoutRefreshes)
{
    Watched w;
    // A notice that finds the disk as the editor left it starts nothing.
    w.handler->onFileChanged(textOf(w.effect));
    w.handler->onDirectoryChanged(textOf(w.resources));
    EXPECT_FALSE(w.handler->debounceTimer()->isActive());
    EXPECT_TRUE(w.handler->isIdle());

    // A file made outside the editor shows up with the refresh.
    const fs::path outside = w.resources / "outside.cved";
    // A copy of an existing effect is a readable resource file, so the refresh can add it to the
    // tree.
    TestFiles::copyFile(w.effect, outside);
    w.handler->onDirectoryChanged(textOf(w.resources));
    ASSERT_TRUE(w.handler->debounceTimer()->isActive());
    EXPECT_EQ(w.handler->debounceTimer()->interval(), 1000);
    EXPECT_TRUE(w.handler->debounceTimer()->isSingleShot());
    // The second notice restarts the running timer instead of adding one, which is why exactly one
    // fires below.
    w.handler->onDirectoryChanged(textOf(w.resources));
    EXPECT_FALSE(w.handler->isIdle());

    w.fixture.windows.log.clear();
    EXPECT_EQ(WidgetTesting::fireTimers(w.handler->debounceTimer(), 1000), 1);
    EXPECT_FALSE(w.fixture.project->projectModel()->findHandler(outside)) << "listed in the background";
    ASSERT_TRUE(waitForRefresh(w.fixture.project));
    // After the listing (and its batches that added rows), after the answers, and after the
    // project-file check.
    EXPECT_GE(w.fixture.windows.count("updateAllWindows"), 3u);
    EXPECT_TRUE(w.fixture.project->projectModel()->findHandler(outside));
    fireResumeTimers(*w.handler); // the listing's own clean-up is over
    // The watch's notice of the new file may come while the listing runs: that refresh finds
    // nothing more, and the watch comes to rest.
    for (int i = 0; i < 3 && w.handler->debounceTimer()->isActive(); ++i) {
        WidgetTesting::fireTimers(w.handler->debounceTimer(), 1000);
        ASSERT_TRUE(waitForRefresh(w.fixture.project));
        fireResumeTimers(*w.handler);
    }
    EXPECT_TRUE(w.handler->isIdle());
    // The same notice that started a refresh above starts nothing now, because it is judged by
    // comparing the disk with the tree.
    w.handler->onDirectoryChanged(textOf(w.resources));
    EXPECT_TRUE(w.handler->isIdle()) << "the tree holds the file now";
}

// Another program's files coming and going beside the project's folder (a busy temporary folder)
// leave the project as it was: a refresh due still comes after a quiet moment in the project.
TEST(AutoRefresh, ChangesBesideTheProjectNeverPutOffARefreshDue)
{
    Watched w;
    Plm::Project& model = *w.fixture.project->projectModel();
    const fs::path outside = w.resources / "outside.cved";
    TestFiles::copyFile(w.effect, outside);
    w.handler->onDirectoryChanged(textOf(w.resources));
    ASSERT_TRUE(w.handler->debounceTimer()->isActive());
    // Told at every pass of the event loop, far more often than the debounce's interval.
    const QString above = textOf(model.dir().parent_path());
    const QString aboveThat = textOf(model.dir().parent_path().parent_path());
    // The notices are sent from the condition itself, so they come at each pass. If they restarted
    // the timer, the file would not be found before the wait gives up, and the expectation would
    // fail.
    EXPECT_TRUE(processEventsUntil([&] {
        w.handler->onDirectoryChanged(above);
        w.handler->onDirectoryChanged(aboveThat);
        return model.findHandler(outside) != nullptr;
    }));
}

// The user's "Refresh from disk" while another refresh runs is not lost: it runs after it, with
// the project's auto-refresh off too.
TEST(AutoRefresh, ARefreshAskedForWhileOneRunsRunsAfterItEvenWithAutoRefreshOff)
{
    Watched w;
    Plm::Project& model = *w.fixture.project->projectModel();
    auto settings = model.settings().clone();
    settings->setAutoRefresh(false);
    model.applySettings(*settings);
    w.handler->rebuildWatchList();

    // This refresh is started by the project, not by the watch, so it runs with auto-refresh off
    // and occupies the editor while the next request comes in.
    w.fixture.project->refreshProject();
    ASSERT_TRUE(w.fixture.project->isRefreshing());
    // One refresh runs at a time, so this request is remembered. It shows up as an active timer
    // once the first refresh and its resume timers are done.
    w.fixture.project->refreshFromDisk();
    ASSERT_TRUE(waitForRefresh(w.fixture.project));
    // Made after the first refresh listed the folder: only the one asked for meanwhile finds it.
    const fs::path outside = w.resources / "outside.cved";
    TestFiles::copyFile(w.effect, outside);
    // Checked before the second refresh runs, to make sure that the first did not find the file.
    EXPECT_FALSE(model.findHandler(outside));
    fireResumeTimers(*w.handler); // the listing's own clean-up is over
    ASSERT_TRUE(w.handler->debounceTimer()->isActive());
    EXPECT_EQ(WidgetTesting::fireTimers(w.handler->debounceTimer(), 1000), 1);
    ASSERT_TRUE(waitForRefresh(w.fixture.project));
    EXPECT_TRUE(model.findHandler(outside));
}

// A save that replaces the file makes the system watcher lose the path. The handler has to add it
// again when it hears of the change, and a file that is really gone still has to lead to a
// refresh.
TEST(AutoRefresh, AReplacedFileIsWatchedAgainAndAVanishedOneOnlyRestartsTheTimer)
{
    Watched w;
    // The watcher is reached as a child object because the test takes the path away below the
    // handler's own interface.
    QFileSystemWatcher* watcher = w.handler->findChild<QFileSystemWatcher*>();
    ASSERT_NE(watcher, nullptr);
    watcher->removePath(textOf(w.effect)); // as when a save replaces the file
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_TRUE(w.handler->isWatched(w.effect));

    TestFiles::remove(w.effect);
    // Stopped first, so an active timer afterwards must come from the second notice.
    w.handler->debounceTimer()->stop();
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_TRUE(w.handler->debounceTimer()->isActive());
}

// While the editor writes, what the watch reports is kept; once the last suspension ends it is
// judged, the folders watched anew first: the editor's own writes start nothing, another
// program's change the refresh.
TEST(AutoRefresh, SuspensionsNestAndKeepWhatIsHeardUntilTheLastEnds)
{
    Watched w;
    for (const bool outsideChange : {false, true}) {
        SCOPED_TRACE(outsideChange ? "another program's change" : "the editor's own writes");
        w.handler->suspend();
        // Suspended twice, as by two writes that overlap. The watch may come back after the second
        // resume and not after the first.
        w.handler->suspend();
        if (outsideChange) {
            PlmTest::writeFile(w.resources / "sub" / "new.cved", "x");
        } else {
            // Adds to the current value instead of setting a fixed one, so the saved bytes differ
            // from those on disk.
            w.fixture.edit(w.effect, 30.f + w.fixture.fpsOf(w.effect));
            w.fixture.project->pushHistoryState(w.effect);
            ASSERT_TRUE(w.fixture.project->projectModel()->findHandler(w.effect)->save());
        }
        // Notices are sent while suspended, both for the folder and for the file. They may start
        // nothing yet, but they must not be forgotten.
        w.handler->onDirectoryChanged(textOf(w.resources / "sub"));
        w.handler->onFileChanged(textOf(w.effect));
        EXPECT_FALSE(w.handler->debounceTimer()->isActive());
        w.handler->resumeLater();
        // Asking to resume does not resume at once, so the new file is not on the list although
        // the request was made.
        EXPECT_FALSE(w.handler->isWatched(w.resources / "sub" / "new.cved")) << "watched anew once resumed";
        w.handler->resumeLater();
        EXPECT_FALSE(w.handler->debounceTimer()->isActive());

        // One delayed resume for each suspension. The judgement comes when the second of them is
        // through.
        EXPECT_EQ(fireResumeTimers(*w.handler), 2);
        EXPECT_FALSE(w.handler->isSuspended());
        // In the first round no such file exists, in the second it was written during the
        // suspension, so the value of the loop is also the expected answer.
        EXPECT_EQ(w.handler->isWatched(w.resources / "sub" / "new.cved"), outsideChange);
        EXPECT_EQ(w.handler->debounceTimer()->isActive(), outsideChange) << "kept, then judged";
        EXPECT_EQ(w.handler->isIdle(), !outsideChange);
        w.handler->debounceTimer()->stop();
    }
}

// Another program's change noticed just before the editor writes (an auto-save, a save) is not
// lost to the write's suspension: its refresh comes when the last suspension ends.
TEST(AutoRefresh, AChangeNoticedBeforeASuspensionIsRefreshedAfterIt)
{
    for (const std::string c : {"suspended while the refresh waits", "the refresh falls due while suspended"}) {
        SCOPED_TRACE(c);
        Watched w;
        // The text of the case doubles as the switch between the two ways in which a refresh can
        // be pending.
        if (c == "suspended while the refresh waits") {
            TestFiles::copyFile(w.effect, w.resources / "outside.cved");
            w.handler->onDirectoryChanged(textOf(w.resources));
            w.handler->suspend();
        } else {
            // A refresh asked for while a write runs (one refresh at a time) falls due meanwhile.
            w.handler->suspend();
            // The timer is stopped and its timeout called by hand, which puts the moment it falls
            // due inside the suspension.
            w.handler->triggerRefresh();
            w.handler->debounceTimer()->stop();
            w.handler->onDebounceTimeout();
        }
        // A second suspension on top in both cases, so the refresh has to wait for the last of
        // them.
        w.handler->suspend();
        EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "no refresh during the write";
        EXPECT_FALSE(w.handler->isIdle());
        w.handler->resumeLater();
        w.handler->resumeLater();
        EXPECT_EQ(fireResumeTimers(*w.handler), 2);
        EXPECT_TRUE(w.handler->debounceTimer()->isActive()) << "the refresh follows the last resume";
        w.handler->debounceTimer()->stop();
        // Another round of suspending and resuming, this time with nothing pending. A refresh that
        // was not struck off after the first round would start again here.
        w.handler->suspend();
        w.handler->resumeLater();
        EXPECT_EQ(fireResumeTimers(*w.handler), 1);
        EXPECT_FALSE(w.handler->debounceTimer()->isActive()) << "once";
    }
}

// A save writes the file and the system reports that write like any other. The suspension around
// the save is what keeps the editor from refreshing because of itself.
TEST(AutoRefresh, TheEditorsOwnSaveStartsNoRefresh)
{
    Watched w;
    w.fixture.project->holdResource(w.effect);
    w.fixture.project->pushHistoryState(w.effect);
    w.fixture.edit(w.effect, 45.f);
    ASSERT_TRUE(w.fixture.project->saveResource(w.effect));
    // The watcher's notice of the write arrives while the watcher is still suspended.
    w.handler->onFileChanged(textOf(w.effect));
    EXPECT_FALSE(w.handler->debounceTimer()->isActive());
}

// A save suspends the watch before it writes. If it threw without resuming, changes from outside
// would go unheard from then on, so three ways of saving are made to fail.
TEST(AutoRefresh, ASaveThatThrowsStillResumesTheWatch)
{
    Watched w;
    Ple::Project& project = *w.fixture.project;
    PlmTest::TestFunc& block = w.fixture.addTestBlock(w.effect);
    project.pushHistoryState(w.effect);
    // Makes the block throw while the effect is being saved.
    block.failSave = true;

    // The direct save, the save of all, and the save behind the prompt. Each leaves the effect
    // unsaved, so the next one has something to save too.
    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"save", [&] { project.saveResource(w.effect); }},
        {"save all", [&] { project.saveAllResources(); }},
        {"save prompt",
         [&] {
             ModalAnswers answers;
             answers.push(QMessageBox::Yes);
             project.askToSaveResources(w.fixture.mainWnd.get());
         }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        EXPECT_THROW(save(), std::runtime_error);
        // The exception does not cut the delay short: the watch comes back through the same timer
        // as after a good save.
        EXPECT_TRUE(w.handler->isSuspended()) << "until the resume delay";
        EXPECT_EQ(fireResumeTimers(*w.handler), 1);
        EXPECT_FALSE(w.handler->isSuspended());
    }
    // Switched off again before the scene is torn down, so nothing that saves later runs into it.
    block.failSave = false;
}

// Closes the project while a resume timer and a kept notice are outstanding. A timer that fired
// after the model is gone would work on destroyed objects, so the state is checked at the moment
// of the closed signal.
TEST(AutoRefresh, ClosingStopsEveryTimerAndClearsTheWatchBeforeTheModelGoes)
{
    Watched w;
    // Follows the handler without keeping it alive; it is read inside the signal and again after
    // the close.
    QPointer<Ple::AutoRefreshHandler> handler = w.handler;
    w.handler->suspend();
    w.handler->resumeLater();
    w.handler->onDirectoryChanged(textOf(w.resources));
    Ple::Project* project = w.fixture.project;
    bool checked = false;
    // During the signal the handler still exists but has to be at rest: nothing watched, nothing
    // due, no resume timer left.
    QObject::connect(project, &Ple::IProject::closed, [&] {
        EXPECT_EQ(handler->numWatched(), 0);
        EXPECT_TRUE(handler->isIdle());
        EXPECT_TRUE(handler->findChildren<QTimer*>("resume").isEmpty());
        checked = true;
    });
    w.fixture.close();
    // The expectations above sit in a lambda. Without this flag the test would pass even if the
    // signal never came.
    EXPECT_TRUE(checked);
    EXPECT_EQ(handler, nullptr);
}

} // namespace AutoRefreshTests

// ---- Refresh ----

namespace RefreshTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

// Runs the action once, from the event loop of the first box that shows up.
class WhileABoxAsks {
public:
    // A modal box runs an event loop of its own, and the timer with interval 0 fires in it at each
    // pass. Once a message box is the active modal window, the action runs. The object must
    // outlive the call that shows the box, and it cannot be copied, as the connection holds its
    // address.
    explicit WhileABoxAsks(std::function<void()> action)
        : action_(std::move(action))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!ran_ && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Set before the action, because the action may run events itself and the timer
                // would then start it a second time.
                ran_ = true;
                action_();
            }
        });
        timer_.start();
    }

    bool ran() const { return ran_; }

private:
    std::function<void()> action_;
    // Destroying the timer ends the polling, so nothing calls into the object after its scope.
    QTimer timer_;
    bool ran_ = false;
};

// A project whose files the test changes behind the editor's back.
struct Outside {
    // Makes one more effect, keeps its file's bytes and takes it out of the project again. Those
    // bytes belong to another effect, unlike the ones changeOnDisk writes.
    Outside()
    {
        fixture.createAndOpen();
        project = fixture.project;
        model = project->projectModel();
        resources = model->settings().resourcesDir();
        // The bytes of another effect, for files another one replaces outside.
        const fs::path donor = fixture.addEffect("donor");
        fixture.edit(donor, 12.0f);
        project->saveResource(donor);
        donorBytes = utils::readWholeFile(donor).value();
        // Holds are released before the removal, so no hold on the donor is carried into the
        // tests.
        project->releaseHeldResources();
        model->remove(donor);
    }

    // A saved effect at 30 frames per second.
    fs::path addEffect(const std::string& name, const fs::path& folder = {})
    {
        // An empty folder stands for the resources folder.
        const fs::path dir = folder.empty() ? resources : folder;
        const fs::path path = model->createSystemResource(name, dir)->path();
        // Edited and saved, so memory and disk agree at 30. A test can then tell the three sources
        // of a value apart: 30 as saved, 45 as edited in the editor, 12 as changed on disk.
        fixture.edit(path, 30.0f);
        project->saveResource(path);
        return path;
    }
    fs::path addFolder(const std::string& name) { return fixture.addFolder(name); }
    // The effect as another editor saves it: at 12 frames per second, unless given.
    void changeOnDisk(const fs::path& path, float fps = 12.0f) const
    {
        // The present file is read, changed and written back, so it remains the same effect with
        // another value. That is why the questions speak of a changed file and not of a replaced
        // one.
        const std::shared_ptr<Plm::ProjectResourceHandler> theirs = Plm::ProjectResourceHandler::readBytes(bytesOf(path));
        theirs->resource()->asSystemResource()->system().setFpsOverride(fps);
        const std::vector<uint8_t> bytes = theirs->fileBytes();
        TestFiles::replaceFile(path, bytes.data(), bytes.size());
    }
    // Another effect, at 12 frames per second, copied over the effect's file.
    void replaceByAnother(const fs::path& path) const
    {
        // The file keeps its path but holds a different effect, which the refresh has to notice
        // from the content.
        TestFiles::replaceFile(path, donorBytes.data(), donorBytes.size());
    }
    // Just marks the effect as the active one in the project window, without going through
    // activation.
    void open(const fs::path& path) const { fixture.projectWnd->active = path; }
    // The project file as another program writes it: the GPU renderer.
    void changeProjectFile() const
    {
        // The settings are cloned, so the open model keeps its own renderer type 0 and just the
        // file says 1. That difference is what the tests look for after the question.
        std::unique_ptr<Plm::ProjectSettings> settings = model->settings().clone();
        settings->setRendererType(1);
        const std::vector<uint8_t> bytes = Plm::Project::projectFileBytes(*settings);
        TestFiles::replaceFile(model->path(), bytes.data(), bytes.size());
    }
    bool known(const fs::path& path) const { return model->findHandler(path) != nullptr; }
    float fps(const fs::path& path) const { return fixture.fpsOf(path); }
    // A refresh, to its end: the listing in the background, then the questions.
    void refresh() const
    {
        // refreshProject returns while the listing is still running, so the tests that look at
        // answers use this wrapper.
        project->refreshProject();
        EXPECT_TRUE(waitForRefresh(project));
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    Plm::Project* model = nullptr;
    fs::path resources;
    std::vector<uint8_t> donorBytes;
};

// The base case for the tests below: a refresh that finds nothing new asks nothing, and it still
// updates the windows at its three stages.
TEST(Refresh, NothingChangedAsksNothing)
{
    Outside o;
    o.addEffect("fx");
    o.fixture.windows.log.clear();
    ModalAnswers answers; // a box would fail the test
    o.refresh();
    EXPECT_TRUE(answers.seen.empty());
    // After the listing, after the answers and after the project-file check.
    EXPECT_EQ(o.fixture.windows.count("updateAllWindows"), 3u);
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
    // These three have unsaved changes, so losing their files or having them changed needs an
    // answer. The open effect has none and is asked about for being open.
    for (const fs::path& path : {gone, edited, inFx}) {
        o.fixture.edit(path, 45.0f);
    }
    o.open(open);
    // Set to 12 on disk, while the editor holds 30 for the open effect and 45 for the edited one.
    o.changeOnDisk(open);
    o.changeOnDisk(edited);
    TestFiles::remove(gone);
    TestFiles::removeAll(fx);
    o.changeProjectFile();
    // Connected after the set-up, whose saves may raise the same signal.
    QSignalSpy statusChanged(o.project, &Ple::IProject::projectSaveStatusChanged);

    ModalAnswers answers;
    // In the order of the questions: keep the open effect, drop the one in fx, keep the deleted
    // one, keep the edited one, keep the project settings.
    answers.push({QMessageBox::No, QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No});
    o.refresh();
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
    // The open effect is asked whether to reload, the others whether to keep the changes. No
    // therefore means keep here and drop further down.
    EXPECT_EQ(o.fps(open), 30.0f) << "the open effect keeps what it showed";
    EXPECT_FALSE(o.known(inFx));
    EXPECT_EQ(o.model->rootFolder().findFolder(fx), nullptr) << "nothing kept in it";
    // Its file is gone, so the kept state exists in memory alone and has to count as unsaved.
    EXPECT_TRUE(o.fixture.isModified(gone));
    EXPECT_EQ(o.fps(edited), 45.0f);
    EXPECT_EQ(statusChanged.size(), 1);
    // The file says 1 by now; 0 shows that the answer No left the settings as they were.
    EXPECT_EQ(o.model->settings().rendererType(), 0);
    EXPECT_FALSE(o.project->isRefreshing());

    // What was kept is not asked about again while its file is as it was answered about; the
    // project file is.
    answers.push(QMessageBox::No);
    o.refresh();
    // Five questions from the first refresh and one from this one, so a single question came back.
    ASSERT_EQ(answers.seen.size(), 6u);
    EXPECT_EQ(answers.seen[5].text, expected[4].first);
    EXPECT_TRUE(o.known(gone));
    EXPECT_EQ(o.fps(edited), 45.0f);

    // A file changed again is a new question.
    o.changeOnDisk(edited, 30.0f);
    // The first No is for the edited effect, the second for the project file, whose change is
    // still not taken over.
    answers.push({QMessageBox::No, QMessageBox::No});
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 8u);
    EXPECT_EQ(answers.seen[6].text, expected[3].first);
    EXPECT_EQ(o.fps(edited), 30.0f) << "No reads the file again";
}

// Goes through the answers about an open effect that was changed or deleted on disk. Closing the
// box with Escape has to count as the answer that loses nothing.
TEST(Refresh, AnswersAboutTheOpenEffect)
{
    // Whether the file is deleted or changed, the button pressed, and the outcome. NoButton stands
    // for closing the box without a choice.
    struct Case {
        const char* name;
        bool deleted;
        QMessageBox::StandardButton answer;
        int expected;
    };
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
        // An unsaved change, so keeping and reloading give different values: 45 from memory or 12
        // from disk.
        o.fixture.edit(open, 45.0f);
        // Activated properly and not just marked, because the outcome includes the window being
        // closed and opened again.
        o.fixture.projectWnd->activateResource(open);
        if (c.deleted) {
            TestFiles::remove(open);
        } else {
            o.changeOnDisk(open);
        }
        // Cleared so that the first entry of the log belongs to the refresh.
        o.fixture.log.clear();
        ModalAnswers answers;
        answers.push(c.answer);
        o.refresh();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].text,
                  (c.deleted ? "Effect was deleted from disk.\n" : "Effect was changed on disk.\n") + textOf(open));
        // The effect has unsaved changes: reloading it says that it drops them.
        EXPECT_EQ(answers.seen[0].informative,
                  c.deleted ? "Do you want to continue editing?"
                            : "Do you want to reload it?\nReloading drops your unsaved changes.");

        switch (c.expected) {
        case Ple::ProcessProjectRefresh::Reload:
            EXPECT_EQ(o.fps(open), 12.0f);
            EXPECT_FALSE(o.fixture.isModified(open));
            // The window has to let go of the effect before its content is replaced, so closing is
            // the first thing logged.
            EXPECT_EQ(o.fixture.log.front(), "wnd.closeAllResources");
            EXPECT_EQ(o.fixture.projectWnd->active, boost::make_optional(open)) << "opened again";
            break;
        case Ple::ProcessProjectRefresh::KeepChanged:
            EXPECT_EQ(o.fps(open), 45.0f);
            break;
        case Ple::ProcessProjectRefresh::ContinueDeleted:
            EXPECT_TRUE(o.known(open));
            // The effect stays open without a file, so it counts as modified and the next save
            // writes the file again.
            EXPECT_TRUE(o.fixture.isModified(open));
            EXPECT_EQ(o.fixture.projectWnd->active, boost::make_optional(open));
            break;
        case Ple::ProcessProjectRefresh::CloseDeleted:
            EXPECT_FALSE(o.known(open));
            // The effect is out of the project and the window shows none, so no view is left on an
            // object that is gone.
            EXPECT_FALSE(o.fixture.projectWnd->active);
            break;
        }
    }
}

// Deleted resources without unsaved changes are otherwise dropped without a question. The open one
// is asked about even so, because the user is looking at it.
TEST(Refresh, AnOpenEffectWithoutUnsavedChangesIsAskedAboutToo)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    o.open(open);
    TestFiles::remove(open);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(o.fixture.isModified(open)) << "written again by the next save";
    ASSERT_TRUE(o.project->saveResource(open));
    // A plain save brings the file back, as the answer promised.
    EXPECT_TRUE(fs::exists(open));
}

// Another effect's file copied over the open effect and over one with unsaved changes: each question
// says that another effect took its place. Keeping the changes keeps the effect; No takes the other.
TEST(Refresh, AnEffectReplacedByAnotherOneIsToldAsReplaced)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    const fs::path edited = o.addEffect("edited");
    // Both have unsaved changes at 45, and the effect that takes their place is at 12.
    for (const fs::path& path : {open, edited}) {
        o.fixture.edit(path, 45.0f);
    }
    o.fixture.projectWnd->activateResource(open);
    o.replaceByAnother(open);
    o.replaceByAnother(edited);

    ModalAnswers answers;
    // The same button with opposite results: for the open effect No declines the other effect, for
    // the edited one No declines to keep the changes.
    answers.push({QMessageBox::No, QMessageBox::No});
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].title, "Replaced on disk");
    EXPECT_EQ(answers.seen[0].text, "Effect was replaced on disk by another effect.\n" + textOf(open));
    EXPECT_EQ(answers.seen[0].informative,
              "Do you want to open that effect in its place?\nIt drops your unsaved changes.");
    EXPECT_EQ(answers.seen[1].title, "Replaced on disk");
    EXPECT_EQ(answers.seen[1].text, "Unsaved resource was replaced on disk by another effect\n" + textOf(edited));
    EXPECT_EQ(o.fps(open), 45.0f) << "the open effect keeps its changes";
    EXPECT_TRUE(o.fixture.isModified(open));
    EXPECT_EQ(o.fixture.projectWnd->active, boost::make_optional(open));
    EXPECT_EQ(o.fps(edited), 12.0f) << "No takes the other effect";
    // The edited effect was read from disk, so nothing unsaved is left in it.
    EXPECT_FALSE(o.fixture.isModified(edited));
}

// Three deleted effects and one changed one. "Yes to all" given for the second deleted effect
// covers the third without a box, but the changed effect belongs to another list and is asked
// about again.
TEST(Refresh, ToAllAnswersHoldForTheirOwnListOnly)
{
    Outside o;
    std::vector<fs::path> deleted;
    for (const char* name : {"a", "b", "c"}) {
        deleted.push_back(o.addEffect(name));
        o.fixture.edit(deleted.back(), 45.0f);
        TestFiles::remove(deleted.back());
    }
    const fs::path changed = o.addEffect("d");
    o.fixture.edit(changed, 45.0f);
    o.changeOnDisk(changed);

    ModalAnswers answers;
    // No drops a, "Yes to all" keeps b and c, and the last No is for the changed d.
    answers.push({QMessageBox::No, QMessageBox::YesToAll, QMessageBox::No});
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 3u) << "a, then b for all that follow, then d";
    EXPECT_TRUE(answers.seen[2].text.startsWith("Unsaved resource was changed on a disk\n"));
    EXPECT_FALSE(o.known(deleted[0]));
    EXPECT_TRUE(o.known(deleted[1]));
    EXPECT_TRUE(o.known(deleted[2]));
    EXPECT_EQ(o.fps(changed), 12.0f) << "No reads the file again";
    EXPECT_FALSE(o.fixture.isModified(changed));

    // Kept for all that followed: not asked about again.
    o.refresh();
    EXPECT_EQ(answers.seen.size(), 3u);
    EXPECT_TRUE(o.known(deleted[1]));
    EXPECT_TRUE(o.known(deleted[2]));
}

// Two vanished folders with one effect each, one dropped and one kept. A folder without kept
// effects leaves the tree, the other stays as the place of the effect that has no file any more.
TEST(Refresh, AVanishedFolderIsKeptOnlyForWhatWasKeptInsideIt)
{
    Outside o;
    // The names are chosen so that one is the start of the other. Comparing paths as plain text
    // would take the effect in fx2 for one inside fx.
    const fs::path fx = o.addFolder("fx");
    const fs::path fx2 = o.addFolder("fx2");
    const fs::path removed = o.addEffect("a", fx);
    const fs::path kept = o.addEffect("b", fx2);
    o.fixture.edit(removed, 45.0f);
    o.fixture.edit(kept, 45.0f);
    TestFiles::removeAll(fx);
    TestFiles::removeAll(fx2);

    ModalAnswers answers;
    answers.push({QMessageBox::No, QMessageBox::Yes});
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(o.model->rootFolder().findFolder(fx), nullptr) << "fx is not kept for fx2";
    EXPECT_NE(o.model->rootFolder().findFolder(fx2), nullptr);
    EXPECT_TRUE(o.known(kept));
}

// The watch's timer runs out while a question is open. Starting a second refresh then would ask
// again on top of the first, so it has to be put off.
TEST(Refresh, NoSecondRefreshStartsWhileOneAsks)
{
    Outside o;
    const fs::path edited = o.addEffect("edited");
    o.fixture.edit(edited, 45.0f);
    o.changeOnDisk(edited);
    Ple::AutoRefreshHandler& watch = *o.project->autoRefreshHandler();
    // A suspended watch would put the refresh off for another reason, and the test would pass
    // without testing the right one.
    fireResumeTimers(watch); // the saves of the set-up are over
    ASSERT_FALSE(watch.isSuspended());

    bool wasRefreshing = false;
    const WhileABoxAsks meanwhile([&] {
        // Noted inside the box's event loop, since the refresh is over by the time the
        // expectations run.
        wasRefreshing = o.project->isRefreshing();
        watch.onDebounceTimeout(); // the watch's quiet period ends while the box is open
    });
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    o.refresh();
    ASSERT_TRUE(meanwhile.ran());
    EXPECT_TRUE(wasRefreshing);
    EXPECT_EQ(answers.seen.size(), 1u) << "the second refresh did not ask";
    fireResumeTimers(watch); // the listing's own clean-up is over
    // The request was put off, not dropped: the timer is running again.
    EXPECT_TRUE(watch.debounceTimer()->isActive()) << "it follows the next quiet period";
    EXPECT_FALSE(o.project->isRefreshing());
}

// A move starts its own refresh while the first still waits for an answer. If the two shared their
// answers, the later one, which asks nothing about the open effect, would wipe out the Yes given
// to the first.
TEST(Refresh, EachRefreshActsOnItsOwnAnswers)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    o.fixture.edit(open, 45.0f);
    o.fixture.projectWnd->activateResource(open);
    o.changeOnDisk(open);

    // A move refreshes without asking about the open effect while the first refresh asks.
    bool moved = false;
    // Moving nothing still goes through the whole operation, refresh and callback included.
    const WhileABoxAsks meanwhile([&] { o.project->moveRename({}, [&](const Ple::Project::PathMap&) { moved = true; }); });
    // Yes reloads in the first refresh; the move's refresh, whose questions wait for the first
    // refresh to end, finds the effect reloaded and asks nothing.
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    o.refresh();
    ASSERT_TRUE(meanwhile.ran());
    EXPECT_TRUE(moved);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(o.fps(open), 12.0f) << "reloaded as answered, although the later refresh had no such answer";
}

// The list of questions is made before the first box, but the project can change while that box is
// open. A resource that has gone since must be passed over.
TEST(Refresh, WhatLeftTheProjectWhileABoxAskedIsNotAskedAbout)
{
    Outside o;
    const fs::path open = o.addEffect("open");
    const fs::path gone = o.addEffect("gone");
    o.fixture.edit(gone, 45.0f);
    o.open(open);
    o.changeOnDisk(open);
    TestFiles::remove(gone);

    // Another window takes the deleted resource out of the project while the first box asks.
    const WhileABoxAsks meanwhile([&] {
        // The shared pointer keeps the handler alive while it is being removed, so both references
        // passed below stay valid.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = o.model->findHandler(gone);
        o.model->removeHandler(*handler->folder(), *handler);
    });
    ModalAnswers answers;
    answers.push(QMessageBox::No);
    o.refresh();
    ASSERT_TRUE(meanwhile.ran());
    ASSERT_EQ(answers.seen.size(), 1u) << "nothing asked about what is gone";
    EXPECT_FALSE(o.known(gone));
}

// Unlike effects, the project file is asked about again at each refresh while the difference
// lasts. No keeps the settings, Yes reads the file, and from then on it counts as known.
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
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Project file changed on disk.");
    // The signal is raised once by this refresh, although the settings were kept.
    EXPECT_EQ(statusChanged.size(), 1) << "raised whatever the answer";
    EXPECT_EQ(o.model->settings().rendererType(), 0);

    o.fixture.log.clear();
    answers.push(QMessageBox::Yes);
    o.refresh();
    ASSERT_EQ(answers.seen.size(), 2u);
    // Reading the project file is put off to the event loop, so the old value is still in force
    // when the refresh ends.
    EXPECT_EQ(o.model->settings().rendererType(), 0) << "read 0 ms later";
    // Runs the postponed reading.
    processEvents();
    EXPECT_EQ(o.model->settings().rendererType(), 1);
    EXPECT_FALSE(o.model->isModified());
    EXPECT_EQ(o.fixture.log.front(), "wnd.closeAllResources");
    // Reading the settings closes what was open, and the effect is not opened again, though the
    // project still lists it.
    EXPECT_FALSE(o.fixture.projectWnd->active);
    // One signal from the refresh answered No, and two more by the time the file has been read.
    EXPECT_EQ(statusChanged.size(), 3);
    EXPECT_TRUE(o.known(open));

    o.refresh();
    EXPECT_EQ(answers.seen.size(), 2u) << "the file read is the file recorded";
}

// The user asks for the project file to be read and it turns out to be damaged. A second box says
// so, and the settings in memory stay in use.
TEST(Refresh, AnUnreadableProjectFileKeepsTheSettingsAndSaysSo)
{
    Outside o;
    TestFiles::replaceFile(o.model->path(), "damaged");
    ModalAnswers answers;
    answers.push({QMessageBox::Yes, QMessageBox::Ok});
    o.refresh();
    // The second box comes from the postponed reading, so events are run until both answers are
    // used.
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
    // The same damage is met along two routes, as the question about the open effect and the one
    // about an edited effect are separate prompts.
    for (const bool isOpen : {true, false}) {
        SCOPED_TRACE(isOpen ? "the open effect" : "an edited effect");
        Outside o;
        const fs::path fx = o.addEffect("fx");
        o.fixture.edit(fx, 45.0f);
        if (isOpen) {
            o.open(fx);
        }
        const std::string damaged = "damaged";
        TestFiles::replaceFile(fx, damaged);

        ModalAnswers answers;
        // The button that asks for the file to be read is Yes in the first prompt and No in the
        // second, where the question is whether to keep the changes. Ok closes the error box.
        answers.push({isOpen ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok});
        o.refresh();
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(answers.seen[1].title, "Error reading file");
        EXPECT_TRUE(answers.seen[1].text.endsWith(textOf(fx))) << answers.seen[1].text.toStdString();
        EXPECT_EQ(o.fps(fx), 45.0f);
        EXPECT_TRUE(o.fixture.isModified(fx));
        // The damaged file is left as found, so the user can still look at it or replace it.
        EXPECT_EQ(utils::readWholeFile(fx).value(), std::vector<uint8_t>(damaged.begin(), damaged.end()));
    }
}

} // namespace RefreshTests

// ---- Received projects ----
//
// A project may come from anyone and name any path, or link out of its folder. At every place a
// project names a path (a resources sub-folder, an export folder and its sub-folders, a textures
// destination, a link confirmed once and then repointed), reached by a link or by "..", each
// operation that writes or removes (auto-save restore, temporary-file clean-up, new effect,
// delete, rename, move, clean, export and its post-export command, copy between projects) leaves
// the folder outside the project as it was, unless the user confirmed that folder as it resolves.

namespace ReceivedProjectsTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

// How a project reaches the folder beside its own.
enum class Way { Link, Up };

// Text for the trace line, so a failure tells which of the two ways into the folder it belongs to.
const char* nameOf(Way way)
{
    return way == Way::Link ? "through a link" : "through \"..\"";
}

// What changed in a folder's files: "+name" for a file written, "-name" for one removed.
using Changes = std::set<std::string>;

using PlmTest::contentsOf;

// Compares two snapshots that map names to contents. A new file or one with other content gives
// "+name", a missing one "-name"; a rewritten file gives just the plus. Names that end in a slash
// are folders and are left out, so an empty folder made outside does not count.
Changes changesBetween(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after)
{
    Changes changes;
    for (const auto& [name, content] : after) {
        if (name.ends_with('/')) {
            continue; // a folder
        }
        const auto was = before.find(name);
        if (was == before.end() || was->second != content) {
            changes.insert("+" + name);
        }
    }
    for (const auto& [name, content] : before) {
        if (!after.count(name) && !name.ends_with('/')) {
            changes.insert("-" + name);
        }
    }
    return changes;
}

// A project "proj" received from someone, with the folder "outside" beside it, which holds a file
// of the user's. The test text exporter is the project's one export target, enabled.
struct Received {
    // The exporter is registered before the project is created, so the new project has export
    // settings for it. The project file is written and closed again here; tests change it on disk
    // and open it in the editor later.
    Received()
    {
        PlmTest::registerTestTextExporter();
        dir = fixture.root / "proj";
        outside = fixture.root / "outside";
        file = dir / "proj.cvproj";
        TestFiles::makeFolders(dir);
        TestFiles::makeFolders(outside);
        Plm::Project::create(file);
        resources = dir / "particles";
        PlmTest::writeFile(outside / "user.txt", "the user's own");
        change([](Plm::Project& model) { exportSettingsOf(model).setEnabled(true); });
    }

    static Plm::CommonFileExportSettings& exportSettingsOf(const Plm::Project& model)
    {
        // Both steps are used without a check: the settings have to exist for the test exporter
        // and be of this type, which holds for projects made after it was registered.
        return *dynamic_cast<Plm::CommonFileExportSettings*>(
            model.settings().findExportSettings(PlmTest::TestTextExportHandler::Id));
    }

    // Changes the project file before it is opened.
    void change(const std::function<void(Plm::Project&)>& edit)
    {
        // Opened, edited and saved within one call, so no model of the project is left when the
        // editor opens it.
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(file, Plm::Project::Listing::Later);
        edit(*model);
        EXPECT_TRUE(model->save());
    }

    // How the project names the folder beside it (or a folder in it): a link in the project's
    // folder, or a path up and out of it.
    std::string named(Way way, const std::string& link = "out", const fs::path& below = {})
    {
        // For the way up the name is a path such as "../outside". For the link the function also
        // makes the link in the project's folder, so calling it twice with the same link name
        // would find the name taken.
        if (way == Way::Up) {
            return (fs::path("..") / "outside" / below).generic_string();
        }
        TestFiles::makeLink(outside / below, dir / link);
        return link;
    }

    // A new effect in a folder below the resources folder; its path.
    fs::path addEffect(const std::string& name, const fs::path& folder = {})
    {
        // The folder is made before the project is opened, so it is already in the tree when the
        // effect is created in it.
        TestFiles::makeFolders(resources / folder);
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->createSystemResource(name,
                                                                                                 resources / folder);
        return handler ? handler->path() : fs::path();
    }

    // The header with which the project's exporter writes the effect.
    std::string exportHeader(const fs::path& effect) const
    {
        // Built from the effect's present revision, so a file that starts with it looks like one
        // this project has exported. Rename and clean tell their own files from the user's by it.
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(effect);
        return "// " + boost::uuids::to_string(handler->exportRevision()) + " TEST 1.1\n\n";
    }

    // The folder, as it resolves, counts as confirmed by the user for the project.
    void confirm(const fs::path& folder) { fixture.allowedFolders.insert({file, fs::canonical(folder)}); }

    // Opens the project in the editor, answering its questions.
    void open(std::initializer_list<QMessageBox::StandardButton> buttons = {})
    {
        // The answers go in first, since the questions come up while the project is being opened.
        answers.push(buttons);
        ASSERT_TRUE(fixture.openExisting(file));
        // An answer left over means that an expected question was not asked, which would otherwise
        // be used up by a later box and confuse the test.
        EXPECT_EQ(answers.pending(), 0u) << "questions left unasked";
    }

    Plm::Project& model() const { return *fixture.project->projectModel(); }
    PlmTest::TestTextExportHandler& exporter() const
    {
        // The model's map returns the handlers by their common type, so the cast is needed to
        // reach what the test exporter adds.
        return *dynamic_cast<PlmTest::TestTextExportHandler*>(
            model().exportHandlers().at(PlmTest::TestTextExportHandler::Id).get());
    }
    std::string exportTo(const fs::path& effect, Plm::ExportSupervisor* supervisor = nullptr) const
    {
        // The exported content is a single "x", so an exported file is the header followed by that
        // one character.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model().findHandler(effect);
        EXPECT_TRUE(handler);
        return handler ? exporter().exportSystem(*handler, {'x'}, supervisor) : std::string();
    }

    // Declared first, so it is in place before anything registers an exporter and is destroyed
    // after the project that uses one.
    const Plm::ExporterRegistryScope registry;
    ProjectFixture fixture;
    ModalAnswers answers;
    fs::path dir;
    fs::path outside;
    fs::path file;
    fs::path resources;
};

// Answers export questions as the user would, remembering each folder it said yes to (as the
// export dialog keeps confirmations): a yes the first time, then only for folders said yes to.
class RememberingSupervisor : public Plm::ExportSupervisor {
public:
    bool approvesFolder(const fs::path& folder) override
    {
        if (std::find(approved.begin(), approved.end(), folder) != approved.end()) {
            return true;
        }
        if (!yesToNext) {
            return false;
        }
        // Used up by the first yes. A folder not met before is refused from here on, until a test
        // sets the flag again.
        yesToNext = false;
        approved.push_back(folder);
        return true;
    }
    // Refusing to replace keeps the user's existing files out of the exports under test.
    bool approvesReplacing(const fs::path&) override { return false; }
    // Runs the work straight away on the calling thread with a default LongWork, so an export is
    // complete when the call returns.
    void runLongWork(const std::function<void(const Plm::LongWork&)>& work) override { work(Plm::LongWork{}); }

    bool yesToNext = true;
    std::vector<fs::path> approved;
};

// One operation that could reach outside the project. The table is run for each way and with and
// without confirmation; the expected changes are the premise, plus whenConfirmed if the user
// agreed.
struct Row {
    const char* what;
    std::vector<Way> ways;
    // Sets the project up beside the folder, before anything is looked at.
    std::function<void(Received&, Way)> setUp;
    // The operation; confirmed: the user confirmed the folder outside.
    std::function<void(Received&, Way, bool confirmed)> act;
    // What the operation changes outside when the user confirmed it; without, nothing.
    Changes whenConfirmed;
    // What the row's premise changes outside in either case.
    Changes premise = {};
    // Whether the user confirmed the folder before (else when asked).
    bool confirmedBefore = true;
};

// Copies an effect of another project that draws the texture into the received project, whose
// textures folder is the folder beside it; asked about that folder unless it was confirmed.
void copyFromAnotherProject(Received& r, const char* texture, bool confirmed)
{
    // The source project sits below the same root, beside proj and outside, so it adds nothing to
    // the folder being compared.
    SourceProject source(r.fixture.root);
    const fs::path effect = source.addEffect("a", {texture});
    // A folder that was confirmed earlier is not asked about, so an answer queued in that case
    // would be left over.
    if (!confirmed) {
        r.answers.push(QMessageBox::No);
    }
    r.fixture.project->copyResources(r.resources, source.file, {effect});
    EXPECT_EQ(r.answers.pending(), 0u);
}

// A copy of an effect of another project, which draws the texture (and the default one, which
// that project lacks), into the received project, whose textures folder is the folder beside it.
Row copyBetweenProjects(const char* what, const char* texture, Changes whenConfirmed)
{
    // The two plain copy rows differ just in the texture's name and in what may arrive, so they
    // share this row. The texture pointer is captured by value and has to point to a literal, as
    // the table lives on after the call.
    return {what,
            {Way::Link, Way::Up},
            [](Received& r, Way way) {
                const std::string texturesPath = r.named(way);
                r.change([&](Plm::Project& model) { model.settings().setTexturesPath(texturesPath); });
            },
            [texture](Received& r, Way, bool confirmed) {
                r.open();
                copyFromAnotherProject(r, texture, confirmed);
            },
            std::move(whenConfirmed)};
}

const std::vector<Row>& rows()
{
    // Captured by value in the rows below: the table is built once and kept, while this local is
    // gone after the first call.
    const QMessageBox::StandardButton No = QMessageBox::No;
    static const std::vector<Row> table = {
        {"auto-save restore in a resources sub-folder",
         {Way::Link},
         [](Received& r, Way way) {
             // Two links in a row: resources/sub leads to "../link", and link in the project's
             // folder leads outside. Neither shows by itself that the target is outside, so the
             // path has to be resolved fully.
             TestFiles::makeLink(fs::path("..") / r.named(way, "link"), r.resources / "sub");
             PlmTest::writeFile(r.outside / "ghost.autosave", "the state of an effect");
         },
         // The new effect claims the copy for this editor beside it, and the recovery is told.
         [No](Received& r, Way, bool confirmed) { confirmed ? r.open({QMessageBox::Yes}) : r.open({No}); },
         {"+ghost.cved", "+ghost.autosave.lock"}},
        {"temporary-file clean-up in a resources sub-folder",
         {Way::Link},
         [](Received& r, Way way) {
             TestFiles::makeLink(fs::path("..") / r.named(way, "link"), r.resources / "sub");
             // The name has the form of a temporary file left by a save: a dot, the file's name
             // and a random ending.
             const fs::path temporary = r.outside / ".notes.cved.AbC123";
             PlmTest::writeFile(temporary, "half a save");
             // Set back by an hour, so that it counts as left behind and not as a save in
             // progress.
             TestFiles::setWriteTime(temporary, std::time(nullptr) - 3600);
         },
         [No](Received& r, Way, bool confirmed) { confirmed ? r.open() : r.open({No}); },
         {"-.notes.cved.AbC123"}},
        {"a new effect in a resources sub-folder",
         {Way::Link},
         [](Received& r, Way way) { TestFiles::makeLink(fs::path("..") / r.named(way, "link"), r.resources / "sub"); },
         [No](Received& r, Way, bool confirmed) {
             confirmed ? r.open() : r.open({No});
             // Without the confirmation the folder was refused at opening, so the request has to
             // end without a file.
             r.fixture.project->createSystem("new", r.resources / "sub");
         },
         {"+new.cved"}},
        {"delete of an effect in a resources sub-folder",
         {Way::Link},
         [](Received& r, Way way) {
             // The effect's file is carried outside and comes back through the link, so the
             // project lists an effect that really lies outside.
             TestFiles::rename(r.addEffect("fx"), r.outside / "fx.cved");
             TestFiles::makeLink(fs::path("..") / r.named(way, "link"), r.resources / "sub");
         },
         [No](Received& r, Way, bool confirmed) {
             confirmed ? r.open() : r.open({No});
             // The question about deleting comes in either case and is answered Yes. What protects
             // the file is the missing confirmation of the folder.
             r.answers.push(QMessageBox::Yes);
             r.fixture.project->del(r.resources / "sub" / "fx.cved");
         },
         {"-fx.cved"}},
        {"rename of an effect whose export name is the user's file",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             r.addEffect("fx");
             const std::string exportPath = r.named(way);
             r.change([&](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath(exportPath); });
             // The name is the one an export of fx would have, but the content lacks the
             // exporter's header. The expected changes are empty even with the folder confirmed,
             // because the file is the user's own.
             PlmTest::writeFile(r.outside / "fx.txt", "the user's own script");
         },
         [](Received& r, Way, bool) {
             r.open();
             r.fixture.project->moveRename({{r.resources / "fx.cved", r.resources / "fy.cved"}});
         },
         {}},
        {"rename of an effect exported there",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             const fs::path fx = r.addEffect("fx");
             const std::string exportPath = r.named(way);
             r.change([&](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath(exportPath); });
             // Here the header matches the effect, so the file counts as its export and is
             // obsolete once the effect has a new name. It is removed if the folder is confirmed.
             PlmTest::writeFile(r.outside / "fx.txt", r.exportHeader(fx) + "x");
         },
         [](Received& r, Way, bool) {
             r.open();
             r.fixture.project->moveRename({{r.resources / "fx.cved", r.resources / "fy.cved"}});
         },
         {"-fx.txt"}},
        {"move of a folder whose effect was exported there",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             const fs::path fx = r.addEffect("fx", "group");
             const std::string exportPath = r.named(way);
             r.change([&](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath(exportPath); });
             // The export folder mirrors the folders of the resources, so moving group makes
             // group/fx.txt obsolete.
             PlmTest::writeFile(r.outside / "group" / "fx.txt", r.exportHeader(fx) + "x");
         },
         [](Received& r, Way, bool) {
             r.open();
             r.fixture.project->moveRename({{r.resources / "group", r.resources / "moved"}});
         },
         {"-group/fx.txt"}},
        {"clean of obsolete export files",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             const std::string exportPath = r.named(way);
             r.change([&](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath(exportPath); });
             // A well-formed header with a revision that no effect of this project has. The
             // clean-up would take the files for obsolete exports, though they belong to another
             // project.
             const std::string header = "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 TEST 1.1\n\n";
             PlmTest::writeFile(r.outside / "other.txt", header + "another project's");
             PlmTest::writeFile(r.outside / "game" / "level.txt", header + "another project's");
         },
         [](Received& r, Way, bool confirmed) {
             r.open();
             // Asked with the files it would lose, confirmed or not; then the count.
             r.answers.push({confirmed ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok});
             r.fixture.project->cleanExportFiles();
             // Two boxes: the question that lists the files, and the result.
             ASSERT_EQ(r.answers.seen.size(), 2u);
             EXPECT_TRUE(r.answers.seen[0].informative.contains("game/level.txt"))
                 << r.answers.seen[0].informative.toStdString();
             // Kept: not told as clean.
             EXPECT_EQ(r.answers.seen[1].text.startsWith("Export directory is clean"), confirmed)
                 << r.answers.seen[1].text.toStdString();
         },
         {"-other.txt", "-game/level.txt"}},
        {"export into a sub-folder of the export folder",
         {Way::Link},
         [](Received& r, Way way) {
             r.addEffect("fx2", "sub");
             r.change([](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath("export"); });
             TestFiles::makeFolders(r.dir / "export");
             // The export folder itself lies in the project and needs no confirmation. Its
             // sub-folder leads out, so the check has to be made for each target and not once for
             // the export folder.
             TestFiles::makeLink(fs::path("..") / r.named(way, "link"), r.dir / "export" / "sub");
         },
         [](Received& r, Way, bool) {
             r.open();
             r.exportTo(r.resources / "sub" / "fx2.cved");
         },
         {"+fx2.txt"}},
        {"export through a confirmed link repointed since",
         {Way::Link},
         [](Received& r, Way) {
             r.addEffect("fx");
             TestFiles::makeFolders(r.outside / "first");
             TestFiles::makeFolders(r.outside / "second");
             // The link first leads to one folder and later to another. A confirmation that was
             // stored for the link's name would wrongly cover the second.
             TestFiles::makeLink(r.outside / "first", r.dir / "export_link");
             r.change([](Plm::Project& model) { Received::exportSettingsOf(model).setExportPath("export_link"); });
         },
         [](Received& r, Way, bool confirmed) {
             r.open();
             RememberingSupervisor supervisor;
            // The supervisor says yes to the first folder it is asked about, so this export is
            // written in both runs and belongs to the row's premise.
            r.exportTo(r.resources / "fx.cved", &supervisor);
            supervisor.releaseApproved();
            // Removes the link alone; the folder behind it and the export in it stay.
            TestFiles::remove(r.dir / "export_link");
            TestFiles::makeLink(r.outside / "second", r.dir / "export_link");
             // Decides whether the second folder gets a yes of its own. Without one, the earlier
             // yes must not carry over.
             supervisor.yesToNext = confirmed;
             r.exportTo(r.resources / "fx.cved", &supervisor);
             supervisor.releaseApproved();
             ASSERT_FALSE(supervisor.approved.empty());
             EXPECT_EQ(supervisor.approved.front(), fs::canonical(r.outside / "first")) << "named as it resolves";
         },
         {"+second/fx.txt"},
         // The first export, confirmed when asked.
         {"+first/fx.txt"},
         false},
        {"post-export command after a refused export",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             r.addEffect("fx");
             const std::string exportPath = r.named(way);
             // The command leaves a file outside when it runs, which makes it visible in the
             // comparison like any other write.
             const std::string command = "touch " + (r.outside / "ran").string();
             r.change([&](Plm::Project& model) {
                 Plm::CommonFileExportSettings& settings = Received::exportSettingsOf(model);
                 settings.setExportPath(exportPath);
                 settings.setPostExportCmdEnabled(true);
                 settings.setPostExportCmd(command);
             });
         },
         [](Received& r, Way, bool) {
             r.open();
             // The command itself is approved in both runs, so if it does not run, the refused
             // export is the reason.
             r.model().setCommandApproval([](const std::string&) { return true; });
             r.exportTo(r.resources / "fx.cved");
         },
         {"+fx.txt", "+ran"}},
        {"texture copy of an export into its textures destination",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             r.addEffect("fx");
             const std::string texturesPath = r.named(way);
             r.change([&](Plm::Project& model) {
                 Plm::CommonFileExportSettings& settings = Received::exportSettingsOf(model);
                 // The exported text stays inside the project. Just the textures go to the folder
                 // outside, which makes their destination the one thing tested.
                 settings.setExportPath("export");
                 settings.setTexturesEnabled(true);
                 settings.setTexturesDir(texturesPath);
             });
             // Gives the default texture that the effect uses, so there is a file for the export
             // to copy.
             PlmTest::writeFile(r.dir / "textures" / "default.png", "pixels");
         },
         [](Received& r, Way, bool) {
             r.open();
             r.exportTo(r.resources / "fx.cved");
         },
         {"+default.png"}},
        copyBetweenProjects("copy of effects between projects into the receiving textures folder", "a.png", {"+a.png"}),
        // Applying settings that leave the textures folder as it was (the renderer's switch, the
        // settings dialog's OK) confirms nothing: the copy still asks.
        {"copy of effects between projects after the renderer was switched",
         {Way::Link, Way::Up},
         [](Received& r, Way way) {
             const std::string texturesPath = r.named(way);
             r.change([&](Plm::Project& model) { model.settings().setTexturesPath(texturesPath); });
         },
         [](Received& r, Way, bool confirmed) {
             r.open();
             std::unique_ptr<Plm::ProjectSettings> switched = r.model().settings().clone();
             // Switches between the two renderer types 0 and 1, so the settings differ from those
             // in force whatever the start value was.
             switched->setRendererType(1 - switched->rendererType());
             r.fixture.project->applyProjectSettings(*switched);
             // Applied settings take effect later, from the event loop, and are followed by a
             // refresh. Both have to be over before the copy, or its question would mix with
             // theirs.
             ASSERT_TRUE(processEventsUntil(
                 [&] { return r.model().settings().rendererType() == switched->rendererType(); }));
             ASSERT_TRUE(waitForRefresh(r.fixture.project));
             EXPECT_TRUE(r.answers.seen.empty()) << "nothing asked about a folder that did not change";
             copyFromAnotherProject(r, "t.png", confirmed);
         },
         {"+t.png"}},
        // A textures folder outside that the settings name anew is asked about, named as it
        // resolves; only a yes confirms it.
        {"settings naming a textures folder outside anew, then a copy between projects",
         {Way::Link, Way::Up},
         [](Received&, Way) {},
         [](Received& r, Way way, bool confirmed) {
             r.open();
             std::unique_ptr<Plm::ProjectSettings> settings = r.model().settings().clone();
             // The name is made here and not in the set-up, because the project is opened without
             // it; the settings are what brings the outside folder in.
             settings->setTexturesPath(r.named(way));
             r.answers.push(confirmed ? QMessageBox::Yes : QMessageBox::No);
             r.fixture.project->applyProjectSettings(*settings);
             ASSERT_TRUE(processEventsUntil([&] { return r.answers.pending() == 0; }));
             ASSERT_TRUE(waitForRefresh(r.fixture.project));
             ASSERT_EQ(r.answers.seen.size(), 1u);
             EXPECT_EQ(r.answers.seen[0].title, "Folder outside the project");
             // The question shows the folder as it resolves, so the user agrees to the real place
             // and not to a harmless link name.
             EXPECT_TRUE(r.answers.seen[0].text.contains(textOf(fs::canonical(r.outside))))
                 << r.answers.seen[0].text.toStdString();
             // Return without reading keeps the outside folder unconfirmed.
             EXPECT_EQ(r.answers.seen[0].defaultButton, QMessageBox::No);
             copyFromAnotherProject(r, "t.png", confirmed);
         },
         {"+t.png"},
         {},
         false},
        copyBetweenProjects("copy of effects between projects: a texture named with a leading dot", ".profile_like",
                            {}),
    };
    return table;
}

TEST(ReceivedProjects, NothingOutsideTheProjectIsWrittenOrRemovedUnlessConfirmed)
{
    for (const Row& row : rows()) {
        for (const Way way : row.ways) {
            for (const bool confirmed : {false, true}) {
                SCOPED_TRACE(std::string(row.what) + ", " + nameOf(way) + (confirmed ? ", confirmed" : ""));
                // Each combination gets a project and an outside folder of its own, so a
                // confirmation or a file from one run cannot help the next.
                Received r;
                row.setUp(r, way);
                // A row that is asked about the folder during its operation gets its confirmation
                // there, through the answers it queues.
                if (confirmed && row.confirmedBefore) {
                    r.confirm(r.outside);
                }
                // Taken after the set-up, so the files it placed outside are not counted as
                // changes.
                const std::map<std::string, std::string> before = contentsOf(r.outside);
                row.act(r, way, confirmed);
                // The comparison is exact in both directions: without a yes nothing beyond the
                // premise may change, and with it the operation really has to work. A row with no
                // expected change, like the texture named .profile_like, demands that nothing
                // happens even after a yes.
                Changes expected = row.premise;
                if (confirmed) {
                    expected.insert(row.whenConfirmed.begin(), row.whenConfirmed.end());
                }
                EXPECT_EQ(changesBetween(before, contentsOf(r.outside)), expected);
            }
        }
    }
}

} // namespace ReceivedProjectsTests

// ---- Refused file operations ----
//
// A rename, move or delete that the file system or the path gate refuses leaves the files as they
// were and says so once, after the operation, naming each path with the reason; what could be
// done is done.

namespace RefusedFileOperationsTests {

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

using PlmTest::contentsOf;

// Who refuses: a read-only file system, or the path gate in a folder that leads out of the project.
enum class Way { ReadOnly, Gate };

// A project with an effect and a folder (with an effect) where operations fail, a folder beside
// that one, and (refused by the gate only) an effect and a folder in the project's own folder
// where they succeed.
struct Scene {
    // False when the file system cannot be mounted here.
    bool setUp(Way way)
    {
        // A real small file system is mounted and later made read-only. Permissions alone would
        // not stop a test that runs as root.
        if (way == Way::ReadOnly) {
            small = std::make_unique<SmallFileSystem>(2 * 1024 * 1024);
            if (!small->available()) {
                return false;
            }
            fixture = std::make_unique<ProjectFixture>(small->path());
            answers = std::make_unique<ModalAnswers>();
            EXPECT_TRUE(fixture->createAndOpen());
            effect = fixture->addEffect("fire");
            folder = fixture->addFolder("group");
            model().createSystemResource("smoke", folder);
            elsewhere = fixture->addFolder("other");
            // Has to come before the remount, since unsaved resources could not be written
            // afterwards and would bring up questions.
            fixture->project->saveAllResources();
            watched = model().settings().resourcesDir();
            EXPECT_TRUE(small->remountReadOnly());
            // The text the system gives for a write to a read-only file system, which the box has
            // to pass on.
            reason = QString::fromLocal8Bit(std::strerror(EROFS));
            return true;
        }
        fixture = std::make_unique<ProjectFixture>();
        answers = std::make_unique<ModalAnswers>();
        // Needed during the set-up alone. The paths taken from it are copied into the scene, and
        // the folders on disk stay.
        const FolderOutside linked(*fixture);
        TestFiles::makeFolders(linked.outside / "group");
        // Gives the outside folder group an effect of its own, so moving the folder would carry a
        // resource along.
        TestFiles::copyFile(linked.outside / "away.cved", linked.outside / "group" / "deep.cved");
        TestFiles::makeFolders(linked.outside / "other");
        answers->push(QMessageBox::Yes); // the folder outside is confirmed, then withdrawn
        EXPECT_TRUE(fixture->openExisting(linked.projectFile));
        freeFolder = fixture->addFolder("here");
        // Withdrawn after the project was listed and after here was made, so the tree shows the
        // outside folders while writes to them are refused.
        model().gate().setConfirmedFolders({});
        effect = linked.resources / "sub" / "away.cved";
        folder = linked.resources / "sub" / "group";
        elsewhere = linked.resources / "sub" / "other";
        free = linked.resources / "fx.cved";
        // The comparison covers the outside folder, because the free effect and folder inside the
        // project are supposed to change.
        watched = linked.outside;
        reason = QString::fromStdString(Plm::PathGate::refusedText(fs::canonical(linked.outside)));
        // Forgets the question from the opening, so the boxes left are those of the operation.
        answers->seen.clear();
        return true;
    }

    Plm::Project& model() const { return *fixture->project->projectModel(); }
    bool known(const fs::path& path) const { return model().findHandler(path) != nullptr; }

    // Declared first and so destroyed last: the project has to let go of its files before the file
    // system below it goes.
    std::unique_ptr<SmallFileSystem> small;
    std::unique_ptr<ProjectFixture> fixture;
    std::unique_ptr<ModalAnswers> answers;
    fs::path effect;
    fs::path folder;
    fs::path elsewhere;
    fs::path free;
    fs::path freeFolder;
    fs::path watched;
    // The reason expected after the path in the box, set for the way in which the scene refuses.
    QString reason;
};

// One refused operation. The title of the box tells rename, move and delete apart, and freeDone
// checks the part of the same call that was allowed.
struct Row {
    const char* name;
    const char* title;
    // Acts on the scene, answering its boxes; the path whose failure is told.
    std::function<fs::path(Scene&)> act;
    // What became of the free effect or folder, where the scene has one.
    std::function<void(const Scene&)> freeDone;
};

TEST(RefusedFileOperations, LeaveTheFilesAndNameEachPathWithItsReason)
{
    const std::vector<Row> rows = {
        {"rename of an effect", "Rename",
         [](Scene& s) {
             Ple::Project::MovePairs pairs{{s.effect, s.effect.parent_path() / "flame.cved"}};
             // Where the scene has a free effect, it goes into the same call after the refused
             // pair, so a stop at the first failure would be noticed.
             if (!s.free.empty()) {
                 pairs.emplace_back(s.free, s.free.parent_path() / "renamed.cved");
             }
             s.answers->push(QMessageBox::Ok);
             s.fixture->project->moveRename(pairs);
             return s.effect;
         },
         [](const Scene& s) {
             // Checked for the gate alone. On the read-only file system nothing can succeed, so
             // the scene has no free effect.
             EXPECT_FALSE(fs::exists(s.free));
             EXPECT_TRUE(s.known(s.free.parent_path() / "renamed.cved"));
         }},
        {"move of a folder", "Move",
         [](Scene& s) {
             // The target folder is refused just like the source, while the free effect goes into
             // a folder of the project.
             Ple::Project::MovePairs pairs{{s.folder, s.elsewhere / s.folder.filename()}};
             if (!s.free.empty()) {
                 pairs.emplace_back(s.free, s.freeFolder / s.free.filename());
             }
             s.answers->push(QMessageBox::Ok);
             s.fixture->project->moveRename(pairs);
             return s.folder;
         },
         [](const Scene& s) { EXPECT_TRUE(s.known(s.freeFolder / s.free.filename())); }},
        {"delete of an effect", "Delete",
         [](Scene& s) {
             std::vector<fs::path> paths{s.effect};
             if (!s.free.empty()) {
                 paths.push_back(s.free);
             }
             // A delete asks first, so its answers are the agreement and then the Ok for the box
             // that reports the failure.
             s.answers->push({QMessageBox::Yes, QMessageBox::Ok});
             s.fixture->project->del(paths);
             return s.effect;
         },
         [](const Scene& s) {
             EXPECT_FALSE(fs::exists(s.free));
             EXPECT_FALSE(s.known(s.free));
         }},
    };
    for (const Way way : {Way::ReadOnly, Way::Gate}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (way == Way::Gate ? ", refused by the gate" : ", read-only"));
            Scene s;
            // A mount can be impossible where the test runs. These rows are then left out with a
            // line in the output instead of failing.
            if (!s.setUp(way)) {
                std::cout << "cannot mount a tmpfs here: the read-only cases are left out\n";
                continue;
            }
            // Names and contents are both compared, so a file rewritten in place would show up as
            // well as one that moved.
            const auto before = contentsOf(s.watched);
            const fs::path failed = row.act(s);
            ASSERT_TRUE(waitForRefresh(s.fixture->project));
            ASSERT_FALSE(s.answers->seen.empty());
            EXPECT_EQ(s.answers->pending(), 0u);
            // The last box is the report; for a delete the question comes before it.
            const ModalAnswers::Seen& told = s.answers->seen.back();
            EXPECT_EQ(told.title, row.title);
            EXPECT_EQ(told.icon, QMessageBox::Warning);
            EXPECT_EQ(told.text, "Can't complete operation");
            EXPECT_EQ(told.informative, textOf(failed) + ": " + s.reason) << "the path and the reason";
            EXPECT_EQ(contentsOf(s.watched), before) << "the files as they were";
            EXPECT_TRUE(fs::exists(failed));
            if (way == Way::ReadOnly) {
                // (The refresh after a move drops a folder outside that is no longer confirmed.)
                EXPECT_TRUE(s.known(s.effect));
                // Files that stayed on disk have to stay in the tree too, or the project would
                // show them as gone after a failed operation.
                EXPECT_NE(s.model().rootFolder().findFolder(s.folder), nullptr);
            }
            if (!s.free.empty()) {
                row.freeDone(s);
            }
        }
    }
}

// A received project whose resources folder is the folder above it, confirmed by the user: the
// project's own folder is then a folder of the tree, and a delete, rename or move of it is
// refused by the gate, which says why; the project stays whole.
TEST(RefusedFileOperations, TheProjectsOwnFolderInTheTreeIsNeverDeletedRenamedOrMoved)
{
    // The operation, the title its report carries, and the call. The folder is passed in as the
    // tree names it.
    struct Case {
        const char* what;
        const char* title;
        std::function<void(Ple::Project&, const fs::path& above, ModalAnswers&)> act;
    };
    const std::vector<Case> cases = {
        {"delete", "Delete",
         [](Ple::Project& project, const fs::path& above, ModalAnswers& answers) {
             // The user agrees to the delete, and the gate still refuses it. The second answer
             // closes its report.
             answers.push({QMessageBox::Yes, QMessageBox::Ok});
             project.del(above / "proj");
         }},
        {"rename", "Rename",
         [](Ple::Project& project, const fs::path& above, ModalAnswers& answers) {
             answers.push(QMessageBox::Ok);
             // The new name is a brother of the project's folder inside the confirmed area, so the
             // refusal is about what is moved and not about where to.
             project.moveRename({{above / "proj", above / "renamed"}});
         }},
        {"move", "Move",
         [](Ple::Project& project, const fs::path& above, ModalAnswers& answers) {
             answers.push(QMessageBox::Ok);
             project.moveRename({{above / "proj", above / "other" / "proj"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture fixture;
        const fs::path above = fixture.root;
        const fs::path file = above / "proj" / "proj.cvproj";
        TestFiles::makeFolders(file.parent_path());
        TestFiles::makeFolders(above / "other");
        {
            const std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
            std::unique_ptr<Plm::ProjectSettings> settings = model->settings().clone();
            // Saved as "..", relative to the project's folder, so the resources folder is the one
            // that holds the project.
            settings->setResourcesPath("..");
            model->applySettings(*settings);
            ASSERT_TRUE(model->save());
        }
        // Confirmed in advance, so the opening asks nothing, and a later refusal cannot be due to
        // a missing confirmation.
        fixture.allowedFolders.insert({file, fs::canonical(above)});
        ASSERT_TRUE(fixture.openExisting(file));
        Ple::Project& project = *fixture.project;
        ASSERT_TRUE(waitForRefresh(&project));
        // The tree names the folder as the settings do.
        const fs::path top = project.projectModel()->rootFolder().path();
        ASSERT_NE(project.projectModel()->rootFolder().findFolder(top / "proj"), nullptr);

        ModalAnswers answers;
        c.act(project, top, answers);
        ASSERT_TRUE(waitForRefresh(&project));
        EXPECT_EQ(answers.pending(), 0u);
        ASSERT_FALSE(answers.seen.empty());
        // The report is the last box, whether or not a question came before it.
        const ModalAnswers::Seen& told = answers.seen.back();
        EXPECT_EQ(told.title, c.title);
        EXPECT_EQ(told.informative,
                  textOf(top / "proj") + ": \"" + textOf(fs::canonical(above / "proj")) + "\" is the project's folder or holds it")
            << told.informative.toStdString();
        EXPECT_TRUE(fs::exists(file)) << "the project stays whole";
        // Neither target may exist, so the folder was not copied or partly moved before the
        // refusal.
        EXPECT_FALSE(fs::exists(above / "renamed"));
        EXPECT_FALSE(fs::exists(above / "other" / "proj"));
    }
}

} // namespace RefusedFileOperationsTests

} // namespace
