// One export through the GPU33 exporter program as the export dialog runs it: the process starts,
// loads the effect, compiles it and writes its source. Goal: under 50 ms for the effect the editor
// makes as a new one (BM_ExportEffect); BM_ProgramStart (the options only) is the share of the
// process start.
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_project.h"

#include "utils/io/exec.h"
#include "utils/testing/test_files.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

void runProgram(benchmark::State& state, const std::string& argument)
{
    for (auto _ : state) {
        const utils::Exec::SeparateResult run = utils::Exec::execSeparate({GPU33_EXPORTER_PROGRAM, argument});
        if (run.exitCode != 0) {
            state.SkipWithError(run.errors.c_str());
            return;
        }
        benchmark::DoNotOptimize(run.output.data());
    }
}

void BM_ExportEffect(benchmark::State& state)
{
    PlmTest::TempProject project([] {});
    const std::vector<uint8_t> bytes = project.effect("fire")->fileBytes();
    const boost::filesystem::path file = project.dir / "effect";
    TestFiles::writeFile(file, bytes.data(), bytes.size());
    runProgram(state, "--effect=" + file.string());
}
BENCHMARK(BM_ExportEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramStart(benchmark::State& state)
{
    runProgram(state, "--help");
}
BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
