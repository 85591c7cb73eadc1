#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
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

// The console report, then each benchmark's time over its baseline's of the same run, a line a
// pair ("BM_Step / BM_Baseline: 1.64"); a pair without both times prints nothing.
class RatioReporter : public TimesReporter {
public:
    RatioReporter(Clock clock, std::vector<std::pair<std::string, std::string>> ratios);

    void Finalize() override;

private:
    std::vector<std::pair<std::string, std::string>> ratios_;
};

// Runs the benchmarks the command line selects into the reporter; main's exit status.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter);

} // namespace utils::testing
