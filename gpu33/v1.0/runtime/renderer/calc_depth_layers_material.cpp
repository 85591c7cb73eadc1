/*
 * Runs a transform feedback pass over points while the colour output of those points is folded
 * into a range with maximum blending. init must succeed first, since bind uses the program and the
 * uniform locations it finds, and the draw belongs between bind and unbind.
 */
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"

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
    gl::helpers::ErrorResult built = buildCapturing(std::move(vertexSource), std::move(fragmentSource),
                                                    "\nError while initing depth material.");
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
    // One maximum finds both ends of a range when the near end is stored negated: distances 2, 5
    // and 9 leave max(-2, -5, -9) = -2 and 9, so the nearest is 2.
    glBlendEquation(GL_MAX);
    GL_CHECK();
    bindSampler(0, particlesDataTexture, particlesDataImageLocation_);
    bindSampler(1, rangeTexture, minMaxBufLocation_);
    glUniform3fv(cameraDirLocation_, 1, cameraDir);
    GL_CHECK();
    glUniform1ui(maxNumParticlesLocation_, particleSlotCount);
    GL_CHECK();
}

// Blending ends up off and additive whatever was set before bind, because the earlier state is not
// saved.
void CalcDepthLayersMaterial::unbind()
{
    glDisable(GL_BLEND);
    GL_CHECK();
    glBlendEquation(GL_FUNC_ADD);
    GL_CHECK();
    program_->unbindTransformFeedback();
}

} // namespace GPU33
