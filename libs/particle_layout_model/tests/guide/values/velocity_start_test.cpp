/*
 * Checks the start velocity of a steady position change and the point it is built on. The start
 * velocity owns a velocity block and a point; the point holds a list of values, and the sphere
 * value in it owns a random vector block linked into the velocity block. Tests change one side,
 * the section or the emitter, and compare it with the other. Older stored forms are written by
 * hand and mostly loaded into the same guide, so that the ids in them lead to blocks that exist.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/velocity_start.h"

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

struct VelocityStartTest : PositionGuide {
    // Reached through the guide on each call. The reference cast throws std::bad_cast if the
    // position change is not the steady kind, so tests must leave that kind in place.
    VelocityStart& start() const
    {
        return *dynamic_cast<PositionChangeSteady&>(*positionChange().kind()).velocityStart();
    }
    // Resolved from the id at each call, so it reflects what the emitter holds at that moment.
    BlockParamVelocity* velocityBlock() const { return block<BlockParamVelocity>(start().velocityBlockId()); }

    // Gives a second object beside the guide's own start velocity. Both name the same blocks, so
    // removing blocks through one affects the other.
    std::unique_ptr<VelocityStart> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<VelocityStart> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<VelocityStart>(*guide, loader); });
        return loaded;
    }
};

void writeFlag(Sl::Saver& saver, bool source)
{
    // Follows the stored form of a reflected property: the source value, then a group telling
    // whether an override follows. False means none, so the loaded flag equals the source.
    Sl::SaverGroup group(saver, 0);
    saver.writeBool("source", source);
    Sl::SaverGroup overrideGroup("override", saver, 0);
    saver.writeBool(nullptr, false);
}

TEST_F(VelocityStartTest, ANewStartVelocityIsASphereOfRadius100IntoItsVelocityBlock)
{
    VelocityStart& velocity = start();
    EXPECT_TRUE(velocity.isValid());
    EXPECT_EQ(velocity.type(), 0);
    BlockParamVelocity* block = velocityBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->name(), "Velocity");
    EXPECT_TRUE(block->isInitExternal());
    // The velocity block carries both flags as overrides from the start, including while the
    // section has none of its own.
    ASSERT_TRUE(block->addVelProp().hasOverride());
    ASSERT_TRUE(block->applyRotProp().hasOverride());
    EXPECT_EQ(block->addVel(), velocity.addVel());
    EXPECT_EQ(block->applyRot(), velocity.applyRot());

    const MultiValue& values = *velocity.point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* sphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(sphere, nullptr);
    const auto* randomVec = this->block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    ASSERT_NE(randomVec, nullptr);
    EXPECT_EQ(randomVec->type(), EnumVectorTypes::Vec3);
    EXPECT_EQ(randomVec->radius(), 100.0f);
    // The radius of 100 is the block's own number and does not arrive over a link.
    EXPECT_FALSE(randomVec->isRadiusExternal());
    EXPECT_TRUE(linked(*randomVec, BlockFuncRandomVec::OutputKey, *block, BlockParamVelocity::InitKey));
    // The section's output is that of the velocity block, the end of the chain, and not that of
    // the point feeding it.
    EXPECT_EQ(velocity.outputConnector(), block->findConnectorRef(BlockParamVelocity::OutputKey));
}

TEST_F(VelocityStartTest, TheFlagsMirrorTheBlock)
{
    VelocityStart& velocity = start();
    // Setting the present value returns false and must not leave an override behind, which would
    // otherwise pin the flag.
    EXPECT_FALSE(velocity.setAddVel(velocity.addVel()));
    EXPECT_FALSE(velocity.addVelRefl().hasOverride());
    // The setter must not leave an update lock held when it has nothing to do.
    EXPECT_EQ(guide->lockCount(), 0);

    EXPECT_TRUE(velocity.setAddVel(true));
    EXPECT_TRUE(velocity.addVel());
    EXPECT_TRUE(velocityBlock()->addVel());
    EXPECT_TRUE(velocity.setApplyRot(true));
    EXPECT_TRUE(velocityBlock()->applyRot());

    // A reset clears the override on both sides; the block falls back to its own value instead of
    // keeping the last one written.
    velocity.resetAddVel();
    EXPECT_FALSE(velocity.addVelRefl().hasOverride());
    EXPECT_FALSE(velocityBlock()->addVelProp().hasOverride());

    // Re-read: an overridden property gives the override, another its value as the source.
    reread();
    // The block still overrides applyRot from the setter above, so that reads back as an override;
    // addVel was reset and just takes the block's value.
    EXPECT_TRUE(velocity.applyRotRefl().hasOverride());
    EXPECT_EQ(velocity.addVel(), velocityBlock()->addVel());
}

TEST_F(VelocityStartTest, AnInvalidStartVelocityRefusesItsFlags)
{
    // Taken out of the emitter directly, so the section learns of it through the re-read.
    emitter.removeBlock(start().velocityBlockId());
    reread();
    EXPECT_FALSE(start().isValid());
    // Asks for the opposite of the current value, so the false comes from the refusal and not from
    // the flag being unchanged.
    EXPECT_FALSE(start().setAddVel(!start().addVel()));
    EXPECT_FALSE(start().outputConnector());
}

TEST_F(VelocityStartTest, RemovingWithoutItsBlockStillRemovesThePointsBlocks)
{
    const auto* sphere = dynamic_cast<const Sphere*>(start().point()->values()->valueAt(0).kindObject());
    // Copied out beforehand, because the sphere object may not outlive removeBlocks.
    const boost::uuids::uuid randomVecId = sphere->randomVecBlockId();
    emitter.removeBlock(start().velocityBlockId());
    // Removing the velocity block leaves the random vector block in the emitter, so its later
    // absence is the work of removeBlocks.
    ASSERT_TRUE(has(randomVecId));
    start().removeBlocks();
    EXPECT_FALSE(has(randomVecId));
}

TEST_F(VelocityStartTest, SavedAndLoadedItNamesTheSameBlocks)
{
    // Puts an override into the saved form, so the round trip covers more than defaults.
    start().setAddVel(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { start().save(saver); });
    const uint32_t blocksBefore = numBlocks();
    const auto loaded = reloaded(bytes);
    // Loading must refer to existing blocks and add none.
    EXPECT_EQ(numBlocks(), blocksBefore);
    EXPECT_EQ(loaded->velocityBlockId(), start().velocityBlockId());
    EXPECT_TRUE(loaded->addVel());
    EXPECT_EQ(loaded->point()->outputConnector(), start().point()->outputConnector());
    // Saving the loaded object gives the same bytes, which also covers the fields not compared one
    // by one.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

// The first stored form: the point, then the optional pair of blocks of that form.
SlTest::Bytes version0(const Point& point, const boost::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>>& blocks)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 0);
        point.save(saver);
        // The optional pair is a group with a presence flag, followed by the two ids if the flag
        // is true.
        Sl::SaverGroup blocksGroup(saver, 0);
        saver.writeBool(nullptr, blocks.has_value());
        if (blocks) {
            Sl::saveUuid(nullptr, saver, blocks->first);
            Sl::saveUuid(nullptr, saver, blocks->second);
        }
    });
}

TEST_F(VelocityStartTest, TheFirstFormWithoutBlocksAddsNoVelocity)
{
    const auto loaded = reloaded(version0(*start().point(), boost::none));
    // This form stores no flags, so they are derived: addVel is true when the pair of blocks is
    // there and false without it, while applyRot is true in both cases.
    EXPECT_FALSE(loaded->addVel());
    EXPECT_TRUE(loaded->applyRot());
    EXPECT_FALSE(loaded->addVelRefl().hasOverride());
}

TEST_F(VelocityStartTest, TheFirstFormsBlocksGoAtTheFirstPassAndReleaseTheDirectionBlockOnce)
{
    // Two references, so that one release leaves the block alive with a count of 1, and a second,
    // unwanted one would show.
    guide->acquireEmitterDirBlock();
    guide->acquireEmitterDirBlock();
    auto legacy = BlockFuncRandom::create();
    const boost::uuids::uuid legacyId = legacy->id();
    emitter.addBlock(std::move(legacy));

    // The pair names the emitter direction block first and the old random block second.
    const auto loaded = reloaded(version0(*start().point(), std::make_pair(guide->emitterDirBlock()->id, legacyId)));
    EXPECT_TRUE(loaded->addVel());
    EXPECT_TRUE(loaded->applyRot());

    // The first pass removes the old random block and gives back one reference to the direction
    // block: 2 becomes 1.
    loaded->onReflectionDetached();
    EXPECT_FALSE(has(legacyId));
    ASSERT_TRUE(guide->emitterDirBlock());
    EXPECT_EQ(guide->emitterDirBlock()->refCount, 1u);

    // A repeated pass must find nothing left to do. If it released again, the count would drop
    // from 1 to 0.
    loaded->onReflectionDetached();
    EXPECT_EQ(guide->emitterDirBlock()->refCount, 1u);
}

TEST_F(VelocityStartTest, AVersion2SphereBecomesAPointOfOneSphereValue)
{
    // Made in the same guide, so the block id in its body still resolves after loading.
    const auto sphere = Sphere::create(*guide, 4, 40.0f, 1.0f, 2.0f, Plot());
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 2);
        Sl::saveUuid(nullptr, saver, start().velocityBlockId());
        // Just the sphere's body is stored, with no point or value around it; the loader has to
        // build both.
        sphere->saveBody(saver);
        // The flags come in the order addVel, applyRot, and the different values show that they
        // are not swapped.
        writeFlag(saver, true);
        writeFlag(saver, false);
    });
    const auto loaded = reloaded(bytes);
    EXPECT_EQ(loaded->type(), 2);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_TRUE(loaded->addVel());
    EXPECT_FALSE(loaded->applyRot());
    const MultiValue& values = *loaded->point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* loadedSphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(loadedSphere, nullptr);
    EXPECT_EQ(loadedSphere->radiusFixed(), 40.0f);
    // The wrapped sphere keeps its old block instead of getting a new one.
    EXPECT_EQ(loadedSphere->randomVecBlockId(), sphere->randomVecBlockId());

    // The first sync takes over the source's element identity.
    loaded->syncReflection(start());
    EXPECT_EQ(loaded->point()->values()->at(0).id, start().point()->values()->at(0).id);
}

TEST_F(VelocityStartTest, ACopyIntoAnotherGuideHasNoBlocksOfItsOwn)
{
    Emitter otherEmitter("other");
    EmitterGuide other(otherEmitter);
    const uint32_t blocksBefore = otherEmitter.allBlocks().size();
    // Gives the source an override, so the copy has something to take over.
    start().setApplyRot(true);

    // The empty object has no point until it is synced, so the sync has to create it in the other
    // guide.
    const auto empty = start().createEmpty(other);
    auto* copy = static_cast<VelocityStart*>(empty.get());
    EXPECT_EQ(copy->point(), nullptr);
    copy->syncReflection(start());
    EXPECT_EQ(otherEmitter.allBlocks().size(), blocksBefore);
    // Valid although its block id is nil: a fresh copy has not written anything to its emitter
    // yet.
    EXPECT_TRUE(copy->isValid());
    EXPECT_TRUE(copy->applyRot());
    // The source's override arrives as the copy's plain source value, so the value is kept but not
    // the fact that it was overridden.
    EXPECT_FALSE(copy->applyRotRefl().hasOverride());
    EXPECT_TRUE(copy->velocityBlockId().is_nil());
    ASSERT_NE(copy->point(), nullptr);
    EXPECT_EQ(copy->point()->values()->size(), 1u);
}

// Points.

struct PointTest : PositionGuide {
    std::unique_ptr<Point> load(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<Point> point;
        readAll(bytes, [&](Sl::Loader& loader) {
            // The point factory is passed in because the oldest forms hold a bare vector and
            // nothing from which to make values.
            point = std::make_unique<Point>(*guide, loader, PositionStart::makePointFactory(*guide));
        });
        return point;
    }
};

TEST_F(PointTest, TheOldestFormsGiveTheirVectorToTheFactory)
{
    struct Case {
        uint32_t version;
        bool withOverride;
        glm::vec3 expected;
    };
    // Version 0 stores the vector directly, version 1 as a source with an optional override. With
    // both present the override wins: (4, 5, 6) over (1, 2, 3).
    for (const Case& c : {Case{0, false, {1, 2, 3}}, Case{1, false, {1, 2, 3}}, Case{1, true, {4, 5, 6}}}) {
        const auto bytes = bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, c.version);
            saver.writeBool(nullptr, true);
            Sl::saveUuid(nullptr, saver, {});
            if (c.version == 0) {
                Sl::saveVec3(nullptr, saver, {1, 2, 3});
                // Leaving the lambda here closes the version group, so nothing follows the vector
                // in version 0.
                return;
            }
            Sl::SaverGroup refl(saver, 0);
            Sl::saveVec3("source", saver, {1, 2, 3});
            Sl::SaverGroup overrideGroup("override", saver, 0);
            saver.writeBool(nullptr, c.withOverride);
            if (c.withOverride) {
                Sl::saveVec3(nullptr, saver, {4, 5, 6});
            }
        });
        const auto point = load(bytes);
        EXPECT_TRUE(point->isValid());
        const auto& fixed = point->factory().data().fixed;
        // The vector becomes the factory's fixed default, and the point's one value is then made
        // from it.
        EXPECT_EQ(glm::vec3(fixed[0], fixed[1], fixed[2]), c.expected) << c.version;
        ASSERT_EQ(point->values()->size(), 1u);
        const auto* value = dynamic_cast<const Value::FixedBase*>(point->values()->valueAt(0).kindObject());
        ASSERT_NE(value, nullptr);
        // Index 2 is the z component, so 3 is expected without the override and 6 with it.
        EXPECT_EQ(value->value(2), c.expected.z);
    }
}

TEST_F(PointTest, AVersion2PointWrapsItsOneValue)
{
    const Point& source = *positionStart().point();
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool(nullptr, true);
        // Saves the value alone, without the list that normally holds it.
        source.values()->valueAt(0).save(saver);
    });
    const auto point = load(bytes);
    ASSERT_EQ(point->values()->size(), 1u);
    // The stored bytes were written without a list, so the name "a" comes from the loader wrapping
    // the value.
    EXPECT_EQ(point->values()->nameAt(0), "a");
    // The value still names the same blocks, so both points end in the same connector.
    EXPECT_EQ(point->outputConnector(), source.outputConnector());
}

TEST_F(PointTest, AnEmptyPointIsFilledBySync)
{
    const auto empty = positionStart().point()->createEmpty(*guide);
    auto* point = static_cast<Point*>(empty.get());
    EXPECT_EQ(point->values(), nullptr);
    EXPECT_FALSE(point->outputConnector());
    // Reading must cope with a point that has no values yet, and leaves it invalid.
    point->readFromEmitter();
    EXPECT_FALSE(point->isValid());
    point->syncReflection(*positionStart().point());
    EXPECT_TRUE(point->isValid());
    ASSERT_NE(point->values(), nullptr);
    // Sync takes over the element ids too, so elements of the copy can be matched with those of
    // the source.
    EXPECT_EQ(point->values()->at(0).id, positionStart().point()->values()->at(0).id);
}

} // namespace
