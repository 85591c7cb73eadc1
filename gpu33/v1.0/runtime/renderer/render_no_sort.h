#pragma once

#include "gpu33/v1.0/runtime/renderer/render.h"

#include <vector>

namespace GPU33 {

// Draws every particle slot of every emitter in slot order from the context's empty vertex array:
// the render program finds each particle from its vertex number. One draw call per change of blend
// mode between neighbouring emitters.
class EffectInst::RenderNoSort : public EffectInst::Render {
public:
    void initGL() override;
    void prepare(const glm::mat4&) override {}
    void draw() override;

private:
    std::vector<DrawRun> runs_;
};

} // namespace GPU33
