/*
 * Checks that scope helpers run their closing action, or restore a variable, when a block ends
 * normally or through an exception. A log string, a counter and plain variables outside the blocks
 * record what the destructors did.
 */
#include "utils/scope/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ScopeGuard, LeaveRunsOnReturnAndOnException)
{
    std::string log;
    {
        auto guard = utils::scoped([&] { log += "enter "; }, [&] { log += "leave "; });
        log += "body ";
    }
    EXPECT_EQ(log, "enter body leave ");

    log.clear();
    EXPECT_THROW(
        {
            auto guard = utils::onScopeExit([&] { log += "leave"; });
            throw std::runtime_error("save failed");
        },
        std::runtime_error);
    EXPECT_EQ(log, "leave");
}

TEST(ScopeGuard, ReleasedOrMovedFromGuardsRunNothing)
{
    int runs = 0;
    {
        auto guard = utils::onScopeExit([&] { ++runs; });
        guard.release();
    }
    EXPECT_EQ(runs, 0);
    {
        // Both guards are destroyed here, yet runs rises only to 1, because the move hands the
        // action to second.
        auto first = utils::onScopeExit([&] { ++runs; });
        auto second = std::move(first);
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScopeGuard, ScopedValuesAndCountsComeBackWhenNested)
{
    bool guard = false;
    int depth = 0;
    try {
        utils::ScopedValue<bool> outer(guard, true);
        utils::ScopedCount<int> one(depth);
        {
            utils::ScopedValue<bool> inner(guard, true);
            utils::ScopedCount<int> two(depth);
            EXPECT_TRUE(inner.previous());
            EXPECT_EQ(depth, 2);
        }
        EXPECT_TRUE(guard); // the inner scope gave back the outer value, not false
        EXPECT_EQ(depth, 1);
        // Unwinding destroys one and then outer, taking depth from 1 to 0 and guard back to false
        // before the final checks.
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guard);
    EXPECT_EQ(depth, 0);
}

} // namespace
