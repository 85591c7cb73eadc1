/*
 * Checks how an effect mirrors another effect through syncReflections(), and what happens to
 * emitters that reflect each other inside one effect when their source is removed or copied. The
 * fixture holds a source effect and a reflection of it that is created but not yet synced, so a
 * test has to call sync() before it can look for mirrored emitters and blocks. Tests pair a mirror
 * with its counterpart by system id and use revisions to tell whether a sync changed anything. The
 * last two tests build a single effect of their own and sync it with a null source.
 */
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"

#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// An empty map is enough: the effect to mirror is passed as a pointer, and the other reflections
// name emitters or blocks of their own effect.
const ResourceMap NoResources;

Emitter& addNamedEmitter(System& effect, const std::string& name)
{
    auto holder = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>(name));
    // Take the reference before the hand-over, since holder must not be used once it has been
    // moved from.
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

// Keeps the order of the emitters, so comparing two results checks the order as well as the set.
std::vector<uuid> systemIdsOf(const System& effect)
{
    std::vector<uuid> ids;
    for (const Emitter& emitter : effect.emitters()) {
        ids.push_back(emitter.systemId());
    }
    return ids;
}

// The source has emitter a with one block, emitter b without blocks and one block resource. That
// makes three resources to mirror; tests that expect counts of 3 or 2 depend on it.
struct EffectReflectionFixture : testing::Test {
    EffectReflectionFixture()
    {
        Emitter& a = addNamedEmitter(source, "a");
        add<TestFunc>(a);
        addNamedEmitter(source, "b");
        addBlockResource(source);
        source.setFpsOverride(60.0f);
        // Created last, so that the reflection starts from the finished source settings.
        reflection = System::createReflection(source, "source.cved");
    }

    void sync() { reflection->syncReflections(&source, NoResources); }

    // Declared before the reflection, so it is destroyed after it.
    System source{"source"};
    std::unique_ptr<System> reflection;
};

} // namespace

TEST_F(EffectReflectionFixture, ANewReflectionMirrorsEveryResourceAfterItsFirstSync)
{
    // Settings are present right after creation, while the emitters only arrive with the first
    // sync.
    EXPECT_EQ(reflection->fps(), 60.0f);
    EXPECT_FALSE(reflection->props()[1]->hasOverride());
    EXPECT_EQ(reflection->reflectionSourcePath(), boost::filesystem::path("source.cved"));
    EXPECT_EQ(reflection->emitters().size(), 0u);

    sync();
    EXPECT_EQ(reflection->syncedRevision(), source.revision());
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source));
    ASSERT_EQ(reflection->blockResources().size(), 1u);
    EXPECT_EQ(reflection->blockResources().get(0).systemId(), source.blockResources().get(0).systemId());
    // Two emitters and one block resource. The block inside a is not counted, or this would be 4.
    EXPECT_EQ(reflection->reflectedResources().size(), 3u);
    for (const Emitter& emitter : reflection->emitters()) {
        EXPECT_TRUE(reflection->isReflectedResource(emitter.id()));
        EXPECT_EQ(emitter.allBlocks().size(), source.findEmitterBySystemId(emitter.systemId())->allBlocks().size());
    }
}

TEST_F(EffectReflectionFixture, OverridesStayWhileDefaultsFollow)
{
    sync();
    // Three different values keep the cases apart: 60 from creation, 25 as the reflection's own
    // override and 50 as the new source value. Clearing the override must show 50, which proves
    // that the second sync updated the default underneath it.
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
    // Removes a. What remains is the mirror of b plus "own", so two emitters, but the reflected
    // resources are the mirror of b and the mirrored block resource.
    source.removeResource(source.emitters().at(0));
    sync();
    EXPECT_EQ(reflection->emitters().size(), 2u);
    EXPECT_TRUE(reflection->findEmitter(own.id()));
    EXPECT_EQ(reflection->reflectedResources().size(), 2u);
    // Index 0 of the source is b now that a is gone.
    EXPECT_TRUE(reflection->findEmitterBySystemId(source.emitters().get(0).systemId()));
}

TEST_F(EffectReflectionFixture, AnUnchangedSourceChangesNothing)
{
    sync();
    // Puts the mirrors in an order that differs from the source. The snapshots follow the move, so
    // that they compare only what the next sync does.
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

    // The edit has nothing to do with the order. It only gives the source a new revision, which
    // makes the sync take over the order again.
    source.setFpsOverride(12.0f);
    sync();
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source)); // the source's order again
}

TEST_F(EffectReflectionFixture, ReflectionsInsideTheSourceNameTheCounterparts)
{
    Emitter& a = source.emitters().get(0);
    Emitter& b = source.emitters().get(1);
    // With boost::none in front, the id names an emitter of the same effect.
    b.setReflectionSource(ReflSource{boost::none, a.id()});
    add<TestFunc>(b); // an own block besides the one it reflects from a
    Block& x = source.blockResources().get(0);
    Block& y = addBlockResource(source);
    y.setReflSource(ReflSource{boost::none, x.id()});
    // Resolves the reflections inside the source first, so that b already holds its copy of a's
    // block when the source is mirrored.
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
    // Both blocks count as reflected in the mirror, even the one that is b's own in the source.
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
    // Matching goes by system id, so afterwards no system id of the reflection may be found in the
    // source, be it of a block resource, an emitter or a block inside an emitter.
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
    // Brings a's two blocks and the link between them into b, where they count as reflected.
    effect.syncReflections(nullptr, NoResources);
    ASSERT_EQ(b->reflBlocks().size(), 2u);
    ASSERT_EQ(b->reflLinks().size(), 1u);

    // The content of b must survive as its own: still two blocks and one link, but none of them
    // reflected. From here on only b is used, because a, f and g belong to the removed emitter.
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
    // Gives c the block of a before copying, so c is saved with two blocks.
    effect.syncReflections(nullptr, NoResources);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        effect.saveEmitters(saver, {a.id(), c.id(), randomUuid(), a.id()}); // unknown and repeated ids ignored
    });
    const std::vector<uuid> before = effect.emitters().ids();
    effect.pasteEmitters(*revisionLoaderOver(bytes));

    // Three emitters plus the copies of a and c. The random id and the second mention of a add
    // nothing, and the old emitters stay in front.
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
