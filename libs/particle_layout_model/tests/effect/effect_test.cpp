#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "serializer/testing/bytes.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include <gtest/gtest.h>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <algorithm>

// ---- System reflection ----

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

const ResourceMap NoResources;

Emitter& addNamedEmitter(System& effect, const std::string& name)
{
    auto holder = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>(name));
    Emitter& added = holder->emitter();
    effect.addEmitterResource(std::move(holder));
    return added;
}

Block& addBlockResource(System& effect)
{
    auto holder = std::make_unique<SystemResourceBlock>(std::make_unique<TestFunc>());
    Block& added = holder->block();
    effect.addBlockResource(std::move(holder));
    return added;
}

std::vector<uuid> systemIdsOf(const System& effect)
{
    std::vector<uuid> ids;
    for (const Emitter& emitter : effect.emitters()) {
        ids.push_back(emitter.systemId());
    }
    return ids;
}

struct EffectReflectionFixture : testing::Test {
    EffectReflectionFixture()
    {
        Emitter& a = addNamedEmitter(source, "a");
        add<TestFunc>(a);
        addNamedEmitter(source, "b");
        addBlockResource(source);
        source.setFpsOverride(60.0f);
        reflection = System::createReflection(source, "source.cved");
    }

    void sync() { reflection->syncReflections(&source, NoResources); }

    System source{"source"};
    std::unique_ptr<System> reflection;
};

} // namespace

TEST_F(EffectReflectionFixture, ANewReflectionMirrorsEveryResourceAfterItsFirstSync)
{
    EXPECT_EQ(reflection->fps(), 60.0f);
    EXPECT_FALSE(reflection->props()[1]->hasOverride());
    EXPECT_EQ(reflection->reflectionSourcePath(), boost::filesystem::path("source.cved"));
    EXPECT_EQ(reflection->emitters().size(), 0u);

    sync();
    EXPECT_EQ(reflection->syncedRevision(), source.revision());
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source));
    ASSERT_EQ(reflection->blockResources().size(), 1u);
    EXPECT_EQ(reflection->blockResources().get(0).systemId(), source.blockResources().get(0).systemId());
    EXPECT_EQ(reflection->reflectedResources().size(), 3u);
    for (const Emitter& emitter : reflection->emitters()) {
        EXPECT_TRUE(reflection->isReflectedResource(emitter.id()));
        EXPECT_EQ(emitter.allBlocks().size(), source.findEmitterBySystemId(emitter.systemId())->allBlocks().size());
    }
}

TEST_F(EffectReflectionFixture, OverridesStayWhileDefaultsFollow)
{
    sync();
    reflection->setFpsOverride(25.0f);
    source.setFpsOverride(50.0f);
    sync();
    EXPECT_EQ(reflection->fps(), 25.0f);
    reflection->setFpsOverride(boost::none);
    EXPECT_EQ(reflection->fps(), 50.0f);
}

TEST_F(EffectReflectionFixture, SyncsDropWhatLeftTheSourceButNotTheOwnEmitters)
{
    sync();
    Emitter& own = addNamedEmitter(*reflection, "own");
    source.removeResource(source.emitters().at(0));
    sync();
    EXPECT_EQ(reflection->emitters().size(), 2u);
    EXPECT_TRUE(reflection->findEmitter(own.id()));
    EXPECT_EQ(reflection->reflectedResources().size(), 2u);
    EXPECT_TRUE(reflection->findEmitterBySystemId(source.emitters().get(0).systemId()));
}

TEST_F(EffectReflectionFixture, AnUnchangedSourceChangesNothing)
{
    sync();
    reflection->moveEmitter(1, 0);
    const std::vector<uuid> order = reflection->emitters().ids();
    const boost::optional<uuid> synced = reflection->syncedRevision();
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    sync();
    EXPECT_EQ(reflection->emitters().ids(), order); // the order is only taken with a new revision
    EXPECT_EQ(reflection->syncedRevision(), synced);
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_EQ(reflection->deepRevision(), deep);
    EXPECT_EQ(reflection->reflectedResources().size(), 3u);

    source.setFpsOverride(12.0f);
    sync();
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source)); // the source's order again
}

TEST_F(EffectReflectionFixture, ReflectionsInsideTheSourceNameTheCounterparts)
{
    Emitter& a = source.emitters().get(0);
    Emitter& b = source.emitters().get(1);
    b.setReflectionSource(ReflSource{boost::none, a.id()});
    add<TestFunc>(b); // an own block besides the one it reflects from a
    Block& x = source.blockResources().get(0);
    Block& y = addBlockResource(source);
    y.setReflSource(ReflSource{boost::none, x.id()});
    source.syncReflections(nullptr, NoResources);
    sync();

    const Emitter& ma = *reflection->findEmitterBySystemId(a.systemId());
    const Emitter& mb = *reflection->findEmitterBySystemId(b.systemId());
    ASSERT_TRUE(mb.reflectionSource());
    EXPECT_EQ(mb.reflectionSource()->id, ma.id());
    // Synced from its counterpart and its mirrored source: b's own block once, a's block once,
    // matching a's mirror by emitter id and b's by system id.
    ASSERT_EQ(mb.allBlocks().size(), 2u);
    const Block& fromA = a.allBlocks().get(0);
    const Block* mirrorOfFromA = mb.findBlockByEmitterId(ma.allBlocks().get(0).emitterId());
    ASSERT_TRUE(mirrorOfFromA);
    EXPECT_EQ(mirrorOfFromA->systemId(), b.findBlockByEmitterId(fromA.emitterId())->systemId());
    EXPECT_EQ(mb.reflBlocks().size(), 2u);
    // Block resources are matched by system id (their emitter ids are fresh in a mirror).
    const Block& mx = *reflection->findBlockResourceBySystemId(x.systemId());
    const Block& my = *reflection->findBlockResourceBySystemId(y.systemId());
    ASSERT_TRUE(my.reflSource());
    EXPECT_EQ(my.reflSource()->id, mx.id());

    // A sync with nothing new sets nothing again.
    const uuid deep = reflection->deepRevision();
    sync();
    EXPECT_EQ(reflection->deepRevision(), deep);
}

TEST_F(EffectReflectionFixture, SeparatingEndsEveryMatch)
{
    sync();
    reflection->separate(NoResources);
    EXPECT_FALSE(reflection->reflectionSourcePath());
    EXPECT_TRUE(reflection->reflectedResources().empty());
    for (const Block& block : reflection->blockResources()) {
        EXPECT_FALSE(source.findBlockResourceBySystemId(block.systemId()));
    }
    for (const Emitter& emitter : reflection->emitters()) {
        EXPECT_FALSE(source.findEmitterBySystemId(emitter.systemId()));
        for (const Block& block : emitter.allBlocks()) {
            EXPECT_FALSE(source.findBlockBySystemId(block.systemId()));
        }
    }
}

TEST(EffectReflection, RemovingAnEmitterSeparatesTheOwnEmittersThatReflectIt)
{
    System effect("fx");
    Emitter& a = addNamedEmitter(effect, "a");
    TestFunc& f = add<TestFunc>(a);
    TestFunc& g = add<TestFunc>(a);
    a.connectBlocks(f, TestFunc::OutputKey, g, 0);
    Emitter* b = effect.addEmitterReflection(a);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->reflectionSource());
    EXPECT_EQ(b->reflectionSource()->id, a.id());
    EXPECT_EQ(effect.emitters().at(1), b->id());
    effect.syncReflections(nullptr, NoResources);
    ASSERT_EQ(b->reflBlocks().size(), 2u);
    ASSERT_EQ(b->reflLinks().size(), 1u);

    effect.removeResource(a.id());
    EXPECT_FALSE(b->reflectionSource());
    EXPECT_TRUE(b->reflBlocks().empty());
    EXPECT_EQ(b->links().size(), 1u);
    EXPECT_EQ(b->allBlocks().size(), 2u);
}

TEST(EffectReflection, CopiedEmittersArePastedWithNewIdentities)
{
    System effect("fx");
    Emitter& a = addNamedEmitter(effect, "a");
    Emitter& b = addNamedEmitter(effect, "b");
    Emitter& c = addNamedEmitter(effect, "c");
    // Stored kinds: the copy form goes through the block registry.
    add(a, BlockGlobTime::create());
    add(c, BlockGlobTime::create());
    c.setReflectionSource(ReflSource{boost::none, a.id()});
    effect.syncReflections(nullptr, NoResources);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        effect.saveEmitters(saver, {a.id(), c.id(), randomUuid(), a.id()}); // unknown and repeated ids ignored
    });
    const std::vector<uuid> before = effect.emitters().ids();
    effect.pasteEmitters(*revisionLoaderOver(bytes));

    ASSERT_EQ(effect.emitters().size(), 5u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), effect.emitters().ids().begin()));
    std::vector<uuid> oldSystemIds{a.systemId(), b.systemId(), c.systemId()};
    const Emitter& first = effect.emitters().get(3);
    const Emitter& second = effect.emitters().get(4);
    for (const Emitter* pasted : {&first, &second}) {
        EXPECT_EQ(std::count(before.begin(), before.end(), pasted->id()), 0);
        EXPECT_EQ(std::count(oldSystemIds.begin(), oldSystemIds.end(), pasted->systemId()), 0);
    }
    // The pasted reflection of a names the pasted a.
    const Emitter& pastedC = first.reflectionSource() ? first : second;
    const Emitter& pastedA = first.reflectionSource() ? second : first;
    ASSERT_TRUE(pastedC.reflectionSource());
    EXPECT_EQ(pastedC.reflectionSource()->id, pastedA.id());
    EXPECT_EQ(pastedA.allBlocks().size(), 1u);
    EXPECT_EQ(pastedC.allBlocks().size(), 2u); // its own block and the one it reflects
    EXPECT_EQ(pastedC.reflBlocks().size(), 1u);
}

// ---- System ----

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

namespace {

struct SystemFixture : testing::Test {
    // A new emitter in the effect whose id starts with the given byte.
    Emitter& addEmitter(uint8_t firstByte = 0x80)
    {
        auto emitter = std::make_unique<Emitter>("e");
        while (emitter->id().data[0] != firstByte) {
            emitter = std::make_unique<Emitter>("e");
        }
        Emitter& added = *emitter;
        EXPECT_TRUE(effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter))));
        return added;
    }

    Block& addBlockResource(std::unique_ptr<Block> block)
    {
        Block& added = *block;
        EXPECT_TRUE(effect.addBlockResource(std::make_unique<SystemResourceBlock>(std::move(block))));
        return added;
    }

    std::vector<uuid> emitterOrder() const { return effect.emitters().ids(); }

    struct Revisions {
        bool revision;
        bool deepRevision;
    };
    Revisions observe(const std::function<void()>& change)
    {
        const uuid revision = effect.revision();
        const uuid deep = effect.deepRevision();
        change();
        return {effect.revision() != revision, effect.deepRevision() != deep};
    }

    System effect{"fx"};
};

} // namespace

TEST_F(SystemFixture, NewEffectDefaults)
{
    EXPECT_EQ(effect.name(), "fx");
    EXPECT_EQ(effect.fps(), 30.0f);
    EXPECT_EQ(effect.presimFps(), 10.0f);
    EXPECT_EQ(effect.presimTime(), 0.0f);
    EXPECT_EQ(effect.maxAgeSorting(), 10.0f);
    EXPECT_EQ(effect.seedType(), Ps::EnumSystemSeedType::Random);
    EXPECT_EQ(effect.fixedSeed(), 0u);
    EXPECT_FALSE(effect.isFixedFps());
    EXPECT_EQ(effect.sorting(), SystemSorting::None);
    EXPECT_EQ(effect.blending(), SystemBlending::Normal);
    EXPECT_EQ(effect.emitters().size(), 0u);
    EXPECT_EQ(effect.blockResources().size(), 0u);
    EXPECT_EQ(effect.props().size(), 10u);

    effect.setFpsOverride(60.0f);
    const System copy(effect);
    EXPECT_NE(copy.id(), effect.id());
    EXPECT_EQ(copy.fps(), 60.0f);
    EXPECT_EQ(copy.name(), "fx");
}

TEST_F(SystemFixture, NewEmittersGoToTheEndWhateverTheirIds)
{
    Emitter& late = addEmitter(0xF0);
    Emitter& early = addEmitter(0x01);
    EXPECT_EQ(emitterOrder(), (std::vector<uuid>{late.id(), early.id()}));
    EXPECT_EQ(&effect.emitters().get(1), &early);
    EXPECT_EQ(late.system(), &effect);
    EXPECT_FALSE(effect.addEmitterResource(nullptr));
}

TEST_F(SystemFixture, MovingEmitters)
{
    struct Case {
        uint32_t from;
        boost::optional<uint32_t> target;
        std::vector<int> order;
        bool renewed;
    };
    const std::vector<Case> cases{
        {1, 3u, {0, 2, 1, 3}, true}, {1, 1u, {0, 1, 2, 3}, false}, {1, boost::none, {0, 2, 3, 1}, true},
        {3, 0u, {3, 0, 1, 2}, true}, {0, 4u, {1, 2, 3, 0}, true},  {9, 0u, {0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        System fresh("fx");
        std::vector<uuid> ids;
        for (int i = 0; i < 4; ++i) {
            auto emitter = std::make_unique<Emitter>("e");
            ids.push_back(emitter->id());
            fresh.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        }
        std::vector<uuid> before = fresh.emitters().ids();
        const uuid revision = fresh.revision();
        fresh.moveEmitter(c.from, c.target);
        std::vector<uuid> expected;
        for (int i : c.order) {
            expected.push_back(before[i]);
        }
        EXPECT_EQ(fresh.emitters().ids(), expected) << c.from;
        EXPECT_EQ(fresh.revision() != revision, c.renewed) << c.from;
    }
}

TEST_F(SystemFixture, LookupsAcrossResources)
{
    Emitter& emitter = addEmitter();
    TestFunc& inside = add<TestFunc>(emitter);
    Block& effectBlock = addBlockResource(BlockGlobTime::create());

    EXPECT_EQ(effect.findEmitter(emitter.id()), &emitter);
    EXPECT_EQ(effect.findEmitter(effectBlock.id()), nullptr); // a block resource is no emitter
    EXPECT_EQ(effect.findBlock(effectBlock.id()), &effectBlock);
    EXPECT_EQ(effect.findBlock(inside.id()), &inside);
    EXPECT_EQ(effect.findBlock(randomUuid()), nullptr);
    EXPECT_EQ(effect.findEmitterBySystemId(emitter.systemId()), &emitter);
    EXPECT_EQ(effect.findBlockResourceBySystemId(effectBlock.systemId()), &effectBlock);
    EXPECT_EQ(effect.findBlockResourceBySystemId(inside.systemId()), nullptr);
    EXPECT_EQ(effect.findBlockBySystemId(inside.systemId()), &inside);
    EXPECT_EQ(&effect.blockResources().get(0), &effectBlock);
    EXPECT_EQ(effectBlock.owner()->systemResource(), effect.findSystemResource(effectBlock.id()));
}

TEST_F(SystemFixture, ChangesInsideRenewOnlyTheDeepRevision)
{
    Emitter& emitter = addEmitter();
    Block& effectBlock = addBlockResource(BlockGlobTime::create());
    auto* blockResource = effect.findSystemResource(effectBlock.id())->asBlockResource();
    auto* emitterResource = effect.findSystemResource(emitter.id())->asEmitterResource();

    const std::vector<std::pair<const char*, std::function<void()>>> inside{
        {"emitter property", [&] { emitter.setMaxNumParticles(5u); }},
        {"emitter block", [&] { add<TestFunc>(emitter).touch(true); }},
        {"effect-level block", [&] { effectBlock.touch(true); }},
        {"block resource renamed to the same text", [&] { blockResource->rename(blockResource->name()); }},
        {"emitter resource renamed", [&] { emitterResource->rename("renamed"); }},
    };
    for (const auto& [what, change] : inside) {
        const Revisions r = observe(change);
        EXPECT_FALSE(r.revision) << what;
        EXPECT_TRUE(r.deepRevision) << what;
    }
    EXPECT_EQ(emitter.name(), "renamed");
    EXPECT_EQ(emitterResource->name(), "renamed");

    const Revisions own = observe([&] { effect.setBlendingOverride(SystemBlending::Add); });
    EXPECT_TRUE(own.revision);
    EXPECT_TRUE(own.deepRevision);
}

TEST_F(SystemFixture, RemovingResources)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    Block& source = addBlockResource(BlockGlobTime::create());
    Block& reflection = addBlockResource(BlockGlobTime::create());
    TestFunc& inEmitter = add<TestFunc>(second);
    reflection.setReflSource(ReflSource{boost::none, source.id()});
    inEmitter.setReflSource(ReflSource{boost::none, source.id()});

    const Revisions r = observe([&] { effect.removeResource(source.id()); });
    EXPECT_TRUE(r.revision);
    EXPECT_EQ(effect.blockResources().size(), 1u);
    EXPECT_FALSE(reflection.reflSource()); // nothing keeps reflecting the removed block
    EXPECT_FALSE(inEmitter.reflSource());

    effect.removeResource(first.id());
    EXPECT_EQ(emitterOrder(), std::vector<uuid>{second.id()});
    const Revisions unknown = observe([&] { effect.removeResource(randomUuid()); });
    EXPECT_FALSE(unknown.revision);
}

TEST_F(SystemFixture, RemovingAnEmitterByItsOwnIdDetachesWhatAttachedIt)
{
    Emitter& host = addEmitter();
    Emitter& attached = addEmitter();
    auto block = BlockParamEmitter::create();
    BlockParamEmitter& attaching = *block;
    host.addBlock(std::move(block));
    attaching.setEmitterId(boost::optional<uuid>(attached.id()));

    // The id is read from the emitter that the call destroys.
    effect.removeResource(attached.id());
    EXPECT_EQ(emitterOrder(), std::vector<uuid>{host.id()});
    EXPECT_FALSE(attaching.emitterId());
}

TEST_F(SystemFixture, ResourcesReportTheirHeldObject)
{
    Emitter& emitter = addEmitter();
    Block& block = addBlockResource(BlockGlobTime::create());
    SystemResource* emitterResource = effect.findSystemResource(emitter.id());
    SystemResource* blockResource = effect.findSystemResource(block.id());
    EXPECT_EQ(emitterResource->type(), SystemResource::EmitterType);
    EXPECT_EQ(blockResource->type(), SystemResource::BlockType);
    EXPECT_EQ(emitterResource->system(), &effect);
    EXPECT_EQ(blockResource->asEmitterResource(), nullptr);
    EXPECT_FALSE(blockResource->isReflection());
    EXPECT_FALSE(blockResource->isReflected());

    block.setReflSource(ReflSource{boost::filesystem::path("b.cved"), boost::none});
    EXPECT_TRUE(blockResource->isReflection());
    blockResource->separate();
    EXPECT_FALSE(blockResource->isReflection());
    EXPECT_EQ(blockResource->name(), "");
    blockResource->rename("spark");
    EXPECT_EQ(blockResource->name(), "spark");
}

TEST_F(SystemFixture, BlocksFindTheirEffectAndTheirCounterparts)
{
    Emitter& emitter = addEmitter();
    TestFunc& inEmitter = add<TestFunc>(emitter);
    Block& effectBlock = addBlockResource(BlockGlobTime::create());
    EXPECT_EQ(inEmitter.system(), &effect);
    EXPECT_EQ(effectBlock.system(), &effect);
    TestFunc loose;
    EXPECT_EQ(loose.system(), nullptr);

    // A reflection in another effect pairs with the counterpart of the same system id.
    inEmitter.gain().setOverride(5.0f);
    System other("other");
    auto owned = std::make_unique<Emitter>("e");
    Emitter& otherEmitter = *owned;
    other.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    TestFunc& reflection =
        add(otherEmitter, std::unique_ptr<TestFunc>(static_cast<TestFunc*>(
                              inEmitter.cloneForReflection(boost::none, inEmitter.systemId()).release())));
    reflection.gain().setDefault(0.0f);
    EXPECT_TRUE(reflection.updateReflection(&effect, nullptr, nullptr));
    EXPECT_EQ(reflection.gain().defaultValue(), 5.0f);
    EXPECT_EQ(reflection.sysReflRev(), inEmitter.revision());
    EXPECT_FALSE(reflection.updateReflection(&effect, nullptr, nullptr)); // nothing moved since
}
