// The camera of every frame: setCamera with the values it already has (no upload) against one with
// a changed value, which uploads the 128-byte block; the changed call is the baseline. Goal: the
// unchanged call at most a tenth of it.
#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gl/testing/gl_context.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <stdexcept>

namespace {

struct CameraBench {
    CameraBench()
    {
        if (!gl.isValid()) {
            throw std::runtime_error(gl.error());
        }
        if (context.init(GPU33::Context::OpenGL33Core, false)) {
            throw std::runtime_error("the context could not be made");
        }
    }

    void set(float x)
    {
        context.setCamera(glm::vec3(x, 2, 3), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), viewProj,
                          1280, 720);
    }

    gl::testing::GlContext gl;
    GPU33::Context context;
    glm::mat4 viewProj{1.0f};
};

CameraBench& bench()
{
    static CameraBench* shared = new CameraBench;
    return *shared;
}

// Baseline: a value changes every frame, so every call uploads.
void BM_SetCameraChanged(benchmark::State& state)
{
    CameraBench& b = bench();
    uint32_t frame = 0;
    for (auto _ : state) {
        b.set((++frame & 1) ? 1.0f : 2.0f);
    }
    glFinish();
}
BENCHMARK(BM_SetCameraChanged);

// Goal: at most a tenth of the baseline.
void BM_SetCameraUnchanged(benchmark::State& state)
{
    CameraBench& b = bench();
    b.set(1.0f);
    for (auto _ : state) {
        b.set(1.0f);
    }
    glFinish();
}
BENCHMARK(BM_SetCameraUnchanged);

} // namespace
