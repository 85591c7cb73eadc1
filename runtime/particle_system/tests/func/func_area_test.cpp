#include "particle_system/func/area_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Mask {
    std::vector<uint64_t> cumulative;
    Ps::AreaMask mask;

    Mask(const std::vector<uint8_t>& coverage, uint32_t columns, glm::vec2 origin = {10, 20}, glm::vec2 size = {40, 30})
        : cumulative(coverage.size())
    {
        Ps::AreaMask::accumulate(coverage.data(), static_cast<uint32_t>(coverage.size()), cumulative.data());
        mask = Ps::AreaMask(origin, size, columns, static_cast<uint32_t>(coverage.size()) / columns, cumulative.data());
    }
};

// A sweep of evenly spaced selectors over [0, 1].
std::vector<int> pickCounts(const Ps::AreaMask& mask, int samples)
{
    std::vector<int> counts(mask.cellCount());
    for (int k = 0; k < samples; ++k) {
        ++counts[mask.pickCell((k + 0.5f) / samples)];
    }
    return counts;
}

} // namespace

TEST(FuncAreaMath, PicksCellsByCoverage)
{
    // 4 x 3 cells over 40 x 30 scene units at (10, 20).
    const Mask single({0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}, 4);
    for (float s : {0.0f, 0.3f, 1.0f, -5.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(single.mask.pickCell(s), 6u) << s;
    }
    const Mask spread({0, 0, 4, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 4);
    EXPECT_EQ(spread.mask.pickCell(0.0f), 2u);
    EXPECT_EQ(spread.mask.pickCell(1.0f), 9u);
    EXPECT_EQ(spread.mask.total(), 11u);

    const Mask twoCells({255, 85}, 2);
    const std::vector<int> counts = pickCounts(twoCells.mask, 3400);
    EXPECT_NEAR(static_cast<double>(counts[0]) / counts[1], 3.0, 0.05);
}

TEST(FuncAreaMath, PlacesPointsInsideThePickedCell)
{
    const Mask mask({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4);
    // Cell 6 is column 2, row 1: x in [30, 40), y in [30, 40).
    EXPECT_EQ(mask.mask.pointInCell(6, 0.0f, 0.0f), glm::vec2(30, 30));
    EXPECT_EQ(mask.mask.pointInCell(6, 0.5f, 0.25f), glm::vec2(32.5f, 35));
    const glm::vec2 corner = mask.mask.pointInCell(6, 0.999f, 0.999f);
    EXPECT_LT(corner.x, 40.0f);
    EXPECT_LT(corner.y, 40.0f);
    EXPECT_EQ(mask.mask.pointInCell(11, 0.0f, 0.0f), glm::vec2(40, 40));
}

TEST(FuncAreaMath, EmptyAndHugeMasksStayInside)
{
    // Nothing painted: every cell is as likely as any other, and no pick falls outside.
    const Mask empty(std::vector<uint8_t>(12, 0), 4);
    for (float s : {0.0f, 0.5f, 0.99f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_LT(empty.mask.pickCell(s), 12u) << s;
    }
    const std::vector<int> counts = pickCounts(empty.mask, 1200);
    for (int c : counts) {
        EXPECT_EQ(c, 100);
    }

    // Running sums past 32 bits keep their order (as the last cells of a mask over 16.8 million
    // cells would have them); in 32 bits the last two would wrap to 0.
    const uint64_t sums[] = {(1ull << 32) - 10, 2ull << 32, 3ull << 32};
    const Ps::AreaMask huge(glm::vec2(0), glm::vec2(3, 1), 3, 1, sums);
    EXPECT_EQ(huge.total(), 3ull << 32);
    EXPECT_EQ(huge.pickCell(0.0f), 0u);
    EXPECT_EQ(huge.pickCell(0.33f), 0u);
    EXPECT_EQ(huge.pickCell(0.34f), 1u);
    EXPECT_EQ(huge.pickCell(0.66f), 1u);
    EXPECT_EQ(huge.pickCell(0.67f), 2u);
    EXPECT_EQ(huge.pickCell(1.0f), 2u);
}
