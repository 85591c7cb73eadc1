/*
 * Supplies the shader that averages a two by two block of texels, and hands it to the shared
 * single-texture set-up.
 */
#include "gl/postprocess/downsample_fs_quad.h"

namespace gl::postprocess {

std::string DownsampleFSQuad::fragmentBody()
{
    // d is one texel in uv units, 1/256 across a texture 256 wide.
    return R"(precision mediump float;

uniform sampler2D tex;
smooth in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 d = vec2(1.0) / vec2(textureSize(tex, 0));
    FragColor = 0.25 * (texture(tex, uv) + texture(tex, uv + vec2(d.x, 0.0)) + texture(tex, uv + vec2(0.0, d.y)) +
                        texture(tex, uv + d));
}
)";
}

helpers::ErrorResult DownsampleFSQuad::init(const char* versionHeader)
{
    return initPass(versionHeader, fragmentBody());
}

} // namespace gl::postprocess
