// Runtime throughput: particles updated per second at 60 steps per second and vertices of quads
// and strips built per second, against hand-written loops over as many particles; the report ends
// with each one's time over its loop's. Goal: the moving emitter within 2 times the loop of its
// own math at 1k, 25k, 100k and 1M particles, camera-facing quads within 2 times a plain fill of
// four vertices a particle. The emitter's time over a loop that only moves its particles is shown
// beside.

#include "particle_system/testing/benchmark_effects.h"

#include "utils/testing/benchmark_times.h"

#include "particle_system/mesh.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace PsTest;

constexpr float stepLength = 1.0f / 60.0f;
// The moving emitter's particles, a fifth of each size: 1k, 5k, 25k, 100k, 200k and 1M.
constexpr int movingSizes[] = {200, 1000, 5000, 20000, 40000, 200000};

// Busy mix (second argument 0) or the moving emitter alone with as many particles (1).
void BM_RuntimeUpdate(benchmark::State& state)
{
    const uint32_t perEmitter = static_cast<uint32_t>(state.range(0));
    Running r(state.range(1) == 0 ? busySystem(perEmitter) : movingSystem(perEmitter));
    float x = 0.0f;
    for (int i = 0; i < 90; ++i) {
        r.step(stepLength, glm::vec3(x += 0.1f, 0.0f, 0.0f));
    }
    uint64_t particles = 0;
    for (auto _ : state) {
        r.step(stepLength, glm::vec3(x += 0.1f, 0.0f, 0.0f));
        particles += r.inst().particleCount();
    }
    state.SetItemsProcessed(static_cast<int64_t>(particles));
    state.counters["particles"] = static_cast<double>(r.inst().particleCount());
    // Bytes of the instance for each particle its pools hold.
    state.counters["bytes_per_particle"] =
        static_cast<double>(r.shell->system()->instanceBlockSize()) / static_cast<double>(5 * perEmitter);
}
// The busy mix, then the moving emitter from 1k to 1M particles.
void runtimeSizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 0})->Args({5000, 0});
    for (const int perEmitter : movingSizes) {
        b->Args({perEmitter, 1});
    }
}
BENCHMARK(BM_RuntimeUpdate)->Apply(runtimeSizes);

void BM_Geometry(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const auto kind = static_cast<GeometryKind>(state.range(1));
    Running r(drawnSystem(count, kind));
    r.step(stepLength);
    const Ps::Mesh& mesh = *r.inst().mesh(kind == GeometryKind::Strips ? 1 : 0);
    uint64_t vertices = 0;
    for (auto _ : state) {
        r.inst().buildGeometry({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
        vertices += mesh.vertexCount();
    }
    state.SetItemsProcessed(static_cast<int64_t>(vertices));
    state.SetLabel(kind == GeometryKind::FacedQuads  ? "camera-facing quads"
            : kind == GeometryKind::FreeQuads ? "free quads"
                                              : "strip");
}
BENCHMARK(BM_Geometry)->Args({5000, static_cast<int64_t>(GeometryKind::FacedQuads)})
    ->Args({5000, static_cast<int64_t>(GeometryKind::FreeQuads)})
    ->Args({5000, static_cast<int64_t>(GeometryKind::Strips)});

// Four vertices per particle written by a plain loop.
void BM_BaselineQuads(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    struct V {
        glm::vec3 position;
        glm::vec3 normal;
        uint32_t colour;
        glm::vec2 texture;
    };
    std::vector<glm::vec3> positions(count, glm::vec3(1.0f));
    std::vector<V> out(4 * count);
    const glm::vec3 right(1.0f, 0.0f, 0.0f);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const glm::vec3& p = positions[i];
            out[4 * i] = {p - right - up, {0, 0, 1}, 0xFFFFFFFFu, {0, 0}};
            out[4 * i + 1] = {p - right + up, {0, 0, 1}, 0xFFFFFFFFu, {0, 1}};
            out[4 * i + 2] = {p + right + up, {0, 0, 1}, 0xFFFFFFFFu, {1, 1}};
            out[4 * i + 3] = {p + right - up, {0, 0, 1}, 0xFFFFFFFFu, {1, 0}};
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 4 * count));
}
BENCHMARK(BM_BaselineQuads)->Arg(5000);

// The same number of particles, each with an age and a position moved by a velocity.
void BM_BaselineLoop(benchmark::State& state)
{
    const size_t count = 5 * static_cast<size_t>(state.range(0));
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
void loopSizes(benchmark::internal::Benchmark* b)
{
    for (const int perEmitter : movingSizes) {
        b->Arg(perEmitter);
    }
}
BENCHMARK(BM_BaselineLoop)->Apply(loopSizes);

// The moving emitter's math written by hand over as many particles: each ages, takes its place
// between where it was born and a fixed point by its age, and once past a second is born again
// where the emitter is (its age less a second), as a hand-written ring of particles would.
void BM_HandLoop(benchmark::State& state)
{
    const size_t count = 5 * static_cast<size_t>(state.range(0));
    struct P {
        float age;
        glm::vec3 start;
        glm::vec3 position;
    };
    std::vector<P> particles(count);
    for (size_t i = 0; i < count; ++i) {
        particles[i] = {static_cast<float>(i) / static_cast<float>(count), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f)};
    }
    const glm::vec3 end(5.0f, 5.0f, 0.0f);
    const glm::vec3 offset(0.0f, 1.0f, 0.0f);
    float x = 0.0f;
    for (auto _ : state) {
        const glm::vec3 emitter(x += 0.1f, 0.0f, 0.0f);
        for (P& p : particles) {
            p.age += stepLength;
            p.position = p.start * (1.0f - p.age) + end * p.age;
            if (p.age > 1.0f) {
                p.age -= 1.0f;
                p.start = emitter + offset;
            }
        }
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_HandLoop)->Apply(loopSizes);

} // namespace

int main(int argc, char** argv)
{
    // Each measured time over its loop's of the same run.
    std::vector<utils::testing::RatioReporter::Ratio> ratios;
    for (const int perEmitter : movingSizes) {
        const std::string size = std::to_string(perEmitter);
        ratios.push_back({"moving emitter, " + std::to_string(5 * perEmitter) + " particles",
                          "BM_RuntimeUpdate/" + size + "/1", "BM_HandLoop/" + size});
    }
    for (const int perEmitter : movingSizes) {
        const std::string size = std::to_string(perEmitter);
        ratios.push_back({"moving emitter over a move loop, " + std::to_string(5 * perEmitter) + " particles",
                          "BM_RuntimeUpdate/" + size + "/1", "BM_BaselineLoop/" + size});
    }
    ratios.push_back({"camera-facing quads, 5000", "BM_Geometry/5000/0", "BM_BaselineQuads/5000"});
    utils::testing::RatioReporter reporter(utils::testing::TimesReporter::Clock::Cpu, "over its loop",
                                           std::move(ratios));
    return utils::testing::runBenchmarks(argc, argv, reporter);
}
