/*
 * Sets up GL state and uniforms for drawing an effect's particles. init looks up the locations
 * once, and a location of -1 later means that the setter skips its uniform. For each draw, bind
 * comes first, then one blending operation before every run, and unbind at the end. The colour
 * multiplier passes through a member: bind stores it, and the blending operations decide whether
 * it or the "none" value reaches the shader.
 */
#include "gpu33/v1.0/runtime/renderer/material_render.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

// The multiplier value that tells the fragment shader to apply none (multiply runs).
constexpr float NoColorMultiplier = -1.0f;

} // namespace

MaterialRender::MaterialRender(RenderStateChanger* changer)
    : stateChanger_(changer)
    , contextBlockIndex_(GL_INVALID_INDEX)
{
}

gl::helpers::ErrorResult MaterialRender::init(Context::Api api, bool premultipliedAlpha, std::string vertexSource,
                                              std::string fragmentSource, uint32_t textureCount)
{
    api_ = api;
    premultipliedAlpha_ = premultipliedAlpha;
    gl::helpers::ErrorResult built = build(std::move(vertexSource), {}, std::move(fragmentSource), {});
    if (built.failed) {
        return gl::helpers::ErrorResult::failure(built.message + "\nError while initing render material.");
    }
    // The lookups need the linked program, so they come after the failure return; a failed build
    // leaves the location members as they were.
    contextBlockIndex_ = glGetUniformBlockIndex(material().program(), hashedName("ContextBlock").c_str());
    particlesDataImageLocation_ = hashedUniformLocation("uniParticlesDataImage");
    updateProcessDelayLocation_ = hashedUniformLocation("uniUpdateProcessDelay");
    colorMultiplierLocation_ = hashedUniformLocation("uniColorMultiplier");
    modelMatrixLocation_ = hashedUniformLocation("uniModelMatrix");
    systemTimeLocation_ = hashedUniformLocation("uniSystemTime");
    // The array's name is hashed, its subscript is not.
    const std::string textures = hashedName("uniTextures");
    textureLocations_.clear();
    // One entry is kept per texture, even for a sampler the program lacks, so that an entry's
    // index stays equal to its texture unit. With textureCount 3 the samplers use units 0 to 2,
    // and the particle data image gets unit 3.
    for (uint32_t i = 0; i < textureCount; ++i) {
        textureLocations_.push_back(material().uniformLocation((textures + "[" + std::to_string(i) + "]").c_str()));
    }
    return gl::helpers::ErrorResult::success();
}

void MaterialRender::bind(uint32_t particlesDataTexture, uint32_t blockBinding, const float* modelMatrix,
                          float colorMultiplier)
{
    material().bind();
    stateChanger_->setDepthTest(false);
    stateChanger_->setCullFace(0);
    // Desktop GL takes gl_PointSize from the vertex shader only while this switch is on; OpenGL ES
    // has no such switch.
    if (api_ == Context::OpenGL33Core) {
        stateChanger_->setProgramPointSize(true);
    }
    stateChanger_->setBlend(true);
    for (size_t i = 0; i < textureLocations_.size(); ++i) {
        glUniform1i(textureLocations_[i], static_cast<GLint>(i));
        GL_CHECK();
    }
    if (particlesDataImageLocation_ != -1) {
        const auto unit = static_cast<unsigned>(textureLocations_.size());
        // The unit has to be active before the bind, since glBindTexture acts on the active unit.
        stateChanger_->setActiveTexture(unit);
        stateChanger_->beforeBindTexture(TextureKind2D, particlesDataTexture);
        glBindTexture(GL_TEXTURE_2D, particlesDataTexture);
        GL_CHECK();
        glUniform1i(particlesDataImageLocation_, static_cast<GLint>(unit));
        GL_CHECK();
    }
    // A program that does not read the camera has no block to bind.
    if (contextBlockIndex_ != GL_INVALID_INDEX) {
        glUniformBlockBinding(material().program(), contextBlockIndex_, blockBinding);
        GL_CHECK();
    }
    if (modelMatrixLocation_ != -1) {
        glUniformMatrix4fv(modelMatrixLocation_, 1, GL_FALSE, modelMatrix);
        GL_CHECK();
    }
    // Only stored here, since the value to upload depends on the first run's blend mode.
    colorMultiplier_ = colorMultiplier;
}

void MaterialRender::unbind()
{
    // Reverts the blending, cull face and point size settings made by bind; the depth test stays
    // off.
    stateChanger_->setBlend(false);
    stateChanger_->setCullFace(1);
    if (api_ == Context::OpenGL33Core) {
        stateChanger_->setProgramPointSize(false);
    }
}

void MaterialRender::uploadColorMultiplier(float value)
{
    // A uniform keeps its value in the program object, so an unchanged value needs no new upload.
    // With a multiplier of 1, the runs normal, add, multiply, add upload 1, nothing, -1 and 1.
    if (colorMultiplierLocation_ != -1 && value != uploadedColorMultiplier_) {
        glUniform1f(colorMultiplierLocation_, value);
        GL_CHECK();
        uploadedColorMultiplier_ = value;
    }
}

void MaterialRender::applyBlendNormal()
{
    stateChanger_->setBlendMode(premultipliedAlpha_ ? BlendMode::Premultiplied : BlendMode::Normal);
    uploadColorMultiplier(colorMultiplier_);
}

void MaterialRender::applyBlendAdd()
{
    // The same premultipliedAlpha_ flag selects the pair of modes: Premultiplied and Add when set,
    // Normal and AddAlpha when not.
    stateChanger_->setBlendMode(premultipliedAlpha_ ? BlendMode::Add : BlendMode::AddAlpha);
    uploadColorMultiplier(colorMultiplier_);
}

void MaterialRender::applyBlendMultiply()
{
    stateChanger_->setBlendMode(BlendMode::Multiply);
    // colorMultiplier_ itself is left alone, so the next normal or add run brings back the value
    // given to bind.
    uploadColorMultiplier(NoColorMultiplier);
}

void MaterialRender::setUpdateProcessDelay(uint32_t delay)
{
    // glUniform1ui writes to the program in use, so this material must be bound when the delay is
    // set.
    if (updateProcessDelayLocation_ != -1) {
        glUniform1ui(updateProcessDelayLocation_, delay);
        GL_CHECK();
    }
}

void MaterialRender::setSystemTime(float seconds)
{
    if (systemTimeLocation_ != -1) {
        glUniform1f(systemTimeLocation_, seconds);
        GL_CHECK();
    }
}

void MaterialRender::releaseGL()
{
    contextBlockIndex_ = GL_INVALID_INDEX;
    particlesDataImageLocation_ = -1;
    systemTimeLocation_ = -1;
    textureLocations_.clear();
    MaterialBasic::releaseGL();
}

} // namespace GPU33
