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

// Runs the benchmarks the command line selects into the reporter; main's exit status.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter);

} // namespace utils::testing
