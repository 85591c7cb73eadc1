// One simulation step of an effect whose every particle slot is alive, with 10,000 particles (the
// baseline) and with 100,000. Particle data never leaves the GPU, so the step grows with the GPU's
// work alone. Goal: the 100,000-particle step within 12 times the baseline.
#include "gpu33/v1.0/runtime/renderer/benchmarks/full_effects.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include <benchmark/benchmark.h>

namespace {

GPU33Bench::FullEffects& bench()
{
    static auto* shared = new GPU33Bench::FullEffects;
    return *shared;
}

void BM_EffectStep(benchmark::State& state)
{
    GPU33Bench::FullEffects& b = bench();
    GPU33::EffectInst& effect = b.effect(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.step(effect);
    }
    state.counters["particles"] = static_cast<double>(effect.particleCount());
}
// 10,000 particles is the baseline.
BENCHMARK(BM_EffectStep)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
