#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace gl::helpers {

// An OpenGL error found by the GL check; its text is the location of the call and the error's
// name and explanation.
class GLCommandException : public std::exception {
public:
    explicit GLCommandException(std::string message);

    const char* what() const noexcept override;

private:
    std::string message_;
};

// The GL check: reads the OpenGL error flag once and throws GLCommandException with the location
// text followed by the error's text for the seven errors of OpenGL (GL_INVALID_ENUM to
// GL_INVALID_FRAMEBUFFER_OPERATION); returns for no error and for any other code. Errors queued
// behind the one read stay queued.
void checkGLError(std::string location);

// The same check with the location "<file> (<line>): ", made only when it throws.
void checkGLError(const char* file, int line);

// The text of one of the seven OpenGL errors the check throws for; empty for any other code.
std::string_view glErrorText(uint32_t code);

// Reads the OpenGL error flag until no error is left.
void clearGLErrors();

// Logs an error that a destructor caught and drops it.
void logDroppedGLError(const char* where, const char* message) noexcept;

// Runs GL work in a destructor: a GL error (or any exception) it raises is logged and dropped, so
// that none leaves the destructor.
template <class Work>
void runDroppingErrors(const char* where, Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& e) {
        logDroppedGLError(where, e.what());
    } catch (...) {
        logDroppedGLError(where, "unknown exception");
    }
}

} // namespace gl::helpers

// The GL check after an OpenGL call, naming this file and line.
#define GL_CHECK() ::gl::helpers::checkGLError(__FILE__, __LINE__)
