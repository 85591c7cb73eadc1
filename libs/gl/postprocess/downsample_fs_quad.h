#pragma once

#include "gl/postprocess/single_texture_fs_quad.h"

namespace gl::postprocess {

// A bloom pass that averages each texel of a texture with its right, upper and diagonal
// neighbours, for drawing into a target of half the size.
class DownsampleFSQuad : public SingleTextureFSQuad {
public:
    helpers::ErrorResult init(const char* versionHeader);

    static std::string fragmentBody();
};

} // namespace gl::postprocess
