/*
 * Tests how a guide's generation section owns one generator block in the emitter and swaps it when
 * the kind of generation changes. Choosing another type removes the old kind's blocks, stores its
 * parameter in a cache keyed by type, and builds a new generator from the cached or default
 * parameter. The tests compare the section with the emitter's blocks and links after each switch,
 * after blocks are deleted directly, and after saving, loading or syncing. Block ids tie the two
 * sides together, so many checks turn on whether an id is kept, replaced or nil.
 */
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

namespace {

Generation& generationOf(GuideEmitter& setup)
{
    return *setup.guide->generation();
}

// Gives access to the number behind a kind's parameter. The first element must be of the Fixed
// kind, as it is for a kind that has just been created.
Value::FixedBase& fixedOf(const GenerationBase& kind)
{
    auto* fixed = dynamic_cast<Value::FixedBase*>(kind.value().valueAt(0).kindObject());
    EXPECT_TRUE(fixed);
    return *fixed;
}

// Expects exactly one block of the type, so a generator left over from an earlier switch is
// reported as well as a missing one.
template <typename T>
T& generator(GuideEmitter& setup)
{
    const auto blocks = setup.blocksOf<T>();
    EXPECT_EQ(blocks.size(), 1u);
    return *blocks.front();
}

// Loads against the guide the bytes were saved from, so stored block ids can still be matched with
// blocks in its emitter.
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
    EXPECT_FALSE(block.isFixedRateExternal());
    EXPECT_EQ(fixedOf(*generation.current()).value(0), 5.0f);
}

TEST(GuideGeneration, EachKindBuildsItsGeneratorWithItsFirstValues)
{
    // One row per type: the type passed to setType, the name of the block it must create, and the
    // parameter's first value.
    struct Case {
        int32_t type;
        const char* block;
        float value;
    };
    // The last row passes a bare 7: type() reports 7 unchanged, yet the generator and its value of
    // 5 are those of the periodic kind.
    const Case cases[] = {
        {Generation::Distance, "gen_distance", 5.0f},       {Generation::ApproxRate, "gen_approx_rate", 50.0f},
        {Generation::ApproxDistance, "gen_approx_distance", 1000.0f},
        {Generation::EvenPeriodic, "gen_even_periodic", 50.0f}, {Generation::ApproxManual, "gen_approx_manual", 0.0f},
        {7, "gen_periodic", 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        // A new emitter for each row keeps the cache empty, so the values seen are defaults and
        // not ones restored from an earlier row.
        GuideEmitter setup;
        Generation& generation = generationOf(setup);
        ASSERT_TRUE(generation.setType(c.type));
        EXPECT_EQ(generation.type(), c.type);
        EXPECT_EQ(setup.countOf(c.block), 1u);
        // The periodic generator every new guide starts with has to go. For Distance the expected
        // count is 0; for 7 it is 1, the newly built one.
        const size_t periodic = c.type == 7 ? 1u : 0u;
        EXPECT_EQ(setup.countOf("gen_periodic"), periodic);
        EXPECT_EQ(fixedOf(*generation.current()).value(0), c.value);
        // Rereading confirms that the section still recognises the generator it has just built.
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
    // Both keys carry 50, one at time 0 and one at time 1, which equals the period length, so they
    // sit at the two ends of the period.
    ASSERT_EQ(block.numKeys(), 2u);
    EXPECT_EQ(block.keyTime(0), 0.0f);
    EXPECT_EQ(block.keyValue(0), 50.0f);
    EXPECT_EQ(block.keyTime(1), 1.0f);
    EXPECT_EQ(block.keyValue(1), 50.0f);
}

TEST(GuideGeneration, SwitchingBackRestoresTheParameterInANewGenerator)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    // 20 differs from the default of 5, so a parameter restored later can be told from one created
    // afresh.
    fixedOf(*generation.current()).setValue(0, 20.0f);
    const boost::uuids::uuid firstBlock = generation.current()->generatorBlockId();
    // Set on the block and not through the guide, to show below that such a change doesn't survive
    // a switch.
    generator<BlockGenPeriodic>(setup).setBurst(4u);

    // Choosing the current type again returns false and does nothing, so no cache entry is made
    // either.
    EXPECT_FALSE(generation.setType(Generation::Periodic));
    EXPECT_TRUE(generation.kindCache().empty());

    ASSERT_TRUE(generation.setType(Generation::ApproxDistance));
    EXPECT_EQ(setup.countOf("gen_periodic"), 0u);
    // The new kind starts from its own 1000. The 20 isn't carried over but waits in the cache
    // under Periodic.
    EXPECT_EQ(generator<BlockGenApproxDistance>(setup).distance(), 1000.0f);
    EXPECT_EQ(generation.kindCache().size(), 1u);
    EXPECT_TRUE(generation.kindCache().contains(Generation::Periodic));

    ASSERT_TRUE(generation.setType(Generation::Periodic));
    EXPECT_EQ(setup.countOf("gen_approx_distance"), 0u);
    BlockGenPeriodic& block = generator<BlockGenPeriodic>(setup);
    // The generator is built again instead of being brought back, so an id remembered from before
    // the switch no longer leads to a block.
    EXPECT_NE(block.id(), firstBlock);
    EXPECT_EQ(block.fixedRate(), 20.0f);
    EXPECT_EQ(fixedOf(*generation.current()).value(0), 20.0f);
    // Settings made on the block itself start again from the block's defaults.
    EXPECT_EQ(block.burst(), BlockGenPeriodic::create()->burst());
    // Restoring a kind leaves its entry in the cache. After Periodic, ApproxDistance and Periodic
    // again, both types have one.
    EXPECT_TRUE(generation.kindCache().contains(Generation::Periodic));
    EXPECT_TRUE(generation.kindCache().contains(Generation::ApproxDistance));
    generation.readFromEmitter();
    EXPECT_TRUE(generation.isValid());
}

TEST(GuideGeneration, SwitchingBackRestoresAnExpressionWithNewBlocks)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    MultiValue& rate = generation.current()->value();
    // Gives the parameter a second element, so that the expression has both an a and a b to read.
    rate.addElement(1);
    ASSERT_TRUE(rate.setExpression("a + b"));
    // Copied now, because the switch below removes the block this id refers to.
    const boost::uuids::uuid oldExpression = *rate.expressionBlockId();

    generation.setType(Generation::EvenPeriodic);
    EXPECT_FALSE(setup.emitter.findBlock(oldExpression));
    generation.setType(Generation::Periodic);

    MultiValue& restored = generation.current()->value();
    ASSERT_EQ(restored.size(), 2u);
    ASSERT_TRUE(restored.isExpressionEnabled());
    // The text and both elements come back from the cache, but the expression block is a new one,
    // and the parameter must point to that and not to the removed block.
    EXPECT_NE(*restored.expressionBlockId(), oldExpression);
    EXPECT_EQ(restored.expression(), "a + b");
    auto* expression = setup.blockOf<BlockFuncExpression>(*restored.expressionBlockId());
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->expression(), "a + b");
    // One input for each element, a and b.
    EXPECT_EQ(expression->numInputs(), 2u);
    BlockGenPeriodic& block = generator<BlockGenPeriodic>(setup);
    // With an expression the rate no longer comes from the block's property but through a link
    // from the expression's output 0.
    EXPECT_TRUE(block.isFixedRateExternal());
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*expression, 0, block, BlockGenPeriodic::FixedRateKey));
    setup.guide->onEmitterChanged();
    EXPECT_TRUE(generation.isValid());
}

TEST(GuideGeneration, ADeletedGeneratorMakesTheKindInvalidAndStillSwitchable)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    ASSERT_TRUE(generation.setType(Generation::Distance));
    // Deleted through the emitter, without the guide's setType, so the section is left holding an
    // id with no block behind it.
    setup.emitter.removeBlock(generation.current()->generatorBlockId());
    EXPECT_FALSE(generation.isValid());
    // Counted after the deletion, which may itself take links away. Writing an invalid kind must
    // leave the count as it is.
    const uint32_t links = setup.emitter.numLinks();
    generation.writeToEmitter();
    EXPECT_EQ(setup.emitter.numLinks(), links);

    // Leaving a kind whose generator is already gone still succeeds, and this is how an invalid
    // section becomes usable again.
    ASSERT_TRUE(generation.setType(Generation::Periodic));
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
    EXPECT_EQ(setup.countOf("gen_distance"), 0u);
    generation.readFromEmitter();
    EXPECT_TRUE(generation.isValid());
}

TEST(GuideGeneration, ForgottenBlockIdsLeaveTheGeneratorInTheEmitter)
{
    GuideEmitter setup;
    GenerationBase& kind = *generationOf(setup).current();
    // Forgetting the ids leaves the emitter alone. removeBlocks() works from those ids, so
    // afterwards it finds nothing to delete and the generator stays.
    kind.clearBlockIds();
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
    kind.removeBlocks();
    EXPECT_EQ(setup.countOf("gen_periodic"), 1u);
}

TEST(GuideGeneration, TheSectionRoundTripsWithItsCacheAndPanelState)
{
    GuideEmitter setup;
    Generation& generation = generationOf(setup);
    // The switch puts the first kind into the cache, so that the saved section has an entry to
    // bring back.
    generation.setType(Generation::EvenPeriodic);
    generation.setCollapsed(true);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { generation.save(s); });

    const auto loaded = reloaded(setup, bytes);
    EXPECT_EQ(loaded->type(), Generation::EvenPeriodic);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), generation.kindCache().entries());
    EXPECT_EQ(loaded->current()->generatorBlockId(), generation.current()->generatorBlockId());
    // Saving the loaded copy must give the same bytes, which also covers stored fields that have
    // no check of their own here.
    EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

TEST(GuideGeneration, OlderSectionsLoadWithoutCacheAndUnknownTypesAsPeriodic)
{
    GuideEmitter setup;
    const GenerationBase& kind = *generationOf(setup).current();
    for (uint32_t revision : {0u, 1u}) {
        SCOPED_TRACE(revision);
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            // The order is fixed by the loader: validity flag, type in one byte, the kind's body,
            // then the collapsed flag in revision 1 alone. Neither revision contains a cache.
            s.writeBool(nullptr, true);
            // 42 names no known kind. The loader keeps the number but reads the body as periodic,
            // which fits because the body written next comes from a new guide's periodic kind.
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

TEST(GuideGeneration, AKindStoredWithOneValueLoadsAsAOneElementValue)
{
    GuideEmitter setup;
    const GenerationBase& kind = *generationOf(setup).current();
    const Value& value = kind.value().valueAt(0);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        {
            // The older form of a kind: validity flag, generator id and a single Value where a
            // MultiValue is stored now. The loader wraps that value into a list of one element and
            // names it "a".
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
        // Read by hand in the order the kind is saved, flag, id, then the value list, since
        // skipping a field would shift everything after it.
        Sl::LoaderGroup group(l, 1);
        EXPECT_EQ(group.version, 1u);
        l.skipBool();
        boost::uuids::uuid id{};
        Sl::loadUuid(l, id);
        MultiValue mv(*setup.guide, loaded->value().factory(), l);
        EXPECT_EQ(mv.size(), 1u);
    });
}

TEST(GuideGeneration, ASyncedSectionTakesTheSourcesKindAndCacheButKeepsItsPanelState)
{
    GuideEmitter source;
    // Switching the source away from its first kind gives it a cache entry, so the comparison of
    // the caches below has something to compare.
    generationOf(source).setType(Generation::ApproxRate);
    GuideEmitter target;
    Generation& generation = generationOf(target);
    generation.setCollapsed(true);

    // Source and target belong to different emitters. The kind, its cache and its parameter can be
    // taken over, but a block id from the source means nothing in the target.
    generation.syncReflection(generationOf(source));
    EXPECT_EQ(generation.type(), Generation::ApproxRate);
    EXPECT_TRUE(dynamic_cast<GenerationApproxRate*>(generation.current()));
    EXPECT_EQ(generation.kindCache().entries(), generationOf(source).kindCache().entries());
    EXPECT_TRUE(generation.collapsed());
    // The source's generator has no counterpart in an unrelated emitter.
    EXPECT_TRUE(generation.current()->generatorBlockId().is_nil());
    // With a nil id there is no generator to find, so the section stays invalid after rereading.
    generation.readFromEmitter();
    EXPECT_FALSE(generation.isValid());
}

TEST(GuideGeneration, ABareSectionHasNoKindUntilSynced)
{
    GuideEmitter setup;
    // The SyncTag constructor leaves the section without a kind, so current() is null and there is
    // no output connector. Callers have to check for that until a sync has filled it.
    const auto bare = std::make_unique<Generation>(*setup.guide, Eg::SyncTag{});
    EXPECT_FALSE(bare->isValid());
    EXPECT_FALSE(bare->current());
    EXPECT_FALSE(bare->outputConnector());
    // Both sections share one guide and emitter here, so the generator id is kept and the section
    // is valid at once, unlike a sync between unrelated emitters.
    bare->syncReflection(generationOf(setup));
    EXPECT_TRUE(bare->isValid());
    ASSERT_TRUE(bare->current());
    EXPECT_EQ(bare->current()->generatorBlockId(), generationOf(setup).current()->generatorBlockId());
}

} // namespace
