// The guide's sections that make and move particles, in guide order: generation, starting position,
// position change with its forces and its path, rotation with its random axis.
//
// Sections and their suites:
//   1. Generation               GuideGeneration
//   2. Starting position        PositionStartTest
//   3. Position change          PositionChangeTest, PositionGuideInEmitter, PositionChangeEvents
//   4. Position change: forces  ForcesTest, ForcesReflection
//   5. Position change: path    PathTest
//   6. Rotation                 RotationTest
//   7. Rotation: random axis    RotationAxisRandomTest

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/noise_from_position.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/position_change_none.h"
#include "particle_layout_model/guide/sections/position_change_path.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_axis_random.h"
#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/rotation_velocity.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/guide/values/velocity_start.h"
#include "particle_layout_model/testing/guide/guide_emitter.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "particle_layout_model/testing/guide/position_guide.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "utils/curves/path.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

// ---- Generation ----

namespace GenerationTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

// The section object stays the same through a switch of kind, so the tests keep this reference
// across setType(). The kind behind current() is replaced by a switch, so they ask for it again
// afterwards.
Generation& generationOf(GuideEmitter& setup)
{
    return *setup.guide->generation();
}

// Goes from the kind to element 0 of its multi-element value and casts that element's kind object.
// This works while the first element is a fixed value. The index later given to value() or
// setValue() is a separate one: it counts inside the fixed value, not among the elements.
Value::FixedBase& fixedOf(const GenerationBase& kind)
{
    auto* fixed = dynamic_cast<Value::FixedBase*>(kind.value().valueAt(0).kindObject());
    EXPECT_TRUE(fixed);
    return *fixed;
}

// Finds the generator by block type instead of by the id the section holds, so it also checks that
// exactly one such block exists. A generator left behind by an earlier switch would make the count
// 2 and fail here.
template <typename T>
T& generator(GuideEmitter& setup)
{
    const auto blocks = setup.blocksOf<T>();
    EXPECT_EQ(blocks.size(), 1u);
    return *blocks.front();
}

// Builds a second section beside the guide's own, on the same guide, so the block ids in the bytes
// name blocks that are already in the emitter. The construction sits in the callback because the
// loader is handed out only there.
std::unique_ptr<Generation> reloaded(GuideEmitter& setup, const SlTest::Bytes& bytes)
{
    std::unique_ptr<Generation> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Generation>(*setup.guide, l); });
    return loaded;
}

TEST(GuideGeneration, ANewGuideEmitsFiveParticlesASecondFromAPeriodicGenerator)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    EXPECT_EQ(generation.type(), Generation::Periodic);
    EXPECT_TRUE(generation.isValid());
    ASSERT_TRUE(dynamic_cast<GenerationPeriodic*>(generation.current()));
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);

    BlockGenPeriodic& block = generator<BlockGenPeriodic>(setup);
    EXPECT_EQ(block.id(), generation.current()->generatorBlockId());
    // The block's first 50 gives way to the parameter's fixed default.
    EXPECT_EQ(block.fixedRateProp().overrideValue(), 5.0f);
    // One fixed value reaches the block as a plain override, so the rate input stays internal. It
    // becomes external when an expression block feeds it, as the test with "a + b" shows.
    EXPECT_FALSE(block.isFixedRateExternal());
    EXPECT_EQ(fixedOf(*generation.current()).value(0), 5.0f);
}

// Runs a table of kind, expected block and first parameter value. The last row uses 7, which names
// no kind here: the section builds the periodic generator with its 5.0, yet type() still returns
// 7.
TEST(GuideGeneration, EachKindBuildsItsGeneratorWithItsFirstValues)
{
    struct Case {
        int32_t type;
        const char* block;
        float value;
    };
    const Case cases[] = {
        {Generation::Distance, "gen_distance", 5.0f},       {Generation::ApproxRate, "gen_approx_rate", 50.0f},
        {Generation::ApproxDistance, "gen_approx_distance", 1000.0f},
        {Generation::EvenPeriodic, "gen_even_periodic", 50.0f}, {Generation::ApproxManual, "gen_approx_manual", 0.0f},
        {7, "gen_periodic", 5.0f},
    };
    // Each row gets an emitter of its own, so the kind under test is built with its first values
    // and never restored from a cache that an earlier row filled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        GuideEmitter setup;
        Generation& generation = generationOf(setup);
        ASSERT_TRUE(generation.setType(c.type));
        EXPECT_EQ(generation.type(), c.type);
        EXPECT_EQ(setup.countOf(c.block), 1u);
        // A new guide already has a periodic generator, so for the named kinds a count of 0 proves
        // that the switch removed it. For type 7 the fallback builds a periodic one, so the count
        // is 1.
        const size_t periodic = c.type == 7 ? 1u : 0u;
        EXPECT_EQ(setup.countOf("gen_periodic"), periodic);
        EXPECT_EQ(fixedOf(*generation.current()).value(0), c.value);
        // Validity is asked after a read of the emitter, so the answer rests on the blocks and
        // links that the switch really left there.
        generation.readFromEmitter();
        EXPECT_TRUE(generation.isValid());
    }
}

TEST(GuideGeneration, TheManualKindStartsWithOneLoopedPeriodOfTwoShots)
{
    GuideEmitter setup;
    generationOf(setup).setType(Generation::ApproxManual);
    BlockGenApproxManual& block = generator<BlockGenApproxManual>(setup);
    EXPECT_EQ(block.startTime(), 0.0f);
    EXPECT_EQ(block.periodLength(), 1.0f);
    EXPECT_EQ(block.periodsInterval(), 0.0f);
    EXPECT_TRUE(block.looped());
    ASSERT_EQ(block.numKeys(), 2u);
    // The two keys stand at both ends of the period: times 0 and 1 in a period that is 1 long,
    // both with the value 50.
    EXPECT_EQ(block.keyTime(0), 0.0f);
    EXPECT_EQ(block.keyValue(0), 50.0f);
    EXPECT_EQ(block.keyTime(1), 1.0f);
    EXPECT_EQ(block.keyValue(1), 50.0f);
}

// Compares two sorts of setting across a switch away and back. The rate of 20 is set on the
// section's parameter and must return. The burst of 4 is set on the block itself and is lost with
// that block.
TEST(GuideGeneration, SwitchingBackRestoresTheParameterInANewGenerator)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    fixedOf(*generation.current()).setValue(0, 20.0f);
    // The id is copied now, because the switch removes this generator and the restored kind must
    // be shown to own a different block.
    const boost::uuids::uuid firstBlock = generation.current()->generatorBlockId();
    generator<BlockGenPeriodic>(setup).setBurst(4u);

    // Asking for the current type is refused, and the refusal must leave no trace: a cache entry
    // here would mean that the kind had been stored without being left.
    EXPECT_FALSE(generation.setType(Generation::Periodic));
    EXPECT_TRUE(generation.kindCache().empty());

    ASSERT_TRUE(generation.setType(Generation::ApproxDistance));
    EXPECT_EQ(setup.countOf("gen_periodic"), 0u);
    EXPECT_EQ(generator<BlockGenApproxDistance>(setup).distance(), 1000.0f);
    // Leaving a kind is what stores it. After one switch the cache holds the periodic kind alone,
    // not the distance kind that is now current.
    EXPECT_EQ(generation.kindCache().size(), 1u);
    EXPECT_TRUE(generation.kindCache().contains(Generation::Periodic));

    ASSERT_TRUE(generation.setType(Generation::Periodic));
    EXPECT_EQ(setup.countOf("gen_approx_distance"), 0u);
    BlockGenPeriodic& block = generator<BlockGenPeriodic>(setup);
    EXPECT_NE(block.id(), firstBlock);
    EXPECT_EQ(block.fixedRate(), 20.0f);
    EXPECT_EQ(fixedOf(*generation.current()).value(0), 20.0f);
    // Settings made on the block itself start again from the block's defaults.
    EXPECT_EQ(block.burst(), BlockGenPeriodic::create()->burst());
    // Restoring does not use up the entry: the periodic kind is current again and still cached,
    // next to the distance kind that was just left.
    EXPECT_TRUE(generation.kindCache().contains(Generation::Periodic));
    EXPECT_TRUE(generation.kindCache().contains(Generation::ApproxDistance));
    generation.readFromEmitter();
    EXPECT_TRUE(generation.isValid());
}

// With two elements the rate is computed by an expression block that feeds the generator. A switch
// must remove that block along with the generator, and the switch back must build both again and
// link them.
TEST(GuideGeneration, SwitchingBackRestoresAnExpressionWithNewBlocks)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    MultiValue& rate = generation.current()->value();
    rate.addElement(1);
    ASSERT_TRUE(rate.setExpression("a + b"));
    // Copied by value, since the multi-element value that holds this id goes away with the kind at
    // the next switch.
    const boost::uuids::uuid oldExpression = *rate.expressionBlockId();

    generation.setType(Generation::EvenPeriodic);
    EXPECT_FALSE(setup.emitter.findBlock(oldExpression));
    generation.setType(Generation::Periodic);

    MultiValue& restored = generation.current()->value();
    ASSERT_EQ(restored.size(), 2u);
    ASSERT_TRUE(restored.isExpressionEnabled());
    EXPECT_NE(*restored.expressionBlockId(), oldExpression);
    EXPECT_EQ(restored.expression(), "a + b");
    auto* expression = setup.blockOf<BlockFuncExpression>(*restored.expressionBlockId());
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->expression(), "a + b");
    // The expression names two elements, a and b, so the rebuilt block needs two inputs. The text
    // alone would not show that the inputs were restored.
    EXPECT_EQ(expression->numInputs(), 2u);
    BlockGenPeriodic& block = generator<BlockGenPeriodic>(setup);
    EXPECT_TRUE(block.isFixedRateExternal());
    // Output 0 of the expression has to reach the rate input. Without this link the external rate
    // would have no source, although both blocks exist.
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*expression, 0, block, BlockGenPeriodic::FixedRateKey));
    setup.guide->onEmitterChanged();
    EXPECT_TRUE(generation.isValid());
}

// Unlike the position change and rotation sections, which refuse a switch while invalid, the
// generation section can be switched out of an invalid state. Choosing another kind is therefore a
// way to get a working generator back.
TEST(GuideGeneration, ADeletedGeneratorMakesTheKindInvalidAndStillSwitchable)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    ASSERT_TRUE(generation.setType(Generation::Distance));
    setup.emitter.removeBlock(generation.current()->generatorBlockId());
    EXPECT_FALSE(generation.isValid());
    // The link count is taken after the removal, so the comparison below isolates
    // writeToEmitter(): writing an invalid kind must add no links.
    const uint32_t links = setup.emitter.numLinks();
    generation.writeToEmitter();
    EXPECT_EQ(setup.emitter.numLinks(), links);

    ASSERT_TRUE(generation.setType(Generation::Periodic));
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
    EXPECT_EQ(setup.countOf("gen_distance"), 0u);
    generation.readFromEmitter();
    EXPECT_TRUE(generation.isValid());
}

// removeBlocks() works from the ids the kind holds. Once clearBlockIds() has dropped them, it
// finds nothing to remove and the generator stays in the emitter. Calling the two in the other
// order would take the block away.
TEST(GuideGeneration, ForgottenBlockIdsLeaveTheGeneratorInTheEmitter)
{
    GuideEmitter setup;
    GenerationBase& kind = *generationOf(setup).current();
    kind.clearBlockIds();
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
    kind.removeBlocks();
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
}

TEST(GuideGeneration, TheSectionRoundTripsWithItsCacheAndPanelState)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    // The switch leaves a cached periodic entry and the next line sets the panel flag, so the
    // saved bytes carry non-default state for both.
    generation.setType(Generation::EvenPeriodic);
    generation.setCollapsed(true);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { generation.save(s); });

    const auto loaded = reloaded(setup, bytes);
    EXPECT_EQ(loaded->type(), Generation::EvenPeriodic);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), generation.kindCache().entries());
    EXPECT_EQ(loaded->current()->generatorBlockId(), generation.current()->generatorBlockId());
    // Saving the loaded section must give the same bytes. This also covers stored fields that the
    // checks above do not compare one by one.
    EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

// Writes the older layouts by hand: a flag, the type byte and the kind's body, then for revision 1
// the collapsed flag. Neither has a cache, so it must load empty, and revision 0 must load as not
// collapsed.
TEST(GuideGeneration, OlderSectionsLoadWithoutCacheAndUnknownTypesAsPeriodic)
{
    GuideEmitter setup;
    const GenerationBase& kind = *generationOf(setup).current();
    for (uint32_t revision : {0u, 1u}) {
        SCOPED_TRACE(revision);
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            s.writeBool(nullptr, true);
            // 42 names no kind. The loader falls back to the periodic kind and keeps 42 as the
            // type. The body written next comes from a periodic kind, so it suits the class that
            // the fallback builds.
            s.writeUInt8(nullptr, 42);
            kind.save(s);
            if (revision == 1) {
                s.writeBool(nullptr, true);
            }
        });
        const auto loaded = reloaded(setup, bytes);
        EXPECT_EQ(loaded->type(), 42);
        EXPECT_TRUE(dynamic_cast<GenerationPeriodic*>(loaded->current()));
        EXPECT_TRUE(loaded->kindCache().empty());
        EXPECT_EQ(loaded->collapsed(), revision == 1);
    }
}

// In its revision 0 form a kind stored a single bare value where the multi-element value now
// stands. Loading wraps it as the one element "a", the name by which an expression would refer to
// it.
TEST(GuideGeneration, AKindStoredWithOneValueLoadsAsAOneElementValue)
{
    GuideEmitter setup;
    const GenerationBase& kind = *generationOf(setup).current();
    const Value& value = kind.value().valueAt(0);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        {
            // The inner braces end the group's lifetime: its destructor closes the group after the
            // value has been written and before bytesOf() returns.
            Sl::SaverGroup group(s, 0);
            s.writeBool(nullptr, true);
            Sl::saveUuid(nullptr, s, kind.generatorBlockId());
            value.save(s);
        }
    });
    std::unique_ptr<GenerationBase> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = Generation::loadKind(*setup.guide, 0, l); });
    ASSERT_EQ(loaded->value().size(), 1u);
    EXPECT_EQ(loaded->value().nameAt(0), "a");
    EXPECT_EQ(loaded->value().valueAt(0).kind(), value.kind());

    // Saved again, it is a revision 1 body holding the multi-element value.
    const SlTest::Bytes again = SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); });
    SlTest::readAll(again, [&](Sl::Loader& l) {
        // Reads the new body field by field in the order it was written: flag, generator id, then
        // the multi-element value, which its constructor takes from the loader. Skipping or
        // swapping one would make the following reads start at the wrong place.
        Sl::LoaderGroup group(l, 1);
        EXPECT_EQ(group.version, 1u);
        l.skipBool();
        boost::uuids::uuid id{};
        Sl::loadUuid(l, id);
        MultiValue mv(*setup.guide, loaded->value().factory(), l);
        EXPECT_EQ(mv.size(), 1u);
    });
}

// Source and target live in two unrelated emitters. The kind and the cache are taken from the
// source, while the collapsed flag belongs to the target and must survive the sync.
TEST(GuideGeneration, ASyncedSectionTakesTheSourcesKindAndCacheButKeepsItsPanelState)
{
    GuideEmitter source;
    generationOf(source).setType(Generation::ApproxRate);
    GuideEmitter target;
    Generation& generation = generationOf(target);
    generation.setCollapsed(true);

    generation.syncReflection(generationOf(source));
    EXPECT_EQ(generation.type(), Generation::ApproxRate);
    EXPECT_TRUE(dynamic_cast<GenerationApproxRate*>(generation.current()));
    EXPECT_EQ(generation.kindCache().entries(), generationOf(source).kindCache().entries());
    EXPECT_TRUE(generation.collapsed());
    // The source's generator has no counterpart in an unrelated emitter.
    EXPECT_TRUE(generation.current()->generatorBlockId().is_nil());
    // With a nil generator id there is no block to match, so reading the emitter turns the copied
    // kind invalid.
    generation.readFromEmitter();
    EXPECT_FALSE(generation.isValid());
}

// The SyncTag constructor leaves the section without a kind, and its getters must cope with that.
// The sync then builds the kind. Both sections share one emitter here, so the generator id comes
// over unchanged instead of turning nil.
TEST(GuideGeneration, ABareSectionHasNoKindUntilSynced)
{
    GuideEmitter setup;
    const auto bare = std::make_unique<Generation>(*setup.guide, Eg::SyncTag{});
    EXPECT_FALSE(bare->isValid());
    EXPECT_FALSE(bare->current());
    EXPECT_FALSE(bare->outputConnector());
    bare->syncReflection(generationOf(setup));
    EXPECT_TRUE(bare->isValid());
    ASSERT_TRUE(bare->current());
    EXPECT_EQ(bare->current()->generatorBlockId(), generationOf(setup).current()->generatorBlockId());
}

} // namespace GenerationTests

// ---- Starting position ----

namespace PositionStartTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

struct PositionStartTest : PositionGuide {
    // Looks the block up by id on each call, so a test sees the block's present state and does not
    // hold a pointer across a removal.
    BlockParamPosition* positionBlock() const { return block<BlockParamPosition>(positionStart().positionBlockId()); }

    // The section read back from what it saved.
    std::unique_ptr<PositionStart> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<PositionStart> loaded;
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
    EXPECT_TRUE(position->isInitExternal());
    // The false below comes from this override. The block's own value is true, as the test that
    // discards the override shows, so dropping the override would turn the emitter's rotation on.
    ASSERT_TRUE(position->applyRotProp().hasOverride());
    EXPECT_FALSE(position->applyRot());

    // The point is one fixed value at the origin.
    ASSERT_NE(section.point(), nullptr);
    const MultiValue& values = *section.point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Fixed);
    // The link is checked from the point's output to the block's init input. Together with the
    // external init above, this is what makes the particle start at the point instead of at a
    // value kept in the block.
    const auto output = section.point()->outputConnector();
    ASSERT_TRUE(output);
    EXPECT_TRUE(linked(*output, *position, BlockParamPosition::InitKey));

    // The section's output is the block's value output, which the positioner takes.
    ASSERT_TRUE(section.outputConnector());
    EXPECT_EQ(section.outputConnector()->blockId, position->id());
    const auto* positioner = block<BlockPositioner>(guide->positionerBlockId());
    ASSERT_NE(positioner, nullptr);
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
    EXPECT_FALSE(positionStart().outputConnector());

    // Writing back and reading again is the round in which a missing block could be made anew. The
    // count of 0 proves that the section leaves a deleted block deleted.
    writeBack();
    reread();
    EXPECT_FALSE(positionStart().isValid());
    EXPECT_EQ(count("param_position"), 0u);
}

TEST_F(PositionStartTest, ANonExternalInitMakesTheSectionInvalid)
{
    // A non-external init no longer takes its value from the point, so the block stops matching
    // what the section built even though it still exists.
    positionBlock()->setInitExternal(false);
    reread();
    EXPECT_FALSE(positionStart().isValid());
}

// Follows the flag both ways. The setter writes an override to the section and to the block, and
// discarding removes both. After that, reading the emitter brings the block's state back into the
// section, as a source or as an override.
TEST_F(PositionStartTest, TheApplyEmitterRotationFlagMirrorsTheBlock)
{
    PositionStart& section = positionStart();
    EXPECT_TRUE(section.setApplyEmitterRotation(true));
    EXPECT_TRUE(section.applyEmitterRotation());
    EXPECT_TRUE(section.isApplyEmitterRotationOverridden());
    ASSERT_TRUE(positionBlock()->applyRotProp().hasOverride());
    EXPECT_TRUE(positionBlock()->applyRot());
    // The setter returns whether something changed, so setting the same value a second time gives
    // false.
    EXPECT_FALSE(section.setApplyEmitterRotation(true));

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

// With the block gone there is nothing to carry the override, so the setter returns false and the
// flag keeps the false it had.
TEST_F(PositionStartTest, AnInvalidSectionRefusesTheFlag)
{
    emitter.removeBlock(positionStart().positionBlockId());
    reread();
    EXPECT_FALSE(positionStart().setApplyEmitterRotation(true));
    EXPECT_FALSE(positionStart().applyEmitterRotation());
}

TEST_F(PositionStartTest, SavedAndLoadedTheSectionNamesTheSameBlocks)
{
    positionStart().setApplyEmitterRotation(true);
    positionStart().setCollapsed(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { positionStart().save(saver); });
    // Counted before loading, so the next check proves that a plain load names the existing blocks
    // and builds none.
    const uint32_t blocksBefore = numBlocks();

    const auto loaded = reloaded(bytes);
    EXPECT_EQ(numBlocks(), blocksBefore);
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->positionBlockId(), positionStart().positionBlockId());
    EXPECT_TRUE(loaded->applyEmitterRotation());
    EXPECT_TRUE(loaded->isApplyEmitterRotationOverridden());
    EXPECT_TRUE(loaded->collapsed());
    ASSERT_NE(loaded->point(), nullptr);
    // An equal connector means the same block id and the same output, so the loaded point leans on
    // the very blocks of the original.
    EXPECT_EQ(loaded->point()->outputConnector(), positionStart().point()->outputConnector());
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
        if (revision >= 1) {
            // The flag is stored as a group with its source value, followed by a nested group for
            // the override, where false means that none is stored. The groups are closed by hand,
            // the inner one first, so each beginGroup() needs its endGroup().
            saver.beginGroup(nullptr, 0);
            saver.writeBool("source", false);
            saver.beginGroup("override", 0);
            saver.writeBool(nullptr, false);
            saver.endGroup();
            saver.endGroup();
        }
    });
}

// Revision 0 has no flag at all and loads as true. Revision 1 stores a source of false and must
// return exactly that. The two results differ, so the test can tell a default from a stored value.
TEST_F(PositionStartTest, OlderRevisionsLoadWithTheirDefaults)
{
    const auto revision0 = reloaded(olderBody(0, positionStart()));
    EXPECT_TRUE(revision0->applyEmitterRotation());
    EXPECT_FALSE(revision0->isApplyEmitterRotationOverridden());
    EXPECT_FALSE(revision0->collapsed());

    const auto revision1 = reloaded(olderBody(1, positionStart()));
    EXPECT_FALSE(revision1->applyEmitterRotation());
    EXPECT_FALSE(revision1->collapsed());
}

TEST_F(PositionStartTest, ARevisionAboveThreeIsRefused)
{
    // The body stops after one flag. The version number 4 is what has to cause the exception,
    // before missing fields could cause a different failure.
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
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
        saver.writeUInt8(nullptr, mode);
        // saveBody() writes the shape without the data that a point or value would put around it,
        // which is how the old modes stored it.
        shape.saveBody(saver);
        saver.beginGroup(nullptr, 0);
        saver.writeBool("source", true);
        saver.beginGroup("override", 0);
        saver.writeBool(nullptr, false);
        saver.endGroup();
        saver.endGroup();
        // The collapsed state, which a revision 1 body does not have. It is written as true so
        // that the sphere test can see it arrive.
        saver.writeBool(nullptr, true);
    });
}

TEST_F(PositionStartTest, AnOldSingleShapeBodyBecomesAPointOfThatKind)
{
    const auto sphere = Sphere::create(*guide, 4, 80.0f, 10.0f, 20.0f, Plot());
    const auto loaded = reloaded(singleShapeBody(positionStart(), 4, *sphere));
    // The old mode number is not kept. The shape's kind now lives in the point's single element,
    // and the mode goes back to 0.
    EXPECT_EQ(loaded->mode(), 0u);
    EXPECT_TRUE(loaded->collapsed());
    const MultiValue& values = *loaded->point()->values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.valueAt(0).kind(), ValueKind::Sphere);
    const auto* loadedSphere = dynamic_cast<const Sphere*>(values.valueAt(0).kindObject());
    ASSERT_NE(loadedSphere, nullptr);
    EXPECT_EQ(loadedSphere->radiusFixed(), 80.0f);
    // The converted sphere must still name the random vector block that the stored shape used. A
    // different id would leave that block without an owner and the sphere without its source.
    EXPECT_EQ(loadedSphere->randomVecBlockId(), sphere->randomVecBlockId());

    // The first sync takes over the source's element identity, and only the first.
    const boost::uuids::uuid sourceId = positionStart().point()->values()->at(0).id;
    // This check makes the one after the sync meaningful: the ids differ first, so equality
    // afterwards can come only from the sync.
    EXPECT_NE(values.at(0).id, sourceId);
    loaded->syncReflection(positionStart());
    EXPECT_EQ(loaded->point()->values()->at(0).id, sourceId);
}

// Maps each old mode to the shape it stood for: 2 to a point between paths, 3 to an area, 4 to a
// sphere and 5 to a circle. Mode 1, the path point, has its own test because its first form also
// needs its blocks replaced.
TEST_F(PositionStartTest, EachOldModeBecomesItsShapeKind)
{
    struct Case {
        uint8_t mode;
        ValueKind kind;
        std::unique_ptr<Value::ValuesBase> shape;
    };
    Case cases[] = {
        {2, ValueKind::PointBetweenPaths, PointBetweenPaths::create(*guide, 4)},
        {3, ValueKind::Area, Eg::Area::create(*guide, 4)},
        {4, ValueKind::Sphere, Sphere::create(*guide, 4, 1.0f, 0.0f, 1.0f, Plot())},
        {5, ValueKind::Circle, ValueCircle::create(*guide, 4, 1.0f, 0.0f, 1.0f, Plot())},
    };
    for (const Case& c : cases) {
        const auto loaded = reloaded(singleShapeBody(positionStart(), c.mode, *c.shape));
        const Value& value = loaded->point()->values()->valueAt(0);
        EXPECT_EQ(value.kind(), c.kind) << int(c.mode);
        ASSERT_NE(value.kindObject(), nullptr);
        // typeid on dereferenced pointers compares the classes of the objects themselves, so a
        // base class or a related shape would not pass. Dereferencing is the reason for the null
        // check before it.
        EXPECT_EQ(typeid(*value.kindObject()), typeid(*c.shape)) << int(c.mode);
        EXPECT_EQ(value.kindObject()->dimensions(), 3) << int(c.mode);
        EXPECT_EQ(loaded->mode(), 0u);
    }
}

TEST_F(PositionStartTest, AnOldPathPointOfTheFirstFormGetsTheCurrentChainWithoutASource)
{
    // Revision 2 with mode 1 stored a bare path point, here of its first form with four blocks.
    std::vector<boost::uuids::uuid> legacy;
    // The old blocks are really added to the emitter, so that the checks after detaching can tell
    // which of them the conversion removed.
    for (int i = 0; i < 4; ++i) {
        auto old = BlockParamPosition::create();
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
                // The second of the old blocks is written as a group holding just false, with no
                // id. The body therefore names the blocks 0, 2 and 3, and nothing in it leads to
                // block 1.
                Sl::SaverGroup second(saver, 0);
                saver.writeBool(nullptr, false);
            }
            Sl::saveUuid(nullptr, saver, legacy[2]);
            Sl::saveUuid(nullptr, saver, legacy[3]);
            Path<glm::vec2> path;
            path.pushBackLinear({false, {0, 0}});
            path.pushBackLinear({false, {10, 0}});
            savePath(saver, nullptr, path);
            // This group needs no braces of its own: locals are destroyed in reverse order, so it
            // closes before the shape group does at the end of the scope.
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

    // The conversion happens here and not while loading. Detaching removes the three old blocks
    // named in the body and builds the current chain, whose path block is checked at the end.
    loaded->onReflectionDetached();
    EXPECT_FALSE(has(legacy[0]));
    // Block 1 was not named in the stored body, so the conversion has no id for it and leaves it
    // in the emitter.
    EXPECT_TRUE(has(legacy[1]));
    EXPECT_FALSE(has(legacy[2]));
    EXPECT_FALSE(has(legacy[3]));
    const auto* shape = dynamic_cast<const PointFromPath*>(value.kindObject());
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->parameter(), nullptr);
    EXPECT_TRUE(has(shape->pathBlockId()));
}

TEST_F(PositionStartTest, ASyncTakesTheSourcesStateAndKeepsTheOwnOverride)
{
    Emitter otherEmitter("other");
    EmitterGuide other(otherEmitter);
    // The other section's override arrives in this one as a source value. That is why the checks
    // after the sync expect true, but not overridden.
    other.positionStart()->setApplyEmitterRotation(true);

    PositionStart& section = positionStart();
    section.syncReflection(*other.positionStart());
    EXPECT_TRUE(section.applyEmitterRotation());
    EXPECT_FALSE(section.isApplyEmitterRotationOverridden());
    // No block of this emitter reflects the other's position block.
    EXPECT_TRUE(section.positionBlockId().is_nil());

    // An empty section has no point, so the sync must create one as well as copy state. It is
    // valid right after the sync, with no read of the emitter in between.
    const auto empty = section.createEmpty(*guide);
    auto* bare = static_cast<PositionStart*>(empty.get());
    EXPECT_EQ(bare->point(), nullptr);
    EXPECT_FALSE(bare->isValid());
    bare->syncReflection(*other.positionStart());
    ASSERT_NE(bare->point(), nullptr);
    EXPECT_EQ(bare->point()->values()->size(), 1u);
    EXPECT_TRUE(bare->isValid());
}

} // namespace PositionStartTests

// ---- Position change ----

namespace PositionChangeTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

struct PositionChangeTest : PositionGuide {
    // A cast to a reference throws std::bad_cast when the current kind is another class, so a test
    // that calls this after an unexpected switch fails instead of going on with a wrong object.
    PositionChangeSteady& steady() const { return dynamic_cast<PositionChangeSteady&>(*positionChange().kind()); }
    BlockParamPosition* positionBlock() const { return block<BlockParamPosition>(positionStart().positionBlockId()); }

    std::unique_ptr<PositionChange> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<PositionChange> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<PositionChange>(*guide, loader); });
        return loaded;
    }
};

// The default motion is a loop: the position output and the start velocity go into the move block,
// and the moved position goes to an updater that writes it back into the position parameter for
// the next step.
TEST_F(PositionChangeTest, ANewGuideMovesParticlesSteadily)
{
    PositionChange& section = positionChange();
    EXPECT_TRUE(section.isValid());
    EXPECT_EQ(section.mode(), PositionChange::Steady);
    EXPECT_TRUE(section.kindCache().empty());
    EXPECT_TRUE(section.hasVelocity());

    PositionChangeSteady& kind = steady();
    auto* updater = block<BlockParamUserUpdater>(kind.updaterBlockId());
    auto* move = block<BlockFuncMove>(kind.moveBlockId());
    ASSERT_NE(updater, nullptr);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(count("param_user_updater"), 1u);
    EXPECT_EQ(count("func_move"), 1u);
    // The updater names the position block as its target, which closes the loop. With another id
    // the move would compute a position that the particle never takes on.
    EXPECT_EQ(updater->paramId(), positionStart().positionBlockId());
    EXPECT_EQ(move->type(), EnumConnectorType::Vec3);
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
    // The section hands out the position parameter's own output, not the output of the move block,
    // because the updater has already written the moved value back there.
    EXPECT_EQ(section.positionConnector(), position);
    EXPECT_EQ(section.velocityConnector(), velocity->findConnectorRef(BlockParamVelocity::OutputKey));
    EXPECT_EQ(section.outputConnector(), section.velocityConnector());

    reread();
    EXPECT_TRUE(section.isValid());
    EXPECT_TRUE(kind.velocityStart()->isValid());
}

TEST(PositionGuideInEmitter, TheEmittersChangesReachTheSections)
{
    Emitter emitter("emitter");
    auto guide = std::make_shared<EmitterGuide>(emitter);
    // Attaching the guide to its emitter lets changes reach the sections by themselves. This test
    // therefore never asks for a read, whereas the fixture tests call reread() after editing the
    // emitter.
    emitter.setGuide(guide);
    auto& kind = dynamic_cast<PositionChangeSteady&>(*guide->positionChange()->kind());
    ASSERT_TRUE(guide->positionChange()->isValid());

    emitter.removeBlock(kind.moveBlockId());
    EXPECT_FALSE(guide->positionChange()->isValid());
    // Removing the move block touches just the section that owns it. The starting position stays
    // valid until its own block is removed further down.
    EXPECT_TRUE(guide->positionStart()->isValid());
    EXPECT_FALSE(guide->positionChange()->setType(PositionChange::None));

    emitter.removeBlock(guide->positionStart()->positionBlockId());
    EXPECT_FALSE(guide->positionStart()->isValid());
    EXPECT_FALSE(guide->hasPositionerBlock());
}

// Two separate reasons lead to a refusal: the kind is already current, or the section is invalid.
// In the second case the mode has to stay Steady, so a refused switch leaves the section as it
// was.
TEST_F(PositionChangeTest, SwitchingIsRefusedForTheSameKindAndWhileInvalid)
{
    EXPECT_FALSE(positionChange().setType(PositionChange::Steady));
    emitter.removeBlock(steady().moveBlockId());
    reread();
    EXPECT_FALSE(positionChange().isValid());
    EXPECT_FALSE(positionChange().setType(PositionChange::None));
    EXPECT_EQ(positionChange().mode(), PositionChange::Steady);
}

TEST_F(PositionChangeTest, EveryKindIsAvailable)
{
    for (const int32_t kind :
         {PositionChange::None, PositionChange::Path, PositionChange::Steady, PositionChange::Forces}) {
        EXPECT_TRUE(PositionChange::isKindAvailable(kind));
    }
    EXPECT_EQ(positionChange().mode(), PositionChange::Steady);
}

// Covers the whole way from steady to none and back. The none kind needs no velocity, so the start
// velocity's block goes too, and its settings survive in the cached steady kind.
TEST_F(PositionChangeTest, SwitchingToNoneCachesSteadyAndDropsTheStartVelocity)
{
    // Marks the start velocity before the switch. Finding the mark again after the return shows
    // that the part was restored from the cache and not built anew with first values.
    steady().velocityStart()->setAddVel(true);
    const boost::uuids::uuid velocityId = steady().velocityStart()->velocityBlockId();
    const boost::uuids::uuid moveId = steady().moveBlockId();
    const boost::uuids::uuid updaterId = steady().updaterBlockId();

    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_EQ(positionChange().mode(), PositionChange::None);
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(positionChange().kind()), nullptr);
    EXPECT_TRUE(positionChange().kindCache().contains(PositionChange::Steady));
    // Nothing may be left waiting here. A start velocity is kept for a next kind that moves
    // particles, and the none kind does not take one over.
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
    // The flag is checked on the rebuilt block too. If only the section's part had it, the block
    // would still run with its own setting.
    EXPECT_TRUE(velocity->addVel());
    reread();
    EXPECT_TRUE(positionChange().isValid());
    EXPECT_TRUE(positionChange().hasVelocity());
}

// Counts events through the probe's hook. Two real switches bring the count to 1 and then 2, and
// the refused third call must leave it at 2. Sending one event per removed and built kind would
// count too many.
TEST(PositionChangeEvents, ASwitchSendsOneVelocityEvent)
{
    PlmTest::GuideFixture f;
    int velocityEvents = 0;
    f.probe->onEventHook = [&](const Event& event) {
        // The comparison gives a bool that is added as 0 or 1, so other events pass through
        // without changing the count.
        velocityEvents += dynamic_cast<const EventVelocityChanged*>(&event) != nullptr;
    };
    ASSERT_TRUE(f.guide().positionChange()->setType(PositionChange::None));
    EXPECT_EQ(velocityEvents, 1);
    ASSERT_TRUE(f.guide().positionChange()->setType(PositionChange::Steady));
    EXPECT_EQ(velocityEvents, 2);
    EXPECT_FALSE(f.guide().positionChange()->setType(PositionChange::Steady));
    EXPECT_EQ(velocityEvents, 2);
}

// One factory serves both checks, and a new value is created from it each time. What changes
// between them is the guide's position change, so the permission follows the guide's present state
// and not the state when the factory was made.
TEST_F(PositionChangeTest, OverParticleSpeedIsRefusedWithoutMovement)
{
    auto factory = ValueFactory::make(*guide, 7, ValueKind::Fixed, glm::vec3(0.0f), {}, {}, Path<glm::vec2>());
    EXPECT_TRUE(factory->create(1, ValueKind::Fixed, false)->isKindAllowed(ValueKind::OverParticleSpeed));
    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_FALSE(factory->create(1, ValueKind::Fixed, false)->isKindAllowed(ValueKind::OverParticleSpeed));
}

// Shows the handover inside a switch between two moving kinds. removeBlocks() takes away the move
// but leaves the start velocity with the section, and the next kind's constructor picks it up from
// there. The old kind must therefore be removed before the new one is constructed.
TEST_F(PositionChangeTest, ARemovedSteadyKindHandsItsStartVelocityToTheNextOne)
{
    PositionChangeSteady& kind = steady();
    VelocityStart* start = kind.velocityStart();
    const boost::uuids::uuid velocityId = start->velocityBlockId();
    kind.removeBlocks();
    EXPECT_EQ(positionChange().keptVelocityStart(), start);
    EXPECT_TRUE(has(velocityId));
    EXPECT_EQ(count("func_move"), 0u);

    const PositionChangeSteady next(*guide, positionChange());
    // The pointers are compared, so the same object has to be handed on. A copy with equal
    // settings would fail, and it would also put a second velocity block into the emitter.
    EXPECT_EQ(next.velocityStart(), start);
    // Taking the start velocity empties the section's slot, so a later kind cannot claim the same
    // object again.
    EXPECT_EQ(positionChange().keptVelocityStart(), nullptr);
    EXPECT_EQ(count("param_velocity"), 1u);
    EXPECT_EQ(count("func_move"), 1u);
}

TEST_F(PositionChangeTest, AMoveOfAnotherTypeMakesSteadyInvalidAndIsNotRelinked)
{
    auto* move = block<BlockFuncMove>(steady().moveBlockId());
    move->typeProp().setOverride(EnumConnectorType::Vec2);
    // The override changes the type, and this call brings the block's connectors in line with it.
    // The position is a Vec3, so the section no longer accepts the block as its own.
    move->updateConnectors();
    reread();
    EXPECT_FALSE(steady().isValid());
    EXPECT_FALSE(positionChange().isValid());

    writeBack();
    const auto position = positionStart().outputConnector();
    EXPECT_FALSE(linked(*position, *move, BlockFuncMove::InputKey));
}

TEST_F(PositionChangeTest, AnEmptyCacheIsSavedAsItsSizeAfterTheCollapsedFlag)
{
    positionChange().setCollapsed(true);
    const auto bytes = bytesOf([&](Sl::Saver& saver) { positionChange().save(saver); });
    // Builds the expected bytes by hand and so pins the layout: flag, type 2 for steady, the
    // kind's body, the collapsed flag, then a cache size of 0. A changed order or an omitted size
    // would show up here even if saving and loading still agreed with each other.
    const auto expected = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 2);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 2);
        steady().save(saver);
        saver.writeBool(nullptr, true);
        saver.writeUInt32("cache_size", 0);
    });
    EXPECT_EQ(bytes, expected);

    const auto loaded = reloaded(bytes);
    EXPECT_EQ(loaded->mode(), PositionChange::Steady);
    EXPECT_TRUE(loaded->collapsed());
    auto* kind = dynamic_cast<PositionChangeSteady*>(loaded->kind());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->moveBlockId(), steady().moveBlockId());
    EXPECT_EQ(kind->velocityStart()->velocityBlockId(), steady().velocityStart()->velocityBlockId());
}

// A version 0 body ends after the kind. The loader must not look for the collapsed flag or a cache
// size, and it takes false and an empty cache instead.
TEST_F(PositionChangeTest, OlderBodiesLoadWithoutCollapsedFlagOrCache)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool("valid", true);
        saver.writeUInt8("type", 0);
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
        // 9 names no kind, so the loader uses the none kind, whose body is the one written here.
        // The number itself is kept in mode(), so the section still shows what was stored.
        saver.writeUInt8("type", 9);
        PositionChangeNone(*guide).save(saver);
        saver.writeBool(nullptr, false);
        saver.writeUInt32("cache_size", 0);
    });
    const auto loaded = reloaded(bytes);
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
        // The old layout puts the velocity id ahead of the updater and move ids, and then stores
        // the start velocity as a whole.
        Sl::saveUuid(nullptr, saver, legacyVelocity);
        Sl::saveUuid(nullptr, saver, kind.updaterBlockId());
        Sl::saveUuid(nullptr, saver, kind.moveBlockId());
        kind.velocityStart()->save(saver);
    });
}

TEST_F(PositionChangeTest, AFirstFormSteadyKindReplacesItsVelocityBlockOnce)
{
    // The stored id is that of the guide's live velocity block, so its removal can be observed in
    // the emitter.
    const boost::uuids::uuid oldVelocity = steady().velocityStart()->velocityBlockId();
    std::unique_ptr<PositionChangeSteady> loaded;
    readAll(steadyVersion0(steady(), oldVelocity), [&](Sl::Loader& loader) {
        loaded = std::make_unique<PositionChangeSteady>(*guide, positionChange(), loader);
    });
    ASSERT_EQ(count("param_velocity"), 1u);

    // Loading builds nothing; the replacement is made on detaching. The old block goes and a new
    // one named "Velocity" comes, so the count is 1 both before and after, and the changed id is
    // what proves the exchange.
    loaded->onReflectionDetached();
    EXPECT_FALSE(has(oldVelocity));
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
    // The other guide has left its steady kind, so its cache holds a steady entry. Finding that
    // entry in the synced section proves that the cache came along with the kind.
    ASSERT_TRUE(other.positionChange()->setType(PositionChange::None));

    const auto empty = positionChange().createEmpty(*guide);
    auto* bare = static_cast<PositionChange*>(empty.get());
    EXPECT_EQ(bare->kind(), nullptr);
    bare->syncReflection(*other.positionChange());
    EXPECT_EQ(bare->mode(), PositionChange::None);
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(bare->kind()), nullptr);
    EXPECT_TRUE(bare->kindCache().contains(PositionChange::Steady));

    // A kind of another class is replaced, without removing any block.
    const uint32_t blocksBefore = numBlocks();
    positionChange().syncReflection(*other.positionChange());
    EXPECT_NE(dynamic_cast<PositionChangeNone*>(positionChange().kind()), nullptr);
    EXPECT_EQ(numBlocks(), blocksBefore);
}

} // namespace PositionChangeTests

// ---- Position change: forces ----

namespace PositionChangeForceTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

using ForceMove = BlockFuncForceMove<glm::vec3>;

struct ForcesTest : PositionGuide {
    // EXPECT is used because an ASSERT returns from its function and so cannot stand in a
    // constructor. Starting from the default steady kind also means that each test here begins
    // with a start velocity that was handed over.
    ForcesTest() { EXPECT_TRUE(positionChange().setType(PositionChange::Forces)); }

    PositionChangeForces& forces() const { return dynamic_cast<PositionChangeForces&>(*positionChange().kind()); }
    ForceMove& move() const { return *block<ForceMove>(forces().forceMoveId()); }
    // Force i belongs to the input with key FirstForceKey + i, so position in the list and input
    // key must move together: force 2 is expected at FirstForceKey + 2. A force without an output
    // counts as not linked.
    bool forceLinked(size_t i) const
    {
        const auto output = forces().forceAt(i).outputConnector();
        return output && linked(*output, move(), ForceMove::FirstForceKey + static_cast<int32_t>(i));
    }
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
    EXPECT_TRUE(move().forceProp(0).isExternal());
    EXPECT_TRUE(forceLinked(0));
    // The steady kind's start velocity moved over; its updaters write position and velocity back.
    EXPECT_EQ(count("param_velocity"), 1u);
    // Two updaters are needed because the force move changes two parameters per step: the moved
    // position and the new velocity. The steady kind has one, since its velocity is not written
    // back.
    EXPECT_EQ(count("param_user_updater"), 2u);
    auto* positionUpdater = block<BlockParamUserUpdater>(kind.positionUpdaterId());
    auto* velocityUpdater = block<BlockParamUserUpdater>(kind.velocityUpdaterId());
    ASSERT_NE(positionUpdater, nullptr);
    ASSERT_NE(velocityUpdater, nullptr);
    EXPECT_EQ(positionUpdater->paramId(), positionStart().positionBlockId());
    EXPECT_EQ(velocityUpdater->paramId(), kind.velocityStart()->velocityBlockId());
    EXPECT_TRUE(linked(move(), ForceMove::MovedPositionKey, *positionUpdater, BlockParamUserUpdater::InputKey));
    EXPECT_TRUE(linked(move(), ForceMove::NewVelocityKey, *velocityUpdater, BlockParamUserUpdater::InputKey));
    // The air resistance reaches the block's drag through the binding.
    ASSERT_TRUE(fixedOf(*kind.airResistance()).setValue(0, 0.5f));
    EXPECT_EQ(move().drag(), 0.5f);
    reread();
    EXPECT_TRUE(kind.isValid());
    EXPECT_TRUE(positionChange().isValid());
}

// Keeps the list and the block's inputs in step while forces come and go: one directed force at
// first, then three entries, then two after the middle one is removed.
TEST_F(ForcesTest, ForcesAreAddedAndRemovedInOrder)
{
    PositionChangeForces& kind = forces();
    // An id that changes with each edit of the list, here compared after an addition. The
    // reflection test uses it to see that an unchanged source leaves the list alone.
    const boost::uuids::uuid revision = kind.forcesRevision();
    // The point-force request gets a directed entry.
    ASSERT_TRUE(kind.addForce(1));
    EXPECT_EQ(kind.forceKindAt(1), PositionChangeForces::DirectedForce);
    EXPECT_NE(kind.forcesRevision(), revision);
    ASSERT_TRUE(kind.addForce(PositionChangeForces::TurbulenceForce));
    ASSERT_EQ(kind.numForces(), 3u);
    auto* turbulence = dynamic_cast<NoiseFromPosition*>(&kind.forceAt(2));
    ASSERT_NE(turbulence, nullptr);
    // A copy of the connector, so it still names the noise block's output after the turbulence has
    // moved from index 2 to index 1.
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
    // size_t(-1) is the largest possible index. A range check written as index + 1 would wrap
    // round to 0 and let it through, so it is tested apart from the index 2 just past the end.
    EXPECT_FALSE(kind.removeForce(size_t(-1)));
    EXPECT_EQ(kind.numForces(), 2u);
    EXPECT_TRUE(kind.isValid());
}

TEST_F(ForcesTest, AHandEditedForceBlockIsNoLongerTheKinds)
{
    // The block now has three force inputs while the section's list has one entry. The section
    // treats the block as no longer its own and refuses both edits, since the list index no longer
    // describes the inputs.
    move().setNumForces(3u);
    reread();
    EXPECT_FALSE(forces().isValid());
    EXPECT_FALSE(forces().addForce(0));
    EXPECT_FALSE(forces().removeForce(0));
}

TEST_F(ForcesTest, ANonExternalForceIsNoLongerTheKinds)
{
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
    EXPECT_EQ(fixedOf(*turbulence.scale()).value(0), 200.0f);
    // The scale is set up as a multi-element value with the fixed 200, and the same number has to
    // reach the block's output scale.
    EXPECT_EQ(noise->outputScale(), 200.0f);
    // The noise takes the particle's position as its input, so the force depends on where the
    // particle is.
    EXPECT_TRUE(linked(*positionChange().positionConnector(), *noise, BlockFuncNoise::InputKey));
    reread();
    EXPECT_EQ(turbulence.smoothnessRefl().sourceValue(), 1000.0f);
    EXPECT_EQ(turbulence.smoothnessRefl().overrideValue(), boost::optional<float>(1000.0f));

    EXPECT_FALSE(turbulence.setSmoothness(1000.0f));
    EXPECT_TRUE(turbulence.setSmoothness(500.0f));
    EXPECT_EQ(turbulence.smoothness(), 500.0f);
    EXPECT_EQ(*noise->smoothnessProp().overrideValue(), 500.0f);
    // Discarding reaches the block directly: its override is gone without a write-back in between.
    turbulence.discardAnimation();
    EXPECT_FALSE(noise->animationProp().hasOverride());

    // A revision-0 body stored the scale as a plain number.
    const SlTest::Bytes old = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, saver, turbulence.noiseBlockId());
        // The order is smoothness, scale, animation, with 700 and 150 as two plain floats in a
        // row. Different numbers are used so that mixing them up would be noticed. The 150 must
        // come back as a fixed value inside the new multi-element scale.
        saver.writeFloat(nullptr, 700.0f);
        saver.writeFloat(nullptr, 150.0f);
        Sl::saveVec3(nullptr, saver, glm::vec3(1.0f, 2.0f, 3.0f));
    });
    std::unique_ptr<NoiseFromPosition> loaded;
    readAll(old, [&](Sl::Loader& loader) { loaded = std::make_unique<NoiseFromPosition>(*guide, loader); });
    EXPECT_EQ(loaded->smoothness(), 700.0f);
    EXPECT_EQ(loaded->animation(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(fixedOf(*loaded->scale()).value(0), 150.0f);
}

// Steady and forces both need a start velocity, so that part is handed over at each switch and its
// block count stays at 1. The force move and the noise are removed and built again from the cached
// kind.
TEST_F(ForcesTest, SwitchingToSteadyAndBackRestoresTheForcesOnNewBlocks)
{
    ASSERT_TRUE(forces().addForce(PositionChangeForces::TurbulenceForce));
    const boost::uuids::uuid moveId = forces().forceMoveId();
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(count("func_force_move3"), 0u);
    EXPECT_EQ(count("func_noise"), 0u);
    EXPECT_EQ(count("param_velocity"), 1u);
    ASSERT_TRUE(positionChange().setType(PositionChange::Forces));
    EXPECT_NE(forces().forceMoveId(), moveId);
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
    // The list's revision id is stored with it. A newly drawn id would make an unchanged list look
    // edited after loading.
    EXPECT_EQ(again.forcesRevision(), forces().forcesRevision());
    EXPECT_EQ(again.forceMoveId(), forces().forceMoveId());
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST(ForcesReflection, ALocallyEditedListIsRebuiltFromTheSourceInsteadOfPairedWithIt)
{
    // The owners are declared before the emitters that point to them. Locals are destroyed in
    // reverse order, so both emitters are gone before their owners are.
    PlmTest::TestEmitterOwner sourceOwner;
    PlmTest::TestEmitterOwner owner;
    const std::unique_ptr<Emitter> source = createEmitter("source", 0);
    source->setOwner(&sourceOwner);
    ASSERT_TRUE(source->guide()->positionChange()->setType(PositionChange::Forces));
    auto& sourceForces = dynamic_cast<PositionChangeForces&>(*source->guide()->positionChange()->kind());
    ASSERT_TRUE(sourceForces.addForce(PositionChangeForces::TurbulenceForce));

    const std::unique_ptr<Emitter> reflection = Emitter::createReflection(*source,
                                                                          ReflSource{boost::none, source->id()});
    reflection->setOwner(&owner);
    const ResourceMap noResources;
    reflection->syncReflection(nullptr, source.get(), noResources);
    // Fetches the kind again on each call, because a sync may replace the section's kind object
    // and a stored reference would then point to a destroyed one.
    const auto forcesOf = [&]() -> PositionChangeForces& {
        return dynamic_cast<PositionChangeForces&>(*reflection->guide()->positionChange()->kind());
    };
    ASSERT_EQ(forcesOf().numForces(), 2u);
    EXPECT_EQ(forcesOf().forceKindAt(1), PositionChangeForces::TurbulenceForce);
    // Reads the reflection's own blocks after the sync. The kind has to be valid at this point,
    // because an invalid one refuses the removeForce() call made later.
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
    EXPECT_NE(dynamic_cast<Point*>(&forcesOf().forceAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<NoiseFromPosition*>(&forcesOf().forceAt(1)), nullptr);
}

} // namespace PositionChangeForceTests

// ---- Position change: path ----

namespace PositionChangePathTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

struct PathTest : PositionGuide {
    PathTest() { EXPECT_TRUE(positionChange().setType(PositionChange::Path)); }

    PositionChangePath& path() const { return dynamic_cast<PositionChangePath&>(*positionChange().kind()); }
    BlockFuncExpression& expression() const { return *block<BlockFuncExpression>(path().expressionId()); }
};

// The path kind computes the position directly instead of adding up a velocity. hasVelocity() is
// therefore false, although velocityConnector() still gives a direction.
TEST_F(PathTest, ANewPathKindFollowsThePathTurnedByTheEmittersRotation)
{
    PositionChangePath& kind = path();
    EXPECT_FALSE(positionChange().hasVelocity());
    ASSERT_TRUE(kind.appliesEmitterRotation());
    EXPECT_EQ(expression().expression(), "a + b");
    EXPECT_EQ(count("func_transform3"), 2u);
    EXPECT_EQ(count("glob_emitter_rot"), 1u);
    // The emitter's rotation block is shared through the guide and counted. This option is its one
    // user here, and the count decides when the block may go.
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
    EXPECT_FALSE(kind.setApplyEmitterRotation(false));
    EXPECT_EQ(count("func_transform3"), 0u);
    // The option was the last user of the shared block, so turning it off removes the block itself
    // as well as the transforms and the quaternion parameter.
    EXPECT_EQ(count("glob_emitter_rot"), 0u);
    EXPECT_EQ(count("param_user_quat"), 0u);
    const auto* conv = block<BlockFuncConv2to3>(kind.conv2to3Id());
    ASSERT_NE(conv, nullptr);
    // Without the transforms the direction is taken one stage earlier, straight from the 2-to-3
    // conversion block.
    EXPECT_EQ(positionChange().velocityConnector(), conv->findConnectorRef(BlockFuncConv2to3::OutputKey));
    reread();
    EXPECT_TRUE(kind.isValid());

    ASSERT_TRUE(kind.setApplyEmitterRotation(true));
    EXPECT_EQ(count("glob_emitter_rot"), 1u);
    // The count is back at 1 and not 2, so switching off and on again neither leaks nor doubles a
    // use of the shared block.
    EXPECT_EQ(guide->emitterRotBlock()->refCount, 1u);
    reread();
    EXPECT_TRUE(kind.isValid());

    // clearBlockIds keeps the option with nil ids.
    kind.clearBlockIds();
    EXPECT_TRUE(kind.appliesEmitterRotation());
    EXPECT_TRUE(kind.emitterRotationBlocks()->transform1Id.is_nil());
}

// The section compares the expression as text. "a+b" differs from its own "a + b" in spaces alone,
// and "b + a" gives the same sum, yet both make the kind invalid. Putting the exact text back
// makes it valid again.
TEST_F(PathTest, AnEditedExpressionIsNoLongerTheKinds)
{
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

// Leaving the path kind gives up its use of the shared rotation block, which removes it, and the
// return takes one new use. The cached kind also remembers that the option was on.
TEST_F(PathTest, SwitchingAwayAndBackRestoresThePathOnNewBlocks)
{
    const boost::uuids::uuid expressionId = path().expressionId();
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(count("func_transform3"), 0u);
    EXPECT_EQ(count("glob_emitter_rot"), 0u);
    EXPECT_FALSE(has(expressionId));
    ASSERT_TRUE(positionChange().setType(PositionChange::Path));
    EXPECT_NE(path().expressionId(), expressionId);
    EXPECT_TRUE(path().appliesEmitterRotation());
    EXPECT_EQ(count("func_transform3"), 2u);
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
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);
}

TEST_F(PathTest, ABodyStoredBeforeTheEmitterRotationParameterGetsOneOnDetaching)
{
    PositionChangePath& kind = path();
    const PositionChangePath::EmitterRotationBlocks blocks = *kind.emitterRotationBlocks();
    // The older layout linked a transform's rotation output.
    auto* first = block<BlockFuncTransform3>(blocks.transform1Id);
    auto rotationUser = BlockParamUserTyped<glm::quat>::create();
    // The reference is taken before the pointer is moved into the emitter. Ownership changes hands
    // but the block stays where it is, so the reference can still be used for linking.
    const Block& user = *rotationUser;
    emitter.addBlock(std::move(rotationUser));
    emitter.connectBlocks(*first, BlockFuncTransform3::RotationKey, user, BlockParamUser::InitKey);
    // Makes sure that the old link really exists. Otherwise its absence after detaching would
    // prove nothing.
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
    // The loader can only note that the parameter is missing, by a nil id. Building it is left to
    // the detaching step below.
    EXPECT_TRUE(loaded->emitterRotationBlocks()->emitterRotParamId.is_nil());

    // The quaternion parameters of the guide and of the old link's user are already in this count,
    // so the check looks for exactly one more.
    const size_t params = count("param_user_quat");
    loaded->onReflectionDetached();
    EXPECT_EQ(count("param_user_quat"), params + 1);
    const auto* param = block<BlockParamUserTyped<glm::quat>>(loaded->emitterRotationBlocks()->emitterRotParamId);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->name(), "Emitter rot.");
    // The transform's rotation output belonged to the older layout, so detaching drops its link as
    // part of the same conversion.
    EXPECT_FALSE(emitter.findLinkIndex(first->connectorRefByKey(BlockFuncTransform3::RotationKey)));
    // Only once.
    loaded->onReflectionDetached();
    EXPECT_EQ(count("param_user_quat"), params + 1);
}

} // namespace PositionChangePathTests

// ---- Rotation ----

namespace RotationTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

using Rot = Ps::EnumConstructorQuadsRotationOp;

struct RotationTest : PositionGuide {
    Rotation& rotation() const { return *guide->rotation(); }
    RotationControlled& controlled() const { return dynamic_cast<RotationControlled&>(*rotation().controlled()); }
    BlockConstructQuads& quads() const { return *block<BlockConstructQuads>(guide->constructBlockId()); }
    BlockParamUserTyped<float>* angleBlock() const
    {
        return block<BlockParamUserTyped<float>>(controlled().angleBlockId());
    }
    Value::FixedBase& fixedOf(const MultiValue& value) const
    {
        return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
    }
    bool quadsRotationLinkedFrom(const ConnectorRef& output) const
    {
        // Tests the free rotation input. In faced mode the quads are turned through
        // FacedRotationKey instead, so this helper fits the free kinds.
        return linked(output, quads(), BlockConstructQuads::FreeRotationKey);
    }
    // Serves the section and its kinds alike: T needs a save() and a constructor taking the guide
    // and a loader. T is deduced from the declared type of the argument, so the caller casts to
    // the concrete kind first.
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
    // Both kinds of edit are refused while the section is invalid, and no axes block may appear as
    // a side effect of trying.
    EXPECT_FALSE(rotation().setType(Rotation::VelocityFreeType));
    EXPECT_FALSE(controlled().setMode(RotationControlled::FreeMode));
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
}

TEST_F(RotationTest, SwitchingKindsKeepsTheControlledSettingsInTheCache)
{
    ASSERT_TRUE(fixedOf(*controlled().angleValue()).setValue(0, 45.0f));
    const boost::uuids::uuid firstAngle = controlled().angleBlockId();

    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    EXPECT_FALSE(has(firstAngle));
    EXPECT_EQ(count("param_user_float"), 0u);
    reread();
    EXPECT_TRUE(rotation().isValid());
    EXPECT_FALSE(rotation().setType(Rotation::VelocityFacedType));

    ASSERT_TRUE(rotation().setType(Rotation::ControlledType));
    reread();
    EXPECT_TRUE(rotation().isValid());
    EXPECT_NE(controlled().angleBlockId(), firstAngle);
    ASSERT_NE(angleBlock(), nullptr);
    EXPECT_EQ(fixedOf(*controlled().angleValue()).value(0), 45.0f);
    EXPECT_EQ(angleBlock()->init(), 45.0f);
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
    EXPECT_EQ(quads().rotationType(), Rot::Faced);
    // Controlled was stored on leaving it first and velocity-faced on leaving it second. Restoring
    // the controlled kind keeps its entry, which gives two.
    EXPECT_EQ(rotation().kindCache().size(), 2u);
    EXPECT_TRUE(rotation().kindCache().contains(0));
    EXPECT_TRUE(rotation().kindCache().contains(1));
}

// The velocity kinds depend on another section. When the position change loses its velocity, the
// rotation goes back to the controlled kind without being asked, and its axes block is removed.
TEST_F(RotationTest, WithoutAVelocityTheVelocityKindsFallBackToTheControlledKind)
{
    ASSERT_TRUE(rotation().hasVelocitySource());
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFreeType));
    ASSERT_TRUE(positionChange().setType(PositionChange::None));
    EXPECT_FALSE(rotation().hasVelocitySource());
    EXPECT_EQ(rotation().mode(), Rotation::ControlledType);
    EXPECT_EQ(count("func_rotation_from_axes"), 0u);
    reread();
    EXPECT_TRUE(rotation().isValid());

    // A controlled rotation stays as it is.
    const boost::uuids::uuid angle = controlled().angleBlockId();
    // The fallback works one way: a velocity that comes back changes nothing, and the controlled
    // kind even keeps its angle block.
    ASSERT_TRUE(positionChange().setType(PositionChange::Steady));
    EXPECT_EQ(rotation().mode(), Rotation::ControlledType);
    EXPECT_EQ(controlled().angleBlockId(), angle);
}

TEST_F(RotationTest, TheVelocityFacedKindTurnsTheQuadsAlongTheMotion)
{
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    auto& faced = dynamic_cast<RotationVelocityFaced&>(*rotation().controlled());
    auto* axes = block<BlockFuncRotationFromAxes>(faced.axesBlockId());
    ASSERT_NE(axes, nullptr);
    EXPECT_FALSE(axes->isFirstAxisExternal());
    EXPECT_TRUE(axes->isSecondAxisExternal());
    // The first axis is the held value (0, 0, 1) and the second one comes from the velocity link.
    // This is why the first is not external and the second is.
    EXPECT_EQ(axes->firstAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(static_cast<int>(axes->type()), 4);
    EXPECT_EQ(quads().rotationType(), Rot::Free);
    EXPECT_TRUE(linked(*positionChange().velocityConnector(), *axes, BlockFuncRotationFromAxes::SecondAxisKey));
    EXPECT_TRUE(quadsRotationLinkedFrom(axes->connectorRefByKey(BlockFuncRotationFromAxes::OutputKey)));

    EXPECT_TRUE(faced.setVelocityAxis(1));
    EXPECT_EQ(faced.velocityAxisRefl().overrideValue(), boost::optional<unsigned char>(1));
    // Choosing velocity axis 1 moves the block's type from 4 to 5, so the choice is carried by the
    // type and not by the axis values.
    EXPECT_EQ(static_cast<int>(axes->type()), 5);
    EXPECT_FALSE(faced.setVelocityAxis(1));
    reread();
    EXPECT_TRUE(faced.isValid());

    // A first axis that is almost (0, 0, 1) no longer matches.
    axes->setFirstAxis(glm::vec3(0.0f, 0.0f, 0.999f));
    reread();
    EXPECT_FALSE(faced.isValid());

    // The kind is invalid at this moment, and it can still be saved and loaded with its axis
    // choice and block id.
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
    // The roles are the reverse of the faced kind: the first axis is external here, and the second
    // is the held value that the soft axis sets.
    EXPECT_TRUE(axes->isFirstAxisExternal());
    EXPECT_FALSE(axes->isSecondAxisExternal());
    EXPECT_EQ(static_cast<int>(axes->type()), 0);
    EXPECT_EQ(free.softAxis(), glm::vec3(0.0f, 1.0f, 0.0f));
    reread();
    EXPECT_TRUE(free.isValid());

    // Choosing an axis pair also chooses the matching soft axis: pair 3 moves it from (0, 1, 0) to
    // (0, 0, 1). Setting that same vector afterwards therefore counts as no change and returns
    // false.
    EXPECT_TRUE(free.setAxes(3));
    EXPECT_EQ(static_cast<int>(axes->type()), 3);
    EXPECT_EQ(free.softAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(axes->secondAxisProp().hasOverride());
    EXPECT_EQ(axes->secondAxis(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(free.setSoftAxis(glm::vec3(0.0f, 0.0f, 1.0f)));

    // A second axis edited on the block becomes the section's override; without an override the
    // block's value becomes the source.
    axes->setSecondAxis(glm::vec3(1.0f, 0.0f, 0.0f));
    reread();
    ASSERT_TRUE(free.softAxisRefl().overrideValue());
    EXPECT_EQ(*free.softAxisRefl().overrideValue(), glm::vec3(1.0f, 0.0f, 0.0f));
    // Drops the override on both sides. The read that follows finds a block without one and so
    // takes the block's own value as the source.
    free.discardSoftAxis();
    reread();
    EXPECT_FALSE(free.softAxisRefl().overrideValue());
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
    // The updater writes into the angle parameter. The angle is read from it, moved by the speed
    // and stored back, and the quads follow because they read the same parameter.
    EXPECT_EQ(updater->paramId(), kind.angleBlockId());
    EXPECT_EQ(move->type(), EnumConnectorType::Float);
    EXPECT_TRUE(linked(*angleBlock(), BlockParamUserTyped<float>::OutputKey, *move, BlockFuncMove::InputKey));
    EXPECT_TRUE(linked(*move, BlockFuncMove::OutputKey, *updater, BlockParamUserUpdater::InputKey));
    // The speed reaches the move block through the value's binding; the quads keep the angle.
    EXPECT_EQ(fixedOf(*steady->value()).value(0), 90.0f);
    ASSERT_TRUE(fixedOf(*steady->value()).setValue(0, 30.0f));
    EXPECT_EQ(*move->speedProp<float>()->overrideValue(), 30.0f);
    reread();
    EXPECT_TRUE(kind.isValid());
    EXPECT_FALSE(kind.setType(RotationControlledBase::SteadyType));

    const boost::uuids::uuid firstMove = steady->moveBlockId();
    ASSERT_TRUE(kind.setType(RotationControlledBase::NoneType));
    // A count of 1 is right here because the guide's default steady motion uses a move block as
    // well. The id check below tells the two apart.
    EXPECT_EQ(count("func_move"), 1u); // the position change's own
    EXPECT_FALSE(has(firstMove));
    ASSERT_TRUE(kind.setType(RotationControlledBase::SteadyType));
    // The part has to be fetched again, since switching to None destroyed the one this pointer
    // named. The speed of 30 in the new part, instead of the first value of 90, shows that it came
    // from the cache.
    steady = dynamic_cast<RotationChangeSteady*>(kind.changePart());
    ASSERT_NE(steady, nullptr);
    EXPECT_NE(steady->moveBlockId(), firstMove);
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
    // In free mode the sum stays in the emitter but its output is unlinked. The section still has
    // to be valid like that, and the way back to faced mode must link the sum to the quads again.
    EXPECT_FALSE(emitter.findLinkIndex(expression->connectorRefByKey(BlockFuncExpression::OutputKey)));
    EXPECT_TRUE(quadsRotationLinkedFrom(axis->connectorRefByKey(BlockFuncRotationAxis::OutputKey)));
    reread();
    EXPECT_TRUE(kind.isValid());

    ASSERT_TRUE(kind.setMode(RotationControlled::FacedMode));
    EXPECT_EQ(count("func_rotation_axis"), 0u);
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

    // Taken in faced mode before the axis part exists. The last check returns to this number, so
    // free mode must leave no block behind after all the switches.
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
    // Leaving the random axis takes its random vector away, while the rotation axis block stays:
    // it belongs to free mode, not to the chosen kind of axis.
    EXPECT_EQ(count("func_random_vec"), randomVecs);
    EXPECT_EQ(count("func_rotation_axis"), 1u);
    reread();
    EXPECT_TRUE(kind.isValid());
    // Back to the random axis: restored from the cache with new blocks.
    ASSERT_TRUE(kind.setAxisType(RotationControlled::RandomAxis));
    EXPECT_EQ(count("func_random_vec"), randomVecs + 1);
    EXPECT_TRUE(kind.axisCache().contains(RotationControlled::CustomAxis));
    EXPECT_TRUE(kind.axisCache().contains(RotationControlled::RandomAxis));
    reread();
    EXPECT_TRUE(kind.isValid());

    // Saved with its axis part and read back, then the whole section with a free kind.
    const std::unique_ptr<RotationControlled> loaded = reloaded(kind);
    EXPECT_EQ(loaded->mode(), RotationControlled::FreeMode);
    EXPECT_EQ(loaded->axisBlockId(), kind.axisBlockId());
    EXPECT_NE(dynamic_cast<RotationAxisRandom*>(loaded->axisPart()), nullptr);
    EXPECT_EQ(loaded->axisCache().size(), 2u);

    // Going back to faced mode removes the axis block together with the current axis part.
    ASSERT_TRUE(kind.setMode(RotationControlled::FacedMode));
    EXPECT_EQ(count("func_rotation_axis"), 0u);
    EXPECT_EQ(count("func_random_vec"), randomVecs);
    EXPECT_EQ(numBlocks(), facedBlocks);
}

TEST_F(RotationTest, TheSectionRoundTripsAndReadsOlderBodies)
{
    ASSERT_TRUE(rotation().setType(Rotation::VelocityFacedType));
    rotation().setCollapsed(true);
    const std::unique_ptr<Rotation> loaded = reloaded(rotation());
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->mode(), Rotation::VelocityFacedType);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), rotation().kindCache().entries());

    // A revision 1 body has no cache, a revision 0 body neither a collapsed state.
    for (uint32_t revision : {1u, 0u}) {
        // The handwritten body holds a flag, the type and the kind's own body, and from revision 1
        // on the collapsed flag. The loop writes it as true, so revision 0 must come back as false
        // by default.
        const SlTest::Bytes bytes = bytesOf([&](Sl::Saver& saver) {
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
        EXPECT_EQ(old->collapsed(), revision >= 1);
    }

    // Revision 3 with an empty group: the version itself has to be refused, since there is no
    // content to fail on.
    const SlTest::Bytes newer = bytesOf([](Sl::Saver& saver) { Sl::SaverGroup group(saver, 3); });
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& loader) { Rotation r(*guide, loader); }),
                 Sl::OldLoaderVersionException);
}

} // namespace RotationTests

// ---- Rotation: random axis ----

namespace RotationAxisRandomTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

using AxisParam = BlockParamUserTyped<glm::vec3>;

struct RotationAxisRandomTest : PositionGuide {
    // Initialised after the base class has been constructed, so the guide already exists. Creating
    // the axis adds its two blocks to the emitter but not the link between them.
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

    // This call makes the link from the random vector to the parameter. It has to come before the
    // read, which accepts the axis only when the link is there.
    axis->writeToEmitter();
    EXPECT_TRUE(linked(*randomVec(), BlockFuncRandomVec::OutputKey, *param(), AxisParam::InitKey));
    EXPECT_EQ(axis->outputConnector(), param()->findConnectorRef(AxisParam::OutputKey));
    axis->readFromEmitter();
    EXPECT_TRUE(axis->isValid());
}

TEST_F(RotationAxisRandomTest, ANonExternalValueOrAMissingLinkMakesItInvalid)
{
    // Read without a write first: both blocks exist, but the link between them is missing, and
    // that alone makes the axis invalid.
    axis->readFromEmitter();
    EXPECT_FALSE(axis->isValid());

    axis = RotationAxisRandom::create(*guide);
    axis->writeToEmitter();
    param()->setInitExternal(false);
    axis->readFromEmitter();
    EXPECT_FALSE(axis->isValid());
    // Writing an axis that has turned invalid must not link it again, so the random vector's
    // output stays unlinked.
    axis->writeToEmitter();
    EXPECT_FALSE(emitter.findLinkIndex(randomVec()->connectorRefByKey(BlockFuncRandomVec::OutputKey)));
}

TEST_F(RotationAxisRandomTest, RemovingTakesBothBlocks)
{
    const uint32_t blocks = numBlocks();
    axis->removeBlocks();
    // The two are the vector parameter and the random vector. With both gone the axis has no
    // output connector to offer either.
    EXPECT_EQ(numBlocks(), blocks - 2);
    EXPECT_FALSE(axis->outputConnector());
}

// Reads the same bytes in two ways. The loading constructor keeps the stored ids and builds
// nothing. loadAndRebuild() takes the settings and builds new blocks, which is what restoring from
// a cache needs once the old blocks are removed.
TEST_F(RotationAxisRandomTest, ARestoreReadsTheStateAndBuildsFreshBlocks)
{
    axis->writeToEmitter();
    const auto bytes = bytesOf([&](Sl::Saver& saver) { axis->save(saver); });
    std::unique_ptr<RotationAxisRandom> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<RotationAxisRandom>(*guide, loader); });
    EXPECT_EQ(loaded->axisParamBlockId(), axis->axisParamBlockId());
    EXPECT_EQ(loaded->randomVecBlockId(), axis->randomVecBlockId());
    EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }), bytes);

    axis->removeBlocks();
    RotationAxisRandom restored(*guide, RestoreTag{});
    readAll(bytes, [&](Sl::Loader& loader) { restored.loadAndRebuild(loader); });
    EXPECT_NE(restored.axisParamBlockId(), axis->axisParamBlockId());
    ASSERT_TRUE(has(restored.axisParamBlockId()));
    ASSERT_TRUE(has(restored.randomVecBlockId()));
    // The rebuilt blocks are not accepted on their own: the link is written first and then the
    // emitter is read, in this order, before the axis counts as valid.
    restored.writeToEmitter();
    restored.readFromEmitter();
    EXPECT_TRUE(restored.isValid());
}

TEST_F(RotationAxisRandomTest, ACopyTakesTheCounterpartsOfTheSourceBlocks)
{
    const auto empty = axis->createEmpty(*guide);
    auto* copy = static_cast<RotationAxisRandom*>(empty.get());
    EXPECT_FALSE(copy->isValid());
    // The empty part has no ids and is invalid, and the sync fills both in. It takes over the
    // source's validity too, so no read of the emitter is needed before the next check.
    copy->syncReflection(*axis);
    EXPECT_TRUE(copy->isValid());
    // In the same emitter every block is its own counterpart.
    EXPECT_EQ(copy->axisParamBlockId(), axis->axisParamBlockId());
    copy->clearBlockIds();
    EXPECT_TRUE(copy->axisParamBlockId().is_nil());
    EXPECT_TRUE(copy->randomVecBlockId().is_nil());
}

} // namespace RotationAxisRandomTests

} // namespace
