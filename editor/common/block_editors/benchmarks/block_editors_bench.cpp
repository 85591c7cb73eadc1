// The largest editors made of rows, shown in the main window's panel as a click on their block
// shows them: an expression with 20 inputs, a 3D transform with 20 operations, a manual generator
// with 255 shots and a force move with 255 forces. Build (the editor made and
// started, its rows added to the panel) against the goal of 10 ms, re-read (every row read from
// the block again, as after each commit) against 2 ms; goal_ratio below 1 meets it. Runs on a
// display (xcb), as the panel does in the program.
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_panel.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"

#include <QObject>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr double GoalBuildMilliseconds = 10.0;
constexpr double GoalReadMilliseconds = 2.0;

// The rows' debug traces go nowhere: the program writes them to its log, not to a terminal.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg) {
        std::abort();
    }
}

struct Fixture {
    Fixture() { qInstallMessageHandler(quietDebug); }
    BeTest::EditorWindow window;
    BeTest::EditorPanel panel{window};
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

using Make = std::function<std::unique_ptr<Plm::Block>()>;

const Make Largest[] = {
    [] {
        auto block = std::make_unique<Plm::BlockFuncExpression>();
        block->setNumInputs(20u);
        return block;
    },
    [] {
        auto block = std::make_unique<Plm::BlockFuncTransform3>();
        block->setNumOpers(20u);
        return block;
    },
    [] {
        auto block = std::make_unique<Plm::BlockGenApproxManual>();
        block->setNumKeys(255u);
        return block;
    },
    [] {
        auto block = std::make_unique<Plm::BlockFuncForceMove<glm::vec3>>();
        block->setNumForces(255u);
        return block;
    },
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double milliseconds, double goal)
{
    const double per = milliseconds / static_cast<double>(state.iterations());
    state.counters["ms_per_editor"] = per;
    state.counters["goal_ratio"] = per / goal;
}

Plm::Block& addLargest(int index)
{
    return fixture().window.add(Largest[index]());
}

void BM_Build(benchmark::State& state)
{
    Fixture& f = fixture();
    Plm::Block& block = addLargest(static_cast<int>(state.range(0)));
    Ple::MainWnd& wnd = f.window.mainWnd();
    QObject owner;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Ple::BlockPropsEditor* editor = Ple::Be::createEditor(&owner, &wnd, &f.window.project(),
                                                              Ple::makeBlockAccessor(block));
        wnd.setCurrentObjectPropsEditor(editor);
        total += millisecondsSince(start);
        wnd.setCurrentObjectPropsEditor(nullptr);
        delete editor;
    }
    report(state, total, GoalBuildMilliseconds);
}
BENCHMARK(BM_Build)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reread(benchmark::State& state)
{
    Fixture& f = fixture();
    Plm::Block& block = addLargest(static_cast<int>(state.range(0)));
    Ple::BlockPropsEditor* editor = f.panel.show(block);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        editor->updateProperties();
    }
    report(state, millisecondsSince(start), GoalReadMilliseconds);
    f.panel.hide();
}
BENCHMARK(BM_Reread)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
