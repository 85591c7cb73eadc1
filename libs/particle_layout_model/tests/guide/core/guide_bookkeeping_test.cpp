/*
 * Checks what the guide records about its blocks: where parameters were placed, who shares a
 * block, where function blocks lie, and how all this is carried over to a guide on a reflected
 * emitter. Tests that need an empty start build the emitter with SyncTag, so that just the blocks
 * they add are present. The reflection tests work in a fixed order: fill the source, mirror its
 * blocks and links, then call syncReflection(), which can translate ids because the copies are
 * already there.
 */
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;
using boost::uuids::uuid;

namespace {

// Returns the id, read before the move, so that tests can name the block later. New parameters go
// to the end of the list.
uuid addParam(GuideEmitter& setup)
{
    auto block = BlockParamLifetime::create();
    const uuid id = block->id();
    setup.emitter.addBlock(std::move(block));
    return id;
}

// Returns a copy, so an order taken before a write-back can be compared with the one after it.
std::vector<uuid> paramOrder(const GuideEmitter& setup)
{
    return setup.emitter.paramBlocks().ids();
}

// Blocks of the source emitter reflected into the target (same system and emitter ids) with the
// source's links, as the emitter's reflection sync leaves them.
void mirror(GuideEmitter& source, GuideEmitter& target)
{
    // Blocks come first and links second, because a link can be translated once both of its blocks
    // have copies.
    for (const uuid& id : source.emitter.allBlocks().ids()) {
        const Block& block = *source.emitter.findBlock(id);
        target.emitter.addBlock(block.cloneForReflection(block.emitterId(), block.systemId()));
    }
    // A copy has a block id of its own, so the way leads from the source block to its system id
    // and from there to the target's block. The connector is kept as it is.
    const auto mapped = [&](const ConnectorRef& ref) {
        const Block& block = *source.emitter.findBlock(ref.blockId);
        return ConnectorRef(target.emitter.findBlockBySystemId(block.systemId())->id(), ref.connector);
    };
    for (const Link& link : source.emitter.links()) {
        target.emitter.addLink({mapped(link.output), mapped(link.input)});
    }
}

TEST(GuideBookkeeping, ParametersFirstPlacedInOneWriteBackChainAtTheFront)
{
    GuideEmitter setup{SyncTag{}};
    const uuid x = addParam(setup);
    const uuid a = addParam(setup);
    const uuid y = addParam(setup);
    const uuid b = addParam(setup);
    const uuid c = addParam(setup);
    ASSERT_EQ(paramOrder(setup), (std::vector<uuid>{x, a, y, b, c}));
    {
        // Placings made directly under a lock form one chain, just as those made inside the
        // write-back do; it ends with the release.
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
        setup.guide->placeParamBlock(b);
        setup.guide->placeParamBlock(c);
    }
    EXPECT_EQ(paramOrder(setup), (std::vector<uuid>{a, b, c, x, y}));

    // Placed blocks keep their places, also after the user moved one.
    setup.emitter.paramBlocks().move(0, 4);
    // The user's order is now b, c, x, y, a. All three ids are already recorded, so asking for
    // them again moves nothing.
    const std::vector<uuid> moved = paramOrder(setup);
    {
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
        setup.guide->placeParamBlock(b);
        setup.guide->placeParamBlock(c);
    }
    EXPECT_EQ(paramOrder(setup), moved);
}

TEST(GuideBookkeeping, CustomValueParametersComeFirstAndReturnThereWhenTheCustomValuesChange)
{
    GuideEmitter setup;
    CustomValueList& list = *setup.guide->customValues();
    // A full guide is needed here, since one built with SyncTag has no custom value list.
    Eg::CustomValue& custom = list.at(*list.add());
    const uuid param = *custom.value().valueAt(0).userParamId();
    const uuid lifeTime = setup.guide->particleTimeBlockId();
    std::vector<uuid> order = paramOrder(setup);
    ASSERT_GE(order.size(), 2u);
    // The custom value's parameter is in front although the life-time parameter had been placed
    // before it was added.
    EXPECT_EQ(order[0], param);
    EXPECT_EQ(order[1], lifeTime);
    // The flag tells the two kinds apart: true for a placing made for a custom value, false for
    // any other. The event below drops entries by this flag.
    EXPECT_EQ(setup.guide->placedParams().at(param), true);
    EXPECT_EQ(setup.guide->placedParams().at(lifeTime), false);

    // Moved by the user: it stays, write-back after write-back.
    setup.emitter.paramBlocks().move(0, static_cast<uint32_t>(order.size() - 1));
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(paramOrder(setup).back(), param);

    // A change of the custom values places it again, in front.
    setup.guide->sendEvent(EventCustomValueChanged(custom.id()));
    // The event forgets the entry at once but moves nothing. The next write-back then takes the
    // parameter as new and puts it in front.
    EXPECT_EQ(setup.guide->placedParams().count(param), 0u);
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_EQ(paramOrder(setup).front(), param);
    EXPECT_EQ(setup.guide->placedParams().at(param), true);
}

TEST(GuideBookkeeping, AnIdThatIsNoParameterOfTheEmitterPlacesNothing)
{
    GuideEmitter setup{SyncTag{}};
    const uuid x = addParam(setup);
    const uuid a = addParam(setup);
    const uuid stranger = randomUuid();
    {
        const auto lock = setup.guide->lockUpdates();
        // The unknown id comes first on purpose: it must not become the start of the chain, so a
        // still goes to the very front.
        setup.guide->placeParamBlock(stranger);
        setup.guide->placeParamBlock(a);
    }
    EXPECT_EQ(paramOrder(setup), (std::vector<uuid>{a, x}));
    EXPECT_EQ(setup.guide->placedParams().count(stranger), 0u);
}

TEST(GuideBookkeeping, ReleasingASharedBlockNobodyAcquiredDoesNothing)
{
    GuideEmitter setup{SyncTag{}};
    // Compared after the releases, to show that they removed no block.
    const size_t blocks = setup.emitter.allBlocks().size();
    setup.guide->releaseTimeBlock();
    setup.guide->releaseEmitterDirBlock();
    EXPECT_FALSE(setup.guide->timeBlock());
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);

    // Two users share one block; the second release removes it.
    const uuid time = setup.guide->acquireTimeBlock();
    EXPECT_EQ(setup.guide->acquireTimeBlock(), time);
    setup.guide->releaseTimeBlock();
    EXPECT_TRUE(setup.emitter.findBlock(time));
    setup.guide->releaseTimeBlock();
    EXPECT_FALSE(setup.emitter.findBlock(time));
    EXPECT_FALSE(setup.guide->timeBlock());
}

TEST(GuideBookkeeping, PlacedIdsThatLeftTheListAreForgotten)
{
    GuideEmitter setup{SyncTag{}};
    const uuid a = addParam(setup);
    {
        const auto lock = setup.guide->lockUpdates();
        setup.guide->placeParamBlock(a);
    }
    ASSERT_EQ(setup.guide->placedParams().count(a), 1u);
    // No lock or explicit prune is needed: the removal itself drops the entry, so the record holds
    // no id that has left the list.
    setup.emitter.removeBlock(a);
    EXPECT_EQ(setup.guide->placedParams().count(a), 0u);
}

TEST(GuideBookkeeping, FunctionBlocksAreScatteredBetweenTheLayoutOffsets)
{
    EXPECT_LT(EmitterGuide::unitFromBits(0xFEFEFEFEu), 1.0f);
    // As a float this value rounds up to 2 to the power of 32, so the quotient can come out as
    // 1.0; hence the small tolerance.
    EXPECT_LT(EmitterGuide::unitFromBits(0xFFFFFFFFu), 1.0f + 1e-6f);
    for (int i = 0; i < 1000; ++i) {
        const float u = EmitterGuide::randomInRange(0.0f, 1.0f);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }

    // The y of the parameter offset and the x of the construct offset are set as well but have no
    // part in the range. With these numbers x runs from -100 to 500 and y from 50 to 400.
    GuideEmitter setup{SyncTag{}};
    setup.emitter.setParamsLayoutDisp(glm::vec2(100.0f, 0.0f));
    setup.emitter.setGlobalsLayoutDisp(glm::vec2(300.0f, 50.0f));
    setup.emitter.setConstructsLayoutDisp(glm::vec2(0.0f, 400.0f));
    // d = G.x - P.x = 200: x in [P.x - d, G.x + d], y in [G.y, C.y].
    for (int i = 0; i < 200; ++i) {
        auto block = BlockFuncExpression::create();
        setup.guide->applyLayoutDisp(*block);
        ASSERT_GE(block->position().x, -100.0f);
        ASSERT_LE(block->position().x, 500.0f);
        ASSERT_GE(block->position().y, 50.0f);
        ASSERT_LE(block->position().y, 400.0f);
    }
}

TEST(GuideBookkeeping, TheGuidePlacesTheFunctionBlocksItMakes)
{
    GuideEmitter setup;
    // Casting to a reference throws if the first terminator is of another class, so the test fails
    // here and not at a null pointer.
    const auto& maxLife = dynamic_cast<TerminationMaxLife&>(setup.guide->termination()->at(0));
    const auto* ratio = setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId());
    const glm::vec2 p = setup.emitter.paramsLayoutDisp();
    const glm::vec2 g = setup.emitter.globalsLayoutDisp();
    const glm::vec2 c = setup.emitter.constructsLayoutDisp();
    // The sign depends on the emitter's default offsets. Taking min and max of the two ends keeps
    // the checks right for either direction.
    const float d = g.x - p.x;
    EXPECT_GE(ratio->position().x, std::min(p.x - d, g.x + d));
    EXPECT_LE(ratio->position().x, std::max(p.x - d, g.x + d));
    EXPECT_GE(ratio->position().y, std::min(g.y, c.y));
    EXPECT_LE(ratio->position().y, std::max(g.y, c.y));
}

TEST(GuideReflection, AGuideCopiedOntoReflectedBlocksDescribesThem)
{
    GuideEmitter source;
    // The source is moved away from its defaults in three sections, so a target that merely built
    // a default guide would not pass.
    source.guide->generation()->setType(Generation::ApproxRate);
    source.guide->customValues()->add();
    source.guide->termination()->addTerminator(TerminationBase::PathType);

    // The target starts bare, so the mirrored blocks are the only ones in it and no default block
    // can be mistaken for a copy.
    GuideEmitter target{SyncTag{}};
    mirror(source, target);
    target.guide->syncReflection(*source.guide);

    ASSERT_TRUE(target.guide->customValues());
    ASSERT_EQ(target.guide->customValues()->size(), 1u);
    // The id of a custom value is taken over unchanged, unlike block ids, which have to be
    // translated.
    EXPECT_EQ(target.guide->customValues()->at(0).id(), source.guide->customValues()->at(0).id());
    ASSERT_TRUE(target.guide->generation());
    EXPECT_EQ(target.guide->generation()->type(), Generation::ApproxRate);
    ASSERT_TRUE(target.guide->termination());
    // The max-life terminator of a new guide plus the path terminator added above.
    EXPECT_EQ(target.guide->termination()->size(), 2u);

    // Every id now names the reflected block of this emitter.
    const auto counterpart = [&](const uuid& id) {
        return target.emitter.findBlockBySystemId(source.emitter.findBlock(id)->systemId())->id();
    };
    EXPECT_EQ(target.guide->particleTimeBlockId(), counterpart(source.guide->particleTimeBlockId()));
    EXPECT_EQ(target.guide->positionerBlockId(), counterpart(source.guide->positionerBlockId()));
    EXPECT_EQ(target.guide->generation()->current()->generatorBlockId(),
              counterpart(source.guide->generation()->current()->generatorBlockId()));
    EXPECT_EQ(target.guide->termination()->at(1).blockId(),
              counterpart(source.guide->termination()->at(1).blockId()));
    // Keys are translated while flags are copied. A missing key makes at() throw, so an entry that
    // was lost also fails the test.
    for (const auto& [id, flag] : source.guide->placedParams()) {
        EXPECT_EQ(target.guide->placedParams().at(counterpart(id)), flag);
    }

    // Re-reading checks the copied references against the target's own blocks and links, which is
    // why mirror() has to copy the links too.
    target.guide->onEmitterChanged();
    EXPECT_TRUE(target.guide->generation()->isValid());
    EXPECT_TRUE(target.guide->termination()->at(0).isValid());
    EXPECT_TRUE(target.guide->termination()->at(1).isValid());
    EXPECT_TRUE(target.guide->customValues()->at(0).isValid());
    EXPECT_TRUE(target.guide->hasParticleTimeBlock());
}

TEST(GuideReflection, SharedReferencesAndUnknownBlocksMapToTheNilId)
{
    GuideEmitter source;
    // Acquired twice so that the copied count of 2 differs from what a single new acquire would
    // give.
    source.guide->acquireTimeBlock();
    source.guide->acquireTimeBlock();
    const uuid time = source.guide->timeBlock()->id;
    source.guide->acquireSystemTimeBlock();

    GuideEmitter target{SyncTag{}};
    mirror(source, target);
    // The user deleted the time block in the source after the reflection copied it.
    source.emitter.removeBlock(time);
    // The entry is still there but marked, so the sync meets a reference whose block can no longer
    // be looked up in the source.
    ASSERT_FALSE(source.guide->timeBlock()->valid);
    target.guide->syncReflection(*source.guide);

    ASSERT_TRUE(target.guide->timeBlock());
    EXPECT_FALSE(target.guide->timeBlock()->valid);
    // The count is carried over even though the id is nil, so that each user copied along with the
    // guide can still release its share.
    EXPECT_EQ(target.guide->timeBlock()->refCount, 2u);
    EXPECT_TRUE(target.guide->timeBlock()->id.is_nil());
    // The system time block still exists on both sides, so its reference arrives valid and with a
    // translated id.
    ASSERT_TRUE(target.guide->systemTimeBlock());
    EXPECT_TRUE(target.guide->systemTimeBlock()->valid);
    EXPECT_FALSE(target.guide->systemTimeBlock()->id.is_nil());
    // Never acquired in the source, so the target has no entry either.
    EXPECT_FALSE(target.guide->emitterPosBlock());

    // Nothing of an unrelated emitter has a counterpart here.
    GuideEmitter unrelated;
    EXPECT_TRUE(target.guide->counterpartBlockId(*unrelated.guide, unrelated.guide->particleTimeBlockId()).is_nil());
    EXPECT_TRUE(target.guide->counterpartBlockId(*source.guide, uuid{}).is_nil());
}

TEST(GuideReflection, ASourceWithoutCustomValuesOrSectionsEmptiesThem)
{
    // The roles are reversed here: the source is bare and the target is full.
    GuideEmitter source{SyncTag{}};
    GuideEmitter target;
    // The sync replaces the target's state and does not merge into it, so sections the source
    // lacks must disappear.
    target.guide->syncReflection(*source.guide);
    EXPECT_FALSE(target.guide->customValues());
    EXPECT_FALSE(target.guide->generation());
    EXPECT_FALSE(target.guide->termination());
    EXPECT_FALSE(target.guide->lifeTimeBlock());
}

} // namespace
