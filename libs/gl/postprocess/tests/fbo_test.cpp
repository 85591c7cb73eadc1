/*
 * Tests the frame buffer object against a real GL context, mostly by reading back GL state after
 * construction. The constructor leaves its framebuffer bound, and attachmentValue relies on that
 * because it asks about whichever framebuffer is bound. textureValue binds the texture it asks
 * about, so tests that care about the texture binding read it first and reset it at the end. The
 * last two tests look at object lifetime, after destruction and after a constructor that throws.
 */
#include "gl/postprocess/fbo.h"

#include "gl/helpers/gl_check.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

using gl::postprocess::FBO;
using gl::testing::glInteger;

// Goes back to the default framebuffer after each test, also when an assertion ended it early,
// before the base class does its own part.
class FboTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
};

// Asks about the framebuffer bound at the time, so the one under test must be bound before the
// call. The result stays 0 if the query fails.
GLint attachmentValue(GLenum attachment, GLenum value)
{
    GLint result = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, value, &result);
    return result;
}

// Leaves the texture bound to GL_TEXTURE_2D, which the caller has to undo if it matters.
GLint textureValue(GLuint texture, GLenum value)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint result = 0;
    // Format and size belong to a mipmap level, here level 0, while filters and wrap modes belong
    // to the whole texture; GL has a separate query for each kind.
    if (value == GL_TEXTURE_INTERNAL_FORMAT || value == GL_TEXTURE_WIDTH || value == GL_TEXTURE_HEIGHT) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, value, &result);
    } else {
        glGetTexParameteriv(GL_TEXTURE_2D, value, &result);
    }
    return result;
}

TEST_F(FboTest, WithoutAttachmentsStillMakesAndBindsAFramebuffer)
{
    const FBO fbo(8, 8, {}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
    EXPECT_NE(fbo.framebuffer(), 0u);
    EXPECT_EQ(fbo.depthTexture(), 0u);
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    // With no colour attachment there is nothing to draw into, so the first draw buffer has to be
    // off.
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER0), GL_NONE);
}

TEST_F(FboTest, AttachesColourTexturesInListOrder)
{
    const FBO fbo(16, 4, {{GL_RGBA, GL_RGB10_A2}, {GL_RG, GL_RG32F}}, GL_LINEAR, GL_FLOAT, false);
    // An assertion, because the status and attachment checks below would otherwise describe some
    // other framebuffer.
    ASSERT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_NE(fbo.texture(0), fbo.texture(1));
    EXPECT_EQ(attachmentValue(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.texture(0)));
    EXPECT_EQ(attachmentValue(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.texture(1)));
    // Draw buffer i has to point at attachment i, or a shader's output i would land in the wrong
    // texture.
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(glInteger(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
    // The two entries have different formats, so a swapped order would show here.
    EXPECT_EQ(textureValue(fbo.texture(0), GL_TEXTURE_INTERNAL_FORMAT), GL_RGB10_A2);
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_INTERNAL_FORMAT), GL_RG32F);
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(textureValue(fbo.texture(1), GL_TEXTURE_HEIGHT), 4);
    for (GLenum value : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        EXPECT_EQ(textureValue(fbo.texture(0), value), GL_LINEAR);
    }
    for (GLenum value : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        EXPECT_EQ(textureValue(fbo.texture(1), value), GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FboTest, ADepthTextureStaysBound)
{
    const FBO fbo(4, 4, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, true);
    ASSERT_NE(fbo.depthTexture(), 0u);
    // Has to come before textureValue, which binds the texture itself and would make this check
    // pass in any case.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(fbo.depthTexture()));
    EXPECT_EQ(attachmentValue(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(fbo.depthTexture()));
    EXPECT_EQ(textureValue(fbo.depthTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FboTest, BindSetsTheViewportToTheTarget)
{
    FBO fbo(64, 32, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
    // The constructor left this framebuffer bound, so binding and viewport are moved away first;
    // otherwise the checks could pass without bind doing anything.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(3, 4, 5, 6);
    glEnable(0xFFFF); // an error left by someone else
    // The unknown enum above leaves GL_INVALID_ENUM pending, and bind has to work in spite of it.
    fbo.bind();
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer()));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 64, 32}));
}

TEST_F(FboTest, ReadPixelsFillsThePackBuffer)
{
    FBO fbo(2, 3, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
    fbo.bind();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Room for 2 * 3 pixels of four floats each: 24 floats, 96 bytes.
    const GLuint buffer = gl::testing::makeCaptureBuffer(2 * 3 * 4 * sizeof(float));
    // While a pack buffer is bound, glReadPixels writes into it and not into client memory, so it
    // must be bound before readPixels and unbound after.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    fbo.readPixels(GL_RGBA, GL_FLOAT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const std::vector<float> pixels = gl::testing::readBufferFloats(buffer, 2 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Exact comparison works because 0.25, 0.5, 0.75 and 1 have exact binary values and the
        // target stores floats.
        EXPECT_EQ((std::array<float, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    }
    glDeleteBuffers(1, &buffer);
}

TEST_F(FboTest, TheDestructorDeletesItsObjects)
{
    GLuint framebuffer = 0;
    // The names are copied out of the inner scope, since the object that knows them is gone when
    // they are checked.
    std::array<GLuint, 3> textures{};
    {
        const FBO fbo(4, 4, {{GL_RGBA, GL_RGBA8}, {GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, true);
        framebuffer = fbo.framebuffer();
        textures = {fbo.texture(0), fbo.texture(1), fbo.depthTexture()};
    }
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    for (GLuint texture : textures) {
        EXPECT_FALSE(glIsTexture(texture));
    }
}

TEST_F(FboTest, AGLErrorThrowsAndLeavesNoObjectBehind)
{
    // A constructor that throws leaves no object to ask for names, so the sets of live names
    // before and after are compared. C++ does not run the destructor of such an object either, so
    // what was made before the error has to be released on the way out.
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    // The second entry's internal format is no format.
    EXPECT_THROW(FBO(4, 4, {{GL_RGBA, GL_RGBA8}, {GL_RGBA, 0x1234}}, GL_NEAREST, GL_UNSIGNED_BYTE, true),
                 gl::helpers::GLCommandException);
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    EXPECT_EQ(gl::testing::liveTextures(), textures);
}

} // namespace
