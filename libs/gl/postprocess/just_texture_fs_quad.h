#pragma once

#include "gl/postprocess/single_texture_fs_quad.h"

namespace gl::postprocess {

// A bloom pass that copies the colour of a texture, alpha 1.
class JustTextureFSQuad : public SingleTextureFSQuad {
public:
    helpers::ErrorResult init(const char* versionHeader);

    static std::string fragmentBody();
};

} // namespace gl::postprocess
