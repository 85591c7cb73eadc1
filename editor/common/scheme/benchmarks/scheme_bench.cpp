// The scheme's 100 ms tick (synchronisation with the model, then one step of the floating
// layout) and one link refresh (connectors, labels, reflection links and link paths after every
// function block moved a pixel), on a scheme of 200 blocks and 300 links, each against the goal
// of 5 ms (goal_ratio below 1 meets it).
#include "common/scheme/emitter.h"
#include "common/scheme/testing/scheme_project.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int Blocks = 200;
constexpr int Links = 300;
constexpr double GoalMilliseconds = 5.0;

using Clock = std::chrono::steady_clock;

// The wall time of the measured calls, per call, against the goal.
void report(benchmark::State& state, Clock::duration measured)
{
    const double perCall = std::chrono::duration<double, std::milli>(measured).count()
                           / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = perCall;
    state.counters["goal_ratio"] = perCall / GoalMilliseconds;
}

void BM_Tick(benchmark::State& state)
{
    SchemeTest::SchemeProject project;
    SchemeTest::fillLargeScheme(project.emitter(), Blocks, Links);
    const auto scene = project.makeScene();
    const QPointF away(-1e6, -1e6);
    const auto start = Clock::now();
    for (auto _ : state) {
        scene->syncWithModel();
        scene->floatBlocks(0.1f, away);
    }
    report(state, Clock::now() - start);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);

void BM_LinkRefreshAfterMove(benchmark::State& state)
{
    SchemeTest::SchemeProject project;
    Plm::Emitter& emitter = project.emitter();
    SchemeTest::fillLargeScheme(emitter, Blocks, Links);
    const auto scene = project.makeScene();
    float shift = 1.0f;
    Clock::duration measured{};
    for (auto _ : state) {
        state.PauseTiming();
        for (Plm::BlockFunc& func : emitter.funcBlocks()) {
            func.setPosition(func.position() + glm::vec2(shift, 0.0f));
        }
        shift = -shift;
        state.ResumeTiming();
        const auto start = Clock::now();
        scene->syncFuncPositions(true);
        measured += Clock::now() - start;
    }
    report(state, measured);
}
BENCHMARK(BM_LinkRefreshAfterMove)->Unit(benchmark::kMillisecond);

} // namespace
