// The pictures of blocks as the scheme makes them: a render (content rebuilt from the block, then
// painted) of each of the palette's presets, and of the 200 blocks of a large emitter, per
// block against the goal of 0.5 ms (goal_ratio below 1 meets it); the contour queries that place
// connectors and link ends, per call against 50 ns. The baseline paints a bare rounded body with
// one line of text into a picture of the same size: what any block picture costs at least.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr double GoalMicrosecondsPerBlock = 500.0;
constexpr double GoalNanosecondsPerQuery = 50.0;

using Renderers = std::vector<std::unique_ptr<Ple::BlockRenderer>>;

Renderers renderersOf(const std::vector<Plm::Block*>& blocks)
{
    Renderers renderers;
    for (Plm::Block* block : blocks) {
        renderers.push_back(Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(block), false));
    }
    return renderers;
}

// Seconds of wall time since start.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void renderAll(benchmark::State& state, const Renderers& renderers)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& renderer : renderers) {
            renderer->render();
        }
    }
    const double perBlock = secondsSince(start) * 1e6 / static_cast<double>(state.iterations() * renderers.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(renderers.size()));
    state.counters["us_per_block"] = perBlock;
    state.counters["goal_ratio"] = perBlock / GoalMicrosecondsPerBlock;
}

void BM_RenderPalettePresets(benchmark::State& state)
{
    BrTest::ensureRendererApp();
    std::vector<std::unique_ptr<Plm::Block>> presets = BrTest::palettePresets();
    std::vector<Plm::Block*> blocks;
    for (auto& block : presets) {
        blocks.push_back(block.get());
    }
    renderAll(state, renderersOf(blocks));
}
BENCHMARK(BM_RenderPalettePresets)->Unit(benchmark::kMillisecond);

// An emitter of 200 blocks: the presets three times over, the first 200 of them, in an effect.
void BM_RenderEmitter200Blocks(benchmark::State& state)
{
    BrTest::ensureRendererApp();
    auto effect = Plm::System::create("fx");
    auto owned = std::make_unique<Plm::Emitter>("e");
    Plm::Emitter& emitter = *owned;
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    std::vector<Plm::Block*> blocks;
    while (blocks.size() < 200) {
        for (auto& block : BrTest::palettePresets()) {
            if (blocks.size() == 200) {
                break;
            }
            blocks.push_back(block.get());
            emitter.addBlock(std::move(block));
        }
    }
    renderAll(state, renderersOf(blocks));
}
BENCHMARK(BM_RenderEmitter200Blocks)->Unit(benchmark::kMillisecond);

void BM_BaselineBareBody(benchmark::State& state)
{
    BrTest::ensureRendererApp();
    const QFont font(QStringLiteral("Sarala"), 9);
    for (auto _ : state) {
        QPixmap pixmap(99, 37);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(3, 3);
        painter.setBrush(QColor(0x5d, 0x54, 0x2d, 0xe0));
        painter.setPen(QColor(0xff, 0xe0, 0x30));
        painter.drawRoundedRect(QRectF(0, 0, 93, 31), 15, 15);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 93, 31), Qt::AlignCenter, QStringLiteral("Property"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineBareBody)->Unit(benchmark::kMicrosecond);

// A 3 × 2 tab body, queried across the whole contour as connectors and link ends do.
template <typename Query>
void contourQueries(benchmark::State& state, Query query)
{
    BrTest::ensureRendererApp();
    // The periodic generator: a tab outline.
    const std::unique_ptr<Plm::Block> periodic = BrTest::presetBlock("gen_periodic");
    const auto renderer = Ple::Br::createRenderer(std::make_shared<Ple::BlockAccessorDirect>(periodic.get()), false);
    renderer->render();
    constexpr int Queries = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < Queries; ++i) {
            benchmark::DoNotOptimize(query(*renderer, static_cast<float>(i) / Queries));
        }
    }
    const double perCall = secondsSince(start) * 1e9 / static_cast<double>(state.iterations() * Queries);
    state.SetItemsProcessed(state.iterations() * Queries);
    state.counters["ns_per_call"] = perCall;
    state.counters["goal_ratio"] = perCall / GoalNanosecondsPerQuery;
}

void BM_ContourPoint(benchmark::State& state)
{
    contourQueries(state, [](const Ple::BlockRenderer& renderer, float t) { return renderer.contourPoint(t); });
}
BENCHMARK(BM_ContourPoint);

void BM_ContourAngle(benchmark::State& state)
{
    contourQueries(state, [](const Ple::BlockRenderer& renderer, float t) { return renderer.contourAngle(t); });
}
BENCHMARK(BM_ContourAngle);

} // namespace
