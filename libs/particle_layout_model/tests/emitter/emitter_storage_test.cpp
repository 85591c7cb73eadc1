#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"

#include "test_kinds.h"
#include "test_support.h"

#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

namespace {

void boolProp(Sl::Saver& saver, bool value)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeBool("default", value);
    {
        Sl::SaverGroup override(saver, 0);
        saver.writeBool(nullptr, false);
    }
    saver.writeBool("external", false);
}

void enumProp(Sl::Saver& saver, uint8_t value, const boost::optional<uint8_t>& override = boost::none)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt8("default", value);
    saver.writeBool("overrided", override.has_value());
    if (override) {
        saver.writeUInt8("override", *override);
    }
    saver.writeBool("external", false);
}

void idList(Sl::Saver& saver)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", 0);
}

// An "emitter" group of an older revision with no blocks; sortingPart writes what the revision
// holds between "max_num_particles" and the flags.
Bytes storedEmitter(uint32_t revision, const std::function<void(Sl::Saver&)>& sortingPart)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group("emitter", saver, revision);
        for (int i = 0; i < 4; ++i) {
            Sl::saveUuid(nullptr, saver, randomUuid());
        }
        for (int i = 0; i < 3; ++i) {
            Sl::SaverGroup optional(saver, 0);
            saver.writeBool(nullptr, false);
        }
        Sl::saveString("name", saver, "old");
        for (int i = 0; i < (revision >= 1 ? 10 : 9); ++i) {
            idList(saver);
        }
        idList(saver); // links
        idList(saver); // refl_blocks
        idList(saver); // refl_links
        for (int i = 0; i < 3; ++i) {
            Sl::SaverGroup vec(saver, 0);
            Sl::saveVec2("default", saver, {1.0f, 2.0f});
            {
                Sl::SaverGroup override(saver, 0);
                saver.writeBool(nullptr, false);
            }
            saver.writeBool("external", false);
        }
        boolProp(saver, true);
        {
            Sl::SaverGroup count(saver, 0);
            saver.writeUInt32("default", 500);
            {
                Sl::SaverGroup override(saver, 0);
                saver.writeBool(nullptr, false);
            }
            saver.writeBool("external", false);
        }
        sortingPart(saver);
        if (revision == 2) {
            saver.writeBool(nullptr, true);
            Sl::SaverGroup oldGuide(saver, 3);
            saver.writeUInt32(nullptr, 5);
        }
        if (revision >= 7) {
            saver.writeBool(nullptr, false);
        }
        if (revision >= 5) {
            saver.writeBool(nullptr, false);
            saver.writeBool(nullptr, true);
        }
        if (revision >= 6) {
            saver.writeBool(nullptr, true);
        }
        if (revision >= 8) {
            Sl::SaverGroup outer(saver, 0);
            Sl::SaverGroup inner(saver, 0);
            saver.writeUInt32("num_items", 0);
        }
    });
}

std::unique_ptr<Emitter> loaded(const Bytes& bytes)
{
    auto emitter = std::make_unique<Emitter>();
    auto loader = loaderOver(bytes);
    emitter->load(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return emitter;
}

} // namespace

TEST(EmitterStorage, OldSortingIsConvertedAndMissingFieldsTakeTheirDefaults)
{
    struct Case {
        uint8_t stored;
        boost::optional<uint8_t> override;
        ParticlesSorting expected;
    };
    const std::vector<Case> cases{{0, boost::none, ParticlesSorting::OlderFirst},
                                  {1, boost::none, ParticlesSorting::YoungerFirst},
                                  {0, uint8_t{2}, ParticlesSorting::DepthCorrect},
                                  {3, boost::none, ParticlesSorting::OlderFirst}};
    for (const Case& c : cases) {
        const auto emitter = loaded(storedEmitter(0, [&](Sl::Saver& saver) { enumProp(saver, c.stored, c.override); }));
        EXPECT_EQ(emitter->sorting(), c.expected) << int(c.stored);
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

    const auto revision2 = loaded(storedEmitter(2, [](Sl::Saver& saver) { enumProp(saver, 2); }));
    EXPECT_EQ(revision2->sorting(), ParticlesSorting::DepthCorrect);

    const auto revision9 = loaded(storedEmitter(9, [](Sl::Saver& saver) {
        enumProp(saver, 1);
        enumProp(saver, 2);
    }));
    EXPECT_EQ(revision9->materialValue(), Ps::EnumMaterial::Multiply);
    EXPECT_FALSE(revision9->enabled());
    EXPECT_TRUE(revision9->reservedFlag());
    EXPECT_TRUE(revision9->wireframeVisible());

    const auto revision10 = loaded(storedEmitter(10, [](Sl::Saver& saver) {
        boolProp(saver, false);
        enumProp(saver, 3);
        enumProp(saver, 1);
    }));
    EXPECT_FALSE(revision10->sortingOverride());
    EXPECT_EQ(revision10->sorting(), ParticlesSorting::DepthCorrect);
    EXPECT_FALSE(revision10->propagateBlendingToAttached());
    EXPECT_EQ(revision10->maxAgeSorting(), 10.0f);

    const auto revision11 = loaded(storedEmitter(11, [](Sl::Saver& saver) {
        enumProp(saver, 2);
        enumProp(saver, 0);
        boolProp(saver, true);
    }));
    EXPECT_TRUE(revision11->propagateBlendingToAttached());
    EXPECT_FALSE(revision11->sortingOverride());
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
    EXPECT_EQ(store.objectSaver(emitter.id(), emitter.revision()), nullptr);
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
    const auto copy = loaded(revisionBytesOf([&](Sl::RevisionSaver& saver) { emitter.save(saver); }));
    EXPECT_EQ(copy->allBlocks().ids(), emitter.allBlocks().ids());
    EXPECT_EQ(copy->globBlocks().ids(), emitter.globBlocks().ids());
}

TEST(EmitterStorage, GuideGroupsStoreNoGuideAndSkipAnOldOne)
{
    Emitter emitter("e");
    const Bytes written = bytesOf([&](Sl::Saver& saver) { emitter.saveGuide(saver); });
    Emitter copy;
    {
        Sl::LoaderBinArray loader(written.data(), static_cast<uint32_t>(written.size()));
        copy.loadGuide(loader);
        EXPECT_EQ(loader.remaining(), 0u);
    }
    const Bytes old = bytesOf([](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 3);
        saver.writeBool("has_guide", true);
        Sl::SaverGroup guide(saver, 1);
        saver.writeUInt32(nullptr, 1);
    });
    Sl::LoaderBinArray loader(old.data(), static_cast<uint32_t>(old.size()));
    copy.loadGuide(loader);
    EXPECT_EQ(loader.remaining(), 0u);
    EXPECT_FALSE(copy.guideSyncedRevision());
}
