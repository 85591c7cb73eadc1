/*
 * Covers two kinds of value that depend on something kept elsewhere. An emitter property has a
 * global parameter block typed by its component count, and writes name and components through to
 * it. The custom value kind builds nothing itself: it holds the id of an entry in the guide's list
 * and passes on that entry's output. The tests change one side and check the other, then look at
 * reshaping, copying and what a stored body brings back.
 */
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/multi_value.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

namespace {

constexpr int Level = 7;

TEST(GuideEmitterProperty, ANewPropertyIsAGlobalParameterOfItsType)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 3, {1.0f, 2.0f, 3.0f});
    auto* block = setup.blockOf<BlockGlobParamTyped<glm::vec3>>(property.blockId());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->nameProp().overrideValue(), std::string("NewProperty"));
    EXPECT_TRUE(block->valueProp().overrideValue() == glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(property.outputConnector() == block->findConnectorRef(BlockGlobParam::OutputKey));
    EXPECT_EQ(property.name(), "NewProperty");

    // The return value tells whether something changed: writing 5 is a change, and writing 5 again
    // right after it is not.
    EXPECT_TRUE(property.setComponent(2, 5.0f));
    EXPECT_EQ(block->defaultValue(), glm::vec3(1.0f, 2.0f, 5.0f));
    EXPECT_FALSE(property.setComponent(2, 5.0f));
    // An index the value does not have names x.
    EXPECT_TRUE(property.setComponent(7, 4.0f));
    EXPECT_EQ(property.component(0), 4.0f);

    property.readFromEmitter();
    EXPECT_TRUE(property.isValid());
    EXPECT_EQ(property.component(2), 5.0f);
}

TEST(GuideEmitterProperty, ASingleComponentPropertyHasOneValueWhateverTheIndex)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 1, {1.0f});
    // With one component, index 1 falls back to component 0, and reads do the same, so 6 comes
    // back for index 0 as well as for index 2.
    EXPECT_TRUE(property.setComponent(1, 6.0f));
    EXPECT_EQ(property.component(0), 6.0f);
    EXPECT_EQ(property.component(2), 6.0f);
    EXPECT_EQ(setup.blockOf<BlockGlobParamTyped<float>>(property.blockId())->defaultValue(), 6.0f);
}

TEST(GuideEmitterProperty, NamingAndResettingFollowTheBlock)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 2, {1.0f, 2.0f});
    auto* block = setup.blockOf<BlockGlobParamTyped<glm::vec2>>(property.blockId());
    // Kept as a copy, so that the check after setName compares with the old state. Setting the
    // name it already has must not give the block a new revision, or an unchanged property would
    // look edited.
    const boost::uuids::uuid revision = block->revision();
    EXPECT_FALSE(property.setName("NewProperty"));
    EXPECT_EQ(block->revision(), revision);

    EXPECT_TRUE(property.setName("wind"));
    EXPECT_EQ(block->name(), "wind");
    // Resetting clears the override in the property and in the block. If one side kept it, the two
    // would disagree about the name.
    property.resetName();
    EXPECT_FALSE(property.nameRefl().hasOverride());
    EXPECT_FALSE(block->nameProp().hasOverride());

    property.setComponent(0, 9.0f);
    property.resetValue();
    EXPECT_FALSE(property.valueRefl()->hasOverride());
    EXPECT_FALSE(block->valueProp().hasOverride());
}

TEST(GuideEmitterProperty, ReshapingRebuildsTheBlockAndRepeatsTheLastComponent)
{
    GuideEmitter setup{SyncTag{}};
    Value::EmitterProperty property(*setup.guide, Level, 3, {1.0f, 2.0f, 3.0f});
    property.setName("wind");
    // Copied before reshaping, because a block's type is fixed by its component count:
    // setDimensions has to make a new block with a new id and remove this one.
    const boost::uuids::uuid first = property.blockId();

    property.setDimensions(2);
    auto* vec2 = setup.blockOf<BlockGlobParamTyped<glm::vec2>>(property.blockId());
    ASSERT_TRUE(vec2);
    EXPECT_NE(property.blockId(), first);
    EXPECT_FALSE(setup.emitter.findBlock(first));
    EXPECT_EQ(vec2->defaultValue(), glm::vec2(1.0f, 2.0f));

    // Components lost by shrinking do not come back: (1, 2, 3) became (1, 2), and growing repeats
    // the last one, giving (1, 2, 2). The name is carried over to the new block.
    property.setDimensions(3);
    auto* vec3 = setup.blockOf<BlockGlobParamTyped<glm::vec3>>(property.blockId());
    ASSERT_TRUE(vec3);
    EXPECT_EQ(vec3->defaultValue(), glm::vec3(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(vec3->name(), "wind");
    EXPECT_EQ(setup.countOf("glob_param_vec2"), 0u);
}

TEST(GuideEmitterProperty, AGlobalParameterOfAnotherTypeIsAcceptedAsItIs)
{
    GuideEmitter setup{SyncTag{}};
    auto other = BlockGlobParamTyped<glm::vec2>::create();
    other->setName(std::string("other"));
    const boost::uuids::uuid otherId = other->id();
    setup.emitter.addBlock(std::move(other));

    // A vec2 block where a float one was expected reads back valid and changes nothing.
    Value::EmitterProperty moved(*setup.guide, Level, 1, {4.0f});
    moved.setName("speed");
    const SlTest::Bytes redirected = SlTest::bytesOf([&](Sl::Saver& s) { moved.save(s); });
    // There is no call to point a property at a foreign block, so the id is replaced in the saved
    // bytes. This relies on the id being stored as its raw bytes in one run; the replacement has
    // the same length, so the rest of the archive stays intact.
    SlTest::Bytes patched = redirected;
    const auto at = std::search(patched.begin(), patched.end(), moved.blockId().begin(), moved.blockId().end());
    // Has to stop the test here: with the id not found, the copy below would write past the end of
    // the buffer.
    ASSERT_NE(at, patched.end());
    std::copy(otherId.begin(), otherId.end(), at);
    std::unique_ptr<Value::EmitterProperty> pointed;
    SlTest::readAll(patched, [&](Sl::Loader& l) { pointed = std::make_unique<Value::EmitterProperty>(*setup.guide, Level, l); });
    ASSERT_EQ(pointed->blockId(), otherId);
    pointed->readFromEmitter();
    EXPECT_TRUE(pointed->isValid());
    // Value and name come from the stored body, 4 and "speed". The vec2 block named "other" makes
    // the property valid but supplies neither.
    EXPECT_EQ(pointed->component(0), 4.0f);
    EXPECT_EQ(pointed->name(), "speed");
}

TEST(GuideEmitterProperty, TheBodyRoundTrips)
{
    GuideEmitter setup{SyncTag{}};
    for (uint8_t n : {1, 2, 3}) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(n));
        Value::EmitterProperty property(*setup.guide, Level, n, {1.0f, 2.0f, 3.0f});
        // For one component the index 1 falls back to component 0, so all three counts get a
        // changed value to store.
        property.setComponent(1, 7.0f);
        property.setName("p");
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { property.save(s); });
        std::unique_ptr<Value::EmitterProperty> loaded;
        SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Value::EmitterProperty>(*setup.guide, Level, l); });
        EXPECT_EQ(loaded->dimensions(), n);
        EXPECT_EQ(loaded->blockId(), property.blockId());
        EXPECT_EQ(loaded->name(), "p");
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_EQ(loaded->component(i), property.component(i));
        }
        // Saving the loaded property must give the same bytes, which also covers stored state that
        // has no check of its own above.
        EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    }
}

struct CustomValueKindFixture : testing::Test {
    CustomValueKindFixture()
    {
        // The list belongs to the guide inside setup, which is built before this constructor body
        // runs. The fixture keeps a plain pointer and must not delete it.
        list = setup.guide->customValues();
        list->add();
    }
    Eg::CustomValue& custom() { return list->at(0); }

    GuideEmitter setup;
    CustomValueList* list = nullptr;
};

TEST_F(CustomValueKindFixture, TheKindNamesTheCustomValuesOutputWhileItExists)
{
    Value::CustomValue kind(*setup.guide, Level, 1, custom().id());
    kind.readFromEmitter();
    EXPECT_TRUE(kind.isValid());
    EXPECT_TRUE(kind.outputConnector() == custom().outputConnector());
    EXPECT_TRUE(kind.supportsDimensions(1));
    // The supported count is that of the custom value, which has one component when new.
    EXPECT_FALSE(kind.supportsDimensions(2));

    list->removeAt(0);
    // The kind finds its entry by id on reading. With the entry gone it stays usable as an object,
    // but has no output and supports no component count.
    kind.readFromEmitter();
    EXPECT_FALSE(kind.isValid());
    EXPECT_FALSE(kind.outputConnector());
    EXPECT_FALSE(kind.supportsDimensions(1));
}

TEST_F(CustomValueKindFixture, ACopyTakesValidityAndIdButKeepsItsCount)
{
    Value::CustomValue source(*setup.guide, Level, 1, custom().id());
    auto copy = source.createEmpty(*setup.guide, boost::none);
    copy->syncReflection(source);
    auto& typed = dynamic_cast<Value::CustomValue&>(*copy);
    EXPECT_EQ(typed.customValueId(), custom().id());
    // The source was never read from the emitter, so a kind made from an id starts out valid, and
    // the sync hands that on.
    EXPECT_TRUE(typed.isValid());
    EXPECT_EQ(typed.dimensions(), 1u);
    EXPECT_TRUE(typed.outputConnector() == source.outputConnector());

    // Shows what a sync leaves alone: the id is replaced by the source's, while the count of 2
    // stays although the source has 1.
    Value::CustomValue twoComponents(*setup.guide, Level, 2, boost::uuids::uuid{});
    twoComponents.syncReflection(source);
    EXPECT_EQ(twoComponents.dimensions(), 2u);
    EXPECT_EQ(twoComponents.customValueId(), custom().id());
}

TEST_F(CustomValueKindFixture, TheStoredKindIsNotValidUntilRead)
{
    Value::CustomValue kind(*setup.guide, Level, 1, custom().id());
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { kind.save(s); });
    std::unique_ptr<Value::CustomValue> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Value::CustomValue>(*setup.guide, Level, l); });
    EXPECT_EQ(loaded->customValueId(), custom().id());
    // Validity is not restored from the stored body. A loaded kind has to be read once before its
    // state can be relied on.
    EXPECT_FALSE(loaded->isValid());
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

} // namespace
