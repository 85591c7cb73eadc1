/*
 * Creates, binds, reads and deletes an off-screen framebuffer with its textures. The constructor
 * records each GL name in a member as soon as it exists, so deleteObjects can clean up after a
 * half-finished construction as well as at the end of a normal life.
 */
#include "gl/postprocess/fbo.h"

#include "gl/helpers/gl_check.h"

#include "utils/scope/scope_guard.h"

#include <GL/glew.h>

namespace gl::postprocess {

namespace {

// Makes a 2D texture bound to GL_TEXTURE_2D, clamped to its edges, with one filter both ways; its
// name is in `texture` before any check can throw.
void makeTexture(GLuint& texture, GLenum filter)
{
    // The new texture stays bound, since the caller's glTexImage2D and the parameters below act on
    // the bound one.
    glGenTextures(1, &texture);
    GL_CHECK();
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    GL_CHECK();
    // Magnifying accepts only GL_NEAREST or GL_LINEAR, so the shared filter has to be one of
    // these.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    GL_CHECK();
}

} // namespace

FBO::FBO(int32_t width, int32_t height, std::vector<ColorFormat> colorFormats, uint32_t filter, uint32_t pixelType,
         bool withDepth)
    : width_(width)
    , height_(height)
{
    // A throw leaves no GL object behind: the object never comes into being, so nobody else could
    // delete them.
    auto cleanUp = utils::onScopeExit([this] { deleteObjects(); });
    helpers::clearGLErrors();
    glGenFramebuffers(1, &framebuffer_);
    GL_CHECK();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GL_CHECK();
    std::vector<GLenum> drawBuffers;
    for (size_t i = 0; i < colorFormats.size(); ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        // The slot comes first so that the name lands in the member, where the clean-up finds it
        // if a check throws.
        colorTextures_.push_back(0);
        makeTexture(colorTextures_.back(), filter);
        // The pair holds the pixel format first and the internal format second. The null pointer
        // reserves storage without filling it.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(colorFormats[i].second), width, height, 0,
                     colorFormats[i].first, pixelType, nullptr);
        GL_CHECK();
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colorTextures_.back(), 0);
        GL_CHECK();
        drawBuffers.push_back(attachment);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_CHECK();
    if (withDepth) {
        makeTexture(depthTexture_, filter);
        // Depth has its own fixed format and type; pixelType does not apply to it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        GL_CHECK();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture_, 0);
        GL_CHECK();
    }
    // By default only attachment 0 receives shader output. Without colour formats the count is 0,
    // which turns colour output off.
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    GL_CHECK();
    // Everything succeeded, so the guard must no longer delete the objects.
    cleanUp.release();
}

FBO::~FBO()
{
    deleteObjects();
}

// Runs in the destructor and during unwinding, so it makes no check that could throw. Zero marks a
// name as never made or already deleted.
void FBO::deleteObjects()
{
    if (framebuffer_ != 0) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    for (GLuint& texture : colorTextures_) {
        if (texture != 0) {
            glDeleteTextures(1, &texture);
            texture = 0;
        }
    }
    if (depthTexture_ != 0) {
        glDeleteTextures(1, &depthTexture_);
        depthTexture_ = 0;
    }
}

void FBO::bind()
{
    helpers::clearGLErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GL_CHECK();
    // The previous viewport is not kept; a caller that needs it has to save it first.
    glViewport(0, 0, width_, height_);
    GL_CHECK();
}

void FBO::readPixels(uint32_t format, uint32_t type)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GL_CHECK();
    // With a pixel pack buffer bound, the null pointer means offset 0 in that buffer.
    glReadPixels(0, 0, width_, height_, format, type, nullptr);
    GL_CHECK();
}

} // namespace gl::postprocess
