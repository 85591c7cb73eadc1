/*
 * Copies textures, pixels, buffers and state out of OpenGL into plain values, and creates the
 * objects tests feed to it. All of it acts on the current context, whose entry points must be
 * loaded already. The typed pixel and buffer readers share two templates that size a vector, bind
 * the object and read into it. Texture and buffer readers reset their binding to 0, while pixel
 * reads leave the framebuffer bound for reading. Created objects are the caller's to delete.
 */
#include "gl/testing/readback.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace gl::testing {

std::vector<uint8_t> readTexture3DRGBA8(uint32_t texture, int level)
{
    glBindTexture(GL_TEXTURE_3D, texture);
    GL_CHECK();
    GLint size[3] = {};
    glGetTexLevelParameteriv(GL_TEXTURE_3D, level, GL_TEXTURE_WIDTH, &size[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, level, GL_TEXTURE_HEIGHT, &size[1]);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, level, GL_TEXTURE_DEPTH, &size[2]);
    GL_CHECK();
    // The cast comes first so that the product is computed in size_t, not int. A level of 4 x 4 x
    // 2 texels takes 128 bytes.
    std::vector<uint8_t> texels(static_cast<size_t>(size[0]) * size[1] * size[2] * 4);
    // Rows must be packed tightly to fit the vector: under an alignment of 8, a row of 3 texels
    // would grow from 12 bytes to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GL_CHECK();
    glBindTexture(GL_TEXTURE_3D, 0);
    GL_CHECK();
    return texels;
}

namespace {

template <class T>
std::vector<T> readPixels(uint32_t framebuffer, int width, int height, int attachment, GLenum type)
{
    std::vector<T> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GL_CHECK();
    // The default framebuffer has no colour attachments, so naming one would be a GL error; its
    // current read buffer is used and `attachment` is ignored.
    if (framebuffer != 0) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment));
        GL_CHECK();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, type, pixels.data());
    GL_CHECK();
    return pixels;
}

template <class T>
std::vector<T> readBuffer(uint32_t buffer, size_t count)
{
    std::vector<T> values(count);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GL_CHECK();
    // The buffer must hold at least count * sizeof(T) bytes, or GL reports an error and copies
    // nothing.
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), values.data());
    GL_CHECK();
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    GL_CHECK();
    return values;
}

} // namespace

std::vector<float> readPixelsRGBA32F(uint32_t framebuffer, int width, int height, int attachment)
{
    return readPixels<float>(framebuffer, width, height, attachment, GL_FLOAT);
}

std::vector<uint8_t> readPixelsRGBA8(uint32_t framebuffer, int width, int height)
{
    return readPixels<uint8_t>(framebuffer, width, height, 0, GL_UNSIGNED_BYTE);
}

std::vector<uint32_t> readBufferWords(uint32_t buffer, size_t count)
{
    return readBuffer<uint32_t>(buffer, count);
}

std::vector<float> readBufferFloats(uint32_t buffer, size_t count)
{
    return readBuffer<float>(buffer, count);
}

uint32_t makeTextureRGBA32F(int width, int height, const std::vector<float>& texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is filled, and the default minifying filter needs mipmaps, without which the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL reads width * height * 4 floats from the vector, whose size is not checked here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    GL_CHECK();
    return texture;
}

uint32_t makeCaptureBuffer(size_t bytes)
{
    const std::vector<uint8_t> zeros(bytes);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), zeros.data(), GL_DYNAMIC_COPY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK();
    return buffer;
}

uint32_t makeTransformFeedback(uint32_t buffer)
{
    GLuint feedback = 0;
    glGenTransformFeedbacks(1, &feedback);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
    // The indexed binding is stored in the bound transform feedback object, so this has to come
    // between the two binds.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    GL_CHECK();
    return feedback;
}

int32_t glInteger(uint32_t state)
{
    // Some states report several values, GL_VIEWPORT four of them; a state with more would write
    // past the array.
    GLint value[4] = {};
    glGetIntegerv(state, value);
    GL_CHECK();
    return value[0];
}

namespace {

template <class IsObject>
std::set<uint32_t> liveNames(IsObject isObject)
{
    std::set<uint32_t> names;
    for (GLuint name = 1; name < 1000; ++name) {
        // A name that was generated but never bound is not yet an object, so it is not listed.
        if (isObject(name) == GL_TRUE) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace

std::set<uint32_t> liveFramebuffers()
{
    return liveNames([](GLuint name) { return glIsFramebuffer(name); });
}

std::set<uint32_t> liveTextures()
{
    return liveNames([](GLuint name) { return glIsTexture(name); });
}

} // namespace gl::testing
