/*
 * Records named times against one steady-clock start and prints them as totals and steps, where
 * start() has to run before the marks that matter because it resets the clock and drops earlier
 * ones.
 */
#include "common/startup/startup_timer.h"

#include <iostream>
#include <sstream>

StartupTimer& StartupTimer::instance()
{
    static StartupTimer timer;
    return timer;
}

void StartupTimer::start()
{
    start_ = std::chrono::steady_clock::now();
    marks_.clear();
    mark("Start");
}

void StartupTimer::mark(const std::string& name)
{
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // Whole milliseconds with the fraction cut off: 1,999,999 ns is stored as 1.
    marks_.push_back({name, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000});
}

void StartupTimer::printReport() const
{
    // One write, so that nothing else lands inside the report.
    std::ostringstream text;
    printReport(text);
    std::cout << text.str() << std::flush;
}

void StartupTimer::printReport(std::ostream& out) const
{
    out << "\n========== STARTUP TIMING REPORT ==========\n";
    int64_t previous = 0;
    for (const Mark& m : marks_) {
        // Marks at 0, 120 and 150 ms print steps of +0, +120 and +30.
        out << "[" << m.ms << " ms] (+" << m.ms - previous << " ms) " << m.name << "\n";
        previous = m.ms;
    }
    out << "============================================\n\n";
}
