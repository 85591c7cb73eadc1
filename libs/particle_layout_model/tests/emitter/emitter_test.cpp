#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

struct EmitterFixture : testing::Test {
    EmitterFixture() { emitter.setOwner(&owner); }

    // Runs the change and reports which revisions it renewed and what the owner heard.
    struct Outcome {
        bool revision;
        bool deepRevision;
        std::vector<int> flags;
    };
    Outcome observe(const std::function<void()>& change)
    {
        const uuid revision = emitter.revision();
        const uuid deep = emitter.deepRevision();
        owner.flags.clear();
        change();
        return {emitter.revision() != revision, emitter.deepRevision() != deep, owner.flags};
    }

    TestEmitterOwner owner;
    Emitter emitter{"emitter"};
};

std::vector<uuid> idsOf(const IdListBase& list)
{
    return list.ids();
}

// A second block with the block's identity, as a load of it makes.
std::unique_ptr<Block> sameIdentity(const Block& block)
{
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block.save(s); });
    return loadBlock(*revisionLoaderOver(bytes));
}

// A parameter that counts as a user parameter. The user-parameter kinds are not part of the model
// yet, and the emitter only asks whether the answer is null.
class TestUserParam final : public BlockParam {
public:
    BlockParamUser* asParamUser() override { return reinterpret_cast<BlockParamUser*>(this); }
    void updateConnectors() override { setConnectors({}); }
    void compileInit(ExportChainBuilder&, ExportChainBuilder&) const override {}
    void compileUpdate(ExportChainBuilder&) const override {}
    bool checkExport(EmitterExportValidityChecker&) const override { return true; }
    void writeExport(EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_user_param");
        return name;
    }
    void syncReflection(const ReflectionSources&) override {}
    std::unique_ptr<Block> clone() const override { return std::make_unique<TestUserParam>(); }
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}
};

} // namespace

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
    EXPECT_EQ(copy.props()[4]->hasOverride(), true); // overrides come along
    EXPECT_TRUE(copy.enabled());
    EXPECT_TRUE(copy.isReflSyncPending());
    EXPECT_EQ(copy.allBlocks().size(), 0u);
}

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
    EXPECT_EQ(&emitter.generatorBlocks().get(0), generator.asGenerator());
    EXPECT_EQ(generator.owner(), &emitter);
    EXPECT_EQ(generator.emitter(), &emitter);
    EXPECT_TRUE(emitter.userParamIndices().empty());

    // The same id a second time is refused.
    EXPECT_FALSE(emitter.addBlock(nullptr));
    const Outcome refused = observe([&] { EXPECT_FALSE(emitter.addBlock(sameIdentity(time))); });
    EXPECT_FALSE(refused.revision);
    EXPECT_EQ(emitter.allBlocks().size(), 7u);
    EXPECT_EQ(emitter.findBlock(time.id()), &time);
}

TEST_F(EmitterFixture, RebuildingCategoriesDropsDanglingIdsAndAppendsMissingOnes)
{
    Block& a = add<TestFunc>(emitter);
    Block& b = add<TestFunc>(emitter);
    Block& c = add<TestFunc>(emitter);
    const uuid ghost = randomUuid();
    emitter.allBlocks().appendUnique(ghost);
    emitter.allBlocks().retainIf([&](const uuid& id) { return id != a.id(); });
    emitter.allBlocks().move(0, 1); // c, b, ghost
    emitter.rebuildCategories();
    EXPECT_EQ(idsOf(emitter.allBlocks()), (std::vector<uuid>{c.id(), b.id(), a.id()}));
    EXPECT_EQ(idsOf(emitter.funcBlocks()), (std::vector<uuid>{a.id(), b.id(), c.id()}));
}

TEST_F(EmitterFixture, RevisionsAndNotificationsOfEachChange)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool revision;
        bool deepRevision;
        std::vector<int> flags;
    };
    TestFunc* func = nullptr;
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
    EXPECT_EQ(emitter.paramsLayoutDisp(), glm::vec2(1, 2));
    EXPECT_EQ(emitter.name(), "other");
    EXPECT_FALSE(emitter.reflectionSource());
    emitter.setReflectionSource(ReflSource{});
    EXPECT_FALSE(emitter.reflectionSource()); // a source that names nothing is none
}

TEST_F(EmitterFixture, AFreshCopySwallowsBlockChangesUntilItsSync)
{
    Emitter copy(emitter);
    TestEmitterOwner copyOwner;
    copy.setOwner(&copyOwner);
    TestFunc& func = add<TestFunc>(copy);
    copyOwner.flags.clear();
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
        const Outcome added = observe([&] { EXPECT_TRUE(emitter.addLink(link)); });
        EXPECT_TRUE(added.revision);
        EXPECT_TRUE(added.deepRevision);
        EXPECT_EQ(added.flags, std::vector<int>{1});
    }
}

TEST_F(EmitterFixture, LinkRules)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestFunc& c = add<TestFunc>(emitter, 2);
    const Link ab{a.connectorRefByKey(TestFunc::OutputKey), b.connectorRefByKey(0)};
    ASSERT_TRUE(emitter.addLink(ab));

    const Outcome equal = observe([&] { EXPECT_FALSE(emitter.addLink(ab)); });
    EXPECT_FALSE(equal.revision);
    EXPECT_TRUE(equal.flags.empty());

    const Link mistyped{ConnectorRef{a.id(), outputConnector(EnumConnectorType::Vec2, TestFunc::OutputKey)},
                        b.connectorRefByKey(0)};
    EXPECT_FALSE(emitter.addLink(mistyped));

    // A second link into the same input replaces the first, at the end of the list.
    emitter.connectBlocks(a, TestFunc::OutputKey, c, 0);
    const Outcome replaced = observe([&] { emitter.connectBlocks(c, TestFunc::OutputKey, b, 0); });
    EXPECT_EQ(replaced.flags, std::vector<int>{1});
    ASSERT_EQ(emitter.numLinks(), 2u);
    EXPECT_EQ(emitter.linkAt(1).output.blockId, c.id());
    EXPECT_FALSE(emitter.isReflectedLinkIndex(1));
    EXPECT_TRUE(emitter.isReflectedLinkIndex(2));

    EXPECT_EQ(emitter.findLinkIndex(a.connectorRefByKey(TestFunc::OutputKey)), 0u); // by its output end
    EXPECT_EQ(emitter.findLinkIndex(b.connectorRefByKey(0)), 1u);                    // by its input end
    EXPECT_EQ(emitter.findLinkIndexBetween(a, TestFunc::OutputKey, c, 0), 0u);
    EXPECT_FALSE(emitter.findLinkIndexBetween(a, TestFunc::OutputKey, c, 5)); // c has no key 5
    EXPECT_EQ(emitter.findLinkIndexByEnds(c.connectorRefByKey(TestFunc::OutputKey), b, 0), 1u);

    const Outcome none = observe([&] { emitter.removeLinksAt(c.connectorRefByKey(1)); });
    EXPECT_FALSE(none.revision);
    EXPECT_TRUE(none.flags.empty());
    const Outcome removed = observe([&] { emitter.removeLinksAt(c.connectorRefByKey(TestFunc::OutputKey)); });
    EXPECT_TRUE(removed.revision);
    EXPECT_EQ(emitter.numLinks(), 1u);
}

TEST_F(EmitterFixture, LinksToBlocksOutsideTheEmitterAreRefused)
{
    TestFunc& own = add<TestFunc>(emitter);
    TestFunc& other = add<TestFunc>(emitter);
    // A block not (yet) added has no connectors; another emitter's block has its own.
    const auto loose = std::make_unique<TestFunc>();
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
        {"connectFromBlock from a loose block", [&] { emitter.connectFromBlock(*loose, TestFunc::OutputKey, otherIn); }},
        {"connectFromBlock into another emitter's end",
            [&] { emitter.connectFromBlock(own, TestFunc::OutputKey, foreign.connectorRefByKey(0)); }},
        {"connectToBlock from an empty end", [&] { emitter.connectToBlock(ConnectorRef{}, other, 0); }},
    };
    for (const auto& [name, link] : cases) {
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

TEST_F(EmitterFixture, ConnectorsThatGoTakeTheirLinksAlong)
{
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    TestFunc& func = add<TestFunc>(emitter);
    func.setConnectors({outputConnector(EnumConnectorType::Vec3, TestFunc::OutputKey)});
    emitter.connectBlocks(func, TestFunc::OutputKey, positioner, BlockPositioner::PositionKey);
    ASSERT_EQ(emitter.numLinks(), 1u);

    const Outcome dropped = observe([&] { positioner.positionProp().setExternal(false); });
    EXPECT_EQ(emitter.numLinks(), 0u);
    EXPECT_TRUE(dropped.revision);
    EXPECT_EQ(dropped.flags, (std::vector<int>{1, 1})); // the dropped link, then the block's change
}

TEST_F(EmitterFixture, RemovingABlockTakesItsLinksAndTheReflectionsThatNameIt)
{
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestFunc& reflection = add<TestFunc>(emitter);
    reflection.setReflSource(ReflSource{boost::none, a.id()});
    b.setReflSource(ReflSource{boost::filesystem::path("elsewhere.cved"), boost::none});
    emitter.connectBlocks(a, TestFunc::OutputKey, b, 0);
    emitter.connectBlocks(b, TestFunc::OutputKey, reflection, 0);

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

TEST_F(EmitterFixture, LookupsByEmitterAndSystemIdentity)
{
    TestFunc& a = add<TestFunc>(emitter);
    EXPECT_EQ(emitter.findBlockByEmitterId(a.emitterId()), &a);
    EXPECT_EQ(emitter.findBlockBySystemId(a.systemId()), &a);
    EXPECT_EQ(emitter.findBlockByEmitterId(a.id()), nullptr);
    EXPECT_EQ(static_cast<const Emitter&>(emitter).findBlock(a.id()), &a);
}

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

    int holders = 0;
    emitter.forEachDependencyHolder([&holders](ExternalDependencyHolder& holder) {
        EXPECT_EQ(holder.numTextures(), 0u);
        ++holders;
    });
    EXPECT_EQ(holders, 2);
}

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

TEST(EmitterInEffect, ReflectionsAreFoundThroughEveryReflectingEmitter)
{
    System effect("fx");
    const auto addEmitter = [&effect]() -> Emitter& {
        auto owned = std::make_unique<Emitter>("e");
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
    EXPECT_FALSE(first.isReflectedBy(source.id()));

    // Emitters that reflect each other end the walk instead of recursing without end.
    Emitter& a = addEmitter();
    Emitter& b = addEmitter();
    reflect(a, b);
    reflect(b, a);
    EXPECT_TRUE(a.isReflectedBy(b.id()));
    EXPECT_FALSE(a.isReflectedBy(unrelated.id()));
    EXPECT_FALSE(a.attachesEmitter(b.id()));

    Emitter alone("alone");
    TestEmitterOwner owner;
    alone.setOwner(&owner);
    EXPECT_FALSE(alone.isReflectedBy(source.id())); // no effect to walk
}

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

    const std::vector<std::pair<int32_t, ParticlesSorting>> sortings{
        {0, ParticlesSorting::None}, {1, ParticlesSorting::DepthCorrect}, {2, ParticlesSorting::OlderFirst},
        {7, ParticlesSorting::None}};
    for (const auto& [sorting, expected] : sortings) {
        effect.setSortingOverride(static_cast<SystemSorting>(sorting));
        EXPECT_EQ(emitter.effectiveSorting(), expected) << sorting;
    }
    const std::vector<std::pair<int32_t, Ps::EnumMaterial>> blendings{
        {0, Ps::EnumMaterial::Normal}, {1, Ps::EnumMaterial::Add}, {2, Ps::EnumMaterial::Multiply}, {3, Ps::EnumMaterial::Add}};
    for (const auto& [blending, expected] : blendings) {
        effect.setBlendingOverride(static_cast<SystemBlending>(blending));
        EXPECT_EQ(emitter.effectiveMaterial(), expected) << blending;
    }
}

TEST_F(EmitterFixture, UserParamIndicesForgetBlocksThatLeftTheList)
{
    TestParam& param = add<TestParam>(emitter);
    const uuid gone = randomUuid();
    UserParamIndices indices{{gone, 0}, {param.id(), 2}};
    updateUserParamIndices(indices, emitter.paramBlocks());
    EXPECT_EQ(indices, (UserParamIndices{{param.id(), 2}})); // a kept entry keeps its index
    EXPECT_EQ(userParamIndex(indices, param.id()), uint16_t{2});
    EXPECT_FALSE(userParamIndex(indices, gone));
    EXPECT_TRUE(emitter.userParamIndices().empty()); // a plain parameter gets no index
}

TEST_F(EmitterFixture, UserParametersTakeTheSmallestFreeIndex)
{
    const Block& first = add<TestUserParam>(emitter);
    const Block& second = add<TestUserParam>(emitter);
    const Block& plain = add<TestParam>(emitter);
    const Block& third = add<TestUserParam>(emitter);
    EXPECT_EQ(emitter.userParamIndices(), (UserParamIndices{{first.id(), 0}, {second.id(), 1}, {third.id(), 2}}));
    EXPECT_FALSE(userParamIndex(emitter.userParamIndices(), plain.id()));

    // Holding 0 and 2, a new parameter takes the freed 1 and the next one 3.
    emitter.removeBlock(second.id());
    const Block& fourth = add<TestUserParam>(emitter);
    const Block& fifth = add<TestUserParam>(emitter);
    EXPECT_EQ(emitter.userParamIndices(),
              (UserParamIndices{{first.id(), 0}, {third.id(), 2}, {fourth.id(), 1}, {fifth.id(), 3}}));
}
