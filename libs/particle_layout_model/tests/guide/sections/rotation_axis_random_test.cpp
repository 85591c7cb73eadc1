/*
 * Checks a guide section that pairs a random-vector block with a vec3 parameter block, so that the
 * parameter starts from a random direction. The fixture creates the section on a live guide. The
 * tests then use writeToEmitter to make the link between the two blocks and readFromEmitter to
 * judge validity from what the emitter holds. Blocks are looked up again through the section's
 * stored ids, so the checks see the emitter itself.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/sections/rotation_axis_random.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <glm/vec3.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

using AxisParam = BlockParamUserTyped<glm::vec3>;

struct RotationAxisRandomTest : PositionGuide {
    std::unique_ptr<RotationAxisRandom> axis = RotationAxisRandom::create(*guide);

    AxisParam* param() const { return block<AxisParam>(axis->axisParamBlockId()); }
    BlockFuncRandomVec* randomVec() const { return block<BlockFuncRandomVec>(axis->randomVecBlockId()); }
};

TEST_F(RotationAxisRandomTest, ANewAxisIsARandomSphereVectorStoredInRotAxis)
{
    ASSERT_NE(param(), nullptr);
    ASSERT_NE(randomVec(), nullptr);
    EXPECT_EQ(param()->factoryName().text(), "param_user_vec3");
    EXPECT_EQ(param()->name(), "Rot. axis");
    EXPECT_TRUE(param()->isInitExternal());
    EXPECT_EQ(randomVec()->type(), EnumVectorTypes::Vec3);
    EXPECT_EQ(randomVec()->radius(), 1.0f);
    EXPECT_FALSE(randomVec()->isRadiusExternal());

    axis->writeToEmitter();
    EXPECT_TRUE(linked(*randomVec(), BlockFuncRandomVec::OutputKey, *param(), AxisParam::InitKey));
    EXPECT_EQ(axis->outputConnector(), param()->findConnectorRef(AxisParam::OutputKey));
    axis->readFromEmitter();
    EXPECT_TRUE(axis->isValid());
}

TEST_F(RotationAxisRandomTest, ANonExternalValueOrAMissingLinkMakesItInvalid)
{
    // Creation makes the two blocks but not yet the link, so a read before the first write turns
    // the section invalid.
    axis->readFromEmitter();
    EXPECT_FALSE(axis->isValid());

    // Starts over with a new section, so that only the changed init flag can make the next read
    // fail.
    axis = RotationAxisRandom::create(*guide);
    axis->writeToEmitter();
    param()->setInitExternal(false);
    axis->readFromEmitter();
    EXPECT_FALSE(axis->isValid());
    axis->writeToEmitter();
    EXPECT_FALSE(emitter.findLinkIndex(randomVec()->connectorRefByKey(BlockFuncRandomVec::OutputKey)));
}

TEST_F(RotationAxisRandomTest, RemovingTakesBothBlocks)
{
    const uint32_t blocks = numBlocks();
    axis->removeBlocks();
    EXPECT_EQ(numBlocks(), blocks - 2);
    EXPECT_FALSE(axis->outputConnector());
}

TEST_F(RotationAxisRandomTest, ARestoreReadsTheStateAndBuildsFreshBlocks)
{
    axis->writeToEmitter();
    const auto bytes = bytesOf([&](Sl::Saver& saver) { axis->save(saver); });
    std::unique_ptr<RotationAxisRandom> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<RotationAxisRandom>(*guide, loader); });
    EXPECT_EQ(loaded->axisParamBlockId(), axis->axisParamBlockId());
    EXPECT_EQ(loaded->randomVecBlockId(), axis->randomVecBlockId());
    // Equal bytes cover whatever save writes, not just the two ids compared above.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);

    // The first blocks go before the restore, so the ids in the bytes lead nowhere and the
    // restored section must hold ids that the emitter can resolve.
    axis->removeBlocks();
    RotationAxisRandom restored(*guide, RestoreTag{});
    readAll(bytes, [&](Sl::Loader& loader) { restored.loadAndRebuild(loader); });
    EXPECT_NE(restored.axisParamBlockId(), axis->axisParamBlockId());
    ASSERT_TRUE(has(restored.axisParamBlockId()));
    ASSERT_TRUE(has(restored.randomVecBlockId()));
    restored.writeToEmitter();
    restored.readFromEmitter();
    EXPECT_TRUE(restored.isValid());
}

TEST_F(RotationAxisRandomTest, ACopyTakesTheCounterpartsOfTheSourceBlocks)
{
    const auto empty = axis->createEmpty(*guide);
    auto* copy = static_cast<RotationAxisRandom*>(empty.get());
    EXPECT_FALSE(copy->isValid());
    // No link was written here, so a read would fail; the validity the copy gains comes from the
    // sync, not from a check of the links.
    copy->syncReflection(*axis);
    EXPECT_TRUE(copy->isValid());
    // In the same emitter every block is its own counterpart.
    EXPECT_EQ(copy->axisParamBlockId(), axis->axisParamBlockId());
    copy->clearBlockIds();
    EXPECT_TRUE(copy->axisParamBlockId().is_nil());
    EXPECT_TRUE(copy->randomVecBlockId().is_nil());
}

} // namespace
