/*
 * Checks the scheme's geometry helpers: rounding a point, the pull of a link, spreading connectors
 * along a closed outline, and looking up taken label areas. spreadAlongOutline moves the
 * parameters of its vector in place and returns the passes it took, so the spreading tests look at
 * both; forwardGap measures gaps that may cross the point where 1 meets 0. The label test compares
 * the lookup with a plain loop over the same rectangles.
 */
#include "common/scheme/label_areas.h"
#include "common/scheme/scheme_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Ple::Scheme::spreadAlongOutline;

// The gap from a to b going forward round the closed outline.
float forwardGap(float a, float b)
{
    const float gap = b - a;
    // From 0.98 to 0.02 the difference is -0.96, so the forward gap is 0.04. Equal parameters give
    // 0 and not a whole turn, so a pair left in one place fails a spacing check.
    return gap < 0.0f ? gap + 1.0f : gap;
}

TEST(SchemeGeometry, RoundsHalvesAwayFromZero)
{
    const struct {
        QPointF in;
        QPointF out;
    } cases[] = {
        {{10.5, -10.5}, {11, -11}},
        {{0.49, -0.49}, {0, 0}},
        {{2.5, -2.5}, {3, -3}},
        {{-0.5, 0.5}, {-1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ple::Scheme::roundAwayFromZero(c.in), c.out);
    }
}

TEST(SchemeGeometry, TheLinkPullIsAThirdOfTheDistanceUpTo70)
{
    // Distances 30 and 100 stay below the cap and give 10 and 33.3; 210 reaches it exactly with
    // 70; 500 would give 166.7 and is cut to 70.
    const struct {
        QPointF a;
        QPointF b;
        float pull;
    } cases[] = {
        {{0, 0}, {30, 0}, 10.0f},          {{0, 0}, {0, 0}, 0.0f},
        {{10, 10}, {10, 220}, 70.0f},      {{0, 0}, {300, 400}, 70.0f},
        {{0, 0}, {60, 80}, 100.0f / 3.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Ple::Scheme::linkPull(c.a, c.b), c.pull);
    }
}

TEST(ConnectorSpreading, CoincidingTargetsEndUpASpacingApartSymmetricallyAboutTheTarget)
{
    const float spacing = 0.05f;
    std::vector<float> params{0.5f, 0.5f};
    EXPECT_EQ(spreadAlongOutline(params, spacing), 2);
    // The push aims at 1.01 spacings, here 0.0505, shared equally: 0.47475 and 0.52525. The extra
    // hundredth keeps the gap at or above the spacing after float rounding.
    EXPECT_FLOAT_EQ(params[0], 0.5f - spacing * 1.01f / 2);
    EXPECT_FLOAT_EQ(params[1], 0.5f + spacing * 1.01f / 2);
    EXPECT_GE(params[1] - params[0], spacing);
}

TEST(ConnectorSpreading, ThePushWrapsAcrossTheSeam)
{
    const float spacing = 0.1f;
    // Sorted by target the pair 0.98 -> 0.02 is the one across the seam.
    std::vector<float> sorted{0.02f, 0.98f};
    spreadAlongOutline(sorted, spacing);
    EXPECT_GE(forwardGap(sorted[1], sorted[0]), spacing);
    // The gap is 0.04 and the aim 0.101, so each of the two moves by half of the missing 0.061, to
    // 0.0505 and 0.9495.
    EXPECT_NEAR(sorted[0], 0.02f + (spacing * 1.01f - 0.04f) / 2, 1e-6);
    EXPECT_NEAR(sorted[1], 0.98f - (spacing * 1.01f - 0.04f) / 2, 1e-6);
    // Pushed past zero, a parameter wraps onto the outline's end.
    std::vector<float> nearZero{0.01f, 0.01f};
    spreadAlongOutline(nearZero, spacing);
    EXPECT_NEAR(nearZero[0], 1.0f + 0.01f - spacing * 1.01f / 2, 1e-6);
    EXPECT_NEAR(nearZero[1], 0.01f + spacing * 1.01f / 2, 1e-6);
}

TEST(ConnectorSpreading, OneParameterOrFreeOnesStayWhereTheyAre)
{
    std::vector<float> single{0.3f};
    EXPECT_EQ(spreadAlongOutline(single, 0.5f), 0);
    EXPECT_EQ(single, std::vector<float>{0.3f});
    std::vector<float> free{0.1f, 0.4f, 0.7f};
    // One pass that finds nothing to push still counts, so the result is 1, while a single
    // parameter returns 0.
    EXPECT_EQ(spreadAlongOutline(free, 0.1f), 1);
    EXPECT_EQ(free, (std::vector<float>{0.1f, 0.4f, 0.7f}));
}

TEST(ConnectorSpreading, ACrowdThatFitsEndsAtLeastASpacingApartInOrder)
{
    for (int n : {3, 5, 12, 24, 40}) {
        SCOPED_TRACE(n);
        const float spacing = 0.9f / static_cast<float>(n);
        std::vector<float> params(static_cast<size_t>(n), 0.25f);
        const int passes = spreadAlongOutline(params, spacing);
        EXPECT_LT(passes, Ple::Scheme::MaxSpreadPasses);
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(forwardGap(params[i], params[(i + 1) % n]), spacing * 0.999f) << i;
        }
    }
}

TEST(ConnectorSpreading, ConnectorsThatCannotKeepTheirSpacingArePlacedEvenlyFromTheFirstTarget)
{
    // 12 connectors at 10 pixels on an outline of 100: n x m >= 1. Spreading would never end.
    std::vector<float> params{0.3f, 0.3f, 0.3f, 0.35f, 0.4f, 0.4f, 0.5f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const size_t n = params.size();
    EXPECT_EQ(spreadAlongOutline(params, 0.1f), 0);
    for (size_t i = 0; i < n; ++i) {
        // Parameter 9 shows the wrap: 0.3 + 9/12 = 1.05 comes out as 0.05.
        EXPECT_NEAR(params[i], std::fmod(0.3f + static_cast<float>(i) / n, 1.0f), 1e-6) << i;
    }
    // An outline of no length gives a spacing that is not finite.
    std::vector<float> unrendered{0.5f, 0.5f};
    EXPECT_EQ(spreadAlongOutline(unrendered, std::numeric_limits<float>::infinity()), 0);
    EXPECT_FLOAT_EQ(unrendered[1], 1.0f);
}

TEST(ConnectorSpreading, AlmostFullOutlinesStopAfterTheCappedPasses)
{
    // 0.99 < n x m < 1: the pushes aim at 1.01 spacings that cannot all fit.
    std::vector<float> params(20, 0.5f);
    // 20 x 0.0499 = 0.998 fits the outline, but 20 x 1.01 x 0.0499 is about 1.008 and does not, so
    // the cap ends the loop.
    EXPECT_EQ(spreadAlongOutline(params, 0.0499f), Ple::Scheme::MaxSpreadPasses);
    for (const float t : params) {
        EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << t;
    }
}

TEST(LabelAreas, AnswersAsATestAgainstEveryTakenRectangle)
{
    Ple::LabelAreas areas;
    const std::vector<QRectF> taken{
        {0, 0, 30, 10}, {100, 100, 5, 5}, {-500, -500, 2000, 2000}, {63, 63, 2, 2}, {-70, 5, 10, 10}};
    // The huge one only from the second round on.
    const std::vector<QRectF> probes{{25, 5, 10, 10},  {31, 0, 10, 10},  {64, 64, 1, 1},
                                     {-61, 0, 5, 6},   {-59.9, 0, 5, 6}, {105, 105, 5, 5},
                                     {104, 104, 5, 5}, {1e9, 0, 1, 1},   {30, 0, 0, 10}};
    for (int round = 0; round < 2; ++round) {
        areas.clear();
        for (size_t i = 0; i < taken.size(); ++i) {
            // Almost any probe hits the huge rectangle, so the first round leaves it out to let
            // the small ones decide.
            if (round == 1 || i != 2) {
                areas.add(taken[i]);
            }
        }
        for (const QRectF& probe : probes) {
            bool expected = false;
            for (const QRectF& rect : areas.rects()) {
                expected = expected || rect.intersects(probe);
            }
            EXPECT_EQ(areas.intersectsAny(probe), expected) << round << " " << probe.x() << "," << probe.y();
        }
    }
}

} // namespace
