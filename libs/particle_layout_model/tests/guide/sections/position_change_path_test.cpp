/*
 * Tests the path kind of the position change section: the blocks it sets up in an emitter, the
 * connectors it offers for position and direction, the option that turns the path by the emitter's
 * rotation, and its stored form. The fixture switches the guide to the path kind in its
 * constructor, so a test starts from a newly built kind. Tests that edit blocks directly call
 * reread() before they look at isValid(), because that is when the kind takes in the changed
 * blocks. The storage tests build a second kind on the same guide, so its ids name blocks that
 * already exist in the emitter.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <glm/gtc/quaternion.hpp>

#include <string>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

struct PathTest : PositionGuide {
    // ASSERT_TRUE cannot be used in a constructor, so a refused switch only records a failure
    // here. The first call of path() would then throw from its cast.
    PathTest() { EXPECT_TRUE(positionChange().setType(PositionChange::Path)); }

    // Asks the section for its current kind on every call, so it stays right after a switch. The
    // cast to a reference throws std::bad_cast when the kind is of another class.
    PositionChangePath& path() const { return dynamic_cast<PositionChangePath&>(*positionChange().kind()); }
    // Needs the expression block to be present in the emitter, since the looked-up pointer is
    // dereferenced directly.
    BlockFuncExpression& expression() const { return *block<BlockFuncExpression>(path().expressionId()); }
};

TEST_F(PathTest, ANewPathKindFollowsThePathTurnedByTheEmittersRotation)
{
    PositionChangePath& kind = path();
    // The path kind reports no velocity, yet it still offers a velocity connector, checked below,
    // which carries the direction.
    EXPECT_FALSE(positionChange().hasVelocity());
    ASSERT_TRUE(kind.appliesEmitterRotation());
    EXPECT_EQ(expression().expression(), "a + b");
    EXPECT_EQ(count("func_transform3"), 2u);
    EXPECT_EQ(count("glob_emitter_rot"), 1u);
    // Two transforms exist but the shared rotation block counts one use: the kind takes it once,
    // not once per transform.
    EXPECT_EQ(guide->emitterRotBlock()->refCount, 1u);
    const auto* param = block<BlockParamUserTyped<glm::quat>>(kind.emitterRotationBlocks()->emitterRotParamId);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->name(), "Emitter rot.");
    // The point moves along the path over the particle's life.
    EXPECT_EQ(kind.pathValue()->parameter()->valueAt(0).kind(), ValueKind::OverParticleLife);
    // The position is the expression's; the direction comes out of the second transform.
    EXPECT_EQ(positionChange().positionConnector(), expression().findConnectorRef(BlockFuncExpression::OutputKey));
    const auto* second = block<BlockFuncTransform3>(kind.emitterRotationBlocks()->transform2Id);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(positionChange().velocityConnector(), second->findConnectorRef(BlockFuncTransform3::PositionKey));
    reread();
    EXPECT_TRUE(kind.isValid());
    // Without velocity the rotation keeps its controlled kind.
    EXPECT_EQ(guide->rotation()->mode(), Rotation::ControlledType);
}

TEST_F(PathTest, TheEmitterRotationOptionHoldsOneUseOfTheSharedBlock)
{
    PositionChangePath& kind = path();
    ASSERT_TRUE(kind.setApplyEmitterRotation(false));
    // The setter reports whether anything changed, so repeating the same value returns false and
    // must not release the shared block a second time.
    EXPECT_FALSE(kind.setApplyEmitterRotation(false));
    EXPECT_EQ(count("func_transform3"), 0u);
    EXPECT_EQ(count("glob_emitter_rot"), 0u);
    EXPECT_EQ(count("param_user_quat"), 0u);
    const auto* conv = block<BlockFuncConv2to3>(kind.conv2to3Id());
    ASSERT_NE(conv, nullptr);
    // With the transforms gone, the direction comes straight from the 2-to-3 conversion.
    EXPECT_EQ(positionChange().velocityConnector(), conv->findConnectorRef(BlockFuncConv2to3::OutputKey));
    reread();
    EXPECT_TRUE(kind.isValid());

    ASSERT_TRUE(kind.setApplyEmitterRotation(true));
    EXPECT_EQ(count("glob_emitter_rot"), 1u);
    // Switching the option off gave the earlier use back, so the count is 1 again and not 2.
    EXPECT_EQ(guide->emitterRotBlock()->refCount, 1u);
    reread();
    EXPECT_TRUE(kind.isValid());

    // clearBlockIds keeps the option with nil ids.
    kind.clearBlockIds();
    // The option and the ids are separate state: after this call a true option no longer means
    // that the blocks can be found.
    EXPECT_TRUE(kind.appliesEmitterRotation());
    EXPECT_TRUE(kind.emitterRotationBlocks()->transform1Id.is_nil());
}

TEST_F(PathTest, AnEditedExpressionIsNoLongerTheKinds)
{
    // Both texts compute the same sum as "a + b" and still make the kind invalid, so the exact
    // text matters. Putting the text back makes the kind valid again, so an invalid state is not
    // final.
    for (const std::string text : {"a+b", "b + a"}) {
        SCOPED_TRACE(text);
        expression().setExpression(text);
        reread();
        EXPECT_FALSE(path().isValid());
        expression().setExpression(std::string("a + b"));
        reread();
        EXPECT_TRUE(path().isValid());
    }
}

TEST_F(PathTest, SwitchingAwayAndBackRestoresThePathOnNewBlocks)
{
    // Copied by value before the switch, because the id has to outlive the kind's blocks to be
    // looked up afterwards.
    const boost::uuids::uuid expressionId = path().expressionId();
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(count("func_transform3"), 0u);
    EXPECT_EQ(count("glob_emitter_rot"), 0u);
    EXPECT_FALSE(has(expressionId));
    ASSERT_TRUE(positionChange().setType(PositionChange::Path));
    EXPECT_NE(path().expressionId(), expressionId);
    EXPECT_TRUE(path().appliesEmitterRotation());
    EXPECT_EQ(count("func_transform3"), 2u);
    // A count of 1 shows that the round trip released the old use and took one new one.
    EXPECT_EQ(guide->emitterRotBlock()->refCount, 1u);
    reread();
    EXPECT_TRUE(path().isValid());
}

TEST_F(PathTest, TheKindRoundTripsWithItsEmitterRotationBlocks)
{
    PositionChangePath& kind = path();
    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { kind.save(saver); });
    std::unique_ptr<PositionChangePath> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionChangePath>(*guide, loader); });
    ASSERT_TRUE(loaded->appliesEmitterRotation());
    EXPECT_EQ(loaded->emitterRotationBlocks()->emitterRotParamId, kind.emitterRotationBlocks()->emitterRotParamId);
    EXPECT_EQ(loaded->emitterRotationBlocks()->transform2Id, kind.emitterRotationBlocks()->transform2Id);
    EXPECT_EQ(loaded->expressionId(), kind.expressionId());
    // Saving the loaded kind again also covers stored state that is not compared by name above,
    // such as the path value.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(PathTest, ABodyStoredBeforeTheEmitterRotationParameterGetsOneOnDetaching)
{
    PositionChangePath& kind = path();
    const PositionChangePath::EmitterRotationBlocks blocks = *kind.emitterRotationBlocks();
    // The older layout linked a transform's rotation output.
    auto* first = block<BlockFuncTransform3>(blocks.transform1Id);
    auto rotationUser = BlockParamUserTyped<glm::quat>::create();
    // The reference is taken before the move, since rotationUser can no longer be dereferenced
    // once it has been handed to the emitter.
    const Block& user = *rotationUser;
    emitter.addBlock(std::move(rotationUser));
    emitter.connectBlocks(*first, BlockFuncTransform3::RotationKey, user, BlockParamUser::InitKey);
    // Proves that the link exists now, so its absence at the end is the work of detaching.
    ASSERT_TRUE(emitter.findLinkIndex(first->connectorRefByKey(BlockFuncTransform3::RotationKey)));

    // Revision 1: the path value without its count group, the option's three ids, no parameter.
    const SlTest::Bytes old = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 1);
        saver.writeBool(nullptr, true);
        kind.pathValue()->saveBody(saver);
        Sl::saveUuid(nullptr, saver, kind.expressionId());
        Sl::saveUuid(nullptr, saver, kind.conv2to3Id());
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, blocks.globEmitterRotId);
        Sl::saveUuid(nullptr, saver, blocks.transform1Id);
        Sl::saveUuid(nullptr, saver, blocks.transform2Id);
    });
    std::unique_ptr<PositionChangePath> loaded;
    readAll(old, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionChangePath>(*guide, loader); });
    ASSERT_TRUE(loaded->appliesEmitterRotation());
    // Loading alone builds nothing: the id stays nil until the kind is detached.
    EXPECT_TRUE(loaded->emitterRotationBlocks()->emitterRotParamId.is_nil());

    // A baseline is needed because the emitter already holds such parameters: the fixture kind's
    // own and the one added above.
    const size_t params = count("param_user_quat");
    loaded->onReflectionDetached();
    EXPECT_EQ(count("param_user_quat"), params + 1);
    const auto* param = block<BlockParamUserTyped<glm::quat>>(loaded->emitterRotationBlocks()->emitterRotParamId);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->name(), "Emitter rot.");
    // Detaching also drops the old link from the transform's rotation output.
    EXPECT_FALSE(emitter.findLinkIndex(first->connectorRefByKey(BlockFuncTransform3::RotationKey)));
    // Only once.
    loaded->onReflectionDetached();
    EXPECT_EQ(count("param_user_quat"), params + 1);
}

} // namespace
