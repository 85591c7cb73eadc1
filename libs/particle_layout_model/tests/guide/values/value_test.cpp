/*
 * Checks guide values against a real emitter: a factory makes a value, a kind switch generates or
 * removes blocks and links, and the assertions read the outcome from both the value and the
 * emitter. ValueFixture gives the usual start, a fixed value in the probe part bound to a consumer
 * parameter; tests about factories or custom values begin from a plain guide instead. Block and
 * link counts are compared with baselines taken before the step under test, because the guide
 * brings blocks of its own. The last tests cover saving, copying into another guide and reading
 * older stored forms.
 */
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_steady.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// Keeps the settings the same between tests, so that they differ just in level and default kind.
// The random range starts as (0, 1) for the three components, which the factory test below reads
// back. No name or binding is set here; a test that needs them sets them on the factory before it
// creates values.
std::unique_ptr<ValueFactory> factoryAt(EmitterGuide& guide, int level, ValueKind defaultKind = ValueKind::Fixed)
{
    return ValueFactory::make(guide, level, defaultKind, glm::vec3(0.0f), {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}},
                              {}, Path<glm::vec2>());
}

// A guide whose probe part holds one value of the factory, feeding a consumer of n components.
struct ValueFixture : GuideFixture {
    // Members initialise in declaration order, so the consumer is in the emitter before the
    // factory is built. Name and binding then go onto the factory ahead of the value's creation: a
    // value made by a factory without a binding does not feed a consumer.
    explicit ValueFixture(int level, uint8_t n = 1, const char* name = "Size")
        : consumerId(addConsumer(emitter(), n).id())
        , factory(factoryAt(guide(), level))
    {
        factory->setName(name, false);
        const ValueBinding binding = consumerBinding(emitter(), consumerId, n);
        factory->setBinding(binding.consumerId, binding.inputKey, binding.consumerProp);
        // Held until the constructor returns, so the lock is released with the value already in
        // the probe's list.
        const EmitterGuide::UpdateLock lock = guide().lockUpdates();
        // The true asks for a value that feeds the consumer; it takes effect because the factory
        // has a binding by now.
        probe->values.push_back(factory->createOfDefaultKind(n, true));
    }

    Value& value() { return *probe->values.front(); }
    // Looked up by id on each call, so it needs the consumer to be still in the emitter.
    BlockParamUser& consumer() { return *emitter().findBlock(consumerId)->asParam()->asParamUser(); }
    // For fixtures with n = 1. With n = 3 the consumer is a vec3 parameter and the reference cast
    // throws std::bad_cast.
    BlockParamUserTyped<float>& floatConsumer() { return dynamic_cast<BlockParamUserTyped<float>&>(consumer()); }

    uuid consumerId;
    std::unique_ptr<ValueFactory> factory;
};

} // namespace

// Neighbouring rows isolate one condition. For three components, going from level 4 to 5 adds code
// 16 alone; at level 1, going from one component to three adds 17; for one component, level 7 adds
// 3, 4 and 5 to what level 6 offers.
TEST(ValueKinds, OfferedKindsFollowTheLevelTheCountAndTheGuide)
{
    GuideFixture f;
    struct Case {
        int level;
        uint8_t n;
        std::vector<int> expected;
    };
    // The kinds by their stored codes. The new guide's max-life terminator offers the maximum-life
    // connector (3), its steady position change the velocity (5).
    const std::vector<Case> cases{
        {10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {10, 2, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {4, 3, {0, 1, 2, 6, 7, 10, 11, 12, 13, 14, 15, 17}},
        {5, 3, {0, 1, 2, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}},
        {1, 3, {0, 6, 7, 10, 17}},
        {1, 1, {0, 6, 7, 10}},
        {6, 1, {0, 1, 2, 6, 7, 10}},
        {7, 1, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        // The kind passed to create is not checked against the offer: at level 0 the expected list
        // is empty, yet a Fixed value is still made and can be asked.
        const std::unique_ptr<Value> value = factoryAt(f.guide(), c.level)->create(c.n, ValueKind::Fixed, false);
        std::vector<int> codes;
        for (const ValueKind kind : value->allowedKinds()) {
            codes.push_back(static_cast<int>(kind));
        }
        // Comparing vectors compares order as well, so the kinds must come in ascending order of
        // code.
        EXPECT_EQ(codes, c.expected) << "level " << c.level << ", count " << int(c.n);
        // These two kinds must be refused in each row, both when asked about and when set.
        EXPECT_FALSE(value->isKindAllowed(ValueKind::OverCustomValue));
        EXPECT_FALSE(value->isKindAllowed(ValueKind::CustomValue));
        // One past 17, the highest code in the table: a number outside the table has to give
        // false.
        EXPECT_FALSE(value->isKindAllowed(static_cast<ValueKind>(18)));
        EXPECT_FALSE(value->setKind(ValueKind::OverCustomValue));
        EXPECT_FALSE(value->setKind(ValueKind::CustomValue));
    }
}

// Follows one value from fixed to random and back to fixed, and checks that the emitter ends with
// the same block and link counts as at the start.
TEST(Value, SwitchingKindsCreatesLinksAndRemovesTheBlocksBehindThem)
{
    ValueFixture f(7);
    const uint32_t guideLinks = f.emitter().numLinks();
    // The guide's rotation holds a float parameter too.
    const size_t floats = f.countBlocks("param_user_float");
    Value& value = f.value();
    ASSERT_EQ(value.kind(), ValueKind::Fixed);
    ASSERT_NE(dynamic_cast<Value::FixedProp*>(value.kindObject()), nullptr);
    // The fixed value is the consumer's override; nothing is generated.
    EXPECT_FALSE(f.consumer().isInitExternal());
    // The 4 set here is the number from which the random range is derived further down.
    ASSERT_TRUE(dynamic_cast<Value::FixedBase*>(value.kindObject())->setValue(0, 4.0f));
    EXPECT_EQ(f.floatConsumer().init(), 4.0f);
    EXPECT_EQ(f.countBlocks("func_random"), 0u);

    const int writes = f.probe->count("write");
    const uuid instance = value.instanceId();
    // Choosing the current kind changes nothing: it returns false, keeps the instance id and
    // causes no write.
    EXPECT_FALSE(value.setKind(ValueKind::Fixed));
    EXPECT_EQ(value.instanceId(), instance);
    EXPECT_EQ(f.probe->count("write"), writes);

    // Fixed 4 becomes the range (2, 6); a level-7 random value with a name is exposed.
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // The whole switch reaches the probe as a single write, although it adds two blocks and two
    // links.
    EXPECT_EQ(f.probe->count("write"), writes + 1);
    EXPECT_NE(value.instanceId(), instance);
    // The range runs from half to one and a half times the fixed value: 4 gives 2 and 6, just as 8
    // gives 4 and 12 in the factory test.
    EXPECT_EQ(value.data().random[0], (std::pair<float, float>(2.0f, 6.0f)));
    ASSERT_EQ(f.countBlocks("func_random"), 1u);
    const auto* random = dynamic_cast<const BlockFuncRandom*>(f.blocksNamed("func_random").front());
    EXPECT_EQ(random->start(), 2.0f);
    EXPECT_EQ(random->end(), 6.0f);
    ASSERT_TRUE(value.isExposed());
    ASSERT_TRUE(value.userParamId());
    // The baseline already counts the consumer itself and the rotation's parameter; the one more
    // is the parameter that exposes this value.
    ASSERT_EQ(f.countBlocks("param_user_float"), floats + 1);
    const Block* user = f.emitter().findBlock(*value.userParamId());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->asParam()->asParamUser()->name(), "Size");
    EXPECT_TRUE(f.consumer().isInitExternal());
    // The chain is random block, user parameter, consumer, joined by two links. The random block
    // feeds the initial value of the user parameter and not the consumer directly.
    EXPECT_TRUE(f.emitter().findLinkIndexBetween(*random, BlockFuncRandom::OutputKey, *user, BlockParamUser::InitKey));
    EXPECT_TRUE(f.emitter().findLinkIndexBetween(*user, BlockParamUser::OutputKey, f.consumer(), BlockParamUser::InitKey));
    // The user parameter is placed right after those placed before it in the write-back: the
    // life-time parameter, then the position sections' and the rotation's ("Angle" last).
    const auto& params = f.emitter().paramBlocks();
    EXPECT_EQ(params.at(0), f.guide().particleTimeBlockId());
    const auto& steady = dynamic_cast<const Eg::PositionChangeSteady&>(*f.guide().positionChange()->kind());
    const auto& rotation = dynamic_cast<const Eg::RotationControlled&>(*f.guide().rotation()->controlled());
    // Positions are compared relative to a neighbour's index, so the test does not depend on how
    // many parameters come earlier.
    EXPECT_EQ(params.at(params.indexOf(steady.updaterBlockId()) + 1), rotation.angleBlockId());
    EXPECT_EQ(params.at(params.indexOf(rotation.angleBlockId()) + 1), *value.userParamId());
    // Once exposed, the value's output is that of the user parameter, the last block in its chain,
    // and not that of the random block.
    EXPECT_TRUE(value.outputConnector() == user->findConnectorRef(BlockParamUser::OutputKey));
    // After the guide is told of an emitter change, the value must still recognise its own blocks
    // and links.
    f.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());

    // Back to fixed: the range's middle, the blocks gone, the consumer internal again.
    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
    EXPECT_EQ(f.countBlocks("param_user_float"), floats);
    EXPECT_FALSE(value.userParamId());
    EXPECT_FALSE(f.consumer().isInitExternal());
    // The middle of (2, 6) is 4, so the round trip returns the number that was set at first.
    EXPECT_EQ(f.floatConsumer().init(), 4.0f);
    // Back to the starting count, so both links of the chain are gone and none is left dangling.
    EXPECT_EQ(f.emitter().numLinks(), guideLinks);
    f.guide().onEmitterChanged();
    EXPECT_TRUE(value.isValid());
}

TEST(Value, ABrokenLinkMakesTheValueInvalidAndItIsNotWrittenAgain)
{
    ValueFixture f(7);
    const uint32_t guideLinks = f.emitter().numLinks();
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // One link from the random block to the user parameter and one from there to the consumer.
    ASSERT_EQ(f.emitter().numLinks(), guideLinks + 2u);
    // The user removes the link into the consumer.
    const Block& consumer = f.consumer();
    f.emitter().removeLinksAt(*consumer.findConnectorRef(BlockParamUser::InitKey));
    // Validity drops without the test announcing the change to the guide.
    EXPECT_FALSE(value.isValid());
    { const EmitterGuide::UpdateLock lock = f.guide().lockUpdates(); }
    // Of the two links one was removed, which leaves one. Had releasing the lock written the value
    // again, the count would be back at two.
    EXPECT_EQ(f.emitter().numLinks(), guideLinks + 1u);
}

TEST(Value, RemovingTheValueRemovesEveryBlockItMade)
{
    ValueFixture f(10, 3);
    // Taken before the switch, since the guide may hold vec3 distribution blocks of its own.
    const size_t distribVec3 = f.countBlocks("func_distrib_vec3");
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // Three components need three random blocks, one distribution block to join them into a vector
    // and one exposed parameter. With the consumer, that makes two vec3 parameters.
    EXPECT_EQ(f.countBlocks("func_random"), 3u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3 + 1);
    EXPECT_EQ(f.countBlocks("param_user_vec3"), 2u);
    value.removeBlocks();
    EXPECT_EQ(f.countBlocks("func_random"), 0u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec3"), distribVec3);
    // The one left is the consumer, which belongs to the fixture and must survive the value's
    // removal.
    EXPECT_EQ(f.countBlocks("param_user_vec3"), 1u);
}

TEST(Value, ReshapeRebuildsTheUserParameterForTheNewCount)
{
    ValueFixture f(10, 1);
    // Counted while the value is still fixed, so it does not include the float parameter that the
    // switch to random adds.
    const size_t floats = f.countBlocks("param_user_float");
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    // Stays locked to the end of the test, so the counts below show what setDimensions does by
    // itself and not what a write on release would do.
    const EmitterGuide::UpdateLock lock = f.guide().lockUpdates();
    value.setDimensions(2);
    EXPECT_EQ(value.dimensions(), 2);
    // One random block per component, now joined by a vec2 distribution block. The float parameter
    // made for the single component has been replaced by a vec2 one.
    EXPECT_EQ(f.countBlocks("func_random"), 2u);
    EXPECT_EQ(f.countBlocks("func_distrib_vec2"), 1u);
    EXPECT_EQ(f.countBlocks("param_user_vec2"), 1u);
    EXPECT_EQ(f.countBlocks("param_user_float"), floats); // the consumer and the rotation's
}

TEST(Value, RenamingItsCustomValueRenamesTheUserParameter)
{
    GuideFixture f;
    // Its first byte is 1, so it differs from the nil id that the second event carries.
    const uuid customValue = boost::uuids::uuid{{1}};
    std::unique_ptr<ValueFactory> factory = factoryAt(f.guide(), 2, ValueKind::Random);
    factory->setName("Wind", true).setCustomValueId(customValue);
    // No binding is set and no consumer is asked for: the user parameter exists here without
    // feeding anything in the test.
    f.probe->values.push_back(factory->createOfDefaultKind(1, false));
    Value& value = *f.probe->values.front();
    // A custom value's non-fixed value is exposed at once.
    ASSERT_TRUE(value.userParamId());
    // The event carries the id and the new name. The value compares the id with its own and passes
    // the name on to its user parameter.
    f.guide().sendEvent(EventCustomValueRenamed(customValue, "Gust"));
    EXPECT_EQ(f.emitter().findBlock(*value.userParamId())->asParam()->asParamUser()->name(), "Gust");
    // Another custom value's renaming leaves it.
    f.guide().sendEvent(EventCustomValueRenamed(uuid{}, "Other"));
    EXPECT_EQ(f.emitter().findBlock(*value.userParamId())->asParam()->asParamUser()->name(), "Gust");
}

// The saved form stores ids of blocks, not the blocks. Loading into the same guide therefore finds
// them again, and the loaded value is valid at once.
TEST(Value, SavedFormRoundTrips)
{
    ValueFixture f(7);
    Value& value = f.value();
    ASSERT_TRUE(value.setKind(ValueKind::Random));
    value.setShowAsColour(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { value.save(saver); }, Tags::On);
    std::unique_ptr<Value> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = f.factory->load(loader); });
    EXPECT_EQ(loaded->kind(), ValueKind::Random);
    EXPECT_EQ(loaded->instanceId(), value.instanceId());
    EXPECT_EQ(loaded->userParamId(), value.userParamId());
    EXPECT_TRUE(loaded->isExposed());
    EXPECT_TRUE(loaded->showAsColour());
    EXPECT_TRUE(loaded->feedsConsumer());
    EXPECT_TRUE(loaded->isValid());
    const auto* random = dynamic_cast<Value::Random*>(loaded->kindObject());
    ASSERT_NE(random, nullptr);
    // Equal ids show that loading refers to the existing random blocks instead of making new ones.
    EXPECT_EQ(random->randomBlockIds(), dynamic_cast<Value::Random*>(value.kindObject())->randomBlockIds());
}

TEST(Value, CopyingIntoAGuideWithoutTheUserParameterClearsItsId)
{
    ValueFixture source(7);
    ASSERT_TRUE(source.value().setKind(ValueKind::Random));
    GuideFixture target;
    // The factory is moved to the target guide without a binding first, so the blank value belongs
    // to that guide; syncing then brings over the kind and the instance id.
    std::unique_ptr<Value> copy = source.factory->clone(target.guide(), boost::none)->newBlankFrom(source.value());
    copy->syncReflection(source.value());
    EXPECT_EQ(copy->kind(), ValueKind::Random);
    EXPECT_EQ(copy->instanceId(), source.value().instanceId());
    // The id names a block in the source's emitter that the target lacks. Being exposed is a
    // setting and is kept, even without a parameter behind it.
    EXPECT_FALSE(copy->userParamId());
    EXPECT_TRUE(copy->isExposed());
    EXPECT_NE(dynamic_cast<Value::Random*>(copy->kindObject()), nullptr);
}

TEST(ValueFactory, HoldersKeepTheirOwnDataAndBindings)
{
    GuideFixture f;
    std::unique_ptr<ValueFactory> factory = factoryAt(f.guide(), 10);
    // Changes the fixed default alone; the random default stays (0, 1), as the checks on b and on
    // the factory show.
    factory->setFixedDefault({3.0f, 0.0f, 0.0f});
    std::unique_ptr<Value> a = factory->create(1, ValueKind::Fixed, false);
    std::unique_ptr<Value> b = factory->create(1, ValueKind::Fixed, false);
    ASSERT_TRUE(dynamic_cast<Value::FixedBase*>(a->kindObject())->setValue(0, 8.0f));
    ASSERT_TRUE(a->setKind(ValueKind::Random));
    EXPECT_EQ(a->data().random[0], (std::pair<float, float>(4.0f, 12.0f)));
    // Switching a recalculated its own range. The other value and the factory still have the
    // default, so data is not shared between holders.
    EXPECT_EQ(b->data().random[0], (std::pair<float, float>(0.0f, 1.0f)));
    EXPECT_EQ(factory->data().random[0], (std::pair<float, float>(0.0f, 1.0f)));

    // A clone without binding makes values that never link themselves to a consumer.
    Block& consumer = addConsumer(f.emitter(), 1);
    const ValueBinding binding = consumerBinding(f.emitter(), consumer.id(), 1);
    factory->setBinding(binding.consumerId, binding.inputKey, binding.consumerProp);
    std::unique_ptr<ValueFactory> unbound = factory->clone(f.guide(), boost::none);
    std::unique_ptr<Value> loose = unbound->create(1, ValueKind::Random, true);
    // The true passed to create is not enough by itself: without a binding the value does not feed
    // a consumer, and writing it leaves the consumer's input unlinked.
    EXPECT_FALSE(loose->feedsConsumer());
    loose->writeToEmitter();
    EXPECT_FALSE(f.emitter().findLinkIndex(*consumer.findConnectorRef(BlockParamUser::InitKey)));

    // A slot is filled once.
    ValueSlot slot;
    slot.assign(*a, *factory);
    Value* first = slot.get();
    ASSERT_NE(first, nullptr);
    slot.assign(*b, *factory);
    EXPECT_EQ(slot.get(), first);
    EXPECT_EQ(first->kind(), ValueKind::Fixed);
}

TEST(Value, OlderBodiesAreUpgraded)
{
    ValueFixture f(7);
    // Stored version 4: older groups first, no consumer flag, no instance id, no colour flag.
    // Version 0 also has no valid flag: it comes from the kind object and the links.
    const auto body = [&](uint32_t version, bool kindValid) {
        // Writes the stored bytes by hand, in the order the loader reads them. The group objects
        // end with their scope, so the inner braces decide which fields lie inside a group.
        return bytesOf([&, version, kindValid](Sl::Saver& saver) {
            {
                Sl::SaverGroup count(saver, 0);
                saver.writeUInt8(nullptr, 1);
            }
            Sl::SaverGroup group(saver, version);
            // The loader has to step over these four groups to reach the kind; their content of 99
            // plays no part in the checks.
            for (int i = 0; i < 4; ++i) {
                Sl::SaverGroup old(saver, 0);
                saver.writeUInt32(nullptr, 99);
            }
            saver.writeUInt8(nullptr, 0);
            {
                Sl::SaverGroup count(saver, 0);
                saver.writeUInt8(nullptr, 1);
            }
            {
                Sl::SaverGroup kindBody(saver, 8);
                saver.writeBool(nullptr, kindValid);
                saveRefl(saver, nullptr, Refl<std::vector<float>>({2.0f}));
            }
            saver.writeBool(nullptr, false);
            {
                Sl::SaverGroup param(saver, 0);
                saver.writeBool(nullptr, false);
            }
            if (version >= 1) {
                saver.writeBool(nullptr, true);
            }
        });
    };
    std::unique_ptr<Value> v4;
    readAll(body(4, true), [&](Sl::Loader& loader) { v4 = f.factory->load(loader); });
    // With no consumer flag stored, the value is taken to feed its consumer.
    EXPECT_TRUE(v4->feedsConsumer());
    EXPECT_NE(dynamic_cast<Value::FixedProp*>(v4->kindObject()), nullptr);
    EXPECT_FALSE(v4->instanceId().is_nil());
    std::unique_ptr<Value> again;
    readAll(body(4, true), [&](Sl::Loader& loader) { again = f.factory->load(loader); });
    // The same bytes loaded twice give different instance ids, so a missing id is newly made at
    // each load and not derived from the content.
    EXPECT_NE(again->instanceId(), v4->instanceId());
    EXPECT_FALSE(v4->showAsColour());
    EXPECT_TRUE(v4->isValid());

    std::unique_ptr<Value> v0;
    readAll(body(0, false), [&](Sl::Loader& loader) { v0 = f.factory->load(loader); });
    // The two version 0 bodies differ just in the flag inside the kind's body, and the validity of
    // the value follows it.
    EXPECT_FALSE(v0->isValid());
    readAll(body(0, true), [&](Sl::Loader& loader) { v0 = f.factory->load(loader); });
    EXPECT_TRUE(v0->isValid());
}
