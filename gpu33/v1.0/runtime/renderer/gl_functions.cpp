#include "gpu33/v1.0/runtime/renderer/gl_functions.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

// Entry points of each kind of OpenGL 3.3 work the renderer does.
bool entryPointsLoaded()
{
    return glGenVertexArrays && glTransformFeedbackVaryings && glBindBufferBase && glUniformBlockBinding && glTexImage3D
           && glFramebufferTextureLayer && glDrawBuffers && glUniform1ui;
}

} // namespace

bool initGLFunctions()
{
    // Without it GLEW skips entry points that a core context does not list as extensions.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Loading may leave an error behind (core contexts have no extension string).
    gl::helpers::clearGLErrors();
    // Under an EGL context there is no GLX display for GLEW's GLX part, but OpenGL's own entry
    // points are loaded all the same.
    return result == GLEW_OK || (result == GLEW_ERROR_NO_GLX_DISPLAY && entryPointsLoaded());
}

} // namespace GPU33
