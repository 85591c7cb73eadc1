/*
 * Tests the section that gives particles their start position. A point value feeds the section's
 * position block, whose output goes on to the guide's positioner. Setters write to the section and
 * its block at once, while changes made on the block reach the section through reread(). Older
 * stored bodies are written by hand and loaded on the live guide; those that held a single shape
 * become a point with one value of the matching kind. Loading does not replace old blocks, which
 * waits for onReflectionDetached().
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include "utils/curves/path.h"

#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

struct PositionStartTest : PositionGuide {
    BlockParamPosition* positionBlock() const { return block<BlockParamPosition>(positionStart().positionBlockId()); }

    // The section read back from what it saved.
    std::unique_ptr<PositionStart> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<PositionStart> loaded;
        // The loaded section shares the guide with the live one, so the stored ids resolve to the
        // same blocks.
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionStart>(*guide, loader); });
        return loaded;
    }
};

TEST_F(PositionStartTest, ANewSectionFeedsItsPositionBlockFromAFixedPoint)
{
    PositionStart& section = positionStart();
    ASSERT_TRUE(section.isValid());
    EXPECT_EQ(section.mode(), 0u);
    EXPECT_FALSE(section.applyEmitterRotation());

    ASSERT_EQ(count("param_position"), 1u);
    BlockParamPosition* position = positionBlock();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->name(), "Position");
    // The block takes its start value through the InitKey link checked below. A later test shows
    // that the section is invalid without this setting.
    EXPECT_TRUE(position->isInitExternal());
    // The override is checked first because the block's own value is true: the flag reads false
    // only as long as the override is there.
    ASSERT_TRUE(position->applyRotProp().hasOverride());
    EXPECT_FALSE(position->applyRot());

    // The point is one fixed value at the origin.
    ASSERT_NE(section.point(), nullptr);
    const MultiValue& values = *section.point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Fixed);
    const auto output = section.point()->outputConnector();
    ASSERT_TRUE(output);
    EXPECT_TRUE(linked(*output, *position, BlockParamPosition::InitKey));

    // The section's output is the block's value output, which the positioner takes.
    ASSERT_TRUE(section.outputConnector());
    EXPECT_EQ(section.outputConnector()->blockId, position->id());
    const auto* positioner = block<BlockPositioner>(guide->positionerBlockId());
    ASSERT_NE(positioner, nullptr);
    // This link carries the start position out of the section. Without it the positioner would not
    // get the section's value.
    EXPECT_TRUE(linked(*section.outputConnector(), *positioner, BlockPositioner::PositionKey));

    reread();
    EXPECT_TRUE(section.isValid());
    EXPECT_TRUE(guide->hasPositionerBlock());
}

TEST_F(PositionStartTest, ADeletedPositionBlockLeavesTheSectionInvalidAndIsNotMadeAgain)
{
    emitter.removeBlock(positionStart().positionBlockId());
    reread();
    EXPECT_FALSE(positionStart().isValid());
    // With its block gone the section has no output to offer, so callers have to test the
    // connector before using it.
    EXPECT_FALSE(positionStart().outputConnector());

    // Neither writing back nor a second reread may put the block back: the deletion stands and the
    // section stays invalid.
    writeBack();
    reread();
    EXPECT_FALSE(positionStart().isValid());
    EXPECT_EQ(count("param_position"), 0u);
}

TEST_F(PositionStartTest, ANonExternalInitMakesTheSectionInvalid)
{
    // The block still exists, so this one setting is enough to make the section invalid.
    positionBlock()->setInitExternal(false);
    reread();
    EXPECT_FALSE(positionStart().isValid());
}

TEST_F(PositionStartTest, TheApplyEmitterRotationFlagMirrorsTheBlock)
{
    PositionStart& section = positionStart();
    // The setter updates the section and the block together, which is why the checks below need no
    // reread().
    EXPECT_TRUE(section.setApplyEmitterRotation(true));
    EXPECT_TRUE(section.applyEmitterRotation());
    EXPECT_TRUE(section.isApplyEmitterRotationOverridden());
    ASSERT_TRUE(positionBlock()->applyRotProp().hasOverride());
    EXPECT_TRUE(positionBlock()->applyRot());
    // Returns false because the flag is already true, so the result tells whether something
    // changed.
    EXPECT_FALSE(section.setApplyEmitterRotation(true));

    // The dropped override and the block's own value are both true, so the flag's value alone
    // would not show the difference. The checks therefore look at whether an override exists.
    section.discardApplyEmitterRotation();
    EXPECT_FALSE(section.isApplyEmitterRotationOverridden());
    EXPECT_FALSE(positionBlock()->applyRotProp().hasOverride());

    // The block's own value (true for the block the section made) becomes the source.
    reread();
    EXPECT_TRUE(section.applyEmitterRotation());
    EXPECT_FALSE(section.isApplyEmitterRotationOverridden());

    // An override made on the block becomes the section's override.
    positionBlock()->setApplyRot(false);
    reread();
    EXPECT_TRUE(section.isApplyEmitterRotationOverridden());
    EXPECT_FALSE(section.applyEmitterRotation());
}

TEST_F(PositionStartTest, AnInvalidSectionRefusesTheFlag)
{
    emitter.removeBlock(positionStart().positionBlockId());
    reread();
    EXPECT_FALSE(positionStart().setApplyEmitterRotation(true));
    // The refused call leaves the flag at the false it has in a new section.
    EXPECT_FALSE(positionStart().applyEmitterRotation());
}

TEST_F(PositionStartTest, SavedAndLoadedTheSectionNamesTheSameBlocks)
{
    // Both flags are set to the opposite of what a new section has, so a loader that skipped one
    // of them would be caught.
    positionStart().setApplyEmitterRotation(true);
    positionStart().setCollapsed(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { positionStart().save(saver); });
    const uint32_t blocksBefore = numBlocks();

    const auto loaded = reloaded(bytes);
    // Loading only names blocks by id and must not create any.
    EXPECT_EQ(numBlocks(), blocksBefore);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->positionBlockId(), positionStart().positionBlockId());
    EXPECT_TRUE(loaded->applyEmitterRotation());
    EXPECT_TRUE(loaded->isApplyEmitterRotationOverridden());
    EXPECT_TRUE(loaded->collapsed());
    ASSERT_NE(loaded->point(), nullptr);
    EXPECT_EQ(loaded->point()->outputConnector(), positionStart().point()->outputConnector());
    // A second save giving the same bytes also covers state that is not compared above.
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

// A body of an older revision: the fields up to the point, then what the revision adds.
SlTest::Bytes olderBody(uint32_t revision, const PositionStart& section)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, revision);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, section.positionBlockId());
        saver.writeUInt8(nullptr, 0);
        section.point()->save(saver);
        // Revision 0 ends after the point. Revision 1 adds the rotation flag, stored as a source
        // value and a nested group for an override, which is left out here by writing false.
        if (revision >= 1) {
            saver.beginGroup(nullptr, 0);
            saver.writeBool("source", false);
            saver.beginGroup("override", 0);
            saver.writeBool(nullptr, false);
            saver.endGroup();
            saver.endGroup();
        }
    });
}

TEST_F(PositionStartTest, OlderRevisionsLoadWithTheirDefaults)
{
    const auto revision0 = reloaded(olderBody(0, positionStart()));
    // Revision 0 stores no flag and loads it as true, the opposite of a new section, so a body
    // without the flag keeps turning with the emitter.
    EXPECT_TRUE(revision0->applyEmitterRotation());
    EXPECT_FALSE(revision0->isApplyEmitterRotationOverridden());
    EXPECT_FALSE(revision0->collapsed());

    const auto revision1 = reloaded(olderBody(1, positionStart()));
    // This false is the stored source value, which shows that the body wins over the default of
    // true.
    EXPECT_FALSE(revision1->applyEmitterRotation());
    EXPECT_FALSE(revision1->collapsed());
}

TEST_F(PositionStartTest, ARevisionAboveThreeIsRefused)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        // The body breaks off after one field, because the revision number alone must be enough to
        // refuse it.
        Sl::SaverGroup group(saver, 4);
        saver.writeBool(nullptr, true);
    });
    EXPECT_THROW(reloaded(bytes), Sl::OldLoaderVersionException);
}

// A revision-2 body whose mode stored the shape bare in place of the point.
SlTest::Bytes singleShapeBody(const PositionStart& section, uint8_t mode, const Value::ValuesBase& shape)
{
    return bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, section.positionBlockId());
        // The mode tells the loader which shape class reads the bare body that follows, so the two
        // have to match.
        saver.writeUInt8(nullptr, mode);
        shape.saveBody(saver);
        saver.beginGroup(nullptr, 0);
        saver.writeBool("source", true);
        saver.beginGroup("override", 0);
        saver.writeBool(nullptr, false);
        saver.endGroup();
        saver.endGroup();
        // Revision 2 ends with the collapsed flag, stored as true here and checked by the sphere
        // test below.
        saver.writeBool(nullptr, true);
    });
}

TEST_F(PositionStartTest, AnOldSingleShapeBodyBecomesAPointOfThatKind)
{
    const auto sphere = Sphere::create(*guide, 4, 80.0f, 10.0f, 20.0f, Plot());
    const auto loaded = reloaded(singleShapeBody(positionStart(), 4, *sphere));
    // The stored mode 4 does not survive loading: the section goes to mode 0 and the sphere
    // becomes the single value of its point.
    EXPECT_EQ(loaded->mode(), 0u);
    EXPECT_TRUE(loaded->collapsed());
    const MultiValue& values = *loaded->point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* loadedSphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(loadedSphere, nullptr);
    EXPECT_EQ(loadedSphere->radiusFixed(), 80.0f);
    // The loaded sphere keeps the block id of the stored one, so it takes over that block instead
    // of making another.
    EXPECT_EQ(loadedSphere->randomVecBlockId(), sphere->randomVecBlockId());

    // The first sync takes over the source's element identity, and only the first.
    const boost::uuids::uuid sourceId = positionStart().point()->values()->at(0).id;
    // The old body held a shape and no element, so the element gets an id of its own on loading,
    // which cannot match the source's.
    EXPECT_NE(values.at(0).id, sourceId);
    loaded->syncReflection(positionStart());
    EXPECT_EQ(loaded->point()->values()->at(0).id, sourceId);
}

TEST_F(PositionStartTest, EachOldModeBecomesItsShapeKind)
{
    struct Case {
        uint8_t mode;
        ValueKind kind;
        std::unique_ptr<Value::ValuesBase> shape;
    };
    // A plain array is filled in place. The cases own their shapes through unique_ptr and cannot
    // be copied, which is also why the loop takes them by reference.
    Case cases[] = {
        {2, ValueKind::PointBetweenPaths, PointBetweenPaths::create(*guide, 4)},
        {3, ValueKind::Area, Eg::Area::create(*guide, 4)},
        {4, ValueKind::Sphere, Sphere::create(*guide, 4, 1.0f, 0.0f, 1.0f, Plot())},
        {5, ValueKind::Circle, ValueCircle::create(*guide, 4, 1.0f, 0.0f, 1.0f, Plot())},
    };
    for (const Case& c : cases) {
        const auto loaded = reloaded(singleShapeBody(positionStart(), c.mode, *c.shape));
        const Value& value = loaded->point()->values()->valueAt(0);
        // The cast makes a failure print the mode as a number, since a uint8_t would be printed as
        // a character.
        EXPECT_EQ(value.kind(), c.kind) << int(c.mode);
        // Ends the test on null, because typeid of a dereferenced null pointer throws.
        ASSERT_NE(value.kindObject(), nullptr);
        // Compares the classes of the objects themselves, so a value with the right kind but the
        // wrong shape class fails.
        EXPECT_EQ(typeid(*value.kindObject()), typeid(*c.shape)) << int(c.mode);
        EXPECT_EQ(value.kindObject()->dimensions(), 3) << int(c.mode);
        EXPECT_EQ(loaded->mode(), 0u);
    }
}

TEST_F(PositionStartTest, AnOldPathPointOfTheFirstFormGetsTheCurrentChainWithoutASource)
{
    // Revision 2 with mode 1 stored a bare path point, here of its first form with four blocks.
    std::vector<boost::uuids::uuid> legacy;
    for (int i = 0; i < 4; ++i) {
        auto old = BlockParamPosition::create();
        // The id is read before the block is handed over, since old is empty after the move.
        legacy.push_back(old->id());
        emitter.addBlock(std::move(old));
    }
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, positionStart().positionBlockId());
        saver.writeUInt8(nullptr, 1);
        {
            Sl::SaverGroup shape(saver, 0);
            saver.writeBool(nullptr, true);
            saver.writeUInt8(nullptr, 1);
            Sl::saveUuid(nullptr, saver, legacy[0]);
            {
                // The second block's slot holds only false, so the body names legacy[0], legacy[2]
                // and legacy[3] but not legacy[1].
                Sl::SaverGroup second(saver, 0);
                saver.writeBool(nullptr, false);
            }
            Sl::saveUuid(nullptr, saver, legacy[2]);
            Sl::saveUuid(nullptr, saver, legacy[3]);
            Path<glm::vec2> path;
            path.pushBackLinear({false, {0, 0}});
            path.pushBackLinear({false, {10, 0}});
            savePath(saver, nullptr, path);
            // Declared after shape in the same scope, so it closes first and the groups nest
            // properly. The end of the scope closes both before the rotation flag is written.
            Sl::SaverGroup curve(saver, 0);
            saver.writeBool(nullptr, false);
        }
        saver.beginGroup(nullptr, 0);
        saver.writeBool("source", false);
        saver.beginGroup("override", 0);
        saver.writeBool(nullptr, false);
        saver.endGroup();
        saver.endGroup();
        saver.writeBool(nullptr, false);
    });
    const auto loaded = reloaded(bytes);
    const Value& value = loaded->point()->values()->valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::PointFromPath);

    // Loading already gave the value its kind. The blocks are replaced only here, without any
    // source section to sync from.
    loaded->onReflectionDetached();
    EXPECT_FALSE(has(legacy[0]));
    // Clean-up follows the ids in the body: 0, 2 and 3 are deleted, while 1 stays although it is a
    // block of the same class.
    EXPECT_TRUE(has(legacy[1]));
    EXPECT_FALSE(has(legacy[2]));
    EXPECT_FALSE(has(legacy[3]));
    const auto* shape = dynamic_cast<const PointFromPath*>(value.kindObject());
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->parameter(), nullptr);
    // The path block has to exist in the emitter, which shows that a new chain was built and not
    // just ids assigned.
    EXPECT_TRUE(has(shape->pathBlockId()));
}

TEST_F(PositionStartTest, ASyncTakesTheSourcesStateAndKeepsTheOwnOverride)
{
    Emitter otherEmitter("other");
    EmitterGuide other(otherEmitter);
    // Gives the source an override of true, so the sync has a value that differs from this
    // section's false.
    other.positionStart()->setApplyEmitterRotation(true);

    PositionStart& section = positionStart();
    section.syncReflection(*other.positionStart());
    EXPECT_TRUE(section.applyEmitterRotation());
    // The source's override arrives here as a plain source value: the flag reads true, but this
    // section has no override of its own.
    EXPECT_FALSE(section.isApplyEmitterRotationOverridden());
    // No block of this emitter reflects the other's position block.
    EXPECT_TRUE(section.positionBlockId().is_nil());

    const auto empty = section.createEmpty(*guide);
    auto* bare = static_cast<PositionStart*>(empty.get());
    // An empty section has no point and is invalid, so it must be synced before its values are
    // used.
    EXPECT_EQ(bare->point(), nullptr);
    EXPECT_FALSE(bare->isValid());
    bare->syncReflection(*other.positionStart());
    ASSERT_NE(bare->point(), nullptr);
    EXPECT_EQ(bare->point()->values()->size(), 1u);
    // Validity comes over with the sync: no reread() has looked at this section's blocks in
    // between.
    EXPECT_TRUE(bare->isValid());
}

} // namespace
