#include "gl/helpers/save_restore_render_target.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace gl::helpers {

SaveRestoreRenderTarget::SaveRestoreRenderTarget()
{
    save();
}

SaveRestoreRenderTarget::~SaveRestoreRenderTarget()
{
    // Each half on its own, so that an error found after the framebuffer still lets the viewport back.
    runDroppingErrors("SaveRestoreRenderTarget", [this] { restoreFramebuffer(); });
    runDroppingErrors("SaveRestoreRenderTarget", [this] { restoreViewport(); });
}

void SaveRestoreRenderTarget::save()
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_);
    GL_CHECK();
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    GL_CHECK();
}

void SaveRestoreRenderTarget::restore()
{
    restoreFramebuffer();
    restoreViewport();
}

void SaveRestoreRenderTarget::restoreFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    GL_CHECK();
}

void SaveRestoreRenderTarget::restoreViewport()
{
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    GL_CHECK();
}

} // namespace gl::helpers
