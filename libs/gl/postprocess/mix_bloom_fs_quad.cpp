/*
 * Adds the glow to the picture: the colour texture and the sum of four highlight textures, each
 * part divided by its multiplier. Both multipliers are written into the shader text, so other
 * values need another build. init also stores the sampler locations that draw pairs with the
 * textures, so it must come first.
 */
#include "gl/postprocess/mix_bloom_fs_quad.h"

#include "gl/postprocess/bloom_pass.h"

namespace gl::postprocess {

// With multipliers 2 and 4, a colour of 1.0 and four highlights of 0.4 give 1.0 / 2 + 1.6 / 4 =
// 0.9. Neither multiplier may be zero, as both are divisors.
std::string MixBloomFSQuad::fragmentBody(float mainTexColorMultiplier, float downsampleColorMultiplier)
{
    // The samplers of the array are named one by one: OpenGL ES indexes sampler arrays by
    // constants only.
    return bloom::floatConstant("mainTexColorMultiplier", mainTexColorMultiplier)
           + bloom::floatConstant("downsampleColorMultiplier", downsampleColorMultiplier) +
           R"(precision mediump float;

uniform sampler2D colorTex;
uniform sampler2D highlight[4];
smooth in vec2 uv;
out vec4 FragColor;

void main()
{
    vec3 highlights = texture(highlight[0], uv).rgb + texture(highlight[1], uv).rgb +
                      texture(highlight[2], uv).rgb + texture(highlight[3], uv).rgb;
    FragColor = vec4(texture(colorTex, uv).rgb / mainTexColorMultiplier + highlights / downsampleColorMultiplier, 1.0);
}
)";
}

helpers::ErrorResult MixBloomFSQuad::init(const char* versionHeader, bool flipY, float mainTexColorMultiplier,
                                          float downsampleColorMultiplier)
{
    // Each array element is looked up by its own name and stored at the same index, which keeps
    // the pairing in draw right.
    return bloom::initPass(*this, versionHeader, fragmentBody(mainTexColorMultiplier, downsampleColorMultiplier), flipY,
                           {{&colorTexLocation_, "colorTex"},
                            {&highlightLocations_[0], "highlight[0]"},
                            {&highlightLocations_[1], "highlight[1]"},
                            {&highlightLocations_[2], "highlight[2]"},
                            {&highlightLocations_[3], "highlight[3]"}});
}

void MixBloomFSQuad::draw(uint32_t colorTexture, const std::array<uint32_t, HighlightCount>& highlights)
{
    const bloom::SamplerUnit units[] = {{colorTexture, colorTexLocation_},
                                        {highlights[0], highlightLocations_[0]},
                                        {highlights[1], highlightLocations_[1]},
                                        {highlights[2], highlightLocations_[2]},
                                        {highlights[3], highlightLocations_[3]}};
    bloom::drawPass(*this, units);
}

} // namespace gl::postprocess
