/*
 * Checks that each setter of the state changer reaches OpenGL, by calling it and querying the
 * state afterwards. Tests first set a value that the setter should replace or leave alone, so a
 * call that does nothing can be told from one that works. Some also plant a GL error with an
 * invalid glEnable, which shows whether a method checks for errors: a check throws, otherwise the
 * error stays pending.
 */
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace GPU33 {
namespace {

using gl::testing::glInteger;

class GLRenderStateChangerTest : public gl::testing::GlTest {
protected:
    // Puts back OpenGL's initial values for the state the tests change, so that nothing carries
    // over to a later test in the same context.
    void TearDown() override
    {
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glBlendFunc(GL_ONE, GL_ZERO);
        glCullFace(GL_BACK);
        glDepthFunc(GL_LESS);
        glActiveTexture(GL_TEXTURE0);
        GlTest::TearDown();
    }

    GLRenderStateChanger changer;
};

TEST_F(GLRenderStateChangerTest, BlendModesSetTheirFactors)
{
    struct Case {
        BlendMode mode;
        GLenum source;
        GLenum destination;
    };
    // One pair serves color and alpha alike. Add, for example, sums source and destination, while
    // Multiply drops the source term and scales the destination by the source color.
    const Case cases[] = {
        {BlendMode::Add, GL_ONE, GL_ONE},
        {BlendMode::Normal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BlendMode::Premultiplied, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {BlendMode::AddAlpha, GL_SRC_ALPHA, GL_ONE},
        {BlendMode::Multiply, GL_ZERO, GL_SRC_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // No case uses this pair, so factors left over from the previous case cannot pass.
        glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_ALPHA);
        changer.setBlendMode(c.mode);
        EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_SRC_ALPHA), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination));
        EXPECT_EQ(glInteger(GL_BLEND_DST_ALPHA), static_cast<GLint>(c.destination));
    }
}

TEST_F(GLRenderStateChangerTest, AnUnknownBlendModeChangesNothingButStillChecks)
{
    glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_ALPHA);
    changer.setBlendMode(static_cast<BlendMode>(5));
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_CONSTANT_COLOR);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_CONSTANT_ALPHA);
    // An invalid capability records GL_INVALID_ENUM, which the check inside the setter then finds.
    glEnable(0xFFFF);
    EXPECT_THROW(changer.setBlendMode(static_cast<BlendMode>(5)), gl::helpers::GLCommandException);
}

TEST_F(GLRenderStateChangerTest, CapabilitiesFollowTheFlag)
{
    struct Case {
        // A pointer to the setter lets one loop body test all three flags.
        void (GLRenderStateChanger::*set)(bool);
        GLenum capability;
    };
    for (const Case& c :
         {Case{&GLRenderStateChanger::setDepthTest, GL_DEPTH_TEST}, Case{&GLRenderStateChanger::setBlend, GL_BLEND},
          Case{&GLRenderStateChanger::setProgramPointSize, GL_PROGRAM_POINT_SIZE}}) {
        SCOPED_TRACE(c.capability);
        (changer.*c.set)(true);
        EXPECT_TRUE(glIsEnabled(c.capability));
        (changer.*c.set)(false);
        EXPECT_FALSE(glIsEnabled(c.capability));
    }
}

TEST_F(GLRenderStateChangerTest, CullFaceModes)
{
    changer.setCullFace(0);
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    changer.setCullFace(1);
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);
    // Another value makes no call and no check: a pending error stays pending.
    glCullFace(GL_FRONT);
    glEnable(0xFFFF);
    EXPECT_NO_THROW(changer.setCullFace(2));
    // Reading the error also clears it, so it does not reach the code that follows.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT);
    // Culling itself stays as it was.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GLRenderStateChangerTest, DepthFuncs)
{
    changer.setDepthFunc(0);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);
    changer.setDepthFunc(1);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    // An unknown value keeps the last function, but unlike setCullFace() the setter still checks
    // for errors, as the throw below shows.
    changer.setDepthFunc(2);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    glEnable(0xFFFF);
    EXPECT_THROW(changer.setDepthFunc(2), gl::helpers::GLCommandException);
}

TEST_F(GLRenderStateChangerTest, ActiveTextureUnit)
{
    // The argument is an index counted from GL_TEXTURE0, not the enum itself.
    changer.setActiveTexture(3);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
}

TEST_F(GLRenderStateChangerTest, TheHooksReachNoState)
{
    glEnable(0xFFFF);
    // The pending error would be consumed or thrown if either hook checked for errors.
    changer.beforeBindTexture(1, 5);
    changer.beforeDraw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

} // namespace
} // namespace GPU33
