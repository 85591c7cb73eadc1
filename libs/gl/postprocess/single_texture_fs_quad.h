#pragma once

#include "gl/postprocess/full_screen_quad.h"

namespace gl::postprocess {

// A full-screen pass that reads one texture, the sampler `tex` on unit 0.
class SingleTextureFSQuad : public FullScreenQuad {
public:
    // Draws the pass over the viewport from the texture.
    void draw(uint32_t texture);

protected:
    // Builds the pass from its fragment text (uv unflipped) and finds `tex`.
    helpers::ErrorResult initPass(const char* versionHeader, const std::string& fragmentText);

private:
    int32_t texLocation_ = -1;
};

} // namespace gl::postprocess
