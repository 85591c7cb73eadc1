/*
 * Covers prop changers, which pair a property for reading with a setter for writing, so that an
 * editor can change it without knowing its owner. The setter is either a member function of a
 * block or any callable. castToInt() wraps a changer so that enumerations and unsigned numbers are
 * read and written as int.
 */
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/props/prop_changer.h"

#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

using namespace Plm;
using namespace PlmTest;

TEST(PropChanger, ResetThroughABlockSetterClearsTheOverrideAndTouchesDeep)
{
    auto velocity = BlockParamVelocity::create();
    TestOwner owner;
    velocity->setOwner(&owner);
    const auto changer = makePropChanger(velocity->addVelProp(), *velocity, &BlockParamVelocity::setAddVel);

    changer->setOverride(false);
    EXPECT_TRUE(changer->hasOverride());
    EXPECT_FALSE(*changer->value());
    EXPECT_FALSE(velocity->addVel());
    // Taken after the first change, so the comparison below shows that the reset changes the
    // revision by itself.
    const auto revision = velocity->revision();

    changer->resetOverride();
    EXPECT_FALSE(changer->hasOverride());
    EXPECT_TRUE(*changer->value());
    EXPECT_EQ(changer->value(), &velocity->addVelProp().defaultValue()); // the default itself, no copy
    EXPECT_NE(velocity->revision(), revision);
    // One entry for each of the two calls, both deep.
    EXPECT_EQ(owner.changes, (std::vector<bool>{true, true}));

    EXPECT_FALSE(changer->isShared());
    EXPECT_FALSE(changer->isExternal());
    changer->setExternal(true);
    EXPECT_TRUE(velocity->addVelProp().isExternal());
}

TEST(PropChanger, CastedChangerShowsAnEnumerationAsAnIntegerThroughOneCache)
{
    auto block = BlockParamEmitter::create();
    auto changer = castToInt(makePropChanger(block->drawOrderProp(), *block, &BlockParamEmitter::setDrawOrder));

    const int* first = changer->value();
    EXPECT_EQ(*first, 1);
    changer->setOverride(0);
    EXPECT_EQ(block->drawOrder(), BlockParamEmitter::EnumDrawOrder::BeforeParent);
    const int* second = changer->value();
    // Both calls return the address of one cached int that is refreshed on reading. A caller that
    // wants to keep a value has to copy it.
    EXPECT_EQ(second, first);
    EXPECT_EQ(*second, 0);
    EXPECT_TRUE(changer->hasOverride());
    changer->resetOverride();
    EXPECT_EQ(*changer->value(), 1);
    EXPECT_FALSE(changer->hasOverride());
}

TEST(PropChanger, UnsignedNumbersAndEditorFunctions)
{
    TestFunc func;
    std::vector<boost::optional<float>> calls;
    // The callable receives boost::none for a reset. This one only records its calls.
    const auto changer = makePropChanger(func.gain(), [&](const boost::optional<float>& v) { calls.push_back(v); });
    changer->setOverride(2.0f);
    changer->resetOverride();
    // The function decides: it stored nothing, so the property is unchanged.
    EXPECT_EQ(calls, (std::vector<boost::optional<float>>{2.0f, boost::none}));
    EXPECT_FALSE(func.gain().hasOverride());

    Prop<uint32_t> count(func, 300u);
    // Unlike the recording function above, this one stores the value, so setting the int 7 reaches
    // the property as 7u.
    auto casted = castToInt(makePropChanger(count, [&count](const boost::optional<uint32_t>& v) { count.setOverride(v); }));
    EXPECT_EQ(*casted->value(), 300);
    casted->setOverride(7);
    EXPECT_EQ(count.value(), 7u);
}
