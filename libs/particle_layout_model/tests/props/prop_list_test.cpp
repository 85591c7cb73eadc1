/*
 * Covers PropList, which describes the properties of a type once, with key, member and default,
 * and then initialises, copies, saves and loads them for a given object. These calls do not notify
 * the owner, whereas Prop::edit() does; the calls log of the test owner shows the difference.
 */
#include "particle_layout_model/props/prop_list.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>
#include <vector>

using namespace Plm;

namespace {

// A kind-like owner: three properties, their list and a log of what reaches the owner.
struct Owner : PropsOwner {
    void updateConnectors() override { calls.push_back("connectors"); }
    void touch(bool deep) override { calls.push_back(deep ? "touch deep" : "touch"); }

    static const auto& propList()
    {
        // Built once, on the first call, and shared by all owners. It holds member pointers and
        // defaults, not values, so each call takes the owner to work on.
        static const PropList list(propField("rate", &Owner::rate, 5.0f),
                                   propField("enabled", &Owner::enabled, true, ExternalMode::Internal, Reflected::Kept),
                                   propField("count", &Owner::count, 3u, ExternalMode::External));
        return list;
    }

    // Bound to their owner but still empty: reading one before initialise() or load() throws
    // std::logic_error.
    Prop<float> rate{*this};
    Prop<bool> enabled{*this};
    Prop<uint32_t> count{*this};
    std::vector<std::string> calls;
};

} // namespace

TEST(PropList, DefaultsCopyAndStoredOrderWithoutTouching)
{
    Owner fresh;
    EXPECT_THROW(fresh.rate.value(), std::logic_error); // empty until initialised
    Owner::propList().initialise(fresh);
    EXPECT_EQ(fresh.rate.value(), 5.0f);
    EXPECT_TRUE(fresh.enabled.value());
    EXPECT_EQ(fresh.count.value(), 3u);
    EXPECT_FALSE(fresh.rate.isExternal());
    EXPECT_TRUE(fresh.count.isExternal());

    fresh.rate.setOverride(7.0f);
    // Not initialised beforehand, so the default 5 and the external mode checked below must come
    // from the copy itself.
    Owner copy;
    Owner::propList().copy(copy, fresh);
    EXPECT_EQ(copy.rate.overrideValue(), boost::optional<float>(7.0f));
    EXPECT_EQ(copy.rate.defaultValue(), 5.0f);
    EXPECT_TRUE(copy.count.isExternal());

    // The list's save writes each property under its key, in list order; load reads it back.
    const SlTest::Bytes listed = SlTest::bytesOf([&](Sl::Saver& s) { Owner::propList().save(fresh, s); });
    const SlTest::Bytes byHand = SlTest::bytesOf([&](Sl::Saver& s) {
        fresh.rate.save("rate", s);
        fresh.enabled.save("enabled", s);
        fresh.count.save("count", s);
    });
    EXPECT_EQ(listed, byHand);
    Owner loaded;
    Owner::propList().load(loaded, *SlTest::revisionLoaderOver(listed));
    EXPECT_EQ(loaded.rate.value(), 7.0f);
    EXPECT_TRUE(loaded.count.isExternal());

    // setOverride(), unlike edit(), leaves the owner alone too: fresh was given 7 above and still
    // logged nothing.
    EXPECT_TRUE(fresh.calls.empty());
    EXPECT_TRUE(copy.calls.empty());
    EXPECT_TRUE(loaded.calls.empty());
}

TEST(PropList, EditSetsOrClearsTheOverrideAndTouchesDeeply)
{
    Owner owner;
    Owner::propList().initialise(owner);
    owner.rate.edit(2.0f);
    EXPECT_EQ(owner.rate.value(), 2.0f);
    // boost::none removes the override, so the value falls back from 2 to the default 5. It counts
    // as a change and touches the owner again.
    owner.rate.edit(boost::none);
    EXPECT_EQ(owner.rate.value(), 5.0f);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"touch deep", "touch deep"}));
}
