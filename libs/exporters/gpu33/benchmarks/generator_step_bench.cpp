// One simulation step of an exported effect whose emitter shoots with the even periodic generator
// on the GPU33 runtime (BM_EvenPeriodicStep), which runs the runtime's periodic generator in every
// slot of the instance, against two baselines of the same run: the same effect shot by the
// approximate rate generator (BM_ApproxRateStep), and the CPU runtime's step of the even periodic
// effect (BM_CpuEvenPeriodicStep). At 1k, 10k and 100k slots, shooting a few shots a step, more
// shots a step than there are slots (where the generator's loop reaches its bound), or bursts of a
// twentieth of the slots. Both GPU33 steps begin by counting the free slots of the instance, which
// their free slots take the shots by; BM_FreeRankCount times what that count adds to a step at each
// size, and the report ends with each even periodic step as a ratio to its baselines, then each
// GPU33 step as a ratio to itself without the count (the step before the free slots were ranked).
// Goals: the even periodic step within 3 times the approximate rate step, and the step within 2
// times itself without the count, at every size and rate. Runs under Xvfb with QT_QPA_PLATFORM=xcb
// (Mesa's llvmpipe); the GPU33 steps wait for the GPU, and are timed by the wall clock, as
// llvmpipe works in threads of its own.
#include "exporters/gpu33/benchmarks/bench_effects.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system_inst.h"

#include "serializer/saver_bin_flex.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/free_ranks.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "gl/testing/gl_context.h"

#include "utils/testing/benchmark_times.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Gpu33Bench::Generator;

constexpr float FrameTime = 1.0f / 60.0f;
// Particles end after six steps; the steps before the measurement let the first ones end, so that
// each measured step frees slots and shoots into them.
constexpr float Lifetime = 0.1f;
constexpr int WarmUpSteps = 10;

const glm::vec3 Origin(0.0f);
const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);

enum Shooting : int64_t {
    // Three shots of one particle a step.
    FewShots = 0,
    // Twice as many shots of one particle a step as there are slots.
    ShotsBeyondSlots = 1,
    // Two shots a step, each of a twentieth of the slots.
    Bursts = 2,
};

void buildEffect(PlmTest::EffectBuilder& builder, Generator generator, const benchmark::State& state)
{
    const auto slots = static_cast<uint32_t>(state.range(0));
    float shotsPerStep = 3.0f;
    float burst = 1.0f;
    switch (static_cast<Shooting>(state.range(1))) {
    case FewShots:
        break;
    case ShotsBeyondSlots:
        shotsPerStep = 2.0f * static_cast<float>(slots);
        break;
    case Bursts:
        shotsPerStep = 2.0f;
        burst = static_cast<float>(slots / 20);
        break;
    }
    Gpu33Bench::buildGeneratorEffect(builder, generator, slots, shotsPerStep / FrameTime, burst, Lifetime);
}

// The OpenGL and GPU33 contexts every GPU33 step runs in.
struct GpuContexts {
    GpuContexts()
    {
        if (!gl.isValid()) {
            throw std::runtime_error(gl.error());
        }
        if (context->init(GPU33::Context::OpenGL33Core, false)) {
            throw std::runtime_error("the context could not be made");
        }
    }

    gl::testing::GlContext gl;
    std::shared_ptr<GPU33::Context> context = std::make_shared<GPU33::Context>();
};

GpuContexts& gpu()
{
    static auto* shared = new GpuContexts;
    return *shared;
}

void gpuStep(GPU33::EffectInst& effect)
{
    gpu().context->bindTurbulenceTexture();
    effect.update(FrameTime, Origin, Identity);
    glFinish();
}

// The effect of the benchmark's arguments on GPU33, after the warm-up steps; null, with the
// benchmark skipped, where it could not be made.
std::unique_ptr<GPU33::EffectInst> warmedUp(benchmark::State& state, Generator generator)
{
    PlmTest::EffectBuilder builder;
    buildEffect(builder, generator, state);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    if (compiler->numEmitters() != 1) {
        state.SkipWithError("the emitter was refused");
        return nullptr;
    }
    std::ostringstream text;
    Plm::GPU33::writeEffectSource(text, *compiler, false, true);
    const std::shared_ptr<GPU33::EffectSource> source = GPU33::EffectSource::fromText(text.str());
    if (!source) {
        state.SkipWithError("the effect source was not read");
        return nullptr;
    }
    GPU33::EffectModel::Created created = GPU33::EffectModel::create(gpu().context, source);
    if (!created.model) {
        state.SkipWithError(created.error.c_str());
        return nullptr;
    }
    auto effect = std::make_unique<GPU33::EffectInst>(created.model);
    effect->restart(Origin, Identity, glm::vec3(0.0f));
    for (int i = 0; i < WarmUpSteps; ++i) {
        gpuStep(*effect);
    }
    return effect;
}

void gpuGeneratorStep(benchmark::State& state, Generator generator)
{
    const std::unique_ptr<GPU33::EffectInst> effect = warmedUp(state, generator);
    if (!effect) {
        return;
    }
    for (auto _ : state) {
        gpuStep(*effect);
    }
    // A step collects the counts of the steps before it, all finished.
    gpuStep(*effect);
    state.counters["particles"] = static_cast<double>(effect->particleCount());
}

void BM_EvenPeriodicStep(benchmark::State& state)
{
    gpuGeneratorStep(state, Generator::EvenPeriodic);
}

void BM_ApproxRateStep(benchmark::State& state)
{
    gpuGeneratorStep(state, Generator::ApproxRate);
}

void BM_CpuEvenPeriodicStep(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    buildEffect(builder, Generator::EvenPeriodic, state);
    const auto writer = Plm::PSBin::SystemExportWriter::create(builder.effect());
    if (!writer->canExport()) {
        state.SkipWithError("the CPU runtime refuses the effect");
        return;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    const Ps::MemManagedRegistryShell registry;
    const Ps::MemManagedSystemShell system(bytes.data(), static_cast<uint32_t>(bytes.size()), registry.registry());
    const Ps::MemManagedSystemInstShell instance(system.system(), Origin, Identity);
    for (int i = 0; i < WarmUpSteps; ++i) {
        instance.instance()->update(Origin, Identity, FrameTime);
    }
    for (auto _ : state) {
        instance.instance()->update(Origin, Identity, FrameTime);
    }
    state.counters["particles"] = static_cast<double>(instance.instance()->particleCount());
}

// What counting the free slots adds to a GPU33 step of as many slots: the even periodic effect,
// shooting a few shots a step, steps in pairs, the second after one more count of the same slots
// (the count's own passes, in the stream of the step's); each iteration's time is what the second
// step took more. Pairs of steps run close together: the load of the machine moves both alike.
void BM_FreeRankCount(benchmark::State& state)
{
    const std::unique_ptr<GPU33::EffectInst> effect = warmedUp(state, Generator::EvenPeriodic);
    if (!effect) {
        return;
    }
    const GPU33::EffectModel::Emitter& emitter = effect->model().emitter(0);
    GPU33::FreeSlotsOfEmitter slots;
    slots.source = GPU33::FreeSlotsOfEmitter::Source::Records;
    slots.firstWord = effect->firstDataRow(0) * effect->particleDataWidth();
    slots.recordWords = emitter.feedbackStride() / 4;
    slots.flagsWord = emitter.flagsWord().value_or(0);
    GPU33::FreeRanks ranks(static_cast<uint32_t>(emitter.capacity()), {&slots, 1});
    GPU33::FreeRankPass& pass = gpu().context->freeRankPass();
    GPU33::RenderStateChanger& changer = *gpu().context->renderStateChanger();
    // The count's program as it draws into targets of this size, made once.
    ranks.count(pass, changer, effect->latestDataImage());
    gpuStep(*effect);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        gpuStep(*effect);
        const Clock::time_point middle = Clock::now();
        ranks.count(pass, changer, effect->latestDataImage());
        gpuStep(*effect);
        const Clock::time_point end = Clock::now();
        const std::chrono::duration<double> added = (end - middle) - (middle - start);
        state.SetIterationTime(std::max(added.count(), 0.0));
    }
    state.counters["passes"] = static_cast<double>(ranks.passCount());
}

// Arguments: slots, shooting.
void arguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"slots", "shooting"});
    for (const int64_t slots : {1'000, 10'000, 100'000}) {
        for (const int64_t shooting : {FewShots, ShotsBeyondSlots, Bursts}) {
            benchmark->Args({slots, shooting});
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ApproxRateStep)->Apply(arguments);
BENCHMARK(BM_EvenPeriodicStep)->Apply(arguments);
BENCHMARK(BM_CpuEvenPeriodicStep)->Apply(arguments);
BENCHMARK(BM_FreeRankCount)
    ->ArgNames({"slots", "shooting"})
    ->Args({1'000, FewShots})
    ->Args({10'000, FewShots})
    ->Args({100'000, FewShots})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The console report, then each even periodic step's time over those of its baselines of the same
// arguments.
class RatioReporter : public utils::testing::TimesReporter {
public:
    RatioReporter()
        : TimesReporter(Clock::Real)
    {
    }

    void Finalize() override
    {
        TimesReporter::Finalize();
        std::printf("%-28s %14s %14s\n", "even periodic step", "/ approx rate", "/ CPU runtime");
        for (const auto& [name, time] : times()) {
            const std::string even = "BM_EvenPeriodicStep/";
            if (name.compare(0, even.size(), even) != 0 || time <= 0) {
                continue;
            }
            const std::string args = name.substr(even.size());
            std::printf("%-28s", args.c_str());
            for (const char* baseline : {"BM_ApproxRateStep/", "BM_CpuEvenPeriodicStep/"}) {
                const auto found = times().find(baseline + args);
                if (found != times().end() && found->second > 0) {
                    std::printf(" %14.2f", time / found->second);
                } else {
                    std::printf(" %14s", "-");
                }
            }
            std::printf("\n");
        }
        // The count's time by the slots' argument ("slots:1000").
        std::map<std::string, double> counts;
        const std::string count = "BM_FreeRankCount/";
        for (const auto& [name, time] : times()) {
            if (name.compare(0, count.size(), count) == 0) {
                const std::string args = name.substr(count.size());
                counts[args.substr(0, args.find('/'))] = time;
            }
        }
        std::printf("%-44s %14s\n", "GPU33 step", "/ uncounted");
        for (const auto& [name, time] : times()) {
            const std::string args = name.substr(name.find('/') + 1);
            const auto counted = counts.find(args.substr(0, args.find('/')));
            if (name.compare(0, 3, "BM_") != 0 || name.find("Cpu") != std::string::npos
                || name.compare(0, count.size(), count) == 0 || counted == counts.end()) {
                continue;
            }
            if (time > counted->second) {
                std::printf("%-44s %14.2f\n", name.c_str(), time / (time - counted->second));
            } else {
                std::printf("%-44s %14s\n", name.c_str(), "-");
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return utils::testing::runBenchmarks(argc, argv, reporter);
}
