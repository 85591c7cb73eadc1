/*
 * Runs the simulation step on the GPU, capturing vertex shader output through transform feedback.
 * The static functions set state that does not depend on a program: bindPassTextures and
 * bindTurbulence fill fixed texture units, and finishPass ends the blending. For an emitter, bind
 * makes the program current and sets its values, the optional setters follow, and beginCapture and
 * finishEmitter enclose the draw. Samplers and textures meet only through the unit numbers below,
 * so both sides must use the same ones.
 */
#include "gpu33/v1.0/runtime/renderer/material_update.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

// IdleUnit has no sampler pointing to it. The binding functions leave it active, so that a later
// glBindTexture that selects no unit cannot replace one of the pass's textures.
enum Unit : GLint {
    TurbulenceUnit = 0,
    ActivityUnit = 1,
    ParticlesDataUnit = 2,
    PrevParticlesDataUnit = 3,
    IdleUnit = 4,
    FreeRanksUnit = 5
};

// Selects the unit before binding, because glBindTexture changes the active unit; that unit stays
// active on return, and callers switch to IdleUnit themselves.
void bindTexture2D(RenderStateChanger& changer, unsigned unit, uint32_t texture)
{
    changer.setActiveTexture(unit);
    changer.beforeBindTexture(TextureKind2D, texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
}

} // namespace

MaterialUpdate::MaterialUpdate(RenderStateChanger* changer)
    : stateChanger_(changer)
{
}

gl::helpers::ErrorResult MaterialUpdate::init(std::string vertexSource, std::string fragmentSource,
                                              const std::vector<std::string>& varyings)
{
    gl::helpers::ErrorResult built = build(std::move(vertexSource), {}, std::move(fragmentSource), varyings);
    if (built.failed) {
        return gl::helpers::ErrorResult::failure("Error while initing update material.\n" + built.message);
    }
    // A uniform the program lacks leaves -1 here, which the setters test. The freeRanks location
    // also answers ranksFreeSlots, so that function tells nothing useful before init has
    // succeeded.
    locations_.dt = hashedUniformLocation("uniDt");
    locations_.prevDt = hashedUniformLocation("uniPrevDt");
    locations_.randomBase = hashedUniformLocation("uniRandomBase");
    locations_.activityImage = hashedUniformLocation("uniActivityImage");
    locations_.particlesDataImage = hashedUniformLocation("uniParticlesDataImage");
    locations_.prevParticlesDataImage = hashedUniformLocation("uniPrevParticlesDataImage");
    locations_.systemTime = hashedUniformLocation("uniSystemTime");
    locations_.cameraDir = hashedUniformLocation("uniCameraDir");
    locations_.turbulenceTexture = hashedUniformLocation("uniTurbulenceTexture");
    locations_.renderHappened = hashedUniformLocation("uniRenderHappened");
    locations_.generatorsPaused = hashedUniformLocation("uniGeneratorsPaused");
    locations_.freeRanks = hashedUniformLocation("uniFreeRanks");
    locations_.freeFlags = hashedUniformLocation("uniFreeFlags");
    return gl::helpers::ErrorResult::success();
}

void MaterialUpdate::bind(float prevDt, float dt, uint32_t randomBase, float systemTime, bool renderHappened,
                          bool generatorsPaused)
{
    material().bind();
    const std::pair<int32_t, GLint> samplers[] = {{locations_.activityImage, ActivityUnit},
                                                  {locations_.particlesDataImage, ParticlesDataUnit},
                                                  {locations_.prevParticlesDataImage, PrevParticlesDataUnit},
                                                  {locations_.turbulenceTexture, TurbulenceUnit},
                                                  {locations_.freeRanks, FreeRanksUnit}};
    for (const auto& [location, unit] : samplers) {
        if (location != -1) {
            glUniform1i(location, unit);
            GL_CHECK();
        }
    }
    // GL ignores a glUniform call with location -1, so the two deltas go without a test.
    glUniform1f(locations_.dt, dt);
    GL_CHECK();
    glUniform1f(locations_.prevDt, prevDt);
    GL_CHECK();
    if (locations_.randomBase != -1) {
        glUniform1ui(locations_.randomBase, randomBase);
        GL_CHECK();
    }
    if (locations_.systemTime != -1) {
        glUniform1f(locations_.systemTime, systemTime);
        GL_CHECK();
    }
    if (locations_.renderHappened != -1) {
        // The flags are unsigned integers on the shader side, hence 1 or 0 through glUniform1ui.
        glUniform1ui(locations_.renderHappened, renderHappened ? 1 : 0);
        GL_CHECK();
    }
    if (locations_.generatorsPaused != -1) {
        glUniform1ui(locations_.generatorsPaused, generatorsPaused ? 1 : 0);
        GL_CHECK();
    }
}

void MaterialUpdate::use()
{
    // Uniform values belong to the program object and survive a switch to another program, so
    // nothing is uploaded again.
    material().bind();
}

void MaterialUpdate::markFreeSlots(uint32_t width, uint32_t height)
{
    if (locations_.freeFlags != -1) {
        // The size stays set until the next call. After marking with, say, 64 by 32, a call with
        // width 0 has to come before the draw that runs the pass.
        glUniform2ui(locations_.freeFlags, width, height);
        GL_CHECK();
    }
}

void MaterialUpdate::bindFreeRanks(RenderStateChanger& changer, uint32_t rankImage)
{
    bindTexture2D(changer, FreeRanksUnit, rankImage);
    changer.setActiveTexture(IdleUnit);
}

void MaterialUpdate::beginCapture(uint32_t transformFeedback)
{
    // The object is bound first because the capture writes to the buffers attached to it.
    // GL_POINTS obliges the draws inside the capture to use points as well. GL refuses a change of
    // program while a capture is active, so bind or use must come earlier.
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, transformFeedback);
    GL_CHECK();
    glBeginTransformFeedback(GL_POINTS);
    GL_CHECK();
}

void MaterialUpdate::setCameraDir(const glm::vec3& direction)
{
    if (locations_.cameraDir != -1) {
        glUniform3f(locations_.cameraDir, direction.x, direction.y, direction.z);
        GL_CHECK();
    }
}

void MaterialUpdate::finishEmitter()
{
    // The capture must end before the object is unbound, as GL rejects binding another transform
    // feedback object during an active one.
    glEndTransformFeedback();
    GL_CHECK();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    GL_CHECK();
}

void MaterialUpdate::bindTurbulence(RenderStateChanger& changer, uint32_t texture)
{
    changer.setActiveTexture(TurbulenceUnit);
    // This unit takes a 3D texture, so bindTexture2D does not fit; the order of steps is the same.
    changer.beforeBindTexture(TextureKind3D, texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    GL_CHECK();
    changer.setActiveTexture(IdleUnit);
}

void MaterialUpdate::bindPassTextures(RenderStateChanger& changer, uint32_t activityImage,
                                      uint32_t prevParticlesDataImage, uint32_t particlesDataImage)
{
    // The arguments come with the previous data image before the current one, while the units have
    // them the other way round: current on 2, previous on 3.
    bindTexture2D(changer, ActivityUnit, activityImage);
    bindTexture2D(changer, ParticlesDataUnit, particlesDataImage);
    bindTexture2D(changer, PrevParticlesDataUnit, prevParticlesDataImage);
    changer.setActiveTexture(IdleUnit);
    // With additive blending, points that land on the same texel are summed instead of the last
    // one replacing the others.
    changer.setBlend(true);
    changer.setBlendMode(BlendMode::Add);
}

void MaterialUpdate::finishPass(RenderStateChanger& changer)
{
    changer.setBlend(false);
}

} // namespace GPU33
