/*
 * Collects one time per benchmark while the console report is printed, then prints ratios between
 * them. The library calls ReportRuns() as results come in and Finalize() after the last, when both
 * times of a ratio can be looked up by name.
 */
#include "utils/testing/benchmark_times.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace utils::testing {

TimesReporter::TimesReporter(Clock clock)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    , clock_(clock)
{
}

void TimesReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations == 0) {
            continue;
        }
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        // Other aggregates, such as the mean or the standard deviation, are not kept.
        if (aggregate && run.aggregate_name != "median") {
            continue;
        }
        const std::string& args = run.run_name.args;
        // Function "BM_Copy" with args "64" is stored as "BM_Copy/64"; a Ratio must spell its
        // names the same way.
        const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
        // A median replaces the single runs it summarises.
        if (aggregate || medians_.count(name) == 0) {
            // Time per iteration in the run's own unit, so a ratio needs both benchmarks in the
            // same unit. Without a median, the latest run wins.
            times_[name] = clock_ == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        if (aggregate) {
            medians_[name] = true;
        }
    }
}

RatioReporter::RatioReporter(Clock clock, std::string heading, std::vector<Ratio> ratios)
    : TimesReporter(clock)
    , heading_(std::move(heading))
    , ratios_(std::move(ratios))
{
}

void RatioReporter::Finalize()
{
    TimesReporter::Finalize();
    std::printf("%-40s %8s\n", heading_.c_str(), "ratio");
    for (const Ratio& ratio : ratios_) {
        const auto time = times().find(ratio.measured);
        const auto base = times().find(ratio.baseline);
        // The test on the baseline also avoids dividing by zero; 12 over 8 prints 1.50.
        if (time != times().end() && base != times().end() && base->second > 0) {
            std::printf("%-40s %8.2f\n", ratio.label.c_str(), time->second / base->second);
        }
    }
}

int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    // Removes the flags it knows from argv, so what remains is unrecognised and ends the program
    // before any benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace utils::testing
