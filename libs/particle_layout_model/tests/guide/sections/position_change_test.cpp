/*
 * Tests the section that decides how particles move: its default steady kind, switching between
 * kinds, the events a switch sends, its stored forms, and syncing from another guide. A switch
 * removes the old kind's blocks and keeps its settings in a cache, from which a later switch back
 * builds new blocks. The start velocity can also outlive a steady kind: when removeBlocks() is
 * called directly, the section keeps it until the next steady kind takes it. An invalid section
 * refuses to switch, so tests that damage blocks call reread() first to let the section notice.
 * The storage tests write bodies by hand and load them on the live guide, where the stored ids
 * still name existing blocks.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/position_change_none.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/velocity_start.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

struct PositionChangeTest : PositionGuide {
    // Valid only while the steady kind is current, since the cast to a reference throws
    // std::bad_cast otherwise. It asks the section anew on each call, so it also works after a
    // switch back.
    PositionChangeSteady& steady() const { return dynamic_cast<PositionChangeSteady&>(*positionChange().kind()); }
    BlockParamPosition* positionBlock() const { return block<BlockParamPosition>(positionStart().positionBlockId()); }

    // Builds a second section on the same guide from the given bytes. The live section stays in
    // place, so both can name the same blocks and be compared.
    std::unique_ptr<PositionChange> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<PositionChange> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionChange>(*guide, loader); });
        return loaded;
    }
};

TEST_F(PositionChangeTest, ANewGuideMovesParticlesSteadily)
{
    PositionChange& section = positionChange();
    EXPECT_TRUE(section.isValid());
    EXPECT_EQ(section.mode(), PositionChange::Steady);
    // Nothing has been switched away from yet, so there is nothing to cache.
    EXPECT_TRUE(section.kindCache().empty());
    EXPECT_TRUE(section.hasVelocity());

    PositionChangeSteady& kind = steady();
    auto* updater = block<BlockParamUserUpdater>(kind.updaterBlockId());
    auto* move = block<BlockFuncMove>(kind.moveBlockId());
    ASSERT_NE(updater, nullptr);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(count("param_user_updater"), 1u);
    EXPECT_EQ(count("func_move"), 1u);
    // The updater writes to the very block that feeds the move, which closes the loop: position to
    // move, move to updater, updater back to position.
    EXPECT_EQ(updater->paramId(), positionStart().positionBlockId());
    EXPECT_EQ(move->type(), EnumConnectorType::Vec3);
    // An external speed means that the move takes it from its SpeedKey link, checked below.
    EXPECT_TRUE(move->isSpeedExternal());

    // The start velocity: its "Velocity" block fed by a sphere of radius 100.
    ASSERT_NE(kind.velocityStart(), nullptr);
    EXPECT_EQ(count("param_velocity"), 1u);
    auto* velocity = block<BlockParamVelocity>(kind.velocityStart()->velocityBlockId());
    ASSERT_NE(velocity, nullptr);

    // Position and velocity into the move, the move into the position's updater.
    const auto position = positionStart().outputConnector();
    ASSERT_TRUE(position);
    EXPECT_TRUE(linked(*position, *move, BlockFuncMove::InputKey));
    EXPECT_TRUE(linked(*velocity, BlockParamVelocity::OutputKey, *move, BlockFuncMove::SpeedKey));
    EXPECT_TRUE(linked(*move, BlockFuncMove::OutputKey, *updater, BlockParamUserUpdater::InputKey));
    // The section passes on the position block's output and not the move's, because the moved
    // position is written back into that block.
    EXPECT_EQ(section.positionConnector(), position);
    EXPECT_EQ(section.velocityConnector(), velocity->findConnectorRef(BlockParamVelocity::OutputKey));
    // In the steady kind the section's general output is its velocity.
    EXPECT_EQ(section.outputConnector(), section.velocityConnector());

    reread();
    EXPECT_TRUE(section.isValid());
    EXPECT_TRUE(kind.velocityStart()->isValid());
}

// Uses an emitter that owns its guide instead of the fixture, and no reread(): a block removed
// from the emitter must reach the sections by itself.
TEST(PositionGuideInEmitter, TheEmittersChangesReachTheSections)
{
    Emitter emitter("emitter");
    auto guide = std::make_shared<EmitterGuide>(emitter);
    emitter.setGuide(guide);
    auto& kind = dynamic_cast<PositionChangeSteady&>(*guide->positionChange()->kind());
    ASSERT_TRUE(guide->positionChange()->isValid());

    emitter.removeBlock(kind.moveBlockId());
    EXPECT_FALSE(guide->positionChange()->isValid());
    // The damage stays local: the start section does not depend on the move block and remains
    // valid.
    EXPECT_TRUE(guide->positionStart()->isValid());
    EXPECT_FALSE(guide->positionChange()->setType(PositionChange::None));

    emitter.removeBlock(guide->positionStart()->positionBlockId());
    EXPECT_FALSE(guide->positionStart()->isValid());
    // Only the position block was removed by hand, yet the guide no longer reports a positioner
    // block.
    EXPECT_FALSE(guide->hasPositionerBlock());
}

TEST_F(PositionChangeTest, SwitchingIsRefusedForTheSameKindAndWhileInvalid)
{
    // setType() returns false for two separate reasons, the kind being current already and, below,
    // the section being invalid.
    EXPECT_FALSE(positionChange().setType(PositionChange::Steady));
    emitter.removeBlock(steady().moveBlockId());
    reread();
    EXPECT_FALSE(positionChange().isValid());
    EXPECT_FALSE(positionChange().setType(PositionChange::None));
    // A refused switch leaves the mode as it was.
    EXPECT_EQ(positionChange().mode(), PositionChange::Steady);
}

TEST_F(PositionChangeTest, EveryKindIsAvailable)
{
    for (const int32_t kind : {PositionChange::None, PositionChange::Path, PositionChange::Steady, PositionChange::Forces}) {
        EXPECT_TRUE(PositionChange::isKindAvailable(kind));
    }
    // Asking whether a kind is available must not switch to it.
    EXPECT_EQ(positionChange().mode(), PositionChange::Steady);
}

TEST_F(PositionChangeTest, SwitchingToNoneCachesSteadyAndDropsTheStartVelocity)
{
    // Sets a mark on the start velocity that has to survive the cache, although the velocity block
    // itself is deleted.
    steady().velocityStart()->setAddVel(true);
    // The ids are copied first because the kind's blocks are gone after the switch.
    const boost::uuids::uuid velocityId = steady().velocityStart()->velocityBlockId();
    const boost::uuids::uuid moveId = steady().moveBlockId();
    const boost::uuids::uuid updaterId = steady().updaterBlockId();

    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_EQ(positionChange().mode(), PositionChange::None);
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(positionChange().kind()), nullptr);
    EXPECT_TRUE(positionChange().kindCache().contains(PositionChange::Steady));
    // On a switch to none the section does not hold on to the start velocity. Its settings come
    // back through the cached steady kind further down.
    EXPECT_EQ(positionChange().keptVelocityStart(), nullptr);
    EXPECT_FALSE(has(velocityId));
    EXPECT_FALSE(has(moveId));
    EXPECT_FALSE(has(updaterId));
    EXPECT_EQ(count("param_velocity"), 0u);
    EXPECT_FALSE(positionChange().hasVelocity());
    EXPECT_FALSE(positionChange().velocityConnector());

    // The particle keeps its start position, which still reaches the positioner.
    EXPECT_EQ(positionChange().positionConnector(), positionStart().outputConnector());
    const auto* positioner = block<BlockPositioner>(guide->positionerBlockId());
    EXPECT_TRUE(linked(*positionStart().outputConnector(), *positioner, BlockPositioner::PositionKey));
    reread();
    EXPECT_TRUE(positionChange().isValid());

    // Back to steady: rebuilt from the cache with fresh blocks, the start velocity's flag kept.
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    PositionChangeSteady& restored = steady();
    EXPECT_TRUE(restored.velocityStart()->addVel());
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(count("func_move"), 1u);
    EXPECT_EQ(count("param_user_updater"), 1u);
    EXPECT_NE(restored.moveBlockId(), moveId);
    EXPECT_TRUE(has(restored.moveBlockId()));
    EXPECT_TRUE(has(restored.velocityStart()->velocityBlockId()));
    auto* velocity = block<BlockParamVelocity>(restored.velocityStart()->velocityBlockId());
    // The flag has to reach the new block too, not just the restored start velocity object.
    EXPECT_TRUE(velocity->addVel());
    reread();
    EXPECT_TRUE(positionChange().isValid());
    EXPECT_TRUE(positionChange().hasVelocity());
}

TEST(PositionChangeEvents, ASwitchSendsOneVelocityEvent)
{
    PlmTest::GuideFixture f;
    int velocityEvents = 0;
    f.probe->onEventHook = [&](const Event& event) {
        // The comparison adds 1 for a velocity event and 0 for any other, so unrelated events do
        // not disturb the count.
        velocityEvents += dynamic_cast<const EventVelocityChanged*>(&event) != nullptr;
    };
    ASSERT_TRUE(f.guide().positionChange()->setType(PositionChange::None));
    // The switch removes several blocks but must tell listeners about the velocity only once. The
    // way back adds one more, which makes 2.
    EXPECT_EQ(velocityEvents, 1);
    ASSERT_TRUE(f.guide().positionChange()->setType(PositionChange::Steady));
    EXPECT_EQ(velocityEvents, 2);
    EXPECT_FALSE(f.guide().positionChange()->setType(PositionChange::Steady));
    // A refused switch sends no velocity event, so the total stays at 2.
    EXPECT_EQ(velocityEvents, 2);
}

TEST_F(PositionChangeTest, OverParticleSpeedIsRefusedWithoutMovement)
{
    // The factory is made once, under the steady kind, and used again after the switch. The second
    // answer therefore comes from the guide's state at that time and not from the moment the
    // factory was made.
    auto factory = ValueFactory::make(*guide, 7, ValueKind::Fixed, glm::vec3(0.0f), {}, {}, Path<glm::vec2>());
    EXPECT_TRUE(factory->create(1, ValueKind::Fixed, false)->isKindAllowed(ValueKind::OverParticleSpeed));
    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_FALSE(factory->create(1, ValueKind::Fixed, false)->isKindAllowed(ValueKind::OverParticleSpeed));
}

TEST_F(PositionChangeTest, ARemovedSteadyKindHandsItsStartVelocityToTheNextOne)
{
    PositionChangeSteady& kind = steady();
    VelocityStart* start = kind.velocityStart();
    const boost::uuids::uuid velocityId = start->velocityBlockId();
    // Called directly rather than through setType(), so the section keeps the start velocity for a
    // successor instead of dropping it.
    kind.removeBlocks();
    EXPECT_EQ(positionChange().keptVelocityStart(), start);
    // The velocity block stays together with its start velocity, while the move block is deleted.
    EXPECT_TRUE(has(velocityId));
    EXPECT_EQ(count("func_move"), 0u);

    const PositionChangeSteady next(*guide, positionChange());
    // The pointers are equal: the same object changes owner and no copy is made.
    EXPECT_EQ(next.velocityStart(), start);
    // The handover empties the section's slot, so one start velocity cannot end up with two kinds.
    EXPECT_EQ(positionChange().keptVelocityStart(), nullptr);
    // The new kind reuses the surviving velocity block and builds only the move again.
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(count("func_move"), 1u);
}

TEST_F(PositionChangeTest, AMoveOfAnotherTypeMakesSteadyInvalidAndIsNotRelinked)
{
    auto* move = block<BlockFuncMove>(steady().moveBlockId());
    move->typeProp().setOverride(EnumConnectorType::Vec2);
    // The override alone changes the type; the connectors are brought in line with it here, before
    // the section rereads the block.
    move->updateConnectors();
    reread();
    EXPECT_FALSE(steady().isValid());
    EXPECT_FALSE(positionChange().isValid());

    writeBack();
    const auto position = positionStart().outputConnector();
    // Writing back an invalid kind must not force the three-component position into a move of
    // another type.
    EXPECT_FALSE(linked(*position, *move, BlockFuncMove::InputKey));
}

TEST_F(PositionChangeTest, AnEmptyCacheIsSavedAsItsSizeAfterTheCollapsedFlag)
{
    // Set to true so that the flag shows up in the bytes and after loading, where a missing flag
    // would read as false.
    positionChange().setCollapsed(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { positionChange().save(saver); });
    const auto expected = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        // The kind's number comes before its body, because the loader needs it to choose the class
        // that reads the body. Steady is stored as 2.
        saver.writeUInt8("type", 2);
        steady().save(saver);
        saver.writeBool(nullptr, true);
        // An empty cache is stored as a count of 0 with no entries after it.
        saver.writeUInt32("cache_size", 0);
    });
    EXPECT_EQ(bytes, expected);

    const auto loaded = reloaded(bytes);
    EXPECT_EQ(loaded->mode(), PositionChange::Steady);
    EXPECT_TRUE(loaded->collapsed());
    auto* kind = dynamic_cast<PositionChangeSteady*>(loaded->kind());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->moveBlockId(), steady().moveBlockId());
    // The loaded kind names the live kind's blocks instead of making its own.
    EXPECT_EQ(kind->velocityStart()->velocityBlockId(), steady().velocityStart()->velocityBlockId());
}

TEST_F(PositionChangeTest, OlderBodiesLoadWithoutCollapsedFlagOrCache)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        // A revision 0 body ends after the kind, so the loader has to fill in a collapsed flag of
        // false and an empty cache.
        Sl::SaverGroup group(saver, 0);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 0);
        // A temporary kind is built just to write its body, which must match the stored type 0,
        // none.
        PositionChangeNone(*guide).save(saver);
    });
    const auto loaded = reloaded(bytes);
    EXPECT_EQ(loaded->mode(), PositionChange::None);
    EXPECT_FALSE(loaded->collapsed());
    EXPECT_TRUE(loaded->kindCache().empty());
}

TEST_F(PositionChangeTest, AnUnknownStoredKindLoadsAsNoneAndKeepsItsNumber)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        // 9 is the number of no known kind. The loader then reads a none body, so that is what has
        // to follow for the remaining fields to line up.
        saver.writeUInt8("type", 9);
        PositionChangeNone(*guide).save(saver);
        saver.writeBool(nullptr, false);
        saver.writeUInt32("cache_size", 0);
    });
    const auto loaded = reloaded(bytes);
    // mode() and the class of kind() disagree here, so code that branches on mode() cannot assume
    // one of the known values.
    EXPECT_EQ(loaded->mode(), 9);
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(loaded->kind()), nullptr);
}

TEST_F(PositionChangeTest, AStoredPathKindLoadsAsAPathKind)
{
    ASSERT_TRUE(positionChange().setType(PositionChange::Path));
    const auto bytes = bytesOf([&](Sl::Saver& saver) { positionChange().save(saver); });
    const std::unique_ptr<PositionChange> loaded = reloaded(bytes);
    EXPECT_EQ(loaded->mode(), PositionChange::Path);
    EXPECT_NE(dynamic_cast<PositionChangePath*>(loaded->kind()), nullptr);
}

// A steady kind stored in its first form, naming the velocity block of that form.
SlTest::Bytes steadyVersion0(const PositionChangeSteady& kind, const boost::uuids::uuid& legacyVelocity)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        // The first form names a velocity block of its own ahead of the updater and the move. The
        // start velocity follows as a separate body, written in its current form, so only the
        // steady kind around it is old.
        Sl::saveUuid(nullptr, saver, legacyVelocity);
        Sl::saveUuid(nullptr, saver, kind.updaterBlockId());
        Sl::saveUuid(nullptr, saver, kind.moveBlockId());
        kind.velocityStart()->save(saver);
    });
}

TEST_F(PositionChangeTest, AFirstFormSteadyKindReplacesItsVelocityBlockOnce)
{
    // The same block serves as the old id and as the start velocity's block, so loading leaves the
    // count at 1.
    const boost::uuids::uuid oldVelocity = steady().velocityStart()->velocityBlockId();
    std::unique_ptr<PositionChangeSteady> loaded;
    readAll(steadyVersion0(steady(), oldVelocity), [&](Sl::Loader& loader) {
        loaded = std::make_unique<PositionChangeSteady>(*guide, positionChange(), loader);
    });
    ASSERT_EQ(count("param_velocity"), 1u);

    loaded->onReflectionDetached();
    EXPECT_FALSE(has(oldVelocity));
    // The count stays at 1 because one block goes and one comes. Only the ids tell the old block
    // from its replacement.
    ASSERT_EQ(count("param_velocity"), 1u);
    const boost::uuids::uuid replacement = loaded->velocityStart()->velocityBlockId();
    EXPECT_NE(replacement, oldVelocity);
    EXPECT_TRUE(has(replacement));
    EXPECT_EQ(block<BlockParamVelocity>(replacement)->name(), "Velocity");

    // A second pass builds no second velocity block.
    loaded->onReflectionDetached();
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(loaded->velocityStart()->velocityBlockId(), replacement);
}

TEST_F(PositionChangeTest, ASyncFollowsTheSourcesKindAndCache)
{
    Emitter otherEmitter("other");
    EmitterGuide other(otherEmitter);
    // This switch puts the other guide's steady kind into its cache, which gives the sync a cache
    // entry to carry over.
    ASSERT_TRUE(other.positionChange()->setType(PositionChange::None));

    const auto empty = positionChange().createEmpty(*guide);
    auto* bare = static_cast<PositionChange*>(empty.get());
    // A section from createEmpty() has no kind until its first sync builds one of the source's
    // class.
    EXPECT_EQ(bare->kind(), nullptr);
    bare->syncReflection(*other.positionChange());
    EXPECT_EQ(bare->mode(), PositionChange::None);
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(bare->kind()), nullptr);
    EXPECT_TRUE(bare->kindCache().contains(PositionChange::Steady));

    // A kind of another class is replaced, without removing any block.
    const uint32_t blocksBefore = numBlocks();
    positionChange().syncReflection(*other.positionChange());
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(positionChange().kind()), nullptr);
    // Unlike setType(), a sync only swaps the kind object and leaves the steady kind's blocks in
    // the emitter.
    EXPECT_EQ(numBlocks(), blocksBefore);
}

} // namespace
