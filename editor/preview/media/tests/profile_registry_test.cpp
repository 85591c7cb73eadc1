/*
 * Checks how timing samples are gathered per label, summed up as text and printed to the log.
 * Samples go in through record() or a ScopedProfileTimer and come out through stats(),
 * summaryLines() or printSummary(). The registry is one object for the whole process, so the
 * fixture empties it around each test.
 */
#include "preview/media/profile_registry.h"
#include "preview/media/scoped_profile_timer.h"

#include "media_test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using Ple::Preview::ProfileRegistry;
using Ple::Preview::ScopedProfileTimer;

namespace {

class ProfileRegistryTest : public ::testing::Test {
protected:
    // Clearing on both sides keeps out samples left by other code and leaves none behind for later
    // tests.
    void SetUp() override { registry.clear(); }
    void TearDown() override { registry.clear(); }

    ProfileRegistry& registry = ProfileRegistry::instance();
};

} // namespace

TEST_F(ProfileRegistryTest, FirstSampleSetsMinimumAndMaximum)
{
    registry.record("a", 12.5);
    const auto stats = registry.stats("a");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->minUs, 12.5);
    EXPECT_EQ(stats->maxUs, 12.5);
    EXPECT_EQ(stats->sumUs, 12.5);
    EXPECT_EQ(stats->count, 1);
    // A label without samples gives an empty result, not zeros.
    EXPECT_FALSE(registry.stats("b"));
}

TEST_F(ProfileRegistryTest, SummaryListsLabelsInByteOrderWithPaddedLabels)
{
    // The average is (10 + 20 + 60) / 3 = 30.
    for (double us : {10.0, 20.0, 60.0}) {
        registry.record("3.ringbuf.uploadFrame", us);
    }
    registry.record("0.update.total", 1.04);
    // At 34 characters this label overruns the 30-character column: it is printed whole, with the
    // colon right after it.
    const std::string longLabel = "a.label.that.is.longer.than.thirty";
    registry.record(longLabel, 7.0);

    const QStringList expected{
        "=== Video Pipeline Profiling Summary ===",
        "  0.update.total                : min=1.0 avg=1.0 max=1.0 us (n=1)",
        "  3.ringbuf.uploadFrame         : min=10.0 avg=30.0 max=60.0 us (n=3)",
        "  a.label.that.is.longer.than.thirty: min=7.0 avg=7.0 max=7.0 us (n=1)",
        "========================================",
    };
    EXPECT_EQ(registry.summaryLines(), expected);
}

TEST_F(ProfileRegistryTest, SummaryKeepsPercentSignsOfLabels)
{
    // Placeholders in a label would be replaced if the line were put together with chained
    // QString::arg calls.
    registry.record("%1%2", 1.0);
    ASSERT_EQ(registry.summaryLines().size(), 3);
    // The 32 characters are the indent of two and the label column of 30.
    EXPECT_EQ(registry.summaryLines().at(1), QStringLiteral("  %1%2").leftJustified(32) + ": min=1.0 avg=1.0 max=1.0 us (n=1)");
}

TEST_F(ProfileRegistryTest, EmptyRegistryPrintsNothing)
{
    MediaTesting::DebugCapture capture;
    registry.printSummary();
    EXPECT_TRUE(registry.summaryLines().isEmpty());
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST_F(ProfileRegistryTest, PrintedSummaryIsUnquotedOneMessagePerLine)
{
    // Recorded before the capture starts, so the capture holds just what printSummary() writes.
    // Comparing with summaryLines() also catches the quotes QDebug puts round a QString by
    // default.
    registry.record("2.video.popFrames", 3.0);
    MediaTesting::DebugCapture capture;
    registry.printSummary();
    EXPECT_EQ(capture.messages(), registry.summaryLines());
}

TEST_F(ProfileRegistryTest, ClearForgetsEarlierSamples)
{
    registry.record("before", 1.0);
    registry.clear();
    registry.record("after", 2.0);
    const QStringList lines = registry.summaryLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith("  after "));
    EXPECT_FALSE(registry.stats("before"));
}

TEST_F(ProfileRegistryTest, TimerRecordsItsScopeUnderItsLabel)
{
    {
        const ScopedProfileTimer timer("scope");
    }
    const auto stats = registry.stats("scope");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 1);
    // An empty scope may take less than one clock tick, so zero is accepted.
    EXPECT_GE(stats->minUs, 0.0);
    EXPECT_EQ(stats->minUs, stats->maxUs);
}

TEST_F(ProfileRegistryTest, SamplesFromTwoThreadsAreAllCounted)
{
    constexpr int PerThread = 2000;
    // Both threads write under one label, so an update lost between them would leave the count
    // below 4000.
    auto work = [] {
        for (int i = 0; i < PerThread; ++i) {
            const ScopedProfileTimer timer("shared");
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(registry.stats("shared")->count, 2 * PerThread);
}
