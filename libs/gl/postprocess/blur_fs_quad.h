#pragma once

#include "gl/postprocess/full_screen_quad.h"

#include <array>

namespace gl::postprocess {

// A bloom pass that blurs a texture along one direction with a 13-tap Gaussian kernel.
class BlurFSQuad : public FullScreenQuad {
public:
    helpers::ErrorResult init(const char* versionHeader);
    // Draws the texture (unit 0) blurred along `blurDir` (the step between taps, in uv units).
    void draw(uint32_t texture, const std::array<float, 2>& blurDir);

    static std::string fragmentBody();

private:
    int32_t texLocation_ = -1;
    int32_t blurDirLocation_ = -1;
};

} // namespace gl::postprocess
