#pragma once

#include "gl/postprocess/full_screen_quad.h"

#include <cstdint>
#include <string>

namespace GPU33 {

class RenderStateChanger;

// Renders tileable 3D noise layer by layer: a full-screen pass that sums the octaves of a random
// texture (mip level j the octave of edge 2^(m-j)) with tricubic Catmull-Rom interpolation, each
// octave wrapping at its own edge. Output channels are clamp(sum, -1, 1) * 0.5 + 0.5.
class NoiseQuad : public gl::postprocess::FullScreenQuad {
public:
    NoiseQuad();
    ~NoiseQuad() override;

    // Builds the program after the version header and finds its uniforms; a build failure comes
    // back unchanged.
    gl::helpers::ErrorResult init(const std::string& versionHeader);
    // Draws layer `layer` of a result of edge `resultSize` into the bound framebuffer, from the
    // octave texture, starting at `startAmplitude` for the coarsest octave and multiplying by
    // `amplitudeMultiplier` for each finer one.
    void render(RenderStateChanger& changer, uint32_t octaveTexture, uint32_t resultSize, float startAmplitude,
                float amplitudeMultiplier, uint32_t layer);

    // The fragment text of the noise program (after the version header).
    static const char* fragmentBody();

private:
    int32_t uniNoiseOctaves_ = -1;
    int32_t uniResultSize_ = -1;
    int32_t uniStartAmplitude_ = -1;
    int32_t uniAmplitudeMultiplier_ = -1;
    int32_t uniZ_ = -1;
};

} // namespace GPU33
