#pragma once

#include "gl/testing/gl_context.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace GPU33 {
class Context;
class EffectInst;
} // namespace GPU33

namespace GPU33Bench {

// The OpenGL and GPU33 contexts of a benchmark, and effects of one emitter whose every particle
// slot is alive after the first step: each step bears more particles than there are slots, all
// living far longer than the run. Throws std::runtime_error when a context or model can't be made.
class FullEffects {
public:
    FullEffects();
    ~FullEffects();

    // The effect of `particles` slots drawn in the sorting mode, made and stepped once at the first call.
    GPU33::EffectInst& effect(int particles, uint32_t sortingMode = 0);
    // One step of a frame's time, waiting for the GPU.
    void step(GPU33::EffectInst& effect);

    GPU33::Context& context() { return *context_; }

private:
    gl::testing::GlContext gl_;
    std::shared_ptr<GPU33::Context> context_;
    std::map<std::pair<int, uint32_t>, std::unique_ptr<GPU33::EffectInst>> effects_;
};

} // namespace GPU33Bench
