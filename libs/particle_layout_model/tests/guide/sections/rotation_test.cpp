/*
 * Tests how the guide's rotation section turns the quads, either by an angle parameter (the
 * controlled kind) or along the velocity of the position change. The tests switch kind, mode, axis
 * or change, look at the blocks and links this leaves in the emitter, and then call reread() so
 * that the section checks those blocks against its own settings. Settings left behind by a switch
 * go into caches keyed by type, and a later switch back restores them on new blocks. Block ids and
 * part pointers taken before such a switch therefore need to be fetched again after it.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_axis_random.h"
#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "serializer/exceptions.h"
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

using Rot = Ps::EnumConstructorQuadsRotationOp;

struct RotationTest : PositionGuide {
    Rotation& rotation() const { return *guide->rotation(); }
    // Usable only while the controlled kind is active: with a velocity kind the cast to a
    // reference throws std::bad_cast. It looks the kind up on each call, because a switch of kind
    // replaces the object.
    RotationControlled& controlled() const { return dynamic_cast<RotationControlled&>(*rotation().controlled()); }
    BlockConstructQuads& quads() const { return *block<BlockConstructQuads>(guide->constructBlockId()); }
    // Returns a pointer, so a test can check for a lost block before reading it. The id comes from
    // the controlled kind, so the same precondition holds as for controlled().
    BlockParamUserTyped<float>* angleBlock() const
    {
        return block<BlockParamUserTyped<float>>(controlled().angleBlockId());
    }
    // Throws std::bad_cast if the first value is not of a fixed kind. The reference belongs to the
    // current value and should not be kept across a switch that rebuilds it.
    Value::FixedBase& fixedOf(const MultiValue& value) const
    {
        return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
    }
    // Looks at the free rotation input only; a link into the faced input is a different key and
    // gives false here.
    bool quadsRotationLinkedFrom(const ConnectorRef& output) const
    {
        return linked(output, quads(), BlockConstructQuads::FreeRotationKey);
    }
    // Works for a T that has save(saver) and a constructor from guide and loader. The copy is read
    // into the same guide and carries the saved block ids, so it points at the blocks the original
    // uses and the tests can compare ids directly.
    template <typename T>
    std::unique_ptr<T> reloaded(const T& object) const
    {
        const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { object.save(saver); });
        std::unique_ptr<T> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<T>(*guide, loader); });
        return loaded;
    }
};

TEST_F(RotationTest, ANewGuideTurnsItsQuadsFacedByTheAngleParameter)
{
    EXPECT_TRUE(rotation().isValid());
    EXPECT_EQ(rotation().mode(), Rotation::ControlledType);
    EXPECT_TRUE(rotation().kindCache().empty());
    RotationControlled& kind = controlled();
    EXPECT_EQ(kind.mode(), RotationControlled::FacedMode);
    EXPECT_EQ(kind.type(), RotationControlledBase::NoneType);
    EXPECT_EQ(kind.axisType(), RotationControlled::RandomAxis);
    EXPECT_EQ(kind.axisPart(), nullptr);
    ASSERT_NE(angleBlock(), nullptr);
    EXPECT_EQ(angleBlock()->name(), "Angle");
    EXPECT_EQ(count("func_rotation_axis"), 0u);
    EXPECT_EQ(quads().rotationType(), Rot::Faced);
    EXPECT_TRUE(quads().isFacedRotationExternal());
    EXPECT_TRUE(linked(*angleBlock(), BlockParamUserTyped<float>::OutputKey, quads(),
                       BlockConstructQuads::FacedRotationKey));
    // The starting angle is a fixed 0 held in the parameter's "init".
    EXPECT_EQ(fixedOf(*kind.angleValue()).value(0), 0.0f);
    reread();
    EXPECT_TRUE(rotation().isValid());

    // The link the section expects gone: invalid, and the write-back makes nothing.
    emitter.removeLinksAt(quads().connectorRefByKey(BlockConstructQuads::FacedRotationKey));
    reread();
    EXPECT_FALSE(rotation().isValid());
    // An invalid section refuses both switches by returning false. Each switch would otherwise
    // call for new blocks, and the zero count below shows that the refused kind switch leaves no
    // axes block behind.
    EXPECT_FALSE(rotation().setType(Rotation::VelocityFreeType));
    EXPECT_FALSE(controlled().setMode(RotationControlled::FreeMode));
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
}

TEST_F(RotationTest, SwitchingKindsKeepsTheControlledSettingsInTheCache)
{
    // 45 differs from the starting angle of 0, so finding 45 after the return proves that the
    // value came from the cache and not from a freshly made default.
    ASSERT_TRUE(fixedOf(*controlled().angleValue()).setValue(0, 45.0f));
    const boost::uuids::uuid firstAngle = controlled().angleBlockId();

    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    // The angle parameter belongs to the controlled kind, so leaving that kind deletes its block.
    // The id was copied beforehand because controlled() would throw from here on.
    EXPECT_FALSE(has(firstAngle));
    EXPECT_EQ(count("param_user_float"), 0u);
    reread();
    EXPECT_TRUE(rotation().isValid());
    // Choosing the type that is already active changes nothing and reports false.
    EXPECT_FALSE(rotation().setType(Rotation::VelocityFacedType));

    ASSERT_TRUE(rotation().setType(Rotation::ControlledType));
    reread();
    EXPECT_TRUE(rotation().isValid());
    EXPECT_NE(controlled().angleBlockId(), firstAngle);
    ASSERT_NE(angleBlock(), nullptr);
    EXPECT_EQ(fixedOf(*controlled().angleValue()).value(0), 45.0f);
    // The restored value must also reach the new parameter block, not just the section's own
    // state.
    EXPECT_EQ(angleBlock()->init(), 45.0f);
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
    EXPECT_EQ(quads().rotationType(), Rot::Faced);
    // Each of the two switches cached the kind it left, and the entry used for the restore stays
    // in the cache, which makes two.
    EXPECT_EQ(rotation().kindCache().size(), 2u);
    EXPECT_TRUE(rotation().kindCache().contains(0));
    EXPECT_TRUE(rotation().kindCache().contains(1));
}

TEST_F(RotationTest, WithoutAVelocityTheVelocityKindsFallBackToTheControlledKind)
{
    ASSERT_TRUE(rotation().hasVelocitySource());
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFreeType));
    // The velocity kind has to be active when the velocity disappears. The fallback happens within
    // this call: the mode is checked before any reread().
    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_FALSE(rotation().hasVelocitySource());
    EXPECT_EQ(rotation().mode(), Rotation::ControlledType);
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
    reread();
    EXPECT_TRUE(rotation().isValid());

    // A controlled rotation stays as it is.
    const boost::uuids::uuid angle = controlled().angleBlockId();
    // Getting a velocity back does not bring the velocity kind back, and the unchanged angle id
    // shows that the controlled blocks were not rebuilt either.
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(rotation().mode(), Rotation::ControlledType);
    EXPECT_EQ(controlled().angleBlockId(), angle);
}

TEST_F(RotationTest, TheVelocityFacedKindTurnsTheQuadsAlongTheMotion)
{
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    auto& faced = dynamic_cast<RotationVelocityFaced&>(*rotation().controlled());
    // Fetched once and used to the end of the test, which works because setVelocityAxis edits this
    // block in place and does not replace it.
    auto* axes = block<BlockFuncRotationFromAxes>(faced.axesBlockId());
    ASSERT_NE(axes, nullptr);
    EXPECT_FALSE(axes->isFirstAxisExternal());
    EXPECT_TRUE(axes->isSecondAxisExternal());
    EXPECT_EQ(axes->firstAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    // The block's type follows the velocity axis: 4 for the starting axis, then 5 once axis 1 is
    // set below.
    EXPECT_EQ(static_cast<int>(axes->type()), 4);
    // The quads use the free operation even for this faced kind, because the whole orientation
    // comes from the axes block and not from a single angle.
    EXPECT_EQ(quads().rotationType(), Rot::Free);
    EXPECT_TRUE(linked(*positionChange().velocityConnector(), *axes, BlockFuncRotationFromAxes::SecondAxisKey));
    EXPECT_TRUE(quadsRotationLinkedFrom(axes->connectorRefByKey(BlockFuncRotationFromAxes::OutputKey)));

    EXPECT_TRUE(faced.setVelocityAxis(1));
    EXPECT_EQ(faced.velocityAxisRefl().overrideValue(), boost::optional<unsigned char>(1));
    EXPECT_EQ(static_cast<int>(axes->type()), 5);
    EXPECT_FALSE(faced.setVelocityAxis(1));
    reread();
    EXPECT_TRUE(faced.isValid());

    // A first axis that is almost (0, 0, 1) no longer matches.
    axes->setFirstAxis(glm::vec3(0.0f, 0.0f, 0.999f));
    reread();
    EXPECT_FALSE(faced.isValid());

    // The section is invalid at this point; saving and loading must still carry its axis and its
    // block id.
    const std::unique_ptr<RotationVelocityFaced> loaded = reloaded(faced);
    EXPECT_EQ(loaded->velocityAxis(), 1);
    EXPECT_EQ(loaded->axesBlockId(), faced.axesBlockId());
}

TEST_F(RotationTest, TheVelocityFreeKindSetsTheSoftAxisOfItsAxisPair)
{
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFreeType));
    auto& free = dynamic_cast<RotationVelocityFree&>(*rotation().controlled());
    auto* axes = block<BlockFuncRotationFromAxes>(free.axesBlockId());
    ASSERT_NE(axes, nullptr);
    // The reverse of the velocity-faced kind: here the first axis comes from a link and the second
    // one, the soft axis, is a constant on the block.
    EXPECT_TRUE(axes->isFirstAxisExternal());
    EXPECT_FALSE(axes->isSecondAxisExternal());
    EXPECT_EQ(static_cast<int>(axes->type()), 0);
    EXPECT_EQ(free.softAxis(), glm::vec3(0.0f, 1.0f, 0.0f));
    reread();
    EXPECT_TRUE(free.isValid());

    // The pair number sets two things at once: the block's type, 0 at the start and 3 now, and a
    // matching soft axis, which goes from (0, 1, 0) to (0, 0, 1).
    EXPECT_TRUE(free.setAxes(3));
    EXPECT_EQ(static_cast<int>(axes->type()), 3);
    EXPECT_EQ(free.softAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(axes->secondAxisProp().hasOverride());
    EXPECT_EQ(axes->secondAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    // The pair switch has already set this vector, so setting it again reports no change.
    EXPECT_FALSE(free.setSoftAxis(glm::vec3(0.0f, 0.0f, 1.0f)));

    // A second axis edited on the block becomes the section's override; without an override the
    // block's value becomes the source.
    axes->setSecondAxis(glm::vec3(1.0f, 0.0f, 0.0f));
    reread();
    ASSERT_TRUE(free.softAxisRefl().overrideValue());
    EXPECT_EQ(*free.softAxisRefl().overrideValue(), glm::vec3(1.0f, 0.0f, 0.0f));
    free.discardSoftAxis();
    reread();
    EXPECT_FALSE(free.softAxisRefl().overrideValue());
    // Compares with the block and not with a fixed vector, so the check holds whichever axis the
    // block has after the discard.
    EXPECT_EQ(free.softAxisRefl().sourceValue(), axes->secondAxis());
    EXPECT_TRUE(free.isValid());

    const std::unique_ptr<RotationVelocityFree> loaded = reloaded(free);
    EXPECT_EQ(loaded->axes(), 3);
    EXPECT_EQ(loaded->axesBlockId(), free.axesBlockId());
}

TEST_F(RotationTest, TheSteadyChangeComesBackFromTheCacheOnNewBlocks)
{
    RotationControlled& kind = controlled();
    ASSERT_TRUE(kind.setType(RotationControlledBase::SteadyType));
    auto* steady = dynamic_cast<RotationChangeSteady*>(kind.changePart());
    ASSERT_NE(steady, nullptr);
    auto* move = block<BlockFuncMove>(steady->moveBlockId());
    auto* updater = block<BlockParamUserUpdater>(steady->updaterBlockId());
    ASSERT_NE(move, nullptr);
    ASSERT_NE(updater, nullptr);
    // This id closes a loop: the move block reads the angle parameter, and the updater writes the
    // moved angle back into that same parameter. The quads can therefore stay linked to the
    // parameter.
    EXPECT_EQ(updater->paramId(), kind.angleBlockId());
    EXPECT_EQ(move->type(), EnumConnectorType::Float);
    EXPECT_TRUE(linked(*angleBlock(), BlockParamUserTyped<float>::OutputKey, *move, BlockFuncMove::InputKey));
    EXPECT_TRUE(linked(*move, BlockFuncMove::OutputKey, *updater, BlockParamUserUpdater::InputKey));
    // The speed reaches the move block through the value's binding; the quads keep the angle.
    EXPECT_EQ(fixedOf(*steady->value()).value(0), 90.0f);
    ASSERT_TRUE(fixedOf(*steady->value()).setValue(0, 30.0f));
    // The new speed is on the block before any reread() or switch, 30 in place of the starting 90.
    EXPECT_EQ(*move->speedProp<float>()->overrideValue(), 30.0f);
    reread();
    EXPECT_TRUE(kind.isValid());
    EXPECT_FALSE(kind.setType(RotationControlledBase::SteadyType));

    // Copied now, because the switch to None drops this change part and the steady pointer must
    // not be used after it.
    const boost::uuids::uuid firstMove = steady->moveBlockId();
    ASSERT_TRUE(kind.setType(RotationControlledBase::NoneType));
    EXPECT_EQ(count("func_move"), 1u); // the position change's own
    EXPECT_FALSE(has(firstMove));
    ASSERT_TRUE(kind.setType(RotationControlledBase::SteadyType));
    steady = dynamic_cast<RotationChangeSteady*>(kind.changePart());
    ASSERT_NE(steady, nullptr);
    EXPECT_NE(steady->moveBlockId(), firstMove);
    // 30 and not the default 90, so the part was restored from the cache and not created from
    // scratch.
    EXPECT_EQ(fixedOf(*steady->value()).value(0), 30.0f);
    // Leaving None cached an entry for it too.
    EXPECT_TRUE(kind.changeCache().contains(RotationControlledBase::NoneType));
    reread();
    EXPECT_TRUE(kind.isValid());
}

TEST_F(RotationTest, TheGraphChangeAddsAValueToTheStartingAngle)
{
    RotationControlled& kind = controlled();
    ASSERT_TRUE(kind.setType(RotationControlledBase::GraphType));
    auto* graph = dynamic_cast<RotationChangeGraph*>(kind.changePart());
    ASSERT_NE(graph, nullptr);
    auto* expression = block<BlockFuncExpression>(graph->exprBlockId());
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->expression(), "a + b");
    // Faced: the sum turns the quads.
    EXPECT_TRUE(linked(*expression, BlockFuncExpression::OutputKey, quads(), BlockConstructQuads::FacedRotationKey));
    reread();
    EXPECT_TRUE(kind.isValid());

    // Free: the axis block takes the starting angle; the sum feeds nothing.
    ASSERT_TRUE(kind.setMode(RotationControlled::FreeMode));
    ASSERT_TRUE(kind.axisBlockId());
    auto* axis = block<BlockFuncRotationAxis>(*kind.axisBlockId());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(quads().rotationType(), Rot::Free);
    EXPECT_TRUE(linked(*angleBlock(), BlockParamUserTyped<float>::OutputKey, *axis, BlockFuncRotationAxis::AngleKey));
    EXPECT_FALSE(emitter.findLinkIndex(expression->connectorRefByKey(BlockFuncExpression::OutputKey)));
    EXPECT_TRUE(quadsRotationLinkedFrom(axis->connectorRefByKey(BlockFuncRotationAxis::OutputKey)));
    reread();
    EXPECT_TRUE(kind.isValid());

    ASSERT_TRUE(kind.setMode(RotationControlled::FacedMode));
    EXPECT_EQ(count("func_rotation_axis"), 0u);
    // The expression pointer from the start of the test is still in use: a mode switch has to keep
    // the change's blocks and only rewire them.
    EXPECT_TRUE(linked(*expression, BlockFuncExpression::OutputKey, quads(), BlockConstructQuads::FacedRotationKey));

    // An edited expression is no longer the section's.
    expression->setExpression(std::string("a - b"));
    reread();
    EXPECT_FALSE(kind.isValid());
}

TEST_F(RotationTest, FreeModeBuildsAnAxisPartOfTheChosenKind)
{
    RotationControlled& kind = controlled();
    // No axis part exists in faced mode: nothing to switch.
    EXPECT_FALSE(kind.setAxisType(RotationControlled::CustomAxis));
    EXPECT_EQ(kind.axisType(), RotationControlled::RandomAxis);

    // Taken before free mode adds its blocks, as the mark that the last check of this test has to
    // return to.
    const uint32_t facedBlocks = numBlocks();
    // The start velocity has a random vector of its own.
    const size_t randomVecs = count("func_random_vec");
    ASSERT_TRUE(kind.setMode(RotationControlled::FreeMode));
    ASSERT_NE(dynamic_cast<RotationAxisRandom*>(kind.axisPart()), nullptr);
    EXPECT_EQ(count("func_rotation_axis"), 1u);
    EXPECT_EQ(count("func_random_vec"), randomVecs + 1);
    EXPECT_EQ(quads().rotationType(), Rot::Free);
    EXPECT_GT(numBlocks(), facedBlocks);
    reread();
    EXPECT_TRUE(kind.isValid());

    ASSERT_TRUE(kind.setAxisType(RotationControlled::CustomAxis));
    EXPECT_NE(dynamic_cast<Point*>(kind.axisPart()), nullptr);
    EXPECT_EQ(count("func_random_vec"), randomVecs);
    // Only the part that supplies the axis is exchanged; the block that turns axis and angle into
    // a rotation is still there exactly once.
    EXPECT_EQ(count("func_rotation_axis"), 1u);
    reread();
    EXPECT_TRUE(kind.isValid());
    // Back to the random axis: restored from the cache with new blocks.
    ASSERT_TRUE(kind.setAxisType(RotationControlled::RandomAxis));
    EXPECT_EQ(count("func_random_vec"), randomVecs + 1);
    // The two axis switches cached the part they left, first the random one and then the custom
    // one, and restoring the random axis did not remove its entry.
    EXPECT_TRUE(kind.axisCache().contains(RotationControlled::CustomAxis));
    EXPECT_TRUE(kind.axisCache().contains(RotationControlled::RandomAxis));
    reread();
    EXPECT_TRUE(kind.isValid());

    // Saved with its axis part and read back, then the whole section with a free kind.
    const std::unique_ptr<RotationControlled> loaded = reloaded(kind);
    EXPECT_EQ(loaded->mode(), RotationControlled::FreeMode);
    // The loaded kind names the same axis block as the original, since loading takes over the ids
    // and, unlike a restore from the cache, makes no new blocks.
    EXPECT_EQ(loaded->axisBlockId(), kind.axisBlockId());
    EXPECT_NE(dynamic_cast<RotationAxisRandom*>(loaded->axisPart()), nullptr);
    EXPECT_EQ(loaded->axisCache().size(), 2u);

    ASSERT_TRUE(kind.setMode(RotationControlled::FacedMode));
    EXPECT_EQ(count("func_rotation_axis"), 0u);
    EXPECT_EQ(count("func_random_vec"), randomVecs);
    // Comparing the total catches a leftover block of any type, such as the axis parameter, which
    // the two counts above do not look for.
    EXPECT_EQ(numBlocks(), facedBlocks);
}

TEST_F(RotationTest, TheSectionRoundTripsAndReadsOlderBodies)
{
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    // Set to true because an older body without this state loads as false, so a lost flag would
    // show.
    rotation().setCollapsed(true);
    const std::unique_ptr<Rotation> loaded = reloaded(rotation());
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->mode(), Rotation::VelocityFacedType);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), rotation().kindCache().entries());

    // A revision 1 body has no cache, a revision 0 body neither a collapsed state.
    for (uint32_t revision : {1u, 0u}) {
        const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) {
            // The outer body is written by hand, since save() produces just the current layout.
            // The order of the writes must match what the loader reads for that revision. The kind
            // inside is saved by its own code and so has the current layout.
            Sl::SaverGroup group(saver, revision);
            saver.writeBool(nullptr, true);
            saver.writeUInt8(nullptr, Rotation::VelocityFacedType);
            rotation().controlled()->save(saver);
            if (revision >= 1) {
                saver.writeBool(nullptr, true);
            }
        });
        std::unique_ptr<Rotation> old;
        readAll(bytes, [&](Sl::Loader& loader) { old = std::make_unique<Rotation>(*guide, loader); });
        EXPECT_TRUE(old->kindCache().empty());
        // The stored flag is true, so revision 1 must give true, while revision 0 has nothing to
        // read and falls back to false.
        EXPECT_EQ(old->collapsed(), revision >= 1);
    }

    // The group is empty: the version number alone must make the loader refuse it, before any
    // field is read.
    const SlTest::Bytes newer = bytesOf([](Sl::Saver& saver) { Sl::SaverGroup group(saver, 3); });
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& loader) { Rotation r(*guide, loader); }),
                 Sl::OldLoaderVersionException);
}

} // namespace
