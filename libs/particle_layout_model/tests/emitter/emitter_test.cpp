// The emitter, from its blocks up: the emitter with its blocks, links and revisions, its stored
// form with its guide, then its reflection of a source emitter.
//
// Sections and their suites:
//   1. The emitter: blocks, links, revisions  EmitterFixture, EmitterInEffect
//   2. Stored emitters                        EmitterStorage
//   3. Emitter reflection                     ReflectionFixture, EmitterReflection

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/stored_emitter.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/revision_store.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// ---- The emitter: blocks, links, revisions ----

namespace EmitterTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// Binds one emitter to a recording owner, so a test can see which notifications a call sends. The
// base for the block, link, revision and user parameter tests; the reflection tests further down
// have a fixture of their own.
struct EmitterFixture : testing::Test {
    EmitterFixture() { emitter.setOwner(&owner); }

    // Runs the change and reports which revisions it renewed and what the owner heard.
    struct Outcome {
        // True when the emitter's revision after the change differs from the one before it. The
        // two revisions are recorded apart because a change inside a block renews the deep one and
        // leaves this one alone.
        bool revision;
        bool deepRevision;
        // One entry per notification, in the order they arrived, so an empty vector means the
        // owner heard nothing. The length counts too: dropping a link through a connector gives
        // {1, 1}, not {1}.
        std::vector<int> flags;
    };
    Outcome observe(const std::function<void()>& change)
    {
        // Both revisions are copied into locals before the change runs, so the comparison at the
        // end has the old values to hold against the new ones.
        const uuid revision = emitter.revision();
        const uuid deep = emitter.deepRevision();
        // Setup calls such as adding blocks have already notified the owner. Without this reset
        // their entries would be counted as the change's own.
        owner.flags.clear();
        change();
        return {emitter.revision() != revision, emitter.deepRevision() != deep, owner.flags};
    }

    // Declared ahead of the emitter that points to it: members are destroyed in reverse order, so
    // the owner outlives the emitter.
    TestEmitterOwner owner;
    Emitter emitter{"emitter"};
};

// Takes the common base of the typed block lists, so one helper serves allBlocks(), funcBlocks()
// and the other categories. The ids come back as a copy in list order, which makes a comparison
// with an expected vector check the order as well as the content.
std::vector<uuid> idsOf(const IdListBase& list)
{
    return list.ids();
}

// A second block with the block's identity, as a load of it makes.
std::unique_ptr<Block> sameIdentity(const Block& block)
{
    // The block goes through a revision saver and is built again from the bytes. The buffer is a
    // named local because the loader reads from it; it lives until the loaded block has been
    // returned.
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block.save(s); });
    return loadBlock(*revisionLoaderOver(bytes));
}

// A parameter that counts as a user parameter. The user-parameter kinds are not part of the model
// yet, and the emitter only asks whether the answer is null.
class TestUserParam final : public BlockParam {
public:
    BlockParamUser* asParamUser() override { return reinterpret_cast<BlockParamUser*>(this); }
    // Gives the block an empty connector list, so it has no ends a link could attach to. The user
    // parameter tests need it for its index alone.
    void updateConnectors() override { setConnectors({}); }
    void compileInit(ExportChainBuilder&, ExportChainBuilder&) const override {}
    void compileUpdate(ExportChainBuilder&) const override {}
    bool checkExport(EmitterExportValidityChecker&) const override { return true; }
    void writeExport(EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        // A function-local static, because the name is returned by reference and has to outlive
        // the call.
        static const utils::HashedString name("test_user_param");
        return name;
    }
    void syncReflection(const ReflectionSources&) override {}
    // Returns a new block and copies nothing over; the kind has no data of its own, which is also
    // why saveBody and loadBody are empty.
    std::unique_ptr<Block> clone() const override { return std::make_unique<TestUserParam>(); }
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}
};

// Checks the starting values first, then what copying takes along. The source has 500 particles as
// an override, is disabled and holds one block. The copy keeps the name and the override, but gets
// new ids and a new revision, is enabled again, has no blocks and waits for a reflection sync.
TEST_F(EmitterFixture, NewAndCopiedEmitters)
{
    EXPECT_EQ(emitter.name(), "emitter");
    EXPECT_EQ(emitter.globalsLayoutDisp(), glm::vec2(200, 0));
    EXPECT_EQ(emitter.paramsLayoutDisp(), glm::vec2(0, 200));
    EXPECT_EQ(emitter.constructsLayoutDisp(), glm::vec2(200, 500));
    EXPECT_TRUE(emitter.isStandalone());
    EXPECT_EQ(emitter.maxNumParticles(), 100u);
    EXPECT_FALSE(emitter.sortingOverride());
    EXPECT_EQ(emitter.sorting(), ParticlesSorting::None);
    EXPECT_EQ(emitter.materialValue(), Ps::EnumMaterial::Normal);
    EXPECT_EQ(emitter.maxAgeSorting(), 10.0f);
    EXPECT_TRUE(emitter.propagateBlendingToAttached());
    EXPECT_TRUE(emitter.enabled());
    EXPECT_TRUE(emitter.geometryVisible());
    EXPECT_FALSE(emitter.wireframeVisible());
    EXPECT_EQ(emitter.props().size(), 10u);

    emitter.setMaxNumParticles(500u);
    emitter.setEnabled(false);
    add<TestFunc>(emitter);
    Emitter copy(emitter);
    EXPECT_NE(copy.id(), emitter.id());
    EXPECT_NE(copy.systemId(), emitter.systemId());
    EXPECT_NE(copy.revision(), emitter.revision());
    EXPECT_EQ(copy.name(), "emitter");
    EXPECT_EQ(copy.maxNumParticles(), 500u);
    // Slot 4 of props() is the one setMaxNumParticles(500u) filled above. The index depends on the
    // order of the ten properties, so inserting or moving a property means changing it here and in
    // the reflection tests.
    EXPECT_EQ(copy.props()[4]->hasOverride(), true); // overrides come along
    EXPECT_TRUE(copy.enabled());
    EXPECT_TRUE(copy.isReflSyncPending());
    EXPECT_EQ(copy.allBlocks().size(), 0u);
}

// Adds seven blocks of different kinds and checks that allBlocks() keeps the order of adding,
// while each block also turns up in the list of its category. The parameter block lands in
// paramBlocks() and leaves paramEmitterBlocks() and globParamBlocks() empty.
TEST_F(EmitterFixture, BlocksJoinTheirCategoriesOnce)
{
    Block& generator = add(emitter, BlockGenPeriodic::create());
    Block& time = add(emitter, BlockGlobTime::create());
    Block& func = add<TestFunc>(emitter);
    Block& param = add<TestParam>(emitter);
    Block& positioner = add(emitter, BlockPositioner::create());
    Block& terminator = add<TestTerminator>(emitter);
    Block& construct = add<TestConstruct>(emitter, 0, "t");

    EXPECT_EQ(idsOf(emitter.allBlocks()),
              (std::vector<uuid>{generator.id(), time.id(), func.id(), param.id(), positioner.id(), terminator.id(),
                                 construct.id()}));
    EXPECT_EQ(idsOf(emitter.generatorBlocks()), std::vector<uuid>{generator.id()});
    EXPECT_EQ(idsOf(emitter.globBlocks()), std::vector<uuid>{time.id()});
    EXPECT_EQ(idsOf(emitter.funcBlocks()), std::vector<uuid>{func.id()});
    EXPECT_EQ(idsOf(emitter.paramBlocks()), std::vector<uuid>{param.id()});
    EXPECT_EQ(idsOf(emitter.positionerBlocks()), std::vector<uuid>{positioner.id()});
    EXPECT_EQ(idsOf(emitter.terminatorBlocks()), std::vector<uuid>{terminator.id()});
    EXPECT_EQ(idsOf(emitter.constructBlocks()), std::vector<uuid>{construct.id()});
    EXPECT_EQ(emitter.paramEmitterBlocks().size(), 0u);
    EXPECT_EQ(emitter.globParamBlocks().size(), 0u);
    // The typed list must hand out the same object the block itself gives as its generator
    // interface, so the addresses are compared and not the ids.
    EXPECT_EQ(&emitter.generatorBlocks().get(0), generator.asGenerator());
    EXPECT_EQ(generator.owner(), &emitter);
    EXPECT_EQ(generator.emitter(), &emitter);
    EXPECT_TRUE(emitter.userParamIndices().empty());

    // The same id a second time is refused.
    EXPECT_FALSE(emitter.addBlock(nullptr));
    // sameIdentity(time) is a separate object with an id the emitter already holds. addBlock
    // answers false, renews nothing and leaves the count at 7, and the lookup below still finds
    // the first object.
    const Outcome refused = observe([&] { EXPECT_FALSE(emitter.addBlock(sameIdentity(time))); });
    EXPECT_FALSE(refused.revision);
    EXPECT_EQ(emitter.allBlocks().size(), 7u);
    EXPECT_EQ(emitter.findBlock(time.id()), &time);
}

// allBlocks() can be edited directly and then disagree with the blocks the emitter holds.
// rebuildCategories() brings the two back in line: ids without a block are dropped, and held
// blocks whose ids are absent go to the end.
TEST_F(EmitterFixture, RebuildingCategoriesDropsDanglingIdsAndAppendsMissingOnes)
{
    Block& a = add<TestFunc>(emitter);
    Block& b = add<TestFunc>(emitter);
    Block& c = add<TestFunc>(emitter);
    const uuid ghost = randomUuid();
    // Traced: a, b, c becomes a, b, c, ghost; retainIf takes out a and leaves b, c, ghost; move(0,
    // 1) gives c, b, ghost. The rebuild then drops ghost, for which no block exists, and appends
    // a, giving c, b, a.
    emitter.allBlocks().appendUnique(ghost);
    emitter.allBlocks().retainIf([&](const uuid& id) { return id != a.id(); });
    emitter.allBlocks().move(0, 1); // c, b, ghost
    emitter.rebuildCategories();
    EXPECT_EQ(idsOf(emitter.allBlocks()), (std::vector<uuid>{c.id(), b.id(), a.id()}));
    // The category list was not edited and still has its ids, so it keeps its own order a, b, c.
    // The rebuild does not re-sort it after allBlocks().
    EXPECT_EQ(idsOf(emitter.funcBlocks()), (std::vector<uuid>{a.id(), b.id(), c.id()}));
}

// One table for the effect of each change on the two revisions and the owner. The cases run in
// order on the same emitter and build on one another, so moving or removing a row can break those
// after it.
TEST_F(EmitterFixture, RevisionsAndNotificationsOfEachChange)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool revision;
        bool deepRevision;
        std::vector<int> flags;
    };
    // Still null while the table is built; the first case fills it when it runs. The lambdas
    // capture by reference, so the later cases see the block. After the "remove block" case the
    // pointer no longer names a live block, and no later row may use it.
    TestFunc* func = nullptr;
    // Three patterns show in the rows. Changes to the emitter's own data, including adding or
    // removing a block, renew both revisions. Changes inside a block renew the deep revision
    // alone. Visibility, the system id, the global parameter mark and the removal of an unknown id
    // renew neither and stay silent.
    const std::vector<Case> cases{
        {"add function block", [&] { func = &add<TestFunc>(emitter); }, true, true, {0}},
        {"add parameter block", [&] { add<TestParam>(emitter); }, true, true, {1}},
        {"block change", [&] { func->touch(true); }, false, true, {1}},
        {"block layout change", [&] { func->setPinned(true); }, false, true, {0}},
        {"property setter", [&] { emitter.setMaxNumParticles(7u); }, true, true, {1}},
        {"property reset", [&] { emitter.setMaxNumParticles(boost::none); }, true, true, {1}},
        {"layout offset", [&] { emitter.setParamsLayoutDisp({1, 2}); }, true, true, {0}},
        {"name", [&] { emitter.setName("other"); }, true, true, {0}},
        {"enabled", [&] { emitter.setEnabled(false); }, true, true, {1}},
        {"visibility", [&] { emitter.setWireframeVisible(true); }, false, false, {}},
        {"system id", [&] { emitter.renewSystemId(); }, false, false, {}},
        {"global params mark", [&] { emitter.markGlobalParamsChanged(); }, false, false, {}},
        {"remove block", [&] { emitter.removeBlock(func->id()); }, true, true, {1}},
        {"remove unknown block", [&] { emitter.removeBlock(randomUuid()); }, false, false, {}},
        {"reflection source", [&] { emitter.setReflectionSource(ReflSource{boost::none, randomUuid()}); }, true,
         true, {0}},
        {"reflection source cleared", [&] { emitter.setReflectionSource(boost::none); }, true, true, {0}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = observe(c.change);
        EXPECT_EQ(outcome.revision, c.revision) << c.what;
        EXPECT_EQ(outcome.deepRevision, c.deepRevision) << c.what;
        EXPECT_EQ(outcome.flags, c.flags) << c.what;
    }
    // The offset and the name were set by rows of the table, so these two checks confirm that the
    // setters stored their values and did not just renew revisions.
    EXPECT_EQ(emitter.paramsLayoutDisp(), glm::vec2(1, 2));
    EXPECT_EQ(emitter.name(), "other");
    EXPECT_FALSE(emitter.reflectionSource());
    emitter.setReflectionSource(ReflSource{});
    EXPECT_FALSE(emitter.reflectionSource()); // a source that names nothing is none
}

// Copying leaves the new emitter with a pending reflection sync. While that is pending, a change
// in one of its blocks neither renews the deep revision nor reaches the owner; the same
// touch(true) on the fixture's emitter does both.
TEST_F(EmitterFixture, AFreshCopySwallowsBlockChangesUntilItsSync)
{
    Emitter copy(emitter);
    TestEmitterOwner copyOwner;
    copy.setOwner(&copyOwner);
    TestFunc& func = add<TestFunc>(copy);
    copyOwner.flags.clear();
    // Taken after the block was added, like the clearing of the flags, so that only the touch is
    // measured.
    const uuid deep = copy.deepRevision();
    func.touch(true);
    EXPECT_EQ(copy.deepRevision(), deep);
    EXPECT_TRUE(copyOwner.flags.empty());
}

TEST_F(EmitterFixture, AddingALinkRenewsBothRevisions)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestFunc& c = add<TestFunc>(emitter);
    // A new link, and one that replaces the link stored at its input: the stored links change
    // either way, so a compile cache keyed by the revisions must see a new one.
    for (const TestFunc* from : {&a, &c}) {
        const Link link{from->connectorRefByKey(TestFunc::OutputKey), b.connectorRefByKey(0)};
        // addLink answers true both for the new link and for the replacement: the first pass feeds
        // input 0 of b from a, the second feeds the same input from c. Its answer alone does not
        // tell whether a link was displaced.
        const Outcome added = observe([&] { EXPECT_TRUE(emitter.addLink(link)); });
        EXPECT_TRUE(added.revision);
        EXPECT_TRUE(added.deepRevision);
        EXPECT_EQ(added.flags, std::vector<int>{1});
    }
}

// Follows one small list of links through a repeated add, a replacement, the lookups and two
// removals. The indices in the later checks depend on the order the earlier steps leave behind.
TEST_F(EmitterFixture, LinkRules)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    // Built with 2 so that it also has an input with key 1, which stays unlinked and serves the
    // removal that finds nothing.
    TestFunc& c = add<TestFunc>(emitter, 2);
    const Link ab{a.connectorRefByKey(TestFunc::OutputKey), b.connectorRefByKey(0)};
    ASSERT_TRUE(emitter.addLink(ab));

    // An equal link is refused with no renewal and no notification, unlike a different link into
    // the same input, which replaces the stored one.
    const Outcome equal = observe([&] { EXPECT_FALSE(emitter.addLink(ab)); });
    EXPECT_FALSE(equal.revision);
    EXPECT_TRUE(equal.flags.empty());

    // The block ids and keys are those of ab, but the output end is given the type Vec2. Matching
    // ids and keys are not enough for addLink to accept a link.
    const Link mistyped{ConnectorRef{a.id(), outputConnector(EnumConnectorType::Vec2, TestFunc::OutputKey)},
                        b.connectorRefByKey(0)};
    EXPECT_FALSE(emitter.addLink(mistyped));

    // A second link into the same input replaces the first, at the end of the list.
    emitter.connectBlocks(a, TestFunc::OutputKey, c, 0);
    const Outcome replaced = observe([&] { emitter.connectBlocks(c, TestFunc::OutputKey, b, 0); });
    EXPECT_EQ(replaced.flags, std::vector<int>{1});
    ASSERT_EQ(emitter.numLinks(), 2u);
    EXPECT_EQ(emitter.linkAt(1).output.blockId, c.id());
    // With two own links, index 1 is an own link and index 2 is reported as reflected although
    // numLinks() is 2. The answer comes from the position past the own links and does not prove
    // that a link exists there, so a caller has to check the range itself.
    EXPECT_FALSE(emitter.isReflectedLinkIndex(1));
    EXPECT_TRUE(emitter.isReflectedLinkIndex(2));

    EXPECT_EQ(emitter.findLinkIndex(a.connectorRefByKey(TestFunc::OutputKey)), 0u); // by its output end
    EXPECT_EQ(emitter.findLinkIndex(b.connectorRefByKey(0)), 1u);                    // by its input end
    // The lookups return an optional index, and 0 is a valid hit. Code that uses them must test
    // whether there is a value and not whether the number is nonzero.
    EXPECT_EQ(emitter.findLinkIndexBetween(a, TestFunc::OutputKey, c, 0), 0u);
    EXPECT_FALSE(emitter.findLinkIndexBetween(a, TestFunc::OutputKey, c, 5)); // c has no key 5
    EXPECT_EQ(emitter.findLinkIndexByEnds(c.connectorRefByKey(TestFunc::OutputKey), b, 0), 1u);

    // Input 1 of c has no link, so nothing is removed and neither the revision nor the owner is
    // touched.
    const Outcome none = observe([&] { emitter.removeLinksAt(c.connectorRefByKey(1)); });
    EXPECT_FALSE(none.revision);
    EXPECT_TRUE(none.flags.empty());
    // An output end works here as well as an input end. c to b goes, while a to c stays, because
    // it ends at an input of c and not at its output.
    const Outcome removed = observe([&] { emitter.removeLinksAt(c.connectorRefByKey(TestFunc::OutputKey)); });
    EXPECT_TRUE(removed.revision);
    EXPECT_EQ(emitter.numLinks(), 1u);
}

// The connect methods treat an end outside the emitter as a caller's mistake and throw
// std::invalid_argument, where addLink answers false for a link it does not take. Each refusal
// must leave the emitter as it was.
TEST_F(EmitterFixture, LinksToBlocksOutsideTheEmitterAreRefused)
{
    TestFunc& own = add<TestFunc>(emitter);
    TestFunc& other = add<TestFunc>(emitter);
    // A block not (yet) added has no connectors; another emitter's block has its own.
    const auto loose = std::make_unique<TestFunc>();
    // A second emitter whose block is complete and has connectors, so its refusal rests on the
    // block belonging elsewhere and not on an end that cannot be found.
    Emitter elsewhere{"elsewhere"};
    TestFunc& foreign = add<TestFunc>(elsewhere);
    const ConnectorRef ownOut = own.connectorRefByKey(TestFunc::OutputKey);
    const ConnectorRef foreignOut = foreign.connectorRefByKey(TestFunc::OutputKey);
    const ConnectorRef otherIn = other.connectorRefByKey(0);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"connectBlocks from a loose block", [&] { emitter.connectBlocks(*loose, TestFunc::OutputKey, other, 0); }},
        {"connectBlocks into a loose block", [&] { emitter.connectBlocks(own, TestFunc::OutputKey, *loose, 0); }},
        {"connectBlocks from another emitter's block",
         [&] { emitter.connectBlocks(foreign, TestFunc::OutputKey, other, 0); }},
        {"connectToBlock into a loose block", [&] { emitter.connectToBlock(ownOut, *loose, 0); }},
        {"connectToBlock from another emitter's end", [&] { emitter.connectToBlock(foreignOut, other, 0); }},
        {"connectFromBlock from a loose block",
         [&] { emitter.connectFromBlock(*loose, TestFunc::OutputKey, otherIn); }},
        {"connectFromBlock into another emitter's end",
         [&] { emitter.connectFromBlock(own, TestFunc::OutputKey, foreign.connectorRefByKey(0)); }},
        {"connectToBlock from an empty end", [&] { emitter.connectToBlock(ConnectorRef{}, other, 0); }},
    };
    for (const auto& [name, link] : cases) {
        // EXPECT_THROW sits inside the observed change, so control returns to observe() after the
        // exception, and the outcome shows whether something was altered before the throw.
        const Outcome refused = observe([&] { EXPECT_THROW(link(), std::invalid_argument) << name; });
        EXPECT_FALSE(refused.revision) << name;
        EXPECT_TRUE(refused.flags.empty()) << name;
        EXPECT_EQ(emitter.numLinks(), 0u) << name;
    }
    // Added, the block links as any other.
    TestFunc& added = add<TestFunc>(emitter);
    emitter.connectBlocks(added, TestFunc::OutputKey, other, 0);
    EXPECT_EQ(emitter.numLinks(), 1u);
}

// A property that stops being external takes its input connector away, and a link into that input
// has to go with it, otherwise it would name a connector that no longer exists.
TEST_F(EmitterFixture, ConnectorsThatGoTakeTheirLinksAlong)
{
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    TestFunc& func = add<TestFunc>(emitter);
    // Replaces the function block's connectors with a single Vec3 output, so that it can feed the
    // position input of the positioner.
    func.setConnectors({outputConnector(EnumConnectorType::Vec3, TestFunc::OutputKey)});
    emitter.connectBlocks(func, TestFunc::OutputKey, positioner, BlockPositioner::PositionKey);
    ASSERT_EQ(emitter.numLinks(), 1u);

    const Outcome dropped = observe([&] { positioner.positionProp().setExternal(false); });
    EXPECT_EQ(emitter.numLinks(), 0u);
    EXPECT_TRUE(dropped.revision);
    EXPECT_EQ(dropped.flags, (std::vector<int>{1, 1})); // the dropped link, then the block's change
}

// Three blocks in a chain, a to b to reflection. Removing a must take the link a to b, keep b to
// reflection, and clear the source of the block that named a by id.
TEST_F(EmitterFixture, RemovingABlockTakesItsLinksAndTheReflectionsThatNameIt)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestFunc& reflection = add<TestFunc>(emitter);
    reflection.setReflSource(ReflSource{boost::none, a.id()});
    b.setReflSource(ReflSource{boost::filesystem::path("elsewhere.cved"), boost::none});
    emitter.connectBlocks(a, TestFunc::OutputKey, b, 0);
    emitter.connectBlocks(b, TestFunc::OutputKey, reflection, 0);

    // Copied before the removal: afterwards the emitter no longer holds the block, and the
    // reference a must not be used to ask for its id.
    const boost::uuids::uuid aId = a.id();
    emitter.removeBlock(aId);
    EXPECT_EQ(emitter.findBlock(aId), nullptr);
    EXPECT_EQ(emitter.allBlocks().size(), 2u);
    EXPECT_EQ(emitter.funcBlocks().size(), 2u);
    ASSERT_EQ(emitter.numLinks(), 1u);
    EXPECT_EQ(emitter.linkAt(0).output.blockId, b.id());
    EXPECT_FALSE(reflection.reflSource());
    EXPECT_TRUE(b.reflSource()); // names a file, not the removed block
}

// A block has three identities, and each lookup accepts its own kind. Giving the plain id to
// findBlockByEmitterId finds nothing, so mixing them up shows as a null result and not as a wrong
// block.
TEST_F(EmitterFixture, LookupsByEmitterAndSystemIdentity)
{
    TestFunc& a = add<TestFunc>(emitter);
    EXPECT_EQ(emitter.findBlockByEmitterId(a.emitterId()), &a);
    EXPECT_EQ(emitter.findBlockBySystemId(a.systemId()), &a);
    EXPECT_EQ(emitter.findBlockByEmitterId(a.id()), nullptr);
    EXPECT_EQ(static_cast<const Emitter&>(emitter).findBlock(a.id()), &a);
}

// Two blocks name the same file. Collecting lists the path once, while renaming has to reach both
// blocks.
TEST_F(EmitterFixture, FilesOfTheEmitterAndItsBlocks)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    a.setReflSource(ReflSource{boost::filesystem::path("x.cved"), boost::none});
    b.setReflSource(ReflSource{boost::filesystem::path("x.cved"), boost::none});
    std::vector<boost::filesystem::path> paths;
    emitter.collectExternalPaths(paths);
    EXPECT_EQ(paths, std::vector<boost::filesystem::path>{"x.cved"});

    emitter.renameExternalPath("x.cved", "y.cved");
    EXPECT_EQ(a.reflSource()->path, boost::filesystem::path("y.cved"));
    EXPECT_EQ(b.reflSource()->path, boost::filesystem::path("y.cved"));

    // Counts the visits: two blocks give two holders, and neither of them has a texture.
    int holders = 0;
    emitter.forEachDependencyHolder([&holders](ExternalDependencyHolder& holder) {
        EXPECT_EQ(holder.numTextures(), 0u);
        ++holders;
    });
    EXPECT_EQ(holders, 2);
}

// When the emitter's own reflection source names the file, a rename changes that source and stops
// there. The block keeps x.cved, unlike in the test before, where the emitter had no source and
// both blocks were renamed. The owner hears a single 0, as for any change of the reflection source
// in the table above.
TEST_F(EmitterFixture, RenamingTheEmittersOwnSourceLeavesTheBlocksAlone)
{
    TestFunc& a = add<TestFunc>(emitter);
    a.setReflSource(ReflSource{boost::filesystem::path("x.cved"), boost::none});
    emitter.setReflectionSource(ReflSource{boost::filesystem::path("x.cved"), boost::none});
    std::vector<boost::filesystem::path> paths;
    emitter.collectExternalPaths(paths);
    EXPECT_EQ(paths, std::vector<boost::filesystem::path>{"x.cved"});

    const Outcome renamed = observe([&] { emitter.renameExternalPath("x.cved", "y.cved"); });
    ASSERT_TRUE(emitter.reflectionSource());
    EXPECT_TRUE(*emitter.reflectionSource() == (ReflSource{boost::filesystem::path("y.cved"), boost::none}));
    EXPECT_EQ(a.reflSource()->path, boost::filesystem::path("x.cved"));
    EXPECT_TRUE(renamed.revision);
    EXPECT_EQ(renamed.flags, std::vector<int>{0});
}

// Builds a small graph: first and second reflect source, and ofFirst reflects first. isReflectedBy
// has to follow each branch to its end and must not stop at the first reflection it meets.
TEST(EmitterInEffect, ReflectionsAreFoundThroughEveryReflectingEmitter)
{
    System effect("fx");
    const auto addEmitter = [&effect]() -> Emitter& {
        auto owned = std::make_unique<Emitter>("e");
        // The reference is taken before the pointer moves into the resource, which the effect then
        // owns. It stays usable for as long as the effect holds the emitter.
        Emitter& emitter = *owned;
        effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
        return emitter;
    };
    const auto reflect = [](Emitter& reflection, const Emitter& source) {
        reflection.setReflectionSource(ReflSource{boost::none, source.id()});
    };
    Emitter& source = addEmitter();
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    Emitter& ofFirst = addEmitter();
    Emitter& unrelated = addEmitter();
    reflect(first, source);
    reflect(second, source);
    reflect(ofFirst, first);
    EXPECT_TRUE(source.isReflectedBy(second.id())); // the second of two reflections
    EXPECT_TRUE(source.isReflectedBy(ofFirst.id())); // a reflection of a reflection
    EXPECT_FALSE(source.isReflectedBy(unrelated.id()));
    // The relation has a direction: source is what first reflects, so asking the other way round
    // gives false.
    EXPECT_FALSE(first.isReflectedBy(source.id()));

    // Emitters that reflect each other end the walk instead of recursing without end.
    Emitter& a = addEmitter();
    Emitter& b = addEmitter();
    // Closes a ring of two emitters. The question about b ends with a hit; the one about unrelated
    // has to go all the way round the ring before it can answer false.
    reflect(a, b);
    reflect(b, a);
    EXPECT_TRUE(a.isReflectedBy(b.id()));
    EXPECT_FALSE(a.isReflectedBy(unrelated.id()));
    // Reflecting an emitter is not the same relation as attaching it, even in a ring.
    EXPECT_FALSE(a.attachesEmitter(b.id()));

    Emitter alone("alone");
    TestEmitterOwner owner;
    alone.setOwner(&owner);
    EXPECT_FALSE(alone.isReflectedBy(source.id())); // no effect to walk
}

// An emitter with an owner but no effect uses its own sorting and material. Inside an effect, the
// effect's overrides decide what the effective values are.
TEST(EmitterInEffect, EffectiveSortingAndMaterialFollowTheEffect)
{
    Emitter alone("alone");
    alone.setSorting(ParticlesSorting::YoungerFirst);
    alone.setMaterial(Ps::EnumMaterial::Multiply);
    TestEmitterOwner owner;
    alone.setOwner(&owner);
    EXPECT_EQ(alone.system(), nullptr);
    EXPECT_EQ(alone.effectiveSorting(), ParticlesSorting::YoungerFirst);
    EXPECT_EQ(alone.effectiveMaterial(), Ps::EnumMaterial::Multiply);

    System effect("fx");
    auto owned = std::make_unique<Emitter>("e");
    Emitter& emitter = *owned;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    emitter.setSorting(ParticlesSorting::OlderFirst);
    emitter.setMaterial(Ps::EnumMaterial::Add);
    EXPECT_EQ(emitter.system(), &effect);

    // The emitter's own sorting is OlderFirst throughout. Overrides 0 and 1 give None and
    // DepthCorrect in its place, 2 gives OlderFirst, and 7 gives None just as 0 does.
    const std::vector<std::pair<int32_t, ParticlesSorting>> sortings{
        {0, ParticlesSorting::None}, {1, ParticlesSorting::DepthCorrect}, {2, ParticlesSorting::OlderFirst},
        {7, ParticlesSorting::None}};
    for (const auto& [sorting, expected] : sortings) {
        effect.setSortingOverride(static_cast<SystemSorting>(sorting));
        EXPECT_EQ(emitter.effectiveSorting(), expected) << sorting;
    }
    // Here the emitter's own material is Add. Overrides 0 and 2 replace it with Normal and
    // Multiply; 1 and 3 both end at Add.
    const std::vector<std::pair<int32_t, Ps::EnumMaterial>> blendings{{0, Ps::EnumMaterial::Normal},
                                                                      {1, Ps::EnumMaterial::Add},
                                                                      {2, Ps::EnumMaterial::Multiply},
                                                                      {3, Ps::EnumMaterial::Add}};
    for (const auto& [blending, expected] : blendings) {
        effect.setBlendingOverride(static_cast<SystemBlending>(blending));
        EXPECT_EQ(emitter.effectiveMaterial(), expected) << blending;
    }
}

// Calls the two index helpers directly on a hand-made table, which allows an entry for an id that
// no block has.
TEST_F(EmitterFixture, UserParamIndicesForgetBlocksThatLeftTheList)
{
    TestParam& param = add<TestParam>(emitter);
    const uuid gone = randomUuid();
    // An entry is dropped because its id is not in the list. The entry of param stays although a
    // plain parameter would not be given an index, and it stays at 2: the gaps are not closed by
    // renumbering.
    UserParamIndices indices{{gone, 0}, {param.id(), 2}};
    updateUserParamIndices(indices, emitter.paramBlocks());
    EXPECT_EQ(indices, (UserParamIndices{{param.id(), 2}})); // a kept entry keeps its index
    EXPECT_EQ(userParamIndex(indices, param.id()), uint16_t{2});
    EXPECT_FALSE(userParamIndex(indices, gone));
    EXPECT_TRUE(emitter.userParamIndices().empty()); // a plain parameter gets no index
}

// Indices are handed out when a parameter is added and do not change when another one leaves.
// Later parameters fill the gaps first.
TEST_F(EmitterFixture, UserParametersTakeTheSmallestFreeIndex)
{
    const Block& first = add<TestUserParam>(emitter);
    const Block& second = add<TestUserParam>(emitter);
    const Block& plain = add<TestParam>(emitter);
    const Block& third = add<TestUserParam>(emitter);
    // The plain parameter between second and third takes no index, so third gets 2 and not 3.
    EXPECT_EQ(emitter.userParamIndices(), (UserParamIndices{{first.id(), 0}, {second.id(), 1}, {third.id(), 2}}));
    EXPECT_FALSE(userParamIndex(emitter.userParamIndices(), plain.id()));

    // Holding 0 and 2, a new parameter takes the freed 1 and the next one 3.
    emitter.removeBlock(second.id());
    const Block& fourth = add<TestUserParam>(emitter);
    const Block& fifth = add<TestUserParam>(emitter);
    // New entries go to the end of the table, so it is ordered by arrival and not by index: 0, 2,
    // 1, 3. Code that needs them by index has to sort or search.
    EXPECT_EQ(emitter.userParamIndices(),
              (UserParamIndices{{first.id(), 0}, {third.id(), 2}, {fourth.id(), 1}, {fifth.id(), 3}}));
}

} // namespace EmitterTests

// ---- Stored emitters ----

namespace EmitterStorageTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// Loads an emitter group and checks that no bytes remain. A load that skips a field of some
// revision would still fill the emitter, and the leftover count is what gives it away.
std::unique_ptr<Emitter> loadedEmitter(const Bytes& bytes)
{
    auto emitter = std::make_unique<Emitter>();
    auto loader = revisionLoaderOver(bytes);
    emitter->load(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return emitter;
}

// Goes through several stored revisions. Each lambda writes the properties its revision holds, and
// the checks cover the values read as well as the ones filled in for fields the revision does not
// have.
TEST(EmitterStorage, OldSortingIsConvertedAndMissingFieldsTakeTheirDefaults)
{
    struct Case {
        uint8_t stored;
        boost::optional<uint8_t> override;
        ParticlesSorting expected;
    };
    // The old numbering has 0 for OlderFirst, 1 for YoungerFirst and 2 for DepthCorrect; 3 falls
    // back to OlderFirst. In the third case the stored value is 0 with an override of 2, and the
    // override is what gets converted.
    const std::vector<Case> cases{{0, boost::none, ParticlesSorting::OlderFirst},
                                  {1, boost::none, ParticlesSorting::YoungerFirst},
                                  {0, uint8_t{2}, ParticlesSorting::DepthCorrect},
                                  {3, boost::none, ParticlesSorting::OlderFirst}};
    for (const Case& c : cases) {
        const auto emitter = loadedEmitter(
            storedEmitter(0, [&](Sl::Saver& saver) { enumProp(saver, c.stored, c.override); }));
        EXPECT_EQ(emitter->sorting(), c.expected) << int(c.stored);
        // These emitters come out with the sorting override on, while a newly constructed emitter
        // has it off.
        EXPECT_TRUE(emitter->sortingOverride());
        EXPECT_TRUE(emitter->positionerBlocks().empty());
        EXPECT_TRUE(emitter->enabled());
        EXPECT_TRUE(emitter->geometryVisible());
        EXPECT_FALSE(emitter->reservedFlag());
        EXPECT_FALSE(emitter->wireframeVisible());
        EXPECT_TRUE(emitter->userParamIndices().empty());
        EXPECT_EQ(emitter->materialValue(), Ps::EnumMaterial::Normal);
        // Another value that differs from a new emitter, which propagates its blending. Files of
        // these revisions load with false, so the constructor's value cannot stand in for the
        // load's.
        EXPECT_FALSE(emitter->propagateBlendingToAttached());
        EXPECT_EQ(emitter->maxAgeSorting(), 10.0f);
        EXPECT_EQ(emitter->maxNumParticles(), 500u);
    }

    const auto revision2 = loadedEmitter(storedEmitter(2, [](Sl::Saver& saver) { enumProp(saver, 2); }));
    EXPECT_EQ(revision2->sorting(), ParticlesSorting::DepthCorrect);

    const auto revision9 = loadedEmitter(storedEmitter(9, [](Sl::Saver& saver) {
        enumProp(saver, 1);
        enumProp(saver, 2);
    }));
    // The second enum property is the material here. The three flags checked next have the
    // opposite values of those in the revision 0 cases, so they must come from the stored group
    // and not from the load's defaults.
    EXPECT_EQ(revision9->materialValue(), Ps::EnumMaterial::Multiply);
    EXPECT_FALSE(revision9->enabled());
    EXPECT_TRUE(revision9->reservedFlag());
    EXPECT_TRUE(revision9->wireframeVisible());

    const auto revision10 = loadedEmitter(storedEmitter(10, [](Sl::Saver& saver) {
        boolProp(saver, false);
        enumProp(saver, 3);
        enumProp(saver, 1);
    }));
    EXPECT_FALSE(revision10->sortingOverride());
    // Here 3 means DepthCorrect, which was 2 in the older revisions. The conversion must therefore
    // depend on the revision of the group; applied to this one, the old table would give
    // OlderFirst.
    EXPECT_EQ(revision10->sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_FALSE(revision10->propagateBlendingToAttached());
    EXPECT_EQ(revision10->maxAgeSorting(), 10.0f);

    const auto revision11 = loadedEmitter(storedEmitter(11, [](Sl::Saver& saver) {
        enumProp(saver, 2);
        enumProp(saver, 0);
        boolProp(saver, true);
    }));
    // This revision adds a stored flag for propagating the blending. The three properties are two
    // enums and a flag, where revision 10 had the flag for the sorting override first, so the same
    // position means something else.
    EXPECT_TRUE(revision11->propagateBlendingToAttached());
    EXPECT_FALSE(revision11->sortingOverride());
}

TEST(EmitterStorage, TheCurrentRevisionIsWrittenBackByteForByte)
{
    // A revision-12 group spelled out item by item, with overrides and every flag set apart from
    // its default: reading and writing it again must reproduce every byte.
    const Bytes stored = storedEmitter(12, [](Sl::Saver& saver) {
        enumProp(saver, 2, uint8_t{3});
        enumProp(saver, 1);
        boolProp(saver, true);
        // The age property is written by hand as a group: its default 4.5, an optional override of
        // 2.0 and the external flag. The load must report 2.0, since the override wins, and the
        // save must still write back the 4.5 beneath it.
        Sl::SaverGroup maxAge(saver, 0);
        saver.writeFloat("default", 4.5f);
        {
            // The extra braces end the override's group before "external" is written, which
            // belongs to the group around it.
            Sl::SaverGroup override(saver, 0);
            saver.writeBool(nullptr, true);
            saver.writeFloat(nullptr, 2.0f);
        }
        saver.writeBool("external", false);
    });
    const auto emitter = loadedEmitter(stored);
    EXPECT_EQ(emitter->sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_EQ(emitter->maxAgeSorting(), 2.0f);
    // Compared as hex text, so a failure shows which bytes differ.
    EXPECT_EQ(toHex(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->save(saver); })), toHex(stored));
}

// Saves the same emitter twice through a revision store and then once more after a rename. The
// store keys a body by id and revision, so the first two commits share one record and the rename
// adds another.
TEST(EmitterStorage, AnUnchangedEmitterIsStoredOncePerRevision)
{
    Emitter emitter("e");
    TestEmitterOwner owner;
    emitter.setOwner(&owner);
    emitter.addBlock(BlockGlobTime::create());
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    Bytes first;
    Bytes second;
    {
        auto saver = store.commit();
        emitter.save(*saver);
        first = saver->saver().bytes();
    }
    {
        auto saver = store.commit();
        emitter.save(*saver);
        second = saver->saver().bytes();
    }
    // The generations hold the identities; the body is one record of the store.
    EXPECT_EQ(second, first);
    // objectSaver returns null when the store already has a record for this id and revision. A
    // save uses such an answer to skip the body.
    EXPECT_EQ(store.objectSaver(emitter.id(), emitter.revision()), nullptr);
    const uuid before = emitter.revision();
    emitter.setName("renamed");
    {
        auto saver = store.commit();
        emitter.save(*saver);
    }
    EXPECT_EQ(store.objectSaver(emitter.id(), emitter.revision()), nullptr);
    // The record of the earlier revision must survive the later commit, because an older
    // generation may still refer to it.
    EXPECT_NO_THROW(store.objectLoader(emitter.id(), before));
    // Without a store the body is written every time.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }),
              revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }));
    const auto copy = loadedEmitter(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }));
    EXPECT_EQ(copy->allBlocks().ids(), emitter.allBlocks().ids());
    EXPECT_EQ(copy->globBlocks().ids(), emitter.globBlocks().ids());
}

// The guide is stored in a group of its own, apart from the emitter. An emitter without one still
// writes the group, and loading that must consume it completely and leave no guide.
TEST(EmitterStorage, GuideGroupsOfEmittersWithoutAGuideLoadNoneAndADamagedGuideLeavesNone)
{
    Emitter emitter("e");
    const Bytes written = revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.saveGuide(saver); });
    Emitter copy;
    {
        const auto loader = revisionLoaderOver(written);
        copy.loadGuide(*loader);
        EXPECT_EQ(remaining(*loader), 0u);
    }
    EXPECT_FALSE(copy.guide());
    // A group of revision 3 has no synced revision; a guide body that cannot be read fails and
    // leaves the emitter without a guide.
    const Bytes old = bytesOf([](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 3);
        saver.writeBool("has_guide", true);
        Sl::SaverGroup guide(saver, 1);
        saver.writeUInt32(nullptr, 1);
    });
    EXPECT_THROW(copy.loadGuide(*revisionLoaderOver(old)), Sl::Exception);
    EXPECT_FALSE(copy.guideSyncedRevision());
    EXPECT_FALSE(copy.guide());
}

// An emitter read back from a generation of the store: its group, then its guide group.
std::unique_ptr<Emitter> loadedWithGuide(Sl::RevisionLoader& loader)
{
    auto emitter = std::make_unique<Emitter>();
    // The order is that of saving: loadGuide reads on from the point where load stopped, so
    // swapping the two calls would read the wrong group.
    emitter->load(loader);
    emitter->loadGuide(loader);
    EXPECT_EQ(remaining(loader), 0u);
    return emitter;
}

// Makes three commits: 123 particles, 321 particles, then a changed guide type. The first two
// share one guide body, the third stores a second one, and each generation has to find the body it
// was written with.
TEST(EmitterStorage, AGuideBodyIsStoredOncePerRevisionAndEveryGenerationReadsItsOwn)
{
    const std::unique_ptr<Emitter> emitter = createEmitter("e", RendererType::Cpu);
    const int32_t firstType = emitter->guide()->generation()->type();
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    // Writes both groups into one generation and lets go of the saver at the end of the call,
    // before the next commit asks the store for a new one.
    const auto commit = [&] {
        auto saver = store.commit();
        emitter->save(*saver);
        emitter->saveGuide(*saver);
    };
    // The guide of a new emitter completes itself when it first re-reads the emitter.
    emitter->setMaxNumParticles(123u);
    commit();
    const uuid first = emitter->guide()->bodyRevision();
    // The guide's body is filed under the emitter's id together with the guide's own body
    // revision, so it can stay in place while the emitter's revision moves on.
    EXPECT_EQ(store.objectSaver(emitter->id(), first), nullptr);

    // An edit of the emitter that the guide re-reads without a change keeps the guide's body.
    emitter->setMaxNumParticles(321u);
    const size_t before = store.storedBytes();
    commit();
    EXPECT_EQ(emitter->guide()->bodyRevision(), first);
    const Bytes guideBody = revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->guide()->save(saver); });
    // This commit stores a new body for the emitter, so the store does grow. The growth being
    // smaller than one guide body shows that the guide was not written a second time.
    EXPECT_LT(store.storedBytes() - before, guideBody.size());

    // A change of the guide stores a body of a new revision beside the first.
    emitter->guide()->generation()->setType(firstType == 10 ? 12 : 10);
    commit();
    const uuid second = emitter->guide()->bodyRevision();
    EXPECT_NE(second, first);
    EXPECT_NO_THROW(store.objectLoader(emitter->id(), first));

    const auto latest = loadedWithGuide(*store.currentLoader());
    ASSERT_TRUE(latest->guide());
    EXPECT_EQ(latest->guide()->generation()->type(), emitter->guide()->generation()->type());
    EXPECT_EQ(latest->guide()->bodyRevision(), second);
    // The previous generation is that of the second commit. It therefore has 321 particles
    // together with the first guide type and the first body revision.
    const auto earlier = loadedWithGuide(*store.previousLoader());
    ASSERT_TRUE(earlier->guide());
    EXPECT_EQ(earlier->guide()->generation()->type(), firstType);
    EXPECT_EQ(earlier->guide()->bodyRevision(), first);
    EXPECT_EQ(earlier->maxNumParticles(), 321u);
}

// In groups of revision 12 the guide's body stands inside the group, after an optional synced
// revision and the has_guide flag. The test writes such a group by hand, loads it and passes it on
// through the current format.
TEST(EmitterStorage, GuideGroupsOfRevision12HoldTheBodyInLine)
{
    const std::unique_ptr<Emitter> emitter = createEmitter("e", RendererType::Cpu);
    const Bytes body = revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->guide()->save(saver); });
    const Bytes old = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group(saver, 12);
        Sl::saveOptionalUuid(nullptr, saver, boost::none);
        saver.writeBool("has_guide", true);
        emitter->guide()->save(saver);
    });
    Emitter copy;
    const auto loader = revisionLoaderOver(old);
    copy.loadGuide(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    ASSERT_TRUE(copy.guide());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { copy.guide()->save(saver); }), body);
    // Written again, the group is of the current revision and reads back to the same body.
    const Bytes current = revisionBytesOf([&](Sl::RevisionSaver& saver) { copy.saveGuide(saver); });
    Emitter again;
    again.loadGuide(*revisionLoaderOver(current));
    ASSERT_TRUE(again.guide());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { again.guide()->save(saver); }), body);
    // The body revision has to survive saving and loading in the current format. The comparison is
    // with copy, which was loaded from the old group, and not with the emitter that wrote it.
    EXPECT_EQ(again.guide()->bodyRevision(), copy.guide()->bodyRevision());
}

} // namespace EmitterStorageTests

// ---- Emitter reflection ----

namespace EmitterReflectionTests {

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

// An empty map for the sync and resolve calls below: these tests reach their sources through the
// direct pointer or the effect.
const ResourceMap NoEmitterResources;

// A source with an id and no path, the form for an emitter in the same file.
ReflSource byId(const Emitter& emitter)
{
    return ReflSource{boost::none, emitter.id()};
}

// Provides a source emitter with two linked blocks and a reflection of it that has not been synced
// yet. Tests call sync() themselves, so they can look at the state before it or change the source
// first. Both owners are declared ahead of the emitters and are destroyed after them.
struct ReflectionFixture : testing::Test {
    ReflectionFixture()
    {
        source.setOwner(&sourceOwner);
        a = &add<TestFunc>(source);
        b = &add<TestFunc>(source);
        source.connectBlocks(*a, TestFunc::OutputKey, *b, 0);
        reflection = Emitter::createReflection(source, byId(source));
        reflection->setOwner(&owner);
    }

    // Passes null for the effect, so the fixture's tests see what comes from the direct source
    // alone.
    void sync() { reflection->syncReflection(nullptr, &source, NoEmitterResources); }
    // A mirror shares its emitter id with the source block but has an id of its own, hence this
    // lookup. The result is dereferenced unchecked: call it after a sync, and only for a block
    // that has a mirror.
    Block& mirrorOf(const Block& block) { return *reflection->findBlockByEmitterId(block.emitterId()); }

    TestEmitterOwner sourceOwner;
    TestEmitterOwner owner;
    Emitter source{"source"};
    TestFunc* a = nullptr;
    TestFunc* b = nullptr;
    std::unique_ptr<Emitter> reflection;
};

TEST_F(ReflectionFixture, TheFirstSyncFillsAnEmptyReflection)
{
    source.setMaxNumParticles(40u);
    // The fixture's reflection was created before the particle count was set. A new one takes the
    // 40 when it is created, which is why the checks before sync() already see it.
    reflection = Emitter::createReflection(source, byId(source));
    reflection->setOwner(&owner);
    EXPECT_EQ(reflection->allBlocks().size(), 0u);
    EXPECT_TRUE(reflection->isReflSyncPending());
    EXPECT_EQ(reflection->maxNumParticles(), 40u);
    EXPECT_FALSE(reflection->props()[4]->hasOverride()); // the source's override is the default

    sync();
    ASSERT_EQ(reflection->allBlocks().size(), 2u);
    EXPECT_EQ(reflection->reflBlocks().size(), 2u);
    EXPECT_FALSE(reflection->isReflSyncPending());
    EXPECT_FALSE(reflection->isSyncingReflection());
    // The reflection remembers which revision of the source it has taken over, so a later sync can
    // tell whether the source has moved.
    EXPECT_EQ(reflection->dirReflRev(), source.revision());
    const Block& ma = mirrorOf(*a);
    const Block& mb = mirrorOf(*b);
    EXPECT_NE(ma.id(), a->id());
    EXPECT_TRUE(reflection->isReflected(ma));
    EXPECT_TRUE(reflection->links().empty());
    ASSERT_EQ(reflection->reflLinks().size(), 1u);
    // The mirrored link joins the two mirrors and not the source's blocks: both ends are
    // translated to the connectors of the reflection.
    EXPECT_EQ(reflection->reflLinks()[0],
              (Link{ma.connectorRefByKey(TestFunc::OutputKey), mb.connectorRefByKey(0)}));
    // Two blocks and a link arrived, yet the owner is told once. The sync gathers its changes into
    // one notification.
    EXPECT_EQ(owner.flags, std::vector<int>{1});
}

TEST_F(ReflectionFixture, LaterSyncsFollowOnlyWhatMoved)
{
    sync();
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    const std::vector<Link> links = reflection->reflLinks();
    owner.flags.clear();

    sync(); // nothing changed
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_EQ(reflection->deepRevision(), deep);
    EXPECT_EQ(reflection->reflLinks(), links);
    EXPECT_TRUE(owner.flags.empty());

    // A change inside one source block reaches only its mirror, and only the deep revision.
    const uuid otherBlock = mirrorOf(*b).revision();
    // Edits the source block's gain. The mirror takes the 3.0 as its underlying value and not as
    // an override, so an override of its own could still lie on top.
    a->gain().edit(3.0f);
    sync();
    EXPECT_EQ(static_cast<TestFunc&>(mirrorOf(*a)).gain().value(), 3.0f);
    EXPECT_FALSE(static_cast<TestFunc&>(mirrorOf(*a)).gain().hasOverride());
    EXPECT_EQ(mirrorOf(*b).revision(), otherBlock);
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_NE(reflection->deepRevision(), deep);
}

// The reflection starts with two mirrors and two own blocks. An own link runs from the mirror of a
// into own, and ownReflecting names that mirror as its source. When a leaves the source, whatever
// depended on its mirror has to be cleaned up in the same sync.
TEST_F(ReflectionFixture, BlocksGoneFromTheSourceLeaveButOwnBlocksStay)
{
    sync();
    TestFunc& own = add<TestFunc>(*reflection);
    TestFunc& ownReflecting = add<TestFunc>(*reflection);
    // Kept as a value because the sync destroys this mirror, and mirrorOf(*a) would then have
    // nothing to return.
    const uuid mirrorA = mirrorOf(*a).id();
    ownReflecting.setReflSource(ReflSource{boost::none, mirrorA});
    reflection->connectBlocks(mirrorOf(*a), TestFunc::OutputKey, own, 0);

    source.removeBlock(a->id());
    sync();
    EXPECT_FALSE(reflection->findBlock(mirrorA));
    EXPECT_EQ(reflection->allBlocks().size(), 3u); // b's mirror and the two own blocks
    EXPECT_EQ(reflection->reflBlocks().size(), 1u);
    EXPECT_FALSE(ownReflecting.reflSource());
    // The own link that ended at the removed mirror went with it, and so did the reflected one.
    EXPECT_TRUE(reflection->links().empty());
    EXPECT_TRUE(reflection->reflLinks().empty());
}

// The counterpart to a change inside one block: the particle count is the source's own data, so
// taking it over renews the revision as well as the deep revision.
TEST_F(ReflectionFixture, ASyncThatChangesTheEmitterRenewsItsRevisions)
{
    sync();
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    source.setMaxNumParticles(77u);
    sync();
    EXPECT_EQ(reflection->maxNumParticles(), 77u);
    EXPECT_NE(reflection->revision(), revision);
    EXPECT_NE(reflection->deepRevision(), deep);
}

TEST_F(ReflectionFixture, AGlobalParameterGoneFromTheSourceMarksTheGlobalParametersChanged)
{
    auto param = BlockGlobParamTyped<float>::create();
    const uuid paramId = param->id();
    source.addBlock(std::move(param));
    sync();
    ASSERT_EQ(reflection->reflBlocks().size(), 3u);
    EXPECT_TRUE(reflection->globalParamsChangedFlag());
    // The flag stays up until it is cleared. Without this call the last check would pass on the
    // mark left by the first sync.
    reflection->clearGlobalParamsChanged();

    source.removeBlock(paramId);
    sync();
    EXPECT_EQ(reflection->reflBlocks().size(), 2u);
    EXPECT_TRUE(reflection->globalParamsChangedFlag());
}

// A reflected property has two layers, the value from the source and an override of the
// reflection's own. Syncs write the lower layer and leave the override alone.
TEST_F(ReflectionFixture, OwnOverridesWinOverTheSourcesValues)
{
    sync();
    reflection->setMaxNumParticles(7u);
    source.setMaxNumParticles(30u);
    source.setMaterial(Ps::EnumMaterial::Add);
    sync();
    EXPECT_EQ(reflection->maxNumParticles(), 7u);
    EXPECT_EQ(reflection->materialValue(), Ps::EnumMaterial::Add);
    EXPECT_FALSE(reflection->props()[7]->hasOverride());
    // Taking the override away shows 30 at once, with no further sync: the earlier sync had
    // already stored it beneath the 7.
    reflection->setMaxNumParticles(boost::none);
    EXPECT_EQ(reflection->maxNumParticles(), 30u);
}

// Both ways of ending a reflection turn mirrored links into own ones but place them differently.
// separate() puts them ahead of the own links, and resolving without a source puts them behind.
TEST_F(ReflectionFixture, SeparatingAndResolvingKeepTheMirroredLinks)
{
    sync();
    TestFunc& own = add<TestFunc>(*reflection);
    reflection->connectBlocks(mirrorOf(*b), TestFunc::OutputKey, own, 0);
    // The links are copied here because separate() empties and refills the lists they come from.
    const Link mirrored = reflection->reflLinks()[0];
    const Link ownLink = reflection->links()[0];

    Emitter& separated = *reflection;
    separated.separate();
    EXPECT_FALSE(separated.reflectionSource());
    EXPECT_TRUE(separated.reflBlocks().empty());
    EXPECT_EQ(separated.links(), (std::vector<Link>{mirrored, ownLink}));

    // Resolving with a source that cannot be found puts them after the own links, and renews the
    // system identities of the emitter and all its blocks.
    std::unique_ptr<Emitter> other = Emitter::createReflection(source, byId(source));
    other->syncReflection(nullptr, &source, NoEmitterResources);
    TestFunc& otherOwn = add<TestFunc>(*other);
    other->connectBlocks(*other->findBlockByEmitterId(b->emitterId()), TestFunc::OutputKey, otherOwn, 0);
    const Link otherMirrored = other->reflLinks()[0];
    const Link otherOwnLink = other->links()[0];
    const uuid systemId = other->systemId();
    // Collected before resolving. The check at the end looks for each new system id among all the
    // old ones, so two blocks that merely swapped ids would be caught as well.
    std::vector<uuid> blockSystemIds;
    for (const Block& block : other->allBlocks()) {
        blockSystemIds.push_back(block.systemId());
    }
    System effect("fx");
    other->resolveReflection(effect, NoEmitterResources);
    EXPECT_EQ(other->links(), (std::vector<Link>{otherOwnLink, otherMirrored}));
    EXPECT_TRUE(other->reflLinks().empty());
    EXPECT_TRUE(other->reflBlocks().empty());
    EXPECT_NE(other->systemId(), systemId);
    for (const Block& block : other->allBlocks()) {
        EXPECT_EQ(std::count(blockSystemIds.begin(), blockSystemIds.end(), block.systemId()), 0);
    }
}

// Resolving looks the source up in the effect by its id. Mirrors whose source block is still there
// remain reflected; the others become own blocks and are not deleted, unlike in an ordinary sync.
TEST_F(ReflectionFixture, ResolvingWithAFoundSourceKeepsWhatItStillGives)
{
    System effect("fx");
    auto sourceResource = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>("s"));
    Emitter& inEffect = sourceResource->emitter();
    TestFunc& kept = add<TestFunc>(inEffect);
    TestFunc& dropped = add<TestFunc>(inEffect);
    effect.addEmitterResource(std::move(sourceResource));
    std::unique_ptr<Emitter> mirror = Emitter::createReflection(inEffect, byId(inEffect));
    mirror->syncReflection(nullptr, &inEffect, NoEmitterResources);
    ASSERT_EQ(mirror->reflBlocks().size(), 2u);

    // No sync follows this removal, so the mirror still lists two reflected blocks when it is
    // resolved. The result is one reflected block out of two.
    inEffect.removeBlock(dropped.id());
    mirror->resolveReflection(effect, NoEmitterResources);
    ASSERT_EQ(mirror->reflBlocks().size(), 1u);
    EXPECT_EQ(mirror->findBlock(mirror->reflBlocks()[0])->emitterId(), kept.emitterId());
    EXPECT_EQ(mirror->allBlocks().size(), 2u); // the dropped mirror stays as an own block
}

TEST(EmitterReflection, CounterpartAndDirectSourceMerge)
{
    // T holds Q; E is Q's counterpart (same system id) and also reflects D directly.
    System sourceEffect("T");
    auto q = std::make_unique<Emitter>("q");
    Emitter& counterpart = *q;
    sourceEffect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(q)));
    Emitter direct("d");
    TestFunc& qa = add<TestFunc>(counterpart);
    TestFunc& qb = add<TestFunc>(counterpart);
    TestFunc& da = add<TestFunc>(direct);
    TestFunc& db = add<TestFunc>(direct);
    counterpart.connectBlocks(qa, TestFunc::OutputKey, qb, 0);
    direct.connectBlocks(da, TestFunc::OutputKey, db, 0);

    // The clone keeps the system id, by which the sync finds its counterpart in T. Both emitters
    // are changed after this line, so the values checked below must have come through the sync.
    std::unique_ptr<Emitter> e = Emitter::cloneKeepingSystemId(counterpart);
    e->setReflectionSource(byId(direct));
    counterpart.setMaxNumParticles(11u);
    counterpart.setMaxAgeSorting(5.0f);
    // Without an override the direct source has just its default age of 10, and the counterpart's
    // 5 must win. The Multiply set next is an override and must come through.
    direct.setMaxAgeSorting(boost::none);
    direct.setMaterial(Ps::EnumMaterial::Multiply);
    e->syncReflection(&sourceEffect, &direct, NoEmitterResources);

    // A direct source's default does not replace the counterpart's value, its override does.
    EXPECT_EQ(e->maxNumParticles(), 11u);
    EXPECT_EQ(e->maxAgeSorting(), 5.0f);
    EXPECT_EQ(e->materialValue(), Ps::EnumMaterial::Multiply);
    // The revision taken from the counterpart is recorded separately from dirReflRev, which
    // belongs to the direct source.
    EXPECT_EQ(e->sysReflRev(), counterpart.revision());
    // Only the counterpart's blocks are mirrored without a reflected emitter of T.
    EXPECT_EQ(e->allBlocks().size(), 2u);
    EXPECT_TRUE(e->findBlockBySystemId(qa.systemId()));
    EXPECT_FALSE(e->findBlockByEmitterId(da.emitterId()));
}

// Three links compete for input 0 of ec: one from the counterpart (a to c), one from the direct
// source (b to c) and an own one. The direct source's link stays, the other two go, and the
// counterpart's link a to b is unaffected because nothing else feeds that input.
TEST(EmitterReflection, TheDirectSourcesLinkWinsAtAnInputBothFeed)
{
    // E's blocks carry both identities: the counterpart's system ids and the direct source's
    // emitter ids, as a reflected effect's mirror of an emitter that reflects another has them.
    System sourceEffect("T");
    auto q = std::make_unique<Emitter>("q");
    Emitter& counterpart = *q;
    sourceEffect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(q)));
    Emitter direct("d");
    TestFunc& qa = add<TestFunc>(counterpart);
    TestFunc& qb = add<TestFunc>(counterpart);
    TestFunc& qc = add<TestFunc>(counterpart);
    counterpart.connectBlocks(qa, TestFunc::OutputKey, qc, 0);
    counterpart.connectBlocks(qa, TestFunc::OutputKey, qb, 0);

    std::unique_ptr<Emitter> e = Emitter::cloneKeepingSystemId(counterpart);
    // A first sync without a direct source, just to fill e with mirrors of the counterpart's
    // blocks. The direct source is then built to match those.
    e->syncReflection(&sourceEffect, nullptr, NoEmitterResources);
    Block& ea = *e->findBlockBySystemId(qa.systemId());
    Block& eb = *e->findBlockBySystemId(qb.systemId());
    Block& ec = *e->findBlockBySystemId(qc.systemId());
    // The direct source mirrors E's blocks by emitter id and links b into c.
    std::unique_ptr<Block> da = ea.cloneForReflection(ea.emitterId(), boost::none);
    std::unique_ptr<Block> db = eb.cloneForReflection(eb.emitterId(), boost::none);
    std::unique_ptr<Block> dc = ec.cloneForReflection(ec.emitterId(), boost::none);
    Block& dbRef = *db;
    Block& dcRef = *dc;
    direct.addBlock(std::move(da));
    direct.addBlock(std::move(db));
    direct.addBlock(std::move(dc));
    direct.connectBlocks(dbRef, TestFunc::OutputKey, dcRef, 0);
    TestFunc& own = add<TestFunc>(*e);
    e->connectBlocks(own, TestFunc::OutputKey, ec, 0); // an own link into the same input

    e->setReflectionSource(byId(direct));
    e->syncReflection(&sourceEffect, &direct, NoEmitterResources);
    const Link fromDirect{eb.connectorRefByKey(TestFunc::OutputKey), ec.connectorRefByKey(0)};
    const Link fromCounterpart{ea.connectorRefByKey(TestFunc::OutputKey), eb.connectorRefByKey(0)};
    EXPECT_EQ(e->reflLinks(), (std::vector<Link>{fromCounterpart, fromDirect}));
    // The own link into ec is removed for good and not merely hidden behind the reflected one.
    EXPECT_TRUE(e->links().empty());
}

TEST(EmitterReflection, UpdatersFollowTheirParameterOverRepeatedStructuralSyncs)
{
    TestEmitterOwner owner;
    Emitter source("s");
    auto param = BlockParamUserTyped<glm::vec3>::create();
    // Built from the parameter while param still owns it; the next line moves it into the source.
    auto updater = std::make_unique<BlockParamUserUpdater>(*param);
    BlockParamUser& sourceParam = add(source, std::move(param));
    add(source, std::move(updater));
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    e->setOwner(&owner);

    e->syncReflection(nullptr, &source, NoEmitterResources);
    const Block* mirrorParam = e->findBlockByEmitterId(sourceParam.emitterId());
    ASSERT_TRUE(mirrorParam);
    // Searches anew on each call, so it does not depend on the updater being the same object after
    // a sync. It throws when there is none, since a reference cannot express that.
    const auto mirrorUpdater = [&]() -> const BlockParamUserUpdater& {
        for (const Block& block : e->allBlocks()) {
            if (const BlockParamUserUpdater* found = const_cast<Block&>(block).asParamUserUpdater()) {
                return *found;
            }
        }
        throw std::logic_error("no updater");
    };
    // The source's updater names the source's parameter. Its mirror must name the mirrored
    // parameter, so the sync has to translate the id.
    EXPECT_EQ(mirrorUpdater().paramId(), mirrorParam->id());

    // A second structural sync finds the updater already pointing at its own parameter: it stays.
    source.setName("renamed");
    e->syncReflection(nullptr, &source, NoEmitterResources);
    EXPECT_EQ(mirrorUpdater().paramId(), mirrorParam->id());
    EXPECT_EQ(e->userParamIndices().size(), 1u);

    // The parameter leaves the source: its mirror goes with the mirrored and the own updaters.
    BlockParamUser& mirrorUser = *e->findBlock(mirrorParam->id())->asParam()->asParamUser();
    e->addBlock(std::make_unique<BlockParamUserUpdater>(mirrorUser));
    ASSERT_EQ(e->allBlocks().size(), 3u);
    // Removing the parameter also takes the updater that names it out of the source, as the next
    // check confirms. The sync then finds neither of the two.
    source.removeBlock(sourceParam.id());
    ASSERT_EQ(source.allBlocks().size(), 0u);
    e->syncReflection(nullptr, &source, NoEmitterResources);
    EXPECT_EQ(e->allBlocks().size(), 0u);
    EXPECT_TRUE(e->reflBlocks().empty());
    EXPECT_TRUE(e->userParamIndices().empty());
}

TEST(EmitterReflection, ParameterBlocksKeepTheSourcesOrder)
{
    Emitter source("s");
    TestParam& first = add<TestParam>(source);
    TestParam& second = add<TestParam>(source);
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    // Added before the first sync, so the own parameter stands at place 0 and the mirrors follow
    // it.
    TestParam& own = add<TestParam>(*e);
    e->syncReflection(nullptr, &source, NoEmitterResources);
    // Puts second ahead of first in the source's list. After the sync the mirrors swap within
    // places 1 and 2, while the own parameter stays in front.
    source.paramBlocks().move(1, 0);
    source.setName("moved"); // the order is the emitter's own data
    e->syncReflection(nullptr, &source, NoEmitterResources);
    const IdList<BlockParam>& params = e->paramBlocks();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params.at(0), own.id()); // no counterpart: keeps its place
    EXPECT_EQ(e->findBlock(params.at(1))->emitterId(), second.emitterId());
    EXPECT_EQ(e->findBlock(params.at(2))->emitterId(), first.emitterId());
}

// In the source, b reflects a. The mirror of b must name the mirror of a and not a itself, whose
// id means nothing inside the reflection.
TEST(EmitterReflection, BlockReflectionsFollowTheSourceBlocksOwn)
{
    Emitter source("s");
    TestFunc& a = add<TestFunc>(source);
    TestFunc& b = add<TestFunc>(source);
    b.setReflSource(ReflSource{boost::none, a.id()});
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    e->syncReflection(nullptr, &source, NoEmitterResources);
    Block& ea = *e->findBlockByEmitterId(a.emitterId());
    Block& eb = *e->findBlockByEmitterId(b.emitterId());
    ASSERT_TRUE(eb.reflSource());
    EXPECT_EQ(eb.reflSource()->id, ea.id());

    b.setReflSource(boost::none);
    source.setName("touched");
    e->syncReflection(nullptr, &source, NoEmitterResources);
    // eb is still the reference taken after the first sync: the mirror is updated in place, and
    // its source goes when the source block's does.
    EXPECT_FALSE(eb.reflSource());
}

TEST(EmitterReflection, MissingLookupsAreSkippedNotFollowed)
{
    // A source block that names a block nobody holds gives its mirror no source.
    Emitter source("s");
    TestFunc& dangling = add<TestFunc>(source);
    dangling.setReflSource(ReflSource{boost::none, randomUuid()});
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    e->syncReflection(nullptr, &source, NoEmitterResources);
    ASSERT_EQ(e->allBlocks().size(), 1u);
    EXPECT_FALSE(e->allBlocks().get(0).reflSource());
    // Once the source is gone, syncs keep what the last one brought.
    e->syncReflection(nullptr, nullptr, NoEmitterResources);
    EXPECT_EQ(e->reflBlocks().size(), 1u);
    // An emitter is never its own source.
    Emitter self("self");
    add<TestFunc>(self);
    // The emitter is passed as its own direct source. Mirroring would double its one block, so the
    // count has to stay at 1.
    self.syncReflection(nullptr, &self, NoEmitterResources);
    EXPECT_TRUE(self.reflBlocks().empty());
    EXPECT_EQ(self.allBlocks().size(), 1u);
}

// Links and blocks that only the reflection sync puts into an emitter.
TEST_F(ReflectionFixture, ReflectedLinksAndBlocksAsTheEmitterSeesThem)
{
    sync();
    Emitter& e = *reflection;
    TestFunc& own = add<TestFunc>(e, 2);
    const Link mirrored = e.reflLinks()[0];

    // A link equal to a reflected one is refused and changes nothing.
    const uuid revision = e.revision();
    EXPECT_FALSE(e.addLink(mirrored));
    EXPECT_EQ(e.revision(), revision);

    e.connectBlocks(mirrorOf(*b), TestFunc::OutputKey, own, 0);
    ASSERT_EQ(e.numLinks(), 2u);
    // numLinks() counts own and reflected links together, and linkAt() numbers the own ones first.
    // With one of each, index 0 is the own link and index 1 the mirrored one.
    EXPECT_EQ(e.linkAt(1), mirrored); // the first index past the own links
    EXPECT_TRUE(e.isReflectedLinkIndex(1));
    EXPECT_EQ(e.findLinkIndex(mirrored.input), 1u);

    // Removing a block takes its own links and keeps the reflected ones.
    e.removeBlock(own.id());
    EXPECT_TRUE(e.links().empty());
    EXPECT_EQ(e.reflLinks(), std::vector<Link>{mirrored});
}

// Removing a mirrored parameter by hand differs from losing it through a sync. Of the three blocks
// the parameter and the own updater go, while the reflected updater stays, since reflected blocks
// follow the source and the source still has it.
TEST(EmitterReflection, RemovingAUserParameterKeepsItsReflectedUpdaters)
{
    Emitter source("s");
    auto param = BlockParamUserTyped<float>::create();
    auto updater = std::make_unique<BlockParamUserUpdater>(*param);
    BlockParamUser& sourceParam = add(source, std::move(param));
    add(source, std::move(updater));
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    e->syncReflection(nullptr, &source, NoEmitterResources);
    Block& mirrorParam = *e->findBlockByEmitterId(sourceParam.emitterId());
    std::unique_ptr<Block> own = std::make_unique<BlockParamUserUpdater>(*mirrorParam.asParam()->asParamUser());
    // Read before the pointer is moved away, so that the updater can be looked up after it is
    // gone.
    const uuid ownId = own->id();
    e->addBlock(std::move(own));
    ASSERT_EQ(e->allBlocks().size(), 3u);

    e->removeBlock(mirrorParam.id());
    EXPECT_FALSE(e->findBlock(ownId));          // the own updater goes with its parameter
    EXPECT_EQ(e->allBlocks().size(), 1u);        // the reflected updater stays
    EXPECT_EQ(e->reflBlocks().size(), 1u);       // the removed mirror left the list
}

TEST(EmitterReflection, AddedReflectionsOfBlocksNameTheirSourceAsTheResourceSeesIt)
{
    auto emitterResource = std::make_unique<ProjectResourceEmitter>(std::make_unique<Emitter>("e"));
    Emitter& emitter = *emitterResource->emitter();
    // The handler gives the emitter its file path, against which sources in other files are
    // expressed. It also takes ownership of the resource, so it has to stay in scope while emitter
    // is used.
    auto handler =
        std::make_shared<ProjectResourceHandler>(nullptr, nullptr, "/p/fx/e.cved", std::move(emitterResource));
    TestFunc& local = add<TestFunc>(emitter);
    local.gain().setOverride(4.0f);

    Block* sameFile = emitter.addReflectionOf(local);
    ASSERT_TRUE(sameFile);
    // The block lives in the same file, so its id is enough and no path is stored.
    EXPECT_TRUE(sameFile->reflSource() == (ReflSource{boost::none, local.id()}));
    EXPECT_FALSE(emitter.isReflected(*sameFile)); // an own block that reflects another
    EXPECT_NE(sameFile->emitterId(), local.emitterId());
    EXPECT_EQ(static_cast<TestFunc&>(*sameFile).gain().value(), 4.0f);
    // The 4.0 is an override in the source block but the underlying value in the reflection, as
    // with properties taken over by a sync.
    EXPECT_FALSE(static_cast<TestFunc&>(*sameFile).gain().hasOverride());

    auto other = std::make_shared<ProjectResourceHandler>(
        nullptr, nullptr, "/p/lib/b.cved", std::make_unique<ProjectResourceBlock>(std::make_unique<TestFunc>()));
    const Block& shared = other->resource()->asBlockResource()->block();
    Block* otherFile = emitter.addReflectionOf(shared);
    ASSERT_TRUE(otherFile);
    // The path is relative to the folder of the emitter's file: from /p/fx one level up and into
    // lib. No id is given, because the other file holds a single block.
    EXPECT_TRUE(otherFile->reflSource() == (ReflSource{boost::filesystem::path("../lib/b.cved"), boost::none}));

    // Without a holding resource no source can be named.
    Emitter loose("loose");
    // The call answers null and adds nothing, so callers have to check the result before using the
    // new block.
    EXPECT_FALSE(loose.addReflectionOf(local));
    EXPECT_EQ(loose.allBlocks().size(), 0u);
}

} // namespace EmitterReflectionTests

} // namespace
