/*
 * Checks edits inside one effect: creating, deleting, moving, renaming and reflecting its emitters
 * and blocks. The Edited struct prepares an effect with two emitters, a block and a loaded
 * reflection, and the edit table runs each operation on a fresh copy of that state. Every row has
 * to show the same side effects, namely one window update, one undo step and no hold left over,
 * before its own result is examined. The remaining tests cover calls that should change nothing,
 * such as unknown ids or no free hold bit, and a resource that consists of an emitter without an
 * effect. Results arrive through callbacks that run during the call, so they can be read directly
 * after it.
 */
#include "common/documents/testing/documents_fixture.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/gtx/io.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;
using Uuid = boost::uuids::uuid;

namespace {

// Makes a new block per call, because the receiver takes over ownership. It is returned as the
// base type that the project's functions accept.
std::unique_ptr<Plm::Block> moveBlock()
{
    return std::make_unique<Plm::BlockFuncMove>(Plm::EnumConnectorType::Float);
}

// An effect with two emitters, a function block at (10, 10) in the second, and a whole-effect
// reflection of it that stays loaded; the resource window shows the effect.
struct Edited {
    // The steps build on each other: the emitter ids are needed to place the block, and the
    // reflection is made once the effect has both. Switching the window to the effect comes last,
    // followed by clearing the log, so the setup's own edits are not counted.
    Edited()
    {
        fixture.createAndOpen();
        project = fixture.project;
        path = fixture.addEffect("fx");
        project->createEmitterSystemResource(path, "Second");
        const std::vector<Uuid> ids = fixture.emitterIds(path);
        // The emitter that the new effect came with is first, and the added "Second" follows it.
        // With fewer emitters than that, at() throws here instead of giving a wrong id.
        first = ids.at(0);
        second = ids.at(1);
        project->createBlockInEmitter(path, second, moveBlock(), glm::vec2(10.0f, 10.0f),
                                      [this](const Uuid& id) { block = id; });
        const fs::path mirrors = fixture.addFolder("mirrors");
        project->reflectSystemToFolder(path, mirrors);
        // The reflection keeps the file name of its source and differs only in the folder.
        mirror = mirrors / "fx.cved";
        project->holdPreviewResource(mirror);
        fixture.windows.current = path;
        fixture.windows.log.clear();
    }

    // Looks the emitter up again on every call, so it also works after an edit. The id has to
    // belong to an emitter of the effect, since the result is dereferenced directly; use
    // emitterIds to check for a removed one.
    Plm::Emitter& emitter(const Uuid& id) const { return *fixture.effect(path).findEmitter(id); }
    size_t updates() const { return fixture.windows.count("updateAllWindows"); }
    // Undo steps pushed while the resource window shows the effect.
    size_t steps() const { return fixture.windows.count("updateActions"); }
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
        EXPECT_EQ(model.findEntry(path)->holdMask, 0u);
        // The result is a bit value, not an index. The project's own holds are 1 and 2, so the
        // next free one is 4; had an edit kept its bit, this would be 8.
        const boost::optional<uint32_t> bit = model.allocChangeBit();
        EXPECT_EQ(bit, boost::make_optional(4u));
        // Gives the probe bit back, so the check itself leaves no hold behind. The value_or covers
        // the case that no bit was free, where the expectation above has already failed.
        model.clearChangeFlags(bit.value_or(0));
    }

    ProjectFixture fixture;
    Ple::Project* project = nullptr;
    fs::path path;
    fs::path mirror;
    Uuid first{};
    Uuid second{};
    // Filled by the callback of createBlockInEmitter in the constructor.
    Uuid block{};
    // Ids that the edit's callback delivered. They are kept here because edit and check are
    // separate functions that share nothing but this object.
    std::vector<Uuid> reported;
};

// One row of the edit table: edit makes a single call on the project, check looks at its
// particular result. What all edits have in common is tested in the loop.
struct EditCase {
    const char* name;
    std::function<void(Edited&)> edit;
    std::function<void(Edited&)> check;
};

} // namespace

TEST(ResourceItems, EachEditSyncsReflectionsUpdatesOncePushesOneStepAndGivesItsHoldBack)
{
    const std::vector<EditCase> cases = {
        {"create emitter",
         [](Edited& e) {
             e.project->createEmitterSystemResource(e.path, "Sparks", [&e](const Uuid& id) { e.reported.push_back(id); });
         },
         [](Edited& e) {
             const std::vector<Uuid> ids = e.fixture.emitterIds(e.path);
             // Two emitters from the setup plus the new one, which is added at the end; hence the
             // comparisons with back().
             ASSERT_EQ(ids.size(), 3u);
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
             // The position was given as (5, 7) and has to arrive unchanged on the function block.
             EXPECT_EQ(added->asFunc()->position(), glm::vec2(5.0f, 7.0f));
         }},
        {"delete emitter", [](Edited& e) { e.project->del(e.path, {e.second}); },
         [](Edited& e) {
             // Only the first emitter is left. The second one, and with it the block from the
             // setup, is gone, so this row must not look up e.second any more.
             EXPECT_EQ(e.fixture.emitterIds(e.path), std::vector<Uuid>{e.first});
             EXPECT_EQ(e.emitterNames(e.mirror), e.emitterNames(e.path)) << "the reflection follows";
         }},
        {"delete block", [](Edited& e) { e.project->del(e.path, {e.block}); },
         [](Edited& e) { EXPECT_EQ(e.emitter(e.second).findBlock(e.block), nullptr); }},
        {"move emitter", [](Edited& e) { e.project->moveEmitter(e.path, e.second, e.first); },
         [](Edited& e) {
             // The last argument is the emitter to insert before: moving second before first turns
             // [first, second] into [second, first].
             EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.second, e.first}));
             EXPECT_EQ(e.emitterNames(e.mirror), e.emitterNames(e.path)) << "the reflection follows";
         }},
        {"rename emitter", [](Edited& e) { e.project->renameEmitter(e.path, e.second, "Renamed"); },
         [](Edited& e) { EXPECT_EQ(e.emitter(e.second).name(), "Renamed"); }},
        {"reflect emitter",
         [](Edited& e) {
             // The source is passed a second time as the emitter to insert before, so the order
             // becomes first, reflection, second.
             e.project->reflectSystemResource(e.path, e.second, e.second, [&e](const Uuid& id) { e.reported.push_back(id); });
         },
         [](Edited& e) {
             ASSERT_EQ(e.reported.size(), 1u);
             EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.first, e.reported.front(), e.second}))
                 << "placed directly above its source";
             const Plm::Emitter& reflection = e.emitter(e.reported.front());
             ASSERT_TRUE(reflection.reflectionSource());
             EXPECT_EQ(reflection.reflectionSource()->id, boost::make_optional(e.second));
             // An empty reflection would have the right source id too. Comparing the number of
             // blocks shows that the content was filled in as part of the same edit.
             EXPECT_EQ(reflection.allBlocks().size(), e.emitter(e.second).allBlocks().size()) << "synced with its source";
             EXPECT_FALSE(reflection.reflBlocks().empty());
         }},
        {"reflect blocks",
         [](Edited& e) {
             e.project->reflectBlockInEmitter(e.path, {e.block}, e.first, glm::vec2(0.0f, 0.0f),
                                              [&e](const std::vector<Uuid>& ids) { e.reported = ids; });
         },
         [](Edited& e) {
             ASSERT_EQ(e.reported.size(), 1u);
             const Plm::Block* reflection = e.emitter(e.first).findBlock(e.reported.front());
             ASSERT_NE(reflection, nullptr);
             ASSERT_TRUE(reflection->reflSource());
             // The new block has an id of its own and refers to the original by its source id.
             EXPECT_EQ(reflection->reflSource()->id, boost::make_optional(e.block));
             EXPECT_EQ(reflection->asFunc()->position(), glm::vec2(0.0f, 0.0f)) << "a single source sits at the position";
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh effect for every row, which is why the counts below can be exact.
        Edited e;
        c.edit(e);
        // These counts come before the row's own check, so they reflect the edit alone.
        EXPECT_EQ(e.updates(), 1u);
        EXPECT_EQ(e.steps(), 1u);
        EXPECT_TRUE(e.project->canUndo(e.path));
        c.check(e);
        e.expectHoldsGivenBack();
    }
}

TEST(ResourceItems, WithEveryHoldBitTakenTheEditsThatHoldDoNothing)
{
    Edited e;
    Plm::Project& model = *e.project->projectModel();
    // Takes bits until none is free; allocChangeBit then returns an empty optional, which ends the
    // loop.
    while (model.allocChangeBit()) {
    }
    const std::vector<Uuid> ids = e.fixture.emitterIds(e.path);
    const std::vector<std::string> names = e.emitterNames(e.path);
    const size_t blocks = e.emitter(e.first).allBlocks().size();
    bool called = false;
    // The generic parameter lets one callback serve both signatures: a single id, and the list of
    // ids from reflecting blocks.
    const auto report = [&called](const auto&) { called = true; };
    // All six calls are valid ones that would succeed with a free bit. The missing hold is
    // therefore the only reason for them to do nothing.
    e.project->createEmitterSystemResource(e.path, "Sparks", report);
    e.project->createBlockInEmitter(e.path, e.first, moveBlock(), glm::vec2(1.0f, 1.0f), report);
    e.project->moveEmitter(e.path, e.second, e.first);
    e.project->renameEmitter(e.path, e.second, "Renamed");
    e.project->reflectSystemResource(e.path, e.second, boost::none, report);
    e.project->reflectBlockInEmitter(e.path, {e.block}, e.first, boost::none, report);

    EXPECT_FALSE(called);
    EXPECT_EQ(e.fixture.emitterIds(e.path), ids);
    EXPECT_EQ(e.emitterNames(e.path), names);
    // Both the new block and the reflected block were aimed at the first emitter, so its block
    // count covers the two calls.
    EXPECT_EQ(e.emitter(e.first).allBlocks().size(), blocks);
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);
}

TEST(ResourceItems, PositionersStayAndNothingRemovedTakesNoStep)
{
    Edited e;
    const Plm::Emitter& emitter = e.emitter(e.first);
    ASSERT_FALSE(emitter.positionerBlocks().empty()) << "a new emitter has its positioner";
    const Uuid positioner = emitter.positionerBlocks().at(0);
    // The list has two entries that cannot be deleted: a positioner and an id that belongs to
    // nothing. As neither is removed, there is no update and no undo step.
    e.project->del(e.path, {positioner, boost::uuids::uuid{}});
    EXPECT_NE(e.emitter(e.first).findBlock(positioner), nullptr);
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);

    // A resource that is not loaded is left alone.
    const fs::path other = e.fixture.addEffect("other");
    // Read before the state sync below, to have something to compare with after the delete.
    const std::vector<Uuid> otherIds = e.fixture.emitterIds(other);
    // Nothing holds the new effect, so the sync leaves it unloaded. The ASSERT makes sure of that,
    // as otherwise the delete would test a different case.
    e.project->projectModel()->syncHandlerStates();
    ASSERT_FALSE(e.project->projectModel()->findHandler(other)->isLoaded());
    e.project->del(other, otherIds);
    EXPECT_EQ(e.fixture.emitterIds(other), otherIds);
    EXPECT_EQ(e.updates(), 0u);
}

TEST(ResourceItems, DeleteInAStandAloneEmitterResourceKeepsTheEmitterAndRemovesItsBlocks)
{
    ProjectFixture fixture;
    fixture.createAndOpen();
    Plm::Project& model = *fixture.project->projectModel();
    // Declared with the base type, because addNewResource is given this variable itself and not a
    // temporary.
    std::unique_ptr<Plm::ProjectResource> resource =
        std::make_unique<Plm::ProjectResourceEmitter>(Plm::createEmitter("Solo", 0));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("solo", resource);
    ASSERT_TRUE(handler);
    model.afterTreeChange();
    const fs::path path = handler->path();
    // Keeps the resource loaded while the test works with a plain reference to its emitter.
    fixture.project->holdResource(path);
    Plm::Emitter& emitter = *handler->resource()->asEmitterResource()->emitter();
    std::unique_ptr<Plm::Block> owned = moveBlock();
    // The id has to be read before the move below, which leaves owned empty.
    const Uuid block = owned->id();
    emitter.addBlock(std::move(owned));
    fixture.windows.log.clear();

    // In an effect an emitter id would remove that emitter. Here the emitter is the content of the
    // resource, so the id is passed over and no update follows.
    fixture.project->del(path, {emitter.id()});
    EXPECT_EQ(handler->resource()->asEmitterResource()->emitter(), &emitter) << "an emitter without an effect stays";
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 0u);

    // The same call with a block's id does remove it, with one update.
    fixture.project->del(path, {block});
    EXPECT_EQ(emitter.findBlock(block), nullptr);
    EXPECT_EQ(fixture.windows.count("updateAllWindows"), 1u);
}

TEST(ResourceItems, MovingBeforeItselfKeepsTheOrderAndTheSameNameTakesNoStep)
{
    Edited e;
    e.project->moveEmitter(e.path, e.first, e.first);
    EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.first, e.second}));
    // Starting from [first, second], moving first without a target puts it last: [second, first].
    e.project->moveEmitter(e.path, e.first, boost::none);
    EXPECT_EQ(e.fixture.emitterIds(e.path), (std::vector<Uuid>{e.second, e.first})) << "no target: to the end";
    // The two moves above may have logged steps of their own; the rename counts start from zero.
    e.fixture.windows.log.clear();

    e.project->renameEmitter(e.path, e.second, "Second");
    EXPECT_EQ(e.steps(), 0u);
    EXPECT_EQ(e.updates(), 0u);
    // Differs from the current name by a trailing space only. Names are not trimmed before
    // comparing, so this is a real change and takes a step.
    e.project->renameEmitter(e.path, e.second, "Second ");
    EXPECT_EQ(e.steps(), 1u) << "names compare byte for byte";
    e.expectHoldsGivenBack();
}

TEST(ResourceItems, UnknownPathsAndIdsChangeNothing)
{
    Edited e;
    const Uuid unknown{};
    bool called = false;
    e.project->createEmitterSystemResource(e.fixture.root / "none.cved", "x", [&](const Uuid&) { called = true; });
    // The path is valid but the emitter id is not, so the block that was handed over ends up
    // nowhere.
    e.project->createBlockInEmitter(e.path, unknown, moveBlock(), boost::none, [&](const Uuid&) { called = true; });
    // This id exists in the effect, but as a block. An id has to match the expected kind of item,
    // not merely be present.
    e.project->reflectSystemResource(e.path, e.block, boost::none, [&](const Uuid&) { called = true; });
    e.project->moveEmitter(e.path, unknown, e.first);
    e.project->renameEmitter(e.path, unknown, "x");
    EXPECT_FALSE(called) << "a block is no emitter to reflect, and no emitter takes a block";
    EXPECT_EQ(e.updates(), 0u);
    EXPECT_EQ(e.steps(), 0u);
    // Calls that find nothing to edit must not keep a hold either, or the project would run out of
    // bits over time.
    e.expectHoldsGivenBack();
}
