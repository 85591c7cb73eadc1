/*
 * Turns the OpenGL error flag into exceptions and log lines. Both checks read the flag once and
 * look up its text; a non-empty text is appended to the location and thrown, an empty one makes
 * the check return. Reading the flag also resets it, so an error that was thrown is not found
 * again by the next check. Work in destructors takes another way out: what it throws is caught and
 * ends as a log line.
 */
#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

#include <spdlog/spdlog.h>

namespace gl::helpers {

namespace {

// More reads than OpenGL has error flags: without a current context some drivers report an
// error on every read, and clearing must still end.
constexpr int MaxErrorReads = 64;

[[noreturn]] void throwGLError(std::string location, std::string_view text)
{
    location += text;
    throw GLCommandException(std::move(location));
}

} // namespace

GLCommandException::GLCommandException(std::string message)
    : message_(std::move(message))
{
}

const char* GLCommandException::what() const noexcept
{
    // The pointer refers to the exception's own string, so it is valid only while this exception
    // object lives.
    return message_.c_str();
}

std::string_view glErrorText(uint32_t code)
{
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM. An unacceptable value is specified for an enumerated argument.The offending "
               "command is ignoredand has no other side effect than to set the error flag.";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE. A numeric argument is out of range.The offending command is ignoredand has no "
               "other side effect than to set the error flag.";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION. The specified operation is not allowed in the current state.The offending "
               "command is ignoredand has no other side effect than to set the error flag.";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW. An attempt has been made to perform an operation that would cause an internal "
               "stack to underflow.";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY. There is not enough memory left to execute the command.The state of the GL is "
               "undefined, except for the state of the error flags, after this error is recorded.";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION. The framebuffer object is not complete.The offending command is "
               "ignoredand has no other side effect than to set the error flag.";
    // The empty text is what tells the checks not to throw, for GL_NO_ERROR as well as for codes
    // without a case here.
    default:
        return {};
    }
}

void checkGLError(std::string location)
{
    const std::string_view text = glErrorText(glGetError());
    if (!text.empty()) {
        throwGLError(std::move(location), text);
    }
}

void checkGLError(const char* file, int line)
{
    // The flag is read before any string is built, so a passing check allocates nothing.
    const std::string_view text = glErrorText(glGetError());
    if (!text.empty()) {
        throwGLError(std::string(file) + " (" + std::to_string(line) + "): ", text);
    }
}

void clearGLErrors()
{
    for (int i = 0; i < MaxErrorReads && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void logDroppedGLError(const char* where, const char* message) noexcept
{
    // Formatting or writing the log line may throw; in a noexcept function that would end the
    // program, so it is swallowed here.
    try {
        spdlog::error("{}: OpenGL error dropped: {}", where, message);
    } catch (...) {
    }
}

} // namespace gl::helpers
