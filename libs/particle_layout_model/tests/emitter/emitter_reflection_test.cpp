/*
 * Exercises how an emitter that reflects another one takes over its blocks, links and settings
 * during syncReflection, and what remains once it is separated or resolved. Mirrors are matched by
 * emitter id when the source is given directly and by system id when it is a counterpart inside a
 * reflected effect, so the tests compare identities instead of addresses. Mirrored blocks sit next
 * to the emitter's own ones in allBlocks and are also listed in reflBlocks, while mirrored links
 * are kept apart from own ones in reflLinks. An edit of the source reaches the reflection through
 * the next sync, so the tests sync after the edit and before they look at the mirrors.
 */
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

namespace {

// Given to the calls that take a resource map. Sources reach the emitters here as pointers or
// through an effect, so the map stays empty.
const ResourceMap NoEmitterResources;

// Names a source by its id alone. The first member, which holds a relative file path when the
// source lives in another file, stays none.
ReflSource byId(const Emitter& emitter)
{
    return ReflSource{boost::none, emitter.id()};
}

// Prepares a source with two linked blocks and a reflection of it that has not been synced, which
// leaves the first sync to the test. Source and reflection have separate owners, so what is found
// in owner.flags comes from the reflection and not from edits of the source.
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

    // The first argument is the effect that would hold a counterpart. With null there, the direct
    // source is the only one to mirror.
    void sync() { reflection->syncReflection(nullptr, &source, NoEmitterResources); }
    // Goes through the emitter id, which a mirror shares with its source block although its own id
    // differs. The result is dereferenced unchecked, so the block must have been synced and its
    // mirror must still be there.
    Block& mirrorOf(const Block& block) { return *reflection->findBlockByEmitterId(block.emitterId()); }

    // Both owners are declared before the emitters that point at them: members are destroyed in
    // reverse order, so the owners outlive source and reflection.
    TestEmitterOwner sourceOwner;
    TestEmitterOwner owner;
    Emitter source{"source"};
    // Blocks that belong to source. A test that removes one there must not use its pointer
    // afterwards.
    TestFunc* a = nullptr;
    TestFunc* b = nullptr;
    std::unique_ptr<Emitter> reflection;
};

} // namespace

TEST_F(ReflectionFixture, TheFirstSyncFillsAnEmptyReflection)
{
    // Set before the reflection is created anew, because creating it already takes over the
    // emitter's own values, 40 here, while the blocks wait for the first sync.
    source.setMaxNumParticles(40u);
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
    // The sync records which revision of the direct source it has mirrored.
    EXPECT_EQ(reflection->dirReflRev(), source.revision());
    const Block& ma = mirrorOf(*a);
    const Block& mb = mirrorOf(*b);
    EXPECT_NE(ma.id(), a->id());
    EXPECT_TRUE(reflection->isReflected(ma));
    // A mirrored link does not count as an own one. Its ends are rewritten to the mirrors, so the
    // link from a to input 0 of b becomes one from ma to input 0 of mb.
    EXPECT_TRUE(reflection->links().empty());
    ASSERT_EQ(reflection->reflLinks().size(), 1u);
    EXPECT_EQ(reflection->reflLinks()[0],
              (Link{ma.connectorRefByKey(TestFunc::OutputKey), mb.connectorRefByKey(0)}));
    // The whole sync leaves a single entry, although it brought two blocks and a link.
    EXPECT_EQ(owner.flags, std::vector<int>{1});
}

TEST_F(ReflectionFixture, LaterSyncsFollowOnlyWhatMoved)
{
    sync();
    // Taken after the first sync, so that a difference found below comes from a later one.
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    const std::vector<Link> links = reflection->reflLinks();
    // Drops the entry left by the first sync, which would otherwise hide whether the second one
    // adds any.
    owner.flags.clear();

    sync(); // nothing changed
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_EQ(reflection->deepRevision(), deep);
    EXPECT_EQ(reflection->reflLinks(), links);
    EXPECT_TRUE(owner.flags.empty());

    // A change inside one source block reaches only its mirror, and only the deep revision.
    const uuid otherBlock = mirrorOf(*b).revision();
    a->gain().edit(3.0f);
    sync();
    // The new value 3 arrives as the mirror's plain value and not as an override, which leaves the
    // override free for a value set on the reflection itself.
    EXPECT_EQ(static_cast<TestFunc&>(mirrorOf(*a)).gain().value(), 3.0f);
    EXPECT_FALSE(static_cast<TestFunc&>(mirrorOf(*a)).gain().hasOverride());
    EXPECT_EQ(mirrorOf(*b).revision(), otherBlock);
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_NE(reflection->deepRevision(), deep);
}

TEST_F(ReflectionFixture, BlocksGoneFromTheSourceLeaveButOwnBlocksStay)
{
    sync();
    // Both blocks are added to the reflection directly and so are not in reflBlocks. One hangs on
    // a's mirror by a link, the other by naming it as its source, which gives the removal below
    // two kinds of reference to clear up.
    TestFunc& own = add<TestFunc>(*reflection);
    TestFunc& ownReflecting = add<TestFunc>(*reflection);
    // Saved now, because after a has been removed from the source its mirror can no longer be
    // looked up through a.
    const uuid mirrorA = mirrorOf(*a).id();
    ownReflecting.setReflSource(ReflSource{boost::none, mirrorA});
    // A link drawn in the reflection is an own link even when it starts at a mirror, so a sync
    // that takes the mirror away has to deal with it too.
    reflection->connectBlocks(mirrorOf(*a), TestFunc::OutputKey, own, 0);

    source.removeBlock(a->id());
    sync();
    EXPECT_FALSE(reflection->findBlock(mirrorA));
    EXPECT_EQ(reflection->allBlocks().size(), 3u); // b's mirror and the two own blocks
    EXPECT_EQ(reflection->reflBlocks().size(), 1u);
    // The block stays as an ordinary own block. Only its reference to the vanished mirror is
    // cleared, as it would otherwise name an id that nobody holds.
    EXPECT_FALSE(ownReflecting.reflSource());
    // The own link that ended at the removed mirror went with it, and so did the reflected one.
    EXPECT_TRUE(reflection->links().empty());
    EXPECT_TRUE(reflection->reflLinks().empty());
}

TEST_F(ReflectionFixture, ASyncThatChangesTheEmitterRenewsItsRevisions)
{
    sync();
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    // The particle count belongs to the emitter itself and not to one of its blocks. Both
    // revisions must therefore change, whereas an edit inside a block renews only the deep one.
    source.setMaxNumParticles(77u);
    sync();
    EXPECT_EQ(reflection->maxNumParticles(), 77u);
    EXPECT_NE(reflection->revision(), revision);
    EXPECT_NE(reflection->deepRevision(), deep);
}

TEST_F(ReflectionFixture, AGlobalParameterGoneFromTheSourceMarksTheGlobalParametersChanged)
{
    auto param = BlockGlobParamTyped<float>::create();
    // Read before the block is handed over to the source, since param can't be used for it
    // afterwards.
    const uuid paramId = param->id();
    source.addBlock(std::move(param));
    sync();
    ASSERT_EQ(reflection->reflBlocks().size(), 3u);
    EXPECT_TRUE(reflection->globalParamsChangedFlag());
    // The arrival of the parameter has already set the flag. If it were not cleared here, the last
    // check would pass whatever the removal did.
    reflection->clearGlobalParamsChanged();

    source.removeBlock(paramId);
    sync();
    EXPECT_EQ(reflection->reflBlocks().size(), 2u);
    EXPECT_TRUE(reflection->globalParamsChangedFlag());
}

TEST_F(ReflectionFixture, OwnOverridesWinOverTheSourcesValues)
{
    sync();
    // An override on the reflection itself. The sync below brings 30 from the source, yet 7 stays
    // in force, while the material, which has no override here, follows the source.
    reflection->setMaxNumParticles(7u);
    source.setMaxNumParticles(30u);
    source.setMaterial(Ps::EnumMaterial::Add);
    sync();
    EXPECT_EQ(reflection->maxNumParticles(), 7u);
    EXPECT_EQ(reflection->materialValue(), Ps::EnumMaterial::Add);
    EXPECT_FALSE(reflection->props()[7]->hasOverride());
    // Taking the override away uncovers the 30 that the last sync stored beneath it, so no further
    // sync is needed to see the source's value.
    reflection->setMaxNumParticles(boost::none);
    EXPECT_EQ(reflection->maxNumParticles(), 30u);
}

TEST_F(ReflectionFixture, SeparatingAndResolvingKeepTheMirroredLinks)
{
    sync();
    TestFunc& own = add<TestFunc>(*reflection);
    reflection->connectBlocks(mirrorOf(*b), TestFunc::OutputKey, own, 0);
    // Both links are copied, because separating changes the lists they are read from.
    const Link mirrored = reflection->reflLinks()[0];
    const Link ownLink = reflection->links()[0];

    Emitter& separated = *reflection;
    // Separating drops the source and turns mirrored blocks and links into own ones. The mirrored
    // link is placed before the link that was already the emitter's own.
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
    // Recorded before resolving, to be compared with the identities the blocks have afterwards.
    std::vector<uuid> blockSystemIds;
    for (const Block& block : other->allBlocks()) {
        blockSystemIds.push_back(block.systemId());
    }
    // No emitter is added to this effect, so the id that other names as its source leads nowhere.
    System effect("fx");
    other->resolveReflection(effect, NoEmitterResources);
    EXPECT_EQ(other->links(), (std::vector<Link>{otherOwnLink, otherMirrored}));
    EXPECT_TRUE(other->reflLinks().empty());
    EXPECT_TRUE(other->reflBlocks().empty());
    EXPECT_NE(other->systemId(), systemId);
    for (const Block& block : other->allBlocks()) {
        // Looks each new system id up among all the recorded ones and not just the block's own, so
        // a block that took over another block's former identity would be caught as well.
        EXPECT_EQ(std::count(blockSystemIds.begin(), blockSystemIds.end(), block.systemId()), 0);
    }
}

TEST_F(ReflectionFixture, ResolvingWithAFoundSourceKeepsWhatItStillGives)
{
    System effect("fx");
    // This time the source lives inside the effect, where resolveReflection can find it by id.
    auto sourceResource = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>("s"));
    // The reference stays valid when the resource moves into the effect, because only the owning
    // pointer moves and the emitter stays where it is.
    Emitter& inEffect = sourceResource->emitter();
    TestFunc& kept = add<TestFunc>(inEffect);
    TestFunc& dropped = add<TestFunc>(inEffect);
    effect.addEmitterResource(std::move(sourceResource));
    std::unique_ptr<Emitter> mirror = Emitter::createReflection(inEffect, byId(inEffect));
    mirror->syncReflection(nullptr, &inEffect, NoEmitterResources);
    ASSERT_EQ(mirror->reflBlocks().size(), 2u);

    // Removed without a sync in between. The mirror of this block is still listed as reflected at
    // this point, so the resolve itself has to notice that the source no longer holds it.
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

    // The system id kept by the clone is what matches it to q in the effect. A plain reflection is
    // tied to its source by the id in its reflection source instead.
    std::unique_ptr<Emitter> e = Emitter::cloneKeepingSystemId(counterpart);
    e->setReflectionSource(byId(direct));
    // Gives each property a different winner: the particle count is set in q alone, the material
    // in d alone, and the age sorting is 5 in q while d is put back to its default, which must not
    // displace the 5.
    counterpart.setMaxNumParticles(11u);
    counterpart.setMaxAgeSorting(5.0f);
    direct.setMaxAgeSorting(boost::none);
    direct.setMaterial(Ps::EnumMaterial::Multiply);
    e->syncReflection(&sourceEffect, &direct, NoEmitterResources);

    // A direct source's default does not replace the counterpart's value, its override does.
    EXPECT_EQ(e->maxNumParticles(), 11u);
    EXPECT_EQ(e->maxAgeSorting(), 5.0f);
    EXPECT_EQ(e->materialValue(), Ps::EnumMaterial::Multiply);
    // The counterpart's revision is recorded separately from that of the direct source, which is
    // found in dirReflRev.
    EXPECT_EQ(e->sysReflRev(), counterpart.revision());
    // Only the counterpart's blocks are mirrored without a reflected emitter of T.
    EXPECT_EQ(e->allBlocks().size(), 2u);
    EXPECT_TRUE(e->findBlockBySystemId(qa.systemId()));
    EXPECT_FALSE(e->findBlockByEmitterId(da.emitterId()));
}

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
    // Input 0 of c is the contested one: a feeds it here, and b will feed it in the direct source.
    // Input 0 of b is fed by the counterpart alone, so that link has to survive the merge.
    counterpart.connectBlocks(qa, TestFunc::OutputKey, qc, 0);
    counterpart.connectBlocks(qa, TestFunc::OutputKey, qb, 0);

    std::unique_ptr<Emitter> e = Emitter::cloneKeepingSystemId(counterpart);
    // Syncs with the counterpart alone at first, because the blocks of the direct source are
    // cloned from the mirrors this leaves in e.
    e->syncReflection(&sourceEffect, nullptr, NoEmitterResources);
    // These references are read again after the second sync, so the test also depends on the sync
    // updating existing mirrors in place.
    Block& ea = *e->findBlockBySystemId(qa.systemId());
    Block& eb = *e->findBlockBySystemId(qb.systemId());
    Block& ec = *e->findBlockBySystemId(qc.systemId());
    // The direct source mirrors E's blocks by emitter id and links b into c.
    std::unique_ptr<Block> da = ea.cloneForReflection(ea.emitterId(), boost::none);
    std::unique_ptr<Block> db = eb.cloneForReflection(eb.emitterId(), boost::none);
    std::unique_ptr<Block> dc = ec.cloneForReflection(ec.emitterId(), boost::none);
    // Taken before the clones move into direct. The blocks stay where they are when their owning
    // pointers move, so the references can still be used to connect them.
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
    // Of the three links that want input 0 of c, the one from b given by the direct source
    // remains. The counterpart's link from a into b has no rival and comes first in the list.
    EXPECT_EQ(e->reflLinks(), (std::vector<Link>{fromCounterpart, fromDirect}));
    // The own link gives way too once a mirrored link takes its input.
    EXPECT_TRUE(e->links().empty());
}

TEST(EmitterReflection, UpdatersFollowTheirParameterOverRepeatedStructuralSyncs)
{
    TestEmitterOwner owner;
    Emitter source("s");
    auto param = BlockParamUserTyped<glm::vec3>::create();
    // Built while param still holds the block, as the constructor needs the parameter itself. From
    // then on the updater refers to it by id.
    auto updater = std::make_unique<BlockParamUserUpdater>(*param);
    BlockParamUser& sourceParam = add(source, std::move(param));
    add(source, std::move(updater));
    std::unique_ptr<Emitter> e = Emitter::createReflection(source, byId(source));
    e->setOwner(&owner);

    e->syncReflection(nullptr, &source, NoEmitterResources);
    const Block* mirrorParam = e->findBlockByEmitterId(sourceParam.emitterId());
    ASSERT_TRUE(mirrorParam);
    // Searches anew on each call, so no reference to the updater is held across a sync. It throws
    // when there is none, which fails the test at that point.
    const auto mirrorUpdater = [&]() -> const BlockParamUserUpdater& {
        for (const Block& block : e->allBlocks()) {
            // The cast only serves to call the accessor on a const block. The result is held as
            // const again.
            if (const BlockParamUserUpdater* found = const_cast<Block&>(block).asParamUserUpdater()) {
                return *found;
            }
        }
        throw std::logic_error("no updater");
    };
    // The mirrored updater has to be pointed at the parameter's mirror. With the id of the
    // source's parameter it would refer to a block that this emitter doesn't hold.
    EXPECT_EQ(mirrorUpdater().paramId(), mirrorParam->id());

    // A second structural sync finds the updater already pointing at its own parameter: it stays.
    source.setName("renamed");
    e->syncReflection(nullptr, &source, NoEmitterResources);
    EXPECT_EQ(mirrorUpdater().paramId(), mirrorParam->id());
    // One entry shows that the repeated sync did not register the same parameter a second time.
    EXPECT_EQ(e->userParamIndices().size(), 1u);

    // The parameter leaves the source: its mirror goes with the mirrored and the own updaters.
    BlockParamUser& mirrorUser = *e->findBlock(mirrorParam->id())->asParam()->asParamUser();
    e->addBlock(std::make_unique<BlockParamUserUpdater>(mirrorUser));
    // These are the mirrored parameter, its mirrored updater and the own updater just added.
    ASSERT_EQ(e->allBlocks().size(), 3u);
    // The source drops its updater together with the parameter, as the next check confirms, so the
    // sync below finds a source without blocks.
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
    // Added before the first sync, so it stands at index 0 and the mirrors of first and second
    // come after it.
    TestParam& own = add<TestParam>(*e);
    e->syncReflection(nullptr, &source, NoEmitterResources);
    // Turns the source's order from first, second into second, first. The reflection must then go
    // from own, first, second to own, second, first.
    source.paramBlocks().move(1, 0);
    source.setName("moved"); // the order is the emitter's own data
    e->syncReflection(nullptr, &source, NoEmitterResources);
    const IdList<BlockParam>& params = e->paramBlocks();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params.at(0), own.id()); // no counterpart: keeps its place
    EXPECT_EQ(e->findBlock(params.at(1))->emitterId(), second.emitterId());
    EXPECT_EQ(e->findBlock(params.at(2))->emitterId(), first.emitterId());
}

TEST(EmitterReflection, BlockReflectionsFollowTheSourceBlocksOwn)
{
    Emitter source("s");
    TestFunc& a = add<TestFunc>(source);
    TestFunc& b = add<TestFunc>(source);
    // A reflection between two blocks of the same emitter. The mirror of b has to name the mirror
    // of a, because a's own id means nothing inside e.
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
    // eb is still the same mirror: the sync clears the reference on the existing block.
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
    // The block is mirrored all the same, and only its unresolvable reference is left out.
    ASSERT_EQ(e->allBlocks().size(), 1u);
    EXPECT_FALSE(e->allBlocks().get(0).reflSource());
    // Once the source is gone, syncs keep what the last one brought.
    e->syncReflection(nullptr, nullptr, NoEmitterResources);
    EXPECT_EQ(e->reflBlocks().size(), 1u);
    // An emitter is never its own source.
    Emitter self("self");
    add<TestFunc>(self);
    self.syncReflection(nullptr, &self, NoEmitterResources);
    EXPECT_TRUE(self.reflBlocks().empty());
    // Had the emitter mirrored itself, a copy would now stand beside its one block.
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
    // Both kinds of link share one numbering, own links first. With one own link, index 0 is that
    // link and index 1 the mirrored one, so adding or removing own links shifts the indices of the
    // mirrored ones.
    ASSERT_EQ(e.numLinks(), 2u);
    EXPECT_EQ(e.linkAt(1), mirrored); // the first index past the own links
    EXPECT_TRUE(e.isReflectedLinkIndex(1));
    // The search by input answers in the same shared numbering, so it gives 1 and not 0, the
    // link's place within reflLinks.
    EXPECT_EQ(e.findLinkIndex(mirrored.input), 1u);

    // Removing a block takes its own links and keeps the reflected ones.
    e.removeBlock(own.id());
    EXPECT_TRUE(e.links().empty());
    EXPECT_EQ(e.reflLinks(), std::vector<Link>{mirrored});
}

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
    // An own updater made from the mirrored parameter, so a block of the reflection itself depends
    // on one that came from the source.
    std::unique_ptr<Block> own = std::make_unique<BlockParamUserUpdater>(*mirrorParam.asParam()->asParamUser());
    const uuid ownId = own->id();
    e->addBlock(std::move(own));
    ASSERT_EQ(e->allBlocks().size(), 3u);

    // Removes the mirror in the reflection by hand, while the source still has the parameter. A
    // sync after the source has lost it takes the mirrored updater away as well.
    e->removeBlock(mirrorParam.id());
    EXPECT_FALSE(e->findBlock(ownId));          // the own updater goes with its parameter
    EXPECT_EQ(e->allBlocks().size(), 1u);        // the reflected updater stays
    EXPECT_EQ(e->reflBlocks().size(), 1u);       // the removed mirror left the list
}

TEST(EmitterReflection, AddedReflectionsOfBlocksNameTheirSourceAsTheResourceSeesIt)
{
    auto emitterResource = std::make_unique<ProjectResourceEmitter>(std::make_unique<Emitter>("e"));
    // Taken before the resource moves into the handler, which from then on keeps the emitter
    // alive.
    Emitter& emitter = *emitterResource->emitter();
    // The path given here is the base for naming sources in other files: seen from /p/fx, the
    // block stored in /p/lib/b.cved is ../lib/b.cved.
    auto handler =
        std::make_shared<ProjectResourceHandler>(nullptr, nullptr, "/p/fx/e.cved", std::move(emitterResource));
    TestFunc& local = add<TestFunc>(emitter);
    // The value in force, 4, must arrive in the reflection as its plain value, without being an
    // override there.
    local.gain().setOverride(4.0f);

    Block* sameFile = emitter.addReflectionOf(local);
    ASSERT_TRUE(sameFile);
    // Within one file the block's id is enough and the path stays none.
    EXPECT_TRUE(sameFile->reflSource() == (ReflSource{boost::none, local.id()}));
    EXPECT_FALSE(emitter.isReflected(*sameFile)); // an own block that reflects another
    // Unlike a mirror made by a sync, the new block gets an emitter id of its own, so a search by
    // emitter id does not confuse the two.
    EXPECT_NE(sameFile->emitterId(), local.emitterId());
    EXPECT_EQ(static_cast<TestFunc&>(*sameFile).gain().value(), 4.0f);
    EXPECT_FALSE(static_cast<TestFunc&>(*sameFile).gain().hasOverride());

    auto other = std::make_shared<ProjectResourceHandler>(
        nullptr, nullptr, "/p/lib/b.cved", std::make_unique<ProjectResourceBlock>(std::make_unique<TestFunc>()));
    const Block& shared = other->resource()->asBlockResource()->block();
    Block* otherFile = emitter.addReflectionOf(shared);
    ASSERT_TRUE(otherFile);
    // A block that is a file's resource is named by the path alone, so the id stays none.
    EXPECT_TRUE(otherFile->reflSource() == (ReflSource{boost::filesystem::path("../lib/b.cved"), boost::none}));

    // Without a holding resource no source can be named.
    Emitter loose("loose");
    // The refusal is reported as null, and the emitter is left without a half-added block.
    EXPECT_FALSE(loose.addReflectionOf(local));
    EXPECT_EQ(loose.allBlocks().size(), 0u);
}
