/*
 * Keeps the bright part of a texture for bloom; init writes both multipliers into the shader text,
 * so other values need another build.
 */
#include "gl/postprocess/split_highlights_fs_quad.h"

#include "gl/postprocess/bloom_pass.h"

namespace gl::postprocess {

std::string SplitHighlightsFSQuad::fragmentBody(float inMultiplier, float outMultiplier)
{
    // With multipliers 2 and 3, a grey texel of 3 becomes 1.5, its brightness is 1.5, and 3 * 1.5
    // * 0.5 gives 2.25.
    return bloom::floatConstant("inMultiplier", inMultiplier) + bloom::floatConstant("outMultiplier", outMultiplier) +
           R"(precision mediump float;

uniform sampler2D tex;
smooth in vec2 uv;
layout(location = 0) out vec4 BrightColor;

void main()
{
    vec3 color = texture(tex, uv).rgb / inMultiplier;
    float brightness = dot(color, vec3(0.2126, 0.7152, 0.0722));
    BrightColor = vec4(outMultiplier * color * max(brightness - 1.0, 0.0), 1.0);
}
)";
}

helpers::ErrorResult SplitHighlightsFSQuad::init(const char* versionHeader, float inMultiplier, float outMultiplier)
{
    return initPass(versionHeader, fragmentBody(inMultiplier, outMultiplier));
}

} // namespace gl::postprocess
