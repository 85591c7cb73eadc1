#pragma once

#include "gpu33/v1.0/runtime/renderer/render_indexed.h"

#include <vector>

namespace GPU33 {

// Draws through the index buffer in slot order, for effects whose render program reads particle
// indices but which are drawn unsorted (sorting modes without a sorting strategy). The indices are
// written once; one draw call per change of blend mode between neighbouring emitters.
class EffectInst::RenderIndexedNoSort : public EffectInst::RenderIndexed {
public:
    void initGL() override;
    void prepare(const glm::mat4&) override {}
    void draw() override;

private:
    std::vector<DrawRun> runs_;
};

} // namespace GPU33
