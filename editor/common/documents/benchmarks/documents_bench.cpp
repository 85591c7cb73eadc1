// Two operations of an open project that users wait for:
// - a refresh from disk that finds nothing changed, on a project of 5,000 effects in 250 folders:
//   the watch runs one after every outside change, so it must stay under 100 ms; the model's own
//   rescan of the same tree is its baseline;
// - one block added to an emitter of 800 blocks (a drop from the palette): under 5 ms, with the
//   model's own addBlock as baseline.

#include "common/documents/testing/documents_fixture.h"

#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using Uuid = boost::uuids::uuid;

namespace {

constexpr int Folders = 250;
constexpr int EffectsPerFolder = 20;
constexpr int Blocks = 800;

std::unique_ptr<DocumentsTesting::ProjectFixture> openProject()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto fixture = std::make_unique<DocumentsTesting::ProjectFixture>();
    fixture->createAndOpen();
    return fixture;
}

// The big project, built once: one effect file copied into every folder.
DocumentsTesting::ProjectFixture& bigProject()
{
    static const std::unique_ptr<DocumentsTesting::ProjectFixture> fixture = [] {
        std::unique_ptr<DocumentsTesting::ProjectFixture> f = openProject();
        Plm::Project& model = *f->project->projectModel();
        const fs::path resources = model.settings().resourcesDir();
        const fs::path first = f->addEffect("first");
        const std::vector<uint8_t> bytes = utils::readWholeFile(first).value();
        fs::remove(first);
        for (int folder = 0; folder < Folders; ++folder) {
            const fs::path dir = resources / ("folder " + std::to_string(folder));
            fs::create_directories(dir);
            for (int effect = 0; effect < EffectsPerFolder; ++effect) {
                utils::writeFileAtomically(dir / ("effect " + std::to_string(effect) + ".cved"), bytes.data(), bytes.size());
            }
        }
        model.rescan();
        model.syncHandlerStates();
        return f;
    }();
    return *fixture;
}

void BM_ModelRescanOf5000Effects(benchmark::State& state)
{
    Plm::Project& model = *bigProject().project->projectModel();
    for (auto _ : state) {
        Plm::ProjectFolder::ScanReport report;
        model.refresh(report);
        benchmark::DoNotOptimize(report);
    }
    state.counters["effects"] = double(model.handlers().size());
}
BENCHMARK(BM_ModelRescanOf5000Effects)->Unit(benchmark::kMillisecond);

void BM_RefreshOf5000EffectsWithNothingChanged(benchmark::State& state)
{
    DocumentsTesting::ProjectFixture& fixture = bigProject();
    for (auto _ : state) {
        // Listed in the background, then settled: to the end.
        fixture.project->refreshProject();
        DocumentsTesting::waitForRefresh(fixture.project);
    }
    fixture.windows.log.clear();
}
BENCHMARK(BM_RefreshOf5000EffectsWithNothingChanged)->Unit(benchmark::kMillisecond);

// An effect whose first emitter holds 800 function blocks, open in the resource window.
struct LargeEffect {
    LargeEffect()
        : fixture(openProject())
    {
        path = fixture->addEffect("large");
        fixture->project->holdResource(path);
        emitterId = fixture->emitterIds(path).at(0);
        for (int i = 0; i < Blocks; ++i) {
            emitter().addBlock(newBlock());
        }
        fixture->windows.current = path;
        fixture->project->pushHistoryState(path);
    }

    Plm::Emitter& emitter() const { return *fixture->effect(path).findEmitter(emitterId); }
    static std::unique_ptr<Plm::Block> newBlock()
    {
        return std::make_unique<Plm::BlockFuncMove>(Plm::EnumConnectorType::Float);
    }

    std::unique_ptr<DocumentsTesting::ProjectFixture> fixture;
    fs::path path;
    Uuid emitterId{};
};

void BM_AddBlockToAnEmitterOf800(benchmark::State& state)
{
    LargeEffect effect;
    for (auto _ : state) {
        std::unique_ptr<Plm::Block> block = LargeEffect::newBlock();
        const Uuid id = block->id();
        effect.emitter().addBlock(std::move(block));
        state.PauseTiming();
        effect.emitter().removeBlock(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddBlockToAnEmitterOf800)->Unit(benchmark::kMillisecond);

void BM_CreateBlockInEmitterOf800(benchmark::State& state)
{
    LargeEffect effect;
    for (auto _ : state) {
        Uuid id{};
        effect.fixture->project->createBlockInEmitter(effect.path, effect.emitterId, LargeEffect::newBlock(),
                                                      glm::vec2(10.0f, 10.0f), [&id](const Uuid& added) { id = added; });
        state.PauseTiming();
        effect.emitter().removeBlock(id);
        effect.fixture->windows.log.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateBlockInEmitterOf800)->Unit(benchmark::kMillisecond);

} // namespace
