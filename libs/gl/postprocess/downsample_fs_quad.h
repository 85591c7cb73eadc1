#pragma once

#include "gl/postprocess/full_screen_quad.h"

namespace gl::postprocess {

// A bloom pass that averages each texel of a texture with its right, upper and diagonal
// neighbours, for drawing into a target of half the size.
class DownsampleFSQuad : public FullScreenQuad {
public:
    helpers::ErrorResult init(const char* versionHeader);
    // Draws the averaged texture (unit 0) over the viewport.
    void draw(uint32_t texture);

    static std::string fragmentBody();

private:
    int32_t texLocation_ = -1;
};

} // namespace gl::postprocess
