// In the main window over a real project, on an effect of 40 emitters of 20 blocks: opening it in
// the "Emitters" window (scenes, rows, view data and the first history generation; goal 100 ms),
// and the commit after a one-block edit (goal 5 ms). goal_ratio below 1 meets the goal. Runs on
// an X server (QT_QPA_PLATFORM=xcb under Xvfb) or offscreen.
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/testing/resource_window_testing.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int Emitters = 40;
constexpr int BlocksPerEmitter = 20;

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, Clock::duration measured, double goalMilliseconds)
{
    const double perCall = std::chrono::duration<double, std::milli>(measured).count()
                           / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = perCall;
    state.counters["goal_ratio"] = perCall / goalMilliseconds;
}

// The extra blocks that bring the new emitters' default blocks to about BlocksPerEmitter.
int extraBlocks(RwTest::ResourceWindowFixture& env)
{
    const auto probe = env.addEffect("probe", 1);
    const int defaults =
        static_cast<int>(env.effect(probe).findEmitter(env.emitterIds(probe).front())->allBlocks().size());
    return BlocksPerEmitter > defaults ? BlocksPerEmitter - defaults : 0;
}

void BM_OpenEffect(benchmark::State& state)
{
    WidgetTesting::ensureTestApp();
    RwTest::ResourceWindowFixture env;
    const auto path = env.addEffect("fx", Emitters, extraBlocks(env));
    Clock::duration measured{};
    for (auto _ : state) {
        // Closed first, as the next double click in the project window finds it.
        env.resourceWnd().closeResource();
        RwTest::processEvents();
        const auto start = Clock::now();
        env.resourceWnd().editResource(&env.project(), path);
        measured += Clock::now() - start;
        benchmark::DoNotOptimize(env.resourceWnd().openedSystem());
    }
    report(state, measured, 100.0);
}
BENCHMARK(BM_OpenEffect)->Unit(benchmark::kMillisecond);

void BM_CommitAfterOneBlockEdit(benchmark::State& state)
{
    WidgetTesting::ensureTestApp();
    RwTest::ResourceWindowFixture env;
    const auto path = env.addEffect("fx", Emitters, extraBlocks(env));
    env.open(path);
    Plm::Emitter& emitter = *env.effect(path).findEmitter(env.emitterIds(path).front());
    Plm::Block& block = emitter.allBlocks().get(0);
    Clock::duration measured{};
    for (auto _ : state) {
        block.touch(true);
        const auto start = Clock::now();
        env.resourceWnd().commitCurrentResource();
        measured += Clock::now() - start;
    }
    report(state, measured, 5.0);
}
BENCHMARK(BM_CommitAfterOneBlockEdit)->Unit(benchmark::kMillisecond);

} // namespace
