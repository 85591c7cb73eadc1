/*
 * Holds the steps the bloom passes have in common. A pass is built once with initPass, which fills
 * in its uniform locations; drawPass and its callback then use those locations, so building has to
 * come first.
 */
#include "gl/postprocess/bloom_pass.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/postprocess/full_screen_quad.h"

#include <GL/glew.h>

#include <charconv>

namespace gl::postprocess::bloom {

std::string floatConstant(const char* name, float value)
{
    char digits[64];
    // The largest float has 39 digits before the point, so the buffer is ample. No terminator is
    // written, hence the end pointer below; 0.5 becomes 0.500000.
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                       std::chars_format::fixed, 6);
    return std::string("const mediump float ") + name + " = " + std::string(digits, written.ptr) + ";\n";
}

helpers::ErrorResult initPass(FullScreenQuad& quad, const char* versionHeader, const std::string& fragmentText,
                              bool flipY, std::initializer_list<std::pair<int32_t*, const char*>> locations)
{
    helpers::ErrorResult built = quad.init(versionHeader, fragmentText.c_str(), flipY);
    // After a failed build the location fields keep their earlier values.
    if (!built.failed) {
        for (const auto& [location, name] : locations) {
            *location = quad.material().uniformLocation(name);
        }
    }
    return built;
}

void drawPass(FullScreenQuad& quad, std::span<const SamplerUnit> units, const std::function<void()>& setUniforms)
{
    // An older error would otherwise be blamed on this pass by the first check.
    helpers::clearGLErrors();
    helpers::Material& material = quad.material();
    material.bind();
    GLint unit = 0;
    for (const SamplerUnit& sampler : units) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GL_CHECK();
        glBindTexture(GL_TEXTURE_2D, sampler.texture);
        GL_CHECK();
        glUniform1i(sampler.location, unit);
        GL_CHECK();
        ++unit;
    }
    if (setUniforms) {
        // Runs while the program is bound, because glUniform calls act on the current program.
        setUniforms();
    }
    quad.draw();
    material.unbind();
}

} // namespace gl::postprocess::bloom
