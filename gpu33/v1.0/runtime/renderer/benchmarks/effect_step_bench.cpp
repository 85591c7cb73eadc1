// One simulation step of an effect whose every particle slot is alive, with 10,000 particles (the
// baseline) and with 100,000. Particle data never leaves the GPU, so the step grows with the GPU's
// work alone. Goal: the 100,000-particle step within 12 times the baseline.
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "gl/testing/gl_context.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr float FrameTime = 1.0f / 60.0f;

struct StepBench {
    StepBench()
    {
        if (!gl.isValid()) {
            throw std::runtime_error(gl.error());
        }
        if (context->init(GPU33::Context::OpenGL33Core, false)) {
            throw std::runtime_error("the context could not be made");
        }
    }

    // An effect of `particles` slots that bears more particles each step than it has slots, all
    // living far longer than the run: every slot is alive after the first step.
    GPU33::EffectInst& effect(int particles)
    {
        std::unique_ptr<GPU33::EffectInst>& effect = effects[particles];
        if (!effect) {
            GPU33::Testing::FixtureEffect spec;
            spec.emitters[0].capacity = particles;
            spec.emitters[0].rate = static_cast<float>(particles) * 120.0f;
            spec.emitters[0].lifetime = 1.0e6f;
            spec.emitters[0].jitter = 1.0f;
            const GPU33::Testing::EffectFixture fixture(spec);
            GPU33::EffectModel::Created created = GPU33::EffectModel::create(context, fixture.source());
            if (!created.model) {
                throw std::runtime_error(created.error);
            }
            effect = std::make_unique<GPU33::EffectInst>(created.model);
            effect->restart(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(0.0f));
            step(*effect);
        }
        return *effect;
    }

    void step(GPU33::EffectInst& effect)
    {
        context->bindTurbulenceTexture();
        effect.update(FrameTime, noPosition, noRotation);
        glFinish();
    }

    gl::testing::GlContext gl;
    std::shared_ptr<GPU33::Context> context = std::make_shared<GPU33::Context>();
    std::map<int, std::unique_ptr<GPU33::EffectInst>> effects;
    const glm::vec3 noPosition{std::nanf("")};
    const glm::quat noRotation{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};
};

StepBench& bench()
{
    static StepBench* shared = new StepBench;
    return *shared;
}

void BM_EffectStep(benchmark::State& state)
{
    StepBench& b = bench();
    GPU33::EffectInst& effect = b.effect(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.step(effect);
    }
    state.counters["particles"] = static_cast<double>(effect.particleCount());
}
// 10,000 particles is the baseline.
BENCHMARK(BM_EffectStep)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
