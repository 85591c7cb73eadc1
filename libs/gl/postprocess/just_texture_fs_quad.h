#pragma once

#include "gl/postprocess/full_screen_quad.h"

namespace gl::postprocess {

// A bloom pass that copies the colour of a texture, alpha 1.
class JustTextureFSQuad : public FullScreenQuad {
public:
    helpers::ErrorResult init(const char* versionHeader);
    // Draws the texture (unit 0) over the viewport.
    void draw(uint32_t texture);

    static std::string fragmentBody();

private:
    int32_t texLocation_ = -1;
};

} // namespace gl::postprocess
