// Compiling an effect for the GPU33 target, which the preview does on every edit of a GPU33
// effect. Goals: 40 emitters of 20 blocks (800 blocks) within 12 times 4 emitters of 10 blocks
// (40 blocks), for the effect shaped as the binary writer's benchmark (unused globals); and within
// 3 times the binary writer's compile of the same effect (BM_BinaryCompile). With every block
// compiled (CompiledChain) the cost follows the compiled blocks, 20 times as many.
#include "exporters/gpu33/compile/system_export_compiler.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <benchmark/benchmark.h>

namespace {

using PlmTest::add;

// What fills an emitter beyond its generator, positioner and their two inputs.
enum Filler : int64_t {
    // Unused global blocks, as in the binary writer's benchmark: an effect being edited.
    UnusedGlobals = 0,
    // A chain of interpolations into a user parameter: every block compiled into three chains.
    CompiledChain = 1,
};

// `emitters` emitters of `blocksPerEmitter` blocks each: a generator whose rate is the system
// time, a positioner fed by the emitter position, and the filler.
void buildEffect(PlmTest::EffectBuilder& builder, int emitters, int blocksPerEmitter, Filler filler)
{
    using Lerp = Plm::BlockFuncLerp<float>;
    for (int i = 0; i < emitters; ++i) {
        Plm::Emitter& e = builder.addEmitter(true);
        e.setMaxNumParticles(100u);
        auto generator = Plm::BlockGenApproxRate::create();
        generator->fixedRateProp().setExternal(true);
        auto& rate = add(e, std::move(generator));
        e.connectBlocks(add(e, Plm::BlockGlobSystemTime::create()), 0, rate, Plm::BlockGenApproxRate::FixedRateKey);
        auto& positioner = add(e, Plm::BlockPositioner::create());
        e.connectBlocks(add(e, Plm::BlockGlobEmitterPos::create()), 0, positioner, Plm::BlockPositioner::PositionKey);
        if (filler == UnusedGlobals) {
            for (int b = 4; b < blocksPerEmitter; ++b) {
                add(e, Plm::BlockGlobTime::create());
            }
            continue;
        }
        Lerp* previous = nullptr;
        for (int b = 5; b < blocksPerEmitter; ++b) {
            auto lerp = Lerp::create();
            lerp->fromProp().setExternal(previous != nullptr);
            lerp->toProp().setExternal(false);
            lerp->interpProp().setExternal(false);
            Lerp& current = add(e, std::move(lerp));
            if (previous) {
                e.connectBlocks(*previous, Lerp::OutputKey, current, Lerp::FromKey);
            }
            previous = &current;
        }
        auto param = Plm::BlockParamUserTyped<float>::create();
        param->initProp().setExternal(previous != nullptr);
        auto& user = add(e, std::move(param));
        if (previous) {
            e.connectBlocks(*previous, Lerp::OutputKey, user, Plm::BlockParamUser::InitKey);
        }
    }
}

void build(PlmTest::EffectBuilder& builder, const benchmark::State& state)
{
    buildEffect(builder, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<Filler>(state.range(2)));
}

void BM_Gpu33Compile(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    build(builder, state);
    if (Plm::GPU33::SystemExportCompiler::create(builder.effect())->numEmitters() != state.range(0)) {
        state.SkipWithError("an emitter was refused");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Plm::GPU33::SystemExportCompiler::create(builder.effect()));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BinaryCompile(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    build(builder, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Plm::PSBin::SystemExportWriter::create(builder.effect()));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Arguments: emitters, blocks per emitter, filler.
BENCHMARK(BM_Gpu33Compile)
    ->Args({4, 10, UnusedGlobals})
    ->Args({40, 20, UnusedGlobals})
    ->Args({4, 10, CompiledChain})
    ->Args({40, 20, CompiledChain})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryCompile)
    ->Args({4, 10, UnusedGlobals})
    ->Args({40, 20, UnusedGlobals})
    ->Args({4, 10, CompiledChain})
    ->Args({40, 20, CompiledChain})
    ->Unit(benchmark::kMicrosecond);
