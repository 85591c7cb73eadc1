#include "gl/postprocess/just_texture_fs_quad.h"

#include "gl/postprocess/bloom_pass.h"

namespace gl::postprocess {

std::string JustTextureFSQuad::fragmentBody()
{
    return R"(precision mediump float;

uniform sampler2D tex;
smooth in vec2 uv;
out vec4 FragColor;

void main()
{
    FragColor = vec4(texture(tex, uv).rgb, 1.0);
}
)";
}

helpers::ErrorResult JustTextureFSQuad::init(const char* versionHeader)
{
    return bloom::initPass(*this, versionHeader, fragmentBody(), false, {{&texLocation_, "tex"}});
}

void JustTextureFSQuad::draw(uint32_t texture)
{
    const bloom::SamplerUnit units[] = {{texture, texLocation_}};
    bloom::drawPass(*this, units);
}

} // namespace gl::postprocess
