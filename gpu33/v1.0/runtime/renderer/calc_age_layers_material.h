#pragma once

#include "gpu33/v1.0/runtime/renderer/layer_material.h"

#include <vector>

namespace GPU33 {

// The age-layer pass of sorted rendering: each vertex covers two particle slots and captures one
// word of two 16-bit layer keys (the particle's age over the maximum age). It only captures: it
// runs with rasterizer discard and never draws into the bound framebuffer.
class CalcAgeLayersMaterial : public LayerMaterial {
public:
    explicit CalcAgeLayersMaterial(RenderStateChanger* changer);

    // Builds the program and finds its uniforms, one element of "uniLifetimeDisps" per emitter; a
    // build failure comes back as the program's message and "\nError while initing age layers
    // material.".
    gl::helpers::ErrorResult init(std::string vertexSource, std::string fragmentSource, uint32_t emitterCount);
    // Binds the program capturing points, the particle data image (unit 0), the maximum age in
    // seconds, the slot count and the lifetime displacements of the emitters (as many as both the
    // list and the program have).
    void bind(uint32_t transformFeedback, uint32_t particlesDataTexture, float maxAge, uint32_t particleSlotCount,
              const std::vector<uint32_t>& lifetimeDisps);
    // Ends the capture.
    void unbind();

private:
    int32_t particlesDataImageLocation_ = -1;
    int32_t maxAgeLocation_ = -1;
    int32_t maxNumParticlesLocation_ = -1;
    std::vector<int32_t> lifetimeDispLocations_;
};

} // namespace GPU33
