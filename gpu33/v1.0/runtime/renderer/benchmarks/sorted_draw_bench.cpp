// One frame of drawing a 100,000-particle effect, every slot alive: the transform (the layer pass,
// the read-back of the newest finished keys and their sort) and the draw, waiting for the GPU at the
// end. BM_DrawFrame sorted by depth (mode 1) against the same effect unsorted (mode 0, the baseline).
// Goal: the sorted frame within 3 times the unsorted one.
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_context.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <glm/ext/quaternion_float.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int Particles = 100'000;
constexpr int FrameSize = 256;

struct DrawBench {
    DrawBench()
    {
        if (!gl.isValid()) {
            throw std::runtime_error(gl.error());
        }
        if (context->init(GPU33::Context::OpenGL33Core, false)) {
            throw std::runtime_error("the context could not be made");
        }
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        const float texel[4] = {1, 1, 1, 1};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The effect of the sorting mode with every slot alive, spread over the frame.
    GPU33::EffectInst& effect(uint32_t sortingMode)
    {
        std::unique_ptr<GPU33::EffectInst>& effect = effects[sortingMode];
        if (!effect) {
            GPU33::Testing::FixtureEffect spec;
            spec.sortingMode = sortingMode;
            spec.emitters[0].capacity = Particles;
            spec.emitters[0].rate = static_cast<float>(Particles) * 120.0f;
            spec.emitters[0].lifetime = 1.0e6f;
            spec.emitters[0].jitter = 1.5f;
            spec.emitters[0].size = 2.0f;
            const GPU33::Testing::EffectFixture fixture(spec);
            GPU33::EffectModel::Created created = GPU33::EffectModel::create(context, fixture.source());
            if (!created.model) {
                throw std::runtime_error(created.error);
            }
            effect = std::make_unique<GPU33::EffectInst>(created.model);
            effect->restart(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(0.0f));
            context->bindTurbulenceTexture();
            effect->update(1.0f / 60.0f, noPosition, noRotation);
            glFinish();
        }
        return *effect;
    }

    void frame(GPU33::EffectInst& effect)
    {
        context->setCamera(glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0),
                           glm::mat4(1.0f), FrameSize, FrameSize);
        effect.setTransform(glm::mat4(1.0f));
        target.bind();
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        context->bindContextBlock();
        effect.render();
        glFinish();
    }

    gl::testing::GlContext gl;
    std::shared_ptr<GPU33::Context> context = std::make_shared<GPU33::Context>();
    gl::postprocess::FBO target{FrameSize, FrameSize, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false};
    GLuint white = 0;
    std::map<uint32_t, std::unique_ptr<GPU33::EffectInst>> effects;
    const glm::vec3 noPosition{std::nanf("")};
    const glm::quat noRotation{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};
};

DrawBench& bench()
{
    static DrawBench* shared = new DrawBench;
    return *shared;
}

void BM_DrawFrame(benchmark::State& state)
{
    DrawBench& b = bench();
    GPU33::EffectInst& effect = b.effect(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        b.frame(effect);
    }
    state.counters["particles"] = static_cast<double>(effect.particleCount());
}
// Sorting mode 0 (unsorted) is the baseline.
BENCHMARK(BM_DrawFrame)->ArgName("sorting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
