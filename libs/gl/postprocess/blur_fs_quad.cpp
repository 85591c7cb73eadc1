/*
 * Blurs a texture along one direction per draw, so a blur in both directions takes two draws. The
 * shader adds the centre texel and six pairs at equal distances on either side. The uniform
 * locations found by init are what draw sets.
 */
#include "gl/postprocess/blur_fs_quad.h"

#include "gl/helpers/gl_check.h"
#include "gl/postprocess/bloom_pass.h"

#include <GL/glew.h>

namespace gl::postprocess {

// The centre weight 0.148 plus twice the other six, 2 * 0.41835, gives 0.98471. Dividing by it
// keeps an evenly coloured area at its brightness.
std::string BlurFSQuad::fragmentBody()
{
    // Weights of the taps 0 to 6 away; the sum is normalised by the kernel's total.
    return R"(precision mediump float;

uniform sampler2D tex;
uniform vec2 blurDir;
smooth in vec2 uv;
out vec4 FragColor;

const float weights[7] = float[7](0.14799995865270785, 0.1381585216829127, 0.11238914638104655,
                                  0.0796709335803394, 0.04921560421051479, 0.026492655147319005,
                                  0.01242683457883168);

void main()
{
    vec3 sum = weights[0] * texture(tex, uv).rgb;
    for (int i = 1; i <= 6; ++i) {
        vec2 offset = float(i) * blurDir;
        sum += weights[i] * (texture(tex, uv - offset).rgb + texture(tex, uv + offset).rgb);
    }
    FragColor = vec4(sum * (1.0 / 0.9847073498), 1.0);
}
)";
}

helpers::ErrorResult BlurFSQuad::init(const char* versionHeader)
{
    return bloom::initPass(*this, versionHeader, fragmentBody(), false,
                           {{&texLocation_, "tex"}, {&blurDirLocation_, "blurDir"}});
}

void BlurFSQuad::draw(uint32_t texture, const std::array<float, 2>& blurDir)
{
    const bloom::SamplerUnit units[] = {{texture, texLocation_}};
    // Capturing by reference works because drawPass calls the function before it returns.
    bloom::drawPass(*this, units, [&] {
        glUniform2fv(blurDirLocation_, 1, blurDir.data());
        GL_CHECK();
    });
}

} // namespace gl::postprocess
