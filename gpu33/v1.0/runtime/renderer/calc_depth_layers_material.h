#pragma once

#include "gpu33/v1.0/runtime/renderer/layer_material.h"

namespace GPU33 {

// The depth-layer pass of sorted rendering: each vertex covers two particle slots and captures one
// word of two 16-bit layer keys (the distance along the camera direction, normalised by the last
// frame's range), while its point adds (minus the nearest, the farthest distance) into the bound
// 1 x 1 range target with maximum blending.
class CalcDepthLayersMaterial : public LayerMaterial {
public:
    explicit CalcDepthLayersMaterial(RenderStateChanger* changer);

    // Builds the program and finds its uniforms; a build failure comes back as the program's
    // message and "\nError while initing depth material.".
    gl::helpers::ErrorResult init(std::string vertexSource, std::string fragmentSource);
    // Binds the program capturing points, maximum blending, the particle data image (unit 0), the
    // range texture (unit 1), the camera direction (3 floats) and the slot count.
    void bind(uint32_t transformFeedback, uint32_t particlesDataTexture, uint32_t rangeTexture, const float* cameraDir,
              uint32_t particleSlotCount);
    // Turns blending off with the blend equation back to adding, and ends the capture.
    void unbind();

private:
    int32_t particlesDataImageLocation_ = -1;
    int32_t cameraDirLocation_ = -1;
    int32_t minMaxBufLocation_ = -1;
    int32_t maxNumParticlesLocation_ = -1;
};

} // namespace GPU33
