/*
 * Copies a texture's rgb to the target with alpha forced to 1; init hands the fragment text to
 * initPass and must succeed before draw.
 */
#include "gl/postprocess/just_texture_fs_quad.h"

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
    return initPass(versionHeader, fragmentBody());
}

} // namespace gl::postprocess
