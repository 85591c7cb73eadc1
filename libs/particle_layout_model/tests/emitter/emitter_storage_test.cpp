/*
 * Checks how emitters and their guides are stored: reading groups of older revisions, writing the
 * current one, and keeping an unchanged body only once in a revision store. The tests make bytes
 * by hand or by saving, load them into a new emitter and compare values or bytes, often with a
 * check that nothing was left unread. An emitter and its guide are separate groups in one stream,
 * so they must be loaded in the order in which they were saved. The store files a body under the
 * emitter's id and a revision, so whether something changed between two commits decides what is
 * written.
 */
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/graph/random_uuid.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/stored_emitter.h"
#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// Reads one emitter group and expects it to use up the bytes, since a wrongly read layout could
// otherwise go unnoticed. The check does not stop the test, so the emitter is returned even if
// bytes are left.
std::unique_ptr<Emitter> loadedEmitter(const Bytes& bytes)
{
    auto emitter = std::make_unique<Emitter>();
    auto loader = revisionLoaderOver(bytes);
    emitter->load(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return emitter;
}

} // namespace

TEST(EmitterStorage, OldSortingIsConvertedAndMissingFieldsTakeTheirDefaults)
{
    // One sorting property as revision 0 holds it, with a value and an optional override, and the
    // sorting it must be converted to.
    struct Case {
        uint8_t stored;
        boost::optional<uint8_t> override;
        ParticlesSorting expected;
    };
    // Stored 0, 1 and 2 become OlderFirst, YoungerFirst and DepthCorrect. In the third case the
    // override 2 wins over the stored 0, and the 3 of the last case ends up as OlderFirst, just
    // like 0.
    const std::vector<Case> cases{{0, boost::none, ParticlesSorting::OlderFirst},
                                  {1, boost::none, ParticlesSorting::YoungerFirst},
                                  {0, uint8_t{2}, ParticlesSorting::DepthCorrect},
                                  {3, boost::none, ParticlesSorting::OlderFirst}};
    for (const Case& c : cases) {
        const auto emitter = loadedEmitter(storedEmitter(0, [&](Sl::Saver& saver) { enumProp(saver, c.stored, c.override); }));
        // The cast makes a failure print the stored value as a number, since a uint8_t would come
        // out as a character.
        EXPECT_EQ(emitter->sorting(), c.expected) << int(c.stored);
        // The converted sorting is held as an override even when the bytes contain none.
        EXPECT_TRUE(emitter->sortingOverride());
        EXPECT_TRUE(emitter->positionerBlocks().empty());
        EXPECT_TRUE(emitter->enabled());
        EXPECT_TRUE(emitter->geometryVisible());
        EXPECT_FALSE(emitter->reservedFlag());
        EXPECT_FALSE(emitter->wireframeVisible());
        EXPECT_TRUE(emitter->userParamIndices().empty());
        EXPECT_EQ(emitter->materialValue(), Ps::EnumMaterial::Normal);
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
    EXPECT_EQ(revision9->materialValue(), Ps::EnumMaterial::Multiply);
    // Revision 0 yields the opposite for this and the two flags below, so a reader that fell back
    // to its defaults would fail here.
    EXPECT_FALSE(revision9->enabled());
    EXPECT_TRUE(revision9->reservedFlag());
    EXPECT_TRUE(revision9->wireframeVisible());

    const auto revision10 = loadedEmitter(storedEmitter(10, [](Sl::Saver& saver) {
        boolProp(saver, false);
        enumProp(saver, 3);
        enumProp(saver, 1);
    }));
    // Sorting read from this revision is not turned into an override, unlike the converted one of
    // revision 0.
    EXPECT_FALSE(revision10->sortingOverride());
    EXPECT_EQ(revision10->sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_FALSE(revision10->propagateBlendingToAttached());
    EXPECT_EQ(revision10->maxAgeSorting(), 10.0f);

    const auto revision11 = loadedEmitter(storedEmitter(11, [](Sl::Saver& saver) {
        enumProp(saver, 2);
        enumProp(saver, 0);
        boolProp(saver, true);
    }));
    // The true that was written differs from the false which the older groups yield, so this can
    // only come from the stored value.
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
        // The age property is written out by its parts: the default 4.5, a nested group with the
        // override, and a flag. As the override is present, the loaded emitter must report 2 and
        // not 4.5.
        Sl::SaverGroup maxAge(saver, 0);
        saver.writeFloat("default", 4.5f);
        {
            // The braces end the override's group before the next item is written. Without them
            // the flag that follows would land inside that group.
            Sl::SaverGroup override(saver, 0);
            saver.writeBool(nullptr, true);
            saver.writeFloat(nullptr, 2.0f);
        }
        saver.writeBool("external", false);
    });
    const auto emitter = loadedEmitter(stored);
    EXPECT_EQ(emitter->sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_EQ(emitter->maxAgeSorting(), 2.0f);
    // Compared as hex text, so that a failure shows which bytes differ.
    EXPECT_EQ(toHex(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->save(saver); })), toHex(stored));
}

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
        // Each commit has a scope of its own, so its saver is gone before the next commit begins.
        // The bytes are copied out while the saver still exists.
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
    // A null saver means that the store already has a body under this id and revision, so there is
    // nothing left to write.
    EXPECT_EQ(store.objectSaver(emitter.id(), emitter.revision()), nullptr);
    // Kept so that the body from before the renaming can still be asked for once a newer one has
    // been stored.
    const uuid before = emitter.revision();
    emitter.setName("renamed");
    {
        auto saver = store.commit();
        emitter.save(*saver);
    }
    EXPECT_EQ(store.objectSaver(emitter.id(), emitter.revision()), nullptr);
    EXPECT_NO_THROW(store.objectLoader(emitter.id(), before));
    // Without a store the body is written every time.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }),
              revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }));
    // Bytes written without a store carry the body themselves, so they are enough to rebuild the
    // emitter, with its blocks in the same order.
    const auto copy = loadedEmitter(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }));
    EXPECT_EQ(copy->allBlocks().ids(), emitter.allBlocks().ids());
    EXPECT_EQ(copy->globBlocks().ids(), emitter.globBlocks().ids());
}

TEST(EmitterStorage, GuideGroupsOfEmittersWithoutAGuideLoadNoneAndADamagedGuideLeavesNone)
{
    Emitter emitter("e");
    // Saving writes a group even when there is no guide, so a reader always finds one to consume
    // and ends up exactly behind it.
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
        // The flag promises a guide, but the group that follows holds just one integer, so reading
        // the body throws.
        saver.writeBool("has_guide", true);
        Sl::SaverGroup guide(saver, 1);
        saver.writeUInt32(nullptr, 1);
    });
    EXPECT_THROW(copy.loadGuide(*revisionLoaderOver(old)), Sl::Exception);
    EXPECT_FALSE(copy.guideSyncedRevision());
    EXPECT_FALSE(copy.guide());
}

namespace {

// An emitter read back from a generation of the store: its group, then its guide group.
std::unique_ptr<Emitter> loadedWithGuide(Sl::RevisionLoader& loader)
{
    auto emitter = std::make_unique<Emitter>();
    // The emitter's group comes first in a generation. With these two calls swapped, each would
    // meet the group meant for the other.
    emitter->load(loader);
    emitter->loadGuide(loader);
    EXPECT_EQ(remaining(loader), 0u);
    return emitter;
}

} // namespace

TEST(EmitterStorage, AGuideBodyIsStoredOncePerRevisionAndEveryGenerationReadsItsOwn)
{
    const std::unique_ptr<Emitter> emitter = createEmitter("e", RendererType::Cpu);
    // Remembered because the type is changed later, while the earlier generation must still give
    // this one.
    const int32_t firstType = emitter->guide()->generation()->type();
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    // Holds emitter and store by reference, so each call adds a generation with the state of that
    // moment.
    const auto commit = [&] {
        auto saver = store.commit();
        emitter->save(*saver);
        emitter->saveGuide(*saver);
    };
    // The guide of a new emitter completes itself when it first re-reads the emitter.
    emitter->setMaxNumParticles(123u);
    commit();
    // Taken after the commit, when the guide has completed itself and its revision no longer
    // changes for that reason.
    const uuid first = emitter->guide()->bodyRevision();
    EXPECT_EQ(store.objectSaver(emitter->id(), first), nullptr);

    // An edit of the emitter that the guide re-reads without a change keeps the guide's body.
    emitter->setMaxNumParticles(321u);
    const size_t before = store.storedBytes();
    commit();
    EXPECT_EQ(emitter->guide()->bodyRevision(), first);
    const Bytes guideBody = revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->guide()->save(saver); });
    // The second commit still stores the emitter's changed body, so the store does grow. It must
    // grow by less than the size of one guide body, which would be impossible if that body had
    // been written again.
    EXPECT_LT(store.storedBytes() - before, guideBody.size());

    // A change of the guide stores a body of a new revision beside the first.
    emitter->guide()->generation()->setType(firstType == 10 ? 12 : 10);
    // The type set just before differs from the first one in either case: it is 12 if that was 10,
    // and 10 otherwise. There is thus a real change to store.
    commit();
    const uuid second = emitter->guide()->bodyRevision();
    EXPECT_NE(second, first);
    EXPECT_NO_THROW(store.objectLoader(emitter->id(), first));

    const auto latest = loadedWithGuide(*store.currentLoader());
    ASSERT_TRUE(latest->guide());
    EXPECT_EQ(latest->guide()->generation()->type(), emitter->guide()->generation()->type());
    EXPECT_EQ(latest->guide()->bodyRevision(), second);
    // The previous generation is that of the second commit. It combines the guide body stored by
    // the first commit with the emitter's later count, so 321 is expected and not 123.
    const auto earlier = loadedWithGuide(*store.previousLoader());
    ASSERT_TRUE(earlier->guide());
    EXPECT_EQ(earlier->guide()->generation()->type(), firstType);
    EXPECT_EQ(earlier->guide()->bodyRevision(), first);
    EXPECT_EQ(earlier->maxNumParticles(), 321u);
}

TEST(EmitterStorage, GuideGroupsOfRevision12HoldTheBodyInLine)
{
    const std::unique_ptr<Emitter> emitter = createEmitter("e", RendererType::Cpu);
    // The reference for the comparisons below: the guide's body as it is written without a store.
    const Bytes body = revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter->guide()->save(saver); });
    const Bytes old = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        // Spells out the older layout: an empty optional id, the flag, and then the body itself
        // right inside the group.
        Sl::SaverGroup group(saver, 12);
        Sl::saveOptionalUuid(nullptr, saver, boost::none);
        saver.writeBool("has_guide", true);
        emitter->guide()->save(saver);
    });
    Emitter copy;
    const auto loader = revisionLoaderOver(old);
    copy.loadGuide(*loader);
    // Nothing may be left over, which shows that the body was read in place up to its end.
    EXPECT_EQ(remaining(*loader), 0u);
    ASSERT_TRUE(copy.guide());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { copy.guide()->save(saver); }), body);
    // Written again, the group is of the current revision and reads back to the same body.
    const Bytes current = revisionBytesOf([&](Sl::RevisionSaver& saver) { copy.saveGuide(saver); });
    Emitter again;
    again.loadGuide(*revisionLoaderOver(current));
    ASSERT_TRUE(again.guide());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& saver) { again.guide()->save(saver); }), body);
    // Writing the guide in the current layout and reading it again keeps the body's revision, so
    // both copies still count as the same body.
    EXPECT_EQ(again.guide()->bodyRevision(), copy.guide()->bodyRevision());
}
