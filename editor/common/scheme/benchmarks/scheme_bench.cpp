// On a scheme of 200 blocks and 300 links, each against the goal of 5 ms (goal_ratio below 1
// meets it): the scene's 100 ms tick (synchronisation with the model, then one step of the
// floating layout); one link refresh (connectors, labels, reflection links and link paths after
// every function block moved a pixel); in the main window, the editing layer's tick (the scene's
// tick with every pop-up refreshed) and one mouse move of a drag of 50 selected function blocks
// (positions, items, links and the view refreshed).
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/emitter.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/scheme/testing/scheme_window.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

constexpr int Blocks = 200;
constexpr int Links = 300;
constexpr int Selected = 50;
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

void BM_EditableEmitterTick(benchmark::State& state)
{
    SchemeTest::SchemeWindow window;
    SchemeTest::fillLargeScheme(window.emitter(), Blocks, Links);
    window.showScheme();
    const auto start = Clock::now();
    for (auto _ : state) {
        window.editable().onTimer();
    }
    report(state, Clock::now() - start);
}
BENCHMARK(BM_EditableEmitterTick)->Unit(benchmark::kMillisecond);

void BM_BlockMoveStep(benchmark::State& state)
{
    SchemeTest::SchemeWindow window;
    Plm::Emitter& emitter = window.emitter();
    SchemeTest::fillLargeScheme(emitter, Blocks, Links);
    window.showScheme();
    const std::vector<boost::uuids::uuid> funcs = emitter.funcBlocks().ids();
    for (int i = 0; i < Selected; ++i) {
        window.editable().addToSelection(funcs[static_cast<size_t>(i)]);
    }
    const QPoint press = window.centreOf(*emitter.findBlock(funcs.front()));
    window.press(press);
    window.move(press + QPoint(20, 0), Qt::LeftButton);
    if (window.state() != "BlockMove") {
        throw std::logic_error("the drag did not start");
    }
    int step = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        window.move(press + QPoint(20 + step % 7, step % 5), Qt::LeftButton);
        ++step;
    }
    report(state, Clock::now() - start);
    window.release(press);
}
BENCHMARK(BM_BlockMoveStep)->Unit(benchmark::kMillisecond);

} // namespace
