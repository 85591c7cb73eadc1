#pragma once

#include <glm/mat4x4.hpp>

namespace Ple::Preview {

struct ParticleMaterials;

// What every renderable draws one frame with: built by the view on its stack, valid only during
// the draw calls.
struct RenderParams {
    const ParticleMaterials* materials = nullptr;
    // Column-major matrices of the frame.
    const glm::mat4* projection = nullptr;
    const glm::mat4* view = nullptr;
    // The project's "Y points down" setting.
    bool flippedY = false;
    // Scene units per view pixel.
    float scale = 1.0f;
    // In device pixels.
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
};

} // namespace Ple::Preview
