/*
 * Checks how effects are written to and read from their stored form: round trips, reuse of
 * unchanged objects in a revision store, refusal of damaged data, undo and redo, and the
 * conversion of older revisions. Current data comes from an effect built in memory and passed
 * through saved(), while older data is written field by field by storedEffect(). Reading goes
 * mostly through loaded(), which also checks that no bytes are left over, and loadedOld() adds the
 * afterLoad() step for older data. Ids matter throughout, because emitters, blocks and list
 * entries refer to each other by them.
 */
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/testing/stored_emitter.h"
#include "utils/testing/test_files.h"

#include "serializer/exceptions.h"
#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <fstream>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// An effect with two emitters (one with blocks), an effect-level block and changed settings.
std::unique_ptr<System> richEffect()
{
    auto effect = System::create("fx");
    effect->setFpsOverride(24.0f);
    effect->setSortingOverride(SystemSorting::PerEmitter);
    auto first = std::make_unique<Emitter>("first");
    // Several tests rely on these two blocks: the search for damaged entries counts one entry per
    // block, and the store and undo tests expect two blocks back.
    first->addBlock(BlockGlobTime::create());
    first->addBlock(BlockPositioner::create());
    first->setMaxNumParticles(12u);
    effect->addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(first)));
    effect->addEmitterResource(std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>("second")));
    auto shared = std::make_unique<SystemResourceBlock>(BlockGlobEmitterPos::create());
    shared->rename("origin");
    effect->addBlockResource(std::move(shared));
    return effect;
}

Bytes saved(const System& effect)
{
    return revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.save(saver); });
}

// Expects every byte to be consumed, so a reader that skips a trailing field fails here even if
// the values look right. It does not call afterLoad().
std::unique_ptr<System> loaded(const Bytes& bytes)
{
    auto loader = revisionLoaderOver(bytes);
    auto effect = System::createFromLoader(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return effect;
}

// Writes a float property in its stored order: the default, a nested group whose single false
// means that there is no override, and the external flag. The braces end the nested group before
// the flag is written.
void floatProp(Sl::Saver& saver, float value)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeFloat("default", value);
    {
        Sl::SaverGroup override(saver, 0);
        saver.writeBool(nullptr, false);
    }
    saver.writeBool("external", false);
}

// One emitter of an older effect: the record revision, the old sorting, the material (from
// record revision 9) and whether it is enabled.
struct OldEmitter {
    uuid id;
    uint32_t revision;
    // The tests below expect 1 to load as YoungerFirst and 2 as DepthCorrect.
    uint8_t sorting;
    // Not written for records before revision 9. Among enabled emitters a common 0 gives the
    // effect Normal blending and a common 1 gives Add.
    uint8_t material;
    bool enabled;
};

// A "particle_system" group of an older revision holding the emitters (without blocks).
Bytes storedEffect(uint32_t revision, const std::vector<OldEmitter>& emitters, const std::vector<uuid>& disabled = {},
                   uint8_t legacySorting = 0)
{
    // The order of the writes is the format, and each condition on revision marks a field that
    // only some revisions have. A field written for the wrong revision shifts what follows it, so
    // the load fails or leaves bytes over.
    return revisionBytesOf([&](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group("particle_system", saver, revision);
        // The ids are drawn anew on each call, so two calls with equal arguments still give
        // different bytes.
        for (int i = 0; i < 3; ++i) {
            Sl::saveUuid(nullptr, saver, randomUuid());
        }
        Sl::saveOptionalUuid("synced_rev", saver, boost::none);
        {
            Sl::SaverGroup source("refl_source", saver, 0);
            saver.writeBool(nullptr, false);
        }
        Sl::saveString("name", saver, "old");
        // Writes a list as a group with the count in front of the ids; an empty list is a count of
        // 0.
        const auto ids = [&saver](const std::vector<uuid>& list) {
            Sl::SaverGroup ids(saver, 0);
            saver.writeUInt32("num_items", static_cast<uint32_t>(list.size()));
            for (const uuid& id : list) {
                Sl::saveUuid(nullptr, saver, id);
            }
        };
        // Only the disabled argument decides what is left out here, not OldEmitter::enabled. For
        // emitters first, hidden and last with hidden disabled, it holds first and last. From
        // revision 3 on the disabled list itself is not written, so pass one only for revisions 0
        // to 2.
        std::vector<uuid> listed;
        for (const OldEmitter& e : emitters) {
            if (std::find(disabled.begin(), disabled.end(), e.id) == disabled.end()) {
                listed.push_back(e.id);
            }
        }
        std::vector<uuid> all;
        for (const OldEmitter& e : emitters) {
            all.push_back(e.id);
        }
        if (revision < 3) {
            ids(disabled);
        }
        if (revision < 4) {
            ids(all); // the order of the trailing parts
        }
        ids(listed);
        ids({});
        ids({});
        if (revision >= 6) {
            boolProp(saver, false);
        }
        floatProp(saver, 30.0f);
        enumProp(saver, 1);
        {
            Sl::SaverGroup seed(saver, 0);
            saver.writeUInt32("default", 7);
            {
                Sl::SaverGroup override(saver, 0);
                saver.writeBool(nullptr, false);
            }
            saver.writeBool("external", false);
        }
        floatProp(saver, 0.0f);
        // Differs from the 10 that the revision 5 test expects for presimFps(), so a default
        // cannot be mistaken for a stored value.
        if (revision >= 7) {
            floatProp(saver, 20.0f);
        }
        // Only revisions 8 and 9 carry a sorting of the effect itself.
        if (revision == 8 || revision == 9) {
            enumProp(saver, legacySorting);
        }
        // Counts all emitters, including those in the disabled list, because each of them has a
        // record below.
        saver.writeUInt32("num_emitters", static_cast<uint32_t>(emitters.size()));
        for (const OldEmitter& e : emitters) {
            Sl::SaverGroup record("system_resource", saver, 0);
            saver.writeUInt8("type", 1);
            // Body revision 1 has no leading bool; revision 0 would need one before the emitter.
            Sl::SaverGroup body("system_resource_emitter", saver, 1);
            writeStoredEmitter(
                saver, e.revision,
                [&e](Sl::Saver& s) {
                    enumProp(s, e.sorting);
                    if (e.revision >= 9) {
                        enumProp(s, e.material);
                    }
                },
                e.id, e.enabled);
        }
        saver.writeUInt32("num_blocks", 0);
        if (revision >= 2) {
            // One group per emitter and no count of its own, so the number must agree with
            // num_emitters above.
            for (size_t i = 0; i < emitters.size(); ++i) {
                Sl::SaverGroup guide(saver, 3);
                saver.writeBool("has_guide", false);
            }
        }
    });
}

std::unique_ptr<System> loadedOld(const Bytes& bytes)
{
    // The leftover check runs inside loaded(), before afterLoad() works on the effect.
    auto effect = loaded(bytes);
    effect->afterLoad();
    return effect;
}

} // namespace

TEST(SystemStorage, AnEffectRoundTripsWithItsEmittersAndBlocks)
{
    const auto effect = richEffect();
    const Bytes bytes = saved(*effect);
    const auto copy = loaded(bytes);
    EXPECT_EQ(copy->id(), effect->id());
    EXPECT_EQ(copy->revision(), effect->revision());
    EXPECT_EQ(copy->name(), "fx");
    EXPECT_EQ(copy->fps(), 24.0f);
    EXPECT_EQ(copy->sorting(), SystemSorting::PerEmitter);
    EXPECT_EQ(copy->emitters().ids(), effect->emitters().ids());
    EXPECT_EQ(copy->blockResources().ids(), effect->blockResources().ids());
    const Emitter& first = copy->emitters().get(0);
    EXPECT_EQ(first.name(), "first");
    EXPECT_EQ(first.maxNumParticles(), 12u);
    EXPECT_EQ(first.allBlocks().ids(), effect->emitters().get(0).allBlocks().ids());
    // The back pointers must lead to the objects of the copy, not to those of the original effect.
    EXPECT_EQ(first.allBlocks().get(0).emitter(), &first);
    EXPECT_EQ(first.system(), copy.get());
    const auto* shared = copy->findSystemResource(copy->blockResources().at(0))->asBlockResource();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->name(), "origin");
    EXPECT_EQ(shared->system(), copy.get());
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(saved(*copy), bytes);
}

TEST(SystemStorage, AnUnchangedEffectIsStoredOncePerRevision)
{
    const auto effect = richEffect();
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    {
        // The inner scope destroys the saver, and with it ends the commit, before the store is
        // queried.
        auto saver = store.commit();
        effect->save(*saver);
    }
    // A null saver means that the store already holds this id at this revision. It is checked on
    // three levels: the effect, an emitter and a block.
    EXPECT_EQ(store.objectSaver(effect->id(), effect->revision()), nullptr);
    const Emitter& first = effect->emitters().get(0);
    EXPECT_EQ(store.objectSaver(first.id(), first.revision()), nullptr);
    EXPECT_EQ(store.objectSaver(first.allBlocks().at(0), first.allBlocks().get(0).revision()), nullptr);
    const size_t objects = store.objectCount();
    {
        auto saver = store.commit();
        effect->save(*saver);
    }
    EXPECT_EQ(store.objectCount(), objects);
    // The second commit added no objects, yet it must load completely from those stored by the
    // first.
    auto loader = store.currentLoader();
    const auto copy = System::createFromLoader(*loader);
    EXPECT_EQ(copy->emitters().get(0).allBlocks().size(), 2u);
}

TEST(SystemStorage, DamagedBlockEntriesFailTheLoad)
{
    const auto effect = richEffect();
    const Bytes bytes = saved(*effect);
    const uuid firstId = effect->emitters().at(0);
    const uuid secondId = effect->emitters().at(1);
    std::vector<size_t> firstAt;
    // An id is stored as its 16 raw bytes, so a plain search at every offset finds each place
    // where it is written.
    for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
        if (std::equal(firstId.begin(), firstId.end(), bytes.begin() + i)) {
            firstAt.push_back(i);
        }
    }
    // The first emitter's id: in the emitter list, its record and its two block entries.
    ASSERT_EQ(firstAt.size(), 4u);

    // A block entry naming an emitter the effect does not hold.
    Bytes orphan = bytes;
    const uuid stranger = randomUuid();
    // The last hit belongs to a block entry, so the emitter list and the record stay intact. Only
    // the owner of that block becomes unknown. The new id has the same length, so nothing else
    // moves.
    std::copy(stranger.begin(), stranger.end(), orphan.begin() + firstAt.back());
    auto orphanLoader = revisionLoaderOver(orphan);
    EXPECT_THROW(System::createFromLoader(*orphanLoader), Sl::CorruptedDataException);

    // Two emitter records with one id.
    Bytes duplicate = bytes;
    // Replaces the second id wherever it occurs, in the list as well as in the record, so that the
    // two records really share one id.
    for (size_t i = 0; i + 16 <= duplicate.size(); ++i) {
        if (std::equal(secondId.begin(), secondId.end(), duplicate.begin() + i)) {
            std::copy(firstId.begin(), firstId.end(), duplicate.begin() + i);
        }
    }
    auto duplicateLoader = revisionLoaderOver(duplicate);
    EXPECT_THROW(System::createFromLoader(*duplicateLoader), Sl::CorruptedDataException);
}

// A stored enumeration outside the codes the runtime reads fails the load, so that the model never
// exports what the runtime refuses: here the type of the rotation-from-axes block through which a
// guide turns the quads along the velocity. The effect with type 53 is kept in the effect target's
// corpus.
TEST(SystemStorage, AStoredEnumerationOutsideItsCodesFailsTheLoad)
{
    // Code 5 is the control: it takes the same steps as 53 and must load, which ties the failure
    // of 53 to the code alone.
    for (const int type : {5, 53}) {
        SCOPED_TRACE(type);
        const std::unique_ptr<System> effect = createDefaultSystem(0);
        EmitterGuide& guide = *effect->emitters().get(0).guide();
        // Choosing this rotation type makes the guide supply the block that the loop below looks
        // for.
        ASSERT_TRUE(guide.rotation()->setType(Eg::Rotation::VelocityFreeType));
        BlockFuncRotationFromAxes* axes = nullptr;
        for (Block& block : effect->emitters().get(0).allBlocks()) {
            // Keeps the first match and leaves it alone on later blocks.
            axes = axes ? axes : dynamic_cast<BlockFuncRotationFromAxes*>(&block);
        }
        ASSERT_NE(axes, nullptr);
        // The cast brings a value outside the enumeration into the model. Saving writes it as it
        // is; the check under test is in the loader.
        axes->setType(static_cast<BlockFuncRotationFromAxes::EnumType>(type));
        const Bytes bytes = saved(*effect);
        auto loader = revisionLoaderOver(bytes);
        if (type == 5) {
            EXPECT_NO_THROW(System::createFromLoader(*loader));
            continue;
        }
        EXPECT_THROW(System::createFromLoader(*loader), Sl::CorruptedDataException);
        // Reached only for type 53. Running the test therefore writes a file into the seed folder
        // that the build passes in.
        const boost::filesystem::path corpus = boost::filesystem::path(PLM_FUZZ_SEED_DIR) / "effect_corpus";
        TestFiles::makeFolders(corpus);
        TestFiles::writeFile(corpus / "rotation-from-axes-type-53", bytes.data(), bytes.size());
    }
}

TEST(SystemStorage, AnEmitterRecordOfRevisionZeroSkipsItsLeadingBool)
{
    auto resource = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>("e"));
    const Bytes current = revisionBytesOf([&](Sl::RevisionSaver& saver) { resource->save(saver); });
    // Rebuilds the older layout by hand around the same emitter: body revision 0 with one bool in
    // front. Both forms must load to the same id and name, with nothing left unread.
    const Bytes old = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group("system_resource", saver, 0);
        saver.writeUInt8("type", 1);
        Sl::SaverGroup body("system_resource_emitter", saver, 0);
        saver.writeBool(nullptr, true);
        resource->emitter().save(saver);
    });
    for (const Bytes* bytes : {&current, &old}) {
        auto loader = revisionLoaderOver(*bytes);
        const auto copy = SystemResource::load(*loader);
        EXPECT_EQ(remaining(*loader), 0u);
        ASSERT_NE(copy->asEmitterResource(), nullptr);
        EXPECT_EQ(copy->id(), resource->id());
        EXPECT_EQ(copy->name(), "e");
        // The loaded emitter must name its new holder as owner.
        EXPECT_EQ(copy->asEmitterResource()->emitter().owner(), copy->asEmitterResource());
    }
}

TEST(SystemStorage, EffectResourcesUndoEmitterEdits)
{
    // Keep the handler in scope, since the resource used below is only a reference into it.
    auto handler = std::make_shared<ProjectResourceHandler>(nullptr, nullptr, "/p/fx.cved",
                                                            std::make_unique<ProjectResourceSystem>(richEffect()));
    auto& resource = *handler->resource()->asSystemResource();
    // Sets the state that undo returns to. The rename and the removal both fall between this
    // commit and the next, so one undo takes back both and one redo applies both.
    resource.commit();
    Emitter& second = resource.system().emitters().get(1);
    const uuid secondId = second.id();
    second.setName("renamed");
    resource.system().removeResource(resource.system().emitters().at(0));
    resource.commit();
    resource.undo();
    EXPECT_EQ(resource.system().emitters().size(), 2u);
    // Looks the emitter up by id again instead of relying on the reference taken before the undo.
    EXPECT_EQ(resource.system().findEmitter(secondId)->name(), "second");
    EXPECT_EQ(resource.system().emitters().get(0).allBlocks().size(), 2u);
    // The restored effect must still point to the resource that holds it.
    EXPECT_EQ(resource.system().resource(), &resource);
    resource.redo();
    EXPECT_EQ(resource.system().emitters().size(), 1u);
    EXPECT_EQ(resource.system().findEmitter(secondId)->name(), "renamed");
}

TEST(SystemStorage, OlderEffectsTakeDefaultsAndDeriveTheirSortingAndBlending)
{
    // Revision 5: defaults for the missing settings; equal materials give the effect's blending.
    const auto revision5 = loadedOld(storedEffect(
        5, {{randomUuid(), 9, 1, 1, true}, {randomUuid(), 9, 1, 1, true}, {randomUuid(), 9, 2, 0, false}}));
    // Revision 5 stores neither this flag, which comes with revision 6, nor the float of revision
    // 7. The floats it does store are 30 and 0, so both values of 10 below are defaults.
    EXPECT_TRUE(revision5->isFixedFps());
    EXPECT_EQ(revision5->presimFps(), 10.0f);
    EXPECT_EQ(revision5->maxAgeSorting(), 10.0f);
    // The materials are 1, 1 and 0, but the 0 belongs to the disabled emitter and does not count,
    // which leaves a common 1.
    EXPECT_EQ(revision5->blending(), SystemBlending::Add);
    // Both enabled emitters sort "Younger first": the common sorting moves to the effect, which
    // then leaves sorting to the emitters, each with that sorting as its own.
    EXPECT_EQ(revision5->sorting(), SystemSorting::PerEmitter);
    EXPECT_FALSE(revision5->emitters().get(0).sortingOverride());
    EXPECT_EQ(revision5->emitters().get(0).sorting(), ParticlesSorting::YoungerFirst);
    // The disabled emitter kept its switch and so its own sorting.
    EXPECT_EQ(revision5->emitters().get(2).sorting(), ParticlesSorting::DepthCorrect);

    // Revision 9, old sortings 1 and 2: per emitter, each with its old sorting as override.
    const auto mixed = loadedOld(storedEffect(9, {{randomUuid(), 9, 1, 0, true}, {randomUuid(), 9, 2, 2, true}}));
    EXPECT_EQ(mixed->sorting(), SystemSorting::PerEmitter);
    // Materials 0 and 2 differ, so there is no common blending to move to the effect.
    EXPECT_EQ(mixed->blending(), SystemBlending::PerEmitter);
    EXPECT_EQ(mixed->emitters().get(0).sorting(), ParticlesSorting::YoungerFirst);
    EXPECT_EQ(mixed->emitters().get(1).sorting(), ParticlesSorting::DepthCorrect);

    // All "Depth correct": the effect sorts depth correct; the emitters are left as they are.
    const auto depth = loadedOld(storedEffect(9, {{randomUuid(), 9, 2, 0, true}, {randomUuid(), 9, 2, 0, true}}));
    EXPECT_EQ(depth->sorting(), SystemSorting::DepthCorrect);
    // Unlike the "Younger first" case, the emitters keep their overrides here.
    EXPECT_TRUE(depth->emitters().get(0).sortingOverride());
    EXPECT_EQ(depth->emitters().get(0).sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_EQ(depth->blending(), SystemBlending::Normal);

    // Without enabled emitters nothing sorts and blending is normal.
    const auto none = loadedOld(storedEffect(8, {}));
    EXPECT_EQ(none->sorting(), SystemSorting::None);
    EXPECT_EQ(none->blending(), SystemBlending::Normal);
}

TEST(SystemStorage, DisabledEmittersOfRevisionTwoEndTheListDisabled)
{
    const uuid first = randomUuid();
    const uuid hidden = randomUuid();
    const uuid last = randomUuid();
    const auto effect =
        loadedOld(storedEffect(2, {{first, 8, 0, 0, true}, {hidden, 8, 0, 0, true}, {last, 8, 0, 0, true}}, {hidden}));
    // All three records say enabled, so only the disabled list can switch hidden off. The records
    // come as first, hidden, last; the main list names first and last, and hidden is appended
    // after them.
    EXPECT_EQ(effect->emitters().ids(), (std::vector<uuid>{first, last, hidden}));
    EXPECT_TRUE(effect->findEmitter(first)->enabled());
    EXPECT_FALSE(effect->findEmitter(hidden)->enabled());
}

TEST(SystemStorage, EmittersOfRevisionZeroGetAPositioner)
{
    // Effect revision 0 has no guide entries, and record revision 0 has no material. No blocks are
    // stored either, so the one positioner must be added while loading, and the material must come
    // out as Normal.
    const auto effect = loadedOld(storedEffect(0, {{randomUuid(), 0, 0, 0, true}}));
    const Emitter& emitter = effect->emitters().get(0);
    EXPECT_EQ(emitter.positionerBlocks().size(), 1u);
    EXPECT_EQ(emitter.materialValue(), Ps::EnumMaterial::Normal);
}
