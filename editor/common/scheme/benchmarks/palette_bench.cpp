// The block palette and picker against their goals (goal_ratio below 1 meets it): building the
// palette (every preset serialized, placeholders shown) within 50 ms; each render tick (one
// entry's picture) within 16 ms, the slowest tick reported too; refiltering the picker's tiles on
// a keystroke within 5 ms.
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/testing/scheme_window.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Twelve and a half milliseconds against a goal of 50 give a ratio of 0.25.
void report(benchmark::State& state, double perCall, double goal)
{
    state.counters["ms_per_call"] = perCall;
    state.counters["goal_ratio"] = perCall / goal;
}

void BM_PaletteBuild(benchmark::State& state)
{
    BrTest::ensureRendererApp();
    QWidget host;
    // Timed with a separate clock around the constructor alone; the framework's own time also
    // takes in stopping the timer.
    Clock::duration measured{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* palette = new Ple::PaletteWnd(&host);
        measured += Clock::now() - start;
        palette->renderTimer()->stop();
        state.PauseTiming();
        // Deleted in every round, outside the framework's time, so that palettes do not pile up
        // under the host.
        delete palette;
        state.ResumeTiming();
    }
    report(state, milliseconds(measured) / static_cast<double>(state.iterations()), 50.0);
}
BENCHMARK(BM_PaletteBuild)->Unit(benchmark::kMillisecond);

void BM_PaletteRenderTick(benchmark::State& state)
{
    BrTest::ensureRendererApp();
    QWidget host;
    Clock::duration measured{};
    double slowest = 0.0;
    size_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a fresh palette, because the loop below runs until no picture is
        // pending.
        auto* palette = new Ple::PaletteWnd(&host);
        // The ticks are driven by hand from here on, so the timer must not draw entries
        // unmeasured.
        palette->renderTimer()->stop();
        state.ResumeTiming();
        while (palette->pendingPictures() != 0) {
            const auto start = Clock::now();
            palette->renderNextEntry();
            const Clock::duration tick = Clock::now() - start;
            measured += tick;
            slowest = std::max(slowest, milliseconds(tick));
            ++ticks;
        }
        state.PauseTiming();
        delete palette;
        state.ResumeTiming();
    }
    // Averaged over ticks, not rounds: 3 rounds of 40 entries divide by 120. The lower bound of 1
    // avoids dividing by zero when nothing was pending.
    report(state, milliseconds(measured) / static_cast<double>(std::max<size_t>(ticks, 1)), 16.0);
    // The maximum over the ticks of all rounds.
    state.counters["slowest_tick_ms"] = slowest;
}
BENCHMARK(BM_PaletteRenderTick)->Unit(benchmark::kMillisecond);

void BM_PickerRefilter(benchmark::State& state)
{
    // Rendering the palette and opening the picker happen before the loop, so only filtering is
    // timed.
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    window.showScheme();
    window.view().showBlockPicker();
    auto* picker = qobject_cast<Ple::BlockPickerPopup*>(window.view().blockPicker());
    if (!picker) {
        throw std::logic_error("no picker opened");
    }
    // Typing and erasing the last letter of a word that many captions and help texts hold.
    const QString texts[] = {QStringLiteral("ve"), QStringLiteral("vec")};
    // Starts from an empty filter, so the first measured call already changes the text.
    picker->applyFilter(QString());
    size_t step = 0;
    Clock::duration measured{};
    for (auto _ : state) {
        const auto start = Clock::now();
        // Even steps apply "ve" and odd ones "vec", so no call repeats the filter before it.
        picker->applyFilter(texts[step++ % 2]);
        measured += Clock::now() - start;
        state.PauseTiming();
        // No event loop runs here, so objects given to deleteLater() would pile up from step to
        // step. They are deleted while the framework's timing is paused.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    report(state, milliseconds(measured) / static_cast<double>(state.iterations()), 5.0);
}
BENCHMARK(BM_PickerRefilter)->Unit(benchmark::kMillisecond);

} // namespace
