/*
 * Wraps a shader program that captures one vertex output, together with the texture binding its
 * users need. Names pass through hashedName both when capturing and when looking up uniforms, so
 * the shader sources must use the hashed forms.
 */
#include "gpu33/v1.0/runtime/renderer/layer_material.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

LayerMaterial::LayerMaterial(RenderStateChanger* changer)
    : stateChanger_(changer)
    , program_(std::make_unique<gl::helpers::Material>())
{
}

LayerMaterial::~LayerMaterial()
{
    gl::helpers::runDroppingErrors("GPU33 layer material", [this] { releaseGL(); });
}

void LayerMaterial::releaseGL()
{
    program_->release();
}

gl::helpers::ErrorResult LayerMaterial::buildCapturing(std::string vertexSource, std::string fragmentSource,
                                                       const char* failureSentence)
{
    gl::helpers::ErrorResult built = program_->build(std::move(vertexSource), {}, std::move(fragmentSource),
                                                     {hashedName("vsoutDepthLayer")});
    // The sentence is appended without a separator, so it must bring its own leading space or line
    // break.
    if (built.failed) {
        built.message += failureSentence;
    }
    return built;
}

int32_t LayerMaterial::hashedUniformLocation(const std::string& name) const
{
    return program_->uniformLocation(hashedName(name).c_str());
}

// The program must be in use, because glUniform1i writes to the current one. The given unit stays
// active afterwards.
void LayerMaterial::bindSampler(unsigned unit, uint32_t texture, int32_t location)
{
    stateChanger_->setActiveTexture(unit);
    stateChanger_->beforeBindTexture(TextureKind2D, texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
    glUniform1i(location, static_cast<GLint>(unit));
    GL_CHECK();
}

} // namespace GPU33
