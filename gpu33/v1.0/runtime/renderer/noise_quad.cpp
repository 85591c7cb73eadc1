/*
 * Generates one slice of a 3D noise volume per draw on the GPU. init compiles the fragment text
 * below and stores its uniform locations; render then uploads the parameters and draws a
 * full-screen quad into whichever framebuffer the caller has bound. To fill a volume, the caller
 * repeats render for each layer with the same octave texture and result size.
 */
#include "gpu33/v1.0/runtime/renderer/noise_quad.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

// The octave count comes from the texture's edge: for 8 it is int(3 + 0.5) = 3, and the loop reads
// levels 2, 1 and 0 with edges 2, 4 and 8. The edge must be a power of two, because the mask does
// the wrapping: in the octave of edge 8, cell 0 with offset -1 becomes the largest uint, and
// masking with 7 gives texel 7. The 64 texels shrink to 16 along z, to 4 along y and to one value
// along x, so the texel order and the three reductions must change together.
constexpr const char* NoiseGenerator = R"(precision highp float;
precision highp int;
precision highp sampler3D;

uniform sampler3D uniNoiseOctaves;
uniform uint uniResultSize;
uniform float uniStartAmplitude;
uniform float uniAmplitudeMultiplier;
uniform uint uniZ;

smooth in vec2 uv;
out vec4 FragColor;

vec4 catmullRom(vec4 p0, vec4 p1, vec4 p2, vec4 p3, float t)
{
    return 0.5 * (2.0 * p1 + (-p0 + p2) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
}

void main()
{
    int numOctaves = int(log2(float(textureSize(uniNoiseOctaves, 0).x)) + 0.5);
    float amplitude = uniStartAmplitude;
    vec4 color = vec4(0.0);
    uint octaveSize = 2u;
    // Coarsest octave first: level o has edge octaveSize.
    for (int o = numOctaves - 1; o >= 0; --o) {
        uint mask = octaveSize - 1u;
        vec3 pos = vec3(uv.x * float(octaveSize), uv.y * float(octaveSize),
                        float(uniZ) / float(uniResultSize) * float(octaveSize));
        uvec3 cell = uvec3(pos);
        vec3 t = pos - vec3(cell);
        // The 4 x 4 x 4 texels around the cell, x offset slowest and z fastest; filled element by
        // element, the only form of array initialisation that Mali drivers take.
        vec4 texels[64];
        for (int i = 0; i < 64; ++i) {
            uvec3 offset = uvec3(uint(i >> 4), uint((i >> 2) & 3), uint(i & 3)) - uvec3(1u);
            texels[i] = texelFetch(uniNoiseOctaves, ivec3((cell + offset) & uvec3(mask)), o);
        }
        vec4 alongZ[16];
        for (int i = 0; i < 16; ++i) {
            alongZ[i] = catmullRom(texels[4 * i], texels[4 * i + 1], texels[4 * i + 2], texels[4 * i + 3], t.z);
        }
        vec4 alongY[4];
        for (int i = 0; i < 4; ++i) {
            alongY[i] = catmullRom(alongZ[4 * i], alongZ[4 * i + 1], alongZ[4 * i + 2], alongZ[4 * i + 3], t.y);
        }
        color += amplitude * catmullRom(alongY[0], alongY[1], alongY[2], alongY[3], t.x);
        amplitude *= uniAmplitudeMultiplier;
        octaveSize *= 2u;
    }
    FragColor = clamp(color, -1.0, 1.0) * 0.5 + vec4(0.5);
}
)";

} // namespace

NoiseQuad::NoiseQuad() = default;

NoiseQuad::~NoiseQuad() = default;

const char* NoiseQuad::fragmentBody()
{
    // The same text that init compiles, so both stay in step.
    return NoiseGenerator;
}

gl::helpers::ErrorResult NoiseQuad::init(const std::string& versionHeader)
{
    // A failed build returns before the lookups, so the locations keep their earlier values.
    gl::helpers::ErrorResult built = FullScreenQuad::init(versionHeader.c_str(), NoiseGenerator, false);
    if (built.failed) {
        return built;
    }
    gl::helpers::Material& program = material();
    // Looked up by the plain names, since the text above declares them unhashed; renaming a
    // uniform there means renaming it here.
    uniNoiseOctaves_ = program.uniformLocation("uniNoiseOctaves");
    uniResultSize_ = program.uniformLocation("uniResultSize");
    uniStartAmplitude_ = program.uniformLocation("uniStartAmplitude");
    uniAmplitudeMultiplier_ = program.uniformLocation("uniAmplitudeMultiplier");
    uniZ_ = program.uniformLocation("uniZ");
    return built;
}

void NoiseQuad::render(RenderStateChanger& changer, uint32_t octaveTexture, uint32_t resultSize, float startAmplitude,
                       float amplitudeMultiplier, uint32_t layer)
{
    gl::helpers::clearGLErrors();
    gl::helpers::Material& program = material();
    program.bind();
    changer.setActiveTexture(0);
    changer.beforeBindTexture(TextureKind3D, octaveTexture);
    glBindTexture(GL_TEXTURE_3D, octaveTexture);
    GL_CHECK();
    // The sampler value 0 matches the unit made active above.
    glUniform1i(uniNoiseOctaves_, 0);
    GL_CHECK();
    glUniform1ui(uniResultSize_, resultSize);
    GL_CHECK();
    glUniform1f(uniStartAmplitude_, startAmplitude);
    GL_CHECK();
    glUniform1f(uniAmplitudeMultiplier_, amplitudeMultiplier);
    GL_CHECK();
    // The shader divides the layer by resultSize, so layers run from 0 to resultSize - 1. For size
    // 64, layer 16 lies at 0.25, which is position 2.0 in the octave of edge 8. Layer 64 would
    // wrap round to layer 0, which makes the volume tile along z.
    glUniform1ui(uniZ_, layer);
    GL_CHECK();
    // Comes after the texture and uniform changes, directly before the draw.
    changer.beforeDraw();
    draw();
    program.unbind();
}

} // namespace GPU33
