/*
 * Tests the timer through its one shared instance. Marks left by one test are still there in the
 * next, so both call start() to get a known list. Times vary between runs, so the report is
 * compared with text rebuilt from the recorded marks.
 */
#include "common/startup/startup_timer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(StartupTimer, StartRecordsStartAtZeroAndClearsEarlierMarks)
{
    StartupTimer& timer = StartupTimer::instance();
    // Puts a mark in the list first, so that the size of 1 below shows start() cleared it.
    timer.mark("before");
    timer.start();
    ASSERT_EQ(timer.marks().size(), 1u);
    EXPECT_EQ(timer.marks()[0].name, "Start");
    EXPECT_EQ(timer.marks()[0].ms, 0);
}

TEST(StartupTimer, ReportListsMarksInOrderWithDifferences)
{
    StartupTimer& timer = StartupTimer::instance();
    timer.start();
    timer.mark("  Creating Comments");
    timer.mark("Entering event loop");
    std::ostringstream out;
    timer.printReport(out);
    const std::string text = out.str();

    std::ostringstream expected;
    expected << "\n========== STARTUP TIMING REPORT ==========\n";
    int64_t previous = 0;
    for (const auto& m : timer.marks()) {
        expected << "[" << m.ms << " ms] (+" << m.ms - previous << " ms) " << m.name << "\n";
        previous = m.ms;
    }
    expected << "============================================\n\n";
    EXPECT_EQ(text, expected.str());
    EXPECT_NE(text.find("[0 ms] (+0 ms) Start\n"), std::string::npos);
    // The newline and rule right after the name show that this mark is printed last.
    EXPECT_NE(text.find(") Entering event loop\n====="), std::string::npos);
    // Marks are monotonic.
    for (size_t i = 1; i < timer.marks().size(); ++i) {
        EXPECT_GE(timer.marks()[i].ms, timer.marks()[i - 1].ms);
    }
}

} // namespace
