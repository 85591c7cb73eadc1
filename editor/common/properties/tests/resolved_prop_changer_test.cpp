#include "common/properties/sheet/resolved_prop_changer.h"
#include "common/properties/testing/properties_testing.h"

#include <gtest/gtest.h>

namespace {

// An owner with a setter, as the effect and the emitter have them.
class Owner : public PropertiesTesting::TestProps {
public:
    Plm::PropBaseTyped<float>& sizeProp() { return size; }
    void setSize(const boost::optional<float>& value)
    {
        ++setterCalls;
        size.edit(value);
    }
    int setterCalls = 0;
};

TEST(ResolvedPropChanger, FindsItsOwnerAtEveryCallAndDoesNothingWithoutOne)
{
    auto first = std::make_unique<Owner>();
    Owner second;
    Owner* current = first.get();
    const auto changer = Ple::makeResolvedChanger(std::function<Owner*()>([&current] { return current; }),
                                                  &Owner::sizeProp, &Owner::setSize);

    changer->setOverride(3.0f);
    EXPECT_EQ(first->size.value(), 3.0f);
    EXPECT_TRUE(changer->hasOverride());
    changer->setExternal(true);
    EXPECT_TRUE(first->size.isExternal());
    EXPECT_TRUE(changer->isExternal());

    // The owner is replaced (an undo): reads and writes follow the new one.
    current = &second;
    EXPECT_FALSE(changer->hasOverride());
    EXPECT_EQ(*changer->value(), 1.5f);
    changer->setOverride(4.0f);
    EXPECT_EQ(second.size.value(), 4.0f);
    EXPECT_EQ(first->size.value(), 3.0f);
    changer->resetOverride();
    EXPECT_FALSE(second.size.hasOverride());
    EXPECT_EQ(second.setterCalls, 2);

    // Gone: nothing is written, the value last read stays.
    current = nullptr;
    first.reset();
    const float* last = changer->value();
    EXPECT_EQ(*last, 1.5f);
    changer->setOverride(9.0f);
    changer->resetOverride();
    changer->setExternal(true);
    EXPECT_FALSE(changer->hasOverride());
    EXPECT_FALSE(changer->isShared());
    EXPECT_FALSE(changer->isExternal());
    EXPECT_EQ(changer->value(), last) << "the same address";
    EXPECT_EQ(second.setterCalls, 2);
}

} // namespace
