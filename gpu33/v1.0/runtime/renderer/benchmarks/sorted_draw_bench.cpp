// One frame of drawing a 100,000-particle effect, every slot alive: the transform (the layer pass,
// which keys each particle by its distance, the read-back of the newest finished keys and their
// sort) and the draw, waiting for the GPU at the end. BM_DrawFrame sorted by depth (mode 1) against
// the same effect unsorted (mode 0, the baseline). Goal: the sorted frame within 3 times the
// unsorted one.
#include "gpu33/v1.0/runtime/renderer/benchmarks/full_effects.h"
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include "gl/postprocess/fbo.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <glm/mat4x4.hpp>

namespace {

constexpr int Particles = 100'000;
constexpr int FrameSize = 256;

struct DrawBench {
    DrawBench()
    {
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        const float texel[4] = {1, 1, 1, 1};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void frame(GPU33::EffectInst& effect)
    {
        GPU33::Context& context = effects.context();
        context.setCamera(glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0),
                          glm::mat4(1.0f), FrameSize, FrameSize);
        effect.setTransform(glm::mat4(1.0f));
        target.bind();
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        context.bindContextBlock();
        effect.render();
        glFinish();
    }

    GPU33Bench::FullEffects effects;
    gl::postprocess::FBO target{FrameSize, FrameSize, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false};
    GLuint white = 0;
};

DrawBench& bench()
{
    static DrawBench* shared = new DrawBench;
    return *shared;
}

void BM_DrawFrame(benchmark::State& state)
{
    DrawBench& b = bench();
    GPU33::EffectInst& effect = b.effects.effect(Particles, static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        b.frame(effect);
    }
    state.counters["particles"] = static_cast<double>(effect.particleCount());
}
// Sorting mode 0 (unsorted) is the baseline.
BENCHMARK(BM_DrawFrame)->ArgName("sorting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
