/*
 * Gives passes with one input their shared build and draw: initPass fills texLocation_, which draw
 * pairs with the texture, so initPass must come first.
 */
#include "gl/postprocess/single_texture_fs_quad.h"

#include "gl/postprocess/bloom_pass.h"

namespace gl::postprocess {

helpers::ErrorResult SingleTextureFSQuad::initPass(const char* versionHeader, const std::string& fragmentText)
{
    return bloom::initPass(*this, versionHeader, fragmentText, false, {{&texLocation_, "tex"}});
}

void SingleTextureFSQuad::draw(uint32_t texture)
{
    const bloom::SamplerUnit units[] = {{texture, texLocation_}};
    bloom::drawPass(*this, units);
}

} // namespace gl::postprocess
