/*
 * Runs a vertex pass over particle data and captures its output by transform feedback. init() must
 * succeed first, since it builds the program and looks up the uniform locations that bind() writes
 * to. Each bind() is paired with an unbind(), with the caller's draw between them.
 */
#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

#include <algorithm>

namespace GPU33 {

CalcAgeLayersMaterial::CalcAgeLayersMaterial(RenderStateChanger* changer)
    : LayerMaterial(changer)
{
    // The pass only captures; its points must not reach the host's framebuffer.
    program_->setRasterizerDiscard(true);
}

gl::helpers::ErrorResult CalcAgeLayersMaterial::init(std::string vertexSource, std::string fragmentSource,
                                                     uint32_t emitterCount)
{
    gl::helpers::ErrorResult built = buildCapturing(std::move(vertexSource), std::move(fragmentSource),
                                                    "\nError while initing age layers material.");
    // A failed build returns before any lookup, leaving the stored locations as they were.
    if (built.failed) {
        return built;
    }
    particlesDataImageLocation_ = hashedUniformLocation("uniParticlesDataImage");
    maxAgeLocation_ = hashedUniformLocation("uniMaxAge");
    maxNumParticlesLocation_ = hashedUniformLocation("uniMaxNumParticles");
    // The array's name is hashed, its subscript is not.
    const std::string disps = hashedName("uniLifetimeDisps");
    lifetimeDispLocations_.assign(emitterCount, 0);
    for (uint32_t i = 0; i < emitterCount; ++i) {
        // Each element is looked up by its own name, the subscript added after hashing: emitter 2
        // uses the hashed name followed by "[2]".
        lifetimeDispLocations_[i] = program_->uniformLocation((disps + "[" + std::to_string(i) + "]").c_str());
    }
    return gl::helpers::ErrorResult::success();
}

void CalcAgeLayersMaterial::bind(uint32_t transformFeedback, uint32_t particlesDataTexture, float maxAge,
                                 uint32_t particleSlotCount, const std::vector<uint32_t>& lifetimeDisps)
{
    // Comes before the uniforms because glUniform writes to whichever program is in use.
    program_->bindTransformFeedback(transformFeedback, GL_POINTS);
    stateChanger_->setDepthTest(false);
    bindSampler(0, particlesDataTexture, particlesDataImageLocation_);
    glUniform1f(maxAgeLocation_, maxAge);
    GL_CHECK();
    glUniform1ui(maxNumParticlesLocation_, particleSlotCount);
    GL_CHECK();
    // The shorter length wins: three values for two emitters drop the third, while one value for
    // two leaves the second uniform as last set.
    const size_t count = std::min(lifetimeDisps.size(), lifetimeDispLocations_.size());
    for (size_t i = 0; i < count; ++i) {
        glUniform1ui(lifetimeDispLocations_[i], lifetimeDisps[i]);
        GL_CHECK();
    }
}

void CalcAgeLayersMaterial::unbind()
{
    // Ends the capture begun in bind(), so it must follow the draw.
    program_->unbindTransformFeedback();
}

} // namespace GPU33
