/*
 * Turns each state request into its OpenGL call at once. Nothing is remembered, so asking twice
 * for the same state issues the call twice, and a context must be current for every setter.
 */
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

void setCapability(GLenum capability, bool enabled)
{
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void GLRenderStateChanger::setDepthTest(bool enabled)
{
    setCapability(GL_DEPTH_TEST, enabled);
    GL_CHECK();
}

void GLRenderStateChanger::setBlend(bool enabled)
{
    setCapability(GL_BLEND, enabled);
    GL_CHECK();
}

void GLRenderStateChanger::setProgramPointSize(bool enabled)
{
    setCapability(GL_PROGRAM_POINT_SIZE, enabled);
    GL_CHECK();
}

// Assuming OpenGL's default add equation, a source of 0.5 with alpha 0.5 over 0.4 gives 0.45 with
// Normal and 0.7 with Premultiplied, which expects colour already scaled by alpha.
void GLRenderStateChanger::setBlendMode(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Add:
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case BlendMode::Normal:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Premultiplied:
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::AddAlpha:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case BlendMode::Multiply:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    }
    GL_CHECK();
}

void GLRenderStateChanger::setCullFace(int mode)
{
    if (mode == 0) {
        glCullFace(GL_FRONT_AND_BACK);
    } else if (mode == 1) {
        glCullFace(GL_BACK);
    }
}

// A value other than 0 or 1 leaves the current comparison in place.
void GLRenderStateChanger::setDepthFunc(int func)
{
    if (func == 0) {
        glDepthFunc(GL_LESS);
    } else if (func == 1) {
        glDepthFunc(GL_GREATER);
    }
    GL_CHECK();
}

void GLRenderStateChanger::setActiveTexture(unsigned unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    GL_CHECK();
}

// Both hooks are empty because no change is ever held back for a later flush.
void GLRenderStateChanger::beforeBindTexture(int, uint32_t) {}

void GLRenderStateChanger::beforeDraw() {}

} // namespace GPU33
