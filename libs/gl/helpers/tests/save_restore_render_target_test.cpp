/*
 * Checks that SaveRestoreRenderTarget brings back the framebuffer binding and the viewport when a
 * scope ends, when an exception leaves it, on demand, and when part of the restoring fails. The
 * fixture binds a known target, the tests switch to a second one while the saver is alive, and GL
 * is then asked what is current.
 */
#include "gl/helpers/save_restore_render_target.h"

#include "gl/helpers/gl_check.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/log_capture.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace {

using gl::helpers::SaveRestoreRenderTarget;
using gl::testing::glInteger;

class SaveRestoreRenderTargetTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the framebuffers live entirely within
        // its set-up.
        GlTest::SetUp();
        glGenFramebuffers(2, framebuffers.data());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        // Four different numbers, none shared with changeTarget, so a swapped or unrestored
        // component shows.
        glViewport(1, 2, 30, 40);
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, framebuffers.data());
        GlTest::TearDown();
    }

    // Another target, as the work inside the scope makes it.
    void changeTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glViewport(0, 0, 5, 6);
    }

    void expectSavedTarget()
    {
        EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[0]));
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 30, 40}));
    }

    std::array<GLuint, 2> framebuffers{};
};

TEST_F(SaveRestoreRenderTargetTest, RestoresWhenTheScopeEnds)
{
    {
        const SaveRestoreRenderTarget saved;
        changeTarget();
    }
    expectSavedTarget();
}

TEST_F(SaveRestoreRenderTargetTest, RestoresWhenAnExceptionLeavesTheScope)
{
    // Unwinding destroys the saver before the exception is caught, so the target is already
    // restored when the check below runs.
    EXPECT_THROW(
        {
            const SaveRestoreRenderTarget saved;
            changeTarget();
            glEnable(0xFFFF);
            GL_CHECK();
        },
        gl::helpers::GLCommandException);
    expectSavedTarget();
}

TEST_F(SaveRestoreRenderTargetTest, SaveAndRestoreOnDemand)
{
    SaveRestoreRenderTarget saved;
    changeTarget();
    // Replaces what the constructor recorded, so restore has to bring back framebuffers[1].
    saved.save();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    saved.restore();
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[1]));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glViewport(1, 2, 30, 40);
}

TEST_F(SaveRestoreRenderTargetTest, AnErrorWhileRestoringIsLoggedAndTheViewportStillComesBack)
{
    const gl::testing::LogCapture log;
    {
        const SaveRestoreRenderTarget saved;
        changeTarget();
        // The saved framebuffer goes away: binding its name fails in a core context.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffers[0]);
    }
    EXPECT_NE(log.text().find("GL_INVALID_OPERATION"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("SaveRestoreRenderTarget"), std::string::npos) << log.text();
    // The failed framebuffer binding must not keep the viewport from being restored.
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 30, 40}));
    // The name is already deleted; TearDown passes the zero to glDeleteFramebuffers, which ignores
    // it.
    framebuffers[0] = 0;
}

} // namespace
