// Runtime throughput: particles updated per second at 60 steps per second, against a plain loop
// over the same number of particles as a baseline.

#include "psbin_builder.h"

#include "particle_system/system_inst.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace PsTest;

constexpr float stepLength = 1.0f / 60.0f;

// A few emitters that keep their pools of `perEmitter` particles full.
System busySystem(uint32_t perEmitter)
{
    System sys;
    const float fill = static_cast<float>(perEmitter) * 10.0f;
    sys.addEmitter(perEmitter).generator(op::periodic().rate(fill));
    sys.addEmitter(perEmitter).generator(op::approxRate().rate(1000.0f).capacity(perEmitter));
    sys.addEmitter(perEmitter).generator(op::distance().distance(0.001f).burst(4));
    sys.addEmitter(perEmitter).generator(op::approxDistance().distance(0.01f).capacity(perEmitter));
    return sys;
}

void BM_RuntimeUpdate(benchmark::State& state)
{
    const uint32_t perEmitter = static_cast<uint32_t>(state.range(0));
    Running r(busySystem(perEmitter));
    float x = 0.0f;
    for (int i = 0; i < 120; ++i) {
        r.step(stepLength, glm::vec3(x += 0.1f, 0.0f, 0.0f));
    }
    uint64_t particles = 0;
    for (auto _ : state) {
        r.step(stepLength, glm::vec3(x += 0.1f, 0.0f, 0.0f));
        particles += r.inst().particleCount();
    }
    state.SetItemsProcessed(static_cast<int64_t>(particles));
    state.counters["particles"] = static_cast<double>(r.inst().particleCount());
}
BENCHMARK(BM_RuntimeUpdate)->Arg(1000)->Arg(5000);

// The same number of particles, each with an age and a position moved by a velocity.
void BM_BaselineLoop(benchmark::State& state)
{
    const size_t count = 4 * static_cast<size_t>(state.range(0));
    struct P {
        glm::vec3 position;
        glm::vec3 velocity;
        float age;
    };
    std::vector<P> particles(count, P{glm::vec3(0.0f), glm::vec3(1.0f), 0.0f});
    for (auto _ : state) {
        for (P& p : particles) {
            p.age += stepLength;
            p.position += p.velocity * stepLength;
        }
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_BaselineLoop)->Arg(1000)->Arg(5000);

} // namespace
