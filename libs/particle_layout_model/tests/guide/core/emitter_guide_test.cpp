/*
 * Drives an emitter guide through a fixture whose probe counts write-backs, re-reads and events
 * and lets a test hook into them. The guide writes its settings into the emitter's blocks when the
 * outermost update lock is released, and re-reads the blocks after certain emitter changes made
 * outside a lock. Many tests therefore open a short scope that holds just a lock: closing it
 * starts the write-back. The other tests cover parameter order, counted shared blocks, layout
 * positions and the search for counterparts in another guide.
 */
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

namespace {

// Carries a number so that a hook can record the order of delivery. The guide cannot know this
// type, so nothing but the test's own hook reacts to it.
struct Tagged final : Eg::Event {
    explicit Tagged(int n)
        : tag(n)
    {
    }
    int tag;
};

} // namespace

TEST(EmitterGuide, NewGuideMakesItsOwnBlocksAndWritesBackOnce)
{
    // Nothing is called on the guide before the checks, so all they see was made during
    // construction.
    GuideFixture f;
    EXPECT_EQ(f.countBlocks("param_lifetime"), 1u);
    EXPECT_EQ(f.countBlocks("positioner"), 1u);
    ASSERT_EQ(f.countBlocks("construct_quads"), 1u);
    // The cast gives null for a missing block as well as for one of another class; the assertion
    // below stops the test before the pointer is used.
    auto* quads = dynamic_cast<BlockConstructQuads*>(f.emitter().findBlock(f.guide().constructBlockId()));
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->sizeProp().overrideValue(), boost::optional<float>(10.0f));
    EXPECT_TRUE(f.guide().hasConstructBlock());
    EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    EXPECT_TRUE(f.guide().hasPositionerBlock());
    // The count must be back at zero, or no later lock would be the outermost one and no release
    // would write back.
    EXPECT_EQ(f.guide().lockCount(), 0);
    EXPECT_FALSE(f.guide().isWritingBack());
    // The constructor's write-back placed the life-time parameter.
    EXPECT_EQ(f.guide().placedParams().count(f.guide().particleTimeBlockId()), 1u);
    // Empty again after the write-back, so that the next one starts its chain at the front of the
    // list and not behind a parameter placed earlier.
    EXPECT_FALSE(f.guide().lastPlacedParam());
}

TEST(EmitterGuide, NestedLocksWriteBackOnceAtTheOuterReleaseAndSuppressRereading)
{
    GuideFixture f;
    {
        const EmitterGuide::UpdateLock outer = f.guide().lockUpdates();
        {
            // The count goes 1, 2, then 1 again when this scope ends. That inner release writes
            // nothing, because the outer lock is still held.
            const EmitterGuide::UpdateLock inner = f.guide().lockUpdates();
            EXPECT_EQ(f.guide().lockCount(), 2);
            // Outside a lock this removal would cause a re-read by itself. Here both it and the
            // explicit call after the scope are ignored.
            f.emitter().removeBlock(f.guide().particleTimeBlockId());
        }
        f.guide().onEmitterChanged();
        // The probe starts at zero although the constructor has already written back once, so
        // these are counts of what the test caused.
        EXPECT_EQ(f.probe->count("write"), 0);
        EXPECT_EQ(f.probe->count("read"), 0);
        // Not re-read while locked.
        EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    }
    EXPECT_EQ(f.probe->count("write"), 1);
    // The release does not make up for the re-read that was suppressed; the guide learns of the
    // missing block at the next change reported outside a lock.
    EXPECT_EQ(f.probe->count("read"), 0);
    f.guide().onEmitterChanged();
    EXPECT_EQ(f.probe->count("read"), 1);
    EXPECT_FALSE(f.guide().hasParticleTimeBlock());
}

TEST(EmitterGuide, EmitterChangesReachTheGuideOutsideLocksOnly)
{
    GuideFixture f;
    // A function block added does not re-read; a removal, a link and a block change do.
    auto random = BlockFuncRandom::create();
    // Taken before the move, which leaves the pointer empty.
    const uuid randomId = random->id();
    f.emitter().addBlock(std::move(random));
    EXPECT_EQ(f.probe->count("read"), 0);
    // The count goes from 0 to 1 here: changing a value inside a block the emitter holds is
    // reported to the guide, even though the guide did not make that block.
    dynamic_cast<BlockFuncRandom*>(f.emitter().findBlock(randomId))->setStart(2.0f);
    EXPECT_EQ(f.probe->count("read"), 1);
    f.emitter().removeBlock(randomId);
    EXPECT_EQ(f.probe->count("read"), 2);
}

TEST(EmitterGuide, DeletedOwnBlocksMakeTheirReferencesInvalid)
{
    GuideFixture f;
    // No lock is held, so each removal in this test re-reads at once and the answers below need no
    // explicit onEmitterChanged().
    f.emitter().removeBlock(f.guide().constructBlockId());
    EXPECT_FALSE(f.guide().hasConstructBlock());
    EXPECT_TRUE(f.guide().hasParticleTimeBlock());
    f.emitter().removeBlock(f.guide().particleTimeBlockId());
    EXPECT_FALSE(f.guide().hasParticleTimeBlock());
    // The positioner is linked while the position change offers the particle position.
    EXPECT_TRUE(f.guide().hasPositionerBlock());
    // The id comes from the start-position section, not from the guide's own positioner id; losing
    // this block is enough to end the positioner reference.
    f.emitter().removeBlock(f.guide().positionStart()->positionBlockId());
    EXPECT_FALSE(f.guide().hasPositionerBlock());
}

TEST(EmitterGuide, ALockHeldByAThrowingChangeIsReleasedAndWritesBack)
{
    GuideFixture f;
    // Unwinding destroys the lock before the exception is caught, so the write-back runs while the
    // exception is in flight. An exception leaving the lock's destructor at that moment would end
    // the program.
    EXPECT_THROW(
        {
            const EmitterGuide::UpdateLock lock = f.guide().lockUpdates();
            throw std::runtime_error("setter failed");
        },
        std::runtime_error);
    EXPECT_EQ(f.guide().lockCount(), 0);
    EXPECT_EQ(f.probe->count("write"), 1);
}

TEST(EmitterGuide, ANestedWriteBackKeepsTheOuterWriteBackRunning)
{
    GuideFixture f;
    bool nested = false;
    bool writingAfterNested = false;
    // The hook runs inside a write-back and starts a second one. The flag is set before the nested
    // lock is taken; otherwise the nested write-back would enter this branch again and never stop.
    f.probe->onWrite = [&] {
        if (!nested) {
            nested = true;
            { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
            // Read after the nested write-back has ended but while the outer one still runs. If
            // the inner one simply cleared the flag on its way out, this would be false.
            writingAfterNested = f.guide().isWritingBack();
        }
    };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    // One write is the outer one, the other is the nested one started by the hook.
    EXPECT_EQ(f.probe->count("write"), 2);
    EXPECT_TRUE(writingAfterNested);
    EXPECT_FALSE(f.guide().isWritingBack());
}

TEST(EmitterGuide, TheValueCheckIsBatchedIntoOneWriteBack)
{
    GuideFixture f;
    // A position change without velocity.
    ASSERT_TRUE(f.guide().positionChange()->setType(Eg::PositionChange::None));
    // Baselines are taken here because setType() above may already have caused writes and events
    // of its own.
    const int writes = f.probe->count("write");
    const int events = f.probe->count("event");
    // No count can be -1, so the comparison below also fails if the hook is never reached.
    int writesDuringCheck = -1;
    f.probe->onEventHook = [&](const Eg::Event& event) {
        if (dynamic_cast<const Eg::EventVelocityChanged*>(&event)) {
            // A change made by the check takes and releases a lock of its own.
            { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
            // The check runs while the releasing lock still counts, so the inner release is not
            // the outermost and the count has not moved yet.
            writesDuringCheck = f.probe->count("write");
            // The mark is cleared before the events go out, so a change made by a listener does
            // not start the same check again.
            EXPECT_FALSE(f.guide().isStructureChanged());
        }
    };
    // The mark makes the next outermost release run the value check before it writes. The unmarked
    // release at the end of the test sends no further event.
    f.guide().markStructureChanged();
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(writesDuringCheck, writes);
    EXPECT_EQ(f.probe->count("write"), writes + 1);
    EXPECT_FALSE(f.guide().isStructureChanged());
    // Without a velocity that event is sent; the new guide's max-life terminator gives the
    // life-time connector.
    EXPECT_EQ(f.probe->count("event"), events + 1);
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(f.probe->count("event"), events + 1);
}

TEST(EmitterGuide, EventsSentDuringADeliveryAreQueuedInOrder)
{
    GuideFixture f;
    std::vector<int> delivered;
    // Tag 1 queues 2 and 3, then tag 2 queues 4 behind the waiting 3, which gives 1, 2, 3, 4.
    // Delivery by direct recursion would give 1, 2, 4, 3.
    f.probe->onEventHook = [&](const Eg::Event& event) {
        const auto* tagged = dynamic_cast<const Tagged*>(&event);
        if (!tagged) {
            return;
        }
        delivered.push_back(tagged->tag);
        if (tagged->tag == 1) {
            // The temporary is gone before its turn comes, so the queue has to keep a copy with
            // the full Tagged type, or the cast above would not find the tag.
            f.guide().sendEvent(Tagged(2));
            f.guide().sendEvent(Tagged(3));
            // Not delivered before the first event is done.
            EXPECT_EQ(delivered, std::vector<int>{1});
        }
        if (tagged->tag == 2) {
            f.guide().sendEvent(Tagged(4));
        }
    };
    // The outer call returns after the queue is empty, which is why the result can be checked
    // right away.
    f.guide().sendEvent(Tagged(1));
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4}));
}

TEST(EmitterGuide, CustomValueChangesForgetTheCustomValueParameterPlacings)
{
    GuideFixture f;
    auto a = BlockParamUserTyped<float>::create();
    const uuid aId = a->id();
    f.emitter().addBlock(std::move(a));
    // Placing from the write hook happens within the write-back but not on behalf of a custom
    // value, so the entry gets the flag false.
    f.probe->onWrite = [&] { f.guide().placeParamBlock(aId); };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    ASSERT_EQ(f.guide().placedParams().count(aId), 1u);
    EXPECT_FALSE(f.guide().placedParams().at(aId));
    // The event drops entries whose flag is true. Both parameters checked below carry false and
    // must survive it.
    f.guide().sendEvent(Eg::EventCustomValueChanged(uuid{}));
    // Placed outside the custom values: kept.
    EXPECT_EQ(f.guide().placedParams().count(aId), 1u);
    EXPECT_EQ(f.guide().placedParams().count(f.guide().particleTimeBlockId()), 1u);
}

TEST(EmitterGuide, ParameterPlacingChainsWithinAWriteBackAndKeepsEarlierPlaces)
{
    GuideFixture f;
    Emitter& emitter = f.emitter();
    // Only the test's parameters in the list.
    while (!emitter.paramBlocks().empty()) {
        // Copied before the removal. Index 0 is read afresh on each pass because the list shrinks,
        // and the guide's own life-time parameter goes too.
        const uuid id = emitter.paramBlocks().at(0);
        emitter.removeBlock(id);
    }
    const auto add = [&] {
        auto block = BlockParamUserTyped<float>::create();
        const uuid id = block->id();
        emitter.addBlock(std::move(block));
        return id;
    };
    const uuid x = add();
    const uuid a = add();
    const uuid y = add();
    const uuid b = add();
    const uuid c = add();
    ASSERT_EQ(emitter.paramBlocks().ids(), (std::vector<uuid>{x, a, y, b, c}));
    // From x, a, y, b, c the first placing moves a to the front, then b goes behind a and c behind
    // b, giving a, b, c, x, y. The hook runs again in the next write-back, when all three are
    // already recorded.
    f.probe->onWrite = [&] {
        f.guide().placeParamBlock(a);
        f.guide().placeParamBlock(b);
        f.guide().placeParamBlock(c);
    };
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(emitter.paramBlocks().ids(), (std::vector<uuid>{a, b, c, x, y}));
    // Moved by hand after the placing: stays where the user put it.
    emitter.paramBlocks().move(0, 4);
    // After the move a is last: b, c, x, y, a. The next write-back asks for the same three
    // placings and must leave this order alone.
    const std::vector<uuid> moved = emitter.paramBlocks().ids();
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    EXPECT_EQ(emitter.paramBlocks().ids(), moved);
    // An id the list does not hold changes nothing.
    f.guide().placeParamBlock(uuid{});
    EXPECT_EQ(f.guide().placedParams().count(uuid{}), 0u);
    // Leaving the list forgets the placing.
    emitter.removeBlock(a);
    EXPECT_EQ(f.guide().placedParams().count(a), 0u);
}

TEST(EmitterGuide, SharedBlocksAreCountedAndRemovedWithTheirLastUser)
{
    GuideFixture f;
    // The first call creates the block, the second raises the count and returns the same id.
    const uuid first = f.guide().acquireTimeBlock();
    const uuid second = f.guide().acquireTimeBlock();
    EXPECT_EQ(first, second);
    EXPECT_EQ(f.countBlocks("glob_time"), 1u);
    EXPECT_EQ(f.guide().timeBlock()->refCount, 2u);
    f.guide().releaseTimeBlock();
    EXPECT_EQ(f.countBlocks("glob_time"), 1u);
    f.guide().releaseTimeBlock();
    EXPECT_EQ(f.countBlocks("glob_time"), 0u);
    EXPECT_FALSE(f.guide().timeBlock());
    // A release without a user does nothing.
    f.guide().releaseTimeBlock();

    // The user deleted the block in between: the re-read marks it, the last release removes
    // nothing else.
    const uuid pos = f.guide().acquireEmitterPosBlock();
    // The second user makes the count 2, so the entry must outlive both the deleted block and the
    // first release.
    f.guide().acquireEmitterPosBlock();
    f.emitter().removeBlock(pos);
    // The entry stays with valid set to false instead of vanishing, so that the releases still to
    // come remain balanced.
    EXPECT_FALSE(f.guide().emitterPosBlock()->valid);
    f.guide().releaseEmitterPosBlock();
    f.guide().releaseEmitterPosBlock();
    EXPECT_FALSE(f.guide().emitterPosBlock());

    // Member function pointers let the remaining kinds of shared block run through the same
    // sequence.
    struct Case {
        uuid (EmitterGuide::*acquire)();
        void (EmitterGuide::*release)();
        const char* name;
    };
    for (const Case& c : {Case{&EmitterGuide::acquireEmitterDirBlock, &EmitterGuide::releaseEmitterDirBlock,
                               "glob_emitter_dir"},
                          Case{&EmitterGuide::acquireEmitterPosBlock, &EmitterGuide::releaseEmitterPosBlock,
                               "glob_emitter_pos"},
                          Case{&EmitterGuide::acquireEmitterRotBlock, &EmitterGuide::releaseEmitterRotBlock,
                               "glob_emitter_rot"},
                          Case{&EmitterGuide::acquireSystemTimeBlock, &EmitterGuide::releaseSystemTimeBlock,
                               "glob_system_time"}}) {
        // Read in each round, since the count keeps growing across the cases. An acquire made
        // outside a lock brings one write-back by itself.
        const int writes = f.probe->count("write");
        (f.guide().*c.acquire)();
        EXPECT_EQ(f.countBlocks(c.name), 1u) << c.name;
        EXPECT_EQ(f.probe->count("write"), writes + 1) << c.name;
        (f.guide().*c.release)();
        EXPECT_EQ(f.countBlocks(c.name), 0u) << c.name;
    }
}

TEST(EmitterGuide, RandomPlacesStayInsideTheLayoutRange)
{
    EXPECT_LT(EmitterGuide::unitFromBits(0xFEFEFEFEu), 1.0f);
    // The divisor is 2 to the power of 32, so the 32-bit range maps onto the unit range; this
    // value gives about 0.996.
    EXPECT_FLOAT_EQ(EmitterGuide::unitFromBits(0xFEFEFEFEu), static_cast<float>(0xFEFEFEFEu) / 4294967296.0f);
    EXPECT_EQ(EmitterGuide::unitFromBits(0), 0.0f);
    for (int i = 0; i < 1000; ++i) {
        const float r = EmitterGuide::randomInRange(0.0f, 1.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }

    GuideFixture f;
    f.emitter().setParamsLayoutDisp({0.0f, 200.0f});
    f.emitter().setGlobalsLayoutDisp({200.0f, 0.0f});
    f.emitter().setConstructsLayoutDisp({200.0f, 500.0f});
    // The same block is used for all rounds, so the call must set the position and not add to it:
    // added offsets would soon leave the range.
    auto block = BlockFuncRandom::create();
    for (int i = 0; i < 100; ++i) {
        f.guide().applyLayoutDisp(*block);
        // d = 200: x in [-200, 400), y in [0, 500).
        EXPECT_GE(block->position().x, -200.0f);
        EXPECT_LT(block->position().x, 400.0f);
        EXPECT_GE(block->position().y, 0.0f);
        EXPECT_LT(block->position().y, 500.0f);
    }
}

TEST(EmitterGuide, CounterpartsAreFoundBySystemIdThenEmitterId)
{
    GuideFixture source;
    GuideFixture target;
    auto original = BlockFuncRandom::create();
    const uuid originalId = original->id();
    source.emitter().addBlock(std::move(original));
    // The reference stays good because the source emitter is not changed again.
    const Block& sourceBlock = *source.emitter().findBlock(originalId);

    // By emitter id: a reflection copy keeps the emitter id and gets a new system id.
    std::unique_ptr<Block> byEmitter = sourceBlock.cloneForReflection(sourceBlock.emitterId(), boost::none);
    const uuid byEmitterId = byEmitter->id();
    target.emitter().addBlock(std::move(byEmitter));
    EXPECT_EQ(target.guide().counterpartBlockId(source.guide(), originalId), byEmitterId);

    // A block with the same system id wins.
    std::unique_ptr<Block> bySystem = sourceBlock.cloneForReflection(boost::none, sourceBlock.systemId());
    const uuid bySystemId = bySystem->id();
    target.emitter().addBlock(std::move(bySystem));
    // Both copies are in the target now, one matching by emitter id and one by system id, so this
    // shows which match is preferred.
    EXPECT_EQ(target.guide().counterpartBlockId(source.guide(), originalId), bySystemId);

    // Unknown in the source, or without counterpart: nil.
    EXPECT_TRUE(target.guide().counterpartBlockId(source.guide(), uuid{}).is_nil());
    // Each guide made a positioner of its own, but the two are unrelated blocks, so having the
    // same role does not make them counterparts.
    EXPECT_TRUE(target.guide().counterpartBlockId(source.guide(), source.guide().positionerBlockId()).is_nil());
}

TEST(EmitterGuide, WalksAreNullSafeOverABareGuide)
{
    Emitter emitter("bare");
    // This constructor makes neither blocks nor sections, so each call below meets empty
    // references.
    auto guide = std::make_shared<EmitterGuide>(emitter, Eg::SyncTag{});
    emitter.setGuide(guide);
    EXPECT_TRUE(emitter.allBlocks().empty());
    // With the mark set, the release also goes through the value check, which has to cope with
    // absent sections.
    guide->markStructureChanged();
    { const EmitterGuide::UpdateLock lock = guide->lockUpdates(); }
    guide->onEmitterChanged();
    guide->onReflectionDetached();
    guide->sendEvent(Eg::EventTerminationChanged());
    guide->prunePlacedParams();
    EXPECT_FALSE(guide->lifeTimeBlock());
    EXPECT_FALSE(guide->hasParticleTimeBlock());
    EXPECT_FALSE(guide->hasPositionerBlock());
    EXPECT_FALSE(guide->hasConstructBlock());
    EXPECT_EQ(guide->generation(), nullptr);
    EXPECT_EQ(guide->customValues(), nullptr);
    // None of the calls may create a block as a side effect.
    EXPECT_TRUE(emitter.allBlocks().empty());
}
