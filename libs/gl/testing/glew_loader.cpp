// GLEW in a source of its own: its header and Qt's OpenGL headers do not mix.
#include "gl/testing/gl_context.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace gl::testing {

bool loadGlew()
{
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Loading leaves GL_INVALID_ENUM behind on core contexts.
    helpers::clearGLErrors();
    // Under EGL there is no GLX display to load GLX's own entry points from; OpenGL's are loaded.
    return result == GLEW_OK || (result == GLEW_ERROR_NO_GLX_DISPLAY && glGenVertexArrays != nullptr);
}

} // namespace gl::testing
