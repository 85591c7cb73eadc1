#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

CalcDepthLayersMaterial::CalcDepthLayersMaterial(RenderStateChanger* changer)
    : LayerMaterial(changer)
{
}

gl::helpers::ErrorResult CalcDepthLayersMaterial::init(std::string vertexSource, std::string fragmentSource)
{
    gl::helpers::ErrorResult built =
        buildCapturing(std::move(vertexSource), std::move(fragmentSource), "\nError while initing depth material.");
    if (built.failed) {
        return built;
    }
    particlesDataImageLocation_ = hashedUniformLocation("uniParticlesDataImage");
    cameraDirLocation_ = hashedUniformLocation("uniCameraDir");
    minMaxBufLocation_ = hashedUniformLocation("uniMinMaxBuf");
    maxNumParticlesLocation_ = hashedUniformLocation("uniMaxNumParticles");
    return gl::helpers::ErrorResult::success();
}

void CalcDepthLayersMaterial::bind(uint32_t transformFeedback, uint32_t particlesDataTexture, uint32_t rangeTexture,
                                   const float* cameraDir, uint32_t particleSlotCount)
{
    program_->bindTransformFeedback(transformFeedback, GL_POINTS);
    // Maximum blending ignores the blend function.
    glEnable(GL_BLEND);
    GL_CHECK();
    glBlendEquation(GL_MAX);
    GL_CHECK();
    stateChanger_->setActiveTexture(0);
    stateChanger_->beforeBindTexture(TextureKind2D, particlesDataTexture);
    glBindTexture(GL_TEXTURE_2D, particlesDataTexture);
    GL_CHECK();
    glUniform1i(particlesDataImageLocation_, 0);
    GL_CHECK();
    stateChanger_->setActiveTexture(1);
    stateChanger_->beforeBindTexture(TextureKind2D, rangeTexture);
    glBindTexture(GL_TEXTURE_2D, rangeTexture);
    GL_CHECK();
    glUniform1i(minMaxBufLocation_, 1);
    GL_CHECK();
    glUniform3fv(cameraDirLocation_, 1, cameraDir);
    GL_CHECK();
    glUniform1ui(maxNumParticlesLocation_, particleSlotCount);
    GL_CHECK();
}

void CalcDepthLayersMaterial::unbind()
{
    glDisable(GL_BLEND);
    GL_CHECK();
    glBlendEquation(GL_FUNC_ADD);
    GL_CHECK();
    program_->unbindTransformFeedback();
}

} // namespace GPU33
