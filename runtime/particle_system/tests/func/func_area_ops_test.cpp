/*
 * Runs the area operation inside a small function list and checks the points it yields. Entry 0
 * supplies the selector that picks a mask cell by coverage, and entry 1 places a point inside that
 * cell. The tests cover weighting, an all-zero mask, refusal of inconsistent mask data at load,
 * and the order of random draws.
 */
#include "particle_system/testing/func_harness.h"

#include "particle_system/random_generator.h"

#include "serializer/exceptions.h"

#include <vector>

using namespace PsTest;

namespace {

// A 4 x 3 mask over 40 x 30 scene units at (10, 20); the selector is a random draw per step.
FuncRun areaRun(std::vector<uint8_t> coverage)
{
    // Cells measure 10 x 10 units and are stored row by row, so index 6 is row 1, column 2.
    // Coverage needs 4 * 3 = 12 entries.
    return FuncRun(
        {op::random(0.0f, 1.0f), op::area({0}).at(10, 20).size(40, 30).mask(4, 3, std::move(coverage))}, {0, 1});
}

} // namespace

TEST(FuncArea, PointsFallInPaintedCells)
{
    // Only cell 6 (column 2, row 1: x in [30, 40), y in [30, 40)) is painted.
    FuncRun single = areaRun({0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        single.running.step(0.01f);
        const glm::vec2 p = single.value<glm::vec2>(1);
        EXPECT_TRUE(p.x >= 30 && p.x < 40 && p.y >= 30 && p.y < 40) << p.x << " " << p.y;
    }

    // Two painted cells at 255 and 85: the first is picked about three times as often.
    FuncRun two = areaRun({255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 85});
    int first = 0, second = 0;
    for (int i = 0; i < 4000; ++i) {
        two.running.step(0.01f);
        const glm::vec2 p = two.value<glm::vec2>(1);
        first += p.x < 20 && p.y < 30;
        second += p.x >= 40 && p.y >= 40;
    }
    // Cells 0 and 11 must account for every point. The expected split is 3000 to 1000, and the
    // tolerance leaves room for random scatter.
    EXPECT_EQ(first + second, 4000);
    EXPECT_NEAR(static_cast<double>(first) / second, 3.0, 0.35);
}

TEST(FuncArea, UnpaintedMaskStaysInside)
{
    FuncRun empty = areaRun(std::vector<uint8_t>(12, 0));
    for (int i = 0; i < 200; ++i) {
        empty.running.step(0.01f);
        const glm::vec2 p = empty.value<glm::vec2>(1);
        EXPECT_TRUE(p.x >= 10 && p.x < 50 && p.y >= 20 && p.y < 50) << p.x << " " << p.y;
    }
}

TEST(FuncArea, DamagedMasksAreRefused)
{
    const auto loads = [](const op::Area& area) { return FuncRun({op::constant(0.5f), area}); };
    const op::Area good = op::area({0}).at(0, 0).size(4, 4).mask(2, 2, {1, 2, 3, 4});
    EXPECT_NO_THROW(loads(good));
    // The copy keeps its four bytes of coverage and changes only the declared length. Both 3 and 5
    // are refused, so the length must equal columns times rows exactly.
    op::Area shortBlob = good;
    shortBlob.blobLength_ = 3;
    EXPECT_THROW(loads(shortBlob), Sl::CorruptedDataException);
    op::Area longBlob = good;
    longBlob.blobLength_ = 5;
    EXPECT_THROW(loads(longBlob), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::area({0}).size(4, 4).mask(0, 2, {})), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::area({0}).size(4, 4).mask(2, 0, {})), Sl::CorruptedDataException);
    op::Area hugeBlob = good;
    hugeBlob.mask(65535, 65535, {});
    EXPECT_THROW(loads(hugeBlob), Sl::Exception);
}

TEST(FuncArea, DrawsTheRowOffsetFirst)
{
    // One painted cell, column 2 and row 1 of a 4 x 3 mask over 40 x 30 units at (10, 20).
    FuncRun run({op::constant(0.5f),
        op::area({0}).at(10, 20).size(40, 30).mask(4, 3, {0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0})});
    for (int round = 0; round < 20; ++round) {
        // Drawing from a copy predicts the next values without advancing the emitter's own
        // generator, so it must be taken before each evaluation. With u1 = 0.25 and u2 = 0.5 the
        // point is (35, 32.5); swapping the draws would give (32.5, 35).
        Ps::RandomGenerator ahead = run.emitter().randomGenerator();
        const float u1 = ahead.drawFloat();
        const float u2 = ahead.drawFloat();
        expectNear(run.evaluated<glm::vec2>(1), glm::vec2(30.0f + u2 * 10.0f, 30.0f + u1 * 10.0f), 1e-4f);
    }
}
