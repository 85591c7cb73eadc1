#include "gl/testing/gl_test.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace gl::testing {

GlContext& GlTest::context()
{
    // Lives until the process ends, as the application it needs does.
    static GlContext* shared = new GlContext;
    return *shared;
}

void GlTest::SetUp()
{
    ASSERT_TRUE(context().isValid()) << context().error();
    ASSERT_TRUE(context().makeCurrent());
    helpers::clearGLErrors();
}

void GlTest::TearDown()
{
    if (context().isValid()) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error was left behind";
    }
}

} // namespace gl::testing
