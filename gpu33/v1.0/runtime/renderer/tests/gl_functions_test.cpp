#include "gpu33/v1.0/runtime/renderer/gl_functions.h"

#include "gl/testing/gl_test.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <gtest/gtest.h>

namespace GPU33 {
namespace {

class GlFunctions : public gl::testing::GlTest {};

// This test also runs with Qt's EGL integration for xcb (see CMakeLists.txt).
TEST_F(GlFunctions, LoadUnderGlxAndEgl)
{
    EXPECT_TRUE(initGLFunctions());
    EXPECT_NE(glGenVertexArrays, nullptr);
    EXPECT_NE(glTransformFeedbackVaryings, nullptr);
    if (glXGetCurrentContext() == nullptr) {
        // Under EGL, GLEW reports the missing GLX display even though it loaded OpenGL.
        glewExperimental = GL_TRUE;
        EXPECT_EQ(glewInit(), static_cast<GLenum>(GLEW_ERROR_NO_GLX_DISPLAY));
        while (glGetError() != GL_NO_ERROR) {
        }
        RecordProperty("context", "EGL");
    }
}

} // namespace
} // namespace GPU33
