#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace utils::testing {

// Google Benchmark's console report that keeps each benchmark's time, a median in place of the
// repetitions it summarises, for a report of ratios to baselines of the same run (Finalize).
class TimesReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };

    // Coloured on a terminal only.
    explicit TimesReporter(Clock clock);

    void ReportRuns(const std::vector<Run>& runs) override;

protected:
    // By benchmark ("BM_Name", or "BM_Name/args" for one with arguments), its time.
    const std::map<std::string, double>& times() const { return times_; }

private:
    Clock clock_;
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

// The console report, then a table of each benchmark's time over its baseline's of the same run,
// a line a ratio under its label; a ratio without both times prints nothing.
class RatioReporter : public TimesReporter {
public:
    struct Ratio {
        std::string label;
        std::string measured;
        std::string baseline;
    };

    // The table's heading says what the times are over ("over its loop").
    RatioReporter(Clock clock, std::string heading, std::vector<Ratio> ratios);

    void Finalize() override;

private:
    std::string heading_;
    std::vector<Ratio> ratios_;
};

// Runs the benchmarks the command line selects into the reporter; main's exit status.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter);

} // namespace utils::testing
