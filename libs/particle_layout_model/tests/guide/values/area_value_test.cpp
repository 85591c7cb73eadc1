/*
 * Checks that an area shape in the guide and the mask block it puts into the emitter stay in step.
 * The mask normally travels from block to shape: readFromEmitter compares the block's revision
 * with the one the shape remembers, and copies the mask when they differ. Dropping the override
 * goes the other way, from shape to block. The remaining tests cover how mask and revision get
 * through two stored forms and through a copy by syncReflection.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/values/position_shapes.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

constexpr int StartLevel = 4;

// Fills side * side bytes with one value, so square(2, 7) is a 2 by 2 mask of four sevens. The
// tests use a different side or value for each mask, so that a comparison tells which one arrived.
Plm::Area square(int32_t side, uint8_t value)
{
    const std::vector<uint8_t> pixels(static_cast<size_t>(side * side), value);
    return Plm::Area(0, 0, static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels.data());
}

// The base class sets up the guide before the shape's initialiser uses it. areaBlock() looks the
// block up by id on each call and keeps no pointer, so a test that removes blocks leaves no stale
// one here.
struct AreaValueTest : PositionGuide {
    std::unique_ptr<Eg::Area> shape = Eg::Area::create(*guide, StartLevel);

    BlockFuncArea* areaBlock() const { return block<BlockFuncArea>(shape->areaBlockId()); }
};

TEST_F(AreaValueTest, ANewAreaMirrorsTheMaskOfItsBlock)
{
    // Counted after the fixture has built the shape, so the three blocks that removeBlocks takes
    // away below are the shape's own.
    const uint32_t blocks = numBlocks();
    const size_t links = emitter.links().size();
    shape->writeToEmitter();
    EXPECT_EQ(emitter.links().size(), links + 2);
    ASSERT_NE(areaBlock(), nullptr);
    EXPECT_EQ(shape->areaRefl().effective(), BlockFuncArea::defaultArea());
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    const auto output = shape->outputConnector();
    ASSERT_TRUE(output);
    EXPECT_NE(block<BlockFuncConv2to3>(output->blockId), nullptr);
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    shape->removeBlocks();
    EXPECT_EQ(numBlocks(), blocks - 3);
}

TEST_F(AreaValueTest, ANewMaskIsCopiedOnlyWhenTheBlockChanged)
{
    shape->writeToEmitter();
    shape->readFromEmitter();

    // Painting sets the block's override: the guide's override follows.
    areaBlock()->setArea(square(4, 255));
    shape->readFromEmitter();
    EXPECT_TRUE(shape->areaRefl().hasOverride());
    EXPECT_EQ(shape->areaRefl().effective(), square(4, 255));
    EXPECT_EQ(shape->areaRevision(), areaBlock()->revision());

    // A mask changed without a new revision is not read again.
    areaBlock()->areaProp().setOverride(square(2, 7));
    shape->readFromEmitter();
    EXPECT_EQ(shape->areaRefl().effective(), square(4, 255));

    // A new default (as a reflection sync makes it) becomes the source.
    areaBlock()->areaProp().setOverride(boost::none);
    areaBlock()->areaProp().setDefault(square(3, 9));
    // The read below depends on this touch: edits made through areaProp() leave the revision as it
    // was, and the shape would keep the 4 by 4 mask as in the step before.
    areaBlock()->touch(true);
    shape->readFromEmitter();
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    EXPECT_EQ(shape->areaRefl().effective(), square(3, 9));
}

TEST_F(AreaValueTest, DroppingTheOverrideClearsBothAndKeepsTheRevision)
{
    shape->writeToEmitter();
    areaBlock()->setArea(square(4, 255));
    shape->readFromEmitter();

    shape->resetOverride();
    EXPECT_FALSE(shape->areaRefl().hasOverride());
    EXPECT_FALSE(areaBlock()->areaProp().hasOverride());
    EXPECT_EQ(shape->areaRevision(), areaBlock()->revision());
    const Plm::Area mirrored = shape->areaRefl().effective();
    areaBlock()->areaProp().setDefault(square(2, 1));
    // The default changed without a touch, so this read must skip it. Had resetOverride left the
    // shape with an outdated revision, the read would copy the 2 by 2 mask and the comparison
    // would fail.
    shape->readFromEmitter();
    EXPECT_EQ(shape->areaRefl().effective(), mirrored);
}

TEST_F(AreaValueTest, AFirstFormAreaTakesItsMaskFromTheBlock)
{
    areaBlock()->setArea(square(5, 5));
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        // This form holds a flag and three ids, with neither mask nor revision. The middle id
        // names the area block, from which the StoredBare constructor has to fetch both; the
        // block's override arrives as the shape's source.
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, {});
        Sl::saveUuid(nullptr, saver, shape->areaBlockId());
        Sl::saveUuid(nullptr, saver, {});
    });
    std::unique_ptr<Eg::Area> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Eg::Area>(*guide, StartLevel, loader, StoredBare{}); });
    EXPECT_EQ(loaded->areaRefl().sourceValue(), square(5, 5));
    EXPECT_FALSE(loaded->areaRefl().hasOverride());
    EXPECT_EQ(loaded->areaRevision(), areaBlock()->revision());
}

TEST_F(AreaValueTest, SavedAndLoadedItKeepsMaskAndRevision)
{
    areaBlock()->setArea(square(3, 200));
    // No writeToEmitter comes before this read: the mask is copied even though the shape's links
    // have not been made.
    shape->readFromEmitter();
    const auto bytes = bytesOf([&](Sl::Saver& saver) { shape->save(saver); });
    std::unique_ptr<Eg::Area> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Eg::Area>(*guide, StartLevel, loader); });
    EXPECT_EQ(loaded->areaRefl().effective(), square(3, 200));
    EXPECT_EQ(loaded->areaRevision(), shape->areaRevision());
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(AreaValueTest, ACopyTakesTheSourcesMaskAndTheRevisionOfItsBlock)
{
    shape->writeToEmitter();
    areaBlock()->setArea(square(3, 200));
    shape->readFromEmitter();
    ASSERT_TRUE(shape->isValid());
    const auto empty = shape->createEmpty(*guide, boost::none);
    auto* copy = static_cast<Eg::Area*>(empty.get());
    // The sync takes the effective mask. The 3 by 3 mask is an override in the original, yet
    // becomes the copy's source, leaving the copy without an override.
    copy->syncReflection(*shape);
    EXPECT_EQ(copy->dimensions(), 3);
    EXPECT_EQ(copy->areaRefl().sourceValue(), square(3, 200));
    EXPECT_FALSE(copy->areaRefl().hasOverride());
    EXPECT_EQ(copy->areaRevision(), areaBlock()->revision());
}

} // namespace
