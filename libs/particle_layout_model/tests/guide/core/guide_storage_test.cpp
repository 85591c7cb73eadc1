// The guide's stored body: round trips, the older bodies of revisions 0 to 5 and damaged streams.

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <memory>

using namespace Plm;
using namespace Plm::Eg;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

using Uuid = boost::uuids::uuid;

// Each test gets a fresh emitter and a guide built on it. Members are destroyed in reverse order,
// so the guide goes before the emitter it was given.
struct GuideStorage : testing::Test {
    Emitter emitter{"emitter"};
    std::unique_ptr<EmitterGuide> guide = std::make_unique<EmitterGuide>(emitter);

    // The second guide is loaded over the same emitter as the first, so block ids and placed
    // parameters of the two can be compared directly. A load that throws leaves nothing to return,
    // and the exception passes on to the test.
    std::unique_ptr<EmitterGuide> reloaded(const SlTest::Bytes& bytes)
    {
        std::unique_ptr<EmitterGuide> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<EmitterGuide>(emitter, loader); });
        return loaded;
    }

    // The body an older editor wrote for this guide: revision r with the parts it had then.
    SlTest::Bytes olderBody(uint32_t r, const Uuid& legacyRatio = {}, const Uuid& legacyTermLess = {}) const
    {
        // Fields are written without names, so their order and the branches on r are what define
        // each older body. Moving a write or changing a bound shifts every later field for the
        // loader.
        return bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, r);
            if (r >= 3) {
                guide->customValuesConst()->save(saver);
            }
            guide->generation()->save(saver);
            if (r < 5) {
                // The maximum life in the termination's place: a value list, group revision 2.
                Sl::SaverGroup maxLife(saver, 2);
                // A true flag goes before the entry and a false one ends the list, so this list
                // holds exactly one maximum life.
                saver.writeBool(nullptr, true);
                // The cast to a reference throws std::bad_cast unless the guide's first
                // termination entry is a maximum life, so this helper relies on the entries a new
                // guide starts with.
                dynamic_cast<TerminationMaxLife&>(guide->termination()->at(0)).maxLife().save(saver);
                saver.writeBool(nullptr, false);
            } else {
                guide->termination()->save(saver);
            }
            guide->positionStartConst()->save(saver);
            guide->positionChangeConst()->save(saver);
            guide->rotation()->save(saver);
            guide->size()->save(saver);
            guide->transparency()->save(saver);
            guide->color()->save(saver);
            // Up to revision 5 a single false flag stands where the texture mapping section is
            // now; the loaded guide is then expected to report TexMapping::None.
            if (r < 6) {
                saver.writeBool(nullptr, false);
            } else {
                guide->texMapping()->save(saver);
            }
            {
                // A block reference is a group of its own: a flag that an id follows, then the id.
                // Before revision 5 this one also carries the ratio id, which the loader has to
                // move into the termination entry.
                Sl::SaverGroup lifeTime(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->particleTimeBlockId());
                if (r < 5) {
                    Sl::saveUuid(nullptr, saver, legacyRatio);
                }
            }
            {
                Sl::SaverGroup positioner(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->positionerBlockId());
            }
            // This group exists only before revision 5. With the ratio id above it supplies the
            // second of the two ids that the rebuilt maximum life entry must show.
            if (r < 5) {
                Sl::SaverGroup legacy(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, legacyTermLess);
            }
            {
                Sl::SaverGroup construct(saver, r);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, guide->constructBlockId());
            }
            // Writes one shared block reference. When engaged is false the group holds just that
            // flag. For revision 5, shared(5, true, 2, false) writes true, 2, the id and false;
            // for revision 0 the last flag is left out, so the valid argument has no effect.
            const auto shared = [&](uint32_t revision, bool engaged, uint32_t count, bool valid) {
                Sl::SaverGroup ref(saver, revision);
                saver.writeBool(nullptr, engaged);
                if (engaged) {
                    saver.writeUInt32(nullptr, count);
                    Sl::saveUuid(nullptr, saver, Uuid{{7}});
                    if (revision != 0) {
                        saver.writeBool(nullptr, valid);
                    }
                }
            };
            shared(r, true, 2, false); // emitter direction
            if (r >= 4) {
                shared(r, false, 0, false); // emitter position
            }
            if (r >= 2) {
                shared(0, true, 1, false); // emitter rotation, an old group without the flag
            }
            shared(r, false, 0, false); // time
            shared(r, false, 0, false); // system time
            // The count of placed parameters is written as zero, so from revision 3 on the loaded
            // map must be empty even though the emitter has parameters.
            if (r >= 3) {
                Sl::SaverGroup placed(saver, r);
                saver.writeUInt32(nullptr, 0);
            }
        });
    }
};

TEST_F(GuideStorage, ARoundTripKeepsTheBlockReferencesSharedBlocksAndPlacedParameters)
{
    // The time block is acquired twice so that the saved reference count is 2, which a loader that
    // merely set it to 1 would fail to match.
    const Uuid timeId = guide->acquireTimeBlock();
    guide->acquireTimeBlock();
    const Uuid posId = guide->acquireEmitterPosBlock();
    // Removing the block and then telling the guide makes its reference invalid while the id
    // stays. The assertion confirms this before saving, as the later check of the false flag
    // depends on it.
    emitter.removeBlock(posId);
    guide->onEmitterChanged();
    ASSERT_FALSE(guide->emitterPosBlock()->valid);

    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    const std::unique_ptr<EmitterGuide> loaded = reloaded(bytes);

    EXPECT_EQ(loaded->particleTimeBlockId(), guide->particleTimeBlockId());
    EXPECT_TRUE(loaded->hasParticleTimeBlock());
    EXPECT_EQ(loaded->positionerBlockId(), guide->positionerBlockId());
    EXPECT_EQ(loaded->hasPositionerBlock(), guide->hasPositionerBlock());
    EXPECT_EQ(loaded->constructBlockId(), guide->constructBlockId());
    EXPECT_TRUE(loaded->hasConstructBlock());
    // These three were never acquired, so they cover the disengaged form next to the two engaged
    // ones.
    EXPECT_FALSE(loaded->emitterDirBlock());
    EXPECT_FALSE(loaded->emitterRotBlock());
    EXPECT_FALSE(loaded->systemTimeBlock());
    ASSERT_TRUE(loaded->timeBlock());
    EXPECT_EQ(loaded->timeBlock()->id, timeId);
    EXPECT_EQ(loaded->timeBlock()->refCount, 2u);
    EXPECT_TRUE(loaded->timeBlock()->valid);
    ASSERT_TRUE(loaded->emitterPosBlock());
    EXPECT_EQ(loaded->emitterPosBlock()->id, posId);
    EXPECT_FALSE(loaded->emitterPosBlock()->valid);
    EXPECT_EQ(loaded->placedParams(), guide->placedParams());
    // Two empty maps would also compare equal, so this makes sure the comparison above had entries
    // to compare.
    EXPECT_FALSE(loaded->placedParams().empty());
    EXPECT_TRUE(loaded->isComplete());

    // The loaded guide writes the same body again.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(GuideStorage, ALoadedGuideDescribesTheEmittersBlocksAsTheSavedOneDid)
{
    ASSERT_TRUE(guide->rotation()->setType(Rotation::VelocityFacedType));
    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    // The emitter now holds the loaded guide; it finds its sections' blocks and links.
    auto loaded = std::shared_ptr<EmitterGuide>(reloaded(bytes));
    // The bytes already hold all that is needed from the first guide; it is gone before the loaded
    // one takes its place, and the fixture's pointer is null from here on.
    guide.reset();
    emitter.setGuide(loaded);
    loaded->onEmitterChanged();
    EXPECT_TRUE(loaded->generation()->isValid());
    EXPECT_TRUE(loaded->positionStart()->isValid());
    EXPECT_TRUE(loaded->positionChange()->isValid());
    EXPECT_TRUE(loaded->rotation()->isValid());
    EXPECT_EQ(loaded->rotation()->mode(), Rotation::VelocityFacedType);
    EXPECT_TRUE(loaded->size()->isValid());
    EXPECT_TRUE(loaded->transparency()->isValid());
    EXPECT_TRUE(loaded->color()->isValid());
    EXPECT_TRUE(loaded->texMapping()->isValid());
    EXPECT_TRUE(loaded->hasPositionerBlock());
    EXPECT_TRUE(loaded->lifeTimeBlock().has_value());
    // The emitter belongs to the fixture and outlives the local guide pointer, so the guide is
    // detached before the test ends.
    emitter.setGuide(nullptr);
}

TEST_F(GuideStorage, OlderBodiesLoadWithThePartsTheyLacked)
{
    // Revision 6 is today's form; every older one leaves out what came later.
    for (uint32_t r : {5u, 4u, 3u, 2u, 1u, 0u}) {
        SCOPED_TRACE(r);
        // The two ids differ, so a loader that swapped them would fail. They reach the stream only
        // for revisions below 5.
        const Uuid ratio{{1, 2, 3}};
        const Uuid termLess{{4, 5, 6}};
        const std::unique_ptr<EmitterGuide> loaded = reloaded(olderBody(r, ratio, termLess));
        ASSERT_TRUE(loaded->isComplete());
        EXPECT_EQ(loaded->particleTimeBlockId(), guide->particleTimeBlockId());
        EXPECT_EQ(loaded->constructBlockId(), guide->constructBlockId());

        // Shared blocks: the direction group is always there; position from 4, rotation from 2.
        ASSERT_TRUE(loaded->emitterDirBlock());
        EXPECT_EQ(loaded->emitterDirBlock()->refCount, 2u);
        // A group of revision 0 has no valid flag and loads as valid.
        EXPECT_EQ(loaded->emitterDirBlock()->valid, r == 0);
        // Revisions 4 and 5 write a disengaged position group and older ones write none; both must
        // load as no block.
        EXPECT_FALSE(loaded->emitterPosBlock());
        EXPECT_EQ(loaded->emitterRotBlock().has_value(), r >= 2);
        if (r >= 2) {
            EXPECT_TRUE(loaded->emitterRotBlock()->valid);
        }

        // Before custom values every parameter of the emitter counts as placed, flag false.
        if (r < 3) {
            EXPECT_EQ(loaded->customValuesConst()->size(), 0u);
            const IdList<BlockParam>& params = emitter.paramBlocks();
            // Equal sizes together with every parameter being found show that the map holds
            // exactly the emitter's parameters. The count is asserted before the lookup of the
            // flag, which needs the key to be present.
            ASSERT_EQ(loaded->placedParams().size(), params.size());
            for (uint32_t i = 0; i < params.size(); ++i) {
                ASSERT_EQ(loaded->placedParams().count(params.at(i)), 1u);
                EXPECT_FALSE(loaded->placedParams().at(params.at(i)));
            }
        } else {
            EXPECT_TRUE(loaded->placedParams().empty());
        }

        // Before the termination section one max-life entry is built from the legacy ids.
        ASSERT_EQ(loaded->termination()->size(), 1u);
        if (r < 5) {
            const auto& maxLife = dynamic_cast<TerminationMaxLife&>(loaded->termination()->at(0));
            EXPECT_EQ(maxLife.ratioBlockId(), ratio);
            EXPECT_EQ(maxLife.termLessBlockId(), termLess);
        }
        // Before the texture mapping section: the whole texture.
        EXPECT_EQ(loaded->texMapping()->mode(), TexMapping::None);
    }
}

TEST_F(GuideStorage, ANewerOrDamagedBodyFailsWithoutAGuide)
{
    // The group is empty, so the failure has to come from its revision, one above the current 6,
    // before any field is read.
    const SlTest::Bytes newer = bytesOf([](Sl::Saver& saver) { Sl::SaverGroup group(saver, 7); });
    EXPECT_THROW(reloaded(newer), Sl::OldLoaderVersionException);

    SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { guide->save(saver); });
    // Half the stream is cut off. The test expects just the serializer's base exception, since the
    // place of the cut depends on the size of the body.
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(reloaded(bytes), Sl::Exception);
}

TEST_F(GuideStorage, AGuideNotYetFilledByItsReflectionSyncIsNotSaved)
{
    // The tag constructor leaves the guide incomplete. Saving it is a misuse by the caller and not
    // a stream error, hence std::logic_error and not a serializer exception.
    EmitterGuide bare(emitter, Eg::SyncTag{});
    EXPECT_FALSE(bare.isComplete());
    EXPECT_THROW(bytesOf([&](Sl::Saver& saver) { bare.save(saver); }), std::logic_error);
}

} // namespace
