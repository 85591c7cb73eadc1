// The preview's road on every edit: compile the effect, write its binary description and load it
// into the runtime. Reported as edits per second (items_per_second) for a typical effect and for
// a large one (dozens of emitters, hundreds of blocks).

#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"

#include "serializer/saver_bin_flex.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

// Adds the block to the emitter and returns it.
template <typename B>
B& added(Plm::Emitter& e, std::unique_ptr<B> block)
{
    B& b = *block;
    e.addBlock(std::move(block));
    return b;
}

// An effect of `emitters` emitters with about `blocksPerEmitter` blocks each: generators fed by
// globals, positioners fed by the emitter position.
void buildEffect(PlmTest::EffectBuilder& builder, int emitters, int blocksPerEmitter)
{
    for (int i = 0; i < emitters; ++i) {
        Plm::Emitter& e = builder.addEmitter(true);
        e.setMaxNumParticles(100u);
        auto& g = added(e, Plm::BlockGenPeriodic::create());
        g.fixedRateProp().setExternal(true);
        e.connectBlocks(added(e, Plm::BlockGlobSystemTime::create()), 0, g, Plm::BlockGenPeriodic::FixedRateKey);
        auto& positioner = added(e, Plm::BlockPositioner::create());
        e.connectBlocks(added(e, Plm::BlockGlobEmitterPos::create()), 0, positioner, Plm::BlockPositioner::PositionKey);
        for (int b = 4; b < blocksPerEmitter; ++b) {
            e.addBlock(Plm::BlockGlobTime::create());
        }
    }
}

std::vector<uint8_t> compileAndWrite(Plm::System& effect, Sl::SaverBinFlex& saver)
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    if (!writer->canExport()) {
        throw std::runtime_error("the benchmark's effect does not export");
    }
    saver.reset();
    writer->write(saver, boost::none);
    return saver.bytes();
}

// Skips the benchmark unless the effect exports and loads with every emitter and link.
void checkExports(PlmTest::EffectBuilder& builder, int emitters, benchmark::State& state)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    Ps::MemManagedRegistryShell registry;
    try {
        const std::vector<uint8_t> bytes = compileAndWrite(builder.effect(), saver);
        Ps::MemManagedSystemShell shell(bytes.data(), static_cast<uint32_t>(bytes.size()), registry.registry());
        if (shell.system()->emitterCount() != static_cast<uint32_t>(emitters)) {
            state.SkipWithError("the written description lacks emitters");
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_CompileAndWrite(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    buildEffect(builder, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    checkExports(builder, static_cast<int>(state.range(0)), state);
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compileAndWrite(builder.effect(), saver));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CompileWriteAndLoad(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    buildEffect(builder, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    checkExports(builder, static_cast<int>(state.range(0)), state);
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    Ps::MemManagedRegistryShell registry;
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = compileAndWrite(builder.effect(), saver);
        Ps::MemManagedSystemShell shell(bytes.data(), static_cast<uint32_t>(bytes.size()), registry.registry());
        benchmark::DoNotOptimize(&shell);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// A typical effect: 4 emitters of 10 blocks; a large one: 40 emitters of 20 blocks.
BENCHMARK(BM_CompileAndWrite)->Args({4, 10})->Args({40, 20})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileWriteAndLoad)->Args({4, 10})->Args({40, 20})->Unit(benchmark::kMicrosecond);
