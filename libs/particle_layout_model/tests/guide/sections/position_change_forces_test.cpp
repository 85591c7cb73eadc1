/*
 * Checks the position change kind that moves particles by a list of forces, comparing the kind's
 * own list with the emitter blocks and links it maintains. The force-move block sums up the
 * expected wiring: force i feeds the block's i-th force input, and the block's outputs feed the
 * two updaters for position and velocity. Most tests edit the kind or a block, call reread(), then
 * ask isValid() whether the two sides still agree. Others cover saving, loading, switching kinds,
 * and syncing a reflected emitter with its source.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/guide/sections/noise_from_position.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/guide/values/velocity_start.h"

#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <glm/vec3.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

using ForceMove = BlockFuncForceMove<glm::vec3>;

// The constructor does the switch, so every TEST_F here starts with a single directed force. It
// uses EXPECT_TRUE because googletest's fatal ASSERT macros can't be used in a constructor.
struct ForcesTest : PositionGuide {
    ForcesTest() { EXPECT_TRUE(positionChange().setType(PositionChange::Forces)); }

    // Looked up on each call because setType() can put another kind in place. The reference cast
    // throws std::bad_cast when the current kind isn't the forces one.
    PositionChangeForces& forces() const { return dynamic_cast<PositionChangeForces&>(*positionChange().kind()); }
    ForceMove& move() const { return *block<ForceMove>(forces().forceMoveId()); }
    // Force inputs have consecutive keys, so force 2 must arrive at FirstForceKey + 2. A force
    // without an output connector counts as not linked.
    bool forceLinked(size_t i) const
    {
        const auto output = forces().forceAt(i).outputConnector();
        return output && linked(*output, move(), ForceMove::FirstForceKey + static_cast<int32_t>(i));
    }
    // Reads only entry 0 and needs it to hold a fixed value; any other kind of value makes the
    // cast throw.
    Value::FixedBase& fixedOf(const MultiValue& value) const
    {
        return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
    }
};

TEST_F(ForcesTest, ANewForcesKindMovesParticlesUnderOneDirectedForce)
{
    PositionChangeForces& kind = forces();
    EXPECT_TRUE(positionChange().hasVelocity());
    ASSERT_EQ(kind.numForces(), 1u);
    EXPECT_EQ(kind.forceKindAt(0), PositionChangeForces::DirectedForce);
    EXPECT_NE(dynamic_cast<Point*>(&kind.forceAt(0)), nullptr);
    EXPECT_EQ(move().numForces(), 1u);
    EXPECT_TRUE(move().numForcesProp().hasOverride());
    // The external flag is part of what isValid() demands: clearing it on this same force
    // invalidates the kind in a later test.
    EXPECT_TRUE(move().forceProp(0).isExternal());
    EXPECT_TRUE(forceLinked(0));
    // The steady kind's start velocity moved over; its updaters write position and velocity back.
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(count("param_user_updater"), 2u);
    auto* positionUpdater = block<BlockParamUserUpdater>(kind.positionUpdaterId());
    auto* velocityUpdater = block<BlockParamUserUpdater>(kind.velocityUpdaterId());
    ASSERT_NE(positionUpdater, nullptr);
    ASSERT_NE(velocityUpdater, nullptr);
    // An updater needs both halves right: paramId() names the parameter it writes, and the link
    // into its input supplies what is written.
    EXPECT_EQ(positionUpdater->paramId(), positionStart().positionBlockId());
    EXPECT_EQ(velocityUpdater->paramId(), kind.velocityStart()->velocityBlockId());
    EXPECT_TRUE(linked(move(), ForceMove::MovedPositionKey, *positionUpdater, BlockParamUserUpdater::InputKey));
    EXPECT_TRUE(linked(move(), ForceMove::NewVelocityKey, *velocityUpdater, BlockParamUserUpdater::InputKey));
    // The air resistance reaches the block's drag through the binding.
    ASSERT_TRUE(fixedOf(*kind.airResistance()).setValue(0, 0.5f));
    // No reread() comes between setting the value and this check, so 0.5 has to reach the block as
    // part of setValue() itself.
    EXPECT_EQ(move().drag(), 0.5f);
    reread();
    EXPECT_TRUE(kind.isValid());
    EXPECT_TRUE(positionChange().isValid());
}

TEST_F(ForcesTest, ForcesAreAddedAndRemovedInOrder)
{
    PositionChangeForces& kind = forces();
    // Held by value, so the comparison after addForce() is against the identifier from before the
    // edit.
    const boost::uuids::uuid revision = kind.forcesRevision();
    // The point-force request gets a directed entry.
    ASSERT_TRUE(kind.addForce(1));
    EXPECT_EQ(kind.forceKindAt(1), PositionChangeForces::DirectedForce);
    EXPECT_NE(kind.forcesRevision(), revision);
    ASSERT_TRUE(kind.addForce(PositionChangeForces::TurbulenceForce));
    ASSERT_EQ(kind.numForces(), 3u);
    auto* turbulence = dynamic_cast<NoiseFromPosition*>(&kind.forceAt(2));
    ASSERT_NE(turbulence, nullptr);
    // Taken before the removal so the same noise output can be followed: it feeds FirstForceKey +
    // 2 now, and FirstForceKey + 1 once entry 1 is gone and the later entry moves down.
    const boost::optional<ConnectorRef> noise = turbulence->outputConnector();
    ASSERT_TRUE(noise);
    EXPECT_TRUE(forceLinked(2));
    reread();
    EXPECT_TRUE(kind.isValid());

    // The middle one goes: the turbulence now feeds the second force input.
    ASSERT_TRUE(kind.removeForce(1));
    EXPECT_EQ(move().numForces(), 2u);
    EXPECT_TRUE(linked(*noise, move(), ForceMove::FirstForceKey + 1));
    reread();
    EXPECT_TRUE(kind.isValid());

    // An index outside the list removes nothing.
    EXPECT_FALSE(kind.removeForce(2));
    EXPECT_FALSE(kind.removeForce(size_t(-1)));
    EXPECT_EQ(kind.numForces(), 2u);
    EXPECT_TRUE(kind.isValid());
}

TEST_F(ForcesTest, AHandEditedForceBlockIsNoLongerTheKinds)
{
    // The block now claims three forces while the kind holds one. Both edits are then refused,
    // even removeForce(0), whose index is in range.
    move().setNumForces(3u);
    reread();
    EXPECT_FALSE(forces().isValid());
    EXPECT_FALSE(forces().addForce(0));
    EXPECT_FALSE(forces().removeForce(0));
}

TEST_F(ForcesTest, ANonExternalForceIsNoLongerTheKinds)
{
    // The force count still matches here, so the failure has to come from the flag alone.
    move().forceProp(0).setExternal(false);
    reread();
    EXPECT_FALSE(forces().isValid());
}

TEST_F(ForcesTest, TheTurbulencePartDrivesItsNoiseBlock)
{
    ASSERT_TRUE(forces().addForce(PositionChangeForces::TurbulenceForce));
    auto& turbulence = dynamic_cast<NoiseFromPosition&>(forces().forceAt(1));
    auto* noise = block<BlockFuncNoise>(turbulence.noiseBlockId());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(*noise->smoothnessProp().overrideValue(), 1000.0f);
    EXPECT_EQ(*noise->animationProp().overrideValue(), glm::vec3(100.0f, 50.0f, 30.0f));
    // The scale is held as a value in the part, and the same 200 must show up as the noise block's
    // output scale.
    EXPECT_EQ(fixedOf(*turbulence.scale()).value(0), 200.0f);
    EXPECT_EQ(noise->outputScale(), 200.0f);
    EXPECT_TRUE(linked(*positionChange().positionConnector(), *noise, BlockFuncNoise::InputKey));
    reread();
    EXPECT_EQ(turbulence.smoothnessRefl().sourceValue(), 1000.0f);
    EXPECT_EQ(turbulence.smoothnessRefl().overrideValue(), boost::optional<float>(1000.0f));

    // The setter reports whether anything changed: 1000 is already the current value, so it
    // returns false, while 500 returns true and reaches the block's override.
    EXPECT_FALSE(turbulence.setSmoothness(1000.0f));
    EXPECT_TRUE(turbulence.setSmoothness(500.0f));
    EXPECT_EQ(turbulence.smoothness(), 500.0f);
    EXPECT_EQ(*noise->smoothnessProp().overrideValue(), 500.0f);
    turbulence.discardAnimation();
    EXPECT_FALSE(noise->animationProp().hasOverride());

    // A revision-0 body stored the scale as a plain number.
    const SlTest::Bytes old = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, turbulence.noiseBlockId());
        // Smoothness precedes scale in this layout. Both are plain floats, so the different
        // numbers, 700 and 150, reveal a loader that reads them in the wrong order.
        saver.writeFloat(nullptr, 700.0f);
        saver.writeFloat(nullptr, 150.0f);
        Sl::saveVec3(nullptr, saver, glm::vec3(1.0f, 2.0f, 3.0f));
    });
    std::unique_ptr<NoiseFromPosition> loaded;
    readAll(old, [&](Sl::Loader& loader) { loaded = std::make_unique<NoiseFromPosition>(*guide, loader); });
    EXPECT_EQ(loaded->smoothness(), 700.0f);
    EXPECT_EQ(loaded->animation(), glm::vec3(1.0f, 2.0f, 3.0f));
    // The plain 150 has to come back wrapped as a fixed value, the form the current scale uses.
    EXPECT_EQ(fixedOf(*loaded->scale()).value(0), 150.0f);
}

TEST_F(ForcesTest, SwitchingToSteadyAndBackRestoresTheForcesOnNewBlocks)
{
    ASSERT_TRUE(forces().addForce(PositionChangeForces::TurbulenceForce));
    // Remembered to prove that the return to forces builds a new block instead of finding the old
    // one.
    const boost::uuids::uuid moveId = forces().forceMoveId();
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(count("func_force_move3"), 0u);
    EXPECT_EQ(count("func_noise"), 0u);
    EXPECT_EQ(count("param_velocity"), 1u);
    ASSERT_TRUE(positionChange().setType(PositionChange::Forces));
    EXPECT_NE(forces().forceMoveId(), moveId);
    // Still one: the start velocity is handed between the kinds in both directions, not created a
    // second time.
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(forces().numForces(), 2u);
    EXPECT_EQ(count("func_noise"), 1u);
    EXPECT_EQ(count("func_force_move3"), 1u);
    reread();
    EXPECT_TRUE(forces().isValid());
}

TEST_F(ForcesTest, TheKindRoundTripsWithItsForces)
{
    ASSERT_TRUE(forces().addForce(PositionChangeForces::TurbulenceForce));
    const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) { positionChange().save(saver); });
    std::unique_ptr<PositionChange> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionChange>(*guide, loader); });
    auto& again = dynamic_cast<PositionChangeForces&>(*loaded->kind());
    EXPECT_EQ(again.numForces(), 2u);
    EXPECT_EQ(again.forceKindAt(1), PositionChangeForces::TurbulenceForce);
    EXPECT_EQ(again.forcesRevision(), forces().forcesRevision());
    EXPECT_EQ(again.forceMoveId(), forces().forceMoveId());
    // Saving the loaded copy again and comparing bytes also covers saved fields that the checks
    // above don't name.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST(ForcesReflection, ALocallyEditedListIsRebuiltFromTheSourceInsteadOfPairedWithIt)
{
    // The owners are declared before the emitters that receive their addresses, so they are
    // destroyed after them.
    PlmTest::TestEmitterOwner sourceOwner;
    PlmTest::TestEmitterOwner owner;
    const std::unique_ptr<Emitter> source = createEmitter("source", 0);
    source->setOwner(&sourceOwner);
    ASSERT_TRUE(source->guide()->positionChange()->setType(PositionChange::Forces));
    auto& sourceForces = dynamic_cast<PositionChangeForces&>(*source->guide()->positionChange()->kind());
    ASSERT_TRUE(sourceForces.addForce(PositionChangeForces::TurbulenceForce));

    const std::unique_ptr<Emitter> reflection = Emitter::createReflection(*source, ReflSource{boost::none, source->id()});
    reflection->setOwner(&owner);
    const ResourceMap noResources;
    reflection->syncReflection(nullptr, source.get(), noResources);
    // Fetches the kind anew each time, so no reference is held across a sync that may rebuild it.
    const auto forcesOf = [&]() -> PositionChangeForces& {
        return dynamic_cast<PositionChangeForces&>(*reflection->guide()->positionChange()->kind());
    };
    ASSERT_EQ(forcesOf().numForces(), 2u);
    EXPECT_EQ(forcesOf().forceKindAt(1), PositionChangeForces::TurbulenceForce);
    reflection->guide()->onEmitterChanged();
    ASSERT_TRUE(forcesOf().isValid());

    // An unchanged source: a second sync keeps the list as it is.
    const boost::uuids::uuid rebuilt = forcesOf().forcesRevision();
    reflection->syncReflection(nullptr, source.get(), noResources);
    EXPECT_EQ(forcesOf().forcesRevision(), rebuilt);

    // A local edit leaves a turbulence where the source has a directed force.
    ASSERT_TRUE(forcesOf().removeForce(0));
    ASSERT_EQ(forcesOf().forceKindAt(0), PositionChangeForces::TurbulenceForce);
    reflection->syncReflection(nullptr, source.get(), noResources);
    ASSERT_EQ(forcesOf().numForces(), 2u);
    EXPECT_EQ(forcesOf().forceKindAt(0), PositionChangeForces::DirectedForce);
    // Checks the part objects too, since the reported kind alone wouldn't show that the object
    // behind it was replaced.
    EXPECT_NE(dynamic_cast<Point*>(&forcesOf().forceAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<NoiseFromPosition*>(&forcesOf().forceAt(1)), nullptr);
}

} // namespace
