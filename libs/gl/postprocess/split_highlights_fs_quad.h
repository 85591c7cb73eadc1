#pragma once

#include "gl/postprocess/single_texture_fs_quad.h"

namespace gl::postprocess {

// A bloom pass that keeps what is brighter than 1 after dividing by the input multiplier, scaled
// by its excess brightness and the output multiplier.
class SplitHighlightsFSQuad : public SingleTextureFSQuad {
public:
    helpers::ErrorResult init(const char* versionHeader, float inMultiplier, float outMultiplier);

    // The fragment text: the two multipliers as constants, then the body.
    static std::string fragmentBody(float inMultiplier, float outMultiplier);
};

} // namespace gl::postprocess
