#pragma once

#include "gl/postprocess/full_screen_quad.h"

namespace gl::postprocess {

// A bloom pass that keeps what is brighter than 1 after dividing by the input multiplier, scaled
// by its excess brightness and the output multiplier.
class SplitHighlightsFSQuad : public FullScreenQuad {
public:
    helpers::ErrorResult init(const char* versionHeader, float inMultiplier, float outMultiplier);
    // Draws the highlights of the texture (unit 0) over the viewport.
    void draw(uint32_t texture);

    // The fragment text: the two multipliers as constants, then the body.
    static std::string fragmentBody(float inMultiplier, float outMultiplier);

private:
    int32_t texLocation_ = -1;
};

} // namespace gl::postprocess
