#include "utils/testing/benchmark_times.h"

#include <cstdio>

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
        if (aggregate && run.aggregate_name != "median") {
            continue;
        }
        const std::string& args = run.run_name.args;
        const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
        // A median replaces the single runs it summarises.
        if (aggregate || medians_.count(name) == 0) {
            times_[name] = clock_ == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        if (aggregate) {
            medians_[name] = true;
        }
    }
}

RatioReporter::RatioReporter(Clock clock, std::vector<std::pair<std::string, std::string>> ratios)
    : TimesReporter(clock)
    , ratios_(std::move(ratios))
{
}

void RatioReporter::Finalize()
{
    TimesReporter::Finalize();
    for (const auto& [name, baseline] : ratios_) {
        const auto time = times().find(name);
        const auto base = times().find(baseline);
        if (time != times().end() && base != times().end() && base->second > 0) {
            std::printf("%s / %s: %.2f\n", name.c_str(), baseline.c_str(), time->second / base->second);
        }
    }
}

int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace utils::testing
