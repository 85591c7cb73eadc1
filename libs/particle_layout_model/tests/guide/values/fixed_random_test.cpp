/*
 * Tests the values that are constant or drawn from a range, together with the blocks that hold
 * them. A fixed value uses one distribution block, or writes straight into a property of its
 * consumer. A random value has one random block per range and, from two ranges on, a compose block
 * that joins them. Edits go from value to block at once, while readFromEmitter brings block edits
 * back and decides validity. Links of a random value are made separately by writeToEmitter, so
 * that order matters in the tests.
 */
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/random.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cmath>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// The component type must match the block: the cast gives null for a block of another type, so a
// test that gets a pointer has also checked the component count.
template <typename T>
BlockFuncDistrib<T>* distrib(Emitter& emitter, const uuid& id)
{
    return dynamic_cast<BlockFuncDistrib<T>*>(emitter.findBlock(id));
}

} // namespace

TEST(FixedKind, BuildsOneDistributionBlockCarryingItsComponents)
{
    GuideFixture f;
    Value::Fixed fixed(f.guide(), 10, 2, {0.5f, 2.0f});
    auto* block = distrib<glm::vec2>(f.emitter(), fixed.blockId());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->component(0).overrideValue(), boost::optional<float>(0.5f));
    EXPECT_EQ(block->component(1).overrideValue(), boost::optional<float>(2.0f));
    EXPECT_TRUE(fixed.outputConnector() == block->findConnectorRef(0));

    // An equal component changes nothing; NaN always counts as a change.
    const uuid revision = block->revision();
    EXPECT_FALSE(fixed.setValue(1, 2.0f));
    EXPECT_EQ(block->revision(), revision);
    EXPECT_TRUE(fixed.setValue(1, std::nanf("")));
    EXPECT_NE(block->revision(), revision);
    // Indexes outside the components are refused.
    EXPECT_FALSE(fixed.setValue(2, 1.0f));
    // Reading outside the components gives 0 and does not fail, matching the refused write above.
    EXPECT_EQ(fixed.value(5), 0.0f);

    // Clears the overrides on both sides, in the value and in the block.
    fixed.resetOverrides();
    EXPECT_FALSE(block->component(0).hasOverride());
    EXPECT_FALSE(fixed.valuesRefl().hasOverride());
}

TEST(FixedKind, ReshapeRepeatsTheLastComponentOnANewBlock)
{
    GuideFixture f;
    // The guide's own sections keep distribution blocks of their own.
    const size_t distribFloats = f.countBlocks("func_distrib_float");
    Value::Fixed fixed(f.guide(), 10, 1, {1.0f});
    ASSERT_TRUE(fixed.setValue(0, 3.0f));
    const uuid oldBlock = fixed.blockId();
    // The last component is repeated with both its parts, source 1 and override 3, so each of the
    // three new elements has that pair and the block's value is (3, 3, 3).
    fixed.setDimensions(3);
    EXPECT_FALSE(f.emitter().findBlock(oldBlock));
    auto* block = distrib<glm::vec3>(f.emitter(), fixed.blockId());
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(fixed.values().size(), 3u);
    for (const Refl<float>& element : fixed.values()) {
        EXPECT_EQ(element.sourceValue(), 1.0f);
        EXPECT_EQ(element.overrideValue(), boost::optional<float>(3.0f));
    }
    EXPECT_EQ(block->value(), glm::vec3(3.0f));
    // The baseline was taken before the value existed, so an equal count proves that its old float
    // block was removed.
    EXPECT_EQ(f.countBlocks("func_distrib_float"), distribFloats);
}

TEST(FixedKind, ReadsItsBlockAndSyncsKeepingLocalOverrides)
{
    GuideFixture f;
    Value::Fixed fixed(f.guide(), 10, 1, {1.0f});
    auto* block = distrib<float>(f.emitter(), fixed.blockId());
    block->setValue(0, 6.0f);
    fixed.readFromEmitter();
    // An edit made in the block arrives as an override: the effective value becomes 6 while the
    // source stays 1.
    EXPECT_EQ(fixed.value(0), 6.0f);
    EXPECT_EQ(fixed.values()[0].sourceValue(), 1.0f);
    EXPECT_TRUE(fixed.isValid());
    f.emitter().removeBlock(fixed.blockId());
    fixed.readFromEmitter();
    EXPECT_FALSE(fixed.isValid());

    Value::Fixed source(f.guide(), 10, 1, {2.0f});
    ASSERT_TRUE(source.setValue(0, 5.0f));
    Value::Fixed target(f.guide(), 10, 1, {0.0f});
    ASSERT_TRUE(target.setValue(0, 9.0f));
    // The source's effective 5 becomes the target's source, and the target's own override 9 stays
    // in force.
    target.syncReflection(source);
    EXPECT_EQ(target.values()[0].sourceValue(), 5.0f);
    EXPECT_EQ(target.value(0), 9.0f);
}

TEST(FixedKind, OldBodiesBecomeSourcesAndAreSavedInTheCurrentForm)
{
    GuideFixture f;
    // No block in this emitter has been given this id. Loading just keeps the id, so the test
    // needs no block for it.
    const uuid blockId{{7}};
    const Bytes old = bytesOf([&](Sl::Saver& saver) {
        {
            Sl::SaverGroup count(saver, 0);
            saver.writeUInt8(nullptr, 2);
        }
        // The braces above close the group with the component count before this one opens, so the
        // two are neighbours. The list group below stays open inside this one, and all of them
        // close when the lambda ends.
        Sl::SaverGroup body(saver, 1);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, blockId);
        Sl::SaverGroup list(saver, 0);
        saver.writeUInt32(nullptr, 2);
        saver.writeFloat(nullptr, 1.5f);
        saver.writeFloat(nullptr, 2.5f);
    });
    std::unique_ptr<Value::Fixed> loaded;
    readAll(old, [&](Sl::Loader& loader) { loaded = std::make_unique<Value::Fixed>(f.guide(), 10, loader); });
    EXPECT_EQ(loaded->dimensions(), 2);
    EXPECT_EQ(loaded->blockId(), blockId);
    ASSERT_EQ(loaded->values().size(), 2u);
    // The old form stores bare floats without overrides, so 2.5 becomes a source.
    EXPECT_EQ(loaded->values()[1].sourceValue(), 2.5f);
    EXPECT_FALSE(loaded->values()[1].hasOverride());

    const Bytes saved = bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }, Tags::On);
    std::unique_ptr<Value::Fixed> again;
    readAll(saved, [&](Sl::Loader& loader) { again = std::make_unique<Value::Fixed>(f.guide(), 10, loader); });
    EXPECT_EQ(again->values()[0].sourceValue(), 1.5f);
}

TEST(FixedPropKind, WritesTheConsumerPropertyAndIsInvalidWhenItIsExternal)
{
    GuideFixture f;
    Block& consumer = addConsumer(f.emitter(), 3);
    const ValueBinding binding = consumerBinding(f.emitter(), consumer.id(), 3);
    // This kind has no distribution block: it is bound to a property of the consumer block and
    // writes its components there when createBlocks runs.
    Value::FixedProp fixed(f.guide(), 7, 3, binding.consumerProp, {1.0f, 2.0f, 3.0f});
    fixed.createBlocks();
    auto& typed = dynamic_cast<BlockParamUserTyped<glm::vec3>&>(consumer);
    EXPECT_EQ(typed.init(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(typed.isInitExternal());
    fixed.readFromEmitter();
    EXPECT_TRUE(fixed.isValid());
    EXPECT_TRUE(fixed.supportsDimensions(3));
    EXPECT_FALSE(fixed.supportsDimensions(2));

    // An external initial value no longer comes from the property this kind writes, so the next
    // read has to report it as invalid.
    typed.setInitExternal(true);
    fixed.readFromEmitter();
    EXPECT_FALSE(fixed.isValid());
}

TEST(RandomKind, OneRangeHasNoComposeBlockAndNeedsNoLink)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 1, {{2.0f, 3.0f}});
    // Stops the test before element 0 is used below.
    ASSERT_EQ(random.randomBlockIds().size(), 1u);
    EXPECT_FALSE(random.composeBlockId());
    const Block* block = f.emitter().findBlock(random.randomBlockIds()[0]);
    EXPECT_TRUE(random.outputConnector() == block->findConnectorRef(BlockFuncRandom::OutputKey));
    random.readFromEmitter();
    // Valid without any writeToEmitter: a single random block gives the output itself, so there is
    // nothing to link.
    EXPECT_TRUE(random.isValid());
    EXPECT_EQ(random.minValue(0), 2.0f);
    EXPECT_EQ(random.maxValue(0), 3.0f);

    // Range indexes outside the ranges are refused.
    EXPECT_FALSE(random.setMin(1, 5.0f));
    EXPECT_FALSE(random.setMax(7, 5.0f));
    random.resetMin(3);
    EXPECT_EQ(random.minValue(4), 0.0f);
    EXPECT_FALSE(random.maxRefl(4).hasOverride());

    // The first call changes the end from 3 to 4 and reaches the block at once; the repeated call
    // below changes nothing and returns false. resetMax then brings back the source, 3.
    EXPECT_TRUE(random.setMax(0, 4.0f));
    EXPECT_EQ(dynamic_cast<const BlockFuncRandom*>(block)->end(), 4.0f);
    EXPECT_FALSE(random.setMax(0, 4.0f));
    random.resetMax(0);
    EXPECT_FALSE(dynamic_cast<const BlockFuncRandom*>(block)->endProp().hasOverride());
    EXPECT_EQ(random.maxValue(0), 3.0f);

    // The pointer in block must not be used from here on, since the block it points to is removed.
    random.removeBlocks();
    EXPECT_FALSE(random.outputConnector());
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
}

TEST(RandomKind, ReshapeRebuildsTheBlocksWhichAreLinkedByTheNextWrite)
{
    GuideFixture f;
    // The guide has links and vec3 distribution blocks of its own, so the checks below compare
    // with these counts and not with zero.
    const uint32_t guideLinks = f.emitter().numLinks();
    const size_t distribVec3 = f.countBlocks("func_distrib_vec3");
    Value::Random random(f.guide(), 10, 3, {{0, 1}, {2, 3}, {4, 5}});
    random.writeToEmitter();
    random.readFromEmitter();
    ASSERT_TRUE(random.isValid());
    EXPECT_EQ(f.countBlocks("func_random"), 3u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3 + 1);

    // Drops the third range and replaces all blocks: two random blocks and a vec2 compose block
    // instead of three and a vec3. The links went with the old blocks, which is why the next read
    // finds the value invalid.
    random.setDimensions(2);
    EXPECT_EQ(random.numRanges(), 2u);
    EXPECT_EQ(random.maxValue(1), 3.0f);
    EXPECT_EQ(f.countBlocks("func_random"), 2u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3);
    EXPECT_EQ(f.countBlocks("func_distrib_vec2"), 1u);
    random.readFromEmitter();
    EXPECT_FALSE(random.isValid());
    random.writeToEmitter(); // not valid: links nothing
    EXPECT_EQ(f.emitter().numLinks(), guideLinks);
    // Its owner writes it once it is valid again; here the links are made by hand.
    for (size_t i = 0; i < 2; ++i) {
        // Connector 0 of the compose block is its output, so component i goes to connector i + 1:
        // the first range to 1, the second to 2.
        f.emitter().connectBlocks(*f.emitter().findBlock(random.randomBlockIds()[i]), BlockFuncRandom::OutputKey,
                                  *f.emitter().findBlock(*random.composeBlockId()), static_cast<int32_t>(i + 1));
    }
    random.readFromEmitter();
    EXPECT_TRUE(random.isValid());
}

TEST(RandomKind, AMissingRandomBlockMakesItInvalidWhileTheOthersAreStillRead)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 3, {{0, 1}, {2, 3}, {4, 5}});
    random.writeToEmitter();
    f.emitter().removeBlock(random.randomBlockIds()[1]);
    // Changes the block after the missing one. Seeing 4.5 below proves that the read does not stop
    // at the gap in the middle.
    dynamic_cast<BlockFuncRandom*>(f.emitter().findBlock(random.randomBlockIds()[2]))->setStart(4.5f);
    random.readFromEmitter();
    EXPECT_FALSE(random.isValid());
    EXPECT_EQ(random.minValue(2), 4.5f);
}

TEST(RandomKind, SavedFormRoundTrips)
{
    GuideFixture f;
    Value::Random random(f.guide(), 10, 2, {{0, 1}, {2, 3}});
    // Gives the second range a minimum with source 2 and override 2.5, so the checks can tell
    // whether both parts were stored.
    ASSERT_TRUE(random.setMin(1, 2.5f));
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { random.save(saver); }, Tags::On);
    std::unique_ptr<Value::Random> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Value::Random>(f.guide(), 10, loader); });
    EXPECT_EQ(loaded->randomBlockIds(), random.randomBlockIds());
    EXPECT_EQ(loaded->composeBlockId(), random.composeBlockId());
    EXPECT_EQ(loaded->minValue(1), 2.5f);
    EXPECT_EQ(loaded->minRefl(1).sourceValue(), 2.0f);
    // Neither object has been read from the emitter, so this says nothing about links: none were
    // made here, and a read of two unlinked ranges would report invalid, as in the reshape test.
    EXPECT_TRUE(loaded->isValid());
}
